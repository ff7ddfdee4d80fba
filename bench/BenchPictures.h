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

namespace bench
{
// A picture with what photographs have: detail at every scale with less
// energy the finer it is (octaves of smooth noise, each half the size and
// half the strength of the one before), a sky-like gradient, and a little
// sensor grain. Encoders spend on it what they spend on a camera's picture,
// unlike on hard synthetic patterns. BGR, 8 bits.
inline cv::Mat PhotoLikePicture(int width, int height, unsigned seed = 2024u)
{
    cv::RNG rng(seed);
    cv::Mat sum(height, width, CV_32FC3, cv::Scalar::all(0));
    float strength = 90.0f;
    for (int cell = 512; cell >= 2; cell /= 2)
    {
        cv::Mat coarse(std::max(2, height / cell), std::max(2, width / cell), CV_32FC3);
        rng.fill(coarse, cv::RNG::UNIFORM, -strength, strength);
        cv::Mat smooth;
        cv::resize(coarse, smooth, sum.size(), 0, 0, cv::INTER_CUBIC);
        sum += smooth;
        strength *= 0.55f;
    }
    for (int y = 0; y < height; ++y)
    {
        cv::Vec3f* row = sum.ptr<cv::Vec3f>(y);
        const float sky = 150.0f - 90.0f * static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x)
            row[x] += cv::Vec3f(sky + 40.0f, sky + 10.0f, sky - 20.0f);
    }
    cv::Mat grain(height, width, CV_32FC3);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 2.0);
    sum += grain;
    cv::Mat photo;
    sum.convertTo(photo, CV_8UC3);
    return photo;
}
}
