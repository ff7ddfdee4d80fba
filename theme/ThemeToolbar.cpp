/*
 * Defines the toolbar records, from the size element through buttons and text up to the whole
 * toolbar and the zoom band. A toolbar loads and saves by handing its element to the nested
 * button, text and slider records, and each of these finds its own element inside it. The
 * hand-written assignments run beside the field lists, so a value added to one normally has to be
 * added to the other. Values missing from a file stay as the constructors or earlier calls left
 * them.
 */
#include "theme/ThemeToolbar.h"

constexpr auto toolbarElementFields = [](auto& r, const auto& visit) {
    visit("tailleX", r.tailleX);
    visit("tailleY", r.tailleY);
};

void CThemeToolbarElement::LoadXML(Node* node)
{
    LoadFields(node, "ThemeToolbarElement", *this, toolbarElementFields);
}

void CThemeToolbarElement::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeToolbarElement", *this, toolbarElementFields);
}

CThemeToolbarButton::CThemeToolbarButton()
    : lineColorTop(222, 222, 222), lineColorBottom(156, 156, 156), actifTop(255, 255, 255), actifBottom(223, 223, 223),
      colorActifReplacement(48, 128, 254), replaceColor(255, 255, 255)
{
    // Inherited members cannot appear in the initialiser list, so the 60 by 60 size is assigned
    // here.
    tailleX = 60;
    tailleY = 60;
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 8, 4);
}

CThemeToolbarButton& CThemeToolbarButton::operator=(const CThemeToolbarButton& other)
{
    // The base part has its own assignment and must be called explicitly; a hand-written operator
    // does not do so by itself.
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

constexpr auto toolbarButtonFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    // The inherited sizes are listed again because a button is stored as one ThemeToolbarButton
    // element, with no ThemeToolbarElement inside it.
    visit("tailleX", r.tailleX);
    visit("tailleY", r.tailleY);
    visit("rectangleSize", r.rectangleSize);
    visit("showButtonOnly", r.showButtonOnly);
    visit("lineColorTop", r.lineColorTop);
    visit("lineColorBottom", r.lineColorBottom);
    visit("actifTop", r.actifTop);
    visit("actifBottom", r.actifBottom);
    visit("colorActifReplacement", r.colorActifReplacement);
    visit("replaceColor", r.replaceColor);
};

void CThemeToolbarButton::LoadXML(Node* node)
{
    LoadFields(node, "ThemeToolbarButton", *this, toolbarButtonFields);
}

void CThemeToolbarButton::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeToolbarButton", *this, toolbarButtonFields);
}

CThemeToolbarTexte::CThemeToolbarTexte()
    : actifTop(48, 48, 48), actifBottom(128, 128, 128), rectTop(222, 222, 222), rectBottom(156, 156, 156)
{
    tailleX = 100;
    tailleY = 100;
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 10, 4);
    // Must follow the Set call above: the active font starts as a copy of the normal one, so both
    // are Verdana 10 in white.
    themeFontActif = themeFont;
}

constexpr auto toolbarTexteFields = [](auto& r, const auto& visit) {
    // Both fonts write an element of the same name, so each gets a wrapper. The file holds
    // ThemeFont once inside Font and once inside FontActif, and each is read back into the right
    // member.
    visit("Font", r.themeFont);
    visit("FontActif", r.themeFontActif);
    visit("tailleX", r.tailleX);
    visit("tailleY", r.tailleY);
    visit("rectangleSize", r.rectangleSize);
    visit("colorBack", r.colorBack);
    visit("actifTop", r.actifTop);
    visit("actifBottom", r.actifBottom);
    visit("rectTop", r.rectTop);
    visit("rectBottom", r.rectBottom);
};

void CThemeToolbarTexte::LoadXML(Node* node)
{
    LoadFields(node, "ThemeToolbarTexte", *this, toolbarTexteFields);
}

void CThemeToolbarTexte::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeToolbarTexte", *this, toolbarTexteFields);
}

CThemeToolbar::CThemeToolbar() : colorTop(50, 54, 63), colorBottom(50, 54, 63), replaceColor(255, 255, 255)
{
    colorBack = wxColour(30, 30, 30);
}

// colorBack is not copied, and the field list below omits it as well. A toolbar that receives a
// theme therefore keeps the background it had, 30, 30, 30 unless it was changed.
CThemeToolbar& CThemeToolbar::operator=(const CThemeToolbar& other)
{
    colorTop = other.colorTop;
    colorBottom = other.colorBottom;
    replaceColor = other.replaceColor;
    position = other.position;
    // The nested records are copied through their own assignment operators, so whatever those
    // leave out stays with the target here too.
    themeButton = other.themeButton;
    themeTexte = other.themeTexte;
    themeSlider = other.themeSlider;
    height = other.height;
    width = other.width;
    margeX = other.margeX;
    margeY = other.margeY;
    return *this;
}

constexpr auto toolbarFields = [](auto& r, const auto& visit) {
    // The three records need no wrapper, since their element names differ. They come first in the
    // saved element, before the toolbar's plain values.
    visit(r.themeButton);
    visit(r.themeTexte);
    visit(r.themeSlider);
    // A height inside the nested slider's element does not clash with this one, because
    // FindElement looks at direct children only.
    visit("height", r.height);
    visit("width", r.width);
    visit("colorTop", r.colorTop);
    visit("colorBottom", r.colorBottom);
    visit("replaceColor", r.replaceColor);
    visit("margeX", r.margeX);
    visit("margeY", r.margeY);
    visit("position", r.position);
};

void CThemeToolbar::LoadXML(Node* node)
{
    LoadFields(node, "ThemeToolbar", *this, toolbarFields);
}

void CThemeToolbar::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeToolbar", *this, toolbarFields);
}

CThemeToolBarZoom::CThemeToolBarZoom()
{
    colorBack = wxColour(40, 39, 116);
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 16, 0);
    // The active font differs from the normal one only in its colour.
    themeFontActif.Set(wxColour(48, 128, 254), "Verdana", 16, 0);
}

constexpr auto toolBarZoomFields = [](auto& r, const auto& visit) {
    // Wrapped for the same reason as the two fonts of CThemeToolbarTexte.
    visit("Font", r.themeFont);
    visit("FontActif", r.themeFontActif);
    // Unlike CThemeToolbar, the zoom band does store its background, so a file can replace the 40,
    // 39, 116 set above.
    visit("colorBack", r.colorBack);
    visit("height", r.height);
    visit("checkboxHeight", r.checkboxHeight);
    visit("checkboxWidth", r.checkboxWidth);
};

void CThemeToolBarZoom::LoadXML(Node* node)
{
    LoadFields(node, "ThemeToolBarZoom", *this, toolBarZoomFields);
}

void CThemeToolBarZoom::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeToolBarZoom", *this, toolBarZoomFields);
}
