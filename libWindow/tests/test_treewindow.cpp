// The tree window and the tree with scroll bars: redraw, stripes, clamped
// positions, input turned into model calls and scroll requests, and a picture
// of a tree with every kind of cell inside its scroll container.
#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeWindow.h"
#include "libWindow/TreeWithScrollbar.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/TreeDemoModel.h"
#include "theme/MainThemeInit.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <map>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// Where a tree window talks to: records the scroll protocol it sends.
class CTreeParent : public CWindowMain
{
public:
    // The handlers are connected by hand because the tree window addresses its parent with command
    // events.
    explicit CTreeParent(wxWindow* parent) : CWindowMain("parent", parent, wxID_ANY)
    {
        Connect(wxEVENT_SETCONTROLSIZE, wxCommandEventHandler(CTreeParent::OnControlSize));
        Connect(wxEVENT_SETPOSITION, wxCommandEventHandler(CTreeParent::OnPosition));
        for (int type : {wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION, wxEVENT_TOPPOSITION, wxEVENT_BOTTOMPOSITION})
            Connect(type, wxCommandEventHandler(CTreeParent::OnStep));
    }
    void UpdateScreenRatio() override {}
    void OnControlSize(wxCommandEvent& event)
    {
        // The sender allocates two ints with new[] and gives them away: the receiver frees them
        // with delete[] and clears the pointer so that no later handler uses it.
        int* size = static_cast<int*>(event.GetClientData());
        sizes.push_back(wxSize(size[0], size[1]));
        delete[] size;
        event.SetClientData(nullptr);
    }
    void OnPosition(wxCommandEvent& event)
    {
        int* position = static_cast<int*>(event.GetClientData());
        positions.push_back(wxPoint(position[0], position[1]));
        delete[] position;
        event.SetClientData(nullptr);
    }
    // The four step events carry no data that matters here; the type alone tells the direction.
    void OnStep(wxCommandEvent& event) { steps.push_back(event.GetEventType()); }

    std::vector<wxSize> sizes;
    std::vector<wxPoint> positions;
    std::vector<int> steps;
};

// The two stripe colours lie far apart, so a tolerant pixel comparison cannot mistake one for the
// other.
CThemeTree StripeTheme()
{
    CThemeTree theme;
    theme.rowHeight = 20;
    theme.bgColorOne = wxColour(10, 20, 30);
    theme.bgColorTwo = wxColour(200, 210, 220);
    return theme;
}

// Sets up a frame, a recording parent and a tree window without a size. A test creates its model
// on the stack, hands it over with SetTreeControl and calls Place when it needs something drawn.
class TreeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = MakeFrame(600, 400);
        parent = new CTreeParent(frame);
        parent->SetSize(0, 0, 600, 400);
        window = new CTreeWindow(parent, wxID_ANY, StripeTheme());
    }
    void TearDown() override
    {
        // The model was a local of the test body and no longer exists here, so the window has to
        // let go of it before RunFor handles events again.
        window->SetTreeControl(nullptr);
        frame->Destroy();
        // Destroy puts off the deletion of a top-level window until the event loop runs.
        RunFor(50);
    }
    void Place(int width, int height)
    {
        window->SetSize(0, 0, width, height);
        // Waits up to a second for the new width to arrive, then a little longer for the redraw.
        // The height is not watched, so a change of height alone relies on the second wait.
        RunUntil([this, width] { return window->GetWindowWidth() == width; }, 1000);
        RunFor(50);
    }
    void Send(int type, int value)
    {
        wxCommandEvent event(type);
        event.SetInt(value);
        // The event is handled before ProcessEvent returns; the extra time lets redraws and queued
        // requests to the parent follow.
        window->GetEventHandler()->ProcessEvent(event);
        RunFor(30);
    }
    wxFrame* frame = nullptr;
    CTreeParent* parent = nullptr;
    CTreeWindow* window = nullptr;
};
}

// Without an area there is no back buffer, and the parent must not be told a content size or
// position that it would have to correct later.
TEST_F(TreeWindowTest, NothingIsDrawnOrSentAtZeroSize)
{
    CTreeDemoModel model(StripeTheme(), window, 2);
    window->SetTreeControl(&model);
    RunFor(50);
    EXPECT_FALSE(window->GetBackBuffer().IsOk());
    EXPECT_TRUE(parent->sizes.empty());
    EXPECT_TRUE(parent->positions.empty());
}

TEST_F(TreeWindowTest, ShortTreeIsStretchedToTheWindow)
{
    CTreeDemoModel model(StripeTheme(), window, 1);  // 7 rows, 500 wide
    Place(600, 400);
    window->SetTreeControl(&model);
    RunFor(50);
    ASSERT_FALSE(parent->sizes.empty());
    // The tree itself measures 500 x 140, but the reported content is never smaller than the
    // window here, which leaves nothing to scroll.
    EXPECT_EQ(parent->sizes.back(), wxSize(600, 400));
    EXPECT_EQ(parent->positions.back(), wxPoint(0, 0));
    Send(wxEVENT_SETPOSITIONY, 60);
    // Content and window are both 400 high, so the largest allowed position is 0 and the request
    // for 60 is clamped to it.
    EXPECT_EQ(window->GetPosY(), 0);

    // Stripes fill the whole window, rows below the tree included.
    const wxImage picture = window->GetBackBuffer().ConvertToImage();
    // x 599 lies right of the last column and y 390 below the last row. 390 / 20 = 19 is odd and
    // takes the second colour, 370 / 20 = 18 is even and takes the first.
    EXPECT_TRUE(Near(PixelAt(picture, 599, 390), wxColour(200, 210, 220)));
    EXPECT_TRUE(Near(PixelAt(picture, 599, 370), wxColour(10, 20, 30)));
}

TEST_F(TreeWindowTest, StripesFollowTheScrollPosition)
{
    CTreeDemoModel model(StripeTheme(), window, 20, 400, 400);  // 140 rows, 800 wide
    Place(300, 200);
    window->SetTreeControl(&model);
    Send(wxEVENT_SETPOSITIONY, 30);
    EXPECT_EQ(window->GetPosY(), 30);
    const wxImage picture = window->GetBackBuffer().ConvertToImage();
    // Content rows 30 .. 39 (second stripe), then 40 .. 59 (first stripe).
    for (int y : {0, 9, 30, 49})
        EXPECT_TRUE(Near(PixelAt(picture, 299, y), wxColour(200, 210, 220))) << y;
    for (int y : {10, 29})
        EXPECT_TRUE(Near(PixelAt(picture, 299, y), wxColour(10, 20, 30))) << y;
    // 140 rows of 20 give the height of 2800, and the two columns of 400 give the width.
    EXPECT_EQ(parent->sizes.back(), wxSize(800, 2800));
    EXPECT_EQ(parent->positions.back(), wxPoint(0, 30));
}

TEST_F(TreeWindowTest, PositionsStayInsideTheContentWhenTheWindowGrows)
{
    CTreeDemoModel model(StripeTheme(), window, 20, 400, 400);  // 800 x 2800
    Place(300, 200);
    window->SetTreeControl(&model);
    // In a 300 x 200 window the limits are 800 - 300 = 500 and 2800 - 200 = 2600, so both
    // positions are accepted unchanged.
    Send(wxEVENT_SETPOSITIONX, 450);
    Send(wxEVENT_SETPOSITIONY, 2500);
    EXPECT_EQ(window->GetPosX(), 450);
    EXPECT_EQ(window->GetPosY(), 2500);
    Place(500, 400);
    // The larger window lowers the limits to 800 - 500 = 300 and 2800 - 400 = 2400. The window
    // pulls its position back and tells the parent, whose scroll bars would otherwise disagree
    // with the picture.
    EXPECT_EQ(window->GetPosX(), 300);
    EXPECT_EQ(window->GetPosY(), 2400);
    EXPECT_EQ(parent->positions.back(), wxPoint(300, 2400));
    Send(wxEVENT_SETPOSITIONY, -30);
    EXPECT_EQ(window->GetPosY(), 0);
}

// Keys and wheel do not move the tree directly: the window sends a request, and the parent decides
// on the new position.
TEST_F(TreeWindowTest, KeysAndWheelAskTheParentToScroll)
{
    CTreeDemoModel model(StripeTheme(), window, 3);
    Place(300, 200);
    window->SetTreeControl(&model);
    struct Case
    {
        int key;
        int type;
    };
    // A type of 0 marks a key that must send nothing.
    const Case cases[] = {{WXK_LEFT, wxEVENT_LEFTPOSITION},
                          {WXK_RIGHT, wxEVENT_RIGHTPOSITION},
                          {WXK_UP, wxEVENT_TOPPOSITION},
                          {WXK_DOWN, wxEVENT_BOTTOMPOSITION},
                          {'A', 0}};
    for (const Case& c : cases)
    {
        parent->steps.clear();
        wxKeyEvent key(wxEVT_KEY_DOWN);
        // The event is built by hand, so the key code is written into its member instead of coming
        // from the keyboard.
        key.m_keyCode = c.key;
        window->GetEventHandler()->ProcessEvent(key);
        RunFor(30);
        if (c.type == 0)
            EXPECT_TRUE(parent->steps.empty());
        else
            EXPECT_EQ(parent->steps, std::vector<int>{c.type}) << c.key;
    }
    for (int rotation : {-120, 120})
    {
        parent->steps.clear();
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = rotation;
        window->GetEventHandler()->ProcessEvent(wheel);
        RunFor(30);
        // A negative rotation, the wheel turned towards the user, asks for a step down, and a
        // positive one for a step up. One turn sends one request.
        EXPECT_EQ(parent->steps, std::vector<int>{rotation < 1 ? wxEVENT_BOTTOMPOSITION : wxEVENT_TOPPOSITION});
    }
}

TEST_F(TreeWindowTest, ClicksReachTheModelOnlyOnActiveCells)
{
    CTreeDemoModel model(StripeTheme(), window, 2);
    Place(600, 300);
    window->SetTreeControl(&model);
    RunFor(50);
    // An inactive record is drawn but never hit, so neither the press nor the release gets as far
    // as the model.
    ClickAt(window, 100, 30);  // the key text of row 1: not active
    EXPECT_EQ(model.clicks, 0);
    EXPECT_EQ(model.unclicks, 0);

    // Row 1's check box sits in column 1 (offset 200): group 1 starts ticked.
    CPositionElement* record = model.FindPositionElement(205, 25);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetType(), CTreeControl::ELEMENT_CHECKBOX);
    // The type check above makes this cast valid.
    auto* box = static_cast<CTreeElementCheckBox*>(record->GetTreeElement());
    EXPECT_TRUE(box->GetCheckState());
    ClickAt(window, 210, 30);
    // One click gives one press call and one release call, and flips the box once. Toggling on
    // both would leave it ticked.
    EXPECT_EQ(model.clicks, 1);
    EXPECT_EQ(model.unclicks, 1);
    EXPECT_FALSE(box->GetCheckState());
}

TEST(TreeWithScrollbar, PanelWithoutTitleBarGivesTheScrollContainerEverything)
{
    wxFrame* frame = MakeFrame(500, 300);
    auto* panel = new CTreeWithScrollbar("panel", frame, wxID_ANY, CThemeScrollBar(), StripeTheme());
    panel->SetSize(0, 0, 500, 300);
    RunFor(100);
    // Without a title bar the label has nowhere to go, and setting it must be harmless.
    panel->SetLabel("ignored");
    EXPECT_EQ(panel->GetTitleBar(), nullptr);
    EXPECT_EQ(panel->GetScrollWindow()->GetRect(), wxRect(0, 0, 500, 300));

    auto* titled = new CTreeWithScrollbar("titled", frame, wxID_ANY, CThemeScrollBar(), StripeTheme(), "Title", true);
    titled->SetSize(0, 0, 500, 300);
    RunFor(100);
    ASSERT_NE(titled->GetTitleBar(), nullptr);
    titled->SetLabel("Informations");
    EXPECT_EQ(titled->GetTitleBar()->GetTitle(), "Informations");
    // The title height is measured, not assumed; the scroll container starts right below it and
    // takes what remains of the 300.
    const int titleHeight = titled->GetTitleBar()->GetHeight();
    EXPECT_GT(titleHeight, 0);
    EXPECT_EQ(titled->GetScrollWindow()->GetRect(), wxRect(0, titleHeight, 500, 300 - titleHeight));
    frame->Destroy();
    RunFor(50);
}

TEST(TreeWithScrollbar, EveryKindOfCellInsideItsScrollContainer)
{
    wxFrame* frame = MakeFrame(460, 330, "tree");
    CThemeTree theme;
    // The theme is filled before the panel and the model are built, because both get it and must
    // agree on row height and colours.
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetTreeTheme(&theme);
    auto* panel = new CTreeWithScrollbar("panel", frame, wxID_ANY, CThemeScrollBar(), theme, "Properties", true);
    panel->SetSize(0, 0, 460, 330);
    // Six groups of 7 rows are taller than the 330 frame, and 160 + 360 = 520 is wider than its
    // 460, so both scroll bars are needed.
    CTreeDemoModel model(theme, panel->GetTreeWindow(), 6, 160, 360);  // 42 rows, 520 wide
    panel->GetTreeWindow()->SetTreeControl(&model);
    RunFor(300);

    CScrollbarWnd* scroll = panel->GetScrollWindow();
    EXPECT_TRUE(scroll->GetVerticalBar()->IsShown());
    EXPECT_TRUE(scroll->GetHorizontalBar()->IsShown());
    // The row height is scaled for the display, while the column widths are taken as given.
    EXPECT_EQ(scroll->GetContentHeight(), 42 * CTheme::ScaleValue(theme.rowHeight));
    EXPECT_EQ(scroll->GetContentWidth(), 520);

    // The wheel scrolls the tree through the container and back.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    panel->GetTreeWindow()->GetEventHandler()->ProcessEvent(wheel);
    RunFor(200);
    // A wheel step travels from the tree window to the container, which moves by one page of the
    // vertical bar and passes the position back to the tree.
    EXPECT_EQ(scroll->GetVPosition(), scroll->GetVerticalBar()->GetPageSize());
    EXPECT_EQ(panel->GetTreeWindow()->GetPosY(), scroll->GetVPosition());
    wheel.m_wheelRotation = 120;
    panel->GetTreeWindow()->GetEventHandler()->ProcessEvent(wheel);
    RunFor(300);
    // Back at the top, which the pixel checks below rely on: they place cells without subtracting
    // a scroll position.
    EXPECT_EQ(panel->GetTreeWindow()->GetPosY(), 0);

    const wxImage shot = CaptureWindow(frame);
    ASSERT_TRUE(shot.IsOk());
    const wxString path = SaveCapture(shot, "tree_with_every_cell");
    std::printf("screenshot: %s\n", static_cast<const char*>(path.utf8_str()));

    // The first stripe and the bar's track colour are on screen where expected.
    const wxPoint treeOrigin = panel->GetTreeWindow()->GetScreenPosition() - frame->GetScreenPosition();
    EXPECT_TRUE(Near(PixelAt(shot, treeOrigin.x + 150, treeOrigin.y + 2), theme.bgColorOne, 8));
    const wxPoint barOrigin = scroll->GetVerticalBar()->GetScreenPosition() - frame->GetScreenPosition();
    CThemeScrollBar scrollTheme;
    Lumivex::Viewer::CMainThemeInit::GetInstance()->GetScrollTheme(&scrollTheme);
    EXPECT_TRUE(Near(PixelAt(shot, barOrigin.x + 1, barOrigin.y + 150), scrollTheme.colorBack, 8));

    // Every kind of cell of the first group draws something of its own over
    // the row stripes where the model placed it.
    const wxSize treeSize = panel->GetTreeWindow()->GetClientSize();
    // A kind that never appears reads as 0 from the map and so fails the final check.
    std::map<int, int> drawnByKind;
    for (CPositionElement* record : model.GetActiveElements())
    {
        CTreeElement* cell = record->GetTreeElement();
        // The cell's place is its column offset plus its own x, cut to the visible part of the
        // tree. Pixels outside would belong to scroll bars or lie beyond the picture.
        const wxRect place = wxRect(model.GetColumnOffset(record->GetColumn()) + record->GetX(), record->GetY(),
                                    cell->GetWidth(), cell->GetHeight())
                                 .Intersect(wxRect(treeSize));
        if (place.IsEmpty())
            continue;
        int own = 0;
        // GetBottom and GetRight name the last pixel inside the rectangle, so this comparison
        // leaves the last line and column out of the count.
        for (int y = place.y; y < place.GetBottom(); ++y)
            for (int x = place.x; x < place.GetRight(); ++x)
            {
                const wxColour c = PixelAt(shot, treeOrigin.x + x, treeOrigin.y + y);
                // A pixel counts as the cell's own when it resembles neither stripe colour.
                if (!Near(c, theme.bgColorOne, 6) && !Near(c, theme.bgColorTwo, 6))
                    ++own;
            }
        // The best cell of a kind is kept, so one that is cut off or nearly empty does not spoil
        // the result.
        drawnByKind[record->GetType()] = std::max(drawnByKind[record->GetType()], own);
    }
    for (int kind : std::initializer_list<int>{
             CTreeControl::ELEMENT_TRIANGLE, CTreeControl::ELEMENT_CHECKBOX, CTreeControl::ELEMENT_TEXTECLICK,
             3 /* stars */, CTreeControl::ELEMENT_LISTBOX, CTreeControl::ELEMENT_SLIDE, 4 /* delete */})
        EXPECT_GT(drawnByKind[kind], 20) << "cell kind " << kind;

    // Detached while the model still exists and before the window goes, so no late paint can reach
    // a model that has been destroyed.
    panel->GetTreeWindow()->SetTreeControl(nullptr);
    frame->Destroy();
    RunFor(50);
}

namespace
{
// Returns the first active slider and the middle of its thumb in window coordinates, valid while
// the tree is not scrolled. When there is none, it returns null and leaves thumbCentre alone.
CTreeElementSlide* FirstSlider(CTreeControl& model, wxPoint& thumbCentre)
{
    for (CPositionElement* record : model.GetActiveElements())
    {
        if (record->GetType() != CTreeControl::ELEMENT_SLIDE)
            continue;
        auto* slide = static_cast<CTreeElementSlide*>(record->GetTreeElement());
        const wxRect thumb = slide->GetThumbRect();
        // Adds up the column offset, the cell's place in the column, the start of the track in the
        // cell and the thumb's place on the track, then half the thumb's width.
        thumbCentre = wxPoint(model.GetColumnOffset(record->GetColumn()) + record->GetX() + slide->GetTrackOrigin().x +
                                  thumb.x + thumb.width / 2,
                              record->GetY() + thumb.y + thumb.height / 2);
        return slide;
    }
    return nullptr;
}
}

// A drag starts in a cell but may end where that cell gets no release. In all three endings the
// window must stop the slider and give up the mouse capture, or later movements would go on
// dragging it.
TEST_F(TreeWindowTest, SliderDragEndsWhenTheReleaseMissesItsCell)
{
    CTreeDemoModel model(StripeTheme(), window, 1);
    Place(600, 300);
    window->SetTreeControl(&model);
    RunFor(50);

    enum class End
    {
        ReleaseOffTheCell,
        CaptureLost,
        MoveWithoutButton
    };
    for (End end : {End::ReleaseOffTheCell, End::CaptureLost, End::MoveWithoutButton})
    {
        wxPoint thumb;
        // Looked up again in each round, since the drag before may have moved the thumb.
        CTreeElementSlide* slide = FirstSlider(model, thumb);
        ASSERT_NE(slide, nullptr);
        MouseDownAt(window, thumb.x, thumb.y);
        ASSERT_TRUE(slide->IsSliding()) << static_cast<int>(end);
        switch (end)
        {
        case End::ReleaseOffTheCell:
            MouseUpAt(window, 100, 30);  // the key text of the group row: no active cell
            break;
        case End::CaptureLost:
        {
            // The capture is dropped first, as it would be when the system takes it away.
            // wxWidgets expects ReleaseMouse to be called by the window that holds the capture,
            // hence the check.
            if (window->HasCapture())
                window->ReleaseMouse();
            wxMouseCaptureLostEvent lost(window->GetId());
            lost.SetEventObject(window);
            window->GetEventHandler()->ProcessEvent(lost);
            break;
        }
        case End::MoveWithoutButton:
        {
            if (window->HasCapture())
                window->ReleaseMouse();
            // A newly built mouse event has no button pressed, so this is a move that shows the
            // release went unnoticed.
            wxMouseEvent move(wxEVT_MOTION);
            move.SetPosition(wxPoint(thumb.x + 40, thumb.y));
            window->GetEventHandler()->ProcessEvent(move);
            break;
        }
        }
        RunFor(30);
        EXPECT_FALSE(slide->IsSliding()) << static_cast<int>(end);
        EXPECT_FALSE(window->HasCapture()) << static_cast<int>(end);

        // Hovering the track afterwards, button up, reports nothing.
        const size_t reports = model.slideKeys.size();
        // A release without a press, then a move along the track: a slider still in drag mode
        // would report a new value here.
        MouseUpAt(window, thumb.x + 60, thumb.y);
        MouseMoveTo(window, thumb.x + 80, thumb.y);
        RunFor(30);
        EXPECT_EQ(model.slideKeys.size(), reports) << static_cast<int>(end);
    }
}
