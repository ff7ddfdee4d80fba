// Saving and exporting from file names, end to end: pictures read with the
// library's loader, written through the option dialogs (answered by the
// harness), and read back with the loader again.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>
#include <wx/log.h>

#include "libPicture/LibPicture.h"
#include "libPicture/AvifPicture.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/PictureFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "platform/pdfwriter/PdfDocument.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/GuiHarness.h"
#include "tests/guiharness/TestPictureCodecs.h"
#include "tests/guiharness/TestResources.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Picture::CLibPicture;
using Lumivex::Test::DialogScript;

namespace
{
// Errors logged through wxWidgets: in the programs each becomes a message
// box, so saving must log none. Written to standard error as well.
class CountingLog : public wxLogStderr
{
public:
    // Counts over the whole program, so a check compares the value before and after a call rather
    // than with zero.
    static int errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        // wxWidgets numbers its levels from the most severe upwards, so this counts fatal errors
        // and errors but not warnings. All of them still go on to standard error.
        if (level <= wxLOG_Error)
            ++errors;
        wxLogStderr::DoLogTextAtLevel(level, text);
    }
};
int CountingLog::errors = 0;

// The counting log first, then the codecs and the translated texts as the
// programs start them, then the dialogs' layouts.
const bool countingLog [[maybe_unused]] =
    Lumivex::Test::AskStep("counting log", [] { delete wxLog::SetActiveTarget(new CountingLog()); }, {});
// These constants exist for their initialisers. Within one source file they are initialised from
// top to bottom, so their order here is the order in which the steps are asked for.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
const bool codecs [[maybe_unused]] = Lumivex::Test::AskPictureCodecs();
const bool layouts [[maybe_unused]] = Lumivex::Test::AskStep(
    "dialog layouts", [] { ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw")); }, {});

// Left half one colour, right half another: a page or picture turned or
// mirrored on the way shows it.
cv::Mat TwoHalves(int width, int height, const cv::Scalar& left, const cv::Scalar& right)
{
    // Filled with the right colour first, then the left half is painted over. An odd width leaves
    // the extra column to the right. Colours are blue, green, red, as OpenCV stores them.
    cv::Mat pixels(height, width, CV_8UC3, right);
    pixels(cv::Rect(0, 0, width / 2, height)).setTo(left);
    return pixels;
}

// Mean blue-green-red of a box around a point given in fractions of the
// picture's size.
cv::Scalar ColourAt(const cv::Mat& bgra, double fx, double fy)
{
    // The box is a tenth of the picture each way but at least one pixel, and clamped to stay
    // inside. For 80 x 50 at (0.25, 0.5) it covers columns 16 to 23 and rows 23 to 27, well away
    // from the colour change at column 40. The mean evens out compression noise.
    const int w = std::max(1, bgra.cols / 10), h = std::max(1, bgra.rows / 10);
    const int x = std::clamp(int(fx * bgra.cols) - w / 2, 0, bgra.cols - w);
    const int y = std::clamp(int(fy * bgra.rows) - h / 2, 0, bgra.rows - h);
    return cv::mean(bgra(cv::Rect(x, y, w, h)));
}

// Compares blue, green and red; a fourth value from an alpha channel is left out.
void ExpectColour(const cv::Scalar& seen, const cv::Scalar& expected, double tolerance, const char* where)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(seen[c], expected[c], tolerance) << where << " channel " << c;
}

// Reads one page or picture and expects no error to be logged on the way. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value, so a failed read still returns
// a picture object, never null.
std::unique_ptr<CPicture> Load(const wxString& file, int index = 0)
{
    CLibPicture library;
    auto picture = std::make_unique<CPicture>();
    const int errors = CountingLog::errors;
    EXPECT_TRUE(library.ReadPicture(file, false, index, picture.get())) << file;
    EXPECT_EQ(CountingLog::errors, errors) << "errors logged while loading " << file;
    return picture;
}

std::string Folder(const std::string& name)
{
    return PdfTestTools::MakeFolder(name);
}

// A two-coloured PNG written into the folder and read by the loader.
std::unique_ptr<CPicture> LoadedSource(const std::string& folder, int width, int height, const cv::Scalar& left,
                                       const cv::Scalar& right)
{
    EXPECT_TRUE(cv::imwrite(folder + "/source.png", TwoHalves(width, height, left, right)));
    return Load(folder + "/source.png");
}

// An artist, and an orientation unless it is 0, written into a file's EXIF.
void TagSource(const std::string& file, uint16_t orientation)
{
    // The existing metadata is read first so that writing adds to it. The orientation keeps its
    // uint16_t type, from which Exiv2 makes a SHORT value.
    auto image = Exiv2::ImageFactory::open(file);
    image->readMetadata();
    image->exifData()["Exif.Image.Artist"] = "Lumivex tester";
    if (orientation != 0)
        image->exifData()["Exif.Image.Orientation"] = orientation;
    image->writeMetadata();
}

// A4 at the loader's 300 dots an inch.
constexpr double kA4Short = 210.0 / 25.4 * 300.0;
// About 3507.9 pixels, and 2480.3 for the short side. Neither is whole, so page sizes are compared
// within 2 pixels.
constexpr double kA4Long = 297.0 / 25.4 * 300.0;

// One page of the test PDF and what must be found on it after export. The colours are blue, green,
// red.
struct PageCase
{
    int width, height;  // of the picture on the page
    cv::Scalar left, right;
    bool landscape;
};

// Each page has its own pair of colours, and the middle one is upright between two landscape ones,
// so swapped, repeated or wrongly turned pages fail the checks.
const std::vector<PageCase> kPages = {
    {600, 400, {0, 0, 255}, {255, 255, 255}, true},
    {400, 600, {0, 200, 0}, {0, 0, 0}, false},
    {500, 500, {255, 0, 0}, {0, 255, 255}, true},
};

// Three pages made by the project's PDF writer, each covered by its own
// two-coloured picture.
std::string ThreePagePdf(const std::string& folder)
{
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    for (size_t i = 0; i < kPages.size(); ++i)
    {
        const PageCase& page = kPages[i];
        const std::string picture = folder + "/page" + std::to_string(i) + ".png";
        EXPECT_TRUE(cv::imwrite(picture, TwoHalves(page.width, page.height, page.left, page.right)));
        document.AddPage(page.landscape ? wxLANDSCAPE : wxPORTRAIT);
        // The page size is asked for after AddPage, because it depends on the orientation just
        // given. Stretching the picture over the whole page makes even the square one fill a
        // landscape sheet.
        EXPECT_TRUE(document.Image(picture, 0, 0, document.GetPageWidth(), document.GetPageHeight(), "image/png"));
    }
    const std::string path = folder + "/three.pdf";
    EXPECT_TRUE(document.SaveAsFile(path));
    return path;
}

// One export format. `name` also names the test and its folder, `answer` queues the replies to the
// option dialog before the export starts, and `tolerance` is the colour difference allowed per
// channel.
struct ExportCase
{
    const char* name;
    const char* extension;
    std::function<void(DialogScript&)> answer;
    double tolerance;
};

// GoogleTest finds this by the argument's type and prints the name in its messages; otherwise it
// would dump the struct's bytes.
void PrintTo(const ExportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportPdf : public ::testing::TestWithParam<ExportCase>
{
};

// Exports the three-page PDF and checks that each page arrives in order, at 300 dots an inch, in
// its own orientation and with its colours on the right sides.
TEST_P(ExportPdf, WritesEveryPageAsAPicture)
{
    const ExportCase& c = GetParam();
    const std::string folder = Folder(std::string("export_") + c.name);
    const std::string source = ThreePagePdf(folder);
    DialogScript script;
    // The replies have to be queued before ExportFile, because the dialogs open and close within
    // that call.
    c.answer(script);
    CLibPicture::ExportFile(source, folder + "/out." + c.extension);
    EXPECT_TRUE(script.Finished()) << script.Report();

    // A source with several pages writes numbered files, counted from 1, and leaves the plain
    // destination name unused.
    EXPECT_FALSE(wxFileExists(folder + "/out." + c.extension));
    for (size_t i = 0; i < kPages.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::string page = folder + "/out_page_" + std::to_string(i + 1) + "." + c.extension;
        // ASSERT ends the test here, so that a missing page is not passed on to the loader.
        ASSERT_TRUE(wxFileExists(page));
        const cv::Mat pixels = Load(page)->GetMatrix();
        EXPECT_NEAR(pixels.cols, kPages[i].landscape ? kA4Long : kA4Short, 2.0);
        EXPECT_NEAR(pixels.rows, kPages[i].landscape ? kA4Short : kA4Long, 2.0);
        // Each picture was placed over its whole page.
        ExpectColour(ColourAt(pixels, 0.25, 0.5), kPages[i].left, c.tolerance, "left half");
        ExpectColour(ColourAt(pixels, 0.75, 0.5), kPages[i].right, c.tolerance, "right half");
    }
    // With three pages in the source, a fourth file would mean that the export ran past the end.
    EXPECT_FALSE(wxFileExists(folder + "/out_page_4." + std::string(c.extension)));
}

// Targa has no option dialog, so its script stays empty. JPEG gets the wide tolerance of 12
// because it loses detail even at a setting of 80.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportPdf,
    ::testing::Values(
        ExportCase{"targa", "tga", [](DialogScript&) {}, 2},
        ExportCase{"png", "png",
                   [](DialogScript& s) { s.Expect("PngOption").Select("ID_RBCOMPRESSION", 1).Click("ID_OK"); }, 2},
        ExportCase{
            "jpeg", "jpg",
            [](DialogScript& s) { s.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 80).Click("ID_BTOK"); },
            12}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

TEST(ExportFile, CancelledOptionsAndEmptySourcesWriteNothing)
{
    const std::string folder = Folder("export_nothing");
    const std::string source = ThreePagePdf(folder);
    {
        DialogScript script;
        // Cancelling the options must stop the export before the first page is written, so the
        // check further down looks for the numbered name of page 1.
        script.Expect("PngOption").Click("ID_CANCEL");
        CLibPicture::ExportFile(source, folder + "/cancelled.png");
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    {
        // No pages to read: the progress dialog comes and goes, nothing else.
        DialogScript script;
        CLibPicture::ExportFile(folder + "/missing.pdf", folder + "/none.tga");
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_FALSE(wxFileExists(folder + "/cancelled_page_1.png"));
    EXPECT_FALSE(wxFileExists(folder + "/none.tga"));
}

// The counterpart of the three-page export: a source with one picture gets no page number in its
// file name.
TEST(ExportFile, ASinglePictureKeepsTheDestinationName)
{
    const std::string folder = Folder("export_single");
    const cv::Mat pixels = TwoHalves(64, 40, {10, 20, 200}, {200, 20, 10});
    ASSERT_TRUE(cv::imwrite(folder + "/one.png", pixels));
    DialogScript script;
    CLibPicture::ExportFile(folder + "/one.png", folder + "/out.tga");
    EXPECT_TRUE(script.Finished()) << script.Report();
    const cv::Mat back = Load(folder + "/out.tga")->GetMatrix();
    ASSERT_EQ(back.cols, 64);
    ASSERT_EQ(back.rows, 40);
    ExpectColour(ColourAt(back, 0.25, 0.5), {10, 20, 200}, 1, "left");
    ExpectColour(ColourAt(back, 0.75, 0.5), {200, 20, 10}, 1, "right");
    EXPECT_FALSE(wxFileExists(folder + "/out_page_1.tga"));
}

// One format for saving and loading back. `option` and `quality` go to SavePicture as they are,
// and what they mean depends on the format that the extension selects.
struct RoundTrip
{
    const char* name;
    const char* extension;
    int option, quality;
    double tolerance;  // per channel, of the box means
};

void PrintTo(const RoundTrip& c, std::ostream* out)
{
    *out << c.name;
}

class SaveFromFile : public ::testing::TestWithParam<RoundTrip>
{
};

// Loads a PNG, saves it in the format under test without a dialog, loads the result and compares
// size and colours with the values the PNG was made from.
TEST_P(SaveFromFile, LoadsBackThroughTheLibrary)
{
    const RoundTrip& c = GetParam();
    const std::string folder = Folder(std::string("roundtrip_") + c.name);
    std::unique_ptr<CPicture> picture = LoadedSource(folder, 80, 50, {30, 60, 220}, {220, 180, 20});
    const std::string target = folder + "/saved." + c.extension;
    DialogScript script;  // SavePicture asks nothing and has nothing to report
    // Taken just before saving, so that only errors logged by SavePicture itself count.
    const int errors = CountingLog::errors;
    EXPECT_TRUE(CLibPicture::SavePicture(target, picture.get(), c.option, c.quality));
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(CountingLog::errors, errors) << "errors logged while saving";

    const cv::Mat back = Load(target)->GetMatrix();
    // The size is settled first, because the colour boxes are placed by fractions of it.
    ASSERT_EQ(back.cols, 80);
    ASSERT_EQ(back.rows, 50);
    ExpectColour(ColourAt(back, 0.25, 0.5), {30, 60, 220}, c.tolerance, "left");
    ExpectColour(ColourAt(back, 0.75, 0.5), {220, 180, 20}, c.tolerance, "right");
}

// A tolerance of 0 asks for the exact colours back, as for PNG, LZW TIFF, Targa and PPM. The
// others allow for lossy coding, palettes or conversion between number formats.
INSTANTIATE_TEST_SUITE_P(Formats, SaveFromFile,
                         ::testing::Values(RoundTrip{"jpeg", "jpg", 0, 90, 6}, RoundTrip{"png", "png", 4, 0, 0},
                                           RoundTrip{"tiff_lzw", "tif", 2, 0, 0}, RoundTrip{"bmp_rle", "bmp", 1, 0, 8},
                                           RoundTrip{"gif", "gif", 0, 0, 8}, RoundTrip{"webp", "webp", 0, 10, 8},
                                           RoundTrip{"heif", "heic", 0, 90, 10}, RoundTrip{"avif", "avif", 0, 90, 10},
                                           RoundTrip{"jxl", "jxl", 0, 0, 8}, RoundTrip{"pfm", "pfm", 0, 0, 2},
                                           RoundTrip{"targa", "tga", 0, 0, 0}, RoundTrip{"exr", "exr", 3, 0, 8},
                                           RoundTrip{"jp2", "jp2", 0, 80, 8}, RoundTrip{"ppm", "ppm", 0, 0, 0}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// The first luminance quantiser of a JPEG file (0 when there is none).
int FirstLuminanceQuantiser(const std::string& bytes)
{
    // Starts after the two-byte start marker and looks for FF DB, which opens a quantisation
    // table. Two length bytes and one byte for precision and table number follow, so the first
    // 8-bit entry is at i + 5; the loop bound keeps that index inside the string.
    for (size_t i = 2; i + 5 < bytes.size(); ++i)
        if (uint8_t(bytes[i]) == 0xFF && uint8_t(bytes[i + 1]) == 0xDB)
            return uint8_t(bytes[i + 5]);
    return 0;
}

// Follows a JPEG with orientation 6 through loading, the quality dialog, saving and loading again.
// The pixels are turned once on loading, so the saved file must say upright, or the second load
// would turn them again.
TEST(SaveWithDialog, JpegAtTheChosenQualityKeepsTheSourceMetadataUpright)
{
    const std::string folder = Folder("dialog_jpeg");
    const std::string source = folder + "/source.jpg";
    ASSERT_TRUE(cv::imwrite(source, TwoHalves(60, 40, {0, 0, 255}, {255, 0, 0})));
    TagSource(source, 6);
    // Loaded as the viewer does: turned upright by the orientation.
    std::unique_ptr<CPicture> picture = Load(source);
    // Stored as 60 x 40, the picture is 40 wide once turned. The stored left half is then the top
    // half, which is why the colours below are compared at the top and bottom.
    ASSERT_EQ(picture->GetWidth(), 40);

    DialogScript script;
    // Below 50, libjpeg scales its base table by 5000 / quality percent, so 40 gives the 125 used
    // in the check below.
    script.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 40).Click("ID_BTOK");
    const std::string target = folder + "/saved.jpg";
    CLibPicture::SavePictureWithDialog(target, picture.get());
    EXPECT_TRUE(script.Finished()) << script.Report();

    // libjpeg's table at quality 40: 16 * 125 / 100.
    EXPECT_EQ(FirstLuminanceQuantiser(PdfTestTools::ReadBytes(target)), 20);
    auto saved = Exiv2::ImageFactory::open(target);
    saved->readMetadata();
    Exiv2::ExifData& exif = saved->exifData();
    EXPECT_EQ(exif["Exif.Image.Artist"].toString(), "Lumivex tester");
    // The tag must still be a SHORT, as EXIF defines it, and not merely hold the right number. The
    // value 1 means upright.
    EXPECT_EQ(exif["Exif.Image.Orientation"].typeId(), Exiv2::unsignedShort);
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
    // Read back upright as it was saved, not turned a second time.
    const std::unique_ptr<CPicture> back = Load(target);
    EXPECT_EQ(back->GetWidth(), 40);
    EXPECT_EQ(back->GetHeight(), 60);
    const cv::Mat pixels = picture->GetMatrix();
    const cv::Mat again = back->GetMatrix();
    // Compared with the picture that was saved and not with the original colours, since the source
    // has already been through JPEG once.
    ExpectColour(ColourAt(again, 0.5, 0.25), ColourAt(pixels, 0.5, 0.25), 8, "top");
    ExpectColour(ColourAt(again, 0.5, 0.75), ColourAt(pixels, 0.5, 0.75), 8, "bottom");
}

// The same dialog choice is made twice, confirmed and then cancelled, to show that the choice
// reaches the file and that cancelling leaves none behind.
TEST(SaveWithDialog, BmpRunLengthEntryAndCancel)
{
    const std::string folder = Folder("dialog_bmp");
    std::unique_ptr<CPicture> picture = LoadedSource(folder, 30, 20, {0, 0, 0}, {255, 255, 255});
    {
        DialogScript script;
        script.Expect("BmpOption").Select("ID_RBCODEC", 1).Click("ID_OK");
        CLibPicture::SavePictureWithDialog(folder + "/rle.bmp", picture.get());
        EXPECT_TRUE(script.Finished()) << script.Report();
        const std::string bytes = PdfTestTools::ReadBytes(folder + "/rle.bmp");
        // The compression field takes bytes 30 to 33: a 14-byte file header, then 16 bytes into
        // the information header. The size is checked first so that the index below is valid.
        ASSERT_GT(bytes.size(), 34u);
        EXPECT_EQ(uint8_t(bytes[30]), 1);  // BI_RLE8
        EXPECT_EQ(Load(folder + "/rle.bmp")->GetWidth(), 30);
    }
    {
        DialogScript script;
        script.Expect("BmpOption").Select("ID_RBCODEC", 1).Click("ID_CANCEL");
        CLibPicture::SavePictureWithDialog(folder + "/cancelled.bmp", picture.get());
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_FALSE(wxFileExists(folder + "/cancelled.bmp"));
    }
}

// Saves to an extension that has no writer. Through the dialog route nothing may appear on screen,
// while the direct call shows one message and returns false.
TEST(SaveWithDialog, AFormatWithoutWriterAsksAndTellsNothing)
{
    const std::string folder = Folder("dialog_jbig");
    std::unique_ptr<CPicture> picture = LoadedSource(folder, 30, 20, {0, 0, 0}, {255, 255, 255});
    {
        DialogScript script;
        CLibPicture::SavePictureWithDialog(folder + "/out.jbg", picture.get());
        EXPECT_TRUE(script.Finished()) << script.Report();
        // An empty script has nothing left to answer in any case, so this checks separately that
        // no dialog was seen.
        EXPECT_TRUE(script.Seen().empty());
    }
    {
        // Called directly, the missing file is reported.
        DialogScript script;
        script.ExpectMessage().Return(wxID_OK);
        EXPECT_FALSE(CLibPicture::SavePicture(folder + "/out.jbg", picture.get(), 0, 0));
        EXPECT_TRUE(script.Finished()) << script.Report();
    }
    EXPECT_FALSE(wxFileExists(folder + "/out.jbg"));
}

TEST(SaveWithDialog, PdfWithTiffPagesLoadsBackAsItsPicture)
{
    const std::string folder = Folder("dialog_pdf");
    std::unique_ptr<CPicture> picture = LoadedSource(folder, 600, 400, {0, 0, 255}, {0, 255, 0});
    DialogScript script;
    // The dialogs are expected in this order: the PDF options first, then the TIFF options for the
    // pages inside.
    script.Expect("PDFOption").Select("ID_RBCOMPRESSION", 1).Click("ID_OK");
    script.Expect("TiffOption").Select("ID_RBCOMPRESSION", 1).Click("ID_OK");
    const std::string target = folder + "/saved.pdf";
    CLibPicture::SavePictureWithDialog(target, picture.get());
    EXPECT_TRUE(script.Finished()) << script.Report();

    EXPECT_TRUE(PdfTestTools::QpdfCheckPasses(target));
    CLibPicture library;
    EXPECT_EQ(library.GetPageCount(target), 1);
    const cv::Mat page = Load(target)->GetMatrix();
    // The 600 x 400 picture is wider than high, so the page is expected in landscape: about 3508 x
    // 2480 pixels at the loader's resolution.
    EXPECT_NEAR(page.cols, kA4Long, 2.0);
    EXPECT_NEAR(page.rows, kA4Short, 2.0);
    // The boxes span 0.25 to 0.35 and 0.65 to 0.75 of the width, clear of the page's edges and of
    // the colour change in the middle.
    ExpectColour(ColourAt(page, 0.3, 0.5), {0, 0, 255}, 2, "left");
    ExpectColour(ColourAt(page, 0.7, 0.5), {0, 255, 0}, 2, "right");
}

// Reads the metadata itself, so callers can look at other tags of the same image afterwards. It
// searches with findKey because operator[] would add a missing tag; -1 stands for none.
int OrientationOf(Exiv2::Image& image)
{
    image.readMetadata();
    auto found = image.exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return found == image.exifData().end() ? -1 : int(found->toLong());
}

// A raw file tagged with orientation 6 is turned on loading. The HEIF made from it must carry the
// artist along but say upright, and the raw file itself must stay as it was.
TEST(SaveFromFile, ACameraRawSourceGivesAnUprightHeif)
{
    const std::string folder = Folder("raw_heif");
    const std::string source = folder + "/shot.dng";
    ASSERT_TRUE(picturefixtures::WriteMarked(source, 64, 48));
    TagSource(source, 6);
    std::unique_ptr<CPicture> picture = Load(source);
    const std::string target = folder + "/shot.heic";
    EXPECT_TRUE(CLibPicture::SavePicture(target, picture.get(), 0, 90));

    unsigned int size = 0;
    // Called with a null buffer to learn the size, then again with a buffer to fill. A size of 0
    // would mean that no EXIF was carried over.
    CHeifPicture::GetExif(target, nullptr, size);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> jpeg(size + 1);
    CHeifPicture::GetExif(target, jpeg.data(), size);
    // Exiv2 opens the block as an image held in memory and is given the reported size, without the
    // buffer's extra byte.
    auto carried = Exiv2::ImageFactory::open(jpeg.data(), long(size));
    // This call also reads the metadata, so it has to come before the artist is looked up below.
    EXPECT_EQ(OrientationOf(*carried), 1);
    EXPECT_EQ(carried->exifData()["Exif.Image.Artist"].toString(), "Lumivex tester");
    // Saving reads the source's metadata and must not write back to it: the raw file still says 6.
    EXPECT_EQ(OrientationOf(*Exiv2::ImageFactory::open(source)), 6);
    // Shown as it was saved: the loaded pixels, not turned again.
    const std::unique_ptr<CPicture> back = Load(target);
    EXPECT_EQ(back->GetWidth(), picture->GetWidth());
    EXPECT_EQ(back->GetHeight(), picture->GetHeight());
}

// Source and target are the same file here, so its metadata has to be taken before the new picture
// replaces it.
TEST(SaveFromFile, SavingOverTheSourceKeepsItsMetadata)
{
    const std::string folder = Folder("over_source");
    const std::string source = folder + "/photo.jpg";
    ASSERT_TRUE(cv::imwrite(source, TwoHalves(60, 40, {0, 0, 255}, {255, 0, 0})));
    // With 0 the source gets no orientation tag, so the 1 expected below must come from saving.
    TagSource(source, 0);
    std::unique_ptr<CPicture> picture = Load(source);
    EXPECT_TRUE(CLibPicture::SavePicture(source, picture.get(), 0, 80));
    auto saved = Exiv2::ImageFactory::open(source);
    EXPECT_EQ(OrientationOf(*saved), 1);
    EXPECT_EQ(saved->exifData()["Exif.Image.Artist"].toString(), "Lumivex tester");
    EXPECT_EQ(Load(source)->GetWidth(), 60);
}

// Passes a picture from JPEG to HEIF to AVIF. The AVIF is made from the HEIF alone, so the artist
// can reach it only if the EXIF is both written to HEIF and read from it again.
TEST(SaveFromFile, AHeifSourceHandsItsExifOnToAvif)
{
    const std::string folder = Folder("heif_to_avif");
    const std::string jpeg = folder + "/photo.jpg";
    ASSERT_TRUE(cv::imwrite(jpeg, TwoHalves(60, 40, {0, 0, 255}, {255, 0, 0})));
    TagSource(jpeg, 0);
    const std::string heif = folder + "/photo.heic";
    // The temporary picture from Load lives until the end of the whole statement, so the bare
    // pointer stays valid throughout the save.
    ASSERT_TRUE(CLibPicture::SavePicture(heif, Load(jpeg).get(), 0, 90));
    const std::string avif = folder + "/photo.avif";
    ASSERT_TRUE(CLibPicture::SavePicture(avif, Load(heif).get(), 0, 90));

    unsigned int size = 0;
    CAvifPicture::GetExif(avif, nullptr, size);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size + 1);
    CAvifPicture::GetExif(avif, block.data(), size);
    auto carried = Exiv2::ImageFactory::open(block.data(), long(size));
    // The JPEG had no orientation, yet 1 is expected after two saves. As above, this call reads
    // the metadata that the next check needs.
    EXPECT_EQ(OrientationOf(*carried), 1);
    EXPECT_EQ(carried->exifData()["Exif.Image.Artist"].toString(), "Lumivex tester");
}
}
