/*
 * Sets the built-in looks of the thumbnail records and maps each to its own element of the theme
 * file. CThemeThumbnail is the outer record: loading or saving it also runs the cell and header
 * bar records nested in its element. Folder items and the intro logo are separate records that
 * share only the mechanism.
 */
#include "theme/ThemeThumbnail.h"

CThemeIcone::CThemeIcone()
{
    // Constructor bodies run after the member initialisers of the header, so only the base colour
    // and the font are left to set here.
    colorBack = wxColour(0, 0, 0);
    // The last two arguments are size 10 and quality 4; the font's own colorBack stays unset.
    themeFont.Set(wxColour(0, 0, 0), "Verdana", 10, 4);
}

constexpr auto iconeFields = [](auto& r, const auto& visit) {
    // An embedded record without a wrapper: its ThemeFont element sits directly inside ThemeIcone.
    visit(r.themeFont);
    visit("width", r.width);
    visit("height", r.height);
    visit("checkboxWidth", r.checkboxWidth);
    visit("checkboxHeight", r.checkboxHeight);
    visit("showOnlyThumbnail", r.showOnlyThumbnail);
    visit("marge", r.marge);
    visit("colorBack", r.colorBack);
    visit("colorTop", r.colorTop);
    visit("colorBottom", r.colorBottom);
    visit("colorSelectTop", r.colorSelectTop);
    visit("colorSelectBottom", r.colorSelectBottom);
};

void CThemeIcone::LoadXML(Node* node)
{
    LoadFields(node, "ThemeIcone", *this, iconeFields);
}

void CThemeIcone::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeIcone", *this, iconeFields);
}

CThemeInfosSeparationBar::CThemeInfosSeparationBar()
{
    colorBack = wxColour(45, 45, 48);
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 10, 4);
}

constexpr auto infosSeparationBarFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("height", r.height);
    visit("colorBack", r.colorBack);
    visit("colorTop", r.colorTop);
    visit("colorBottom", r.colorBottom);
    visit("checkboxHeight", r.checkboxHeight);
    visit("checkboxWidth", r.checkboxWidth);
};

void CThemeInfosSeparationBar::LoadXML(Node* node)
{
    LoadFields(node, "ThemeInfosSeparationBar", *this, infosSeparationBarFields);
}

void CThemeInfosSeparationBar::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeInfosSeparationBar", *this, infosSeparationBarFields);
}

CThemeThumbnail::CThemeThumbnail()
{
    colorBack = wxColour(255, 255, 255);
    // The nested cell is already built at this point, so these lines replace its own defaults. A
    // cell inside a thumbnail list starts with the selection colour 119, 181, 254, while a
    // CThemeIcone built alone starts with 128, 128, 128.
    themeIcone.showOnlyThumbnail = 0;
    themeIcone.colorSelectTop = wxColour(119, 181, 254);
    themeIcone.colorSelectBottom = wxColour(119, 181, 254);
}

constexpr auto thumbnailFields = [](auto& r, const auto& visit) {
    // Each nested record looks for its own element below ThemeThumbnail. If ThemeIcone is missing
    // there, the whole cell keeps its values while the header bar is still read.
    visit(r.themeIcone);
    visit(r.themeInfosSeparationBar);
    visit("colorBack", r.colorBack);
};

void CThemeThumbnail::LoadXML(Node* node)
{
    LoadFields(node, "ThemeThumbnail", *this, thumbnailFields);
}

void CThemeThumbnail::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeThumbnail", *this, thumbnailFields);
}

constexpr auto folderFields = [](auto& r, const auto& visit) {
    // colorBack comes from CTheme but must be listed here, because LoadFields visits only this
    // list and does not call the base class.
    visit("colorBack", r.colorBack);
    visit("colorFont", r.colorFont);
};

void CThemeFolder::LoadXML(Node* node)
{
    LoadFields(node, "ThemeFolder", *this, folderFields);
}

void CThemeFolder::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeFolder", *this, folderFields);
}

CThemeIntroLogo::CThemeIntroLogo()
{
    colorBack = wxColour(30, 30, 30);
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 30, 4);
}

// colorBack is not listed, so the 30, 30, 30 set above is neither saved nor replaced by a file.
constexpr auto introLogoFields = [](auto& r, const auto& visit) { visit(r.themeFont); };

void CThemeIntroLogo::LoadXML(Node* node)
{
    LoadFields(node, "ThemeIntroLogo", *this, introLogoFields);
}

void CThemeIntroLogo::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeIntroLogo", *this, introLogoFields);
}
