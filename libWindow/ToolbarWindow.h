#pragma once

// A window that draws a row (or column) of toolbar items over a gradient
// band and turns presses on them into command ids for EventManager.

#include "libWindow/ToolbarElement.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeToolbar.h"

#include <wx/bitmap.h>
#include <wx/timer.h>

#include <vector>

namespace Lumivex::Window
{
class CToolbarWindow : public CWindowMain
{
public:
    CToolbarWindow(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical);
    ~CToolbarWindow() override;

    virtual void EventManager(const int& id) = 0;

    void OnEraseBackground(wxEraseEvent&) override {}
    void UpdateScreenRatio() override;
    int GetWidth() override;
    int GetHeight() override;

    int GetNeededHeight();
    int GetNeededWidth();
    // The toolbar's thickness across its run: the tallest visible item of
    // a horizontal toolbar, the widest of a vertical one.
    int GetToolbarWidth();
    bool IsMouseOver() const { return mouseInside; }
    void DrawItem(wxDC* dc, CToolbarElement* item);
    void RedrawItems(wxDC* dc);
    void DrawBackground(wxDC* dc);
    void DeleteAllItems();
    void FillBackground(wxDC* dc, const wxRect& rect);

    const std::vector<CToolbarElement*>& GetItems() const { return items; }
    bool IsVertical() const { return vertical; }
    bool IsRepeatTimerRunning() const { return repeatTimer->IsRunning(); }

protected:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    // Total extent of the visible items along and across the band.
    void ItemsExtent(int& totalWidth, int& totalHeight);
    void PlaceItems();
    // The press ended without a release reaching us.
    void CancelPress();

    std::vector<CToolbarElement*> items;
    CToolbarElement* pressedItem = nullptr;
    CThemeToolbar themeToolbar;
    bool keepPushed = false;
    bool vertical;
    int tooltipIndex = -1;
    bool mouseInside = false;
    wxBitmap background;
    wxTimer* repeatTimer;
};
}
