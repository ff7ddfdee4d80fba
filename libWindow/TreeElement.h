#pragma once

// One drawable cell of a tree row. A cell draws itself where it is told and
// knows nothing of rows, scrolling or the window; its size lives in the copy
// of its theme record, unscaled.

#include "theme/Theme.h"

#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/window.h>

namespace Lumivex::Window
{
class CTreeElement
{
public:
    CTreeElement() = default;
    virtual ~CTreeElement() = default;

    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void SetVisible(const bool& value) { visible = value; }
    virtual void MouseOver(wxDC* dc, int& x, int& y, bool& update);
    virtual void MouseOut();
    virtual void SetElementSize(const int& width, const int& height) = 0;
    virtual void SetTreePos(const int& posX, const int& posY)
    {
        x = posX;
        y = posY;
    }
    virtual void UnclickElement(wxWindow* /*window*/, int& /*mouseX*/, int& /*mouseY*/) {}
    virtual void ClickElement(wxWindow* /*window*/, int& /*mouseX*/, int& /*mouseY*/) {}
    virtual void DrawElement(wxDC* /*dc*/, int& /*posX*/, int& /*posY*/) {}
    virtual void SetBackgroundColor(const wxColour& colour) { backgroundColour = colour; }

    bool IsVisible() const { return visible; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetColumn() const { return column; }
    int GetRow() const { return row; }
    void SetColumn(const int& value) { column = value; }
    void SetRow(const int& value) { row = value; }
    const wxColour& GetBackgroundColor() const { return backgroundColour; }

protected:
    bool visible = true;
    int x = 0;
    int y = 0;
    int column = 0;
    int row = 0;
    wxColour backgroundColour;
};

// The element kinds keep their size in their theme copy; this gives them
// the shared size accessors.
template <class Theme>
class CTreeElementThemed : public CTreeElement
{
public:
    int GetWidth() override { return CTheme::ScaleValue(theme.width); }
    int GetHeight() override { return CTheme::ScaleValue(theme.height); }
    void SetElementSize(const int& width, const int& height) override
    {
        theme.width = width;
        theme.height = height;
    }
    void SetTheme(const Theme& value) { theme = value; }
    const Theme& GetTheme() const { return theme; }

protected:
    Theme theme;
};
}
