// Docking layout manager and separation bar: first layout, growth, fixed
// panes, dragging with its limits, collapse and restore of a side panel,
// hiding and showing, and the refresh chain.
#include "libWindow/WindowManager.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/ToolbarTestUtil.h"
#include "theme/MainThemeInit.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// Pane window that lets a test set the width it asks for and count the calls that reach it. It
// never sizes itself, so its rectangle after a layout shows what the manager did.
class CBox : public CWindowMain
{
public:
    explicit CBox(wxWindow* parent) : CWindowMain("box", parent, wxID_ANY)
    {
        // Command events climb to the parent windows until a handler takes them. OnRefreshPane
        // does not call Skip(), so a refresh that arrives here is recorded once and goes no
        // further.
        Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CBox::OnRefreshPane));
    }
    void UpdateScreenRatio() override { ++ratioUpdates; }
    // The manager takes this into account for the first width of a right pane. The default of 0
    // leaves the plain quarter of the width in force, so a test that wants another width must set
    // leastWidth before the first Size().
    int GetLeastWidth() override { return leastWidth; }
    int leastWidth = 0;
    void OnRefreshPane(wxCommandEvent& event) { refreshes.emplace_back(event.GetId(), event.GetExtraLong()); }
    std::vector<std::pair<int, long>> refreshes;
    int ratioUpdates = 0;
};

// Counts layouts by overriding the virtual Resize(), so layouts the manager starts itself, for
// example while handling a show-pane event, are counted along with those caused by a new size.
// Tests zero the counter after their first Size(), which lays out too.
class CCountingManager : public CWindowManager
{
public:
    CCountingManager(wxWindow* parent, const CThemeSplitter& theme) : CWindowManager(parent, wxID_ANY, theme) {}
    void Resize() override
    {
        ++resizes;
        CWindowManager::Resize();
    }
    int resizes = 0;
};

// The numbers in the tests rest on the bar size of 4: a bar reaches 2 pixels to each side of its
// position, so position 598 gives the rectangle from 596 to 600. The two colours lie far apart so
// that the gradient test can tell the ends of a bar from each other.
CThemeSplitter SplitterTheme()
{
    CThemeSplitter theme;
    theme.themeSeparationBar.size = 4;
    theme.themeSeparationBar.firstColor = wxColour(250, 250, 0);
    theme.themeSeparationBar.secondColor = wxColour(0, 0, 250);
    return theme;
}

// Builds a manager inside a frame that is larger than the sizes the tests give it, the largest
// being 900 x 600. The windows made with new are children in the wxWidgets window tree and are
// deleted with their parent, so nothing here deletes them.
class ManagerTest : public FrameTest
{
protected:
    ManagerTest() : FrameTest(wxSize(1000, 700)) {}
    void SetUp() override
    {
        FrameTest::SetUp();
        manager = new CCountingManager(frame, SplitterTheme());
    }
    // With the defaults the pane can be dragged and gets a separation bar, and size 0 leaves its
    // first size to the manager. The box starts as a child of the frame. Panes are not placed
    // until a layout runs, so call Size() before reading rectangles.
    CBox* Add(int position, bool fixed = false, int size = 0, int id = -1, bool fullHeight = false)
    {
        auto* box = new CBox(frame);
        manager->AddWindow(box, position, fixed, size, wxRect(), id, false, fullHeight);
        return box;
    }
    // Runs the event loop for a moment after the size change, so that the events it causes are
    // handled before the test reads any rectangle.
    void Size(int width, int height)
    {
        manager->SetSize(0, 0, width, height);
        RunFor(30);
    }
    // Dereferences the found pane without a check, so ask only for positions where a pane was
    // added. The result itself is null for a fixed pane, which has no bar.
    CWindowManagerBar* Bar(int position) { return manager->FindPane(position)->separationBar; }
    CCountingManager* manager = nullptr;
};
}

TEST_F(ManagerTest, RightPaneFirstLayoutAndGrowth)
{
    CBox* central = Add(Pos_Central);
    CBox* right = Add(Pos_Right, false, 0, 5);
    Size(800, 600);
    // Size 0 gives a quarter of the width: 800 / 4 = 200, so the pane starts at 600. The bar takes
    // the 4 pixels before it, 596 to 600, and the central pane gets the 596 that remain.
    EXPECT_EQ(manager->GetPaneRect(Pos_Right), wxRect(600, 0, 200, 600));
    EXPECT_EQ(Bar(Pos_Right)->rect, wxRect(596, 0, 4, 600));
    EXPECT_EQ(Bar(Pos_Right)->position, 598);
    EXPECT_EQ(Bar(Pos_Right)->id, CWindowManager::kFirstBarId + 1);
    EXPECT_FALSE(Bar(Pos_Right)->horizontal);
    EXPECT_EQ(manager->GetPaneRect(Pos_Central), wxRect(0, 0, 596, 600));
    // The windows themselves are where the layout says.
    EXPECT_EQ(right->GetRect(), wxRect(600, 0, 200, 600));
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 596, 600));
    EXPECT_EQ(Bar(Pos_Right)->bar->GetRect(), wxRect(596, 0, 4, 600));

    Size(900, 600);
    // The added 100 pixels go to the central pane. The right pane keeps its 200 and moves with the
    // edge, and the bar position moves by the same amount, from 598 to 698.
    EXPECT_EQ(right->GetRect(), wxRect(700, 0, 200, 600));
    EXPECT_EQ(Bar(Pos_Right)->bar->GetRect(), wxRect(696, 0, 4, 600));
    EXPECT_EQ(Bar(Pos_Right)->position, 698);
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 696, 600));
}

// The right pane starts at a quarter of the width, or wider when its
// labels need it (larger text, a scaled screen), but at most at half.
TEST_F(ManagerTest, RightPaneStartsWideEnoughForItsLabels)
{
    struct Case
    {
        int least, width;
    };
    // A quarter of 800 is 200 and half is 400. A wish of 150 is below the quarter and changes
    // nothing, 330 lies between the two and is taken as it is, and 700 is cut to 400.
    for (const Case& c : {Case{0, 200}, Case{150, 200}, Case{330, 330}, Case{700, 400}})
    {
        // The width is chosen at the first layout, so each case needs a new manager. The member
        // has to be replaced as well, because Add() and Size() work through it.
        manager->Destroy();
        manager = new CCountingManager(frame, SplitterTheme());
        Add(Pos_Central);
        Add(Pos_Right)->leastWidth = c.least;
        Size(800, 600);
        EXPECT_EQ(manager->GetPaneRect(Pos_Right), wxRect(800 - c.width, 0, c.width, 600)) << c.least;
    }
}

TEST_F(ManagerTest, FixedBottomPaneHasNoBar)
{
    CBox* central = Add(Pos_Central);
    CBox* bottom = Add(Pos_Bottom, true, 20);
    Size(800, 600);
    // The given size of 20 is used as it stands: 600 - 20 = 580. Without a bar the central pane
    // reaches right down to the fixed pane and loses no 4 pixels in between.
    EXPECT_EQ(bottom->GetRect(), wxRect(0, 580, 800, 20));
    EXPECT_EQ(Bar(Pos_Bottom), nullptr);
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 800, 580));
}

TEST_F(ManagerTest, AllFourSidesAroundTheCentre)
{
    CBox* central = Add(Pos_Central);
    CBox* top = Add(Pos_Top);
    CBox* bottom = Add(Pos_Bottom);
    CBox* left = Add(Pos_Left);
    CBox* right = Add(Pos_Right);
    Size(800, 600);
    // Top and bottom share their quarter with the bar: 600 / 4 = 150, less 4 for the bar, leaves
    // 146. Left and right keep their whole quarter of 200 and the bar comes on top of it, so the
    // two directions do not give matching numbers.
    EXPECT_EQ(top->GetRect(), wxRect(0, 0, 800, 146));
    EXPECT_EQ(Bar(Pos_Top)->rect, wxRect(0, 146, 800, 4));
    EXPECT_EQ(bottom->GetRect(), wxRect(0, 454, 800, 146));
    EXPECT_EQ(Bar(Pos_Bottom)->rect, wxRect(0, 450, 800, 4));
    // Top and bottom span the whole width, and the left and right panes fit between their bars:
    // from 150 to 450, so 300 high.
    EXPECT_EQ(left->GetRect(), wxRect(0, 150, 200, 300));
    EXPECT_EQ(Bar(Pos_Left)->rect, wxRect(200, 150, 4, 300));
    EXPECT_EQ(right->GetRect(), wxRect(600, 150, 200, 300));
    // What the four sides leave: across from 204 to 596, which is 392, and down from 150 to 450,
    // which is 300.
    EXPECT_EQ(central->GetRect(), wxRect(204, 150, 392, 300));
}

TEST_F(ManagerTest, BottomBarStartsAtItsPanesX)
{
    Add(Pos_Central);
    // The last argument makes the left pane run the full height. The bottom pane must then give
    // way to it, the reverse of the layout with four plain sides.
    CBox* left = Add(Pos_Left, false, 0, -1, true);
    CBox* bottom = Add(Pos_Bottom);
    Size(800, 600);
    EXPECT_EQ(left->GetRect(), wxRect(0, 0, 200, 600));
    // The bottom pane and its bar both start at 204, after the left pane's 200 and its bar's 4,
    // and are 800 - 204 = 596 wide. A bar drawn from x = 0 would cut across the left pane.
    EXPECT_EQ(bottom->GetRect(), wxRect(204, 454, 596, 146));
    EXPECT_EQ(Bar(Pos_Bottom)->bar->GetRect(), wxRect(204, 450, 596, 4));
    EXPECT_EQ(manager->GetPaneRect(Pos_Central), wxRect(204, 0, 596, 450));
}

TEST_F(ManagerTest, DraggingTheRightBarStopsAtItsLimit)
{
    CBox* central = Add(Pos_Central);
    CBox* right = Add(Pos_Right);
    Size(800, 600);
    CSeparationBar* bar = Bar(Pos_Right)->bar;
    // The press is given in the bar's own coordinates: x = 2 in a bar at 596 is 598 in the
    // manager, the bar's position. The moves that follow are given in the manager's coordinates.
    MouseDownAt(bar, 2, 300);
    EXPECT_TRUE(manager->IsMoving());
    EXPECT_TRUE(bar->IsMouseDown());
    MouseMoveTo(manager, 400, 300);
    EXPECT_EQ(Bar(Pos_Right)->position, 400);
    // Asks for 50, which is past the limit, so the position stops at 100 and does not follow the
    // mouse. The release at the same point must not undo that.
    MouseMoveTo(manager, 50, 300);
    EXPECT_EQ(Bar(Pos_Right)->position, 100) << "100 pixels from the central pane's left edge";
    MouseUpAt(manager, 50, 300);
    EXPECT_FALSE(manager->IsMoving());
    EXPECT_FALSE(bar->IsMouseDown());
    // The final layout comes from the limited position of 100: the bar covers 98 to 102, the right
    // pane takes 102 to 800, which is 698, and the central pane keeps 98.
    EXPECT_EQ(bar->GetRect(), wxRect(98, 0, 4, 600));
    EXPECT_EQ(right->GetRect(), wxRect(102, 0, 698, 600));
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 98, 600));
}

TEST_F(ManagerTest, DragInASmallManagerNeverEmptiesAPane)
{
    struct Case
    {
        int position;
        wxSize size;
        wxPoint drag;
    };
    // 101 pixels is barely more than the 100 that a drag normally keeps free, so the limits of the
    // two panes cannot both hold here. Each side is tried, with a drag that passes close to or
    // beyond the place its bar can take.
    const Case cases[] = {{Pos_Right, wxSize(101, 300), wxPoint(60, 150)},
                          {Pos_Bottom, wxSize(300, 101), wxPoint(150, 30)},
                          {Pos_Left, wxSize(101, 300), wxPoint(5, 150)},
                          {Pos_Top, wxSize(300, 101), wxPoint(150, 5)}};
    for (const Case& c : cases)
    {
        manager->Destroy();
        manager = new CCountingManager(frame, SplitterTheme());
        CBox* central = Add(Pos_Central);
        CBox* side = Add(c.position);
        Size(c.size.x, c.size.y);
        CSeparationBar* bar = Bar(c.position)->bar;
        MouseDownAt(bar, 1, 1);
        MouseMoveTo(manager, c.drag.x, c.drag.y);
        MouseMoveTo(manager, c.drag.x + 1, c.drag.y + 1);
        MouseUpAt(manager, c.drag.x + 1, c.drag.y + 1);
        // Both panes are checked, because a limit that protects one of them could push the other
        // to zero or to a negative size.
        for (CBox* box : {central, side})
        {
            EXPECT_GE(box->GetSize().x, 1) << "position " << c.position;
            EXPECT_GE(box->GetSize().y, 1) << "position " << c.position;
        }
    }
}

TEST_F(ManagerTest, PanelCollapsesToItsToolbarAndComesBackShiftedByTheGrowth)
{
    CBox* central = Add(Pos_Central);
    auto* content = new CBox(frame);
    CPanelWithClickToolbar* panel =
        manager->AddPanel(content, Pos_Right, false, 0, wxRect(), "Files", "files", true, 9, true, false);
    Size(800, 600);
    EXPECT_EQ(panel->GetRect(), wxRect(600, 0, 200, 600));
    EXPECT_TRUE(manager->IsPanelOpen(Pos_Right));

    CThemeToolbar clickTheme;
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetClickToolbarTheme(&clickTheme);
    // Taken from the theme rather than written as a number, so the test still holds when the
    // toolbar's size changes. The check for more than 0 keeps the comparisons below from passing
    // with a panel that has vanished.
    const int thickness = clickTheme.themeButton.tailleY;
    ASSERT_GT(thickness, 0);

    // The form the viewers call: by position alone, laid out again.
    manager->ClosePaneWindow(Pos_Right);
    RunFor(50);
    EXPECT_FALSE(manager->IsPanelOpen(Pos_Right));
    EXPECT_EQ(panel->GetRect(), wxRect(800 - thickness, 0, thickness, 600));
    EXPECT_FALSE(Bar(Pos_Right)->bar->IsShown());
    // The hidden bar takes up no room: the central pane reaches the collapsed panel, with nothing
    // taken off for the bar's 4 pixels.
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 800 - thickness, 600));

    // Growing while the panel is collapsed is the hard case. The strip follows the edge now, and
    // the remembered open place must move as well: the panel was at 600 and reopens at 700 with
    // its old width of 200, its bar at 696.
    Size(900, 600);
    EXPECT_EQ(panel->GetRect(), wxRect(900 - thickness, 0, thickness, 600));

    manager->OpenPaneWindow(Pos_Right);
    RunFor(50);
    EXPECT_TRUE(manager->IsPanelOpen(Pos_Right));
    EXPECT_EQ(panel->GetRect(), wxRect(700, 0, 200, 600));
    EXPECT_TRUE(Bar(Pos_Right)->bar->IsShown());
    EXPECT_EQ(Bar(Pos_Right)->bar->GetRect(), wxRect(696, 0, 4, 600));
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 696, 600));
}

TEST_F(ManagerTest, ShowPaneForNoPaneStillLaysOutWhenAsked)
{
    Add(Pos_Central);
    Add(Pos_Right, false, 0, 5);
    Size(800, 600);
    const wxRect before = manager->GetPaneRect(Pos_Right);
    struct Case
    {
        long relayout;
        int resizes;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}})
    {
        manager->resizes = 0;
        wxCommandEvent event(wxEVENT_SHOWPANE);
        // No pane has this id: the right pane was added with 5 and the central one with -1. The
        // layout request travels separately in the extra long, so it is obeyed although there is
        // nothing to show or hide.
        event.SetId(77);
        event.SetInt(0);
        event.SetExtraLong(c.relayout);
        // ProcessEvent runs the handler before it returns, so the counter can be read straight
        // away without running the event loop.
        manager->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(manager->resizes, c.resizes);
        EXPECT_EQ(manager->GetPaneRect(Pos_Right), before);
    }
}

TEST_F(ManagerTest, HideAndShowPanes)
{
    CBox* central = Add(Pos_Central);
    CBox* right = Add(Pos_Right);
    Size(800, 600);
    // Drops the layouts from the first sizing, so that the counts below belong to the hide and
    // show calls alone.
    manager->resizes = 0;
    manager->HidePaneWindow(Pos_Left, true);
    EXPECT_EQ(manager->resizes, 0) << "no pane there";
    manager->HidePaneWindow(Pos_Right, true);
    EXPECT_EQ(manager->resizes, 1);
    EXPECT_FALSE(manager->IsPaneShown(Pos_Right));
    EXPECT_FALSE(right->IsShown());
    EXPECT_FALSE(Bar(Pos_Right)->bar->IsShown());
    // Both the pane's 200 and the bar's 4 go to the central pane while the right pane is hidden.
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 800, 600));
    manager->HidePaneWindow(Pos_Right);
    EXPECT_EQ(manager->resizes, 1) << "already hidden";

    manager->ShowPaneWindow(Pos_Right);
    EXPECT_EQ(manager->resizes, 2) << "shown and laid out again";
    EXPECT_TRUE(manager->IsPaneShown(Pos_Right));
    EXPECT_TRUE(Bar(Pos_Right)->bar->IsShown());
    // The pane comes back at its former width, so hiding must not overwrite the remembered bar
    // position.
    EXPECT_EQ(right->GetRect(), wxRect(600, 0, 200, 600));
    EXPECT_EQ(central->GetRect(), wxRect(0, 0, 596, 600));
}

TEST_F(ManagerTest, WithoutCentralPaneOnlySidesAreLaidOut)
{
    CBox* left = Add(Pos_Left);
    CBox* right = Add(Pos_Right);
    Size(800, 600);
    // The sides get the same quarter as with a central pane. The space between them stays empty,
    // and the missing pane reports an empty rectangle instead of failing.
    EXPECT_EQ(left->GetRect(), wxRect(0, 0, 200, 600));
    EXPECT_EQ(right->GetRect(), wxRect(600, 0, 200, 600));
    EXPECT_EQ(manager->GetPaneRect(Pos_Central), wxRect(0, 0, 0, 0));
}

TEST_F(ManagerTest, RefreshChainReachesThePanelContent)
{
    Add(Pos_Central);
    auto* content = new CBox(frame);
    CPanelWithClickToolbar* panel =
        manager->AddPanel(content, Pos_Left, false, 0, wxRect(), "Files", "files", true, 12, true, false);
    Size(800, 600);
    // The title bar's refresh button, clicked for real.
    CTitleBar* bar = panel->GetPaneWindow()->GetTitleBar();
    const CButtonRect& refresh = bar->GetRefreshRect();
    // The button's place is read from the title bar after the layout, and its middle is clicked,
    // since the edges of a button do not count as part of it.
    ClickAt(bar, (refresh.left + refresh.right) / 2, (refresh.top + refresh.bottom) / 2);
    RunFor(100);
    // One entry proves that the content gets the refresh exactly once. It arrives with id 0 and
    // extra long 1, so the panel's id 12 is not passed down to the content.
    EXPECT_EQ(content->refreshes, (std::vector<std::pair<int, long>>{{0, 1}}));
}

TEST_F(ManagerTest, ScreenRatioReachesEveryWindow)
{
    CBox* central = Add(Pos_Central);
    CBox* right = Add(Pos_Right);
    manager->UpdateScreenRatio();
    EXPECT_EQ(central->ratioUpdates, 1);
    EXPECT_EQ(right->ratioUpdates, 1);
}

namespace
{
// Plays the manager's part for a separation bar. StartMove() answers with accept, so a test can
// refuse a drag, and the three counters show what the bar reported.
struct CMoveRecorder : IMoveWindow
{
    void MoveWindow(CSeparationBar*) override { ++moves; }
    bool StartMove() override
    {
        ++starts;
        return accept;
    }
    void EndMove() override { ++ends; }
    bool accept = true;
    int moves = 0, starts = 0, ends = 0;
};

// Tests the bar without a manager. The bar calls the recorder from its mouse handlers, so the
// recorder is a member that lives on after the test body. The bar is 6 wide here, and the x values
// 2 and 3 lie inside it.
class SeparationBarTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        bar = new CSeparationBar(&recorder, frame, wxID_ANY, SplitterTheme().themeSeparationBar);
        bar->SetSize(100, 0, 6, 300);
        RunFor(30);
    }
    CSeparationBar* bar = nullptr;
    CMoveRecorder recorder;
};
}

TEST_F(SeparationBarTest, ReleaseWithoutPressStillEndsAMove)
{
    SendMouse(bar, wxEVT_LEFT_UP, 2, 10);
    // An EndMove() can arrive without a StartMove() before it, so whoever implements IMoveWindow
    // must cope with an end that has no drag.
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_EQ(recorder.moves, 0);
}

TEST_F(SeparationBarTest, RefusedStartNeitherCapturesNorReports)
{
    recorder.accept = false;
    SendMouse(bar, wxEVT_LEFT_DOWN, 2, 10);
    EXPECT_EQ(recorder.starts, 1);
    // After a refusal the bar must look as if it had never been pressed. If it had kept the
    // capture, it would go on taking the mouse away from the other windows.
    EXPECT_FALSE(bar->IsMouseDown());
    EXPECT_FALSE(bar->HasCapture());
    SendMouse(bar, wxEVT_MOTION, 3, 20);
    EXPECT_EQ(recorder.moves, 0);
}

TEST_F(SeparationBarTest, LostCaptureEndsTheDrag)
{
    MouseDownAt(bar, 2, 10);
    ASSERT_TRUE(bar->IsMouseDown());
    EXPECT_TRUE(bar->HasCapture());
    MouseMoveTo(bar, 3, 40);
    EXPECT_GE(recorder.moves, 1);
    // Sent by hand to act out the system taking the capture away in the middle of a drag. The bar
    // must end the move itself, since the release may then never reach it.
    wxMouseCaptureLostEvent lost(bar->GetId());
    bar->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(bar->IsMouseDown());
    EXPECT_EQ(recorder.ends, 1);
    const int moves = recorder.moves;
    SendMouse(bar, wxEVT_MOTION, 3, 60);
    EXPECT_EQ(recorder.moves, moves);
    // The real button is still down and must be let go, or the next test would start with it
    // pressed. This comes after the check on ends, because a release without a press reports an
    // end as well.
    wxUIActionSimulator().MouseUp();
    RunFor(50);
    // The lost event was made up, so the capture may still be held. wxWidgets asserts when a
    // window is destroyed while it holds the capture.
    if (bar->HasCapture())
        bar->ReleaseMouse();
}

TEST_F(SeparationBarTest, PaintsItsGradientAcrossTheBar)
{
    auto* horizontal = new CSeparationBar(&recorder, frame, wxID_ANY, SplitterTheme().themeSeparationBar);
    // Turns the gradient to run from top to bottom, so the first and last of the 20 rows show its
    // two ends. The column at 150 is far from the sides.
    horizontal->SetHorizontal(true);
    horizontal->SetSize(0, 200, 300, 20);
    RunFor(50);
    const wxImage shot = CaptureWindow(horizontal);
    ASSERT_TRUE(shot.IsOk());
    // wxDOWN: the initial colour (second) at the top, the destination (first) at the bottom.
    EXPECT_TRUE(Near(PixelAt(shot, 150, 0), wxColour(0, 0, 250), 20)) << PixelAt(shot, 150, 0).GetAsString();
    EXPECT_TRUE(Near(PixelAt(shot, 150, 19), wxColour(250, 250, 0), 20)) << PixelAt(shot, 150, 19).GetAsString();
}

namespace
{
// Stands for an OpenGL canvas: another wxWindow joined to CMasterWindow.
class CCanvasLike : public wxWindow, public CMasterWindow
{
public:
    explicit CCanvasLike(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    void OnIdleProcess() override {}
    void UpdateScreenRatio() override { ++ratioUpdates; }
    void Resize() override {}
    int ratioUpdates = 0;
};
}

TEST_F(ManagerTest, CanvasWindowsArePlacedLikeAnyOther)
{
    auto* canvas = new CCanvasLike(frame);
    // Canvases come in through a call of their own because they are not CWindowMain. From there on
    // they must get the same treatment: new parent, placing, screen ratio and hiding.
    manager->AddOpenGLWindow(canvas, Pos_Central, false, 0, wxRect(), 4, false, false);
    CBox* left = Add(Pos_Left);
    Size(800, 600);
    EXPECT_EQ(canvas->GetParent(), manager);
    // The left pane takes 200 and its bar 4, so the canvas starts at 204 and gets 800 - 204 = 596.
    EXPECT_EQ(canvas->GetRect(), wxRect(204, 0, 596, 600));
    EXPECT_EQ(left->GetRect(), wxRect(0, 0, 200, 600));
    manager->UpdateScreenRatio();
    EXPECT_EQ(canvas->ratioUpdates, 1);
    manager->HidePaneWindow(Pos_Central, true);
    EXPECT_FALSE(canvas->IsShown());
}
