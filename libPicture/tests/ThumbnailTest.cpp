// Thumbnails, frame and page lists, page counts, dimensions and the video
// reader cache, on a 1920 x 1080 screen (thumbnail box 480 x 270).
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/PictureFixtures.h"
#include "libPicture/tests/VideoFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Shared by the whole suite, so a file written by one test is still there for the next. Tests
// therefore use file names of their own, and absent.jpg and plain.jpg, which several tests name,
// must stay unwritten.
std::unique_ptr<fixtures::TempDir> folder;

class ThumbnailTest : public testing::Test
{
protected:
    // The clips are encoded once for the suite because several tests read them. A failed ASSERT
    // returns from here at once, so the clips after it would not be made. The names carry the
    // length in seconds, and the last argument of turned.mp4 is its rotation in degrees.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<fixtures::TempDir>();
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("12s.mp4"), 12, 2, 64, 48));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("300s.mp4"), 300, 1, 64, 48));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("turned.mp4"), 2, 2, 64, 48, 90));
    }
    static void TearDownTestSuite() { folder.reset(); }
};

// Owns the raw records that LoadAllFrames and GetLoadingFrames hand out, and deletes them when the
// scope ends, also when a failed ASSERT leaves the test early. Must not be copied, as both copies
// would delete the same records.
struct FrameList
{
    std::vector<CFrameThumbnail*> frames;
    ~FrameList()
    {
        for (CFrameThumbnail* frame : frames)
            delete frame;
    }
};

// Measures the shipped picture itself, so the tests hold no fixed size for it. This is its own
// size; a placeholder made for a thumbnail is fitted into the box and has to be compared in
// another way.
cv::Size PlaceholderSize()
{
    return cv::imread(ConvertToStdString(GetPhotoCancelPath())).size();
}
}

TEST_F(ThumbnailTest, BoxFollowsTheScreen)
{
    int width = 0;
    int height = 0;
    CLibPicture::GetThumbnailBox(width, height);
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 270);
    // A worker gets the size the UI thread saw, without asking the toolkit.
    std::thread worker([&] { CLibPicture::GetThumbnailBox(width, height); });
    // The worker writes width and height through references, so they may be read again only after
    // the join.
    worker.join();
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 270);
}

TEST_F(ThumbnailTest, JpegThumbnailModeDecodesAtAReducedScale)
{
    struct Case
    {
        int width, height;
        // The size after decoding, not the size of the box. 4000 x 3000 at 1/8 gives 500 x 375,
        // which still covers the box; 320 x 180 takes 1.5 and lands on it exactly; 200 x 100 would
        // need 2.4 to reach the width but is decoded at 2, so it stays below the box.
        cv::Size decoded;
    };
    // Box 480 x 270: 4000 x 3000 needs 0.09, so 1/8; a small picture is
    // decoded at the smallest listed scale not below its ratio.
    for (const Case& c : {Case{4000, 3000, {500, 375}}, Case{320, 180, {480, 270}}, Case{200, 100, {400, 200}}})
    {
        SCOPED_TRACE(c.width);
        const std::string path = folder->file("scaled" + std::to_string(c.width) + ".jpg");
        ASSERT_TRUE(picturefixtures::WriteMarked(path, c.width, c.height));
        CLibPicture library;
        // The second argument asks for the thumbnail mode. The caller owns the picture returned.
        std::unique_ptr<CPicture> picture(library.LoadNewPicture(path, true, 0));
        EXPECT_EQ(picture->GetMatrix().size(), c.decoded);
        std::string why;
        EXPECT_TRUE(picturefixtures::LooksUpright(picture->GetMatrix(), why)) << why;
        // Reading a Vec4b relies on four channels of 8 bits. The last one is alpha, which must be
        // opaque for a JPEG that has none of its own.
        EXPECT_EQ(picture->GetMatrix().at<cv::Vec4b>(0, 0)[3], 255);
    }
}

TEST_F(ThumbnailTest, ExifThumbnailIsUsedAndTurned)
{
    // The main picture is red, its EXIF thumbnail blue, orientation 6.
    const std::string path = folder->file("withthumb.jpg");
    // The small picture needs a file of its own because Exiv2 is given a path to take the
    // thumbnail from.
    const std::string thumbnail = folder->file("withthumb-small.jpg");
    // OpenCV orders the channels blue, green, red, so this is red and the thumbnail below is blue.
    // The colour of the result then tells which of the two was loaded.
    cv::imwrite(path, cv::Mat(600, 800, CV_8UC3, cv::Scalar(0, 0, 255)));
    cv::imwrite(thumbnail, cv::Mat(120, 160, CV_8UC3, cv::Scalar(255, 0, 0)));
    {
        // Going through release() works whichever smart pointer type Exiv2's factory returns. The
        // block closes the image before the library opens the same file.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
        image->readMetadata();
        Exiv2::ExifData exif;
        // Orientation 6 asks for a quarter turn when shown: the thumbnail, stored 160 wide and 120
        // high, must come out higher than wide.
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(6);
        Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail);
        image->setExifData(exif);
        image->writeMetadata();
    }
    CLibPicture library;
    EXPECT_TRUE(library.HasThumbnail(path));
    std::unique_ptr<CPicture> picture(library.LoadThumbnail(path, false));
    const cv::Mat matrix = picture->GetMatrix();
    ASSERT_FALSE(matrix.empty());
    EXPECT_GT(matrix.rows, matrix.cols);
    // The centre lies far from any border, and the limits below leave room for JPEG loss: strong
    // in blue, the first channel, and weak in red, the third.
    const cv::Vec4b centre = matrix.at<cv::Vec4b>(matrix.rows / 2, matrix.cols / 2);
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[2], 60);
    EXPECT_EQ(picture->GetFilename(), wxString(path));
}

TEST_F(ThumbnailTest, ThumbnailsOfEveryKindFitTheBox)
{
    // One extension for each kind of decoder, all written from the same 960 x 640 picture request,
    // so a kind that falls back to the placeholder shows up by its extension in the trace.
    for (const char* extension : {"jpg", "png", "tif", "heic", "avif", "webp", "pdf", "dng", "exr"})
    {
        SCOPED_TRACE(extension);
        const std::string path = folder->file(std::string("thumb.") + extension);
        ASSERT_TRUE(picturefixtures::WriteMarked(path, 960, 640));
        CLibPicture library;
        std::unique_ptr<CPicture> picture(library.LoadThumbnail(path, false));
        ASSERT_TRUE(picture->IsOk());
        EXPECT_LE(picture->GetWidth(), 480);
        // The height is held to 480, not 270: what is checked here is the longer side, whichever
        // way the picture stands.
        EXPECT_LE(picture->GetHeight(), 480);
        // IsOk does not prove that the file was read, since a missing file gives a valid picture
        // too, as shown below. The size must therefore differ from the placeholder's.
        EXPECT_NE(picture->GetMatrix().size(), PlaceholderSize());
    }
    CLibPicture library;
    std::unique_ptr<CPicture> missing(library.LoadThumbnail(folder->file("absent.jpg"), false));
    EXPECT_TRUE(missing->IsOk());
    EXPECT_EQ(missing->GetFilename(), wxString(folder->file("absent.jpg")));
}

TEST_F(ThumbnailTest, HeifRotationMeansTheSameInLoaderAndThumbnail)
{
    const std::string path = folder->file("rotated.heic");
    ASSERT_TRUE(picturefixtures::WriteRotatedHeif(path, 120, 80));
    // libheif's own converter shows the reference.
    const std::string shown = folder->file("rotated-shown.png");
    // Needs the heif-convert program on the machine. Its output is an independent reference:
    // comparing the loader with the thumbnail alone would miss a turn that both get wrong in the
    // same way.
    ASSERT_EQ(fixtures::Run({"heif-convert", path, shown}), 0);
    const cv::Mat reference = cv::imread(shown);
    ASSERT_EQ(reference.size(), cv::Size(80, 120));
    // Finds the corner marked in red by sampling one point an eighth of the way in from each edge.
    // On 80 x 120 the columns are 10 and 69 and the rows 15 and 104. Gives -1 when no corner is
    // red.
    auto redCorner = [](const cv::Mat& m) {
        // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
        const int xs[] = {m.cols / 8, m.cols - 1 - m.cols / 8};
        const int ys[] = {m.rows / 8, m.rows - 1 - m.rows / 8};
        for (int corner = 0; corner < 4; ++corner)
        {
            // Row from corner / 2 and column from corner % 2, so corner 2 is the lower left.
            // Stepping by channels() lets the same code read the three channels of the reference
            // and the four of a loaded picture.
            const uchar* p = m.ptr<uchar>(ys[corner / 2]) + static_cast<size_t>(xs[corner % 2]) * m.channels();
            // Red must exceed blue by a clear margin, so that white, grey and slight colour errors
            // from compression do not count as the mark.
            if (p[2] > p[0] + 60)
                return corner;
        }
        return -1;
    };
    const int expected = redCorner(reference);
    // Without this check a reference with no red corner would give -1, and pictures that lost the
    // mark as well would compare equal to it.
    ASSERT_NE(expected, -1);
    CLibPicture library;
    std::unique_ptr<CPicture> full(library.LoadNewPicture(path, false, 0));
    EXPECT_EQ(full->GetMatrix().size(), cv::Size(80, 120));
    EXPECT_EQ(redCorner(full->GetMatrix()), expected);
    std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(path, false));
    EXPECT_GT(thumbnail->GetHeight(), thumbnail->GetWidth());
    EXPECT_EQ(redCorner(thumbnail->GetMatrix()), expected);
    // The reduced-size load is a third way to the same file and must not turn it once more or
    // leave it unturned.
    std::unique_ptr<CPicture> small(library.LoadNewPicture(path, true, 0));
    EXPECT_EQ(redCorner(small->GetMatrix()), expected);
}

TEST_F(ThumbnailTest, PagesAndFramesOfMultiPictureFiles)
{
    CLibPicture library;
    const std::string tiff = folder->file("three.tif");
    ASSERT_TRUE(picturefixtures::WriteMultiPageTiff(tiff, 3, 960, 640));
    EXPECT_EQ(library.GetPageCount(tiff), 3);
    EXPECT_TRUE(library.IsMultiPicture(tiff));
    {
        FrameList list;
        library.LoadAllFrames(tiff, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), 3u);
        // The position in the list as a whole percentage, rounded down: 1 * 100 / 3 is 33 and 2 *
        // 100 / 3 is 66.
        const int percents[] = {0, 33, 66};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(list.frames[i]->index, i);
            EXPECT_EQ(list.frames[i]->percent, percents[i]);
            EXPECT_LE(list.frames[i]->image.GetWidth(), 480);
            EXPECT_LE(list.frames[i]->image.GetHeight(), 270);
        }
    }
    const std::string pdf = folder->file("two.pdf");
    PdfTestTools::MakeNumberedPdf(pdf, 2, 200);
    EXPECT_EQ(library.GetPageCount(pdf), 2);
    EXPECT_TRUE(library.IsMultiPicture(pdf));
    const std::string onePage = folder->file("one.pdf");
    PdfTestTools::MakeNumberedPdf(onePage, 1, 200);
    EXPECT_FALSE(library.IsMultiPicture(onePage));
    {
        // A PDF that cannot be opened: one placeholder record.
        const std::string broken = folder->file("broken.pdf");
        // Sixty-four letters have no PDF header, so the file exists and can be read but is no
        // document.
        fixtures::WriteAll(broken, std::vector<unsigned char>(64, 'z'));
        FrameList list;
        library.LoadAllFrames(broken, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), 1u);
        // Delay 4 and percent 100 mark the placeholder record; a real first page has percent 0.
        // Its picture keeps the placeholder's own width and is not fitted to the box.
        EXPECT_EQ(list.frames[0]->delay, 4);
        EXPECT_EQ(list.frames[0]->percent, 100);
        EXPECT_EQ(list.frames[0]->image.GetWidth(), PlaceholderSize().width);
    }
    const std::string gif = folder->file("five.gif");
    ASSERT_TRUE(picturefixtures::WriteAnimatedGif(gif, 5, folder->path()));
    EXPECT_EQ(library.GetPageCount(gif), 5);
    {
        FrameList list;
        library.LoadAllFrames(gif, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), 5u);
        EXPECT_EQ(list.frames[3]->index, 3);
        EXPECT_EQ(list.frames[3]->percent, 60);
        // The index alone would not show that the right picture is behind it. The green level
        // identifies the fourth frame, with a tolerance for the colour and size conversions on the
        // way.
        EXPECT_NEAR(list.frames[3]->image.GetGreen(10, 10), 170, 25);
    }
    // No test writes plain.jpg: a JPEG name counts as one page even when there is no such file.
    EXPECT_EQ(library.GetPageCount(folder->file("plain.jpg")), 1);
}

// Asked compact, a PDF's page records hold the compressed page and no
// unpacked picture, the same pixels once unpacked; a file with no page
// still gets the placeholder picture.
TEST_F(ThumbnailTest, CompactPageRecordsHoldTheSamePages)
{
    const std::string pdf = folder->file("three-compact.pdf");
    PdfTestTools::MakeNumberedPdf(pdf, 3, 200);
    CLibPicture library;
    FrameList plain;
    library.LoadAllFrames(pdf, plain.frames, false, true);
    FrameList compact;
    // The last argument asks for compact records; the call above leaves it at its default and gets
    // unpacked pictures.
    library.LoadAllFrames(pdf, compact.frames, false, true, {}, true);
    ASSERT_EQ(plain.frames.size(), 3u);
    ASSERT_EQ(compact.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        // A record holds its page in one form, never in both, so the memory for the unpacked
        // pixels is really saved.
        EXPECT_FALSE(plain.frames[i]->compact.IsOk());
        EXPECT_FALSE(compact.frames[i]->image.IsOk());
        ASSERT_TRUE(compact.frames[i]->compact.IsOk());
        EXPECT_EQ(compact.frames[i]->index, plain.frames[i]->index);
        const wxImage unpacked = compact.frames[i]->compact.Unpack();
        const wxImage& shown = plain.frames[i]->image;
        ASSERT_TRUE(unpacked.IsOk() && shown.IsOk());
        // Must be an ASSERT: the comparison below reads as many bytes as the shown picture has,
        // and would run past a smaller unpacked one.
        ASSERT_EQ(unpacked.GetSize(), shown.GetSize());
        // wxImage keeps three bytes per pixel. The test asks for equality byte by byte, so the
        // compact form has to be lossless for these pages. The cast comes first so that the
        // product is formed in size_t and not in int.
        EXPECT_EQ(
            memcmp(unpacked.GetData(), shown.GetData(), static_cast<size_t>(shown.GetWidth()) * shown.GetHeight() * 3),
            0)
            << "page " << i;
    }
    const std::string broken = folder->file("broken-compact.pdf");
    fixtures::WriteAll(broken, std::vector<unsigned char>(64, 'z'));
    FrameList none;
    library.LoadAllFrames(broken, none.frames, false, true, {}, true);
    ASSERT_EQ(none.frames.size(), 1u);
    // Although compact records were asked for, the placeholder arrives in the image field, so a
    // caller has to be ready for either.
    EXPECT_EQ(none.frames[0]->image.GetWidth(), PlaceholderSize().width);
}

TEST_F(ThumbnailTest, PdfLockedByAUserPasswordIsUnreadableEverywhere)
{
    const std::string plain = folder->file("to-lock.pdf");
    PdfTestTools::MakeNumberedPdf(plain, 2, 300);
    const std::string locked = folder->file("locked.pdf");
    const std::string ownerOnly = folder->file("owner-only.pdf");
    // The two passwords are the user's and the owner's. The first is needed to open the document,
    // and the copy below leaves it empty.
    ASSERT_TRUE(PdfTestTools::EncryptPdf(plain, locked, "secret", "owner"));
    ASSERT_TRUE(PdfTestTools::EncryptPdf(plain, ownerOnly, "", "owner"));

    CLibPicture library;
    bool failed = false;
    // The count of 0 comes with a flag, which tells a document that could not be read from one
    // without pages.
    EXPECT_EQ(CLibPicture::GetPdfPageCount(locked, failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(CLibPicture::IsPdfPasswordProtected(locked));
    EXPECT_EQ(library.GetPageCount(locked), 0);
    EXPECT_FALSE(library.IsMultiPicture(locked));
    {
        CPicture picture;
        EXPECT_FALSE(library.ReadPicture(locked, false, 0, &picture));
        // Page 1 in thumbnail mode, after page 0 at full size: neither the mode nor the page
        // number may get round the lock.
        EXPECT_FALSE(library.ReadPicture(locked, true, 1, &picture));
    }
    {
        std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(locked, false));
        int boxWidth = 0;
        int boxHeight = 0;
        CLibPicture::GetThumbnailBox(boxWidth, boxHeight);
        // A thumbnail gets the placeholder fitted into the box, so the expected size is taken from
        // the same call with the same box and not from PlaceholderSize().
        std::unique_ptr<CPicture> placeholder(CLibPicture::LoadCancelPicture(locked, boxWidth, boxHeight));
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->GetWidth(), placeholder->GetWidth());
        EXPECT_EQ(thumbnail->GetHeight(), placeholder->GetHeight());
    }
    {
        // No page: the placeholder record of an unreadable document.
        FrameList list;
        library.LoadAllFrames(locked, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), 1u);
        EXPECT_EQ(list.frames[0]->percent, 100);
        EXPECT_EQ(list.frames[0]->image.GetWidth(), PlaceholderSize().width);
    }
    // Starting from -1 shows that the zeros expected below were written by the call and not left
    // over.
    int width = -1;
    int height = -1;
    int extra = 0;
    library.GetPictureDimensions(locked, width, height, extra);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // An owner password alone locks nothing for reading.
    EXPECT_FALSE(CLibPicture::IsPdfPasswordProtected(ownerOnly));
    EXPECT_FALSE(CLibPicture::IsPdfPasswordProtected(plain));
    EXPECT_EQ(library.GetPageCount(ownerOnly), 2);
    FrameList list;
    library.LoadAllFrames(ownerOnly, list.frames, false, true);
    EXPECT_EQ(list.frames.size(), 2u);
}

TEST_F(ThumbnailTest, SingleFrameGifAndPngShowThePicture)
{
    for (const char* extension : {"gif", "png"})
    {
        SCOPED_TRACE(extension);
        const std::string path = folder->file(std::string("single.") + extension);
        ASSERT_TRUE(picturefixtures::WriteMarked(path, 120, 80));
        CLibPicture library;
        EXPECT_EQ(library.GetPageCount(path), 1);
        FrameList list;
        library.LoadAllFrames(path, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), 1u);
        const cv::Mat frame = ConvertWxImageToMat(list.frames[0]->image);
        std::string why;
        EXPECT_TRUE(picturefixtures::LooksUpright(frame, why)) << why;
        // Compares the proportions by cross multiplication, which avoids rounding: a frame of 405
        // x 270 gives 32400 on both sides, as 120 x 80 asks.
        EXPECT_EQ(frame.cols * 80, frame.rows * 120);
    }
}

TEST_F(ThumbnailTest, VideoPageCountsAndFrameLists)
{
    // A short clip has one page per second, 12 for 12 seconds. The 300 second clip is held to 20
    // pages, spread over its length in steps of 5 %.
    struct Case
    {
        const char* clip;
        int pages;
        size_t frames;
    };
    for (const Case& c : {Case{"12s.mp4", 12, 12}, Case{"300s.mp4", 20, 20}})
    {
        SCOPED_TRACE(c.clip);
        const std::string clip = folder->file(c.clip);
        CLibPicture library;
        EXPECT_EQ(library.GetPageCount(clip), c.pages);
        EXPECT_TRUE(library.IsMultiPicture(clip));
        EXPECT_TRUE(CLibPicture::IsVideoReadable(clip));
        FrameList list;
        library.LoadAllFrames(clip, list.frames, false, true);
        ASSERT_EQ(list.frames.size(), c.frames);
        // Frames fitted into the box with their longer side on its longer side.
        EXPECT_EQ(list.frames[0]->image.GetWidth(), 480);
        // 64 x 48 enlarged 7.5 times. The height of 360 is above the box's 270, because the longer
        // side alone decides the scale of video frames.
        EXPECT_EQ(list.frames[0]->image.GetHeight(), 360);
        // The last of 20 records stands at 19 * 100 / 20 = 95 %. The records of the short clip
        // carry no percentage, so its last one has 0.
        EXPECT_EQ(list.frames.back()->percent, c.frames == 20 ? 95 : 0);
        int width = 0;
        int height = 0;
        int extra = 0;
        library.GetPictureDimensions(clip, width, height, extra);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 48);
        // Page 19 of a long clip is the frame at 95 %.
        std::unique_ptr<CPicture> page(library.LoadNewPicture(clip, false, c.frames == 20 ? 19 : 3));
        EXPECT_EQ(page->GetMatrix().size(), cv::Size(64, 48));
    }
}

TEST_F(ThumbnailTest, RotatedVideoThumbnailsStandUpright)
{
    const std::string clip = folder->file("turned.mp4");
    CLibPicture library;
    std::unique_ptr<CPicture> thumbnail(library.LoadVideoThumbnail(clip, 0));
    // The turned frame is 48 wide and 64 high. Its longer side, now the height, goes to 480, again
    // 7.5 times, which makes the width 360.
    EXPECT_EQ(thumbnail->GetMatrix().size(), cv::Size(360, 480));
    std::unique_ptr<CPicture> frame(library.LoadNewPicture(clip, false, 0));
    EXPECT_EQ(frame->GetMatrix().size(), cv::Size(48, 64));
    std::unique_ptr<CPicture> notVideo(library.LoadVideoThumbnail(folder->file("absent.jpg"), 0));
    // A name that is no video, and here no file either, still gives a valid picture of at most the
    // box's width, so callers need not handle a null picture.
    EXPECT_TRUE(notVideo->IsOk());
    EXPECT_LE(notVideo->GetWidth(), 480);
}

TEST_F(ThumbnailTest, ConcurrentLookupsMakeOneReaderPerFile)
{
    // A clip of its own, since a reader left by an earlier test for one of the suite's clips would
    // hide the race for the first one.
    const std::string clip = folder->file("shared.mp4");
    ASSERT_TRUE(videofixtures::MakeClip(clip, 3, 2, 64, 48));
    // Earlier tests may have left readers in the cache, so the counts below are compared with this
    // value and not with zero.
    const size_t before = CLibPicture::GetVideoReaderCount();
    // The readers made are counted by their trace (the test runs with
    // LUMIVEX_TRACE set).
    ASSERT_TRUE(Lumivex::Trace::Enabled());
    // Capturing has to begin before the first thread starts and end after the last join, or the
    // line of an early or late reader would be missed.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // Sized before the threads start, so that each writes its own element and the vector never
    // moves; no lock is needed. A thread that gets no answer leaves its -1.
    std::vector<int> durations(8, -1);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // A library object per thread, yet one reader between them: the cache is shared by all
            // objects, not held by each.
            CLibPicture library;
            durations[i] = library.GetPageCount(clip);
            int width = 0;
            int height = 0;
            int extra = 0;
            library.GetPictureDimensions(clip, width, height, extra);
        });
    for (std::thread& thread : threads)
        thread.join();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CLibPicture::GetVideoReaderCount(), before + 1);
    size_t opened = 0;
    // Counts the lines that a reader prints on opening. The cache size alone would miss a second
    // reader that was made and then thrown away.
    for (size_t at = printed.find("Filename : "); at != std::string::npos; at = printed.find("Filename : ", at + 1))
        ++opened;
    EXPECT_EQ(opened, 1u);
    for (int duration : durations)
        EXPECT_EQ(duration, 3);
    // A name differing in case is another file: another reader.
    CLibPicture::IsVideoReadable(folder->file("SHARED.mp4"));
    // The entry is there although no file of that name was written, so a failed lookup is cached
    // as well.
    EXPECT_EQ(CLibPicture::GetVideoReaderCount(), before + 2);
    // A name that was never opened is passed over and does not disturb the removal of the others.
    CLibPicture::RemoveVideoReaders({clip, folder->file("SHARED.mp4"), "never-opened.mp4"});
    EXPECT_EQ(CLibPicture::GetVideoReaderCount(), before);
}

TEST_F(ThumbnailTest, DimensionsWithoutDecoding)
{
    struct Case
    {
        const char* extension;
        int width, height;
    };
    // The expected size is part of each case because the PDF alone reports something other than
    // the 120 x 80 it was written with.
    for (const Case& c : {Case{"jpg", 120, 80}, Case{"png", 120, 80}, Case{"heic", 120, 80}, Case{"avif", 120, 80},
                          Case{"webp", 120, 80}, Case{"jxl", 120, 80}, Case{"exr", 120, 80}, Case{"pfm", 120, 80},
                          Case{"dng", 120, 80}, Case{"bmp", 120, 80}, Case{"pdf", 2480, 3508}})
    {
        SCOPED_TRACE(c.extension);
        const std::string path = folder->file(std::string("size.") + c.extension);
        ASSERT_TRUE(picturefixtures::WriteMarked(path, 120, 80));
        CLibPicture library;
        int width = -1;
        int height = -1;
        int extra = 0;
        EXPECT_EQ(library.GetPictureDimensions(path, width, height, extra), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
    CLibPicture library;
    int width = -1;
    int height = -1;
    int extra = 0;
    // For a missing file both values are set to 0, so a caller can tell it by the size without
    // looking at the result.
    library.GetPictureDimensions(folder->file("absent.jpg"), width, height, extra);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(ThumbnailTest, LoadingFrames)
{
    CLibPicture library;
    EXPECT_TRUE(library.GetLoadingFrames(folder->file("12s.mp4"), 0).empty());
    FrameList list;
    // The list takes over the four records and deletes them at the end of the test.
    list.frames = library.GetLoadingFrames(folder->file("12s.mp4"), 4);
    ASSERT_EQ(list.frames.size(), 4u);
    EXPECT_EQ(list.frames[2]->index, 2);
    // Index 2 of 4 gives 2 * 100 / 4 = 50.
    EXPECT_EQ(list.frames[2]->percent, 50);
    EXPECT_EQ(list.frames[2]->delay, 50);
    // The shipped waiting picture, stretched to exactly the thumbnail box.
    int boxWidth = 0;
    int boxHeight = 0;
    library.GetThumbnailBox(boxWidth, boxHeight);
    ASSERT_TRUE(list.frames[0]->image.IsOk());
    EXPECT_EQ(list.frames[0]->image.GetWidth(), boxWidth);
    EXPECT_EQ(list.frames[0]->image.GetHeight(), boxHeight);
    FrameList single;
    single.frames = library.GetLoadingFrames(folder->file("plain.jpg"), 2);
    // For a still picture the records all show the one page there is, so the second keeps index 0,
    // where those of a video count up.
    EXPECT_EQ(single.frames[1]->index, 0);
}
