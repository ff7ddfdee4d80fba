/*
 * Loads cell icons into caches owned by the cells and draws them, optionally greyed.
 */
#include "libWindow/TreeElementIcon.h"

#include "resources/ResourceLibrary.h"

#include <wx/bitmap.h>

namespace Lumivex::Window
{
void LoadCellIcon(wxImage& cache, const wxString& key, int width, int height)
{
    // Only the size is compared, so a cache must stay with one key; another key of equal size
    // would keep the old picture.
    if (cache.IsOk() && cache.GetWidth() == width && cache.GetHeight() == height)
        return;
    if (width <= 0 || height <= 0)
        return;
    cache = CResourceLibrary::LoadSvgIcon(key, width, height);
}

void DrawCellIcon(wxDC* dc, const wxImage& icon, int x, int y, bool disabled)
{
    if (!icon.IsOk())
        return;
    dc->DrawBitmap(wxBitmap(disabled ? icon.ConvertToDisabled(255) : icon), x, y, true);
}
}
