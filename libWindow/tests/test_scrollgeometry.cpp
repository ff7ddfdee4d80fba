/*
 * Checks the scroll bar arithmetic on its own, without opening a window. Layout turns the bar's
 * length, arrow size and margin into arrows and a track, and SetControlSize turns view and content
 * sizes into a thumb length and steps. The position then moves through Step or DragTo, or is
 * written directly and followed by PlaceThumb, which turns it into the thumb's rectangle. Most
 * cases share one bar: 216 pixels long, view 200, content 1000, which gives a track from 16 to 200
 * and a largest position of 800.
 */
#include "libWindow/ScrollbarGeometry.h"

#include <gtest/gtest.h>

using Lumivex::Window::CScrollbarGeometry;
using Lumivex::Window::CScrollRect;

namespace
{
// A bar of the given length with the record's constructed theme values
// (rectangleSize 12, marge 2) at ratio 1, showing view of content.
CScrollbarGeometry MakeBar(bool vertical, int length, int view, int content, int r = 12, int m = 2)
{
    CScrollbarGeometry bar(vertical);
    bar.Layout(length, r, m);
    bar.SetControlSize(view, content);
    return bar;
}

int ThumbStartOf(const CScrollbarGeometry& bar)
{
    return bar.IsVertical() ? bar.thumb.top : bar.thumb.left;
}
int ThumbEndOf(const CScrollbarGeometry& bar)
{
    return bar.IsVertical() ? bar.thumb.bottom : bar.thumb.right;
}
}

TEST(ScrollbarGeometry, ArrowsAndTrackOfA216PixelBar)
{
    CScrollbarGeometry bar(false);
    bar.Layout(216, 12, 2);
    // An arrow takes its square plus a margin on both sides, 2 + 12 + 2 = 16. The track therefore
    // ends at 216 - 16 = 200, and the end arrow's square starts one margin later, at 202.
    EXPECT_EQ(bar.arrowLength, 16);
    EXPECT_EQ(bar.trackEnd, 200);
    EXPECT_EQ(bar.trackEnd - bar.arrowLength, 184);
    EXPECT_EQ(bar.startArrow, (CScrollRect{2, 2, 14, 14}));
    EXPECT_EQ(bar.endArrow, (CScrollRect{202, 2, 214, 14}));

    CScrollbarGeometry vbar(true);
    vbar.Layout(216, 12, 2);
    EXPECT_EQ(vbar.startArrow, (CScrollRect{2, 2, 14, 14}));
    EXPECT_EQ(vbar.endArrow, (CScrollRect{2, 202, 14, 214}));
}

// The thumb gives up one pixel for each line step of hidden content, until it would fall below 20
// pixels. From there the thumb stays at 20 and the line step grows instead: 9800 hidden units over
// 184 - 20 = 164 free pixels give 59. The two orientations truncate at different points, so
// content 1001 gives 23 and 24.
TEST(ScrollbarGeometry, ThumbLengthsAndStepsForContentSizes)
{
    struct Case
    {
        bool vertical;
        int content;
        int thumb;
        int lineStep;
        int pageStep;
    };
    // Track 184, view 200, line step 5, page step 50.
    const Case cases[] = {
        {false, 1000, 24, 5, 50},                               // 184 - 800 / 5
        {true, 1000, 24, 5, 50},                                // vertical: page step always ten line steps
        {false, 10000, 20, 59, 590},                            // raised to 20: 9800 / 164
        {true, 10000, 20, 59, 590},  {false, 1001, 23, 5, 50},  // (int)(184 - 160.2)
        {true, 1001, 24, 5, 50},                                // 184 - (int)160.2
        {false, 1020, 20, 5, 50},                               // exactly 20: not raised
        {false, 201, 183, 5, 50},    {false, 200, 184, 5, 50},
    };
    for (const Case& c : cases)
    {
        CScrollbarGeometry bar = MakeBar(c.vertical, 216, 200, c.content);
        EXPECT_EQ(bar.thumbLength, c.thumb) << c.content << (c.vertical ? " vertical" : " horizontal");
        EXPECT_EQ(bar.lineStep, c.lineStep) << c.content;
        EXPECT_EQ(bar.pageStep, c.pageStep) << c.content;
        // No PlaceThumb call was made here, so the rectangle must already match the length once
        // SetControlSize returns.
        EXPECT_EQ(ThumbEndOf(bar) - ThumbStartOf(bar), c.thumb);
    }
}

TEST(ScrollbarGeometry, PageStepRuleDiffersBetweenTheTwins)
{
    for (bool vertical : {false, true})
    {
        CScrollbarGeometry bar(vertical);
        bar.SetPageSize(80);
        bar.Layout(216, 12, 2);
        bar.SetControlSize(200, 1000);
        // A horizontal bar uses the page size it was given, while a vertical one ignores it and
        // takes ten line steps, 10 * 5.
        EXPECT_EQ(bar.pageStep, vertical ? 50 : 80);
        // The defaults come back at the next layout.
        bar.SetControlSize(200, 10000);
        EXPECT_EQ(bar.lineStep, 59);
        bar.Layout(216, 12, 2);
        EXPECT_EQ(bar.defaultLineStep, 5);
        // The vertical bar keeps the 80 as its default too, although its working page step does
        // not use it.
        EXPECT_EQ(bar.defaultPageStep, 80);
    }
}

TEST(ScrollbarGeometry, DragMovesTheContentByLineStepPerPixel)
{
    CScrollbarGeometry bar = MakeBar(false, 216, 200, 1000);
    // Ten pixels at line step 5 move the content by 50. The origin then follows the pointer to 40,
    // so the next DragTo measures from there and not from the first press.
    bar.BeginDrag(30);
    EXPECT_TRUE(bar.DragTo(40));
    EXPECT_EQ(bar.position, 50);
    EXPECT_EQ(bar.dragOrigin, 40);
    // Far past either end the position stops at the range.
    bar.DragTo(2000);
    EXPECT_EQ(bar.position, 800);
    bar.DragTo(-2000);
    EXPECT_EQ(bar.position, 0);
    // The position is already 0, and DragTo returns true only when the position changes.
    EXPECT_FALSE(bar.DragTo(-2500));
}

TEST(ScrollbarGeometry, StepsStopAtTheEndsOfTheRange)
{
    CScrollbarGeometry bar = MakeBar(false, 216, 200, 1000);
    int steps = 0;
    // Step returns false once the position can no longer move, which ends the loop. 800 / 50 gives
    // 16 successful steps, and the seventeenth call fails.
    while (bar.Step(bar.pageStep))
        ++steps;
    EXPECT_EQ(bar.position, 800);
    EXPECT_EQ(steps, 16);
    EXPECT_TRUE(bar.Step(-bar.lineStep));
    EXPECT_EQ(bar.position, 795);
    // Less than one step from the start: 3 - 5 would be -2, and the position stops at 0.
    bar.position = 3;
    bar.Step(-bar.lineStep);
    EXPECT_EQ(bar.position, 0);
    EXPECT_FALSE(bar.Step(-bar.lineStep));
}

TEST(ScrollbarGeometry, ThumbPlacementFollowsThePosition)
{
    CScrollbarGeometry bar = MakeBar(false, 216, 200, 1000);
    struct Case
    {
        int position;
        int left;
    };
    // (200 - 16 - 24) * position / 800 = position / 5.
    const Case cases[] = {{0, 16}, {400, 96}, {800, 176}, {5000, 176}, {-100, 16}};
    for (const Case& c : cases)
    {
        bar.position = c.position;
        bar.PlaceThumb();
        EXPECT_EQ(bar.thumb.left, c.left) << c.position;
        EXPECT_EQ(bar.thumb.right, c.left + 24) << c.position;
        EXPECT_EQ(bar.thumb.top, 2);
        EXPECT_EQ(bar.thumb.bottom, 14);
    }
}

TEST(ScrollbarGeometry, NoDivisionByZeroForZeroStepShortTrackOrZeroRange)
{
    // Line step 0 is taken as 1.
    CScrollbarGeometry zeroStep(false);
    zeroStep.SetLineSize(0);
    zeroStep.Layout(216, 12, 2);
    zeroStep.SetControlSize(200, 300);
    EXPECT_EQ(zeroStep.lineStep, 1);
    // With a step of 1 each hidden unit costs a pixel: 184 - (300 - 200) = 84.
    EXPECT_EQ(zeroStep.thumbLength, 84);

    // Tracks of 20 pixels and less cannot hold the 20-pixel thumb.
    for (int track : {20, 10, 0, -8})
    {
        for (bool vertical : {false, true})
        {
            // The two arrows take 2 * 16 = 32 pixels, so adding 32 gives exactly the wanted track,
            // even a negative one.
            CScrollbarGeometry bar = MakeBar(vertical, track + 32, 200, 10000);
            EXPECT_GE(bar.lineStep, 1) << track;
            // The thumb fills such a track completely, leaving no free pixels over which to spread
            // the 9800 hidden units.
            EXPECT_EQ(bar.thumbLength, track > 0 ? track : 0) << track;
            bar.position = 9800;
            bar.PlaceThumb();
            bar.BeginDrag(0);
            bar.DragTo(3);
            EXPECT_GE(bar.position, 0);
        }
    }

    // A range of 0 puts the thumb at the track's start.
    CScrollbarGeometry flat = MakeBar(false, 216, 500, 500);
    flat.position = 0;
    flat.PlaceThumb();
    EXPECT_EQ(flat.thumb.left, 16);
    EXPECT_EQ(flat.thumb.right, 200);
}

TEST(ScrollbarGeometry, SetControlSizeReportsChangesAndWaitsForLayout)
{
    CScrollbarGeometry bar(false);
    // The new sizes are stored and reported as a change even though no thumb can be computed yet;
    // Layout picks them up later.
    EXPECT_TRUE(bar.SetControlSize(200, 1000));
    EXPECT_EQ(bar.thumbLength, 0);  // not laid out yet
    EXPECT_FALSE(bar.SetControlSize(200, 1000));
    bar.Layout(216, 12, 2);
    EXPECT_EQ(bar.thumbLength, 24);
    EXPECT_TRUE(bar.SetControlSize(250, 1000));
    // 184 - (1000 - 250) / 5 = 34.
    EXPECT_EQ(bar.thumbLength, 34);
}

TEST(ScrollbarGeometry, ClampsAndHitTestsAreStrict)
{
    CScrollbarGeometry bar = MakeBar(false, 216, 200, 1000);
    bar.position = 900;
    EXPECT_TRUE(bar.ClampPosition());
    EXPECT_EQ(bar.position, 800);
    EXPECT_FALSE(bar.ClampPosition());
    bar.position = -5;
    EXPECT_TRUE(bar.ClampPositionToZero());
    EXPECT_EQ(bar.position, 0);

    struct Point
    {
        int x, y;
        bool inStart;
    };
    // The start arrow's square runs from 2 to 14, and both borders count as outside, so 3 and 13
    // are the outermost hits.
    const Point points[] = {{3, 3, true}, {13, 13, true}, {2, 5, false}, {14, 5, false}, {5, 2, false}, {5, 14, false}};
    for (const Point& p : points)
        EXPECT_EQ(bar.startArrow.Contains(p.x, p.y), p.inStart) << p.x << "," << p.y;
}

TEST(ScrollbarGeometry, BottomReserveShortensTheVerticalTrack)
{
    CScrollbarGeometry bar(true);
    bar.SetReserve(true, 30);
    bar.Layout(216, 12, 2);
    // The reserve is taken off the far end: 216 - 16 - 30 = 170. The end arrow moves up with it.
    EXPECT_EQ(bar.trackEnd, 170);
    EXPECT_EQ(bar.endArrow, (CScrollRect{2, 172, 14, 184}));
    bar.SetControlSize(200, 1000);
    EXPECT_EQ(bar.thumbLength, 20);  // 154 - 160 is raised
    bar.position = 800;
    bar.PlaceThumb();
    EXPECT_EQ(bar.thumb.bottom, 170);
}

TEST(ScrollbarGeometry, KeepThumbInTrackMovesItBack)
{
    CScrollbarGeometry bar = MakeBar(false, 216, 200, 1000);
    // A 24-pixel thumb is put past the track's end, then before its start. It must be shifted as a
    // whole, keeping its length.
    bar.thumb.left = 190;
    bar.thumb.right = 214;
    bar.KeepThumbInTrack();
    EXPECT_EQ(bar.thumb.left, 176);
    EXPECT_EQ(bar.thumb.right, 200);
    bar.thumb.left = 4;
    bar.thumb.right = 28;
    bar.KeepThumbInTrack();
    EXPECT_EQ(bar.thumb.left, 16);
    EXPECT_EQ(bar.thumb.right, 40);
}
