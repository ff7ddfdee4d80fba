/*
 * Shows a centred label that is underlined and coloured when highlighted, plain black otherwise.
 * The item widens itself to fit its text, and the toolbar's layout picks that up through GetWidth.
 */
#include "libWindow/ToolbarTexte.h"

#include "libWindow/WindowMain.h"
#include "theme/Theme.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

using namespace Lumivex::Window;

CToolbarTexte::CToolbarTexte(const CThemeToolbarTexte& theme) : themeTexte(theme)
{
}

// Hides the base method, which is not virtual: a call through a CToolbarElement pointer sets only
// the tool tip and leaves the label alone.
void CToolbarTexte::SetLibelle(const wxString& text)
{
    libelle = text;
    label = text;
}

void CToolbarTexte::SetSize(const int& width, const int& height)
{
    themeTexte.tailleX = width;
    themeTexte.tailleY = height;
}

int CToolbarTexte::GetWidth()
{
    // Measuring text needs a DC and layout has none to give, hence the scratch bitmap.
    wxBitmap bitmap(250, 250);
    wxMemoryDC memDC(bitmap);
    const int textWidth = CWindowMain::GetSizeTexte(&memDC, label, themeTexte.themeFont).GetWidth();
    memDC.SelectObject(wxNullBitmap);
    const int width = CTheme::ScaleValue(themeTexte.tailleX);
    // The 10 pixels are added only when the text overflows: with a width of 80, a text of 95 gives
    // 105 but one of 78 gives 80.
    return width < textWidth ? textWidth + 10 : width;
}

int CToolbarTexte::GetHeight()
{
    return CTheme::ScaleValue(themeTexte.tailleY);
}

void CToolbarTexte::DrawHighlighted(wxDC* dc, const int& x, const int& y)
{
    const int r = CTheme::ScaleValue(themeTexte.rectangleSize);
    const int h = r / 2;
    if (r >= 1)
    {
        const int width = GetWidth();
        const int height = GetHeight();
        dc->SetPen(wxPen(themeTexte.colorBack, r, wxPENSTYLE_SOLID));
        // The pen is centred on the line, so half its width keeps the stroke inside.
        dc->DrawLine(x + h, y + height - h, x + width - h, y + height - h);
        dc->SetPen(wxNullPen);
    }
    DrawLibelle(dc, x, y, themeTexte.themeFont.colorFont);
}

void CToolbarTexte::DrawNormal(wxDC* dc, const int& x, const int& y)
{
    DrawLibelle(dc, x, y, wxColour(0, 0, 0));
}

void CToolbarTexte::DrawButton(wxDC* dc, const int& x, const int& y)
{
    if (!visible || dc == nullptr)
        return;
    // Hover highlights even when showPush is off.
    if ((push && showPush) || actif)
        DrawHighlighted(dc, x, y);
    else
        DrawNormal(dc, x, y);
}

void CToolbarTexte::DrawLibelle(wxDC* dc, const int& x, const int& y, const wxColour& colour)
{
    if (label.IsEmpty() || dc == nullptr)
        return;
    CThemeFont font = themeTexte.themeFont;
    font.colorFont = colour;
    const wxSize size = CWindowMain::GetSizeTexte(dc, label, font);
    CWindowMain::DrawTexte(dc, label, x + (GetWidth() - size.GetWidth()) / 2, y + (GetHeight() - size.GetHeight()) / 2,
                           font);
}
