// The picture render window under real input on its canvas (X test
// extension): wheel with and without Control, keys, dragging, the end of a
// drag, double click and the right-click notification.
#include "libRender/tests/RenderTestUtil.h"

#include "libUtility/Picture.h"
#include "libRender/RenderEvents.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

// Drives a canvas showing a 4000 x 3000 picture and checks the zoom index, scroll position, mouse
// capture and the events its owner recorded. The fixture paints the picture, places pointer and
// focus and then empties the record, so a test starts at fit (zoom index 9) and reads its own
// events. Input mostly goes through the X server, with event-loop runs letting it arrive before
// the checks; cases such as a zero wheel rotation use hand-made events instead. The last test
// builds its own rig, with a second window receiving the right click.
extern char** environ;

using namespace LumivexTest;

namespace
{
CPicture* Quadrants()
{
    // On the 1000 x 600 canvas the height decides the fit: 600 / 3000 = 0.2, against 1000 / 4000 =
    // 0.25 for the width.
    return MakeQuadrants(4000, 3000);
}

// The wheel through the X server: buttons 4 (up) and 5 (down). The tool is
// waited for by its own process id: a synchronous wxExecute waits on the
// toolkit's child watch, which the race detector's pass never saw end.
void Wheel(bool up)
{
    const char* argv[] = {"xdotool", "click", up ? "4" : "5", nullptr};
    pid_t child = -1;
    // posix_spawnp returns the error number itself instead of setting errno. A failed ASSERT here
    // leaves this helper but not the calling test, which goes on to its own checks.
    ASSERT_EQ(posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    // Starting at -1 keeps a failed wait from passing: WIFEXITED is false for -1, whereas 0 would
    // read as a clean exit.
    int status = -1;
    // A signal can interrupt the wait before the child ends, so EINTR tries again; other errors
    // leave the loop.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool: status " << status;
    RunFor(80);
}

// Gives the first match, or -1 if there is none. Callers must rule out -1 before comparing order,
// since -1 is less than any real index and would pass as "earlier".
int IndexOf(const std::vector<PostedEvent>& events, int type)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].type == type)
            return static_cast<int>(i);
    return -1;
}

class RenderInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSettings()->SetOpenCLSupport(0);
        rig = std::make_unique<RenderRig>(1000, 600);
        ASSERT_TRUE(rig->render->SetBitmap(Quadrants()));
        ASSERT_TRUE(rig->Paint());
        // The X server sends wheel clicks to the window under the pointer, so the pointer has to
        // rest on the canvas before a test turns the wheel.
        MouseMoveTo(rig->canvas, 500, 300);
        rig->canvas->SetFocus();
        RunFor(50);
        // Cleared after the event loop has run, so that late events from set-up are dropped too.
        rig->host->events.clear();
    }
    void TearDown() override
    {
        // The X server keeps a simulated key pressed until it is released. A test that stops at a
        // failed ASSERT would otherwise leave Control down for the next one.
        wxUIActionSimulator().KeyUp(WXK_CONTROL);
        rig.reset();
    }
    CaptureRender& Render() { return *rig->render; }
    std::unique_ptr<RenderRig> rig;
};
}

TEST_F(RenderInputTest, ControlWheelPostsZoomInBeforeTheStepAndZoomOutAfter)
{
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_CONTROL);
    RunFor(60);
    Wheel(true);
    // One step up from the fit's index 9; the wheel down below returns to 9.
    EXPECT_EQ(Render().GetZoomIndex(), 10);
    const auto& events = rig->host->events;
    const int zoomIn = IndexOf(events, RecordingHost::Text(wxEVENT_WHEELZOOMIN));
    ASSERT_GE(zoomIn, 0);
    const int size = IndexOf(events, wxEVENT_SETCONTROLSIZE);
    ASSERT_GE(size, 0);
    EXPECT_LT(zoomIn, size) << "the owner hears of the zoom before the step's scroll messages";

    rig->host->events.clear();
    Wheel(false);
    EXPECT_EQ(Render().GetZoomIndex(), 9);
    EXPECT_TRUE(rig->host->Has(RecordingHost::Text(wxEVENT_WHEELZOOMOUT)));
    sim.KeyUp(WXK_CONTROL);
    RunFor(60);
    EXPECT_TRUE(Render().keys.empty()) << "Control alone is no key press for the hook";
}

TEST_F(RenderInputTest, ControlWheelAtTheLastStepStillPostsAndStays)
{
    // 26 is the top step, so a wheel up that was not bounded would give 27.
    Render().SetZoomPosition(26);
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_CONTROL);
    RunFor(60);
    Wheel(true);
    sim.KeyUp(WXK_CONTROL);
    RunFor(60);
    EXPECT_EQ(Render().GetZoomIndex(), 26);
    EXPECT_TRUE(rig->host->Has(RecordingHost::Text(wxEVENT_WHEELZOOMIN)));
}

TEST_F(RenderInputTest, PlainWheelAsksTheScrollProtocolForALine)
{
    Render().SetZoomPosition(14);
    const int y = Render().GetPosY();
    Wheel(false);
    ASSERT_TRUE(rig->host->Has(wxEVENT_BOTTOMPOSITION));
    EXPECT_EQ(rig->host->Last(wxEVENT_BOTTOMPOSITION).value, 0);
    EXPECT_EQ(Render().GetPosY(), y) << "the position changes only when the answer comes";
    EXPECT_EQ(Render().GetZoomIndex(), 14);
    Wheel(true);
    EXPECT_TRUE(rig->host->Has(wxEVENT_TOPPOSITION));
}

TEST_F(RenderInputTest, WheelRotationOfZeroDoesNothing)
{
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 0;
    // Called directly because a wheel click from the X server carries a rotation other than zero.
    Render().OnMouseWheel(wheel);
    RunFor(50);
    EXPECT_TRUE(rig->host->events.empty());
}

TEST_F(RenderInputTest, KeysZoomScrollOrReachTheHook)
{
    wxUIActionSimulator sim;
    // From step 0 the minus key has nowhere to go: it still posts its event but the index stays 0,
    // and plus then gives 1.
    Render().SetZoomPosition(0);
    sim.KeyDown(WXK_NUMPAD_SUBTRACT);
    sim.KeyUp(WXK_NUMPAD_SUBTRACT);
    RunFor(80);
    EXPECT_TRUE(rig->host->Has(RecordingHost::Text(wxEVENT_WHEELZOOMOUT)));
    EXPECT_EQ(Render().GetZoomIndex(), 0);
    sim.KeyDown(WXK_NUMPAD_ADD);
    sim.KeyUp(WXK_NUMPAD_ADD);
    RunFor(80);
    EXPECT_TRUE(rig->host->Has(RecordingHost::Text(wxEVENT_WHEELZOOMIN)));
    EXPECT_EQ(Render().GetZoomIndex(), 1);

    struct Case
    {
        int key;
        int posted;
    };
    for (const Case c : {Case{WXK_LEFT, wxEVENT_LEFTPOSITION}, Case{WXK_RIGHT, wxEVENT_RIGHTPOSITION},
                         Case{WXK_UP, wxEVENT_TOPPOSITION}, Case{WXK_DOWN, wxEVENT_BOTTOMPOSITION}})
    {
        // Emptied for each key, so a match cannot come from the arrow before it.
        rig->host->events.clear();
        sim.KeyDown(c.key);
        sim.KeyUp(c.key);
        RunFor(80);
        EXPECT_TRUE(rig->host->Has(c.posted)) << c.key;
    }
    EXPECT_TRUE(Render().keys.empty());
    sim.Char('q');
    RunFor(80);
    ASSERT_FALSE(Render().keys.empty());
    // Key-down events carry the upper-case code of a letter, even when it is typed without Shift.
    EXPECT_EQ(Render().keys.back(), 'Q');
    EXPECT_EQ(Render().GetLastKey(), 0) << "cleared when the key went up";
}

TEST_F(RenderInputTest, DragMovesTheViewTheOtherWayButNotAtFit)
{
    // At fit nothing moves.
    MouseDownAt(rig->canvas, 500, 300);
    MouseMoveTo(rig->canvas, 560, 330);
    MouseUpAt(rig->canvas, 560, 330);
    EXPECT_EQ(Render().GetPosX(), 0);
    EXPECT_EQ(Render().GetPosY(), 0);
    EXPECT_FALSE(rig->host->Has(wxEVENT_SETPOSITION));

    Render().SetZoomPosition(14);
    ASSERT_TRUE(rig->Paint());
    // Drops what the zoom and the paint posted, so the SETPOSITION found below comes from the
    // drag.
    rig->host->events.clear();
    MouseDownAt(rig->canvas, 500, 300);
    EXPECT_TRUE(rig->canvas->HasCapture());
    MouseMoveTo(rig->canvas, 530, 310);
    MouseMoveTo(rig->canvas, 550, 320);
    MouseUpAt(rig->canvas, 550, 320);
    EXPECT_FALSE(rig->canvas->HasCapture());
    // Dragging right and down shows more of the left and the top.
    EXPECT_EQ(Render().GetPosX(), 1450);
    // The view starts centred at (1500, 1200), and the drag of +50, +20 is subtracted from it,
    // giving (1450, 1180).
    EXPECT_EQ(Render().GetPosY(), 1180);
    ASSERT_TRUE(rig->host->Has(wxEVENT_SETPOSITION));
    EXPECT_EQ(rig->host->Last(wxEVENT_SETPOSITION).value, 1450);
    EXPECT_EQ(rig->host->Last(wxEVENT_SETPOSITION).second, 1180);
    ASSERT_TRUE(rig->Paint());
    const cv::Mat& f = Render().frame;
    // The picture's middle (2000, 1500) now lies at x 2000 - 1450 = 550, y 1500 - 1180 = 320. The
    // probes sit two pixels to either side of it; at() takes the row first.
    EXPECT_TRUE(NearRGB(f.at<cv::Vec3b>(318, 548), 255, 0, 0));
    EXPECT_TRUE(NearRGB(f.at<cv::Vec3b>(322, 552), 255, 255, 0));
}

TEST_F(RenderInputTest, DragEndsWhenThePointerLeavesOrTheCaptureIsLost)
{
    Render().SetZoomPosition(14);
    MouseDownAt(rig->canvas, 500, 300);
    MouseMoveTo(rig->canvas, 510, 300);
    EXPECT_EQ(Render().GetPosX(), 1490);
    // Another window takes the pointer: the drag is over.
    auto* other = new wxWindow(rig->frame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
    other->CaptureMouse();
    RunFor(60);
    other->ReleaseMouse();
    MouseMoveTo(rig->canvas, 600, 300);
    EXPECT_EQ(Render().GetPosX(), 1490) << "moves after a lost capture do not drag";
    MouseUpAt(rig->canvas, 600, 300);
    other->Destroy();

    // A press, then the pointer leaves the canvas.
    MouseDownAt(rig->canvas, 500, 300);
    EXPECT_TRUE(rig->canvas->HasCapture());
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(rig->canvas);
    rig->canvas->GetEventHandler()->ProcessEvent(leave);
    EXPECT_FALSE(rig->canvas->HasCapture());
    // Had the drag gone on, these 80 pixels to the left would have moved the view to 1570.
    MouseMoveTo(rig->canvas, 420, 300);
    EXPECT_EQ(Render().GetPosX(), 1490);
    MouseUpAt(rig->canvas, 420, 300);

    // A move that comes with the button up ends a drag as well.
    MouseDownAt(rig->canvas, 500, 300);
    wxMouseEvent released(wxEVT_MOTION);
    released.m_x = 450;
    released.m_y = 300;
    released.m_leftDown = false;
    // The real button is still down, so the handler gets a hand-made move that says it is up.
    // Treated as a drag, it would give 1490 + 50 = 1540.
    Render().OnMouseMove(released);
    EXPECT_FALSE(rig->canvas->HasCapture());
    EXPECT_EQ(Render().GetPosX(), 1490);
    MouseUpAt(rig->canvas, 450, 300);
}

TEST_F(RenderInputTest, PressWhileTheCanvasHoldsThePointerDoesNotCaptureTwice)
{
    Render().SetZoomPosition(14);
    MouseDownAt(rig->canvas, 500, 300);
    ASSERT_TRUE(rig->canvas->HasCapture());
    wxMouseEvent again(wxEVT_LEFT_DOWN);
    again.m_x = 500;
    again.m_y = 300;
    again.m_leftDown = true;
    // wxWidgets stacks captures, so a second one taken here would outlive the single release that
    // follows.
    Render().OnLButtonDown(again);
    MouseUpAt(rig->canvas, 500, 300);
    EXPECT_FALSE(rig->canvas->HasCapture()) << "one release frees the one capture";
}

TEST_F(RenderInputTest, DoubleClickShrinksToFit)
{
    Render().SetZoomPosition(14);
    wxUIActionSimulator sim;
    MouseMoveTo(rig->canvas, 500, 300);
    sim.MouseDblClick();
    RunFor(150);
    EXPECT_TRUE(Render().IsShrink());
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.2f);
}

namespace
{
class RightClickTarget : public wxWindow
{
public:
    RightClickTarget(wxWindow* parent, wxWindowID id) : wxWindow(parent, id, wxPoint(0, 0), wxSize(5, 5))
    {
        // Connected for any id, so the count does not depend on the id the event carries.
        Connect(wxID_ANY, wxID_ANY, wxEVENT_RIGHTCLICK, wxCommandEventHandler(RightClickTarget::OnRight));
    }
    void OnRight(wxCommandEvent&) { ++clicks; }
    int clicks = 0;
};
}

TEST(RenderRightClick, RightClickReachesTheTargetOnlyWhenItExists)
{
    TestSettings()->SetOpenCLSupport(0);
    // A freshly reserved id keeps the lookup by id from finding some other window.
    const wxWindowID targetId = wxWindow::NewControlId();
    RenderRig rig(400, 300, targetId);
    auto* target = new RightClickTarget(rig.frame, targetId);
    ASSERT_TRUE(rig.render->SetBitmap(MakeQuadrants(100, 100)));
    MouseMoveTo(rig.canvas, 200, 150);
    wxUIActionSimulator sim;
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    RunFor(100);
    EXPECT_EQ(target->clicks, 1);
    EXPECT_EQ(wxWindow::FindFocus(), rig.canvas) << "the canvas takes the focus";

    // A child window is deleted at once, so target must not be used from here on.
    target->Destroy();
    RunFor(20);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    RunFor(100);
    // With no window under the id, the second click has no receiver; getting this far shows that
    // it was handled without one.
    EXPECT_EQ(wxWindow::FindWindowById(targetId), nullptr);
}
