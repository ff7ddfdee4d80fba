/*
 * Connects the canvas's events to handlers once, in the constructor; as these are virtual, a
 * derived class's version is the one that runs. A thread's end travels as an event: EndThread
 * posts it and OnEndThread joins when the event loop delivers it.
 */
#include "libRender/WindowOpenGLMain.h"

#include "libWindow/WindowEvents.h"

using namespace Lumivex::Window;

CWindowOpenGLMain::CWindowOpenGLMain(const wxString& windowName, wxWindow* parent, wxWindowID id, const int* attributes)
    : wxGLCanvas(parent, id, attributes, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE, "GLCanvas",
                 wxNullPalette)
{
    CMasterWindow::name = windowName;
    screenRatio = 1.0;
    Connect(wxEVENT_REFRESH, wxCommandEventHandler(CWindowOpenGLMain::OnRefresh));
    Connect(wxEVT_SIZE, wxSizeEventHandler(CWindowOpenGLMain::OnSize));
    Connect(wxEVT_ERASE_BACKGROUND, wxEraseEventHandler(CWindowOpenGLMain::OnEraseBackground));
    Connect(wxEVENT_ENDTHREAD, wxEVT_TEXT, wxCommandEventHandler(CWindowOpenGLMain::OnEndThread));
}

CWindowOpenGLMain::~CWindowOpenGLMain()
{
    // Before the window goes: the worker must not post to it.
    StopAndJoinThread();
}

void CWindowOpenGLMain::OnRefresh(wxCommandEvent&)
{
    ForceRefresh();
}

void CWindowOpenGLMain::ForceRefresh()
{
    // Refresh only marks the window as needing a repaint; Update has it painted before this
    // returns.
    Refresh(true, nullptr);
    Update();
}

void CWindowOpenGLMain::OnEndThread(wxCommandEvent&)
{
    JoinThread();
}

// Empty and without Skip, so the background is not erased ahead of each paint, which would
// flicker.
void CWindowOpenGLMain::OnEraseBackground(wxEraseEvent&)
{
}

void CWindowOpenGLMain::OnSize(wxSizeEvent& event)
{
    OnSizeRatio(event);
}

wxString CWindowOpenGLMain::GetWaitingMessage()
{
    return wxString::Format("Window waiting : %d", GetId());
}

void CWindowOpenGLMain::EndThread()
{
    wxCommandEvent event(wxEVT_TEXT, wxEVENT_ENDTHREAD);
    GetEventHandler()->AddPendingEvent(event);
}
