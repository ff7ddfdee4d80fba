/*
 * Plain value records for the look of a toolbar and of a zoom toolbar, including the items a
 * toolbar holds. A record starts with usable defaults from its initialisers and constructor;
 * LoadXML then fills it from an XML node and SaveXML writes it under a parent element. The toolbar
 * holds its button, text and slider records by value, so it owns them and copies them along with
 * itself. Copy construction and assignment are not equivalent for the button and the toolbar: the
 * constructor takes all fields, the assignment leaves one behind.
 */
#pragma once

#include "theme/Theme.h"
#include "theme/ThemeSlider.h"

// Size shared by every toolbar item.
class CThemeToolbarElement : public CThemeXml
{
public:
    CThemeToolbarElement() = default;
    CThemeToolbarElement(const CThemeToolbarElement&) = default;
    CThemeToolbarElement& operator=(const CThemeToolbarElement&) = default;
    ~CThemeToolbarElement() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    // Zero means no size has been given yet; a derived record or a file supplies the real one.
    int tailleX = 0;
    int tailleY = 0;
};

class CThemeToolbarButton : public CThemeToolbarElement
{
public:
    CThemeToolbarButton();
    // Unlike the assignment, this copies margeIcone too.
    CThemeToolbarButton(const CThemeToolbarButton&) = default;
    // margeIcone is not in the file and keeps the target's value.
    CThemeToolbarButton& operator=(const CThemeToolbarButton& other);
    ~CThemeToolbarButton() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    wxColour lineColorTop;
    wxColour lineColorBottom;
    wxColour actifTop;
    wxColour actifBottom;
    wxColour colorActifReplacement;
    wxColour replaceColor;
    int showButtonOnly = 0;
    int rectangleSize = 2;
    // Code that wants another margin must set it on the target itself, since assigning a button
    // does not bring it along.
    int margeIcone = 5;
};

class CThemeToolbarTexte : public CThemeToolbarElement
{
public:
    CThemeToolbarTexte();
    CThemeToolbarTexte(const CThemeToolbarTexte&) = default;
    CThemeToolbarTexte& operator=(const CThemeToolbarTexte&) = default;
    ~CThemeToolbarTexte() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    CThemeFont themeFontActif;
    // Underline of a pushed or highlighted item (the record's own field).
    wxColour colorBack;
    wxColour actifTop;
    wxColour actifBottom;
    wxColour rectTop;
    wxColour rectBottom;
    int rectangleSize = 4;
};

class CThemeToolbar : public CTheme
{
public:
    CThemeToolbar();
    // Unlike the assignment, this copies colorBack too.
    CThemeToolbar(const CThemeToolbar&) = default;
    // colorBack is not in the file and keeps the target's value.
    CThemeToolbar& operator=(const CThemeToolbar& other);
    ~CThemeToolbar() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour colorTop;
    wxColour colorBottom;
    wxColour replaceColor;
    int position = 0;
    // Assigning this member uses the button's own operator=, so its margeIcone stays behind as
    // well.
    CThemeToolbarButton themeButton;
    CThemeToolbarTexte themeTexte;
    CThemeSlider themeSlider;
    // Values a file omits stay as they are: an element holding only height 99 gives a toolbar 99
    // high and still 60 wide.
    int height = 60;
    int width = 60;
    int margeX = 5;
    int margeY = 5;
};

class CThemeToolBarZoom : public CTheme
{
public:
    CThemeToolBarZoom();
    CThemeToolBarZoom(const CThemeToolBarZoom&) = default;
    CThemeToolBarZoom& operator=(const CThemeToolBarZoom&) = default;
    ~CThemeToolBarZoom() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    CThemeFont themeFontActif;
    int height = 30;
    int checkboxHeight = 20;
    int checkboxWidth = 20;
};
