/*
 * Runs a row or column of owned items: it measures, places and paints them, and turns mouse events
 * into item calls and commands. Each paint rebuilds the background, sets the positions and then
 * draws; the mouse handlers test against those same positions. A press records pressedItem. An
 * ordinary item sends its command at once through EventManager, a repeatable one from the timer
 * and again on release, and CancelPress ends a press whose release cannot be seen.
 */
#include "libWindow/ToolbarWindow.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <algorithm>

using namespace Lumivex::Window;

namespace
{
constexpr int kRepeatTimerId = 1;
constexpr int kRepeatDelayMs = 500;
}

CToolbarWindow::CToolbarWindow(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical)
    : CWindowMain("CToolbarWindow", parent, id), themeToolbar(theme), vertical(vertical)
{
    repeatTimer = new wxTimer(this, kRepeatTimerId);
    Connect(wxEVT_PAINT, wxPaintEventHandler(CToolbarWindow::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CToolbarWindow::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CToolbarWindow::OnLButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CToolbarWindow::OnLButtonUp));
    Connect(wxEVT_ENTER_WINDOW, wxMouseEventHandler(CToolbarWindow::OnMouseEnter));
    Connect(wxEVT_LEAVE_WINDOW, wxMouseEventHandler(CToolbarWindow::OnMouseLeave));
    Connect(wxEVT_MOUSE_CAPTURE_LOST, wxMouseCaptureLostEventHandler(CToolbarWindow::OnMouseCaptureLost));
    Connect(kRepeatTimerId, wxEVT_TIMER, wxTimerEventHandler(CToolbarWindow::OnTimer));
    // wxBufferedPaintDC covers the whole client area, so the system must not erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

CToolbarWindow::~CToolbarWindow()
{
    if (repeatTimer->IsRunning())
        repeatTimer->Stop();
    // The toolbar owns its items: they are deleted here and in DeleteAllItems, so nobody else may
    // delete them.
    for (CToolbarElement* item : items)
        delete item;
    items.clear();
    delete repeatTimer;
}

void CToolbarWindow::UpdateScreenRatio()
{
    needToRefresh = true;
}

int CToolbarWindow::GetWidth()
{
    return CTheme::ScaleValue(themeToolbar.width);
}

int CToolbarWindow::GetHeight()
{
    return CTheme::ScaleValue(themeToolbar.height);
}

void CToolbarWindow::ItemsExtent(int& totalWidth, int& totalHeight)
{
    totalWidth = 0;
    totalHeight = 0;
    // Each visible item adds one margin, the last included. Items 40 and 60 wide with a margin of
    // 5 total 110, so centring them in 200 starts at 45 and the second item ends at 150, with the
    // spare 5 behind it.
    const int margeX = CTheme::ScaleValue(themeToolbar.margeX);
    for (CToolbarElement* item : items)
    {
        if (!item->IsVisible())
            continue;
        if (vertical)
        {
            totalWidth = std::max(totalWidth, item->GetWidth());
            // The vertical total counts margeX per item although items
            // advance by margeY; the built-in themes rely on it.
            totalHeight += item->GetHeight() + margeX;
        }
        else
        {
            totalWidth += margeX + item->GetWidth();
            totalHeight = std::max(totalHeight, item->GetHeight());
        }
    }
}

int CToolbarWindow::GetNeededHeight()
{
    int totalWidth, totalHeight;
    ItemsExtent(totalWidth, totalHeight);
    return totalHeight;
}

// Gives the thickness across the toolbar's direction: the width of a column, the height of a row.
int CToolbarWindow::GetToolbarWidth()
{
    return vertical ? GetNeededWidth() : GetNeededHeight();
}

int CToolbarWindow::GetNeededWidth()
{
    int totalWidth, totalHeight;
    ItemsExtent(totalWidth, totalHeight);
    return totalWidth;
}

void CToolbarWindow::FillBackground(wxDC* dc, const wxRect& rect)
{
    dc->GradientFillLinear(rect, themeToolbar.colorTop, themeToolbar.colorBottom, vertical ? wxRIGHT : wxUP);
}

void CToolbarWindow::DrawBackground(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width <= 0 || height <= 0)
        return;
    background = wxBitmap(width, height);
    {
        wxMemoryDC memDC(background);
        FillBackground(&memDC, wxRect(0, 0, width, height));
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(background, 0, 0, false);
}

void CToolbarWindow::DrawItem(wxDC* dc, CToolbarElement* item)
{
    const int width = item->GetWidth();
    const int height = item->GetHeight();
    if (width <= 0 || height <= 0)
        return;
    // The item is composed off screen on its own gradient and copied in one step, so a single item
    // can be redrawn from a mouse handler without flicker. The gradient spans the item's
    // rectangle, not the toolbar's.
    wxBitmap bitmap(width, height);
    if (!bitmap.IsOk())
        return;
    {
        wxMemoryDC memDC(bitmap);
        FillBackground(&memDC, wxRect(0, 0, width, height));
        item->DrawButton(&memDC, 0, 0);
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(bitmap, item->GetXPos(), item->GetYPos(), false);
}

void CToolbarWindow::RedrawItems(wxDC* dc)
{
    for (CToolbarElement* item : items)
    {
        if (item->IsVisible())
            DrawItem(dc, item);
    }
}

void CToolbarWindow::DeleteAllItems()
{
    for (CToolbarElement* item : items)
        delete item;
    items.clear();
    // The timer may still be running; a null pressedItem makes OnTimer return instead of reading a
    // deleted item.
    pressedItem = nullptr;
}

void CToolbarWindow::PlaceItems()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    int totalWidth, totalHeight;
    ItemsExtent(totalWidth, totalHeight);
    // 2 centres the items along the toolbar and 3 pushes them to the far end; other values start
    // at 0.
    const int position = themeToolbar.position;
    if (vertical)
    {
        // All items share the left edge computed from the widest one, so narrower items are not
        // centred individually.
        const int x = (width - totalWidth) / 2;
        int y = 0;
        if (position == 2)
            y = (height - totalHeight) / 2;
        else if (position == 3)
            y = height - totalHeight;
        const int margeY = CTheme::ScaleValue(themeToolbar.margeY);
        for (CToolbarElement* item : items)
        {
            if (!item->IsVisible())
                continue;
            item->SetPosition(x, y);
            y += margeY + item->GetHeight();
        }
    }
    else
    {
        const int y = (height - totalHeight) / 2;
        int x = 0;
        if (position == 2)
            x = (width - totalWidth) / 2;
        else if (position == 3)
            x = width - totalWidth;
        const int margeX = CTheme::ScaleValue(themeToolbar.margeX);
        for (CToolbarElement* item : items)
        {
            if (!item->IsVisible())
                continue;
            item->SetPosition(x, y);
            x += margeX + item->GetWidth();
        }
    }
}

void CToolbarWindow::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this, wxBUFFER_CLIENT_AREA);
    DrawBackground(&dc);
    // Positions must be set before drawing, because DrawItem copies each bitmap to the stored
    // position. A size or visibility change therefore reaches the hit tests only at the next
    // paint.
    PlaceItems();
    RedrawItems(&dc);
}

void CToolbarWindow::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    wxClientDC dc(this);
    bool repaint = false;
    for (size_t i = 0; i < items.size(); ++i)
    {
        CToolbarElement* item = items[i];
        if (!item->IsVisible())
            continue;
        if (item->IsInside(x, y))
        {
            const bool changed = item->MouseOver(&dc, x, y);
            // Called separately from the test below, so that a true result from MouseOver cannot
            // short-circuit it and leave the item without its highlight.
            const bool activated = item->SetActif();
            if (changed || activated)
                repaint = true;
            // The tool tip is set only when another item is entered, not on each mouse move.
            if (static_cast<int>(i) != tooltipIndex)
            {
                SetToolTip(item->GetLibelle());
                tooltipIndex = static_cast<int>(i);
            }
        }
        else if (item->SetInactif())
        {
            repaint = true;
        }
    }
    if (repaint)
        needToRefresh = true;
}

void CToolbarWindow::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    wxClientDC dc(this);
    SetFocus();
    pressedItem = nullptr;
    bool repeatableHit = false;
    for (CToolbarElement* item : items)
    {
        if (!item->IsVisible())
            continue;
        if (!item->IsInside(x, y))
        {
            // A press elsewhere clears the push, which is how an item held down by keepPushed gets
            // released when another one is chosen.
            item->SetPush(false);
            DrawItem(&dc, item);
            continue;
        }
        item->ClickElement(this, x, y);
        // The push is set before drawing so that the pressed look shows at once, without waiting
        // for a repaint.
        item->SetPush(true);
        DrawItem(&dc, item);
        pressedItem = item;
        if (item->IsRepeatable())
        {
            if (repeatTimer->IsRunning())
                repeatTimer->Stop();
            // A repeatable item sends nothing on the press itself. A hold of 1.2 seconds sends its
            // command at 500 and 1000 ms and once more on release; a short click sends it only on
            // release.
            repeatTimer->Start(kRepeatDelayMs, wxTIMER_CONTINUOUS);
            repeatableHit = true;
        }
    }
    if (repeatableHit)
        return;
    // Sent after the loop because a command that empties the toolbar would invalidate the
    // iteration over items.
    if (pressedItem != nullptr)
        EventManager(pressedItem->GetCommandId());
}

void CToolbarWindow::OnLButtonUp(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    CToolbarElement* released = nullptr;
    for (CToolbarElement* item : items)
    {
        if (item->IsVisible() && item->IsInside(x, y))
        {
            item->UnclickElement(this, x, y);
            if (!keepPushed)
                item->SetPush(false);
            released = item;
            break;
        }
    }
    // A release outside the pressed item (a slider dragged off its track)
    // still ends what the press began.
    if (pressedItem != nullptr && pressedItem != released)
    {
        // Gives the item the chance to drop its drag and mouse capture.
        pressedItem->UnclickElement(this, x, y);
        if (!keepPushed)
            pressedItem->SetPush(false);
    }
    if (repeatTimer->IsRunning())
        repeatTimer->Stop();
    if (pressedItem != nullptr && pressedItem->IsRepeatable())
    {
        // The id is copied and pressedItem cleared before the command goes out, so nothing here
        // touches the item afterwards, even if the command deletes it.
        const int commandId = pressedItem->GetCommandId();
        pressedItem = nullptr;
        EventManager(commandId);
    }
    needToRefresh = true;
}

// Ends a press as OnLButtonUp does but sends no command. It has no mouse event to read, so the
// position is taken from the current pointer.
void CToolbarWindow::CancelPress()
{
    if (repeatTimer->IsRunning())
        repeatTimer->Stop();
    if (pressedItem != nullptr)
    {
        const wxPoint position = ScreenToClient(wxGetMousePosition());
        pressedItem->UnclickElement(this, position.x, position.y);
        if (!keepPushed)
            pressedItem->SetPush(false);
        // Once cleared, a late release or timer tick cannot send the repeatable command.
        if (pressedItem->IsRepeatable())
            pressedItem = nullptr;
    }
    needToRefresh = true;
}

void CToolbarWindow::OnTimer(wxTimerEvent&)
{
    if (pressedItem == nullptr)
        return;
    // The release happened where we could not see it: stop repeating.
    if (!wxGetMouseState().LeftIsDown())
    {
        CancelPress();
        return;
    }
    EventManager(pressedItem->GetCommandId());
}

void CToolbarWindow::OnMouseEnter(wxMouseEvent&)
{
    wxSetCursor(wxCursor(wxCURSOR_ARROW));
    mouseInside = true;
}

void CToolbarWindow::OnMouseLeave(wxMouseEvent&)
{
    mouseInside = false;
    // Leaving the toolbar ends a slider drag. The capture is released before CancelPress, so the
    // item's own HasCapture test then fails and it is not released twice.
    if (HasCapture())
    {
        ReleaseMouse();
        // Without the capture the release will not reach us.
        CancelPress();
    }
    wxClientDC dc(this);
    for (CToolbarElement* item : items)
    {
        // Pushed items refuse the change and are not redrawn.
        if (item->SetInactif())
            DrawItem(&dc, item);
    }
}

// wxWidgets expects a window that captures the mouse to handle this event. The capture is already
// gone, so only the press state is undone.
void CToolbarWindow::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    CancelPress();
}
