#pragma once

#include "theme/Theme.h"

class CThemeSlider : public CTheme
{
public:
    CThemeSlider();
    CThemeSlider(const CThemeSlider&) = default;
    // Copies what the file holds; the thumb picture size stays the target's.
    CThemeSlider& operator=(const CThemeSlider& other);
    ~CThemeSlider() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    wxColour rectanglePast;
    wxColour rectangleNext;
    wxColour colorActifReplacement;
    wxColour colorInactifReplacement;
    int buttonWidth = 17;
    int buttonHeight = 17;
    int rectangleHeight = 10;
    int width = 200;
    int height = 40;
};

// Fixed sizes of the video transport bar; never taken from the theme file.
class CThemeSliderVideo : public CThemeSlider
{
public:
    CThemeSliderVideo() = default;
    CThemeSliderVideo(const CThemeSliderVideo&) = default;
    // The transport bar keeps its own sizes: assignment copies nothing.
    CThemeSliderVideo& operator=(const CThemeSliderVideo&) { return *this; }
    ~CThemeSliderVideo() override = default;

    void LoadXML(Node*) override {}
    void SaveXML(Document&, Node*) const override {}

    int playButtonWidth = 24;
    int playButtonHeight = 24;
    int pauseButtonWidth = 24;
    int pauseButtonHeight = 24;
    int toolIconWidth = 24;
    int toolIconHeight = 24;
    int toolButtonWidth = 24;
    int buttonSpacing = 10;
};
