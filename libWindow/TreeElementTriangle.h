#pragma once

#include "libWindow/TreeElement.h"
#include "theme/ThemeTree.h"

namespace Lumivex::Window
{
// The open/close triangle in front of a group row.
class CTreeElementTriangle : public CTreeElementThemed<CThemeTreeTriangle>
{
public:
    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void DrawElement(wxDC* dc, int& posX, int& posY) override;

    bool IsOpen() const { return open; }
    void SetOpen(const bool& value) { open = value; }

    // The three corners drawn at (posX, posY): pointing right when closed,
    // down-right when open.
    void GetPoints(int posX, int posY, wxPoint points[3]) const;

private:
    bool open = false;
};
}
