#pragma once
// The one-knob slider under the preview pane: the time of the previewed
// frame, with arrows that step a second (repeating while held) and an
// activity indicator while a preview is computed. Every choice goes to the
// owner's CSliderInterface.
#include <cstdint>

#include <wx/timer.h>

#include "converter/SliderKnob.h"
#include "libWindow/SliderInterface.h"

class wxActivityIndicator;

namespace Lumivex::Control
{
class CSliderVideoPreview : public CTimeSlider
{
public:
    CSliderVideoPreview(wxWindow* parent, wxWindowID id, Lumivex::Window::CSliderInterface* owner,
                        const CThemeSlider& theme);
    ~CSliderVideoPreview() override;

    // Milliseconds; the fraction of a second is dropped.
    void SetTotalSecondTime(int64_t milliseconds);
    void StartActivity();
    void StopActivity();

    float GetPosition() const { return position; }
    float GetTotal() const { return total; }
    const wxString& GetPositionText() const { return positionText; }
    wxRect GetTrackRect() const { return track; }
    wxRect GetKnobRect() const { return knob; }
    wxRect GetBackwardRect() const { return backward; }
    wxRect GetForwardRect() const { return forward; }
    bool IsDragging() const { return dragging; }
    bool IsRepeating() const { return repeatTimer.IsRunning(); }
    wxActivityIndicator* GetActivityIndicator() const { return activity; }

    void Draw(wxDC* dc) override;

protected:
    void OnReleasedOutside() override { Release(); }

private:
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnRepeat(wxTimerEvent& event);
    void LayoutParts(wxDC* dc);
    void Step();
    void SetPositionTime(float seconds);
    // The end of a press: stops the repeat and ends a drag (with its report).
    void Release();
    wxImage Arrow(const wxImage& picture, bool hover) const;

    Lumivex::Window::CSliderInterface* owner;
    float position = 0.0f;
    float total = 0.0f;
    wxString positionText = "00:00:00";
    wxString totalText = "00:00:00";
    wxRect track;
    wxRect knob;
    wxRect backward;
    wxRect forward;
    bool dragging = false;
    bool stepForward = true;
    bool hoverBackward = false;
    bool hoverForward = false;
    wxColour replaced = *wxBLACK;
    wxColour activeColour;
    wxColour inactiveColour;
    CCachedIcon knobIcon{"IDB_BOULESLIDER"};
    CCachedIcon backwardIcon{"IDB_ARROWLPNG"};
    CCachedIcon forwardIcon{"IDB_ARROWRPNG"};
    wxTimer repeatTimer;
    wxActivityIndicator* activity = nullptr;
};
}
