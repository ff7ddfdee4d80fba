/*
 * Stores and restores the window frame records. One field list per record serves both LoadXML and
 * SaveXML, so a value is read under the name it is written with. Panes and splitters pass their
 * nested bars as records of their own, which places a complete title bar or splitter bar element
 * inside theirs. The two kinds of splitter bar share a single implementation and differ in the
 * element name they were constructed with.
 */
#include "theme/ThemeWindow.h"

// colorBack belongs to the base class, so it is assigned in the body. Only the size and colour of
// the font are set; its other properties keep the defaults of CThemeFont.
CThemeTitleBar::CThemeTitleBar()
{
    colorBack = wxColour(45, 48, 56);
    themeFont.fontSize = 14;
    themeFont.colorFont = wxColour(255, 255, 255);
}

constexpr auto titleBarFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("height", r.height);
    visit("marge", r.marge);
    visit("croixWidth", r.croixWidth);
    visit("croixHeight", r.croixHeight);
    visit("colorCross", r.colorCross);
    visit("colorBack", r.colorBack);
};

void CThemeTitleBar::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTitleBar", *this, titleBarFields);
}

void CThemeTitleBar::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTitleBar", *this, titleBarFields);
}

// The title bar has a height of its own, 30 by default, next to the pane's 20. The equal names do
// not clash because the title bar is passed as a nested record.
constexpr auto paneFields = [](auto& r, const auto& visit) {
    visit(r.themeTitleBar);
    visit("height", r.height);
    visit("colorBack", r.colorBack);
};

void CThemePane::LoadXML(Node* node)
{
    LoadFields(node, "ThemePane", *this, paneFields);
}

void CThemePane::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemePane", *this, paneFields);
}

constexpr auto splitterBarFields = [](auto& r, const auto& visit) {
    visit("firstColor", r.firstColor);
    visit("secondColor", r.secondColor);
    visit("colorBack", r.colorBack);
    visit("size", r.size);
};

// The name is the one the derived bar gave its constructor, so a fast draw bar looks for
// ThemeFastDrawBar and a separation bar for ThemeSeparationBar. Because assignment leaves that
// name alone, copying values between the two kinds does not change where they are read from.
void CThemeSplitterBar::LoadXML(Node* node)
{
    LoadFields(node, element, *this, splitterBarFields);
}

void CThemeSplitterBar::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, element, *this, splitterBarFields);
}

// The two bars can stand side by side because their element names differ.
constexpr auto splitterFields = [](auto& r, const auto& visit) {
    visit(r.themeFastDrawBar);
    visit(r.themeSeparationBar);
    visit("colorBack", r.colorBack);
};

void CThemeSplitter::LoadXML(Node* node)
{
    LoadFields(node, "ThemeSplitter", *this, splitterFields);
}

void CThemeSplitter::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeSplitter", *this, splitterFields);
}

constexpr auto bitmapWindowFields = [](auto& r, const auto& visit) {
    visit("colorBack", r.colorBack);
    visit("colorFullscreen", r.colorFullscreen);
    visit("colorScreen", r.colorScreen);
    visit("colorArrow", r.colorArrow);
};

// The element name is generic, so which record an element belongs to depends on the entry around
// it, not on the name.
void CThemeBitmapWindow::LoadXML(Node* node)
{
    LoadFields(node, "Theme", *this, bitmapWindowFields);
}

void CThemeBitmapWindow::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "Theme", *this, bitmapWindowFields);
}

// As in the title bar, the inherited colorBack is replaced in the body; the file can then override
// both it and the font.
CThemeBitmapInfos::CThemeBitmapInfos()
{
    colorBack = wxColour(61, 65, 73);
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 16, 0);
}

constexpr auto bitmapInfosFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("colorBack", r.colorBack);
    visit("height", r.height);
    visit("checkboxHeight", r.checkboxHeight);
    visit("checkboxWidth", r.checkboxWidth);
};

void CThemeBitmapInfos::LoadXML(Node* node)
{
    LoadFields(node, "ThemeBitmapInfos", *this, bitmapInfosFields);
}

void CThemeBitmapInfos::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeBitmapInfos", *this, bitmapInfosFields);
}
