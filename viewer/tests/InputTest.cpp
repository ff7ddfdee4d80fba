// The viewer's navigation arrows under the real pointer (X test extension):
// a click on an arrow, the repetition while the button is held, its end on
// a release inside or outside the canvas and on a lost capture, and the
// hit test the cursor and the click share.
#include "viewer/tests/ViewerTestSupport.h"

#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <wx/uiaction.h>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using namespace LumivexTest;

namespace
{
class ArrowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<ViewerRig>(600, 600);
        ASSERT_TRUE(rig->viewer->SetBitmap(MakeQuadrants(800, 600)));
        ASSERT_TRUE(rig->Paint());
        MouseMoveTo(rig->canvas, 300, 300);
    }
    void TearDown() override
    {
        wxUIActionSimulator().MouseUp();
        RunFor(50);
        rig.reset();
    }
    // Press and release sent together: the shared helper's event loop
    // runs between them could, on a loaded machine, hold the button past
    // the repeat delay.
    void Click(int x, int y)
    {
        MouseMoveTo(rig->canvas, x, y);
        wxUIActionSimulator sim;
        sim.MouseDown();
        sim.MouseUp();
    }
    size_t Previous() const { return rig->owner.previous.size(); }
    size_t Next() const { return rig->owner.next.size(); }
    std::unique_ptr<ViewerRig> rig;
};
}

TEST_F(ArrowTest, HitTestOfTheTwoArrows)
{
    struct Case
    {
        int x, y, hit;
    };
    // 600 x 600 canvas, 32-pixel arrows: the band is 284 < y < 316.
    for (const Case& c : {Case{10, 300, -1}, Case{31, 285, -1}, Case{32, 300, 0}, Case{10, 284, 0}, Case{10, 316, 0},
                          Case{590, 300, 1}, Case{569, 315, 1}, Case{568, 300, 0}, Case{300, 300, 0}})
        EXPECT_EQ(rig->viewer->HitArrow(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(ArrowTest, ClickOnTheLeftArrowAsksForThePreviousPictureOnce)
{
    Click(10, 300);
    RunFor(400);
    EXPECT_EQ(Previous(), 1u);
    EXPECT_EQ(Next(), 0u);
    EXPECT_FALSE(rig->viewer->IsArrowRepeating());
    Click(590, 300);
    RunFor(300);
    EXPECT_EQ(Next(), 1u);
    Click(300, 300);
    RunFor(300);
    EXPECT_EQ(Previous() + Next(), 2u) << "the picture itself is no arrow";
}

TEST_F(ArrowTest, HoldingRepeatsEvery200MsUntilTheReleaseInside)
{
    MouseDownAt(rig->canvas, 10, 300);
    ASSERT_TRUE(RunUntil([&] { return Previous() >= 4; }, 3000));
    const auto& calls = rig->owner.previous;
    for (size_t i = 1; i < calls.size(); ++i)
    {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(calls[i] - calls[i - 1]).count();
        EXPECT_GE(gap, 190) << i;
        EXPECT_LT(gap, 600) << i;
    }
    MouseUpAt(rig->canvas, 10, 300);
    const size_t atRelease = Previous();
    RunFor(700);
    EXPECT_LE(Previous(), atRelease + 1) << "at most a tick already due";
    EXPECT_FALSE(rig->viewer->IsArrowRepeating());
    const size_t settled = Previous();
    RunFor(500);
    EXPECT_EQ(Previous(), settled);
}

TEST_F(ArrowTest, ReleaseOutsideTheCanvasStopsTheRepetition)
{
    MouseDownAt(rig->canvas, 590, 300);
    ASSERT_TRUE(RunUntil([&] { return Next() >= 2; }, 3000));
    // Out of the frame, and released there.
    MouseMoveTo(rig->canvas, 900, 300);
    MouseUpAt(rig->canvas, 900, 300);
    RunFor(300);
    const size_t settled = Next();
    RunFor(700);
    EXPECT_EQ(Next(), settled);
    EXPECT_FALSE(rig->viewer->IsArrowRepeating());
}

TEST_F(ArrowTest, LostCaptureStopsTheRepetition)
{
    MouseDownAt(rig->canvas, 10, 300);
    ASSERT_TRUE(RunUntil([&] { return Previous() >= 2; }, 3000));
    ASSERT_TRUE(rig->canvas->HasCapture());
    // Another window takes the pointer while the button is still held.
    rig->canvas->ReleaseMouse();
    wxMouseCaptureLostEvent lost(rig->canvas->GetId());
    lost.SetEventObject(rig->canvas);
    rig->canvas->GetEventHandler()->ProcessEvent(lost);
    RunFor(300);
    const size_t settled = Previous();
    RunFor(600);
    EXPECT_EQ(Previous(), settled);
    EXPECT_FALSE(rig->viewer->IsArrowRepeating());
}

TEST_F(ArrowTest, HiddenArrowsTakeNoClick)
{
    rig->viewer->SetArrowsShown(false);
    ClickAt(rig->canvas, 10, 300);
    RunFor(300);
    EXPECT_EQ(Previous(), 0u);
}

TEST_F(ArrowTest, ArrowsAreDrawnAtBothEdges)
{
    ASSERT_TRUE(rig->Paint());
    const cv::Mat withArrows = rig->viewer->frame.clone();
    rig->viewer->SetArrowsShown(false);
    ASSERT_TRUE(rig->Paint());
    const cv::Mat without = rig->viewer->frame.clone();
    cv::Mat difference;
    cv::absdiff(withArrows, without, difference);
    cv::Mat grey;
    cv::cvtColor(difference, grey, cv::COLOR_RGB2GRAY);
    EXPECT_GT(cv::countNonZero(grey(cv::Rect(0, 284, 32, 32))), 20) << "left arrow";
    EXPECT_GT(cv::countNonZero(grey(cv::Rect(568, 284, 32, 32))), 20) << "right arrow";
    EXPECT_EQ(cv::countNonZero(grey(cv::Rect(100, 100, 400, 150))), 0) << "nothing else changed";
}
