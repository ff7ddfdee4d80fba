#pragma once

// Toolbar item picking one entry of a list of integers on a horizontal
// track: the current value at the left end, the last value at the right.

#include "libWindow/SliderInterface.h"
#include "libWindow/ToolbarElement.h"
#include "theme/ThemeSlider.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>

#include <vector>

namespace Lumivex::Window
{
class CToolbarSlide : public CToolbarElement
{
public:
    CToolbarSlide(const CThemeSlider& theme, CSliderInterface* owner);
    ~CToolbarSlide() override = default;

    void DrawButton(wxDC* dc, const int& x, const int& y) override;
    void SetSize(const int& width, const int& height) override;
    int GetWidth() override;
    int GetHeight() override;
    bool MouseOver(wxDC* dc, const int& x, const int& y) override;
    void UnclickElement(wxWindow* toolbar, const int& x, const int& y) override;
    void ClickElement(wxWindow* toolbar, const int& x, const int& y) override;

    void SetTabValue(std::vector<int> values);
    using CToolbarElement::SetPosition;
    // The chosen index; not checked against the list, not repainted.
    void SetPosition(const int& index) { this->index = index; }
    int GetPosition() const { return index; }
    int GetNbValue() const { return static_cast<int>(values.size()); }
    int GetValue() const;
    // The text at the left end instead of the chosen entry's value (a
    // zoom slider shows the scale really drawn); empty shows nothing.
    void SetShownText(const wxString& text)
    {
        shownText = text;
        showText = true;
    }
    wxString GetShownText() const;
    int GetFirstValue() const;
    int GetLastValue() const;
    void SetBackground(const wxBitmap& bitmap) { background = bitmap; }
    // Hands the position on to the owner's SlidePosChange; the slider's own
    // mouse paths report through ZoomPos only.
    void SlidePosChange(const int& position)
    {
        if (owner != nullptr)
            owner->SlidePosChange(position);
    }

    // Knob rectangle (slider coordinates, track area origin) for the index.
    wxRect GetKnobRect();
    // Knob rectangle centred on x along the track.
    wxRect GetKnobRectAt(const int& x);
    // Index under toolbar x, not clamped.
    int IndexFromPosition(const int& x);
    // Sets the index from toolbar x (clamped) and tells the owner.
    void SetIndexFromPosition(const int& x);
    bool IsKnobHit(const int& x, const int& y);
    void DrawTrack(wxDC* dc, const wxRect& rect);

    bool IsDragging() const { return dragging; }
    int GetTrackX() const { return trackX; }
    int GetTrackLength() const { return trackLength; }
    int GetLabelWidth() const { return labelWidth; }
    wxRect GetStoredKnob() const { return wxRect(knobX, knobY, knobWidth, knobHeight); }

private:
    int KnobOffset(int forIndex) const;
    float IndexFloat(const int& x) const;
    void DrawTrackArea(wxDC* dc, int areaWidth, int areaHeight);

    wxBitmap background;
    CSliderInterface* owner;
    CThemeSlider themeSlider;
    wxCursor dragCursor;
    wxImage knobPicture;
    int knobX = 0;
    int knobY = 0;
    int knobWidth = 0;
    int knobHeight = 0;
    int trackX = 0;
    int trackY = 0;
    int trackLength = 0;
    int trackHeight = 0;
    bool dragging = false;
    bool grabbed = false;
    int index = 0;
    std::vector<int> values;
    wxString shownText;
    bool showText = false;
    int labelWidth = 0;
    int areaWidth = 0;
    int areaHeight = 0;
};
}
