// Rasterising SVG files at a requested size: fitted, centred, transparent
// around, in true colours. Fixtures are written by the test.
#include <fstream>
#include <gtest/gtest.h>
#include <wx/filename.h>
#include "resources/ResourceLibrary.h"

namespace
{
    struct CBox
    {
        int left, top, width, height;
    };

    // Bounding box of the pixels with alpha above half.
    CBox OpaqueBox(const wxImage& image)
    {
        int minX = image.GetWidth(), minY = image.GetHeight(), maxX = -1, maxY = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) > 127)
                {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        return maxX < 0 ? CBox{0, 0, 0, 0} : CBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
    }

    bool RowsTransparent(const wxImage& image, int from, int to)
    {
        for (int y = from; y <= to; ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetAlpha(x, y) != 0)
                    return false;
        return true;
    }

    class SvgRasterTest : public ::testing::Test
    {
    protected:
        wxString Write(const wxString& name, const std::string& text)
        {
            const wxString path = wxFileName::GetTempDir() + "/" + wxString::Format("lumivex-svg-%d-", getpid()) + name;
            std::ofstream(path.ToStdString(wxConvUTF8)) << text;
            files.push_back(path);
            return path;
        }
        void TearDown() override
        {
            for (const wxString& file : files)
                wxRemoveFile(file);
        }
        // A document of w x h filled with one colour.
        wxString Rect(const wxString& name, int w, int h, const char* colour)
        {
            return Write(name, wxString::Format("<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='0 0 %d %d'>"
                                                "<rect width='%d' height='%d' fill='%s'/></svg>", w, h, w, h, w, h, colour)
                                   .ToStdString());
        }
        std::vector<wxString> files;
    };
}

TEST_F(SvgRasterTest, SquareFillsTheWholeImage)
{
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("square.svg", 10, 10, "#000000"), 32, 32);
    ASSERT_TRUE(image.IsOk());
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetHeight(), 32);
    const CBox box = OpaqueBox(image);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.width, 32);
    EXPECT_EQ(box.height, 32);
}

TEST_F(SvgRasterTest, WideDocumentIsFittedAndCentred)
{
    // 100 x 50 asked at 32 x 32: drawn 32 x 16, pasted at (0, 8).
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("wide.svg", 100, 50, "#000000"), 32, 32);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 32);
    EXPECT_EQ(image.GetHeight(), 32);
    const CBox box = OpaqueBox(image);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.width, 32);
    EXPECT_EQ(box.height, 16);
    EXPECT_TRUE(RowsTransparent(image, 0, 7));
    EXPECT_TRUE(RowsTransparent(image, 24, 31));
}

TEST_F(SvgRasterTest, SquareInWideRequestIsCentredHorizontally)
{
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("square2.svg", 16, 16, "#000000"), 40, 24);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 24);
    const CBox box = OpaqueBox(image);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.width, 24);
    EXPECT_EQ(box.height, 24);
}

TEST_F(SvgRasterTest, TallDocumentKeepsItsAspect)
{
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("tall.svg", 20, 60, "#000000"), 30, 30);
    ASSERT_TRUE(image.IsOk());
    const CBox box = OpaqueBox(image);
    EXPECT_EQ(box.width, 10);
    EXPECT_EQ(box.height, 30);
    EXPECT_EQ(box.left, 10);
}

TEST_F(SvgRasterTest, DimensionTruncatedToZeroKeepsTheDocumentsOwn)
{
    // 1000 x 10 asked at 32 x 32: the height computes to 0, so the raster
    // keeps the document's own 10 rows, centred at rows 11 to 20; the
    // drawing itself is scaled to fit that band.
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("line.svg", 1000, 10, "#000000"), 32, 32);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetHeight(), 32);
    EXPECT_TRUE(RowsTransparent(image, 0, 10));
    EXPECT_TRUE(RowsTransparent(image, 21, 31));
    EXPECT_FALSE(RowsTransparent(image, 11, 20));
}

TEST_F(SvgRasterTest, ColoursAreTrue)
{
    struct Case
    {
        const char* fill;
        unsigned char r, g, b;
    };
    for (const Case& c : {Case{"#ff0000", 255, 0, 0}, Case{"#0000ff", 0, 0, 255}, Case{"#20a060", 0x20, 0xa0, 0x60}})
    {
        const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect(wxString("colour") + c.fill + ".svg", 8, 8, c.fill), 16, 16);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetRed(8, 8), c.r) << c.fill;
        EXPECT_EQ(image.GetGreen(8, 8), c.g) << c.fill;
        EXPECT_EQ(image.GetBlue(8, 8), c.b) << c.fill;
        EXPECT_EQ(image.GetAlpha(8, 8), 255) << c.fill;
    }
    // Half-transparent black stays pure black, so recolouring finds it.
    const wxImage faint = CResourceLibrary::RasterizeSvgFile(
        Write("faint.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' fill='#000' fill-opacity='0.5'/></svg>"),
        4, 4);
    ASSERT_TRUE(faint.IsOk());
    EXPECT_NEAR(faint.GetAlpha(1, 1), 128, 1);
    EXPECT_EQ(faint.GetRed(1, 1) + faint.GetGreen(1, 1) + faint.GetBlue(1, 1), 0);
}

TEST_F(SvgRasterTest, UnreadableFilesGiveAnInvalidImage)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(Write("broken.svg", "<svg><rect"), 16, 16).IsOk());
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(wxFileName::GetTempDir() + "/lumivex-no-such.svg", 16, 16).IsOk());
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(wxFileName::GetTempDir(), 16, 16).IsOk());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not open SVG image.\nCould not init rasterizer.\n"), std::string::npos);
}
