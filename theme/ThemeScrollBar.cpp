#include "theme/ThemeScrollBar.h"

void CThemeScrollBar::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeScrollBar");
	if (e == nullptr)
		return;
	ReadInt(e, "rectangleSize", rectangleSize);
	ReadInt(e, "marge", marge);
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "colorBar", colorBar);
	ReadColour(e, "colorTriangle", colorTriangle);
	ReadColour(e, "colorBarActif", colorBarActif);
	ReadColour(e, "colorTriangleActif", colorTriangleActif);
}

void CThemeScrollBar::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeScrollBar");
	WriteInt(doc, e, "rectangleSize", rectangleSize);
	WriteInt(doc, e, "marge", marge);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorBar", colorBar);
	WriteColour(doc, e, "colorTriangle", colorTriangle);
	WriteColour(doc, e, "colorBarActif", colorBarActif);
	WriteColour(doc, e, "colorTriangleActif", colorTriangleActif);
	parent->append_node(e);
}
