// Loading pictures of every format upright at their size, format ids,
// the placeholder for what cannot be read, and the EXIF orientation step.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>

#include "libPicture/LibPicture.h"
#include "libPicture/WebpPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/PictureFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// One directory serves the whole suite, so tests must not reuse each other's file names for
// different content. It is made before the first test and destroyed in TearDownTestSuite, not at
// static destruction.
std::unique_ptr<fixtures::TempDir> folder;

class LoadPictureTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { folder = std::make_unique<fixtures::TempDir>(); }
    static void TearDownTestSuite() { folder.reset(); }
};

// Measured from the image file itself, so the tests hold no fixed size. imread returns an empty
// matrix on failure, which would make this 0 x 0.
cv::Size PlaceholderSize()
{
    const cv::Mat placeholder = cv::imread(ConvertToStdString(GetPhotoCancelPath()));
    return placeholder.size();
}

// Takes ownership of the raw pointer that LoadNewPicture returns. The library object dies on
// return, so the picture has to stand on its own afterwards. This path gives the placeholder for
// an unreadable file, whereas ReadPicture reports false.
std::unique_ptr<CPicture> Load(const std::string& path, bool thumbnail = false, int index = 0)
{
    CLibPicture library;
    return std::unique_ptr<CPicture>(library.LoadNewPicture(wxString::FromUTF8(path.c_str()), thumbnail, index));
}
}

TEST_F(LoadPictureTest, EveryFormatLoadsUprightAtItsSize)
{
    struct Case
    {
        const char* extension;
        cv::Size loaded;
        cv::Rect drawing;  // where the marked picture lies in the loaded one
    };
    const cv::Rect whole(0, 0, 120, 80);
    // The PDF numbers come from 300 dots per 25.4 mm: 120 mm gives 1417 pixels and 80 mm gives
    // 945, on a page of 210 x 297 mm, or 2480 x 3508. For the SVG, 120 x 80 scaled to a width of
    // 1024 is 682 high, which leaves (1024 - 682) / 2 = 171 rows above it.
    const Case cases[] = {
        {"jpg", {120, 80}, whole},
        {"png", {120, 80}, whole},
        {"bmp", {120, 80}, whole},
        {"tif", {120, 80}, whole},
        {"webp", {120, 80}, whole},
        {"gif", {120, 80}, whole},
        {"heic", {120, 80}, whole},
        {"avif", {120, 80}, whole},
        {"jxl", {120, 80}, whole},
        {"dng", {120, 80}, whole},
        {"exr", {120, 80}, whole},
        {"pfm", {120, 80}, whole},
        // One millimetre a pixel on an A4 page at 300 dpi.
        {"pdf", {2480, 3508}, {0, 0, 1417, 945}},
        // Rasterised into 1024 x 1024 keeping its aspect, centred on white
        // (the resource rasteriser centres the drawing in its square).
        {"svg", {1024, 1024}, {0, 171, 1024, 682}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        const std::string path = folder->file(std::string("marked.") + c.extension);
        ASSERT_TRUE(picturefixtures::WriteMarked(path, 120, 80));
        std::unique_ptr<CPicture> picture = Load(path);
        // The placeholder is a valid picture too, so this alone does not prove that the file was
        // read; the size and the upright check do.
        ASSERT_TRUE(picture->IsOk());
        EXPECT_EQ(picture->GetFilename(), wxString::FromUTF8(path.c_str()));
        const cv::Mat matrix = picture->GetMatrix();
        EXPECT_EQ(matrix.type(), CV_8UC4);
        // Must stop the test on failure: cutting c.drawing out of a smaller matrix below would
        // make OpenCV throw.
        ASSERT_EQ(matrix.size(), c.loaded);
        std::string why;
        EXPECT_TRUE(picturefixtures::LooksUpright(matrix(c.drawing), why)) << why;
        // The loaded pixels are already upright, so 0 tells later code that no turn is left to
        // apply.
        EXPECT_EQ(picture->GetOrientation(), 0);
    }
}

TEST_F(LoadPictureTest, SvgIsOnWhiteAtTheRasterSize)
{
    const std::string path = folder->file("wide.svg");
    ASSERT_TRUE(picturefixtures::WriteMarked(path, 200, 100));
    CLibPicture library;
    // The raster size is set on this one library object, so the test cannot use Load, which makes
    // its own. The 200 x 100 drawing is scaled by 2.56 to 512 x 256 and starts at row (512 - 256)
    // / 2 = 128.
    library.SetSvgSize(512, 512);
    CPicture picture;
    library.LoadPicture(path, false, 0, &picture);
    const cv::Mat matrix = picture.GetMatrix();
    ASSERT_EQ(matrix.size(), cv::Size(512, 512));
    // at() takes the row first: rows 500 and 10 lie in the margins below and above the drawing,
    // which fills rows 128 to 383. Alpha must be 255 there as well, so the margin is opaque white
    // and not transparent.
    EXPECT_EQ(matrix.at<cv::Vec4b>(500, 250), cv::Vec4b(255, 255, 255, 255));
    EXPECT_EQ(matrix.at<cv::Vec4b>(10, 250), cv::Vec4b(255, 255, 255, 255));
    std::string why;
    EXPECT_TRUE(picturefixtures::LooksUpright(matrix(cv::Rect(0, 128, 512, 256)), why)) << why;
    int width = 0;
    int height = 0;
    int extra = 0;
    // The size reported for an SVG is the raster size set above, not the 200 x 100 of the drawing.
    library.GetPictureDimensions(path, width, height, extra);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
}

TEST_F(LoadPictureTest, ExifOrientationTurnsJpegAndTiff)
{
    for (const char* extension : {"jpg", "tif"})
    {
        SCOPED_TRACE(extension);
        const std::string path = folder->file(std::string("turned.") + extension);
        // EXIF orientation 6 means that the stored pixels need a quarter turn clockwise for
        // display. The raw read below gives 80 x 120, and the loader must turn that into 120 x 80.
        // An orientation left at 6 after that would invite a second turn.
        ASSERT_TRUE(picturefixtures::WriteMarkedWithOrientation6(path, 120, 80));
        // The file stores the pixels a quarter turned.
        ASSERT_EQ(CLibPicture::LoadWithFreeImage(path).size(), cv::Size(80, 120));
        std::unique_ptr<CPicture> picture = Load(path);
        const cv::Mat matrix = picture->GetMatrix();
        ASSERT_EQ(matrix.size(), cv::Size(120, 80));
        std::string why;
        EXPECT_TRUE(picturefixtures::LooksUpright(matrix, why)) << why;
        EXPECT_EQ(picture->GetOrientation(), 0);
    }
}

TEST_F(LoadPictureTest, MissingAndDamagedFilesGiveThePlaceholder)
{
    const cv::Size placeholder = PlaceholderSize();
    // If the placeholder itself could not be read, its size would be 0 x 0 and an empty result
    // would match it, so the comparisons below would prove nothing.
    ASSERT_GT(placeholder.width, 0);
    for (const char* extension : {"jpg", "png", "tif", "gif", "heic", "avif", "jxl", "webp", "pdf", "exr", "pfm", "dng",
                                  "svg", "bmp", "mp4", "nfo", "unknownext"})
    {
        SCOPED_TRACE(extension);
        const std::string path = folder->file(std::string("absent.") + extension);
        std::unique_ptr<CPicture> picture = Load(path);
        EXPECT_EQ(picture->GetMatrix().size(), placeholder);
        EXPECT_EQ(picture->GetFilename(), wxString(path));
        // The same absent file through the other entry point: ReadPicture returns false and leaves
        // the picture not OK, with no placeholder put in.
        CLibPicture library;
        CPicture read;
        EXPECT_FALSE(library.ReadPicture(path, false, 0, &read));
        EXPECT_FALSE(read.IsOk());
    }
    for (const char* extension : {"jpg", "png", "heic", "avif", "jxl", "pdf", "exr", "webp", "gif", "dng"})
    {
        const std::string source = folder->file(std::string("whole.") + extension);
        ASSERT_TRUE(picturefixtures::WriteMarked(source, 120, 80));
        for (const fixtures::Damaged& copy : fixtures::MakeDamagedCopies(source, folder->path()))
        {
            SCOPED_TRACE(copy.path);
            // Damaged copies keep their extension so that the same reader runs.
            const std::string named = copy.path + "." + extension;
            ASSERT_TRUE(wxRenameFile(copy.path, named));
            // A lightly damaged copy may still decode, so either the picture or the placeholder is
            // accepted. What must hold in both modes is that the result is valid and carries the
            // name of the file asked for.
            for (bool thumbnail : {false, true})
            {
                std::unique_ptr<CPicture> picture = Load(named, thumbnail);
                EXPECT_TRUE(picture->IsOk());
                EXPECT_EQ(picture->GetFilename(), wxString(named));
            }
            // Starting at -1 shows that both sizes are written even for a damaged file. The call
            // returns 0 here whether or not the header could be read, so callers cannot tell
            // damage from the return value.
            int width = -1;
            int height = -1;
            int extra = 0;
            CLibPicture library;
            EXPECT_EQ(library.GetPictureDimensions(named, width, height, extra), 0);
            EXPECT_GE(width, 0);
            EXPECT_GE(height, 0);
        }
    }
}

TEST_F(LoadPictureTest, AJpegCutShortIsDamagedNotAPicture)
{
    const std::string whole = folder->file("photo.jpg");
    cv::Mat photo = fixtures::MakePicture(400, 300);
    cv::Mat bgr;
    cv::cvtColor(photo, bgr, cv::COLOR_BGRA2BGR);
    ASSERT_TRUE(cv::imwrite(whole, bgr));
    const std::vector<unsigned char> bytes = fixtures::ReadAll(whole);
    const std::string layered = folder->file("progressive.jpg");
    // A progressive JPEG stores the whole area in successive scans of growing detail. Half of such
    // a file can therefore cover every row coarsely, where half of a sequential file lacks the
    // lower rows. Both must count as damaged.
    ASSERT_TRUE(cv::imwrite(layered, bgr, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    const std::vector<unsigned char> progressive = fixtures::ReadAll(layered);
    // The two flags are separate results: "damaged" means a JPEG of which only a part is there,
    // while noise is neither read nor damaged because there is no picture in it at all.
    struct Case
    {
        const char* name;
        std::vector<unsigned char> content;
        bool read;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", bytes, true, false},
        {"half", std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)), false,
         true},
        // Only the end marker's last byte missing: every row is there.
        {"short_by_one", std::vector<unsigned char>(bytes.begin(), bytes.end() - 1), true, false},
        {"noise", std::vector<unsigned char>(bytes.size(), 0x5a), false, false},
        {"progressive_whole", progressive, true, false},
        {"progressive_short_by_one", std::vector<unsigned char>(progressive.begin(), progressive.end() - 1), true,
         false},
        {"progressive_half",
         std::vector<unsigned char>(progressive.begin(),
                                    progressive.begin() + static_cast<long>(progressive.size() / 2)),
         false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder->file(std::string("cut_") + c.name + ".jpg");
        fixtures::WriteAll(path, c.content);
        // One library object serves both reads of a case, so the last check also shows that the
        // damaged flag is set anew by each read. For "half" it is true after the full read and
        // false after the thumbnail.
        CLibPicture library;
        CPicture picture;
        EXPECT_EQ(library.ReadPicture(path, false, 0, &picture), c.read);
        EXPECT_EQ(library.WasLastReadDamaged(), c.damaged);
        if (c.read)
        {
            // JPEG is lossy, so the picture is compared by its mean difference and not pixel by
            // pixel.
            EXPECT_LT(fixtures::MeanDifference(picture.GetMatrix(), photo), 8.0);
        }
        // A thumbnail shows what the file holds.
        CPicture thumbnail;
        EXPECT_EQ(library.ReadPicture(path, true, 0, &thumbnail), c.read || c.damaged);
        EXPECT_FALSE(library.WasLastReadDamaged());
    }
}

TEST_F(LoadPictureTest, FormatIdsFollowTheExtensionInAnyCase)
{
    // A directory whose name ends like a picture must get id 0, so the id does not follow from the
    // name alone. The file need not exist, though: scan.TIFF is not written by these tests and
    // still gets 3.
    const std::string folderNamedLikeAPicture = folder->file("looks.jpg");
    ASSERT_TRUE(wxMkdir(folderNamedLikeAPicture));
    struct Case
    {
        const char* name;
        bool picturesOnly;
        int id;
    };
    // The flag decides for art.nfo: 36 without it, 0 when only pictures are wanted. The videos
    // keep their ids even with the flag. "short.jp" shows that the beginning of a known extension
    // is not enough, and "none" has no extension to go by.
    const Case cases[] = {
        {"photo.jpg", true, 1},  {"photo.JPG", true, 1}, {"photo.JpEg", true, 1},  {"scan.TIFF", true, 3},
        {"anim.Gif", true, 5},   {"page.PDF", true, 30}, {"shot.HEIC", true, 26},  {"clip.MP4", true, 101},
        {"clip.ogv", true, 113}, {"art.nfo", false, 36}, {"art.nfo", true, 0},     {"short.jp", true, 0},
        {"none", true, 0},       {"odd.xyz", true, 0},   {"vector.SVG", true, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLibPicture::GetPictureFormatId(folder->file(c.name), c.picturesOnly), c.id) << c.name;
    EXPECT_EQ(CLibPicture::GetPictureFormatId(folderNamedLikeAPicture, true), 0);
    // Asked without the flag, as the export dialogs do: the writer's id.
    EXPECT_EQ(CLibPicture::GetPictureFormatId(folder->file("art.NFO")), 36);
    EXPECT_EQ(CLibPicture::GetPictureFormatId(folder->file("page.pdf")), 30);
    EXPECT_EQ(CLibPicture::GetPictureFormatId(folderNamedLikeAPicture), 0);
    // Takes the bare extension without a dot, unlike the calls around it, which take a file name.
    EXPECT_EQ(CLibPicture::GetExtensionId("jpg"), 1);
    EXPECT_TRUE(CLibPicture::IsVideo("clip.MKV"));
    EXPECT_FALSE(CLibPicture::IsVideo("photo.jpg"));
    EXPECT_TRUE(CLibPicture::IsPdf("book.Pdf"));
    EXPECT_TRUE(CLibPicture::CanHaveExif("photo.JPG"));
    EXPECT_FALSE(CLibPicture::CanHaveExif("anim.gif"));
    EXPECT_TRUE(CLibPicture::IsPictureFile("photo.png"));
    EXPECT_FALSE(CLibPicture::IsPictureFile("notes.xyz"));
}

TEST_F(LoadPictureTest, AnimationAndPageIndexes)
{
    const std::string gif = folder->file("five.gif");
    ASSERT_TRUE(picturefixtures::WriteAnimatedGif(gif, 5, folder->path()));
    std::unique_ptr<CPicture> fourth = Load(gif, false, 3);
    ASSERT_EQ(fourth->GetMatrix().size(), cv::Size(64, 48));
    // Row 24, column 32 is the middle of the 64 x 48 frame. Green is 20 in frame 0 and 170 in
    // frame 3; with even steps of 50, a tolerance of 25 still tells neighbouring frames apart.
    EXPECT_NEAR(fourth->GetMatrix().at<cv::Vec4b>(24, 32)[1], 170, 25);
    std::unique_ptr<CPicture> first = Load(gif, false, 0);
    EXPECT_NEAR(first->GetMatrix().at<cv::Vec4b>(24, 32)[1], 20, 25);

    // A one-frame GIF gives its one frame whatever the index.
    const std::string still = folder->file("still.gif");
    ASSERT_TRUE(picturefixtures::WriteMarked(still, 120, 80));
    std::string why;
    EXPECT_TRUE(picturefixtures::LooksUpright(Load(still, false, 3)->GetMatrix(), why)) << why;

    // PDF pages by index; CPicture reads further pages of its own file.
    const std::string pdf = folder->file("pages.pdf");
    ASSERT_TRUE(picturefixtures::WriteMarked(pdf, 120, 80));
    std::unique_ptr<CPicture> page = Load(pdf);
    EXPECT_EQ(page->GetPageCount(), 1);
    // LoadPage returns a new picture that the caller owns; the one it is called on stays unchanged
    // and can be asked again, as is done below.
    std::unique_ptr<CPicture> again(page->LoadPage(0));
    EXPECT_EQ(again->GetMatrix().size(), cv::Size(2480, 3508));
    // Past the last page: the placeholder, still named after the file.
    std::unique_ptr<CPicture> beyond(page->LoadPage(4));
    EXPECT_EQ(beyond->GetMatrix().size(), PlaceholderSize());
    EXPECT_EQ(beyond->GetFilename(), wxString(pdf));
}

TEST_F(LoadPictureTest, PngKeepsItsAlphaAtEightBitsAFourChannelPicture)
{
    struct Case
    {
        const char* name;
        cv::Mat stored;
        cv::Vec4b wanted;  // blue, green, red, alpha
    };
    // 32896 is 128 x 257, so it comes down to exactly 128 at eight bits, as 65535 comes down to
    // 255.
    cv::Mat sixteen(10, 10, CV_16UC4, cv::Scalar(0, 0, 65535, 32896));
    // The empty matrix marks the case that is written by the convert tool: its alpha of 0.043 is
    // 0.043 x 255 = 10.97, so 11. Grey values are repeated in the three colour channels, and
    // pictures without alpha get 255.
    const Case cases[] = {{"rgba8", cv::Mat(10, 10, CV_8UC4, cv::Scalar(0, 0, 255, 242)), {0, 0, 255, 242}},
                          {"rgba16", sixteen, {0, 0, 255, 128}},
                          {"grey_alpha", cv::Mat(), {200, 200, 200, 11}},
                          {"rgb", cv::Mat(10, 10, CV_8UC3, cv::Scalar(10, 20, 30)), {10, 20, 30, 255}},
                          {"grey", cv::Mat(10, 10, CV_8UC1, cv::Scalar(77)), {77, 77, 77, 255}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder->file(std::string(c.name) + ".png");
        if (c.stored.empty())  // grey and alpha, which OpenCV does not write
            ASSERT_EQ(fixtures::Run(
                          {"convert", "-size", "10x10", "xc:graya(200,0.043)", "-define", "png:color-type=4", path}),
                      0);
        else
            ASSERT_TRUE(cv::imwrite(path, c.stored));
        std::unique_ptr<CPicture> picture = Load(path);
        ASSERT_EQ(picture->GetMatrix().type(), CV_8UC4);
        const cv::Vec4b pixel = picture->GetMatrix().at<cv::Vec4b>(5, 5);
        // One step of tolerance leaves room for rounding when 16-bit or fractional values are
        // brought to eight bits.
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(pixel[channel], c.wanted[channel], 1) << "channel " << channel;
    }
}

// The picture loader reads frame n of an animation as frame n, as for GIF,
// with its alpha.
TEST_F(LoadPictureTest, EachFrameOfAnAnimatedWebpReadsAsItself)
{
    const std::string path = folder->file("red-yellow.webp");
    // Red and yellow differ only in green, 0 against 255, so a frame returned for the wrong index
    // cannot pass the comparison.
    const cv::Mat red(30, 40, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    const cv::Mat yellow(30, 40, CV_8UC4, cv::Scalar(0, 255, 255, 255));
    ASSERT_TRUE(fixtures::WriteAnimatedWebp(path, {red, yellow}, {100, 100}));
    Lumivex::Picture::CLibPicture library;
    EXPECT_EQ(library.GetPageCount(wxString::FromUTF8(path.c_str())), 2);
    const cv::Mat wanted[] = {red, yellow};
    for (int index = 0; index < 2; ++index)
    {
        CPicture picture;
        ASSERT_TRUE(library.ReadPicture(wxString::FromUTF8(path.c_str()), false, index, &picture)) << index;
        ASSERT_EQ(picture.GetMatrix().size(), red.size());
        EXPECT_LT(fixtures::MeanDifference(picture.GetMatrix(), wanted[index]), 2.0) << "frame " << index;
    }
    // Index 2 is one past the last frame. It must fail and not fall back to another frame, unlike
    // the one-frame GIF, which ignores its index.
    CPicture beyond;
    EXPECT_FALSE(library.ReadPicture(wxString::FromUTF8(path.c_str()), false, 2, &beyond));
    // GetFrame has no status to return, so an empty matrix is its sign for an index outside the
    // file, on either side.
    EXPECT_TRUE(CWebpPicture::GetFrame(path, 2).empty());
    EXPECT_TRUE(CWebpPicture::GetFrame(path, -1).empty());

    // A still picture with alpha: one frame, its alpha kept.
    const std::string still = folder->file("half.webp");
    const cv::Mat half(20, 20, CV_8UC4, cv::Scalar(0, 0, 255, 128));
    ASSERT_TRUE(fixtures::WriteAnimatedWebp(still, {half}, {100}));
    CPicture picture;
    ASSERT_TRUE(library.ReadPicture(wxString::FromUTF8(still.c_str()), false, 0, &picture));
    EXPECT_NEAR(picture.GetMatrix().at<cv::Vec4b>(10, 10)[3], 128, 2);
    EXPECT_LT(fixtures::MeanDifference(CWebpPicture::GetFrame(still, 0), half), 2.0);
}

TEST_F(LoadPictureTest, TiffPagesByIndex)
{
    // The page strip hands its record index back to the loader: page i
    // must come back, not the first page again.
    const std::string tiff = folder->file("three.tif");
    // The pages are 120, 130 and 140 pixels wide, so the size alone shows which page came back.
    ASSERT_TRUE(picturefixtures::WriteMultiPageTiff(tiff, 3, 120, 80));
    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE(index);
        std::unique_ptr<CPicture> page = Load(tiff, false, index);
        ASSERT_EQ(page->GetMatrix().size(), cv::Size(120 + 10 * index, 80));
        std::string why;
        EXPECT_TRUE(picturefixtures::LooksUpright(page->GetMatrix(), why)) << why;
    }
    std::unique_ptr<CPicture> beyond = Load(tiff, false, 7);
    EXPECT_EQ(beyond->GetMatrix().size(), PlaceholderSize());
}

// A picture is read when the machine's memory can take it: a 144-megapixel
// PNG once exceeded a fixed 2 GB budget and "could not be read". Where the
// budget is lower than a picture needs, the read says so.
TEST_F(LoadPictureTest, APictureTheMachineCanHoldIsReadAndOneBeyondTheBudgetSaysSo)
{
    const std::string path = folder->file("large.png");
    {
        // The inner block frees these 144 million bytes before the loader needs memory of its own.
        // The rows run through the values 0 to 250 and start again.
        cv::Mat grey(12000, 12000, CV_8UC1);
        for (int y = 0; y < grey.rows; ++y)
            grey.row(y).setTo(y % 251);
        ASSERT_TRUE(cv::imwrite(path, grey, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    }
    CLibPicture library;
    {
        CPicture picture;
        ASSERT_TRUE(library.ReadPicture(wxString::FromUTF8(path.c_str()), false, 0, &picture));
        EXPECT_EQ(picture.GetWidth(), 12000);
        EXPECT_EQ(picture.GetHeight(), 12000);
        EXPECT_FALSE(library.WasLastReadOverBudget());
    }
    // The budget is static and so holds for every library object in the process. The cast comes
    // before the shift because 2 << 30 overflows a 32-bit int. The final four-channel pixels would
    // take 12000 x 12000 x 4 = 576 million bytes, well under this limit, so the refusal cannot
    // rest on them alone.
    CLibPicture::SetMemoryBudget(int64_t(2) << 30);
    CPicture picture;
    EXPECT_FALSE(library.ReadPicture(wxString::FromUTF8(path.c_str()), false, 0, &picture));
    // Put back before the flags are checked. Only an EXPECT stands between the two calls, since a
    // failing ASSERT would return early and leave the low budget to later tests. The flags
    // describe the last read, so the new budget does not alter them.
    CLibPicture::SetMemoryBudget(0);
    EXPECT_TRUE(library.WasLastReadOverBudget());
    EXPECT_FALSE(library.WasLastReadDamaged());
    // A damaged file is no budget matter.
    const std::string noise = folder->file("noise.png");
    // The flag was true after the refused read, so this also shows that the next read clears it.
    fixtures::WriteAll(noise, std::vector<unsigned char>(300, 0x17));
    EXPECT_FALSE(library.ReadPicture(wxString::FromUTF8(noise.c_str()), false, 0, &picture));
    EXPECT_FALSE(library.WasLastReadOverBudget());
}

TEST_F(LoadPictureTest, FitAndPlaceholderSizes)
{
    const std::string path = folder->file("fit.png");
    ASSERT_TRUE(picturefixtures::WriteMarked(path, 400, 200));
    bool ok = false;
    // The scale is the smaller of 100 / 400 and 100 / 200, so 0.25, which gives 100 x 50: the
    // aspect is kept and the box is not padded. The flag starts false, so a true result was set by
    // the call.
    std::unique_ptr<CPicture> fitted(CLibPicture::LoadPictureToFit(path, ok, 100, 100));
    EXPECT_TRUE(ok);
    EXPECT_EQ(fitted->GetMatrix().size(), cv::Size(100, 50));
    // The name is only attached to the placeholder; no such file has to exist. Here the size asked
    // for is met exactly.
    std::unique_ptr<CPicture> cancel(CLibPicture::LoadCancelPicture("named.jpg", 64, 64));
    EXPECT_EQ(cancel->GetFilename(), "named.jpg");
    EXPECT_EQ(cancel->GetMatrix().size(), cv::Size(64, 64));
}

TEST_F(LoadPictureTest, JpegForTheCatalogue)
{
    const std::string path = folder->file("catalogue.jpg");
    ASSERT_TRUE(picturefixtures::WriteMarked(path, 120, 80));
    // The capture covers the load alone, because the expected text is compared as a whole and one
    // further line would fail it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const wxImage image = CLibPicture::LoadwxImageJpeg(path);
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The same trace as a full JPEG load, in the same order, when traces
    // are asked for (LUMIVEX_TRACE); else nothing.
    EXPECT_EQ(traced, Lumivex::Trace::Enabled()
                          ? "CLibPicture LoadPicture JPEG \nCLibPicture LoadPicture TURBOJPEG \n"
                            "JPEGTURBO END File Loaded Successfully\nJPEGTURBO DELETE File Loaded Successfully\n"
                          : "");
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 120);
    // wxImage takes x first, so this is column 10, row 5, the reverse of at() on a matrix. The
    // bound of 200 leaves room for JPEG loss.
    EXPECT_GT(image.GetRed(10, 5), 200);
    EXPECT_FALSE(CLibPicture::LoadwxImageJpeg(folder->file("absent.jpg")).IsOk());
    const std::string text = folder->file("text.jpg");
    // The extension promises a JPEG but the bytes are plain text: the result is an image that is
    // not OK, just as for the absent file.
    fixtures::WriteAll(text, std::vector<unsigned char>(300, 'x'));
    EXPECT_FALSE(CLibPicture::LoadwxImageJpeg(text).IsOk());
}

TEST(LibPictureConversion, NewImageFromMatrix)
{
    // Two rows by three columns in BGRA order. Different values for blue and red show that the
    // channels are swapped for wxImage, and the pixel at x = 2, y = 1 is the very last one, so a
    // wrong row length would show there.
    const cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    std::unique_ptr<wxImage> image(CLibPicture::ConvertMatToNewWxImage(bgra));
    ASSERT_TRUE(image && image->IsOk());
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->GetRed(2, 1), 30);
    EXPECT_EQ(image->GetBlue(2, 1), 10);
    // An empty matrix still gives an allocated image, so callers must test IsOk and not only the
    // pointer, and must delete it in either case.
    std::unique_ptr<wxImage> empty(CLibPicture::ConvertMatToNewWxImage(cv::Mat()));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->IsOk());
}
