#pragma once

// What the horizontal and the vertical scroll bar share: arrows at both ends,
// a track and a thumb drawn from a scroll-bar theme record, a position in
// content pixels moved by arrow clicks (line step), track clicks (page step),
// held buttons (every 100 ms) and thumb drags, each change posted to the
// parent. The two bars differ only in their axis and the few points kept in
// CScrollbarGeometry.

#include "libWindow/ScrollbarGeometry.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeScrollBar.h"

#include <wx/timer.h>

namespace Lumivex::Window
{
class CScrollbarAxisWnd : public CWindowMain
{
public:
    enum TimerId
    {
        TIMER_STEP_BACK = 10,
        TIMER_STEP_FORWARD = 11,
        TIMER_PAGE_BACK = 12,
        TIMER_PAGE_FORWARD = 13,
        TIMER_END_MOVING = 14,
    };

    CScrollbarAxisWnd(const wxString& name, wxWindow* parent, wxWindowID id, const CThemeScrollBar& theme,
                      bool vertical);
    ~CScrollbarAxisWnd() override;

    // Shows or hides the bar for the sizes and refreshes its geometry;
    // true when the bar was shown or hidden by this call.
    bool UpdateScrollBar(const int& position, const int& viewSize, const int& contentSize);
    // Stores and draws a new position; no event is posted.
    bool SetPosition(const int& position);
    int GetPosition() const { return geometry.position; }
    void SetPageSize(const int& step) { geometry.SetPageSize(step); }
    void SetLineSize(const int& step) { geometry.SetLineSize(step); }
    void SetSendEvent(const bool& send) { sendEvent = send; }
    bool IsSendEvent() const { return sendEvent; }
    int GetPageSize() const { return geometry.pageStep; }
    int GetLineSize() const { return geometry.lineStep; }
    int GetContentSize() const { return geometry.content; }
    int GetViewSize() const { return geometry.view; }
    bool IsMoving() const { return moving; }
    bool IsDragging() const { return dragging; }
    bool SetControlSize(const int& viewSize, const int& contentSize);
    bool ClampPosition() { return geometry.ClampPosition(); }
    bool ClampPositionToZero() { return geometry.ClampPositionToZero(); }
    void PostPosition(const int& position);
    void StartMoving();
    void StopScrolling();
    // Steps like a track click (the scroll container's step requests).
    void PageBack() { StepBy(-geometry.pageStep); }
    void PageForward() { StepBy(geometry.pageStep); }

    // Thickness across the axis: arrow size plus both margins, scaled.
    int GetThickness() const;
    const CScrollbarGeometry& GetGeometry() const { return geometry; }

    void Resize() override;
    void UpdateScreenRatio() override;
    void OnEraseBackground(wxEraseEvent&) override {}

    // Drawing and hit tests.
    void DrawArrow(wxDC* dc, const CScrollRect& rect, bool towardsStart, const wxColour& colour) const;
    static void DrawFilledRect(wxDC* dc, const wxRect& rect, const wxColour& colour);
    void RepaintNow();
    bool InStartArrow(int x, int y) const { return geometry.startArrow.Contains(x, y); }
    bool InEndArrow(int x, int y) const { return geometry.endArrow.Contains(x, y); }
    bool InThumb(int x, int y) const { return geometry.thumb.Contains(x, y); }

protected:
    void SetReserve(const bool& enable, const int& pixels);

private:
    void Draw(wxDC* dc);
    void StepBy(int delta);
    void PlaceThumbAndDraw();
    int AlongAxis(const wxPoint& point) const { return geometry.IsVertical() ? point.y : point.x; }
    int BarLength() { return geometry.IsVertical() ? GetWindowHeight() : GetWindowWidth(); }
    void StopRepeat();

    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);

    CScrollbarGeometry geometry;
    bool dragging = false;
    bool moving = false;
    bool sendEvent = true;
    wxTimer* timers[5];
    CThemeScrollBar themeScroll;
};
}
