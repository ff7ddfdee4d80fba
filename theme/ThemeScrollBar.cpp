/*
 * Stores the scroll bar's sizes and colours as a ThemeScrollBar element, with one field list for
 * both directions.
 */
#include "theme/ThemeScrollBar.h"

// Values are found by name when read, so this order only shapes the saved file.
constexpr auto scrollBarFields = [](auto& r, const auto& visit) {
    visit("rectangleSize", r.rectangleSize);
    visit("marge", r.marge);
    visit("colorBack", r.colorBack);
    visit("colorBar", r.colorBar);
    visit("colorTriangle", r.colorTriangle);
    visit("colorBarActif", r.colorBarActif);
    visit("colorTriangleActif", r.colorTriangleActif);
};

void CThemeScrollBar::LoadXML(Node* node)
{
    LoadFields(node, "ThemeScrollBar", *this, scrollBarFields);
}

void CThemeScrollBar::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeScrollBar", *this, scrollBarFields);
}
