/*
 * Declares the records for thumbnail lists and related items, with defaults that hold until a file
 * or a caller replaces them. CThemeThumbnail contains one cell and one header bar record by value,
 * so copying it copies the whole group. Each class overrides both LoadXML and SaveXML, since the
 * inherited pair would use the element of the base class.
 */
#pragma once

// Thumbnail lists, their cells and group header bars, folder items and the
// title of the about window.

#include "theme/Theme.h"

class CThemeIcone : public CTheme
{
public:
    CThemeIcone();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    int showOnlyThumbnail = 0;
    wxColour colorTop = wxColour(255, 255, 255);
    wxColour colorBottom = wxColour(255, 255, 255);
    // CThemeThumbnail replaces both selection colours in its constructor.
    wxColour colorSelectTop = wxColour(128, 128, 128);
    wxColour colorSelectBottom = wxColour(128, 128, 128);
    int width = 200;
    int height = 200;
    int marge = 5;
    int checkboxWidth = 20;
    int checkboxHeight = 20;
};

class CThemeInfosSeparationBar : public CTheme
{
public:
    CThemeInfosSeparationBar();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    wxColour colorTop = wxColour(45, 45, 48);
    wxColour colorBottom = wxColour(45, 45, 48);
    int checkboxHeight = 20;
    int checkboxWidth = 20;
    int height = 40;
};

class CThemeThumbnail : public CTheme
{
public:
    CThemeThumbnail();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeInfosSeparationBar themeInfosSeparationBar;
    // Declared after the header bar but saved before it: the field list sets the file order, not
    // the declaration order.
    CThemeIcone themeIcone;
};

class CThemeFolder : public CTheme
{
public:
    CThemeFolder() { colorBack = wxColour(74, 74, 74); }
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour colorFont = wxColour(255, 255, 255);
};

// Copying and assigning differ here: a copy-constructed record takes colorBack from its source, an
// assigned one does not.
class CThemeIntroLogo : public CTheme
{
public:
    CThemeIntroLogo();
    CThemeIntroLogo(const CThemeIntroLogo&) = default;
    // Only the font is in the file; colorBack keeps the target's value.
    CThemeIntroLogo& operator=(const CThemeIntroLogo& other)
    {
        themeFont = other.themeFont;
        return *this;
    }
    ~CThemeIntroLogo() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
};
