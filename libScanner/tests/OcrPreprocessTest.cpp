// The clean-up before recognition: pages of every depth become 1-bit black
// on white, dark pages are inverted first, and failures say why.
#include "libScanner/OcrWnd.h"
#include "libScanner/TesseractFrontEnd.h"
#include "libScanner/tests/OcrTestSupport.h"
#include "tests/guiharness/TestEnvironment.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include <functional>

using Lumivex::Scanner::COcrWnd;
using namespace OcrTest;

namespace
{
// wxWidgets' base, for the paths beside the program.
LUMIVEX_TEST_WX(None, Toolkit);

// Writes the page (BGRA) at path in some form; false when it could not.
using Writer = std::function<bool(const cv::Mat& page, const std::string& path)>;

// The page goes through an 8-bit grey image first. Depth 1 is tested before colourMap, so a 1-bit
// request ignores that flag; other depths give 8 bits, with a colour map or plain. The result is
// true when leptonica wrote the PNG.
bool WriteWithLeptonica(const cv::Mat& page, const std::string& path, int depth, bool colourMap)
{
    cv::Mat grey;
    cv::cvtColor(page, grey, cv::COLOR_BGRA2GRAY);
    Pix* pix = pixCreate(grey.cols, grey.rows, 8);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            pixSetPixel(pix, x, y, grey.at<uchar>(y, x));
    // Each branch below leaves out with a reference of its own, since pixClone raises the count of
    // the same image. That is why both pointers are destroyed at the end.
    Pix* out = nullptr;
    // Leptonica sets a bit to 1, which is black, for grey values below 128: text at 0 becomes 1
    // and paper at 255 becomes 0.
    if (depth == 1)
        out = pixThresholdToBinary(pix, 128);
    else if (colourMap)
        out = pixConvertGrayToColormap(pix);
    else
        out = pixClone(pix);
    // pixWrite returns 0 on success, so the comparison turns it into true.
    const bool written = out != nullptr && pixWrite(path.c_str(), out, IFF_PNG) == 0;
    pixDestroy(&out);
    pixDestroy(&pix);
    return written;
}

// One page form: inverted decides how the page is drawn, write how it is stored. The name becomes
// part of the test's name, so it has to be unique and made of letters, digits or underscores.
struct DepthCase
{
    const char* name;
    bool inverted;
    Writer write;
};

class PreprocessImage : public ::testing::TestWithParam<DepthCase>
{
};

// Share of black pixels along the border and in all, of a 1-bit file.
void Shares(const std::string& path, int& depth, float& border, float& all)
{
    Pix* pix = pixRead(path.c_str());
    // A failed ASSERT leaves only this helper, not the calling test. The caller's starting values,
    // depth 0 and both shares 1, then fail its own checks.
    ASSERT_NE(pix, nullptr);
    depth = pixGetDepth(pix);
    const int w = pixGetWidth(pix);
    const int h = pixGetHeight(pix);
    // On a 1-bit image the average along a line is its share of black pixels, from 0 to 1. The
    // four edges count equally, whatever their lengths.
    border = (pixAverageOnLine(pix, 0, 0, w - 1, 0, 1) + pixAverageOnLine(pix, 0, h - 1, w - 1, h - 1, 1) +
              pixAverageOnLine(pix, 0, 0, 0, h - 1, 1) + pixAverageOnLine(pix, w - 1, 0, w - 1, h - 1, 1)) /
             4.0f;
    l_int32 count = 0;
    pixCountPixels(pix, &count, nullptr);
    all = static_cast<float>(count) / (static_cast<float>(w) * h);
    pixDestroy(&pix);
}
}

// Runs one page form through the clean-up, measures the result with Shares and then has Tesseract
// read it, so both the pixels and their legibility are checked.
TEST_P(PreprocessImage, GivesOneBitBlackOnWhiteThatReadsTheLines)
{
    const std::string folder = MakeFolder("preprocess");
    const TextPage page = RenderTextPage(KnownLines(), GetParam().inverted);
    const std::string input = folder + "/page.png";
    ASSERT_TRUE(GetParam().write(page.bgra, input));
    const std::string output = folder + "/clean.bmp";

    wxString error;
    ASSERT_TRUE(COcrWnd::PreprocessImage(wxString::FromUTF8(input), wxString::FromUTF8(output), error)) << error;
    int depth = 0;
    float border = 1.0f;
    float all = 1.0f;
    Shares(output, depth, border, all);
    EXPECT_EQ(depth, 1);
    // A dark page that was not inverted would have a border share near 1. The two limits on the
    // whole page reject an empty result (below 1 %) and one with a dark ground (above 20 %).
    EXPECT_LT(border, 0.01f);
    EXPECT_GT(all, 0.01f);
    EXPECT_LT(all, 0.2f);

    wxString engineError;
    // The first argument stands for the program's name. The third is the output name without
    // extension, to which the txt setting adds ".txt"; that file is read below.
    ASSERT_EQ(Lumivex::Scanner::RunTesseractCommandLine(
                  {"tesseract", output, folder + "/text", "-l", "eng", "--tessdata-dir", TessdataFolder(), "txt"},
                  engineError),
              0)
        << engineError;
    // TextLines drops blank lines and the form feed at a page's end, so just the words and their
    // order have to match.
    EXPECT_EQ(TextLines(PdfTestTools::ReadBytes(folder + "/text.txt")), KnownLines());
}

// The forms cover colour, grey, 16-bit, 1-bit and colour-mapped files, with the dark ground in
// both a colour and a colour-mapped one. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Depths, PreprocessImage,
    ::testing::Values(
        DepthCase{"ColourPng", false, [](const cv::Mat& p, const std::string& f) { return cv::imwrite(f, p); }},
        DepthCase{"WhiteOnBlack", true, [](const cv::Mat& p, const std::string& f) { return cv::imwrite(f, p); }},
        DepthCase{"GreyPng", false,
                  [](const cv::Mat& p, const std::string& f) {
                      cv::Mat grey;
                      cv::cvtColor(p, grey, cv::COLOR_BGRA2GRAY);
                      return cv::imwrite(f, grey);
                  }},
        DepthCase{"SixteenBitGrey", false,
                  [](const cv::Mat& p, const std::string& f) {
                      cv::Mat grey;
                      cv::Mat deep;
                      cv::cvtColor(p, grey, cv::COLOR_BGRA2GRAY);
                      // 257 stretches 8 bits over the full 16-bit range: 255 x 257 = 65535, so
                      // white stays full white and 0 stays 0.
                      grey.convertTo(deep, CV_16U, 257.0);
                      return cv::imwrite(f, deep);
                  }},
        DepthCase{"OneBit", false,
                  [](const cv::Mat& p, const std::string& f) { return WriteWithLeptonica(p, f, 1, false); }},
        DepthCase{"ColourMapped", false,
                  [](const cv::Mat& p, const std::string& f) { return WriteWithLeptonica(p, f, 8, true); }},
        DepthCase{"ColourMappedWhiteOnBlack", true,
                  [](const cv::Mat& p, const std::string& f) { return WriteWithLeptonica(p, f, 8, true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreprocessImageFailures, MissingPageIsTold)
{
    const std::string folder = MakeFolder("preprocess-missing");
    wxString error;
    EXPECT_FALSE(COcrWnd::PreprocessImage(wxString::FromUTF8(folder + "/absent.bmp"),
                                          wxString::FromUTF8(folder + "/out.bmp"), error));
    EXPECT_NE(error.Find("cannot read the page"), wxNOT_FOUND) << error;
    // The failure leaves the folder empty: no output and no partial file.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{});
}

TEST(PreprocessImageFailures, UnwritableOutputIsTold)
{
    const std::string folder = MakeFolder("preprocess-unwritable");
    ASSERT_TRUE(cv::imwrite(folder + "/page.png", RenderTextPage(KnownLines(), false).bgra));
    wxString error;
    // The page itself is readable here, so the failure comes from the output path, whose parent
    // folders do not exist.
    EXPECT_FALSE(COcrWnd::PreprocessImage(wxString::FromUTF8(folder + "/page.png"),
                                          wxString::FromUTF8(folder + "/no/such/folder/out.bmp"), error));
    EXPECT_NE(error.Find("cannot write the cleaned page"), wxNOT_FOUND) << error;
}
