#pragma once

// The contract between the OpenGL canvas and the one renderer it hosts (the
// picture render window or the video control). The canvas owns the window,
// the context and the event plumbing; the renderer draws and reacts to input.
// Nobody deletes a renderer through this interface: its owner deletes it
// through its own class.

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <vector>

namespace Lumivex::OpenGL
{
class CRenderOpenGL;
}

class IBitmapRenderInterface
{
public:
    // One whole frame with OpenGL; the context is current on the canvas (a
    // wxGLCanvas) and the renderer ends with the canvas's SwapBuffers. The
    // context lives as long as the canvas and may be kept.
    virtual void OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* renderContext) = 0;
    // The frame without OpenGL, into a buffered paint DC of the window; the
    // canvas never calls it.
    virtual void OnPaint2D(wxWindow* window) = 0;
    virtual void OnMouseMove(wxMouseEvent& event) = 0;
    // The canvas takes the keyboard focus right after the two presses.
    virtual void OnLButtonDown(wxMouseEvent& event) = 0;
    virtual void OnRButtonDown(wxMouseEvent& event) = 0;
    virtual void OnLButtonUp(wxMouseEvent& event) = 0;
    virtual void OnLDoubleClick(wxMouseEvent& event) = 0;
    virtual void OnMouseWheel(wxMouseEvent& event) = 0;
    virtual void OnKeyDown(wxKeyEvent& event) = 0;
    virtual void OnKeyUp(wxKeyEvent& event) = 0;
    // Every idle event of the canvas, right after SetEndProgram.
    virtual void OnIdle(wxIdleEvent& event) = 0;
    // Timer events whose id GetListTimer listed.
    virtual void OnTimer(wxTimerEvent& event) = 0;
    // Command events of a type GetListCommand listed, whatever their id.
    virtual void OnCommand(wxCommandEvent& event) = 0;
    virtual std::vector<int> GetListTimer() = 0;
    virtual std::vector<int> GetListCommand() = 0;
    // The canvas stored a new size and repaints right after.
    virtual void Resize() = 0;
    virtual void UpdateScreenRatio() = 0;
    // True when the renderer has no work running any more.
    virtual bool GetProcessEnd() = 0;
    // The hosting canvas, given first after attaching; timers the renderer
    // makes belong to it.
    virtual void SetParent(wxWindow* canvas) = 0;
    // The owner asks for a new layout and repaint.
    virtual void UpdateResized() = 0;
    virtual void SetEndProgram(const bool& endProgram) = 0;
    // Whether display textures may be filled through OpenCL-OpenGL sharing.
    virtual void SetOpenCLOpenGLInterop(const bool& enabled) = 0;

protected:
    ~IBitmapRenderInterface() = default;
};
