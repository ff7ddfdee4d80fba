/*
 * Measures, aligns and draws a text in a themed cell. SetText enlarges the cell's theme size when
 * the text needs more room and does not shrink it for a shorter one. Measuring and drawing share
 * CellFont, so the sizes agree.
 */
#include "libWindow/TreeElementTexte.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <cmath>

using namespace Lumivex::Window;

wxFont CTreeElementTexte::CellFont() const
{
    return wxFont(CTheme::ScaleValue(theme.themeFont.fontSize), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                  wxFONTWEIGHT_NORMAL, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

wxSize CTreeElementTexte::MeasureText(const wxString& text) const
{
    // A memory DC needs a bitmap to measure with; its size does not limit the measured extent.
    wxBitmap scratch(250, 250);
    wxMemoryDC memDC(scratch);
    memDC.SetFont(CellFont());
    const wxSize size = memDC.GetTextExtent(text);
    memDC.SetFont(wxNullFont);
    memDC.SelectObject(wxNullBitmap);
    return size;
}

int CTreeElementTexte::TextLeft(int posX, int textWidth) const
{
    const int width = CTheme::ScaleValue(theme.width);
    // For posX 10, a cell 100 wide and a text 40 wide, the left edge is 10, 40 or 70 for left,
    // centre or right.
    switch (position)
    {
    case POSITION_LEFT:
        return posX;
    case POSITION_CENTER:
        return posX + (width - textWidth) / 2;
    case POSITION_RIGHT:
        return posX + width - textWidth;
    default:
        return 0;
    }
}

namespace
{
// The smallest unscaled size whose scaled value holds pixels.
int UnscaledToHold(int pixels)
{
    const float ratio = CTheme::GetScreenRatio();
    // Theme sizes are stored unscaled: 100 pixels at a ratio of 1.5 need 67. The loop then makes
    // up for any rounding down in ScaleValue.
    int size = ratio > 0.0f ? static_cast<int>(std::ceil(pixels / ratio)) : pixels;
    while (CTheme::ScaleValue(size) < pixels)
        ++size;
    return size;
}
}

void CTreeElementTexte::SetText(const wxString& text)
{
    libelle = text;
    const wxSize size = MeasureText(libelle);
    if (CTheme::ScaleValue(theme.width) < size.x)
        theme.width = UnscaledToHold(size.x);
    if (CTheme::ScaleValue(theme.height) < size.y)
        theme.height = UnscaledToHold(size.y);
}

void CTreeElementTexte::DrawElement(wxDC* dc, int& posX, int& posY)
{
    const wxSize size = MeasureText(libelle);
    const int height = CTheme::ScaleValue(theme.height);
    dc->SetFont(CellFont());
    dc->SetTextForeground(theme.themeFont.colorFont);
    dc->DrawText(libelle, TextLeft(posX, size.x), posY + (height - size.y) / 2);
    dc->SetFont(wxNullFont);
}

void CTreeElementTexte::MouseOver(wxDC* /*dc*/, int& /*x*/, int& /*y*/, bool& update)
{
    wxSetCursor(wxCursor(textCursor ? wxCURSOR_IBEAM : wxCURSOR_HAND));
    // Only the cursor changes, so no redraw is requested.
    update = false;
}
