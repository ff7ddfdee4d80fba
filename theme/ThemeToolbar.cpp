#include "theme/ThemeToolbar.h"

void CThemeToolbarElement::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeToolbarElement");
	if (e == nullptr)
		return;
	ReadInt(e, "tailleX", tailleX);
	ReadInt(e, "tailleY", tailleY);
}

void CThemeToolbarElement::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeToolbarElement");
	WriteInt(doc, e, "tailleX", tailleX);
	WriteInt(doc, e, "tailleY", tailleY);
	parent->append_node(e);
}

CThemeToolbarButton::CThemeToolbarButton()
	: lineColorTop(222, 222, 222), lineColorBottom(156, 156, 156), actifTop(255, 255, 255),
	  actifBottom(223, 223, 223), colorActifReplacement(48, 128, 254), replaceColor(255, 255, 255)
{
	tailleX = 60;
	tailleY = 60;
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 8, 4);
}

CThemeToolbarButton& CThemeToolbarButton::operator=(const CThemeToolbarButton& other)
{
	CThemeToolbarElement::operator=(other);
	themeFont = other.themeFont;
	lineColorTop = other.lineColorTop;
	lineColorBottom = other.lineColorBottom;
	actifTop = other.actifTop;
	actifBottom = other.actifBottom;
	colorActifReplacement = other.colorActifReplacement;
	replaceColor = other.replaceColor;
	showButtonOnly = other.showButtonOnly;
	rectangleSize = other.rectangleSize;
	return *this;
}

void CThemeToolbarButton::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeToolbarButton");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "tailleX", tailleX);
	ReadInt(e, "tailleY", tailleY);
	ReadInt(e, "rectangleSize", rectangleSize);
	ReadInt(e, "showButtonOnly", showButtonOnly);
	ReadColour(e, "lineColorTop", lineColorTop);
	ReadColour(e, "lineColorBottom", lineColorBottom);
	ReadColour(e, "actifTop", actifTop);
	ReadColour(e, "actifBottom", actifBottom);
	ReadColour(e, "colorActifReplacement", colorActifReplacement);
	ReadColour(e, "replaceColor", replaceColor);
}

void CThemeToolbarButton::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeToolbarButton");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "tailleX", tailleX);
	WriteInt(doc, e, "tailleY", tailleY);
	WriteInt(doc, e, "rectangleSize", rectangleSize);
	WriteInt(doc, e, "showButtonOnly", showButtonOnly);
	WriteColour(doc, e, "lineColorTop", lineColorTop);
	WriteColour(doc, e, "lineColorBottom", lineColorBottom);
	WriteColour(doc, e, "actifTop", actifTop);
	WriteColour(doc, e, "actifBottom", actifBottom);
	WriteColour(doc, e, "colorActifReplacement", colorActifReplacement);
	WriteColour(doc, e, "replaceColor", replaceColor);
	parent->append_node(e);
}

CThemeToolbarTexte::CThemeToolbarTexte()
	: actifTop(48, 48, 48), actifBottom(128, 128, 128), rectTop(222, 222, 222), rectBottom(156, 156, 156)
{
	tailleX = 100;
	tailleY = 100;
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 10, 4);
	themeFontActif = themeFont;
}

void CThemeToolbarTexte::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeToolbarTexte");
	if (e == nullptr)
		return;
	ReadWrapped(e, "Font", themeFont);
	ReadWrapped(e, "FontActif", themeFontActif);
	ReadInt(e, "tailleX", tailleX);
	ReadInt(e, "tailleY", tailleY);
	ReadInt(e, "rectangleSize", rectangleSize);
	ReadColour(e, "rectTop", rectTop);
	ReadColour(e, "rectBottom", rectBottom);
	ReadColour(e, "actifTop", actifTop);
	ReadColour(e, "actifBottom", actifBottom);
	ReadColour(e, "colorBack", colorBack);
}

void CThemeToolbarTexte::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeToolbarTexte");
	WriteWrapped(doc, e, "Font", themeFont);
	WriteWrapped(doc, e, "FontActif", themeFontActif);
	WriteInt(doc, e, "tailleX", tailleX);
	WriteInt(doc, e, "tailleY", tailleY);
	WriteInt(doc, e, "rectangleSize", rectangleSize);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "actifTop", actifTop);
	WriteColour(doc, e, "actifBottom", actifBottom);
	WriteColour(doc, e, "rectTop", rectTop);
	WriteColour(doc, e, "rectBottom", rectBottom);
	parent->append_node(e);
}

CThemeToolbar::CThemeToolbar()
	: colorTop(50, 54, 63), colorBottom(50, 54, 63), replaceColor(255, 255, 255)
{
	colorBack = wxColour(30, 30, 30);
}

CThemeToolbar& CThemeToolbar::operator=(const CThemeToolbar& other)
{
	colorTop = other.colorTop;
	colorBottom = other.colorBottom;
	replaceColor = other.replaceColor;
	position = other.position;
	themeButton = other.themeButton;
	themeTexte = other.themeTexte;
	themeSlider = other.themeSlider;
	height = other.height;
	width = other.width;
	margeX = other.margeX;
	margeY = other.margeY;
	return *this;
}

void CThemeToolbar::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeToolbar");
	if (e == nullptr)
		return;
	themeButton.LoadXML(e);
	themeTexte.LoadXML(e);
	themeSlider.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadColour(e, "colorTop", colorTop);
	ReadColour(e, "colorBottom", colorBottom);
	ReadColour(e, "replaceColor", replaceColor);
	ReadInt(e, "margeX", margeX);
	ReadInt(e, "margeY", margeY);
	ReadInt(e, "position", position);
}

void CThemeToolbar::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeToolbar");
	themeButton.SaveXML(doc, e);
	themeTexte.SaveXML(doc, e);
	themeSlider.SaveXML(doc, e);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "width", width);
	WriteColour(doc, e, "colorTop", colorTop);
	WriteColour(doc, e, "colorBottom", colorBottom);
	WriteColour(doc, e, "replaceColor", replaceColor);
	WriteInt(doc, e, "margeX", margeX);
	WriteInt(doc, e, "margeY", margeY);
	WriteInt(doc, e, "position", position);
	parent->append_node(e);
}

CThemeToolBarZoom::CThemeToolBarZoom()
{
	colorBack = wxColour(40, 39, 116);
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 16, 0);
	themeFontActif.Set(wxColour(48, 128, 254), "Verdana", 16, 0);
}

void CThemeToolBarZoom::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeToolBarZoom");
	if (e == nullptr)
		return;
	ReadWrapped(e, "Font", themeFont);
	ReadWrapped(e, "FontActif", themeFontActif);
	ReadColour(e, "colorBack", colorBack);
	ReadInt(e, "height", height);
	ReadInt(e, "checkboxHeight", checkboxHeight);
	ReadInt(e, "checkboxWidth", checkboxWidth);
}

void CThemeToolBarZoom::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeToolBarZoom");
	WriteWrapped(doc, e, "Font", themeFont);
	WriteWrapped(doc, e, "FontActif", themeFontActif);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "checkboxHeight", checkboxHeight);
	WriteInt(doc, e, "checkboxWidth", checkboxWidth);
	parent->append_node(e);
}
