/*
 * Keeps one point in picture coordinates that the user places with the mouse, and draws a square
 * marker around it. Clicks and drags pass through Track, which refuses positions outside the
 * picture, and are then converted with the scroll and zoom; Draw converts the point back the same
 * way.
 */
#include "filters/Selection.h"

#include <cmath>

using Lumivex::FiltreEffet::CSelection;

void CSelection::Draw(wxDC* dc, const int& hpos, const int& vpos, const float& ratio, const wxColour& colour,
                      const wxColour&, const wxColour&, const int&)
{
    if (dc == nullptr)
        return;
    const float sx = XPictureToScreen(pointX, hpos, ratio);
    const float sy = YPictureToScreen(pointY, vpos, ratio);
    // Shifted by half its size so that the point is in the middle: picture left 10 and screen x
    // 100 give a left edge of 106 and a centre of 110.
    const wxRect marker(static_cast<int>(std::trunc(static_cast<float>(pictureRect.x) + (sx - markerHalfSize))),
                        static_cast<int>(std::trunc(static_cast<float>(pictureRect.y) + (sy - markerHalfSize))),
                        2 * markerHalfSize, 2 * markerHalfSize);
    DrawRectangle(dc, 1, marker, colour);
}

bool CSelection::Track(const int& x, const int& y)
{
    // Stored before the test, so the last position may lie outside the picture while the clicked
    // one does not.
    lastX = x;
    lastY = y;
    if (!IsInPictureRect(x, y))
        return false;
    clickedX = x;
    clickedY = y;
    return true;
}

void CSelection::MouseMove(const int& x, const int& y, const int&, const int&, const float&)
{
    // Hovering changes only the cursor and the recorded positions, not the point.
    if (Track(x, y))
        ApplyCursor(wxCURSOR_CROSS);
}

void CSelection::MouseDrag(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio)
{
    if (!Track(x, y))
        return;
    pointX = PictureX(x, hpos, ratio);
    pointY = PictureY(y, vpos, ratio);
    ApplyCursor(wxCURSOR_CROSS);
}

void CSelection::MouseClick(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio)
{
    // The pressed position decides: point tools get no hover moves, so the
    // last recorded move may lie anywhere, even off the picture.
    if (!Track(x, y))
        return;
    pointX = PictureX(x, hpos, ratio);
    pointY = PictureY(y, vpos, ratio);
}

void CSelection::GetSelectedPoint(int& x, int& y)
{
    // The point is kept with its fraction and cut only here: 12.9 is given as 12.
    x = static_cast<int>(std::trunc(pointX));
    y = static_cast<int>(std::trunc(pointY));
}

void CSelection::GetMousePosition(int& x, int& y)
{
    x = clickedX;
    y = clickedY;
}
