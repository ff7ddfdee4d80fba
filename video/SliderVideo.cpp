/*
 * Paints the bar into an off-screen bitmap and turns mouse input into calls on the owner. Draw
 * computes the track, knob and button rectangles from the window size and the width of the two
 * time texts, and the mouse handlers test against those stored values, so nothing can be hit
 * before the first paint. The position is kept in seconds: playback sets it through
 * SetPastSecondTime, the mouse through MovePositionTo and OnLButtonUp. While a drag lasts, the
 * mouse has priority over playback.
 */
#include "video/SliderVideo.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "libUtility/utility.h"
#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

namespace Lumivex::Video
{
namespace
{
int Scale(int value)
{
    return CTheme::ScaleValue(value);
}

bool Inside(const wxRect& rect, int x, int y)
{
    // Both edges count as inside: a rectangle at 10 with width 20 accepts 10 up to and including
    // 30.
    return x >= rect.x && x <= rect.x + rect.width && y >= rect.y && y <= rect.y + rect.height;
}

bool InsideX(const wxRect& rect, int x)
{
    // The height is not tested, so a button reacts over the full height of the bar. The width test
    // keeps a rectangle that no paint has filled yet from matching at x = 0.
    return rect.width > 0 && x >= rect.x && x <= rect.x + rect.width;
}
}

CSliderVideo::CSliderVideo(wxWindow* parent, wxWindowID id, Lumivex::Window::CSliderInterface* owner,
                           const CThemeSlider& themeSlider)
    : CWindowMain("CSliderVideo", parent, id), owner(owner), active(themeSlider.colorActifReplacement),
      inactive(themeSlider.colorInactifReplacement), handCursor(Lumivex::Window::CreateHandCursor())
{
    // Tells wxWidgets not to erase the background before a paint; Draw covers the whole window
    // itself, and an erase in between would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSliderVideo::OnPaint, this);
    Bind(wxEVT_MOTION, &CSliderVideo::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CSliderVideo::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CSliderVideo::OnLButtonUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSliderVideo::OnMouseCaptureLost, this);
    Bind(wxEVT_ENTER_WINDOW, &CSliderVideo::OnEnterWindow, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSliderVideo::OnLeaveWindow, this);
}

CSliderVideo::~CSliderVideo()
{
    // A window must not be destroyed while it still holds the mouse capture, which can happen when
    // it closes in the middle of a drag.
    if (HasCapture())
        ReleaseMouse();
}

int CSliderVideo::GetWidth()
{
    return Scale(theme.width);
}

int CSliderVideo::GetHeight()
{
    return Scale(theme.height);
}

void CSliderVideo::SetPlay()
{
    playing = true;
    Refresh();
}

void CSliderVideo::SetPause()
{
    playing = false;
    Refresh();
}

void CSliderVideo::SetTotalSecondTime(const int64_t& milliseconds)
{
    // The division is between integers, so parts of a second are dropped: 61999 ms gives 61 s. The
    // position is then cut to the new duration.
    duration = static_cast<float>(milliseconds / 1000);
    timeTotal = FormatDuration(static_cast<int>(duration));
    position = std::clamp(position, 0.0f, std::max(duration, 0.0f));
}

void CSliderVideo::SetPastSecondTime(const int64_t& milliseconds)
{
    // Playback goes on reporting its time during a drag; taking it would pull the knob away from
    // the pointer.
    if (dragging)
        return;
    float seconds = static_cast<float>(milliseconds / 1000);
    // With no duration known yet there is no upper limit to apply, and just negative times are
    // raised to 0.
    if (duration > 0.0f)
        seconds = std::clamp(seconds, 0.0f, duration);
    else if (seconds < 0.0f)
        seconds = 0.0f;
    // Positions are whole seconds here, so repeated reports within the same second skip the
    // formatting.
    if (seconds != position)
    {
        position = seconds;
        timePast = FormatDuration(static_cast<int>(position));
    }
}

void CSliderVideo::UpdatePositionEvent()
{
    const int64_t seconds = static_cast<int64_t>(position);
    owner->MoveSlider(seconds);
}

int CSliderVideo::PlayedWidth() const
{
    if (duration <= 0.0f || trackWidth <= 0)
        return 0;
    // Example: position 30 of 120 seconds on a track 400 pixels wide gives 0.25, so 100 pixels.
    const float fraction = std::clamp(position / duration, 0.0f, 1.0f);
    return static_cast<int>(trackWidth * fraction);
}

float CSliderVideo::PositionAt(int x) const
{
    if (trackWidth <= 0)
        return 0.0f;
    // The inverse of PlayedWidth: with the track at 100, 400 wide and 120 seconds long, x = 200
    // gives 0.25, so 30 seconds. An x beyond either end is cut to 0 or to the duration.
    const float fraction = static_cast<float>(x - trackLeft) / trackWidth;
    return std::clamp(fraction * duration, 0.0f, std::max(duration, 0.0f));
}

void CSliderVideo::MovePositionTo(const int& x, const bool& report)
{
    if (trackWidth <= 0)
        return;
    position = PositionAt(x);
    timePast = FormatDuration(static_cast<int>(position));
    if (report)
        owner->MoveSlider(static_cast<int64_t>(position));
}

void CSliderVideo::PlaceKnobAt(const int& x)
{
    const int knobWidth = Scale(theme.buttonWidth);
    const int knobHeight = Scale(theme.buttonHeight);
    knobCentre = x;
    knobRect = wxRect(knobCentre - knobWidth / 2, (GetWindowHeight() - knobHeight) / 2, knobWidth, knobHeight);
}

void CSliderVideo::PlaceKnobAtPosition()
{
    PlaceKnobAt(trackLeft + PlayedWidth());
}

void CSliderVideo::DrawTimePast(wxDC* dc, const wxString& text)
{
    const wxSize size = GetSizeTexte(dc, text, theme.themeFont);
    const int m = Scale(theme.buttonSpacing);
    const int a = Scale(theme.playButtonWidth);
    DrawTexte(dc, text, m + a, (GetWindowHeight() - size.y) / 2, theme.themeFont);
}

void CSliderVideo::DrawTimeTotal(wxDC* dc, const wxString& text)
{
    const wxSize size = GetSizeTexte(dc, text, theme.themeFont);
    const int m = Scale(theme.buttonSpacing);
    const int b = Scale(theme.toolButtonWidth);
    // Must agree with the layout in Draw. With a width of 800, m = 10, b = 30 and a text 60 wide,
    // the text runs from 565 to 625, between the track's end at 560 and the first button at 630.
    const int x = GetWindowWidth() - m / 2 - 4 * (m + b) - m - size.x;
    DrawTexte(dc, text, x, (GetWindowHeight() - size.y) / 2, theme.themeFont);
}

void CSliderVideo::DrawTrack(wxDC* dc)
{
    const int played = PlayedWidth();
    // Without a duration PlayedWidth is 0, and the whole track is filled as still to play.
    if (duration > 0.0f)
        FillRect(dc, wxRect(trackLeft, trackTop, played, trackHeight), theme.rectanglePast);
    FillRect(dc, wxRect(trackLeft + played, trackTop, trackWidth - played, trackHeight), theme.rectangleNext);
}

void CSliderVideo::DrawButton(wxDC* dc, const int& x, wxRect& rect, wxImage& picture, const bool& isActive,
                              const wxString& key)
{
    const int w = Scale(theme.toolIconWidth);
    const int h = Scale(theme.toolIconHeight);
    // The picture is cached in the member passed in and loaded again when the scaled size changes.
    if (!picture.IsOk() || picture.GetWidth() != w || picture.GetHeight() != h)
        picture = CResourceLibrary::LoadSvgIcon(key, w, h);
    if (!picture.IsOk())
    {
        // The rectangle is set even without a picture, so the button still takes clicks.
        rect = wxRect(x, (GetWindowHeight() - h) / 2, w, h);
        return;
    }
    // Recolouring works on a copy, because the cached picture must keep its original colour for
    // the next Replace to find.
    wxImage copy = picture.Copy();
    if (isActive)
        copy.Replace(replaced.Red(), replaced.Green(), replaced.Blue(), active.Red(), active.Green(), active.Blue());
    else
    {
        // Black stays black in greyscale, so the Replace after it still matches the same pixels.
        copy = copy.ConvertToGreyscale();
        copy.Replace(replaced.Red(), replaced.Green(), replaced.Blue(), inactive.Red(), inactive.Green(),
                     inactive.Blue());
    }
    const int y = (GetWindowHeight() - copy.GetHeight()) / 2;
    dc->DrawBitmap(wxBitmap(copy), x, y, true);
    rect = wxRect(x, y, copy.GetWidth(), copy.GetHeight());
}

void CSliderVideo::DrawPlayPause(wxDC* dc)
{
    const int m = Scale(theme.buttonSpacing);
    if (playing)
        DrawButton(dc, m / 2, playRect, pausePicture, hoverPause, "IDB_PAUSE_VIDEO");
    else
        DrawButton(dc, m / 2, playRect, playPicture, hoverPlay, "IDB_PLAY_VIDEO");
}

void CSliderVideo::Draw(wxDC* target)
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width <= 0 || height <= 0)
        return;
    wxBitmap buffer(width, height);
    wxMemoryDC dc(buffer);
    FillRect(&dc, wxRect(0, 0, width, height), theme.colorBack);

    const int m = Scale(theme.buttonSpacing);
    const int a = Scale(theme.playButtonWidth);
    const int b = Scale(theme.toolButtonWidth);
    const wxSize past = GetSizeTexte(&dc, timePast, theme.themeFont);
    const wxSize total = GetSizeTexte(&dc, timeTotal, theme.themeFont);
    DrawTimePast(&dc, timePast);
    DrawTimeTotal(&dc, timeTotal);

    // The order matters from here: the track needs the measured texts, and the knob needs the
    // track's left edge and width.
    trackLeft = m + a + past.x + m;
    trackWidth = width - 4 * (m + b) - 2 * m - total.x - trackLeft;
    trackHeight = Scale(theme.rectangleHeight);
    trackTop = (height - trackHeight) / 2;
    DrawTrack(&dc);
    PlaceKnobAtPosition();
    DrawPlayPause(&dc);

    const int knobWidth = Scale(theme.buttonWidth);
    const int knobHeight = Scale(theme.buttonHeight);
    if (!knobPicture.IsOk() || knobPicture.GetWidth() != knobWidth || knobPicture.GetHeight() != knobHeight)
        knobPicture = CResourceLibrary::LoadSvgIcon("IDB_BOULESLIDER", knobWidth, knobHeight);
    if (knobPicture.IsOk())
        dc.DrawBitmap(wxBitmap(knobPicture), knobRect.x, knobRect.y, true);

    int x = trackLeft + trackWidth + total.x + m;
    DrawButton(&dc, x, repeatRect, repeatPicture, repeatActive, "IDB_REFRESH");
    x += b + m;
    DrawButton(&dc, x, volumeRect, volumePicture, hoverVolume, "IDB_VOLUME_UP_VIDEO");
    x += b + m;
    DrawButton(&dc, x, zoomRect, zoomPicture, hoverZoom, "IDB_ZOOMPLUS");
    x += b + m;
    DrawButton(&dc, x, screenFormatRect, screenPicture, hoverScreen, "IDB_SCREENPNG");

    // The bitmap must be released from the memory DC before another DC draws it.
    dc.SelectObject(wxNullBitmap);
    target->DrawBitmap(buffer, 0, 0, false);
}

void CSliderVideo::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (GetWindowWidth() <= 0 || GetWindowHeight() <= 0)
        return;
    Draw(&dc);
}

void CSliderVideo::OnLButtonDown(wxMouseEvent& event)
{
    const int x = event.GetX();
    const int y = event.GetY();
    // The track's columns count at any height. A press on the knob starts a drag, one to its left
    // or right jumps there at once, and one just above or below the knob does nothing.
    if (trackWidth > 0 && x >= trackLeft && x <= trackLeft + trackWidth)
    {
        if (Inside(knobRect, x, y))
        {
            dragging = true;
            if (!HasCapture())
                CaptureMouse();
            SetCursor(handCursor);
        }
        else if (x < knobRect.x || x > knobRect.x + knobRect.width)
            MovePositionTo(x, true);
    }
    else
    {
        bool hit = true;
        // The click is reported but playing is not changed here; SetPlay and SetPause do that.
        if (InsideX(playRect, x))
            owner->ClickButton(playing ? kPause : kPlay);
        else if (InsideX(volumeRect, x))
            owner->ClickButton(kVolume);
        else if (InsideX(repeatRect, x))
        {
            owner->ClickButton(kRepeat);
            repeatActive = !repeatActive;
        }
        else if (InsideX(zoomRect, x))
            owner->ClickButton(kZoom);
        else if (InsideX(screenFormatRect, x))
            owner->ClickButton(kScreenFormat);
        else
            hit = false;
        SetCursor(hit ? handCursor : wxCursor(wxCURSOR_ARROW));
    }
    Refresh();
}

void CSliderVideo::OnMouseMove(wxMouseEvent& event)
{
    const int x = event.GetX();
    if (dragging)
    {
        // The release went elsewhere: the drag ends where it stands.
        if (!event.LeftIsDown())
        {
            EndDrag();
            return;
        }
        // Beyond the ends the position stays at the last one reported; the release then settles
        // it.
        if (x >= trackLeft && x <= trackLeft + trackWidth)
        {
            MovePositionTo(x, true);
            Refresh();
        }
        return;
    }
    hoverPlay = hoverPause = hoverScreen = hoverZoom = hoverVolume = false;
    if (InsideX(playRect, x))
        (playing ? hoverPause : hoverPlay) = true;
    else if (InsideX(volumeRect, x))
        hoverVolume = true;
    else if (InsideX(zoomRect, x))
        hoverZoom = true;
    else if (InsideX(screenFormatRect, x))
        hoverScreen = true;
    Refresh();
}

void CSliderVideo::EndDrag()
{
    if (!dragging)
        return;
    // Cleared before the capture is released, so that a nested call to EndDrag returns at once and
    // the position is reported once.
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxCursor(wxCURSOR_ARROW));
    owner->MoveSlider(static_cast<int64_t>(position));
    Refresh();
}

void CSliderVideo::OnLButtonUp(wxMouseEvent& event)
{
    if (!dragging)
        return;
    // A release beyond the track's ends puts the knob at that end.
    const int x = std::clamp(event.GetX(), trackLeft, trackLeft + std::max(trackWidth, 0));
    if (trackWidth > 0)
        position = PositionAt(x);
    timePast = FormatDuration(static_cast<int>(position));
    EndDrag();
}

void CSliderVideo::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // wxWidgets requires a window that captures the mouse to handle this event; here it ends the
    // drag as a release would.
    EndDrag();
}

void CSliderVideo::OnEnterWindow(wxMouseEvent&)
{
    mouseInside = true;
}

void CSliderVideo::OnLeaveWindow(wxMouseEvent&)
{
    mouseInside = false;
    // A drag keeps the pointer until its release, wherever that happens.
    if (!dragging && HasCapture())
        ReleaseMouse();
}
}
