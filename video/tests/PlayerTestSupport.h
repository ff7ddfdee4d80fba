#pragma once
// Helpers of the player tests: a recording video control, a canvas that
// records the player window's notifications, clips made by the ffmpeg
// command, the engine's threads as the system lists them, and a frame under
// Xvfb with the player window in it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <wx/window.h>

#include "video/VideoControlInterface.h"
#include "video/tests/VideoTestSupport.h"

class CFFmfc;

namespace video_test
{
// What the engine handed to the control, in order.
struct ShownFrame
{
    int64_t pts = 0;     // in the stream's time base as the frame carries it
    double seconds = 0;  // pts x the video stream's time base
    std::string md5;     // of the picture packed as ffmpeg's framemd5 packs it
    int width = 0;
    int height = 0;
    int format = -1;
};

struct SubtitleEvent
{
    bool shown = false;  // false: removed
    cv::Mat picture;
    int64_t clockMs = 0;  // the last clock the control had been given
};

class RecordingControl : public CVideoControlInterface
{
public:
    RecordingControl(int width = 640, int height = 480) : canvasWidth(width), canvasHeight(height) {}

    void SetCurrentClock(const int64_t& clockMs) override;
    void SetData(AVFrame* frame, const float& sampleAspectRatio) override;
    int GetWidth() override { return canvasWidth; }
    int GetHeight() override { return canvasHeight; }
    void OnHardwareDecodingFailed() override { ++hardwareFailures; }
    wxString GetAcceleratorHardware() override { return "none"; }
    void SetSubtitulePicture(cv::Mat& picture) override;
    void DeleteSubtitulePicture() override;
    void ChangeAudioStream(const int& index) override { audioStreamAsked = index; }
    int GetVolume() override { return 100; }
    void SetRotation(const int& rotation) override { rotations.push_back(rotation); }
    void SetVideoDuration(const int64_t& duration, const int64_t& startTime) override;

    // The time base that turns frame timestamps into seconds.
    void SetTimeBase(double seconds) { timeBase = seconds; }
    std::vector<ShownFrame> Frames();
    size_t FrameCount();
    std::vector<int64_t> Clocks();
    std::vector<SubtitleEvent> Subtitles();
    // Subtitle changes only: a picture followed by the same picture counts once.
    std::vector<SubtitleEvent> SubtitleChanges();
    void Clear();

    std::atomic<int> hardwareFailures{0};
    std::atomic<int> audioStreamAsked{-1};
    std::vector<int> rotations;
    std::atomic<int> durationReports{0};
    std::atomic<int64_t> reportedDuration{-1};
    std::atomic<int64_t> reportedStart{-1};
    std::atomic<bool> hashFrames{true};
    // The luma plane of the first picture handed over.
    cv::Mat FirstLuma();

private:
    int canvasWidth;
    int canvasHeight;
    double timeBase = 0;
    std::mutex lock;
    std::vector<ShownFrame> frames;
    std::vector<int64_t> clocks;
    std::vector<SubtitleEvent> subtitles;
    cv::Mat firstLuma;
};

// The canvas a player window lives in: it counts the notifications.
class RecordingCanvas : public wxWindow
{
public:
    explicit RecordingCanvas(wxWindow* parent);
    int Count(int type);
    std::vector<int> Sequence();

private:
    void OnNotification(wxCommandEvent& event);
    std::map<int, int> counts;
    std::vector<int> sequence;
};

// Clips, made once per test program with the ffmpeg command.
struct Clip
{
    std::string path;
    double seconds = 0;
};
// A fresh folder for the whole test program.
const std::string& FixtureFolder();
// Runs the ffmpeg command with these arguments after "-v error -y"; the
// test fails when it does not succeed.
void MakeWithFfmpeg(const std::vector<std::string>& arguments);
// 320x240 at 25 fps of testsrc2 in H.264 without B-frames, PCM sound (a
// 440 Hz tone) unless noAudio, in Matroska.
std::string StandardClip(double seconds, bool noAudio = false, const std::string& name = "");
// The hash ffmpeg's framemd5 gives the frame.
std::string Md5Of(const AVFrame* frame);
// ffmpeg's framemd5 of the clip's video: seconds -> hash, in order.
std::vector<std::pair<double, std::string>> ReferenceHashes(const std::string& clip);

// Names of this process's threads, and whether any engine thread is alive.
std::vector<std::string> ThreadNames();
std::vector<std::string> EngineThreads();

// Runs the event loop until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// Every test gets a frame, a canvas and a player window in it.
class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // SetFile with software decoding and volume 100.
    void Open(const std::string& path, const wxString& hardware = "none");
    // Quit and wait for the close to have run.
    void QuitAndWait();
    // Waits until the reader of the file opened last ended by itself.
    bool WaitForStop(int timeoutMs);
    bool WaitForFrames(size_t count, int timeoutMs);

    wxWindow* frame = nullptr;
    RecordingCanvas* canvas = nullptr;
    CFFmfc* player = nullptr;
    RecordingControl control;
    int stopsBeforeOpen = 0;
};
}
