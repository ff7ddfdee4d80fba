#pragma once
// What the playback engine calls on the video control. The engine's threads
// call it; the control answers each call by posting events to its canvas or
// under the lock of what it writes, never by touching its display directly.
#include <cstdint>

#include <opencv2/core.hpp>
#include <wx/string.h>

struct AVFrame;

class CVideoControlInterface
{
public:
    virtual ~CVideoControlInterface() = default;

    // Refresh thread, for each shown picture while playing: the playback
    // clock in milliseconds (the file's own start time included).
    virtual void SetCurrentClock(const int64_t& clockMs) = 0;
    // Refresh thread: the picture to show and its display aspect ratio (0
    // when the file gives none). The frame is the engine's: convert it
    // within the call, keep no pointer to it.
    virtual void SetData(AVFrame* frame, const float& sampleAspectRatio) = 0;
    // UI thread, when a file opens: the size of the display area.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Video decoder thread: no hardware format was offered; the control
    // turns hardware decoding off and reopens the file in software.
    virtual void OnHardwareDecodingFailed() = 0;
    // The hardware decoder name to use, "none" for software.
    virtual wxString GetAcceleratorHardware() = 0;
    // Refresh thread: a subtitle became due (four channels, blue-green-
    // red-alpha, the size of the subtitle canvas); and its removal.
    virtual void SetSubtitulePicture(cv::Mat& picture) = 0;
    virtual void DeleteSubtitulePicture() = 0;
    virtual void ChangeAudioStream(const int& index) = 0;
    virtual int GetVolume() = 0;
    // Reader thread, when the video stream opens: its display rotation.
    virtual void SetRotation(const int& rotation) = 0;
    // Reader thread, once the file is open: microseconds, 0 when unknown.
    virtual void SetVideoDuration(const int64_t& duration, const int64_t& startTime) = 0;
};
