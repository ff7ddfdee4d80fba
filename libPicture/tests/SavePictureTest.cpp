/*
 * Pictures are saved in the writable formats and read back, with exact comparison for lossless
 * formats and a tolerance for lossy ones. A synthetic gradient goes through CLibPicture into a
 * temporary folder, and ReadBack brings the differing decoders to one layout, 8-bit blue-green-red
 * with the top row first. Other tests read header bytes, TIFF tags and Exif data from the results,
 * or export several pages. The last group covers how a finished file takes its place: permissions,
 * links, and files that appear at the destination meanwhile.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tiffio.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/init.h>
// After wx: FreeImage.h defines Windows type names that wx checks for.
#include <FreeImage.h>

#include "libPicture/AvifPicture.h"
#include "libPicture/HeifPicture.h"
#include "libPicture/JxlPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/ReplaceFile.h"
#include "libPicture/SaveOptions.h"
#include "libPicture/PfmPicture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/TestEnvironment.h"

using Lumivex::Picture::CLibPicture;

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
// The variable exists so that AskStep runs during static initialisation and registers the pair of
// calls before the tests start. Its value is not used.
[[maybe_unused]] const bool freeImage = Lumivex::Test::AskStep(
    "FreeImage", [] { FreeImage_Initialise(TRUE); }, [] { FreeImage_DeInitialise(); });

// Blue grows with x and green with y, while red stays 128, so a flip or a swapped channel changes
// the values. For width 64 the blue runs from 0 to 63 * 255 / 64 = 251. The smooth ramps keep the
// error of lossy codecs small.
cv::Mat Pattern(int width, int height)
{
    cv::Mat pixels(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 255 / width), uchar(y * 255 / height), 128, 255);
    return pixels;
}

CPicture PatternPicture(int width = 64, int height = 48)
{
    CPicture picture;
    picture.SetPicture(Pattern(width, height));
    return picture;
}

// Float pictures are expected in the range 0 to 1 and are scaled by 255; convertTo saturates what
// lies outside. The last argument tells which end of the pixel holds red. An empty picture is
// passed through, because cvtColor throws on one.
cv::Mat ToBgr8(const cv::Mat& picture, bool floats, bool rgb)
{
    if (picture.empty())
        return {};
    cv::Mat eight = picture;
    if (floats)
        picture.convertTo(eight, CV_8UC4, 255.0);
    cv::Mat bgr;
    cv::cvtColor(eight, bgr, rgb ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    return bgr;
}

// The file read back as blue-green-red rows, top row first: by the codec
// classes for their formats, else by FreeImage or wxWidgets.
cv::Mat ReadBack(const std::string& path)
{
    const std::string extension = path.substr(path.rfind('.') + 1);
    int rotation = 0;
    if (extension == "heic")
        return ToBgr8(CHeifPicture::GetPicture(path, rotation), false, false);
    if (extension == "avif")
        return ToBgr8(CAvifPicture::GetPicture(path), false, false);
    if (extension == "jxl")
        return ToBgr8(CJxlPicture::GetPicture(path), true, true);
    if (extension == "pfm")
    {
        cv::Mat flipped;
        // PFM stores its rows from the bottom up. Flip code 0 swaps top and bottom, which gives
        // the row order the other branches return.
        cv::flip(ToBgr8(CPfmPicture::ReadPicture(path, false), true, false), flipped, 0);
        return flipped;
    }
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    // The file's content is asked first, and the extension serves for formats without a
    // recognisable signature.
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    FIBITMAP* bitmap = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0);
    // What FreeImage can't identify or load is tried with wxWidgets, and an empty matrix reports
    // that both failed.
    if (!bitmap)
    {
        wxImage image;
        if (!image.LoadFile(path))
            return {};
        // This matrix borrows the pixels of the wxImage without copying them. The conversion below
        // writes into memory of its own, so the result may outlive the image.
        cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData());
        cv::Mat bgr;
        cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
        return bgr;
    }
    // Bitmaps with float or 16-bit samples have no direct 8-bit form and are tone-mapped. That
    // changes the brightness, so a result from this branch is fit for a comparison of size but not
    // of values.
    FIBITMAP* converted = FreeImage_GetImageType(bitmap) == FIT_BITMAP ? FreeImage_ConvertTo24Bits(bitmap)
                                                                       : FreeImage_ToneMapping(bitmap, FITMO_DRAGO03);
    cv::Mat result;
    if (converted)
    {
        // rgb may be the same bitmap as converted. The comparison before the first unload below
        // keeps it from being freed twice.
        FIBITMAP* rgb = FreeImage_GetBPP(converted) == 24 ? converted : FreeImage_ConvertTo24Bits(converted);
        const int w = FreeImage_GetWidth(rgb), h = FreeImage_GetHeight(rgb);
        result.create(h, w, CV_8UC3);
        for (int y = 0; y < h; ++y)
            std::memcpy(result.ptr(h - 1 - y), FreeImage_GetScanLine(rgb, y), size_t(w) * 3);
        if (rgb != converted)
            FreeImage_Unload(rgb);
        FreeImage_Unload(converted);
    }
    FreeImage_Unload(bitmap);
    return result;
}

double MeanDifference(const cv::Mat& bgr, const cv::Mat& original)
{
    cv::Mat expected;
    // The read-back picture has three channels, so alpha is dropped from the original before the
    // two are subtracted.
    cv::cvtColor(original, expected, cv::COLOR_BGRA2BGR);
    return cv::mean(cv::abs(bgr - expected))[0] + cv::mean(cv::abs(expected - bgr))[0];
}

std::string Folder()
{
    return PdfTestTools::MakeFolder("saved");
}

// The format number selects the writer, and option and quality mean what that writer makes of
// them. A tolerance of 0 demands an exact match, which suits the lossless formats.
struct FormatCase
{
    const char* name;
    int id;
    const char* extension;
    int option, quality;
    double tolerance;  // mean difference allowed; negative: size only
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

class WritableFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(WritableFormat, SavesAndLoadsBack)
{
    const FormatCase& c = GetParam();
    const std::string path = Folder() + "/" + c.name + "." + c.extension;
    CPicture picture = PatternPicture();
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(c.id, path, &picture, c.option, c.quality));
    // ReadBack has no PDF decoder, so for format 30 the structure is checked with qpdf and the
    // test ends before the pixels.
    if (c.id == 30)
    {
        EXPECT_TRUE(PdfTestTools::QpdfCheckPasses(path));
        return;
    }
    const cv::Mat back = ReadBack(path);
    ASSERT_FALSE(back.empty()) << path;
    EXPECT_EQ(back.cols, 64);
    EXPECT_EQ(back.rows, 48);
    if (c.tolerance >= 0)
    {
        EXPECT_LE(MeanDifference(back, picture.GetMatrix()), c.tolerance);
    }
}

// The widest tolerances, 24 for run-length BMP and 40 for GIF, belong to formats limited to a
// palette of 256 colours. EXR is compared by size alone because it is read through tone mapping.
// One format number may appear with several options: the TIFF rows 1 to 5 are different
// compressions, and PDF is written with both kinds of page.
INSTANTIATE_TEST_SUITE_P(
    Formats, WritableFormat,
    ::testing::Values(FormatCase{"jpeg", 1, "jpg", 0, 90, 6}, FormatCase{"bmp", 2, "bmp", 0, 0, 0},
                      FormatCase{"bmp_rle", 2, "bmp", 1, 0, 24}, FormatCase{"tiff_deflate", 3, "tif", 1, 0, 0},
                      FormatCase{"tiff_lzw", 3, "tif", 2, 0, 0}, FormatCase{"tiff_jpeg", 3, "tif", 3, 0, 12},
                      FormatCase{"tiff_none", 3, "tif", 4, 0, 0}, FormatCase{"tiff_default", 3, "tif", 5, 0, 0},
                      FormatCase{"gif", 5, "gif", 0, 0, 40}, FormatCase{"heif", 26, "heic", 0, 80, 16},
                      FormatCase{"avif", 35, "avif", 0, 80, 16}, FormatCase{"pfm", 34, "pfm", 0, 0, 2},
                      FormatCase{"jxl", 37, "jxl", 0, 0, 4}, FormatCase{"pcx", 8, "pcx", 0, 0, 0},
                      FormatCase{"png", 9, "png", 4, 0, 0},
                      FormatCase{"png_interlace_best", 9, "png", Lumivex::Picture::PngSaveOptions{9, true}.ToOption(),
                                 0, 0},
                      FormatCase{"targa", 10, "tga", 0, 0, 0}, FormatCase{"jp2", 11, "jp2", 0, 80, 12},
                      FormatCase{"jp2_default", 33, "jp2", 1, 0, 12}, FormatCase{"opencv_ppm", 17, "ppm", 0, 0, 0},
                      FormatCase{"xpm", 20, "xpm", 0, 0, 0}, FormatCase{"webp", 25, "webp", 0, 10, 12},
                      FormatCase{"exr", 28, "exr", 3, 0, -1}, FormatCase{"pdf_jpeg", 30, "pdf", 0, 80, -1},
                      FormatCase{"pdf_tiff", 30, "pdf", 1, 0, -1}, FormatCase{"j2k", 32, "j2k", 0, 80, 12}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A file that can't be opened gives 0, which is no TIFF compression code and so fails the
// comparison.
uint16_t TiffCompressionTag(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint16_t compression = 0;
    if (tiff)
    {
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tiff);
    }
    return compression;
}

TEST(SavePicture, TiffOptionsChooseTheCompression)
{
    CPicture picture = PatternPicture();
    using Lumivex::Picture::TiffCompression;
    // The tags are distinct, so two options that led to the same compression would be noticed. The
    // writer's default is left out because it names no compression of its own.
    const std::vector<std::pair<TiffCompression, uint16_t>> cases = {{TiffCompression::Deflate, COMPRESSION_DEFLATE},
                                                                     {TiffCompression::Lzw, COMPRESSION_LZW},
                                                                     {TiffCompression::Jpeg, COMPRESSION_JPEG},
                                                                     {TiffCompression::None, COMPRESSION_NONE}};
    for (const auto& [named, compression] : cases)
    {
        const int option = Lumivex::Picture::ToOption(named);
        // The option is part of the name, so no case can read the file of the one before it.
        const std::string path = Folder() + "/c" + std::to_string(option) + ".tif";
        ASSERT_TRUE(CLibPicture::SavePictureInFormat(3, path, &picture, option, 0));
        EXPECT_EQ(TiffCompressionTag(path), compression) << option;
    }
}

TEST(SavePicture, BmpSecondEntryIsRunLengthEncoded)
{
    CPicture picture = PatternPicture();
    const std::string path = Folder() + "/rle.bmp";
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(2, path, &picture, 1, 0));
    const std::string bytes = PdfTestTools::ReadBytes(path);
    // A BMP starts with a 14-byte file header. In the info header after it the bit count lies at
    // 14 + 14 = 28 and the compression at 14 + 16 = 30, both little-endian, so the low byte is
    // enough for these small values.
    ASSERT_GT(bytes.size(), 34u);
    EXPECT_EQ(uint8_t(bytes[28]), 8);  // bits a pixel
    EXPECT_EQ(uint8_t(bytes[30]), 1);  // BI_RLE8
}

TEST(SavePicture, FailureIsReportedAndKeepsAnExistingFile)
{
    CPicture picture = PatternPicture();
    const std::string folder = Folder();
    // Three different failures follow: a folder that does not exist, a format without a writer,
    // and an empty picture. In the last two a file already stands at the destination and must keep
    // its content, so the writer may not truncate it before the new file is complete.
    EXPECT_FALSE(CLibPicture::SavePictureInFormat(1, folder + "/no/such/folder/x.jpg", &picture, 0, 80));

    const std::string existing = folder + "/existing.jbg";
    PdfTestTools::WriteBytes(existing, "old content");
    EXPECT_FALSE(CLibPicture::SavePictureInFormat(27, existing, &picture, 0, 0));
    EXPECT_EQ(PdfTestTools::ReadBytes(existing), "old content");

    CPicture empty;
    const std::string png = folder + "/existing.png";
    PdfTestTools::WriteBytes(png, "old png");
    EXPECT_FALSE(CLibPicture::SavePictureInFormat(9, png, &empty, 0, 0));
    EXPECT_EQ(PdfTestTools::ReadBytes(png), "old png");

    // Nothing is left beside the destination.
    wxArrayString files;
    // The working files start with a dot and count as hidden, so the search would miss them
    // without wxDIR_HIDDEN.
    wxDir::GetAllFiles(folder, &files, ".lumivex-*", wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_TRUE(files.empty());
}

// A JPEG source carrying an artist and a turning orientation, and the
// upright picture made from it.
CPicture PictureFromExifSource(const std::string& source, uint16_t orientation)
{
    // The source is 40 x 30 and the picture made from it 30 x 40. The swapped sides match the
    // quarter turn of orientations 6 and 8, which the callers pass.
    cv::imwrite(source, Pattern(40, 30));
    auto image = Exiv2::ImageFactory::open(source);
    image->readMetadata();
    image->exifData()["Exif.Image.Artist"] = "Lumivex tester";
    // Assigning a uint16_t gives the entry the Exif type SHORT, the type that
    // ExpectSourceExifUpright asks for after saving.
    image->exifData()["Exif.Image.Orientation"] = orientation;
    image->writeMetadata();
    CPicture picture;
    picture.SetPicture(Pattern(30, 40));
    // The file name is the only link between the picture and its source, so this is how the saver
    // finds the metadata to carry over.
    picture.SetFilename(source);
    return picture;
}

// The artist shows that the source's metadata was copied, and orientation 1 that it was adjusted
// on the way. A failed assertion here leaves this helper alone, and the calling test goes on.
void ExpectSourceExifUpright(Exiv2::Image& saved)
{
    saved.readMetadata();
    Exiv2::ExifData& exif = saved.exifData();
    auto artist = exif.findKey(Exiv2::ExifKey("Exif.Image.Artist"));
    ASSERT_NE(artist, exif.end());
    EXPECT_EQ(artist->toString(), "Lumivex tester");
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(orientation, exif.end());
    EXPECT_EQ(orientation->typeId(), Exiv2::unsignedShort);
    EXPECT_EQ(orientation->toLong(), 1);
}

TEST(SavePicture, JpegKeepsTheSourceMetadataWithAnUprightOrientation)
{
    const std::string folder = Folder();
    CPicture picture = PictureFromExifSource(folder + "/source.jpg", 6);
    const std::string target = folder + "/saved.jpg";
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(1, target, &picture, 0, 40));
    ExpectSourceExifUpright(*Exiv2::ImageFactory::open(target));
    // The width of 30 shows that the pixels were stored as they are in memory. Had the tag stayed
    // 6, a viewer would turn the already upright picture once more.
    EXPECT_EQ(ReadBack(target).cols, 30);
}

TEST(SavePicture, HeifAndAvifCarryTheSourceExifWithAnUprightOrientation)
{
    using GetExif = void (*)(const std::string&, uint8_t*, unsigned int&);
    // Both classes offer GetExif with the same signature, so plain function pointers let one loop
    // body serve the two formats.
    const std::vector<std::tuple<int, const char*, GetExif>> cases = {{26, "heic", &CHeifPicture::GetExif},
                                                                      {35, "avif", &CAvifPicture::GetExif}};
    for (const auto& [id, extension, getExif] : cases)
    {
        SCOPED_TRACE(extension);
        const std::string folder = Folder();
        CPicture picture = PictureFromExifSource(folder + "/exif_source.jpg", 8);
        const std::string target = folder + "/exif." + extension;
        ASSERT_TRUE(CLibPicture::SavePictureInFormat(id, target, &picture, 0, 80));

        unsigned int size = 0;
        // The first call passes no buffer and just obtains the size. The second fills a buffer of
        // that size.
        getExif(target, nullptr, size);
        ASSERT_GT(size, 0u);
        std::vector<uint8_t> jpeg(size + 1);
        getExif(target, jpeg.data(), size);
        // Exiv2 opens the returned bytes as an image in memory and refers to them without copying,
        // so the vector has to live until the check is done.
        ExpectSourceExifUpright(*Exiv2::ImageFactory::open(jpeg.data(), long(size)));
        // The source is read, never written.
        auto source = Exiv2::ImageFactory::open(folder + "/exif_source.jpg");
        source->readMetadata();
        // The source still says 8, so the upright value was set on a copy of the metadata and not
        // in the file it came from.
        EXPECT_EQ(source->exifData()["Exif.Image.Orientation"].toLong(), 8);
    }
}

TEST(SavePicture, AsciiArtIsWrittenAsText)
{
    const std::string path = Folder() + "/art.txt";
    CPicture picture = PatternPicture();
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(36, path, &picture, 0, 0));
    const std::string text = PdfTestTools::ReadBytes(path);
    // The number of lines depends on how the art is scaled, so the test asks for more than 10 line
    // breaks and leaves the characters alone.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 10);
}

TEST(SavePicture, PngWithoutSourceGetsAnUprightOrientation)
{
    const std::string target = Folder() + "/plain.png";
    // This picture has no file name and so no source to copy from. The tag must be written all the
    // same, with the value 1.
    CPicture picture = PatternPicture();
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(9, target, &picture, 0, 0));
    auto saved = Exiv2::ImageFactory::open(target);
    saved->readMetadata();
    auto orientation = saved->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    ASSERT_NE(orientation, saved->exifData().end());
    EXPECT_EQ(orientation->toLong(), 1);
    EXPECT_EQ(MeanDifference(ReadBack(target), picture.GetMatrix()), 0);
}

// An opaque picture is written as RGB (colour type 2), one with a single
// transparent pixel keeps its alpha (colour type 6); both read back as saved.
TEST(SavePicture, PngHasAlphaOnlyWhenThePictureIsTransparent)
{
    // An alpha of 254 is in the table beside 0 and 255, because a test for fully clear pixels
    // alone would drop the alpha of a nearly opaque one.
    struct Case
    {
        const char* name;
        int transparentAlpha;
        int colourType;
    };
    for (const Case& c : {Case{"opaque", 255, 2}, Case{"one_clear_pixel", 0, 6}, Case{"one_faint_pixel", 254, 6}})
    {
        SCOPED_TRACE(c.name);
        const std::string target = Folder() + "/" + c.name + ".png";
        cv::Mat pixels = Pattern(64, 48);
        // Row 47, column 63 is the last pixel of the 64 x 48 picture, so a search for transparency
        // that stopped early would miss it.
        pixels.at<cv::Vec4b>(47, 63)[3] = static_cast<uchar>(c.transparentAlpha);
        CPicture picture;
        picture.SetPicture(pixels);
        ASSERT_TRUE(CLibPicture::SavePictureInFormat(9, target, &picture, 0, 0));
        const std::string bytes = PdfTestTools::ReadBytes(target);
        // After the 8-byte signature come the length at 8 and the type at 12. The data starts at
        // 16 with width and height, then the bit depth at 24 and the colour type at 25.
        ASSERT_GT(bytes.size(), 26u);
        ASSERT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(static_cast<int>(static_cast<unsigned char>(bytes[25])), c.colourType);
        const cv::Mat back = cv::imread(target, cv::IMREAD_UNCHANGED);
        // cv::norm throws when the channel counts differ, so the count is settled first and the
        // original is brought to the same layout.
        ASSERT_EQ(back.channels(), c.colourType == 2 ? 3 : 4);
        cv::Mat expected;
        if (back.channels() == 3)
            cv::cvtColor(pixels, expected, cv::COLOR_BGRA2BGR);
        else
            expected = pixels;
        EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0.0);
    }
}

TEST(ExportPages, NamesPagesOfMultiPageExports)
{
    // The index starts at 0 and the number in the name at 1. A single page gets no suffix. The dot
    // in the folder a.b is not taken for the start of the extension.
    EXPECT_EQ(CLibPicture::ExportPageFileName("/x/scan.png", 1, 5), "/x/scan_page_2.png");
    EXPECT_EQ(CLibPicture::ExportPageFileName("/x/scan.png", 0, 1), "/x/scan.png");
    EXPECT_EQ(CLibPicture::ExportPageFileName("/x/a.b/out.jpg", 2, 3), "/x/a.b/out_page_3.jpg");
}

TEST(ExportPages, ThreePageTiffBecomesThreePictures)
{
    const std::string folder = PdfTestTools::MakeFolder("export");
    const std::string source = folder + "/three.tif";
    // The widths 30, 40 and 50 tell the pages apart after the export, so a repeated or swapped
    // page is noticed by its width.
    std::vector<cv::Mat> pages = {Pattern(30, 20), Pattern(40, 20), Pattern(50, 20)};
    std::vector<cv::Mat> bgr(3);
    for (int i = 0; i < 3; ++i)
        cv::cvtColor(pages[i], bgr[i], cv::COLOR_BGRA2BGR);
    ASSERT_TRUE(cv::imwritemulti(source, bgr));

    std::vector<cv::Mat> read;
    ASSERT_TRUE(cv::imreadmulti(source, read));
    // The frames come back with three channels, so this also covers pictures without alpha.
    // read.at throws if the export asks for an index beyond the last page.
    auto load = [&](int index) {
        auto* picture = new CPicture;
        picture->SetPicture(read.at(index));
        return picture;
    };
    EXPECT_EQ(CLibPicture::ExportPages(int(read.size()), load, folder + "/out.png", 9, 0, 0), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadBack(folder + "/out_page_" + std::to_string(i + 1) + ".png").cols, 30 + 10 * i);
    // With several pages the name as given is not used; it is written when there is exactly one
    // page. No pages give 0 and no file.
    EXPECT_FALSE(wxFileExists(folder + "/out.png"));

    EXPECT_EQ(CLibPicture::ExportPages(1, load, folder + "/single.jpg", 1, 0, 80), 1);
    EXPECT_TRUE(wxFileExists(folder + "/single.jpg"));
    EXPECT_EQ(CLibPicture::ExportPages(0, load, folder + "/none.jpg", 1, 0, 80), 0);
    EXPECT_FALSE(wxFileExists(folder + "/none.jpg"));
}
}

namespace
{
TEST(SavePicture, ReplacingKeepsPermissionsAndLinks)
{
    const std::string folder = Folder();
    const std::string real = folder + "/real.png";
    const std::string link = folder + "/link.png";
    PdfTestTools::WriteBytes(real, "old");
    chmod(real.c_str(), 0600);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    CPicture picture = PatternPicture();
    // The save goes through the link. Renaming a new file onto the link's own name would replace
    // the link and leave the old content in real.png.
    ASSERT_TRUE(CLibPicture::SavePictureInFormat(9, link, &picture, 0, 0));
    struct stat info;
    // lstat describes the link itself and stat the file it leads to, so the two calls check that
    // the link survived and that its target kept mode 0600.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBack(real).cols, 64);
}

// A new file gets what open() would give it, 0666 less the umask (a private
// scan stays private under umask 077); a replaced one keeps its own mode.
TEST(SavePicture, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode)
{
    const std::string folder = Folder() + "/umask";
    mkdir(folder.c_str(), 0755);
    const std::string source = folder + "/source.pdf";
    PdfTestTools::MakeNumberedPdf(source, 2, 200);
    CPicture picture = PatternPicture();
    struct Writer
    {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    // Three ways of producing a file are held to the same rule: saving a picture, copying over a
    // path, and adding pages to a PDF that does not exist yet.
    const Writer writers[] = {
        {"picture.png",
         [&](const std::string& path) { return CLibPicture::SavePictureInFormat(9, path, &picture, 0, 0); }},
        {"document.pdf", [&](const std::string& path) { return Lumivex::Picture::CopyOver(source, path); }},
        {"pages.pdf", [&](const std::string& path) { return CLibPicture::AddPdfPages(source, path, {1}, 0); }},
    };
    for (const mode_t mask : {mode_t(077), mode_t(027), mode_t(022), mode_t(002)})
        for (const Writer& writer : writers)
        {
            SCOPED_TRACE(std::string(writer.name) + " umask 0" + std::to_string(mask));
            const std::string path = folder + "/" + std::to_string(mask) + "-" + writer.name;
            // A file left at this path would keep its own mode, so it is removed to make the first
            // write create a new one.
            unlink(path.c_str());
            // The umask belongs to the whole process. It is set just around the write and put back
            // before the first assertion that can leave the test, so a failure does not pass it on
            // to later tests.
            const mode_t old = umask(mask);
            EXPECT_EQ(Lumivex::Picture::CreationMask(), mask);
            const bool written = writer.write(path);
            umask(old);
            ASSERT_TRUE(written);
            struct stat info;
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            // The four masks 077, 027, 022 and 002 give 0600, 0640, 0644 and 0664. Comparing with
            // 07777 also rules out set-user-ID, set-group-ID and sticky bits.
            EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
            // Written again over itself with another mode set by its owner.
            chmod(path.c_str(), 0604);
            // The mode 0604 equals none of the four results for a new file, so it can survive the
            // second write only if it was taken over from the file being replaced.
            umask(mask);
            const bool again = writer.write(path);
            umask(old);
            ASSERT_TRUE(again);
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0604u);
        }
}

// Links planted at every working name an earlier version would have
// picked: one to a file that does not exist yet, one to an existing file.
// Saving creates neither, turns the destination into no link, and changes
// no file it was not asked to.
TEST(SavePicture, NeverWritesThroughALinkPlantedAtAWorkingName)
{
    const std::string folder = Folder() + "/planted";
    mkdir(folder.c_str(), 0755);
    const std::string absent = folder + "/absent.png";
    const std::string precious = folder + "/precious.png";
    PdfTestTools::WriteBytes(precious, "precious");
    for (int n = 0; n < 100; ++n)
    {
        // The name is made of the process number, a counter and the name of the destination. A
        // hundred counters are planted for both destinations, 200 links in all, so a writer that
        // tried such names in turn would meet one.
        const std::string name = folder + "/.lumivex-" + std::to_string(getpid()) + "-" + std::to_string(n) + "-";
        // This link dangles: opening it for writing in the ordinary way would create absent.png,
        // which the check at the end looks for.
        ASSERT_EQ(symlink(absent.c_str(), (name + "out.png").c_str()), 0);
        ASSERT_EQ(symlink(precious.c_str(), (name + "kept.png").c_str()), 0);
    }
    CPicture picture = PatternPicture();
    for (const char* name : {"out.png", "kept.png"})
    {
        const std::string target = folder + "/" + name;
        ASSERT_TRUE(CLibPicture::SavePictureInFormat(9, target, &picture, 0, 0)) << name;
        // lstat is needed here, because stat would follow a link and report the regular file
        // behind it.
        struct stat info;
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name << " became a link";
        EXPECT_EQ(ReadBack(target).cols, 64);
    }
    EXPECT_NE(access(absent.c_str(), F_OK), 0) << "a file was made through a planted link";
    EXPECT_EQ(PdfTestTools::ReadBytes(precious), "precious");
}

// Whatever takes the working file's name before it is put in place (a
// link to another file here) is neither followed nor put in place: the
// target and the linked file stay as they were.
TEST(WorkingFile, RefusesToPutInPlaceWhatTookItsName)
{
    const std::string folder = Folder() + "/swapped";
    mkdir(folder.c_str(), 0755);
    const std::string target = folder + "/document.pdf";
    const std::string other = folder + "/other.pdf";
    PdfTestTools::WriteBytes(target, "the document");
    PdfTestTools::WriteBytes(other, "another file");
    std::string path;
    {
        Lumivex::Picture::WorkingFile working(target);
        ASSERT_TRUE(working.IsOpen());
        path = working.Path();
        // rfind with position 0 matches at the start alone, so this tests the prefix. The tail of
        // 13 characters is a dash and the 12 of document.pdf.
        EXPECT_EQ(path.rfind(folder + "/.lumivex-" + std::to_string(getpid()) + "-", 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 13), "-document.pdf");
        ASSERT_TRUE(working.Write("new", 3));
        const std::string planted = folder + "/planted";
        ASSERT_EQ(symlink(other.c_str(), planted.c_str()), 0);
        // rename swaps the link into the working name in one step, so the name exists throughout
        // while the open file behind it is no longer the one it leads to.
        ASSERT_EQ(std::rename(planted.c_str(), path.c_str()), 0);
        // The object has to notice the swap by itself and then refuse. The block ends before the
        // files are compared, so its cleanup is covered by the checks too.
        EXPECT_FALSE(working.StillOurs());
        EXPECT_EQ(working.PutInPlace(nullptr, nullptr), Lumivex::Picture::WorkingFile::Outcome::Failed);
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(target), "the document");
    EXPECT_EQ(PdfTestTools::ReadBytes(other), "another file");
    struct stat info;
    ASSERT_EQ(lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A place the caller found empty is never taken from a file that came
// meanwhile, and a replaced file only while it is the one that was seen:
// the new file goes to the next free name given, the other stays.
TEST(WorkingFile, LeavesWhatAppearedAtItsPlaceMeanwhile)
{
    const std::string folder = Folder() + "/appeared";
    mkdir(folder.c_str(), 0755);
    const std::string target = folder + "/video.mp4";
    // Gives the names to fall back on when the place is taken: n = 1 makes video-2.mp4.
    auto beside = [&](int n) { return folder + "/video-" + std::to_string(n + 1) + ".mp4"; };
    // Records that nothing stood at the target. The same record is used again after the first file
    // is in place, and then no longer matches.
    const Lumivex::Picture::FileIdentity absent = Lumivex::Picture::FileIdentity::Of(target);
    ASSERT_FALSE(absent.exists);
    {
        Lumivex::Picture::WorkingFile working(target, ".lumivex-test-");
        ASSERT_TRUE(working.IsOpen());
        EXPECT_EQ(working.Path().rfind(folder + "/.lumivex-test-", 0), 0u) << working.Path();
        ASSERT_TRUE(working.Write("first", 5));
        // The place is still empty, as recorded, so the file goes to the target itself. The
        // outcome is called Replaced although there was nothing to replace.
        EXPECT_EQ(working.PutInPlace(target, &absent, nullptr, beside),
                  Lumivex::Picture::WorkingFile::Outcome::Replaced);
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(target), "first");
    // Another program's result came while this one was made.
    PdfTestTools::WriteBytes(folder + "/video-2.mp4", "taken too");
    // The target now exists although the record says it did not, so both files go beside it. The
    // second skips video-2, which another program has taken, and lands on video-3; the third lands
    // on video-4.
    for (const char* content : {"second", "third"})
    {
        Lumivex::Picture::WorkingFile working(target, ".lumivex-test-");
        ASSERT_TRUE(working.Write(content, strlen(content)));
        std::string kept;
        // The name that was finally used comes back in kept, since the caller can't know which
        // ones were free.
        EXPECT_EQ(working.PutInPlace(target, &absent, &kept, beside),
                  Lumivex::Picture::WorkingFile::Outcome::KeptBeside);
        EXPECT_EQ(PdfTestTools::ReadBytes(kept), content);
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(target), "first");
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/video-2.mp4"), "taken too");
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/video-3.mp4"), "second");
    EXPECT_EQ(PdfTestTools::ReadBytes(folder + "/video-4.mp4"), "third");
    // The file that was seen is replaced; once changed, it is not.
    const Lumivex::Picture::FileIdentity seen = Lumivex::Picture::FileIdentity::Of(target);
    {
        Lumivex::Picture::WorkingFile working(target, ".lumivex-test-");
        ASSERT_TRUE(working.Write("fourth", 6));
        // The record now describes the file that stands there, so replacing it is allowed and no
        // name beside it is used.
        EXPECT_EQ(working.PutInPlace(target, &seen, nullptr, beside), Lumivex::Picture::WorkingFile::Outcome::Replaced);
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(target), "fourth");
    {
        Lumivex::Picture::WorkingFile working(target, ".lumivex-test-");
        ASSERT_TRUE(working.Write("fifth", 5));
        std::string kept;
        // The record is the one taken before "fourth" was put in place, so it no longer fits the
        // target. The names 2 to 4 are in use, which leaves video-5 for the new file.
        EXPECT_EQ(working.PutInPlace(target, &seen, &kept, beside), Lumivex::Picture::WorkingFile::Outcome::KeptBeside);
        EXPECT_EQ(kept, folder + "/video-5.mp4");
    }
    EXPECT_EQ(PdfTestTools::ReadBytes(target), "fourth");
}
}
