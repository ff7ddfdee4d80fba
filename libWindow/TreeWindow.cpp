/*
 * Renders the visible part of a tree into a bitmap and passes mouse and key input on. Redraw
 * settles the content size and the scroll offset, draws stripes and cells into the back buffer and
 * reports both results to the parent; OnPaint just copies that buffer. Code that changes the
 * picture therefore calls Redraw first and then sets needToRefresh, which repaints at the next
 * idle pass. Keys and the wheel do not scroll by themselves: they post a request to the parent,
 * and the new offset comes in through OnSetPositionX or OnSetPositionY.
 */
#include "libWindow/TreeWindow.h"

#include "libUtility/Trace.h"
#include "libWindow/IntArrayEvent.h"
#include "libWindow/TreeElementSlide.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <algorithm>
#include <functional>
#include <cstdio>

using namespace Lumivex::Window;

CTreeWindow::CTreeWindow(wxWindow* parent, wxWindowID id, const CThemeTree& theme)
    : CWindowMain("CTreeWindow", parent, id), themeTree(theme)
{
    CTreeControl::FitElementsToRow(themeTree);

    Connect(wxEVT_PAINT, wxPaintEventHandler(CTreeWindow::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CTreeWindow::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CTreeWindow::OnLButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CTreeWindow::OnLButtonUp));
    Connect(wxEVT_LEFT_DCLICK, wxMouseEventHandler(CTreeWindow::OnLDoubleClick));
    Connect(wxEVT_MOUSEWHEEL, wxMouseEventHandler(CTreeWindow::OnMouseWheel));
    Connect(wxEVT_KEY_DOWN, wxKeyEventHandler(CTreeWindow::OnKeyDown));
    Connect(wxEVT_MOUSE_CAPTURE_LOST, wxMouseCaptureLostEventHandler(CTreeWindow::OnMouseCaptureLost));
    Connect(wxEVT_LEAVE_WINDOW, wxMouseEventHandler(CTreeWindow::OnLeaveWindow));
    Connect(wxEVENT_SETPOSITIONX, wxCommandEventHandler(CTreeWindow::OnSetPositionX));
    Connect(wxEVENT_SETPOSITIONY, wxCommandEventHandler(CTreeWindow::OnSetPositionY));
    // The directional events share the handlers of the plain position events, so their integer is
    // also read as an absolute offset, not as a step.
    Connect(wxEVENT_LEFTPOSITION, wxCommandEventHandler(CTreeWindow::OnSetPositionX));
    Connect(wxEVENT_RIGHTPOSITION, wxCommandEventHandler(CTreeWindow::OnSetPositionX));
    Connect(wxEVENT_TOPPOSITION, wxCommandEventHandler(CTreeWindow::OnSetPositionY));
    Connect(wxEVENT_BOTTOMPOSITION, wxCommandEventHandler(CTreeWindow::OnSetPositionY));
}

void CTreeWindow::SetTreeControl(CTreeControl* control)
{
    LUMIVEX_TRACE("CTreeWindow::SetTreeControl \n");
    treeControl = control;
    Redraw();
    needToRefresh = true;
}

void CTreeWindow::UpdateScreenRatio()
{
    LUMIVEX_TRACE("CTreeWindow::UpdateScreenRatio \n");
    if (treeControl != nullptr)
        treeControl->UpdateScreenRatio();
    Redraw();
    needToRefresh = true;
}

void CTreeWindow::UpdateTreeControl()
{
    LUMIVEX_TRACE("CTreeWindow::UpdateTreeControl \n");
    Redraw();
    needToRefresh = true;
}

void CTreeWindow::Resize()
{
    Redraw();
    needToRefresh = true;
}

// Works in content coordinates so that the stripes scroll with the rows. The first band is cut to
// what is left of its row: with rows of 20 and posY 30 it starts at 30, is 10 high and takes the
// second colour, since 30 % 40 is not below 20; the next one starts at 40, is 20 high and takes
// the first colour.
void CTreeWindow::DrawStripes(wxDC* dc, int width, int height)
{
    const int rowHeight = CTheme::ScaleValue(themeTree.rowHeight);
    // A zero row height would divide by zero in the remainders below.
    if (rowHeight <= 0)
    {
        dc->GradientFillLinear(wxRect(0, 0, width, height), themeTree.bgColorOne, themeTree.bgColorOne);
        return;
    }
    int line = posY;
    int band = rowHeight - posY % rowHeight;
    while (line < posY + height)
    {
        const wxColour& colour = line % (2 * rowHeight) < rowHeight ? themeTree.bgColorOne : themeTree.bgColorTwo;
        dc->GradientFillLinear(wxRect(0, line - posY, width, band), colour, colour);
        line += band;
        band = rowHeight;
    }
}

void CTreeWindow::Redraw()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width <= 0 || height <= 0)
        return;

    if (treeControl != nullptr)
    {
        contentWidth = treeControl->GetControlWidth();
        contentHeight = CTheme::ScaleValue(themeTree.rowHeight) * treeControl->GetNbRow();
    }
    if (contentWidth < width)
    {
        posX = 0;
        contentWidth = width;
    }
    if (contentHeight < height)
    {
        posY = 0;
        contentHeight = height;
    }
    // Pulls the view back after the content has shrunk or the window has grown: content 500,
    // window 200 and offset 400 give offset 300.
    if (posX + width > contentWidth)
        posX = contentWidth - width;
    if (posY + height > contentHeight)
        posY = contentHeight - height;
    // DrawStripes takes remainders of posY, which give correct bands just for offsets of 0 or
    // more.
    posX = std::max(0, posX);
    posY = std::max(0, posY);

    // The bitmap is drawn in its own block and deselected from the memory DC before it becomes the
    // back buffer, because a bitmap still selected into a DC must not be used elsewhere.
    wxBitmap picture(width, height);
    {
        wxMemoryDC memDC(picture);
        DrawStripes(&memDC, width, height);
        if (treeControl != nullptr)
        {
            treeControl->DrawElements(&memDC, width, height, posX, posY);
            treeControl->AfterDraw();
        }
        memDC.SelectObject(wxNullBitmap);
    }
    backBuffer = picture;

    wxWindow* parent = GetParent();
    if (parent != nullptr)
    {
        // Sent after the clamping above, so the parent learns the offset really used and not the
        // one it asked for.
        Lumivex::Window::QueueIntArrayEvent(parent->GetEventHandler(), wxEVENT_SETCONTROLSIZE,
                                            {contentWidth, contentHeight, 0});
        Lumivex::Window::QueueIntArrayEvent(parent->GetEventHandler(), wxEVENT_SETPOSITION, {posX, posY});
    }
}

void CTreeWindow::OnPaint(wxPaintEvent&)
{
    // The paint DC must be created even when there is no buffer yet: it validates the damaged
    // region, and without it the paint events would keep coming.
    wxPaintDC dc(this);
    if (backBuffer.IsOk())
        dc.DrawBitmap(backBuffer, 0, 0);
}

// Callers must have checked treeControl for null. The lookup takes content coordinates, so the
// scroll offset is added to the mouse point, while the actions get the window point and the offset
// separately.
void CTreeWindow::OnCellButton(wxMouseEvent& event, const std::function<void(CPositionElement*)>& action)
{
    CPositionElement* element = treeControl->FindPositionElement(event.GetX() + posX, event.GetY() + posY);
    if (element != nullptr)
    {
        action(element);
        Redraw();
        needToRefresh = true;
    }
    else
        wxSetCursor(wxCursor(wxCURSOR_ARROW));
}

void CTreeWindow::OnLButtonDown(wxMouseEvent& event)
{
    if (treeControl == nullptr)
        return;
    SetFocus();
    OnCellButton(event, [&](CPositionElement* element) {
        treeControl->ClickOnElement(element, this, event.GetX(), event.GetY(), posX, posY);
    });
}

void CTreeWindow::OnLButtonUp(wxMouseEvent& event)
{
    if (treeControl == nullptr)
        return;
    OnCellButton(event, [&](CPositionElement* element) {
        treeControl->UnclickOnElement(element, this, event.GetX(), event.GetY(), posX, posY);
    });
    // Runs after the cell under the pointer has had its release, so it catches the sliders that
    // are still sliding because the button went up somewhere else.
    EndSliderDrags(event.GetX(), event.GetY());
}

void CTreeWindow::OnLDoubleClick(wxMouseEvent& event)
{
    if (treeControl == nullptr)
        return;
    OnCellButton(event, [&](CPositionElement* element) { treeControl->DoubleClickOnElement(element); });
}

void CTreeWindow::OnMouseMove(wxMouseEvent& event)
{
    if (treeControl == nullptr)
        return;
    // Motion with the left button up means that the release went unseen, so a drag still in
    // progress ends here.
    if (!event.LeftIsDown())
        EndSliderDrags(event.GetX(), event.GetY());
    {
        // The block limits the life of the client DC, which is gone before the parent handles the
        // event.
        wxClientDC dc(this);
        bool update = false;
        CPositionElement* element = treeControl->FindPositionElement(event.GetX() + posX, event.GetY() + posY);
        if (element != nullptr)
            treeControl->MouseOver(&dc, element, event.GetX(), event.GetY(), posX, posY, update);
        else
        {
            treeControl->MouseOut(&dc, nullptr, event.GetX(), event.GetY(), posX, posY, update);
            wxSetCursor(wxCursor(wxCURSOR_ARROW));
        }
    }
    wxWindow* parent = GetParent();
    // Handled at once and not queued; the coordinates are still relative to this window, not to
    // the parent.
    if (parent != nullptr)
        parent->GetEventHandler()->ProcessEvent(event);
}

// Queues a copy of an event that carries just its type. The offset is unchanged when this returns;
// it moves when the position handlers are called.
void CTreeWindow::PostToParent(int type)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(type);
    parent->GetEventHandler()->AddPendingEvent(event);
}

void CTreeWindow::OnMouseWheel(wxMouseEvent& event)
{
    PostToParent(event.GetWheelRotation() < 1 ? wxEVENT_BOTTOMPOSITION : wxEVENT_TOPPOSITION);
    Redraw();
    needToRefresh = true;
}

void CTreeWindow::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_LEFT:
        PostToParent(wxEVENT_LEFTPOSITION);
        break;
    case WXK_RIGHT:
        PostToParent(wxEVENT_RIGHTPOSITION);
        break;
    case WXK_UP:
        PostToParent(wxEVENT_TOPPOSITION);
        break;
    case WXK_DOWN:
        PostToParent(wxEVENT_BOTTOMPOSITION);
        break;
    default:
        // Not ours: on to the menus' accelerators.
        event.Skip();
        return;
    }
    Redraw();
    needToRefresh = true;
}

void CTreeWindow::EndSliderDrags(int x, int y)
{
    if (treeControl == nullptr)
        return;
    for (CPositionElement* record : treeControl->GetActiveElements())
    {
        auto* slide = record != nullptr ? dynamic_cast<CTreeElementSlide*>(record->GetTreeElement()) : nullptr;
        if (slide != nullptr && slide->IsSliding())
            slide->UnclickElement(this, x, y);
    }
}

void CTreeWindow::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // The event carries no mouse position, so the sliders get 0, 0. wxWidgets expects a window
    // that captures the mouse to handle this event.
    EndSliderDrags(0, 0);
}

void CTreeWindow::OnLeaveWindow(wxMouseEvent&)
{
    // Releasing a capture that this window does not hold is an error in wxWidgets, hence the test.
    if (HasCapture())
        ReleaseMouse();
}

void CTreeWindow::OnSetPositionX(wxCommandEvent& event)
{
    // The lower bound is applied here; the upper one depends on the content size and is applied by
    // Redraw, which Resize calls.
    posX = std::max(0, event.GetInt());
    Resize();
}

void CTreeWindow::OnSetPositionY(wxCommandEvent& event)
{
    posY = std::max(0, event.GetInt());
    Resize();
}
