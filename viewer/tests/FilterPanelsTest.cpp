// The filter-parameter and history tabs on a real viewer: a filter opened
// from the catalogue, its slider and check box reaching the filter and the
// preview, OK applying and recording, filters applied at once, an unknown
// id, the apply-now event, and the history rows with their clicks.
#include "viewer/EditHistory.h"
#include "viewer/FiltreEffect.h"
#include "viewer/FiltreEffectScrollWnd.h"
#include "viewer/InfoEffect.h"
#include "viewer/InfoEffectWnd.h"
#include "viewer/PanelEvents.h"

#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "filters/VideoEffectParameter.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeWindow.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Every test here starts from a viewer rig showing a plain grey picture and a second frame that
// holds the filter tab, the history tab and two recorder windows. The tabs get the canvas's id,
// not a viewer pointer, so the wiring between windows is tested along with each tab. ApplyEffect
// either opens a parameter tree, which drives the viewer until ApplyPreview, or changes the
// picture at once; both paths end in a history entry. Results are read from the painted frame, the
// shared history and the recorded events. Posted events and clicks take effect only once the event
// loop has run.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace LumivexTest;
using Lumivex::Control::CFiltreEffectScrollWnd;
using Lumivex::Control::CInfoEffect;
using Lumivex::Control::CInfoEffectWnd;
using Lumivex::Window::CFiltreEffect;
using Lumivex::Window::CPositionElement;
using Lumivex::Window::CTreeControl;
using Lumivex::Window::CTreeDataTree;

namespace
{
// ApplyEffect is given these two ids and no window pointers. The recorders are created with the
// same ids, so the events meant for the panels land in them.
constexpr int kSidePanelId = 7060;
constexpr int kPageViewerId = 7053;
// Brightness opens a parameter tree, while grey is applied at once. The first test of each kind
// asserts that mode, so a changed catalogue fails there with a clear cause.
constexpr int kBrightness = 8;
constexpr int kGrey = 22;
constexpr int kVideo = 200;

// Takes the events a tab posts to the side panel or the page viewer.
class Recorder : public wxWindow
{
public:
    // One handler serves both event types and stores type and integer in order of arrival, so a
    // test can check which event came, for which filter id and how often. The parent frame owns
    // the window, hence no delete in the fixture.
    Recorder(wxWindow* parent, int id) : wxWindow(parent, id, wxPoint(0, 0), wxSize(1, 1))
    {
        for (int type : {Lumivex::Control::wxEVENT_SHOWFILTERPARAMETER, Lumivex::Control::wxEVENT_SHOWFILTERPANE})
            Bind(wxEventTypeTag<wxCommandEvent>(type),
                 [this](wxCommandEvent& e) { received.emplace_back(e.GetEventType(), e.GetInt()); });
    }
    std::vector<std::pair<int, int>> received;
};

// The first cell of a kind, in row order.
CPositionElement* FirstCell(CTreeControl* tree, int type)
{
    // The smallest Y wins whatever order the cells come in. The comparison is strict, so of two
    // cells at the same height the one met first stays. Null means that no visible cell has this
    // type.
    CPositionElement* best = nullptr;
    for (CPositionElement* cell : tree->GetActiveElements())
        if (cell->GetType() == type && cell->GetTreeElement()->IsVisible() &&
            (best == nullptr || cell->GetY() < best->GetY()))
            best = cell;
    return best;
}

// The label cell showing a text.
CPositionElement* LabelCell(CTreeControl* tree, const wxString& text)
{
    // The text is compared with the key of the row's data, and cells without row data are skipped
    // before the key is read. Null means no visible label has that key.
    for (CPositionElement* cell : tree->GetActiveElements())
        if (cell->GetType() == CTreeControl::ELEMENT_TEXTE && cell->GetTreeData() != nullptr &&
            cell->GetTreeData()->GetKey() == text && cell->GetTreeElement()->IsVisible())
            return cell;
    return nullptr;
}

// A cell's X counts from the left edge of its column, so the column's offset is added before half
// the width moves the click to the middle: offset 100, X 4 and width 20 give 114. Y needs no such
// offset.
void ClickCell(CTreeControl* tree, wxWindow* treeWindow, CPositionElement* cell)
{
    ClickAt(treeWindow, tree->GetColumnOffset(cell->GetColumn()) + cell->GetX() + cell->GetWidth() / 2,
            cell->GetY() + cell->GetHeight() / 2);
}

// Holds the viewer and the panel in separate frames, joined by window ids and by the one history
// object that the tests inspect.
class FilterPanelsTest : public ::testing::Test
{
protected:
    // The picture has to be in the viewer before GetBitmap can hand it to the history, and the
    // canvas has to exist before the tabs are given its id. On return the history holds entry 0
    // alone, the loaded picture, which is why the first applied filter becomes entry 1.
    void SetUp() override
    {
        ViewerTest::SetUpProcess();
        CFilterRegistry::Init();
        rig = std::make_unique<ViewerTest::ViewerRig>(320, 240);
        ASSERT_TRUE(rig->viewer->SetBitmap(ViewerTest::MakePlain(64, 48, cv::Scalar(60, 60, 60), "photo.v2.jpg")));
        ASSERT_TRUE(rig->Paint());
        panelFrame = MakeFrame(420, 600, "panel");
        panelFrame->Move(400, 0);
        sidePanel = new Recorder(panelFrame, kSidePanelId);
        pageViewer = new Recorder(panelFrame, kPageViewerId);
        const int canvasId = rig->canvas->GetId();
        filterTab = new CFiltreEffectScrollWnd(panelFrame, wxID_ANY, CThemeScrollBar(), CThemeTree(), canvasId);
        filterTab->SetSize(0, 0, 420, 300);
        historyTab = new CInfoEffectWnd(panelFrame, wxID_ANY, CThemeScrollBar(), CThemeTree(), canvasId);
        historyTab->SetSize(0, 300, 420, 300);
        history = std::make_unique<CEditHistory>(GetDocumentFolder());
        // This picture is owned here and freed when SetUp returns, while entry 0 stays in use: a
        // later test clicks back to it.
        std::unique_ptr<CPicture> shown(rig->viewer->GetBitmap(true));
        historyTab->HistoryUpdate(shown.get(), "photo.v2.jpg", "", history.get());
        RunFor(100);
    }
    // Destroy on a frame only schedules the deletion, so the event loop runs before the rig goes.
    // That way the tabs die while the viewer they detach from still exists.
    void TearDown() override
    {
        panelFrame->Destroy();
        RunFor(50);
        rig.reset();
    }
    // Paints first, because the frame would otherwise still show the state before the latest
    // change. The pixel comes in OpenCV's order: blue, green, red.
    cv::Vec3b Centre()
    {
        rig->Paint();
        return rig->viewer->frame.at<cv::Vec3b>(rig->viewer->frame.rows / 2, rig->viewer->frame.cols / 2);
    }
    std::unique_ptr<ViewerTest::ViewerRig> rig;
    wxFrame* panelFrame = nullptr;
    Recorder* sidePanel = nullptr;
    Recorder* pageViewer = nullptr;
    CFiltreEffectScrollWnd* filterTab = nullptr;
    CInfoEffectWnd* historyTab = nullptr;
    // The history tab receives this as a raw pointer; the fixture keeps ownership, and releases it
    // after TearDown has destroyed the tabs.
    std::unique_ptr<CEditHistory> history;
};
}

// Follows one parameter filter from opening to OK. The slider is moved by calling SlidePosChange
// directly, so this covers the path from tree to viewer, not the mouse handling of the slider.
TEST_F(FilterPanelsTest, ParameterFilterOpensItsTreeAndSliderChangesThePreview)
{
    ASSERT_EQ(CFilterRegistry::GetFilterMode(kBrightness), CFilterWindowParam::MODE_PARAMETER_TREE);
    const cv::Vec3b before = Centre();
    filterTab->ApplyEffect(kBrightness, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    CFiltreEffect* tree = filterTab->GetFilter();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(filterTab->GetNumFiltre(), kBrightness);
    EXPECT_EQ(filterTab->GetTreeWindow()->GetTreeControl(), tree);
    EXPECT_EQ(rig->viewer->GetMouseUpdate(), tree->GetFilterObject());
    EXPECT_EQ(rig->viewer->GetToolId(), kBrightness);
    // The copy has the picture's own width of 64, not the size at which the viewer shows it.
    ASSERT_NE(filterTab->GetSourceCopy(), nullptr);
    EXPECT_EQ(filterTab->GetSourceCopy()->GetWidth(), 64);

    // The two notifications are delivered by the event loop, so the recorders are checked only
    // after it has run.
    RunFor(100);
    ASSERT_EQ(sidePanel->received.size(), 1u);
    EXPECT_EQ(sidePanel->received[0], std::make_pair(Lumivex::Control::wxEVENT_SHOWFILTERPARAMETER, kBrightness));
    ASSERT_EQ(pageViewer->received.size(), 1u);
    EXPECT_EQ(pageViewer->received[0], std::make_pair(Lumivex::Control::wxEVENT_SHOWFILTERPANE, kBrightness));

    // The last value of the first slider: the brightest.
    CPositionElement* sliderCell = FirstCell(tree, CTreeControl::ELEMENT_SLIDE);
    ASSERT_NE(sliderCell, nullptr);
    auto* data = static_cast<Lumivex::Window::CTreeDataEffect*>(sliderCell->GetTreeData());
    ASSERT_FALSE(data->GetValueList()->empty());
    // Index and value have to describe the same entry: the last index is the list's size less one,
    // so a list of 101 values gives 100, paired with back().
    tree->SlidePosChange(sliderCell->GetTreeElement(), static_cast<int>(data->GetValueList()->size()) - 1,
                         data->GetValueList()->back(), data->GetKeyPath());
    // Viewer and tab share one parameter object, which is how a slider change reaches the preview
    // without a new filter being opened.
    EXPECT_EQ(rig->viewer->GetParameter(), filterTab->GetParameter());
    const cv::Vec3b after = Centre();
    EXPECT_NE(before, after) << "the preview follows the slider";

    // The tab draws its rows with the editors.
    RunFor(200);
    const wxImage shot = CaptureWindow(filterTab);
    SaveCapture(shot, "filter_tab_brightness");
    ASSERT_NE(filterTab->GetTitleBar(), nullptr);
    EXPECT_EQ(filterTab->GetTitleBar()->GetTitle(), CFilterRegistry::GetFilterLabel(kBrightness));
    // A slider cell draws its two track colours in its row.
    const int sliderY = filterTab->GetTitleBar()->GetSize().y + sliderCell->GetY() + sliderCell->GetHeight() / 2;
    // Counts the pixels along that row whose colour is near the track's, with a tolerance of 8.
    // Asking for more than 20 leaves the exact track length open.
    int trackPixels = 0;
    for (int x = 0; x < shot.GetWidth(); ++x)
        trackPixels += Near(PixelAt(shot, x, sliderY), wxColour(48, 128, 254), 8) ? 1 : 0;
    EXPECT_GT(trackPixels, 20) << "the slider's track is drawn";

    // OK: applied for good and recorded.
    filterTab->ApplyPreview(kBrightness, historyTab);
    // With the filter object gone from the viewer, the change seen by Centre below has to come
    // from the picture itself and no longer from the preview.
    EXPECT_EQ(rig->viewer->GetMouseUpdate(), nullptr);
    EXPECT_EQ(history->GetLast(), 1);
    EXPECT_EQ(history->GetLabel(1), CFilterRegistry::GetFilterLabel(kBrightness));
    const cv::Vec3b applied = Centre();
    EXPECT_NE(applied, before);
}

// Uses a real click, which must change both the check box and the field of the record behind it.
// The tree works on a raw pointer to the record, so the record is declared first and outlives the
// tree.
TEST_F(FilterPanelsTest, CheckBoxClickReachesTheFilterRecord)
{
    // The catalogue's check boxes are those of the video effects: their tree
    // shown in the tab's tree window, previewing into the viewer.
    auto owned = std::make_unique<CVideoEffectParameter>();
    CVideoEffectParameter* record = owned.get();
    auto tree = std::make_unique<CFiltreEffect>(rig->viewer.get(), filterTab->GetTreeWindow(), rig->canvas->GetId());
    // Without a source copy in the tab the tree is started on an empty matrix, since this test
    // looks at the record and not at pixels.
    tree->Init(record, filterTab->GetSourceCopy() != nullptr ? filterTab->GetSourceCopy()->GetMatrix() : cv::Mat(),
               "clip.mp4", kVideo);
    filterTab->GetTreeWindow()->SetTreeControl(tree.get());
    RunFor(200);
    CPositionElement* box = FirstCell(tree.get(), CTreeControl::ELEMENT_CHECKBOX);
    ASSERT_NE(box, nullptr);
    // Both old values are kept and compared for a change, so the test does not depend on whether
    // the box starts checked.
    const int fpsBefore = record->showFps;
    const bool stateBefore =
        static_cast<Lumivex::Window::CTreeElementCheckBox*>(box->GetTreeElement())->GetCheckState();
    ClickCell(tree.get(), filterTab->GetTreeWindow(), box);
    EXPECT_TRUE(RunUntil([&] { return record->showFps != fpsBefore; }, 2000)) << "first check box: show FPS";
    EXPECT_NE(static_cast<Lumivex::Window::CTreeElementCheckBox*>(box->GetTreeElement())->GetCheckState(), stateBefore);
    EXPECT_EQ(rig->viewer->GetParameter(), record);
    // The tree window has to drop its pointer before the tree is deleted, or it would be left with
    // a freed tree. The record is still alive at this point, so the tree's destructor can detach
    // the viewer from it.
    filterTab->GetTreeWindow()->SetTreeControl(nullptr);
    tree.reset();
    EXPECT_EQ(rig->viewer->GetParameter(), nullptr) << "the tree let go of the viewer before its record went";
}

// Applying the same filter twice must not be merged into one entry. Counting from entry 0, the
// loaded picture, the two calls give entries 1 and 2, and the newest is selected.
TEST_F(FilterPanelsTest, FilterAppliedAtOnceTwiceGivesTwoEntriesAndNoTree)
{
    ASSERT_EQ(CFilterRegistry::GetFilterMode(kGrey), CFilterWindowParam::MODE_APPLY_AT_ONCE);
    for (int i = 0; i < 2; ++i)
        filterTab->ApplyEffect(kGrey, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    // The loop runs so that a wrongly posted event would have time to arrive before the recorder
    // is found empty.
    RunFor(100);
    EXPECT_EQ(filterTab->GetFilter(), nullptr);
    EXPECT_TRUE(sidePanel->received.empty());
    EXPECT_EQ(history->GetLast(), 2);
    CInfoEffect* rows = historyTab->GetTree();
    const std::string label = CFilterRegistry::GetFilterLabel(kGrey).ToStdString();
    EXPECT_EQ(ViewerTest::DescribeTree(rows->GetTreeData()),
              "Source(photo.v2.jpg) Effect(" + label + "," + label + ")");
    EXPECT_EQ(rows->GetSelectedKeyPath(), "2");
}

// The viewer holds pointers into the open tree's filter. Replacing that tree by a filter without
// one must clear both pointers, as no new tree comes to overwrite them.
TEST_F(FilterPanelsTest, FilterAppliedAtOnceAfterATreeFilterDetachesTheViewer)
{
    filterTab->ApplyEffect(kBrightness, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    ASSERT_NE(filterTab->GetFilter(), nullptr);
    ASSERT_NE(rig->viewer->GetMouseUpdate(), nullptr);
    filterTab->ApplyEffect(kGrey, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    EXPECT_EQ(filterTab->GetFilter(), nullptr);
    EXPECT_EQ(rig->viewer->GetMouseUpdate(), nullptr);
    EXPECT_EQ(rig->viewer->GetParameter(), nullptr);
    // A paint after the tree went reads nothing freed.
    EXPECT_TRUE(rig->Paint());
    const cv::Vec3b pixel = Centre();
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
}

TEST_F(FilterPanelsTest, SecondTreeFilterReplacesTheFirst)
{
    filterTab->ApplyEffect(kBrightness, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    CFiltreEffect* first = filterTab->GetFilter();
    ASSERT_NE(first, nullptr);
    int other = 0;
    // Takes the first id from 1 to 45, other than brightness, that opens a tree. The loop ends as
    // soon as one is found, and 0 means there was none.
    for (int id = 1; id <= 45 && other == 0; ++id)
        if (id != kBrightness && CFilterRegistry::GetFilterMode(id) == CFilterWindowParam::MODE_PARAMETER_TREE)
            other = id;
    ASSERT_NE(other, 0);
    filterTab->ApplyEffect(other, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    ASSERT_NE(filterTab->GetFilter(), nullptr);
    // Window and viewer are compared with the current tree rather than with the first one, whose
    // memory may have been reused for the second.
    EXPECT_EQ(filterTab->GetTreeWindow()->GetTreeControl(), filterTab->GetFilter());
    EXPECT_EQ(rig->viewer->GetMouseUpdate(), filterTab->GetFilter()->GetFilterObject());
    EXPECT_TRUE(rig->Paint());
}

// An id the catalogue lacks must leave all four results untouched: tree, history, events and the
// painted pixel.
TEST_F(FilterPanelsTest, UnknownIdDoesNothing)
{
    const cv::Vec3b before = Centre();
    filterTab->ApplyEffect(999, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    RunFor(100);
    EXPECT_EQ(filterTab->GetFilter(), nullptr);
    EXPECT_EQ(history->GetLast(), 0);
    EXPECT_TRUE(sidePanel->received.empty());
    EXPECT_EQ(Centre(), before);
}

// The event works on the picture but leaves the history alone, so the last entry stays 0 after it.
// ProcessEvent runs the handler before it returns, so no wait is needed.
TEST_F(FilterPanelsTest, ApplyNowEventReplacesThePictureWithoutAnEntry)
{
    // Without a tree: nothing.
    wxCommandEvent now(Lumivex::Control::wxEVENT_APPLYFILTERNOW);
    filterTab->GetEventHandler()->ProcessEvent(now);
    const cv::Vec3b before = Centre();
    filterTab->ApplyEffect(kBrightness, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    CFiltreEffect* tree = filterTab->GetFilter();
    CPositionElement* sliderCell = FirstCell(tree, CTreeControl::ELEMENT_SLIDE);
    auto* data = static_cast<Lumivex::Window::CTreeDataEffect*>(sliderCell->GetTreeData());
    tree->SlidePosChange(sliderCell->GetTreeElement(), 0, data->GetValueList()->back(), data->GetKeyPath());
    filterTab->GetEventHandler()->ProcessEvent(now);
    EXPECT_EQ(history->GetLast(), 0);
    filterTab->ApplyPreview(kBrightness, historyTab);
    EXPECT_NE(Centre(), before);
}

// Destroying the tab must release the viewer just as closing the filter does. The child leaves its
// parent's list when it goes, so TearDown does not delete it again.
TEST_F(FilterPanelsTest, TabDestroyedWithAnOpenFilterDetachesTheViewer)
{
    filterTab->ApplyEffect(kBrightness, historyTab, "photo.v2.jpg", kSidePanelId, kPageViewerId);
    ASSERT_NE(rig->viewer->GetMouseUpdate(), nullptr);
    filterTab->Destroy();
    RunFor(50);
    EXPECT_EQ(rig->viewer->GetMouseUpdate(), nullptr);
    EXPECT_EQ(rig->viewer->GetParameter(), nullptr);
    EXPECT_TRUE(rig->Paint());
}

TEST_F(FilterPanelsTest, HistoryRowsFollowClicksAndNewEntries)
{
    std::unique_ptr<CPicture> shown(rig->viewer->GetBitmap(true));
    // The scalars are in blue, green, red order, so entries 1, 2 and 3 are blue, green and red.
    const cv::Scalar colours[] = {cv::Scalar(255, 0, 0), cv::Scalar(0, 255, 0), cv::Scalar(0, 0, 255)};
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<CPicture> state(ViewerTest::MakePlain(64, 48, colours[i], "photo.v2.jpg"));
        historyTab->AddEffect(state.get(), wxString::Format("label%d", i + 1));
    }
    CInfoEffect* rows = historyTab->GetTree();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(ViewerTest::DescribeTree(rows->GetTreeData()), "Source(photo.v2.jpg) Effect(label1,label2,label3)");
    EXPECT_EQ(rows->GetSelectedKeyPath(), "3");

    RunFor(200);
    CPositionElement* label1 = LabelCell(rows, "label1");
    ASSERT_NE(label1, nullptr);
    ClickCell(rows, historyTab->GetTreeWindow(), label1);
    ASSERT_TRUE(RunUntil([&] { return rows->GetSelectedKeyPath() == "1"; }, 2000));
    // The click moves the current index to 1 but deletes nothing; entries 2 and 3 go only when a
    // new state is added below.
    EXPECT_EQ(history->GetIndex(), 1);
    EXPECT_TRUE(ViewerTest::NearRGB(Centre(), 0, 0, 255, 3)) << "entry 1 (blue) shown";

    std::unique_ptr<CPicture> fourth(ViewerTest::MakePlain(64, 48, cv::Scalar(0, 255, 255), "photo.v2.jpg"));
    // Adding while entry 1 is current drops label2 and label3 and stores the new state as entry 2,
    // so the last index falls from 3 to 2.
    historyTab->AddEffect(fourth.get(), "label4");
    EXPECT_EQ(ViewerTest::DescribeTree(rows->GetTreeData()), "Source(photo.v2.jpg) Effect(label1,label4)");
    EXPECT_EQ(rows->GetSelectedKeyPath(), "2");
    EXPECT_EQ(history->GetLast(), 2);

    // Group rows take no click; the source row shows entry 0.
    RunFor(100);
    ClickCell(rows, historyTab->GetTreeWindow(), LabelCell(rows, "Effect"));
    // A fixed wait, since a click without effect offers no condition to wait for.
    RunFor(200);
    EXPECT_EQ(rows->GetSelectedKeyPath(), "2");
    ClickCell(rows, historyTab->GetTreeWindow(), LabelCell(rows, "photo.v2.jpg"));
    ASSERT_TRUE(RunUntil([&] { return rows->GetSelectedKeyPath() == "0"; }, 2000));
    EXPECT_TRUE(ViewerTest::NearRGB(Centre(), 60, 60, 60, 3));

    const wxImage shot = CaptureWindow(historyTab);
    SaveCapture(shot, "history_tab");
}

// The same file name keeps tree and history, so a repeated update loses no entries; another name
// starts again with that file as entry 0. The dots in "blur.soft" and "photo.v2.jpg" must not
// split a row into levels.
TEST_F(FilterPanelsTest, HistoryRestartsForAnotherFileOnly)
{
    std::unique_ptr<CPicture> state(ViewerTest::MakePlain(64, 48, cv::Scalar(1, 2, 3), "photo.v2.jpg"));
    historyTab->AddEffect(state.get(), "blur.soft");
    CInfoEffect* first = historyTab->GetTree();
    EXPECT_EQ(ViewerTest::DescribeTree(first->GetTreeData()), "Source(photo.v2.jpg) Effect(blur.soft)");

    historyTab->HistoryUpdate(state.get(), "photo.v2.jpg", "", history.get());
    EXPECT_EQ(historyTab->GetTree(), first);
    EXPECT_EQ(history->GetLast(), 1);

    std::unique_ptr<CPicture> other(ViewerTest::MakePlain(32, 32, cv::Scalar(9, 9, 9), "other.png"));
    historyTab->HistoryUpdate(other.get(), "other.png", "", history.get());
    ASSERT_NE(historyTab->GetTree(), nullptr);
    EXPECT_EQ(ViewerTest::DescribeTree(historyTab->GetTree()->GetTreeData()), "Source(other.png)");
    EXPECT_EQ(history->GetLast(), 0);
    EXPECT_EQ(history->GetLabel(0), "other.png");
}

// A picture without pixels cannot become a history state. Row and entry have to be refused
// together, or the rows would no longer match the history's indices.
TEST_F(FilterPanelsTest, StateThatCannotBeStoredAddsNoRow)
{
    CPicture empty;
    historyTab->AddEffect(&empty, "nothing");
    EXPECT_EQ(ViewerTest::DescribeTree(historyTab->GetTree()->GetTreeData()), "Source(photo.v2.jpg)");
    EXPECT_EQ(history->GetLast(), 0);
}

// A tab that never had a HistoryUpdate has no history to write to, so AddEffect must return
// without building a tree.
TEST_F(FilterPanelsTest, AddEffectBeforeAnyFileRecordsNothing)
{
    auto* fresh = new CInfoEffectWnd(panelFrame, wxID_ANY, CThemeScrollBar(), CThemeTree(), rig->canvas->GetId());
    std::unique_ptr<CPicture> state(ViewerTest::MakePlain(8, 8, cv::Scalar(1, 2, 3)));
    fresh->AddEffect(state.get(), "x");
    EXPECT_EQ(fresh->GetTree(), nullptr);
    fresh->Destroy();
}
