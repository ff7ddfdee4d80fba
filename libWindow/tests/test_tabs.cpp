// Tab window: choosing a tab from its toolbar, the layout of the toolbar and
// the shown tab, size rules, and painting of its own client area.
#include "libWindow/TabWindow.h"
#include "libWindow/ToolbarTexte.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/ToolbarTestUtil.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// A tab page painted in one colour.
class CColourPage : public CWindowMain
{
public:
    CColourPage(wxWindow* parent, const wxColour& colour) : CWindowMain("page", parent, wxID_ANY), colour(colour)
    {
        Connect(wxEVT_PAINT, wxPaintEventHandler(CColourPage::OnPaint));
    }
    // Counts the calls and does nothing else, so a test can see whether the tab window passed the
    // update on.
    void UpdateScreenRatio() override { ++ratioUpdates; }
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        FillRect(&dc, wxRect(GetClientSize()), colour);
    }
    wxColour colour;
    int ratioUpdates = 0;
};

// Tab headers that hand their command to the tab window.
class CTabToolbar : public CToolbarWindow
{
public:
    // Theme is static because it runs while the base class is still being constructed, before this
    // object's own members exist.
    CTabToolbar(wxWindow* parent, CToolbarInterface* owner, const std::vector<int>& ids)
        : CToolbarWindow(parent, wxID_ANY, Theme(), false), owner(owner)
    {
        // Keeps the clicked header pushed after the release, which is how the chosen tab stays
        // marked.
        keepPushed = true;
        for (int id : ids)
        {
            auto* item = new CToolbarTexte(themeToolbar.themeTexte);
            item->SetLibelle(wxString::Format("Tab %d", id));
            item->SetSize(80, 30);
            item->SetCommandId(id);
            items.push_back(item);
        }
    }
    static CThemeToolbar Theme()
    {
        CThemeToolbar theme = PlainToolbarTheme(0);
        theme.height = 40;
        return theme;
    }
    // The link from a click to a tab: the header's command id goes to the owner's ClickButton,
    // which looks for the tab with the same id.
    void EventManager(const int& id) override { owner->ClickButton(id, 1); }
    // Later toolbars answer their own preferred height.
    int GetPreferredHeight() override
    {
        // 0 means no height of its own was set, and the base class answers instead.
        return preferredHeight > 0 ? preferredHeight : CToolbarWindow::GetPreferredHeight();
    }
    CToolbarInterface* owner;
    int preferredHeight = 0;
};

const wxColour kScreen(10, 200, 200);

class CTestTabs : public CTabWindow
{
public:
    CTestTabs(wxWindow* parent, const std::vector<int>& ids) : CTabWindow("tabs", parent, wxID_ANY)
    {
        theme.colorScreen = kScreen;
        // The tab window is passed twice, first as the toolbar's parent window and then as the
        // owner that receives its clicks.
        toolbar = new CTabToolbar(this, this, ids);
        const wxColour colours[] = {wxColour(200, 30, 30), wxColour(30, 200, 30), wxColour(30, 30, 200)};
        int n = 0;
        for (int id : ids)
        {
            auto* tab = new CTabWindowData();
            tab->id = id;
            tab->window = new CColourPage(this, colours[n++ % 3]);
            // Pages start hidden, so a page seen later was shown by choosing its tab.
            tab->window->Show(false);
            tabs.push_back(tab);
        }
    }
    // Stores the active id as it stands during the call, which proves that the id is already
    // updated when LoadInfo runs.
    void LoadInfo() override { loaded.push_back(activeTabId); }
    CWindowMain* Page(size_t i) const { return tabs[i]->window; }
    CToolbarWindow* GetToolbar() const { return toolbar; }
    // The cast is valid because the constructor above puts a CTabToolbar there.
    CTabToolbar* GetTabToolbar() const { return static_cast<CTabToolbar*>(toolbar); }
    wxSize Stored() const { return wxSize(width, height); }
    std::vector<int> loaded;
};

class TabWindowTest : public FrameTest
{
protected:
};
}

TEST_F(TabWindowTest, ToolbarClickShowsTheTabAndLaysItOutUnderTheToolbar)
{
    auto* tabs = new CTestTabs(frame, {3, 5, 8});
    tabs->SetSize(0, 0, 400, 300);
    RunFor(50);
    tabs->GetToolbar()->Update();
    RunFor(30);
    // The toolbar spans the full width and takes its height of 40 from the theme.
    EXPECT_EQ(tabs->GetToolbar()->GetRect(), wxRect(0, 0, 400, 40));

    // A real click on the second header.
    CToolbarElement* header = tabs->GetToolbar()->GetItems()[1];
    // The offset lies well within the 80 by 30 header.
    ClickAt(tabs->GetToolbar(), header->GetXPos() + 20, header->GetYPos() + 10);
    EXPECT_EQ(tabs->GetActiveTabId(), 5);
    EXPECT_EQ(tabs->loaded, std::vector<int>{5});
    EXPECT_FALSE(tabs->Page(0)->IsShown());
    EXPECT_TRUE(tabs->Page(1)->IsShown());
    EXPECT_FALSE(tabs->Page(2)->IsShown());
    // The page gets what the toolbar leaves: it starts at 40 and is 300 - 40 = 260 high.
    EXPECT_EQ(tabs->Page(1)->GetRect(), wxRect(0, 40, 400, 260));
    EXPECT_TRUE(header->IsPush()) << "the chosen header stays selected";
}

TEST_F(TabWindowTest, ToolbarGetsThePreferredHeightItAnswers)
{
    auto* tabs = new CTestTabs(frame, {3});
    // Set before the first layout. The page then starts at 55 and keeps 300 - 55 = 245.
    tabs->GetTabToolbar()->preferredHeight = 55;
    tabs->SetSize(0, 0, 400, 300);
    RunFor(30);
    tabs->ClickButton(3, 1);
    EXPECT_EQ(tabs->GetToolbar()->GetRect(), wxRect(0, 0, 400, 55));
    EXPECT_EQ(tabs->Page(0)->GetRect(), wxRect(0, 55, 400, 245));
}

TEST_F(TabWindowTest, UnknownIdHidesEveryTabAndDuplicateIdsChooseTheFirst)
{
    auto* tabs = new CTestTabs(frame, {4, 6, 6});
    tabs->SetSize(0, 0, 400, 300);
    RunFor(30);
    tabs->ClickButton(6, 1);
    // Tabs 1 and 2 share id 6. The search has to stop at the first match, or two pages would cover
    // the same area.
    EXPECT_TRUE(tabs->Page(1)->IsShown());
    EXPECT_FALSE(tabs->Page(2)->IsShown());
    EXPECT_EQ(tabs->loaded, std::vector<int>{6});

    // No tab has this id. Every page is hidden, but the active id stays 6 and LoadInfo isn't
    // called again, so the active id alone doesn't tell whether a page is visible.
    tabs->ClickButton(42, 1);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(tabs->Page(i)->IsShown()) << i;
    EXPECT_EQ(tabs->GetActiveTabId(), 6) << "an unknown id does not change the active tab";
    EXPECT_EQ(tabs->loaded.size(), 1u);
    EXPECT_EQ(tabs->GetToolbar()->GetRect(), wxRect(0, 0, 400, 40));
}

TEST_F(TabWindowTest, SizeEventsNeedBothSidesAtLeastOne)
{
    auto* tabs = new CTestTabs(frame, {1});
    tabs->SetSize(0, 0, 300, 200);
    RunFor(30);
    EXPECT_EQ(tabs->Stored(), wxSize(300, 200));
    struct Case
    {
        wxSize size, stored;
    };
    // The cases build on each other. A width of 0 is ignored and leaves 300 by 200 from before,
    // although the height is valid; 1 by 1 is the smallest size accepted.
    const Case cases[] = {{wxSize(0, 300), wxSize(300, 200)}, {wxSize(1, 1), wxSize(1, 1)}};
    for (const Case& c : cases)
    {
        // Sent by hand, so only the stored size changes and the real window keeps its own. The
        // handler has finished when ProcessEvent returns.
        wxSizeEvent event(c.size, tabs->GetId());
        tabs->GetEventHandler()->ProcessEvent(event);
        EXPECT_EQ(tabs->Stored(), c.stored) << c.size.x << "x" << c.size.y;
    }
}

TEST_F(TabWindowTest, ScreenRatioUpdatesEveryTab)
{
    auto* tabs = new CTestTabs(frame, {1, 2});
    // No tab has been chosen, so both pages are hidden, and they must be updated all the same.
    tabs->UpdateScreenRatio();
    EXPECT_EQ(static_cast<CColourPage*>(tabs->Page(0))->ratioUpdates, 1);
    EXPECT_EQ(static_cast<CColourPage*>(tabs->Page(1))->ratioUpdates, 1);
}

TEST_F(TabWindowTest, PaintsItsOwnClientAreaAwayFromTheParentsCorner)
{
    // Placed away from its parent's corner, with no tab shown: the area under
    // the toolbar is the tab window's own paint.
    auto* tabs = new CTestTabs(frame, {1});
    tabs->SetSize(150, 90, 300, 200);
    RunFor(50);
    const wxImage shot = CaptureWindow(tabs);
    ASSERT_TRUE(shot.IsOk());
    SaveCapture(shot, "test_libWindow_tabs_area");
    // Points count from the tab window's own corner, not the parent's. The first is just below the
    // 40-pixel toolbar and the last is 3 pixels from the far corner, so a paint shifted by the
    // window's place in its parent would miss some of them.
    for (const wxPoint& p : {wxPoint(2, 42), wxPoint(10, 100), wxPoint(150, 150), wxPoint(297, 197)})
        EXPECT_TRUE(Near(PixelAt(shot, p.x, p.y), kScreen))
            << p.x << "," << p.y << " " << PixelAt(shot, p.x, p.y).GetAsString();
    // The toolbar band above it.
    EXPECT_FALSE(Near(PixelAt(shot, 200, 20), kScreen));
}
