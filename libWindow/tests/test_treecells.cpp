// Tree cells: what each kind draws where, how it answers clicks, and the
// value cells' reports.
#include "libUtility/FileUtility.h"
#include "libWindow/TreeElementCheckBox.h"
#include "libWindow/TreeElementDelete.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeElementStar.h"
#include "libWindow/TreeElementTexte.h"
#include "libWindow/TreeElementTexteClick.h"
#include "libWindow/TreeElementTriangle.h"
#include "libWindow/WindowMain.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/TreeTestUtil.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <memory>
#include <sys/stat.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// The default tolerance accepts colours slightly blended at an edge. Callers pass 0 where a pixel
// must not have been touched at all.
bool IsColour(const wxImage& image, int x, int y, const wxColour& colour, int tolerance = 40)
{
    return Near(PixelAt(image, x, y), colour, tolerance);
}

// Columns holding anything but the background, in the picture's rows.
std::pair<int, int> InkColumns(const wxImage& image, const wxColour& background)
{
    // Columns are visited from left to right, so first is set once and last is overwritten by each
    // later hit. A picture with no ink gives -1 for both.
    int first = -1, last = -1;
    for (int x = 0; x < image.GetWidth(); ++x)
        for (int y = 0; y < image.GetHeight(); ++y)
            if (!Near(PixelAt(image, x, y), background, 60))
            {
                if (first < 0)
                    first = x;
                last = x;
            }
    return {first, last};
}
}

// In a 20 by 20 cell, the 10 by 10 triangle starts at the margin 2 and is centred vertically at
// (20 - 10) / 2 = 5. Closed, it points right with its tip at (12, 10). A click opens it, and it
// becomes a right triangle with the square corner at the lower right.
TEST(TreeCells, TriangleCornersClosedAndOpen)
{
    CTreeElementTriangle triangle;
    CThemeTreeTriangle theme;
    theme.elementWidth = 10;
    theme.elementHeight = 10;
    theme.marge = 2;
    theme.color = *wxBLACK;
    triangle.SetTheme(theme);
    triangle.SetElementSize(20, 20);

    wxPoint points[3];
    triangle.GetPoints(0, 0, points);
    EXPECT_EQ(points[0], wxPoint(2, 5));
    EXPECT_EQ(points[1], wxPoint(2, 15));
    EXPECT_EQ(points[2], wxPoint(12, 10));
    const wxImage closed = DrawCell(triangle, 20, 20);

    int x = 0, y = 0;
    triangle.ClickElement(nullptr, x, y);
    ASSERT_TRUE(triangle.IsOpen());
    triangle.GetPoints(0, 0, points);
    EXPECT_EQ(points[0], wxPoint(2, 15));
    EXPECT_EQ(points[1], wxPoint(12, 5));
    EXPECT_EQ(points[2], wxPoint(12, 15));
    const wxImage open = DrawCell(triangle, 20, 20);

    // (3, 7) lies near the closed triangle's back edge, (10, 13) in the open
    // one's lower right corner.
    EXPECT_TRUE(IsColour(closed, 3, 7, *wxBLACK));
    EXPECT_TRUE(IsColour(closed, 10, 13, *wxWHITE));
    EXPECT_TRUE(IsColour(open, 3, 7, *wxWHITE));
    EXPECT_TRUE(IsColour(open, 10, 13, *wxBLACK));
    EXPECT_TRUE(IsColour(closed, 15, 10, *wxWHITE));
}

// The 14-pixel icon is centred in the 20-pixel cell, (20 - 14) / 2 = 3, and the cell's own origin
// is added to that. Both states are drawn over magenta, so untouched pixels can be told from icon
// pixels.
TEST(TreeCells, CheckBoxIconIsCentredAndFollowsTheState)
{
    CTreeElementCheckBox box;
    box.SetElementSize(20, 20);
    EXPECT_EQ(box.GetIconRect(0, 0), wxRect(3, 3, 14, 14));
    EXPECT_EQ(box.GetIconRect(100, 40), wxRect(103, 43, 14, 14));

    const wxColour back(255, 0, 255);
    const wxImage off = DrawCell(box, 20, 20, 0, 0, back);
    int x = 0, y = 0;
    box.ClickElement(nullptr, x, y);
    EXPECT_TRUE(box.GetCheckState());
    const wxImage on = DrawCell(box, 20, 20, 0, 0, back);

    int changedInside = 0, differs = 0;
    for (int py = 0; py < 20; ++py)
        for (int px = 0; px < 20; ++px)
        {
            // Outside the icon rectangle the background must remain exactly as it was in both
            // states. Inside it, changedInside proves that something was drawn, and differs proves
            // that checked and unchecked do not look alike.
            const bool inside = px >= 3 && px < 17 && py >= 3 && py < 17;
            if (!inside)
            {
                EXPECT_TRUE(Near(PixelAt(on, px, py), back, 0)) << px << "," << py;
                EXPECT_TRUE(Near(PixelAt(off, px, py), back, 0)) << px << "," << py;
            }
            else if (!Near(PixelAt(on, px, py), back, 0))
                ++changedInside;
            if (!Near(PixelAt(on, px, py), PixelAt(off, px, py), 10))
                ++differs;
        }
    EXPECT_GT(changedInside, 20);
    EXPECT_GT(differs, 5);
}

// The 15-pixel picture is drawn 2 pixels down, so rows 1 and 17 must keep the canvas white and
// rows 2 to 16 carry the row colour. The points checked inside the picture are given in its own
// coordinates, hence the + 2.
TEST(TreeCells, DeleteCrossTwoPixelsBelowTheTop)
{
    CTreeElementDelete cross;
    CThemeTreeDelete theme;
    theme.crossColor = wxColour(255, 0, 0);
    cross.SetTheme(theme);
    cross.SetElementSize(15, 20);
    cross.SetBackgroundColor(wxColour(0, 0, 255));

    const wxImage image = DrawCell(cross, 20, 20);
    // The 15 x 15 picture covers rows 2 .. 16, filled with the row colour.
    EXPECT_TRUE(IsColour(image, 7, 1, *wxWHITE, 0));
    EXPECT_TRUE(IsColour(image, 0, 2, wxColour(0, 0, 255)));
    EXPECT_TRUE(IsColour(image, 14, 16, wxColour(0, 0, 255)));
    EXPECT_TRUE(IsColour(image, 7, 17, *wxWHITE, 0));
    // Strokes from (3, 3) to (11, 11) and (11, 3) to (3, 11) of the picture.
    for (const wxPoint& p : {wxPoint(3, 3), wxPoint(7, 7), wxPoint(11, 11), wxPoint(11, 3), wxPoint(3, 11)})
        EXPECT_TRUE(IsColour(image, p.x, p.y + 2, wxColour(255, 0, 0), 90)) << p.x << "," << p.y;
    // Between the upper ends of the strokes, at columns 3 and 11, column 7 still shows the
    // background. The strokes do not meet until row 7.
    EXPECT_TRUE(IsColour(image, 7, 3 + 2, wxColour(0, 0, 255)));
}

TEST(TreeCells, TextWidensItsCellAndIsPlacedByPosition)
{
    CTreeElementTexte text;
    CThemeTreeTexte theme;
    theme.themeFont.colorFont = *wxBLACK;
    theme.themeFont.fontSize = 10;
    text.SetTheme(theme);
    // The cell starts smaller than the text in both directions, so SetText has to enlarge it for
    // the checks below to hold.
    text.SetElementSize(10, 5);
    text.SetText("A rather long label");
    const wxSize size = text.MeasureText("A rather long label");
    EXPECT_GE(text.GetWidth(), size.x);
    EXPECT_GE(text.GetHeight(), size.y);

    CTreeElementTexte right;
    right.SetTheme(theme);
    right.SetElementSize(200, 20);
    right.SetText("WWW");
    const int textWidth = right.MeasureText("WWW").x;
    struct Case
    {
        int position;
        int left;
    };
    // The cell starts at x 10 and is 200 wide. Position 1 keeps the left edge, 2 halves the free
    // space, 3 ends the text at 210, and a code outside these three gives 0, without the cell's
    // own offset.
    const Case cases[] = {{1, 10}, {2, 10 + (200 - textWidth) / 2}, {3, 10 + 200 - textWidth}, {7, 0}};
    for (const Case& c : cases)
    {
        right.SetPosition(c.position);
        EXPECT_EQ(right.TextLeft(10, textWidth), c.left) << c.position;
    }
    right.SetPosition(3);
    // The cell covers columns 10 to 209, so no ink may reach 210. A few pixels of slack are left
    // because the letters need not fill their measured width exactly.
    const std::pair<int, int> ink = InkColumns(DrawCell(right, 220, 20, 10, 0), *wxWHITE);
    EXPECT_GE(ink.second, 210 - 3);
    EXPECT_LE(ink.second, 209);
    EXPECT_GE(ink.first, 210 - textWidth - 1);
}

// This fixture redirects the desktop's opener to a script that writes its argument to a file. A
// test can then see which target would have been opened without starting an application.
class ClickableText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A stand-in for the desktop's opener: it writes what it was asked to open.
        folder = wxFileName::CreateTempFileName("lvopen");
        // CreateTempFileName creates a file to reserve a unique name. The file is removed so that
        // a folder can take that name.
        wxRemoveFile(folder);
        wxMkdir(folder);
        record = folder + "/opened.txt";
        const wxString script = folder + "/xdg-open";
        wxFFile file(script, "w");
        file.Write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n");
        // The script must be closed before it is run, so that its text is on disk and the system
        // does not refuse to execute a file still open for writing. It also needs the execute
        // permission set next.
        file.Close();
        chmod(script.utf8_str(), 0755);
        wxGetEnv("PATH", &oldPath);
        // The folder goes in front of the old search path, so this xdg-open is found before an
        // installed one, while the other programs remain reachable.
        wxSetEnv("PATH", folder + ":" + oldPath);

        // A licence-like file shipped in the resource folder.
        shipped = JoinPath(GetResourcesFolder(), "theme/Lumivex.viewer.light.theme");
        ASSERT_TRUE(wxFileExists(shipped)) << shipped;
    }
    // PATH belongs to the whole process, so it is restored before the folder is removed. Later
    // tests then do not search a folder that no longer exists.
    void TearDown() override
    {
        wxSetEnv("PATH", oldPath);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    // The script runs in another process, so the record may not exist yet. An empty result means
    // that nothing has been opened so far, and callers have to wait or poll. The script appends,
    // so a second opening would add a line.
    wxString Opened()
    {
        wxString text;
        if (wxFileExists(record))
        {
            wxFFile file(record, "r");
            file.ReadAll(&text);
        }
        return text;
    }
    wxString folder, record, oldPath, shipped;
};

// ResolveLink returns the target to open, or an empty string to refuse. Type 1 takes an existing
// file relative to the resource folder, and a path with ".." passes when it ends up inside that
// folder. Type 2 takes http and https addresses without spaces, and also the full path of a
// shipped file. Types 0 and 3 resolve to nothing.
TEST_F(ClickableText, OnlyTheProgramsOwnFilesAndWebAddressesResolve)
{
    struct Case
    {
        int type;
        wxString path;
        bool opens;
    };
    const Case cases[] = {
        {1, "theme/Lumivex.viewer.light.theme", true},
        {1, "theme/../theme/Lumivex.viewer.light.theme", true},
        {1, "../../etc/passwd", false},
        {1, "/etc/passwd", false},
        {1, "theme/missing.txt", false},
        {1, "", false},
        {2, "https://www.example.org/licence", true},
        {2, "http://example.org", true},
        {2, "https://example.org/a b", false},
        {2, "javascript:alert(1)", false},
        {2, "file:///etc/passwd", false},
        {2, "/etc/passwd", false},
        {2, shipped, true},
        {2, "-h", false},
        {0, "https://www.example.org", false},
        {3, "theme/Lumivex.viewer.light.theme", false},
    };
    for (const Case& c : cases)
    {
        const wxString target = CTreeElementTexteClick::ResolveLink(c.type, c.path);
        EXPECT_EQ(!target.empty(), c.opens) << c.type << " " << c.path;
    }
    // A web address comes back unchanged, while a relative resource path comes back as the full
    // path of the file.
    EXPECT_EQ(CTreeElementTexteClick::ResolveLink(2, "https://example.org/x"), "https://example.org/x");
    EXPECT_EQ(CTreeElementTexteClick::ResolveLink(1, "theme/Lumivex.viewer.light.theme"), shipped);
}

TEST_F(ClickableText, ClickOpensAllowedLinksWithTheDefaultApplication)
{
    CTreeElementTexteClick link;
    int x = 0, y = 0;

    // The two refused clicks fail for different reasons: type 0 opens nothing even with a good
    // address, and type 2 refuses this path.
    link.SetLinkType(0);
    link.SetLinkPath("https://example.org");
    link.ClickElement(nullptr, x, y);
    link.SetLinkType(2);
    link.SetLinkPath("/etc/passwd");
    link.ClickElement(nullptr, x, y);
    // A launched script would need a moment to write its record, so the check for an empty record
    // comes after a short wait.
    RunFor(300);
    EXPECT_TRUE(Opened().empty());

    link.SetLinkType(1);
    link.SetLinkPath("theme/Lumivex.viewer.light.theme");
    link.ClickElement(nullptr, x, y);
    // The opener runs on its own, so its record is polled for up to 5 seconds. Comparing the whole
    // record with one path also shows that the refused clicks did not arrive late.
    ASSERT_TRUE(RunUntil([this] { return !Opened().empty(); }, 5000));
    EXPECT_EQ(Opened().Trim(), shipped);
}

// Five stars of 20 pixels are drawn from x 100. Offset 5, in the first half of the first star,
// clears the rating and offset 15 gives 1. After that the star under the pointer counts: offset 25
// gives 2, 59 gives 3 and 99 gives 5.
TEST(TreeCells, StarRatingFromTheClickPosition)
{
    CTreeElementStar star;
    ASSERT_EQ(star.GetStarWidth(), 20);  // the triangle record's 10 x 10, doubled
    star.SetElementSize(100, 20);
    star.SetValue(2);
    // Clicks are measured from where the cell was last drawn, so it has to be drawn at x 100
    // before the first click.
    DrawCell(star, 220, 40, 100, 0);

    struct Case
    {
        int x;
        int rating;
    };
    // Without a catalogue the clicks only change the rating.
    const Case cases[] = {{105, 0}, {115, 1}, {159, 3}, {199, 5}, {100, 5}, {200, 5}, {125, 2}, {60, 2}};
    for (const Case& c : cases)
    {
        int x = c.x, y = 5;
        if (c.x == 60)
            star.SetValue(2);
        star.ClickElement(nullptr, x, y);
        EXPECT_EQ(star.GetValue(), c.rating) << c.x;
    }
}

// Ratings 2 and 0 must differ in the first star, columns 0 to 19, and agree in the fifth, columns
// 80 to 99, which is unfilled in both pictures.
TEST(TreeCells, StarsShowTheRating)
{
    CTreeElementStar star;
    star.SetElementSize(100, 20);
    star.SetValue(2);
    const wxImage two = DrawCell(star, 100, 20, 0, 0, wxColour(255, 0, 255));
    star.SetValue(0);
    const wxImage none = DrawCell(star, 100, 20, 0, 0, wxColour(255, 0, 255));
    int firstStarDiffers = 0, lastStarDiffers = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            firstStarDiffers += !Near(PixelAt(two, x, y), PixelAt(none, x, y), 10);
            lastStarDiffers += !Near(PixelAt(two, 80 + x, y), PixelAt(none, 80 + x, y), 10);
        }
    EXPECT_GT(firstStarDiffers, 10);
    EXPECT_EQ(lastStarDiffers, 0);
}

// A new rating replaces the photo's earlier star label, so exactly one such label stays linked,
// and other labels such as "Holiday" are left alone. Photo 8 is checked last to show that the
// change stays with the clicked photo.
TEST(TreeCells, StarRatingIsStoredAsTheOnlyRatingCriterion)
{
    CTestCatalogue catalogue;
    ASSERT_TRUE(catalogue.IsOpen());
    catalogue.Link(7, "3 Star");
    catalogue.Link(7, "Holiday");

    CTreeElementStar star;
    star.SetElementSize(100, 20);
    star.SetPhotoId(7);
    star.SetValue(3);
    DrawCell(star, 200, 20, 100, 0);
    // Offset 75 from the drawn position lies in the fourth star, so the rating goes from 3 to 4.
    int x = 175, y = 5;
    star.ClickElement(nullptr, x, y);
    EXPECT_EQ(star.GetValue(), 4);
    EXPECT_EQ(catalogue.LinkedLabels(7), (std::vector<std::string>{"4 Star", "Holiday"}));

    // A cleared rating is stored as "0 Star", and leaves again with the next.
    x = 101;
    star.ClickElement(nullptr, x, y);
    EXPECT_EQ(catalogue.LinkedLabels(7), (std::vector<std::string>{"0 Star", "Holiday"}));
    x = 125;
    star.ClickElement(nullptr, x, y);
    EXPECT_EQ(star.GetValue(), 2);
    EXPECT_EQ(catalogue.LinkedLabels(7), (std::vector<std::string>{"2 Star", "Holiday"}));
    EXPECT_TRUE(catalogue.LinkedLabels(8).empty());
}

namespace
{
// The values are 10 times the index, so a report that mixed up index and value would be noticed.
std::vector<CListBoxValue> Choices(int count)
{
    std::vector<CListBoxValue> values;
    for (int i = 0; i < count; ++i)
        values.push_back({10 * i, wxString::Format("label %d", i), wxString::Format("text %d", i)});
    return values;
}

CThemeTreeListBox ListBoxTheme()
{
    CThemeTreeListBox theme;
    theme.width = 250;
    theme.height = 20;
    theme.buttonWidth = 17;
    theme.buttonHeight = 17;
    theme.marge = 4;
    return theme;
}
}

// The buttons are set from the right edge: plus starts at 250 - 17 = 233, and minus a further
// button and two margins to the left, 233 - 17 - 2 * 4 = 208. Both are centred in the height of
// 20, (20 - 17) / 2 = 1 after truncation.
TEST(TreeCells, ListBoxButtonsAndClicks)
{
    CSlideRecorder recorder;
    CTreeElementListBox box(&recorder);
    box.SetTheme(ListBoxTheme());
    box.SetKey("quality");
    box.SetValues(Choices(3), 0);
    DrawCell(box, 250, 20);
    EXPECT_EQ(box.GetMinusRect(), wxRect(208, 1, 17, 17));
    EXPECT_EQ(box.GetPlusRect(), wxRect(233, 1, 17, 17));

    struct Step
    {
        int x;
        int index;
        bool reported;
    };
    // Each step starts from the index the previous one left. Minus covers columns 208 to 224 and
    // plus 233 to 249, so 225 and 232 are the first and last columns between them. A click on a
    // button at the end of the list still reports the unchanged index.
    const Step steps[] = {
        {208, 0, true},                                   // minus at 0: clamped, reported again
        {233, 1, true},  {249, 2, true}, {240, 2, true},  // plus up to the end
        {224, 1, true},                                   // minus's last column
        {100, 1, false},                                  // beside the buttons: nothing
        {225, 1, false},                                  // between them
        {232, 1, false},
    };
    for (const Step& s : steps)
    {
        const size_t before = recorder.reports.size();
        int x = s.x, y = 50;  // rows are not looked at
        box.ClickElement(nullptr, x, y);
        EXPECT_EQ(box.GetIndex(), s.index) << s.x;
        ASSERT_EQ(recorder.reports.size(), before + (s.reported ? 1 : 0)) << s.x;
        if (s.reported)
        {
            EXPECT_EQ(recorder.reports.back().position, s.index);
            EXPECT_EQ(recorder.reports.back().text, wxString::Format("%d", 10 * s.index));
            EXPECT_EQ(recorder.reports.back().key, "quality");
        }
    }
}

// An empty list and an index beyond the end must both be drawn without reading an entry. Clicks on
// an empty list report nothing, because there is no value to report.
TEST(TreeCells, ListBoxOutsideOrEmptyListIsNeverIndexed)
{
    CSlideRecorder recorder;
    CTreeElementListBox box(&recorder);
    box.SetTheme(ListBoxTheme());

    box.SetValues({}, 0);
    DrawCell(box, 250, 20);
    int x = 240, y = 5;
    box.ClickElement(nullptr, x, y);
    x = 210;
    box.ClickElement(nullptr, x, y);
    EXPECT_TRUE(recorder.reports.empty());

    // An index past the end shows nothing until a click clamps it.
    box.SetValues(Choices(2), 7);
    const wxImage blank = DrawCell(box, 250, 20);
    // The part left of the buttons is compared with the corner pixel as background. A first column
    // of -1 means that no text was drawn there.
    EXPECT_EQ(InkColumns(blank.GetSubImage(wxRect(0, 0, 150, 20)), PixelAt(blank, 0, 0)).first, -1);
    x = 240;
    box.ClickElement(nullptr, x, y);
    // Plus moves on from 7, and the result is limited to the last index of two entries, 1, whose
    // value is 10.
    EXPECT_EQ(box.GetIndex(), 1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].text, "10");
}

// The fixture owns the eleven values 0, 10 up to 100 and lends the list to the sliders, so the
// values must outlive them. Each slider is local to its test body and is gone before TearDown
// deletes the values.
class SliderCell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i <= 10; ++i)
            values.push_back(new CTreeElementValueInt(i * 10));
        frame = MakeFrame(400, 100);
    }
    void TearDown() override
    {
        for (CTreeElementValue* value : values)
            delete value;
        frame->Destroy();
        // A top-level window is destroyed later from the event loop, so the loop runs briefly to
        // let that happen before the next test.
        RunFor(50);
    }
    // A slider whose track is exactly 200 pixels long.
    std::unique_ptr<CTreeElementSlide> MakeSlider(int position)
    {
        auto slider = std::make_unique<CTreeElementSlide>(&recorder);
        CThemeTreeSlide theme;
        theme.buttonWidth = 17;
        theme.buttonHeight = 17;
        theme.marge = 4;
        theme.rectanglePast = wxColour(0, 0, 128);
        theme.rectangleNext = wxColour(48, 128, 254);
        theme.color = wxColour(200, 200, 200);
        wxBitmap scratch(10, 10);
        wxMemoryDC dc(scratch);
        lastWidth = CWindowMain::GetSizeTexte(&dc, "100", theme.themeFont).x;
        // The track gets what remains after two buttons and a text area on each side. The total
        // width is therefore worked out backwards from the measured width of "100", the widest
        // value, so that 200 pixels are left whatever the font.
        theme.width = 200 + 2 * 17 + 2 * (lastWidth + 17);
        theme.height = 20;
        slider->SetTheme(theme);
        slider->SetValues(&values);
        slider->SetKey("radius");
        // The start value is a separate object with the same number as a list entry, so
        // SetInitValue has to match by content and not by address.
        CTreeElementValueInt start(position * 10);
        slider->SetInitValue(&start);
        return slider;
    }
    std::vector<CTreeElementValue*> values;
    CSlideRecorder recorder;
    wxFrame* frame = nullptr;
    int lastWidth = 0;
};

// The filled part is position / count of the track: 5 / 11 * 200 = 90 after truncation. The
// 17-pixel thumb is centred on that point, so it starts 17 / 2 = 8 pixels earlier.
TEST_F(SliderCell, TrackFillAndThumbPlace)
{
    std::unique_ptr<CTreeElementSlide> slider = MakeSlider(5);
    EXPECT_EQ(slider->GetHeight(), 0);  // nothing drawn yet
    const wxImage cell = DrawCell(*slider, slider->GetWidth(), 20);
    EXPECT_EQ(slider->GetHeight(), 20);
    EXPECT_EQ(slider->GetTrackRect().width, 200);
    EXPECT_EQ(slider->GetDoneWidth(), 90);
    EXPECT_EQ(slider->GetThumbRect().x, slider->GetTrackRect().x + 90 - 8);

    // The track rectangle is relative to the track origin, so both are added to get a column in
    // the drawn cell. The samples at 70 and 110 lie on either side of the thumb, which covers
    // about 82 to 98.
    const int trackLeft = slider->GetTrackOrigin().x + slider->GetTrackRect().x;
    const int row = slider->GetTrackRect().y + 1;
    EXPECT_TRUE(IsColour(cell, trackLeft + 1, row, wxColour(0, 0, 128), 4));
    EXPECT_TRUE(IsColour(cell, trackLeft + 70, row, wxColour(0, 0, 128), 4));
    EXPECT_TRUE(IsColour(cell, trackLeft + 110, row, wxColour(48, 128, 254), 4));
    EXPECT_TRUE(IsColour(cell, trackLeft + 198, row, wxColour(48, 128, 254), 4));

    // At position 0 nothing is past.
    std::unique_ptr<CTreeElementSlide> atStart = MakeSlider(0);
    const wxImage first = DrawCell(*atStart, atStart->GetWidth(), 20);
    // Both sliders have the same geometry, so trackLeft and row still apply. Column 20 is clear of
    // the thumb, which now reaches just to 8.
    EXPECT_TRUE(IsColour(first, trackLeft + 20, row, wxColour(48, 128, 254), 4));
}

// A press on the track beside the thumb jumps straight to the position under the pointer and sends
// one report. It does not begin a drag, so later mouse moves change nothing.
TEST_F(SliderCell, PressBesideTheThumbMovesThereAndReportsOnce)
{
    std::unique_ptr<CTreeElementSlide> slider = MakeSlider(5);
    DrawCell(*slider, slider->GetWidth(), 20);
    const int trackLeft = slider->GetTrackOrigin().x + slider->GetTrackRect().x;

    int x = trackLeft + 150, y = 10;  // 150 / 200 * 11 = 8.25
    slider->ClickElement(frame, x, y);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].position, 8);
    EXPECT_EQ(recorder.reports[0].text, "80");
    EXPECT_EQ(recorder.reports[0].key, "radius");
    EXPECT_FALSE(slider->IsSliding());

    // The buttons step by one.
    DrawCell(*slider, slider->GetWidth(), 20);
    x = slider->GetPlusRect().x + 2;
    slider->ClickElement(frame, x, y);
    EXPECT_EQ(recorder.reports.back().position, 9);
    x = slider->GetMinusRect().x + 2;
    slider->ClickElement(frame, x, y);
    EXPECT_EQ(recorder.reports.back().position, 8);
}

// A press on the thumb begins a drag and sends nothing by itself. Moves then report the new
// position until the release, which also gives back the mouse capture on the frame.
TEST_F(SliderCell, DragReportsOnlyWhileHeld)
{
    std::unique_ptr<CTreeElementSlide> slider = MakeSlider(5);
    DrawCell(*slider, slider->GetWidth(), 20);
    const wxPoint origin = slider->GetTrackOrigin();
    const wxRect thumb = slider->GetThumbRect();

    int x = origin.x + thumb.x + 3, y = thumb.y + 3;
    slider->ClickElement(frame, x, y);
    EXPECT_TRUE(slider->IsSliding());
    EXPECT_TRUE(recorder.reports.empty());

    const int trackLeft = origin.x + slider->GetTrackRect().x;
    bool update = false;
    x = trackLeft + 20;  // 20 / 200 * 11 = 1.1
    slider->MouseOver(nullptr, x, y, update);
    EXPECT_TRUE(update);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].position, 1);

    slider->UnclickElement(frame, x, y);
    EXPECT_FALSE(slider->IsSliding());
    EXPECT_FALSE(frame->HasCapture());
    // The flag is cleared by hand so that the next check shows whether this move asks for a
    // redraw. After the release it must neither do that nor add a report.
    update = false;
    x = trackLeft + 190;
    slider->MouseOver(nullptr, x, y, update);
    EXPECT_FALSE(update);
    EXPECT_EQ(recorder.reports.size(), 1u);
}

// The start value is looked up by its number, and the first match wins: 0.5 is found at index 1
// although the second argument differs, and the equal entry at index 2 is passed over. A number
// not in the list, or a value of another type, leaves the position as it was.
TEST_F(SliderCell, InitialValueByTypeAndEmptyList)
{
    std::vector<CTreeElementValue*> floats = {new CTreeElementValueFloat(0.25f, 2), new CTreeElementValueFloat(0.5f, 1),
                                              new CTreeElementValueFloat(0.5f, 3)};
    CTreeElementSlide slider(&recorder);
    slider.SetValues(&floats);
    CTreeElementValueFloat half(0.5f, 2);
    slider.SetInitValue(&half);
    EXPECT_EQ(slider.GetPosition(), 1);
    CTreeElementValueFloat missing(0.75f, 2);
    CTreeElementValueInt wrongKind(0);
    slider.SetInitValue(&missing);
    slider.SetInitValue(&wrongKind);
    EXPECT_EQ(slider.GetPosition(), 1);
    // The slider still holds the list whose values are freed here, so it must not be drawn or
    // clicked from this point on.
    for (CTreeElementValue* value : floats)
        delete value;

    // No values: draws, but never reports or reads a value.
    std::vector<CTreeElementValue*> none;
    CTreeElementSlide empty(&recorder);
    empty.SetValues(&none);
    DrawCell(empty, empty.GetWidth(), 20);
    int x = 150, y = 10;
    empty.ClickElement(frame, x, y);
    EXPECT_TRUE(recorder.reports.empty());
}
