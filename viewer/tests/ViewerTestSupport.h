#pragma once
// Shared pieces of the viewer tests: the process set-up (settings, resource
// database), an owner that counts what the viewer tells it, a viewer that
// keeps each frame it drew, and a shown canvas hosting it.

#include "libRender/BitmapWnd3D.h"
#include "libWindow/TreeControl.h"
#include "viewer/BitmapInterface.h"
#include "viewer/BitmapWndViewer.h"

#include <opencv2/core.hpp>
#include <wx/event.h>
#include <wx/frame.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPicture;

namespace ViewerTest
{
// Settings and the resource database, once per process.
void SetUpProcess();

class RecordingOwner : public Lumivex::Window::CBitmapInterface
{
public:
    void TransitionEnd() override
    {
        ++transitionEnds;
        if (onTransitionEnd)
            onTransitionEnd();
    }
    std::function<void()> onTransitionEnd;
    void NextPicture() override { next.push_back(std::chrono::steady_clock::now()); }
    void PreviousPicture() override { previous.push_back(std::chrono::steady_clock::now()); }
    int transitionEnds = 0;
    std::vector<std::chrono::steady_clock::time_point> next;
    std::vector<std::chrono::steady_clock::time_point> previous;
};

// Keeps the back buffer of each frame after the viewer's own drawing.
class CaptureViewer : public Lumivex::Control::CBitmapWndViewer
{
public:
    explicit CaptureViewer(Lumivex::Window::CBitmapInterface* owner);
    void AfterRender() override;
    void OnTimer(wxTimerEvent& event) override;
    int paints = 0;
    int stepTicks = 0;
    // The step of each painted frame and the centre pixel it showed.
    std::vector<std::pair<int, cv::Vec3b>> paintedSteps;
    cv::Mat frame;  // RGB, rows from the top
    CPicture* Shown() const { return source; }
};

// A frame with a canvas of the given size hosting a CaptureViewer.
class ViewerRig
{
public:
    ViewerRig(int width, int height);
    ~ViewerRig();
    ViewerRig(const ViewerRig&) = delete;
    ViewerRig& operator=(const ViewerRig&) = delete;
    bool Paint();
    bool WaitForPaint();
    wxFrame* frame = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    RecordingOwner owner;
    std::unique_ptr<CaptureViewer> viewer;
};

// A BGRA picture: top left red, top right green, bottom left blue,
// bottom right yellow.
CPicture* MakeQuadrants(int width, int height, const wxString& name = "quadrants.png");
// One colour all over.
CPicture* MakePlain(int width, int height, const cv::Scalar& bgr, const wxString& name = "plain.png");
bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance = 3);
// Upright bands `band` pixels wide, red and blue in turn from a red one at
// the left edge.
CPicture* MakeBands(int width, int height, int band, const wxString& name = "bands.png");
// The scale (1 for 100 %) at which a MakeBands picture `pictureWidth` wide
// with bands `band` wide is drawn in a capture of a viewer's canvas, told
// from the row y away from the arrows at its ends: by the distance between
// the band edges when three or more show, else by the drawn width when the
// picture shows whole across; -1 otherwise.
// `pixelsPerUnit` is the screen's pixels per window unit (GDK_SCALE).
double MeasuredBandScale(const wxImage& capture, int y, int band, int pictureWidth, double pixelsPerUnit = 1.0);
// Holds back every event of one type, wherever it goes, until released:
// a test decides when (and in which order) queued results arrive.
class EventHolder : public wxEventFilter
{
public:
    explicit EventHolder(wxEventType type);
    ~EventHolder() override;
    int FilterEvent(wxEvent& event) override;
    size_t Count() const { return held.size(); }
    // Stops holding and hands the held events to their handlers, oldest
    // first or newest first.
    void Release(const bool& newestFirst);

private:
    wxEventType type;
    bool holding = true;
    std::vector<std::pair<wxEvent*, wxEvtHandler*>> held;
};

// A property tree as text: key(children,...) for groups, key for rows,
// top-level nodes separated by blanks.
std::string DescribeTree(Lumivex::Window::CTreeDataTree& tree);

// A fresh folder under the test's temporary folder.
wxString MakeTempFolder(const wxString& name);
}
