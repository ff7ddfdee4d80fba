// Master clock, picture timing and the refresh step that hands pictures,
// the playback clock and subtitles to the video control; pause and step.
#include "video/FFmfcPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libWindow/MasterWindow.h"
#include "video/VideoControlInterface.h"

namespace
{
// Tolerances of a picture's distance from the master clock.
constexpr double kSyncThresholdLow = 0.04;
// RefreshVideo also uses this limit, as the lateness beyond which the frame timer starts again
// from the present time.
constexpr double kSyncThresholdHigh = 0.1;
// Pictures longer than this are lengthened by the distance, not doubled.
constexpr double kFrameRepeatLimit = 0.1;
constexpr double kExternalSpeedLowest = 0.900;
constexpr double kExternalSpeedHighest = 1.010;
constexpr double kExternalSpeedStep = 0.001;
constexpr int kExternalQueueLow = 2;
constexpr int kExternalQueueHigh = 10;
}

// Picks the clock the others are compared with. A wanted master whose stream is absent is
// replaced: 1 (video) falls back to 0 (audio), and 0 falls back to 2 (external). The answer can
// change as streams open and close, so callers ask again instead of keeping it.
int CFFmfcPlayer::GetMasterSyncType(PlayerState* state)
{
    if (state->syncType == 1)
        return state->videoStream.load() != nullptr ? 1 : 0;
    if (state->syncType == 0)
        return state->audioStream.load() != nullptr ? 0 : 2;
    return 2;
}

double CFFmfcPlayer::GetMasterClock(PlayerState* state)
{
    switch (GetMasterSyncType(state))
    {
    case 1:
        return state->videoClock.Get();
    case 0:
        return state->audioClock.Get();
    default:
        return state->externalClock.Get();
    }
}

// Moves the external clock's speed by at most one step per call, so the rate follows the packet
// queues gradually. One short queue is enough to slow down, while speeding up needs every present
// stream above the upper level. With 2 video packets waiting, speed 1.000 becomes 0.999; with 3 to
// 10 waiting it drifts back to 1.0.
void CFFmfcPlayer::AdjustExternalClockSpeed(PlayerState* state)
{
    const bool hasVideo = state->videoStreamIndex.load() >= 0;
    const bool hasAudio = state->audioStreamIndex.load() >= 0;
    const int videoPackets = state->videoPackets.PacketCount();
    const int audioPackets = state->audioPackets.PacketCount();
    PlayerClock& clock = state->externalClock;
    const double speed = clock.GetSpeed();
    if ((hasVideo && videoPackets <= kExternalQueueLow) || (hasAudio && audioPackets <= kExternalQueueLow))
        clock.SetSpeed(std::max(kExternalSpeedLowest, speed - kExternalSpeedStep));
    else if ((!hasVideo || videoPackets > kExternalQueueHigh) && (!hasAudio || audioPackets > kExternalQueueHigh))
        clock.SetSpeed(std::min(kExternalSpeedHighest, speed + kExternalSpeedStep));
    else if (speed != 1.0)
    {
        // Within one step of 1.0 the speed snaps to exactly 1.0, otherwise it would swing around
        // it: 0.995 becomes 0.996, but 1.0004 becomes 1.0.
        const double towardsOne = speed < 1.0 ? kExternalSpeedStep : -kExternalSpeedStep;
        clock.SetSpeed(std::fabs(1.0 - speed) <= kExternalSpeedStep ? 1.0 : speed + towardsOne);
    }
}

// Seconds that picture should stay before next, taken from their timestamps: 10.00 and 10.04 give
// 0.04. Pictures with different serials give 0, so the first one after a seek is not held back.
double CFFmfcPlayer::FrameDuration(PlayerState* state, const PlayerFrame* picture, const PlayerFrame* next)
{
    if (picture->serial != next->serial)
        return 0.0;
    const double gap = next->time - picture->time;
    // A missing timestamp makes the gap NaN. That case, a backward step or an overlong jump falls
    // back on the picture's own duration.
    if (std::isnan(gap) || gap <= 0.0 || gap > state->maxFrameDuration)
        return picture->duration;
    return gap;
}

// Stretches or shortens the nominal delay to bring video towards the master clock; a positive
// distance means video is ahead. With nominal 0.04 the threshold is 0.04: 0.06 behind gives 0, and
// 0.06 ahead gives 0.08. With nominal 0.2 and 0.15 ahead the result is 0.35.
double CFFmfcPlayer::ComputeFrameDelay(PlayerState* state, double nominal)
{
    double delay = nominal;
    double distance = 0.0;
    if (GetMasterSyncType(state) != 1)
    {
        distance = state->videoClock.Get() - GetMasterClock(state);
        const double threshold = std::max(kSyncThresholdLow, std::min(kSyncThresholdHigh, delay));
        // A NaN or very large distance says nothing useful about drift, so the nominal delay is
        // kept.
        if (!std::isnan(distance) && std::fabs(distance) < state->maxFrameDuration)
        {
            if (distance <= -threshold)
                delay = std::max(0.0, delay + distance);
            else if (distance >= threshold)
                delay = delay > kFrameRepeatLimit ? delay + distance : 2.0 * delay;
        }
    }
    av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -distance);
    return delay;
}

void CFFmfcPlayer::UpdateVideoClock(PlayerState* state, double time, int64_t, int serial)
{
    state->videoClock.Set(time, serial);
    state->externalClock.SyncToSlave(state->videoClock);
}

// Drops subtitles from the head of the queue until it meets one still valid. Display times are
// milliseconds relative to the subtitle's own time: one at 12.0 with end 3000 expires once the
// video clock passes 15.0.
void CFFmfcPlayer::RetireSubtitles(PlayerState* state)
{
    if (state->subtitleStream.load() == nullptr)
        return;
    PlayerFrameQueue& queue = state->subtitleQueue;
    const double videoTime = state->videoClock.GetTime();
    while (queue.Remaining() > 0)
    {
        const PlayerFrame* first = queue.Peek();
        const PlayerFrame* second = queue.Remaining() > 1 ? queue.PeekNext() : nullptr;
        const bool stale = first->serial != state->subtitlePackets.Serial();
        const bool expired = videoTime > first->time + first->subtitle.end_display_time / 1000.0f;
        // The start of the following subtitle ends this one, even if its own end time has not been
        // reached.
        const bool replaced =
            second != nullptr && videoTime > second->time + second->subtitle.start_display_time / 1000.0f;
        if (!stale && !expired && !replaced)
            break;
        queue.Next();
        // What the control shows went with it: the picture must go too.
        if (state->subtitleOnScreen)
        {
            state->subtitleOnScreen = false;
            if (CVideoControlInterface* control = GetRegisteredVideoControl())
                control->DeleteSubtitulePicture();
        }
    }
}

// One pass of the display loop. On entry remaining holds the longest wait in seconds the caller
// accepts, and it is only ever lowered here, to the time until the next picture or visualisation
// is due.
void CFFmfcPlayer::RefreshVideo(PlayerState* state, double& remaining)
{
    const bool isPaused = state->paused.load() != 0;
    if (!isPaused && GetMasterSyncType(state) == 2 && state->realtime)
        AdjustExternalClockSpeed(state);

    if (!displayDisabled && state->displayMode.load() != 0 && state->audioStream.load() != nullptr)
    {
        const double now = PlayerClock::Now();
        if (state->forceRefresh.load() != 0 || state->lastDisplayTime + visualisationInterval < now)
        {
            DisplayCurrentFrame(state);
            state->lastDisplayTime = now;
        }
        remaining = std::min(remaining, state->lastDisplayTime + visualisationInterval - now);
    }

    if (state->videoStream.load() != nullptr)
    {
        PlayerFrameQueue& pictures = state->pictureQueue;
        while (pictures.Remaining() > 0)
        {
            PlayerFrame* last = pictures.PeekLast();
            PlayerFrame* current = pictures.Peek();
            if (current->serial != state->videoPackets.Serial())
            {
                // Decoded before the last seek: never shown.
                pictures.Next();
                continue;
            }
            // The old timer belongs to pictures before the seek. Restarting it, together with the
            // zero duration FrameDuration gives here, makes this picture due at once.
            if (last->serial != current->serial)
                state->frameTimer = PlayerClock::Now();
            if (state->paused.load() != 0)
                break;

            const double delay = ComputeFrameDelay(state, FrameDuration(state, last, current));
            const double now = PlayerClock::Now();
            const double due = state->frameTimer.load() + delay;
            if (now < due)
            {
                remaining = std::min(due - now, remaining);
                break;
            }
            // Advancing to the due time rather than to now keeps small delays from adding up:
            // timer 100.00, delay 0.04 and now 100.05 give 100.04, so the next picture is still
            // timed from the schedule.
            state->frameTimer = due;
            // When more than 0.1 s late the schedule is abandoned; otherwise a run of pictures
            // would be rushed out to catch up.
            if (delay > 0 && now - due > kSyncThresholdHigh)
                state->frameTimer = now;

            {
                std::lock_guard<std::mutex> hold(pictures.Lock());
                if (!std::isnan(current->time))
                    UpdateVideoClock(state, current->time, current->position, current->serial);
            }

            if (pictures.Remaining() > 1)
            {
                const PlayerFrame* next = pictures.PeekNext();
                const double span = FrameDuration(state, current, next);
                // This picture's whole span has already passed, so it is skipped for the next one:
                // timer 100.00, span 0.04 and now 100.05 drop it. The last queued picture is kept
                // because a successor is required, and a step must show its picture.
                if (state->step.load() == 0 && IsFrameDroppingAllowed(state) && now > state->frameTimer.load() + span)
                {
                    pictures.Next();
                    continue;
                }
            }

            // Comes after the clock update, so subtitles are judged against the picture about to
            // be shown.
            RetireSubtitles(state);
            // Advancing makes this picture the one PeekLast returns, which is what
            // DisplayCurrentFrame draws.
            pictures.Next();
            state->forceRefresh = 1;
            // StepOneFrame let playback run for this picture; now that it is taken, pause again.
            if (state->step.load() != 0 && state->paused.load() == 0)
                TogglePauseState(state);
            break;
        }
    }

    // Also reached while paused, so a pending forceRefresh redraws the last shown picture without
    // advancing the queue.
    if (!displayDisabled && state->forceRefresh.load() != 0 && state->displayMode.load() == 0 &&
        state->pictureQueue.HasShownFrame())
        DisplayCurrentFrame(state);
    state->forceRefresh = 0;
}

// Draws the bitmap rectangles of a subtitle onto one transparent BGRA picture. The first pass
// finds the extent the rectangles need, which becomes the canvas size when width or height is not
// positive: x 100 with w 200 needs 300 columns.
cv::Mat CFFmfcPlayer::ComposeSubtitle(const AVSubtitle& subtitle, int width, int height)
{
    int right = 0;
    int bottom = 0;
    for (unsigned i = 0; i < subtitle.num_rects; ++i)
    {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (rect == nullptr || rect->type != SUBTITLE_BITMAP)
            continue;
        right = std::max(right, rect->x + rect->w);
        bottom = std::max(bottom, rect->y + rect->h);
    }
    // A subtitle with nothing to draw (DVB sends one to clear the screen)
    // gives no picture.
    if (right <= 0 || bottom <= 0)
        return cv::Mat();
    if (width <= 0 || height <= 0)
    {
        width = right;
        height = bottom;
    }
    cv::Mat canvas(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    for (unsigned i = 0; i < subtitle.num_rects; ++i)
    {
        const AVSubtitleRect* rect = subtitle.rects[i];
        if (rect == nullptr || rect->type != SUBTITLE_BITMAP || rect->data[0] == nullptr || rect->data[1] == nullptr ||
            rect->w <= 0 || rect->h <= 0)
            continue;
        for (int row = 0; row < rect->h; ++row)
        {
            const int y = rect->y + row;
            if (y < 0 || y >= height)
                continue;
            // Rows are linesize bytes apart, which may be more than the rectangle's width.
            const uint8_t* indexes = rect->data[0] + static_cast<ptrdiff_t>(row) * rect->linesize[0];
            auto* out = canvas.ptr<cv::Vec4b>(y);
            for (int column = 0; column < rect->w; ++column)
            {
                const int x = rect->x + column;
                const int entry = indexes[column];
                // Clips pixels outside the canvas and rejects indexes beyond the palette, which
                // would read past its end.
                if (x < 0 || x >= width || entry >= std::max(rect->nb_colors, 0))
                    continue;
                uint32_t argb = 0;
                std::memcpy(&argb, rect->data[1] + 4 * entry, sizeof(argb));
                // The palette entry holds alpha in its top byte and blue in its lowest, so
                // 0xFF102030 is stored as 30, 20, 10, FF.
                out[x] = cv::Vec4b(static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                   static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24));
            }
        }
    }
    return canvas;
}

// Hands the head subtitle to the control once the picture has reached its start. It stays queued,
// so it is composed again on later displays until RetireSubtitles removes it.
void CFFmfcPlayer::ShowDueSubtitle(PlayerState* state, const PlayerFrame* picture)
{
    PlayerFrameQueue& queue = state->subtitleQueue;
    if (queue.Remaining() <= 0)
        return;
    const PlayerFrame* subtitle = queue.Peek();
    // The negated comparison also returns when the picture's time is NaN.
    if (!(picture->time >= subtitle->time + subtitle->subtitle.start_display_time * 0.001))
        return;
    cv::Mat composed = ComposeSubtitle(subtitle->subtitle, subtitle->width, subtitle->height);
    CVideoControlInterface* control = GetRegisteredVideoControl();
    if (control == nullptr)
        return;
    if (!composed.empty())
    {
        control->SetSubtitulePicture(composed);
        state->subtitleOnScreen = true;
    }
    else if (state->subtitleOnScreen)
    {
        // A clearing subtitle: nothing may stay on the screen.
        control->DeleteSubtitulePicture();
        state->subtitleOnScreen = false;
    }
}

void CFFmfcPlayer::DisplayCurrentFrame(PlayerState* state)
{
    if (Lumivex::Window::CMasterWindow::IsEndProgram())
        return;
    PlayerFrame* picture = state->pictureQueue.PeekLast();
    const float aspect = picture->displayAspect.num == 0 ? 0.0f : static_cast<float>(av_q2d(picture->displayAspect));
    CVideoControlInterface* control = GetRegisteredVideoControl();
    if (control != nullptr)
    {
        // A picture without a time gives no position.
        if (state->paused.load() == 0 && !std::isnan(picture->time))
            control->SetCurrentClock(static_cast<int64_t>(picture->time * 1000));
        if (picture->frame != nullptr && picture->frame->data[0] != nullptr)
            control->SetData(picture->frame, aspect);
    }
    if (state->subtitleStream.load() != nullptr)
        ShowDueSubtitle(state, picture);
    else if (control != nullptr)
    {
        control->DeleteSubtitulePicture();
        state->subtitleOnScreen = false;
    }
}

// Flips the pause state and applies it to the three clocks together.
void CFFmfcPlayer::TogglePauseState(PlayerState* state)
{
    if (state->paused.load() != 0)
    {
        // Shifts the schedule by the time since the video clock was last updated, so the pause
        // does not count as lateness.
        state->frameTimer = state->frameTimer.load() + PlayerClock::Now() - state->videoClock.GetLastUpdated();
        if (state->readPauseResult.load() != AVERROR(ENOSYS))
            state->videoClock.SetPaused(false);
        state->videoClock.Set(state->videoClock.Get(), state->videoClock.GetSerial());
    }
    state->externalClock.Set(state->externalClock.Get(), state->externalClock.GetSerial());
    const bool nowPaused = state->paused.load() == 0;
    state->paused = nowPaused ? 1 : 0;
    state->audioClock.SetPaused(nowPaused);
    state->videoClock.SetPaused(nowPaused);
    state->externalClock.SetPaused(nowPaused);
}

// Clearing step matters when resuming: left at 1, it would make RefreshVideo pause again after one
// picture.
void CFFmfcPlayer::TogglePause(PlayerState* state)
{
    TogglePauseState(state);
    state->step = 0;
}

void CFFmfcPlayer::ResumePlayback(PlayerState* state)
{
    if (state->paused.load() != 0)
        TogglePauseState(state);
    state->step = 0;
}

// Playback must run for a picture to be taken, so a pause is lifted first. RefreshVideo restores
// it after the next picture; if already playing, playback stops there.
void CFFmfcPlayer::StepOneFrame(PlayerState* state)
{
    if (state->paused.load() != 0)
        TogglePauseState(state);
    state->step = 1;
}
