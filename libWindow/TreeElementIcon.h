#pragma once

#include <wx/dc.h>
#include <wx/image.h>

namespace Lumivex::Window
{
	// Loads the icon of key into cache unless it already holds one of that size.
	void LoadCellIcon(wxImage& cache, const wxString& key, int width, int height);
	// Draws the icon at (x, y), greyed when disabled; nothing for an empty one.
	void DrawCellIcon(wxDC* dc, const wxImage& icon, int x, int y, bool disabled);
	// The icon's width, or fallback while it could not be loaded.
	inline int CellIconWidth(const wxImage& icon, int fallback) { return icon.IsOk() ? icon.GetWidth() : fallback; }
}
