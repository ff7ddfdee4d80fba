// Progress reports to the dialog: at most one short-lived thread at a time;
// frames that arrive while one runs get none.
#include <algorithm>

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

CVideoTranscoder::ProgressReport CVideoTranscoder::ComposeProgress(double seconds, double total, int done,
                                                                  double fraction, int elapsed, bool hasVideo)
{
    ProgressReport report;
    report.progress = wxString::Format("Progress : %d percent - Total Second : %d / %d",
                                       static_cast<int>(fraction * 100), static_cast<int>(seconds * fraction),
                                       static_cast<int>(seconds));
    report.range = static_cast<int>(seconds);
    report.value = static_cast<int>(seconds * fraction);
    int rate;
    int remaining;
    if (!hasVideo)
    {
        // Audio alone: the rest of the time in proportion.
        rate = 0;
        remaining = fraction > 0 ? static_cast<int>(elapsed * (1.0 - fraction) / fraction) : 0;
    }
    else
    {
        const int remainingFrames = std::max(0, static_cast<int>(total) - done);
        if (elapsed > 0)
        {
            rate = done / elapsed;
            remaining = rate < 1 ? 1 : remainingFrames / rate;
        }
        else
        {
            rate = 1;
            remaining = remainingFrames;
        }
    }
    report.rate = wxString::Format("%d fps", rate);
    report.remaining = FormatTime(remaining);
    report.elapsed = FormatTime(elapsed);
    return report;
}

void CVideoTranscoder::StartProgressThread(const cv::Mat& picture, AVFrame* frame)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(readyLock);
        // One report at a time, and a few a second: more would only keep
        // the screen busy.
        if (!ready || (lastReport != std::chrono::steady_clock::time_point() && now - lastReport < ReportInterval))
            return;
        ready = false;
        lastReport = now;
    }
    if (progressThread != nullptr)
    {
        progressThread->join();
        delete progressThread;
        progressThread = nullptr;
    }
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
    progressThread = new std::thread(&CVideoTranscoder::ReportProgress, this);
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
    progressScaler = sws_getCachedContext(progressScaler, frame->width, frame->height,
                                          static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_BGRA,
                                          SWS_AREA, nullptr, nullptr, nullptr);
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
        const int elapsed = static_cast<int>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - startTime)
                .count() /
            1000000000LL);
        const ProgressReport report =
            ComposeProgress(duration, totalFrames, framesDone.load(), DoneFraction(), elapsed, videoStreamIndex >= 0);
        dialog->SetPos(report.range, report.value);
        dialog->SetText(report.progress, 0);
        dialog->SetText(report.rate, 2);
        dialog->SetText(report.remaining, 3);
        dialog->SetText(report.elapsed, 1);
    }
    std::lock_guard<std::mutex> lock(readyLock);
    ready = true;
}
