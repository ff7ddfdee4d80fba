// Base windows: stored size, window registry, worker thread and its end
// event, stopping all background work, idle repaint, drawing helpers.
#include "libWindow/WindowMain.h"
#include "tests/guiharness/GuiTest.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// A window whose worker runs until told to stop: by the test, by the
// window's stop request or by the stop flag, as chosen.
class CWorkWindow : public CWindowMain
{
public:
    CWorkWindow(wxWindow* parent, wxWindowID id) : CWindowMain("work", parent, id) { processEnabled = true; }
    // Its body reads its own members: it joins before they go.
    ~CWorkWindow() override { StopAndJoinThread(); }

    void UpdateScreenRatio() override {}
    void Resize() override
    {
        ++resizes;
        CWindowMain::Resize();
    }
    // Runs on the worker thread. It counts itself in before the loop, so a test that waits for
    // bodies to reach 1 knows the worker is running, and it sets bodyExited as its last act. What
    // it shares with the test's thread is atomic.
    void ProcessIdle() override
    {
        ++bodies;
        // Looks at the three ways out about every 2 ms. With release false and both honour flags
        // false, nothing but a later release ends the body, and a join would wait for as long.
        while (!release)
        {
            if (honourStopRequest && IsProcessStopped())
                break;
            if (honourStopFlag && IsStopProcess())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        bodyExited = true;
    }

    // True from the start, so a worker that a test starts without further setup passes the loop
    // and ends at once. Tests that need a busy worker set it to false before StartThread.
    std::atomic<bool> release{true};
    std::atomic<bool> honourStopRequest{true};
    std::atomic<bool> honourStopFlag{false};
    std::atomic<int> bodies{0};
    std::atomic<bool> bodyExited{false};
    // A plain int will do, since the worker body does not touch it; Resize is called on the thread
    // that handles the window's events.
    int resizes = 0;
    bool GetNeedToRefresh() const { return needToRefresh; }
};

// A worker body that keeps to what outlives the window's own part (the
// base class and the test's flags), so that the join the base class does
// on destruction can be seen without touching a part already gone.
std::atomic<bool> plainBodyRunning{false};
std::atomic<bool> plainBodyExited{false};

// Unlike CWorkWindow it has no destructor that joins, so stopping and joining the worker is left
// to the base class. Its body has no release flag either: a stop request is its one way out.
class CPlainBodyWindow : public CWindowMain
{
public:
    explicit CPlainBodyWindow(wxWindow* parent) : CWindowMain("plain", parent, wxID_ANY) { processEnabled = true; }
    void UpdateScreenRatio() override {}
    // The base class's own test, called as such: a virtual call would read
    // the object's type while its destruction changes it.
    void ProcessIdle() override
    {
        CMasterWindow* base = this;
        plainBodyRunning = true;
        while (!base->CMasterWindow::IsProcessStopped())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        plainBodyExited = true;
    }
};

// The stop flag is static, shared by all windows, and some tests leave it set on purpose. It is
// cleared on both sides of each test so that no test starts with workers forbidden by the one
// before.
class BaseWindowTest : public FrameTest
{
protected:
    BaseWindowTest() : FrameTest(wxSize(400, 300)) {}
    void SetUp() override
    {
        FrameTest::SetUp();
        CMasterWindow::SetStopProcess(false);
    }
    void TearDown() override
    {
        // The frame's own tear-down comes first, so the flag is cleared after whatever that does.
        FrameTest::TearDown();
        CMasterWindow::SetStopProcess(false);
    }
};

// Hands the window a size event without resizing it, so the handler gets exactly the width and
// height of the case. ProcessEvent returns after the handlers have run, so the caller can check
// the result at once.
void SendSize(CWindowMain* window, int width, int height)
{
    wxSizeEvent event(wxSize(width, height), window->GetId());
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
}
}

// One side above 20 is enough: 21x1 and 20x500 are stored, while 20x20 and 5x3 leave the old size
// in place and do not reach Resize.
TEST_F(BaseWindowTest, StoresSizesUnlessBothSidesAreAtMostTwenty)
{
    struct Case
    {
        int width, height;
        bool stored;
    };
    const Case cases[] = {{20, 20, false}, {5, 3, false}, {21, 1, true}, {20, 500, true}, {640, 480, true}};
    for (const Case& c : cases)
    {
        auto* window = new CWorkWindow(frame, wxID_ANY);
        // 7 and 9 occur in none of the cases, so finding them afterwards proves that the event
        // changed nothing.
        window->SetWindowWidth(7);
        window->SetWindowHeight(9);
        SendSize(window, c.width, c.height);
        if (c.stored)
        {
            EXPECT_EQ(window->GetWindowWidth(), c.width) << c.width << "x" << c.height;
            EXPECT_EQ(window->GetWindowHeight(), c.height) << c.width << "x" << c.height;
            EXPECT_EQ(window->resizes, 1);
            EXPECT_EQ(window->GetWindowRect(), wxRect(0, 0, c.width, c.height));
        }
        else
        {
            EXPECT_EQ(window->GetWindowWidth(), 7) << c.width << "x" << c.height;
            EXPECT_EQ(window->GetWindowHeight(), 9);
            EXPECT_EQ(window->resizes, 0);
        }
        window->Destroy();
    }
}

TEST_F(BaseWindowTest, RealResizeStoresSizeAndRepaintsOnceOnIdle)
{
    auto* window = new CWorkWindow(frame, wxID_ANY);
    window->SetSize(0, 0, 200, 100);
    // The size and idle events arrive through the event loop, which has to run before the results
    // can be read.
    RunFor(50);
    EXPECT_EQ(window->GetWindowWidth(), 200);
    EXPECT_EQ(window->GetWindowHeight(), 100);
    // The idle event after the size change did the repaint.
    EXPECT_FALSE(window->GetNeedToRefresh());

    wxCommandEvent refresh(wxEVENT_REFRESH);
    // Handled directly, with no loop running in between, so the flag can be seen set before the
    // next idle event clears it.
    window->GetEventHandler()->ProcessEvent(refresh);
    EXPECT_TRUE(window->GetNeedToRefresh());
    RunFor(50);
    EXPECT_FALSE(window->GetNeedToRefresh());

    // The real size change has already counted some resizes, so the check is for one more than
    // before and not for a fixed number.
    const int before = window->resizes;
    wxCommandEvent showPane(wxEVENT_SHOWPANE);
    window->GetEventHandler()->ProcessEvent(showPane);
    EXPECT_EQ(window->resizes, before + 1);
}

// A window's index is its place in the registry and has to stay valid while others go. With a, b
// and c at i, i+1 and i+2, deleting b leaves null at i+1 and the length as it was; d is then added
// at the end, at index length.
TEST_F(BaseWindowTest, DestroyingAWindowClearsOnlyItsSlot)
{
    auto* a = new CWorkWindow(frame, wxID_ANY);
    auto* b = new CWorkWindow(frame, wxID_ANY);
    auto* c = new CWorkWindow(frame, wxID_ANY);
    const auto& list = CMasterWindow::GetWindowList();
    const size_t length = list.size();
    const int ia = a->GetWindowIndex(), ib = b->GetWindowIndex(), ic = c->GetWindowIndex();
    EXPECT_EQ(ib, ia + 1);
    EXPECT_EQ(ic, ib + 1);
    // The registry holds CMasterWindow pointers, so the windows are compared as that type.
    EXPECT_EQ(list[ib], static_cast<CMasterWindow*>(b));
    delete b;
    EXPECT_EQ(list.size(), length);
    EXPECT_EQ(list[ib], nullptr);
    EXPECT_EQ(list[ia], static_cast<CMasterWindow*>(a));
    EXPECT_EQ(list[ic], static_cast<CMasterWindow*>(c));
    // Slots are never reused.
    auto* d = new CWorkWindow(frame, wxID_ANY);
    EXPECT_EQ(d->GetWindowIndex(), static_cast<int>(length));
}

TEST_F(BaseWindowTest, WaitingMessageNamesTheWindowId)
{
    auto* window = new CWorkWindow(frame, 5);
    EXPECT_EQ(window->GetWaitingMessage(), "Window waiting : 5");
    EXPECT_EQ(window->GetWindowName(), "work");
    EXPECT_EQ(window->GetMasterName(), "work");
}

// With no worker started, the join must return at once and leave the window in the ended state,
// without running the body.
TEST_F(BaseWindowTest, JoinWithoutThreadOnlyMarksEnded)
{
    auto* window = new CWorkWindow(frame, wxID_ANY);
    window->JoinThread();
    EXPECT_TRUE(window->IsThreadEnded());
    EXPECT_EQ(window->bodies, 0);
}

// The worker is held in its loop across both StartThread calls, so the second meets a running
// thread and must start nothing; a count of 1 at the end shows this. The later start then works
// because the first worker has been joined.
TEST_F(BaseWindowTest, ThreadEndEventJoinsTheWorkerAndAllowsANewOne)
{
    auto* window = new CWorkWindow(frame, wxID_ANY);
    window->release = false;
    window->StartThread();
    window->StartThread();
    EXPECT_FALSE(window->IsThreadEnded());
    window->release = true;
    // Only the end event, dispatched on this thread, joins the worker.
    ASSERT_TRUE(RunUntil([&] { return window->IsThreadEnded(); }, 3000));
    EXPECT_EQ(window->bodies, 1);

    // release is still true, so this second body ends at once and brings the count to 2.
    window->StartThread();
    ASSERT_TRUE(RunUntil([&] { return window->IsThreadEnded(); }, 3000));
    EXPECT_EQ(window->bodies, 2);
}

// The constructor has set processEnabled, so the stop flag is what holds the start back here. The
// loop runs on after the flag is cleared to show that a refused start is not made up for later.
TEST_F(BaseWindowTest, NoThreadWithoutPermissionOrWhileStopping)
{
    auto* window = new CWorkWindow(frame, wxID_ANY);
    CMasterWindow::SetStopProcess(true);
    window->StartThread();
    EXPECT_TRUE(window->IsThreadEnded());
    CMasterWindow::SetStopProcess(false);
    RunFor(20);
    EXPECT_EQ(window->bodies, 0);
}

TEST_F(BaseWindowTest, ThreadEndEventReachesOnlyItsOwnWindow)
{
    auto* parent = new CWorkWindow(frame, wxID_ANY);
    auto* child = new CWorkWindow(parent, wxID_ANY);
    int parentSaw = 0;
    // The end event travels as wxEVT_TEXT with its own id. Command events climb to the parent
    // window unless a handler consumes them, so this counts those that the child let through. Skip
    // leaves the parent's own handling as it was.
    parent->Bind(wxEVT_TEXT, [&](wxCommandEvent& event) {
        if (event.GetId() == wxEVENT_ENDTHREAD)
            ++parentSaw;
        event.Skip();
    });
    child->StartThread();
    ASSERT_TRUE(RunUntil([&] { return child->IsThreadEnded(); }, 3000));
    // Gives an event that is late or passed on time to arrive before the count is checked.
    RunFor(30);
    EXPECT_EQ(parentSaw, 0);
    EXPECT_TRUE(parent->IsThreadEnded());
}

TEST_F(BaseWindowTest, DestroyingAWindowStopsAndJoinsItsRunningWorker)
{
    plainBodyRunning = false;
    plainBodyExited = false;
    auto* window = new CPlainBodyWindow(frame);
    window->StartThread();
    // The body must be inside its loop before the window is deleted; otherwise the test could pass
    // without a running worker to stop.
    ASSERT_TRUE(RunUntil([] { return plainBodyRunning.load(); }, 2000));
    EXPECT_FALSE(plainBodyExited);
    // Read as the window part goes: the base class must have waited.
    bool exitedAtDestruction = false;
    window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
        exitedAtDestruction = plainBodyExited;
        event.Skip();
    });
    delete window;
    EXPECT_TRUE(exitedAtDestruction);
    // Runs the loop once more after the deletion, so that anything still queued is handled within
    // this test.
    RunFor(30);
}

TEST_F(BaseWindowTest, PreferredSizeIsTheWantedSizeByDefault)
{
    auto* window = new CWorkWindow(frame, 30);
    window->SetSize(0, 0, 230, 120);
    EXPECT_EQ(window->GetPreferredWidth(), 230);
    EXPECT_EQ(window->GetPreferredHeight(), 120);
    window->Destroy();
}

// No window is registered as a process window, so the returned list is empty. The bounds allow a
// short wait of at least 100 ms but leave no room for one of the 500 ms sleeps between polls.
TEST_F(BaseWindowTest, StopAllProcessWithNoWorkReturnsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    // The grid's form: texts and window are not used.
    const wxArrayString still = CMasterWindow::StopAllProcess("title", "message", frame, 10);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(still.IsEmpty());
    EXPECT_GE(ms.count(), 100);
    EXPECT_LT(ms.count(), 450);
    // Whoever asked clears the flag.
    EXPECT_TRUE(CMasterWindow::IsStopProcess());
}

TEST_F(BaseWindowTest, StopAllProcessWaitsForWorkersThatHonourTheFlag)
{
    auto* window = new CWorkWindow(frame, 31);
    window->release = false;
    window->honourStopFlag = true;
    // StopAllProcess watches the windows in this list, so a busy window has to be added to be
    // waited for.
    CMasterWindow::AddProcessWindow(window);
    window->StartThread();
    ASSERT_TRUE(RunUntil([&] { return window->bodies == 1; }, 2000));
    const wxArrayString still = CMasterWindow::StopAllProcess(10);
    EXPECT_TRUE(still.IsEmpty());
    EXPECT_TRUE(window->IsThreadEnded());
    EXPECT_TRUE(CMasterWindow::IsStopProcess());
    CMasterWindow::SetStopProcess(false);
    // Deleting the window must also take it off the process list, which is checked next.
    delete window;
    EXPECT_TRUE(CMasterWindow::GetProcessWindowList().empty());
}

// The busy worker heeds neither the stop request nor the flag, so the call has to give up with 0
// polls as well as with 1. The other window is on the list too but never started a worker, so it
// must not be named.
TEST_F(BaseWindowTest, StopAllProcessThatGivesUpRestoresTheFlagAndNamesTheWindows)
{
    auto* busy = new CWorkWindow(frame, 41);
    auto* done = new CWorkWindow(frame, 42);
    busy->release = false;
    busy->honourStopRequest = false;
    CMasterWindow::AddProcessWindow(done);
    CMasterWindow::AddProcessWindow(busy);
    busy->StartThread();
    ASSERT_TRUE(RunUntil([&] { return busy->bodies == 1; }, 2000));

    for (int maxPolls : {0, 1})
    {
        const auto start = std::chrono::steady_clock::now();
        const wxArrayString still = CMasterWindow::StopAllProcess(maxPolls);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_EQ(still.GetCount(), 1u) << maxPolls;
        EXPECT_EQ(still[0], "Window waiting : 41");
        EXPECT_FALSE(CMasterWindow::IsStopProcess()) << "the flag was clear before the call";
        // One walk and at most one 500 ms sleep.
        EXPECT_LT(ms.count(), 1200) << maxPolls;
    }
    // A flag that was already set stays set.
    CMasterWindow::SetStopProcess(true);
    EXPECT_EQ(CMasterWindow::StopAllProcess(0).GetCount(), 1u);
    EXPECT_TRUE(CMasterWindow::IsStopProcess());
    CMasterWindow::SetStopProcess(false);

    // Must come before the delete: the destructor joins the worker, and this one ignores stop
    // requests, so with release still false the join would never return.
    busy->release = true;
    ASSERT_TRUE(RunUntil([&] { return busy->IsThreadEnded(); }, 3000));
    delete busy;
    delete done;
    EXPECT_TRUE(CMasterWindow::GetProcessWindowList().empty());
}

TEST_F(BaseWindowTest, FillRectAndDrawTexteDrawWithTheGivenColours)
{
    wxBitmap bitmap(120, 40, 24);
    wxMemoryDC dc(bitmap);
    CWindowMain::FillRect(&dc, wxRect(0, 0, 120, 40), wxColour(10, 200, 30));
    // Covers the right 20 columns of the first fill; the pixels checked at x 1 and x 110 lie on
    // either side of the edge.
    CWindowMain::FillRect(&dc, wxRect(100, 0, 20, 40), wxColour(250, 0, 0));
    CThemeFont font;
    font.colorFont = wxColour(0, 0, 255);
    font.fontSize = 12;
    // Measured with the same DC and font as the drawing, so the counting loop below covers the
    // text's box.
    const wxSize extent = CWindowMain::GetSizeTexte(&dc, "HHHH", font);
    EXPECT_GT(extent.GetWidth(), 10);
    EXPECT_GT(extent.GetHeight(), 5);
    CWindowMain::DrawTexte(&dc, "HHHH", 4, 4, font);
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_TRUE(Near(PixelAt(image, 1, 38), wxColour(10, 200, 30)));
    EXPECT_TRUE(Near(PixelAt(image, 110, 20), wxColour(250, 0, 0)));
    // The green ground has blue 30 and green 200 and fails both tests, while full text colour has
    // blue 255 and green 0 and passes. An edge pixel blended half and half, about blue 142 and
    // green 100, is left out, so a small minimum is asked for.
    int blue = 0;
    for (int y = 4; y < 4 + extent.GetHeight(); ++y)
        for (int x = 4; x < 4 + extent.GetWidth(); ++x)
            if (image.GetBlue(x, y) > 200 && image.GetGreen(x, y) < 100)
                ++blue;
    EXPECT_GT(blue, 10) << "text drawn in the font's colour";
}

// Known resource names give a usable image; an unknown one gives an image that is not OK, which
// callers can test for.
TEST(WindowHelpers, HandCursorAndBitmapResources)
{
    EXPECT_TRUE(CreateHandCursor().IsOk());
    const wxImage crop = LoadImageFromFile("IDB_CROP");
    EXPECT_TRUE(crop.IsOk());
    EXPECT_FALSE(LoadImageFromFile("IDB_NO_SUCH_BITMAP").IsOk());
}
