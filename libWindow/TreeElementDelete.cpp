/*
 * Paints a filled box with a cross into an off-screen bitmap, then copies it to the left edge of
 * the cell, centred vertically.
 */
#include "libWindow/TreeElementDelete.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

using namespace Lumivex::Window;

void CTreeElementDelete::DrawElement(wxDC* dc, int& posX, int& posY)
{
    const int crossWidth = CTheme::ScaleValue(theme.elementWidth);
    const int crossHeight = CTheme::ScaleValue(theme.elementHeight);
    const int height = CTheme::ScaleValue(theme.height);
    if (crossWidth <= 0 || crossHeight <= 0)
        return;

    wxBitmap picture(crossWidth, crossHeight, 32);
    {
        wxMemoryDC memDC(picture);
        memDC.SetBrush(wxBrush(theme.color, wxBRUSHSTYLE_SOLID));
        memDC.SetPen(wxPen(theme.color, 1, wxPENSTYLE_SOLID));
        memDC.DrawRectangle(0, 0, crossWidth, crossHeight);
        memDC.SetPen(wxPen(theme.crossColor, 2, wxPENSTYLE_SOLID));
        // Both diagonals stay 3 pixels inside the box: for a width of 20 they run between x = 3
        // and x = 16.
        memDC.DrawLine(3, 3, crossWidth - 4, crossHeight - 4);
        memDC.DrawLine(crossWidth - 4, 3, 3, crossHeight - 4);
        memDC.SetPen(wxNullPen);
        memDC.SetBrush(wxNullBrush);
        // The bitmap must leave the memory DC before it is drawn elsewhere.
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(picture, posX, posY + (height - crossHeight) / 2);
}
