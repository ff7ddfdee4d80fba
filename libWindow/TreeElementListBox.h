#pragma once

#include "libWindow/TreeElement.h"
#include "libWindow/TreeElementSlideInterface.h"
#include "theme/ThemeTree.h"

#include <wx/image.h>

#include <vector>

namespace Lumivex::Window
{
// One choice of a list-box cell.
struct CListBoxValue
{
    int value = 0;
    wxString label;
    wxString text;
};

// Steps through a list of labelled integers with a minus and a plus button.
class CTreeElementListBox : public CTreeElementThemed<CThemeTreeListBox>
{
public:
    explicit CTreeElementListBox(CTreeElementSlideInterface* slideInterface);

    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void DrawElement(wxDC* dc, int& posX, int& posY) override;
    void SetBackgroundColor(const wxColour& colour) override { theme.color = colour; }

    void SetKey(const wxString& value) { key = value; }
    // Copies the list; the index is kept as given.
    void SetValues(const std::vector<CListBoxValue>& list, const int& current);
    int GetIndex() const { return index; }
    const std::vector<CListBoxValue>& GetValues() const { return values; }

    // Button areas relative to the cell, as laid out by the last draw.
    wxRect GetMinusRect() const { return minusRect; }
    wxRect GetPlusRect() const { return plusRect; }

private:
    CTreeElementSlideInterface* slideInterface;
    std::vector<CListBoxValue> values;
    wxString key;
    wxImage plusImage;
    wxImage minusImage;
    wxRect plusRect;
    wxRect minusRect;
    int index = 0;
};
}
