/*
 * Keeps a crop rectangle as four corners in picture coordinates and lets the mouse reshape it.
 * MouseMove compares the pointer with the sides and leaves the result in dragMode; MouseClick and
 * MouseDrag then act on that mode, so a move has to come first for a handle to be caught. Draw
 * maps the corners to the screen and also sets the handle size the hit test works with. A drag may
 * carry one side past its opposite, and the corners stay crossed until GetSelectionRect puts its
 * result in order.
 */
#include "filters/Crop.h"

#include <cmath>

using Lumivex::FiltreEffet::CCrop;

namespace
{
// Cuts towards zero: 7.9 gives 7 and -7.9 gives -7.
int Trunc(float value)
{
    return static_cast<int>(std::trunc(value));
}

wxStockCursor CursorOfMode(int mode)
{
    switch (mode)
    {
    case CCrop::LEFT_EDGE:
    case CCrop::RIGHT_EDGE:
        return wxCURSOR_SIZEWE;
    case CCrop::TOP_EDGE:
    case CCrop::BOTTOM_EDGE:
        return wxCURSOR_SIZENS;
    case CCrop::TOP_LEFT:
    case CCrop::BOTTOM_RIGHT:
        return wxCURSOR_SIZENWSE;
    case CCrop::TOP_RIGHT:
    case CCrop::BOTTOM_LEFT:
        return wxCURSOR_SIZENESW;
    default:
        return wxCURSOR_CROSS;
    }
}
}

void CCrop::Draw(wxDC* dc, const int& hpos, const int& vpos, const float& ratio, const wxColour& colour,
                 const wxColour& colourFrame, const wxColour&, const int& style)
{
    if (dc == nullptr)
        return;
    const float rx = static_cast<float>(pictureRect.x);
    const float ry = static_cast<float>(pictureRect.y);
    const int left = Trunc(XPictureToScreen(topLeft.x, hpos, ratio) + rx);
    // Measured from the already cut left side, so that the right side lands on its own cut
    // position: 10.6 to 20.4 gives left 10 and width 10, where cutting the difference of 9.8 would
    // give 9.
    const int width = Trunc(XPictureToScreen(topRight.x, hpos, ratio) + rx - static_cast<float>(left));
    const int top = Trunc(YPictureToScreen(topLeft.y, vpos, ratio) + ry);
    const int height = Trunc(YPictureToScreen(bottomLeft.y, vpos, ratio) + ry - static_cast<float>(top));
    const wxRect frame(left, top, width, height);
    switch (style)
    {
    case 0:
        DrawRectangle(dc, 1, frame, colourFrame);
        break;
    case 1:
        DrawLongDashRectangle(dc, 1, frame, colourFrame);
        break;
    case 2:
        DrawDotDashRectangle(dc, 1, frame, colourFrame);
        break;
    // Another style leaves out the frame, but the handles are still drawn.
    default:
        break;
    }

    // Near reads this size too: the first Draw widens the grab distance from the initial 4 to 6
    // screen pixels.
    handleSize = 6;
    const int half = handleSize / 2;
    const wxPoint corners[8] = {{left, top},
                                {left + width, top},
                                {left + width, top + height},
                                {left, top + height},
                                {left + width / 2, top + height},
                                {left + width / 2, top},
                                {left, top + height / 2},
                                {left + width, top + height / 2}};
    for (const wxPoint& corner : corners)
        DrawRectangle(dc, 1, wxRect(corner.x - half, corner.y - half, handleSize, handleSize), colour);
}

bool CCrop::Near(const float& value, const float& target, const float& ratio) const
{
    // The handle's size is on screen; in picture pixels it grows as the zoom
    // shrinks.
    const float reach = static_cast<float>(handleSize) / ratio;
    // With size 6 the reach is 3 picture pixels at ratio 2 and 12 at ratio 0.5; both bounds are
    // exclusive.
    return target - reach < value && value < target + reach;
}

void CCrop::MouseMove(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio)
{
    // Starting over at every move drops an edge found earlier, also when the pointer has left the
    // picture.
    dragMode = NEW_RECTANGLE;
    if (!IsInPictureRect(x, y))
        return;
    const float px = std::trunc(PictureX(x, hpos, ratio));
    const float py = std::trunc(PictureY(y, vpos, ratio));
    if (Near(px, topLeft.x, ratio))
        dragMode = LEFT_EDGE;
    // Tested after the left edge, so the right one wins when both are in reach, as on a rectangle
    // that has no width yet.
    if (Near(px, topRight.x, ratio))
        dragMode = RIGHT_EDGE;
    // Modes 0, 1 and 2 become 3, 4 and 5 at the top, 6, 7 and 8 at the bottom.
    if (Near(py, topLeft.y, ratio) && dragMode <= RIGHT_EDGE)
        dragMode += TOP_EDGE;
    // A top match has already raised the mode to 3 or more, which keeps 6 from being added as
    // well: on a very flat rectangle 2 becomes 5 and stays 5.
    if (Near(py, bottomRight.y, ratio) && dragMode <= RIGHT_EDGE)
        dragMode += BOTTOM_EDGE;
    ApplyCursor(CursorOfMode(dragMode));
}

void CCrop::MouseDrag(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio)
{
    if (!IsInPictureRect(x, y))
        return;
    const float px = PictureX(x, hpos, ratio);
    const float py = PictureY(y, vpos, ratio);
    switch (dragMode)
    {
    // The pressed point stays in topLeft while the other three corners follow the pointer.
    case NEW_RECTANGLE:
        topRight = {px, topLeft.y};
        bottomRight = {px, py};
        bottomLeft = {topLeft.x, py};
        break;
    case LEFT_EDGE:
        topLeft.x = bottomLeft.x = px;
        break;
    case RIGHT_EDGE:
        topRight.x = bottomRight.x = px;
        break;
    case TOP_EDGE:
        topLeft.y = topRight.y = py;
        break;
    // A corner shares one coordinate with each neighbour; both must be written too, or the four
    // points no longer form a rectangle.
    case TOP_LEFT:
        topLeft = {px, py};
        topRight.y = py;
        bottomLeft.x = px;
        break;
    case TOP_RIGHT:
        topLeft.y = py;
        topRight = {px, py};
        bottomRight.x = px;
        break;
    case BOTTOM_EDGE:
        bottomRight.y = bottomLeft.y = py;
        break;
    case BOTTOM_LEFT:
        topLeft.x = px;
        bottomLeft = {px, py};
        bottomRight.y = py;
        break;
    case BOTTOM_RIGHT:
        topRight.x = px;
        bottomRight = {px, py};
        bottomLeft.y = py;
        break;
    default:
        return;
    }
    ApplyCursor(CursorOfMode(dragMode));
}

void CCrop::MouseClick(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio)
{
    if (dragMode != NEW_RECTANGLE || !IsInPictureRect(x, y))
        return;
    const Corner pressed{PictureX(x, hpos, ratio), PictureY(y, vpos, ratio)};
    // All four corners meet in the pressed point, an empty rectangle that the following drag
    // opens.
    topLeft = topRight = bottomRight = bottomLeft = pressed;
}

void CCrop::GetSelectionRect(wxRect& rect)
{
    rect.x = Trunc(topLeft.x);
    rect.width = Trunc(topRight.x - static_cast<float>(rect.x));
    rect.y = Trunc(topLeft.y);
    rect.height = Trunc(bottomLeft.y - static_cast<float>(rect.y));
    // A left side dragged to 30, past a right side at 10, gives x 30 and width -20, which becomes
    // x 10 and width 20.
    if (rect.width < 0)
    {
        rect.x += rect.width;
        rect.width = -rect.width;
    }
    if (rect.height < 0)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
}
