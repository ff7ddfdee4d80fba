// Toolbar window: layout of the items, press, release and repeat, hover,
// the button and text items, the click toolbar.
#include "libWindow/ClickToolbar.h"
#include "libWindow/ToolbarTexte.h"
#include "libWindow/WindowMain.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/ToolbarTestUtil.h"
#include "settings/LumivexConfigParam.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// The fixture builds on FrameTest, whose frame is the parent of the toolbars made here. Most tests
// start from MakeToolbar, send mouse input and then read the commands that the recording toolbar
// collected.
class ToolbarTest : public FrameTest
{
protected:
    // Three 60-wide buttons (plus a hidden one) in a toolbar of the size.
    CRecordingToolbar* MakeToolbar(int position, int width, int height, bool vertical = false)
    {
        // The ids 11, 12 and 13 are the commands a press reports. The hidden button sits at index
        // 1 of GetItems(), so the second visible button is items[2] in the tests below, while
        // layout and hit testing must pass over id 99.
        const CThemeToolbar theme = PlainToolbarTheme(position);
        auto* toolbar = new CRecordingToolbar(frame, theme, vertical);
        toolbar->Add(MakeButton(theme, 60, 40, 11));
        CToolbarButton* hidden = MakeButton(theme, 60, 40, 99);
        hidden->SetVisible(false);
        toolbar->Add(hidden);
        toolbar->Add(MakeButton(theme, 60, 40, 12));
        toolbar->Add(MakeButton(theme, 60, 40, 13));
        toolbar->SetSize(0, 0, width, height);
        Paint(toolbar);
        return toolbar;
    }
    // Placement is read back after this has run, so a test that resizes a toolbar calls it before
    // asking for item positions. The event loop runs first to deliver pending size events, then
    // Refresh marks the window dirty and Update paints it without waiting for the next idle pass.
    void Paint(wxWindow* window)
    {
        RunFor(30);
        window->Refresh();
        window->Update();
        RunFor(30);
    }
};

// Hidden items are skipped, so the result has one entry per visible item and its indices differ
// from those of GetItems() once a hidden item precedes them.
std::vector<int> XPositions(CToolbarWindow* toolbar)
{
    std::vector<int> xs;
    for (CToolbarElement* item : toolbar->GetItems())
        if (item->IsVisible())
            xs.push_back(item->GetXPos());
    return xs;
}
}

// Three items of 60 with a margin of 5 after each need 3 * 65 = 195 pixels. In a width of 300,
// codes 0 and 1 start at 0, code 2 centres the row at (300 - 195) / 2 = 52 after truncation, and
// code 3 moves it to the right end at 300 - 195 = 105. The hidden button adds nothing to these
// sums.
TEST_F(ToolbarTest, HorizontalPlacementByPositionCode)
{
    struct Case
    {
        int position;
        std::vector<int> xs;
    };
    const Case cases[] = {{0, {0, 65, 130}}, {1, {0, 65, 130}}, {2, {52, 117, 182}}, {3, {105, 170, 235}}};
    for (const Case& c : cases)
    {
        CRecordingToolbar* toolbar = MakeToolbar(c.position, 300, 60);
        EXPECT_EQ(XPositions(toolbar), c.xs) << "position " << c.position;
        EXPECT_EQ(toolbar->GetNeededWidth(), 195);
        EXPECT_EQ(toolbar->GetNeededHeight(), 40);
        EXPECT_EQ(toolbar->GetToolbarWidth(), 40) << "a horizontal toolbar is as thick as its tallest item";
        // Items are centred across the band.
        EXPECT_EQ(toolbar->GetItems()[0]->GetYPos(), 10);
        // The next case puts its own toolbar at the same place in the same frame, so this one has
        // to go first.
        toolbar->Destroy();
    }
}

// The column is centred as a block by its widest item: (100 - 40) / 2 = 30. The 20-wide button
// shares that left edge instead of moving to (100 - 20) / 2 = 40. Down the toolbar the second item
// follows the first one's height plus the vertical margin, 30 + 3 = 33.
TEST_F(ToolbarTest, VerticalToolbarCentresItemsAcross)
{
    const CThemeToolbar theme = PlainToolbarTheme(0, 5, 3);
    auto* toolbar = new CRecordingToolbar(frame, theme, true);
    toolbar->Add(MakeButton(theme, 40, 30, 1));
    toolbar->Add(MakeButton(theme, 20, 30, 2));
    toolbar->SetSize(0, 0, 100, 300);
    Paint(toolbar);
    const auto& items = toolbar->GetItems();
    EXPECT_EQ(items[0]->GetXPos(), 30);
    EXPECT_EQ(items[1]->GetXPos(), 30);
    EXPECT_EQ(items[0]->GetYPos(), 0);
    EXPECT_EQ(items[1]->GetYPos(), 33);
    EXPECT_EQ(toolbar->GetNeededWidth(), 40);
    EXPECT_EQ(toolbar->GetNeededHeight(), 70);
    EXPECT_EQ(toolbar->GetToolbarWidth(), 40) << "a vertical toolbar is as thick as its widest item";
}

TEST_F(ToolbarTest, PressSendsCommandAtOnceAndEdgesHitNothing)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    // Items at x 0, 65, 130, y 10, 60 by 40; the inside test is strict.
    struct Case
    {
        int x, y;
        std::vector<int> commands;
    };
    // The cases come in pairs around an edge: x 65 misses the second button and 66 hits it, y 10
    // misses and 11 hits. x 62 falls in the gap between 60 and 65, and 250 lies beyond the last
    // button, which ends at 190.
    const Case cases[] = {{30, 30, {11}}, {65, 30, {}},    {66, 30, {12}}, {100, 10, {}}, {100, 11, {12}},
                          {130, 30, {}},  {131, 30, {13}}, {62, 30, {}},   {250, 30, {}}};
    for (const Case& c : cases)
    {
        toolbar->commands.clear();
        // The commands are compared once after the press and again after the release with the same
        // expectation. This shows both that the press itself sends and that the release adds no
        // second command.
        SendMouse(toolbar, wxEVT_LEFT_DOWN, c.x, c.y);
        EXPECT_EQ(toolbar->commands, c.commands) << c.x << "," << c.y;
        SendMouse(toolbar, wxEVT_LEFT_UP, c.x, c.y);
        EXPECT_EQ(toolbar->commands, c.commands) << "release sends nothing for a plain button";
    }
}

// With SetKeepPushed(true) a pressed item stays down after the release and gives way when another
// item is pressed. A press that hits no item also clears the selection, so a tab toolbar can end
// up with no tab pushed at all.
TEST_F(ToolbarTest, PressOnEmptySpaceUnpushesEveryItemEvenInATabToolbar)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    toolbar->SetKeepPushed(true);
    const auto& items = toolbar->GetItems();
    SendMouse(toolbar, wxEVT_LEFT_DOWN, 100, 30);
    SendMouse(toolbar, wxEVT_LEFT_UP, 100, 30);
    EXPECT_TRUE(items[2]->IsPush()) << "a tab stays selected after the release";
    SendMouse(toolbar, wxEVT_LEFT_DOWN, 30, 30);
    EXPECT_FALSE(items[2]->IsPush());
    EXPECT_TRUE(items[0]->IsPush());
    toolbar->commands.clear();
    // x 280 is past the last button's right edge at 190, so the press reaches the toolbar but no
    // item.
    SendMouse(toolbar, wxEVT_LEFT_DOWN, 280, 30);
    SendMouse(toolbar, wxEVT_LEFT_UP, 280, 30);
    EXPECT_TRUE(toolbar->commands.empty());
    for (CToolbarElement* item : items)
        EXPECT_FALSE(item->IsPush());
}

// This is the counterpart of the tab case: without SetKeepPushed the pushed state lasts just from
// press to release.
TEST_F(ToolbarTest, PlainToolbarUnpushesOnRelease)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    SendMouse(toolbar, wxEVT_LEFT_DOWN, 30, 30);
    EXPECT_TRUE(toolbar->GetItems()[0]->IsPush());
    SendMouse(toolbar, wxEVT_LEFT_UP, 30, 30);
    EXPECT_FALSE(toolbar->GetItems()[0]->IsPush());
}

TEST_F(ToolbarTest, HeldRepeatingButtonRepeatsEveryHalfSecondAndOnRelease)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    // A repeatable item changes when commands are sent: nothing on the press, one for each timer
    // tick while held, and one more on the release.
    toolbar->GetItems()[2]->SetRepeatable(true);
    // Real pointer input: the button is held down on the X server.
    MouseDownAt(toolbar, 100, 30);
    EXPECT_TRUE(toolbar->commands.empty()) << "a repeating item sends nothing on the press";
    // With a period of 500 ms, ticks fall at about 500 and 1000 ms, and the next would come at
    // 1500. Waiting 1140 ms leaves slack on both sides, so a slow event loop still yields exactly
    // two commands.
    RunFor(1140);
    EXPECT_EQ(toolbar->commands, (std::vector<int>{12, 12}));
    MouseUpAt(toolbar, 100, 30);
    EXPECT_EQ(toolbar->commands, (std::vector<int>{12, 12, 12}));
    EXPECT_FALSE(toolbar->IsRepeatTimerRunning());

    toolbar->commands.clear();
    MouseDownAt(toolbar, 100, 30);
    RunFor(100);
    MouseUpAt(toolbar, 100, 30);
    EXPECT_EQ(toolbar->commands, (std::vector<int>{12})) << "a short click sends once, on release";
    // The wait is longer than one period, so a timer left running after the release would add a
    // second command here.
    RunFor(600);
    EXPECT_EQ(toolbar->commands.size(), 1u);
}

// When the capture is taken away, the toolbar gets no release of its own, so the capture-lost
// event has to stop the repeat timer. Otherwise the button would go on sending commands with
// nobody holding it.
TEST_F(ToolbarTest, RepeatStopsWhenTheReleaseHappensElsewhere)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    toolbar->GetItems()[2]->SetRepeatable(true);
    MouseDownAt(toolbar, 100, 30);
    // The release is handed to another window.
    auto* other = new wxWindow(frame, wxID_ANY, wxPoint(0, 200), wxSize(200, 100));
    RunFor(50);
    // The event is built and handed to the toolbar directly, so the loss of capture happens at a
    // known moment, 50 ms into the press and well before the first tick.
    wxMouseCaptureLostEvent lost(toolbar->GetId());
    toolbar->GetEventHandler()->ProcessEvent(lost);
    MouseUpAt(other, 50, 50);
    // What was sent up to here does not matter. The list is emptied so that the following 1100 ms,
    // room for two ticks, can be checked on their own.
    toolbar->commands.clear();
    RunFor(1100);
    EXPECT_TRUE(toolbar->commands.empty());
    EXPECT_FALSE(toolbar->IsRepeatTimerRunning());
}

// Moving onto an item makes it active, deactivates the previous one, takes the item's label as
// tool tip and asks for a redraw. Moves within the same item must leave the tool tip alone.
TEST_F(ToolbarTest, HoverActivatesItemAndSetsTooltipOnce)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    toolbar->GetItems()[0]->SetLibelle("first");
    toolbar->GetItems()[2]->SetLibelle("second");
    SendMouse(toolbar, wxEVT_MOTION, 30, 30);
    EXPECT_TRUE(toolbar->GetItems()[0]->IsActif());
    ASSERT_NE(toolbar->GetToolTip(), nullptr);
    EXPECT_EQ(toolbar->GetToolTipText(), "first");
    EXPECT_TRUE(toolbar->IsNeedToRefresh());
    SendMouse(toolbar, wxEVT_MOTION, 100, 30);
    EXPECT_FALSE(toolbar->GetItems()[0]->IsActif());
    EXPECT_TRUE(toolbar->GetItems()[2]->IsActif());
    EXPECT_EQ(toolbar->GetToolTipText(), "second");
    // Within the same item the tool tip is not set again.
    toolbar->SetToolTip("changed");
    SendMouse(toolbar, wxEVT_MOTION, 101, 31);
    EXPECT_EQ(toolbar->GetToolTipText(), "changed");
}

// The samples are taken at x 280, right of the last button, so they show the bare band. Rows 0 and
// 59 are the first and last of the 60-high window, where the gradient is closest to its end
// colours.
TEST_F(ToolbarTest, BandIsAGradientFromTopColourAtBottomToBottomColourAtTop)
{
    CRecordingToolbar* toolbar = MakeToolbar(0, 300, 60);
    const wxImage shot = CaptureWindow(toolbar);
    ASSERT_TRUE(shot.IsOk());
    // wxUP: the initial colour (colorTop) at the bottom edge.
    EXPECT_TRUE(Near(PixelAt(shot, 280, 59), wxColour(200, 40, 40), 8)) << PixelAt(shot, 280, 59).GetAsString();
    EXPECT_TRUE(Near(PixelAt(shot, 280, 0), wxColour(40, 40, 200), 8)) << PixelAt(shot, 280, 0).GetAsString();
}

// The labelled button loses its margin on both sides, 60 - 2 * 5 = 50, and gives up further height
// for the label. Without a label, the height is 60 - 2 * 20 = 20, yet the width stays at the full
// 40, where taking off both margins would leave 0.
TEST(ToolbarButtonGeometry, IconAreaAndSize)
{
    CThemeToolbarButton theme;
    theme.margeIcone = 5;
    CToolbarButton labelled(theme);
    labelled.SetSize(60, 60);
    labelled.SetLibelleTooltip("Open");
    EXPECT_EQ(labelled.GetLibelle(), "Open");
    EXPECT_EQ(labelled.GetIconSize(), wxSize(50, 35));

    CThemeToolbarButton half;
    half.margeIcone = 20;
    CToolbarButton iconOnly(half);
    iconOnly.SetSize(40, 60);
    EXPECT_EQ(iconOnly.GetIconSize(), wxSize(40, 20));
}

// Both ends of the hover gradient have the same green, so any pixel that no frame line covers has
// a known colour. With a border of 0, even the edge rows must show that fill.
TEST(ToolbarButtonDrawing, HoveredLookHasGradientAndFrameOfTheGivenWidth)
{
    CThemeToolbarButton theme;
    theme.actifTop = wxColour(0, 128, 0);
    theme.actifBottom = wxColour(0, 128, 0);
    theme.lineColorTop = wxColour(255, 0, 0);
    theme.lineColorBottom = wxColour(0, 0, 255);
    for (int border : {0, 2})
    {
        CToolbarButton button(theme);
        button.SetSize(40, 40);
        button.SetBorder(border);
        button.SetActif();
        const wxImage image = DrawOnWhite(button);
        EXPECT_TRUE(Near(PixelAt(image, 20, 20), wxColour(0, 128, 0))) << border;
        if (border == 0)
        {
            EXPECT_TRUE(Near(PixelAt(image, 20, 39), wxColour(0, 128, 0)));
            EXPECT_TRUE(Near(PixelAt(image, 20, 0), wxColour(0, 128, 0)));
        }
        else
        {
            // Bottom and left lines in the top colour, top and right in the bottom one.
            EXPECT_TRUE(Near(PixelAt(image, 20, 38), wxColour(255, 0, 0), 30)) << PixelAt(image, 20, 38).GetAsString();
            EXPECT_TRUE(Near(PixelAt(image, 1, 20), wxColour(255, 0, 0), 30)) << PixelAt(image, 1, 20).GetAsString();
            EXPECT_TRUE(Near(PixelAt(image, 20, 1), wxColour(0, 0, 255), 30)) << PixelAt(image, 20, 1).GetAsString();
            EXPECT_TRUE(Near(PixelAt(image, 38, 20), wxColour(0, 0, 255), 30)) << PixelAt(image, 38, 20).GetAsString();
        }
    }
}

// Black in the icon is replaced by one colour while hovered and by another otherwise. The same
// button is drawn in both states, so a recoloured icon kept from the first drawing must not show
// up in the second. The hover background is white, which keeps it out of the counts.
TEST(ToolbarButtonDrawing, IconIsRecolouredByState)
{
    CThemeToolbarButton theme;
    theme.margeIcone = 0;
    theme.actifTop = theme.actifBottom = wxColour(255, 255, 255);
    theme.rectangleSize = 0;
    CToolbarButton button(theme);
    button.SetSize(40, 40);
    button.SetButtonResourceId("IDB_FOLDER");
    button.SetColorReplacement(wxColour(0, 0, 0), wxColour(250, 0, 0), wxColour(0, 0, 250));
    // The lambda works on the shared button and leaves it in the state it was asked for, so each
    // call sets the state before it draws.
    auto countColour = [&](bool hovered, const wxColour& colour) {
        if (hovered)
            button.SetActif();
        else
            button.SetInactif();
        const wxImage image = DrawOnWhite(button);
        int count = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (Near(PixelAt(image, x, y), colour, 10))
                    ++count;
        return count;
    };
    EXPECT_GT(countColour(true, wxColour(250, 0, 0)), 20) << "active colour while hovered";
    EXPECT_GT(countColour(false, wxColour(0, 0, 250)), 20) << "inactive colour otherwise";
    EXPECT_EQ(countColour(false, wxColour(250, 0, 0)), 0);
    // With no icon margin, the cached picture fills the button's whole width of 40.
    EXPECT_EQ(button.GetCachedIcon().GetWidth(), 40);
}

// A requested width below the text width w is replaced by w + 10, so w - 20 becomes w + 10. A
// width that already holds the text is kept, even when it leaves less room than that: w + 5 stays
// w + 5.
TEST(ToolbarTexteItem, WidthGrowsOnlyForLongLabels)
{
    CThemeToolbarTexte theme;
    theme.tailleY = 30;
    CToolbarTexte item(theme);
    item.SetLibelle("Information");
    EXPECT_EQ(item.GetLibelle(), "Information");
    wxBitmap bitmap(250, 250);
    wxMemoryDC dc(bitmap);
    const int w = CWindowMain::GetSizeTexte(&dc, "Information", theme.themeFont).GetWidth();
    // The bitmap is taken out of the device context once the measuring is done.
    dc.SelectObject(wxNullBitmap);
    item.SetSize(w - 20, 30);
    EXPECT_EQ(item.GetWidth(), w + 10);
    item.SetSize(w + 5, 30);
    EXPECT_EQ(item.GetWidth(), w + 5);
    EXPECT_EQ(item.GetHeight(), 30);
}

// The underline appears when the item is hovered, or when it is pushed and showing the push is
// enabled. Pushed alone is not enough, as the third case shows.
TEST(ToolbarTexteItem, UnderlineOnlyWhenHighlighted)
{
    CThemeToolbarTexte theme;
    theme.colorBack = wxColour(255, 0, 0);
    theme.rectangleSize = 4;
    theme.themeFont.colorFont = wxColour(0, 160, 0);
    struct Case
    {
        bool push, showPush, actif, underline;
    };
    const Case cases[] = {{false, true, false, false},
                          {true, true, false, true},
                          {true, false, false, false},
                          {false, false, true, true}};
    for (const Case& c : cases)
    {
        CToolbarTexte item(theme);
        item.SetLibelle("Tab");
        item.SetSize(80, 30);
        if (c.actif)
            item.SetActif();
        item.SetPush(c.push);
        item.SetShowPush(c.showPush);
        const wxImage image = DrawOnWhite(item);
        // The underline is 4 high in an item of 30, covering rows 26 to 29, so row 28 lies inside
        // it. Red occurs nowhere else in the item, since the text is green.
        EXPECT_EQ(Near(PixelAt(image, 40, 28), wxColour(255, 0, 0), 20), c.underline)
            << c.push << c.showPush << c.actif;
    }
}

namespace
{
// The owner records each call as an id and extra pair, so a test can check the number of calls as
// well as their arguments.
struct CClickOwner : CToolbarInterface
{
    void ClickButton(const int& id, const int& extra) override { calls.emplace_back(id, extra); }
    std::vector<std::pair<int, int>> calls;
};
}

// The theme gives the button as 60 by 20, and a vertical toolbar swaps the two and picks another
// icon. The press reaches the owner with the id 7 from the constructor, and the release adds no
// call.
TEST_F(ToolbarTest, ClickToolbarSizesItsButtonAndTellsTheOwnerOnPress)
{
    CThemeToolbar theme = PlainToolbarTheme(0);
    theme.themeButton.tailleX = 60;
    theme.themeButton.tailleY = 20;
    CClickOwner owner;
    auto* vertical = new CClickToolbar(frame, wxID_ANY, theme, &owner, 7, true);
    EXPECT_EQ(vertical->GetWidth(), 20);
    EXPECT_EQ(vertical->GetHeight(), 60);
    CToolbarButton* button = vertical->GetButton();
    EXPECT_EQ(button->GetWidth(), 20);
    EXPECT_EQ(button->GetHeight(), 60);
    EXPECT_EQ(button->GetButtonResourceId(), "IDB_BUTTON_CLICK_VERTICAL");
    EXPECT_EQ(button->GetCommandId(), 244);

    vertical->SetSize(0, 0, 20, 300);
    Paint(vertical);
    // The toolbar is now longer than its button, so the click point is taken from the laid-out
    // position plus half the button's size of 20 by 60.
    const int x = button->GetXPos() + 10;
    const int y = button->GetYPos() + 30;
    SendMouse(vertical, wxEVT_LEFT_DOWN, x, y);
    ASSERT_EQ(owner.calls.size(), 1u);
    EXPECT_EQ(owner.calls[0], std::make_pair(7, 1));
    SendMouse(vertical, wxEVT_LEFT_UP, x, y);
    EXPECT_EQ(owner.calls.size(), 1u);

    // Changing the direction resizes the toolbar and its button's icon at once, without a paint in
    // between. The button object stays the same, so the pointer taken earlier can still be used.
    vertical->SetVertical(false);
    EXPECT_EQ(vertical->GetWidth(), 60);
    EXPECT_EQ(vertical->GetHeight(), 20);
    EXPECT_EQ(button->GetButtonResourceId(), "IDB_BUTTON_CLICK");
}

// A new ratio shows in the item and toolbar sizes as soon as they are read, 60 * 1.5 = 90. The
// positions are checked after UpdateScreenRatio and a paint, and then step by 90 + 7 = 97.
TEST_F(ToolbarTest, SizesFollowTheScreenRatioAtTheirNextUse)
{
    // The configuration is global to the process, so it is created just when no earlier test has
    // done so.
    if (CConfigParamInit::GetConfigParam() == nullptr)
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    ASSERT_NE(settings, nullptr);
    CRecordingToolbar* toolbar = MakeToolbar(0, 400, 60);
    EXPECT_EQ(XPositions(toolbar), (std::vector<int>{0, 65, 130}));
    settings->SetIconSizeRatio(1.5f);
    EXPECT_EQ(toolbar->GetItems()[0]->GetWidth(), 90);
    EXPECT_EQ(toolbar->GetHeight(), 90);
    toolbar->UpdateScreenRatio();
    Paint(toolbar);
    // margeX 5 scales to 7.
    EXPECT_EQ(XPositions(toolbar), (std::vector<int>{0, 97, 194}));
    // Other tests in the same process expect unscaled sizes, so the shared ratio has to go back to
    // 1.
    settings->SetIconSizeRatio(1.0f);
}
