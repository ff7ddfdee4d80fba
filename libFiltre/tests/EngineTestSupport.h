#pragma once
// Pictures and engines for the effect tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/FiltreEffetCPU.h"
#include "libUtility/Picture.h"

namespace filtre_test
{
// A BGR picture of one colour.
inline cv::Mat Uniform(int cols, int rows, const cv::Vec3b& colour)
{
    return cv::Mat(rows, cols, CV_8UC3, cv::Scalar(colour[0], colour[1], colour[2]));
}

// A BGR picture of reproducible noise.
inline cv::Mat Random(int cols, int rows, int seed = 7)
{
    cv::Mat m(rows, cols, CV_8UC3);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// An engine holding a copy of a BGR picture, handed over as a CPicture does.
inline std::unique_ptr<CFiltreEffetCPU> MakeEngine(const cv::Mat& bgr, const CRgbaColor& background = CRgbaColor())
{
    CPicture picture;
    picture.SetPicture(bgr);
    picture.SetFilename("test.png");
    return std::make_unique<CFiltreEffetCPU>(background, &picture);
}

// The engine's current image without its alpha.
inline cv::Mat Result(IFiltreEffet& engine)
{
    cv::Mat bgra = engine.GetBitmap(false);
    cv::Mat bgr;
    if (!bgra.empty())
        cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

inline int MaxDifference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type())
        return 256;
    if (a.empty())
        return 0;
    double maxValue = 0;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::minMaxLoc(diff.reshape(1), nullptr, &maxValue);
    return static_cast<int>(maxValue);
}

struct NamedOperation
{
    std::string name;
    std::function<int(IFiltreEffet&)> run;
};

// Every effect of the engine with ordinary parameters.
std::vector<NamedOperation> AllOperations();
}
