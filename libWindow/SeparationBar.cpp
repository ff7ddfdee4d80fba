/*
 * Turns mouse input on a thin bar into a drag conversation with its IMoveWindow: StartMove on the
 * press, MoveWindow on each move while mouseDown is set, EndMove when the drag finishes. The bar
 * does not position itself here; it only hands itself to MoveWindow. A drag finishes on a button
 * release, on a lost capture, or on a move that arrives with neither button nor capture held.
 */
#include "libWindow/SeparationBar.h"

#include <wx/dcclient.h>

using namespace Lumivex::Window;

CSeparationBar::CSeparationBar(IMoveWindow* moveWindow, wxWindow* parent, wxWindowID id,
                               const CThemeSeparationBar& barTheme)
    : CWindowMain("CSeparationBar", parent, id), moveWindow(moveWindow), theme(barTheme)
{
    Connect(wxEVT_PAINT, wxPaintEventHandler(CSeparationBar::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CSeparationBar::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CSeparationBar::OnLButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CSeparationBar::OnLButtonUp));
    // wxWidgets expects a window that captures the mouse to handle this event. Without it, a
    // capture taken away in mid-drag would leave mouseDown set.
    Connect(wxEVT_MOUSE_CAPTURE_LOST, wxMouseCaptureLostEventHandler(CSeparationBar::OnMouseCaptureLost));
    Connect(wxEVT_ENTER_WINDOW, wxMouseEventHandler(CSeparationBar::OnEnterWindow));
    Connect(wxEVT_LEAVE_WINDOW, wxMouseEventHandler(CSeparationBar::OnLeaveWindow));
}

void CSeparationBar::SetResizeCursor()
{
    SetCursor(wxCursor(horizontal ? wxCURSOR_SIZENS : wxCURSOR_SIZEWE));
}

void CSeparationBar::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width < 1 || height < 1)
        return;
    dc.GradientFillLinear(wxRect(0, 0, width, height), theme.secondColor, theme.firstColor,
                          horizontal ? wxDOWN : wxRIGHT);
}

void CSeparationBar::OnEnterWindow(wxMouseEvent&)
{
    SetResizeCursor();
}

void CSeparationBar::OnLButtonDown(wxMouseEvent&)
{
    // StartMove can refuse the drag; mouseDown then stays false and later moves only set the
    // cursor.
    if (moveWindow == nullptr || !moveWindow->StartMove())
        return;
    SetResizeCursor();
    mouseDown = true;
    if (!HasCapture())
        CaptureMouse();
}

void CSeparationBar::OnMouseMove(wxMouseEvent& event)
{
    // A release we never saw (outside the window, capture gone) ends the drag.
    if (mouseDown && !event.LeftIsDown() && !HasCapture())
        EndDrag();
    if (mouseDown && moveWindow != nullptr)
        moveWindow->MoveWindow(this);
    SetResizeCursor();
}

// EndMove is called even when no drag is running, as on a lone button release, so the IMoveWindow
// must accept it without a StartMove.
void CSeparationBar::EndDrag()
{
    if (moveWindow != nullptr)
        moveWindow->EndMove();
    if (mouseDown)
    {
        // ReleaseMouse is valid only while this window holds the capture.
        if (HasCapture())
            ReleaseMouse();
        mouseDown = false;
    }
}

void CSeparationBar::OnLButtonUp(wxMouseEvent&)
{
    EndDrag();
}

void CSeparationBar::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is gone, so the release may never reach us.
    if (moveWindow != nullptr && mouseDown)
        moveWindow->EndMove();
    mouseDown = false;
}
