#pragma once

// Thin draggable bar on the inner edge of a side pane; it reports the drag
// to its IMoveWindow, which moves it.

#include "libWindow/MoveWindow.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeWindow.h"

namespace Lumivex::Window
{
class CSeparationBar : public CWindowMain
{
public:
    CSeparationBar(IMoveWindow* moveWindow, wxWindow* parent, wxWindowID id, const CThemeSeparationBar& theme);
    ~CSeparationBar() override = default;

    void SetHorizontal(const bool& value) { horizontal = value; }
    bool IsHorizontal() const { return horizontal; }
    bool IsMouseDown() const { return mouseDown; }
    void UpdateScreenRatio() override { Resize(); }

protected:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent&) {}
    void SetResizeCursor();
    void EndDrag();

    bool mouseDown = false;
    bool horizontal = false;
    IMoveWindow* moveWindow;
    CThemeSeparationBar theme;
};
}
