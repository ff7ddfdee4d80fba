#pragma once

#include "theme/Theme.h"

#include <wx/dc.h>
#include <wx/image.h>

namespace Lumivex::Window
{
// Loads the icon of key into cache unless it already holds one of that size.
void LoadCellIcon(wxImage& cache, const wxString& key, int width, int height);
// Draws the icon at (x, y), greyed when disabled; nothing for an empty one.
void DrawCellIcon(wxDC* dc, const wxImage& icon, int x, int y, bool disabled);
// The icon's width, or fallback while it could not be loaded.
inline int CellIconWidth(const wxImage& icon, int fallback)
{
    return icon.IsOk() ? icon.GetWidth() : fallback;
}

// The scaled sizes a value cell (list box, slider) lays itself out with.
struct CValueCellSizes
{
    int width;
    int height;
    int buttonWidth;
    int buttonHeight;
    int margin;
};

template <class Theme>
CValueCellSizes ScaledValueCellSizes(const Theme& theme)
{
    return {CTheme::ScaleValue(theme.width), CTheme::ScaleValue(theme.height), CTheme::ScaleValue(theme.buttonWidth),
            CTheme::ScaleValue(theme.buttonHeight), CTheme::ScaleValue(theme.marge)};
}
}
