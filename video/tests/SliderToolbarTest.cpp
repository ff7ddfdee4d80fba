// The transport bar and the slide toolbar under the real pointer: what they
// report, how they draw, drags released outside, lost captures, and the
// toolbar's events to its parent.
#include <algorithm>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarSlide.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"
#include "libUtility/FileUtility.h"
#include "video/SlideToolbar.h"
#include "video/SliderVideo.h"

using namespace LumivexTest;
using Lumivex::Video::CSliderVideo;
using Lumivex::Video::CSlideToolbar;

namespace
{
// Plays the slider's owner: the callbacks append what they receive to lists, so a test can check
// both the number of reports and their order. Track bar positions are dropped.
class RecordingOwner : public Lumivex::Window::CSliderInterface
{
public:
    void SlidePosChange(const int& position) override { slides.push_back(position); }
    void ZoomPos(const int& position, const wxString&) override { zooms.push_back(position); }
    void MoveSlider(const int64_t& position) override { moves.push_back(position); }
    void ClickButton(const int& id) override { buttons.push_back(id); }
    void SetTrackBarPosition(const int&) override {}
    std::vector<int> slides, zooms, buttons;
    std::vector<int64_t> moves;
};

// Shows a 700 pixel wide transport bar in a real frame, with the recording owner attached. The
// owner is a member of the fixture, so it outlives the bar that reports to it.
class SliderVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
        frame = MakeFrame(700, 120, "transport");
        slider = new CSliderVideo(frame, wxID_ANY, &owner, CThemeSlider());
        slider->SetSize(0, 0, 700, 40);
        // The tests use the real pointer and read pixels, so the bar has to be on screen first.
        // The result is not checked: after two seconds the test goes on regardless.
        RunUntil([&] { return slider->IsShownOnScreen(); }, 2000);
        slider->Refresh();
        RunFor(150);
    }
    void TearDown() override
    {
        frame->Destroy();
        RunFor(20);
        // The loop has run after Destroy, so the bar is gone before the resource database closes.
        CResourceLibrary::CloseResourceDatabase();
    }
    // Refresh only marks the bar as dirty and Update paints it at once; the short run lets the
    // result reach the screen. Tests call this after changing times or size, before they read
    // rectangles or pixels.
    void Repaint()
    {
        slider->Refresh();
        slider->Update();
        RunFor(100);
    }
    wxPoint Centre(const wxRect& r) const { return wxPoint(r.x + r.width / 2, r.y + r.height / 2); }
    // The point is relative to the bar. The pointer arrives first and the loop runs, so the bar
    // has handled the move before the press; the last run lets the owner's callback arrive before
    // the test looks at its lists.
    void Click(const wxPoint& p)
    {
        MouseMoveTo(slider, p.x, p.y);
        RunFor(30);
        ClickAt(slider, p.x, p.y);
        RunFor(100);
    }
    wxFrame* frame = nullptr;
    CSliderVideo* slider = nullptr;
    RecordingOwner owner;
};

// With no total time the knob's centre sits on the left edge of the track. A click three quarters
// along still has to report one move, to 0, because a share of an absent duration is nothing.
TEST_F(SliderVideoTest, WithoutADurationTheTrackIsAllRemainingAndAClickReportsZero)
{
    const wxRect track = slider->GetTrackRect();
    ASSERT_GT(track.width, 100);
    EXPECT_EQ(slider->GetKnobRect().x + slider->GetKnobRect().width / 2, track.x);
    const wxImage screen = CaptureWindow(slider);
    EXPECT_TRUE(
        Near(PixelAt(screen, track.x + track.width * 3 / 4, track.y + track.height / 2), wxColour(48, 128, 254), 4));
    Click(wxPoint(track.x + track.width * 3 / 4, track.y + track.height / 2));
    ASSERT_EQ(owner.moves.size(), 1u);
    EXPECT_EQ(owner.moves[0], 0);
}

TEST_F(SliderVideoTest, TimesLayoutAndTrackFollowThePositionAndTheDuration)
{
    // Times are in milliseconds and the text drops the fraction instead of rounding: 100999 gives
    // 00:01:40, 59999 gives 00:00:59 and 999 gives 00:00:00.
    slider->SetTotalSecondTime(100999);
    slider->SetPastSecondTime(59999);
    EXPECT_EQ(slider->GetTimePastText(), "00:00:59");
    EXPECT_EQ(slider->GetTimeTotalText(), "00:01:40");
    slider->SetTotalSecondTime(999);
    EXPECT_EQ(slider->GetTimeTotalText(), "00:00:00");
    slider->SetTotalSecondTime(100000);
    slider->SetPastSecondTime(25000);
    Repaint();
    const int w = 700;
    EXPECT_EQ(slider->GetPlayRect().x, 5);
    // The four buttons on the right keep fixed distances from the right edge, 34 pixels apart:
    // 146, 112, 78 and 44.
    EXPECT_EQ(slider->GetRepeatRect().x, w - 146);
    EXPECT_EQ(slider->GetVolumeRect().x, w - 112);
    EXPECT_EQ(slider->GetZoomRect().x, w - 78);
    EXPECT_EQ(slider->GetScreenFormatRect().x, w - 44);
    const wxRect track = slider->GetTrackRect();
    // 25000 of 100000 is a quarter of the track, cut down to a whole pixel: a width of 401 would
    // give 100.
    const int played = static_cast<int>(track.width * 0.25f);
    EXPECT_EQ(slider->GetKnobRect().x + slider->GetKnobRect().width / 2, track.x + played);
    const wxImage screen = CaptureWindow(slider);
    // A third of the way into the played part stays clear of the knob, which is centred on its
    // end; the next sample sits 5 pixels before the track's end, in the remaining part.
    EXPECT_TRUE(Near(PixelAt(screen, track.x + played / 3, track.y + 2), wxColour(0, 0, 128), 4));
    EXPECT_TRUE(Near(PixelAt(screen, track.x + track.width - 5, track.y + 2), wxColour(48, 128, 254), 4));
    EXPECT_TRUE(Near(PixelAt(screen, 2, 2), wxColour(128, 128, 128), 4));
    SaveCapture(screen, "transport_bar");
}

// The expected list follows the order of the clicks: play 1, the same button after SetPlay 2,
// volume 3, zoom 4, screen format 5, and repeat 6 twice.
TEST_F(SliderVideoTest, ButtonsReportTheirNumbersAndRepeatToggles)
{
    slider->SetTotalSecondTime(60000);
    Repaint();
    struct Case
    {
        wxRect rect;
        int number;
    };
    Click(Centre(slider->GetPlayRect()));
    // The test switches the state itself, as an owner would; after that the same rectangle reports
    // 2 instead of 1.
    slider->SetPlay();
    Repaint();
    Click(Centre(slider->GetPlayRect()));
    Click(Centre(slider->GetVolumeRect()));
    Click(Centre(slider->GetZoomRect()));
    Click(Centre(slider->GetScreenFormatRect()));
    const wxImage inactive = CaptureWindow(slider).GetSubImage(slider->GetRepeatRect());
    Click(Centre(slider->GetRepeatRect()));
    EXPECT_TRUE(slider->IsRepeatActive());
    Repaint();
    const wxImage active = CaptureWindow(slider).GetSubImage(slider->GetRepeatRect());
    Click(Centre(slider->GetRepeatRect()));
    EXPECT_FALSE(slider->IsRepeatActive());
    Repaint();
    const wxImage again = CaptureWindow(slider).GetSubImage(slider->GetRepeatRect());
    EXPECT_EQ(owner.buttons, (std::vector<int>{1, 2, 3, 4, 5, 6, 6}));
    // The active look is recoloured; the second click brings back the first.
    const auto differs = [](const wxImage& a, const wxImage& b) {
        int count = 0;
        for (int y = 0; y < a.GetHeight(); ++y)
            for (int x = 0; x < a.GetWidth(); ++x)
                count += !Near(wxColour(a.GetRed(x, y), a.GetGreen(x, y), a.GetBlue(x, y)),
                               wxColour(b.GetRed(x, y), b.GetGreen(x, y), b.GetBlue(x, y)), 8);
        return count;
    };
    EXPECT_GT(differs(inactive, active), 10);
    EXPECT_EQ(differs(inactive, again), 0);
    EXPECT_TRUE(owner.moves.empty());
}

// Follows one drag from press to release. The knob starts at 10000 of 100000, moves right in three
// steps of 30 pixels, and is let go outside the bar, which works only while the bar holds the
// mouse capture.
TEST_F(SliderVideoTest, TheKnobDragsReportEachMoveIgnoreTheOwnerAndEndWhenReleasedOutside)
{
    slider->SetTotalSecondTime(100000);
    slider->SetPastSecondTime(10000);
    Repaint();
    const wxRect track = slider->GetTrackRect();
    const wxPoint knob = Centre(slider->GetKnobRect());
    MouseMoveTo(slider, knob.x, knob.y);
    RunFor(30);
    MouseDownAt(slider, knob.x, knob.y);
    RunFor(50);
    ASSERT_TRUE(slider->IsDragging());
    for (int step = 1; step <= 3; ++step)
    {
        MouseMoveTo(slider, knob.x + step * 30, knob.y);
        // The pause lets each move be handled separately; moves sent without one could be merged
        // and give fewer than three reports.
        RunFor(50);
    }
    EXPECT_GE(owner.moves.size(), 3u);
    EXPECT_TRUE(std::is_sorted(owner.moves.begin(), owner.moves.end()));
    // The owner's position reports are ignored while the knob is held.
    slider->SetPastSecondTime(90000);
    // An accepted report of 90000 would read as 90, so a value below 50 shows that the drag kept
    // its own position.
    EXPECT_LT(slider->GetPosition(), 50.0f);
    // Released far below and right of the bar.
    MouseMoveTo(slider, track.x + track.width + 300, 110);
    RunFor(50);
    MouseUpAt(slider, track.x + track.width + 300, 110);
    RunFor(100);
    EXPECT_FALSE(slider->IsDragging());
    // Checked apart from the drag state: a capture left behind would keep sending the pointer to
    // the bar.
    EXPECT_FALSE(slider->HasCapture());
    ASSERT_FALSE(owner.moves.empty());
    EXPECT_EQ(owner.moves.back(), 100) << "released past the end: the end";
    // Hovering afterwards seeks nothing.
    const size_t moves = owner.moves.size();
    MouseMoveTo(slider, track.x + track.width / 2, knob.y);
    RunFor(50);
    MouseMoveTo(slider, track.x + track.width / 3, knob.y);
    RunFor(50);
    EXPECT_EQ(owner.moves.size(), moves);
    // With the drag over, the owner's reports count again: 20000 of 100000 reads as 20.
    slider->SetPastSecondTime(20000);
    EXPECT_FLOAT_EQ(slider->GetPosition(), 20.0f);
}

TEST_F(SliderVideoTest, ALostCaptureEndsTheDragAndReports)
{
    slider->SetTotalSecondTime(100000);
    Repaint();
    const wxPoint knob = Centre(slider->GetKnobRect());
    MouseMoveTo(slider, knob.x, knob.y);
    RunFor(30);
    MouseDownAt(slider, knob.x, knob.y);
    RunFor(50);
    ASSERT_TRUE(slider->IsDragging());
    // The event is handed straight to the bar's handler, so the loss is certain and needs no
    // second window to take the capture.
    wxMouseCaptureLostEvent lost(slider->GetId());
    lost.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(slider->IsDragging());
    // The pointer never moved, so this one report comes from ending the drag.
    EXPECT_EQ(owner.moves.size(), 1u);
    // The real button is still down and would stay pressed for the next test.
    MouseUpAt(slider, knob.x, knob.y);
    RunFor(50);
}

TEST_F(SliderVideoTest, ATrackWithNoWidthTakesNoClick)
{
    // The repeat button starts 146 pixels from the right edge, here at x 4, so no room is left for
    // a track.
    slider->SetSize(0, 0, 150, 40);
    slider->SetTotalSecondTime(100000);
    Repaint();
    ASSERT_LE(slider->GetTrackRect().width, 0);
    const wxRect track = slider->GetTrackRect();
    // With a width of zero or less the second point lies on or left of the first; the third is
    // just before the track.
    for (int x : {track.x, track.x + track.width, track.x - 2})
    {
        MouseMoveTo(slider, x, 20);
        ClickAt(slider, x, 20);
        RunFor(50);
    }
    EXPECT_TRUE(owner.moves.empty());
    // Together the two bounds also catch a division by the missing width, since a NaN fails both
    // comparisons.
    EXPECT_LE(slider->GetPosition(), slider->GetDuration());
    EXPECT_GE(slider->GetPosition(), 0.0f);
}

// The slide toolbar's parent: what it was posted.
class ToolbarParent : public wxWindow
{
public:
    // Connects to the toolbar's three event types. They go into one list in order of arrival, as
    // pairs of type and integer value, so a test can also see that nothing further was posted.
    explicit ToolbarParent(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(600, 100))
    {
        for (int type : {Lumivex::Video::wxEVENT_SLIDEVALUE, Lumivex::Video::wxEVENT_SHRINKVIDEO,
                         Lumivex::Video::wxEVENT_CLOSESLIDETOOLBAR})
            Connect(type, wxCommandEventHandler(ToolbarParent::OnPosted));
    }
    std::vector<std::pair<int, int>> posted;

private:
    void OnPosted(wxCommandEvent& event) { posted.emplace_back(event.GetEventType(), event.GetInt()); }
};

// Places the toolbar in the recording parent, since its results arrive there as events and not
// through an owner interface.
class SlideToolbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
        frame = MakeFrame(600, 100, "slide toolbar");
        parent = new ToolbarParent(frame);
        toolbar = new CSlideToolbar(parent, wxID_ANY, CThemeToolbar());
        toolbar->SetSize(0, 0, 600, toolbar->GetHeight());
        RunUntil([&] { return toolbar->IsShownOnScreen(); }, 2000);
    }
    void TearDown() override
    {
        frame->Destroy();
        RunFor(20);
        CResourceLibrary::CloseResourceDatabase();
    }
    void Layout()
    {
        toolbar->Refresh();
        toolbar->Update();
        RunFor(100);
    }
    // The element with the command id, or the slider when id is 0.
    Lumivex::Window::CToolbarElement* Find(int command)
    {
        for (Lumivex::Window::CToolbarElement* item : toolbar->GetItems())
        {
            // The slider is matched by pointer, visible or not. Other elements must be visible, so
            // the indicator id finds the icon that the current mode shows.
            if (command == 0 ? item == toolbar->GetSlider() : item->GetCommandId() == command && item->IsVisible())
                return item;
        }
        return nullptr;
    }
    void ClickOn(Lumivex::Window::CToolbarElement* item)
    {
        // A failed assertion leaves only this helper: the test is marked as failed but runs on
        // without the click.
        ASSERT_NE(item, nullptr);
        const int x = item->GetXPos() + item->GetWidth() / 2;
        const int y = item->GetYPos() + item->GetHeight() / 2;
        MouseMoveTo(toolbar, x, y);
        RunFor(30);
        ClickAt(toolbar, x, y);
        RunFor(100);
    }
    // Keeps the values of one event type in the order they were posted.
    std::vector<int> Values(int type)
    {
        std::vector<int> values;
        for (const auto& [t, v] : parent->posted)
            if (t == type)
                values.push_back(v);
        return values;
    }
    wxFrame* frame = nullptr;
    ToolbarParent* parent = nullptr;
    CSlideToolbar* toolbar = nullptr;
};

TEST_F(SlideToolbarTest, VolumeModeStepsStopAtTheEndsAndStillPost)
{
    toolbar->SetVolumeMode();
    EXPECT_EQ(toolbar->GetMode(), 1);
    EXPECT_TRUE(toolbar->GetSpeakerButton()->IsVisible());
    EXPECT_FALSE(toolbar->GetShrinkButton()->IsVisible());
    EXPECT_FALSE(toolbar->GetZoomButton()->IsVisible());
    std::vector<int> volumes;
    // The table holds 0 to 100, so index and volume are the same number in this test.
    for (int v = 0; v <= 100; ++v)
        volumes.push_back(v);
    toolbar->SetTabValue(volumes);
    toolbar->SetTrackBarPosition(0);
    Layout();
    // At index 0 the minus button cannot go lower but still posts 0; plus at 100 posts 100, and
    // the next minus posts 99. Setting the position from code posts nothing, so three clicks give
    // exactly three events.
    ClickOn(Find(CSlideToolbar::kCommandMinus));
    toolbar->SetTrackBarPosition(100);
    ClickOn(Find(CSlideToolbar::kCommandPlus));
    ClickOn(Find(CSlideToolbar::kCommandMinus));
    EXPECT_EQ(Values(Lumivex::Video::wxEVENT_SLIDEVALUE), (std::vector<int>{0, 100, 99}));
    EXPECT_EQ(toolbar->GetPosition(), 99);
    EXPECT_EQ(toolbar->GetSlider()->GetPosition(), 99);
    // The speaker icon is only an indicator.
    ClickOn(Find(CSlideToolbar::kCommandIndicator));
    EXPECT_EQ(parent->posted.size(), 3u);
}

TEST_F(SlideToolbarTest, ZoomModeShrinksClosesAndTheSliderDragPostsEachIndex)
{
    toolbar->SetZoomMode();
    EXPECT_EQ(toolbar->GetZoomMode(), 2);
    EXPECT_FALSE(toolbar->GetSpeakerButton()->IsVisible());
    EXPECT_TRUE(toolbar->GetShrinkButton()->IsVisible());
    EXPECT_TRUE(toolbar->GetZoomButton()->IsVisible());
    toolbar->SetTabValue({1,   2,   3,   4,   5,   6,   8,   12,  16,  25,  33,  50,   66,  75,
                          100, 133, 150, 166, 200, 300, 400, 500, 600, 700, 800, 1200, 1600});
    // Index 14 of the table is the value 100; the toolbar posts indexes, not the zoom values.
    toolbar->SetTrackBarPosition(14);
    Layout();
    ClickOn(Find(CSlideToolbar::kCommandShrink));
    ClickOn(Find(CSlideToolbar::kCommandClose));
    ClickOn(Find(CSlideToolbar::kCommandIndicator));
    EXPECT_EQ(Values(Lumivex::Video::wxEVENT_SHRINKVIDEO), (std::vector<int>{0}));
    EXPECT_EQ(Values(Lumivex::Video::wxEVENT_CLOSESLIDETOOLBAR), (std::vector<int>{0}));
    // None of the three clicks posts a slide value, so the list read after the drag holds the
    // drag's posts alone.
    EXPECT_TRUE(Values(Lumivex::Video::wxEVENT_SLIDEVALUE).empty());

    Lumivex::Window::CToolbarSlide* slide = toolbar->GetSlider();
    const wxRect knob = slide->GetStoredKnob();
    ASSERT_GT(knob.width, 0);
    // The stored knob is relative to the part of the slider after its label, so x needs the label
    // width as well as the element's position, while y needs only the position.
    const int x0 = slide->GetXPos() + slide->GetLabelWidth() + knob.x + knob.width / 2;
    const int y0 = slide->GetYPos() + knob.y + knob.height / 2;
    MouseMoveTo(toolbar, x0, y0);
    RunFor(30);
    MouseDownAt(toolbar, x0, y0);
    RunFor(50);
    for (int step = 1; step <= 4; ++step)
    {
        MouseMoveTo(toolbar, x0 + step * 25, y0);
        RunFor(50);
    }
    MouseUpAt(toolbar, x0 + 100, y0);
    RunFor(100);
    const std::vector<int> indexes = Values(Lumivex::Video::wxEVENT_SLIDEVALUE);
    ASSERT_GE(indexes.size(), 2u) << "one post per move";
    // Equal neighbours pass, so two moves that land on the same index are accepted.
    EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
    EXPECT_GT(indexes.back(), 14);
    EXPECT_EQ(toolbar->GetPosition(), indexes.back());
}
}
