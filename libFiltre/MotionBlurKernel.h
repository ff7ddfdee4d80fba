#pragma once
// Half-Gaussian kernel and pixel offsets of the motion blur, and its
// application to a three-channel picture.
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

class CMotionBlurKernel
{
public:
    using Offsets = std::vector<std::pair<int, int>>;  // (column, row)

    static int MakeGaussianKernel(int size, std::vector<double>& kernel, double sigma);
    // 2 × ceil(radius) + 1 weights; for radius 0 grown until the last weight
    // vanishes, at most 199.
    static std::vector<double> GetKernel(const double& radius, double sigma);
    static Offsets GetOffsets(int size, const double& angle);
    static void Convolve(cv::Mat& image, const std::vector<double>& kernel, const Offsets& offsets);
    // True when the image was blurred.
    static bool Apply(cv::Mat& image, const double& radius, const double& sigma, const double& angle);
};
