#pragma once

// The arithmetic of one scroll bar, kept apart from the window so that it can
// be checked on its own: arrow zones, track, thumb length and place, the line
// and page steps, and the position limits. Lengths run along the bar's axis;
// "start" is left or top, "end" right or bottom.

#include "libWindow/EdgeRect.h"

namespace Lumivex::Window
{
using CScrollRect = CEdgeRect;

class CScrollbarGeometry
{
public:
    // The smallest thumb that can still be grabbed.
    static constexpr int MinThumbLength = 20;

    explicit CScrollbarGeometry(bool vertical) : vertical(vertical) {}

    bool IsVertical() const { return vertical; }

    // Lays the bar out for its length along the axis, with r the arrow
    // size and m the margin (both already scaled).
    void Layout(int barLength, int r, int m);
    // Thumb length and steps from the sizes and the position; the thumb
    // rectangle follows.
    void ComputeThumb();
    // Places the thumb from the position.
    void PlaceThumb();
    // The thumb moved back inside the track, as drawn.
    void KeepThumbInTrack();

    // Stores both sizes when either differs and, once laid out, restores
    // the default steps and recomputes the thumb. Returns whether anything
    // changed.
    bool SetControlSize(int view, int content);

    // Moves the position by delta (negative: back), limited to
    // 0 .. content - view. Returns whether it changed.
    bool Step(int delta);
    // Starts a drag at the mouse coordinate along the axis.
    void BeginDrag(int mouse) { dragOrigin = mouse; }
    // One drag step to the mouse coordinate: the content moves line step
    // pixels per thumb pixel. Returns whether the position changed.
    bool DragTo(int mouse);

    bool ClampPosition();
    bool ClampPositionToZero();

    void SetPageSize(int step);
    void SetLineSize(int step);
    // Keeps a length free at the end of the track (vertical bar).
    void SetReserve(bool enable, int pixels);

    int MaxPosition() const { return content > view ? content - view : 0; }

    // Along the axis.
    int thumbLength = 0;
    int thumbStart = 0;
    int arrowLength = 0;
    int trackEnd = 0;
    int barLength = 0;
    int dragOrigin = 0;

    int content = 0;
    int view = 0;
    int pageStep = 50;
    int lineStep = 5;
    int defaultPageStep = 50;
    int defaultLineStep = 5;
    int position = 0;

    bool reserveEnabled = false;
    int reservePixels = 0;

    // In window coordinates.
    CScrollRect startArrow;
    CScrollRect endArrow;
    CScrollRect thumb;

    int arrowSize = 0;
    int margin = 0;

private:
    void SetThumbSpan(int start, int end);

    bool vertical;
};
}
