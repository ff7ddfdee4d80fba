#include "theme/ThemeSlider.h"

CThemeSlider::CThemeSlider()
	: rectanglePast(0, 0, 128), rectangleNext(48, 128, 254),
	  colorActifReplacement(48, 128, 254), colorInactifReplacement(255, 255, 255)
{
	colorBack = wxColour(128, 128, 128);
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 8);
}

CThemeSlider& CThemeSlider::operator=(const CThemeSlider& other)
{
	colorBack = other.colorBack;
	themeFont = other.themeFont;
	rectanglePast = other.rectanglePast;
	rectangleNext = other.rectangleNext;
	colorActifReplacement = other.colorActifReplacement;
	colorInactifReplacement = other.colorInactifReplacement;
	rectangleHeight = other.rectangleHeight;
	width = other.width;
	height = other.height;
	return *this;
}

void CThemeSlider::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeSlider");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "rectangleHeight", rectangleHeight);
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "rectanglePast", rectanglePast);
	ReadColour(e, "rectangleNext", rectangleNext);
	ReadColour(e, "colorActifReplacement", colorActifReplacement);
	ReadColour(e, "colorInactifReplacement", colorInactifReplacement);
}

void CThemeSlider::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeSlider");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "rectangleHeight", rectangleHeight);
	WriteColour(doc, e, "rectanglePast", rectanglePast);
	WriteColour(doc, e, "rectangleNext", rectangleNext);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorActifReplacement", colorActifReplacement);
	WriteColour(doc, e, "colorInactifReplacement", colorInactifReplacement);
	parent->append_node(e);
}
