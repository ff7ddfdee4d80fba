/*
 * Drives a show-element control through a scripted series of zooms and checks the displayed number
 * against the screen. Each step acts through a toolbar call or simulated input, then the canvas is
 * captured until it stops changing. The capture yields a measured scale to hold against the
 * number, and both are compared with those of the previous step. The steps build on one another,
 * so their order matters.
 */
#include "viewer/tests/ZoomSession.h"

#include "viewer/tests/ViewerTestSupport.h"

#include "libRender/BitmapWnd3D.h"
#include "libWindow/ToolbarSlide.h"
#include "tests/guiharness/GuiTest.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/ShowElement.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using Lumivex::Control::CBitmapToolbar;
using Lumivex::Control::CShowElement;
using namespace LumivexTest;

namespace ViewerTest
{
namespace
{
void Key(int code)
{
    // The key goes to whichever window has the focus, so FocusCanvas must have run earlier in the
    // session.
    wxUIActionSimulator sim;
    sim.KeyDown(code);
    sim.KeyUp(code);
    RunFor(80);
}

// The wheel through the X server, with Control held as a hand does.
void ControlWheel(bool up)
{
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_CONTROL);
    RunFor(60);
    const char* argv[] = {"xdotool", "click", up ? "4" : "5", nullptr};
    // X11 reports the wheel as buttons 4 (up) and 5 (down). wxEXEC_NOEVENTS keeps events from
    // being dispatched during the call, so the click is handled in the RunFor below, which is why
    // Control is let go only after it.
    EXPECT_EQ(wxExecute(const_cast<char**>(argv), wxEXEC_SYNC | wxEXEC_NOEVENTS), 0);
    RunFor(80);
    sim.KeyUp(WXK_CONTROL);
    RunFor(60);
}

void FocusCanvas(Lumivex::Window::CBitmapWnd3D* canvas)
{
    // The pointer matters as well as the focus: wheel turns and double clicks go to the window
    // beneath it.
    MouseMoveTo(canvas, canvas->GetClientSize().x / 2, canvas->GetClientSize().y / 3);
    canvas->SetFocus();
    RunFor(60);
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    // The sizes are compared first so that memcmp stays within both buffers. A failed capture
    // equals nothing, not even another failed one.
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// The canvas once two captures in a row agree (software OpenGL takes its
// time).
wxImage Settled(Lumivex::Window::CBitmapWnd3D* canvas)
{
    // Waits 200 ms, then up to ten times 100 ms. A canvas that never comes to rest still returns
    // its last capture, and the caller's checks decide.
    RunFor(200);
    wxImage last = CaptureWindow(canvas);
    for (int i = 0; i < 10; ++i)
    {
        RunFor(100);
        wxImage next = CaptureWindow(canvas);
        if (SamePixels(last, next))
            return next;
        last = next;
    }
    return last;
}
}

std::string ShownZoomNumber(CShowElement* element)
{
    return element->GetToolbar()->GetSlider()->GetShownText().ToStdString();
}

std::vector<ZoomStep> ZoomSessionSteps(CShowElement* element)
{
    CBitmapToolbar* toolbar = element->GetToolbar();
    Lumivex::Window::CBitmapWnd3D* canvas = element->GetCanvas();
    // The pointers are captured by value, so the steps outlive this function but not the control.
    const auto command = [toolbar](int id) { return [toolbar, id] { toolbar->EventManager(id); }; };
    const auto repeated = [](std::function<void()> act, int times) {
        return [act, times] {
            // Runs the presses back to back without the event loop; the page is judged once, after
            // the last.
            for (int i = 0; i < times; ++i)
                act();
        };
    };
    // Each expected number depends on the steps before it: the wheel reaches 75 only because the
    // slider was put on 100, and the keyboard reaches 2 only from the smallest step, 1.
    return {
        {"zoom out by the toolbar", command(CBitmapToolbar::kZoomOut), ZoomPage::Changes, ""},
        {"zoom out by the toolbar down to the smallest step", repeated(command(CBitmapToolbar::kZoomOut), 30),
         ZoomPage::Changes, "1"},
        {"zoom out by the toolbar past the smallest step", command(CBitmapToolbar::kZoomOut), ZoomPage::Stays, "1"},
        {"zoom out by the keyboard past the smallest step",
         [canvas] {
             // Also gives the canvas the focus that the later keyboard steps rely on, as they do
             // not set it themselves.
             FocusCanvas(canvas);
             Key(WXK_NUMPAD_SUBTRACT);
         },
         ZoomPage::Stays, "1"},
        {"zoom in by the keyboard", [] { Key(WXK_NUMPAD_ADD); }, ZoomPage::Changes, "2"},
        {"back to fit by the toolbar", command(CBitmapToolbar::kShrink), ZoomPage::Changes, ""},
        {"zoom in by the wheel", [] { ControlWheel(true); }, ZoomPage::Changes, ""},
        {"the slider on 100", [toolbar] { toolbar->ZoomPos(14, wxEmptyString); }, ZoomPage::Changes, "100"},
        {"zoom out by the wheel", [] { ControlWheel(false); }, ZoomPage::Changes, "75"},
        {"zoom in by the toolbar up to the largest step", repeated(command(CBitmapToolbar::kZoomIn), 30),
         ZoomPage::Changes, "1600"},
        {"zoom in by the toolbar past the largest step", command(CBitmapToolbar::kZoomIn), ZoomPage::Stays, "1600"},
        {"zoom in by the wheel past the largest step", [] { ControlWheel(true); }, ZoomPage::Stays, "1600"},
        {"zoom in by the keyboard past the largest step", [] { Key(WXK_NUMPAD_ADD); }, ZoomPage::Stays, "1600"},
        {"back to fit by a double click",
         [canvas] {
             FocusCanvas(canvas);
             wxUIActionSimulator().MouseDblClick();
             RunFor(100);
         },
         ZoomPage::Changes, ""},
        {"a narrower window at fit",
         [element] { element->SetSize(0, 0, element->GetSize().x * 3 / 4, element->GetSize().y); }, ZoomPage::Either,
         ""},
    };
}

void RunZoomSteps(CShowElement* element, const ZoomSessionPicture& picture, const std::vector<ZoomStep>& steps,
                  const std::string& shot)
{
    Lumivex::Window::CBitmapWnd3D* canvas = element->GetCanvas();
    const double pixelsPerUnit = canvas->GetContentScaleFactor();
    const auto agree = [&](const std::string& what, const wxImage& frame, const std::string& shown) {
        const double scale =
            MeasuredBandScale(frame, frame.GetHeight() / 2, picture.band, picture.width, pixelsPerUnit);
        if (scale <= 0.0)
            return;  // too large to be told from the screen
        const double drawn = scale * 100.0;
        // Allows 3 %, but at least one point: 2.25 at a drawn 75 %, and 1 at 20 %, where 3 % would
        // be just 0.6. An empty text reads as 0 and fails.
        EXPECT_NEAR(std::atof(shown.c_str()), drawn, std::max(1.0, drawn * 0.03))
            << what << ": the number says " << shown << " %, the page is drawn at " << drawn << " %";
    };
    // The fitted page is the baseline that the first step is compared with.
    wxImage before = Settled(canvas);
    std::string number = ShownZoomNumber(element);
    SaveCapture(before, wxString::FromUTF8(shot + "_fit"));
    agree("the page fitted at the start", before, number);
    for (const ZoomStep& step : steps)
    {
        // Adds the step's name to each failure reported within this pass of the loop.
        SCOPED_TRACE(step.what);
        step.act();
        // The number is read only after the canvas has settled, so both belong to the same state.
        const wxImage after = Settled(canvas);
        const std::string shown = ShownZoomNumber(element);
        EXPECT_FALSE(shown.empty());
        if (!step.number.empty())
        {
            EXPECT_EQ(shown, step.number);
        }
        agree(step.what, after, shown);
        // Page and number must move together or stand still together; a step marked Either is held
        // only to the scale comparison above.
        const bool samePage = SamePixels(before, after);
        if (step.page == ZoomPage::Stays)
        {
            EXPECT_TRUE(samePage) << "the page changed";
            EXPECT_EQ(shown, number) << "the number changed while the page did not";
        }
        else if (step.page == ZoomPage::Changes)
        {
            EXPECT_FALSE(samePage) << "the page did not change";
            EXPECT_NE(shown, number) << "the number stayed while the page changed";
        }
        // Carried over even after a failed expectation, since EXPECT does not stop the run: the
        // next step is judged against what was really shown.
        before = after;
        number = shown;
    }
    SaveCapture(before, wxString::FromUTF8(shot + "_end"));
}
}
