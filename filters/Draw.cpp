/*
 * Supplies the neutral base of the mouse tools: event handlers that do nothing, conversions
 * between screen and picture coordinates, and outline drawing. Positions from the screen first
 * lose the picture rectangle's offset, then gain the scroll position and are divided by the zoom
 * ratio; the way back multiplies first and then subtracts the scroll.
 */
#include "filters/Draw.h"

#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/utils.h>

#include <cmath>

using Lumivex::FiltreEffet::CDraw;

void CDraw::Draw(wxDC*, const int&, const int&, const float&, const wxColour&, const wxColour&, const wxColour&,
                 const int&)
{
}

void CDraw::MouseMove(const int&, const int&, const int&, const int&, const float&)
{
}

void CDraw::MouseDrag(const int&, const int&, const int&, const int&, const float&)
{
}

void CDraw::MouseClick(const int&, const int&, const int&, const int&, const float&)
{
}

// Leaves the caller's rectangle as it was, so a caller must initialise it before asking a tool
// that has no selection.
void CDraw::GetSelectionRect(wxRect&)
{
}

void CDraw::GetSelectedPoint(int&, int&)
{
}

void CDraw::GetMousePosition(int&, int&)
{
}

// With both edges included, a rectangle at 0 of width 100 accepts x from 0 to 100, which is 101
// positions.
bool CDraw::IsInPictureRect(const int& x, const int& y) const
{
    return pictureRect.x <= x && x <= pictureRect.x + pictureRect.width && pictureRect.y <= y &&
           y <= pictureRect.y + pictureRect.height;
}

// Truncation goes towards zero: x 10 at ratio 0.25 with scroll 3 gives -0.5 and so 0, not -1.
float CDraw::XPictureToScreen(const float& x, const int& hpos, const float& ratio)
{
    return std::trunc(x * ratio - static_cast<float>(hpos));
}

float CDraw::YPictureToScreen(const float& y, const int& vpos, const float& ratio)
{
    return std::trunc(y * ratio - static_cast<float>(vpos));
}

// The ratio must not be 0. Screen 101 with scroll 50 at ratio 2 gives 75.5, cut to 75; converting
// 75 back gives 100, so a round trip can lose a pixel.
float CDraw::XScreenToPicture(const float& x, const int& hpos, const float& ratio)
{
    return std::trunc((static_cast<float>(hpos) + x) / ratio);
}

float CDraw::YScreenToPicture(const float& y, const int& vpos, const float& ratio)
{
    return std::trunc((static_cast<float>(vpos) + y) / ratio);
}

float CDraw::PictureX(const int& x, const int& hpos, const float& ratio) const
{
    return XScreenToPicture(static_cast<float>(x - pictureRect.x), hpos, ratio);
}

float CDraw::PictureY(const int& y, const int& vpos, const float& ratio) const
{
    return YScreenToPicture(static_cast<float>(y - pictureRect.y), vpos, ratio);
}

void CDraw::ApplyCursor(wxStockCursor cursor)
{
    wxSetCursor(wxCursor(cursor));
}

namespace
{
// The transparent brush keeps the picture visible inside the outline. Putting the null pen and
// brush back releases these from the device context.
void OutlineWithTransparentBrush(wxDC* dc, const wxPen& pen, const wxRect& rect)
{
    dc->SetPen(pen);
    dc->SetBrush(*wxTRANSPARENT_BRUSH);
    dc->DrawRectangle(rect);
    dc->SetPen(wxNullPen);
    dc->SetBrush(wxNullBrush);
}
}

void CDraw::DrawRectangle(wxDC* dc, const int& penWidth, const wxRect& rect, const wxColour& colour)
{
    OutlineWithTransparentBrush(dc, wxPen(colour, penWidth, wxPENSTYLE_SOLID), rect);
}

void CDraw::DrawLongDashRectangle(wxDC* dc, const int&, const wxRect& rect, const wxColour& colour)
{
    OutlineWithTransparentBrush(dc, wxPen(colour, 1, wxPENSTYLE_LONG_DASH), rect);
}

void CDraw::DrawDotDashRectangle(wxDC* dc, const int& penWidth, const wxRect& rect, const wxColour& colour)
{
    OutlineWithTransparentBrush(dc, wxPen(colour, penWidth, wxPENSTYLE_DOT_DASH), rect);
}

// The interior is filled with whatever brush the context holds, so the caller selects it
// beforehand.
void CDraw::DrawSolidRectangle(wxDC* dc, const wxRect& rect, const wxColour& colour)
{
    dc->SetPen(wxPen(colour, 2, wxPENSTYLE_SOLID));
    dc->DrawRectangle(rect);
    dc->SetPen(wxNullPen);
}

// For x 10, y 20, w 100, h 60 and t 5, the left band starts at x 10, the right at 105, the top at
// y 20 and the bottom at 75. The bands overlap in the corners and are filled with the context's
// current brush.
void CDraw::DrawFrame(wxDC* dc, const int& w, const int& h, const int& t, const int& x, const int& y,
                      const wxColour& colour)
{
    dc->SetPen(wxPen(colour, 2, wxPENSTYLE_SOLID));
    dc->DrawRectangle(x, y, t, h);
    dc->DrawRectangle(x, y, w, t);
    dc->DrawRectangle(x, y + h - t, w, t);
    dc->DrawRectangle(x + w - t, y, t, h);
    dc->SetPen(wxNullPen);
}
