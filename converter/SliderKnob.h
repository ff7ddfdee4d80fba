#pragma once
// What both time sliders share: a window of the toolkit that draws itself
// through an off-screen bitmap, its fixed slider sizes, a vector icon kept
// at its size, the mapping between track pixels and times, and the watch
// that ends a press whose button went up outside the window.
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "libWindow/WindowMain.h"
#include "theme/ThemeSlider.h"

namespace Lumivex::Control
{
class CCachedIcon
{
public:
    explicit CCachedIcon(const wxString& key) : resourceKey(key) {}
    // The icon at width x height, loaded again only when the size differs.
    const wxImage& Get(int width, int height);

private:
    wxString resourceKey;
    wxImage picture;
};

// The time under track pixel x (left end 0, right end total); 0 on a
// track without width.
float TimeAtPixel(int x, int trackLeft, int trackWidth, float total);
// The pixel offset of time on a track; 0 when total is 0.
int PixelOfTime(float time, int trackWidth, float total);

// True while the left button is really down: a release outside the window
// sends it no button-up event.
bool IsLeftButtonDown();

class CTimeSlider : public Lumivex::Window::CWindowMain
{
public:
    CTimeSlider(const wxString& name, wxWindow* parent, wxWindowID id);
    ~CTimeSlider() override;

    void UpdateScreenRatio() override { Resize(); }
    void Resize() override { needToRefresh = true; }
    int GetPreferredWidth() override;
    int GetPreferredHeight() override;

    virtual void Draw(wxDC* dc) = 0;

protected:
    // While a press lasts: calls OnReleasedOutside once the button is up.
    void WatchRelease();
    void StopWatching();
    virtual void OnReleasedOutside() = 0;
    void ReleaseCapture();

    CThemeSliderVideo theme;
    wxCursor handCursor;
    bool hovered = false;

private:
    void OnPaint(wxPaintEvent& event);
    void OnReleaseCheck(wxTimerEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);

    wxTimer releaseCheck;
};
}
