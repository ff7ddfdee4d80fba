/*
 * Value records for the cells of a tree and for the tree as a whole. The cell records derive from
 * a common base with colour and size, and pass their own default size and colour to its protected
 * constructor. CThemeTree holds one record of each kind by value, so loading, saving or copying
 * the tree covers them all. The defaults matter because a value that a file omits keeps what the
 * constructor gave it.
 */
#pragma once

#include "theme/Theme.h"

// Base of the tree cell records: the cell's colour and size.
class CThemeTreeElement : public CThemeXml
{
public:
    CThemeTreeElement() = default;
    CThemeTreeElement(const CThemeTreeElement&) = default;
    CThemeTreeElement& operator=(const CThemeTreeElement&) = default;
    ~CThemeTreeElement() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour color = wxColour(128, 128, 128);
    int width = 100;
    int height = 30;

protected:
    // Protected, so only derived records can choose another starting size. The initialisers follow
    // the declaration order: color, then width and height.
    CThemeTreeElement(int w, int h, const wxColour& c) : color(c), width(w), height(h) {}
};

class CThemeTreeTriangle : public CThemeTreeElement
{
public:
    CThemeTreeTriangle() : CThemeTreeElement(10, 10, wxColour(0, 0, 0)) {}
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    // Separate from the inherited width and height: the file stores both pairs under different
    // names, and changing one does not change the other.
    int elementHeight = 10;
    int elementWidth = 10;
    int marge = 2;
};

class CThemeTreeDelete : public CThemeTreeElement
{
public:
    CThemeTreeDelete() : CThemeTreeElement(15, 15, wxColour(128, 128, 128)) {}
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    wxColour crossColor = wxColour(255, 0, 0);
    // Default constructed, so it is not a valid wxColour until a file or code sets it; check IsOk
    // before drawing with it.
    wxColour colorBackActif;
    int position = 0;
    int elementWidth = 15;
    int elementHeight = 15;
};

class CThemeTreeSlide : public CThemeTreeElement
{
public:
    CThemeTreeSlide();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    wxColour rectanglePast = wxColour(0, 0, 128);
    wxColour rectangleNext = wxColour(48, 128, 254);
    // Thumb size: read, written and copied like every other stored value.
    int buttonWidth = 17;
    int buttonHeight = 17;
    int marge = 4;
    // Starts equal to the cell width of 250 given in the constructor, but nothing keeps the two
    // equal afterwards.
    int elementWidth = 250;
};

class CThemeTreeTexte : public CThemeTreeElement
{
public:
    CThemeTreeTexte();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
};

class CThemeTreeCheckBox : public CThemeTreeElement
{
public:
    CThemeTreeCheckBox() : CThemeTreeElement(15, 15, wxColour(128, 128, 128)) {}
    // Copies the icon size as well, so a copy-constructed check box can differ from an assigned
    // one.
    CThemeTreeCheckBox(const CThemeTreeCheckBox&) = default;
    // The check icon size is not in the file and keeps the target's value.
    CThemeTreeCheckBox& operator=(const CThemeTreeCheckBox& other);
    ~CThemeTreeCheckBox() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    int elementHeight = 15;
    int elementWidth = 15;
    // Stays at 14 by 14 after loading a file; only code or copy construction changes it.
    int checkIconWidth = 14;
    int checkIconHeight = 14;
};

class CThemeTreeListBox : public CThemeTreeElement
{
public:
    CThemeTreeListBox();
    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeFont themeFont;
    int buttonWidth = 17;
    int buttonHeight = 17;
    int marge = 4;
    int elementWidth = 250;
};

class CThemeTree : public CTheme
{
public:
    CThemeTree() = default;
    CThemeTree(const CThemeTree&) = default;
    // Memberwise, so themeCheckBox is assigned through its own operator= and the target tree keeps
    // its check icon size.
    CThemeTree& operator=(const CThemeTree&) = default;
    ~CThemeTree() override = default;

    void LoadXML(Node* node) override;
    void SaveXML(Document& doc, Node* parent) const override;

    CThemeTreeTriangle themeTriangle;
    CThemeTreeDelete themeDelete;
    CThemeTreeSlide themeSlide;
    CThemeTreeTexte themeTexte;
    CThemeTreeListBox themeListBox;
    CThemeTreeCheckBox themeCheckBox;
    wxColour bgColorOne = wxColour(45, 48, 56);
    wxColour bgColorTwo = wxColour(80, 84, 91);
    wxColour bgColorActif = wxColour(255, 255, 255);
    // The fourth argument is alpha: 0 makes this colour fully transparent, while the other
    // backgrounds are opaque.
    wxColour bgColorBackground = wxColour(255, 255, 255, 0);
    int rowHeight = 20;
    int rowWidth = 20;
    int margeX = 17;
};
