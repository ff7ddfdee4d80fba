#include "theme/ThemeTree.h"

void CThemeTreeElement::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeElement");
	if (e == nullptr)
		return;
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadColour(e, "color", color);
}

void CThemeTreeElement::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeElement");
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

void CThemeTreeTriangle::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeTriangle");
	if (e == nullptr)
		return;
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "elementWidth", elementWidth);
	ReadInt(e, "elementHeight", elementHeight);
	ReadInt(e, "marge", marge);
	ReadColour(e, "color", color);
}

void CThemeTreeTriangle::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeTriangle");
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "elementWidth", elementWidth);
	WriteInt(doc, e, "elementHeight", elementHeight);
	WriteInt(doc, e, "marge", marge);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

void CThemeTreeDelete::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeDelete");
	if (e == nullptr)
		return;
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "elementWidth", elementWidth);
	ReadInt(e, "elementHeight", elementHeight);
	ReadColour(e, "crossColor", crossColor);
	ReadColour(e, "colorBackActif", colorBackActif);
	ReadInt(e, "position", position);
	ReadColour(e, "color", color);
}

void CThemeTreeDelete::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeDelete");
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "elementWidth", elementWidth);
	WriteInt(doc, e, "elementHeight", elementHeight);
	WriteColour(doc, e, "crossColor", crossColor);
	WriteColour(doc, e, "colorBackActif", colorBackActif);
	WriteInt(doc, e, "position", position);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

CThemeTreeSlide::CThemeTreeSlide()
	: CThemeTreeElement(250, 20, wxColour(128, 128, 128))
{
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 14);
}

void CThemeTreeSlide::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeSlide");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "elementWidth", elementWidth);
	ReadColour(e, "rectanglePast", rectanglePast);
	ReadColour(e, "rectangleNext", rectangleNext);
	ReadInt(e, "marge", marge);
	ReadInt(e, "buttonWidth", buttonWidth);
	ReadInt(e, "buttonHeight", buttonHeight);
	ReadColour(e, "color", color);
}

void CThemeTreeSlide::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeSlide");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "elementWidth", elementWidth);
	WriteColour(doc, e, "rectanglePast", rectanglePast);
	WriteColour(doc, e, "rectangleNext", rectangleNext);
	WriteInt(doc, e, "marge", marge);
	WriteInt(doc, e, "buttonWidth", buttonWidth);
	WriteInt(doc, e, "buttonHeight", buttonHeight);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

CThemeTreeTexte::CThemeTreeTexte()
	: CThemeTreeElement(20, 20, wxColour(128, 128, 128))
{
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 10);
}

void CThemeTreeTexte::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeTexte");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadColour(e, "color", color);
}

void CThemeTreeTexte::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeTexte");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

CThemeTreeCheckBox& CThemeTreeCheckBox::operator=(const CThemeTreeCheckBox& other)
{
	CThemeTreeElement::operator=(other);
	elementHeight = other.elementHeight;
	elementWidth = other.elementWidth;
	return *this;
}

void CThemeTreeCheckBox::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeCheckBox");
	if (e == nullptr)
		return;
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "elementWidth", elementWidth);
	ReadInt(e, "elementHeight", elementHeight);
	ReadColour(e, "color", color);
}

void CThemeTreeCheckBox::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeCheckBox");
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "elementWidth", elementWidth);
	WriteInt(doc, e, "elementHeight", elementHeight);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

CThemeTreeListBox::CThemeTreeListBox()
	: CThemeTreeElement(250, 20, wxColour(128, 128, 128))
{
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 12);
}

void CThemeTreeListBox::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTreeListBox");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "elementWidth", elementWidth);
	ReadInt(e, "marge", marge);
	ReadInt(e, "buttonWidth", buttonWidth);
	ReadInt(e, "buttonHeight", buttonHeight);
	ReadColour(e, "color", color);
}

void CThemeTreeListBox::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTreeListBox");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "elementWidth", elementWidth);
	WriteInt(doc, e, "marge", marge);
	WriteInt(doc, e, "buttonWidth", buttonWidth);
	WriteInt(doc, e, "buttonHeight", buttonHeight);
	WriteColour(doc, e, "color", color);
	parent->append_node(e);
}

void CThemeTree::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTree");
	if (e == nullptr)
		return;
	themeTriangle.LoadXML(e);
	themeDelete.LoadXML(e);
	themeSlide.LoadXML(e);
	themeTexte.LoadXML(e);
	themeCheckBox.LoadXML(e);
	themeListBox.LoadXML(e);
	ReadInt(e, "rowHeight", rowHeight);
	ReadInt(e, "rowWidth", rowWidth);
	ReadInt(e, "margeX", margeX);
	ReadColour(e, "bgColorOne", bgColorOne);
	ReadColour(e, "bgColorTwo", bgColorTwo);
	ReadColour(e, "bgColorActif", bgColorActif);
	ReadColour(e, "bgColorBackground", bgColorBackground);
	ReadColour(e, "colorBack", colorBack);
}

void CThemeTree::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTree");
	themeTriangle.SaveXML(doc, e);
	themeDelete.SaveXML(doc, e);
	themeSlide.SaveXML(doc, e);
	themeTexte.SaveXML(doc, e);
	themeCheckBox.SaveXML(doc, e);
	themeListBox.SaveXML(doc, e);
	WriteInt(doc, e, "rowWidth", rowWidth);
	WriteInt(doc, e, "rowHeight", rowHeight);
	WriteInt(doc, e, "margeX", margeX);
	WriteColour(doc, e, "bgColorOne", bgColorOne);
	WriteColour(doc, e, "bgColorTwo", bgColorTwo);
	WriteColour(doc, e, "bgColorBackground", bgColorBackground);
	WriteColour(doc, e, "bgColorActif", bgColorActif);
	WriteColour(doc, e, "colorBack", colorBack);
	parent->append_node(e);
}
