#pragma once

// A rectangle given by its four edges, as the toolkit's hit zones use it:
// arrow and thumb zones of a scroll bar, the buttons of a title bar.

namespace Lumivex::Window
{
struct CEdgeRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Strict on all four sides: a point on an edge is outside.
    bool Contains(int x, int y) const { return x > left && x < right && y > top && y < bottom; }
    bool operator==(const CEdgeRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
}
