#pragma once
// The real picture render window on an OpenGL canvas in a shown frame, as the
// filters meet it in the programs, for the filter tests.

#include "libRender/BitmapWndRender.h"

#include <opencv2/core.hpp>
#include <wx/frame.h>

#include <functional>
#include <memory>

class CEffectParameter;
class CFiltreEffet;
class CFilterWindowParam;
class CLumivexConfigParam;
class CPicture;

namespace Lumivex::FiltreEffet
{
class CDraw;
}

namespace Lumivex::Window
{
class CBitmapWnd3D;
}

namespace filtertest
{
// A new picture of those pixels named "scene.png", as a filter gets it.
CPicture* Named(const cv::Mat& pixels);
// The operation run straight on a CPU engine over the pixels: what a
// filter's result is held against.
cv::Mat Direct(const cv::Mat& pixels, const std::function<int(CFiltreEffet&)>& operation);

// The one settings object of the test program, published on first use;
// each display switches its OpenCL support.
CLumivexConfigParam& Settings();

// A render window that, like the viewer, hands every painted view to a
// callback, and runs an open filter as the viewer does: its tool gets
// the mouse, a preview runs on the paint after one became due, the
// preview on the view on every paint.
class CViewRender : public Lumivex::Window::CBitmapWndRender
{
public:
    CViewRender();
    ~CViewRender() override;
    int AfterInterpolation(int& width, int& height) override;
    void AfterRender() override { ++paints; }

    // Opens the filter (not owned) with the record (not owned): its tool
    // is installed and a preview is due when it previews.
    void OpenFilter(CFilterWindowParam* filter, CEffectParameter* record);
    void CloseFilter();
    // A preview is due at the next paint, as after a row change.
    void RequestPreview() { needUpdatePreview = true; }
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return tool.get(); }
    // Takes another tool (null: none), as no viewer would.
    void ReplaceTool(Lumivex::FiltreEffet::CDraw* other);
    // Where the picture's top-left corner lies on the canvas.
    wxPoint PictureOrigin();

    void ApplyPreview() override;
    void OnLButtonDown(wxMouseEvent& event) override;
    void OnMouseMove(wxMouseEvent& event) override;

    std::function<void(CViewRender&)> onView;
    int paints = 0;
    // The engine's source right after each preview, and the picture the
    // engine showed after each paint's view (the filter's work included).
    cv::Mat previewed;
    cv::Mat shownView;
    int previews = 0;

private:
    // Positions relative to the picture, as the tools take them.
    void ToolPosition(const wxMouseEvent& event, int& x, int& y);
    CFilterWindowParam* filter = nullptr;
    CEffectParameter* record = nullptr;
    std::unique_ptr<Lumivex::FiltreEffet::CDraw> tool;
};

class PictureDisplay
{
public:
    // Takes the picture; paints once, so that the display has its engine
    // (an OpenCL one with openCL on a machine that has OpenCL).
    PictureDisplay(CPicture* picture, bool openCL, const wxSize& size = wxSize(480, 360));
    ~PictureDisplay();
    PictureDisplay(const PictureDisplay&) = delete;
    PictureDisplay& operator=(const PictureDisplay&) = delete;

    // One more paint, waited for; true when it happened.
    bool Paint();

    wxFrame* frame = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    CViewRender* render = nullptr;
};

// A blue-green-red picture of width × height: a gradient with a red
// block in the top-left corner and a green one at the bottom right.
cv::Mat MarkedScene(int width, int height);
// Blue, green and red of a picture of 3 or 4 channels.
cv::Mat Bgr(const cv::Mat& picture);
// Largest channel difference; 256 for pictures of different sizes.
int MaxDifference(const cv::Mat& a, const cv::Mat& b);
}
