/*
 * Declares the scroll bar record, whose initial values stand wherever the theme file has no
 * matching element.
 */
#pragma once

#include "theme/Theme.h"

class CThemeScrollBar : public CTheme
{
public:
    /* colorBack belongs to the base class, so it is assigned in the body. */
    CThemeScrollBar() { colorBack = wxColour(29, 29, 29); }
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour colorBar = wxColour(50, 54, 63);
    wxColour colorTriangle = wxColour(74, 74, 74);
    wxColour colorBarActif = wxColour(128, 128, 128);
    wxColour colorTriangleActif = wxColour(128, 128, 128);
    int rectangleSize = 12;
    int marge = 2;
};
