#pragma once
// The effects and detectors work on blue-green-red: pictures with alpha or
// grey ones are converted.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// Always a copy of its own (a Mat or a UMat), for an engine that edits it
// in place.
inline void CopyAsBgr(const cv::Mat& picture, cv::OutputArray target)
{
    if (picture.channels() == 4)
        cv::cvtColor(picture, target, cv::COLOR_BGRA2BGR);
    else if (picture.channels() == 1)
        cv::cvtColor(picture, target, cv::COLOR_GRAY2BGR);
    else
        picture.copyTo(target);
}

// Blue-green-red pictures are shared as they are.
inline cv::Mat AsBgr(const cv::Mat& picture)
{
    if (picture.channels() != 4 && picture.channels() != 1)
        return picture;
    cv::Mat bgr;
    CopyAsBgr(picture, bgr);
    return bgr;
}
