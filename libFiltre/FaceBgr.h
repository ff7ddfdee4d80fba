#pragma once
// The detectors work on blue-green-red: pictures with alpha or grey ones are
// converted, others are shared as they are.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

inline cv::Mat FaceBgr(const cv::Mat& picture)
{
    cv::Mat bgr;
    if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    else if (picture.channels() == 1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else
        bgr = picture;
    return bgr;
}
