/*
 * Steadies frames in two phases that share the State object. Measure compares a frame with the
 * previous one and appends the shift and angle to a bounded history. SmoothTrajectory then derives
 * corrected motions from that history, and Correct warps a frame by the newest of them. The
 * correcting methods do not measure, so a frame has to be added or buffered before it is
 * corrected.
 */
#include "libFiltre/VideoStabilization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

// Owned through a raw pointer and deleted in the destructor, which is why the class cannot be
// copied.
struct CVideoStabilization::State
{
    cv::UMat previousGrey;
    std::vector<cv::Point2f> previousPoints;
    std::vector<Transform> transforms;
    std::vector<Transform> smoothed;
    bool firstFrame = true;
    int window = 1;
};

namespace
{
// Frames with neither 3 nor 4 channels are taken as grey already. They are copied, not shared, so
// the caller may reuse its buffer before the next comparison.
void ToGrey(cv::InputArray frame, cv::UMat& grey)
{
    if (frame.channels() == 4)
        cv::cvtColor(frame, grey, cv::COLOR_BGRA2GRAY);
    else if (frame.channels() == 3)
        cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    else
        frame.copyTo(grey);
}
}

CVideoStabilization::CVideoStabilization(const int& size) : state(new State), windowSize(size)
{
    state->window = size;
}

CVideoStabilization::~CVideoStabilization()
{
    delete state;
}

const std::vector<CVideoStabilization::Transform>& CVideoStabilization::GetTransforms() const
{
    return state->transforms;
}

void CVideoStabilization::Measure(cv::InputArray frame)
{
    if (frame.empty())
        return;
    if (state->firstFrame)
    {
        // The first frame has nothing to be compared with, so it leaves its grey picture but no
        // motion: four frames give three motions.
        state->firstFrame = false;
        ToGrey(frame, state->previousGrey);
        return;
    }
    cv::UMat grey;
    ToGrey(frame, grey);

    Transform motion;
    std::vector<cv::Point2f> points;
    // A frame without trackable corners, or one whose motion cannot be
    // estimated, counts as no motion.
    if (grey.size() == state->previousGrey.size())
    {
        // Corners are searched anew in the previous frame each time, at most 200 and at least 30
        // pixels apart, so tracking losses do not add up over the stream.
        cv::goodFeaturesToTrack(state->previousGrey, state->previousPoints, 200, 0.01, 30, cv::noArray(), 3, false,
                                0.04);
        if (!state->previousPoints.empty())
        {
            std::vector<uchar> status;
            std::vector<float> error;
            cv::calcOpticalFlowPyrLK(
                state->previousGrey, grey, state->previousPoints, points, status, error, cv::Size(21, 21), 3,
                cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.01), 0, 1e-4);
            // Squeezes out the points the flow lost, in both lists at once: the estimate below
            // pairs them by index.
            size_t kept = 0;
            for (size_t i = 0; i < status.size(); ++i)
            {
                if (status[i] == 0)
                    continue;
                state->previousPoints[kept] = state->previousPoints[i];
                points[kept] = points[i];
                ++kept;
            }
            state->previousPoints.resize(kept);
            points.resize(kept);
            // Rotation, uniform scale and shift make four unknowns, and two point pairs supply the
            // four equations.
            if (kept >= 2)
            {
                const cv::Mat t = cv::estimateAffinePartial2D(state->previousPoints, points, cv::noArray(), cv::RANSAC,
                                                              3, 2000, 0.99, 10);
                // The estimate returns an empty matrix when it finds no fit; motion then stays
                // zero.
                if (t.rows == 2 && t.cols == 3)
                {
                    motion.dx = t.at<double>(0, 2);
                    motion.dy = t.at<double>(1, 2);
                    // The first column holds scale times cosine and scale times sine, so the
                    // quotient gives the angle whatever the scale, which is not kept.
                    motion.da = std::atan2(t.at<double>(1, 0), t.at<double>(0, 0));
                }
            }
        }
    }

    std::vector<Transform>& history = state->transforms;
    // A window below 1 keeps one entry so that the newest motion is never lost.
    const size_t window = static_cast<size_t>(std::max(state->window, 1));
    // Catches up after the window was made smaller. With a window of 3 and 5 entries, the loop
    // drops two, the next test one more, and the push brings the count back to 3.
    while (history.size() > window)
        history.erase(history.begin());
    if (history.size() == window)
        history.erase(history.begin());
    history.push_back(motion);
    // Done after a size change as well, so the new size becomes the reference and costs one zero
    // motion.
    state->previousGrey = grey;
}

void CVideoStabilization::AddFrame(cv::Mat& frame)
{
    Measure(frame);
}

void CVideoStabilization::AddFrameUMat(cv::UMat& frame)
{
    Measure(frame);
}

void CVideoStabilization::BufferFrame(cv::Mat& frame)
{
    Measure(frame);
    ++nbFrameBuffered;
}

void CVideoStabilization::BufferFrameUMat(cv::UMat& frame)
{
    Measure(frame);
    ++nbFrameBuffered;
}

void CVideoStabilization::SmoothTrajectory()
{
    const std::vector<Transform>& t = state->transforms;
    const int n = static_cast<int>(t.size());
    std::vector<Transform> trajectory(n);
    Transform sum;
    for (int i = 0; i < n; ++i)
    {
        // Summing the motions gives the camera path, which is what gets smoothed.
        sum.dx += t[i].dx;
        sum.dy += t[i].dy;
        sum.da += t[i].da;
        trajectory[i] = sum;
    }
    const int radius = 50;
    state->smoothed.assign(n, Transform());
    for (int i = 0; i < n; ++i)
    {
        Transform mean;
        int count = 0;
        // The averaging range is cut off at both ends of the history, so the newest entry is
        // averaged with past ones only. The range always contains i, so count is at least 1.
        for (int j = std::max(i - radius, 0); j <= std::min(i + radius, n - 1); ++j)
        {
            mean.dx += trajectory[j].dx;
            mean.dy += trajectory[j].dy;
            mean.da += trajectory[j].da;
            ++count;
        }
        mean.dx /= count;
        mean.dy /= count;
        mean.da /= count;
        Transform& s = state->smoothed[i];
        // Adds the distance from the real path to the smoothed one. Motions 3, 3, 0 give the path
        // 3, 6, 6 with mean 5, so the newest becomes 0 + (5 - 6) = -1.
        s.dx = t[i].dx + (mean.dx - trajectory[i].dx);
        s.dy = t[i].dy + (mean.dy - trajectory[i].dy);
        s.da = t[i].da + (mean.da - trajectory[i].da);
    }
}

void CVideoStabilization::Correct(cv::InputOutputArray frame)
{
    // Before a motion has been measured and smoothed, the frame is left as it is.
    if (state->smoothed.empty() || frame.empty())
        return;
    const Transform& s = state->smoothed.back();
    cv::Mat m(2, 3, CV_64F);
    m.at<double>(0, 0) = std::cos(s.da);
    m.at<double>(0, 1) = -std::sin(s.da);
    m.at<double>(0, 2) = s.dx;
    m.at<double>(1, 0) = std::sin(s.da);
    m.at<double>(1, 1) = std::cos(s.da);
    m.at<double>(1, 2) = s.dy;
    const cv::Size size = frame.size();
    cv::Mat warped;
    cv::warpAffine(frame, warped, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    // A slight zoom hides the borders the warp uncovers.
    const cv::Mat zoom = cv::getRotationMatrix2D(cv::Point2f(size.width / 2, size.height / 2), 0, 1.04);
    // Scaling by 1.04 about the centre cuts roughly 2 percent off each side: of 1040 columns the
    // middle 1000 fill the frame.
    cv::warpAffine(warped, warped, zoom, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    warped.copyTo(frame);
}

void CVideoStabilization::CorrectFrame(cv::Mat& frame)
{
    SmoothTrajectory();
    Correct(frame);
}

// Corrects the frame in place; the returned picture shares its pixels.
cv::UMat CVideoStabilization::CorrectFrameUMat(cv::UMat& frame)
{
    SmoothTrajectory();
    Correct(frame);
    return frame;
}

void CVideoStabilization::CorrectFrameUMat(cv::UMat& out, const cv::UMat& source)
{
    // Passing the same object twice skips the copy and corrects it in place.
    if (&out != &source)
        source.copyTo(out);
    SmoothTrajectory();
    Correct(out);
}

// The old grey picture may stay, because the raised firstFrame flag makes the next frame overwrite
// it before a comparison. The window is kept too.
void CVideoStabilization::Init()
{
    nbFrameBuffered = 0;
    state->firstFrame = true;
    state->transforms.clear();
    state->smoothed.clear();
}

// Takes effect with the next measured motion, when the history is trimmed.
void CVideoStabilization::SetWindowSize(const int& size)
{
    state->window = size;
}
