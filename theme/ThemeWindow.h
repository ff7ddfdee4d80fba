#pragma once

// Frame pieces of the windows: title bars, panes, splitter bars, the picture
// window and its information band.

#include "theme/Theme.h"

class CThemeTitleBar : public CTheme
{
public:
    CThemeTitleBar();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    wxColour colorCross = wxColour(0, 0, 0);
    int height = 30;
    int marge = 5;
    int croixWidth = 15;
    int croixHeight = 15;
};

class CThemePane : public CTheme
{
public:
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeTitleBar themeTitleBar;
    int height = 20;
};

// The two bars of a splitter share their fields; only the element name and
// the default size differ.
class CThemeSplitterBar : public CTheme
{
public:
    CThemeSplitterBar(const CThemeSplitterBar&) = default;
    // Copies the values only: the target keeps its own element name.
    CThemeSplitterBar& operator=(const CThemeSplitterBar& other)
    {
        CTheme::operator=(other);
        firstColor = other.firstColor;
        secondColor = other.secondColor;
        size = other.size;
        return *this;
    }
    ~CThemeSplitterBar() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour firstColor = wxColour(64, 64, 64);
    wxColour secondColor = wxColour(64, 64, 64);
    int size;

protected:
    CThemeSplitterBar(const char* elementName, int defaultSize) : size(defaultSize), element(elementName) {}

private:
    const char* element;
};

class CThemeFastDrawBar : public CThemeSplitterBar
{
public:
    CThemeFastDrawBar() : CThemeSplitterBar("ThemeFastDrawBar", 2) {}
};

class CThemeSeparationBar : public CThemeSplitterBar
{
public:
    CThemeSeparationBar() : CThemeSplitterBar("ThemeSeparationBar", 4) {}
};

class CThemeSplitter : public CTheme
{
public:
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFastDrawBar themeFastDrawBar;
    CThemeSeparationBar themeSeparationBar;
};

// Colours of the picture window; its element is "Theme", like the base record.
class CThemeBitmapWindow : public CTheme
{
public:
    CThemeBitmapWindow() { colorBack = wxColour(128, 128, 128); }
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour colorFullscreen = wxColour(0, 0, 0);
    wxColour colorScreen = wxColour(128, 128, 128);
    wxColour colorArrow = wxColour(255, 255, 255);
};

class CThemeBitmapInfos : public CTheme
{
public:
    CThemeBitmapInfos();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    int checkboxWidth = 20;
    int checkboxHeight = 20;
    int height = 40;
};
