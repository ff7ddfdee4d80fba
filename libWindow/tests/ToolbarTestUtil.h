/*
 * Helpers for driving toolbar code from tests without a user: a theme and buttons are built from
 * fixed numbers, one item is painted into an image whose pixels can be compared, and mouse events
 * are pushed through a window's handlers. Command ids handed to the recording toolbar pile up in
 * its vector in order of arrival, so a test can check the sequence as well as the ids.
 */
#pragma once

#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarWindow.h"
#include "libWindow/WindowMain.h"

#include <wx/dcmemory.h>

#include <vector>

namespace LumivexTest
{
// A toolbar that records the command ids it is handed.
class CRecordingToolbar : public Lumivex::Window::CToolbarWindow
{
public:
    CRecordingToolbar(wxWindow* parent, const CThemeToolbar& theme, bool vertical)
        : CToolbarWindow(parent, wxID_ANY, theme, vertical)
    {
    }
    void EventManager(const int& id) override { commands.push_back(id); }
    void Add(Lumivex::Window::CToolbarElement* item) { items.push_back(item); }
    void SetKeepPushed(bool value) { keepPushed = value; }
    std::vector<int> commands;
};

inline CThemeToolbar PlainToolbarTheme(int position, int margeX = 5, int margeY = 0)
{
    CThemeToolbar theme;
    theme.colorTop = wxColour(200, 40, 40);
    theme.colorBottom = wxColour(40, 40, 200);
    theme.position = position;
    theme.margeX = margeX;
    theme.margeY = margeY;
    theme.width = 300;
    theme.height = 60;
    return theme;
}

inline Lumivex::Window::CToolbarButton* MakeButton(const CThemeToolbar& theme, int width, int height, int command)
{
    auto* button = new Lumivex::Window::CToolbarButton(theme.themeButton);
    button->SetSize(width, height);
    button->SetCommandId(command);
    return button;
}

// The item drawn at (0, 0) of a white picture of its own size.
inline wxImage DrawOnWhite(Lumivex::Window::CToolbarElement& item)
{
    // The bitmap takes its dimensions from the item, which therefore needs a size above zero
    // before this call.
    wxBitmap bitmap(item.GetWidth(), item.GetHeight(), 24);
    wxMemoryDC dc(bitmap);
    Lumivex::Window::CWindowMain::FillRect(&dc, wxRect(0, 0, bitmap.GetWidth(), bitmap.GetHeight()), *wxWHITE);
    item.DrawButton(&dc, 0, 0);
    // The bitmap is taken out of the DC before conversion, as wxWidgets may not read a bitmap that
    // is still selected.
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

// Mouse events handed straight to a window's handler.
inline void SendMouse(wxWindow* window, wxEventType type, int x, int y)
{
    wxMouseEvent event(type);
    event.m_x = x;
    event.m_y = y;
    event.SetEventObject(window);
    // ProcessEvent runs the handlers before returning, so results can be checked right after the
    // call.
    window->GetEventHandler()->ProcessEvent(event);
}
}
