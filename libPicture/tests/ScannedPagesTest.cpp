// Thumbnails of scanned pages from their JPEG at reduced size, against
// poppler's render of the same pages; other pages are left to poppler.
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/image.h>

#include "libPicture/PageThumbnailCache.h"
#include "libPicture/PdfRenderer.h"
#include "libPicture/ScannedPages.h"
#include "libPicture/tests/DocumentFixture.h"
#include "libPicture/tests/PdfTestTools.h"

using Lumivex::Picture::CScannedPages;

namespace
{
std::string Folder()
{
    static const std::string folder = PdfTestTools::MakeFolder("scannedpages");
    return folder;
}

// Root mean square difference of two RGB pictures of one size, 0 to 255,
// after both are blurred by 2 pixels: two resamplers place a scan's thin
// text lines a fraction of a pixel apart, which is no fault; a picture
// turned, flipped, shifted or of other colours is far off still (a flip of
// these pages gives 15).
double Rmse(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return 1e9;
    cv::Mat left;
    cv::Mat right;
    cv::GaussianBlur(cv::Mat(a.GetHeight(), a.GetWidth(), CV_8UC3, a.GetData()), left, cv::Size(0, 0), 2.0);
    cv::GaussianBlur(cv::Mat(b.GetHeight(), b.GetWidth(), CV_8UC3, b.GetData()), right, cv::Size(0, 0), 2.0);
    const double norm = cv::norm(left, right, cv::NORM_L2);
    return norm / std::sqrt(static_cast<double>(left.total() * 3));
}

// The mean of every channel of the picture, 0 to 255.
cv::Scalar Mean(const wxImage& picture)
{
    return cv::mean(cv::Mat(picture.GetHeight(), picture.GetWidth(), CV_8UC3, picture.GetData()));
}

// Poppler's render of the page in the 480 x 270 box, with that size.
wxImage Poppler(const std::string& pdf, int page, int& width, int& height)
{
    wxPoppler document;
    double pointsWide = 0.0;
    double pointsHigh = 0.0;
    if (!document.OpenFile(wxString::FromUTF8(pdf.c_str())) || !document.SelectPage(page) ||
        !document.GetPageSize(pointsWide, pointsHigh))
        return wxImage();
    Lumivex::Picture::FitPageIntoBox(pointsWide, pointsHigh, 480, 270, width, height);
    return document.RenderPageToSize(width, height) ? document.GetImage() : wxImage();
}

struct PageCase
{
    const char* name;
    std::string (*make)();
    int page;
    bool scanned;
};

std::string ScannedDocument()
{
    const std::string path = Folder() + "/scanned.pdf";
    static const bool written = DocumentFixture::WriteScannedPdf(path, 3);
    return written ? path : std::string();
}

// The same pages turned by a quarter and by a half (the page's /Rotate).
std::string TurnedDocument()
{
    const std::string path = Folder() + "/turned.pdf";
    static const bool written =
        !ScannedDocument().empty() &&
        PdfTestTools::Run({"qpdf", ScannedDocument(), "--rotate=+90:1", "--rotate=+180:2", "--", path}) == 0;
    return written ? path : std::string();
}

std::string TextAndPhotoDocument()
{
    const std::string path = Folder() + "/textphoto.pdf";
    static const bool written = DocumentFixture::WriteTextAndPhotoPdf(path, 2);
    return written ? path : std::string();
}

class ScannedPages : public ::testing::TestWithParam<PageCase>
{
};
}

TEST_P(ScannedPages, ReadFromTheJpegOnlyForScansAndCloseToPoppler)
{
    const PageCase& c = GetParam();
    const std::string pdf = c.make();
    ASSERT_FALSE(pdf.empty());
    int width = 0;
    int height = 0;
    const wxImage rendered = Poppler(pdf, c.page, width, height);
    ASSERT_TRUE(rendered.IsOk());
    CScannedPages pages(wxString::FromUTF8(pdf.c_str()));
    wxImage fromJpeg;
    ASSERT_EQ(pages.Thumbnail(c.page, width, height, fromJpeg), c.scanned);
    if (!c.scanned)
        return;
    ASSERT_EQ(fromJpeg.GetWidth(), width);
    ASSERT_EQ(fromJpeg.GetHeight(), height);
    EXPECT_LT(Rmse(fromJpeg, rendered), 8.0);
    const cv::Scalar ours = Mean(fromJpeg);
    const cv::Scalar theirs = Mean(rendered);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(ours[channel], theirs[channel], 2.0) << "channel " << channel;
    // Not a blank picture: the text lines are there.
    const cv::Mat pixels(height, width, CV_8UC3, fromJpeg.GetData());
    double lowest = 0.0;
    cv::minMaxLoc(pixels.reshape(1), &lowest);
    EXPECT_LT(lowest, 120.0);
}

INSTANTIATE_TEST_SUITE_P(Pages, ScannedPages,
                         ::testing::Values(PageCase{"scan", ScannedDocument, 0, true},
                                           PageCase{"another_scan", ScannedDocument, 2, true},
                                           PageCase{"quarter_turned_scan", TurnedDocument, 1, true},
                                           PageCase{"half_turned_scan", TurnedDocument, 2, true},
                                           PageCase{"text_page", TextAndPhotoDocument, 0, false},
                                           // A photo under a margin, with text below it.
                                           PageCase{"photo_and_text_page", TextAndPhotoDocument, 1, false}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// The page list of a scanned document, as the page dialog gets it, is what
// poppler would have drawn, and is kept in a small share of its pixels'
// size (many such pages stay open at once).
TEST(ScannedPageThumbnails, EveryPageOfAScanMatchesPoppler)
{
    const std::string pdf = ScannedDocument();
    ASSERT_FALSE(pdf.empty());
    const Lumivex::Picture::PageThumbnails thumbnails =
        Lumivex::Picture::RenderPdfPageThumbnails(wxString::FromUTF8(pdf.c_str()), 480, 270);
    ASSERT_EQ(thumbnails.pageCount, 3);
    for (int page = 0; page < 3; ++page)
    {
        int width = 0;
        int height = 0;
        const wxImage rendered = Poppler(pdf, page, width, height);
        const Lumivex::Picture::CCompactPicture& kept = thumbnails.pages[static_cast<size_t>(page)];
        EXPECT_LT(Rmse(kept.Unpack(), rendered), 8.0) << "page " << page;
        EXPECT_LT(kept.GetBytes() * 6, static_cast<size_t>(kept.GetWidth()) * kept.GetHeight() * 3)
            << "page " << page << ": " << kept.GetBytes() << " bytes";
    }
}

TEST(ScannedPageThumbnails, AnUnreadableFileHasNoScannedPage)
{
    const std::string path = Folder() + "/not.pdf";
    PdfTestTools::WriteBytes(path, "%PDF-1.4\nnothing here\n");
    CScannedPages pages(wxString::FromUTF8(path.c_str()));
    wxImage picture;
    EXPECT_FALSE(pages.Thumbnail(0, 100, 100, picture));
    EXPECT_FALSE(picture.IsOk());
}
