/*
 * Turns two times in seconds into two knobs on a track, and mouse drags back into times. Draw
 * calls LayoutParts, which stores the track and knob rectangles; the mouse handlers test against
 * these, so no knob can be grabbed before the first drawing. A press sets a drag flag, moves then
 * change the time and queue an event to the receiver, and EndDrag closes the drag however the
 * release was noticed. Times set from code send no event.
 */
#include "converter/SliderVideoSelection.h"

#include "libUtility/utility.h"
#include "theme/Theme.h"

using Lumivex::Control::PixelOfTime;
using Lumivex::Control::TimeAtPixel;

namespace
{
constexpr int kMargin = 10;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}
}

CSliderVideoSelection::CSliderVideoSelection(wxWindow* parent, wxWindowID id, wxWindow* eventReceiver)
    : CTimeSlider("CSliderVideoSelection", parent, id), receiver(eventReceiver)
{
    theme.themeFont.colorFont = *wxBLACK;
    Bind(wxEVT_MOTION, &CSliderVideoSelection::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CSliderVideoSelection::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CSliderVideoSelection::OnLButtonUp, this);
}

void CSliderVideoSelection::SetStartPosition(int seconds)
{
    // The test is on the times held before this call, not on the new value. Both begin at 0, so
    // the setters do nothing until SetTotalTime has put the end above the start.
    if (!(startTime < endTime))
        return;
    startTime = static_cast<float>(seconds);
    startText = FormatDuration(seconds);
    needToRefresh = true;
}

void CSliderVideoSelection::SetEndPosition(int seconds)
{
    if (!(startTime < endTime))
        return;
    endTime = static_cast<float>(seconds);
    endText = FormatDuration(seconds);
    needToRefresh = true;
}

void CSliderVideoSelection::SetTotalTime(int64_t seconds)
{
    // The end knob moves to the total as well, so an end chosen with SetEndPosition must be set
    // after this call or it is lost.
    totalTime = static_cast<float>(seconds);
    endTime = totalTime;
    endText = FormatDuration(static_cast<int>(seconds));
    needToRefresh = true;
}

void CSliderVideoSelection::LayoutParts(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    const wxSize startSize = GetSizeTexte(dc, startText, theme.themeFont);
    const wxSize endSize = GetSizeTexte(dc, endText, theme.themeFont);
    const int margin = CTheme::ScaleValue(kMargin);
    // The track gets what the labels and margins leave: width 400, labels of 50 and a scaled
    // margin of 10 give x = 60 and width 400 - 20 - 100 = 280. A narrow window can make the width
    // zero or negative, which Draw and OnMouseMove test for.
    track.x = startSize.x + margin;
    track.width = width - 2 * margin - endSize.x - startSize.x;
    track.height = CTheme::ScaleValue(theme.rectangleHeight);
    track.y = (height - track.height) / 2;
    const int knobWidth = CTheme::ScaleValue(theme.buttonWidth);
    const int knobHeight = CTheme::ScaleValue(theme.buttonHeight);
    const int s = PixelOfTime(startTime, track.width, totalTime);
    const int e = PixelOfTime(endTime, track.width, totalTime);
    startKnob = wxRect(track.x + s - knobWidth / 2, (height - knobHeight) / 2, knobWidth, knobHeight);
    endKnob = wxRect(track.x + e - knobWidth / 2, (height - knobHeight) / 2, knobWidth, knobHeight);
}

void CSliderVideoSelection::Draw(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    FillRect(dc, wxRect(0, 0, width, height), GetBackgroundColour());
    LayoutParts(dc);
    const wxSize startSize = GetSizeTexte(dc, startText, theme.themeFont);
    const wxSize endSize = GetSizeTexte(dc, endText, theme.themeFont);
    DrawTexte(dc, startText, 1, (height - startSize.y) / 2, theme.themeFont);
    DrawTexte(dc, endText, width - endSize.x - 1, (height - endSize.y) / 2, theme.themeFont);
    if (track.width > 0)
    {
        if (totalTime > 0.0f)
        {
            const int s = PixelOfTime(startTime, track.width, totalTime);
            const int e = PixelOfTime(endTime, track.width, totalTime);
            FillRect(dc, wxRect(track.x, track.y, s, track.height), theme.rectangleNext);
            FillRect(dc, wxRect(track.x + s, track.y, e - s, track.height), theme.rectanglePast);
            FillRect(dc, wxRect(track.x + e, track.y, track.width - e, track.height), theme.rectangleNext);
        }
        else
        {
            FillRect(dc, track, theme.rectangleNext);
        }
    }
    const wxImage& startPicture = startIcon.Get(startKnob.width, startKnob.height);
    if (startPicture.IsOk())
        dc->DrawBitmap(wxBitmap(startPicture), startKnob.x, startKnob.y, true);
    const wxImage& endPicture = endIcon.Get(endKnob.width, endKnob.height);
    if (endPicture.IsOk())
        dc->DrawBitmap(wxBitmap(endPicture), endKnob.x, endKnob.y, true);
}

void CSliderVideoSelection::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    // The half of a knob that hangs past the track takes no press. Where the knobs overlap both
    // flags are set, and OnMouseMove picks the knob by where the pointer goes.
    if (InRange(x, track.x, track.x + track.width))
    {
        if (startKnob.Contains(x, y))
            dragStart = true;
        if (endKnob.Contains(x, y))
            dragEnd = true;
        if (IsDragging())
        {
            if (!HasCapture())
                CaptureMouse();
            SetCursor(handCursor);
            WatchRelease();
        }
    }
    needToRefresh = true;
}

void CSliderVideoSelection::Notify(int knob, float time)
{
    if (receiver == nullptr)
        return;
    // wxQueueEvent takes ownership, so the event has to come from new and is not deleted here.
    auto* event = new wxCommandEvent(wxEVENT_SELECTIONMOVED);
    event->SetInt(knob);
    event->SetExtraLong(static_cast<long>(time));
    wxQueueEvent(receiver, event);
}

void CSliderVideoSelection::OnMouseMove(wxMouseEvent& event)
{
    // A drag whose button went up outside the window ends here.
    if (IsDragging() && !event.LeftIsDown())
    {
        EndDrag();
        return;
    }
    const int x = event.GetX();
    const bool onTrack = track.width > 0 && InRange(x, track.x, track.x + track.width);
    // Both limits keep the knobs from crossing, by the rectangles of the last drawing. With knobs
    // 16 wide centred at 100 and 200 (left edges 92 and 192), the start follows the pointer only
    // below 192 and the end only above 108.
    if (dragStart && onTrack && x < endKnob.x)
    {
        startTime = TimeAtPixel(x, track.x, track.width, totalTime);
        startText = FormatDuration(static_cast<int>(startTime));
        Notify(1, startTime);
    }
    else if (dragEnd && onTrack && startKnob.x < x - endKnob.width)
    {
        endTime = TimeAtPixel(x, track.x, track.width, totalTime);
        endText = FormatDuration(static_cast<int>(endTime));
        Notify(2, endTime);
    }
    needToRefresh = true;
}

void CSliderVideoSelection::EndDrag()
{
    // A button up that ended no drag comes here too, so the steps below must also work with
    // nothing to stop.
    dragStart = false;
    dragEnd = false;
    StopWatching();
    ReleaseCapture();
    SetCursor(wxNullCursor);
    needToRefresh = true;
}

void CSliderVideoSelection::OnLButtonUp(wxMouseEvent&)
{
    EndDrag();
}
