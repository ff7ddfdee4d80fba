#include "theme/ThemeThumbnail.h"

CThemeIcone::CThemeIcone()
{
	colorBack = wxColour(0, 0, 0);
	themeFont.Set(wxColour(0, 0, 0), "Verdana", 10, 4);
}

void CThemeIcone::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeIcone");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "width", width);
	ReadInt(e, "height", height);
	ReadInt(e, "checkboxHeight", checkboxHeight);
	ReadInt(e, "checkboxWidth", checkboxWidth);
	ReadInt(e, "marge", marge);
	ReadInt(e, "showOnlyThumbnail", showOnlyThumbnail);
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "colorTop", colorTop);
	ReadColour(e, "colorBottom", colorBottom);
	ReadColour(e, "colorSelectTop", colorSelectTop);
	ReadColour(e, "colorSelectBottom", colorSelectBottom);
}

void CThemeIcone::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeIcone");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "width", width);
	WriteInt(doc, e, "height", height);
	WriteInt(doc, e, "checkboxWidth", checkboxWidth);
	WriteInt(doc, e, "checkboxHeight", checkboxHeight);
	WriteInt(doc, e, "showOnlyThumbnail", showOnlyThumbnail);
	WriteInt(doc, e, "marge", marge);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorTop", colorTop);
	WriteColour(doc, e, "colorBottom", colorBottom);
	WriteColour(doc, e, "colorSelectTop", colorSelectTop);
	WriteColour(doc, e, "colorSelectBottom", colorSelectBottom);
	parent->append_node(e);
}

CThemeInfosSeparationBar::CThemeInfosSeparationBar()
{
	colorBack = wxColour(45, 45, 48);
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 10, 4);
}

void CThemeInfosSeparationBar::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeInfosSeparationBar");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
	ReadInt(e, "height", height);
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "colorTop", colorTop);
	ReadColour(e, "colorBottom", colorBottom);
	ReadInt(e, "checkboxHeight", checkboxHeight);
	ReadInt(e, "checkboxWidth", checkboxWidth);
}

void CThemeInfosSeparationBar::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeInfosSeparationBar");
	themeFont.SaveXML(doc, e);
	WriteInt(doc, e, "height", height);
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorTop", colorTop);
	WriteColour(doc, e, "colorBottom", colorBottom);
	WriteInt(doc, e, "checkboxHeight", checkboxHeight);
	WriteInt(doc, e, "checkboxWidth", checkboxWidth);
	parent->append_node(e);
}

CThemeThumbnail::CThemeThumbnail()
{
	colorBack = wxColour(255, 255, 255);
	themeIcone.showOnlyThumbnail = 0;
	themeIcone.colorSelectTop = wxColour(119, 181, 254);
	themeIcone.colorSelectBottom = wxColour(119, 181, 254);
}

void CThemeThumbnail::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeThumbnail");
	if (e == nullptr)
		return;
	themeIcone.LoadXML(e);
	themeInfosSeparationBar.LoadXML(e);
	ReadColour(e, "colorBack", colorBack);
}

void CThemeThumbnail::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeThumbnail");
	themeIcone.SaveXML(doc, e);
	themeInfosSeparationBar.SaveXML(doc, e);
	WriteColour(doc, e, "colorBack", colorBack);
	parent->append_node(e);
}

void CThemeFolder::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeFolder");
	if (e == nullptr)
		return;
	ReadColour(e, "colorBack", colorBack);
	ReadColour(e, "colorFont", colorFont);
}

void CThemeFolder::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeFolder");
	WriteColour(doc, e, "colorBack", colorBack);
	WriteColour(doc, e, "colorFont", colorFont);
	parent->append_node(e);
}

CThemeIntroLogo::CThemeIntroLogo()
{
	colorBack = wxColour(30, 30, 30);
	themeFont.Set(wxColour(255, 255, 255), "Verdana", 30, 4);
}

void CThemeIntroLogo::LoadXML(Node* node)
{
	Node* e = FindElement(node, "ThemeIntroLogo");
	if (e == nullptr)
		return;
	themeFont.LoadXML(e);
}

void CThemeIntroLogo::SaveXML(Document& doc, Node* parent) const
{
	Node* e = NewElement(doc, "ThemeIntroLogo");
	themeFont.SaveXML(doc, e);
	parent->append_node(e);
}
