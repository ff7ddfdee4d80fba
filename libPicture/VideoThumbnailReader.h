#pragma once
// One open video file handing out frames fitted into a box: at a percentage
// of the duration, at a time in seconds, or a list of up to twenty
// thumbnails for a strip.
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

class CFrameThumbnail;

namespace Lumivex::Video
{
class IVideoPlayer;
}

class CVideoThumbnailReader
{
public:
    explicit CVideoThumbnailReader(const wxString& fileName);
    ~CVideoThumbnailReader();
    CVideoThumbnailReader(const CVideoThumbnailReader&) = delete;
    CVideoThumbnailReader& operator=(const CVideoThumbnailReader&) = delete;

    bool IsOk();
    int64_t GetMovieDuration();
    // Size as the stream stores it (before rotation or pixel aspect).
    void GetMovieSize(int& width, int& height);
    // Stored rotation with -90 given as 90 and -270 as 270.
    int GetOrientation();

    cv::Mat GetVideoFramePercent(const int& percent, const int& boxWidth, const int& boxHeight);
    cv::Mat GetVideoFrameTime(const int64_t& seconds, const int& boxWidth, const int& boxHeight);
    cv::Mat GetVideoFirstFrame(const int& boxWidth, const int& boxHeight);
    // New records the caller owns.
    std::vector<CFrameThumbnail*> GetVideoListFrame(const int& boxWidth, const int& boxHeight);
    // Reads at the stored position; a box side below 1 keeps the frame's size.
    void GetFrameAtCurrentPosition(cv::Mat& frame, const int& boxWidth, const int& boxHeight);
    void SetPosition(const int64_t& seconds);

    // Target size of a frame of width x height (stored sizes, pixel aspect
    // applied) fitted with its longer side on the longer box side.
    static cv::Size FitFrameSize(int width, int height, int orientation, int boxWidth, int boxHeight);

private:
    struct State;
    wxString fileName;
    std::unique_ptr<State> state;
};
