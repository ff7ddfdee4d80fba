// Files as other common tools write them: a CMYK JPEG and an animated WebP
// from ImageMagick, a BMP with a version 5 info header (ImageMagick's
// default), and PDFs that qpdf encrypted with an owner password only.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libPicture/LibPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libPicture/tests/PictureFixtures.h"
#include "libUtility/Picture.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Googletest builds a new fixture object for each test, so every test works in its own folder and
// can reuse names such as marked.png without meeting another test's files.
class OtherToolsFilesTest : public testing::Test
{
protected:
    fixtures::TempDir folder;

    // The command-line tools take the path as a UTF-8 string and the library takes a wxString.
    // Converting explicitly from UTF-8 makes both name the same file whatever the locale is.
    wxString Name(const std::string& file) const { return wxString::FromUTF8(folder.file(file).c_str()); }

    // Writes the marked picture as PNG, the lossless start of every conversion below, and returns
    // its full path for the tools. A failed write is recorded with EXPECT, since the ASSERT macros
    // cannot be used in a function that returns a value.
    std::string WriteMarkedPng(const std::string& name, int width, int height) const
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(cv::imwrite(path, picturefixtures::MakeMarked(width, height)));
        return path;
    }
};

// Brings a picture to three channels so that two of them can be compared channel by channel. A
// picture that already has three is returned as it is and shares its pixels with the argument. A
// picture with neither three nor four channels is taken for grey, so it must have exactly one.
cv::Mat Bgr(const cv::Mat& picture)
{
    if (picture.channels() == 3)
        return picture;
    cv::Mat bgr;
    cv::cvtColor(picture, bgr, picture.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
    return bgr;
}

// Returns what ImageMagick says about a file in the given format. The exit status is not looked
// at: the callers compare the text with an exact expected string, so a failed run shows up there.
std::string Identify(const std::string& format, const std::string& path)
{
    std::string out;
    PdfTestTools::Run({"identify", "-format", format, path}, &out);
    return out;
}
}

TEST_F(OtherToolsFilesTest, CmykJpegLoadsUprightWithItsColours)
{
    const std::string png = WriteMarkedPng("marked.png", 120, 80);
    const std::string cmyk = folder.file("cmyk.jpg");
    ASSERT_EQ(fixtures::Run({"convert", png, "-colorspace", "CMYK", "-quality", "95", cmyk}), 0);
    // Confirms that the input really is CMYK. If the conversion had quietly written an RGB JPEG,
    // everything after this would pass without testing the CMYK path.
    ASSERT_EQ(Identify("%[colorspace]", cmyk), "CMYK");
    const cv::Mat expected = Bgr(picturefixtures::MakeMarked(120, 80));

    CLibPicture library;
    CPicture picture;
    ASSERT_TRUE(library.ReadPicture(Name("cmyk.jpg"), false, 0, &picture));
    const cv::Mat loaded = picture.GetMatrix();
    // cv::Size takes the width first, while the cv::Mat constructor takes rows first, so 120 x 80
    // here is a matrix of 80 rows.
    ASSERT_EQ(loaded.size(), cv::Size(120, 80));
    std::string why;
    EXPECT_TRUE(picturefixtures::LooksUpright(loaded, why)) << why;
    // The allowance of 8 grey levels on average leaves room for JPEG loss and for the trip from
    // RGB to CMYK and back.
    EXPECT_LT(fixtures::MeanDifference(Bgr(loaded), expected), 8.0);

    // The thumbnail and the plain RGB decode take the same path.
    std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(Name("cmyk.jpg"), false));
    ASSERT_TRUE(thumbnail && thumbnail->IsOk());
    // 120 / 80 is 1.5, and the cast keeps this from being an integer division, which would give 1.
    // The tolerance covers sides rounded to whole pixels: 100 x 67 gives 1.493.
    EXPECT_NEAR(static_cast<double>(thumbnail->GetWidth()) / thumbnail->GetHeight(), 1.5, 0.02);
    EXPECT_TRUE(picturefixtures::LooksUpright(thumbnail->GetMatrix(), why)) << why;
    const wxImage rgb = CLibPicture::LoadwxImageJpeg(Name("cmyk.jpg"));
    ASSERT_TRUE(rgb.IsOk());
    EXPECT_LT(fixtures::MeanDifference(Bgr(CLibPicture::ConvertWxImageToMat(rgb)), expected), 8.0);
}

TEST_F(OtherToolsFilesTest, AnimatedWebpLoadsItsFirstFrame)
{
    // Two frames told apart by their grey: the marked picture, then black.
    const std::string first = WriteMarkedPng("first.png", 60, 40);
    const std::string second = folder.file("second.png");
    ASSERT_TRUE(cv::imwrite(second, cv::Mat(40, 60, CV_8UC3, cv::Scalar(0, 0, 0))));
    const std::string anim = folder.file("anim.webp");
    // The order of the two inputs is the order of the frames. Lossless coding keeps the first
    // frame's pixels, which is why the comparison below can be much tighter than the one for JPEG.
    ASSERT_EQ(fixtures::Run({"convert", "-delay", "20", first, second, "-define", "webp:lossless=true", anim}), 0);
    // ImageMagick prints the format once per frame and %n is the number of frames, so two frames
    // give "2 2 ". A single merged frame would give "1 ".
    ASSERT_EQ(Identify("%n ", anim), "2 2 ");

    CLibPicture library;
    CPicture picture;
    ASSERT_TRUE(library.ReadPicture(Name("anim.webp"), false, 0, &picture));
    ASSERT_EQ(picture.GetMatrix().size(), cv::Size(60, 40));
    // A decoder that returned the last frame would give black here, and the size check above could
    // not tell, because both frames are 60 x 40.
    EXPECT_LT(fixtures::MeanDifference(Bgr(picture.GetMatrix()), Bgr(picturefixtures::MakeMarked(60, 40))), 2.0);

    // LoadPicture shows the frame, not the placeholder.
    std::unique_ptr<CPicture> shown(library.LoadNewPicture(Name("anim.webp"), false, 0));
    EXPECT_EQ(shown->GetMatrix().size(), cv::Size(60, 40));
}

TEST_F(OtherToolsFilesTest, BmpOfEveryInfoHeaderGivesItsDimensions)
{
    const std::string png = WriteMarkedPng("marked.png", 120, 80);
    // One BMP flavour: the file to write, the ImageMagick format that selects the header version,
    // and the size in bytes that the header must then state about itself.
    struct Case
    {
        const char* name;
        const char* format;
        int headerSize;
    };
    // ImageMagick's default is version 5; BMP3 and BMP2 write the older ones.
    const Case cases[] = {{"v5.bmp", "BMP", 124}, {"v3.bmp", "BMP3", 40}, {"v2.bmp", "BMP2", 12}};
    CLibPicture library;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        // The prefix, as in "BMP3:path", chooses the format; the extension alone would give the
        // default header for all three files.
        ASSERT_EQ(fixtures::Run({"convert", png, std::string(c.format) + ":" + path}), 0);
        const std::vector<unsigned char> bytes = fixtures::ReadAll(path);
        ASSERT_GT(bytes.size(), 18u);
        // A BMP starts with a 14-byte file header, and the info header follows with its own size
        // in four little-endian bytes. The sizes 124, 40 and 12 all fit into the lowest of them,
        // so one byte identifies the header. The length check before keeps this read inside the
        // data.
        ASSERT_EQ(bytes[14], c.headerSize);
        int width = 0;
        int height = 0;
        int extra = 0;
        library.GetPictureDimensions(Name(c.name), width, height, extra);
        EXPECT_EQ(width, 120);
        EXPECT_EQ(height, 80);
        CPicture picture;
        ASSERT_TRUE(library.ReadPicture(Name(c.name), false, 0, &picture));
        EXPECT_EQ(picture.GetMatrix().size(), cv::Size(120, 80));
    }
    // Not a BMP behind the extension: no size, no crash.
    fixtures::WriteAll(folder.file("fake.bmp"), {'B', 'M', 0, 0});
    // Starting from -1 shows that the call itself sets both values to 0 for an unreadable file;
    // with 0 as the start, a call that wrote nothing would pass as well.
    int width = -1;
    int height = -1;
    int extra = 0;
    library.GetPictureDimensions(Name("fake.bmp"), width, height, extra);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

namespace
{
// qpdf's own report of a file's encryption: passwords' revision, key
// length and every permission.
std::string Encryption(const std::string& path)
{
    std::string out;
    // The whole report is returned, so comparing two of them as text covers everything qpdf prints
    // about the encryption. The exit status must be 0 for plain documents too, as the last check
    // of the test below relies on that.
    EXPECT_EQ(PdfTestTools::Run({"qpdf", "--show-encryption", path}, &out), 0);
    return out;
}
}

TEST_F(OtherToolsFilesTest, PageOperationsKeepOwnerPasswordEncryption)
{
    // The encryption part holds qpdf's arguments from the first option to the closing "--", ready
    // to be placed between the program name and the two files.
    struct Case
    {
        const char* name;
        std::vector<std::string> encryption;
    };
    const Case cases[] = {
        {"aes256", {"--encrypt", "", "owner-secret", "256", "--print=none", "--modify=none", "--extract=n", "--"}},
        {"rc4-128",
         {"--allow-weak-crypto", "--encrypt", "", "owner-secret", "128", "--use-aes=n", "--print=low",
          "--modify=annotate", "--"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string plain = folder.file(std::string(c.name) + "-plain.pdf");
        const std::string locked = folder.file(std::string(c.name) + ".pdf");
        // Four pages, 200, 201, 202 and 203 points wide. The width identifies a page, so each
        // result below can be read as a list of widths.
        PdfTestTools::MakeNumberedPdf(plain, 4, 200);
        std::vector<std::string> command = {"qpdf"};
        command.insert(command.end(), c.encryption.begin(), c.encryption.end());
        command.push_back(plain);
        command.push_back(locked);
        ASSERT_EQ(PdfTestTools::Run(command), 0);
        const std::string before = Encryption(locked);
        // Makes sure the starting document is encrypted. Otherwise the report would say the same
        // of an unencrypted result, and every comparison with it would hold for the wrong reason.
        ASSERT_NE(before.find("R = "), std::string::npos) << before;

        // Deleting pages 1 and 3.
        const std::string deleted = folder.file(std::string(c.name) + "-delete.pdf");
        // Works on a copy, because the locked document is the input of the later steps as well.
        PdfTestTools::WriteBytes(deleted, PdfTestTools::ReadBytes(locked));
        // Page numbers count from 0, so 1 and 3 are the pages 201 and 203 points wide, and 200 and
        // 202 remain.
        ASSERT_TRUE(CLibPicture::DeletePdfPages(wxString::FromUTF8(deleted.c_str()), {1, 3}));
        EXPECT_EQ(Encryption(deleted), before);
        EXPECT_EQ(PdfTestTools::PageWidths(deleted), (std::vector<int>{200, 202}));
        EXPECT_TRUE(PdfTestTools::QpdfCheckPasses(deleted));

        // Adding the pages of a plain document into the protected one.
        const std::string added = folder.file(std::string(c.name) + "-add.pdf");
        const std::string source = folder.file(std::string(c.name) + "-source.pdf");
        PdfTestTools::WriteBytes(added, PdfTestTools::ReadBytes(locked));
        PdfTestTools::MakeNumberedPdf(source, 2, 500);
        ASSERT_TRUE(
            CLibPicture::AddPdfPages(wxString::FromUTF8(source.c_str()), wxString::FromUTF8(added.c_str()), {0, 1}, 0));
        // The result takes the encryption of the document that is changed, not of the plain one
        // the pages come from.
        EXPECT_EQ(Encryption(added), before);
        EXPECT_EQ(PdfTestTools::PageWidths(added), (std::vector<int>{200, 500, 501, 201, 202, 203}));
        EXPECT_TRUE(PdfTestTools::QpdfCheckPasses(added));

        // Opened as a document of its own (its pages into a new file, as
        // the program makes its working copy), it stays protected.
        const std::string opened = folder.file(std::string(c.name) + "-opened.pdf");
        // The target does not exist yet, so there is no encryption of its own to keep. It has to
        // come from the source here, the opposite direction to the step before.
        ASSERT_TRUE(CLibPicture::AddPdfPages(wxString::FromUTF8(locked.c_str()), wxString::FromUTF8(opened.c_str()),
                                             {0, 1, 2, 3}, -1));
        EXPECT_EQ(Encryption(opened), before);
        EXPECT_EQ(PdfTestTools::PageWidths(opened), (std::vector<int>{200, 201, 202, 203}));

        // Pages taken out of it stay as protected as their document.
        const wxString extracted = CLibPicture::ExtractPdfPages(wxString::FromUTF8(locked.c_str()), {2});
        ASSERT_FALSE(extracted.empty());
        EXPECT_EQ(Encryption(std::string(extracted.utf8_str())), before);
        EXPECT_EQ(PdfTestTools::PageWidths(std::string(extracted.utf8_str())), (std::vector<int>{202}));
    }

    // A plain document stays plain.
    const std::string plain = folder.file("plain.pdf");
    PdfTestTools::MakeNumberedPdf(plain, 3, 100);
    ASSERT_TRUE(CLibPicture::DeletePdfPages(wxString::FromUTF8(plain.c_str()), {0}));
    // The same report is used the other way round: a change must not add encryption to a document
    // that had none.
    EXPECT_NE(Encryption(plain).find("File is not encrypted"), std::string::npos);
}
