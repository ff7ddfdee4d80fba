// The picture render window: input, commands and the events it sends.
#include "libRender/BitmapWndRender.h"

#include "libUtility/Picture.h"
#include "libRender/RenderEvents.h"
#include "libWindow/SliderInterface.h"
#include "libWindow/WindowEvents.h"

#include <wx/defs.h>

using namespace Lumivex::Window;

// OnCommand has a branch for each type listed here. A type added to only one of the two either is
// not announced to the caller or falls through OnCommand with no effect.
std::vector<int> CBitmapWndRender::GetListCommand()
{
    return {wxEVENT_SETBITMAP,     wxEVENT_SETPOSITIONX, wxEVENT_SETPOSITIONY,   wxEVENT_LEFTPOSITION,
            wxEVENT_RIGHTPOSITION, wxEVENT_TOPPOSITION,  wxEVENT_BOTTOMPOSITION, wxEVENT_SCROLLMOVE};
}

// Each branch goes to a virtual method, so a derived class can replace the answer to one command
// and keep the others. A type outside the chain is ignored.
void CBitmapWndRender::OnCommand(wxCommandEvent& event)
{
    const int type = event.GetEventType();
    if (type == wxEVENT_SETBITMAP)
        OnSetBitmap(event);
    else if (type == wxEVENT_SETPOSITIONX)
        OnSetPositionX(event);
    else if (type == wxEVENT_SETPOSITIONY)
        OnSetPositionY(event);
    else if (type == wxEVENT_LEFTPOSITION)
        OnMoveLeft(event);
    else if (type == wxEVENT_RIGHTPOSITION)
        OnMoveRight(event);
    else if (type == wxEVENT_TOPPOSITION)
        OnMoveTop(event);
    else if (type == wxEVENT_BOTTOMPOSITION)
        OnMoveBottom(event);
    else if (type == wxEVENT_SCROLLMOVE)
        OnScrollMove(event);
}

// The picture travels as a raw pointer in the event's client data, so the sender must attach a
// CPicture and nothing else: the cast checks nothing. A null pointer leaves the current picture in
// place.
void CBitmapWndRender::OnSetBitmap(wxCommandEvent& event)
{
    auto* picture = static_cast<CPicture*>(event.GetClientData());
    if (picture == nullptr)
        return;
    UpdateBitmap(picture, false);
}

// The event's integer is an absolute position that replaces the old one, not a step to add. It is
// stored without a bounds check here, and the repaint waits for OnIdle.
void CBitmapWndRender::OnSetPositionX(wxCommandEvent& event)
{
    posLargeur = event.GetInt();
    updateFilter = true;
}

void CBitmapWndRender::OnSetPositionY(wxCommandEvent& event)
{
    posHauteur = event.GetInt();
    updateFilter = true;
}

// Like the three handlers after it, this takes the new position itself from the event: a value of
// 40 puts the view at 40, whatever it was before. The direction lies only in the event type.
void CBitmapWndRender::OnMoveLeft(wxCommandEvent& event)
{
    posLargeur = event.GetInt();
    updateFilter = true;
}

void CBitmapWndRender::OnMoveRight(wxCommandEvent& event)
{
    posLargeur = event.GetInt();
    updateFilter = true;
}

void CBitmapWndRender::OnMoveTop(wxCommandEvent& event)
{
    posHauteur = event.GetInt();
    updateFilter = true;
}

void CBitmapWndRender::OnMoveBottom(wxCommandEvent& event)
{
    posHauteur = event.GetInt();
    updateFilter = true;
}

// Only records the state; unlike the position handlers it asks for no repaint.
void CBitmapWndRender::OnScrollMove(wxCommandEvent& event)
{
    scrollMoveState = event.GetInt();
}

// The event goes to the canvas's parent, not to the canvas, and is dropped when either is absent.
// AddPendingEvent queues a copy, so the local event may go out of scope and the parent handles it
// after the current handler has returned.
void CBitmapWndRender::PostToParent(int eventType, int value)
{
    if (parentRender == nullptr || parentRender->GetParent() == nullptr)
        return;
    wxCommandEvent event(eventType);
    event.SetInt(value);
    parentRender->GetParent()->GetEventHandler()->AddPendingEvent(event);
}

// Sends an ordinary text event whose id carries the meaning: callers pass the zoom-in or zoom-out
// event constant as the id, so the parent tells them apart by id rather than by event type.
void CBitmapWndRender::PostTextToParent(int id)
{
    if (parentRender == nullptr || parentRender->GetParent() == nullptr)
        return;
    wxCommandEvent event(wxEVT_TEXT, id);
    parentRender->GetParent()->GetEventHandler()->AddPendingEvent(event);
}

// Does not touch posLargeur: it only tells the parent of the request, with 0 as a filler value.
// The position changes when a position command comes back through OnCommand.
void CBitmapWndRender::MoveLeft()
{
    PostToParent(wxEVENT_LEFTPOSITION, 0);
}

void CBitmapWndRender::MoveRight()
{
    PostToParent(wxEVENT_RIGHTPOSITION, 0);
}

void CBitmapWndRender::MoveTop()
{
    PostToParent(wxEVENT_TOPPOSITION, 0);
}

void CBitmapWndRender::MoveBottom()
{
    PostToParent(wxEVENT_BOTTOMPOSITION, 0);
}

void CBitmapWndRender::SetToolCursor()
{
    if (parentRender == nullptr)
        return;
    if (toolOption == 2)
        parentRender->SetCursor(hCursorHand);
    else if (toolOption == 3)
        parentRender->SetCursor(lastKeyCode == WXK_CONTROL ? cursorControl : cursorOther);
    else
        parentRender->SetCursor(wxCursor(wxCURSOR_ARROW));
}

void CBitmapWndRender::SetTool(const int& tool)
{
    toolOption = tool;
    if (toolOption != 3)
    {
        // The hook takes its arguments by reference, so a copy keeps the key it sees fixed even if
        // an override changes lastKeyCode.
        int key = lastKeyCode;
        OnChangeTool(toolOption, key);
    }
    else
        SetToolCursor();
}

void CBitmapWndRender::SetKeyCode(const int& keyCode)
{
    lastKeyCode = keyCode;
    if (toolOption == 2 && parentRender != nullptr)
        parentRender->SetCursor(keyCode == WXK_CONTROL ? cursorControl : cursorOther);
}

// ReleaseMouse may only be called by the window that holds the capture, hence the test. Calling
// this when no drag is running is harmless.
void CBitmapWndRender::EndDrag()
{
    mouseBlock = false;
    if (parentRender != nullptr && parentRender->HasCapture())
        parentRender->ReleaseMouse();
}

void CBitmapWndRender::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (toolOption != 2)
    {
        SetToolCursor();
        return;
    }
    if (parentRender != nullptr)
        parentRender->SetCursor(hCursorHand);
    if (!mouseBlock)
        return;
    // A drag lives only while the button is held and the canvas holds the
    // pointer: a lost capture, a pointer that left or a release seen
    // elsewhere ends it.
    if (!event.LeftIsDown() || parentRender == nullptr || !parentRender->HasCapture())
    {
        EndDrag();
        return;
    }
    // While the picture is fitted to the window the drag stays open but moves nothing.
    if (shrink)
        return;
    // The view moves against the pointer so that the picture follows it: pressed at x 100 and
    // moved to 90, posLargeur grows by 10. The anchor is then set to 90, so the next move counts
    // only its own distance.
    posLargeur += mouseScrollX - x;
    posHauteur += mouseScrollY - y;
    mouseScrollX = x;
    mouseScrollY = y;
    // The limits are applied before the scroll bars are updated, so the bars get the corrected
    // position.
    TestMaxX();
    TestMaxY();
    UpdateScrollBar();
    if (MouseUpdateNeedsPreview())
        needUpdatePreview = true;
    updateFilter = true;
}

void CBitmapWndRender::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (parentRender != nullptr)
        parentRender->SetFocus();
    if (toolOption == 2)
    {
        mouseBlock = true;
        mouseScrollX = x;
        mouseScrollY = y;
        if (parentRender != nullptr)
        {
            // Capturing keeps the moves coming when the pointer leaves the canvas, and OnMouseMove
            // ends a drag without it. The test avoids capturing twice.
            if (!parentRender->HasCapture())
                parentRender->CaptureMouse();
            parentRender->SetCursor(hCursorHand);
        }
    }
    else if (parentRender != nullptr)
        parentRender->SetCursor(wxCursor(wxCURSOR_ARROW));
    MouseClick(x, y);
}

void CBitmapWndRender::OnLButtonUp(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (toolOption == 2)
    {
        // The drag is closed here, before the hook, so it ends even if an override of MouseRelease
        // does not call the base.
        mouseBlock = false;
        mouseScrollX = x;
        mouseScrollY = y;
        if (parentRender != nullptr && parentRender->HasCapture())
            parentRender->ReleaseMouse();
    }
    MouseRelease(x, y);
}

void CBitmapWndRender::MouseRelease(const int&, const int&)
{
    mouseBlock = false;
    if (parentRender == nullptr)
        return;
    parentRender->SetCursor(wxCursor(wxCURSOR_ARROW));
    if (parentRender->HasCapture())
        parentRender->ReleaseMouse();
}

void CBitmapWndRender::OnLDoubleClick(wxMouseEvent&)
{
    ShrinkImage();
}

void CBitmapWndRender::OnRButtonDown(wxMouseEvent&)
{
    if (parentRender != nullptr)
        parentRender->SetFocus();
    // The target is looked up by id at each click, so a window that no longer exists gives null
    // instead of a stale pointer.
    wxWindow* target = wxWindow::FindWindowById(targetWindowId);
    if (target == nullptr)
        return;
    wxCommandEvent event(wxEVENT_RIGHTCLICK);
    event.SetId(0);
    target->GetEventHandler()->AddPendingEvent(event);
}

void CBitmapWndRender::OnMouseWheel(wxMouseEvent& event)
{
    const int rotation = event.GetWheelRotation();
    // A zero step (a high-resolution wheel's remainder) asks for nothing.
    if (rotation == 0)
        return;
    // Only the sign of the rotation counts: 120 and 240 both give one step.
    if (controlKeyDown)
    {
        if (rotation > 0)
        {
            // The text event is only queued, so the parent receives it after ZoomOn has run.
            PostTextToParent(wxEVENT_WHEELZOOMIN);
            ZoomOn();
        }
        else
        {
            PostTextToParent(wxEVENT_WHEELZOOMOUT);
            ZoomOut();
        }
    }
    else if (rotation > 0)
        MoveTop();
    else
        MoveBottom();
}

void CBitmapWndRender::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    lastKeyCode = key;
    if (toolOption == 2 && parentRender != nullptr)
        parentRender->SetCursor(key == WXK_CONTROL ? cursorControl : cursorOther);
    switch (key)
    {
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        PostTextToParent(wxEVENT_WHEELZOOMIN);
        ZoomOn();
        break;
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        PostTextToParent(wxEVENT_WHEELZOOMOUT);
        ZoomOut();
        break;
    case WXK_CONTROL:
        controlKeyDown = true;
        // A modifier may start an accelerator.
        event.Skip();
        break;
    case WXK_LEFT:
        MoveLeft();
        break;
    case WXK_UP:
        MoveTop();
        break;
    case WXK_RIGHT:
        MoveRight();
        break;
    case WXK_DOWN:
        MoveBottom();
        break;
    default:
        KeyPress(key);
        // Seen, not consumed: Alt+X and F1 reach the menus' accelerators.
        event.Skip();
        break;
    }
}

void CBitmapWndRender::OnKeyUp(wxKeyEvent& event)
{
    // Any released key clears lastKeyCode, while controlKeyDown waits for Control itself:
    // releasing plus with Control still held keeps the wheel zooming.
    lastKeyCode = 0;
    if (toolOption == 2 && parentRender != nullptr)
        parentRender->SetCursor(cursorOther);
    if (event.GetKeyCode() == WXK_CONTROL)
        controlKeyDown = false;
}

// Handlers only raise updateFilter, so several moves between two idle events cost one Refresh.
void CBitmapWndRender::OnIdle(wxIdleEvent&)
{
    if (updateFilter && parentRender != nullptr)
        parentRender->Refresh(true, nullptr);
    updateFilter = false;
}

// A fitted picture is fitted again to the new size; otherwise it is recentred only if keepCenter
// is set, and else keeps its position. The slider is told even without a picture.
void CBitmapWndRender::Resize()
{
    if (bitmapLoad)
    {
        if (shrink)
            ShrinkImage();
        else if (keepCenter)
        {
            CalculCenterPicture();
            UpdateScrollBar();
        }
    }
    TellSliderZoomIndex();
}

void CBitmapWndRender::UpdateResized()
{
    Resize();
    updateFilter = true;
}
