#pragma once

#include "libWindow/ScrollbarAxisWnd.h"

namespace Lumivex::Window
{
// Scroll bar along y; posts wxEVENT_SETPOSITIONY. Its track can keep some
// pixels free at the bottom.
class CScrollbarVerticalWnd : public CScrollbarAxisWnd
{
public:
    CScrollbarVerticalWnd(const wxString& name, wxWindow* parent, wxWindowID id, const CThemeScrollBar& theme)
        : CScrollbarAxisWnd(name, parent, id, theme, true)
    {
    }

    int GetBarWidth() const { return GetThickness(); }
    void SetReserveBottom(const bool& enable, const int& pixels) { SetReserve(enable, pixels); }
};
}
