// Rasterising SVG files at a requested size: fitted, centred, transparent
// around, in true colours. Fixtures are written by the test.
#include <fstream>
#include <gtest/gtest.h>
#include <wx/filename.h>
#include "resources/ResourceLibrary.h"

namespace
{
// A pixel rectangle given by its first column, first row and sizes, so the last covered column is
// left + width - 1. All zeros mean that nothing was drawn.
struct CBox
{
    int left, top, width, height;
};

// Bounding box of the pixels with alpha above half.
CBox OpaqueBox(const wxImage& image)
{
    // The minima start past the last pixel and the maxima at -1, so the first pixel that passes
    // sets all four. If none does, maxX stays -1 and marks the empty case.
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
    // The extremes are inclusive, hence the + 1: rows 8 to 23 give a height of 16.
    return maxX < 0 ? CBox{0, 0, 0, 0} : CBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Rows from and to are both included. Alpha must be exactly 0, which is stricter than the
// threshold in OpaqueBox, so a faint edge pixel fails here even though the box ignores it.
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
    // The process id in the name keeps test programs running at the same time from overwriting
    // each other's fixtures. Within one test, writing a name again replaces the earlier file.
    wxString Write(const wxString& name, const std::string& text)
    {
        const wxString path = wxFileName::GetTempDir() + "/" + wxString::Format("lumivex-svg-%d-", getpid()) + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller can hand the path to the rasteriser.
        std::ofstream(path.ToStdString(wxConvUTF8)) << text;
        files.push_back(path);
        return path;
    }
    // Runs after the test body even when an ASSERT has ended it early, so the fixtures are removed
    // either way.
    void TearDown() override
    {
        for (const wxString& file : files)
            wxRemoveFile(file);
    }
    // A document of w x h filled with one colour.
    wxString Rect(const wxString& name, int w, int h, const char* colour)
    {
        // The viewBox equals the size and the rectangle covers all of it, so the opaque pixels of
        // the result show exactly where the document landed.
        return Write(
            name, wxString::Format("<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='0 0 %d %d'>"
                                   "<rect width='%d' height='%d' fill='%s'/></svg>",
                                   w, h, w, h, w, h, colour)
                      .ToStdString());
    }
    std::vector<wxString> files;
};
}

TEST_F(SvgRasterTest, DocumentIsFittedAndCentred)
{
    struct Case
    {
        int docWidth, docHeight, width, height;
        CBox drawn;
    };
    // The expected scale is the smaller of the two ratios. For 100 x 50 in 32 x 32 that is
    // min(0.32, 0.64) = 0.32, which draws 32 x 16 and leaves 16 rows, split 8 above and 8 below.
    const Case cases[] = {
        {10, 10, 32, 32, {0, 0, 32, 32}},   // a square fills the whole image
        {100, 50, 32, 32, {0, 8, 32, 16}},  // wide: drawn 32 x 16 at (0, 8)
        {16, 16, 40, 24, {8, 0, 24, 24}},   // square in a wide request: 24 x 24 at (8, 0)
        {20, 60, 30, 30, {10, 0, 10, 30}},  // tall: 10 x 30 at (10, 0)
    };
    for (const Case& c : cases)
    {
        const wxString name = wxString::Format("fit-%d-%d.svg", c.docWidth, c.docHeight);
        const wxImage image =
            CResourceLibrary::RasterizeSvgFile(Rect(name, c.docWidth, c.docHeight, "#000000"), c.width, c.height);
        // Fatal checks, because the pixel reads below need a valid image with an alpha channel.
        ASSERT_TRUE(image.IsOk()) << name;
        ASSERT_TRUE(image.HasAlpha()) << name;
        EXPECT_EQ(image.GetWidth(), c.width) << name;
        EXPECT_EQ(image.GetHeight(), c.height) << name;
        const CBox box = OpaqueBox(image);
        EXPECT_EQ(box.left, c.drawn.left) << name;
        EXPECT_EQ(box.top, c.drawn.top) << name;
        EXPECT_EQ(box.width, c.drawn.width) << name;
        EXPECT_EQ(box.height, c.drawn.height) << name;
        // Outside the drawing every pixel is fully transparent.
        if (c.drawn.top > 0)
        {
            // For the wide case this checks rows 0 to 7 and 24 to 31; the other cases start at row
            // 0 and skip it.
            EXPECT_TRUE(RowsTransparent(image, 0, c.drawn.top - 1)) << name;
            EXPECT_TRUE(RowsTransparent(image, c.drawn.top + c.drawn.height, c.height - 1)) << name;
        }
    }
}

TEST_F(SvgRasterTest, DimensionTruncatedToZeroKeepsTheDocumentsOwn)
{
    // 1000 x 10 asked at 32 x 32: the height computes to 0, so the raster
    // keeps the document's own 10 rows, centred at rows 11 to 20; the
    // drawing itself is scaled to fit that band.
    const wxImage image = CResourceLibrary::RasterizeSvgFile(Rect("line.svg", 1000, 10, "#000000"), 32, 32);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetHeight(), 32);
    // (32 - 10) / 2 = 11 rows are left on each side of the band.
    EXPECT_TRUE(RowsTransparent(image, 0, 10));
    EXPECT_TRUE(RowsTransparent(image, 21, 31));
    // Asks only that something is drawn in the band: 10 rows scaled by 32 / 1000 cover less than
    // one row, so no exact height is expected.
    EXPECT_FALSE(RowsTransparent(image, 11, 20));
}

TEST_F(SvgRasterTest, ColoursAreTrue)
{
    struct Case
    {
        const char* fill;
        unsigned char r, g, b;
    };
    // Swapped red and blue would turn the first two cases into each other; the third has three
    // different values, so any mix-up of channels shows.
    for (const Case& c : {Case{"#ff0000", 255, 0, 0}, Case{"#0000ff", 0, 0, 255}, Case{"#20a060", 0x20, 0xa0, 0x60}})
    {
        const wxImage image =
            CResourceLibrary::RasterizeSvgFile(Rect(wxString("colour") + c.fill + ".svg", 8, 8, c.fill), 16, 16);
        ASSERT_TRUE(image.IsOk());
        // The square document fills the square image, so (8, 8) lies well inside the fill, away
        // from any blended edge.
        EXPECT_EQ(image.GetRed(8, 8), c.r) << c.fill;
        EXPECT_EQ(image.GetGreen(8, 8), c.g) << c.fill;
        EXPECT_EQ(image.GetBlue(8, 8), c.b) << c.fill;
        EXPECT_EQ(image.GetAlpha(8, 8), 255) << c.fill;
    }
    // Half-transparent black stays pure black, so recolouring finds it.
    const wxImage faint = CResourceLibrary::RasterizeSvgFile(
        Write("faint.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4' "
                           "fill='#000' fill-opacity='0.5'/></svg>"),
        4, 4);
    ASSERT_TRUE(faint.IsOk());
    // Half of 255 is 127.5, so the tolerance accepts rounding either way.
    EXPECT_NEAR(faint.GetAlpha(1, 1), 128, 1);
    // The channels are added as int and cannot wrap, so a sum of 0 means that each one is 0.
    EXPECT_EQ(faint.GetRed(1, 1) + faint.GetGreen(1, 1) + faint.GetBlue(1, 1), 0);
}

TEST_F(SvgRasterTest, UnreadableFilesGiveAnInvalidImage)
{
    // One capture spans all three failing calls. The checks inside it are EXPECT, not ASSERT, so
    // the test always reaches the line that ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(Write("broken.svg", "<svg><rect"), 16, 16).IsOk());
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(wxFileName::GetTempDir() + "/lumivex-no-such.svg", 16, 16).IsOk());
    // A directory exists but has no SVG text to read, unlike the missing path before it.
    EXPECT_FALSE(CResourceLibrary::RasterizeSvgFile(wxFileName::GetTempDir(), 16, 16).IsOk());
    const std::string out = testing::internal::GetCapturedStderr();
    // The two messages must follow each other directly; which of the three calls printed them is
    // not checked.
    EXPECT_NE(out.find("Could not open SVG image.\nCould not init rasterizer.\n"), std::string::npos);
}
