/*
 * Runs one-frame previews on a worker thread and shows the result on the canvas. A slider callback
 * stores its request in the requested fields; UpdatePreview then joins the previous worker, copies
 * the request and starts PreviewThread, which leaves its frames under framesMutex and posts a done
 * event. OnPreviewDone picks the converted or the source frame on the window's own thread. At most
 * one worker exists at a time, so the settings and paths need no lock as long as they change only
 * after WaitPreview.
 */
#include "converter/ShowPreview.h"

#include <cmath>
#include <map>

#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "converter/CompressionAudioVideoOption.h"
#include "converter/CompressionJob.h"
#include "converter/FrameReader.h"
#include "converter/PreviewToolbar.h"
#include "converter/SliderVideoPreview.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "libRender/BitmapWndRender.h"
#include "libRender/RenderEvents.h"
#include "libWindow/ScrollbarWnd.h"
#include "libWindow/WindowEvents.h"
#include "theme/ThemeParam.h"

namespace Lumivex::Control
{
using namespace Lumivex::Window;
using Lumivex::Converter::CFrameReader;

namespace
{
// The temporary file has one name per process, and a closed dialog is
// deleted only at idle time, after a newer dialog's pane may have written
// that file again: each path remembers the pane that wrote it last, and only
// that pane removes it.
std::mutex temporaryOwnersLock;
std::map<wxString, const CShowPreview*> temporaryOwners;

// Replaces any earlier owner. If pane A wrote the file and pane B then claims the same path, A's
// destructor finds B here and leaves the file alone.
void ClaimTemporary(const wxString& path, const CShowPreview* pane)
{
    std::lock_guard<std::mutex> hold(temporaryOwnersLock);
    temporaryOwners[path] = pane;
}

void RemoveTemporaryIfOwned(const wxString& path, const CShowPreview* pane)
{
    // Held through the removal as well, so no other pane can claim the path between the check and
    // the delete.
    std::lock_guard<std::mutex> hold(temporaryOwnersLock);
    const auto owner = temporaryOwners.find(path);
    if (owner == temporaryOwners.end() || owner->second != pane)
        return;
    temporaryOwners.erase(owner);
    if (wxFileExists(path))
        wxRemoveFile(path);
}
}

CShowPreview::CShowPreview(wxWindow* parent, wxWindowID id, CThemeParam* theme)
    : CWindowMain("ShowBitmap", parent, id), job(std::make_unique<CCompressionJob>())
{
    CThemeToolbar toolbarTheme;
    CThemeBitmapWindow windowTheme;
    CThemeSlider sliderTheme;
    if (theme != nullptr)
    {
        theme->GetBitmapToolbarTheme(&toolbarTheme);
        theme->GetBitmapWindowTheme(&windowTheme);
        theme->GetSliderVideoTheme(&sliderTheme);
    }
    windowTheme.colorScreen = wxColour("black");

    // The toolbar and the renderer get the same steps, so an index from one means the same zoom in
    // the other.
    const std::vector<int>& zoom = GetPictureZoomSteps();
    toolbar = new CPreviewToolbar(this, wxID_ANY, kPreviewCanvasId, toolbarTheme);
    toolbar->SetZoomList(zoom);
    renderer = new CBitmapWndRender(toolbar, 0, windowTheme);
    canvas = new CBitmapWnd3D(this, kPreviewCanvasId);
    canvas->SetRenderInterface(renderer);
    renderer->SetTabValue(zoom);
    scrollWindow = new CScrollbarWnd(this, canvas, wxID_ANY, "BitmapScroll");
    slider = new CSliderVideoPreview(this, wxID_ANY, this, sliderTheme);

    Connect(wxEVENT_SHOWORIGINAL, wxCommandEventHandler(CShowPreview::OnShowSource));
    Connect(wxEVENT_SHOWCONVERTED, wxCommandEventHandler(CShowPreview::OnShowConverted));
    Connect(wxEVENT_PREVIEWDONE, wxCommandEventHandler(CShowPreview::OnPreviewDone));
    // The wheel events arrive as wxEVT_TEXT, so here the first argument is the window id to match,
    // not the event type.
    Connect(wxEVENT_WHEELZOOMIN, wxEVT_TEXT, wxCommandEventHandler(CShowPreview::OnWheelZoomIn));
    Connect(wxEVENT_WHEELZOOMOUT, wxEVT_TEXT, wxCommandEventHandler(CShowPreview::OnWheelZoomOut));
    for (int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION, wxEVENT_TOPPOSITION,
                     wxEVENT_BOTTOMPOSITION, wxEVENT_SETPOSITION})
        Connect(wxID_ANY, type, wxCommandEventHandler(CShowPreview::OnRelayToScroll));
    scrollWindow->Show(true);
    canvas->Show(true);
}

CShowPreview::~CShowPreview()
{
    // The worker uses this object's members, and destroying a std::thread that is still joinable
    // would end the program, so it is joined first.
    WaitPreview();
    // The canvas must not call a renderer that is gone.
    if (canvas != nullptr)
        canvas->UpdateRenderInterface(nullptr);
    delete renderer;
    renderer = nullptr;
    if (!temporaryPath.empty())
        RemoveTemporaryIfOwned(temporaryPath, this);
}

// Blocks the caller until the worker ends. Once joined, the thread is no longer joinable and a
// second call returns at once. The worker itself must not call it.
void CShowPreview::WaitPreview()
{
    if (worker.joinable())
        worker.join();
}

void CShowPreview::RemoveTemporary()
{
    WaitPreview();
    if (!temporaryPath.empty())
        RemoveTemporaryIfOwned(temporaryPath, this);
}

void CShowPreview::UpdateScreenRatio()
{
    scrollWindow->UpdateScreenRatio();
    toolbar->UpdateScreenRatio();
    renderer->UpdateScreenRatio();
    Resize();
}

void CShowPreview::Resize()
{
    const int width = std::max(GetWindowWidth(), 1);
    const int height = std::max(GetWindowHeight(), 1);
    scrollWindow->ShowHorizontalScroll();
    scrollWindow->ShowVerticalScroll();
    const int toolbarHeight = toolbar->GetPreferredHeight();
    const int sliderHeight = slider->GetPreferredHeight();
    // The picture gets what the two bars leave: a height of 600 with bars of 40 and 30 gives 530,
    // with the toolbar at y 530 and the slider at 570.
    const int pictureHeight = height - toolbarHeight - sliderHeight;
    scrollWindow->SetSize(0, 0, width, pictureHeight);
    scrollWindow->Refresh();
    toolbar->SetSize(0, pictureHeight, width, toolbarHeight);
    toolbar->Refresh();
    slider->SetSize(0, pictureHeight + toolbarHeight, width, sliderHeight);
    slider->Refresh();
}

void CShowPreview::SetVideo(const wxString& path, const CCompressionParameter& parameters, const wxString& newExtension)
{
    // The worker reads these fields, and may fill in an empty extension, so it must have ended
    // before they change.
    WaitPreview();
    settings = parameters;
    extension = newExtension;
    inputPath = path;
    // Whole seconds only: 12.7 s becomes 12 and is passed on as 12000 ms.
    duration = std::floor(CFrameReader(path).Duration());
    slider->SetTotalSecondTime(static_cast<int64_t>(duration * 1000.0));
    fitNextPicture = true;
    MoveSlider(0);
}

// A drag only shows the source frame; any other action encodes a new one and returns to the
// toolbar's choice. The values go into the requested fields because a worker may still be reading
// its own.
void CShowPreview::ZoomPos(const int& seconds, const wxString& action)
{
    if (action == "Move")
    {
        requestedDragged = true;
        requestedShowSource = true;
    }
    else
    {
        requestedDragged = false;
        requestedShowSource = toolbarChoiceSource;
    }
    requestedPosition = seconds;
    UpdatePreview(nullptr, wxEmptyString);
}

// Called by SetVideo and when the knob is let go; it ends the drag mode, so the final position
// gets a real encode.
void CShowPreview::MoveSlider(const int64_t& seconds)
{
    requestedDragged = false;
    requestedShowSource = toolbarChoiceSource;
    requestedPosition = static_cast<int>(seconds);
    UpdatePreview(nullptr, wxEmptyString);
}

void CShowPreview::UpdatePreview(const CCompressionParameter* parameters, const wxString& newExtension)
{
    slider->StartActivity();
    WaitPreview();
    // Only now, with no worker left, do its inputs change.
    position = requestedPosition;
    sliderDragged = requestedDragged;
    showSource = requestedShowSource;
    if (parameters != nullptr)
    {
        settings = *parameters;
        extension = newExtension;
    }
    // Cleared before the thread starts; done afterwards, it could overwrite the true set by a
    // worker that had already finished.
    workerDone = false;
    worker = std::thread(&CShowPreview::PreviewThread, this);
}

void CShowPreview::PreviewThread()
{
    int result = 0;
    if (sliderDragged)
    {
        // While dragging nothing is encoded: the source frame the job already holds is taken
        // again.
        const cv::Mat kept = job->GetSourceFrame();
        std::lock_guard<std::mutex> lock(framesMutex);
        sourceFrame = kept;
    }
    else
    {
        if (extension.empty())
            extension = wxFileName(inputPath).GetExt();
        // One name per process: two converters must not share it.
        const wxString name = wxString::Format("video_temp_%lu.", wxGetProcessId()) + extension;
        // For process 1234 and an mp4 the name is video_temp_1234.mp4. Another extension gives
        // another path, so the file under the old one is removed first.
        const wxString path = GetTempFilePath(name, true);
        if (!temporaryPath.empty() && temporaryPath != path)
            RemoveTemporaryIfOwned(temporaryPath, this);
        temporaryPath = path;
        // Claimed before the encoder writes, so an older pane closing meanwhile does not delete
        // the file being made.
        ClaimTemporary(temporaryPath, this);
        result = job->CompressFrame(inputPath, temporaryPath, position, &settings);
        const cv::Mat kept = job->GetSourceFrame();
        cv::Mat converted;
        // A copied picture is shown as it is; else as the encoder left it.
        if (result == 0 && settings.copyVideo)
        {
            converted = kept;
            RemoveTemporaryIfOwned(temporaryPath, this);
        }
        else if (result == 0)
            converted = CFrameReader(temporaryPath).PictureAt(0);
        else
        {
            previewSucceeded = false;
        }
        std::lock_guard<std::mutex> lock(framesMutex);
        sourceFrame = kept;
        if (!converted.empty())
            convertedFrame = converted;
    }
    // Posted rather than called, because the handlers touch windows and must run on the main
    // thread.
    wxCommandEvent done(wxEVENT_PREVIEWDONE);
    GetEventHandler()->AddPendingEvent(done);
    if (result != 0 && GetParent() != nullptr && GetParent()->GetParent() != nullptr)
    {
        wxCommandEvent failed(wxEVENT_PREVIEWERROR);
        failed.SetInt(result);
        failed.SetString(job->GetFailure());
        GetParent()->GetParent()->GetEventHandler()->AddPendingEvent(failed);
    }
    workerDone = true;
}

void CShowPreview::OnPreviewDone(wxCommandEvent&)
{
    if (previewSucceeded && !showSource)
        ShowConvertedFrame();
    else
        ShowSourceFrame();
    // Done once per pane: after the first preview, the toolbar's zoom slider takes over the
    // renderer's zoom step.
    if (zoomToSync)
    {
        toolbar->SetTrackBarPosition(renderer->GetZoomIndex());
        zoomToSync = false;
    }
    ++previewsDone;
    slider->StopActivity();
}

// Three flags for three moments: showSource decides which frame a preview still running ends on,
// requestedShowSource goes to the next one, and toolbarChoiceSource brings the choice back after a
// drag.
void CShowPreview::OnShowSource(wxCommandEvent&)
{
    ShowSourceFrame();
    showSource = true;
    requestedShowSource = true;
    toolbarChoiceSource = true;
}

void CShowPreview::OnShowConverted(wxCommandEvent&)
{
    ShowConvertedFrame();
    showSource = false;
    requestedShowSource = false;
    toolbarChoiceSource = false;
}

void CShowPreview::ShowConvertedFrame()
{
    ShowKept(convertedFrame, "Export Video", false);
}

void CShowPreview::ShowSourceFrame()
{
    ShowKept(sourceFrame, "Original Video", true);
}

void CShowPreview::ShowKept(const cv::Mat& kept, const wxString& caption, bool source)
{
    // Shared: the kept frames are replaced, never written into.
    cv::Mat frame;
    {
        // Assigning a cv::Mat shares the pixels and copies only the header, so the lock is held
        // briefly and the drawing happens outside it.
        std::lock_guard<std::mutex> lock(framesMutex);
        frame = kept;
    }
    ShowFrame(frame, caption);
    // Nothing was drawn for an empty frame, so the flag keeps describing the picture shown before.
    if (!frame.empty())
        shownSource = source;
}

cv::Mat CShowPreview::GetShownFrame() const
{
    std::lock_guard<std::mutex> lock(framesMutex);
    return shownFrame.clone();
}

void CShowPreview::ShowFrame(const cv::Mat& frame, const wxString& caption)
{
    // Both kept frames come upright already (the readers turn rotated
    // streams), so turning them by the input's rotation again would show a
    // rotated clip sideways.
    if (frame.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(framesMutex);
        shownFrame = frame;
    }
    auto* picture = new CPicture;
    picture->SetPicture(frame);
    // Set by SetVideo: the first picture of an input is fitted, later ones go through
    // UpdateBitmap. An empty frame returns above, so the fit stays pending.
    if (fitNextPicture)
    {
        renderer->SetBitmap(picture);
        renderer->ShrinkImage();
    }
    else
    {
        renderer->UpdateBitmap(picture, false);
    }
    if (auto* dialog =
            dynamic_cast<CompressionAudioVideoOption*>(wxWindow::FindWindowByName("CompressionAudioVideoOption")))
        dialog->SetPreviewLabel(caption);
    fitNextPicture = false;
}

void CShowPreview::OnWheelZoomIn(wxCommandEvent&)
{
    toolbar->UpdateZoomSliderUp();
}

void CShowPreview::OnWheelZoomOut(wxCommandEvent&)
{
    toolbar->UpdateZoomSliderDown();
}

void CShowPreview::OnRelayToScroll(wxCommandEvent& event)
{
    // A copy of the event itself: one that owns its ints gives the copy its
    // own (a bare pointer would be freed with this one).
    scrollWindow->GetEventHandler()->AddPendingEvent(event);
}
}
