#pragma once
// The 12-megapixel picture the effect benchmarks work on: smooth noise,
// made once per program.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace bench
{
constexpr int kPictureWidth = 4000;
constexpr int kPictureHeight = 3000;

inline const cv::Mat& TwelveMegapixelPicture()
{
    static const cv::Mat picture = [] {
        cv::Mat m(kPictureHeight, kPictureWidth, CV_8UC3);
        cv::RNG(42).fill(m, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(m, m, cv::Size(0, 0), 3);
        return m;
    }();
    return picture;
}
}
