/*
 * Converts between a content position in pixels and the thumb's place on the bar. Layout fixes the
 * arrows and the track for a bar length, ComputeThumb derives the thumb length and the steps from
 * the content and view sizes, and PlaceThumb moves the thumb for a position. Step and DragTo
 * change the position only, so the caller has to place the thumb afterwards.
 */
#include "libWindow/ScrollbarGeometry.h"

#include <algorithm>

namespace Lumivex::Window
{
namespace
{
CScrollRect AxisRect(bool vertical, int start, int end, int crossStart, int crossEnd)
{
    CScrollRect rect;
    if (vertical)
    {
        rect.left = crossStart;
        rect.right = crossEnd;
        rect.top = start;
        rect.bottom = end;
    }
    else
    {
        rect.left = start;
        rect.right = end;
        rect.top = crossStart;
        rect.bottom = crossEnd;
    }
    return rect;
}
}

void CScrollbarGeometry::SetThumbSpan(int start, int end)
{
    thumb = AxisRect(vertical, start, end, margin, margin + arrowSize);
}

void CScrollbarGeometry::Layout(int length, int r, int m)
{
    barLength = length;
    arrowSize = r;
    margin = m;
    // Each arrow zone is the arrow with a margin on both sides. For a length of 200, an arrow of
    // 12 and a margin of 2, the zones are 16 long and the track runs from 16 to 184.
    arrowLength = 2 * m + r;
    trackEnd = barLength - arrowLength;
    if (vertical && reserveEnabled)
        trackEnd -= reservePixels;
    if (thumbStart == 0)
        thumbStart = arrowLength;

    startArrow = AxisRect(vertical, m, m + r, m, m + r);
    endArrow = AxisRect(vertical, trackEnd + m, trackEnd + m + r, m, m + r);

    // A bar too short for a track gets no thumb or steps here; the sizes stay stored for a later
    // layout.
    if (trackEnd > 0)
    {
        pageStep = defaultPageStep;
        lineStep = defaultLineStep;
        ComputeThumb();
    }
}

void CScrollbarGeometry::ComputeThumb()
{
    // A step of 0 would divide by zero below and freeze the content.
    lineStep = std::max(1, lineStep);
    const int range = content - view;
    const int track = trackEnd - arrowLength;

    // The thumb is shortened so that one pixel of its travel stands for lineStep content pixels.
    // With a track of 168, a content of 500, a view of 200 and a line step of 5, the range of 300
    // needs 60 pixels of travel, which leaves a thumb of 108.
    thumbStart = arrowLength + position / lineStep;
    if (vertical)
        thumbLength = track - static_cast<int>(static_cast<float>(range) / static_cast<float>(lineStep));
    else
        thumbLength =
            static_cast<int>(static_cast<float>(track) - static_cast<float>(range) / static_cast<float>(lineStep));

    bool raised = false;
    if (thumbLength < MinThumbLength)
    {
        if (track > MinThumbLength)
        {
            thumbLength = MinThumbLength;
            // A long content would leave too little thumb, so the line step grows instead. A range
            // of 2000 on a track of 168 gives 2000 / 148, cut to 13 content pixels per thumb
            // pixel.
            const int perPixel =
                static_cast<int>(static_cast<float>(range) / static_cast<float>(track - MinThumbLength));
            lineStep = std::max(1, perPixel);
            raised = true;
        }
        else
        {
            // The track cannot hold a full thumb: it fills what there is and
            // the steps stay as they are.
            thumbLength = std::max(0, track);
        }
    }
    // A content no larger than the view gives a thumb as long as the track.
    thumbLength = std::min(thumbLength, std::max(0, track));

    // A vertical bar ties its page step to the line step, so 5 gives 50. A horizontal bar keeps
    // its own page step unless the line step was raised.
    if (vertical || raised)
        pageStep = 10 * lineStep;

    SetThumbSpan(thumbStart, thumbStart + thumbLength);
}

void CScrollbarGeometry::PlaceThumb()
{
    const int range = content - view;
    int offset = 0;
    if (range > 0)
    {
        const float share = static_cast<float>(position) / static_cast<float>(range);
        offset = static_cast<int>(static_cast<float>(trackEnd - arrowLength - thumbLength) * share);
    }
    int start = arrowLength + offset;
    int end = start + thumbLength;
    // The end is limited before the start, so a thumb that cannot fit begins right after the first
    // arrow zone.
    if (end > trackEnd)
    {
        end = trackEnd;
        start = trackEnd - thumbLength;
    }
    if (start < arrowLength)
    {
        start = arrowLength;
        end = arrowLength + thumbLength;
    }
    SetThumbSpan(start, end);
}

void CScrollbarGeometry::KeepThumbInTrack()
{
    int start = vertical ? thumb.top : thumb.left;
    int end = vertical ? thumb.bottom : thumb.right;
    const int length = end - start;
    if (end > trackEnd)
    {
        end = trackEnd;
        start = trackEnd - length;
    }
    if (start < arrowLength)
    {
        start = arrowLength;
        end = arrowLength + length;
    }
    SetThumbSpan(start, end);
}

bool CScrollbarGeometry::SetControlSize(int newView, int newContent)
{
    if (newView == view && newContent == content)
        return false;
    view = newView;
    content = newContent;
    if (trackEnd > 0)
    {
        // An earlier call may have raised the steps for a longer content; starting from the
        // defaults keeps that from carrying over.
        pageStep = defaultPageStep;
        lineStep = defaultLineStep;
        ComputeThumb();
    }
    return true;
}

bool CScrollbarGeometry::Step(int delta)
{
    const int old = position;
    position += delta;
    if (delta < 0)
        position = std::max(0, position);
    else
        position = std::min(position, MaxPosition());
    return position != old;
}

bool CScrollbarGeometry::DragTo(int mouse)
{
    const int old = position;
    // Moving the mouse from 100 to 103 with a line step of 5 scrolls by 15 pixels.
    position += lineStep * (mouse - dragOrigin);
    position = std::clamp(position, 0, MaxPosition());
    // The origin follows the mouse even at a limit, so each call counts only the distance since
    // the last one.
    dragOrigin = mouse;
    return position != old;
}

bool CScrollbarGeometry::ClampPosition()
{
    if (position > MaxPosition())
    {
        position = MaxPosition();
        return true;
    }
    return false;
}

bool CScrollbarGeometry::ClampPositionToZero()
{
    if (position < 0)
    {
        position = 0;
        return true;
    }
    return false;
}

void CScrollbarGeometry::SetPageSize(int step)
{
    pageStep = step;
    defaultPageStep = step;
}

void CScrollbarGeometry::SetLineSize(int step)
{
    // The raised value is stored as the default too, so no later reset can bring back a step of 0.
    lineStep = std::max(1, step);
    defaultLineStep = lineStep;
}

void CScrollbarGeometry::SetReserve(bool enable, int pixels)
{
    // Only stores the values; the track changes at the next Layout.
    reserveEnabled = enable;
    reservePixels = pixels;
}
}
