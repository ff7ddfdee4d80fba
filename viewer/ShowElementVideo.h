#pragma once
// The video side of the show-element control: the video control drawn on
// the control's canvas, the transport bar and the slide toolbar, with the
// operations the control uses of each. CreateShowElementVideo makes it for
// a control, with the three windows as the control's children; a control
// without one (null) works in picture mode only (every video operation
// does nothing, SetVideo answers false).

#include <opencv2/core.hpp>
#include <wx/string.h>
#include <wx/window.h>

#include <cstdint>
#include <vector>

class CEffectParameter;
class CThemeParam;
class CVideoEffectParameter;
class IBitmapRenderInterface;

namespace Lumivex::Window
{
class CMasterWindow;
class CSliderInterface;
}

namespace Lumivex::Control
{
class CShowElement;

class IShowElementVideo
{
public:
    virtual ~IShowElementVideo() = default;

    // The video control as the canvas's renderer.
    virtual IBitmapRenderInterface* GetRenderer() = 0;
    virtual wxWindow* GetTransportBar() = 0;
    virtual Lumivex::Window::CMasterWindow* GetTransportMaster() = 0;
    virtual wxWindow* GetSlideToolbar() = 0;
    virtual Lumivex::Window::CMasterWindow* GetSlideMaster() = 0;

    // Video control.
    virtual int PlayVideoFile(const wxString& file, const bool& flag) = 0;
    virtual void StopVideo(const wxString& nextFile) = 0;
    virtual void PlayMovie() = 0;
    virtual void Pause() = 0;
    virtual bool IsPause() = 0;
    virtual cv::Mat GetVideoBitmap() = 0;
    virtual std::vector<int> GetZoomValue() = 0;
    virtual int GetZoomIndex() = 0;
    virtual void SetZoomIndex(const int& index) = 0;
    virtual void ShrinkVideo() = 0;
    virtual void SetVolume(const int& volume) = 0;
    virtual int GetVolume() = 0;
    virtual void ChangeVideoFormat() = 0;
    virtual void ChangeRepeatVideo() = 0;
    virtual void SetDiaporamaMode(const bool& value) = 0;
    virtual void UpdateFiltre(CEffectParameter* parameter) = 0;
    virtual CEffectParameter* GetVideoEffectParameter() = 0;
    virtual void SetVideoEffectParameter(CVideoEffectParameter* parameter) = 0;
    virtual void RefreshPicture() = 0;
    virtual void SetOpeningFlag(const bool& value) = 0;
    virtual void FlipVertical() = 0;
    virtual void FlipHorizontal() = 0;
    virtual void Rotate90() = 0;
    virtual void Rotate270() = 0;

    // Transport bar (times in milliseconds).
    virtual void SetPlay() = 0;
    virtual void SetPause() = 0;
    virtual void SetPastSecondTime(const int64_t& ms) = 0;
    virtual void SetTotalSecondTime(const int64_t& ms) = 0;
    virtual void UpdatePositionEvent() = 0;
    virtual bool IsMouseOverTransport() = 0;

    // Slide toolbar: mode 1 volume, 2 zoom.
    virtual void SetVolumeMode() = 0;
    virtual void SetZoomMode() = 0;
    virtual int GetMode() = 0;
    virtual void SetTabValue(const std::vector<int>& values) = 0;
    virtual void SetSlidePosition(const int& position) = 0;
};

// parent: the control; notify: its notification window (may be null).
IShowElementVideo* CreateShowElementVideo(CShowElement* owner, wxWindow* notify, CThemeParam* theme);
}
