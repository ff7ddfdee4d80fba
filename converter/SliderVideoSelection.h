#pragma once
// The two-knob slider of the options dialog: the kept span of the input,
// start at the left, end at the right. Moving a knob queues event 264 to
// the receiver (int 1 start, 2 end; extra long the time in whole seconds).
#include <cstdint>

#include "converter/SliderKnob.h"

inline constexpr int wxEVENT_SELECTIONMOVED = 264;

class CSliderVideoSelection : public Lumivex::Control::CTimeSlider
{
public:
    CSliderVideoSelection(wxWindow* parent, wxWindowID id, wxWindow* receiver);

    int GetStartPosition() const { return static_cast<int>(startTime); }
    int GetEndPosition() const { return static_cast<int>(endTime); }
    // Ignored unless the start is below the end.
    void SetStartPosition(int seconds);
    void SetEndPosition(int seconds);
    void SetTotalTime(int64_t seconds);

    // Geometry of the last drawing, for tests and the mouse handling.
    wxRect GetTrackRect() const { return track; }
    wxRect GetStartKnobRect() const { return startKnob; }
    wxRect GetEndKnobRect() const { return endKnob; }
    bool IsDragging() const { return dragStart || dragEnd; }
    const wxString& GetStartText() const { return startText; }
    const wxString& GetEndText() const { return endText; }

    void Draw(wxDC* dc) override;

protected:
    void OnReleasedOutside() override { EndDrag(); }

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void LayoutParts(wxDC* dc);
    void EndDrag();
    void Notify(int knob, float time);

    wxWindow* receiver;
    float startTime = 0.0f;
    float endTime = 0.0f;
    float totalTime = 0.0f;
    wxString startText = "00:00:00";
    wxString endText = "00:00:00";
    wxRect track;
    wxRect startKnob;
    wxRect endKnob;
    bool dragStart = false;
    bool dragEnd = false;
    Lumivex::Control::CCachedIcon startIcon{"IDB_BOULESLIDER"};
    Lumivex::Control::CCachedIcon endIcon{"IDB_BOULESLIDER"};
};
