/*
 * Blurs a picture along a line by summing weighted pixels that start at the pixel itself and run
 * in one direction. Apply first gets the weights from GetKernel, then asks GetOffsets for as many
 * positions, and Convolve pairs the two lists by index. The functions share no state, so the
 * weights and offsets can also be used apart from Convolve.
 */
#include "libFiltre/MotionBlurKernel.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>

int CMotionBlurKernel::MakeGaussianKernel(int size, std::vector<double>& kernel, double sigma)
{
    if (size < 1)
        size = 3;
    // Weights are appended after whatever the vector holds, so a caller reusing it has to clear it
    // first, as GetKernel does.
    const size_t first = kernel.size();
    kernel.resize(first + size, 0.0);
    double* k = kernel.data() + first;
    const double factor = -1.0 / (18.0 * sigma * sigma);
    const double scale = 0.3989422804014327 / sigma;
    // Three samples, a third of a pixel apart, are summed into each weight: i = 3, 4, 5 go to
    // weight 1, and i = 3 gives exp(-1 / (2 * sigma * sigma)). The 18 in the factor is 2 * 3 * 3
    // for that spacing.
    for (int i = 0; i < 3 * size; ++i)
        k[i / 3] += std::exp(static_cast<double>(i) * i * factor) * scale;
    double sum = 0.0;
    for (int i = 0; i < size; ++i)
        sum += k[i];
    const double inv = 1.0 / sum;
    for (int i = 0; i < size; ++i)
        k[i] *= inv;
    return size;
}

std::vector<double> CMotionBlurKernel::GetKernel(const double& radius, double sigma)
{
    // Grown until its last weight vanishes, the kernel of a large sigma
    // would take thousands of weights: the widest is radius 99's.
    constexpr int kMostAutomaticWeights = 199;
    std::vector<double> kernel;
    if (radius > 0)
    {
        // A radius of 2.5 is rounded up to 3 and gives 7 weights.
        MakeGaussianKernel(static_cast<int>(std::ceil(radius) * 2 + 1), kernel, sigma);
        return kernel;
    }
    int n = MakeGaussianKernel(3, kernel, sigma);
    std::vector<double> kept;
    bool grown = false;
    // The product is a double, so growth ends only when the last weight underflows to zero; the
    // kernel before that one is returned. With sigma = 1 that is 39 weights, as the last of 41 is
    // already zero.
    while (kernel[n - 1] * 255 > 0)
    {
        if (n >= kMostAutomaticWeights)
            return kernel;
        kept = kernel;
        grown = true;
        kernel.clear();
        n = MakeGaussianKernel(n + 2, kernel, sigma);
    }
    return grown ? kept : kernel;
}

CMotionBlurKernel::Offsets CMotionBlurKernel::GetOffsets(int n, const double& angle)
{
    const double a = angle * 0.017453292519943295;
    const int sx = static_cast<int>(std::sin(a) * n);
    const int sy = static_cast<int>(std::cos(a) * n);
    const double length = std::sqrt(static_cast<double>(sx) * sx + static_cast<double>(sy) * sy);
    // Very short vectors can truncate to (0, 0); the zero factor then puts all offsets on the
    // pixel itself.
    const double inv = length > 0 ? 1.0 / length : 0.0;
    Offsets offsets;
    offsets.reserve(std::max(n, 0));
    for (int i = 0; i < n; ++i)
    {
        const int x = i * sx;
        const int y = i * sy;
        // Angle 90 with n = 5 gives (0, 0), (1, 0) up to (4, 0), while angle 0 runs down the rows.
        // Fractions are cut toward zero.
        offsets.emplace_back(static_cast<int>(x * inv), static_cast<int>(y * inv));
    }
    return offsets;
}

void CMotionBlurKernel::Convolve(cv::Mat& image, const std::vector<double>& kernel, const Offsets& offsets)
{
    if (image.empty() || image.type() != CV_8UC3)
        return;
    // Results go to a copy because neighbouring pixels, also in rows handled by other threads,
    // still need the unblurred values.
    cv::Mat destination = image.clone();
    const int rows = image.rows;
    const int cols = image.cols;
    const size_t count = std::min(kernel.size(), offsets.size());
    tbb::parallel_for(0, rows, [&](int y) {
        cv::Vec3b* out = destination.ptr<cv::Vec3b>(y);
        for (int x = 0; x < cols; ++x)
        {
            int acc[3] = {0, 0, 0};
            for (size_t k = 0; k < count; ++k)
            {
                const int px = x + offsets[k].first;
                const int py = y + offsets[k].second;
                // Positions outside the picture add nothing; the border is not repeated.
                if (px < 0 || py < 0 || px >= cols || py >= rows)
                    continue;
                const cv::Vec3b& p = image.ptr<cv::Vec3b>(py)[px];
                for (int c = 0; c < 3; ++c)
                    acc[c] = static_cast<int>(acc[c] + p[c] * kernel[k]);
            }
            for (int c = 0; c < 3; ++c)
                out[x][c] = static_cast<uchar>(std::clamp(acc[c], 0, 255));
        }
    });
    destination.copyTo(image);
}

bool CMotionBlurKernel::Apply(cv::Mat& image, const double& radius, const double& sigma, const double& angle)
{
    // A zero sigma would divide by zero in MakeGaussianKernel.
    if (sigma == 0)
        return false;
    const std::vector<double> kernel = GetKernel(radius, sigma);
    if (kernel.size() < 3)
        return false;
    const Offsets offsets = GetOffsets(static_cast<int>(kernel.size()), angle);
    Convolve(image, kernel, offsets);
    return true;
}
