#pragma once
// The transport bar under a playing video: play/pause at the left, the time
// played, the position track with its knob, the total time and the repeat,
// volume, zoom and screen-format buttons at the right. It draws itself whole
// on each paint and reports the user's choices to its owner.
#include <cstdint>

#include <wx/cursor.h>
#include <wx/image.h>

#include "libWindow/SliderInterface.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeSlider.h"

namespace Lumivex::Video
{
class CSliderVideo : public Lumivex::Window::CWindowMain
{
public:
    // Button numbers reported through ClickButton.
    enum Button
    {
        kPlay = 1,
        kPause = 2,
        kVolume = 3,
        kZoom = 4,
        kScreenFormat = 5,
        kRepeat = 6
    };

    CSliderVideo(wxWindow* parent, wxWindowID id, Lumivex::Window::CSliderInterface* owner, const CThemeSlider& theme);
    ~CSliderVideo() override;

    void UpdateScreenRatio() override { Resize(); }
    int GetWidth() override;
    int GetHeight() override;

    void SetPlay();
    void SetPause();
    bool IsPlaying() const { return playing; }
    void SetTotalSecondTime(const int64_t& milliseconds);
    void SetPastSecondTime(const int64_t& milliseconds);
    void UpdatePositionEvent();
    bool IsMouseOver() const { return mouseInside; }
    void Draw(wxDC* dc);

    // Drawing and positioning pieces.
    void DrawTrack(wxDC* dc);
    void DrawTimePast(wxDC* dc, const wxString& text);
    void DrawTimeTotal(wxDC* dc, const wxString& text);
    void PlaceKnobAt(const int& x);
    void PlaceKnobAtPosition();
    void MovePositionTo(const int& x, const bool& report);

    // What the last paint laid out (window pixels).
    wxRect GetKnobRect() const { return knobRect; }
    wxRect GetPlayRect() const { return playRect; }
    wxRect GetRepeatRect() const { return repeatRect; }
    wxRect GetVolumeRect() const { return volumeRect; }
    wxRect GetZoomRect() const { return zoomRect; }
    wxRect GetScreenFormatRect() const { return screenFormatRect; }
    wxRect GetTrackRect() const { return wxRect(trackLeft, trackTop, trackWidth, trackHeight); }
    float GetPosition() const { return position; }
    float GetDuration() const { return duration; }
    wxString GetTimePastText() const { return timePast; }
    wxString GetTimeTotalText() const { return timeTotal; }
    bool IsDragging() const { return dragging; }
    bool IsRepeatActive() const { return repeatActive; }
    // The played width of the track for the position.
    int PlayedWidth() const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void DrawButton(wxDC* dc, const int& x, wxRect& rect, wxImage& picture, const bool& active, const wxString& key);
    void DrawPlayPause(wxDC* dc);
    // Ends a drag that lost its pointer: the last position is reported.
    void EndDrag();
    float PositionAt(int x) const;

    Lumivex::Window::CSliderInterface* owner;
    wxImage repeatPicture;
    wxImage screenPicture;
    wxImage zoomPicture;
    wxImage volumePicture;
    wxImage playPicture;
    wxImage pausePicture;
    wxImage knobPicture;
    wxColour replaced = wxColour(0, 0, 0);
    wxColour active;
    wxColour inactive;
    bool hoverPlay = false;
    bool hoverPause = false;
    bool hoverScreen = false;
    bool hoverZoom = false;
    bool hoverVolume = false;
    bool repeatActive = false;
    bool playing = false;
    bool mouseInside = false;
    wxRect knobRect;
    wxRect playRect;
    wxRect repeatRect;
    wxRect volumeRect;
    wxRect zoomRect;
    wxRect screenFormatRect;
    int trackLeft = 0;
    int trackTop = 0;
    int trackWidth = 0;
    int trackHeight = 0;
    wxCursor handCursor;
    wxString timePast = "00:00:00";
    wxString timeTotal = "00:00:00";
    float position = 0.0f;
    float duration = 0.0f;
    bool dragging = false;
    int knobCentre = 0;
    CThemeSliderVideo theme;
};
}
