/*
 * Fixes the shared bar to the horizontal axis by passing false for vertical; drawing, input and
 * positions come from the base class.
 */
#pragma once

#include "libWindow/ScrollbarAxisWnd.h"

namespace Lumivex::Window
{
// Scroll bar along x; posts wxEVENT_SETPOSITIONX.
class CScrollbarHorizontalWnd : public CScrollbarAxisWnd
{
public:
    CScrollbarHorizontalWnd(const wxString& name, wxWindow* parent, wxWindowID id, const CThemeScrollBar& theme)
        : CScrollbarAxisWnd(name, parent, id, theme, false)
    {
    }

    int GetBarHeight() const { return GetThickness(); }
};
}
