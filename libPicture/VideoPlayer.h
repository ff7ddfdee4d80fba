#pragma once
// Frame source of a video file for thumbnails, still frames and the
// converter's probe: OpenCV's video input on the FFmpeg back end.
#include <string>

#include <opencv2/core.hpp>
#include <wx/string.h>

namespace cv
{
class VideoCapture;
}

namespace Lumivex::Video
{
class IVideoPlayer
{
public:
    virtual ~IVideoPlayer() = default;
    virtual bool IsOpened() = 0;
    virtual void SeekToBegin() = 0;
    virtual void SeekToPos(int& frame) = 0;
    // 0 done, -1 not open.
    virtual int SeekToTimePosition(int& seconds) = 0;
    virtual int GetDuration() = 0;
    virtual int GetFps() = 0;
    virtual int GetFrameRate() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool IsOk() = 0;
    virtual void GetAspectRatio(int& numerator, int& denominator) = 0;
    // Rotation in degrees as the container states it (may be negative).
    virtual int GetOrientation() = 0;
    // The next frame, 8-bit BGRA, turned upright; empty past the end.
    virtual cv::Mat GetVideoFrame(const bool& upright) = 0;
};

class COpenCVVideoPlayer : public IVideoPlayer
{
public:
    explicit COpenCVVideoPlayer(const wxString& fileName);
    ~COpenCVVideoPlayer() override;
    COpenCVVideoPlayer(const COpenCVVideoPlayer&) = delete;
    COpenCVVideoPlayer& operator=(const COpenCVVideoPlayer&) = delete;

    bool IsOpened() override;
    void SeekToBegin() override;
    void SeekToPos(int& frame) override;
    int SeekToTimePosition(int& seconds) override;
    int GetDuration() override;
    int GetFps() override;
    int GetFrameRate() override;
    int GetWidth() override;
    int GetHeight() override;
    bool IsOk() override;
    void GetAspectRatio(int& numerator, int& denominator) override;
    int GetOrientation() override;
    cv::Mat GetVideoFrame(const bool& upright) override;

private:
    std::string fileName;
    cv::VideoCapture* capture = nullptr;
    bool opened = false;
};

// Rotation of a stream in degrees (any sign, any whole turn) as 0, 90, 180
// or 270, counter-clockwise as the display matrix counts.
int NormalizeRotation(int degrees);
}
