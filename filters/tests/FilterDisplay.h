#pragma once
// The real picture render window on an OpenGL canvas in a shown frame, as the
// filters meet it in the programs, for the filter tests.

#include "libWindow/BitmapWndRender.h"

#include <opencv2/core.hpp>
#include <wx/frame.h>

#include <functional>

class CLumivexConfigParam;
class CPicture;

namespace Lumivex::Window
{
    class CBitmapWnd3D;
}

namespace filtertest
{
    // The one settings object of the test program, published on first use;
    // each display switches its OpenCL support.
    CLumivexConfigParam& Settings();

    // A render window that, like the viewer, hands every painted view to a
    // callback (where the viewer runs the open filter's preview).
    class CViewRender : public Lumivex::Window::CBitmapWndRender
    {
    public:
        CViewRender();
        int AfterInterpolation(int& width, int& height) override;
        void AfterRender() override { ++paints; }

        std::function<void(CViewRender&)> onView;
        int paints = 0;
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
