// Progress reports to the dialog: at most one short-lived thread at a time;
// frames that arrive while one runs get none.
#include <algorithm>
#include <cmath>

#include "converter/CompressVideo.h"
#include "converter/VideoTranscoder.h"

wxString CVideoTranscoder::FormatTime(int seconds)
{
    return wxString::Format("%02d:%02d:%02d\n", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

double CVideoTranscoder::DoneFraction() const
{
    double fraction = 0;
    if (videoStreamIndex >= 0)
        fraction = totalFrames > 0 ? framesDone.load() / totalFrames : 0.0;
    else
        fraction = duration > 0 ? audioSecondsDone.load() / duration : 0.0;
    return std::clamp(fraction, 0.0, 1.0);
}

void CVideoTranscoder::ProgressEstimate::Add(double seconds, double done)
{
    // The start-up says nothing of the pace that follows.
    if (done < warm)
        return;
    samples.push_back(Sample{seconds, done});
    // One sample at or before the window's start stays, so that the window
    // is always covered.
    while (samples.size() > 2 && samples[1].seconds <= seconds - window)
        samples.pop_front();
}

bool CVideoTranscoder::ProgressEstimate::Ready() const
{
    return samples.size() >= 2 && samples.back().seconds - samples.front().seconds >= least &&
           samples.back().done > samples.front().done && samples.back().done - samples.front().done >= leastWork;
}

double CVideoTranscoder::ProgressEstimate::Rate() const
{
    if (!Ready())
        return 0.0;
    return (samples.back().done - samples.front().done) / (samples.back().seconds - samples.front().seconds);
}

double CVideoTranscoder::ProgressEstimate::Remaining(double total) const
{
    const double rate = Rate();
    if (rate <= 0.0)
        return 0.0;
    return std::max(0.0, total - samples.back().done) / rate;
}

CVideoTranscoder::ProgressReport CVideoTranscoder::ComposeProgress(double seconds, double total, double fraction,
                                                                   int elapsed, bool hasVideo,
                                                                   const ProgressEstimate& estimate)
{
    ProgressReport report;
    report.progress =
        wxString::Format("Progress : %d percent - Total Second : %d / %d", static_cast<int>(fraction * 100),
                         static_cast<int>(seconds * fraction), static_cast<int>(seconds));
    report.range = static_cast<int>(seconds);
    report.value = static_cast<int>(seconds * fraction);
    report.elapsed = FormatTime(elapsed);
    // Early rates say nothing of the rest (start-up, the first key frames):
    // nothing is shown until enough work tells.
    if (estimate.Ready())
    {
        if (hasVideo)
            report.rate = wxString::Format("%d fps", static_cast<int>(std::lround(estimate.Rate())));
        const double left = estimate.Remaining(hasVideo ? total : seconds);
        report.remaining = FormatTime(static_cast<int>(std::lround(left)));
    }
    return report;
}

bool CVideoTranscoder::StartProgressThread(const cv::Mat& picture, AVFrame* frame)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(readyLock);
        // One report at a time, and a few a second: more would only keep
        // the screen busy.
        if (!ready || (lastReport != std::chrono::steady_clock::time_point() && now - lastReport < ReportInterval))
            return false;
        ready = false;
        lastReport = now;
    }
    JoinProgressThread();
    {
        // The report makes its own small picture: the worker only keeps a
        // reference to what it has (no copy of the frame).
        std::lock_guard<std::mutex> lock(pictureLock);
        progressPicture = picture;
        if (progressFrame == nullptr)
            progressFrame = av_frame_alloc();
        if (progressFrame != nullptr)
        {
            av_frame_unref(progressFrame);
            if (picture.empty() && frame != nullptr && av_frame_ref(progressFrame, frame) < 0)
                av_frame_unref(progressFrame);
        }
    }
    progressThread = std::thread(&CVideoTranscoder::ReportProgress, this);
    return true;
}

void CVideoTranscoder::JoinProgressThread()
{
    if (progressThread.joinable())
        progressThread.join();
}

cv::Mat CVideoTranscoder::ProgressPictureOf(const AVFrame* frame)
{
    // Fitted into the dialog's picture area, converted in one step.
    const wxSize box = dialog->GetPictureBoxSize();
    float factor = CompressVideo::FitFactor(frame->width, frame->height, box.GetWidth(), box.GetHeight());
    if (factor <= 0.0f || factor > 1.0f)
        factor = 1.0f;
    const int width = std::max(1, static_cast<int>(frame->width * factor));
    const int height = std::max(1, static_cast<int>(frame->height * factor));
    progressScaler =
        sws_getCachedContext(progressScaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             width, height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr);
    if (progressScaler == nullptr)
        return cv::Mat();
    cv::Mat picture(height, width, CV_8UC4);
    uint8_t* planes[4] = {picture.data, nullptr, nullptr, nullptr};
    const int lines[4] = {static_cast<int>(picture.step), 0, 0, 0};
    sws_scale(progressScaler, frame->data, frame->linesize, 0, frame->height, planes, lines);
    return picture;
}

void CVideoTranscoder::ReportProgress()
{
    {
        std::lock_guard<std::mutex> lock(pictureLock);
        if (!progressPicture.empty())
            dialog->SetPicture(progressPicture);
        else if (progressFrame != nullptr && progressFrame->data[0] != nullptr)
        {
            const cv::Mat picture = ProgressPictureOf(progressFrame);
            if (!picture.empty())
                dialog->SetPicture(picture);
        }
        // What the worker lent is given back.
        progressPicture.release();
        if (progressFrame != nullptr)
            av_frame_unref(progressFrame);
    }
    {
        std::lock_guard<std::mutex> lock(textLock);
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
        const int elapsed = static_cast<int>(since);
        const bool hasVideo = videoStreamIndex >= 0;
        const double fraction = DoneFraction();
        estimate.Add(since, hasVideo ? static_cast<double>(framesDone.load()) : fraction * duration);
        const ProgressReport report = ComposeProgress(duration, totalFrames, fraction, elapsed, hasVideo, estimate);
        dialog->SetPos(report.range, report.value);
        dialog->SetText(report.progress, 0);
        dialog->SetText(report.rate, 2);
        dialog->SetText(report.remaining, 3);
        dialog->SetText(report.elapsed, 1);
    }
    std::lock_guard<std::mutex> lock(readyLock);
    ready = true;
}
