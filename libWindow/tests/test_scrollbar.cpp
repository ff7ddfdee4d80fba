// Scroll bars and the scroll container under the display: thickness, show and
// hide thresholds, steps with real mouse input, drags, the event relay.
#include "libWindow/ScrollbarHorizontalWnd.h"
#include "libWindow/ScrollbarVerticalWnd.h"
#include "libWindow/ScrollbarWnd.h"
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <vector>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
struct CReceived
{
    int type;
    int value;
};

// Stands where the bars' layout manager stands: it records what the bars post.
class CEventProbe : public CWindowMain
{
public:
    // The bars are children of this window, so the events they post arrive here. OnEvent() does
    // not skip them, so they stop here and are recorded once, in the order of their arrival.
    CEventProbe(wxWindow* parent) : CWindowMain("probe", parent, wxID_ANY)
    {
        for (int type : {wxEVENT_SETPOSITIONX, wxEVENT_SETPOSITIONY, wxEVENT_SCROLLMOVE})
            Connect(type, wxCommandEventHandler(CEventProbe::OnEvent));
    }
    void UpdateScreenRatio() override {}
    void OnEvent(wxCommandEvent& event) { received.push_back({event.GetEventType(), event.GetInt()}); }
    // Keeps the order of arrival, so a test can compare a whole run of positions and not just the
    // last one.
    std::vector<int> Values(int type) const
    {
        std::vector<int> values;
        for (const CReceived& r : received)
            if (r.type == type)
                values.push_back(r.value);
        return values;
    }
    std::vector<CReceived> received;
};

// Press and release handed to the server together, so that both arrive
// before the 100 ms repeat, however busy the machine.
void QuickClick(wxWindow* window, int x, int y)
{
    // The pointer is moved first and on its own, so that nothing but the press and the release has
    // to fit into the time before the repeat.
    MouseMoveTo(window, x, y);
    wxUIActionSimulator sim;
    sim.MouseDown();
    sim.MouseUp();
    RunFor(100);
}

CThemeScrollBar RecordTheme()
{
    return CThemeScrollBar();  // rectangleSize 12, marge 2
}

// Bars are made by MakeBar() with the probe as their parent. They go away with the frame in
// TearDown(), so tests do not delete them.
class ScrollbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = MakeFrame(400, 300);
        probe = new CEventProbe(frame);
        probe->SetSize(0, 0, 400, 300);
    }
    void TearDown() override
    {
        frame->Destroy();
        // Destroying a top-level window only marks it for deletion. The loop must run for it to be
        // deleted before the next test makes its own frame.
        RunFor(50);
    }
    template <class Bar>
    Bar* MakeBar(int width, int height, int view, int content)
    {
        Bar* bar = new Bar("bar", probe, wxID_ANY, RecordTheme());
        bar->SetSize(0, 0, width, height);
        // The geometry is worked out from the size the bar itself has noted, which follows the
        // size event. Updating before that would give a thumb for the wrong length.
        RunUntil([bar, width, height] { return bar->GetWindowWidth() == width && bar->GetWindowHeight() == height; },
                 1000);
        // Hidden first, so that whether the bar shows afterwards is decided by UpdateScrollBar()
        // alone.
        bar->Hide();
        bar->UpdateScrollBar(0, view, content);
        RunFor(50);
        return bar;
    }
    wxFrame* frame = nullptr;
    CEventProbe* probe = nullptr;
};
}

TEST_F(ScrollbarTest, ThicknessFromTheTheme)
{
    CScrollbarHorizontalWnd bar("h", probe, wxID_ANY, RecordTheme());
    // The rectangle plus a margin on both sides: 12 + 2 * 2 = 16. The container's theme below
    // gives 10 + 2 * 2 = 14.
    EXPECT_EQ(bar.GetBarHeight(), 16);
    CThemeScrollBar container;
    container.rectangleSize = 10;
    CScrollbarVerticalWnd vertical("v", probe, wxID_ANY, container);
    EXPECT_EQ(vertical.GetBarWidth(), 14);
}

TEST_F(ScrollbarTest, ShownOnlyWhileTheContentIsLargerThanTheView)
{
    auto* bar = MakeBar<CScrollbarHorizontalWnd>(216, 16, 200, 200);
    EXPECT_FALSE(bar->IsShown());
    // The result says whether the bar appeared or disappeared, not whether anything was updated.
    // Showing returns true, the same call again false, hiding true, and staying hidden false.
    EXPECT_TRUE(bar->UpdateScrollBar(0, 200, 201));
    EXPECT_TRUE(bar->IsShown());
    EXPECT_FALSE(bar->UpdateScrollBar(0, 200, 201));
    // The track is 216 - 2 * 16 = 184 pixels long. A thumb of 183 leaves one pixel of travel for
    // the single step between 200 and 201.
    EXPECT_EQ(bar->GetGeometry().thumbLength, 183);
    EXPECT_TRUE(bar->UpdateScrollBar(0, 200, 200));
    EXPECT_FALSE(bar->IsShown());
    EXPECT_FALSE(bar->UpdateScrollBar(0, 300, 100));
}

TEST_F(ScrollbarTest, LayoutOfA216PixelBar)
{
    auto* bar = MakeBar<CScrollbarHorizontalWnd>(216, 16, 200, 1000);
    const CScrollbarGeometry& g = bar->GetGeometry();
    EXPECT_EQ(g.startArrow, (CScrollRect{2, 2, 14, 14}));
    EXPECT_EQ(g.endArrow, (CScrollRect{202, 2, 214, 14}));
    EXPECT_EQ(g.thumbLength, 24);
    // The track runs from 16 to 200. With a thumb of 24 there are 160 pixels of travel for the 800
    // positions, so one pixel of drag is worth 5 positions. The drag tests rely on that.
    EXPECT_EQ(g.thumb, (CScrollRect{16, 2, 40, 14}));
}

TEST_F(ScrollbarTest, HeldTrackPressStepsByPagesUntilTheEnd)
{
    auto* bar = MakeBar<CScrollbarHorizontalWnd>(216, 16, 200, 1000);
    // 150 is in the track, to the right of the thumb at 16 to 40, so each step goes one page of 50
    // towards the end. The first comes with the press itself, before any repeat.
    MouseDownAt(bar, 150, 8);
    const std::vector<int> first = probe->Values(wxEVENT_SETPOSITIONX);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), 50);
    // One page every 100 ms: the end comes after about 1.5 s.
    EXPECT_TRUE(RunUntil([bar] { return bar->GetPosition() == 800; }, 6000));
    // Time for about three more repeats at the end. They must post nothing, or the count below
    // would be above 800 / 50 = 16.
    RunFor(300);
    MouseUpAt(bar, 150, 8);
    const std::vector<int> all = probe->Values(wxEVENT_SETPOSITIONX);
    ASSERT_EQ(all.size(), 16u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], 50 * static_cast<int>(i + 1));
    EXPECT_EQ(bar->GetPosition(), 800);

    // After the release nothing moves any more.
    const size_t count = probe->received.size();
    // Setting the position from code posts no event. It also takes the bar away from the end,
    // where a repeat that was still running would stay silent, so one left over would now show.
    bar->SetPosition(400);
    RunFor(300);
    EXPECT_EQ(probe->received.size(), count);
}

TEST_F(ScrollbarTest, ArrowClickStepsByTheLineStep)
{
    auto* bar = MakeBar<CScrollbarVerticalWnd>(16, 216, 200, 1000);
    // y = 208 lies in the arrow at the end, 202 to 214, and the step is the line step of 5. The
    // click at 8 hits the first arrow and takes it back.
    QuickClick(bar, 8, 208);  // released before the first repeat
    EXPECT_EQ(bar->GetPosition(), 5);
    EXPECT_EQ(probe->Values(wxEVENT_SETPOSITIONY), std::vector<int>{5});
    QuickClick(bar, 8, 8);
    EXPECT_EQ(bar->GetPosition(), 0);
}

TEST_F(ScrollbarTest, DragEndingOutsideTheBarPostsTheFinalPosition)
{
    auto* bar = MakeBar<CScrollbarHorizontalWnd>(216, 16, 200, 1000);
    MouseDownAt(bar, 28, 8);  // inside the thumb (16 .. 40)
    EXPECT_TRUE(bar->IsDragging());
    // 10 pixels to the right of the press at 28, so 10 * 5 = 50. The distance from the press
    // counts, not the pointer's place in the track.
    MouseMoveTo(bar, 38, 8);
    EXPECT_EQ(bar->GetPosition(), 50);
    EXPECT_TRUE(bar->IsMoving());
    EXPECT_FALSE(probe->Values(wxEVENT_SCROLLMOVE).empty());
    MouseMoveTo(bar, 58, 120);
    // The release itself still counts: the last move reached 58, worth 150, and the release at 60
    // gives 32 * 5 = 160. Only x matters, so being far below the bar changes nothing.
    MouseUpAt(bar, 60, 150);  // well below the bar
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_EQ(bar->GetPosition(), 160);
    EXPECT_EQ(probe->Values(wxEVENT_SETPOSITIONX).back(), 160);
    // The released thumb is drawn at its place: 16 + 160 / 5.
    EXPECT_EQ(bar->GetGeometry().thumb.left, 48);
    // The moving state outlasts the release and ends a little later by itself, so the test waits
    // for it instead of checking at once.
    RunUntil([bar] { return !bar->IsMoving(); }, 2000);
    EXPECT_FALSE(bar->IsMoving());
}

TEST_F(ScrollbarTest, WithoutSendEventOnlyDragStepsAreReported)
{
    auto* bar = MakeBar<CScrollbarHorizontalWnd>(216, 16, 200, 1000);
    bar->SetSendEvent(false);
    // The position still moves by 5. Switching the events off silences the report, not the
    // scrolling.
    QuickClick(bar, 208, 8);
    EXPECT_EQ(bar->GetPosition(), 5);
    MouseDownAt(bar, 30, 8);
    MouseMoveTo(bar, 40, 8);
    MouseUpAt(bar, 40, 8);
    // The drag starts from 5 and adds 10 pixels * 5 = 50.
    EXPECT_EQ(bar->GetPosition(), 55);
    RunFor(50);
    EXPECT_TRUE(probe->Values(wxEVENT_SETPOSITIONX).empty());
    EXPECT_FALSE(probe->Values(wxEVENT_SCROLLMOVE).empty());
    // Dragging is still reported, and the only value that comes through in this mode is 1.
    for (int state : probe->Values(wxEVENT_SCROLLMOVE))
        EXPECT_EQ(state, 1);
}

TEST_F(ScrollbarTest, TinyBarsStayUsable)
{
    // Tracks of 20 pixels and less: no thumb computation may divide by zero.
    for (int length : {52, 40, 30})
    {
        auto* bar = MakeBar<CScrollbarHorizontalWnd>(length, 16, 200, 10000);
        EXPECT_GE(bar->GetLineSize(), 1);
        // A line step of 0 must not survive the next update, because a step that moves nothing
        // would leave the arrows dead.
        bar->SetLineSize(0);
        bar->UpdateScrollBar(0, 200, 20000);
        EXPECT_GE(bar->GetLineSize(), 1);
        bar->Destroy();
    }
}

namespace
{
// A scrolled content that records what reaches it; it can leave the
// position events unhandled, as some contents do.
class CTestContent : public CWindowMain
{
public:
    // Made as a child of the frame and then handed to a container. Announce(), MovedTo() and Ask()
    // post to the parent of the moment, so they reach the container only after that has happened.
    explicit CTestContent(wxWindow* parent, bool handles = true)
        : CWindowMain("content", parent, wxID_ANY), handlesPositions(handles)
    {
        for (int type : {wxEVENT_SETPOSITIONX, wxEVENT_SETPOSITIONY, wxEVENT_SCROLLMOVE, wxEVENT_REFRESHPANE})
            Connect(type, wxCommandEventHandler(CTestContent::OnEvent));
    }
    void UpdateScreenRatio() override {}
    void OnEvent(wxCommandEvent& event)
    {
        received.push_back({event.GetEventType(), event.GetInt()});
        if (!handlesPositions)
            event.Skip();  // travels on up to the container
    }
    void Announce(int width, int height)
    {
        wxCommandEvent event(wxEVENT_SETCONTROLSIZE);
        // The queue holds a copy of the event with the bare pointer in it, so the array must stay
        // valid until the handler runs during RunFor().
        event.SetClientData(new int[3]{width, height, 0});
        GetParent()->GetEventHandler()->AddPendingEvent(event);
        RunFor(100);
    }
    void MovedTo(int x, int y)
    {
        wxCommandEvent event(wxEVENT_SETPOSITION);
        event.SetClientData(new int[2]{x, y});
        GetParent()->GetEventHandler()->AddPendingEvent(event);
        RunFor(100);
    }
    void Ask(int type)
    {
        // Carries no value: the event type alone says in which direction to step, and the
        // container takes the distance from its page step.
        wxCommandEvent event(type);
        GetParent()->GetEventHandler()->AddPendingEvent(event);
        RunFor(100);
    }
    int Count(int type) const
    {
        int n = 0;
        for (const CReceived& r : received)
            n += r.type == type;
        return n;
    }
    std::vector<CReceived> received;
    bool handlesPositions;
};

// Counts the layouts of the container, so that a test can tell a skipped layout from one that gave
// the same result.
class CCountingScrollbarWnd : public CScrollbarWnd
{
public:
    using CScrollbarWnd::CScrollbarWnd;
    void Resize() override
    {
        ++layouts;
        CScrollbarWnd::Resize();
    }
    int layouts = 0;
};

class ScrollContainerTest : public ::testing::Test
{
protected:
    // Called by each test as its first step instead of SetUp(), because the content's way of
    // handling events has to be fixed when it is built. TearDown() allows for a test that never
    // called it.
    void Make(bool handles = true)
    {
        frame = MakeFrame(1000, 500);
        content = new CTestContent(frame, handles);
        container = new CCountingScrollbarWnd(frame, content, wxID_ANY);
        container->SetSize(0, 0, 1000, 500);
        // Waits until the container has noted its own size, since whether a bar is needed is
        // judged against that size.
        RunUntil([this] { return container->GetWindowWidth() == 1000; }, 1000);
        RunFor(50);
    }
    void TearDown() override
    {
        if (frame != nullptr)
            frame->Destroy();
        RunFor(50);
    }
    bool HBar() const { return container->GetHorizontalBar()->IsShown(); }
    bool VBar() const { return container->GetVerticalBar()->IsShown(); }

    wxFrame* frame = nullptr;
    CTestContent* content = nullptr;
    CCountingScrollbarWnd* container = nullptr;
};
}

TEST_F(ScrollContainerTest, NoBarUntilTheContentIsLarger)
{
    Make();
    EXPECT_EQ(container->GetHScrollbarHeight(), 14);
    EXPECT_EQ(container->GetVScrollbarWidth(), 14);
    EXPECT_FALSE(HBar());
    EXPECT_FALSE(VBar());

    struct Case
    {
        int width, height;
        bool horizontal, vertical;
    };
    const Case cases[] = {
        {1000, 500, false, false}, {1001, 500, true, false},  // the horizontal bar covers content rows, yet no vertical bar
        {1000, 501, false, true},  {1001, 501, true, true},  {10, 10, false, false},
    };
    // The cases run one after another on the same container, so they also cover bars going away
    // again: the last one comes straight after both were shown.
    for (const Case& c : cases)
    {
        content->Announce(c.width, c.height);
        EXPECT_EQ(HBar(), c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(VBar(), c.vertical) << c.width << "x" << c.height;
        EXPECT_EQ(container->GetContentWidth(), c.width);
    }
}

TEST_F(ScrollContainerTest, EachBarSeesTheViewLessTheOtherBar)
{
    Make();
    content->Announce(3000, 2000);
    // With both bars shown, each takes 14 pixels from the view of the other: 986 across and 486
    // down. The content is given exactly that size, so no part of it lies under a bar.
    EXPECT_EQ(container->GetHorizontalBar()->GetViewSize(), 1000 - 14);
    EXPECT_EQ(container->GetVerticalBar()->GetViewSize(), 500 - 14);
    EXPECT_EQ(container->GetHorizontalBar()->GetContentSize(), 3000);
    RunFor(100);
    EXPECT_EQ(container->GetHorizontalBar()->GetSize().GetHeight(), 14);
    EXPECT_EQ(content->GetSize(), wxSize(1000 - 14, 500 - 14));
}

TEST_F(ScrollContainerTest, SameSizeDoesNotLayOutAgain)
{
    Make();
    content->Announce(1200, 800);
    const int layouts = container->layouts;
    content->Announce(1200, 800);
    // A content that announces its size from within its own layout would otherwise start a layout
    // each time and never come to rest. A change of one pixel is enough to lay out again.
    EXPECT_EQ(container->layouts, layouts);
    content->Announce(1200, 801);
    EXPECT_GT(container->layouts, layouts);
}

TEST_F(ScrollContainerTest, ContentPositionIsClampedAtBothEnds)
{
    Make();
    content->Announce(1200, 500);
    content->MovedTo(5000, 0);
    // The last position is 1200 - 1000 = 200, so 5000 is cut to that. Negative values become 0,
    // also downwards, where the content fits and there is nothing to scroll.
    EXPECT_EQ(container->GetHPosition(), 200);
    content->MovedTo(-40, -10);
    EXPECT_EQ(container->GetHPosition(), 0);
    EXPECT_EQ(container->GetVPosition(), 0);
    content->MovedTo(120, 0);
    EXPECT_EQ(container->GetHPosition(), 120);
    // Nothing goes back to the content: it knows where it is.
    EXPECT_EQ(content->Count(wxEVENT_SETPOSITIONX), 0);

    container->SetPosition(150, 0);
    EXPECT_EQ(container->GetHPosition(), 150);
    // Without client data the event is ignored.
    wxCommandEvent bare(wxEVENT_SETPOSITION);
    // The client data is null here, so the handler has to test the pointer before reading two
    // numbers through it.
    container->GetEventHandler()->ProcessEvent(bare);
    EXPECT_EQ(container->GetHPosition(), 150);
}

TEST_F(ScrollContainerTest, HiddenVerticalScrollStaysHidden)
{
    Make();
    container->HideVerticalScroll();
    content->Announce(800, 3000);
    // 3000 is well above the 500 in view, so the size alone would show the bar. The wish to hide
    // it wins and also holds the position at 0.
    EXPECT_FALSE(VBar());
    content->MovedTo(0, 700);
    EXPECT_EQ(container->GetVPosition(), 0);
    container->ShowVerticalScroll();
    // One more than before on purpose: the same size would be ignored and the bar would stay
    // hidden, since allowing it again does not show it by itself in this test.
    content->Announce(800, 3001);
    EXPECT_TRUE(VBar());
}

TEST_F(ScrollContainerTest, StepRequestsMoveTheBarsByTheirPageStep)
{
    Make();
    content->Announce(800, 600);
    // Only the vertical bar is in play, as 800 fits into 1000. Its range is 600 - 500 = 100, which
    // is two steps of 50.
    container->SetPageSize(50);
    content->Ask(wxEVENT_BOTTOMPOSITION);
    EXPECT_EQ(container->GetVPosition(), 50);
    content->Ask(wxEVENT_BOTTOMPOSITION);
    EXPECT_EQ(container->GetVPosition(), 100);  // limited to 600 - 500
    content->Ask(wxEVENT_BOTTOMPOSITION);
    EXPECT_EQ(container->GetVPosition(), 100);
    content->Ask(wxEVENT_TOPPOSITION);
    EXPECT_EQ(container->GetVPosition(), 50);
    // The third request finds the bar at its end: the container still reports 100, but the bar has
    // not moved and relays nothing, so that value appears three times in all.
    const std::vector<int> expected = {50, 50, 100, 100, 100, 50, 50};
    std::vector<int> seen;
    for (const CReceived& r : content->received)
        if (r.type == wxEVENT_SETPOSITIONY)
            seen.push_back(r.value);
    // Each moving step arrives twice: from the container and relayed from the bar.
    EXPECT_EQ(seen, expected);
}

TEST_F(ScrollContainerTest, RelayedEventsAContentLeavesUnhandledDoNotComeBack)
{
    // This content skips what it receives, so each event climbs back to the container that sent
    // it. If the container passed it down again, the two would go on without end.
    Make(false);
    content->Announce(2000, 2000);
    container->SetPageSize(50);
    content->Ask(wxEVENT_RIGHTPOSITION);
    wxCommandEvent refresh(wxEVENT_REFRESHPANE);
    refresh.SetExtraLong(1);
    container->GetEventHandler()->AddPendingEvent(refresh);
    RunFor(500);
    // Two is the normal count for a step that moves, one from the container and one relayed by the
    // bar. A higher number would mean events going round.
    EXPECT_EQ(content->Count(wxEVENT_SETPOSITIONX), 2);
    EXPECT_EQ(content->Count(wxEVENT_REFRESHPANE), 1);
    EXPECT_EQ(container->GetHPosition(), 50);
}

TEST_F(ScrollContainerTest, BarsRelayUserPositionsToTheContent)
{
    Make();
    content->Announce(1000, 2000);
    wxWindow* bar = container->GetVerticalBar();
    const wxSize size = bar->GetSize();
    // 5 pixels from the lower end is inside the end arrow, whatever length the layout gave the
    // bar, so this is one line step of 5.
    QuickClick(bar, size.x / 2, size.y - 5);
    RunFor(100);
    EXPECT_EQ(container->GetVPosition(), 5);
    // A step made by the user arrives once, through the bar's relay alone. The second event
    // belongs to steps the container is asked for.
    ASSERT_EQ(content->Count(wxEVENT_SETPOSITIONY), 1);
    EXPECT_EQ(content->received.back().value, 5);
}

namespace
{
// Stands for an OpenGL canvas: a window joined to CMasterWindow that is no
// CWindowMain.
class CFakeCanvas : public wxWindow, public CMasterWindow
{
public:
    // Connects just the horizontal position event, the one its test needs. The three empty
    // overrides fill in what CMasterWindow asks for.
    explicit CFakeCanvas(wxWindow* parent) : wxWindow(parent, wxID_ANY)
    {
        Connect(wxEVENT_SETPOSITIONX, wxCommandEventHandler(CFakeCanvas::OnPosition));
    }
    void OnIdleProcess() override {}
    void UpdateScreenRatio() override {}
    void Resize() override {}
    void OnPosition(wxCommandEvent& event) { positions.push_back(event.GetInt()); }
    std::vector<int> positions;
};
}

TEST(ScrollContainerCanvas, CanvasContentGetsThePositions)
{
    wxFrame* frame = MakeFrame(400, 300);
    auto* canvas = new CFakeCanvas(frame);
    auto* container = new CScrollbarWnd::CScrollbarWndGL(frame, canvas, wxID_ANY, "ScrollbarCanvas");
    container->SetSize(0, 0, 400, 300);
    RunFor(100);
    // The canvas has moved from the frame into the container's inner window, so the events below
    // are posted to its parent, the same way a real content sends them.
    EXPECT_EQ(canvas->GetParent(), container->GetWindowManager());

    wxCommandEvent size(wxEVENT_SETCONTROLSIZE);
    // 900 wide in a view of 400, so the horizontal bar is needed, with a range that leaves room
    // for the step of 100. The height of 300 fits.
    size.SetClientData(new int[3]{900, 300, 0});
    canvas->GetParent()->GetEventHandler()->AddPendingEvent(size);
    RunFor(100);
    ASSERT_TRUE(container->GetHorizontalBar()->IsShown());
    container->SetPageSize(100);
    wxCommandEvent right(wxEVENT_RIGHTPOSITION);
    canvas->GetParent()->GetEventHandler()->AddPendingEvent(right);
    RunFor(150);
    EXPECT_EQ(container->GetHPosition(), 100);
    // Twice the same position, just as for a CWindowMain content: once from the container and once
    // relayed by the bar.
    EXPECT_EQ(canvas->positions, (std::vector<int>{100, 100}));
    // There is no fixture here to clean up, so the test destroys its own frame and lets the loop
    // run so that the deletion takes place.
    frame->Destroy();
    RunFor(50);
}
