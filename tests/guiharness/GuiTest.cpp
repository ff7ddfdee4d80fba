// Helpers of the window tests.
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace LumivexTest
{
void RunFor(int ms)
{
    // Declared before the timer, so the timer and its handler, which holds a reference to the
    // loop, are destroyed first.
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    // done() is asked before the clock, so a timeout of 0 still tests it, and once more at the
    // end, so a change during the last 10 ms slice counts. It is therefore called again after it
    // has answered true and must bear that.
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!done() && wxGetLocalTimeMillis() < end)
        RunFor(10);
    return done();
}

namespace
{
FrameMaker& Maker()
{
    // Built at the first call, so SetFrameMaker works from the initialiser of a global in another
    // file, whichever file is initialised first.
    static FrameMaker maker;
    return maker;
}
}

bool SetFrameMaker(FrameMaker maker)
{
    Maker() = std::move(maker);
    return true;
}

wxFrame* MakeFrame(int width, int height, const wxString& title)
{
    wxFrame* frame = Maker()
                         ? Maker()(title)
                         : new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE);
    frame->SetClientSize(width, height);
    frame->Show();
    frame->Raise();
    RunUntil([frame] { return frame->IsShownOnScreen(); }, 2000);
    RunFor(100);
    return frame;
}

namespace
{
// A window's point in the X server's pixels: at GDK_SCALE=2 a window unit
// is two of them.
wxPoint ToScreenPixels(wxWindow* window, const wxPoint& point)
{
    // At scale 2, a client area at (10,20) and the point (5,5) give units (15,25) and pixels
    // (30,50).
    const double scale = window->GetContentScaleFactor();
    const wxPoint units = window->ClientToScreen(point);
    return wxPoint(static_cast<int>(units.x * scale), static_cast<int>(units.y * scale));
}
}

void MouseMoveTo(wxWindow* window, int x, int y)
{
    // In units: the simulator brings them to the X server's pixels.
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(wxPoint(x, y)));
    RunFor(60);
}

static void MouseButtonAt(wxWindow* window, int x, int y, bool down)
{
    // The pointer is moved before each press and release, and the loop runs in between so that the
    // move is handled first.
    MouseMoveTo(window, x, y);
    wxUIActionSimulator sim;
    if (down)
        sim.MouseDown();
    else
        sim.MouseUp();
    RunFor(60);
}

void MouseDownAt(wxWindow* window, int x, int y)
{
    MouseButtonAt(window, x, y, true);
}

void MouseUpAt(wxWindow* window, int x, int y)
{
    MouseButtonAt(window, x, y, false);
}

void ClickAt(wxWindow* window, int x, int y)
{
    MouseButtonAt(window, x, y, true);
    MouseButtonAt(window, x, y, false);
}

wxImage CaptureScreen()
{
    const wxString path = wxFileName::CreateTempFileName("lvcapture") + ".png";
    // The X server's own picture of the screen: what a user would see.
    const char* argv[] = {"import", "-window", "root", nullptr, nullptr};
    // Kept in a variable because argv holds only a pointer into it; the last null ends the list.
    const wxScopedCharBuffer target = path.utf8_str();
    argv[3] = target.data();
    // Started and waited for directly: wxExecute learns of the end from a
    // SIGCHLD handler, which ThreadSanitizer holds back while the waiting
    // thread sits in select, so its pass waited for ever.
    pid_t child = 0;
    // The low bits of -1 are not those of a normal exit, so WIFEXITED is false and rc becomes -1,
    // as it does for a child ended by a signal.
    int status = -1;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(child, &status, 0) != child)
        status = -1;
    const long rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    wxImage image;
    if (rc == 0)
    {
        // A picture that cannot be read logs nothing and leaves the image not OK, which
        // CaptureWindow tests.
        wxLogNull noLog;
        image.LoadFile(path, wxBITMAP_TYPE_PNG);
    }
    wxRemoveFile(path);
    return image;
}

wxImage CaptureWindow(wxWindow* window)
{
    window->Update();
    RunFor(150);
    const wxImage screen = CaptureScreen();
    if (!screen.IsOk())
        return screen;
    const double scale = window->GetContentScaleFactor();
    const wxPoint origin = ToScreenPixels(window, wxPoint(0, 0));
    const wxSize units = window->GetClientSize();
    const wxSize size(static_cast<int>(units.x * scale), static_cast<int>(units.y * scale));
    wxRect rect(origin, size);
    // GetSubImage needs a rectangle inside the image. A window 300 wide at x -10 gives 290
    // columns, and column 0 of the capture is then the window's column 10.
    rect.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
    return screen.GetSubImage(rect);
}

wxString SaveCapture(const wxImage& image, const wxString& name)
{
    const wxString path = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/" + name + ".png";
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

wxColour PixelAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

bool Near(const wxColour& a, const wxColour& b, int tolerance)
{
    // The bound itself counts: with a tolerance of 2, 100 and 102 are near, 100 and 103 are not.
    // Alpha is left out.
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}
}
