#pragma once

#include "libWindow/TreeElement.h"
#include "theme/ThemeTree.h"

#include <wx/font.h>

namespace Lumivex::Window
{
// A text cell; a text wider or taller than the cell widens it.
class CTreeElementTexte : public CTreeElementThemed<CThemeTreeTexte>
{
public:
    // Placement codes of the text inside the cell.
    enum
    {
        POSITION_LEFT = 1,
        POSITION_CENTER = 2,
        POSITION_RIGHT = 3,
    };

    void DrawElement(wxDC* dc, int& posX, int& posY) override;
    void MouseOver(wxDC* dc, int& x, int& y, bool& update) override;

    void SetText(const wxString& text);
    const wxString& GetText() const { return libelle; }
    void SetPosition(const int& value) { position = value; }
    int GetPosition() const { return position; }
    void SetTextCursor(const bool& value) { textCursor = value; }

    // The size of the text in the cell's font.
    wxSize MeasureText(const wxString& text) const;
    // The left edge of a text of that width in a cell drawn at posX.
    int TextLeft(int posX, int textWidth) const;

protected:
    wxFont CellFont() const;

    bool textCursor = false;
    bool unusedFlag = false;
    wxString libelle;
    int position = POSITION_LEFT;
};
}
