#pragma once
// The rectangle tool of the crop filter: a new rectangle by dragging, its
// edges and corners moved by their handles.

#include "filters/Draw.h"

namespace Lumivex::FiltreEffet
{
class CCrop : public CDraw
{
public:
    enum DragMode
    {
        NEW_RECTANGLE = 0,
        LEFT_EDGE = 1,
        RIGHT_EDGE = 2,
        TOP_EDGE = 3,
        TOP_LEFT = 4,
        TOP_RIGHT = 5,
        BOTTOM_EDGE = 6,
        BOTTOM_LEFT = 7,
        BOTTOM_RIGHT = 8
    };

    // The frame in the frame colour by style, then eight 6 × 6 handles in
    // the first colour; the spare colour is not used.
    void Draw(wxDC* dc, const int& hpos, const int& vpos, const float& ratio, const wxColour& colour,
              const wxColour& colourFrame, const wxColour& colourSpare, const int& style) override;
    // Chooses what a drag will move and shows it with the cursor.
    void MouseMove(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    void MouseDrag(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    // Starts a new rectangle unless a handle is held.
    void MouseClick(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    // In picture coordinates, width and height made positive.
    void GetSelectionRect(wxRect& rect) override;

    int GetDragMode() const { return dragMode; }

private:
    // A handle is grabbed within its drawn size on screen, whatever the zoom.
    bool Near(const float& value, const float& target, const float& ratio) const;

    struct Corner
    {
        float x = 0.0f;
        float y = 0.0f;
    };
    Corner topLeft;
    Corner topRight;
    Corner bottomRight;
    Corner bottomLeft;
    int dragMode = NEW_RECTANGLE;
    int handleSize = 4;
};
}
