// Zoom, shrink, scrolling and input of the video control on a real canvas
// with a playing clip: the zoom steps and their ends, the centred picture,
// the scroll window's events, drags with the real pointer, keys and the
// right click.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "tests/guiharness/GuiTest.h"
#include "video/tests/PlayerTestSupport.h"
#include "video/tests/VideoControlTestSupport.h"

using namespace video_test;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
// Stands for the window that right clicks are forwarded to and counts what arrives. It is 1 x 1
// pixel so that it does not cover the canvas that is clicked.
class RightClickTarget : public wxWindow
{
public:
    explicit RightClickTarget(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        Connect(wxEVENT_RIGHTCLICK, wxCommandEventHandler(RightClickTarget::OnRightClick));
    }
    int clicks = 0;

private:
    void OnRightClick(wxCommandEvent&) { ++clicks; }
};

// Each test starts with a paused 320-pixel-wide clip on a 480 x 360 canvas, fitted by the open, so
// the zoom and scroll numbers can be worked out by hand.
class VideoControlInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<VideoRig>(480, 360);
        ASSERT_TRUE(rig->Play(StandardClip(8.0, true)));
        // The frame width becomes 320 with the first frame; the zoom sizes are derived from it, so
        // no test may start earlier.
        ASSERT_TRUE(RunUntil([&] { return rig->control->GetFrameWidth() == 320; }, 10000));
        rig->control->Pause();
        RunFor(100);
    }
    void TearDown() override
    {
        // The rig goes first: the engine's threads end with it, and the check then gives them up
        // to five seconds to disappear.
        rig.reset();
        EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
    }
    std::unique_ptr<VideoRig> rig;
};

TEST_F(VideoControlInputTest, ShrinkPicksTheFirstLevelAboveTheFitAndStepsStopAtTheEnds)
{
    CVideoControlSoft& control = *rig->control;
    EXPECT_TRUE(control.IsShrink()) << "the player's open shrinks to fit";
    // The fit is min(480 / 320, 360 / 240) = 1.5. Index 16 is exactly 150 %, so the level chosen
    // is strictly above the fit, not equal to it.
    EXPECT_EQ(control.GetZoomIndex(), 17) << "fit 1.5: first level above is 1.66";
    EXPECT_FLOAT_EQ(control.GetZoomRatio(), 1.5f);
    const std::vector<int> values = control.GetZoomValue();
    // Percentages for indexes 0 to 26. The tests below rely on index 14 being 100 % and index 20
    // being 400 %.
    EXPECT_EQ(values, (std::vector<int>{1,   2,   3,   4,   5,   6,   8,   12,  16,  25,  33,  50,   66,  75,
                                        100, 133, 150, 166, 200, 300, 400, 500, 600, 700, 800, 1200, 1600}));
    control.SetZoomIndex(26);
    EXPECT_FALSE(control.IsShrink());
    control.ZoomIn();
    EXPECT_EQ(control.GetZoomIndex(), 26);
    control.SetZoomIndex(0);
    control.ZoomOut();
    EXPECT_EQ(control.GetZoomIndex(), 0);
    // Computed in float and cut like the control's own value: 3.2 becomes 3 pixels.
    EXPECT_EQ(control.GetVideoWidthWithZoom(), static_cast<int>(0.01f * 320));
}

TEST_F(VideoControlInputTest, ANarrowerZoomIsCentredAndOneHundredLeavesTheScrollAlone)
{
    CVideoControlSoft& control = *rig->control;
    control.SetZoomIndex(20);  // 4.0: 1280 x 960
    wxCommandEvent x(wxEVENT_SETPOSITIONX);
    x.SetInt(300);
    // ProcessEvent runs the handler before it returns, so the scroll position can be read at once.
    // 300 lies within the range of 1280 - 480 = 800.
    rig->canvas->GetEventHandler()->ProcessEvent(x);
    EXPECT_EQ(control.GetScrollX(), 300);
    control.SetZoomIndex(14);
    EXPECT_EQ(control.GetScrollX(), 300) << "1.0 leaves the scroll position";
    // The range is picture width minus canvas width, so it is negative, here -160, when the
    // picture is narrower than the canvas.
    EXPECT_EQ(control.GetMaxPositionX(), 320 - 480);
    control.RefreshPicture();
    RunFor(300);
    const cv::Mat screen = rig->control->Frame();
    // 320 x 240 centred: 80 columns of background at either side.
    EXPECT_EQ(screen.at<cv::Vec3b>(180, 40), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(screen.at<cv::Vec3b>(180, 440), cv::Vec3b(0, 0, 0));
    EXPECT_NE(screen.at<cv::Vec3b>(180, 240), cv::Vec3b(0, 0, 0));
}

TEST_F(VideoControlInputTest, ZoomingInTellsTheScrollWindowAndTheRealPointerDragsThePicture)
{
    CVideoControlSoft& control = *rig->control;
    // Opening the clip may have sent this event already, so the test looks for an increase and not
    // for a fixed count.
    const int sizes = rig->host->Count(wxEVENT_SETCONTROLSIZE);
    control.SetZoomIndex(20);  // 4.0
    RunFor(50);
    EXPECT_GT(rig->host->Count(wxEVENT_SETCONTROLSIZE), sizes);
    EXPECT_GT(rig->host->Count(wxEVENT_SETPOSITION), 0);
    const int startX = control.GetScrollX();
    const int startY = control.GetScrollY();
    // Coming from shrink mode the kept fractions are the fitted picture's
    // half sizes, not zero: the zoom starts at the scroll position, 0.
    EXPECT_EQ(startX, 0);
    EXPECT_EQ(startY, 0);
    LumivexTest::MouseMoveTo(rig->canvas, 300, 200);
    LumivexTest::MouseDownAt(rig->canvas, 300, 200);
    RunFor(50);
    // The drag goes in two steps with the button held: 100 pixels left and 50 up in all. The
    // picture follows the pointer, so the scroll position grows by the same amounts.
    LumivexTest::MouseMoveTo(rig->canvas, 250, 170);
    RunFor(50);
    LumivexTest::MouseMoveTo(rig->canvas, 200, 150);
    RunFor(50);
    LumivexTest::MouseUpAt(rig->canvas, 200, 150);
    RunFor(100);
    EXPECT_EQ(control.GetScrollX(), startX + 100);
    EXPECT_EQ(control.GetScrollY(), startY + 50);
    // A zoom step keeps the kept fraction; one kept as 0 (the zoom started at
    // the left) stands for the middle.
    control.ZoomIn();  // 5.0: 1600 x 1200
    EXPECT_EQ(control.GetScrollX(), (1600 - 480) / 2);
    control.ZoomOut();
    EXPECT_EQ(control.GetScrollX(), (1280 - 480) / 2) << "the relative position is kept";
    // A drag cannot pass the picture's ends.
    LumivexTest::MouseDownAt(rig->canvas, 10, 10);
    RunFor(50);
    // 460 pixels to the right is more than the 400 the picture is scrolled by, so the position has
    // to stop at 0 and not turn negative.
    LumivexTest::MouseMoveTo(rig->canvas, 470, 350);
    RunFor(50);
    LumivexTest::MouseUpAt(rig->canvas, 470, 350);
    RunFor(100);
    EXPECT_EQ(control.GetScrollX(), 0);
    EXPECT_EQ(control.GetScrollY(), 0);
    // A capture kept after the button is up would go on sending the pointer's events to the
    // canvas.
    EXPECT_FALSE(rig->canvas->HasCapture());
}

TEST_F(VideoControlInputTest, KeysScrollThroughTheParentAndZoom)
{
    CVideoControlSoft& control = *rig->control;
    control.SetZoomIndex(14);
    // Simulated keys go to the window that has the focus, so the canvas must have it before the
    // first one is sent.
    rig->canvas->SetFocus();
    RunFor(100);
    wxUIActionSimulator keys;
    keys.Char(WXK_LEFT);
    keys.Char(WXK_DOWN);
    keys.Char(WXK_NUMPAD_ADD);
    RunFor(200);
    // The arrow keys reach the host as one event each, while plus and minus change the zoom
    // directly: 14 to 15, then two steps down to 13.
    EXPECT_EQ(rig->host->Count(wxEVENT_LEFTPOSITION), 1);
    EXPECT_EQ(rig->host->Count(wxEVENT_BOTTOMPOSITION), 1);
    EXPECT_EQ(control.GetZoomIndex(), 15);
    keys.Char(WXK_NUMPAD_SUBTRACT);
    keys.Char(WXK_NUMPAD_SUBTRACT);
    RunFor(200);
    EXPECT_EQ(control.GetZoomIndex(), 13);
}

TEST(VideoControlRightClickTest, ARightClickGoesToTheGivenWindow)
{
    VideoRig rig(320, 240);
    auto* target = new RightClickTarget(rig.frame);
    // The canvas must let go of the old control before the assignment below destroys it; the new
    // one is set right after.
    rig.canvas->UpdateRenderInterface(nullptr);
    rig.control = std::make_unique<CaptureControl>(&rig.owner, target);
    rig.canvas->SetRenderInterface(rig.control.get());
    RunFor(100);
    wxUIActionSimulator mouse;
    LumivexTest::MouseMoveTo(rig.canvas, 100, 100);
    RunFor(50);
    // The click lands wherever the pointer is, hence the move onto the canvas and the short wait
    // before it.
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(RunUntil([&] { return target->clicks == 1; }, 2000));
}
}
