// The thumbnail grid in a real frame: painting and the activity indicator,
// scrolling and zoom, real mouse and keys, hover and selection, the frame
// animation of a hovered video, and cells that are gone or lack a record.
#include "libThumbnail/Icone.h"
#include "libThumbnail/ThumbnailDataSQL.h"
#include "tests/guiharness/GuiTest.h"
#include "libThumbnail/tests/ThumbnailTestUtil.h"

#include <gtest/gtest.h>
#include <wx/activityindicator.h>
#include <wx/uiaction.h>

#include <set>

using namespace Lumivex::Window;
using namespace LumivexTest;
using namespace ThumbnailTest;

namespace
{
// Runs xdotool with the arguments given. It sends input through the X server, so the grid receives
// it as from a real device. One call can chain several commands, which lets a key stay down across
// clicks. The wait gives the event loop time to deliver them.
void Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunProgram(argv);
    RunFor(150);
}

// The grid is 480 wide, exactly four cells of 120, inside a parent of 600. The strip of 120 to its
// right gives the pointer a place outside the grid. The parent is an event sink, so the tests can
// count what the grid sends to its container.
class GridTest : public FrameTest
{
protected:
    GridTest() : FrameTest(wxSize(600, 400)) {}
    void SetUp() override
    {
        FrameTest::SetUp();
        sink = new CEventSink(frame, wxID_ANY, wxSize(600, 400));
        grid = new CTestGrid(sink, wxID_ANY, PlainTheme());
        grid->SetSize(0, 0, 480, 400);
        RunFor(50);
    }
    void TearDown() override
    {
        // wxWidgets destroys child windows together with their parent, so the pointer is just
        // cleared here and not deleted.
        grid = nullptr;
        FrameTest::TearDown();
    }
    // Cells of solid pictures, photo ids 1, 2, ...
    void Fill(int count)
    {
        // Ids start at 1 while cell indices start at 0, so cell i has id i + 1. The six colours
        // repeat: cell 6 looks like cell 0.
        std::vector<CThumbnailData*> records;
        for (int i = 0; i < count; ++i)
            records.push_back(StorageRecord(wxString::Format("/pictures/%d.jpg", i + 1), i + 1,
                                            SolidImage(100, 100, TestColours[i % 6])));
        grid->Fill(records);
        Paint();
    }
    void Paint()
    {
        // Refresh only marks the window as dirty and Update paints it at once. The run afterwards
        // delivers the events that were posted during the paint.
        grid->Refresh();
        grid->Update();
        RunFor(120);
    }
    // Centre of cell i's picture in the grid (cells of 120 in rows of 4).
    wxPoint CellCentre(int i) const { return wxPoint((i % 4) * 120 + 60, (i / 4) * 120 + 45); }

    CEventSink* sink = nullptr;
    CTestGrid* grid = nullptr;
};
}

// While the list is not ready, the activity indicator covers the whole grid and the cells stay
// hidden even though they exist. Setting the list ready must both hide and stop it. The switch is
// waited for, since it need not be complete when Paint returns.
TEST_F(GridTest, ListNotReadyShowsOnlyTheRunningIndicatorThenItsCells)
{
    Fill(3);
    grid->SetListReady(false);
    Paint();
    ASSERT_TRUE(RunUntil([&] { return grid->IsIndicatorShown(); }, 2000));
    wxActivityIndicator* indicator = grid->GetActivityIndicator();
    EXPECT_TRUE(indicator->IsShown());
    EXPECT_TRUE(indicator->IsRunning());
    EXPECT_EQ(indicator->GetSize(), wxSize(480, 400));
    const wxImage busy = CaptureAfterPaint(grid);
    SaveCapture(busy, "thumbnail_grid_busy");
    EXPECT_FALSE(Near(PixelAt(busy, 60, 45), TestColours[0], 30));

    grid->SetListReady(true);
    Paint();
    ASSERT_TRUE(RunUntil([&] { return !grid->IsIndicatorShown(); }, 2000));
    EXPECT_FALSE(indicator->IsShown());
    EXPECT_FALSE(indicator->IsRunning());
    const wxImage ready = CaptureAfterPaint(grid);
    SaveCapture(ready, "thumbnail_grid_ready");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Near(PixelAt(ready, CellCentre(i).x, CellCentre(i).y), TestColours[i], 4)) << i;
    // Three cells end at column 360 and row 120, so this point shows the grid's own background.
    EXPECT_TRUE(Near(PixelAt(ready, 470, 300), wxColour(40, 40, 40), 4));
}

// Three cells make a content of 360 x 120 in a window of 480 x 400, so there is nothing to scroll.
// SetScroll may store any value; the paint brings it back to 0.
TEST_F(GridTest, ContentNarrowerThanTheWindowForcesScrollToZero)
{
    Fill(3);
    grid->SetScroll(300, 200);
    Paint();
    EXPECT_EQ(grid->GetScrollX(), 0);
    EXPECT_EQ(grid->GetScrollY(), 0);
}

// The steps build on each other, so their order matters. SetZoomPosition counts from 0 and
// GetZoomIndex from 1: position 2 gives index 3, size 200. Values out of range go to the nearest
// end, and zooming past an end changes nothing.
TEST_F(GridTest, ZoomTable)
{
    Fill(2);
    const struct
    {
        std::function<void()> step;
        int index, size;
    } cases[] = {{[&] { grid->SetZoomPosition(-5); }, 1, 100},
                 {[&] { grid->SetZoomPosition(40); }, 13, 700},
                 {[&] { grid->ZoomIn(); }, 13, 700},
                 {[&] { grid->SetZoomPosition(2); }, 3, 200},
                 {[&] { grid->ZoomOut(); }, 2, 150},
                 {[&] { grid->ZoomOut(); }, 1, 100},
                 {[&] { grid->ZoomOut(); }, 1, 100},
                 {[&] { grid->SetTabValue({}, 2); }, 1, 100},
                 {[&] {
                      grid->SetTabValue({80, 90}, 5);
                  },
                  2, 90},
                 {[&] {
                      grid->SetTabValue({80, 90}, -3);
                  },
                  1, 80}};
    // Printed on failure, since the steps have no names.
    int step = 0;
    for (const auto& c : cases)
    {
        c.step();
        EXPECT_EQ(grid->GetZoomIndex(), c.index) << step;
        EXPECT_EQ(grid->GetIconeWidth(), c.size) << step;
        // The cells must have their new size right after the step, without a paint in between.
        EXPECT_EQ(grid->Cell(0)->GetPos().width, c.size) << step;
        ++step;
    }
}

// A paint normally publishes the scroll position. Once a position comes from outside, by an event,
// the grid stops following its active item and its paints publish nothing more until an item is
// made active again.
TEST_F(GridTest, PositionEventsStopPublishingThePosition)
{
    Fill(3);
    sink->Reset();
    Paint();
    EXPECT_GT(sink->Count(wxEVENT_SETPOSITION), 0);

    wxCommandEvent event(wxEVENT_SETPOSITIONX);
    event.SetInt(300);
    // ProcessEvent runs the handler before it returns, so the result can be checked at once. The
    // 300 is still there because no paint has corrected it yet.
    grid->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(grid->GetScrollX(), 300);
    EXPECT_FALSE(grid->IsFollowing());
    sink->Reset();
    Paint();
    EXPECT_EQ(sink->Count(wxEVENT_SETPOSITION), 0);

    // Making an item active follows it again.
    grid->SetActifItem(2, false);
    Paint();
    EXPECT_GT(sink->Count(wxEVENT_SETPOSITION), 0);

    wxCommandEvent move(wxEVENT_SCROLLMOVE);
    move.SetInt(1);
    grid->GetEventHandler()->ProcessEvent(move);
    EXPECT_FALSE(grid->IsFollowing());
    EXPECT_EQ(grid->UserActive(), 1);
    // The mark for user activity clears itself after a while, so the test waits for it and sends
    // nothing more.
    EXPECT_TRUE(RunUntil([&] { return grid->UserActive() == 0; }, 3000));
}

TEST_F(GridTest, ResizePostsTheContentSize)
{
    Fill(6);
    sink->Reset();
    grid->UpdateScreenRatio();
    RunFor(50);
    // One from the grid, one from the test grid's relayout.
    EXPECT_GE(sink->Count(wxEVENT_SETCONTROLSIZE), 1);
    // Six cells in rows of four need two rows: 4 x 120 = 480 wide and 2 x 120 = 240 high.
    EXPECT_EQ(sink->lastContentSize, wxSize(480, 240));
    grid->PostScrollPosition();
    // The position is posted and not sent directly, so the sink sees it only after the event loop
    // has run.
    RunFor(50);
    EXPECT_EQ(sink->lastPosition, wxPoint(0, 0));
}

// A point on the edge shared by two cells belongs to neither. Cell 0 answers from 1 to 119, 120
// finds nothing, and 121 is in cell 1. The same holds downwards, where cell 4 starts the second
// row.
TEST_F(GridTest, DefaultHitTestExcludesTheBorder)
{
    Fill(6);
    EXPECT_EQ(grid->FindElement(1, 10), grid->Cell(0));
    EXPECT_EQ(grid->FindElement(0, 10), nullptr);
    EXPECT_EQ(grid->FindElement(120, 10), nullptr);
    EXPECT_EQ(grid->FindElement(121, 10), grid->Cell(1));
    EXPECT_EQ(grid->FindElement(60, 120), nullptr);
    EXPECT_EQ(grid->FindElement(60, 121), grid->Cell(4));
    EXPECT_EQ(grid->FindElement(400, 300), nullptr);
}

// Moving to another cell must reset the one left behind, so that a single cell shows hover. The
// hovered id is a photo id, one more than the cell index in this list.
TEST_F(GridTest, HoverFollowsTheRealPointer)
{
    Fill(3);
    MouseMoveTo(grid, CellCentre(0).x, CellCentre(0).y);
    ASSERT_TRUE(RunUntil([&] { return grid->GetHoveredId() == 1; }, 2000));
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateHover);
    MouseMoveTo(grid, CellCentre(1).x, CellCentre(1).y);
    ASSERT_TRUE(RunUntil([&] { return grid->GetHoveredId() == 2; }, 2000));
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateNormal);
    EXPECT_EQ(grid->Cell(1)->GetState(), CIcone::StateHover);
    RunFor(200);
    const wxImage image = CaptureAfterPaint(grid);
    SaveCapture(image, "thumbnail_grid_hover");
    // (122, 2) lies in the margin of cell 1 and (2, 2) in that of cell 0, where the background
    // colour of the state can be read.
    EXPECT_TRUE(Near(PixelAt(image, 122, 2), PlainTheme().themeIcone.colorTop, 4));
    EXPECT_TRUE(Near(PixelAt(image, 2, 2), PlainTheme().themeIcone.colorBack, 4));
    // Empty space leaves the last cell hovered.
    MouseMoveTo(grid, 300, 300);
    RunFor(100);
    EXPECT_EQ(grid->GetHoveredId(), 2);
    EXPECT_EQ(grid->Cell(1)->GetState(), CIcone::StateHover);
}

// The four kinds of click have different effects. The picture selects the cell, the check box
// ticks it, the delete mark reports a deletion, and empty space drops the selection. The clicks
// run in sequence on one grid, so the counts add up.
TEST_F(GridTest, ClicksOnPictureCheckBoxDeleteMarkAndOutside)
{
    Fill(3);
    grid->SetCheckboxVisible(true);
    grid->Cell(2)->ShowDelete(true);
    Paint();

    ClickAt(grid, CellCentre(0).x, CellCentre(0).y);
    ASSERT_EQ(grid->clicked, std::vector<wxString>{"/pictures/1.jpg"});
    EXPECT_EQ(grid->GetSelectedId(), 1);
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateSelected);

    // The check box of cell 1: marked, reported, not shown as selected.
    ClickAt(grid, 120 + 10, 112);
    // The point (130, 112) is (10, 112) inside cell 1, on its check box. Such a click is reported
    // like one on the picture, and it sets the selected id too, but the cell's state does not
    // become selected.
    ASSERT_EQ(grid->clicked.size(), 2u);
    EXPECT_EQ(grid->clicked.back(), "/pictures/2.jpg");
    EXPECT_TRUE(grid->Cell(1)->IsChecked());
    EXPECT_EQ(grid->GetSelectedId(), 2);
    EXPECT_NE(grid->Cell(1)->GetState(), CIcone::StateSelected);
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateNormal);
    EXPECT_EQ(grid->GetNbChecked(), 1);
    std::vector<CThumbnailData*> ticked;
    // This collects the ticked cells, not the selected one.
    grid->GetSelectItem(ticked);
    ASSERT_EQ(ticked.size(), 1u);
    EXPECT_EQ(ticked[0], grid->Cell(1)->GetData());

    // The delete mark of cell 2.
    ClickAt(grid, 240 + 120 - 5 - 10, 112);
    // A click on the mark goes to its own counter and adds nothing to the list of clicked names.
    EXPECT_EQ(grid->deleteClicks, 1);
    EXPECT_EQ(grid->clicked.size(), 2u);

    // Outside every cell: reported, and no cell stays selected.
    ClickAt(grid, CellCentre(0).x, CellCentre(0).y);
    ClickAt(grid, 300, 300);
    EXPECT_EQ(grid->outsideClicks, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(grid->Cell(i)->GetState(), CIcone::StateSelected) << i;
    const wxImage image = CaptureAfterPaint(grid);
    SaveCapture(image, "thumbnail_grid_clicks");
}

// Where the hidden check box would be, a click selects the cell and ticks nothing, so the list of
// ticked items stays empty although a cell is selected.
TEST_F(GridTest, HiddenCheckBoxClickIsAPictureClick)
{
    Fill(2);
    ClickAt(grid, 10, 112);
    EXPECT_FALSE(grid->Cell(0)->IsChecked());
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateSelected);
    std::vector<CThumbnailData*> ticked;
    grid->GetSelectItem(ticked);
    EXPECT_TRUE(ticked.empty());
}

// The plain wheel asks the container to scroll and ends the following of the active item. With
// Ctrl the wheel is sent as a zoom request to the window with id 19, and the grid does not change
// its own zoom.
TEST_F(GridTest, WheelScrollsAndCtrlWheelZoomsOnlyThroughWindow19)
{
    Fill(3);
    MouseMoveTo(grid, 300, 300);
    sink->Reset();
    // X11 reports the wheel as buttons: 4 is one step up and 5 one step down.
    Xdotool({"click", "4"});
    Xdotool({"click", "5"});
    ASSERT_TRUE(RunUntil([&] { return sink->Count(wxEVENT_BOTTOMPOSITION) == 1; }, 2000));
    EXPECT_EQ(sink->Count(wxEVENT_TOPPOSITION), 1);
    EXPECT_FALSE(grid->IsFollowing());
    sink->Reset();
    Paint();
    EXPECT_EQ(sink->Count(wxEVENT_SETPOSITION), 0);

    // No window 19: nothing is sent, nothing changes.
    const int zoom = grid->GetZoomIndex();
    Xdotool({"keydown", "ctrl", "click", "4", "keyup", "ctrl"});
    RunFor(150);
    EXPECT_EQ(sink->Count(wxEVENT_TOPPOSITION), 0);
    EXPECT_EQ(sink->Count(wxEVENT_THUMBNAILZOOMIN), 0);
    EXPECT_EQ(grid->GetZoomIndex(), zoom);

    // From here on a window with the expected id exists. It is moved to the far corner so that it
    // does not cover the grid under the pointer.
    auto* zoomWindow = new CEventSink(frame, ThumbnailZoomWindowId, wxSize(10, 10));
    zoomWindow->Move(590, 390);
    // One step up and two down give one zoom in and two zooms out. Ctrl is pressed and released
    // within the same call.
    Xdotool({"keydown", "ctrl", "click", "4", "click", "5", "click", "5", "keyup", "ctrl"});
    ASSERT_TRUE(RunUntil([&] { return zoomWindow->Count(wxEVENT_THUMBNAILZOOMOUT) == 2; }, 2000));
    EXPECT_EQ(zoomWindow->Count(wxEVENT_THUMBNAILZOOMIN), 1);
    EXPECT_EQ(sink->Count(wxEVENT_TOPPOSITION) + sink->Count(wxEVENT_BOTTOMPOSITION), 0);
    // The release of Ctrl must have been noticed, or later wheel steps would still count as zoom.
    EXPECT_FALSE(grid->IsControlDown());
    zoomWindow->Destroy();
}

// Arrow keys do not move the grid itself; each one becomes an event for the container.
TEST_F(GridTest, ArrowKeysAskTheContainerToScroll)
{
    Fill(3);
    ClickAt(grid, 300, 300);
    // Keys go to the window that has the focus, and the focus change needs the event loop to run
    // before the first key is sent.
    grid->SetFocus();
    RunFor(100);
    sink->Reset();
    wxUIActionSimulator keys;
    for (int key : {WXK_LEFT, WXK_RIGHT, WXK_UP, WXK_DOWN, WXK_DOWN})
    {
        keys.Char(key);
        RunFor(60);
    }
    // Down comes last and twice, so once both have arrived the other keys have been handled as
    // well.
    ASSERT_TRUE(RunUntil([&] { return sink->Count(wxEVENT_BOTTOMPOSITION) == 2; }, 2000));
    EXPECT_EQ(sink->Count(wxEVENT_LEFTPOSITION), 1);
    EXPECT_EQ(sink->Count(wxEVENT_RIGHTPOSITION), 1);
    EXPECT_EQ(sink->Count(wxEVENT_TOPPOSITION), 1);
}

// SetActifItem takes a photo id and sets selection, hover and current index together. The true
// also asks for the view to move to the cell.
TEST_F(GridTest, ActiveItemSelectionAndCentring)
{
    Fill(20);
    // The last cell (row 4 of 5): the view centres on it.
    grid->SetActifItem(20, true);
    EXPECT_EQ(grid->GetSelectedId(), 20);
    EXPECT_EQ(grid->GetHoveredId(), 20);
    EXPECT_EQ(grid->GetCurrentIndex(), 19);
    EXPECT_EQ(grid->Cell(19)->GetState(), CIcone::StateSelected);
    sink->Reset();
    Paint();
    // Twenty cells fill 5 rows, 600 pixels in a window of 400, so the scroll ends at 200. Centring
    // the last cell would need 540 - 200 = 340, which is limited to 200. The value is read after
    // the paint, which applies the move.
    EXPECT_EQ(grid->GetScrollY(), 200);
    EXPECT_EQ(sink->lastPosition, wxPoint(0, 200));

    // The first cell with scroll: the view goes back to (0, 0) at once.
    sink->Reset();
    grid->SetActifItem(1, true);
    EXPECT_EQ(grid->GetScrollY(), 0);
    RunFor(30);
    EXPECT_GE(sink->Count(wxEVENT_SETPOSITION), 1);
    EXPECT_EQ(sink->lastPosition, wxPoint(0, 0));
    EXPECT_EQ(grid->Cell(19)->GetState(), CIcone::StateNormal);
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateSelected);
    // These calls move the current index as well as returning it: from 0 forward to 1, back to 0,
    // and from there round to 19, the last cell.
    EXPECT_EQ(grid->GetNextIndex(), 1);
    EXPECT_EQ(grid->GetPreviousIndex(), 0);
    EXPECT_EQ(grid->GetPreviousIndex(), 19);
    EXPECT_EQ(grid->GetNumElementById(7), 6);
    // An unknown id gives 0, which is also the index of the first cell, so the result alone does
    // not tell whether the id exists.
    EXPECT_EQ(grid->GetNumElementById(99), 0);

    // A rebuild keeps hover and selection by photo id.
    Fill(20);
    EXPECT_EQ(grid->Cell(0)->GetState(), CIcone::StateSelected);
}

// The select event carries a cell index in its extra long, while the processing id is a photo id:
// index 1 gives id 2. One cell at a time is marked, so a new select takes the mark off the one
// before.
TEST_F(GridTest, ProcessingMarkFollowsItsEvents)
{
    Fill(3);
    for (int i = 0; i < 3; ++i)
        grid->Cell(i)->SetProcessPicture(SolidImage(20, 20, *wxRED));
    wxCommandEvent select(wxEVENT_THUMBNAILSELECT);
    select.SetExtraLong(1);
    grid->GetEventHandler()->ProcessEvent(select);
    EXPECT_EQ(grid->GetProcessingId(), 2);
    EXPECT_TRUE(grid->Cell(1)->IsProcessing());
    Paint();
    RunFor(100);
    const wxImage image = CaptureAfterPaint(grid);
    SaveCapture(image, "thumbnail_grid_processing");
    // The point is (20, 15) inside cell 1, away from the overlay at the centre. Half white over a
    // yellow of (255, 255, 0) gives (255, 255, 128).
    const wxColour veiled = PixelAt(image, 120 + 20, 15);
    EXPECT_NEAR(veiled.Red(), 255, 4);
    EXPECT_NEAR(veiled.Green(), 255, 4);
    EXPECT_NEAR(veiled.Blue(), 128, 6);

    select.SetExtraLong(2);
    grid->GetEventHandler()->ProcessEvent(select);
    EXPECT_FALSE(grid->Cell(1)->IsProcessing());
    EXPECT_TRUE(grid->Cell(2)->IsProcessing());
    // No cell has index 7. The old mark must still go, and no new one is set.
    select.SetExtraLong(7);
    grid->GetEventHandler()->ProcessEvent(select);
    EXPECT_FALSE(grid->Cell(2)->IsProcessing());
    wxCommandEvent unselect(wxEVENT_THUMBNAILUNSELECT);
    // Nothing is marked at this point, so the event must pass without effect.
    grid->GetEventHandler()->ProcessEvent(unselect);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(grid->Cell(i)->IsProcessing());
}

// Hover, selection and processing ids that name cells gone with a rebuild,
// cells without a record, and a click handler that rebuilds the list.
TEST_F(GridTest, CellsThatAreGoneOrHaveNoRecord)
{
    Fill(4);
    MouseMoveTo(grid, CellCentre(3).x, CellCentre(3).y);
    ClickAt(grid, CellCentre(3).x, CellCentre(3).y);
    wxCommandEvent select(wxEVENT_THUMBNAILSELECT);
    select.SetExtraLong(3);
    grid->GetEventHandler()->ProcessEvent(select);
    // Hover, selection and processing now all point at id 4, the one that the next fill removes.
    ASSERT_EQ(grid->GetSelectedId(), 4);

    // A list of two: ids 3 and 4 are gone; the second cell has no record.
    std::vector<CThumbnailData*> records{StorageRecord("/pictures/x.jpg", 1, SolidImage(50, 50, TestColours[0]))};
    grid->Fill(records);
    grid->AddCellWithoutRecord();
    Paint();
    // Each of the following calls names a cell that no longer exists, and the lookup has to come
    // back empty without harm.
    grid->RedrawIconeById(4);
    grid->SetActifItem(4, true);
    wxCommandEvent unselect(wxEVENT_THUMBNAILUNSELECT);
    grid->GetEventHandler()->ProcessEvent(unselect);
    wxCommandEvent refresh(wxEVENT_THUMBNAILREFRESHICON, 4);
    grid->GetEventHandler()->ProcessEvent(refresh);
    // (130, 50) is in the second cell, the one without a record, so pointer and click code run
    // with no data behind the cell.
    MouseMoveTo(grid, 130, 50);
    ClickAt(grid, 130, 50);
    Paint();

    // A click whose handler replaces every cell.
    grid->onClick = [&] {
        grid->onClick = nullptr;
        grid->Fill({StorageRecord("/pictures/new.jpg", 9, SolidImage(50, 50, TestColours[1]))});
    };
    ClickAt(grid, CellCentre(0).x, CellCentre(0).y);
    // The clicked cell was replaced while its own click was still being handled. The grid must
    // therefore not use that cell once the handler has returned.
    EXPECT_EQ(grid->CellCount(), 1);
    EXPECT_EQ(grid->Cell(0)->GetData()->GetFilename(), "/pictures/new.jpg");
    Paint();
    std::vector<CThumbnailData*> ticked;
    grid->GetSelectItem(ticked);
    EXPECT_TRUE(ticked.empty());
}

// A cell without a record takes part in hover like the others. A click on it reports no name and
// leaves the selected id at -1, because there is no photo to identify.
TEST_F(GridTest, CellWithoutRecordIsHoveredAndClickedSafely)
{
    Fill(1);
    grid->AddCellWithoutRecord();
    Paint();
    MouseMoveTo(grid, CellCentre(1).x, CellCentre(1).y);
    EXPECT_EQ(grid->Cell(1)->GetState(), CIcone::StateHover);
    ClickAt(grid, CellCentre(1).x, CellCentre(1).y);
    EXPECT_TRUE(grid->clicked.empty());
    EXPECT_EQ(grid->GetSelectedId(), -1);
    // Called while no photo is selected, so it has to cope with the id -1.
    grid->SetActiveAndSelected();
    Paint();
    EXPECT_EQ(grid->GetPhotoId(1), -1);
    EXPECT_EQ(grid->GetFilename(1), "");
}

// A hovered video cell shows its frames one after another while the
// pointer stays; leaving the grid stops it.
TEST_F(GridTest, HoveredVideoStepsFramesUntilThePointerLeaves)
{
    CTempFolder folder;
    const wxString clip = folder.File("clip.mp4");
    // The clip switches between red and blue, which makes a change of frame visible in a single
    // pixel.
    ASSERT_TRUE(WriteAlternatingClip(clip, 10, 96, 64));
    // The test goes on reading this record after handing it to the grid, so the grid must not be
    // filled again before the end.
    auto* record = new CThumbnailDataSQL(clip);
    record->SetNumPhotoId(1);
    record->SetTypeElement(CThumbnailData::TypeVideo);
    record->SetTimePosition(3);
    CThemeThumbnail theme = PlainTheme();
    grid->SetTheme(theme);
    // With a cell of 200, (100, 100) is its centre and (100, 50) lies in the picture.
    grid->SetIconeSize(200, 200);
    grid->Fill({record});
    Paint();

    MouseMoveTo(grid, 100, 100);
    // Both conditions are needed: the cell is known as hovered, and the pointer counts as inside
    // the grid, which keeps the frames running.
    ASSERT_TRUE(RunUntil([&] { return grid->GetHoveredId() == 1 && grid->IsMouseInside(); }, 2000));
    std::set<std::string> colours;
    int steps = 0;
    // Steps are counted as changes from this value.
    int lastFrame = record->GetNumFrame();
    // A busy machine decodes the frames slower: look until both colours and
    // enough steps were seen, within a generous number of paints.
    for (int i = 0; i < 120 && (colours.size() < 2 || steps <= 5); ++i)
    {
        // Captures at uneven intervals: a loaded machine that paints twice
        // between two even captures would otherwise always show one colour.
        LumivexTest::RunFor(35 * (i % 4));
        const wxImage image = CaptureAfterPaint(grid);
        if (i == 0)
            SaveCapture(image, "thumbnail_grid_video");
        // The limits leave a wide gap between the two colours, so a pixel of any other colour
        // counts for neither.
        const wxColour c = PixelAt(image, 100, 50);
        if (c.Red() > 180 && c.Blue() < 90)
            colours.insert("red");
        if (c.Blue() > 180 && c.Red() < 90)
            colours.insert("blue");
        // Counts captures that found a new frame number. Several frames passing between two
        // captures count as one step.
        if (record->GetNumFrame() != lastFrame)
            ++steps;
        lastFrame = record->GetNumFrame();
    }
    EXPECT_EQ(colours.size(), 2u);
    EXPECT_GT(steps, 5);

    // Out of the grid (onto its parent): the frames stop.
    MouseMoveTo(sink, 560, 200);
    // Column 560 is beyond the grid's 480, so the pointer is now over the parent.
    ASSERT_TRUE(RunUntil([&] { return !grid->IsMouseInside(); }, 2000));
    // Lets a step that was already under way finish before the frame number is noted. After that
    // the number has to hold for half a second.
    RunFor(100);
    const int frame = record->GetNumFrame();
    RunFor(500);
    EXPECT_EQ(record->GetNumFrame(), frame);
}
