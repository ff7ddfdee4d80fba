#pragma once
// The central display element: one window that shows a picture (a PDF
// page) on an OpenGL canvas inside a scroll container with the viewer
// toolbar under it, or a video drawn by the video control on the same
// canvas with the transport bar and the slide toolbar under it.

#include <functional>
#include "libUtility/JoiningThread.h"
#include "libWindow/SliderInterface.h"
#include "libWindow/WindowMain.h"
#include "viewer/FiltreUpdate.h"

#include <opencv2/core.hpp>
#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CLumivexConfigParam;
class CPicture;
class CThemeParam;
class CVideoEffectParameter;

namespace Lumivex::Window
{
class CBitmapInterface;
class CBitmapWnd3D;
class CScrollbarWnd;
}

namespace Lumivex::Control
{
class CBitmapToolbar;
class CBitmapWndViewer;
class IShowElementVideo;

// Events of the control.
inline constexpr int wxEVENT_SAVE = 187;
inline constexpr int wxEVENT_FACEORIENTATION = 243;
inline constexpr int wxEVENT_UPDATEZOOMSLIDER = 258;
inline constexpr int wxEVENT_PAUSEMOVIE = 296;
inline constexpr int wxEVENT_SLIDEVALUE = 249;
inline constexpr int wxEVENT_SHRINKVIDEO = 252;
inline constexpr int wxEVENT_CLOSESLIDETOOLBAR = 253;
inline constexpr int wxEVENT_SHOWTOOLBAR = 104;
inline constexpr int wxEVENT_NOTIFYVIDEOPOSITION = 102;
inline constexpr int wxEVENT_NOTIFYVIDEOEND = 103;
inline constexpr int wxEVENT_NOTIFYVIDEOSTART = 105;
inline constexpr int wxEVENT_NOTIFYVIDEOSTOP = 289;
inline constexpr int wxEVENT_VIDEOPAUSED_NOTE = 254;
inline constexpr int wxEVENT_VIDEOPLAYING_NOTE = 255;
inline constexpr int kVideoNotifyId = 19;
inline constexpr int kPlayStateNotifyId = 24;

// One face-orientation search for a picture, run on its own thread,
// joined before the rest of the job goes.
struct CFaceOrientationJob
{
    bool found = false;
    int orientation = 0;
    wxString filename;
    cv::Mat picture;
    wxWindow* target = nullptr;
    // Told back in the result event.
    int id = 0;
    Lumivex::CJoiningThread thread;
};

class CShowElement : public Lumivex::Window::CWindowMain, public Lumivex::Window::CSliderInterface, public IFiltreUpdate
{
public:
    CShowElement(wxWindow* parent, wxWindowID id, wxWindowID canvasId, wxWindowID notifyId,
                 Lumivex::Window::CBitmapInterface* owner, CThemeParam* theme, const bool& exportMode);
    ~CShowElement() override;

    // Picture mode: shows the picture and takes it over; false (the
    // picture stays the caller's) without a viewer. A picture that is a
    // smaller rendering of one that `full` makes is replaced by the full
    // one when more than the screen is needed (CBitmapWndRender::
    // SetFullPictureSource, with the full one's size); a transition takes
    // the full one at once.
    bool SetBitmap(CPicture* picture, const bool& thumbnail, std::function<CPicture*()> full = {},
                   const wxSize& fullSize = wxSize());
    void SetTool(const int& filterId);
    CPicture* GetBitmap(const bool& copy);

    // Video mode.
    bool SetVideo(const wxString& file);
    void StopVideo(const wxString& nextFile);
    void PauseVideo();
    void PlayVideo();
    bool IsPause();
    void GetVideoBitmap(cv::Mat* out);
    IShowElementVideo* GetVideoControl() const { return video; }
    void SetVideoPosition(const int& seconds);
    void SetPosition(const int64_t& microseconds);
    void SetVideoEffectParameter(CVideoEffectParameter* parameter);
    void ChangeRepeat();

    void RefreshPicture();
    void FlipVertical();
    void FlipHorizontal();
    void Rotate90();
    void Rotate270();
    void StartDiaporama();
    void StopDiaporama();
    void SetFullscreen(const bool& value);
    void StopTransition();
    void ShowKeptPicture();
    void SetTransitionDirection(const bool& forward);
    void ShowToolbar();
    void HideToolbar();
    void ShowSliderVideo(const bool& show);
    void ShowTransportIfWanted();
    void UpdateVideoLayout();
    void SaveCurrentPicture();
    static void DetectFaceOrientation(CFaceOrientationJob* job);
    // Starts a search on a thread of its own; the result comes back as
    // event 243 to the control.
    void StartFaceOrientation(const cv::Mat& picture, const wxString& file);
    static void DecodeOrientation(const int& code, int* angle, bool* firstFlip, bool* secondFlip);

    // CWindowMain
    void UpdateScreenRatio() override;
    void Resize() override;
    void OnIdle(wxIdleEvent& event) override;

    // CSliderInterface
    void SlidePosChange(const int&) override {}
    void ZoomPos(const int&, const wxString&) override {}
    void MoveSlider(const int64_t& seconds) override;
    void ClickButton(const int& id) override;
    void SetTrackBarPosition(const int&) override {}

    // Callbacks of the video control.
    void OnVideoEnd();
    void OnVideoStart();
    void OnVideoStop();
    void OnVideoPause() {}
    void OnAfterOpenVideo();
    void OnPositionVideo(const int64_t& ms);
    void SetVideoDuration(const int64_t& ms);

    // IFiltreUpdate (towards the video control)
    void UpdateFiltre(CEffectParameter* parameter) override;
    CEffectParameter* GetParameter() override;

    CBitmapWndViewer* GetViewer() const { return viewer; }
    CBitmapToolbar* GetToolbar() const { return toolbar; }
    Lumivex::Window::CBitmapWnd3D* GetCanvas() const { return canvas; }
    Lumivex::Window::CScrollbarWnd* GetScrollWindow() const { return scrollWindow; }
    const CPicture* GetKeptPicture() const { return keptPicture; }
    bool IsVideoMode() const { return videoMode; }
    bool AreBarsShown() const { return barsShown; }
    int64_t GetDuration() const { return duration; }
    int GetPositionSeconds() const { return position; }
    bool IsSlideToolbarWanted() const { return slideToolbarWanted; }
    static const std::vector<int>& GetZoomTable();

private:
    void OnShowToolbarEvent(wxCommandEvent& event);
    void OnWheelZoomIn(wxCommandEvent& event);
    void OnWheelZoomOut(wxCommandEvent& event);
    void OnRelayToScroll(wxCommandEvent& event);
    void OnSetPosition(wxCommandEvent& event);
    void OnSaveVideoFrame(wxCommandEvent& event);
    void OnFaceOrientation(wxCommandEvent& event);
    void OnSlideValue(wxCommandEvent& event);
    void OnShrinkVideo(wxCommandEvent& event);
    void OnCloseSlideToolbar(wxCommandEvent& event);
    void OnUpdateZoomSlider(wxCommandEvent& event);
    void OnPauseMovie(wxCommandEvent& event);
    void HideStep(const bool& layout);
    void PostTo(int windowId, wxEvent& event);
    void ShowTransport(const bool& show);
    bool TransportShown() const;
    bool SlideShown() const;
    void ShowSlide(const bool& show);

    Lumivex::Window::CBitmapInterface* ownerInterface = nullptr;
    CLumivexConfigParam* config = nullptr;
    wxWindow* notifyWindow = nullptr;
    wxString filename;
    CPicture* keptPicture = nullptr;
    bool showWithoutTransition = false;
    bool videoMode = false;
    bool barsShown = true;
    bool fullscreen = false;
    bool slideshow = false;
    bool slideToolbarWanted = false;
    bool showTransportOnOpen = false;
    bool transportRefreshPending = false;
    int64_t duration = 0;
    int position = 0;
    std::vector<int> volumeValues;

    Lumivex::Window::CScrollbarWnd* scrollWindow = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    CBitmapWndViewer* viewer = nullptr;
    CBitmapToolbar* toolbar = nullptr;
    IShowElementVideo* video = nullptr;

    // Face searches still running; joined before the control goes.
    std::vector<std::unique_ptr<CFaceOrientationJob>> faceJobs;
    int lastFaceJob = 0;
};
}
