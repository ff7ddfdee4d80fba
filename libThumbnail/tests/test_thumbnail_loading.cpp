// Background loading of a grid's thumbnails: without a catalogue, and with a
// temporary one listing pictures, broken files and a PDF; the reset of event
// 216; and grids destroyed while their loaders run.
#include "libThumbnail/Icone.h"
#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/ThumbnailDataSQL.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "tests/guiharness/GuiTest.h"
#include "libThumbnail/tests/ThumbnailTestUtil.h"
#include "settings/LumivexConfigParam.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <memory>
#include <random>

using namespace Lumivex::Window;
using namespace LumivexTest;
using namespace ThumbnailTest;

namespace
{
// Drives a real thumbnail grid on a frame and checks what its background loaders leave in the
// cells, the catalogue and the thumbnail folders. A test lists its files, hands the records to
// MakeGrid, and then either calls ProcessIdle by hand or lets the event loop run until the worker
// is off and no loader is left. The loader limit is set before the grid is made. The settings
// object and the thumbnail folders outlive a test, so SetUp brings them back to a known state. The
// grid has to go before the catalogue, which its loaders may still be using.
class LoadingTest : public FrameTest
{
protected:
    LoadingTest() : FrameTest(wxSize(600, 400)) {}
    void SetUp() override
    {
        FrameTest::SetUp();
        // The settings are published once per process; later calls keep them.
        if (CConfigParamInit::GetConfigParam() == nullptr)
            CConfigParamInit::Initialize(new CLumivexConfigParam());
        // Back to one loader, since the settings object is shared by the whole process and another
        // test may have raised the limit.
        CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(1);
        // Files left by an earlier test would upset the exact file counts checked below.
        Lumivex::Sqlite::RemoveFolderFiles(Lumivex::Sqlite::ThumbnailFolder());
        Lumivex::Sqlite::RemoveFolderFiles(Lumivex::Sqlite::ThumbnailVideoFolder());
        sink = new CEventSink(frame, wxID_ANY, wxSize(600, 400));
    }
    void TearDown() override
    {
        // The order matters: the grid ends its loaders first, then the catalogue closes, then the
        // frame with the remaining windows goes.
        DestroyGrid();
        catalogue.reset();
        FrameTest::TearDown();
        CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(1);
    }
    // Made and filled at once, as subclasses do, before any idle pass.
    void MakeGrid(const std::vector<CThumbnailData*>& records)
    {
        // The records are handed over as raw pointers and no test deletes them, so each grid needs
        // newly made ones.
        grid = new CTestGrid(sink, wxID_ANY, PlainTheme());
        grid->SetSize(0, 0, 480, 400);
        grid->Fill(records);
    }
    void DestroyGrid()
    {
        // Can run twice, because TearDown follows tests that have already called it; the null
        // pointer then skips the Destroy.
        if (grid != nullptr)
            grid->Destroy();
        grid = nullptr;
        RunFor(20);
    }
    bool WaitUntilIdle(int timeoutMs = 20000)
    {
        // Both halves are needed: the number of running loaders is also 0 before the first pass
        // has started one, while the worker is still enabled.
        return RunUntil([&] { return !grid->IsWorkerEnabled() && grid->GetRunningLoaders() == 0; }, timeoutMs);
    }
    // A catalogue-backed record of a file listed in the catalogue.
    CThumbnailDataSQL* CatalogueRecord(const wxString& path, int photoId)
    {
        // The record's number is the caller's and need not match the catalogue's: one test passes
        // 7 for its only picture. Checks that need the real number query NumPhoto.
        catalogue->AddPhoto(path);
        auto* record = new CThumbnailDataSQL(path);
        record->SetNumPhotoId(photoId);
        return record;
    }
    wxColour CellColour(int index)
    {
        const wxImage image = CaptureAfterPaint(grid);
        // The grid is 480 wide, so four cells of 120 fit in a row. Index 5 is column 1 of row 1,
        // which gives the pixel (180, 165).
        return PixelAt(image, (index % 4) * 120 + 60, (index / 4) * 120 + 45);
    }

    CEventSink* sink = nullptr;
    CTestGrid* grid = nullptr;
    // Stays null in the tests that run without a catalogue. CatalogueRecord dereferences it, so it
    // must be made first.
    std::unique_ptr<CTestCatalogue> catalogue;
    CTempFolder folder;
};
}

TEST_F(LoadingTest, WithoutCatalogueTheFirstPassSwitchesTheWorkerOff)
{
    MakeGrid({StorageRecord(folder.File("a.jpg"), 1), StorageRecord(folder.File("b.jpg"), 2)});
    ASSERT_TRUE(WaitUntilIdle(5000));
    ASSERT_TRUE(RunUntil([&] { return grid->GetProgressCounter() == 1; }, 2000));
    // Leaves time for a second progress event to arrive, so that the count of 1 is an upper bound
    // too.
    RunFor(200);
    // One progress event, dropped for want of a status window.
    EXPECT_EQ(grid->GetProgressCounter(), 1);
    EXPECT_EQ(grid->GetWaitingCount(), 0);
    EXPECT_FALSE(grid->IsWorkerEnabled());
    // A highest count of 0 shows that no loader was ever started, not merely that none is left.
    EXPECT_EQ(grid->maxRunning, 0);
}

TEST_F(LoadingTest, ProgressReachesTheStatusWindow)
{
    // Made before the grid, so that the window with this id already exists when the first pass
    // reports its progress.
    auto* status = new CEventSink(frame, ThumbnailStatusWindowId, wxSize(5, 5));
    // At x 595 it lies to the right of the grid, which is 480 wide, and covers no cell.
    status->Move(595, 395);
    MakeGrid({StorageRecord(folder.File("a.jpg"), 1), StorageRecord(folder.File("b.jpg"), 2)});
    ASSERT_TRUE(RunUntil([&] { return status->progress.size() == 1; }, 5000));
    EXPECT_EQ(status->progress[0].waiting, 0);
    EXPECT_EQ(status->progress[0].cellCount, 2);
    EXPECT_EQ(status->progress[0].progress, 0);
    EXPECT_EQ(status->progress[0].kind, 3);
    // The grid goes first, so the window that receives its events outlives it.
    DestroyGrid();
    status->Destroy();
}

// Five catalogue pictures, two loaders at a time: a pass starts two, the
// next none until one is done, then the rest; every cell gets its picture
// and its file "Thumbnail/N.jpg".
TEST_F(LoadingTest, CatalogueLoadsTwoAtATimeThenTheRest)
{
    catalogue = std::make_unique<CTestCatalogue>();
    ASSERT_TRUE(catalogue->IsRegistered());
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(2);
    std::vector<CThumbnailData*> records;
    for (int i = 0; i < 5; ++i)
    {
        const wxString path = folder.File(wxString::Format("picture%d.jpg", i));
        // Each picture has its own colour, so the pixel check at the end also notices pictures
        // that land in the wrong cell.
        ASSERT_TRUE(WritePicture(path, SolidImage(1600, 1200, TestColours[i])));
        records.push_back(CatalogueRecord(path, i + 1));
    }
    MakeGrid(records);
    // Passes run by hand here: the first two loaders, then none.
    grid->SetListReady(true);
    // The event loop does not run between the two passes, so the second one meets both loaders
    // still counted as running: 5 records less 2 started leaves 3 waiting, twice.
    grid->ProcessIdle();
    EXPECT_EQ(grid->GetRunningLoaders(), 2);
    EXPECT_EQ(grid->GetWaitingCount(), 3);
    grid->ProcessIdle();
    EXPECT_EQ(grid->GetRunningLoaders(), 2);
    EXPECT_EQ(grid->GetWaitingCount(), 3);
    ASSERT_TRUE(RunUntil([&] { return grid->GetRunningLoaders() < 2; }, 10000));
    // Either of the two loaders may finish first, so a picture in one of their cells is enough.
    EXPECT_TRUE(grid->Cell(0)->GetData()->TestBitmap() || grid->Cell(1)->GetData()->TestBitmap());

    ASSERT_TRUE(WaitUntilIdle());
    // The highest count covers the passes run by the event loop as well, not just the two made by
    // hand.
    EXPECT_LE(grid->maxRunning, 2);
    for (int i = 0; i < 5; ++i)
    {
        CThumbnailData* record = grid->Cell(i)->GetData();
        EXPECT_TRUE(record->TestBitmap()) << i;
        // The thumbnail file is named after the catalogue's number, so that number is looked up by
        // path.
        const int photo = catalogue->QueryInt("SELECT NumPhoto FROM PHOTOS WHERE FullPath = '" +
                                              record->GetFilename().ToStdString(wxConvUTF8) + "'");
        // An exit code of 0 means that identify could read the file as a picture, which is more
        // than the file existing.
        EXPECT_EQ(RunProgram({"identify", ThumbnailFile(photo).ToStdString(wxConvUTF8)}), 0) << i;
        EXPECT_EQ(catalogue->ThumbnailRows(record->GetFilename()), 1) << i;
    }
    grid->Refresh();
    RunFor(200);
    const wxImage image = CaptureAfterPaint(grid);
    SaveCapture(image, "thumbnail_loading_catalogue");
    // The margin of 10 allows for the small colour shifts of JPEG coding. Cell 4 starts the second
    // row, at (60, 165).
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Near(PixelAt(image, (i % 4) * 120 + 60, (i / 4) * 120 + 45), TestColours[i], 10)) << i;
}

TEST_F(LoadingTest, DamagedEmptyAndMissingFilesStayOnThePlaceholder)
{
    catalogue = std::make_unique<CTestCatalogue>();
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(2);
    const wxString good = folder.File("good.jpg");
    const wxString damaged = folder.File("damaged.jpg");
    const wxString empty = folder.File("empty.png");
    const wxString missing = folder.File("missing.jpg");
    ASSERT_TRUE(WritePicture(good, SolidImage(300, 200, TestColours[0])));
    {
        // The inner block closes both streams, so the files are complete on disk before a loader
        // opens them.
        std::ofstream out(damaged.ToStdString(wxConvUTF8), std::ios::binary);
        // These are the first bytes of a JPEG followed by plain text: a look at the signature
        // alone would accept the file, and only decoding it fails.
        out << "\xff\xd8\xff\xe0 this is no JPEG picture at all";
        // Opening the stream and writing nothing leaves a file of zero bytes.
        std::ofstream none(empty.ToStdString(wxConvUTF8), std::ios::binary);
    }
    auto* status = new CEventSink(frame, ThumbnailStatusWindowId, wxSize(5, 5));
    status->Move(595, 395);
    MakeGrid({CatalogueRecord(damaged, 1), CatalogueRecord(empty, 2), CatalogueRecord(missing, 3),
              CatalogueRecord(good, 4)});
    // The worker ends although the catalogue goes on listing three files.
    ASSERT_TRUE(WaitUntilIdle());
    // Waits on to see that the three files still listed do not switch the worker on again.
    RunFor(300);
    EXPECT_FALSE(grid->IsWorkerEnabled());
    ASSERT_FALSE(status->progress.empty());
    EXPECT_EQ(status->progress.back().waiting, 0);
    // The good picture comes last, so three failures before it must not keep it from loading.
    EXPECT_TRUE(grid->Cell(3)->GetData()->TestBitmap());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(grid->Cell(i)->GetData()->TestBitmap()) << i;
        // Starts at 0, so a 1 can only have been set by the call.
        int placeholder = 0;
        grid->Cell(i)->GetBitmapIcone(false, false, true, placeholder);
        EXPECT_EQ(placeholder, 1) << i;
    }
    // Only the good picture may have left a file.
    EXPECT_EQ(CountFiles(Lumivex::Sqlite::ThumbnailFolder()), 1);
    grid->Refresh();
    RunFor(200);
    SaveCapture(CaptureAfterPaint(grid), "thumbnail_loading_broken");
    DestroyGrid();
    status->Destroy();
}

// A PDF stores one frame per page; the cell shows the middle page. Event
// 216 then removes every stored thumbnail and starts the loading again.
TEST_F(LoadingTest, PdfStoresItsPagesAndEvent216RemovesThem)
{
    catalogue = std::make_unique<CTestCatalogue>();
    const wxString pdf = folder.File("document.pdf");
    // The middle of the three pages is index 1, painted in TestColours[0]. The other two pages
    // differ, so the colour of cell 0 tells which page is shown.
    ASSERT_TRUE(WritePdf(pdf, {TestColours[4], TestColours[0], TestColours[5]}));
    const wxString picture = folder.File("picture.jpg");
    ASSERT_TRUE(WritePicture(picture, SolidImage(300, 200, TestColours[1])));
    auto* status = new CEventSink(frame, ThumbnailStatusWindowId, wxSize(5, 5));
    status->Move(595, 395);
    // Items in braces are evaluated from left to right, so the PDF is listed before the picture;
    // the query below counts on it having number 1.
    MakeGrid({CatalogueRecord(pdf, 1), CatalogueRecord(picture, 2)});
    ASSERT_TRUE(WaitUntilIdle());
    const int photo = catalogue->QueryInt("SELECT NumPhoto FROM PHOTOS WHERE NumPhoto = 1");
    EXPECT_EQ(catalogue->FrameRows(pdf), 3);
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(RunProgram({"identify", FrameFile(photo, page).ToStdString(wxConvUTF8)}), 0) << page;
    // Pages are numbered from 0, so three pages end at 2 and a file for page 3 would be one too
    // many.
    EXPECT_FALSE(wxFileExists(FrameFile(photo, 3)));
    EXPECT_EQ(catalogue->ThumbnailRows(pdf), 1);
    ASSERT_TRUE(RunUntil([&] { return !status->statusTexts.empty(); }, 2000));
    // Exactly one text is expected, the path of the PDF; the JPEG sends none.
    EXPECT_EQ(status->statusTexts, std::vector<wxString>{pdf});
    grid->Refresh();
    RunFor(200);
    SaveCapture(CaptureAfterPaint(grid), "thumbnail_loading_pdf");
    EXPECT_TRUE(Near(CellColour(0), TestColours[0], 12));
    EXPECT_TRUE(Near(CellColour(1), TestColours[1], 12));

    wxCommandEvent reset(wxEVENT_REFRESHPANE);
    // ProcessEvent returns only after the handler has run, so the files and rows can be checked at
    // once.
    grid->GetEventHandler()->ProcessEvent(reset);
    EXPECT_EQ(CountFiles(Lumivex::Sqlite::ThumbnailVideoFolder()), 0);
    EXPECT_EQ(CountFiles(Lumivex::Sqlite::ThumbnailFolder()), 0);
    EXPECT_EQ(catalogue->FrameRows(pdf), 0);
    EXPECT_EQ(catalogue->QueryInt("SELECT count(*) FROM PHOTOSTHUMBNAIL"), 0);
    // No event loop has run since the reset, so these checks see the state the handler itself
    // leaves, before any new pass.
    EXPECT_EQ(grid->GetProgressCounter(), 0);
    EXPECT_TRUE(grid->IsWorkerEnabled());
    EXPECT_FALSE(Lumivex::Window::CMasterWindow::IsStopProcess());
    EXPECT_FALSE(grid->Cell(0)->GetData()->GetLoadingFlag());

    // The worker loads everything again.
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(catalogue->FrameRows(pdf), 3);
    EXPECT_EQ(catalogue->ThumbnailRows(picture), 1);
    DestroyGrid();
    status->Destroy();
}

// The setting is clamped to 1 .. the hardware threads.
TEST_F(LoadingTest, LoaderLimitIsClamped)
{
    catalogue = std::make_unique<CTestCatalogue>();
    // hardware_concurrency may return 0 when the number is unknown; this makes it at least 1.
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // Two pictures more than there are threads, so that the limit and not the supply decides, but
    // never more than 24. With 8 threads that is 10 pictures and 8 loaders expected; with 32
    // threads it is 24 of both.
    const int count = std::min(hardware + 2, 24);
    std::vector<wxString> paths;
    for (int i = 0; i < count; ++i)
    {
        paths.push_back(folder.File(wxString::Format("p%d.jpg", i)));
        ASSERT_TRUE(WritePicture(paths.back(), SolidImage(900, 600, TestColours[i % 6])));
        catalogue->AddPhoto(paths.back());
    }
    const struct
    {
        int setting, expected;
    } cases[] = {{0, 1}, {-3, 1}, {100000, std::min(hardware, count)}};
    for (const auto& c : cases)
    {
        CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(c.setting);
        std::vector<CThumbnailData*> records;
        for (int i = 0; i < count; ++i)
            records.push_back(StorageRecord(paths[static_cast<size_t>(i)], i + 1));
        MakeGrid(records);
        // A single pass starts as many loaders as the limit allows, and they are counted before
        // the event loop can take any of them off.
        grid->ProcessIdle();
        EXPECT_EQ(grid->GetRunningLoaders(), c.expected) << c.setting;
        // Loaders may still be running here; the grid has to go before the next case replaces the
        // pointer.
        DestroyGrid();
    }
}

TEST_F(LoadingTest, LoadedWhileTheListIsRebuiltIsHandledAfterwards)
{
    catalogue = std::make_unique<CTestCatalogue>();
    const wxString path = folder.File("late.jpg");
    ASSERT_TRUE(WritePicture(path, SolidImage(800, 600, TestColours[3])));
    MakeGrid({CatalogueRecord(path, 7)});
    grid->SetListReady(true);
    grid->ProcessIdle();
    ASSERT_EQ(grid->GetRunningLoaders(), 1);
    // From here the list counts as being rebuilt while one loader is still at work.
    grid->SetListReady(false);
    // Ample time for one 800 by 600 picture, so the loader is expected to be done although the
    // grid still counts it.
    RunFor(1500);
    EXPECT_EQ(grid->GetRunningLoaders(), 1);
    EXPECT_FALSE(grid->Cell(0)->GetData()->TestBitmap());
    // The result held back must now reach the cell, and the loader must leave the count.
    grid->SetListReady(true);
    ASSERT_TRUE(RunUntil([&] { return grid->GetRunningLoaders() == 0; }, 5000));
    EXPECT_TRUE(grid->Cell(0)->GetData()->TestBitmap());
}

// Grids go away in the middle of their loading, again and again: the
// destructor ends the worker and every loader before the cells go.
TEST_F(LoadingTest, GridsDestroyedWhileLoadersRun)
{
    catalogue = std::make_unique<CTestCatalogue>();
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(4);
    std::vector<wxString> paths;
    for (int i = 0; i < 6; ++i)
    {
        const wxString path = folder.File(wxString::Format("big%d.png", i));
        // Large pictures make a load last long enough to be interrupted. The stripes on every
        // third row keep them from being one flat colour; their red wraps at 256, so row 300 gets
        // 44.
        wxImage image = SolidImage(2400, 1800, TestColours[i]);
        for (int y = 0; y < 1800; y += 3)
            image.SetRGB(wxRect(0, y, 2400, 1), static_cast<unsigned char>(y), 0, static_cast<unsigned char>(i * 40));
        ASSERT_TRUE(WritePicture(path, image));
        catalogue->AddPhoto(path);
        paths.push_back(path);
    }
    const wxString pdf = folder.File("document.pdf");
    ASSERT_TRUE(WritePdf(pdf, {TestColours[0], TestColours[1]}));
    catalogue->AddPhoto(pdf);
    paths.push_back(pdf);

    // A fixed seed gives the same pauses, from 0 to 119 ms, on every run.
    std::mt19937 random(19);
    int destroyedWhileLoading = 0;
    for (int round = 0; round < 12; ++round)
    {
        std::vector<CThumbnailData*> records;
        for (size_t i = 0; i < paths.size(); ++i)
        {
            // Catalogue-backed and stored records in turn.
            CThumbnailData* record = round % 2 == 0 ? static_cast<CThumbnailData*>(new CThumbnailDataSQL(paths[i]))
                                                    : new CThumbnailDataStorage(paths[i]);
            record->SetNumPhotoId(static_cast<int>(i) + 1);
            records.push_back(record);
        }
        MakeGrid(records);
        // The result is ignored on purpose: a round in which no loader starts goes on and is
        // simply not counted.
        RunUntil([&] { return grid->GetRunningLoaders() > 0; }, 2000);
        RunFor(static_cast<int>(random() % 120));
        if (grid->GetRunningLoaders() > 0)
            ++destroyedWhileLoading;
        // A plain delete runs the destructor right here, with the loaders in whatever state the
        // pause left them.
        delete grid;
        // Without this, TearDown would call Destroy on a deleted grid.
        grid = nullptr;
        // Lets events that are still queued be handled after the grid has gone.
        RunFor(30);
    }
    // How far a round gets depends on the machine, so 7 of the 12 rounds are enough.
    EXPECT_GT(destroyedWhileLoading, 6);
}
