// The effect list on a shown window: bars and cells for a picture, a raw
// picture and a clip, previews arriving from their threads at most the
// limit at once, clicks posting the filter id, and a file switch or the
// tab's end while previews run.
#include "viewer/PanelEvents.h"
#include "viewer/ThumbnailEffect.h"
#include "viewer/ThumbnailViewerEffectWnd.h"

#include "filters/FilterRegistry.h"
#include "libPicture/tests/DngFixture.h"
#include "libPicture/tests/VideoFixtures.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeThumbnail.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/tests/ViewerTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace LumivexTest;
using Lumivex::Control::CThumbnailViewerEffect;
using Lumivex::Control::CThumbnailViewerEffectWnd;
using Lumivex::Window::CIcone;

namespace
{
constexpr int kNotifyId = 7061;

class ClickRecorder : public wxWindow
{
public:
    explicit ClickRecorder(wxWindow* parent) : wxWindow(parent, kNotifyId, wxPoint(0, 0), wxSize(1, 1))
    {
        Bind(wxEventTypeTag<wxCommandEvent>(Lumivex::Control::wxEVENT_APPLYEFFECT),
             [this](wxCommandEvent& e) { ids.push_back(e.GetInt()); });
    }
    std::vector<int> ids;
};

// Cells seen through the list's own accessors.
struct CellView
{
    int filterId;
    wxString caption;
    bool hasPicture;
    wxImage picture;
};

class EffectListTest : public FrameTest
{
protected:
    EffectListTest() : FrameTest(wxSize(300, 700)) {}
    void SetUp() override
    {
        ViewerTest::SetUpProcess();
        CFilterRegistry::Init();
        CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(4);
        FrameTest::SetUp();
        folder = ViewerTest::MakeTempFolder("effects");
        recorder = new ClickRecorder(frame);
        MakeTab();
    }
    void MakeTab()
    {
        tab = new CThumbnailViewerEffectWnd(frame, 1005, CThemeScrollBar(), CThemeThumbnail(), kNotifyId, false);
        tab->SetSize(0, 0, 300, 700);
        RunFor(50);
    }
    wxString WriteJpeg(const wxString& name, const cv::Scalar& bgr)
    {
        const wxString path = folder + "/" + name;
        cv::Mat picture(150, 200, CV_8UC3, bgr);
        cv::rectangle(picture, cv::Rect(40, 30, 60, 50), cv::Scalar(255, 255, 255), cv::FILLED);
        cv::imwrite(path.ToStdString(), picture);
        return path;
    }
    std::vector<CellView> Cells()
    {
        std::vector<CellView> cells;
        CThumbnailViewerEffect* list = tab->GetList();
        for (int i = 0; i < list->GetNbElement(); ++i)
        {
            CThumbnailData* data = list->FindElementByPhotoId(list->GetPhotoId(i)) != nullptr
                                       ? list->FindElementByPhotoId(list->GetPhotoId(i))->GetData()
                                       : nullptr;
            if (data == nullptr)
                continue;
            cells.push_back({data->GetNumPhotoId(), data->GetFilename(), data->IsPictureLoad(), data->GetwxImage()});
        }
        return cells;
    }
    bool WaitForAllPreviews(int expected)
    {
        CThumbnailViewerEffect* list = tab->GetList();
        return RunUntil([&] { return list->GetReceivedPreviews() >= expected && list->GetRunningPreviews() == 0; },
                        120000);
    }
    wxString folder;
    ClickRecorder* recorder = nullptr;
    CThumbnailViewerEffectWnd* tab = nullptr;
};
}

TEST_F(EffectListTest, JpegGivesFiveBarsAndFortyThreePreviews)
{
    const wxString path = WriteJpeg("blue.jpg", cv::Scalar(200, 60, 20));
    tab->SetFilename(path);
    EXPECT_EQ(tab->GetFilename(), path);
    CThumbnailViewerEffect* list = tab->GetList();
    const auto& bars = list->GetCategoryBars();
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(list->GetNbElement(), 45);

    // The bars group the cells by category, in id order.
    auto ids = [&](size_t bar) {
        std::vector<int> result;
        for (int number : bars[bar]->listElement)
            result.push_back(list->GetPhotoId(number));
        return result;
    };
    EXPECT_EQ(ids(0), (std::vector<int>{8, 9, 12, 22, 23, 24, 26}));
    EXPECT_EQ(ids(1), (std::vector<int>{1, 2, 4, 5, 6, 14, 17, 18, 33, 34, 42}));
    EXPECT_EQ(ids(2), (std::vector<int>{3, 10, 11, 13, 15, 16, 19, 20, 21, 25, 27, 30, 31, 32, 35, 40, 43, 44, 45}));
    EXPECT_EQ(ids(3), (std::vector<int>{28, 29, 41}));
    EXPECT_EQ(ids(4), (std::vector<int>{7, 36, 37, 38, 39}));

    // The crop and red-eye cells show their icons at once.
    std::map<int, CellView> byId;
    for (const CellView& cell : Cells())
        byId[cell.filterId] = cell;
    EXPECT_TRUE(byId[31].hasPicture);
    EXPECT_TRUE(byId[27].hasPicture);
    EXPECT_EQ(byId[8].caption, CFilterRegistry::GetFilterLabel(8));

    ASSERT_TRUE(WaitForAllPreviews(43)) << list->GetReceivedPreviews();
    EXPECT_EQ(list->GetStartedPreviews(), 43);
    RunFor(200);
    int withPicture = 0;
    for (const CellView& cell : Cells())
        withPicture += cell.hasPicture ? 1 : 0;
    EXPECT_EQ(withPicture, 45);
    // A preview is the filtered thumbnail: the negative turns blue into
    // its complement.
    const wxImage negative = byId[26].picture.IsOk() ? byId[26].picture : Cells()[0].picture;
    for (const CellView& cell : Cells())
        if (cell.filterId == 26)
        {
            ASSERT_TRUE(cell.picture.IsOk());
            const int x = 2, y = cell.picture.GetHeight() - 3;
            EXPECT_GT(cell.picture.GetRed(x, y), 150) << "blue (20, 60, 200) negated";
            EXPECT_LT(cell.picture.GetBlue(x, y), 100);
        }

    tab->Refresh();
    RunFor(400);
    const wxImage shot = CaptureWindow(tab);
    SaveCapture(shot, "effect_list_jpeg");
    std::set<unsigned long> colours;
    for (int y = 0; y < shot.GetHeight(); y += 3)
        for (int x = 0; x < shot.GetWidth(); x += 3)
            colours.insert((shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y));
    EXPECT_GT(colours.size(), 30u) << "bars, captions and previews drawn";
}

// The list fits its width: whole cells only (a cell cut at the panel's edge
// hides its caption), sharing the row, each at least the theme's cell and
// wide enough for every caption at the cell's font, at the icon size ratio.
TEST_F(EffectListTest, CellsFitTheWidthAndTheirCaptions)
{
    tab->SetFilename(WriteJpeg("fit.jpg", cv::Scalar(30, 160, 90)));
    CThumbnailViewerEffect* list = tab->GetList();
    const CThemeIcone theme = CThemeThumbnail().themeIcone;
    struct Case
    {
        int tabWidth;
        float ratio;
    };
    for (const Case& c : {Case{150, 1.0f}, Case{300, 1.0f}, Case{480, 1.0f}, Case{481, 1.0f}, Case{700, 1.0f},
                          Case{1000, 1.0f}, Case{1000, 1.5f}, Case{333, 0.75f}})
    {
        CConfigParamInit::GetConfigParam()->SetIconSizeRatio(c.ratio);
        tab->SetSize(0, 0, c.tabWidth, 700);
        tab->UpdateScreenRatio();
        RunFor(50);
        const std::string step = std::to_string(c.tabWidth) + " at " + std::to_string(c.ratio);
        const int width = list->GetWindowWidth();
        ASSERT_GT(width, 0) << step;
        wxBitmap probe(1, 1);
        wxMemoryDC dc(probe);
        int widest = 0;
        std::set<int> lefts;
        for (int i = 0; i < list->GetNbElement(); ++i)
        {
            CIcone* cell = list->FindElementByPhotoId(list->GetPhotoId(i));
            ASSERT_NE(cell, nullptr) << step;
            const wxRect rect = cell->GetPos();
            EXPECT_GE(rect.x, 0) << step;
            EXPECT_LE(rect.GetRight(), width - 1) << step << ": cell " << i << " passes the list's edge";
            lefts.insert(rect.x);
            widest = std::max(
                widest, Lumivex::Window::CWindowMain::GetSizeTexte(&dc, cell->GetData()->GetFilename(), theme.themeFont)
                            .GetWidth());
        }
        EXPECT_LE(list->GetContentWidth(), width) << step << ": nothing to scroll sideways";
        const int columns = static_cast<int>(lefts.size());
        const int cellWidth = list->GetIconeWidth();
        // The row is shared out: what is left over is the rounding of the
        // cell's width in units, and another cell would not fit at the
        // least width.
        EXPECT_LT(width - columns * cellWidth, columns * (1 + static_cast<int>(std::ceil(c.ratio)))) << step;
        const int least = std::max(CTheme::ScaleValue(theme.width), widest + 3 * CTheme::ScaleValue(theme.marge));
        if (width >= least)
        {
            EXPECT_GE(cellWidth, least) << step;
            EXPECT_LT(width, (columns + 1) * least) << step << ": room for one more cell";
        }
    }
    CConfigParamInit::GetConfigParam()->SetIconSizeRatio(1.0f);
}

TEST_F(EffectListTest, RawPictureAddsTheDevelopmentBar)
{
    const wxString path = folder + "/camera.dng";
    ASSERT_TRUE(fixtures::WriteTestDng(path.ToStdString(), 64, 48));
    tab->SetFilename(path);
    CThumbnailViewerEffect* list = tab->GetList();
    ASSERT_EQ(list->GetCategoryBars().size(), 6u);
    EXPECT_EQ(list->GetNbElement(), 46);
    const auto* raw = list->GetCategoryBars().back();
    ASSERT_EQ(raw->listElement.size(), 1u);
    EXPECT_EQ(list->GetPhotoId(raw->listElement[0]), 100);
    ASSERT_TRUE(WaitForAllPreviews(43));
    EXPECT_EQ(list->GetStartedPreviews(), 43);
}

TEST_F(EffectListTest, ClipGivesOneCellAndNoThread)
{
    const wxString path = folder + "/clip.mp4";
    ASSERT_TRUE(videofixtures::MakeClip(path.ToStdString(), 1.0, 10, 64, 48));
    tab->SetFilename(path);
    CThumbnailViewerEffect* list = tab->GetList();
    ASSERT_EQ(list->GetCategoryBars().size(), 1u);
    ASSERT_EQ(list->GetNbElement(), 1);
    EXPECT_EQ(list->GetPhotoId(0), 200);
    RunFor(500);
    EXPECT_EQ(list->GetStartedPreviews(), 0);
    EXPECT_TRUE(list->IsDone());
}

TEST_F(EffectListTest, ClickPostsTheFilterIdWhilePreviewsRun)
{
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(1);
    const wxString path = WriteJpeg("click.jpg", cv::Scalar(20, 200, 20));
    // The first preview's result is held: the list stays mid-run.
    ViewerTest::EventHolder holder(Lumivex::Control::wxEVENT_EFFECTPREVIEWREADY);
    tab->SetFilename(path);
    CThumbnailViewerEffect* list = tab->GetList();
    ASSERT_TRUE(RunUntil([&] { return holder.Count() == 1; }, 10000));
    EXPECT_EQ(list->GetRunningPreviews(), 1);
    // The first cell of the first bar (colour: filter 8).
    CIcone* cell = list->FindElementByPhotoId(8);
    ASSERT_NE(cell, nullptr);
    const wxRect r = cell->GetPos();
    ClickAt(list, r.x + r.width / 2 - list->GetScrollX(), r.y + r.height / 2 - list->GetScrollY());
    ASSERT_TRUE(RunUntil([&] { return !recorder->ids.empty(); }, 3000));
    EXPECT_EQ(recorder->ids.front(), 8);
    EXPECT_EQ(list->GetReceivedPreviews(), 0);
    EXPECT_EQ(list->GetStartedPreviews(), 1) << "limit 1: the next waits for the held one";
    holder.Release(false);
    EXPECT_TRUE(WaitForAllPreviews(43));
}

TEST_F(EffectListTest, FileSwitchDropsTheLatePreviews)
{
    const wxString red = WriteJpeg("red.jpg", cv::Scalar(20, 20, 220));
    const wxString green = WriteJpeg("green.jpg", cv::Scalar(20, 220, 20));
    auto holder = std::make_unique<ViewerTest::EventHolder>(Lumivex::Control::wxEVENT_EFFECTPREVIEWREADY);
    tab->SetFilename(red);
    CThumbnailViewerEffect* list = tab->GetList();
    // The limit's worth of red previews done, their results not yet in.
    ASSERT_TRUE(RunUntil([&] { return holder->Count() == 4; }, 10000));
    const int startedForRed = list->GetStartedPreviews();
    EXPECT_EQ(startedForRed, 4);
    tab->SetFilename(green);
    holder->Release(false);
    // The late red results went nowhere: only the fixed icons have pictures.
    int withPicture = 0;
    for (const CellView& cell : Cells())
        withPicture += cell.hasPicture ? 1 : 0;
    EXPECT_EQ(withPicture, 2);
    EXPECT_EQ(list->GetReceivedPreviews(), 4);
    holder.reset();
    ASSERT_TRUE(WaitForAllPreviews(startedForRed + 43));
    EXPECT_EQ(list->GetStartedPreviews(), startedForRed + 43);
    // The blurred cell shows the green picture.
    for (const CellView& cell : Cells())
        if (cell.filterId == 2)
        {
            ASSERT_TRUE(cell.hasPicture);
            const int x = 2, y = cell.picture.GetHeight() - 3;
            EXPECT_GT(cell.picture.GetGreen(x, y), cell.picture.GetRed(x, y) + 100);
        }
}

TEST_F(EffectListTest, TabDestroyedWhilePreviewsRun)
{
    tab->SetFilename(WriteJpeg("gone.jpg", cv::Scalar(90, 90, 90)));
    // Slow builds may need more than a few idle rounds to start the first.
    ASSERT_TRUE(RunUntil([&] { return tab->GetList()->GetRunningPreviews() > 0; }, 10000));
    delete tab;
    tab = nullptr;
    RunFor(200);
    SUCCEED() << "threads joined, late events dropped";
}

TEST_F(EffectListTest, TabDestroyedAtEachStageOfItsPreviews)
{
    // The preview threads post to the list and read its thumbnail: the list
    // joins them whatever they are doing when it goes (the sanitized passes
    // see a thread that outlives it). Results held back stay queued.
    const wxString path = WriteJpeg("stages.jpg", cv::Scalar(60, 140, 200));
    struct Stage
    {
        const char* name;
        int received;      // results taken in before the end
        bool holdResults;  // finished previews' results still queued
    };
    const Stage stages[] = {
        {"none started yet", -1, false},
        {"first ones running", 0, false},
        {"results queued", 0, true},
        {"half received", 20, false},
    };
    for (const Stage& stage : stages)
    {
        SCOPED_TRACE(stage.name);
        if (tab == nullptr)
            MakeTab();
        std::unique_ptr<ViewerTest::EventHolder> holder;
        if (stage.holdResults)
            holder = std::make_unique<ViewerTest::EventHolder>(Lumivex::Control::wxEVENT_EFFECTPREVIEWREADY);
        tab->SetFilename(path);
        CThumbnailViewerEffect* list = tab->GetList();
        if (stage.holdResults)
        {
            ASSERT_TRUE(RunUntil([&] { return holder->Count() >= 2; }, 20000));
        }
        else if (stage.received >= 0)
        {
            ASSERT_TRUE(RunUntil(
                [&] { return list->GetRunningPreviews() > 0 && list->GetReceivedPreviews() >= stage.received; },
                60000));
        }
        delete tab;
        tab = nullptr;
        // Held events name a list that is gone: dropped, never handed over.
        holder.reset();
        RunFor(100);
    }
}

TEST_F(EffectListTest, LimitTwoNeverRunsThree)
{
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(2);
    tab->SetFilename(WriteJpeg("limit.jpg", cv::Scalar(120, 30, 200)));
    ASSERT_TRUE(WaitForAllPreviews(43));
    EXPECT_EQ(tab->GetList()->GetPeakPreviews(), 2);
    EXPECT_EQ(tab->GetList()->GetStartedPreviews(), 43);
}
