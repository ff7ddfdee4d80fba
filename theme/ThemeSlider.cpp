/*
 * Gives the slider record its built-in look, its partial assignment and its ThemeSlider element.
 * Assignment and field list cover the same values, so a new stored value must be added to both.
 */
#include "theme/ThemeSlider.h"

CThemeSlider::CThemeSlider()
    : rectanglePast(0, 0, 128), rectangleNext(48, 128, 254), colorActifReplacement(48, 128, 254),
      colorInactifReplacement(255, 255, 255)
{
    colorBack = wxColour(128, 128, 128);
    themeFont.Set(wxColour(255, 255, 255), "Verdana", 8);
}

// buttonWidth and buttonHeight are left out on purpose: a target that has set its thumb to 24
// keeps 24 after taking over a theme. Copy construction does take them from the source.
CThemeSlider& CThemeSlider::operator=(const CThemeSlider& other)
{
    colorBack = other.colorBack;
    themeFont = other.themeFont;
    rectanglePast = other.rectanglePast;
    rectangleNext = other.rectangleNext;
    colorActifReplacement = other.colorActifReplacement;
    colorInactifReplacement = other.colorInactifReplacement;
    rectangleHeight = other.rectangleHeight;
    width = other.width;
    height = other.height;
    return *this;
}

constexpr auto sliderFields = [](auto& r, const auto& visit) {
    // The font has no wrapper; its ThemeFont element is a direct child of ThemeSlider.
    visit(r.themeFont);
    visit("width", r.width);
    visit("height", r.height);
    visit("rectangleHeight", r.rectangleHeight);
    visit("rectanglePast", r.rectanglePast);
    visit("rectangleNext", r.rectangleNext);
    visit("colorBack", r.colorBack);
    visit("colorActifReplacement", r.colorActifReplacement);
    visit("colorInactifReplacement", r.colorInactifReplacement);
};

void CThemeSlider::LoadXML(Node* node)
{
    LoadFields(node, "ThemeSlider", *this, sliderFields);
}

void CThemeSlider::SaveXML(Document& doc, Node* parent) const
{
    SaveFields(doc, parent, "ThemeSlider", *this, sliderFields);
}
