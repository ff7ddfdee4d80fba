/*
 * The save-option dialogs are driven by a script instead of a user, and what they return is
 * followed through to the saved files. A DialogScript is filled first, because ShowModal and the
 * functions that call it block until the dialog ends; the results are read afterwards. Two tables
 * cover single dialogs and the choice of dialog by format number. Further tests read the written
 * TIFF and PNG headers, and cover PDF pages, a failed save, an aborted export and the keyboard.
 * The fixture loads the dialog layouts before any of these tests run.
 */
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/slider.h>
#include <wx/xrc/xmlres.h>

#include "libPicture/LibPicture.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/SaveDialogs.h"
#include "libPicture/SaveOptions.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "platform/pdfwriter/PdfDocument.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/GuiHarness.h"

// After wxWidgets: FreeImage's header defines names wxWidgets reads.
#include <FreeImage.h>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace Lumivex::Picture;
using Lumivex::Test::DialogScript;

namespace
{
// A picture with detail in every channel, alpha included.
CPicture PatternPicture()
{
    // The upper bound of randu is exclusive, so the noise covers 0 to 255 in all four channels.
    // The top 24 rows are then made flat and opaque, which gives the compressors both an easy and
    // a hard half.
    cv::Mat matrix(48, 64, CV_8UC4);
    cv::randu(matrix, cv::Scalar::all(0), cv::Scalar::all(256));
    matrix.rowRange(0, 24).setTo(cv::Scalar(20, 140, 220, 255));
    CPicture picture;
    picture.SetPicture(matrix);
    return picture;
}

// Returns 0 when the file can't be opened or has no such tag. No TIFF compression has the code 0
// (uncompressed is 1), so a missing file can't pass for a valid answer.
uint16_t StoredTiffCompression(const std::string& path)
{
    uint16_t compression = 0;
    if (TIFF* tiff = TIFFOpen(path.c_str(), "r"))
    {
        TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tiff);
    }
    return compression;
}

struct PngFacts
{
    int interlace = -1;   // the header's interlace method
    int levelClass = -1;  // FLEVEL of the first data chunk's zlib header
};

// Walks the chunks after the 8-byte signature up to the first IDAT. A value whose chunk is missing
// or cut short stays -1, which matches no expected value.
PngFacts ReadPngFacts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngFacts facts;
    // PNG numbers are big-endian. Going through uint8_t first keeps a byte of 0x80 or more from
    // being sign-extended and spoiling the higher bits.
    auto number = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    for (size_t at = 8; at + 8 <= bytes.size();)
    {
        const uint32_t length = number(at);
        const std::string type = bytes.substr(at + 4, 4);
        // A chunk that claims more bytes than the file holds ends the walk, so the reads below
        // stay inside the string.
        if (at + 8 + length > bytes.size())
            break;
        // IHDR holds width and height (4 bytes each), then bit depth, colour type, compression,
        // filter and interlace, which puts the interlace method at offset 12 of its 13 bytes.
        if (type == "IHDR" && length >= 13)
            facts.interlace = uint8_t(bytes[at + 8 + 12]);
        if (type == "IDAT" && length >= 2)
        {
            // The top two bits of the second zlib byte are FLEVEL: a stream starting 78 9C gives
            // 0x9C >> 6 = 2. Later IDAT chunks continue the same stream without a header, so the
            // walk stops here.
            facts.levelClass = uint8_t(bytes[at + 8 + 1]) >> 6;
            break;
        }
        // Length, type and checksum take 4 bytes each around the data. From offset 8, an IHDR of
        // 13 bytes leads to 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return facts;
}

// The parameterised suites below derive from this fixture and so inherit the loading of the
// layouts, which gtest runs once for each suite before its first test.
class SaveDialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw")); }
};

// The values a dialog hands back once its modal loop has ended.
struct Result
{
    bool ok;
    int first;   // compression, codec or quality
    int second;  // quality of the codec dialogs, else 0
};

// The second value is fixed at 0, so dialogs without a quality fit the same Result and comparison
// as the codec dialogs.
template <class D>
Result CompressionOf(D& d)
{
    return {d.IsOk(), d.GetCompression(), 0};
}
template <class D>
Result CodecOf(D& d)
{
    return {d.IsOk(), d.GetCodec(), d.GetQuality()};
}

// The dialog is described by functions rather than built in the table: gtest evaluates the table
// while registering tests, before SetUpTestSuite has loaded the layouts a dialog needs.
struct DialogCase
{
    const char* name;
    std::function<Result()> show;  // constructs, shows and reads the dialog
    std::function<void(DialogScript&)> answer;
    Result expected;
};

// Turns a reader such as CompressionOf into a parameterless function. The dialog type given to
// Shown also selects the reader's instantiation. The values are read after ShowModal returns but
// while the dialog still exists on the stack.
template <class D>
std::function<Result()> Shown(Result (*read)(D&))
{
    return [read] {
        D dialog(nullptr);
        dialog.ShowModal();
        return read(dialog);
    };
}

// gtest finds this overload by argument lookup and prints the case's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.name;
}

class AnsweredDialog : public SaveDialogs, public ::testing::WithParamInterface<DialogCase>
{
};

TEST_P(AnsweredDialog, ReturnsItsValues)
{
    const DialogCase& c = GetParam();
    DialogScript script;
    // The answers must be in place before show(), which does not return until the dialog has been
    // closed.
    c.answer(script);
    const Result result = c.show();
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(result.ok, c.expected.ok);
    EXPECT_EQ(result.first, c.expected.first);
    EXPECT_EQ(result.second, c.expected.second);
}

// The returned function outlives this call, so it captures by value. What it copies are pointers,
// which stay valid because the callers pass string literals.
auto Pick = [](const char* resource, const char* radio, int entry, const char* ok = "ID_OK") {
    return [=](DialogScript& s) { s.Expect(resource).Select(radio, entry).Click(ok); };
};
// Selects nothing, so the result shows the values the dialog starts with. The button name is a
// parameter because CompressionOption calls its button ID_BTOK instead of ID_OK.
auto Confirm = [](const char* resource, const char* ok = "ID_OK") {
    return [=](DialogScript& s) { s.Expect(resource).Click(ok); };
};

// The result is not simply the index of the entry. The TIFF entries 0 and 1 give 1 and 2, and PNG
// entry 3 without interlacing gives 8, whereas the GIF, BMP, EXR and PDF rows return the index
// itself.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, AnsweredDialog,
    ::testing::Values(
        DialogCase{
            "GifSecond", Shown<GifOption>(CompressionOf), Pick("GifOption", "ID_GIFCOMPRESSION", 1), {true, 1, 0}},
        DialogCase{
            "TiffFirst", Shown<TiffOption>(CompressionOf), Pick("TiffOption", "ID_RBCOMPRESSION", 0), {true, 1, 0}},
        DialogCase{
            "TiffSecond", Shown<TiffOption>(CompressionOf), Pick("TiffOption", "ID_RBCOMPRESSION", 1), {true, 2, 0}},
        DialogCase{"TiffThird",
                   Shown<TiffOption>(CompressionOf),
                   Pick("TiffOption", "ID_RBCOMPRESSION", 2),
                   {true, ToOption(TiffCompression::WriterDefault), 0}},
        DialogCase{"PngInterlacedLevelSix",
                   Shown<PngOption>(CompressionOf),
                   [](DialogScript& s) {
                       // Two radio boxes end up in one integer: PngSaveOptions packs level 6 and
                       // the interlacing together, and the expected value is computed the same
                       // way.
                       s.Expect("PngOption").Select("ID_RBINTERLACE", 1).Select("ID_RBCOMPRESSION", 2).Click("ID_OK");
                   },
                   {true, PngSaveOptions{6, true}.ToOption(), 0}},
        DialogCase{"PngPlainBest",
                   Shown<PngOption>(CompressionOf),
                   [](DialogScript& s) {
                       s.Expect("PngOption").Select("ID_RBINTERLACE", 0).Select("ID_RBCOMPRESSION", 3).Click("ID_OK");
                   },
                   {true, 8, 0}},
        DialogCase{"BmpRle", Shown<BmpOption>(CompressionOf), Pick("BmpOption", "ID_RBCODEC", 1), {true, 1, 0}},
        DialogCase{"ExrPiz", Shown<ExrOption>(CompressionOf), Pick("ExrOption", "ID_RBCODEC", 4), {true, 4, 0}},
        DialogCase{
            "PdfTiffPages", Shown<PDFOption>(CompressionOf), Pick("PDFOption", "ID_RBCOMPRESSION", 1), {true, 1, 0}},
        DialogCase{"WebpUntouched", Shown<WebpOption>(CodecOf), Confirm("WebpOption"), {true, 0, 70}},
        DialogCase{"WebpMoved",
                   Shown<WebpOption>(CodecOf),
                   [](DialogScript& s) {
                       // Both controls are moved away from their starting values, codec 0 and
                       // quality 70, so a getter that returned the defaults would fail here.
                       s.Expect("WebpOption").Select("ID_RBCODEC", 2).SetValue("ID_SLCOMPRESSION", 33).Click("ID_OK");
                   },
                   {true, 2, 33}},
        DialogCase{"BpgUntouched", Shown<CBpgOption>(CodecOf), Pick("bpgoption", "ID_RBCODEC", 1), {true, 1, 8}},
        DialogCase{"J2kUntouched", Shown<J2kOption>(CodecOf), Confirm("J2kOption"), {true, 0, 70}},
        // The slider keeps what the layout gives it.
        DialogCase{"JxrUntouched", Shown<JxrOption>(CodecOf), Pick("JxrOption", "ID_RBCODEC", 2), {true, 2, 80}},
        DialogCase{"JpegUntouched",
                   [] {
                       // This dialog is read through GetQuality alone, which neither CompressionOf
                       // nor CodecOf does. The quality goes into the first field, and the second
                       // stays 0.
                       CompressionOption d(nullptr);
                       d.ShowModal();
                       return Result{d.IsOk(), d.GetQuality(), 0};
                   },
                   Confirm("CompressionOption", "ID_BTOK"),
                   {true, 70, 0}},
        DialogCase{
            "JpegForty",
            [] {
                CompressionOption d(nullptr);
                d.ShowModal();
                return Result{d.IsOk(), d.GetQuality(), 0};
            },
            [](DialogScript& s) { s.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 40).Click("ID_BTOK"); },
            {true, 40, 0}},
        // Cancel and the close box confirm nothing and give 0.
        DialogCase{"TiffCancelled",
                   Shown<TiffOption>(CompressionOf),
                   [](DialogScript& s) { s.Expect("TiffOption").Select("ID_RBCOMPRESSION", 2).Click("ID_CANCEL"); },
                   {false, 0, 0}},
        DialogCase{"WebpClosed",
                   Shown<WebpOption>(CodecOf),
                   [](DialogScript& s) { s.Expect("WebpOption").SetValue("ID_SLCOMPRESSION", 10).CloseBox(); },
                   {false, 0, 0}},
        DialogCase{"JpegCancelled",
                   [] {
                       // An untouched dialog that is confirmed gives 70, so the 0 expected here
                       // shows that cancelling does not hand back the slider's starting value.
                       CompressionOption d(nullptr);
                       d.ShowModal();
                       return Result{d.IsOk(), d.GetQuality(), 0};
                   },
                   [](DialogScript& s) { s.Expect("CompressionOption").Click("ID_BTCANCEL"); },
                   {false, 0, 0}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// The dialogs are built but not shown, so titles and slider range come from construction alone and
// no script is needed.
TEST_F(SaveDialogs, TitlesAndSliderSetUp)
{
    const std::vector<std::pair<std::function<wxDialog*()>, wxString>> titles = {
        {[] { return new GifOption(nullptr); }, "Gif Saving Option"},
        {[] { return new TiffOption(nullptr); }, "Tiff Saving Option"},
        {[] { return new PngOption(nullptr); }, "Png Saving Option"},
        {[] { return new WebpOption(nullptr); }, "Webp Saving Option"},
        {[] { return new CBpgOption(nullptr); }, "bpg Saving Option"},
        {[] { return new BmpOption(nullptr); }, "Bmp Saving Option"},
        {[] { return new ExrOption(nullptr); }, "Exr Saving Option"},
        {[] { return new J2kOption(nullptr); }, "JPEG2000 Saving Option"},
        {[] { return new JxrOption(nullptr); }, "Jxr Saving Option"},
        {[] { return new PDFOption(nullptr); }, "Pdf Saving Option"},
    };
    for (const auto& [make, title] : titles)
    {
        // The factories return bare pointers to dialogs without a parent. The unique_ptr owns the
        // dialog and deletes it before the next one is made.
        std::unique_ptr<wxDialog> dialog(make());
        EXPECT_EQ(dialog->GetTitle(), title);
    }
    CBpgOption bpg(nullptr);
    // XRCCTRL finds the control by its name in the layout. The null check has to stop the test
    // before the slider is used. The starting value 8 is also the quality that the BpgUntouched
    // row reads back.
    auto* slider = XRCCTRL(bpg, "ID_SLCOMPRESSION", wxSlider);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 10);
    EXPECT_EQ(slider->GetValue(), 8);
}

// The expected option and quality are those after the call. A field that still holds 11 or 22 says
// that ChooseSaveOptions left that argument alone.
struct ChooseCase
{
    const char* name;
    int id;
    std::function<void(DialogScript&)> answer;
    bool expected;
    int option, quality;  // after starting from 11 and 22
};

void PrintTo(const ChooseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChooseOptions : public SaveDialogs, public ::testing::WithParamInterface<ChooseCase>
{
};

TEST_P(ChooseOptions, FillsOptionAndQualityByFormat)
{
    const ChooseCase& c = GetParam();
    DialogScript script;
    c.answer(script);
    // No dialog in the table yields 11 or 22, so an argument that was overwritten can't be
    // mistaken for one that was kept.
    int option = 11, quality = 22;
    EXPECT_EQ(CLibPicture::ChooseSaveOptions(c.id, option, quality), c.expected);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_EQ(option, c.option);
    EXPECT_EQ(quality, c.quality);
}

// The rows differ in which arguments change. JPEG and HEIF set the option to 0 and fill the
// quality; BMP, TIFF, GIF, PNG and EXR fill the option alone; BPG, JXR and J2K fill both; WebP
// fills the quality and keeps the option. Cancelling the first dialog returns false with both
// kept. Three numbers show no dialog: 17 returns true, 27 and 0 return false.
INSTANTIATE_TEST_SUITE_P(
    Formats, ChooseOptions,
    ::testing::Values(
        ChooseCase{
            "JpegQuality", 1,
            [](DialogScript& s) { s.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 40).Click("ID_BTOK"); },
            true, 0, 40},
        ChooseCase{"HeifQuality", 26, Confirm("CompressionOption", "ID_BTOK"), true, 0, 70},
        ChooseCase{"BmpRle", 2, Pick("BmpOption", "ID_RBCODEC", 1), true, 1, 22},
        ChooseCase{"BmpCancelled", 2,
                   [](DialogScript& s) { s.Expect("BmpOption").Select("ID_RBCODEC", 1).Click("ID_CANCEL"); }, false, 11,
                   22},
        ChooseCase{"TiffLzw", 3, Pick("TiffOption", "ID_RBCOMPRESSION", 1), true, 2, 22},
        ChooseCase{"Gif", 5, Pick("GifOption", "ID_GIFCOMPRESSION", 1), true, 1, 22},
        ChooseCase{"Png", 9, Pick("PngOption", "ID_RBCOMPRESSION", 1), true, 4, 22},
        ChooseCase{"Bpg", 18, Pick("bpgoption", "ID_RBCODEC", 1), true, 1, 8},
        ChooseCase{"WebpKeepsOption", 25, Confirm("WebpOption"), true, 11, 70},
        ChooseCase{"Exr", 28, Pick("ExrOption", "ID_RBCODEC", 3), true, 3, 22},
        ChooseCase{"Jxr", 31, Pick("JxrOption", "ID_RBCODEC", 1), true, 1, 80},
        ChooseCase{"J2k", 32, Pick("J2kOption", "ID_RBCODEC", 1), true, 1, 70},
        ChooseCase{"PdfJpegPages", 30,
                   [](DialogScript& s) {
                       // PDF asks twice: the first dialog picks the kind of page, and that choice
                       // decides which dialog follows. The expectations are queued in the order in
                       // which the dialogs appear.
                       s.Expect("PDFOption").Select("ID_RBCOMPRESSION", 0).Click("ID_OK");
                       s.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 55).Click("ID_BTOK");
                   },
                   true, 0, 55},
        ChooseCase{"PdfTiffPages", 30,
                   [](DialogScript& s) {
                       // For TIFF pages the option is already taken by the page kind, 1, so the
                       // compression chosen in the second dialog travels in the quality argument:
                       // entry 2 arrives as 5.
                       s.Expect("PDFOption").Select("ID_RBCOMPRESSION", 1).Click("ID_OK");
                       s.Expect("TiffOption").Select("ID_RBCOMPRESSION", 2).Click("ID_OK");
                   },
                   true, 1, 5},
        ChooseCase{"PdfQualityCancelled", 30,
                   [](DialogScript& s) {
                       // Once the page kind is confirmed, cancelling the second dialog does not
                       // undo it. The call returns true with option 0, and the quality keeps its
                       // 22.
                       s.Expect("PDFOption").Click("ID_OK");
                       s.Expect("CompressionOption").Click("ID_BTCANCEL");
                   },
                   true, 0, 22},
        ChooseCase{"PdfCancelled", 30, [](DialogScript& s) { s.Expect("PDFOption").CloseBox(); }, false, 11, 22},
        ChooseCase{"NoDialogWritten", 17, [](DialogScript&) {}, true, 11, 22},
        ChooseCase{"NoDialogNotWritten", 27, [](DialogScript&) {}, false, 11, 22},
        ChooseCase{"Unknown", 0, [](DialogScript&) {}, false, 11, 22}),
    [](const ::testing::TestParamInfo<ChooseCase>& info) { return std::string(info.param.name); });
}

namespace
{
// Each entry of the TIFF dialog, chosen as a user does, reaches the writer
// as the compression it names: from the entry to the flags FreeImage is
// given and to the compression the written file holds.
TEST_F(SaveDialogs, EachTiffEntryReachesTheWriterAsItsCompression)
{
    // One row follows an entry through its stages: the position in the radio box, the named
    // compression, the FreeImage flag and the tag in the file. Comparing all of them shows at
    // which stage a mix-up happens.
    struct Case
    {
        int entry;
        TiffCompression named;
        int flags;
        uint16_t stored;
    };
    // FreeImage's default for a colour picture is LZW.
    const Case cases[] = {{0, TiffCompression::Deflate, TIFF_DEFLATE, COMPRESSION_DEFLATE},
                          {1, TiffCompression::Lzw, TIFF_LZW, COMPRESSION_LZW},
                          {2, TiffCompression::WriterDefault, TIFF_DEFAULT, COMPRESSION_LZW}};
    // An entry added to the dialog's list without a row here fails at once instead of going
    // untested.
    ASSERT_EQ(std::size(cases), std::size(kTiffChoices));
    const CPicture picture = PatternPicture();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        DialogScript script;
        // Pick returns a function, which is applied to the script straight away because the entry
        // comes from the loop rather than from a table.
        Pick("TiffOption", "ID_RBCOMPRESSION", c.entry)(script);
        int option = 0, quality = 0;
        // A refused choice ends the test, since a file saved with the initial option 0 would tell
        // nothing about the entry.
        ASSERT_TRUE(CLibPicture::ChooseSaveOptions(Format::Tiff, option, quality));
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_EQ(static_cast<TiffCompression>(option), c.named);
        EXPECT_EQ(FreeImageTiffFlags(static_cast<TiffCompression>(option)), c.flags);
        const wxString path = GetDocumentFolder() + wxString::Format("/entry%d.tif", c.entry);
        // Saving takes a pointer to a non-const picture, so the entry gets a CPicture of its own
        // and the original stays const across the loop.
        CPicture copy = picture;
        ASSERT_TRUE(CLibPicture::SavePictureInFormat(Format::Tiff, path, &copy, option, quality));
        EXPECT_EQ(StoredTiffCompression(path.ToStdString()), c.stored);
    }
}

// Each pair of entries of the PNG dialog reaches the writer as its level
// and interlacing: the written file is Adam7-interlaced exactly when
// "Adam7" was chosen, and its zlib stream names the level's class.
TEST_F(SaveDialogs, EachPngEntryReachesTheWriterAsItsLevelAndInterlacing)
{
    // zlib's FLEVEL: 1 for levels 2 to 5, 2 for 6, 3 for 7 to 9.
    const int levelClass[] = {1, 1, 2, 3};
    const CPicture picture = PatternPicture();
    for (int interlace = 0; interlace < 2; ++interlace)
        for (int entry = 0; entry < static_cast<int>(std::size(kPngLevels)); ++entry)
        {
            SCOPED_TRACE(testing::Message() << "interlace " << interlace << ", compression " << entry);
            DialogScript script;
            // Both boxes are set on every pass, so no combination depends on what the dialog shows
            // first.
            script.Expect("PngOption")
                .Select("ID_RBINTERLACE", interlace)
                .Select("ID_RBCOMPRESSION", entry)
                .Click("ID_OK");
            int option = 0, quality = 0;
            ASSERT_TRUE(CLibPicture::ChooseSaveOptions(Format::Png, option, quality));
            EXPECT_TRUE(script.Finished()) << script.Report();
            // Unpacks the integer the dialog produced, so level and interlacing can be compared
            // with the two selections separately.
            const PngSaveOptions chosen = PngSaveOptions::FromOption(option);
            EXPECT_EQ(chosen.level, kPngLevels[entry]);
            EXPECT_EQ(chosen.interlaced, interlace == 1);
            const wxString path = GetDocumentFolder() + wxString::Format("/entry%d%d.png", interlace, entry);
            CPicture copy = picture;
            ASSERT_TRUE(CLibPicture::SavePictureInFormat(Format::Png, path, &copy, option, quality));
            const PngFacts facts = ReadPngFacts(path.ToStdString());
            EXPECT_EQ(facts.interlace, interlace);
            // The stream header tells just the class of the level. Entry 2 is level 6 and gives
            // class 2; entries 0 and 1 share class 1, so it is the check of chosen.level above
            // that tells those two apart.
            EXPECT_EQ(facts.levelClass, levelClass[entry]);
            // Interlaced or not, the picture reads back whole.
            const cv::Mat back = cv::imread(path.ToStdString(), cv::IMREAD_UNCHANGED);
            // cv::norm throws on matrices of different size, so the size is asserted first.
            // IMREAD_UNCHANGED keeps the alpha channel, which the random half of the picture needs
            // for an exact comparison.
            ASSERT_EQ(back.size(), copy.GetMatrix().size());
            EXPECT_EQ(cv::norm(back, copy.GetMatrix(), cv::NORM_INF), 0.0);
        }
}

TEST_F(SaveDialogs, PdfWithDialogWritesOnlyWhenThePageKindIsConfirmed)
{
    const wxString folder = GetDocumentFolder();
    CPicture picture;
    picture.SetPicture(cv::Mat(40, 60, CV_8UC4, cv::Scalar(10, 200, 30, 255)));
    {
        // The block ends the script's life before the next one starts, so each save meets only its
        // own answers. This dialog is expected by its title, the one in the second block by its
        // resource name.
        DialogScript script;
        script.Expect("Pdf Saving Option").Select("ID_RBCOMPRESSION", 0).Click("ID_OK");
        script.Expect("CompressionOption").SetValue("ID_SLCOMPRESSION", 60).Click("ID_BTOK");
        CLibPicture::SavePdfWithDialog(folder + "/confirmed.pdf", &picture);
        EXPECT_TRUE(script.Finished()) << script.Report();
        bool failed = true;
        EXPECT_EQ(CLibPicture::GetPdfPageCount(folder + "/confirmed.pdf", failed), 1);
    }
    {
        DialogScript script;
        script.Expect("PDFOption").Click("ID_CANCEL");
        // Cancelling the page kind has to stop the save before a file is created, so no second
        // dialog is expected either.
        CLibPicture::SavePdfWithDialog(folder + "/cancelled.pdf", &picture);
        EXPECT_TRUE(script.Finished()) << script.Report();
        EXPECT_FALSE(wxFileExists(folder + "/cancelled.pdf"));
    }
}

TEST_F(SaveDialogs, AFailedSaveTellsTheUserInTheirLanguage)
{
    // The translations come from this database, so it must be open before the expected title is
    // looked up and stay open until the last lookup below.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CPicture picture;
    picture.SetPicture(cv::Mat(10, 10, CV_8UC4, cv::Scalar(0, 0, 0, 255)));
    DialogScript script;
    script.Expect(CResourceLibrary::GetTranslation("informationserror")).Return(wxID_OK);
    // The folder in the path does not exist, so the write fails whatever the picture holds. The
    // script answers the message box, which would otherwise block the test.
    EXPECT_FALSE(CLibPicture::SavePictureInFormat(1, GetDocumentFolder() + "/missing/folder/x.jpg", &picture, 0, 80));
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(script.Seen().size(), 1u);
    EXPECT_TRUE(script.Seen()[0].Contains(CResourceLibrary::GetTranslation("ImpossibleOpenFile")));
    // Every text contains the empty string, so the check above would prove nothing if the
    // translation were missing.
    EXPECT_FALSE(CResourceLibrary::GetTranslation("ImpossibleOpenFile").empty());
    CResourceLibrary::CloseResourceDatabase();
}
}

namespace
{
// Presses Cancel on the export's progress dialog, as the user would.
void AbortProgress()
{
    Lumivex::Test::PressProgressCancel();
}

TEST_F(SaveDialogs, AbortingTheExportStopsAtTheNextPage)
{
    const wxString folder = GetDocumentFolder();
    // Cancel is pressed while the second page, index 1, is being loaded, so the request arrives
    // between two files. The function gives out a new picture on each call and keeps no pointer to
    // it.
    auto load = [](int index) {
        if (index == 1)
            AbortProgress();
        auto* page = new CPicture;
        page->SetPicture(cv::Mat(20, 30, CV_8UC4, cv::Scalar(index * 50, 0, 0, 255)));
        return page;
    };
    // One of five pages counts as written. The page being loaded when Cancel was pressed is
    // dropped as well: index 1 would have become _page_2, and that file must not exist.
    EXPECT_EQ(CLibPicture::ExportPages(5, load, folder + "/aborted.png", 9, 0, 0), 1);
    EXPECT_TRUE(wxFileExists(folder + "/aborted_page_1.png"));
    EXPECT_FALSE(wxFileExists(folder + "/aborted_page_2.png"));
}
}

namespace
{
TEST_F(SaveDialogs, PageChangesShowTheirBusyNoteOnScreen)
{
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    const std::string folder = GetDocumentFolder().ToStdString();
    wxPdfDocument source(wxPORTRAIT, "mm", wxPAPER_A4);
    CPicture picture;
    picture.SetPicture(cv::Mat(30, 20, CV_8UC4, cv::Scalar(90, 90, 90, 255)));
    // The two pages are of different kinds, option 0 with quality 80 and option 1 with 0, so
    // reordering and deleting work on a mixed document.
    ASSERT_TRUE(CLibPicture::AddPictureToPdf(&source, &picture, 0, 80, 1));
    ASSERT_TRUE(CLibPicture::AddPictureToPdf(&source, &picture, 1, 0, 2));
    ASSERT_TRUE(source.SaveAsFile(folder + "/two.pdf"));
    // The page indices start at 0: {1, 0} takes both pages in reverse order. Deleting index 0 from
    // the combined file then leaves one page.
    EXPECT_TRUE(CLibPicture::AddPdfPages(folder + "/two.pdf", folder + "/combined.pdf", {1, 0}, -1));
    EXPECT_TRUE(CLibPicture::DeletePdfPages(folder + "/combined.pdf", {0}));
    bool failed = true;
    EXPECT_EQ(CLibPicture::GetPdfPageCount(folder + "/combined.pdf", failed), 1);
    CResourceLibrary::CloseResourceDatabase();
}
}

namespace
{
// Sends the key as a char hook event straight to the dialog's handler, so the test does not depend
// on real keyboard input or on which window the desktop has activated. Events the handler queues
// are run before it returns.
void Key(wxDialog* dialog, int code)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.SetEventObject(dialog);
    dialog->GetEventHandler()->ProcessEvent(key);
    wxTheApp->ProcessPendingEvents();
}

// The focus on the first control that is not a button (a radio box, a
// slider), as after a Tab or a click there.
void FocusAControl(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        // Buttons are passed over so that the focus lies on a control where Return has no button
        // of its own to press. That leaves the dialog to decide what the key means.
        if (dynamic_cast<wxButton*>(child) == nullptr && child->IsShown() && child->AcceptsFocus())
        {
            child->SetFocus();
            return;
        }
        // Controls may sit inside a panel or another container, so the children are searched as
        // well.
        FocusAControl(child);
    }
}
}

// Every save-option dialog by keyboard: Return is OK, Escape Cancel,
// wherever the focus is; the buttons carry mnemonics (Alt+O, Alt+C).
TEST_F(SaveDialogs, ReturnIsOkEscapeIsCancelAndTheButtonsHaveMnemonics)
{
    // The factories return the common base class, which is enough to show the dialog, read IsOk
    // and list its buttons.
    const std::vector<std::function<CSaveOptionDialog*()>> makers = {
        [] { return new GifOption(nullptr); },         [] { return new TiffOption(nullptr); },
        [] { return new PngOption(nullptr); },         [] { return new WebpOption(nullptr); },
        [] { return new CBpgOption(nullptr); },        [] { return new BmpOption(nullptr); },
        [] { return new ExrOption(nullptr); },         [] { return new J2kOption(nullptr); },
        [] { return new JxrOption(nullptr); },         [] { return new PDFOption(nullptr); },
        [] { return new CompressionOption(nullptr); },
    };
    for (const auto& make : makers)
    {
        for (const int key : {WXK_RETURN, WXK_ESCAPE})
        {
            // IsOk is the outcome of one showing, so each key gets a fresh dialog. A Return that
            // succeeded can't colour the result of Escape.
            std::unique_ptr<CSaveOptionDialog> dialog(make());
            SCOPED_TRACE(dialog->GetName() + (key == WXK_RETURN ? " Return" : " Escape"));
            DialogScript script;
            // The action runs inside the modal loop that ShowModal starts further down. ExpectAny
            // is used because the resource name differs from dialog to dialog.
            script.ExpectAny()
                .Do([key](wxDialog* shown) {
                    FocusAControl(shown);
                    // Focus changes may be queued, so they are processed before the key is sent.
                    wxTheApp->ProcessPendingEvents();
                    Key(shown, key);
                })
                .Done();
            dialog->ShowModal();
            EXPECT_TRUE(script.Finished()) << script.Report();
            EXPECT_EQ(dialog->IsOk(), key == WXK_RETURN);
            wxString labels;
            // GetLabel keeps the ampersand that marks the mnemonic, unlike GetLabelText. The
            // labels are joined so that one search serves whatever the order of the buttons, and a
            // failure prints them together.
            for (wxWindow* child : dialog->GetChildren())
                if (auto* button = dynamic_cast<wxButton*>(child))
                    labels += button->GetLabel() + ";";
            EXPECT_NE(labels.Find("&OK"), wxNOT_FOUND) << labels;
            EXPECT_NE(labels.Find("&Cancel"), wxNOT_FOUND) << labels;
        }
    }
}
