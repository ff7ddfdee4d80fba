#include "libPicture/VideoPlayer.h"

#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "libUtility/utility.h"

namespace Lumivex::Video
{
int NormalizeRotation(int degrees)
{
    int turn = degrees % 360;
    if (turn < 0)
        turn += 360;
    return (turn == 90 || turn == 180 || turn == 270) ? turn : 0;
}

COpenCVVideoPlayer::COpenCVVideoPlayer(const wxString& name) : fileName(ConvertToStdString(name))
{
    capture = new cv::VideoCapture();
    try
    {
        opened = capture->open(fileName, cv::CAP_FFMPEG);
        // We turn frames ourselves by the stated rotation, so that sizes
        // and frames agree whatever OpenCV's default is.
        if (opened)
            capture->set(cv::CAP_PROP_ORIENTATION_AUTO, 0);
    }
    catch (const cv::Exception& e)
    {
        fprintf(stderr, "COpenCVVideoPlayer: %s\n", e.what());
        opened = false;
    }
}

COpenCVVideoPlayer::~COpenCVVideoPlayer()
{
    delete capture;
}

bool COpenCVVideoPlayer::IsOpened()
{
    return opened;
}

bool COpenCVVideoPlayer::IsOk()
{
    return opened;
}

void COpenCVVideoPlayer::SeekToBegin()
{
    if (opened)
        capture->set(cv::CAP_PROP_POS_FRAMES, 0);
}

void COpenCVVideoPlayer::SeekToPos(int& frame)
{
    if (opened)
        capture->set(cv::CAP_PROP_POS_FRAMES, frame);
}

int COpenCVVideoPlayer::SeekToTimePosition(int& seconds)
{
    if (!opened)
        return -1;
    const double fps = capture->get(cv::CAP_PROP_FPS);
    if (seconds != 0)
        capture->set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(seconds) * fps);
    return 0;
}

int COpenCVVideoPlayer::GetDuration()
{
    if (!opened)
        return 0;
    const double fps = capture->get(cv::CAP_PROP_FPS);
    const double frames = capture->get(cv::CAP_PROP_FRAME_COUNT);
    // A stream without a usable rate or frame count has no duration we can
    // trust (an MPEG program stream tells a huge negative count).
    if (!(fps > 0.0) || !(frames > 0.0) || frames / fps > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(frames / fps);
}

int COpenCVVideoPlayer::GetFps()
{
    return opened ? static_cast<int>(capture->get(cv::CAP_PROP_FPS)) : 0;
}

int COpenCVVideoPlayer::GetFrameRate()
{
    return GetFps();
}

int COpenCVVideoPlayer::GetWidth()
{
    return opened ? static_cast<int>(capture->get(cv::CAP_PROP_FRAME_WIDTH)) : 0;
}

int COpenCVVideoPlayer::GetHeight()
{
    return opened ? static_cast<int>(capture->get(cv::CAP_PROP_FRAME_HEIGHT)) : 0;
}

void COpenCVVideoPlayer::GetAspectRatio(int& numerator, int& denominator)
{
    if (!opened)
    {
        numerator = 0;
        denominator = 0;
        return;
    }
    numerator = static_cast<int>(capture->get(cv::CAP_PROP_SAR_NUM));
    denominator = static_cast<int>(capture->get(cv::CAP_PROP_SAR_DEN));
}

int COpenCVVideoPlayer::GetOrientation()
{
    return opened ? static_cast<int>(capture->get(cv::CAP_PROP_ORIENTATION_META)) : 0;
}

cv::Mat COpenCVVideoPlayer::GetVideoFrame(const bool&)
{
    cv::Mat frame;
    try
    {
        (*capture) >> frame;
    }
    catch (const cv::Exception& e)
    {
        fprintf(stderr, "COpenCVVideoPlayer: %s\n", e.what());
        frame.release();
    }
    // No frame (end of stream, damaged data, file not open): the viewer's
    // seek and the converter take an empty matrix as "nothing here".
    if (frame.empty())
        return cv::Mat();
    cv::cvtColor(frame, frame, cv::COLOR_BGR2BGRA);
    // The stated rotation is the display matrix's angle: the counter-clockwise
    // turn that shows the frame upright (as ffmpeg and players show it).
    switch (NormalizeRotation(GetOrientation()))
    {
    case 90:
        cv::rotate(frame, frame, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    case 180:
        cv::rotate(frame, frame, cv::ROTATE_180);
        break;
    case 270:
        cv::rotate(frame, frame, cv::ROTATE_90_CLOCKWISE);
        break;
    default:
        break;
    }
    return frame;
}
}
