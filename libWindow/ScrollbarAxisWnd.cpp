/*
 * Turns mouse and timer input into scroll positions and paints the bar. A click, a held button or
 * a drag changes the position in the geometry object, the thumb is then placed and drawn, and the
 * new position is queued for the parent. Positions set from outside through SetPosition or
 * UpdateScrollBar take the same drawing path but post nothing. Resize has to lay out the geometry
 * before the hit tests and the thumb have useful rectangles.
 */
#include "libWindow/ScrollbarAxisWnd.h"

#include "theme/Theme.h"

#include <wx/dcclient.h>
#include <wx/utils.h>

using namespace Lumivex::Window;

CScrollbarAxisWnd::CScrollbarAxisWnd(const wxString& name, wxWindow* parent, wxWindowID id,
                                     const CThemeScrollBar& theme, bool vertical)
    : CWindowMain(name, parent, id), geometry(vertical), themeScroll(theme)
{
    // The timer ids run on from TIMER_STEP_BACK without gaps, so a timer's index is its id minus
    // TIMER_STEP_BACK: TIMER_END_MOVING, 14, sits at index 4. A new id must keep this order and
    // needs a larger array and loop.
    for (int i = 0; i < 5; ++i)
    {
        timers[i] = new wxTimer(this, TIMER_STEP_BACK + i);
        Connect(TIMER_STEP_BACK + i, wxEVT_TIMER, wxTimerEventHandler(CScrollbarAxisWnd::OnTimer));
    }
    Connect(wxEVT_PAINT, wxPaintEventHandler(CScrollbarAxisWnd::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CScrollbarAxisWnd::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CScrollbarAxisWnd::OnLButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CScrollbarAxisWnd::OnLButtonUp));
    Connect(wxEVT_ENTER_WINDOW, wxMouseEventHandler(CScrollbarAxisWnd::OnMouseEnter));
    // wxWidgets expects a window that captures the mouse to handle the loss of that capture as
    // well.
    Connect(wxEVT_MOUSE_CAPTURE_LOST, wxMouseCaptureLostEventHandler(CScrollbarAxisWnd::OnMouseCaptureLost));
}

CScrollbarAxisWnd::~CScrollbarAxisWnd()
{
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture())
        ReleaseMouse();
    for (wxTimer* timer : timers)
    {
        timer->Stop();
        delete timer;
    }
}

int CScrollbarAxisWnd::GetThickness() const
{
    return CTheme::ScaleValue(themeScroll.rectangleSize) + 2 * CTheme::ScaleValue(themeScroll.marge);
}

void CScrollbarAxisWnd::Resize()
{
    // The theme record keeps unscaled sizes, so they are scaled afresh on each layout. That is why
    // UpdateScreenRatio needs no more than a call to Resize.
    geometry.Layout(BarLength(), CTheme::ScaleValue(themeScroll.rectangleSize), CTheme::ScaleValue(themeScroll.marge));
    needToRefresh = true;
}

void CScrollbarAxisWnd::UpdateScreenRatio()
{
    Resize();
}

void CScrollbarAxisWnd::SetReserve(const bool& enable, const int& pixels)
{
    if (enable == geometry.reserveEnabled)
        return;
    geometry.SetReserve(enable, pixels);
    Resize();
}

// Equal sizes hide the bar, since there is nothing to scroll. The geometry is updated only while
// the bar is shown, so a hidden bar keeps its last sizes and position.
bool CScrollbarAxisWnd::UpdateScrollBar(const int& position, const int& viewSize, const int& contentSize)
{
    bool shownOrHidden = false;
    if (contentSize > viewSize && !IsShown())
    {
        Show(true);
        shownOrHidden = true;
    }
    else if (contentSize <= viewSize && IsShown())
    {
        Show(false);
        shownOrHidden = true;
    }

    if (IsShown())
    {
        // The sizes go in first because placing the thumb for a new position depends on the new
        // range and thumb length.
        const bool sizesChanged = geometry.SetControlSize(viewSize, contentSize);
        if (position != geometry.position)
        {
            geometry.position = position;
            PlaceThumbAndDraw();
        }
        else if (sizesChanged)
            RepaintNow();
    }
    return shownOrHidden;
}

// The position is stored without a limit, so the caller has to bring it into range first. Returns
// false, without drawing, when it is already the current one.
bool CScrollbarAxisWnd::SetPosition(const int& position)
{
    if (position == geometry.position)
        return false;
    geometry.position = position;
    PlaceThumbAndDraw();
    return true;
}

bool CScrollbarAxisWnd::SetControlSize(const int& viewSize, const int& contentSize)
{
    return geometry.SetControlSize(viewSize, contentSize);
}

void CScrollbarAxisWnd::PostPosition(const int& position)
{
    if (!sendEvent)
        return;
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // The axis decides the event type, so one parent can tell its two bars apart without looking
    // at the sender. The event is queued, and the parent reacts after the current mouse or timer
    // handler has returned.
    wxCommandEvent event(geometry.IsVertical() ? wxEVENT_SETPOSITIONY : wxEVENT_SETPOSITIONX);
    event.SetInt(position);
    event.SetEventObject(this);
    parent->GetEventHandler()->AddPendingEvent(event);
}

namespace
{
void PostScrollMove(wxWindow* bar, int state)
{
    wxWindow* parent = bar->GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(wxEVENT_SCROLLMOVE);
    event.SetInt(state);
    event.SetEventObject(bar);
    parent->GetEventHandler()->AddPendingEvent(event);
}
}

void CScrollbarAxisWnd::StartMoving()
{
    // Starting a running timer restarts it, so during a drag the second is counted from the latest
    // mouse move and moving stays true in between.
    timers[TIMER_END_MOVING - TIMER_STEP_BACK]->Start(1000, wxTIMER_ONE_SHOT);
    moving = true;
    PostScrollMove(this, 1);
}

void CScrollbarAxisWnd::StopRepeat()
{
    // Covers the four step timers by id range and leaves TIMER_END_MOVING running.
    for (int id = TIMER_STEP_BACK; id <= TIMER_PAGE_FORWARD; ++id)
        timers[id - TIMER_STEP_BACK]->Stop();
}

void CScrollbarAxisWnd::StopScrolling()
{
    StopRepeat();
    if (geometry.IsVertical())
    {
        timers[TIMER_END_MOVING - TIMER_STEP_BACK]->Stop();
        moving = false;
    }
    PostScrollMove(this, 0);
    if (HasCapture())
        ReleaseMouse();
    dragging = false;
}

void CScrollbarAxisWnd::StepBy(int delta)
{
    // At either limit Step reports no change, so a button held there neither repaints nor posts,
    // though its timer goes on ticking.
    if (geometry.Step(delta))
    {
        PlaceThumbAndDraw();
        PostPosition(geometry.position);
    }
}

void CScrollbarAxisWnd::PlaceThumbAndDraw()
{
    geometry.PlaceThumb();
    RepaintNow();
}

void CScrollbarAxisWnd::RepaintNow()
{
    // Drawing directly makes the thumb follow a drag without waiting for the next paint event. A
    // bar that is not on screen is skipped.
    if (!IsShownOnScreen())
        return;
    {
        wxClientDC dc(this);
        Draw(&dc);
    }
    // Some backends drop client-DC drawing; the next paint draws the same.
    Refresh(false);
}

void CScrollbarAxisWnd::DrawFilledRect(wxDC* dc, const wxRect& rect, const wxColour& colour)
{
    dc->SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc->DrawRectangle(rect);
    // Setting the null brush selects the temporary brush out of the device context, so that it can
    // be destroyed.
    dc->SetBrush(wxNullBrush);
}

void CScrollbarAxisWnd::DrawArrow(wxDC* dc, const CScrollRect& rect, bool towardsStart, const wxColour& colour) const
{
    wxPoint points[3];
    const int m = CTheme::ScaleValue(themeScroll.marge);
    if (geometry.IsVertical())
    {
        // The rectangle starts at the margin across the axis, so this is its middle: with a margin
        // of 2 and edges at 2 and 14, the tip lies at 2 + 6 = 8.
        const int tipX = m + (rect.right - rect.left) / 2;
        if (towardsStart)
        {
            points[0] = wxPoint(tipX, rect.top);
            points[1] = wxPoint(rect.left, rect.bottom);
            points[2] = wxPoint(rect.right, rect.bottom);
        }
        else
        {
            points[0] = wxPoint(rect.left, rect.top);
            points[1] = wxPoint(rect.right, rect.top);
            points[2] = wxPoint(tipX, rect.bottom);
        }
    }
    else
    {
        const int tipY = m + (rect.bottom - rect.top) / 2;
        if (towardsStart)
        {
            points[0] = wxPoint(rect.left, tipY);
            points[1] = wxPoint(rect.right, rect.top);
            points[2] = wxPoint(rect.right, rect.bottom);
        }
        else
        {
            points[0] = wxPoint(rect.left, rect.top);
            points[1] = wxPoint(rect.left, rect.bottom);
            points[2] = wxPoint(rect.right, tipY);
        }
    }
    dc->SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc->DrawPolygon(3, points);
    dc->SetBrush(wxNullBrush);
}

void CScrollbarAxisWnd::Draw(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    const int m = CTheme::ScaleValue(themeScroll.marge);

    DrawFilledRect(dc, wxRect(0, 0, width, height), themeScroll.colorBack);
    DrawArrow(dc, geometry.startArrow, true, themeScroll.colorTriangle);
    DrawArrow(dc, geometry.endArrow, false, themeScroll.colorTriangle);

    // Must run before the thumb is read: it shifts a thumb that reaches past the track back
    // inside, and the drawing below uses the shifted edges.
    geometry.KeepThumbInTrack();
    const CScrollRect& thumb = geometry.thumb;
    dc->SetBrush(wxBrush(dragging ? themeScroll.colorBarActif : themeScroll.colorBar, wxBRUSHSTYLE_SOLID));
    // The corner radius is half the thumb's thickness, which gives round ends. A bar 16 wide with
    // a margin of 2 has a thumb 12 wide and a radius of 8 - 2 = 6.
    if (geometry.IsVertical())
        dc->DrawRoundedRectangle(m, thumb.top, width - 2 * m, thumb.bottom - thumb.top, width / 2.0 - m);
    else
        dc->DrawRoundedRectangle(thumb.left, m, thumb.right - thumb.left, height - 2 * m, height / 2.0 - m);
    dc->SetBrush(wxNullBrush);
}

void CScrollbarAxisWnd::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create a wxPaintDC even if it draws little, or the system may keep
    // asking for the same paint.
    wxPaintDC dc(this);
    Draw(&dc);
}

void CScrollbarAxisWnd::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    if (InStartArrow(x, y))
    {
        // The first step is taken at once and the timer adds the repeats, so a short click still
        // moves by one line.
        StepBy(-geometry.lineStep);
        timers[TIMER_STEP_BACK - TIMER_STEP_BACK]->Start(100);
        if (geometry.IsVertical())
        {
            moving = true;
            timers[TIMER_END_MOVING - TIMER_STEP_BACK]->Start(1000, wxTIMER_ONE_SHOT);
        }
    }
    else if (InEndArrow(x, y))
    {
        StepBy(geometry.lineStep);
        timers[TIMER_STEP_FORWARD - TIMER_STEP_BACK]->Start(100);
    }
    else if (!InThumb(x, y))
    {
        // Only the coordinate along the axis is compared. A press beside the thumb, in the margin,
        // lies between its two ends and does nothing.
        const int along = AlongAxis(event.GetPosition());
        const int thumbStart = geometry.IsVertical() ? geometry.thumb.top : geometry.thumb.left;
        const int thumbEnd = geometry.IsVertical() ? geometry.thumb.bottom : geometry.thumb.right;
        if (along > thumbEnd)
        {
            StepBy(geometry.pageStep);
            timers[TIMER_PAGE_FORWARD - TIMER_STEP_BACK]->Start(100);
        }
        else if (along < thumbStart)
        {
            StepBy(-geometry.pageStep);
            timers[TIMER_PAGE_BACK - TIMER_STEP_BACK]->Start(100);
        }
    }
    else
    {
        // The capture keeps mouse moves coming when the pointer leaves the narrow bar during the
        // drag.
        geometry.BeginDrag(AlongAxis(event.GetPosition()));
        if (!HasCapture())
            CaptureMouse();
        dragging = true;
    }
}

void CScrollbarAxisWnd::OnMouseMove(wxMouseEvent& event)
{
    if (!dragging)
        return;
    const bool changed = geometry.DragTo(AlongAxis(event.GetPosition()));
    // The thumb is redrawn on each drag move, but the parent hears only of a position that really
    // changed.
    PlaceThumbAndDraw();
    if (changed)
        PostPosition(geometry.position);
    StartMoving();
}

void CScrollbarAxisWnd::OnLButtonUp(wxMouseEvent& event)
{
    if (dragging)
    {
        if (HasCapture())
            ReleaseMouse();
        dragging = false;
        // Takes in the last stretch between the latest move event and the release, so the final
        // position matches the pointer.
        const bool changed = geometry.DragTo(AlongAxis(event.GetPosition()));
        if (changed)
            PostPosition(geometry.position);
        // Back to the resting colour, at the final place.
        PlaceThumbAndDraw();
    }
    // Runs for releases without a drag too, as this is what ends the repeat of a held arrow or
    // track press.
    StopRepeat();
}

void CScrollbarAxisWnd::OnMouseEnter(wxMouseEvent&)
{
    wxSetCursor(wxCursor(wxCURSOR_ARROW));
}

void CScrollbarAxisWnd::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // Without the capture no release will come: end the drag here.
    if (dragging)
    {
        dragging = false;
        PlaceThumbAndDraw();
    }
    StopRepeat();
}

void CScrollbarAxisWnd::OnTimer(wxTimerEvent& event)
{
    switch (event.GetId())
    {
    case TIMER_STEP_BACK:
        StepBy(-geometry.lineStep);
        break;
    case TIMER_STEP_FORWARD:
        StepBy(geometry.lineStep);
        break;
    case TIMER_PAGE_BACK:
        StepBy(-geometry.pageStep);
        break;
    case TIMER_PAGE_FORWARD:
        StepBy(geometry.pageStep);
        break;
    case TIMER_END_MOVING:
        moving = false;
        timers[TIMER_END_MOVING - TIMER_STEP_BACK]->Stop();
        break;
    default:
        break;
    }
}
