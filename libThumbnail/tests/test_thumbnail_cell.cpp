// Thumbnail cells, their lists and the group bars of thumbnail lists: the
// geometry, the bicubic resampling, and what a cell draws in each state.
#include "libThumbnail/Icone.h"
#include "libThumbnail/IconeList.h"
#include "libThumbnail/InfosSeparationBar.h"
#include "libThumbnail/ThumbnailData.h"
#include "libWindow/WindowMain.h"
#include "tests/guiharness/GuiTest.h"
#include "libThumbnail/tests/ThumbnailTestUtil.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace Lumivex::Window;
using namespace LumivexTest;
using namespace ThumbnailTest;

namespace
{
const wxColour Blue(0, 0, 255);

// Draws the cell through GetBitmapIcone and hands back the pixels. A cell that yields no bitmap
// gives an invalid wxImage, because converting an invalid bitmap is not allowed in wxWidgets. The
// placeholder flag is passed on when the caller gives a pointer.
wxImage Render(CIcone& cell, int* placeholder = nullptr)
{
    int flag = 0;
    const wxBitmap bitmap = cell.GetBitmapIcone(false, false, true, flag);
    if (placeholder != nullptr)
        *placeholder = flag;
    return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

// A cell of the test theme (120 x 120, margin 5) showing the picture.
std::unique_ptr<CIcone> MakeCell(const wxImage& picture, int type = CThumbnailData::TypePicture,
                                 const CThemeIcone& theme = PlainTheme().themeIcone)
{
    // No test deletes the record itself: it is passed to SetData with true, which CopyAssignment
    // reads back through IsDeleteData. The type is set before the record reaches the cell.
    auto cell = std::make_unique<CIcone>();
    cell->SetTheme(theme);
    CThumbnailData* record = StorageRecord("/pictures/a.jpg", 1, picture);
    record->SetTypeElement(type);
    cell->SetData(record, true);
    return cell;
}

wxImage RandomImage(int width, int height, unsigned seed)
{
    // The C++ standard fixes the output of mt19937 for a given seed, so a failing comparison can
    // be repeated with the same pixels.
    std::mt19937 random(seed);
    // The false skips clearing the buffer, which the loop below fills completely: three bytes for
    // each pixel.
    wxImage image(width, height, false);
    for (int i = 0; i < width * height * 3; ++i)
        image.GetData()[i] = static_cast<unsigned char>(random() & 0xff);
    return image;
}

// Largest difference of a single channel over the two RGB buffers. The loop is bounded by the size
// of the first image alone, so both must have the same size, or the second buffer is read past its
// end. Alpha is left out.
int MaxDifference(const wxImage& a, const wxImage& b)
{
    int most = 0;
    for (int i = 0; i < a.GetWidth() * a.GetHeight() * 3; ++i)
        most = std::max(most, std::abs(a.GetData()[i] - b.GetData()[i]));
    return most;
}

// Pixels of the rectangle that differ from the colour by more than 20.
int CountOther(const wxImage& image, const wxRect& rect, const wxColour& colour)
{
    int count = 0;
    // GetBottom() and GetRight() name the last row and column inside the rectangle, hence the + 1.
    // For y 90 and height 20, GetBottom() is 109 and the loop covers rows 90 to 109.
    for (int y = rect.y; y < rect.GetBottom() + 1; ++y)
        for (int x = rect.x; x < rect.GetRight() + 1; ++x)
            if (!Near(PixelAt(image, x, y), colour, 20))
                ++count;
    return count;
}

class CellTest : public ::testing::Test
{
};
}

// The fit takes the smaller of the two ratios and cuts the result to whole pixels. For 400 x 100
// in 190 x 150 the ratios are 0.475 and 1.5, so the picture becomes 190 x 47, from 47.5.
TEST_F(CellTest, PictureFitInADefaultCell)
{
    // 190 / 579 has no exact float value, yet the full width must come out as 190 and not be cut
    // to 189. 3 x 1000 scales by 0.15 to a width of 0.45, which is cut to 0. A source width of 0
    // must give an empty size and no division by zero.
    const struct
    {
        int width, height, fittedWidth, fittedHeight;
    } cases[] = {{400, 100, 190, 47}, {200, 200, 150, 150}, {579, 100, 190, 32},
                 {3, 1000, 0, 150},   {100, 400, 37, 150},  {0, 10, 0, 0}};
    CIcone cell;
    cell.SetTheme(CThemeIcone());
    EXPECT_EQ(cell.GetWidth(), 190);
    EXPECT_EQ(cell.GetHeight(), 150);
    for (const auto& c : cases)
    {
        float scale = 0.0f;
        const wxSize size = cell.GetFitSize(c.width, c.height, scale);
        EXPECT_EQ(size, wxSize(c.fittedWidth, c.fittedHeight)) << c.width << "x" << c.height;
    }
    // Showing the picture alone frees the 40 pixels otherwise kept below it: the height grows from
    // 150 to 190 and the area becomes square.
    CThemeIcone only;
    only.showOnlyThumbnail = 1;
    cell.SetTheme(only);
    EXPECT_EQ(cell.GetHeight(), 190);
}

// Pictures are centred across the area but not down it. Each check looks at the outermost picture
// pixels and at their neighbours just outside, so a shift of one pixel to either side is noticed.
TEST_F(CellTest, PicturesDrawAtTheTopOfTheirArea)
{
    CThemeIcone theme;
    theme.colorBack = wxColour(10, 20, 30);
    // 400 x 100: 190 x 47 at x 5, y 5.
    auto wide = MakeCell(SolidImage(400, 100, Blue), CThumbnailData::TypePicture, theme);
    wxImage image = Render(*wide);
    ASSERT_EQ(image.GetWidth(), 200);
    EXPECT_EQ(wide->GetPictureX(), 5);
    EXPECT_TRUE(Near(PixelAt(image, 5, 5), Blue, 3));
    // The last column is 5 + 190 - 1 = 194 and the last row 5 + 47 - 1 = 51.
    EXPECT_TRUE(Near(PixelAt(image, 194, 51), Blue, 3));
    EXPECT_TRUE(Near(PixelAt(image, 4, 20), theme.colorBack, 3));
    EXPECT_TRUE(Near(PixelAt(image, 195, 20), theme.colorBack, 3));
    // Row 53 is still inside the 150 high picture area. Background there shows that the picture
    // was not stretched to fill it.
    EXPECT_TRUE(Near(PixelAt(image, 100, 53), theme.colorBack, 3));

    // A square: 150 x 150 at x 25.
    auto square = MakeCell(SolidImage(300, 300, Blue), CThumbnailData::TypePicture, theme);
    image = Render(*square);
    // The left edge is 5 + (190 - 150) / 2 = 25, so the last picture column is 25 + 150 - 1 = 174.
    EXPECT_EQ(square->GetPictureX(), 25);
    EXPECT_TRUE(Near(PixelAt(image, 25, 100), Blue, 3));
    EXPECT_TRUE(Near(PixelAt(image, 174, 100), Blue, 3));
    EXPECT_TRUE(Near(PixelAt(image, 24, 100), theme.colorBack, 3));
    EXPECT_TRUE(Near(PixelAt(image, 175, 100), theme.colorBack, 3));

    // 3 x 1000 fits to no width: the area stays empty.
    auto thin = MakeCell(SolidImage(3, 1000, Blue), CThumbnailData::TypePicture, theme);
    image = Render(*thin);
    // 140 rows from row 5 stay within the picture area of 150 and so keep clear of the name below
    // it.
    EXPECT_EQ(CountOther(image, wxRect(5, 5, 190, 140), theme.colorBack), 0);
}

// Each state is drawn and read in the margin, where nothing but the background shows, and in the
// picture, which must keep its colour in all of them. The last case sets two states at once to fix
// their priority: a tick wins over hover.
TEST_F(CellTest, BackgroundOfEachState)
{
    const CThemeIcone theme = PlainTheme().themeIcone;
    const wxColour custom(50, 100, 150);
    // The setters are std::function because one lambda captures the custom colour while the others
    // capture nothing, so the lambdas have no common type of their own.
    const struct
    {
        const char* name;
        std::function<void(CIcone&)> set;
        wxColour expected;
    } cases[] = {
        {"normal", [](CIcone&) {}, theme.colorBack},
        {"hover", [](CIcone& c) { c.SetHover(true); }, theme.colorTop},
        {"selected", [](CIcone& c) { c.SetSelected(true); }, theme.colorTop},
        {"coloured", [&](CIcone& c) { c.SetBackgroundColour(custom); }, custom},
        {"ticked", [](CIcone& c) { c.SetChecked(true); }, theme.colorSelectTop},
        {"ticked hover",
         [](CIcone& c) {
             c.SetChecked(true);
             c.SetHover(true);
         },
         theme.colorSelectTop},
    };
    for (const auto& c : cases)
    {
        // A new cell for each case, so that no state is carried over from the case before.
        auto cell = MakeCell(SolidImage(50, 50, Blue));
        c.set(*cell);
        const wxImage image = Render(*cell);
        SaveCapture(image, wxString("thumbnail_cell_") + c.name);
        // With a margin of 5 in a cell of 120, (2, 2) lies in the top left margin and (117, 60) in
        // the right one, which covers columns 115 to 119.
        EXPECT_TRUE(Near(PixelAt(image, 2, 2), c.expected, 3)) << c.name;
        EXPECT_TRUE(Near(PixelAt(image, 117, 60), c.expected, 3)) << c.name;
        EXPECT_TRUE(Near(PixelAt(image, 60, 40), Blue, 3)) << c.name;
    }
}

// Hover and selection share one state value, with selection the stronger. The pointer may enter
// and leave a selected cell without changing it; hover takes effect again once the selection is
// cleared.
TEST_F(CellTest, HoverNeverOverridesSelection)
{
    CIcone cell;
    cell.SetSelected(true);
    cell.SetHover(true);
    EXPECT_EQ(cell.GetState(), CIcone::StateSelected);
    cell.SetHover(false);
    EXPECT_EQ(cell.GetState(), CIcone::StateSelected);
    cell.SetSelected(false);
    EXPECT_EQ(cell.GetState(), CIcone::StateNormal);
    cell.SetHover(true);
    EXPECT_EQ(cell.GetState(), CIcone::StateHover);
    cell.SetHover(false);
    EXPECT_EQ(cell.GetState(), CIcone::StateNormal);
}

TEST_F(CellTest, LabelIsCentredAndFitted)
{
    const CThemeIcone theme = PlainTheme().themeIcone;
    // The rows searched for the name, below the picture and across the full width of the cell.
    const wxRect band(0, 90, 120, 20);
    auto cell = MakeCell(SolidImage(50, 50, Blue));
    wxImage image = Render(*cell);
    // "a.jpg" in white below the picture, about centred.
    int left = 120, right = -1;
    for (int y = band.y; y < band.GetBottom(); ++y)
        for (int x = 0; x < 120; ++x)
            if (!Near(PixelAt(image, x, y), theme.colorBack, 40))
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // right stays at -1 when no pixel differs from the background, so a missing name fails here
    // before the centre is worked out from the starting values.
    ASSERT_GE(right, 0);
    // The middle of the outermost text columns may lie between 57 and 63. The slack covers the
    // uneven space that glyphs leave at their two sides.
    EXPECT_LE(std::abs((left + right) / 2 - 60), 3);

    // A name that never fits ends at the smallest size, inside the cell.
    auto longName = std::make_unique<CIcone>();
    longName->SetTheme(theme);
    // 400 letters cannot fit in 110 pixels at a legible size. The search for a smaller font
    // therefore has to stop at a lower limit, and the test asks no more than that drawing ends
    // with a valid image.
    longName->SetData(StorageRecord(wxString('W', 400), 2, SolidImage(50, 50, Blue)), true);
    image = Render(*longName);
    EXPECT_TRUE(image.IsOk());

    // A name a little too wide shrinks until it fits the area.
    auto wide = std::make_unique<CIcone>();
    wide->SetTheme(theme);
    wide->SetData(StorageRecord("WWWWWWWWWWWWWWWWWW.jpg", 3, SolidImage(50, 50, Blue)), true);
    image = Render(*wide);
    for (int y = band.y; y < band.GetBottom(); ++y)
    {
        // Columns 4 and 115 are the margin pixels next to the area, which covers columns 5 to 114.
        // Text that was not shrunk enough would colour them.
        EXPECT_TRUE(Near(PixelAt(image, 4, y), theme.colorBack, 40)) << y;
        EXPECT_TRUE(Near(PixelAt(image, 115, y), theme.colorBack, 40)) << y;
    }
    // Without this check a name that was not drawn at all would also leave the margins empty and
    // pass.
    EXPECT_GT(CountOther(image, wxRect(5, band.y, 110, band.height), theme.colorBack), 20);
}

// OnClickElement takes a point in the window together with the scroll offsets and tells what was
// hit: 1 for the check box, 2 for the delete mark, 0 for the rest. Neither mark is a target while
// it is hidden. A hit on the check box also toggles the tick, so the order of the calls below
// matters.
TEST_F(CellTest, CheckBoxDeleteMarkAndClicks)
{
    const CThemeIcone theme = PlainTheme().themeIcone;
    auto cell = MakeCell(SolidImage(50, 50, Blue));
    cell->SetPos(300, 200);
    // Both marks are looked for in squares of 20 that keep the margin of 5: their top is 120 - 5 -
    // 20 = 95, and so is the left edge of the delete mark.
    const wxRect box(5, 95, 20, 20);
    const wxRect mark(95, 95, 20, 20);
    wxImage image = Render(*cell);
    EXPECT_EQ(CountOther(image, mark, theme.colorBack), 0);

    // Relative (marge + 1, height - 1), the cell at (300, 200), scrolled by (50, 20).
    const int x = 300 - 50 + 6;
    // The scrolled cell starts at (250, 180) in the window, so the point (256, 299) is (6, 119)
    // inside the cell. Row 119 is below the square looked at for drawing, which ends at row 114:
    // the target reaches further down than that.
    const int y = 200 - 20 + 119;
    // A hidden check box is no target: the click is on the picture.
    EXPECT_EQ(cell->OnClickElement(x, y, 50, 20), 0);
    EXPECT_FALSE(cell->IsChecked());
    cell->showCheckBox = true;
    EXPECT_EQ(cell->OnClickElement(x, y, 50, 20), 1);
    EXPECT_TRUE(cell->IsChecked());
    EXPECT_EQ(cell->OnClickElement(x, y, 50, 20), 1);
    EXPECT_FALSE(cell->IsChecked());
    // On the border: not the box.
    EXPECT_EQ(cell->OnClickElement(300 - 50 + 5, y, 50, 20), 0);

    // Kept for two comparisons: with the ticked box, and later with the same box when the cell is
    // hovered.
    const wxImage unticked = Render(*cell);
    EXPECT_GT(CountOther(unticked, box, theme.colorBack), 20);
    cell->SetChecked(true);
    const wxImage ticked = Render(*cell);
    // Comparing the box alone keeps the background change of a ticked cell elsewhere from
    // counting.
    EXPECT_GT(MaxDifference(unticked.GetSubImage(box), ticked.GetSubImage(box)), 40);
    // Greyed in the normal state, in colour when hovered.
    cell->SetChecked(false);
    cell->SetHover(true);
    const wxImage hovered = Render(*cell);
    EXPECT_GT(MaxDifference(unticked.GetSubImage(box), hovered.GetSubImage(box)), 20);

    // Column 105 inside the cell is the middle of the delete mark, which covers columns 95 to 114.
    const int markX = 300 - 50 + 105;
    EXPECT_EQ(cell->OnClickElement(markX, y, 50, 20), 0);
    cell->ShowDelete(true);
    image = Render(*cell);
    SaveCapture(image, "thumbnail_cell_marks");
    // The cell is still hovered here, so the background to compare with is colorTop and no longer
    // colorBack.
    EXPECT_GT(CountOther(image, mark, theme.colorTop), 20);
    EXPECT_EQ(cell->OnClickElement(markX, y, 50, 20), 2);
    // A point on the picture gives 0 even while both marks are visible.
    EXPECT_EQ(cell->OnClickElement(300 - 50 + 60, 200 - 20 + 40, 50, 20), 0);
}

// The cell gets a record that has no picture yet. DrawIcone returns 1 for as long as it has to
// draw the placeholder, and 0 once it draws the real picture.
TEST_F(CellTest, PlaceholderUntilTheRecordHasAPicture)
{
    const CThemeIcone theme = PlainTheme().themeIcone;
    auto cell = std::make_unique<CIcone>();
    cell->SetTheme(theme);
    auto* record = new CThumbnailDataStorage("/pictures/late.jpg");
    cell->SetData(record, true);

    wxBitmap target(120, 120);
    wxMemoryDC dc(target);
    EXPECT_EQ(cell->DrawIcone(&dc, 0, 0, false, false, false), 1);
    // The bitmap must leave the device context before it is read: wxWidgets does not support using
    // a bitmap while it is selected into a context.
    dc.SelectObject(wxNullBitmap);
    const wxImage placeholder = target.ConvertToImage();
    SaveCapture(placeholder, "thumbnail_cell_placeholder");
    // The icon's black drawing shows in white over the background.
    EXPECT_GT(CountOther(placeholder, wxRect(20, 10, 80, 70), theme.colorBack), 100);
    // The count of changed pixels alone would also accept a black icon, so white pixels are
    // counted separately.
    int white = 0;
    for (int py = 10; py < 80; ++py)
        for (int px = 20; px < 100; ++px)
            if (Near(PixelAt(placeholder, px, py), *wxWHITE, 30))
                ++white;
    EXPECT_GT(white, 20);

    // The picture is given to the record and the cell is not told. The next draw has to find it
    // there, which means the cell may not hold on to its placeholder.
    record->SetBitmap(SolidImage(80, 80, Blue));
    dc.SelectObject(target);
    EXPECT_EQ(cell->DrawIcone(&dc, 0, 0, false, false, false), 0);
    dc.SelectObject(wxNullBitmap);
    EXPECT_TRUE(Near(PixelAt(target.ConvertToImage(), 60, 45), Blue, 3));
}

// While a cell is processing, a white veil covers its picture and the process picture lies over it
// in grey. EndProcess must bring the plain picture back without new data.
TEST_F(CellTest, ProcessingVeilAndItsPicture)
{
    auto cell = MakeCell(SolidImage(90, 90, Blue));
    cell->SetProcessPicture(SolidImage(20, 20, *wxRED));
    cell->StartProcess();
    wxImage image = Render(*cell);
    SaveCapture(image, "thumbnail_cell_processing");
    // The picture (90 x 90 at 15, 5) under a white veil of half alpha.
    const wxColour veiled = PixelAt(image, 20, 10);
    EXPECT_NEAR(veiled.Red(), 128, 6);
    EXPECT_NEAR(veiled.Green(), 128, 6);
    EXPECT_NEAR(veiled.Blue(), 255, 3);
    // The overlay in grey at the picture's centre.
    const wxColour overlay = PixelAt(image, 60, 50);
    // Equal channels mean grey. The red that was passed in would show a large gap between red and
    // green.
    EXPECT_NEAR(overlay.Red(), overlay.Green(), 3);
    EXPECT_NEAR(overlay.Green(), overlay.Blue(), 3);
    EXPECT_FALSE(Near(overlay, veiled, 20));
    cell->EndProcess();
    image = Render(*cell);
    EXPECT_TRUE(Near(PixelAt(image, 20, 10), Blue, 3));
}

// Colour moves between the two parts of a video cell. In the normal state the strip is in colour
// and the picture grey; when hovered, the strip is grey and the picture in colour.
TEST_F(CellTest, VideoCellsHaveAFilmStrip)
{
    const CThemeIcone theme = PlainTheme().themeIcone;
    auto cell = MakeCell(SolidImage(160, 90, Blue), CThumbnailData::TypeVideo);
    const wxImage strip = cell->GetCadreVideo();
    ASSERT_TRUE(strip.IsOk());
    EXPECT_EQ(strip.GetWidth(), 120);
    const int stripHeight = strip.GetHeight();
    ASSERT_GT(stripHeight, 0);
    // The reference for the hovered state, made with the toolkit's own disabled look at full
    // brightness.
    const wxImage grey = strip.ConvertToDisabled(255);

    // Normal state: the strip at top and bottom, the picture in grey.
    wxImage image = Render(*cell);
    SaveCapture(image, "thumbnail_cell_video");
    int matched = 0;
    // Samples 18 columns, 0 to 119 in steps of 7, in both strips. The second strip ends at the
    // bottom edge, so its row y is at 120 - stripHeight + y in the cell.
    for (int x = 0; x < 120; x += 7)
        for (int y = 0; y < stripHeight; y += 5)
        {
            if (Near(PixelAt(image, x, y), PixelAt(strip, x, y), 4))
                ++matched;
            if (Near(PixelAt(image, x, 120 - stripHeight + y), PixelAt(strip, x, y), 4))
                ++matched;
        }
    // A match count is used instead of exact equality, since other drawing of the cell may cover
    // some of the samples.
    EXPECT_GT(matched, 40);
    // Five rows below the upper strip is picture. The source is pure blue, so red close to blue
    // can come about only through greying.
    const wxColour middle = PixelAt(image, 60, stripHeight + 5);
    EXPECT_NEAR(middle.Red(), middle.Blue(), 3);

    // Hovered: the grey strip, the picture in colour.
    cell->SetHover(true);
    image = Render(*cell);
    // One row of 18 samples is compared this time, and at least 13 have to match.
    matched = 0;
    for (int x = 0; x < 120; x += 7)
        if (Near(PixelAt(image, x, 2), PixelAt(grey, x, 2), 4))
            ++matched;
    EXPECT_GT(matched, 12);
    EXPECT_TRUE(Near(PixelAt(image, 60, stripHeight + 5), Blue, 3));
    // The left margin between the strips still shows the hover background.
    EXPECT_TRUE(Near(PixelAt(image, 2, stripHeight + 30), theme.colorTop, 3));
}

// One side of zero is enough to make a cell undrawable, and negative sizes count the same.
// GetBitmapIcone then returns an invalid bitmap, and DrawIcone returns 0 because no placeholder
// was drawn.
TEST_F(CellTest, NoSizeDrawsNothing)
{
    auto cell = MakeCell(SolidImage(40, 40, Blue));
    cell->SetSizeIcone(0, 120);
    int placeholder = 7;
    EXPECT_FALSE(cell->GetBitmapIcone(false, false, false, placeholder).IsOk());
    wxBitmap target(50, 50);
    wxMemoryDC dc(target);
    // Green stands for untouched pixels: if it is intact afterwards, DrawIcone painted nothing.
    dc.SetBackground(*wxGREEN_BRUSH);
    dc.Clear();
    EXPECT_EQ(cell->DrawIcone(&dc, 0, 0, false, false, true), 0);
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(CountOther(target.ConvertToImage(), wxRect(0, 0, 50, 50), *wxGREEN), 0);
    cell->SetSizeIcone(-5, -5);
    EXPECT_FALSE(cell->GetBitmapIcone(false, false, false, placeholder).IsOk());
}

// Assignment makes a second record with the same content. Both cells are set to delete their data,
// so sharing one record would free it twice.
TEST_F(CellTest, CopyAssignment)
{
    auto source = MakeCell(SolidImage(40, 40, Blue));
    source->GetData()->SetNumPhotoId(42);
    source->SetPos(10, 20);
    source->SetChecked(true);
    source->showCheckBox = true;
    source->numElement = 6;

    CIcone copy;
    copy = *source;
    ASSERT_NE(copy.GetData(), nullptr);
    EXPECT_NE(copy.GetData(), source->GetData());
    EXPECT_EQ(copy.GetData()->GetNumPhotoId(), 42);
    EXPECT_EQ(copy.GetData()->GetFilename(), "/pictures/a.jpg");
    EXPECT_TRUE(copy.IsDeleteData());
    EXPECT_TRUE(copy.IsChecked());
    EXPECT_TRUE(copy.showCheckBox);
    EXPECT_EQ(copy.numElement, 6);
    EXPECT_EQ(copy.GetPos().GetTopLeft(), wxPoint(10, 20));

    // Assigned to itself (the reference keeps the compiler from flagging it).
    const auto& same = copy;
    // An assignment that dropped its own record before copying the source would lose the data
    // here, as both are the same object.
    copy = same;
    ASSERT_NE(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetData()->GetNumPhotoId(), 42);

    CIcone empty;
    // Assigning a cell without a record must also clear the record held before. CopyData then has
    // nothing to copy and returns null, but the cell can still be drawn.
    copy = empty;
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.CopyData(), nullptr);
    int placeholder = 0;
    EXPECT_TRUE(copy.GetBitmapIcone(false, false, false, placeholder).IsOk());
}

// Noise has hard steps between neighbouring pixels, so wrong weights or shifted positions show up
// clearly. The sizes cover shrinking, enlarging, an unchanged width with one row left, and a
// single pixel.
TEST_F(CellTest, BicubicResamplingMatchesTheToolkitsBicubic)
{
    const wxImage source = RandomImage(64, 48, 7);
    for (const wxSize size : {wxSize(30, 20), wxSize(100, 80), wxSize(64, 1), wxSize(1, 1)})
    {
        const wxImage ours = CIcone::ResampleBicubic(&source, size.x, size.y);
        const wxImage toolkit = source.Scale(size.x, size.y, wxIMAGE_QUALITY_BICUBIC);
        ASSERT_TRUE(ours.IsOk());
        // The sizes must agree before the pixels are compared, because MaxDifference walks both
        // buffers by the size of the first.
        ASSERT_EQ(ours.GetSize(), size);
        EXPECT_FALSE(ours.HasAlpha());
        // A difference of 1 leaves room for rounding in another order than the toolkit's.
        EXPECT_LE(MaxDifference(ours, toolkit), 1) << size.x << "x" << size.y;
    }
}

// With one source row there are no rows above or below to blend with, so the edge row has to stand
// in for them. Enlarging 5 x 1 to 5 x 3 must give three equal rows.
TEST_F(CellTest, BicubicResamplingOfOneRowRepeatsIt)
{
    const wxImage row = RandomImage(5, 1, 3);
    const wxImage tall = CIcone::ResampleBicubic(&row, 5, 3);
    ASSERT_TRUE(tall.IsOk());
    for (int x = 0; x < 5; ++x)
    {
        EXPECT_EQ(PixelAt(tall, x, 0), PixelAt(tall, x, 1));
        EXPECT_EQ(PixelAt(tall, x, 0), PixelAt(tall, x, 2));
    }
    EXPECT_LE(MaxDifference(tall, row.Scale(5, 3, wxIMAGE_QUALITY_BICUBIC)), 1);
}

// A null or invalid source and a target side of zero or less give an invalid image instead of a
// crash. A source with alpha must not lead to a result with alpha.
TEST_F(CellTest, BicubicResamplingRefusesWhatItCannotMake)
{
    const wxImage source = RandomImage(8, 8, 1);
    wxImage withAlpha = source.Copy();
    withAlpha.InitAlpha();
    EXPECT_FALSE(CIcone::ResampleBicubic(nullptr, 4, 4).IsOk());
    EXPECT_FALSE(CIcone::ResampleBicubic(&source, 0, 4).IsOk());
    EXPECT_FALSE(CIcone::ResampleBicubic(&source, 4, -1).IsOk());
    const wxImage invalid;
    EXPECT_FALSE(CIcone::ResampleBicubic(&invalid, 4, 4).IsOk());
    EXPECT_FALSE(CIcone::ResampleBicubic(&withAlpha, 4, 4).HasAlpha());
}

// Lookups answer with null, an empty name or -1 when the index is out of range or the cell has no
// record, so callers need no check of their own. Erasing an empty list, even twice, is allowed.
TEST(CellList, LookupsOutsideTheListAndCellsWithoutRecord)
{
    CIconeList list;
    EXPECT_EQ(list.GetElement(0), nullptr);
    list.EraseThumbnailList();
    list.EraseThumbnailList();
    auto* withRecord = new CIcone();
    withRecord->SetData(StorageRecord("/a.jpg", 5), true);
    auto* withoutRecord = new CIcone();
    list.AddElement(withRecord);
    list.AddElement(withoutRecord);
    list.AddElement(nullptr);
    // The null pointer was not added, so the valid indices are 0 and 1. The loop below tries the
    // first value on either side of them.
    EXPECT_EQ(list.GetNbElement(), 2);
    for (int index : {-1, 2})
    {
        EXPECT_EQ(list.GetElement(index), nullptr);
        EXPECT_EQ(list.GetFilename(index), "");
        EXPECT_EQ(list.GetPhotoId(index), -1);
    }
    EXPECT_EQ(list.GetFilename(1), "");
    EXPECT_EQ(list.GetPhotoId(1), -1);
    EXPECT_EQ(list.GetFilename(0), "/a.jpg");
    EXPECT_EQ(list.FindElementById(5), withRecord);
    // A cell without a record is found under id 0, although GetPhotoId gives -1 for it.
    EXPECT_EQ(list.FindElementById(0), withoutRecord);
    EXPECT_EQ(list.FindElementById(6), nullptr);
    EXPECT_EQ(list.FindElementByName("/a.jpg",
                                     [](const wxString& name, CIcone* cell) {
                                         // The list hands its cells to this function as they are,
                                         // with or without a record, so the function has to test
                                         // for null itself.
                                         return cell->GetData() != nullptr &&
                                                name.IsSameAs(cell->GetData()->GetFilename());
                                     }),
              withRecord);
    list.EraseThumbnailList();
    EXPECT_EQ(list.GetNbElement(), 0);
}

// Cells are ordered by numElement, once in a list of three written out by hand and once in a long
// one.
TEST(CellList, SortByOrderKey)
{
    for (int count : {3, 600})
    {
        CIconeList list;
        std::vector<int> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(count == 3 ? std::vector<int>{3, 1, 2}[i] : (i * 7919) % count);
        for (int key : keys)
        {
            auto* cell = new CIcone();
            cell->numElement = key;
            list.AddElement(cell);
        }
        list.SortByNumElement();
        for (int i = 1; i < count; ++i)
            EXPECT_LE(list.GetElement(i - 1)->numElement, list.GetElement(i)->numElement);
        if (count == 3)
        {
            EXPECT_EQ(list.GetElement(0)->numElement, 1);
        }
    }
}

// Erasing has to wait for a cell that another thread has locked. The flag released is set just
// before Unlock, so finding it set after the erase proves that the erase did not go ahead during
// the 150 ms of the lock.
TEST(CellList, EraseWaitsForACellInUse)
{
    CIconeList list;
    auto* cell = new CIcone();
    list.AddElement(cell);
    std::atomic<bool> locked{false};
    std::atomic<bool> released{false};
    std::thread user([&] {
        cell->Lock();
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        released = true;
        cell->Unlock();
    });
    // Without this wait the erase could run before the thread has taken the lock, and the test
    // would prove nothing.
    while (!locked)
        std::this_thread::yield();
    list.EraseThumbnailList();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(list.GetNbElement(), 0);
    // A std::thread that is destroyed while still joinable ends the program.
    user.join();
}

namespace
{
// Draws the bar at the origin of a green bitmap. Green left over afterwards marks the places the
// bar did not paint.
wxImage RenderBar(CInfosSeparationBar& bar, int width, int height)
{
    wxBitmap target(width, height);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxGREEN_BRUSH);
    dc.Clear();
    bar.Render(&dc, 0, 0);
    dc.SelectObject(wxNullBitmap);
    return target.ConvertToImage();
}

// Rows holding text pixels (light on the bar's dark background).
std::vector<int> TextRows(const wxImage& image)
{
    // The rows come in rising order and without repeats, since the inner loop stops at the first
    // light pixel. The first and last entries therefore bound the text. The bar's red of 45 and
    // the green fill's 0 both stay under the limit.
    std::vector<int> rows;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 120)
            {
                rows.push_back(y);
                break;
            }
    return rows;
}
}

// The height comes from the theme, the position and width from the setters, and giving the same
// width twice changes nothing. A bar without a title is its plain background over the full size.
TEST(SeparationBar, HeightAndEmptyTitle)
{
    CThemeInfosSeparationBar theme;
    CInfosSeparationBar bar(theme);
    EXPECT_EQ(bar.GetHeight(), 40);
    bar.SetWindowPos(3, 4);
    bar.SetWidth(200);
    bar.SetWidth(200);
    EXPECT_EQ(bar.GetWindowRect(), wxRect(3, 4, 200, 40));
    bar.SetWindowPos(0, 0);
    const wxImage image = RenderBar(bar, 200, 40);
    EXPECT_EQ(CountOther(image, wxRect(0, 0, 200, 40), wxColour(45, 45, 48)), 0);
}

// An @ splits the title into two lines, each in one half of the 40 pixel bar. If one side of the @
// is empty, the other is drawn in the upper half, whichever side it was on. Without an @ the title
// uses the full height.
TEST(SeparationBar, TitleLines)
{
    CThemeInfosSeparationBar theme;
    const struct
    {
        const char* title;
        int firstRow, lastRow;
    } cases[] = {{"Pages", 5, 35}, {"Pages@", 0, 19}, {"@Pages", 0, 19}, {"One@Two", 0, 39}};
    for (const auto& c : cases)
    {
        CInfosSeparationBar bar(theme);
        bar.SetWidth(200);
        bar.SetTitle(c.title);
        const std::vector<int> rows = TextRows(RenderBar(bar, 200, 40));
        ASSERT_FALSE(rows.empty()) << c.title;
        EXPECT_GE(rows.front(), c.firstRow) << c.title;
        EXPECT_LE(rows.back(), c.lastRow) << c.title;
    }
    // Two lines: one in each half.
    CInfosSeparationBar bar(theme);
    bar.SetWidth(200);
    bar.SetTitle("One@Two");
    const std::vector<int> rows = TextRows(RenderBar(bar, 200, 40));
    EXPECT_LT(rows.front(), 20);
    EXPECT_GE(rows.back(), 20);
    // After two lines have been drawn, the title rectangle is that of the lower one.
    const wxRect second = bar.GetTitleRect();
    EXPECT_GE(second.y, 20);
}

TEST(SeparationBar, WideTitleAndNoSize)
{
    CThemeInfosSeparationBar theme;
    CInfosSeparationBar bar(theme);
    bar.SetWidth(40);
    bar.SetTitle("A title far wider than the bar");
    // The title is measured while drawing, so this has to come before GetTitleRect. A centred text
    // wider than the bar starts left of it: 200 pixels in a bar of 40 would start at (40 - 200) /
    // 2 = -80.
    RenderBar(bar, 40, 40);
    EXPECT_LT(bar.GetTitleRect().x, 0);

    // No width has been set on this bar, so even with a title it must leave the bitmap green. A
    // negative width has to act the same way.
    CInfosSeparationBar none(theme);
    none.SetTitle("x");
    EXPECT_EQ(CountOther(RenderBar(none, 30, 30), wxRect(0, 0, 30, 30), *wxGREEN), 0);
    none.SetWidth(-4);
    EXPECT_EQ(CountOther(RenderBar(none, 30, 30), wxRect(0, 0, 30, 30), *wxGREEN), 0);
}
