#include "theme/ThemeWindow.h"

CThemeTitleBar::CThemeTitleBar()
{
	colorBack = wxColour(45, 48, 56);
	themeFont.fontSize = 14;
	themeFont.colorFont = wxColour(255, 255, 255);
}

void CThemeTitleBar::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeTitleBar");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "height", height);
	ReadInt(e, "marge", marge);
	ReadInt(e, "croixWidth", croixWidth);
	ReadInt(e, "croixHeight", croixHeight);
	ReadColour(e, "colorCross", colorCross);
	ReadColour(e, "colorBack", colorBack);
}

void CThemeTitleBar::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeTitleBar");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "marge", marge);
	WriteInt(doc, e, "croixWidth", croixWidth);
	WriteInt(doc, e, "croixHeight", croixHeight);
	WriteColour(doc, e, "colorCross", colorCross);
	WriteColour(doc, e, "colorBack", colorBack);
	parent->append_node(e);
}

void CThemePane::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemePane");
	if (e == nullptr)
		return;
	themeTitleBar.LoadXML(e);
	ReadInt(e, "height", height);
	ReadColour(e, "colorBack", colorBack);
}

void CThemePane::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemePane");
	themeTitleBar.SaveXML(doc, e);
	WriteInt(doc, e, "height", height);
	WriteColour(doc, e, "colorBack", colorBack);
	parent->append_node(e);
}

void CThemeSplitterBar::LoadXML(Node* node)
{
	Node* e = FindElement(node, element);
	if (e == nullptr)
		return;
	ReadColour(e, "firstColor", firstColor);
	ReadColour(e, "secondColor", secondColor);
	ReadColour(e, "colorBack", colorBack);
	ReadInt(e, "size", size);
}

void CThemeSplitterBar::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, element);
	WriteColour(doc, e, "firstColor", firstColor);
	WriteColour(doc, e, "secondColor", secondColor);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteInt(doc, e, "size", size);
	parent->append_node(e);
}

void CThemeSplitter::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeSplitter");
	if (e == nullptr)
		return;
	themeSeparationBar.LoadXML(e);
	themeFastDrawBar.LoadXML(e);
	ReadColour(e, "colorBack", colorBack);
}

void CThemeSplitter::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeSplitter");
	themeFastDrawBar.SaveXML(doc, e);
	themeSeparationBar.SaveXML(doc, e);
	WriteColour(doc, e, "colorBack", colorBack);
	parent->append_node(e);
}

void CThemeBitmapWindow::LoadXML(Node* node)
{
	Node* e = FindElement(node, "Theme");
	if (e == nullptr)
		return;
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "colorFullscreen", colorFullscreen);
	ReadColour(e, "colorScreen", colorScreen);
	ReadColour(e, "colorArrow", colorArrow);
}

void CThemeBitmapWindow::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "Theme");
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorFullscreen", colorFullscreen);
	WriteColour(doc, e, "colorScreen", colorScreen);
	WriteColour(doc, e, "colorArrow", colorArrow);
	parent->append_node(e);
}

CThemeBitmapInfos::CThemeBitmapInfos()
{
	colorBack = wxColour(61, 65, 73);
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 16, 0);
}

void CThemeBitmapInfos::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeBitmapInfos");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadColour(e, "colorBack", colorBack);
	ReadInt(e, "height", height);
	ReadInt(e, "checkboxWidth", checkboxWidth);
	ReadInt(e, "checkboxHeight", checkboxHeight);
}

void CThemeBitmapInfos::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeBitmapInfos");
	themeFont.SaveXML(doc, e);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "checkboxHeight", checkboxHeight);
	WriteInt(doc, e, "checkboxWidth", checkboxWidth);
	parent->append_node(e);
}
