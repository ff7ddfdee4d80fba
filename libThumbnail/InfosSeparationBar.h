#pragma once

// A header band drawn inside a thumbnail list above a group of cells: a
// full-width strip in the theme's background colour with a centred title
// whose lines are separated by '@'. Not a window: the owning list places it,
// gives it its width, draws it and passes clicks to it.

#include "theme/ThemeThumbnail.h"

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

namespace Lumivex::Window
{
class CInfosSeparationBar
{
public:
    explicit CInfosSeparationBar(const CThemeInfosSeparationBar& theme);
    virtual ~CInfosSeparationBar();

    virtual void OnClick(const int& x, const int& y);
    // Draws the bar's content at the origin of the context.
    virtual void RenderIcone(wxDC* dc);

    void SetTitle(const wxString& title) { this->title = title; }
    wxString GetTitle() const { return title; }
    void SetWidth(const int& width);
    void SetWindowPos(const int& x, const int& y);
    int GetXPos() const { return xPos; }
    int GetYPos() const { return yPos; }
    int GetWidth() const { return width; }
    int GetSpareNumber1() const { return spareNumber1; }
    void SetSpareNumber1(const int& value) { spareNumber1 = value; }
    int GetSpareNumber2() const { return spareNumber2; }
    void SetSpareNumber2(const int& value) { spareNumber2 = value; }
    void ClearItems() { listElement.clear(); }
    // The theme height scaled by the screen ratio, also stored.
    int GetHeight();
    wxRect GetWindowRect();
    // Draws the bar at its place moved by the offsets; nothing for a
    // width or height of 0 or less.
    void Render(wxDC* dc, const int& offsetX, const int& offsetY);
    void RenderTitle(wxDC* dc);
    // The last title line drawn.
    wxRect GetTitleRect() const { return titleRect; }

    // Numbers of the cells under the bar; the owning list fills it.
    std::vector<int> listElement;

protected:
    int xPos = 0;
    int yPos = 0;
    int width = 0;
    int spareNumber1 = 0;
    int spareNumber2 = 0;
    CThemeInfosSeparationBar themeSeparation;
    int height = 0;
    wxString title;
    wxRect titleRect;
};
}
