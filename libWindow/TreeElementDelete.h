/*
 * A themed tree cell that draws itself as a coloured cross and adds no click handling of its own.
 */
#pragma once

#include "libWindow/TreeElement.h"
#include "theme/ThemeTree.h"

namespace Lumivex::Window
{
// The cross that removes a row.
class CTreeElementDelete : public CTreeElementThemed<CThemeTreeDelete>
{
public:
    void DrawElement(wxDC* dc, int& posX, int& posY) override;
    void SetBackgroundColor(const wxColour& colour) override { theme.color = colour; }
};
}
