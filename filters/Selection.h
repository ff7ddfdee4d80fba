#pragma once
// The point tool of the lens-flare and wave filters.

#include "filters/Draw.h"

namespace Lumivex::FiltreEffet
{
class CSelection : public CDraw
{
public:
    // An 8 × 8 square around the point, in the first colour.
    void Draw(wxDC* dc, const int& hpos, const int& vpos, const float& ratio, const wxColour& colour,
              const wxColour& colourFrame, const wxColour& colourSpare, const int& style) override;
    // Records the position; inside the picture it is also the clicked one.
    void MouseMove(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    // Inside the picture: moves the point.
    void MouseDrag(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    // Inside the picture: the point goes under the pressed position.
    void MouseClick(const int& x, const int& y, const int& hpos, const int& vpos, const float& ratio) override;
    void GetSelectedPoint(int& x, int& y) override;
    // The clicked position as the viewer gave it.
    void GetMousePosition(int& x, int& y) override;

private:
    // Records the position; inside the picture also as the clicked one.
    bool Track(const int& x, const int& y);

    float pointX = 0.0f;
    float pointY = 0.0f;
    int markerHalfSize = 4;
    int lastX = 0;
    int lastY = 0;
    int clickedX = 0;
    int clickedY = 0;
};
}
