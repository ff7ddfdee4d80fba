/*
 * Shows the text of the current entry beside a minus and a plus button, and steps through the list
 * on clicks. Drawing stores the two button areas that ClickElement tests, so clicks have no effect
 * before the first draw. Each step is clamped to the list and reported through the slide interface
 * with the entry's integer and the cell's key.
 */
#include "libWindow/TreeElementListBox.h"

#include "libWindow/TreeElementIcon.h"
#include "libWindow/TreeElementValue.h"
#include "libWindow/WindowMain.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <algorithm>

using namespace Lumivex::Window;

CTreeElementListBox::CTreeElementListBox(CTreeElementSlideInterface* slideInterface) : slideInterface(slideInterface)
{
}

void CTreeElementListBox::SetValues(const std::vector<CListBoxValue>& list, const int& current)
{
    values = list;
    index = current;
}

void CTreeElementListBox::DrawElement(wxDC* dc, int& posX, int& posY)
{
    const auto [width, height, buttonWidth, buttonHeight, margin] = ScaledValueCellSizes(theme);
    if (width <= 0 || height <= 0)
        return;

    wxBitmap picture(width, height);
    {
        wxMemoryDC memDC(picture);
        CWindowMain::FillRect(&memDC, wxRect(0, 0, width, height), theme.color);

        // SetValues takes the index unchecked, so one outside the list gives an empty text here
        // instead of a read past the vector.
        const bool inList = index >= 0 && index < static_cast<int>(values.size());
        const wxString text = inList ? values[static_cast<size_t>(index)].text : wxString();
        const wxSize textSize = CWindowMain::GetSizeTexte(&memDC, text, theme.themeFont);
        CWindowMain::DrawTexte(&memDC, text, 0, (height - textSize.y) / 2, theme.themeFont);

        LoadCellIcon(minusImage, "IDB_MINUS", buttonWidth, buttonHeight);
        LoadCellIcon(plusImage, "IDB_PLUS", buttonWidth, buttonHeight);
        const int minusWidth = CellIconWidth(minusImage, buttonWidth);
        const int plusWidth = CellIconWidth(plusImage, buttonWidth);

        // Laid out from the right edge, in cell coordinates. With width 200, margin 5 and icons 16
        // wide, minus starts at 158 and plus at 184.
        minusRect =
            wxRect(width - 2 * margin - minusWidth - plusWidth, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
        DrawCellIcon(&memDC, minusImage, minusRect.x, minusRect.y, true);
        plusRect =
            wxRect(minusRect.x + minusWidth + 2 * margin, (height - buttonHeight) / 2, buttonWidth, buttonHeight);
        DrawCellIcon(&memDC, plusImage, plusRect.x, plusRect.y, true);
        memDC.SelectObject(wxNullBitmap);
    }
    dc->DrawBitmap(picture, posX, posY);
}

void CTreeElementListBox::ClickElement(wxWindow* /*window*/, int& mouseX, int& /*mouseY*/)
{
    // Nothing to choose from: nothing to report.
    if (values.empty())
        return;

    if (mouseX >= minusRect.x && mouseX < minusRect.x + minusRect.width)
        --index;
    else if (mouseX >= plusRect.x && mouseX < plusRect.x + plusRect.width)
        ++index;
    else
        return;

    // A step past an end falls back to that end: with 3 entries, plus at index 2 gives 3, then 2
    // again, and is still reported.
    index = std::clamp(index, 0, static_cast<int>(values.size()) - 1);
    if (slideInterface != nullptr)
    {
        // This value lives on the stack, so the receiver must not keep the pointer after the call.
        CTreeElementValueInt value(values[static_cast<size_t>(index)].value);
        slideInterface->SlidePosChange(this, index, &value, key);
    }
}
