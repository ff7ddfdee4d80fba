// The show-element control's video side: the video control drawn on the
// control's canvas, the transport bar and the slide toolbar, all made as
// children of the control, which receives their events and callbacks.
#include "viewer/ShowElementVideo.h"

#include "filters/VideoEffectParameter.h"
#include "theme/ThemeParam.h"
#include "theme/ThemeSlider.h"
#include "theme/ThemeToolbar.h"
#include "video/SlideToolbar.h"
#include "video/SliderVideo.h"
#include "video/VideoControlSoft.h"
#include "video/VideoDuration.h"
#include "video/VideoInterface.h"
#include "viewer/ShowElement.h"

namespace Lumivex::Control
{
namespace
{
// Joins three objects behind one interface: a video control, a transport bar and a slide toolbar,
// created together for one show element. Calls from the show element go down as plain forwards to
// one of the three. Reports come back the other way: the control is handed this object as its
// IVideoInterface, and the callbacks pass on to the owner. The three parts are not linked to each
// other here, so keeping the bar or the toolbar in step with playback is left to the caller.
class CShowElementVideo : public IShowElementVideo, public Lumivex::Video::IVideoInterface
{
public:
    // The owner is stored in the initialiser list, before the control gets a pointer to this
    // object, because the callbacks go straight to it.
    CShowElementVideo(CShowElement* owner, wxWindow* notify, CThemeParam* theme) : owner(owner)
    {
        // With a null theme both objects keep their default-constructed values, and the two
        // windows are built from those.
        CThemeSlider sliderTheme;
        CThemeToolbar toolbarTheme;
        if (theme != nullptr)
        {
            theme->GetSliderVideoTheme(&sliderTheme);
            theme->GetVideoToolbarTheme(&toolbarTheme);
        }
        // The last argument makes this object the receiver of the control's reports. The two
        // windows do not exist yet at this point, so a callback must not rely on them during
        // construction.
        control = new CVideoControlSoft(notify, owner, this);
        // The owner is passed twice: first as the parent window, then as the object the bar works
        // with.
        transport = new Lumivex::Video::CSliderVideo(owner, wxID_ANY, owner, sliderTheme);
        slide = new Lumivex::Video::CSlideToolbar(owner, wxID_ANY, toolbarTheme);
    }
    // The windows go with the control; the renderer was detached by it.
    ~CShowElementVideo() override { delete control; }

    // The returned pointer is borrowed: it is the same object that plays the video, and it dies
    // with this one.
    IBitmapRenderInterface* GetRenderer() override { return control; }
    // This and GetTransportMaster return one object through two base types. The conversion is done
    // here, so a caller need not cast one result into the other.
    wxWindow* GetTransportBar() override { return transport; }
    Lumivex::Window::CMasterWindow* GetTransportMaster() override { return transport; }
    wxWindow* GetSlideToolbar() override { return slide; }
    Lumivex::Window::CMasterWindow* GetSlideMaster() override { return slide; }

    int PlayVideoFile(const wxString& file, const bool& flag) override { return control->PlayVideoFile(file, flag); }
    void StopVideo(const wxString& nextFile) override { control->StopVideo(nextFile); }
    void PlayMovie() override { control->PlayMovie(); }
    void Pause() override { control->Pause(); }
    bool IsPause() override { return control->IsPause(); }
    cv::Mat GetVideoBitmap() override { return control->GetVideoBitmap(); }
    std::vector<int> GetZoomValue() override { return control->GetZoomValue(); }
    int GetZoomIndex() override { return control->GetZoomIndex(); }
    void SetZoomIndex(const int& index) override { control->SetZoomIndex(index); }
    void ShrinkVideo() override { control->ShrinkVideo(); }
    void SetVolume(const int& volume) override { control->SetVolume(volume); }
    int GetVolume() override { return control->GetVolume(); }
    void ChangeVideoFormat() override { control->ChangeVideoFormat(); }
    void ChangeRepeatVideo() override { control->ChangeRepeatVideo(); }
    void SetDiaporamaMode(const bool& value) override { control->SetDiaporamaMode(value); }
    void UpdateFiltre(CEffectParameter* parameter) override { control->UpdateFiltre(parameter); }
    CEffectParameter* GetVideoEffectParameter() override { return control->GetVideoEffectParameter(); }
    // Takes the video-specific type, while the getter above returns the general CEffectParameter,
    // so a value read there needs a cast before it can be passed back here.
    void SetVideoEffectParameter(CVideoEffectParameter* parameter) override
    {
        control->SetVideoEffectParameter(parameter);
    }
    void RefreshPicture() override { control->RefreshPicture(); }
    void SetOpeningFlag(const bool& value) override { control->SetOpeningFlag(value); }
    void FlipVertical() override { control->FlipVertical(); }
    void FlipHorizontal() override { control->FlipHorizontal(); }
    void Rotate90() override { control->Rotate90(); }
    void Rotate270() override { control->Rotate270(); }

    // Changes the bar only. PlayMovie and Pause go to the control only, so showing the new state
    // takes a second call.
    void SetPlay() override { transport->SetPlay(); }
    void SetPause() override { transport->SetPause(); }
    void SetPastSecondTime(const int64_t& ms) override { transport->SetPastSecondTime(ms); }
    void SetTotalSecondTime(const int64_t& ms) override { transport->SetTotalSecondTime(ms); }
    void UpdatePositionEvent() override { transport->UpdatePositionEvent(); }
    bool IsMouseOverTransport() override { return transport->IsMouseOver(); }

    void SetVolumeMode() override { slide->SetVolumeMode(); }
    void SetZoomMode() override { slide->SetZoomMode(); }
    int GetMode() override { return slide->GetMode(); }
    void SetTabValue(const std::vector<int>& values) override { slide->SetTabValue(values); }
    void SetSlidePosition(const int& position) override { slide->SetTrackBarPosition(position); }

    // IVideoInterface: the control's reports go to the show element.
    void OnVideoEnd() override { owner->OnVideoEnd(); }
    // These reports are direct calls with no queueing, so the owner's handler runs on the
    // control's calling thread and finishes before the control goes on.
    void OnVideoStart() override { owner->OnVideoStart(); }
    void OnVideoStop() override { owner->OnVideoStop(); }
    void OnVideoPause() override { owner->OnVideoPause(); }
    void OnAfterOpenVideo() override { owner->OnAfterOpenVideo(); }
    void OnPositionVideo(const int64_t& ms) override { owner->OnPositionVideo(ms); }
    // The value is divided by 1000 before it goes on: a duration of 5000000 reaches the owner as
    // 5000. A null duration is ignored, and the owner keeps what it had.
    void SetVideoDuration(CVideoDuration* duration) override
    {
        if (duration != nullptr)
            owner->SetVideoDuration(duration->duration / 1000);
    }
    // The stream lists are not passed on, and the three vectors are left as they came.
    void SetStreamInfo(std::vector<CMediaStreamEntry>&, std::vector<CMediaStreamEntry>&,
                       std::vector<CMediaStreamEntry>&) override
    {
    }

    CVideoControlSoft* GetControl() const { return control; }

private:
    // Not owned: it must stay alive as long as reports can arrive.
    CShowElement* owner;
    // Owned, and deleted by the destructor.
    CVideoControlSoft* control = nullptr;
    // The bar and the toolbar are child windows of the owner, which destroys them as wxWidgets
    // parents do, so they are not deleted here.
    Lumivex::Video::CSliderVideo* transport = nullptr;
    Lumivex::Video::CSlideToolbar* slide = nullptr;
};
}

// The caller owns the result and can delete it through the interface, whose destructor is virtual.
IShowElementVideo* CreateShowElementVideo(CShowElement* owner, wxWindow* notify, CThemeParam* theme)
{
    return new CShowElementVideo(owner, notify, theme);
}
}
