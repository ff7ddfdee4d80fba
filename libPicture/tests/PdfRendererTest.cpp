// PDF pages rendered through poppler-cpp: the document object, the page
// renderer of the loaders and the wxImage handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <poppler/cpp/poppler-image.h>
#include <wx/filefn.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include "libPicture/PdfRenderer.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/PdfTestTools.h"
#include "platform/pdfwriter/PdfDocument.h"

namespace
{
// Scratch folder shared by the whole suite. It is null outside SetUpTestSuite and
// TearDownTestSuite, so MakeMarkedPdf works only within tests of the PdfRendererTest fixture. The
// tests share the folder and therefore use different file names.
std::unique_ptr<fixtures::TempDir> folder;

class PdfRendererTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { folder = std::make_unique<fixtures::TempDir>(); }
    static void TearDownTestSuite() { folder.reset(); }
};

// An A4 portrait page with a red square (40 mm) in its top-left corner.
std::string MakeMarkedPdf(const std::string& name)
{
    // The picture lies beside the PDF under its full name plus .jpg, so "a4.pdf" gives
    // "a4.pdf.jpg". OpenCV orders channels blue, green, red, which makes Scalar(0, 0, 255) red.
    const std::string picture = folder->file(name + ".jpg");
    cv::imwrite(picture, cv::Mat(100, 100, CV_8UC3, cv::Scalar(0, 0, 255)));
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage();
    document.Image(picture, 0, 0, 40, 40, "image/jpeg");
    const std::string path = folder->file(name);
    document.SaveAsFile(path);
    return path;
}

// Compares with margins instead of exact values, because the square has been through lossy JPEG
// compression before it is rendered.
bool IsRed(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60;
}

bool IsWhite(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
}
}

TEST_F(PdfRendererTest, A4PageAt300Dpi)
{
    CPdfRenderer renderer(MakeMarkedPdf("a4.pdf"));
    ASSERT_TRUE(renderer.IsOk());
    const wxImage page = renderer.GetPicture(0);
    ASSERT_TRUE(page.IsOk());
    // A4 is 210 x 297 mm: 210 / 25.4 * 300 = 2480.3 and 297 / 25.4 * 300 = 3507.9. The tolerance
    // of one pixel admits rounding either way.
    EXPECT_NEAR(page.GetWidth(), 2480, 1);
    EXPECT_NEAR(page.GetHeight(), 3508, 1);
    EXPECT_EQ(page.GetOptionInt(wxIMAGE_OPTION_RESOLUTION), 300);
    EXPECT_EQ(page.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONX), 300);
    EXPECT_EQ(page.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONY), 300);
    // Unit 1 is wxIMAGE_RESOLUTION_INCHES, so the 300 above means dots per inch.
    EXPECT_EQ(page.GetOptionInt(wxIMAGE_OPTION_RESOLUTIONUNIT), 1);
    // 40 mm at 300 dpi is 472 pixels, at the top left: the page is upright.
    EXPECT_TRUE(IsRed(page, 20, 20));
    // 450 and 500 bracket the square's edge at 472, so a picture drawn at the wrong scale fails
    // one of the two checks.
    EXPECT_TRUE(IsRed(page, 450, 450));
    EXPECT_TRUE(IsWhite(page, 500, 500));
    EXPECT_TRUE(IsWhite(page, 2400, 3400));
}

TEST_F(PdfRendererTest, PageOutOfRangeThenAValidPage)
{
    const std::string path = folder->file("three.pdf");
    // The pages are 144, 145 and 146 points wide and 300 high. At 300 dpi a point is 300 / 72
    // pixels, so page 0 is 600 x 1250 and page 2 is 608 wide (608.3 rounded).
    PdfTestTools::MakeNumberedPdf(path, 3, 144);
    CPdfRenderer renderer(path);
    EXPECT_FALSE(renderer.GetPicture(5).IsOk());
    // IsOk follows the latest GetPicture: a refused page index clears it, and the next page that
    // renders sets it again.
    EXPECT_FALSE(renderer.IsOk());
    const wxImage first = renderer.GetPicture(0);
    EXPECT_TRUE(renderer.IsOk());
    EXPECT_EQ(first.GetWidth(), 600);
    EXPECT_EQ(first.GetHeight(), 1250);
    EXPECT_EQ(renderer.GetPicture(2).GetWidth(), 608);
    EXPECT_FALSE(renderer.GetPicture(-1).IsOk());
}

TEST_F(PdfRendererTest, DocumentObject)
{
    const std::string path = folder->file("two.pdf");
    PdfTestTools::MakeNumberedPdf(path, 2, 72);
    wxPoppler poppler;
    // Without an open file there are no pages, and both selecting and rendering must be refused.
    EXPECT_EQ(poppler.GetPageCount(), 0);
    EXPECT_FALSE(poppler.SelectPage(0));
    EXPECT_FALSE(poppler.RenderPage());
    ASSERT_TRUE(poppler.OpenFile(path));
    EXPECT_EQ(poppler.GetPageCount(), 2);
    // The call returns 300 although 72 was passed, yet 72 takes effect: at 72 dpi one point is one
    // pixel, hence the 73 x 300 image below.
    EXPECT_EQ(poppler.SetDpi(72), 300);
    ASSERT_TRUE(poppler.SelectPage(1));
    EXPECT_FALSE(poppler.SelectPage(2));
    ASSERT_TRUE(poppler.RenderPage());
    // Page 1 is 73 points wide: the previous selection survived the refusal.
    EXPECT_EQ(poppler.GetImage().GetWidth(), 73);
    EXPECT_EQ(poppler.GetImage().GetHeight(), 300);
}

TEST_F(PdfRendererTest, PathOutsideLatin1)
{
    const std::string plain = MakeMarkedPdf("latin.pdf");
    // The name mixes Cyrillic and Japanese, which Latin-1 cannot hold. A path narrowed on its way
    // to poppler would no longer name this file.
    const wxString unusual = wxString::FromUTF8((folder->path() + "/страница ページ.pdf").c_str());
    ASSERT_TRUE(wxCopyFile(wxString::FromUTF8(plain.c_str()), unusual));
    CPdfRenderer renderer(unusual);
    EXPECT_TRUE(renderer.IsOk());
    EXPECT_TRUE(renderer.GetPicture(0).IsOk());
}

TEST_F(PdfRendererTest, DamagedFilesFailCleanly)
{
    // No fixed result is asked of a damaged copy, since poppler can repair some broken files. What
    // must hold is that IsOk and the returned picture agree.
    for (const fixtures::Damaged& copy : fixtures::MakeDamagedCopies(MakeMarkedPdf("damaged.pdf"), folder->path()))
    {
        SCOPED_TRACE(copy.name);
        CPdfRenderer renderer(copy.path);
        const wxImage page = renderer.GetPicture(0);
        EXPECT_EQ(renderer.IsOk(), page.IsOk());
    }
    // A page whose MediaBox asks for a picture no memory holds.
    const std::string huge = folder->file("huge.pdf");
    // 14000000 points at 300 dpi is about 58.3 million pixels by 1250, some 73 billion pixels. The
    // document itself is well formed, so opening succeeds and only rendering turns IsOk to false.
    PdfTestTools::MakeNumberedPdf(huge, 1, 14000000);
    CPdfRenderer hugeRenderer(huge);
    EXPECT_TRUE(hugeRenderer.IsOk());
    EXPECT_FALSE(hugeRenderer.GetPicture(0).IsOk());
    EXPECT_FALSE(hugeRenderer.IsOk());
    CPdfRenderer missing(folder->file("absent.pdf"));
    EXPECT_FALSE(missing.IsOk());
    EXPECT_FALSE(missing.GetPicture(0).IsOk());
}

TEST(PdfRendererFormats, UnconvertibleFormatIsAFailure)
{
    struct Case
    {
        poppler::image::format_enum format;
        bool converts;
    };
    for (const Case& c : {Case{poppler::image::format_argb32, true}, Case{poppler::image::format_rgb24, true},
                          Case{poppler::image::format_bgr24, true}, Case{poppler::image::format_gray8, true},
                          Case{poppler::image::format_mono, false}})
    {
        poppler::image rendered(4, 3, c.format);
        ASSERT_TRUE(rendered.is_valid());
        // Rows may be padded, so the buffer size is bytes_per_row times the 3 rows, not width
        // times pixel size.
        memset(rendered.data(), 0x80, static_cast<size_t>(rendered.bytes_per_row()) * 3);
        wxImage target;
        EXPECT_EQ(wxPoppler::CopyRendered(rendered, target), c.converts) << c.format;
        // The target gets its 4 x 3 size even when the conversion is refused, as for mono. Callers
        // must therefore go by the returned value, not by the image's size.
        EXPECT_EQ(target.GetWidth(), 4);
        EXPECT_EQ(target.GetHeight(), 3);
        EXPECT_EQ(target.HasAlpha(), c.format == poppler::image::format_argb32);
    }
}

TEST_F(PdfRendererTest, HandlerReadsAndWrites)
{
    // Made by name through the class system, as callers that want it do.
    std::unique_ptr<wxObject> made(wxCreateDynamicObject("wxPDFHandler"));
    EXPECT_NE(dynamic_cast<wxPDFHandler*>(made.get()), nullptr);
    wxPDFHandler handler;
    EXPECT_EQ(handler.GetName(), "wxPDFHandler");
    EXPECT_EQ(handler.GetExtension(), "pdf");
    EXPECT_EQ(static_cast<int>(handler.GetType()), 1097);
    EXPECT_EQ(handler.GetMimeType(), "application/pdf");
    {
        wxFileInputStream stream(wxString::FromUTF8(MakeMarkedPdf("stream.pdf").c_str()));
        wxImage image;
        // Index -1 is the wxWidgets convention for the default image, here the only page.
        ASSERT_TRUE(handler.LoadFile(&image, stream, false, -1));
        EXPECT_NEAR(image.GetWidth(), 2480, 1);
        EXPECT_TRUE(IsRed(image, 20, 20));
        // The count is asked on the stream that LoadFile has just read, so it must not depend on
        // the stream standing at its start.
        EXPECT_EQ(handler.GetImageCount(stream), 1);
    }
    {
        const std::string png = folder->file("not.png");
        cv::imwrite(png, cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)));
        wxFileInputStream stream(wxString::FromUTF8(png.c_str()));
        wxImage image;
        EXPECT_FALSE(handler.LoadFile(&image, stream, false, 0));
    }
    // A 300 x 300 picture at 150 dpi is 2 inches wide on a landscape page.
    wxImage picture(300, 300);
    // wxImage takes red, green, blue, so this is blue, the reverse of the OpenCV order used for
    // the JPEG above.
    picture.SetRGB(wxRect(0, 0, 300, 300), 0, 0, 255);
    picture.SetOption(wxIMAGE_OPTION_RESOLUTION, 150);
    picture.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, 1);
    const std::string written = folder->file("written.pdf");
    {
        // The inner block closes the stream, so the file is complete before PageSize and the
        // renderer open it.
        wxFileOutputStream out(wxString::FromUTF8(written.c_str()));
        ASSERT_TRUE(handler.SaveFile(&picture, out, false));
    }
    double width = 0;
    double height = 0;
    PdfTestTools::PageSize(written, 0, width, height);
    EXPECT_GT(width, height);
    CPdfRenderer renderer(written);
    const wxImage page = renderer.GetPicture(0);
    ASSERT_TRUE(page.IsOk());
    // 2 inches at 300 dpi is 600 pixels from the top-left corner: 580 lies inside the picture and
    // 620 outside it.
    EXPECT_GT(page.GetBlue(580, 580), 200);
    EXPECT_LT(page.GetRed(580, 580), 60);
    EXPECT_TRUE(IsWhite(page, 620, 620));
    // With no resolution option the picture has no physical size to place on a page, and SaveFile
    // must return false.
    wxImage noResolution(10, 10);
    wxFileOutputStream out(wxString::FromUTF8(folder->file("refused.pdf").c_str()));
    EXPECT_FALSE(handler.SaveFile(&noResolution, out, false));
}
