// The mouse tools: coordinates, the point and rectangle tools' answers to
// the mouse, and what they draw on a memory device context.
#include "filters/Crop.h"
#include "filters/Selection.h"
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <vector>

using Lumivex::FiltreEffet::CCrop;
using Lumivex::FiltreEffet::CDraw;
using Lumivex::FiltreEffet::CSelection;

namespace
{
// The tools with the cursors they chose recorded instead of shown.
template <class Tool>
class Recording : public Tool
{
public:
    // Holds the cursors in the order the tool chose them. Tests clear it when only the events that
    // follow should count.
    std::vector<wxStockCursor> cursors;

protected:
    // Overrides the hook through which the tools show a cursor, so a cursor choice can be compared
    // as plain data and no window is needed.
    void ApplyCursor(wxStockCursor cursor) override { cursors.push_back(cursor); }
};

// Scroll 0 and ratio 1 make screen and picture coordinates equal when the picture rectangle starts
// at (0, 0). Expected values can then be read straight off the mouse positions.
const int none = 0;
const float one = 1.0f;

// A white canvas the tools draw on, read back as an image.
class Canvas
{
public:
    // The bitmap has to be selected before Clear, since a memory device context draws into
    // whatever is selected. Clearing to white means that ink found later was put there by the
    // tool.
    Canvas(int width, int height) : bitmap(width, height, 24)
    {
        dc.SelectObject(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    wxImage Read()
    {
        // The bitmap is taken out of the device context while it is converted, because wxWidgets
        // does not allow a bitmap to be used elsewhere while it is selected. It is selected again
        // afterwards so that drawing could go on.
        dc.SelectObject(wxNullBitmap);
        wxImage image = bitmap.ConvertToImage();
        dc.SelectObject(bitmap);
        return image;
    }
    // Declared before dc, so it is destroyed after it: the device context must go first while it
    // still has the bitmap selected.
    wxBitmap bitmap;
    wxMemoryDC dc;
};

bool IsInk(const wxImage& image, int x, int y, const wxColour& ink)
{
    return LumivexTest::Near(LumivexTest::PixelAt(image, x, y), ink, 40);
}

int InkCount(const wxImage& image, const wxColour& ink)
{
    // The whole image is scanned, so an exact total also shows that the ink appears nowhere else.
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += IsInk(image, x, y, ink) ? 1 : 0;
    return count;
}

// Inked pixels of the row y between x0 and x1 (inclusive).
int InkInRow(const wxImage& image, int y, int x0, int x1, const wxColour& ink)
{
    int count = 0;
    for (int x = x0; x <= x1; ++x)
        count += IsInk(image, x, y, ink) ? 1 : 0;
    return count;
}
}

// The conversions are static and work on plain numbers, for instance 20 × 2 − 10 = 30 and back (10
// + 30) ÷ 2 = 20. The picture rectangle, in contrast, is state of a tool object.
TEST(DrawTool, ConversionsAndPictureRectangleEdges)
{
    // trunc(coordinate × ratio − scroll) and trunc((scroll + coordinate) ÷ ratio)
    EXPECT_EQ(CDraw::XPictureToScreen(20.0f, 10, 2.0f), 30.0f);
    // 7 × 0.5 = 3.5, cut to 3 and not rounded up to 4.
    EXPECT_EQ(CDraw::YPictureToScreen(7.0f, 0, 0.5f), 3.0f);
    EXPECT_EQ(CDraw::XScreenToPicture(30.0f, 10, 2.0f), 20.0f);
    // 0.3f lies slightly above 0.3, so the exact quotient is just under 10. Single precision
    // rounds it to 10 before the cut; the same division in double would be cut to 9.
    EXPECT_EQ(CDraw::YScreenToPicture(3.0f, 0, 0.3f), 10.0f);
    EXPECT_EQ(CDraw::XScreenToPicture(-3.0f, 0, 2.0f), -1.0f);  // toward zero

    CDraw tool;
    EXPECT_EQ(tool.GetScaleFactor(), 1.0);
    tool.SetScaleFactor(1.5);
    EXPECT_EQ(tool.GetScaleFactor(), 1.5);
    // With origin 0 and width 100, x = 100 is still inside and x = 101 is not. This is one pixel
    // more than wxRect::Contains accepts.
    tool.SetPictureRect(wxRect(0, 0, 100, 50));
    EXPECT_TRUE(tool.IsInPictureRect(0, 0));
    EXPECT_TRUE(tool.IsInPictureRect(100, 50));  // right and bottom edges count
    EXPECT_FALSE(tool.IsInPictureRect(101, 20));
    EXPECT_FALSE(tool.IsInPictureRect(20, -1));
    // The base answers nothing.
    int x = 7, y = 8;
    // The getters write through references, so x, y and rect are given recognisable values first.
    // Finding them unchanged shows that the base class wrote nothing.
    tool.GetSelectedPoint(x, y);
    tool.GetMousePosition(x, y);
    wxRect rect(1, 2, 3, 4);
    tool.GetSelectionRect(rect);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(rect, wxRect(1, 2, 3, 4));
}

TEST(SelectionTool, ClickSelectsThePictureUnderThePointer)
{
    struct Case
    {
        int x, y, hpos, vpos;
        float ratio;
        int px, py;
    };
    // The second row gives (30 + 10) ÷ 2 = 20 and 5 ÷ 2 = 2.5, cut to 2. The third gives 50 ÷ 0.5
    // = 100 and (40 + 20) ÷ 0.5 = 120. That y is beyond 100, yet the press counts, because the
    // picture rectangle is tested in screen coordinates.
    const Case cases[] = {
        {0, 0, 0, 0, 1.0f, 0, 0},     // top-left pixel
        {30, 5, 10, 0, 2.0f, 20, 2},  // zoomed and scrolled
        {50, 40, 0, 20, 0.5f, 100, 120},
        {100, 100, 0, 0, 1.0f, 100, 100},  // on the far edges
    };
    for (const Case& c : cases)
    {
        Recording<CSelection> tool;
        tool.SetPictureRect(wxRect(0, 0, 100, 100));
        tool.MouseClick(c.x, c.y, c.hpos, c.vpos, c.ratio);
        // Starting from −1 tells a written 0 apart from a getter that wrote nothing, which matters
        // for the top-left case.
        int px = -1, py = -1, mx = -1, my = -1;
        tool.GetSelectedPoint(px, py);
        tool.GetMousePosition(mx, my);
        EXPECT_EQ(px, c.px) << c.x;
        EXPECT_EQ(py, c.py) << c.y;
        EXPECT_EQ(mx, c.x);
        EXPECT_EQ(my, c.y);
        EXPECT_TRUE(tool.cursors.empty());  // a click changes no cursor
    }
}

TEST(SelectionTool, ClickAfterADragEndingOffThePictureIsKept)
{
    Recording<CSelection> tool;
    tool.SetPictureRect(wxRect(0, 0, 100, 80));
    // A drag inside the picture selects its point even with no press before it.
    tool.MouseDrag(50, 40, none, none, one);
    tool.MouseDrag(150, 40, none, none, one);  // off the picture: ignored
    int px = -1, py = -1;
    tool.GetSelectedPoint(px, py);
    EXPECT_EQ(px, 50);
    // No hover moves reach a point tool: the press alone decides.
    tool.MouseClick(20, 30, none, none, one);
    tool.GetSelectedPoint(px, py);
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 30);
    int mx = -1, my = -1;
    tool.GetMousePosition(mx, my);
    EXPECT_EQ(mx, 20);
    EXPECT_EQ(my, 30);
    // A press off the picture changes nothing.
    tool.MouseClick(120, 30, none, none, one);
    // x = 120 lies beyond the right edge at 100, so the point of the previous click is still
    // reported.
    tool.GetSelectedPoint(px, py);
    EXPECT_EQ(px, 20);
}

TEST(SelectionTool, MovesAndDragsInsideOnly)
{
    Recording<CSelection> tool;
    tool.SetPictureRect(wxRect(0, 0, 100, 80));
    tool.MouseMove(10, 10, none, none, one);
    int mx = -1, my = -1, px = -1, py = -1;
    tool.GetMousePosition(mx, my);
    tool.GetSelectedPoint(px, py);
    EXPECT_EQ(wxPoint(mx, my), wxPoint(10, 10));
    EXPECT_EQ(wxPoint(px, py), wxPoint(0, 0));  // a move does not select
    tool.MouseMove(200, 10, none, none, one);
    tool.GetMousePosition(mx, my);
    EXPECT_EQ(wxPoint(mx, my), wxPoint(10, 10));
    // The drag selects (60 + 40) ÷ 2 = 50 and 20 ÷ 2 = 10.
    tool.MouseDrag(60, 20, 40, 0, 2.0f);
    tool.GetSelectedPoint(px, py);
    EXPECT_EQ(wxPoint(px, py), wxPoint(50, 10));
    // Three events went in, two moves and a drag, but only two crosses came out, so not every
    // event sets a cursor.
    EXPECT_EQ(tool.cursors, (std::vector<wxStockCursor>{wxCURSOR_CROSS, wxCURSOR_CROSS}));
}

TEST(SelectionTool, MarkerIsAnEightPixelSquareAroundThePoint)
{
    CSelection tool;
    tool.SetPictureRect(wxRect(5, 3, 100, 80));
    // The press is taken relative to the picture rectangle's origin: 25 − 5 = 20 and 23 − 3 = 20.
    tool.MouseClick(25, 23, none, none, one);  // picture point (20, 20)
    Canvas canvas(60, 60);
    const int hpos = 4, vpos = 0;
    const float ratio = 1.0f;
    const wxColour ink(200, 0, 0), unused(0, 0, 200);
    // Drawing adds the origin back and subtracts the scroll: x = 20 − 4 + 5 = 21 and y = 20 + 3 =
    // 23. The square starts 4 pixels before that centre, at (17, 19).
    tool.Draw(&canvas.dc, hpos, vpos, ratio, ink, unused, unused, 0);
    const wxImage image = canvas.Read();
    // Screen point (16, 20) inside the picture rectangle at (5, 3): the square
    // (17, 19, 8, 8).
    EXPECT_TRUE(IsInk(image, 17, 19, ink));
    // The last pixel of the square is 17 + 8 − 1 = 24 across and 19 + 8 − 1 = 26 down.
    EXPECT_TRUE(IsInk(image, 24, 26, ink));
    EXPECT_TRUE(IsInk(image, 20, 19, ink));
    EXPECT_FALSE(IsInk(image, 16, 19, ink));
    EXPECT_FALSE(IsInk(image, 25, 26, ink));
    EXPECT_FALSE(IsInk(image, 20, 22, ink));  // hollow
    // The outline of an 8 × 8 square one pixel wide has 4 × 8 − 4 = 28 pixels, with each corner
    // counted once.
    EXPECT_EQ(InkCount(image, ink), 28);
    EXPECT_EQ(InkCount(image, unused), 0);
}

TEST(CropTool, DragFromBottomRightToTopLeftGivesAPositiveRectangle)
{
    Recording<CCrop> tool;
    tool.SetPictureRect(wxRect(0, 0, 200, 200));
    // No rectangle exists yet, so a hover finds no handle and the next drag will make a new one.
    tool.MouseMove(150, 120, none, none, one);
    EXPECT_EQ(tool.GetDragMode(), CCrop::NEW_RECTANGLE);
    tool.MouseClick(150, 120, none, none, one);
    tool.MouseDrag(40, 30, none, none, one);
    wxRect rect;
    tool.GetSelectionRect(rect);
    // The smaller coordinates become the origin, whichever end the drag began at: width 150 − 40 =
    // 110, height 120 − 30 = 90.
    EXPECT_EQ(rect, wxRect(40, 30, 110, 90));
    // Zoomed: picture coordinates.
    Recording<CCrop> zoomed;
    zoomed.SetPictureRect(wxRect(0, 0, 200, 200));
    // This press comes without a hover, so a fresh tool must already be set to make a new
    // rectangle. It starts at (10 + 20) ÷ 2 = 15 and 10 ÷ 2 = 5, and the drag ends at (65, 30).
    zoomed.MouseClick(10, 10, 20, 0, 2.0f);
    zoomed.MouseDrag(110, 60, 20, 0, 2.0f);
    zoomed.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(15, 5, 50, 25));
    // Off the picture: nothing changes.
    zoomed.MouseDrag(300, 60, 20, 0, 2.0f);
    zoomed.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(15, 5, 50, 25));
}

namespace
{
// A drawn crop rectangle (40, 30)–(140, 110) at ratio 1.
void DrawnRectangle(Recording<CCrop>& tool)
{
    tool.SetPictureRect(wxRect(0, 0, 300, 300));
    tool.MouseClick(40, 30, none, none, one);
    tool.MouseDrag(140, 110, none, none, one);
    // The canvas lives only for this call while the tool lives on, so the tool must not use the
    // device context after Draw returns.
    Canvas canvas(200, 200);
    tool.Draw(&canvas.dc, none, none, one, *wxRED, *wxBLUE, *wxGREEN, 0);
    // Drops the cursors of the set-up, so the caller sees those of its own events alone.
    tool.cursors.clear();
}
}

TEST(CropTool, HoverChoosesWhatTheDragMovesAndTheCursorShowsIt)
{
    struct Case
    {
        int x, y, mode;
        wxStockCursor cursor;
    };
    // The edges are at x = 40 and 140, y = 30 and 110. A pointer up to 5 pixels from an edge, on
    // either side, takes it, and near two edges it takes their corner: (35, 25) is 5 away from
    // both and still gives the top-left.
    const Case cases[] = {
        {90, 70, CCrop::NEW_RECTANGLE, wxCURSOR_CROSS},
        {42, 70, CCrop::LEFT_EDGE, wxCURSOR_SIZEWE},
        {137, 70, CCrop::RIGHT_EDGE, wxCURSOR_SIZEWE},
        {90, 34, CCrop::TOP_EDGE, wxCURSOR_SIZENS},
        {35, 25, CCrop::TOP_LEFT, wxCURSOR_SIZENWSE},
        {144, 26, CCrop::TOP_RIGHT, wxCURSOR_SIZENESW},
        {90, 105, CCrop::BOTTOM_EDGE, wxCURSOR_SIZENS},
        {45, 115, CCrop::BOTTOM_LEFT, wxCURSOR_SIZENESW},
        {145, 115, CCrop::BOTTOM_RIGHT, wxCURSOR_SIZENWSE},
        {34, 50, CCrop::NEW_RECTANGLE, wxCURSOR_CROSS},  // 6 away: outside the handle
        {90, 25, CCrop::TOP_EDGE, wxCURSOR_SIZENS},      // the top edge's band
    };
    for (const Case& c : cases)
    {
        Recording<CCrop> tool;
        // A new tool for each case keeps the mode of one hover from reaching the next.
        DrawnRectangle(tool);
        tool.MouseMove(c.x, c.y, none, none, one);
        EXPECT_EQ(tool.GetDragMode(), c.mode) << c.x << "," << c.y;
        EXPECT_EQ(tool.cursors, std::vector<wxStockCursor>{c.cursor}) << c.x << "," << c.y;
    }
}

TEST(CropTool, PressOnAHandleKeepsTheRectangleAndTheDragMovesThatCorner)
{
    Recording<CCrop> tool;
    DrawnRectangle(tool);
    // The hover has to come before the press: it sets the mode that the press and the drag then
    // follow.
    tool.MouseMove(43, 33, none, none, one);
    ASSERT_EQ(tool.GetDragMode(), CCrop::TOP_LEFT);
    tool.MouseClick(43, 33, none, none, one);
    wxRect rect;
    tool.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(40, 30, 100, 80));
    // The corner goes to the pointer itself, without keeping the 3 pixels between the grab and the
    // corner. The opposite corner (140, 110) stays, giving width 120 and height 100.
    tool.MouseDrag(20, 10, none, none, one);
    tool.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(20, 10, 120, 100));
    EXPECT_EQ(tool.cursors.back(), wxCURSOR_SIZENWSE);

    // Each handle moves its own edges.
    struct Case
    {
        int hoverX, hoverY, dragX, dragY;
        wxRect expected;
    };
    // Coordinates an edge does not use are ignored: dragging the left edge to (60, 200) sets x to
    // 60 and the width to 140 − 60 = 80, while y and height stay.
    const Case cases[] = {
        {40, 70, 60, 200, wxRect(60, 30, 80, 80)},      // left edge: x only
        {140, 70, 170, 0, wxRect(40, 30, 130, 80)},     // right edge
        {90, 30, 0, 50, wxRect(40, 50, 100, 60)},       // top edge: y only
        {140, 30, 160, 20, wxRect(40, 20, 120, 90)},    // top-right
        {90, 110, 0, 130, wxRect(40, 30, 100, 100)},    // bottom edge
        {40, 110, 30, 120, wxRect(30, 30, 110, 90)},    // bottom-left
        {140, 110, 150, 100, wxRect(40, 30, 110, 70)},  // bottom-right
    };
    for (const Case& c : cases)
    {
        Recording<CCrop> other;
        DrawnRectangle(other);
        other.MouseMove(c.hoverX, c.hoverY, none, none, one);
        other.MouseClick(c.hoverX, c.hoverY, none, none, one);
        other.MouseDrag(c.dragX, c.dragY, none, none, one);
        other.GetSelectionRect(rect);
        EXPECT_EQ(rect, c.expected) << c.hoverX << "," << c.hoverY;
    }
}

TEST(CropTool, HandleIsGrabbedWithinItsDrawnSizeAtAQuarterZoom)
{
    // At 25 % the picture rectangle (40, 30)–(440, 330) is drawn at
    // (10, 7)–(110, 82); 5 screen pixels from a corner are 20 picture pixels.
    Recording<CCrop> tool;
    tool.SetPictureRect(wxRect(0, 0, 300, 300));
    const float quarter = 0.25f;
    // The press gives 10 ÷ 0.25 = 40 and 8 ÷ 0.25 = 32, and the drag ends at (440, 332), hence the
    // size 400 × 300.
    tool.MouseClick(10, 8, none, none, quarter);
    tool.MouseDrag(110, 83, none, none, quarter);
    wxRect rect;
    tool.GetSelectionRect(rect);
    ASSERT_EQ(rect, wxRect(40, 32, 400, 300));
    Canvas canvas(200, 200);
    tool.Draw(&canvas.dc, none, none, quarter, *wxRED, *wxBLUE, *wxGREEN, 0);
    tool.cursors.clear();

    // The corner is at (110, 83) on the screen, so this pointer is 5 pixels away both ways.
    // Measured in picture pixels the distance is 20, which a tolerance not scaled by the zoom
    // would miss.
    tool.MouseMove(105, 78, none, none, quarter);
    EXPECT_EQ(tool.GetDragMode(), CCrop::BOTTOM_RIGHT);
    EXPECT_EQ(tool.cursors, std::vector<wxStockCursor>{wxCURSOR_SIZENWSE});
    tool.MouseClick(105, 78, none, none, quarter);
    tool.MouseDrag(150, 100, none, none, quarter);
    tool.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(40, 32, 560, 368));
    // Seven screen pixels away is beyond the handle.
    tool.MouseMove(10, 90, none, none, quarter);
    // After the drag the rectangle covers (10, 8)–(150, 100) on the screen. The pointer is on its
    // left edge and 10 pixels above the corner, too far for the corner handle.
    EXPECT_EQ(tool.GetDragMode(), CCrop::LEFT_EDGE);
    tool.MouseMove(3, 50, none, none, quarter);
    EXPECT_EQ(tool.GetDragMode(), CCrop::NEW_RECTANGLE);
}

TEST(CropTool, OutsideThePictureNothingChanges)
{
    Recording<CCrop> tool;
    DrawnRectangle(tool);
    tool.MouseMove(43, 33, none, none, one);
    ASSERT_EQ(tool.GetDragMode(), CCrop::TOP_LEFT);
    tool.cursors.clear();
    tool.MouseMove(400, 33, none, none, one);  // leaves: mode back to new, no cursor
    EXPECT_EQ(tool.GetDragMode(), CCrop::NEW_RECTANGLE);
    // The mode is now that of a new rectangle, so a press that was not checked against the picture
    // would replace the old one.
    tool.MouseClick(400, 33, none, none, one);
    tool.MouseDrag(400, 50, none, none, one);
    wxRect rect;
    tool.GetSelectionRect(rect);
    EXPECT_EQ(rect, wxRect(40, 30, 100, 80));
    EXPECT_TRUE(tool.cursors.empty());
}

TEST(CropTool, FrameStylesAndHandlesByPixels)
{
    const wxColour handle(220, 0, 0), frameColour(0, 0, 220), spare(0, 200, 0);
    struct Case
    {
        int style;
        int minTopInk, maxTopInk;  // of the 78 top-edge pixels clear of handles
    };
    // Style 0 is a full line, 1 and 2 are broken lines, accepted within a range because the dash
    // pattern is not fixed here, and 3 draws no frame. Style 7 stands for values past the known
    // ones and draws none either.
    const Case cases[] = {{0, 78, 78}, {1, 25, 70}, {2, 25, 70}, {3, 0, 0}, {7, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        Recording<CCrop> tool;
        tool.SetPictureRect(wxRect(10, 10, 300, 300));
        // Picture (20, 20)–(220, 140) at ratio 0.5, scrolled by (4, 2):
        // drawn at left 16, top 18, width 100, height 60.
        tool.MouseClick(16, 18, 4, 2, 0.5f);
        // With the origin (10, 10) and the scroll (4, 2), the press gives (16 − 10 + 4) ÷ 0.5 = 20
        // and (18 − 10 + 2) ÷ 0.5 = 20. The drag gives (220, 140) in the same way.
        tool.MouseDrag(116, 78, 4, 2, 0.5f);
        Canvas canvas(160, 120);
        tool.Draw(&canvas.dc, 4, 2, 0.5f, handle, frameColour, spare, c.style);
        const wxImage image = canvas.Read();
        // The two spans hold 37 and 41 pixels, 78 in all. They leave out the corner handles and
        // the middle handle at x = 63 to 68, which would hide the frame.
        const int top = InkInRow(image, 18, 24, 60, frameColour) + InkInRow(image, 18, 72, 112, frameColour);
        EXPECT_GE(top, c.minTopInk);
        EXPECT_LE(top, c.maxTopInk);
        EXPECT_EQ(InkCount(image, spare), 0);
        // Eight hollow 6 × 6 handles around corners and middles.
        const wxPoint centres[8] = {{16, 18}, {116, 18}, {116, 78}, {16, 78}, {66, 78}, {66, 18}, {16, 48}, {116, 48}};
        for (const wxPoint& p : centres)
        {
            EXPECT_TRUE(IsInk(image, p.x - 3, p.y - 3, handle)) << p.x << "," << p.y;
            EXPECT_TRUE(IsInk(image, p.x + 2, p.y + 2, handle)) << p.x << "," << p.y;
            EXPECT_FALSE(IsInk(image, p.x - 4, p.y - 4, handle)) << p.x << "," << p.y;
        }
        // A handle runs from 3 before its centre to 2 after it, and its outline has 4 × 6 − 4 = 20
        // pixels. The exact total also shows that the handles are hollow and do not overlap.
        EXPECT_EQ(InkCount(image, handle), 8 * 20);
    }
}

TEST(DrawTool, RectangleFunctionsOutlineAndPutThePenBack)
{
    const wxColour ink(0, 0, 230);
    {
        Canvas canvas(40, 40);
        // A red brush is set first, so a function that kept the caller's brush would fill the
        // inside with red.
        canvas.dc.SetBrush(*wxRED_BRUSH);
        CDraw::DrawRectangle(&canvas.dc, 3, wxRect(5, 5, 20, 20), ink);
        // After the call neither pen nor brush is valid, not even the red brush set above. A
        // caller that goes on drawing must set its own again.
        EXPECT_FALSE(canvas.dc.GetPen().IsOk());
        EXPECT_FALSE(canvas.dc.GetBrush().IsOk());
        const wxImage image = canvas.Read();
        // A pen three pixels wide is centred on the edge, so around x = 5 it covers 4 to 6.
        EXPECT_TRUE(IsInk(image, 5, 15, ink));
        EXPECT_TRUE(IsInk(image, 6, 15, ink));  // three pixels wide
        EXPECT_FALSE(IsInk(image, 15, 15, ink));
        EXPECT_FALSE(IsInk(image, 15, 15, *wxRED));  // transparent inside
    }
    {
        Canvas canvas(40, 40);
        CDraw::DrawLongDashRectangle(&canvas.dc, 5, wxRect(5, 5, 30, 30), ink);
        EXPECT_FALSE(canvas.dc.GetPen().IsOk());
        const wxImage image = canvas.Read();
        // The span 5 to 34 is the full 30 pixels of the top edge, so a count below 30 means there
        // are gaps.
        const int row = InkInRow(image, 5, 5, 34, ink);
        EXPECT_GT(row, 10);
        EXPECT_LT(row, 30);                                                                            // dashed
        EXPECT_FALSE(IsInk(image, 5, 7, ink) && IsInk(image, 6, 7, ink) && IsInk(image, 7, 20, ink));  // one wide
    }
    {
        Canvas canvas(40, 40);
        // The arguments are width 30, height 20, band thickness 5, then left 4 and top 6. The
        // bottom band starts at 6 + 20 − 5 = 21 and the right one at 4 + 30 − 5 = 29.
        CDraw::DrawFrame(&canvas.dc, 30, 20, 5, 4, 6, ink);
        EXPECT_FALSE(canvas.dc.GetPen().IsOk());
        const wxImage image = canvas.Read();
        // Outlines of the four bands: left (4, 6, 5, 20), top (4, 6, 30, 5),
        // bottom (4, 21, 30, 5), right (29, 6, 5, 20).
        EXPECT_TRUE(IsInk(image, 8, 15, ink));
        EXPECT_TRUE(IsInk(image, 29, 15, ink));
        EXPECT_TRUE(IsInk(image, 20, 10, ink));
        EXPECT_TRUE(IsInk(image, 20, 21, ink));
        EXPECT_FALSE(IsInk(image, 20, 15, ink));
    }
}
