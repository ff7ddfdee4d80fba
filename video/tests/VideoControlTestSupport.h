#pragma once
// Helpers of the video control tests: an owner that records what the
// control tells it, a control that reads back each frame it drew, a canvas
// under Xvfb hosting it, and clips made by the ffmpeg command.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/frame.h>
#include <wx/window.h>

#include "libRender/BitmapWnd3D.h"
#include "video/VideoControlSoft.h"
#include "video/VideoInterface.h"

class CLumivexConfigParam;

namespace video_test
{
// One call of the control on its owner.
struct OwnerCall
{
    std::string name;  // "start", "end", "stop", "position", "duration"
    int64_t value = 0;
};

class RecordingOwner : public Lumivex::Video::IVideoInterface
{
public:
    void OnVideoEnd() override { calls.push_back({"end", 0}); }
    void OnVideoStart() override { calls.push_back({"start", 0}); }
    void OnVideoStop() override { calls.push_back({"stop", 0}); }
    void OnVideoPause() override { calls.push_back({"pause", 0}); }
    void OnAfterOpenVideo() override { calls.push_back({"afteropen", 0}); }
    void OnPositionVideo(const int64_t& ms) override { calls.push_back({"position", ms}); }
    void SetVideoDuration(CVideoDuration* duration) override;
    void SetStreamInfo(std::vector<CMediaStreamEntry>&, std::vector<CMediaStreamEntry>&,
                       std::vector<CMediaStreamEntry>&) override
    {
    }
    int Count(const std::string& name) const;
    // The calls other than positions, in order.
    std::vector<std::string> Events() const;
    // The last position reported, -1 when none.
    int64_t LastPosition() const;
    std::vector<OwnerCall> calls;
};

// Keeps the picture of each frame it drew, read before the buffers swap.
class CaptureControl : public CVideoControlSoft
{
public:
    explicit CaptureControl(Lumivex::Video::IVideoInterface* owner, wxWindow* rightClick = nullptr)
        : CVideoControlSoft(rightClick, nullptr, owner)
    {
    }
    // The engine's threads call AfterRender: they end before this part of
    // the object goes.
    ~CaptureControl() override { StopEngine(); }
    void AfterRender() override;
    // RGB, rows from the top.
    cv::Mat Frame();
    int Paints() const { return paints; }
    // The settings, as the filters hand a changed record to the control.
    void Change(const std::function<void(CVideoEffectParameter&)>& edit);
    // The colour range and matrix codes the frame conversion uses.
    int RangeCode() const { return ColorRangeCode(); }
    int MatrixCode() const { return ColorMatrixCode(); }

private:
    std::mutex lock;
    cv::Mat frame;
    int paints = 0;
};

// What the control posted to the canvas's parent.
class EventHost : public wxWindow
{
public:
    EventHost(wxWindow* parent, const wxSize& size);
    std::vector<int> types;
    int Count(int type) const;

private:
    void OnPosted(wxCommandEvent& event);
};

// A frame holding a host and on it a canvas of the given size hosting the
// control.
class VideoRig
{
public:
    VideoRig(int width = 480, int height = 360);
    ~VideoRig();
    VideoRig(const VideoRig&) = delete;
    VideoRig& operator=(const VideoRig&) = delete;
    // Plays the file and waits until the player reported it open.
    bool Play(const std::string& file, int timeoutMs = 15000);
    // Waits until the owner got the call count times in all.
    bool WaitForCall(const std::string& name, int count, int timeoutMs);
    // The colour at the centre of the last frame drawn (RGB).
    cv::Vec3b Centre();
    // Deletes the control as an owner does: detached first.
    void DestroyControl();
    wxFrame* frame = nullptr;
    EventHost* host = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    RecordingOwner owner;
    std::unique_ptr<CaptureControl> control;
};

// Which of red, green, blue (0, 1, 2) a colour is, -1 for none.
int PrimaryOf(const cv::Vec3b& rgb);
// A clip of red, green, then blue seconds, 320x240 at 25 fps, H.264.
std::string ColourClip();
// A clip of a still picture of four coloured quadrants (red top left, green
// top right, blue bottom left, yellow bottom right), with extra arguments
// for ffmpeg's output (metadata, filters) and a name.
std::string QuadrantClip(const std::string& name, int width, int height, const std::vector<std::string>& extra,
                         double seconds = 3.0);
// The first frame as ffmpeg shows it (autorotated), BGRA.
cv::Mat FfmpegFrame(const std::string& clip, const std::string& filter = "");
// The settings object of the process, made once (OpenCL off).
CLumivexConfigParam* Settings();
}
