/*
 * Gives the time sliders their shared drawing, hover state and pixel arithmetic, and ends a press
 * whose button-up never reaches the window. WatchRelease starts a timer that polls the real button
 * state every 50 ms; once the button is up, OnReleasedOutside tells the derived slider. A derived
 * slider calls StopWatching when it sees the release itself.
 */
#include "converter/SliderKnob.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include "resources/ResourceLibrary.h"
#include "theme/Theme.h"

namespace Lumivex::Control
{
namespace
{
constexpr int kReleaseCheckMs = 50;

int ReleaseCheckId()
{
    static const int id = wxWindow::NewControlId();
    return id;
}
}

// A failed load leaves the picture invalid, so callers check IsOk() and the next call tries again.
const wxImage& CCachedIcon::Get(int width, int height)
{
    if (!picture.IsOk() || picture.GetWidth() != width || picture.GetHeight() != height)
        picture = CResourceLibrary::LoadSvgIcon(resourceKey, width, height);
    return picture;
}

float TimeAtPixel(int x, int trackLeft, int trackWidth, float total)
{
    if (trackWidth <= 0)
        return 0.0f;
    // With a track of 400 pixels starting at 50 and a total of 60 s, x = 150 gives 100 / 400 * 60
    // = 15 s. The result is not clamped, so callers check x first.
    return static_cast<float>(x - trackLeft) / static_cast<float>(trackWidth) * total;
}

int PixelOfTime(float time, int trackWidth, float total)
{
    if (total <= 0.0f)
        return 0;
    return static_cast<int>(static_cast<float>(trackWidth) * time / total);
}

bool IsLeftButtonDown()
{
    return wxGetMouseState().LeftIsDown();
}

CTimeSlider::CTimeSlider(const wxString& name, wxWindow* parent, wxWindowID id)
    : CWindowMain(name, parent, id), releaseCheck(this, ReleaseCheckId())
{
    handCursor = Lumivex::Window::CreateHandCursor();
    Bind(wxEVT_PAINT, &CTimeSlider::OnPaint, this);
    Bind(wxEVT_TIMER, &CTimeSlider::OnReleaseCheck, this, ReleaseCheckId());
    Bind(wxEVT_ENTER_WINDOW, &CTimeSlider::OnMouseEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CTimeSlider::OnMouseLeave, this);
    // Capture losses need no action: the release watch ends the press.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

CTimeSlider::~CTimeSlider()
{
    releaseCheck.Stop();
    // A window must not be destroyed while it holds the mouse capture.
    ReleaseCapture();
}

int CTimeSlider::GetPreferredWidth()
{
    return CTheme::ScaleValue(theme.width);
}

int CTimeSlider::GetPreferredHeight()
{
    return CTheme::ScaleValue(theme.height);
}

void CTimeSlider::WatchRelease()
{
    releaseCheck.Start(kReleaseCheckMs);
}

void CTimeSlider::StopWatching()
{
    releaseCheck.Stop();
}

void CTimeSlider::ReleaseCapture()
{
    if (HasCapture())
        ReleaseMouse();
}

void CTimeSlider::OnReleaseCheck(wxTimerEvent&)
{
    if (!IsLeftButtonDown())
    {
        releaseCheck.Stop();
        OnReleasedOutside();
    }
}

void CTimeSlider::OnPaint(wxPaintEvent&)
{
    // Made before the size check, since a paint handler must create a wxPaintDC even when it draws
    // nothing.
    wxPaintDC paint(this);
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (width <= 0 || height <= 0)
        return;
    wxBitmap buffer(width, height);
    wxMemoryDC memory(buffer);
    Draw(&memory);
    // The bitmap must leave the memory DC before another DC draws it.
    memory.SelectObject(wxNullBitmap);
    paint.DrawBitmap(buffer, 0, 0);
}

void CTimeSlider::OnMouseEnter(wxMouseEvent& event)
{
    hovered = true;
    event.Skip();
}

// The capture goes with the pointer; the press itself goes on until the
// button is up.
void CTimeSlider::OnMouseLeave(wxMouseEvent& event)
{
    hovered = false;
    ReleaseCapture();
    event.Skip();
}
}
