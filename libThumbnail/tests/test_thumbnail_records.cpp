// Thumbnail records: the base, the one that keeps its picture and the one
// backed by the catalogue, whose videos show frames read from the file.
#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/SqlThumbnailVideo.h"
#include "libThumbnail/ThumbnailDataSQL.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "libThumbnail/tests/ThumbnailTestUtil.h"
#include "libUtility/FileUtility.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include <fstream>
#include <memory>

using namespace ThumbnailTest;
using namespace Lumivex::Sqlite;

namespace
{
// Checks which picture a thumbnail record gives back, and when it keeps, replaces or refuses one.
// The plain tests work in memory, while those on RecordFiles write real files and, where a
// CTestCatalogue is alive, store rows and thumbnail files through it. Pictures are mostly solid
// colours, so the centre pixel is enough to tell which one came back. A catalogue lives as long as
// its local variable, so code placed before it runs without one.
wxColour Centre(const wxImage& image)
{
    const int x = image.GetWidth() / 2;
    const int y = image.GetHeight() / 2;
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Red or blue, as the test clips alternate; '?' for anything else.
char ColourName(const wxImage& image)
{
    // A missing picture gets its own sign, so a failed comparison tells it apart from a wrong
    // colour.
    if (!image.IsOk())
        return '-';
    const wxColour c = Centre(image);
    // The wide limits allow for colours shifted by JPEG and video coding. Pure green (0, 255, 0)
    // passes neither test and gives '?'.
    if (c.Red() > 180 && c.Blue() < 80)
        return 'R';
    if (c.Blue() > 180 && c.Red() < 80)
        return 'B';
    return '?';
}

class RecordFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both folders are shared between tests, and one test below expects to find exactly one
        // file.
        RemoveFolderFiles(ThumbnailFolder());
        RemoveFolderFiles(ThumbnailVideoFolder());
    }
    CTempFolder folder;
};
}

TEST(ThumbnailRecord, TimeText)
{
    const struct
    {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. 360000 seconds are 100 hours: the hours do
    // not wrap at 24 and may take three digits.
    for (const auto& c : cases)
    {
        CThumbnailData record("x");
        record.SetTimePosition(c.seconds);
        EXPECT_EQ(record.GetTimePositionText(), c.text) << c.seconds;
        EXPECT_EQ(record.GetTimePosition(), c.seconds);
    }
}

TEST(ThumbnailRecord, NewRecordsAndTheirKinds)
{
    CThumbnailData base("/p/a.jpg");
    EXPECT_EQ(base.GetTypeElement(), 1);
    EXPECT_EQ(base.GetPercent(), 10);
    EXPECT_EQ(base.GetNumPhotoId(), -1);
    EXPECT_EQ(base.GetNumFrame(), 0);
    // The key starts out as the path and stays so until SetKeyString replaces it.
    EXPECT_EQ(base.GetKeyString(), "/p/a.jpg");
    // The kinds checked in these tests are 0 for the base, 1 for the record that keeps its picture
    // and 2 for the one backed by the catalogue.
    EXPECT_EQ(base.GetType(), 0);
    EXPECT_EQ(base.GetNbFrame(), 1);
    // The base takes the call but keeps no picture, so it still has none to show and does not
    // count as loaded.
    base.SetBitmap(SolidImage(4, 4, *wxRED));
    EXPECT_FALSE(base.GetwxImage().IsOk());
    EXPECT_FALSE(base.IsPictureLoad());

    CThumbnailDataStorage storage("/p/b.jpg");
    EXPECT_EQ(storage.GetType(), 1);
    EXPECT_FALSE(storage.GetwxImage().IsOk());
    storage.SetBitmap(SolidImage(4, 4, *wxRED));
    // An invalid image must not wipe out the picture already kept.
    storage.SetBitmap(wxImage());
    ASSERT_TRUE(storage.GetwxImage().IsOk());
    EXPECT_EQ(Centre(storage.GetwxImage()), *wxRED);
    EXPECT_TRUE(storage.IsPictureLoad());
}

// A page kept compressed shows as its pixels; a picture set later takes
// its place, and no page leaves what was kept.
TEST(ThumbnailRecord, CompressedPageShowsItsPixelsUntilReplaced)
{
    // The page is 6 by 4 and the later bitmap 4 by 4, so the size alone tells which of them is
    // shown.
    wxImage page = SolidImage(6, 4, *wxGREEN);
    // One odd pixel, compared exactly below: the compression has to be lossless, as a shift of
    // even one step would fail.
    page.SetRGB(0, 0, 1, 2, 3);
    CThumbnailDataStorage storage("/p/c.pdf");
    storage.SetCompactPicture(Lumivex::Picture::CCompactPicture());
    EXPECT_FALSE(storage.TestBitmap());
    storage.SetCompactPicture(Lumivex::Picture::CCompactPicture(page));
    EXPECT_TRUE(storage.TestBitmap());
    storage.SetCompactPicture(Lumivex::Picture::CCompactPicture());
    const wxImage shown = storage.GetwxImage();
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetSize(), page.GetSize());
    EXPECT_EQ(Centre(shown), *wxGREEN);
    EXPECT_EQ(wxColour(shown.GetRed(0, 0), shown.GetGreen(0, 0), shown.GetBlue(0, 0)), wxColour(1, 2, 3));

    storage.SetBitmap(SolidImage(4, 4, *wxRED));
    EXPECT_EQ(storage.GetwxImage().GetSize(), wxSize(4, 4));
    EXPECT_EQ(Centre(storage.GetwxImage()), *wxRED);
    // It works in both directions: a page set after a bitmap takes its place again, so the latest
    // valid picture wins.
    storage.SetCompactPicture(Lumivex::Picture::CCompactPicture(page));
    EXPECT_EQ(Centre(storage.GetwxImage()), *wxGREEN);
}

TEST(ThumbnailRecord, CopyKeepsTheTargetsProcessedFlagAndItsKind)
{
    // The values differ from those of a new record, such as percent 10 and type 1, so a field left
    // out of the copy shows up.
    CThumbnailDataStorage source("/p/a.jpg");
    source.SetBitmap(SolidImage(4, 4, *wxRED));
    source.SetNumElement(4);
    source.SetNumPhotoId(9);
    source.SetTypeElement(8);
    source.SetPercent(55);
    source.SetTimePosition(61);
    source.SetLoadingFlag(true);
    source.SetRefreshFlag(true);
    source.SetProcessedFlag(true);
    source.SetNumFrame(3);
    source.SetKeyString("Page : 2/3");
    source.SetSpareNumber1(1);
    source.SetSpareNumber2(2);
    source.SetSpareNumber3(3);
    source.SetSpareText("spare");

    CThumbnailData target("/other");
    // Source and target are of different kinds: the fields pass over, but the target stays kind 0
    // and gets no picture.
    target.CopyFrom(source);
    EXPECT_EQ(target.GetFilename(), "/p/a.jpg");
    EXPECT_EQ(target.GetNumElement(), 4);
    EXPECT_EQ(target.GetNumPhotoId(), 9);
    EXPECT_EQ(target.GetTypeElement(), 8);
    EXPECT_EQ(target.GetPercent(), 55);
    EXPECT_EQ(target.GetTimePositionText(), "00:01:01");
    EXPECT_TRUE(target.GetLoadingFlag());
    EXPECT_TRUE(target.GetRefreshFlag());
    // The source has this flag set, so false here means that the target kept its own.
    EXPECT_FALSE(target.GetProcessedFlag());
    EXPECT_EQ(target.GetNumFrame(), 3);
    EXPECT_EQ(target.GetKeyString(), "Page : 2/3");
    EXPECT_EQ(target.GetSpareNumber3(), 3);
    EXPECT_EQ(target.GetSpareText(), "spare");
    EXPECT_EQ(target.GetType(), 0);
    EXPECT_FALSE(target.GetwxImage().IsOk());
    // Copying a record onto itself must leave its fields as they were.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetNumPhotoId(), 9);
}

// Without a catalogue the record finds no photo: it shows the placeholder,
// never photo 0's file, and stores nothing.
TEST_F(RecordFiles, CatalogueRecordWithoutCatalogue)
{
    const wxString picture = folder.File("a.jpg");
    ASSERT_TRUE(WritePicture(picture, SolidImage(64, 48, *wxGREEN)));
    // A red file is planted under number 0. If a failed lookup were taken for photo 0, the record
    // would show it or write over it.
    ASSERT_TRUE(WritePicture(ThumbnailFile(0), SolidImage(20, 20, *wxRED)));
    CThumbnailDataSQL record(picture);
    EXPECT_EQ(record.GetType(), 2);
    EXPECT_EQ(record.GetNbFrame(), 1);
    EXPECT_FALSE(record.GetwxImage().IsOk());
    EXPECT_FALSE(record.TestBitmap());
    record.SetBitmap(SolidImage(30, 30, *wxBLUE));
    // The one file is the planted one, and the next check finds it still red, so the blue picture
    // was stored nowhere.
    EXPECT_EQ(CountFiles(ThumbnailFolder()), 1);
    EXPECT_EQ(ColourName(wxImage(ThumbnailFile(0))), 'R');
}

TEST_F(RecordFiles, CatalogueRecordStoresAndTestsItsThumbnail)
{
    CTestCatalogue catalogue;
    const wxString picture = folder.File("a.jpg");
    ASSERT_TRUE(WritePicture(picture, SolidImage(64, 48, *wxGREEN)));
    // Keeps the number the catalogue gave, since the thumbnail's file name is built from it.
    const int photo = catalogue.AddPhoto(picture);

    CThumbnailDataSQL record(picture);
    EXPECT_FALSE(record.IsPictureLoad());
    record.SetBitmap(SolidImage(30, 20, *wxBLUE));
    EXPECT_EQ(catalogue.ThumbnailRows(picture), 1);
    EXPECT_EQ(RunProgram({"identify", ThumbnailFile(photo).ToStdString(wxConvUTF8)}), 0);
    EXPECT_TRUE(record.TestBitmap());
    const wxImage shown = record.GetwxImage();
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetWidth(), 30);
    EXPECT_EQ(ColourName(shown), 'B');
    // An up-to-date thumbnail is not written again.
    record.SetBitmap(SolidImage(30, 20, *wxRED));
    // Still one row and still blue: the red picture was neither added nor put in place of the
    // first.
    EXPECT_EQ(catalogue.ThumbnailRows(picture), 1);
    EXPECT_EQ(ColourName(record.GetwxImage()), 'B');

    // The picture is remembered as loaded even once the thumbnail has gone.
    EXPECT_TRUE(record.IsPictureLoad());
    {
        // Appending makes the picture 10 bytes longer; the block closes the stream so that the new
        // size is on disk before the next check.
        std::ofstream grow(picture.ToStdString(wxConvUTF8), std::ios::app | std::ios::binary);
        grow << "more bytes";
    }
    EXPECT_TRUE(record.IsPictureLoad());
    // Drops the remembered answer, so the next call has to compare the file with the catalogue
    // again.
    record.SetPictureTestMemory(false);
    // The file's size changed: not up to date, and the stale one is removed.
    EXPECT_FALSE(record.IsPictureLoad());
    EXPECT_EQ(catalogue.ThumbnailRows(picture), 0);
    EXPECT_FALSE(wxFileExists(ThumbnailFile(photo)));
    EXPECT_FALSE(record.GetwxImage().IsOk());
}

TEST_F(RecordFiles, VideoRecordStepsThroughTheFileItself)
{
    const wxString clip = folder.File("clip.mp4");
    ASSERT_TRUE(WriteAlternatingClip(clip, 4, 64, 48));
    CThumbnailDataSQL record(clip);
    // The count is 20 although the clip is written with 4 frames, so frame numbers can run past
    // the clip's end.
    EXPECT_EQ(record.GetNbFrame(), 20);

    // 25 lies outside the 20 frames, so asking for the picture sets the number back to 0 and gives
    // the first frame.
    record.SetNumFrame(25);
    const wxImage first = record.GetwxImage();
    EXPECT_EQ(record.GetNumFrame(), 0);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetWidth(), 64);
    EXPECT_EQ(first.GetHeight(), 48);

    // The same frame asked again is not read again.
    EXPECT_EQ(ColourName(first), 'R');
    // Reading on would have given the blue second frame, so red shows that the first one was kept.
    EXPECT_EQ(ColourName(record.GetwxImage()), 'R');
    // Each step reads the next frame; past the end the clip starts again.
    std::string seen;
    // Frames 1 to 3 give B, R, B. Frame 4 is past the end and starts the clip again with R, then 5
    // and 6 give B and R.
    for (int frame = 1; frame <= 6; ++frame)
    {
        record.SetNumFrame(frame);
        seen += ColourName(record.GetwxImage());
    }
    EXPECT_EQ(seen, "BRBRBR");
}

TEST_F(RecordFiles, UnreadableVideoFallsBackToStoredFramesThenThePlaceholder)
{
    const wxString clip = folder.File("broken.mp4");
    {
        std::ofstream out(clip.ToStdString(wxConvUTF8), std::ios::binary);
        out << "not a video at all";
    }
    {
        CThumbnailDataSQL record(clip);
        record.SetNumFrame(3);
        // There is neither a readable video nor a catalogue here, so what comes back is the
        // placeholder, and the frame number falls from 3 to 0.
        const wxImage placeholder = record.GetwxImage();
        EXPECT_TRUE(placeholder.IsOk());
        EXPECT_EQ(record.GetNumFrame(), 0);
        const wxImage cancel(GetResourcesFolder() + "/photo_cancel.png", wxBITMAP_TYPE_PNG);
        // The placeholder is recognised by having the same width as photo_cancel.png.
        EXPECT_EQ(placeholder.GetWidth(), cancel.GetWidth());
    }

    // Made only now, so that the block above ran without stored frames to fall back on.
    CTestCatalogue catalogue;
    catalogue.AddPhoto(clip);
    const std::vector<uint8_t> blue = EncodeJpeg(SolidImage(32, 24, *wxBLUE));
    const std::vector<uint8_t> red = EncodeJpeg(SolidImage(32, 24, *wxRED));
    CSqlThumbnailVideo frames;
    // Only frames 0 and 2 are stored, in different colours, so the colour shows which of them a
    // number leads to.
    ASSERT_TRUE(frames.InsertThumbnailVideo(clip, red.data(), red.size(), 32, 24, 0, 0, 0, 0));
    ASSERT_TRUE(frames.InsertThumbnailVideo(clip, blue.data(), blue.size(), 32, 24, 2, 0, 10, 2));
    CThumbnailDataSQL record(clip);
    record.SetNumFrame(2);
    EXPECT_EQ(ColourName(record.GetwxImage()), 'B');
    // A frame without a file shows frame 0.
    record.SetNumFrame(7);
    EXPECT_EQ(ColourName(record.GetwxImage()), 'R');
    // The number stays at 7 although frame 0 is shown, unlike the placeholder case above, which
    // sets it to 0.
    EXPECT_EQ(record.GetNumFrame(), 7);
}

TEST_F(RecordFiles, PdfRecordCountsItsStoredPages)
{
    CTestCatalogue catalogue;
    const wxString pdf = folder.File("doc.pdf");
    ASSERT_TRUE(WritePdf(pdf, {*wxRED, *wxBLUE, *wxGREEN}));
    catalogue.AddPhoto(pdf);
    const std::vector<uint8_t> page = EncodeJpeg(SolidImage(30, 40, *wxBLUE));
    // The frames are inserted by hand, as no grid or loader runs in this test.
    CSqlThumbnailVideo frames;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(frames.InsertThumbnailVideo(pdf, page.data(), page.size(), 30, 40, i, 0, i * 33, i));
    CThumbnailDataSQL record(pdf);
    // The three rows numbered 0 to 2 give a count of 3, not the fixed 20 of a video or the 1 of a
    // plain picture.
    EXPECT_EQ(record.GetNbFrame(), 3);
    record.SetNumFrame(1);
    EXPECT_EQ(ColourName(record.GetwxImage()), 'B');
}
