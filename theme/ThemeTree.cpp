/*
 * Maps the tree records to and from their XML elements. Each record has one generic lambda that
 * pairs element names with members, and both LoadXML and SaveXML hand that same lambda to
 * LoadFields or SaveFields, so the two directions share one list. A visit with a name handles a
 * single value; a visit without one passes a nested record. The tree's own list passes its six
 * cell records first, so loading or saving a tree reaches the whole set.
 */
#include "theme/ThemeTree.h"

// The record parameter is auto&, so the same lambda binds to a mutable record when loading and to
// a const one when saving. The names are the file format: renaming one makes existing files lose
// that value on reading.
constexpr auto treeElementFields = [](auto& r, const auto& visit) {
    visit("width", r.width);
    visit("height", r.height);
    visit("color", r.color);
};

void CThemeTreeElement::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeElement", *this, treeElementFields);
}

void CThemeTreeElement::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeElement", *this, treeElementFields);
}

// Inherited width, height and color are listed again because the overrides do not call the base
// LoadXML or SaveXML. A field added to CThemeTreeElement must therefore be added to each list in
// turn.
constexpr auto treeTriangleFields = [](auto& r, const auto& visit) {
    visit("width", r.width);
    visit("height", r.height);
    visit("elementWidth", r.elementWidth);
    visit("elementHeight", r.elementHeight);
    visit("marge", r.marge);
    visit("color", r.color);
};

void CThemeTreeTriangle::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeTriangle", *this, treeTriangleFields);
}

void CThemeTreeTriangle::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeTriangle", *this, treeTriangleFields);
}

constexpr auto treeDeleteFields = [](auto& r, const auto& visit) {
    visit("width", r.width);
    visit("height", r.height);
    visit("elementWidth", r.elementWidth);
    visit("elementHeight", r.elementHeight);
    visit("crossColor", r.crossColor);
    visit("colorBackActif", r.colorBackActif);
    visit("position", r.position);
    visit("color", r.color);
};

void CThemeTreeDelete::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeDelete", *this, treeDeleteFields);
}

void CThemeTreeDelete::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeDelete", *this, treeDeleteFields);
}

// The base constructor replaces the general 100 by 30 cell with 250 by 20; the font is set in the
// body because it is a member of this class, with its own defaults.
CThemeTreeSlide::CThemeTreeSlide() : CThemeTreeElement(250, 20, wxColour(128, 128, 128))
{
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 14);
}

// The font is passed without a name, as a nested record. The remaining values are plain fields of
// this element.
constexpr auto treeSlideFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("width", r.width);
    visit("height", r.height);
    visit("elementWidth", r.elementWidth);
    visit("rectanglePast", r.rectanglePast);
    visit("rectangleNext", r.rectangleNext);
    visit("marge", r.marge);
    visit("buttonWidth", r.buttonWidth);
    visit("buttonHeight", r.buttonHeight);
    visit("color", r.color);
};

void CThemeTreeSlide::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeSlide", *this, treeSlideFields);
}

void CThemeTreeSlide::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeSlide", *this, treeSlideFields);
}

// A 20 by 20 cell with a smaller font than the slider cell: size 10 instead of 14.
CThemeTreeTexte::CThemeTreeTexte() : CThemeTreeElement(20, 20, wxColour(128, 128, 128))
{
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 10);
}

constexpr auto treeTexteFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("width", r.width);
    visit("height", r.height);
    visit("color", r.color);
};

void CThemeTreeTexte::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeTexte", *this, treeTexteFields);
}

void CThemeTreeTexte::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeTexte", *this, treeTexteFields);
}

// Written by hand so that checkIconWidth and checkIconHeight are left out. The base assignment
// brings color, width and height; a new field of this class is copied only if it gets a line here.
CThemeTreeCheckBox& CThemeTreeCheckBox::operator=(const CThemeTreeCheckBox& other)
{
    CThemeTreeElement::operator=(other);
    elementHeight = other.elementHeight;
    elementWidth = other.elementWidth;
    return *this;
}

// Holds the same five values that the assignment copies, so the icon size is neither stored nor
// assigned. Keep the two in step when adding a field.
constexpr auto treeCheckBoxFields = [](auto& r, const auto& visit) {
    visit("width", r.width);
    visit("height", r.height);
    visit("elementWidth", r.elementWidth);
    visit("elementHeight", r.elementHeight);
    visit("color", r.color);
};

void CThemeTreeCheckBox::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeCheckBox", *this, treeCheckBoxFields);
}

void CThemeTreeCheckBox::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeCheckBox", *this, treeCheckBoxFields);
}

// Same cell size and colour as the slider cell, but with font size 12.
CThemeTreeListBox::CThemeTreeListBox() : CThemeTreeElement(250, 20, wxColour(128, 128, 128))
{
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 12);
}

constexpr auto treeListBoxFields = [](auto& r, const auto& visit) {
    visit(r.themeFont);
    visit("width", r.width);
    visit("height", r.height);
    visit("elementWidth", r.elementWidth);
    visit("marge", r.marge);
    visit("buttonWidth", r.buttonWidth);
    visit("buttonHeight", r.buttonHeight);
    visit("color", r.color);
};

void CThemeTreeListBox::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTreeListBox", *this, treeListBoxFields);
}

void CThemeTreeListBox::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTreeListBox", *this, treeListBoxFields);
}

// The order here is independent of the declaration order in the class: the check box comes before
// the list box although it is declared after it. Moving a line changes the order in which fields
// are handed to the writer, and the theme tests compare written files byte by byte.
constexpr auto treeFields = [](auto& r, const auto& visit) {
    visit(r.themeTriangle);
    visit(r.themeDelete);
    visit(r.themeSlide);
    visit(r.themeTexte);
    visit(r.themeCheckBox);
    visit(r.themeListBox);
    visit("rowWidth", r.rowWidth);
    visit("rowHeight", r.rowHeight);
    visit("margeX", r.margeX);
    visit("bgColorOne", r.bgColorOne);
    visit("bgColorTwo", r.bgColorTwo);
    visit("bgColorBackground", r.bgColorBackground);
    visit("bgColorActif", r.bgColorActif);
    // colorBack is not declared in CThemeTree; it comes from the CTheme base and has to be listed
    // here to be stored.
    visit("colorBack", r.colorBack);
};

void CThemeTree::LoadXML(Node* node)
{
    LoadFields(node, "ThemeTree", *this, treeFields);
}

void CThemeTree::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeTree", *this, treeFields);
}
