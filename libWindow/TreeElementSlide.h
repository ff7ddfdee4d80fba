#pragma once

#include "libWindow/TreeElement.h"
#include "libWindow/TreeElementSlideInterface.h"
#include "libWindow/TreeElementValue.h"
#include "theme/ThemeTree.h"

#include <wx/cursor.h>
#include <wx/image.h>

#include <vector>

namespace Lumivex::Window
{
// A track with a draggable thumb over a list of tree values, the current
// value on its left, the last one on its right, and minus and plus buttons.
class CTreeElementSlide : public CTreeElementThemed<CThemeTreeSlide>
{
public:
    explicit CTreeElementSlide(CTreeElementSlideInterface* slideInterface);

    int GetHeight() override { return drawnHeight; }
    void ClickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void UnclickElement(wxWindow* window, int& mouseX, int& mouseY) override;
    void MouseOver(wxDC* dc, int& x, int& y, bool& update) override;
    void DrawElement(wxDC* dc, int& posX, int& posY) override;
    void SetBackgroundColor(const wxColour& colour) override { theme.color = colour; }

    void SetKey(const wxString& value) { key = value; }
    // The list is referenced and must outlive the element.
    void SetValues(std::vector<CTreeElementValue*>* list) { values = list; }
    // Moves to the first entry equal to value; stays when none is.
    void SetInitValue(CTreeElementValue* value);
    bool IsSliding() const { return sliding; }
    int GetPosition() const { return position; }

    // Relative to the track picture / to the cell, as laid out by the last
    // draw.
    wxRect GetThumbRect() const { return thumbRect; }
    wxRect GetTrackRect() const { return trackRect; }
    wxPoint GetTrackOrigin() const { return trackOrigin; }
    wxRect GetMinusRect() const { return minusRect; }
    wxRect GetPlusRect() const { return plusRect; }
    // The part of the track drawn as past, for the current position.
    int GetDoneWidth() const;

private:
    int Count() const { return values != nullptr ? static_cast<int>(values->size()) : 0; }
    int PositionFromX(int x) const;
    bool InTrackSpan(int x) const;
    void Report();
    void DrawTrack(wxDC* dc, int width, int height);

    wxCursor handCursor;
    wxImage thumbImage;
    wxImage plusImage;
    wxImage minusImage;
    wxRect thumbRect;
    wxRect trackRect;
    std::vector<CTreeElementValue*>* values = nullptr;
    wxString key;
    int drawnHeight = 0;
    int position = 0;
    CTreeElementSlideInterface* slideInterface;
    bool sliding = false;
    bool captured = false;
    wxRect plusRect;
    wxRect minusRect;
    wxPoint trackOrigin;
    wxSize trackSize;
};
}
