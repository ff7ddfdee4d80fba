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
    {
        std::lock_guard<std::mutex> lock(readyLock);
        if (!ready)
            return;
    }
    if (progressThread != nullptr)
    {
        progressThread->join();
        delete progressThread;
        progressThread = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(readyLock);
        ready = false;
    }
    {
        std::lock_guard<std::mutex> lock(pictureLock);
        if (!picture.empty())
            progressPicture = picture.clone();
        else if (frame != nullptr)
        {
            int error = 0;
            progressPicture = ConvertFrameToBGRA(frame, error);
        }
        else
            progressPicture.release();
    }
    progressThread = new std::thread(&CVideoTranscoder::ReportProgress, this);
}

void CVideoTranscoder::ReportProgress()
{
    {
        std::lock_guard<std::mutex> lock(pictureLock);
        if (!progressPicture.empty())
            dialog->SetPicture(progressPicture);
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
