#pragma once

// The OpenGL canvas on which pictures and videos are shown. It hosts one
// renderer: it makes the render context on its first paint with a stored
// size, decides there once per process whether OpenCL may share textures
// with OpenGL, and forwards paint, input, idle, timer, size and command
// events to the renderer. The canvas never deletes the renderer.

#include "libRender/BitmapWndInterface.h"
#include "libRender/WindowOpenGLMain.h"

#include <opencv2/core/ocl.hpp>
#include <wx/timer.h>

#include <set>
#include <string>

class IBitmapRenderInterface;

namespace Lumivex::OpenGL
{
class CRenderOpenGL;
}

namespace Lumivex::Window
{
class CBitmapWnd3D : public CWindowOpenGLMain, public IBitmapWnd
{
public:
    CBitmapWnd3D(wxWindow* parent, wxWindowID id);
    ~CBitmapWnd3D() override;

    void SetRenderInterface(IBitmapRenderInterface* renderer) override;
    void UpdateRenderInterface(IBitmapRenderInterface* renderer) override;
    IBitmapRenderInterface* GetRenderInterface() override { return renderer; }

    void UpdateScreenRatio() override;
    bool IsThreadEnded() override;
    void Resize() override;
    void OnEraseBackground(wxEraseEvent& event) override;

    // Null until the first paint with a stored size.
    Lumivex::OpenGL::CRenderOpenGL* GetRenderOpenGL() const { return renderOpenGL; }
    bool IsOpenCLOpenGLInterop() const { return openclOpenGLInterop; }

    // An OpenCL context that shares with the OpenGL context current on this
    // thread (cl_khr_gl_sharing), bound as OpenCV's current context. Raises
    // an OpenCV error (-222) when none can be made.
    static cv::ocl::Context initializeContextFromGL();
    // The text value of a device parameter; empty when it cannot be read.
    static std::string GetOpenCLDeviceInfoString(void* device, unsigned int parameter);
    // The first GPU device of the platform and type with a name and the
    // sharing extension; null and index -1 when none qualifies.
    static void* ChooseOpenCLDevice(void* platform, unsigned long deviceType, int& index);
    // Whether an extension list names OpenCL-OpenGL sharing.
    static bool HasGLSharingExtension(const std::string& extensions);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnRButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnLDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnCommand(wxCommandEvent& event);
    // First paint: the context, the sharing decision.
    void CreateRenderContext();
    // OpenCL-OpenGL sharing, set up at the first paint after OpenCL is
    // decided on.
    void ShareWithOpenCL();
    // Tells the renderer of a drag that lost its pointer: a move with no
    // button held.
    void SendButtonUpMove();

    Lumivex::OpenGL::CRenderOpenGL* renderOpenGL = nullptr;
    IBitmapRenderInterface* renderer = nullptr;
    bool openclOpenGLInterop = false;
    // Sharing with OpenCL was set up (or found impossible) once.
    bool sharingTried = false;
    // Each timer id and command type is routed once, however many
    // renderers listed it.
    std::set<int> routedTimers;
    std::set<int> routedCommands;
};
}
