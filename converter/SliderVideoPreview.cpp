/*
 * Draws a time track with a knob and two arrows that step by one second, and turns mouse input
 * into seconds for its owner. Each Draw lays the parts out anew and the mouse handlers test
 * against those rectangles, so hits match what was last painted. Track clicks and arrow steps
 * report ZoomPos with "Click"; a drag reports "Move" on the way and MoveSlider once at its end.
 * Release ends both kinds of press and may run more than once.
 */
#include "converter/SliderVideoPreview.h"

#include <algorithm>

#include <wx/activityindicator.h>

#include "libUtility/utility.h"
#include "theme/Theme.h"

namespace Lumivex::Control
{
namespace
{
constexpr int kMargin = 10;
constexpr int kRepeatMs = 100;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The id of the repeat timer, made once for the process.
int RepeatTimerId()
{
    static const int id = wxWindow::NewControlId();
    return id;
}

}

CSliderVideoPreview::CSliderVideoPreview(wxWindow* parent, wxWindowID id,
                                         Lumivex::Window::CSliderInterface* sliderOwner,
                                         const CThemeSlider& sliderTheme)
    : CTimeSlider("CSliderVideoPreview", parent, id), owner(sliderOwner),
      activeColour(sliderTheme.colorActifReplacement), inactiveColour(sliderTheme.colorInactifReplacement),
      repeatTimer(this, RepeatTimerId())
{
    activity = new wxActivityIndicator(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "activityindicator");
    const int side = CTheme::ScaleValue(sliderTheme.height);
    activity->SetSize(side, side);
    activity->SetBackgroundColour(sliderTheme.colorBack);
    activity->Hide();
    Bind(wxEVT_MOTION, &CSliderVideoPreview::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CSliderVideoPreview::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CSliderVideoPreview::OnLButtonUp, this);
    Bind(wxEVT_ENTER_WINDOW, &CSliderVideoPreview::OnMouseEnter, this);
    // The base class binds a timer event of its own too; the separate ids keep the two timers
    // apart.
    Bind(wxEVT_TIMER, &CSliderVideoPreview::OnRepeat, this, RepeatTimerId());
}

CSliderVideoPreview::~CSliderVideoPreview()
{
    repeatTimer.Stop();
}

void CSliderVideoPreview::SetTotalSecondTime(int64_t milliseconds)
{
    // Integer division drops the part of a second: 12999 ms gives 12.
    total = static_cast<float>(milliseconds / 1000);
    totalText = FormatDuration(static_cast<int>(milliseconds / 1000));
    needToRefresh = true;
}

void CSliderVideoPreview::StartActivity()
{
    activity->Show();
    activity->Start();
}

void CSliderVideoPreview::StopActivity()
{
    activity->Stop();
    activity->Hide();
}

void CSliderVideoPreview::SetPositionTime(float seconds)
{
    position = seconds;
    positionText = FormatDuration(static_cast<int>(position));
}

// Works from the measured texts, so the track's start moves with the width of the position text.
// It must run before the drawing reads track, knob or the arrows.
void CSliderVideoPreview::LayoutParts(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    const int m = CTheme::ScaleValue(kMargin);
    const int gap = CTheme::ScaleValue(theme.toolButtonWidth);
    const int reserve = CTheme::ScaleValue(theme.playButtonWidth);
    const int arrowWidth = CTheme::ScaleValue(theme.toolIconWidth);
    const int arrowHeight = CTheme::ScaleValue(theme.toolIconHeight);
    const int spacing = CTheme::ScaleValue(theme.pauseButtonWidth);
    const wxSize positionSize = GetSizeTexte(dc, positionText, theme.themeFont);
    const wxSize totalSize = GetSizeTexte(dc, totalText, theme.themeFont);
    track.x = m + gap + positionSize.x + m;
    track.width = width - arrowWidth - reserve - spacing - 2 * m - totalSize.x - track.x;
    track.height = CTheme::ScaleValue(theme.rectangleHeight);
    track.y = (height - track.height) / 2;
    const int knobSide = CTheme::ScaleValue(theme.buttonWidth);
    const int q = PixelOfTime(position, track.width, total);
    // The knob is centred on the time: with track.x 100, q 50 and a side of 20 it starts at 140.
    // At either end of the track half of it reaches past the edge.
    knob = wxRect(track.x + q - knobSide / 2, (height - knobSide) / 2, knobSide, knobSide);
    const int x0 = track.x + track.width + totalSize.x + m;
    backward = wxRect(x0, (height - arrowHeight) / 2, arrowWidth, arrowHeight);
    forward = wxRect(x0 + spacing + 5, (height - arrowHeight) / 2, arrowWidth, arrowHeight);
}

wxImage CSliderVideoPreview::Arrow(const wxImage& picture, bool hover) const
{
    if (!picture.IsOk())
        return picture;
    // Recoloured on a copy, because the cached icon must keep its colours for the other hover
    // state.
    wxImage copy = picture.Copy();
    if (!hover)
        copy = copy.ConvertToGreyscale();
    const wxColour& by = hover ? activeColour : inactiveColour;
    copy.Replace(replaced.Red(), replaced.Green(), replaced.Blue(), by.Red(), by.Green(), by.Blue());
    return copy;
}

void CSliderVideoPreview::Draw(wxDC* dc)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    FillRect(dc, wxRect(0, 0, width, height), theme.colorBack);
    LayoutParts(dc);
    const int m = CTheme::ScaleValue(kMargin);
    const wxSize positionSize = GetSizeTexte(dc, positionText, theme.themeFont);
    const wxSize totalSize = GetSizeTexte(dc, totalText, theme.themeFont);
    DrawTexte(dc, positionText, m + CTheme::ScaleValue(theme.toolButtonWidth), (height - positionSize.y) / 2,
              theme.themeFont);
    const int totalX = width - m / 2 - backward.width - CTheme::ScaleValue(theme.playButtonWidth) -
                       CTheme::ScaleValue(theme.pauseButtonWidth) - m - totalSize.x;
    DrawTexte(dc, totalText, totalX, (height - totalSize.y) / 2, theme.themeFont);
    if (track.width > 0)
    {
        const int q = PixelOfTime(position, track.width, total);
        // With no total, q is 0 and the whole track takes the colour of the time still to come.
        if (total > 0.0f)
            FillRect(dc, wxRect(track.x, track.y, q, track.height), theme.rectanglePast);
        FillRect(dc, wxRect(track.x + q, track.y, track.width - q, track.height), theme.rectangleNext);
    }
    const wxImage& knobPicture = knobIcon.Get(knob.width, knob.height);
    if (knobPicture.IsOk())
        dc->DrawBitmap(wxBitmap(knobPicture), knob.x, knob.y, true);
    const wxImage back = Arrow(backwardIcon.Get(backward.width, backward.height), hoverBackward);
    if (back.IsOk())
        dc->DrawBitmap(wxBitmap(back), backward.x, backward.y, true);
    const wxImage next = Arrow(forwardIcon.Get(forward.width, forward.height), hoverForward);
    if (next.IsOk())
        dc->DrawBitmap(wxBitmap(next), forward.x, forward.y, true);
}

void CSliderVideoPreview::Step()
{
    // Clamped to the ends: with a total of 60, a step from 59.5 lands on 60, and one back from 0.4
    // lands on 0.
    if (stepForward)
        SetPositionTime(std::min(position + 1.0f, total));
    else
        SetPositionTime(std::max(position - 1.0f, 0.0f));
    if (owner != nullptr)
        owner->ZoomPos(static_cast<int>(position), "Click");
}

void CSliderVideoPreview::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    // Both ends count, so a click on the last pixel column gives exactly the total time.
    if (track.width > 0 && InRange(x, track.x, track.x + track.width))
    {
        // Pressing the knob moves nothing yet; it only starts the drag. The watch covers a button
        // let go outside the window.
        if (knob.Contains(x, y))
        {
            dragging = true;
            if (!HasCapture())
                CaptureMouse();
            SetCursor(handCursor);
            WatchRelease();
        }
        else if (x > knob.GetRight() || x < knob.x)
        {
            // A press straight above or below the knob meets neither condition and leaves the time
            // as it is.
            SetPositionTime(TimeAtPixel(x, track.x, track.width, total));
            if (owner != nullptr)
                owner->ZoomPos(static_cast<int>(position), "Click");
        }
    }
    else
    {
        SetCursor(wxNullCursor);
        bool stepped = false;
        // Only x is tested, so the arrows react over the full height of the window.
        if (InRange(x, forward.x, forward.GetRight()))
        {
            stepForward = true;
            stepped = true;
        }
        else if (InRange(x, backward.x, backward.GetRight()))
        {
            stepForward = false;
            stepped = true;
        }
        if (stepped)
        {
            SetCursor(handCursor);
            // The first step comes at once; the timer brings further ones until the button is
            // released.
            Step();
            repeatTimer.StartOnce(kRepeatMs);
            WatchRelease();
        }
    }
    needToRefresh = true;
}

void CSliderVideoPreview::OnRepeat(wxTimerEvent&)
{
    Step();
    needToRefresh = true;
    // A one-shot restarted after the step: ZoomPos may wait for the owner's running preview, and
    // the next interval begins only after that.
    repeatTimer.StartOnce(kRepeatMs);
}

void CSliderVideoPreview::Release()
{
    repeatTimer.Stop();
    StopWatching();
    // An arrow press ends here, as each of its steps has already been reported. Only a drag still
    // owes the owner its final position.
    if (!dragging)
        return;
    dragging = false;
    ReleaseCapture();
    SetCursor(wxNullCursor);
    if (owner != nullptr)
        owner->MoveSlider(static_cast<int64_t>(position));
    needToRefresh = true;
}

void CSliderVideoPreview::OnLButtonUp(wxMouseEvent&)
{
    Release();
}

void CSliderVideoPreview::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    // The button went up without a button-up event arriving here, so the first move without it
    // ends the drag.
    if (dragging && !event.LeftIsDown())
    {
        Release();
        return;
    }
    if (dragging)
    {
        // Past the ends of the track the time stays at the last one set; y does not matter.
        if (track.width > 0 && InRange(x, track.x, track.x + track.width))
        {
            SetPositionTime(TimeAtPixel(x, track.x, track.width, total));
            if (owner != nullptr)
                owner->ZoomPos(static_cast<int>(position), "Move");
        }
    }
    else
    {
        // Forward is tested first and excludes backward, so at most one arrow is lit.
        hoverForward = InRange(x, forward.x, forward.GetRight());
        hoverBackward = !hoverForward && InRange(x, backward.x, backward.GetRight());
    }
    needToRefresh = true;
}

void CSliderVideoPreview::OnMouseEnter(wxMouseEvent& event)
{
    // Coming back after a release outside: the drag is over.
    if (dragging && !event.LeftIsDown())
        Release();
    // Passed on so that the base class's handler also runs and sets hovered.
    event.Skip();
}
}
