/*
 * Turns a position in an open video into a picture fitted to a box. The constructor opens the
 * player and copies size, rotation and duration into the state once. The frame getters then store
 * a position there and let GetFrameAtCurrentPosition seek, decode and scale. That position and the
 * player's place in the stream are shared by all of them, so calls on one reader must not overlap.
 */
#include "libPicture/VideoThumbnailReader.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "libPicture/FrameThumbnail.h"
#include "libPicture/VideoPlayer.h"
#include "libUtility/Trace.h"

using Lumivex::Video::COpenCVVideoPlayer;
using Lumivex::Video::IVideoPlayer;

struct CVideoThumbnailReader::State
{
    // Duration and position are whole seconds. Duration is 0 when the file did not open or its
    // length is unknown.
    int64_t duration = 0;
    int64_t position = 0;
    std::unique_ptr<IVideoPlayer> player;
    int width = 0;
    int height = 0;
    int orientation = 0;
    wxString fileName;
};

// A file that does not open still gives a complete object: the player answers zeros and IsOk tells
// the caller.
CVideoThumbnailReader::CVideoThumbnailReader(const wxString& name) : fileName(name), state(new State)
{
    LUMIVEX_TRACE("Filename : %s \n", static_cast<const char*>(name.utf8_str()));
    state->fileName = name;
    state->player.reset(new COpenCVVideoPlayer(name));
    state->width = state->player->GetWidth();
    state->height = state->player->GetHeight();
    state->orientation = state->player->GetOrientation();
    state->duration = state->player->GetDuration();
}

CVideoThumbnailReader::~CVideoThumbnailReader() = default;

bool CVideoThumbnailReader::IsOk()
{
    return state->player->IsOpened();
}

int64_t CVideoThumbnailReader::GetMovieDuration()
{
    return state->duration;
}

void CVideoThumbnailReader::GetMovieSize(int& width, int& height)
{
    width = state->width;
    height = state->height;
}

// Only these two values are mapped; others, such as -180, come back as stored. Scaling uses the
// stored rotation, not this result.
int CVideoThumbnailReader::GetOrientation()
{
    if (state->orientation == -90)
        return 90;
    if (state->orientation == -270)
        return 270;
    return state->orientation;
}

void CVideoThumbnailReader::SetPosition(const int64_t& seconds)
{
    state->position = seconds;
}

cv::Mat CVideoThumbnailReader::GetVideoFramePercent(const int& percent, const int& boxWidth, const int& boxHeight)
{
    // Multiplied before dividing to keep the fraction until the end: 50 % of 125 s is 6250 / 100 =
    // 62 s.
    state->position = static_cast<int64_t>(percent) * state->duration / 100;
    cv::Mat frame;
    GetFrameAtCurrentPosition(frame, boxWidth, boxHeight);
    return frame;
}

cv::Mat CVideoThumbnailReader::GetVideoFrameTime(const int64_t& seconds, const int& boxWidth, const int& boxHeight)
{
    state->position = seconds;
    cv::Mat frame;
    GetFrameAtCurrentPosition(frame, boxWidth, boxHeight);
    return frame;
}

cv::Mat CVideoThumbnailReader::GetVideoFirstFrame(const int& boxWidth, const int& boxHeight)
{
    state->position = 0;
    cv::Mat frame;
    GetFrameAtCurrentPosition(frame, boxWidth, boxHeight);
    return frame;
}

// Only the longer box side counts, so the result can exceed the shorter one: 1920 x 1080 in a 200
// x 100 box gives 200 x 112.
cv::Size CVideoThumbnailReader::FitFrameSize(int width, int height, int orientation, int boxWidth, int boxHeight)
{
    const float side = static_cast<float>(std::max(boxWidth, boxHeight));
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Must come before the divisions below. The caller takes 0 x 0 as "leave the frame unscaled".
    if (width <= 0 || height <= 0)
        return cv::Size(0, 0);
    const int turn = Lumivex::Video::NormalizeRotation(orientation);
    // A frame turned by a quarter has its stored sides exchanged.
    if (turn == 90 || turn == 270)
    {
        // 1920 x 1080 turned by 90 is shown upright, so a side of 200 gives 112 x 200.
        if (width > height)
            return cv::Size(static_cast<int>(side / w * h), static_cast<int>(side));
        return cv::Size(static_cast<int>(side), static_cast<int>(side / h * w));
    }
    if (width > height)
        return cv::Size(static_cast<int>(side), static_cast<int>(side / w * h));
    return cv::Size(static_cast<int>(side / h * w), static_cast<int>(side));
}

void CVideoThumbnailReader::GetFrameAtCurrentPosition(cv::Mat& frame, const int& boxWidth, const int& boxHeight)
{
    // SeekToTimePosition does not move the stream for 0 seconds, hence the separate way to the
    // start.
    if (state->position > 0)
    {
        int seconds = static_cast<int>(state->position);
        state->player->SeekToTimePosition(seconds);
    }
    else
    {
        // Position 0 is the start of the file, not whatever follows the
        // last frame read.
        state->player->SeekToBegin();
    }
    frame = state->player->GetVideoFrame(true);
    if (boxWidth < 1 || boxHeight < 1)
        return;
    int width = state->width;
    const int height = state->height;
    int numerator = 0;
    int denominator = 0;
    state->player->GetAspectRatio(numerator, denominator);
    // Non-square pixels change the shown width only: 720 stored at 16:15 becomes 768. A zero in
    // either part means no known ratio.
    if (numerator != 0 && denominator != 0)
        width = width * numerator / denominator;
    // The frame is already upright while width and height are still as stored, so the rotation is
    // passed to exchange the sides.
    const cv::Size target = FitFrameSize(width, height, state->orientation, boxWidth, boxHeight);
    if (target.width > 0 && target.height > 0 && !frame.empty())
        cv::resize(frame, frame, target, 0, 0, cv::INTER_LINEAR);
}

// From 20 seconds on, twenty entries stand 5 % apart: 60 s gives 0, 3, 6 up to 57. Shorter videos
// get one entry for each second, all with percent 0, and an unknown duration gives an empty list.
std::vector<CFrameThumbnail*> CVideoThumbnailReader::GetVideoListFrame(const int& boxWidth, const int& boxHeight)
{
    std::vector<CFrameThumbnail*> list;
    const int64_t duration = state->duration;
    auto addEntry = [&](int percent, int64_t position) {
        CFrameThumbnail* entry = nullptr;
        try
        {
            entry = new CFrameThumbnail();
            entry->percent = percent;
            entry->filename = fileName;
            state->position = position;
            cv::Mat frame;
            try
            {
                GetFrameAtCurrentPosition(frame, boxWidth, boxHeight);
            }
            catch (...)
            {
                // A frame that cannot be read leaves an empty picture in its entry.
            }
            entry->index = static_cast<int>(position);
            entry->image = ConvertMatToWxImage(frame);
            // From here the list holds the record. If anything before this throws, the handler
            // below deletes it and the remaining positions are still tried.
            list.push_back(entry);
        }
        catch (...)
        {
            fprintf(stderr, "%s: no thumbnail at %d %%\n", static_cast<const char*>(fileName.utf8_str()), percent);
            delete entry;
        }
    };
    // At 20 seconds a 5 % step is exactly one second, so no two entries share a position.
    if (duration >= 20)
    {
        for (int percent = 0; percent < 100; percent += 5)
            addEntry(percent, static_cast<int>(static_cast<int64_t>(percent) * duration / 100));
    }
    else
    {
        for (int64_t second = 0; second < duration; ++second)
            addEntry(0, second);
    }
    return list;
}
