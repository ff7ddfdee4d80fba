// Both time sliders driven by real pointer input (X test extension):
// presses, drags, held arrows and releases outside the window.
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include "converter/SliderKnob.h"
#include "converter/SliderVideoPreview.h"
#include "converter/SliderVideoSelection.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"

using LumivexTest::MouseDownAt;
using LumivexTest::MouseMoveTo;
using LumivexTest::MouseUpAt;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
// Receives the selection slider's events.
class Receiver : public wxWindow
{
public:
    // A child of the frame, so wx destroys it with the frame and no test deletes it. At y 200 it
    // lies well under the 40 pixel high slider and covers no part of the track the pointer has to
    // hit.
    explicit Receiver(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 200), wxSize(10, 10))
    {
        Connect(wxEVENT_SELECTIONMOVED, wxCommandEventHandler(Receiver::OnMoved));
    }
    // One event as received: the knob comes from the event's int, 1 for the start and 2 for the
    // end as the drag tests expect, the time from its extra long.
    struct Move
    {
        int knob;
        long seconds;
    };
    // In order of arrival, so back() is the last report. Tests assert first that there is one, as
    // back() on an empty vector is undefined.
    std::vector<Move> moves;

private:
    void OnMoved(wxCommandEvent& event) { moves.push_back({event.GetInt(), event.GetExtraLong()}); }
};

class SelectionSliderTest : public LumivexTest::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        receiver = new Receiver(frame);
        slider = new CSliderVideoSelection(frame, wxID_ANY, receiver);
        slider->SetSize(0, 0, 500, 40);
        // Has to equal the divisor in X, or the pixels the tests press no longer match the
        // slider's times.
        slider->SetTotalTime(100);
        slider->Refresh();
        // Waits until the track has a width. From an empty rectangle X would give the same pixel
        // for each time, and the presses would miss the knobs.
        RunUntil([this] { return slider->GetTrackRect().width > 0; }, 2000);
    }
    // Pixel of a time on the track.
    int X(float seconds) const
    {
        // Adds the time's share of the width to the left edge: with a track at 20 and 400 wide,
        // X(25) is 20 + 400 * 25 / 100 = 120. The cast drops the fraction of a pixel, so a time
        // read back can fall slightly short; the drag tests allow a second either way.
        const wxRect track = slider->GetTrackRect();
        return track.x + static_cast<int>(track.width * seconds / 100.0f);
    }
    int MidY() const { return slider->GetStartKnobRect().y + slider->GetStartKnobRect().height / 2; }

    Receiver* receiver = nullptr;
    CSliderVideoSelection* slider = nullptr;
};

TEST_F(SelectionSliderTest, AfterTheTotalTheEndKnobSitsAtTheRightEnd)
{
    EXPECT_EQ(slider->GetEndPosition(), 100);
    EXPECT_EQ(slider->GetStartPosition(), 0);
    EXPECT_EQ(slider->GetEndText(), "00:01:40");
    const wxRect track = slider->GetTrackRect();
    const wxRect end = slider->GetEndKnobRect();
    // The knob is centred on the end of the track rather than kept within it: 10 wide on a track
    // ending at 420, it starts at 415.
    EXPECT_EQ(end.x + end.width / 2, track.x + track.width);
}

TEST_F(SelectionSliderTest, DraggingTheStartKnobReportsWholeSeconds)
{
    MouseDownAt(slider, X(0), MidY());
    MouseMoveTo(slider, X(25), MidY());
    MouseMoveTo(slider, X(40), MidY());
    MouseUpAt(slider, X(40), MidY());
    RunFor(50);
    ASSERT_FALSE(receiver->moves.empty());
    EXPECT_EQ(receiver->moves.back().knob, 1);
    EXPECT_NEAR(receiver->moves.back().seconds, 40, 1);
    EXPECT_NEAR(slider->GetStartPosition(), 40, 1);
    EXPECT_FALSE(slider->IsDragging());
}

TEST_F(SelectionSliderTest, DraggingTheEndKnobStopsShortOfTheStartKnob)
{
    MouseDownAt(slider, X(100), MidY());
    MouseMoveTo(slider, X(60), MidY());
    // Within a knob width of the start knob: no longer followed.
    MouseMoveTo(slider, X(0) + 2, MidY());
    // The release is at the refused place too and must not move the knob there either: the last
    // report stays near 60.
    MouseUpAt(slider, X(0) + 2, MidY());
    RunFor(50);
    ASSERT_FALSE(receiver->moves.empty());
    EXPECT_EQ(receiver->moves.back().knob, 2);
    EXPECT_NEAR(receiver->moves.back().seconds, 60, 1);
    EXPECT_NEAR(slider->GetEndPosition(), 60, 1);
}

TEST_F(SelectionSliderTest, APressBesideTheKnobsMovesNothing)
{
    // Halfway between the knobs at 0 and 100. The press takes hold of neither, and the move with
    // the button down must not pick one up later.
    MouseDownAt(slider, X(50), MidY());
    MouseMoveTo(slider, X(70), MidY());
    MouseUpAt(slider, X(70), MidY());
    RunFor(50);
    EXPECT_TRUE(receiver->moves.empty());
    EXPECT_EQ(slider->GetStartPosition(), 0);
    EXPECT_EQ(slider->GetEndPosition(), 100);
}

TEST_F(SelectionSliderTest, ADragReleasedOutsideTheWindowEnds)
{
    MouseDownAt(slider, X(0), MidY());
    MouseMoveTo(slider, X(20), MidY());
    // Out of the window, below it, and released there.
    MouseMoveTo(slider, X(30), 150);
    MouseUpAt(slider, X(30), 150);
    // The result of the wait is not looked at, so the check after it is what fails if the drag
    // goes on.
    RunUntil([this] { return !slider->IsDragging(); }, 1000);
    EXPECT_FALSE(slider->IsDragging());
    const size_t reported = receiver->moves.size();
    // Back over the track with the button up: the knob no longer follows.
    MouseMoveTo(slider, X(45), MidY());
    MouseMoveTo(slider, X(50), MidY());
    RunFor(50);
    EXPECT_EQ(receiver->moves.size(), reported);
    // 35 lies between 30, where the pointer left, and 45, where it came back: the start may have
    // followed out to 30, but not the return.
    EXPECT_LT(slider->GetStartPosition(), 35);
}

TEST_F(SelectionSliderTest, SettersKeepTheStartBelowTheEnd)
{
    slider->SetStartPosition(30);
    EXPECT_EQ(slider->GetStartPosition(), 30);
    slider->SetEndPosition(30);
    EXPECT_EQ(slider->GetEndPosition(), 30);
    // Start no longer below end: both setters are ignored.
    slider->SetStartPosition(10);
    slider->SetEndPosition(80);
    // 10 and 80 would each have put the start below the end again, yet both stay at 30.
    EXPECT_EQ(slider->GetStartPosition(), 30);
    EXPECT_EQ(slider->GetEndPosition(), 30);
}

// What the preview slider tells its owner.
class Owner : public Lumivex::Window::CSliderInterface
{
public:
    struct Report
    {
        wxString kind;  // "Click", "Move" or "MoveSlider"
        int seconds;
    };
    std::vector<Report> reports;
    void SlidePosChange(const int&) override {}
    // The key tells a press from a drag and is kept as the kind of the report.
    void ZoomPos(const int& position, const wxString& key) override { reports.push_back({key, position}); }
    void MoveSlider(const int64_t& position) override { reports.push_back({"MoveSlider", static_cast<int>(position)}); }
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int&) override {}
    // Compares the whole word, so "Move" does not count the "MoveSlider" reports.
    int Count(const wxString& kind) const
    {
        int n = 0;
        for (const Report& r : reports)
            n += r.kind == kind;
        return n;
    }
};

class PreviewSliderTest : public LumivexTest::FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The slider gets the owner's address and reports to it while it handles input, so the
        // owner has to outlive the gestures of a test.
        slider = new Lumivex::Control::CSliderVideoPreview(frame, wxID_ANY, &owner, CThemeSlider());
        slider->SetSize(0, 0, 560, 40);
        // Taken in milliseconds and kept as whole seconds, 60500 as 60, which is the divisor in X.
        slider->SetTotalSecondTime(60500);
        slider->Refresh();
        RunUntil([this] { return slider->GetTrackRect().width > 0; }, 2000);
    }
    int X(float seconds) const
    {
        const wxRect track = slider->GetTrackRect();
        return track.x + static_cast<int>(track.width * seconds / 60.0f);
    }
    int MidY() const { return slider->GetKnobRect().y + slider->GetKnobRect().height / 2; }

    Owner owner;
    Lumivex::Control::CSliderVideoPreview* slider = nullptr;
};

TEST_F(PreviewSliderTest, TheFractionOfTheTotalIsDropped)
{
    EXPECT_FLOAT_EQ(slider->GetTotal(), 60.0f);
}

// Needed before Gesture, whose function takes the fixture, while the fixture's own base is a
// template over Gesture.
class PreviewSliderGestures;

// A table of pointer gestures and what the owner hears.
struct Gesture
{
    const char* name;
    std::function<void(PreviewSliderGestures&)> run;
    int clicks;      // "Click" reports; -1: at least one, -2: at least three
    int moves;       // "Move" reports, -1: at least one
    int ends;        // MoveSlider reports
    float position;  // where the slider ends, seconds; -1: not checked
};

// Makes the protected helpers public: the lambdas of the table are not members and could not reach
// them otherwise.
class PreviewSliderGestures : public PreviewSliderTest, public ::testing::WithParamInterface<Gesture>
{
public:
    using PreviewSliderTest::MidY;
    using PreviewSliderTest::X;
    Lumivex::Control::CSliderVideoPreview* Slider() { return slider; }
};

// googletest finds this by the argument's type when it prints a parameter; without it a failure
// would show raw bytes.
void PrintTo(const Gesture& g, std::ostream* out)
{
    *out << g.name;
}

TEST_P(PreviewSliderGestures, TellTheOwner)
{
    const Gesture& g = GetParam();
    g.run(*this);
    RunFor(100);
    if (g.clicks >= 0)
    {
        EXPECT_EQ(owner.Count("Click"), g.clicks);
    }
    else
    {
        // -1 asks for at least one report, the other negative value, -2, for three.
        EXPECT_GE(owner.Count("Click"), g.clicks == -1 ? 1 : 3);
    }
    if (g.moves >= 0)
    {
        EXPECT_EQ(owner.Count("Move"), g.moves);
    }
    else
    {
        EXPECT_GE(owner.Count("Move"), 1);
    }
    EXPECT_EQ(owner.Count("MoveSlider"), g.ends);
    if (g.position >= 0)
    {
        EXPECT_NEAR(slider->GetPosition(), g.position, 1.0f);
    }
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FALSE(slider->IsRepeating());
}

// A press on the track is a single Click and brings the knob there. A drag of the knob gives Moves
// and one MoveSlider at its end, with no Click. The arrows give Clicks and neither of the others.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewSliderGestures,
    ::testing::Values(Gesture{"press_right_of_knob",
                              [](PreviewSliderGestures& t) {
                                  MouseDownAt(t.Slider(), t.X(30), t.MidY());
                                  MouseUpAt(t.Slider(), t.X(30), t.MidY());
                              },
                              1, 0, 0, 30.0f},
                      Gesture{"drag_knob",
                              [](PreviewSliderGestures& t) {
                                  MouseDownAt(t.Slider(), t.X(0), t.MidY());
                                  MouseMoveTo(t.Slider(), t.X(10), t.MidY());
                                  MouseMoveTo(t.Slider(), t.X(20), t.MidY());
                                  MouseUpAt(t.Slider(), t.X(20), t.MidY());
                              },
                              0, -1, 1, 20.0f},
                      Gesture{"drag_released_outside",
                              [](PreviewSliderGestures& t) {
                                  MouseDownAt(t.Slider(), t.X(0), t.MidY());
                                  MouseMoveTo(t.Slider(), t.X(15), t.MidY());
                                  MouseMoveTo(t.Slider(), t.X(15), 200);
                                  MouseUpAt(t.Slider(), t.X(15), 200);
                                  RunUntil([&t] { return !t.Slider()->IsDragging(); }, 1000);
                              },
                              0, -1, 1, 15.0f},
                      Gesture{"forward_arrow_held",
                              [](PreviewSliderGestures& t) {
                                  const wxRect arrow = t.Slider()->GetForwardRect();
                                  MouseDownAt(t.Slider(), arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
                                  // Long enough for the arrow to repeat, so one press gives
                                  // several Clicks. Their number depends on timing, which is why
                                  // the row fixes neither an exact count nor a position.
                                  RunFor(450);
                                  MouseUpAt(t.Slider(), arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
                              },
                              -2, 0, 0, -1.0f},
                      Gesture{"backward_arrow_at_zero",
                              [](PreviewSliderGestures& t) {
                                  const wxRect arrow = t.Slider()->GetBackwardRect();
                                  MouseDownAt(t.Slider(), arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
                                  MouseUpAt(t.Slider(), arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
                              },
                              -1, 0, 0, 0.0f},
                      Gesture{"arrow_held_released_outside",
                              [](PreviewSliderGestures& t) {
                                  const wxRect arrow = t.Slider()->GetForwardRect();
                                  MouseDownAt(t.Slider(), arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
                                  MouseMoveTo(t.Slider(), arrow.x, 220);
                                  MouseUpAt(t.Slider(), arrow.x, 220);
                                  // The release outside has to stop the repeating as well, or the
                                  // Clicks would go on with the button up.
                                  RunUntil([&t] { return !t.Slider()->IsRepeating(); }, 1000);
                              },
                              -1, 0, 0, -1.0f}),
    [](const ::testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

TEST_F(PreviewSliderTest, HeldArrowStopsAtTheTotal)
{
    slider->SetTotalSecondTime(2000);
    slider->Refresh();
    RunFor(100);
    // Read after the slider has had time to redraw with the new total.
    const wxRect arrow = slider->GetForwardRect();
    MouseDownAt(slider, arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
    RunFor(600);
    MouseUpAt(slider, arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
    EXPECT_FLOAT_EQ(slider->GetPosition(), 2.0f);
    ASSERT_FALSE(owner.reports.empty());
    EXPECT_EQ(owner.reports.back().seconds, 2);
    const size_t reported = owner.reports.size();
    RunFor(300);
    EXPECT_EQ(owner.reports.size(), reported) << "the stepping ends with the release";
}

TEST(TrackMapping, ATrackWithoutWidthMapsToZero)
{
    EXPECT_FLOAT_EQ(Lumivex::Control::TimeAtPixel(10, 10, 0, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(Lumivex::Control::TimeAtPixel(10, 10, -5, 100.0f), 0.0f);
    EXPECT_EQ(Lumivex::Control::PixelOfTime(50.0f, 200, 0.0f), 0);
    // On a real track (60 - 10) / 100 of 100 seconds is 50. The way back counts from the start of
    // the track: 25 of 100 seconds on 200 pixels is 50.
    EXPECT_FLOAT_EQ(Lumivex::Control::TimeAtPixel(60, 10, 100, 100.0f), 50.0f);
    EXPECT_EQ(Lumivex::Control::PixelOfTime(25.0f, 200, 100.0f), 50);
}

TEST_F(PreviewSliderTest, ANarrowWindowTakesPressesWithoutHarm)
{
    // 30 pixels leave no room for a track: its width is zero or less, the case that TimeAtPixel
    // maps to 0.
    slider->SetSize(0, 0, 30, 40);
    slider->Refresh();
    RunFor(100);
    EXPECT_LE(slider->GetTrackRect().width, 0);
    MouseDownAt(slider, 15, 20);
    MouseUpAt(slider, 15, 20);
    for (const Owner::Report& r : owner.reports)
        EXPECT_GE(r.seconds, 0);
}
}
