/*
 * Switches one OpenGL canvas between two renderers, the picture viewer and an optional video
 * control, and lays out the bars under it. SetBitmap and SetVideo choose the mode and set
 * videoMode, which Resize, the rotate and flip calls and the position handler then test to pick
 * their target. Child controls talk back through wx events connected in the constructor, while the
 * On... video callbacks record times and pass messages to a window found by id. Changes to the
 * transport bar are gathered in transportRefreshPending and painted from OnIdle. Face searches run
 * on their own threads and report by event, so their results are handled in the event loop.
 */
#include "viewer/ShowElement.h"

#include "database/SqlPhotos.h"
#include "libFiltre/Face.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "libRender/RenderEvents.h"
#include "libWindow/ScrollbarWnd.h"
#include "libWindow/WindowEvents.h"
#include "settings/LumivexConfigParam.h"
#include "theme/ThemeParam.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/FileDialogs.h"
#include "viewer/ShowElementVideo.h"

#include <algorithm>

using namespace Lumivex::Control;
using Lumivex::Window::CBitmapWnd3D;
using Lumivex::Window::CScrollbarWnd;

// One ascending table serves both the toolbar slider and the viewer, so an index means the same
// zoom in both: index 14 is 100 and index 0 is 1. Changing it for one side only would put the
// slider out of step with the value returned by GetZoomIndex.
const std::vector<int>& CShowElement::GetZoomTable()
{
    static const std::vector<int> table = {1,   2,   3,   4,   5,   6,   8,   12,  16,  25,  33,  50,   66,  75,
                                           100, 133, 150, 166, 200, 300, 400, 500, 600, 700, 800, 1200, 1600};
    return table;
}

CShowElement::CShowElement(wxWindow* parent, wxWindowID id, wxWindowID canvasId, wxWindowID notifyId,
                           Lumivex::Window::CBitmapInterface* owner, CThemeParam* theme, const bool& exportMode)
    : CWindowMain("ShowBitmap", parent, id), ownerInterface(owner)
{
    // The window may not exist, which leaves a null pointer; OnVideoEnd and OnVideoStop test it
    // before they post.
    notifyWindow = wxWindow::FindWindowById(notifyId);
    config = CConfigParamInit::GetConfigParam();

    CThemeToolbar toolbarTheme;
    CThemeBitmapWindow windowTheme;
    // Without a theme the two structures keep their default values, so the controls below are
    // built the same way in both cases.
    if (theme != nullptr)
    {
        theme->GetBitmapToolbarTheme(&toolbarTheme);
        theme->GetBitmapWindowTheme(&windowTheme);
    }
    const std::vector<int>& zoom = GetZoomTable();

    // The order matters: the viewer is built with the toolbar, the canvas is given the viewer as
    // its renderer, and the scroll container wraps the canvas.
    toolbar = new CBitmapToolbar(this, wxID_ANY, canvasId, toolbarTheme, false, exportMode);
    toolbar->SetZoomList(zoom);
    viewer = new CBitmapWndViewer(toolbar, notifyId, windowTheme, ownerInterface);
    viewer->SetTabValue(zoom);
    canvas = new CBitmapWnd3D(this, canvasId);
    canvas->SetRenderInterface(viewer);
    scrollWindow = new CScrollbarWnd(this, canvas, wxID_ANY, "BitmapScroll");

    // These three constants are window ids carried by wxEVT_TEXT events, unlike the ones connected
    // below with wxID_ANY, which are event types of their own.
    Connect(wxEVENT_SHOWTOOLBAR, wxEVT_TEXT, wxCommandEventHandler(CShowElement::OnShowToolbarEvent));
    Connect(wxEVENT_WHEELZOOMIN, wxEVT_TEXT, wxCommandEventHandler(CShowElement::OnWheelZoomIn));
    Connect(wxEVENT_WHEELZOOMOUT, wxEVT_TEXT, wxCommandEventHandler(CShowElement::OnWheelZoomOut));
    for (int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION, wxEVENT_TOPPOSITION,
                     wxEVENT_BOTTOMPOSITION})
        Connect(wxID_ANY, type, wxCommandEventHandler(CShowElement::OnRelayToScroll));
    Connect(wxID_ANY, wxEVENT_SETPOSITION, wxCommandEventHandler(CShowElement::OnSetPosition));
    Connect(wxID_ANY, wxEVENT_SAVE, wxCommandEventHandler(CShowElement::OnSaveVideoFrame));
    Connect(wxID_ANY, wxEVENT_FACEORIENTATION, wxCommandEventHandler(CShowElement::OnFaceOrientation));
    Connect(wxID_ANY, wxEVENT_SLIDEVALUE, wxCommandEventHandler(CShowElement::OnSlideValue));
    Connect(wxID_ANY, wxEVENT_SHRINKVIDEO, wxCommandEventHandler(CShowElement::OnShrinkVideo));
    Connect(wxID_ANY, wxEVENT_CLOSESLIDETOOLBAR, wxCommandEventHandler(CShowElement::OnCloseSlideToolbar));
    Connect(wxID_ANY, wxEVENT_UPDATEZOOMSLIDER, wxCommandEventHandler(CShowElement::OnUpdateZoomSlider));
    Connect(wxID_ANY, wxEVENT_PAUSEMOVIE, wxCommandEventHandler(CShowElement::OnPauseMovie));

    // The video control can be absent, so every later use of video is guarded and the element then
    // works for pictures alone.
    video = CreateShowElementVideo(this, notifyWindow, theme);
    if (video != nullptr)
    {
        // The video renderer is attached first and the viewer put back at once, so the canvas
        // starts in picture mode with both renderers already introduced to it.
        canvas->SetRenderInterface(video->GetRenderer());
        canvas->UpdateRenderInterface(viewer);
        // The table holds 0 to 100, so a position equals its value: a volume of 40 sits at index
        // 40. ClickButton relies on this when it passes the volume directly as a slide position.
        for (int i = 0; i <= 100; ++i)
            volumeValues.push_back(i);
        video->SetTabValue(volumeValues);
        video->SetOpeningFlag(false);
        ShowTransport(false);
        ShowSlide(false);
    }
    else
    {
        for (int i = 0; i <= 100; ++i)
            volumeValues.push_back(i);
    }
    scrollWindow->Show(true);
    canvas->Show(true);
}

CShowElement::~CShowElement()
{
    // A search still running posts to this control: wait for it first.
    faceJobs.clear();
    // The canvas must not call a renderer that is gone.
    if (canvas != nullptr)
        canvas->UpdateRenderInterface(nullptr);
    // These three are plain owned pointers and must be deleted here. The toolbar, canvas and
    // scroll container were created with this window as parent and are left to wx.
    delete video;
    delete keptPicture;
    delete viewer;
    viewer = nullptr;
}

// AddPendingEvent queues a clone, so callers may pass an event that lives on their stack. If no
// window has the id, the message is dropped silently.
void CShowElement::PostTo(int windowId, wxEvent& event)
{
    wxWindow* target = wxWindow::FindWindowById(windowId);
    if (target != nullptr)
        target->GetEventHandler()->AddPendingEvent(event);
}

bool CShowElement::TransportShown() const
{
    return video != nullptr && video->GetTransportBar() != nullptr && video->GetTransportBar()->IsShown();
}

bool CShowElement::SlideShown() const
{
    return video != nullptr && video->GetSlideToolbar() != nullptr && video->GetSlideToolbar()->IsShown();
}

void CShowElement::ShowTransport(const bool& show)
{
    if (video != nullptr && video->GetTransportBar() != nullptr)
        video->GetTransportBar()->Show(show);
}

void CShowElement::ShowSlide(const bool& show)
{
    if (video != nullptr && video->GetSlideToolbar() != nullptr)
        video->GetSlideToolbar()->Show(show);
}

// ---- Picture mode ----

bool CShowElement::SetBitmap(CPicture* picture, const bool& thumbnail, std::function<CPicture*()> full,
                             const wxSize& fullSize)
{
    // The toolbar is shown even when the bars are meant to be hidden; the Resize at the end hides
    // it again if barsShown is false.
    if (toolbar != nullptr)
        toolbar->Show(true);
    videoMode = false;
    ShowSlide(false);
    ShowTransport(false);
    if (canvas != nullptr && viewer != nullptr)
        canvas->UpdateRenderInterface(viewer);
    // The copy belongs to the previous picture. After a thumbnail no new one is made, so
    // ShowKeptPicture then has nothing to show.
    delete keptPicture;
    keptPicture = nullptr;

    wxCommandEvent playState(thumbnail ? wxEVENT_VIDEOPLAYING_NOTE : wxEVENT_VIDEOPAUSED_NOTE);
    PostTo(kPlayStateNotifyId, playState);

    if (picture != nullptr)
        filename = picture->GetFilename();
    // Ownership has not moved yet on this path, so the picture must not be deleted. The mode
    // switch above has still taken place, which is why the layout is refreshed.
    if (viewer == nullptr || picture == nullptr)
    {
        Resize();
        return false;
    }

    int angle = 0;
    int firstFlip = 0;
    int secondFlip = 0;
    {
        // The scope closes the database object before any drawing work starts. A thumbnail, or a
        // file with no stored code above 0, keeps angle and flips at 0.
        Lumivex::Sqlite::CSqlPhotos photos;
        const int code = photos.GetExifOrientation(filename);
        if (!thumbnail && code > 0)
            Lumivex::Sqlite::CSqlPhotos::GetAngleAndFlip(code, angle, firstFlip, secondFlip);
    }
    viewer->SetIsBitmapThumbnail(thumbnail);

    // The copy is taken first: the viewer may free the picture at once.
    if (!thumbnail)
    {
        // The matrix is cloned because cv::Mat copies share their pixels; otherwise edits made to
        // the displayed picture could show up in the kept one.
        keptPicture = new CPicture();
        keptPicture->SetPictureAndOrientation(picture->GetMatrix().clone(), picture->GetOrientation(),
                                              picture->GetFilename(), false);
    }

    int effect = 0;
    if (config != nullptr)
        effect = slideshow ? config->GetDiaporamaEffect() : config->GetNumEffect();
    // A transition needs an effect other than 0. Thumbnails and slideshow pictures then always get
    // it, while a normal picture skips it if ShowKeptPicture has set showWithoutTransition.
    if (effect != 0 && (thumbnail || slideshow || !showWithoutTransition))
    {
        showWithoutTransition = false;
        if (full)
        {
            // The full picture is made here, in the calling thread, and replaces the smaller one.
            // If the source returns null, the smaller one is used for the transition.
            if (CPicture* whole = full())
            {
                delete picture;
                picture = whole;
            }
        }
        viewer->ShrinkImage();
        viewer->StartTransition(picture);
    }
    else
    {
        // A transition from an earlier call may still be running and has to end before the new
        // picture is set directly.
        if (effect != 0)
            viewer->StopTransition();
        // The qualified name calls the base version and bypasses an override in the viewer. A
        // false result means the picture was not taken over, so it is deleted here; the method
        // still returns true, and the caller must not touch the picture again.
        if (!viewer->Lumivex::Window::CBitmapWndRender::SetBitmap(picture))
            delete picture;
        else if (full)
            viewer->SetFullPictureSource(std::move(full), fullSize);
        viewer->ApplyOrientation(angle, firstFlip, secondFlip);
    }

    if (toolbar != nullptr)
    {
        // The index is read after the picture is in place, so the slider shows the zoom the viewer
        // has at that moment.
        const int index = viewer->GetZoomIndex();
        toolbar->SetTrackBarPosition(index);
    }
    Resize();
    return true;
}

void CShowElement::SetTool(const int& filterId)
{
    if (viewer != nullptr)
        viewer->SetTool(filterId);
}

CPicture* CShowElement::GetBitmap(const bool& copy)
{
    return viewer != nullptr ? viewer->GetBitmap(copy) : nullptr;
}

// Puts the copy saved by SetBitmap back on screen without a transition. If there is no copy, the
// flag stays set, so the next normal SetBitmap skips its transition instead.
void CShowElement::ShowKeptPicture()
{
    showWithoutTransition = true;
    if (keptPicture == nullptr || viewer == nullptr)
        return;
    // The field is cleared before the viewer gets the pointer, so neither the destructor nor the
    // next SetBitmap deletes it a second time. The copy can therefore be shown once per SetBitmap.
    CPicture* picture = keptPicture;
    keptPicture = nullptr;
    if (!viewer->Lumivex::Window::CBitmapWndRender::SetBitmap(picture))
        delete picture;
    showWithoutTransition = false;
    if (toolbar != nullptr)
        toolbar->SetTrackBarPosition(viewer->GetZoomIndex());
}

// ---- Layout ----

void CShowElement::Resize()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    // A window that has no area yet, or is minimised, is skipped so that the subtractions below do
    // not start from an empty size.
    if (width < 1 || height < 1)
        return;
    if (!videoMode)
    {
        if (scrollWindow != nullptr)
        {
            // Scroll bars go away only when the element is fullscreen and its bars are hidden.
            if (barsShown || !fullscreen)
            {
                scrollWindow->ShowVerticalScroll();
                scrollWindow->ShowHorizontalScroll();
            }
            else
            {
                scrollWindow->HideVerticalScroll();
                scrollWindow->HideHorizontalScroll();
            }
        }
        // The false argument prevents endless recursion: HideStep leaves the toolbar visible while
        // the mouse is over it, so a Resize called from there would come back to this same test.
        if (!barsShown && toolbar != nullptr && toolbar->IsShown())
            HideStep(false);
        if (toolbar == nullptr || scrollWindow == nullptr)
            return;
        if (toolbar->IsShown())
        {
            // With a height of 600 and a toolbar of 40, the scroll container gets 560 and the
            // toolbar starts at y 560.
            const int h = toolbar->GetPreferredHeight();
            scrollWindow->SetSize(0, 0, width, height - h);
            scrollWindow->Refresh();
            toolbar->SetSize(0, height - h, width, h);
            toolbar->Refresh();
        }
        else
        {
            scrollWindow->SetSize(0, 0, width, height);
            scrollWindow->Refresh();
        }
        return;
    }
    if (scrollWindow == nullptr)
        return;
    wxWindow* transport = video != nullptr ? video->GetTransportBar() : nullptr;
    wxWindow* slide = video != nullptr ? video->GetSlideToolbar() : nullptr;
    if (transport == nullptr)
    {
        scrollWindow->SetSize(0, 0, width, height);
        return;
    }
    // In a slideshow the bars shrink to nothing but are not hidden, so their shown state survives
    // and the video fills the window.
    if (slideshow)
    {
        if (slide != nullptr)
        {
            slide->SetSize(0, 0, 0, 0);
            slide->Refresh();
        }
        transport->SetSize(0, 0, 0, 0);
        transport->Refresh();
        scrollWindow->SetSize(0, 0, width, height);
        return;
    }
    int t = 0;
    int s = 0;
    if (barsShown)
    {
        // The slide toolbar borrows the height of the transport bar, so it takes no room while
        // that bar is hidden. With height 600 and bars of 40, the video gets 520, the slide
        // toolbar starts at 520 and the transport bar at 560.
        t = TransportShown() ? video->GetTransportMaster()->GetPreferredHeight() : 0;
        s = (slideToolbarWanted && SlideShown()) ? t : 0;
    }
    else if (TransportShown())
        ShowTransport(false);
    scrollWindow->SetSize(0, 0, width, height - s - t);
    scrollWindow->Resize();
    if (barsShown && TransportShown())
    {
        if (slideToolbarWanted && slide != nullptr)
        {
            slide->SetSize(0, height - s - t, width, t);
            slide->Refresh();
        }
        transport->SetSize(0, height - t, width, t);
        transport->Refresh();
    }
}

// The children take the new ratio first, because Resize then reads preferred heights from them.
void CShowElement::UpdateScreenRatio()
{
    if (scrollWindow != nullptr)
        scrollWindow->UpdateScreenRatio();
    if (toolbar != nullptr)
        toolbar->UpdateScreenRatio();
    if (canvas != nullptr)
        canvas->UpdateScreenRatio();
    if (video != nullptr)
    {
        if (video->GetSlideMaster() != nullptr)
            video->GetSlideMaster()->UpdateScreenRatio();
        if (video->GetTransportMaster() != nullptr)
            video->GetTransportMaster()->UpdateScreenRatio();
    }
    Resize();
}

// Several requests between two idle moments end in one repaint. A request made while the transport
// bar is hidden is dropped.
void CShowElement::OnIdle(wxIdleEvent& event)
{
    if (transportRefreshPending && TransportShown())
        video->GetTransportBar()->Refresh();
    transportRefreshPending = false;
    CWindowMain::OnIdle(event);
}

void CShowElement::OnShowToolbarEvent(wxCommandEvent&)
{
    if (toolbar == nullptr)
        return;
    if (toolbar->IsShown())
        HideToolbar();
    else
        ShowToolbar();
}

// In video mode the slide toolbar returns only if it was wanted before, so hiding and showing the
// bars does not open it by itself.
void CShowElement::ShowToolbar()
{
    barsShown = true;
    if (videoMode)
    {
        if (!TransportShown())
            ShowTransport(true);
        if (!SlideShown() && slideToolbarWanted)
            ShowSlide(true);
    }
    else if (toolbar != nullptr && !toolbar->IsShown())
    {
        if (viewer != nullptr)
            viewer->SetArrowsShown(true);
        toolbar->Show(true);
    }
    Resize();
}

void CShowElement::HideToolbar()
{
    HideStep(true);
}

// Hides the bars of both modes but spares one that is under the mouse. barsShown turns false even
// then, so a spared toolbar is tried again at the next picture-mode Resize. The layout argument is
// false when Resize itself is the caller.
void CShowElement::HideStep(const bool& layout)
{
    if (video != nullptr && !video->IsMouseOverTransport())
    {
        ShowTransport(false);
        ShowSlide(false);
    }
    barsShown = false;
    if (toolbar != nullptr && toolbar->IsShown() && !toolbar->IsMouseOver())
    {
        if (viewer != nullptr)
            viewer->SetArrowsShown(false);
        toolbar->Show(false);
    }
    if (layout)
        Resize();
}

void CShowElement::OnWheelZoomIn(wxCommandEvent&)
{
    if (toolbar != nullptr)
        toolbar->UpdateZoomSliderUp();
}

void CShowElement::OnWheelZoomOut(wxCommandEvent&)
{
    if (toolbar != nullptr)
        toolbar->UpdateZoomSliderDown();
}

void CShowElement::OnRelayToScroll(wxCommandEvent& event)
{
    if (scrollWindow == nullptr)
        return;
    // A copy of the event itself: one that owns its ints gives the copy
    // its own (a bare pointer would be freed with this one).
    scrollWindow->GetEventHandler()->AddPendingEvent(event);
}

// In video mode the event carries seconds in its extra long, turned into milliseconds here: 90
// becomes 90000. In picture mode it is a scroll position and goes on to the scroll container.
void CShowElement::OnSetPosition(wxCommandEvent& event)
{
    if (videoMode)
    {
        if (video != nullptr)
        {
            video->SetPastSecondTime(static_cast<int64_t>(event.GetExtraLong()) * 1000);
            video->UpdatePositionEvent();
        }
        transportRefreshPending = true;
        return;
    }
    if (scrollWindow == nullptr)
    {
        delete[] static_cast<int*>(event.GetClientData());
        event.SetClientData(nullptr);
        return;
    }
    scrollWindow->GetEventHandler()->AddPendingEvent(event);
}

// No layout is done here; the scroll bars follow the new value at the next Resize.
void CShowElement::SetFullscreen(const bool& value)
{
    fullscreen = value;
    if (viewer != nullptr)
        viewer->SetFullscreen(value);
}

void CShowElement::SetTransitionDirection(const bool& forward)
{
    if (viewer != nullptr)
        viewer->SetTransitionDirection(forward);
}

void CShowElement::StopTransition()
{
    if (viewer != nullptr)
        viewer->StopTransition();
}

// The flag is set before Resize, which uses it to collapse the video bars. SetBitmap reads it as
// well, to take the slideshow effect instead of the normal one.
void CShowElement::StartDiaporama()
{
    slideshow = true;
    if (video != nullptr)
        video->SetDiaporamaMode(true);
    if (viewer != nullptr)
        viewer->StartDiaporama();
    Resize();
}

void CShowElement::StopDiaporama()
{
    slideshow = false;
    if (video != nullptr)
        video->SetDiaporamaMode(false);
    if (viewer != nullptr)
        viewer->StopDiaporama();
    Resize();
}

void CShowElement::RefreshPicture()
{
    if (videoMode)
    {
        if (video != nullptr)
            video->RefreshPicture();
    }
    else if (viewer != nullptr)
        viewer->RefreshPicture();
}

void CShowElement::FlipVertical()
{
    if (videoMode)
    {
        if (video != nullptr)
            video->FlipVertical();
    }
    else if (viewer != nullptr)
        viewer->FlipVertical();
}

void CShowElement::FlipHorizontal()
{
    if (videoMode)
    {
        if (video != nullptr)
            video->FlipHorizontal();
    }
    else if (viewer != nullptr)
        viewer->FlipHorizontal();
}

void CShowElement::Rotate90()
{
    if (videoMode)
    {
        if (video != nullptr)
            video->Rotate90();
    }
    else if (viewer != nullptr)
        viewer->Rotate90();
}

void CShowElement::Rotate270()
{
    if (videoMode)
    {
        if (video != nullptr)
            video->Rotate270();
    }
    else if (viewer != nullptr)
        viewer->Rotate270();
}

void CShowElement::SaveCurrentPicture()
{
    if (videoMode)
    {
        // The save is queued to this window, so OnSaveVideoFrame runs from the event loop and not
        // inside the caller.
        wxCommandEvent event(wxEVENT_SAVE);
        GetEventHandler()->AddPendingEvent(event);
    }
    else if (viewer != nullptr)
        viewer->SavePicture();
}

// Splits a code from 0 to 15 into quarter turns and two flip bits. Code 6 gives 6 / 4 = 1, so 90
// degrees, with bit 1 clear and bit 2 set: only the second flip. Code 13 gives 270 degrees and
// only the first flip. The three pointers must be valid.
void CShowElement::DecodeOrientation(const int& code, int* angle, bool* firstFlip, bool* secondFlip)
{
    // A code outside the range counts as no rotation and no flip.
    if (code < 0 || code > 15)
    {
        *angle = 0;
        *firstFlip = false;
        *secondFlip = false;
        return;
    }
    *angle = 90 * (code / 4);
    *firstFlip = (code & 1) != 0;
    *secondFlip = (code & 2) != 0;
}

// ---- Face orientation ----

void CShowElement::DetectFaceOrientation(CFaceOrientationJob* job)
{
    if (job == nullptr)
        return;
    if (!job->picture.empty())
    {
        const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
        // Without settings the fast detection is used.
        const bool fast = settings != nullptr ? settings->GetFastFaceDetection() : true;
        job->orientation = FaceGetOrientation(job->picture, fast);
        job->found = true;
    }
    // The event is sent even when the picture was empty, because OnFaceOrientation is what removes
    // the finished job from the list.
    if (job->target != nullptr)
    {
        wxCommandEvent event(wxEVENT_FACEORIENTATION);
        event.SetInt(job->id);
        job->target->GetEventHandler()->AddPendingEvent(event);
    }
}

void CShowElement::StartFaceOrientation(const cv::Mat& picture, const wxString& file)
{
    auto job = std::make_unique<CFaceOrientationJob>();
    // The thread gets pixels of its own, so the caller may change or free the picture while the
    // search runs.
    job->picture = picture.clone();
    job->filename = file;
    job->target = this;
    // Ids start at 1 and grow, so a result is matched to its job even when searches finish in
    // another order than they began.
    job->id = ++lastFaceJob;
    // The thread keeps a bare pointer to the job. It stays valid when the vector grows, because
    // the vector moves the unique_ptr and not the job itself.
    job->thread = Lumivex::CJoiningThread(&CShowElement::DetectFaceOrientation, job.get());
    faceJobs.push_back(std::move(job));
}

void CShowElement::OnFaceOrientation(wxCommandEvent& event)
{
    const auto found =
        std::find_if(faceJobs.begin(), faceJobs.end(),
                     [&](const std::unique_ptr<CFaceOrientationJob>& job) { return job->id == event.GetInt(); });
    if (found == faceJobs.end())
        return;
    // The job is moved out first, since erasing the entry would destroy it and invalidate the
    // iterator.
    const std::unique_ptr<CFaceOrientationJob> job = std::move(*found);
    faceJobs.erase(found);
    // Its thread has only the event left to finish.
    job->thread.Join();
    if (job->found)
    {
        // The user may have gone to another picture meanwhile. The viewer is turned only if the
        // file is still the displayed one, but the result is stored for its own file either way.
        if (job->filename == filename && viewer != nullptr)
            viewer->SetOrientation(job->orientation);
        // Only a found orientation is worth remembering for the file.
        Lumivex::Sqlite::CSqlPhotos photos;
        photos.InsertExifOrientation(job->filename, job->orientation);
    }
}

// ---- Video mode ----

bool CShowElement::SetVideo(const wxString& file)
{
    if (toolbar != nullptr)
        toolbar->Show(false);
    videoMode = true;
    ShowSlide(true);
    ShowTransport(true);
    if (video != nullptr && canvas != nullptr)
        canvas->UpdateRenderInterface(video->GetRenderer());
    // Until SetVideoDuration gives a new length, OnPositionVideo ignores every position above 0.
    duration = 0;
    position = 0;
    filename = file;
    bool taken = false;
    if (video != nullptr && video->GetTransportBar() != nullptr)
        taken = video->PlayVideoFile(file, true) != 0;
    Resize();
    return taken;
}

void CShowElement::StopVideo(const wxString& nextFile)
{
    // Cleared so that ShowTransportIfWanted and OnAfterOpenVideo do not bring up the bar until
    // OnVideoStart sets it again.
    showTransportOnOpen = false;
    if (video == nullptr)
        return;
    if (!TransportShown())
    {
        ShowTransport(true);
        Resize();
    }
    video->SetPastSecondTime(0);
    video->StopVideo(nextFile);
    transportRefreshPending = true;
}

void CShowElement::PauseVideo()
{
    // The handler is called directly, so the pause request is made before this returns; the same
    // code serves the queued event.
    wxCommandEvent event(wxEVENT_PAUSEMOVIE);
    OnPauseMovie(event);
}

void CShowElement::OnPauseMovie(wxCommandEvent&)
{
    showTransportOnOpen = false;
    if (video == nullptr)
        return;
    video->Pause();
    if (!TransportShown())
    {
        ShowTransport(true);
        Resize();
    }
    video->SetPause();
    transportRefreshPending = true;
}

void CShowElement::PlayVideo()
{
    if (video == nullptr)
        return;
    video->PlayMovie();
    video->SetPlay();
}

bool CShowElement::IsPause()
{
    return video != nullptr && video->IsPause();
}

// A frame is given only while the video is paused. Otherwise the output becomes an empty matrix,
// so callers must test for that.
void CShowElement::GetVideoBitmap(cv::Mat* out)
{
    if (out == nullptr)
        return;
    if (video != nullptr && video->IsPause())
        *out = video->GetVideoBitmap();
    else
        *out = cv::Mat();
}

void CShowElement::SetVideoPosition(const int& seconds)
{
    MoveSlider(seconds);
}

// Takes seconds and queues them for the canvas; the position itself changes later, when
// OnSetPosition handles the event.
void CShowElement::MoveSlider(const int64_t& seconds)
{
    if (canvas == nullptr)
        return;
    wxCommandEvent event(wxEVENT_SETPOSITION);
    event.SetExtraLong(static_cast<long>(seconds));
    canvas->GetEventHandler()->AddPendingEvent(event);
}

// Takes microseconds while the video control counts in milliseconds: 2500000 becomes 2500.
void CShowElement::SetPosition(const int64_t& microseconds)
{
    if (video == nullptr || video->GetTransportBar() == nullptr)
        return;
    video->SetPastSecondTime(microseconds / 1000);
    video->UpdatePositionEvent();
    transportRefreshPending = true;
}

void CShowElement::SetVideoEffectParameter(CVideoEffectParameter* parameter)
{
    if (video != nullptr)
        video->SetVideoEffectParameter(parameter);
}

void CShowElement::ChangeRepeat()
{
    if (video != nullptr)
        video->ChangeRepeatVideo();
}

void CShowElement::ClickButton(const int& id)
{
    if (video != nullptr)
    {
        switch (id)
        {
        case 1:
            video->PlayMovie();
            video->SetPlay();
            break;
        case 2:
            PauseVideo();
            break;
        // Volume and zoom share one slide toolbar, so each case switches its mode, its value table
        // and its position together. Mixing them would make the slider show one quantity on the
        // scale of the other.
        case 3:
            ShowSlide(true);
            slideToolbarWanted = true;
            video->SetVolumeMode();
            video->SetTabValue(volumeValues);
            video->SetSlidePosition(video->GetVolume());
            Resize();
            break;
        case 4:
            ShowSlide(true);
            slideToolbarWanted = true;
            video->SetZoomMode();
            video->SetTabValue(video->GetZoomValue());
            video->SetSlidePosition(video->GetZoomIndex());
            Resize();
            break;
        case 5:
            ShowSlide(false);
            slideToolbarWanted = false;
            video->ChangeVideoFormat();
            Resize();
            break;
        case 6:
            video->ChangeRepeatVideo();
            break;
        default:
            break;
        }
    }
    transportRefreshPending = true;
}

void CShowElement::OnSlideValue(wxCommandEvent& event)
{
    if (video == nullptr)
        return;
    // Mode 1 sends the value to the volume; in other modes it is an index into the zoom values,
    // and the scroll bars appear so that an enlarged video can be moved.
    if (video->GetMode() == 1)
        video->SetVolume(event.GetInt());
    else
    {
        if (scrollWindow != nullptr)
        {
            scrollWindow->ShowVerticalScroll();
            scrollWindow->ShowHorizontalScroll();
        }
        video->SetZoomIndex(event.GetInt());
    }
}

void CShowElement::OnShrinkVideo(wxCommandEvent&)
{
    if (video == nullptr)
        return;
    video->ShrinkVideo();
    // Shrinking changes the zoom index, so the slider is moved to match.
    video->SetSlidePosition(video->GetZoomIndex());
    if (scrollWindow != nullptr)
    {
        scrollWindow->HideVerticalScroll();
        scrollWindow->HideHorizontalScroll();
    }
}

void CShowElement::OnCloseSlideToolbar(wxCommandEvent&)
{
    ShowSlide(false);
    slideToolbarWanted = false;
    Resize();
}

void CShowElement::OnUpdateZoomSlider(wxCommandEvent&)
{
    if (video != nullptr)
        video->SetSlidePosition(video->GetZoomIndex());
}

void CShowElement::OnSaveVideoFrame(wxCommandEvent&)
{
    if (video == nullptr)
        return;
    // The picture is owned here and lives until the save call returns. Passing the current
    // filename gives the save its starting name.
    auto* picture = new CPicture();
    picture->SetPicture(video->GetVideoBitmap());
    picture->SetFilename(filename);
    SavePictureFileAs(nullptr, picture, filename);
    delete picture;
}

void CShowElement::ShowSliderVideo(const bool& show)
{
    if (video == nullptr || video->GetTransportBar() == nullptr)
        return;
    if (TransportShown() != show)
    {
        ShowTransport(show);
        Resize();
    }
}

void CShowElement::ShowTransportIfWanted()
{
    if (showTransportOnOpen && video != nullptr && !TransportShown())
    {
        ShowTransport(true);
        Resize();
    }
}

void CShowElement::UpdateVideoLayout()
{
    if (video != nullptr)
        Resize();
}

void CShowElement::OnVideoEnd()
{
    if (video != nullptr)
        video->SetPause();
    // notifyWindow only decides whether to send; the message itself goes to the window with the id
    // kVideoNotifyId.
    if (notifyWindow != nullptr)
    {
        wxCommandEvent event(wxEVENT_NOTIFYVIDEOEND);
        PostTo(kVideoNotifyId, event);
    }
    transportRefreshPending = true;
}

void CShowElement::OnVideoStart()
{
    if (video != nullptr && video->GetTransportBar() != nullptr)
    {
        // From here on, ShowTransportIfWanted and OnAfterOpenVideo may show the transport bar,
        // until a pause or stop clears the flag.
        showTransportOnOpen = true;
        video->SetPlay();
    }
    wxCommandEvent event(wxEVENT_NOTIFYVIDEOSTART);
    PostTo(kVideoNotifyId, event);
    transportRefreshPending = true;
}

void CShowElement::OnVideoStop()
{
    if (video != nullptr)
        video->SetPause();
    if (notifyWindow != nullptr)
    {
        wxCommandEvent event(wxEVENT_NOTIFYVIDEOSTOP);
        PostTo(kVideoNotifyId, event);
    }
    transportRefreshPending = true;
}

void CShowElement::OnAfterOpenVideo()
{
    if (video == nullptr)
        return;
    // Both times return to 0 before playback starts, so the bar does not keep the values of the
    // previous video.
    video->SetTotalSecondTime(0);
    video->SetPastSecondTime(0);
    if (showTransportOnOpen && !TransportShown())
    {
        ShowTransport(true);
        Resize();
    }
    video->PlayMovie();
    video->SetPlay();
    transportRefreshPending = true;
}

void CShowElement::OnPositionVideo(const int64_t& ms)
{
    // Times outside the known length are ignored, including every one above 0 while the length is
    // still 0.
    if (ms < 0 || ms > duration)
        return;
    if (video != nullptr)
        video->SetPastSecondTime(ms);
    wxCommandEvent event(wxEVENT_NOTIFYVIDEOPOSITION);
    // Listeners receive whole seconds, rounded down: 61500 ms is sent and stored as 61.
    event.SetExtraLong(static_cast<long>(ms / 1000));
    PostTo(kVideoNotifyId, event);
    position = static_cast<int>(ms / 1000);
    transportRefreshPending = true;
}

void CShowElement::SetVideoDuration(const int64_t& ms)
{
    // The length is kept only when there is a transport bar; without one it stays as it was, and
    // OnPositionVideo goes on checking against that value.
    if (video != nullptr && video->GetTransportBar() != nullptr)
    {
        duration = ms;
        video->SetTotalSecondTime(ms);
    }
    transportRefreshPending = true;
}

void CShowElement::UpdateFiltre(CEffectParameter* parameter)
{
    if (video != nullptr)
        video->UpdateFiltre(parameter);
}

CEffectParameter* CShowElement::GetParameter()
{
    return video != nullptr ? video->GetVideoEffectParameter() : nullptr;
}
