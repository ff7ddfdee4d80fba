/*
 * A tree cell holding one on/off value, unchecked at first, which clicks flip and the owner can
 * read or set.
 */
#pragma once

#include "libWindow/TreeElement.h"
#include "theme/ThemeTree.h"

#include <wx/bitmap.h>

namespace Lumivex::Window
{
class CTreeElementCheckBox : public CTreeElementThemed<CThemeTreeCheckBox>
{
public:
    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void DrawElement(wxDC* dc, int& posX, int& posY) override;
    void SetBackgroundColor(const wxColour& colour) override { theme.color = colour; }

    bool GetCheckState() const { return checkState; }
    // Stores the value without drawing or telling anyone, so the owner has to have the cell
    // redrawn.
    void SetCheckState(const bool& value) { checkState = value; }

    // Where the icon goes for a cell drawn at (posX, posY).
    wxRect GetIconRect(int posX, int posY) const;

private:
    bool checkState = false;
    wxBitmap checkOn;
    wxBitmap checkOff;
};
}
