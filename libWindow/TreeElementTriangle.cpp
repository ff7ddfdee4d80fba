/*
 * Draws a filled triangle in one of two shapes, for open and closed, and switches between them on
 * a click anywhere in the cell.
 */
#include "libWindow/TreeElementTriangle.h"

using namespace Lumivex::Window;

void CTreeElementTriangle::ClickElement(wxWindow* /*window*/, int& /*mouseX*/, int& /*mouseY*/)
{
    open = !open;
}

void CTreeElementTriangle::GetPoints(int posX, int posY, wxPoint points[3]) const
{
    const int height = CTheme::ScaleValue(theme.height);
    const int ew = CTheme::ScaleValue(theme.elementWidth);
    const int eh = CTheme::ScaleValue(theme.elementHeight);
    const int m = CTheme::ScaleValue(theme.marge);
    const int d = (height - eh) / 2;
    if (open)
    {
        // With height 20, an 8 by 8 element, marge 2 and origin 0, d is 6 and the corners are
        // (2,14), (10,6) and (10,14).
        points[0] = wxPoint(posX + m, posY + d + eh);
        points[1] = wxPoint(posX + m + ew, posY + d);
        points[2] = wxPoint(posX + m + ew, posY + d + eh);
    }
    else
    {
        // The same sizes give (2,6), (2,14) and (10,10), a triangle pointing right.
        points[0] = wxPoint(posX + m, posY + d);
        points[1] = wxPoint(posX + m, posY + d + eh);
        points[2] = wxPoint(posX + m + ew, posY + d + eh / 2);
    }
}

void CTreeElementTriangle::DrawElement(wxDC* dc, int& posX, int& posY)
{
    wxPoint points[3];
    GetPoints(posX, posY, points);
    dc->SetBrush(wxBrush(theme.color, wxBRUSHSTYLE_SOLID));
    // Only the brush is set here, so the outline uses the pen the DC already has.
    dc->DrawPolygon(3, points, 0, 0, wxODDEVEN_RULE);
    dc->SetBrush(wxNullBrush);
}
