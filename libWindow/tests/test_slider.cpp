// Toolbar slider: track and knob geometry, presses, drags, and the end of a
// drag when the release or the capture goes elsewhere.
#include "libWindow/ToolbarSlide.h"
#include "libWindow/WindowMain.h"
#include "tests/guiharness/GuiTest.h"
#include "libWindow/tests/ToolbarTestUtil.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

using namespace Lumivex::Window;
using namespace LumivexTest;

namespace
{
// Stands in for the slider's owner and keeps its two report channels apart: ZoomPos fills
// positions, SlidePosChange fills slid. Tests can then tell which channel was used as well as
// which index was sent.
struct CZoomRecorder : CSliderInterface
{
    void SlidePosChange(const int& position) override { slid.push_back(position); }
    void ZoomPos(const int& position, const wxString& key) override
    {
        positions.push_back(position);
        EXPECT_TRUE(key.IsEmpty());
    }
    void MoveSlider(const int64_t&) override {}
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int&) override {}
    std::vector<int> positions;
    std::vector<int> slid;
};

const wxColour kPast(220, 0, 0);
const wxColour kNext(0, 0, 220);
const wxColour kBack(0, 255, 0);

CThemeSlider SliderTheme()
{
    CThemeSlider theme;
    theme.buttonWidth = 10;
    theme.buttonHeight = 10;
    theme.rectangleHeight = 6;
    theme.rectanglePast = kPast;
    theme.rectangleNext = kNext;
    theme.colorBack = kBack;
    theme.themeFont.colorFont = wxColour(0, 0, 0);
    return theme;
}

// Label widths depend on the fonts installed, so the tests measure the text and derive their
// coordinates from the result instead of using fixed numbers.
int TextWidth(const wxString& text, const CThemeFont& font)
{
    wxBitmap bitmap(50, 50);
    wxMemoryDC dc(bitmap);
    const int width = CWindowMain::GetSizeTexte(&dc, text, font).GetWidth();
    dc.SelectObject(wxNullBitmap);
    return width;
}

wxImage Draw(CToolbarSlide& slide)
{
    return DrawOnWhite(slide);
}

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        labelWidth = TextWidth("5", theme.themeFont);
        slide = std::make_unique<CToolbarSlide>(theme, &owner);
        // A track of exactly 100 pixels: knob margins of 10 and the labels.
        slide->SetSize(100 + 2 * 10 + 2 * labelWidth, 30);
        // Five values on 100 pixels put the indexes 20 pixels apart, at 0, 20, 40, 60 and 80. The
        // last index therefore sits one interval before the track's end.
        slide->SetTabValue({1, 2, 3, 4, 5});
    }
    // Constructed, not assigned: assignment keeps the knob size.
    const CThemeSlider theme{SliderTheme()};
    int labelWidth = 0;
    CZoomRecorder owner;
    // Declared after theme and owner, so it is destroyed first and the owner it points to outlives
    // it.
    std::unique_ptr<CToolbarSlide> slide;
};
}

TEST_F(SliderTest, PastPartAndKnobFollowTheIndex)
{
    slide->SetPosition(4);
    // The tests draw before they read the track or the knob, or press on them.
    const wxImage image = Draw(*slide);
    EXPECT_EQ(slide->GetTrackLength(), 100);
    EXPECT_EQ(slide->GetTrackX(), 10);
    EXPECT_EQ(slide->GetLabelWidth(), labelWidth);
    // Positions in the image count from the slider's left edge, while GetTrackX and the stored
    // knob count from the right side of the left label. The label width has to be added to get
    // from one to the other.
    const int trackStart = labelWidth + 10;
    const int y = 15;
    EXPECT_TRUE(Near(PixelAt(image, trackStart + 2, y), kPast));
    EXPECT_TRUE(Near(PixelAt(image, trackStart + 70, y), kPast));
    // The knob covers 75 to 85, so 70 is still in the past part and 97 is clearly beyond the knob.
    EXPECT_TRUE(Near(PixelAt(image, trackStart + 97, y), kNext));
    // Knob centred 80 pixels from the track's start.
    const wxRect knob = slide->GetStoredKnob();
    EXPECT_EQ(knob.x + knob.width / 2, 10 + 80);
    EXPECT_EQ(knob.width, 10);
    // Background colour is transparent: the white below shows.
    EXPECT_TRUE(Near(PixelAt(image, labelWidth + 3, 2), *wxWHITE));

    slide->SetPosition(0);
    const wxImage atStart = Draw(*slide);
    EXPECT_TRUE(Near(PixelAt(atStart, trackStart + 20, y), kNext)) << "index 0 draws no past part";
    // At index 0 the knob is centred on the track's start, so half of its 10 pixels lie before it.
    EXPECT_EQ(slide->GetStoredKnob().x, 10 - 5);
}

TEST_F(SliderTest, PressesOnTheTrack)
{
    slide->SetPosition(2);
    Draw(*slide);
    const int areaLeft = labelWidth;
    slide->ClickElement(nullptr, areaLeft, 15);
    EXPECT_TRUE(owner.positions.empty()) << "the area's left edge does nothing";
    // This is 9 pixels before the track's start, yet inside the pressable area, and it gives index
    // 0.
    slide->ClickElement(nullptr, areaLeft + 1, 15);
    EXPECT_EQ(owner.positions, std::vector<int>{0});
    EXPECT_EQ(slide->GetPosition(), 0);
    // 65 pixels along the track lies between index 3 at 60 and index 4 at 80, and gives 3.
    // GetPosition is that index, while GetValue is the list entry at it, here 4.
    slide->ClickElement(nullptr, areaLeft + 10 + 65, 15);
    EXPECT_EQ(owner.positions.back(), 3);
    EXPECT_EQ(slide->GetValue(), 4);
}

TEST_F(SliderTest, DragStartsOnTheKnobAndStopsAtTheTrackEnd)
{
    slide->SetPosition(2);
    Draw(*slide);
    const wxRect knob = slide->GetStoredKnob();
    const int knobCentre = labelWidth + knob.x + knob.width / 2;
    // A press on the knob only starts a drag, whereas a press elsewhere on the track moves the
    // index at once.
    slide->ClickElement(nullptr, knobCentre, knob.y + knob.height / 2);
    EXPECT_TRUE(slide->IsDragging());
    EXPECT_TRUE(owner.positions.empty()) << "grabbing the knob reports nothing";

    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    EXPECT_FALSE(slide->MouseOver(&dc, labelWidth + 111, 15)) << "beyond the track";
    EXPECT_TRUE(owner.positions.empty());
    // The track runs from 10 to 110 after the label, and its end still counts. 100 / 20 would be
    // index 5, so the result is held to the last one, 4.
    EXPECT_TRUE(slide->MouseOver(&dc, labelWidth + 110, 15)) << "last pixel of the track";
    EXPECT_EQ(owner.positions, std::vector<int>{4});
    EXPECT_TRUE(slide->MouseOver(&dc, labelWidth + 10 + 25, 15));
    EXPECT_EQ(owner.positions.back(), 1);
    dc.SelectObject(wxNullBitmap);
    // The point lies away from the knob and the track, and the drag must end all the same.
    slide->UnclickElement(nullptr, 0, 0);
    EXPECT_FALSE(slide->IsDragging());
}

TEST(SliderValues, NegativeLabelsAndEmptyList)
{
    CZoomRecorder owner;
    const CThemeSlider theme = SliderTheme();
    CToolbarSlide slide(theme, &owner);
    slide.SetTabValue({-10, 10});
    slide.SetSize(200, 30);
    EXPECT_EQ(slide.GetValue(), -10);
    EXPECT_EQ(slide.GetFirstValue(), -10);
    EXPECT_EQ(slide.GetLastValue(), 10);
    Draw(slide);
    // The label width matches the last value's text, "10", and not the longer "-10".
    EXPECT_EQ(slide.GetLabelWidth(), TextWidth("10", theme.themeFont));
    EXPECT_EQ(slide.GetNbValue(), 2);

    CToolbarSlide empty(theme, &owner);
    empty.SetSize(200, 30);
    // With no values there is nothing to look up, and -1 is the answer. It can't be told apart
    // from a real value of -1, since lists may hold negative numbers.
    EXPECT_EQ(empty.GetValue(), -1);
    EXPECT_EQ(empty.GetLastValue(), -1);
    Draw(empty);
    // A press on a slider without values must still work, and it reports index 0.
    empty.ClickElement(nullptr, empty.GetLabelWidth() + 150, 15);
    EXPECT_EQ(owner.positions, std::vector<int>{0});
    EXPECT_TRUE(owner.slid.empty()) << "a press reports through ZoomPos only";

    // SlidePosChange passes its number to the owner unchanged, without a check against the empty
    // list and without a ZoomPos report.
    empty.SlidePosChange(7);
    EXPECT_EQ(owner.slid, std::vector<int>{7});
    EXPECT_EQ(owner.positions, std::vector<int>{0});
}

namespace
{
class SliderInToolbarTest : public FrameTest
{
protected:
    SliderInToolbarTest() : FrameTest(wxSize(500, 200)) {}
    void SetUp() override
    {
        FrameTest::SetUp();
        toolbar = new CRecordingToolbar(frame, PlainToolbarTheme(0), false);
        slide = new CToolbarSlide(SliderTheme(), &owner);
        slide->SetSize(300, 30);
        slide->SetTabValue({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        slide->SetPosition(0);
        // The toolbar records this id in its commands, which shows that a press reached the slider
        // through the toolbar.
        slide->SetCommandId(77);
        toolbar->Add(slide);
        toolbar->SetSize(0, 0, 400, 60);
        RunFor(30);
        toolbar->Refresh();
        // Update paints at once instead of waiting for the event loop, so the knob is stored
        // before KnobCentre reads it.
        toolbar->Update();
        RunFor(50);
    }
    // Adds the slider's place in the toolbar and the label width to the stored knob, giving the
    // toolbar coordinates that mouse events need.
    wxPoint KnobCentre()
    {
        const wxRect knob = slide->GetStoredKnob();
        return wxPoint(slide->GetXPos() + slide->GetLabelWidth() + knob.x + knob.width / 2,
                       slide->GetYPos() + knob.y + knob.height / 2);
    }
    CRecordingToolbar* toolbar = nullptr;
    CToolbarSlide* slide = nullptr;
    CZoomRecorder owner;
};
}

TEST_F(SliderInToolbarTest, RealDragMovesTheIndexAlongTheTrack)
{
    const wxPoint knob = KnobCentre();
    MouseDownAt(toolbar, knob.x, knob.y);
    EXPECT_TRUE(slide->IsDragging());
    EXPECT_EQ(toolbar->commands, std::vector<int>{77});
    const int trackEnd = slide->GetXPos() + slide->GetLabelWidth() + slide->GetTrackX() + slide->GetTrackLength();
    MouseMoveTo(toolbar, knob.x + 60, knob.y);
    // Two pixels before the end falls in the last of ten intervals, which gives index 9 and the
    // value 100.
    MouseMoveTo(toolbar, trackEnd - 2, knob.y);
    MouseUpAt(toolbar, trackEnd - 2, knob.y);
    EXPECT_FALSE(slide->IsDragging());
    EXPECT_FALSE(toolbar->HasCapture());
    ASSERT_FALSE(owner.positions.empty());
    EXPECT_EQ(owner.positions.back(), 9);
    EXPECT_EQ(slide->GetValue(), 100);
}

TEST_F(SliderInToolbarTest, ReleaseOutsideTheSliderEndsTheDrag)
{
    const wxPoint knob = KnobCentre();
    SendMouse(toolbar, wxEVT_LEFT_DOWN, knob.x, knob.y);
    ASSERT_TRUE(slide->IsDragging());
    // Released right of the slider, still over the toolbar.
    SendMouse(toolbar, wxEVT_LEFT_UP, 380, knob.y);
    EXPECT_FALSE(slide->IsDragging());
    EXPECT_FALSE(toolbar->HasCapture());
    // Counted after the release, so that only reports caused by the later motion would show up.
    const size_t reports = owner.positions.size();
    SendMouse(toolbar, wxEVT_MOTION, knob.x + 100, knob.y);
    EXPECT_EQ(owner.positions.size(), reports) << "moving with the button up changes nothing";
    EXPECT_EQ(slide->GetPosition(), 0);
}

TEST_F(SliderInToolbarTest, LostCaptureEndsTheDrag)
{
    const wxPoint knob = KnobCentre();
    SendMouse(toolbar, wxEVT_LEFT_DOWN, knob.x, knob.y);
    ASSERT_TRUE(slide->IsDragging());
    // The event is built by hand and handled before ProcessEvent returns, so no other window has
    // to take the mouse.
    wxMouseCaptureLostEvent lost(toolbar->GetId());
    toolbar->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(slide->IsDragging());
    SendMouse(toolbar, wxEVT_MOTION, knob.x + 100, knob.y);
    EXPECT_EQ(slide->GetPosition(), 0);
    // The handmade event doesn't take the real capture away. wxWidgets objects to destroying a
    // window that still holds it, so any remaining capture is given back here.
    if (toolbar->HasCapture())
        toolbar->ReleaseMouse();
}
