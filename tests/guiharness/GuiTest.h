#pragma once

// Helpers of the window tests: running the event loop for a while, shown
// frames, real mouse input and screen captures (wx on the Xvfb display comes
// from TestEnvironment.h).

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/string.h>

#include <functional>

namespace LumivexTest
{
// Runs the event loop (timers, idle, input) for ms milliseconds.
void RunFor(int ms);
// Runs the event loop until done() or timeout; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs);

// A shown top-level frame at (0, 0) with the given client size.
wxFrame* MakeFrame(int width, int height, const wxString& title = "test");
// What MakeFrame makes (a library's tests give frames that receive its
// windows' events as their real parents do); a plain frame otherwise.
using FrameMaker = std::function<wxFrame*(const wxString& title)>;
bool SetFrameMaker(FrameMaker maker);

// Real pointer input through the X test extension, at a point given in
// the window's units (at GDK_SCALE=2 the simulator doubles them).
void MouseMoveTo(wxWindow* window, int x, int y);
void MouseDownAt(wxWindow* window, int x, int y);
void MouseUpAt(wxWindow* window, int x, int y);
void ClickAt(wxWindow* window, int x, int y);

// The whole screen as the X server holds it.
wxImage CaptureScreen();
// The window's area of the screen, in the screen's pixels (twice its
// size in units at GDK_SCALE=2).
wxImage CaptureWindow(wxWindow* window);
// Saves a capture beside the test programs for a person to look at.
wxString SaveCapture(const wxImage& image, const wxString& name);

wxColour PixelAt(const wxImage& image, int x, int y);
// Colours equal within tolerance per channel.
bool Near(const wxColour& a, const wxColour& b, int tolerance = 2);

// Every test of the fixture gets its own shown frame.
class FrameTest : public ::testing::Test
{
protected:
    explicit FrameTest(wxSize size = wxSize(600, 400)) : frameSize(size) {}
    void SetUp() override { frame = MakeFrame(frameSize.x, frameSize.y); }
    void TearDown() override
    {
        frame->Destroy();
        RunFor(20);
    }
    wxSize frameSize;
    wxFrame* frame = nullptr;
};
}
