#pragma once

// A wxGLCanvas joined to CMasterWindow, as CWindowMain joins a plain window:
// the refresh, size, erase and thread-end events wired to virtual
// operations.

#include "libWindow/MasterWindow.h"

#include <wx/glcanvas.h>

namespace Lumivex::Window
{
class CWindowOpenGLMain : public wxGLCanvas, public CMasterWindow
{
public:
    // A canvas on the parent with the given GL attribute list (ending in 0),
    // window name "GLCanvas", full repaint on resize.
    CWindowOpenGLMain(const wxString& name, wxWindow* parent, wxWindowID id, const int* attributes);
    ~CWindowOpenGLMain() override;

    virtual void OnRefresh(wxCommandEvent& event);
    virtual void OnEndThread(wxCommandEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void ForceRefresh();

    void OnIdleProcess() override {}
    // "Window waiting : " and the window id.
    wxString GetWaitingMessage() override;
    // Posts the thread end to the window, so that the UI thread joins.
    void EndThread() override;
};
}
