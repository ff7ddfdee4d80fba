/*
 * Shows a boolean as one of two SVG icons, centred in the themed cell. A click flips the state
 * wherever in the cell it falls, and the new icon appears at the next draw.
 */
#include "libWindow/TreeElementCheckBox.h"

#include "resources/ResourceLibrary.h"

using namespace Lumivex::Window;

void CTreeElementCheckBox::ClickElement(wxWindow* /*window*/, int& /*mouseX*/, int& /*mouseY*/)
{
    checkState = !checkState;
}

wxRect CTreeElementCheckBox::GetIconRect(int posX, int posY) const
{
    const int iconWidth = CTheme::ScaleValue(theme.checkIconWidth);
    const int iconHeight = CTheme::ScaleValue(theme.checkIconHeight);
    const int width = CTheme::ScaleValue(theme.width);
    const int height = CTheme::ScaleValue(theme.height);
    // Half the spare room goes on each side: a 16 wide icon in a 40 wide cell moves right by 12.
    return wxRect(posX + (width - iconWidth) / 2, posY + (height - iconHeight) / 2, iconWidth, iconHeight);
}

void CTreeElementCheckBox::DrawElement(wxDC* dc, int& posX, int& posY)
{
    const wxRect place = GetIconRect(posX, posY);
    const wxImage icon =
        CResourceLibrary::LoadSvgIcon(checkState ? "IDB_CHECKBOX_ON" : "IDB_CHECKBOX_OFF", place.width, place.height);
    if (icon.IsOk())
        dc->DrawBitmap(wxBitmap(icon), place.x, place.y, true);
}
