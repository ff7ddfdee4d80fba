// A whole frame as the programs build one: a layout manager holding a
// toolbar on top, a collapsible side panel on the right and a tab window in
// the centre, all coloured from the loaded theme. The screen's pixels are
// checked at the places the layout gives.
#include "libWindow/MenuAccelerators.h"
#include "libWindow/TabWindow.h"
#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarTexte.h"
#include "libWindow/WindowManager.h"
#include "tests/guiharness/GuiTest.h"
#include "theme/MainThemeInit.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
class CMainToolbar : public CToolbarWindow
{
public:
    CMainToolbar(wxWindow* parent, const CThemeToolbar& theme) : CToolbarWindow(parent, wxID_ANY, theme, false)
    {
        const char* keys[] = {"IDB_FOLDER", "IDB_SAVE", "IDB_PRINTERPNG", "IDB_EXIT"};
        const char* labels[] = {"Open", "Save", "Print", "Quit"};
        // keys and labels run in step: entry i of both belongs to the button with command 100 + i.
        for (int i = 0; i < 4; ++i)
        {
            auto* button = new CToolbarButton(themeToolbar.themeButton);
            button->SetButtonResourceId(keys[i]);
            button->SetLibelleTooltip(labels[i]);
            button->SetCommandId(100 + i);
            items.push_back(button);
        }
    }
    void EventManager(const int& id) override { commands.push_back(id); }
    std::vector<int> commands;
};

// The row of tab titles. Its command ids are the ids of the tabs, so a click can be passed to the
// owner unchanged, and keepPushed is set for the toolbar as a whole.
class CTabHeaders : public CToolbarWindow
{
public:
    CTabHeaders(wxWindow* parent, const CThemeToolbar& theme, CToolbarInterface* owner)
        : CToolbarWindow(parent, wxID_ANY, theme, false), owner(owner)
    {
        keepPushed = true;
        for (int id : {1, 2})
        {
            auto* item = new CToolbarTexte(themeToolbar.themeTexte);
            item->SetLibelle(id == 1 ? "Information" : "Effects");
            item->SetCommandId(id);
            items.push_back(item);
        }
    }
    void EventManager(const int& id) override { owner->ClickButton(id, 1); }
    CToolbarInterface* owner;
};

// Fills its whole client area with one colour, so a single pixel of that colour in a capture shows
// that the page reaches that place.
class CPage : public CWindowMain
{
public:
    CPage(wxWindow* parent, const wxColour& colour) : CWindowMain("page", parent, wxID_ANY), colour(colour)
    {
        Connect(wxEVT_PAINT, wxPaintEventHandler(CPage::OnPaint));
    }
    void UpdateScreenRatio() override {}
    void OnPaint(wxPaintEvent&)
    {
        wxPaintDC dc(this);
        FillRect(&dc, wxRect(GetClientSize()), colour);
    }
    wxColour colour;
};

// Ties headers to pages by id: title 1 and tab 1 belong together, as do 2 and 2. The second page
// is black, so showing the wrong one would fail the colour checks.
class CSideTabs : public CTabWindow
{
public:
    CSideTabs(wxWindow* parent, const CThemeToolbar& headerTheme, const wxColour& pageColour)
        : CTabWindow("tabs", parent, wxID_ANY)
    {
        // Passed twice, as the parent window and as the owner whose ClickButton receives the
        // header clicks.
        toolbar = new CTabHeaders(this, headerTheme, this);
        for (int id : {1, 2})
        {
            auto* tab = new CTabWindowData();
            tab->id = id;
            tab->window = new CPage(this, id == 1 ? pageColour : wxColour(0, 0, 0));
            // Pages start hidden; the test calls ClickButton before it looks for one on the
            // screen.
            tab->window->Show(false);
            tabs.push_back(tab);
        }
    }
    void LoadInfo() override {}
    CToolbarWindow* Headers() const { return toolbar; }
    // Takes a position in the list and not a tab id: Page(0) is the tab with id 1.
    CWindowMain* Page(int i) const { return tabs[i]->window; }
};

// Average colour of a small square, to step over anti-aliasing.
wxColour Sample(const wxImage& image, int x, int y)
{
    // Averages the 3x3 block around the point, so the point must lie at least one pixel inside the
    // image. Eight values of 200 and one of 110 give 1710 / 9 = 190.
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            r += image.GetRed(x + dx, y + dy);
            g += image.GetGreen(x + dx, y + dy);
            b += image.GetBlue(x + dx, y + dy);
            ++n;
        }
    return wxColour(r / n, g / n, b / n);
}
}

TEST(WholeFrame, DockedPanelToolbarAndTabsShowTheThemeWhereTheLayoutPutsThem)
{
    Lumivex::Viewer::CMainTheme* themes = Lumivex::Viewer::CMainThemeInit::GetInstance();
    ASSERT_NE(themes, nullptr);
    // The theme structures are filled here and handed to the windows, and the checks below read
    // their heights and colours from the same structures. A changed theme thus moves the expected
    // values along with the drawing.
    CThemeSplitter splitter;
    themes->GetSplitterTheme(&splitter);
    CThemeToolbar mainTheme;
    themes->GetMainToolbarTheme(&mainTheme);
    CThemeToolbar infosTheme;
    themes->GetInfosToolbarTheme(&infosTheme);
    CThemePane paneTheme;
    themes->GetPaneTheme(&paneTheme);
    const wxColour pageColour(90, 140, 60);

    wxFrame* frame = MakeFrame(1000, 700, "Lumivex window toolkit");
    // The manager is the parent of the toolbar, the tabs and the side content. It fills the frame
    // from (0, 0), so places in its layout are also places in the captured picture.
    auto* manager = new CWindowManager(frame, wxID_ANY, splitter);
    auto* toolbar = new CMainToolbar(manager, mainTheme);
    auto* tabs = new CSideTabs(manager, infosTheme, pageColour);
    auto* content = new CPage(manager, wxColour(200, 200, 210));
    manager->AddWindow(toolbar, Pos_Top, true, toolbar->GetHeight(), wxRect(), 1, false, false);
    manager->AddWindow(tabs, Pos_Central, false, 0, wxRect(), 2, false, false);
    CPanelWithClickToolbar* panel =
        manager->AddPanel(content, Pos_Right, false, 0, wxRect(), "Pages", "pages", true, 3, true, false);
    // Given after all three parts are added, so the layout is worked out for the complete set.
    manager->SetSize(0, 0, 1000, 700);
    RunFor(50);
    // Selects the tab with id 1 as a click on its title would; the run after it leaves time for
    // the page to be shown and painted before the capture.
    tabs->ClickButton(1, 1);
    RunFor(200);

    const wxRect top = manager->GetPaneRect(Pos_Top);
    const wxRect centre = manager->GetPaneRect(Pos_Central);
    const wxRect right = manager->GetPaneRect(Pos_Right);
    // The bar belongs to the right pane and lies between it and the centre.
    const wxRect bar = manager->FindPane(Pos_Right)->separationBar->rect;
    // The widths add up to the frame: 746 for the centre, 4 for the bar and 250 for the panel make
    // 1000. All three start below the toolbar and share the height that it leaves of the 700.
    EXPECT_EQ(top, wxRect(0, 0, 1000, mainTheme.height));
    EXPECT_EQ(right, wxRect(750, mainTheme.height, 250, 700 - mainTheme.height));
    EXPECT_EQ(bar, wxRect(746, mainTheme.height, 4, 700 - mainTheme.height));
    EXPECT_EQ(centre, wxRect(0, mainTheme.height, 746, 700 - mainTheme.height));

    const wxImage shot = CaptureWindow(manager);
    ASSERT_TRUE(shot.IsOk());
    SaveCapture(shot, "test_libWindow_frame");

    // Toolbar band right of its items: colorTop at the bottom edge, colorBottom at the top.
    EXPECT_TRUE(Near(Sample(shot, 980, top.GetBottom() - 1), mainTheme.colorTop, 10))
        << Sample(shot, 980, top.GetBottom() - 1).GetAsString();
    // y 1 is the highest row that Sample can take, since its block then covers rows 0 to 2.
    EXPECT_TRUE(Near(Sample(shot, 980, 1), mainTheme.colorBottom, 10)) << Sample(shot, 980, 1).GetAsString();
    // The first button's icon is drawn inside its cell: not all band colour.
    CToolbarElement* first = toolbar->GetItems()[0];
    // Counts pixels that are far from both end colours of the band. The item positions are
    // relative to the toolbar but fit the picture as they are, because the toolbar lies at (0, 0)
    // in the manager.
    int iconPixels = 0;
    for (int y = first->GetYPos(); y < first->GetYPos() + first->GetHeight(); ++y)
        for (int x = first->GetXPos(); x < first->GetXPos() + first->GetWidth(); ++x)
        {
            const wxColour c = PixelAt(shot, x, y);
            if (!Near(c, mainTheme.colorTop, 30) && !Near(c, mainTheme.colorBottom, 30))
                ++iconPixels;
        }
    EXPECT_GT(iconPixels, 50);

    // Separation bar: vertical gradient from secondColor (left) to firstColor (right).
    const CThemeSeparationBar& sep = splitter.themeSeparationBar;
    // The gradient has just four columns, x 746 to 749, so its steps are coarse and the last
    // column may stop short of the end colour; that side gets the wider tolerance.
    EXPECT_TRUE(Near(PixelAt(shot, bar.x, bar.y + 200), sep.secondColor, 20))
        << PixelAt(shot, bar.x, bar.y + 200).GetAsString();
    EXPECT_TRUE(Near(PixelAt(shot, bar.GetRight(), bar.y + 200), sep.firstColor, 40))
        << PixelAt(shot, bar.GetRight(), bar.y + 200).GetAsString();

    // Side panel: its title bar in the pane theme's colour, its content below.
    const CThemeTitleBar& title = paneTheme.themeTitleBar;
    CTitleBar* titleBar = panel->GetPaneWindow()->GetTitleBar();
    const int titleHeight = titleBar->GetSize().y;
    EXPECT_EQ(titleHeight, title.height);
    // The point is x 920, y 3 below the panel's top: within the title bar, away from the panel's
    // left and right edges.
    EXPECT_TRUE(Near(Sample(shot, right.x + 170, right.y + 3), title.colorBack, 4))
        << Sample(shot, right.x + 170, right.y + 3).GetAsString();
    // 100 pixels below the title bar the content page must show, in the colour it was built with.
    EXPECT_TRUE(Near(Sample(shot, right.x + 120, right.y + titleHeight + 100), wxColour(200, 200, 210), 4));

    // Tabs: the header band in the infos toolbar's colours, the chosen page under it.
    const int headerHeight = tabs->Headers()->GetSize().y;
    // From here on, sizes inside the tab window are relative to it, and centre.x and centre.y are
    // added to find the same place in the picture.
    EXPECT_EQ(headerHeight, infosTheme.height);
    EXPECT_TRUE(Near(Sample(shot, centre.x + 700, centre.y + headerHeight - 2), infosTheme.colorTop, 12))
        << Sample(shot, centre.x + 700, centre.y + headerHeight - 2).GetAsString();
    EXPECT_TRUE(Near(Sample(shot, centre.x + 700, centre.y + 1), infosTheme.colorBottom, 12))
        << Sample(shot, centre.x + 700, centre.y + 1).GetAsString();
    // The rectangle is relative to the tab window, so it starts at the header's height and leaves
    // out the toolbar above.
    EXPECT_EQ(tabs->Page(0)->GetRect(), wxRect(0, headerHeight, 746, centre.height - headerHeight));
    // Two opposite corners, each a few pixels in. With the page in one colour, both matching shows
    // that it spans the whole room under the headers.
    for (const wxPoint& p : {wxPoint(5, headerHeight + 5), wxPoint(740, centre.height - 5)})
        EXPECT_TRUE(Near(Sample(shot, centre.x + p.x, centre.y + p.y), pageColour, 2)) << p.x << "," << p.y;

    // Hovering a button gives it the highlighted look of the button theme:
    // the gradient from actifTop (left) and the frame lines.
    const CThemeToolbarButton& buttonTheme = mainTheme.themeButton;
    CToolbarElement* save = toolbar->GetItems()[1];
    // The middle of the cell, in the toolbar's own coordinates, is clear of both neighbours.
    MouseMoveTo(toolbar, save->GetXPos() + save->GetWidth() / 2, save->GetYPos() + save->GetHeight() / 2);
    RunFor(100);
    EXPECT_TRUE(save->IsActif());
    const wxImage hovered = CaptureWindow(manager);
    ASSERT_TRUE(hovered.IsOk());
    SaveCapture(hovered, "test_libWindow_frame_hover");
    EXPECT_TRUE(Near(PixelAt(hovered, save->GetXPos() + 5, save->GetYPos() + 5), buttonTheme.actifTop, 8))
        << PixelAt(hovered, save->GetXPos() + 5, save->GetYPos() + 5).GetAsString();
    // The last row of the cell, where the frame line is drawn over the gradient.
    EXPECT_TRUE(Near(PixelAt(hovered, save->GetXPos() + 5, save->GetYPos() + save->GetHeight() - 1),
                     buttonTheme.lineColorTop, 8));
    // The neighbour keeps the plain band.
    CToolbarElement* open = toolbar->GetItems()[0];
    // The same offset within the next cell, so the two differ by the highlight and not by the
    // place looked at.
    EXPECT_FALSE(Near(PixelAt(hovered, open->GetXPos() + 5, open->GetYPos() + 5), buttonTheme.actifTop, 8));

    // Collapsing the panel with its title bar's cross gives the room to the tabs.
    const CButtonRect& cross = titleBar->GetCloseRect();
    // Aims at the middle of the cross, in the title bar's own coordinates.
    ClickAt(titleBar, (cross.left + cross.right) / 2, (cross.top + cross.bottom) / 2);
    RunFor(200);
    const wxRect collapsed = manager->GetPaneRect(Pos_Right);
    // The collapsed panel is as wide as its click toolbar. The centre takes all the rest: with the
    // panel open it had 1000 - 250 - 4, and now no width is set aside for the separation bar.
    EXPECT_EQ(collapsed.width, panel->GetClickToolbar()->GetWidth());
    EXPECT_EQ(manager->GetPaneRect(Pos_Central).width, 1000 - collapsed.width);
    const wxImage after = CaptureWindow(manager);
    ASSERT_TRUE(after.IsOk());
    SaveCapture(after, "test_libWindow_frame_collapsed");
    // x 900 lay inside the side panel, which began at 750, so the page's colour there shows that
    // the tabs were resized and repainted as well.
    EXPECT_TRUE(Near(Sample(after, 900, centre.y + 300), pageColour, 2)) << "the page now reaches x 900";

    // A top-level window is deleted later, from the event loop, so the loop has to run for the
    // frame to be gone before the test ends.
    frame->Destroy();
    RunFor(30);
}

// The keys of an open menu that are accelerators of the bar's items.
TEST(MenuAccelerators, AKeyFindsTheEnabledItemThatShowsIt)
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(wxID_EXIT, "E&xit\tAlt-X");
    file->Append(wxID_SAVE, "&Save\tCtrl-S");
    auto* zoom = new wxMenu;
    zoom->Append(wxID_ZOOM_IN, "Zoom &in\tCtrl-Shift-Z");
    // Nested one level down, so Ctrl-Shift-Z is found only if the search enters submenus.
    file->AppendSubMenu(zoom, "&Zoom");
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About...\tF1");
    // An item without an accelerator, which the search has to pass over; F1 must lead to About and
    // not to this one.
    help->Append(wxID_HELP, "&Help");
    bar->Append(file, "&File");
    bar->Append(help, "&Help");
    wxFrame* frame = MakeFrame(300, 200, "menus");
    frame->SetMenuBar(bar);
    // The menu still shows Ctrl-S for this item, but a disabled item must not be found by its key.
    file->Enable(wxID_SAVE, false);

    struct Case
    {
        int key;
        int flags;
        int command;
    };
    // A letter matches in either case, but the modifiers must be exactly those shown: Alt-X finds
    // Exit, while X alone, with Ctrl, or with Alt and Shift finds nothing. Ctrl-Z likewise does
    // not stand for Ctrl-Shift-Z, and F2 belongs to no item.
    const Case cases[] = {{'X', wxACCEL_ALT, wxID_EXIT},
                          {'x', wxACCEL_ALT, wxID_EXIT},
                          {WXK_F1, 0, wxID_ABOUT},
                          {'Z', wxACCEL_CTRL | wxACCEL_SHIFT, wxID_ZOOM_IN},
                          {'X', wxACCEL_NORMAL, wxID_NONE},
                          {'X', wxACCEL_CTRL, wxID_NONE},
                          {'X', wxACCEL_ALT | wxACCEL_SHIFT, wxID_NONE},
                          {'S', wxACCEL_CTRL, wxID_NONE} /* disabled */,
                          {'Z', wxACCEL_CTRL, wxID_NONE},
                          {WXK_F2, 0, wxID_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(Lumivex::Window::FindAcceleratorCommand(bar, c.key, c.flags), c.command)
            << "key " << c.key << " flags " << c.flags;
    // A missing menu bar gives the same answer as a key that no item has.
    EXPECT_EQ(Lumivex::Window::FindAcceleratorCommand(nullptr, 'X', wxACCEL_ALT), wxID_NONE);
    frame->Destroy();
    RunFor(30);
}
