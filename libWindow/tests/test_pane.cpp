// Title bar, pane and collapsible side panel: button areas, clicks, layout,
// the refresh chain and the show-pane events.
#include "libWindow/PanelWithClickToolbar.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/ToolbarTestUtil.h"
#include "theme/MainThemeInit.h"

#include <gtest/gtest.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
struct CTitleRecorder : CTitleBarInterface
{
    void ClosePane() override { ++closes; }
    void RefreshPane() override { ++refreshes; }
    int closes = 0;
    int refreshes = 0;
};

// Plays the owner of a pane. The id it receives is the number the pane was built with, which is
// how an owner with several panes tells them apart.
struct CPaneRecorder : CPaneInterface
{
    void ClosePane(const int& id, const int& relayout) override { closes.emplace_back(id, relayout); }
    void RefreshPane(const int& id) override { refreshes.push_back(id); }
    std::vector<std::pair<int, int>> closes;
    std::vector<int> refreshes;
};

// Content that counts the refresh events reaching it (or lets them go
// up to its parents when told not to handle them).
class CContent : public CWindowMain
{
public:
    // The wanted sizes come back from GetWidth() and GetHeight(), and an open panel derives its
    // own wanted size from them. Without handleRefresh nothing is connected, so refresh events
    // pass through to the parents.
    CContent(wxWindow* parent, bool handleRefresh, int wantedWidth = 150, int wantedHeight = 90)
        : CWindowMain("content", parent, wxID_ANY), wantedWidth(wantedWidth), wantedHeight(wantedHeight)
    {
        if (handleRefresh)
            Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CContent::OnRefreshPane));
    }
    void UpdateScreenRatio() override {}
    int GetWidth() override { return wantedWidth; }
    int GetHeight() override { return wantedHeight; }
    void OnRefreshPane(wxCommandEvent& event) { refreshes.emplace_back(event.GetId(), event.GetExtraLong()); }
    std::vector<std::pair<int, long>> refreshes;
    int wantedWidth;
    int wantedHeight;
};

// Parent that records the show-pane and refresh-pane events of a panel.
class CEventParent : public CWindowMain
{
public:
    // Only the refresh event is connected here. Show-pane events arrive through the virtual
    // OnShowPane(), which this class overrides.
    explicit CEventParent(wxWindow* parent) : CWindowMain("parent", parent, wxID_ANY)
    {
        Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CEventParent::OnRefreshPane));
    }
    void UpdateScreenRatio() override {}
    void OnShowPane(wxCommandEvent& event) override
    {
        shows.push_back({event.GetId(), event.GetInt(), event.GetExtraLong()});
    }
    void OnRefreshPane(wxCommandEvent& event) { refreshes.push_back(event.GetId()); }
    struct Show
    {
        int id, opened;
        long relayout;
    };
    std::vector<Show> shows;
    std::vector<int> refreshes;
};

// These sizes set the button areas in a bar 300 wide: the cross ends 5 before the edge, from 280
// to 295, the refresh button 5 before that, from 260 to 275, and both start at (30 - 15) / 2 = 7,
// rounded down.
CThemeTitleBar TitleTheme()
{
    CThemeTitleBar theme;
    theme.height = 30;
    theme.croixWidth = 15;
    theme.croixHeight = 15;
    theme.marge = 5;
    theme.colorBack = wxColour(60, 60, 90);
    theme.colorCross = wxColour(255, 255, 255);
    return theme;
}

class PaneTest : public FrameTest
{
protected:
};
}

TEST_F(PaneTest, TitleBarButtonAreasAndStrictClicks)
{
    CTitleRecorder recorder;
    auto* bar = new CTitleBar(frame, wxID_ANY, &recorder);
    bar->SetTheme(TitleTheme());
    EXPECT_EQ(bar->GetWindowHeight(), 30);
    bar->SetSize(0, 0, 300, 30);
    RunFor(30);
    const CButtonRect& close = bar->GetCloseRect();
    const CButtonRect& refresh = bar->GetRefreshRect();
    EXPECT_EQ((std::vector<int>{close.left, close.top, close.right, close.bottom}),
              (std::vector<int>{280, 7, 295, 22}));
    EXPECT_EQ((std::vector<int>{refresh.left, refresh.top, refresh.right, refresh.bottom}),
              (std::vector<int>{260, 7, 275, 22}));

    struct Case
    {
        int x, y, closes, refreshes;
    };
    // The edges are outside the button: 280 and 295 miss the cross while 281 and 294 hit it, and y
    // = 7 misses at the top. The gap between the buttons and the empty part of the bar do nothing.
    const Case cases[] = {{280, 15, 0, 0}, {281, 15, 1, 0}, {294, 21, 1, 0}, {295, 15, 0, 0},
                          {281, 7, 0, 0},  {265, 15, 0, 1}, {275, 15, 0, 0}, {100, 15, 0, 0}};
    for (const Case& c : cases)
    {
        // Assigning a fresh value clears the counters but keeps the object at its address, which
        // the bar was given when it was built.
        recorder = CTitleRecorder();
        // A press alone is enough: no release is sent, and the buttons still act.
        SendMouse(bar, wxEVT_LEFT_DOWN, c.x, c.y);
        EXPECT_EQ(recorder.closes, c.closes) << c.x << "," << c.y;
        EXPECT_EQ(recorder.refreshes, c.refreshes) << c.x << "," << c.y;
    }

    // Without the cross the refresh button keeps its place.
    bar->SetClosable(false);
    recorder = CTitleRecorder();
    SendMouse(bar, wxEVT_LEFT_DOWN, 285, 15);
    // Had the refresh button moved up into the free place, the click at 285 would have refreshed
    // and this one at 265 would have missed.
    SendMouse(bar, wxEVT_LEFT_DOWN, 265, 15);
    EXPECT_EQ(recorder.closes, 0);
    EXPECT_EQ(recorder.refreshes, 1);
}

TEST_F(PaneTest, TitleBarHoverShowsTooltipOfTheButton)
{
    CTitleRecorder recorder;
    auto* bar = new CTitleBar(frame, wxID_ANY, &recorder);
    bar->SetTheme(TitleTheme());
    bar->SetRefreshable(false);
    bar->SetSize(0, 0, 300, 30);
    RunFor(30);
    EXPECT_EQ(bar->GetCloseTooltip(), "Close");
    EXPECT_EQ(bar->GetRefreshTooltip(), "Refresh");
    // 287 is the middle of the cross, which runs from 280 to 295. Moving on to 100, where there is
    // no button, must clear the hover state again.
    SendMouse(bar, wxEVT_MOTION, 287, 15);
    EXPECT_TRUE(bar->IsHover());
    EXPECT_EQ(bar->GetToolTipText(), "Close");
    SendMouse(bar, wxEVT_MOTION, 100, 15);
    EXPECT_FALSE(bar->IsHover());
}

TEST_F(PaneTest, TitleBarDrawsBackgroundAndCross)
{
    CTitleRecorder recorder;
    auto* bar = new CTitleBar(frame, wxID_ANY, &recorder);
    bar->SetTheme(TitleTheme());
    bar->SetRefreshable(false);
    bar->SetTitle("Files");
    bar->SetSize(0, 0, 300, 30);
    RunFor(50);
    const wxImage shot = CaptureWindow(bar);
    ASSERT_TRUE(shot.IsOk());
    // Row 3 is above the cross, which starts at row 7, and x = 200 is left of it, so only the
    // background can show here.
    EXPECT_TRUE(Near(PixelAt(shot, 200, 3), wxColour(60, 60, 90)));
    // The cross's diagonals meet at the middle of its square.
    EXPECT_TRUE(Near(PixelAt(shot, 287, 14), wxColour(255, 255, 255), 60)) << PixelAt(shot, 287, 14).GetAsString();
}

TEST_F(PaneTest, PaneLaysOutTitleBarAndContent)
{
    CPaneRecorder recorder;
    CThemePane theme;
    theme.themeTitleBar = TitleTheme();
    auto* pane = new CPane(frame, wxID_ANY, &recorder, 3, theme, true);
    // The 3 is the pane's id, which comes back in the recorder's calls below.
    pane->SetSize(0, 0, 200, 300);
    RunFor(30);
    EXPECT_EQ(pane->GetTitleBar()->GetRect(), wxRect(0, 0, 200, 30));
    // Without content a refresh is dropped.
    wxCommandEvent refresh(wxEVENT_REFRESHPANE);
    // At this point the pane has no content yet, so the handler must check for that before it
    // passes the event on.
    pane->GetEventHandler()->ProcessEvent(refresh);

    auto* content = new CContent(pane, true);
    pane->SetContent(content);
    pane->Resize();
    // The title bar takes 30 of the 300, which leaves 270 for the content.
    EXPECT_EQ(content->GetRect(), wxRect(0, 30, 200, 270));
    // Lays out by itself: the content fills all 300 at once, without a call to Resize().
    pane->ShowTitleBar(false);
    EXPECT_EQ(content->GetRect(), wxRect(0, 0, 200, 300));
    EXPECT_FALSE(pane->GetTitleBar()->IsShown());

    pane->ClosePane();
    pane->RefreshPane();
    // The pane does not hide itself. It hands its id to the owner together with a 1 that asks for
    // a new layout, and leaves the rest to the owner.
    EXPECT_EQ(recorder.closes, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(recorder.refreshes, std::vector<int>{3});
    // Not the 30 at which the title bar is laid out: that comes from the title bar theme inside
    // the pane theme, while this is the outer theme's height. The two can differ.
    EXPECT_EQ(pane->GetTitleBarHeight(), 20) << "the pane theme's own height";
}

TEST_F(PaneTest, RefreshReachesTheContentOnceAndDoesNotBounce)
{
    CPaneRecorder recorder;
    CThemePane theme;
    auto* pane = new CPane(frame, wxID_ANY, &recorder, 1, theme, true);
    auto* content = new CContent(pane, true);
    pane->SetContent(content);
    wxCommandEvent refresh(wxEVENT_REFRESHPANE);
    pane->GetEventHandler()->ProcessEvent(refresh);
    RunFor(50);
    // The event sent in had extra long 0 and the one received has 1, so the pane passes on an
    // event that differs from the one it got.
    EXPECT_EQ(content->refreshes, (std::vector<std::pair<int, long>>{{0, 1}}));

    // Content that ignores it: the event comes back up once and stops.
    auto* deaf = new CContent(pane, false);
    pane->SetContent(deaf);
    int reachedContent = 0;
    // The tag tells Bind which event class the lambda takes, since the plain event number does not
    // carry it. Skip() lets the event climb back to the pane, as it would from content without a
    // handler.
    deaf->Bind(wxEventTypeTag<wxCommandEvent>(wxEVENT_REFRESHPANE), [&](wxCommandEvent& event) {
        ++reachedContent;
        event.Skip();
    });
    wxCommandEvent again(wxEVENT_REFRESHPANE);
    pane->GetEventHandler()->ProcessEvent(again);
    // Leaves time for several rounds, so that an event bouncing between pane and content would
    // show up as a count above 1.
    RunFor(200);
    EXPECT_EQ(reachedContent, 1) << "sent down once, not again when it came back up";
}

TEST_F(PaneTest, PanelClosesAndOpensAndAnnouncesIt)
{
    auto* parent = new CEventParent(frame);
    parent->SetSize(0, 0, 500, 400);
    CPanelWithClickToolbar* panel = CPanelWithClickToolbar::CreatePanel(parent, "Files", "files", true, 71, true, true);
    auto* content = new CContent(frame, true, 150, 90);
    // Moves the content from the frame into the panel's inner pane, which then lays it out and
    // passes refreshes to it.
    panel->SetWindow(content);
    EXPECT_EQ(content->GetParent(), panel->GetPaneWindow());
    panel->SetSize(0, 0, 200, 400);
    RunFor(50);
    CThemeToolbar clickTheme;
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetClickToolbarTheme(&clickTheme);
    CThemePane paneTheme;
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetPaneTheme(&paneTheme);

    EXPECT_TRUE(panel->IsPaneOpen());
    EXPECT_EQ(panel->GetWidth(), 150);
    // The wanted height is the content's 90 plus the pane theme's height. The width needs no
    // addition, so it stays at 150.
    EXPECT_EQ(panel->GetHeight(), 90 + paneTheme.height);
    EXPECT_EQ(panel->GetPaneWindow()->GetRect(), wxRect(0, 0, 200, 400));

    // Nothing to open, wrong id: layout only, no event.
    panel->ClickButton(1, 0);
    // The inner pane reports to the panel with id 1, so an id of 2 is not its own and must not
    // close anything.
    panel->ClosePane(2, 1);
    RunFor(30);
    EXPECT_TRUE(parent->shows.empty());
    EXPECT_TRUE(panel->IsPaneOpen());

    // The title bar's cross, clicked for real.
    CTitleBar* bar = panel->GetPaneWindow()->GetTitleBar();
    const CButtonRect& cross = bar->GetCloseRect();
    ClickAt(bar, (cross.left + cross.right) / 2, (cross.top + cross.bottom) / 2);
    // An assertion rather than an expectation, because the next lines read the first entry and it
    // has to exist.
    ASSERT_EQ(parent->shows.size(), 1u);
    // The panel announces its own id, 71, not the 1 of its inner pane. Opened is 0 for a closing,
    // and relayout 1 asks the parent to give the freed space away.
    EXPECT_EQ(parent->shows[0].id, 71);
    EXPECT_EQ(parent->shows[0].opened, 0);
    EXPECT_EQ(parent->shows[0].relayout, 1);
    EXPECT_FALSE(panel->IsPaneOpen());
    EXPECT_FALSE(panel->GetPaneWindow()->IsShown());
    EXPECT_TRUE(panel->GetClickToolbar()->IsShown());
    EXPECT_EQ(panel->GetWidth(), clickTheme.themeButton.tailleY) << "a closed side panel is as thick as its toolbar";
    // The height comes from tailleX and the width from tailleY: the toolbar stands upright on a
    // side panel, so the button's two sizes change places.
    EXPECT_EQ(panel->GetHeight(), clickTheme.themeButton.tailleX);

    // The click toolbar's button opens it again.
    CClickToolbar* toolbar = panel->GetClickToolbar();
    toolbar->Refresh();
    // Update() paints the toolbar at once instead of waiting for the event loop, so it has been
    // drawn before the button's position is read.
    toolbar->Update();
    RunFor(30);
    CToolbarButton* button = toolbar->GetButton();
    ClickAt(toolbar, button->GetXPos() + button->GetWidth() / 2, button->GetYPos() + button->GetHeight() / 2);
    ASSERT_EQ(parent->shows.size(), 2u);
    EXPECT_EQ(parent->shows[1].opened, 1);
    EXPECT_TRUE(panel->IsPaneOpen());
    EXPECT_TRUE(content->IsShown());

    // The 214 and 215 events do the same.
    wxCommandEvent close(wxEVENT_CLOSEPANE);
    // The panel changes state while the event is being processed, so it can be checked at once.
    // The announcements to the parent are counted after the event loop has run.
    panel->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(panel->IsPaneOpen());
    wxCommandEvent open(wxEVENT_OPENPANE);
    panel->GetEventHandler()->ProcessEvent(open);
    EXPECT_TRUE(panel->IsPaneOpen());
    RunFor(30);
    // One announcement for each real change: the cross, the toolbar button, the close event and
    // the open event.
    EXPECT_EQ(parent->shows.size(), 4u);
}

TEST_F(PaneTest, PanelRefreshGoesUpWithItsIdAndDownToTheContent)
{
    auto* parent = new CEventParent(frame);
    CPanelWithClickToolbar* panel = CPanelWithClickToolbar::CreatePanel(parent, "Files", "files", true, 72, true, true);
    auto* content = new CContent(frame, true);
    panel->SetWindow(content);
    // Id 1 is the inner pane and is passed up under the panel's own id, 72. Id 2 belongs to no
    // pane here and is dropped, so the parent sees a single event.
    panel->RefreshPane(1);
    panel->RefreshPane(2);
    RunFor(30);
    EXPECT_EQ(parent->refreshes, std::vector<int>{72});

    wxCommandEvent down(wxEVENT_REFRESHPANE);
    // The way down goes from the panel through its inner pane to the content, which must see the
    // refresh once. It must not set off another refresh of the parent.
    panel->GetEventHandler()->ProcessEvent(down);
    RunFor(50);
    EXPECT_EQ(content->refreshes, (std::vector<std::pair<int, long>>{{0, 1}}));
}
