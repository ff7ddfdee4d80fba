#pragma once
// Shared pieces of the render tests: a parent window that records what the
// render window posts to it, a render window that keeps each frame it drew,
// and a shown canvas hosting it.

#include "libRender/BitmapWnd3D.h"
#include "libRender/BitmapWndRender.h"

#include <opencv2/core.hpp>
#include <wx/frame.h>
#include <wx/window.h>

#include <memory>
#include <vector>

class CPicture;

namespace LumivexTest
{
// One event the parent received: its type (wxEVT_TEXT events as
// 100000 + id) and its int, or the first int of its client data.
struct PostedEvent
{
    int type = 0;
    int value = 0;
    int second = 0;
};

class RecordingHost : public wxWindow
{
public:
    RecordingHost(wxWindow* parent, const wxSize& size);
    std::vector<PostedEvent> events;
    // Whether an event of that type came, and the last one.
    bool Has(int type) const;
    PostedEvent Last(int type) const;
    static int Text(int id) { return 100000 + id; }

private:
    void OnPosted(wxCommandEvent& event);
};

// Keeps the back buffer of each frame, read before the buffers swap.
class CaptureRender : public Lumivex::Window::CBitmapWndRender
{
public:
    CaptureRender(Lumivex::Window::CSliderInterface* slider, wxWindowID target);
    void AfterRender() override;
    void ApplyPreview() override;
    void RequestPreview();
    void KeyPress(const int& keyCode) override { keys.push_back(keyCode); }
    // Throws an OpenCV error after the view was rendered when set.
    int AfterInterpolation(int& width, int& height) override;
    bool failAfterInterpolation = false;
    std::vector<int> keys;
    CRenderBitmapOpenGL* Drawing() const { return renderBitmapOpenGL; }
    int paints = 0;
    int previews = 0;
    // Whether the preview negates the engine's source.
    bool negateOnPreview = false;
    // Whether an effect is shown (a paint then decides on OpenCL).
    bool showsEffect = false;
    bool HasEffectToShow() const override { return showsEffect; }
    cv::Mat frame;  // RGB, rows from the top
};

// A 8-bit BGRA picture of width x height: top left red, top right green,
// bottom left blue, bottom right yellow.
CPicture* MakeQuadrants(int width, int height);

// A frame holding the recording host and on it a canvas of the given size
// hosting a CaptureRender.
class RenderRig
{
public:
    RenderRig(int width, int height, wxWindowID target = wxID_ANY, Lumivex::Window::CSliderInterface* slider = nullptr);
    ~RenderRig();
    RenderRig(const RenderRig&) = delete;
    RenderRig& operator=(const RenderRig&) = delete;
    // Repaints and waits for the frame; false when none came.
    bool Paint();
    // Runs idle passes until a repaint the renderer asked for came.
    bool WaitForRepaint();
    wxFrame* frame = nullptr;
    RecordingHost* host = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    std::unique_ptr<CaptureRender> render;
};

bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance = 2);
// The settings object of the process, made once.
CLumivexConfigParam* TestSettings();
}
