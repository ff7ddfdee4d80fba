#pragma once
// The one-frame preview of the options dialog: for the position picked on
// its slider it encodes that frame with the current settings on a worker
// thread, reads it back and shows it on the OpenGL canvas, or shows the
// unconverted frame; its toolbar switches between the two and zooms.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <opencv2/core.hpp>

#include "converter/CompressionParameter.h"
#include "libWindow/SliderInterface.h"
#include "libWindow/WindowMain.h"

class CCompressionJob;
class CThemeParam;

namespace Lumivex::Window
{
class CBitmapWnd3D;
class CBitmapWndRender;
class CScrollbarWnd;
}

namespace Lumivex::Control
{
class CPreviewToolbar;
class CSliderVideoPreview;

inline constexpr int wxEVENT_PREVIEWDONE = 268;
inline constexpr int wxEVENT_PREVIEWERROR = 269;
inline constexpr int kPreviewCanvasId = 73;

class CShowPreview : public Lumivex::Window::CWindowMain, public Lumivex::Window::CSliderInterface
{
public:
    CShowPreview(wxWindow* parent, wxWindowID id, CThemeParam* theme);
    ~CShowPreview() override;

    // Opens the input and starts the first preview, at 0 s. The temporary
    // file takes the given extension, or the input's when it is empty.
    void SetVideo(const wxString& path, const CCompressionParameter& settings,
                  const wxString& extension = wxEmptyString);
    // A new preview with these settings (null: the kept ones); a non-empty
    // extension replaces the temporary file's.
    void UpdatePreview(const CCompressionParameter* settings, const wxString& extension);

    void UpdateScreenRatio() override;
    void Resize() override;

    void SlidePosChange(const int&) override {}
    void ZoomPos(const int& seconds, const wxString& action) override;
    void MoveSlider(const int64_t& seconds) override;
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int&) override {}

    // For tests: what the pane works with.
    CPreviewToolbar* GetToolbar() const { return toolbar; }
    CSliderVideoPreview* GetSlider() const { return slider; }
    Lumivex::Window::CBitmapWndRender* GetRenderer() const { return renderer; }
    Lumivex::Window::CBitmapWnd3D* GetCanvas() const { return canvas; }
    Lumivex::Window::CScrollbarWnd* GetScrollWindow() const { return scrollWindow; }
    wxString GetTemporaryPath() const { return temporaryPath; }
    wxString GetExtension() const { return extension; }
    bool IsShowingSource() const { return shownSource; }
    bool IsPreviewRunning() const { return worker.joinable() && !workerDone.load(); }
    int GetPreviewCount() const { return previewsDone; }
    cv::Mat GetShownFrame() const;
    // Waits for the running preview (tests and the dialog's end).
    void WaitPreview();
    // Waits for the running preview and removes its file (a program that
    // ends at once).
    void RemoveTemporary();

private:
    void PreviewThread();
    void OnShowSource(wxCommandEvent& event);
    void OnShowConverted(wxCommandEvent& event);
    void OnPreviewDone(wxCommandEvent& event);
    void OnWheelZoomIn(wxCommandEvent& event);
    void OnWheelZoomOut(wxCommandEvent& event);
    void OnRelayToScroll(wxCommandEvent& event);
    void ShowFrame(const cv::Mat& frame, const wxString& caption);
    void ShowConvertedFrame();
    void ShowSourceFrame();
    // One of the kept frames (read under the lock) with its caption.
    void ShowKept(const cv::Mat& kept, const wxString& caption, bool source);

    Lumivex::Window::CScrollbarWnd* scrollWindow = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    Lumivex::Window::CBitmapWndRender* renderer = nullptr;
    CPreviewToolbar* toolbar = nullptr;
    CSliderVideoPreview* slider = nullptr;
    std::unique_ptr<CCompressionJob> job;
    wxString inputPath;
    double duration = 0.0;
    CCompressionParameter settings;
    wxString extension;
    wxString temporaryPath;

    // What the slider callbacks ask for, handed to the worker's fields once
    // the previous worker has been joined.
    int requestedPosition = 0;
    bool requestedDragged = false;
    bool requestedShowSource = false;

    // Read by the worker; written only while no worker runs.
    int position = 0;
    bool sliderDragged = false;
    bool showSource = false;
    std::atomic<bool> previewSucceeded{true};

    bool toolbarChoiceSource = false;
    bool fitNextPicture = true;
    bool zoomToSync = true;
    bool shownSource = false;
    int previewsDone = 0;

    mutable std::mutex framesMutex;
    cv::Mat convertedFrame;
    cv::Mat sourceFrame;
    cv::Mat shownFrame;

    std::thread worker;
    std::atomic<bool> workerDone{true};
};
}
