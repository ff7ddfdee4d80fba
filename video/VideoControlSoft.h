#pragma once
// The video renderer of the OpenGL canvas. It owns the player window through
// which the playback engine runs, converts each decoded frame on the
// engine's refresh thread (OpenCL for YUV 4:2:0 and NV12 when OpenCL is in
// use, FFmpeg's scaler otherwise), paints it on the UI thread with zoom,
// forced aspect, rotation, flips, effects, subtitle and frame-rate text, and
// reports playback to its owner.
//
// Threads: the UI thread runs every public operation and handler; the
// refresh thread enters SetCurrentClock, SetData and the subtitle calls; the
// reader thread SetVideoDuration and SetRotation (both only post); the video
// decoder thread OnHardwareDecodingFailed; a still fetch of a paused seek
// runs on a thread of the control's own. Locks: frameLock (CPU frame, OpenCL
// frame), effectLock (effect settings), subtitleLock, repaintLock. The frame
// lock may be held while the effect lock is taken, never the reverse.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/cursor.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "filters/VideoEffectParameter.h"
#include "libRender/BitmapRenderInterface.h"
#include "libWindow/WindowEvents.h"
#include "video/VideoControlInterface.h"
#include "video/VideoGeometry.h"

class CFFmfc;
class CHqdn3d;
class CVideoStabilization;
class CVideoThumbnailReader;
class CRenderVideoOpenGL;
class CEffectParameter;
class GLTexture;
struct SwsContext;

namespace Lumivex::OpenCL
{
class COpenCLEffectVideo;
}
namespace Lumivex::Video
{
class IVideoInterface;
}

// Event numbers of the control (on the canvas) and of what it sends; the
// scroll protocol's come from the toolkit.
inline constexpr int wxEVENT_PAUSEMOVIE = 296;
inline constexpr int wxEVENT_RIGHTCLICK = 101;
inline constexpr int kVideoStateWindowId = 24;

// Timer ids of the control.
inline constexpr int kTimerFps = 65537;
inline constexpr int kTimerPlayStart = 65538;
inline constexpr int kTimerStop = 65539;

class CVideoControlSoft : public IBitmapRenderInterface, public CVideoControlInterface
{
public:
    CVideoControlSoft(wxWindow* rightClickWindow, wxWindow* ownerWindow, Lumivex::Video::IVideoInterface* owner);
    CVideoControlSoft(const CVideoControlSoft&) = delete;
    CVideoControlSoft& operator=(const CVideoControlSoft&) = delete;
    virtual ~CVideoControlSoft();

    // IBitmapRenderInterface
    void OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* renderContext) override;
    void OnPaint2D(wxWindow*) override {}
    void OnMouseMove(wxMouseEvent& event) override;
    void OnLButtonDown(wxMouseEvent& event) override;
    void OnRButtonDown(wxMouseEvent& event) override;
    void OnLButtonUp(wxMouseEvent& event) override;
    void OnLDoubleClick(wxMouseEvent&) override {}
    void OnMouseWheel(wxMouseEvent&) override {}
    void OnKeyDown(wxKeyEvent& event) override;
    void OnKeyUp(wxKeyEvent&) override {}
    void OnIdle(wxIdleEvent& event) override;
    void OnTimer(wxTimerEvent& event) override;
    void OnCommand(wxCommandEvent& event) override;
    std::vector<int> GetListTimer() override;
    std::vector<int> GetListCommand() override;
    void Resize() override { UpdateResized(); }
    void UpdateScreenRatio() override { RequestRepaint(); }
    bool GetProcessEnd() override;
    void SetParent(wxWindow* canvas) override;
    void UpdateResized() override;
    void SetEndProgram(const bool& endProgram) override { this->endProgram = endProgram; }
    void SetOpenCLOpenGLInterop(const bool& enabled) override { interop = enabled; }
    // The current frame turned for display; empty without a frame.
    cv::Mat GetBitmap();

    // CVideoControlInterface
    void SetCurrentClock(const int64_t& clockMs) override;
    void SetData(AVFrame* frame, const float& sampleAspectRatio) override;
    int GetWidth() override;
    int GetHeight() override;
    void OnHardwareDecodingFailed() override;
    wxString GetAcceleratorHardware() override;
    void SetSubtitulePicture(cv::Mat& picture) override;
    void DeleteSubtitulePicture() override;
    void ChangeAudioStream(const int& index) override;
    int GetVolume() override;
    void SetRotation(const int& rotation) override;
    void SetVideoDuration(const int64_t& duration, const int64_t& startTime) override;

    // Playback commands (UI thread).
    void PlayVideoFile(const wxString& fileName);
    // The viewer's form: non-zero when the file was taken.
    int PlayVideoFile(const wxString& fileName, const bool& flag);
    void OpenVideo(const wxString& fileName);
    void PlayMovie();
    void Pause();
    void StopVideo(const wxString& fileName);
    void SetVolume(const int* volume);
    void SetVolume(const int& volume) { SetVolume(&volume); }
    void ChangeSubtitleStream(const int& index);
    void ChangeRepeatVideo() { repeat = !repeat; }
    bool IsRepeat() const { return repeat; }
    void SetDiaporamaMode(const bool* value) { slideshow = value != nullptr && *value; }
    void SetDiaporamaMode(const bool& value) { slideshow = value; }
    void SetOpeningFlag(const bool* flag) { openingFlag = flag != nullptr && *flag; }
    void SetOpeningFlag(const bool& flag) { openingFlag = flag; }
    bool GetOpeningFlag() const { return openingFlag; }
    bool IsPause() const { return paused; }
    CVideoEffectParameter* GetVideoEffectParameter();
    void SetVideoEffectParameter(const CVideoEffectParameter* parameter);
    void UpdateFiltre(CEffectParameter* parameter);
    void RefreshPicture() { RequestRepaint(); }
    cv::Mat GetVideoBitmap() { return GetBitmap(); }
    static int ReadSoundVolume();
    static void StoreSoundVolume(const int& volume);

    // Zoom, aspect, rotation and scrolling (UI thread).
    void ShrinkVideo();
    void SetZoomIndex(const int& index);
    void ZoomIn();
    void ZoomOut();
    int GetZoomIndex();
    std::vector<int> GetZoomValue();
    float GetZoomRatio();
    void ChangeVideoFormat();
    void FlipVertical();
    void FlipHorizontal();
    void Rotate90();
    void Rotate270();
    void UpdateScrollBar();
    int GetVideoWidth();
    int GetVideoHeight();
    int GetVideoWidthWithZoom();
    int GetVideoHeightWithZoom();
    int GetMaxPositionX();
    int GetMaxPositionY();
    float GetCurrentAspect();
    // The box (x, y, w, h) fitted by the picture's shape and the zoom.
    wxRect GetDisplayRect(const wxRect& box);
    // Starts and ends a drag at a point (capture, focus, cursor).
    void StartDrag(int x, int y);
    void EndDrag();

    // State for the owner and the tests.
    bool IsEnded() const { return ended; }
    bool IsStopped() const { return stopped; }
    bool IsPlayerOpen() const { return playerOpen; }
    bool IsShowingVideo() const { return showingVideo; }
    bool IsShrink() const { return shrinkMode; }
    bool IsHardwareAllowed() const { return hardwareAllowed; }
    bool IsFrameOnCpu() const { return frameOnCpu; }
    bool IsStillFetchRunning() const { return !stillFetchIdle; }
    int GetRotationAngle() const { return rotation; }
    bool GetFlipVertical() const { return flipVertical; }
    bool GetFlipHorizontal() const { return flipHorizontal; }
    int64_t GetPosition() const { return position; }
    int GetScrollX() const { return scrollX; }
    int GetScrollY() const { return scrollY; }
    int GetFrameWidth() const { return frameWidth; }
    int GetFrameHeight() const { return frameHeight; }
    wxString GetFilename() const { return fileName; }
    wxString GetFpsText() const { return fpsText; }
    CFFmfc* GetPlayerWindow() const { return player; }
    wxWindow* GetCanvas() const { return canvas; }

protected:
    // The frame record carried by wxEVENT_NEWVIDEOFRAME.
    struct FrameRecord
    {
        float sampleAspect = 0.0f;
        int width = 0;
        int height = 0;
    };

    // The whole frame is drawn and about to be shown.
    virtual void AfterRender() {}

    void ConvertFrame(AVFrame* frame);
    bool ConvertFrameOpenCL(AVFrame* frame);
    void ConvertFrameCpu(AVFrame* frame);
    GLTexture* RenderToTexture();
    GLTexture* RenderFromCpuFrame(cv::Mat& picture);
    GLTexture* RenderFromOpenCLFrame(Lumivex::OpenCL::COpenCLEffectVideo* object);
    bool ApplyStabilizationCpu(cv::Mat& picture);
    bool UseOpenCL() const;
    int ColorRangeCode() const;
    int ColorMatrixCode() const;

    void OnVideoOpened();
    void OnVideoEnd();
    void OnVideoStopped();
    void OnSeek(int64_t seconds);
    // Posts a seek to where playback is, to the whole second.
    void SeekToCurrentSecond();
    void RunPendingSeek();
    void StartStillFetch();
    void RunStillFetch();
    void JoinStillFetch();
    void StartPlayer();
    // Asks the player to quit; false when it was left at once (no end
    // notification follows).
    bool QuitPlayer();
    void RequestRepaint();
    void PostToStateWindow(int type);
    void PostToCanvasParent(wxEvent& event);
    void StoreOrientation();

    float CalculPictureRatio();
    void ComputeFractions();
    void ScrollFromFractions();
    Lumivex::Video::VideoShape Shape();

private:
    float LevelOf(int index);

    // From outside.
    wxWindow* rightClickWindow = nullptr;
    wxWindow* ownerWindow = nullptr;
    Lumivex::Video::IVideoInterface* owner = nullptr;
    wxWindow* canvas = nullptr;
    Lumivex::OpenGL::CRenderOpenGL* renderContext = nullptr;

    // Owned.
    CFFmfc* player = nullptr;
    wxTimer* fpsTimer = nullptr;
    wxTimer* playTimer = nullptr;
    wxTimer* stopTimer = nullptr;
    CVideoThumbnailReader* stillReader = nullptr;
    std::thread* stillThread = nullptr;
    CRenderVideoOpenGL* renderVideo = nullptr;
    Lumivex::OpenCL::COpenCLEffectVideo* openclVideo = nullptr;
    CVideoStabilization* stabilizer = nullptr;
    CHqdn3d* denoiser = nullptr;
    SwsContext* scaler = nullptr;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    cv::Mat denoiseCopy;
    wxCursor handCursor;

    wxString fileName;
    wxString fpsText;
    // The colour range and matrix MediaInfo gives for the file, read on a
    // thread of their own (a damaged file can hold MediaInfo for long):
    // empty until the answer is in. `query` names the file asked about; a
    // late answer for an earlier file is dropped. The refresh thread reads
    // them under the lock.
    struct ColourTags
    {
        std::mutex lock;
        unsigned query = 0;
        wxString range;
        wxString matrix;
    };
    const std::shared_ptr<ColourTags> colourTags = std::make_shared<ColourTags>();
    void StartColourQuery(const wxString& name);

    CVideoEffectParameter effect;
    // The frame shown on the CPU way (a part of one of frameBuffers, or a
    // still picture of its own). The conversion writes into a buffer that
    // is neither shown nor being painted, so that no frame is copied or
    // allocated on its way to the screen; the indexes are under frameLock.
    cv::Mat cpuFrame;
    cv::Mat frameBuffers[3];
    int shownBuffer = -1;
    int paintedBuffer = -1;
    cv::Mat subtitle;
    cv::Size subtitleShownSize;

    // Playback flags: those written off the UI thread are atomics.
    bool paused = false;
    bool ended = true;
    bool stopped = false;
    bool playerOpen = false;
    std::atomic<bool> showingVideo{false};
    bool slideshow = false;
    bool repeat = false;
    std::atomic<bool> hardwareAllowed{true};
    std::atomic<bool> hardwareReopenPending{false};
    bool firstPaintDone = false;
    bool preparedByControl = false;
    bool endProgram = false;
    bool quittingAtEnd = false;
    bool quitAskedAtEnd = false;
    // A quit of the current file is on its way (its wxEVENT_VIDEOEND to come).
    bool playerQuitting = false;
    // SetFile was called and no end has come since.
    bool playerStarted = false;
    // A file to prepare once that quit has ended.
    bool openAfterQuit = false;
    wxString fileAfterQuit;
    // A position (ms) to seek to once the player reports the file open.
    int64_t pendingSeekMs = -1;
    // The reader reported the open file's duration.
    bool durationKnown = false;
    std::atomic<bool> frameOnCpu{false};
    std::atomic<bool> stillFetchIdle{true};
    bool subtitleChanged = false;
    bool repaintRequested = false;
    bool interop = false;
    bool openingFlag = false;

    // Numbers.
    std::atomic<int64_t> position{0};  // milliseconds from the file's start
    std::atomic<int64_t> stillPosition{0};
    std::atomic<float> startTime{0.0f};
    std::atomic<int> paintCount{0};
    int frameWidth = 0;
    int frameHeight = 0;
    float sampleAspect = 0.0f;

    // Geometry.
    int rotation = 0;
    int streamRotation = 0;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool shrinkMode = false;
    int scrollX = 0;
    int scrollY = 0;
    float fractionX = 0.0f;
    float fractionY = 0.0f;
    int previousWidth = 0;
    int previousHeight = 0;
    bool dragging = false;
    int lastX = 0;
    int lastY = 0;

    std::mutex frameLock;
    std::mutex effectLock;
    std::mutex subtitleLock;
    std::mutex repaintLock;
};
