// CPU engine: blur, sharpen, fixed convolutions, morphology, edges, noise and
// the denoisers.
#include <cstdio>
#include <exception>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "libFiltre/ColourTables.h"
#include "libFiltre/ExceptionReport.h"
#include "libFiltre/Filtre.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/hqdn3d.h"

namespace
{
// The operations that catch OpenCV's errors say so on standard output and
// report the failure to the caller.
int ReportFailure(const std::exception& e)
{
    PrintCaughtException(e);
    return -1;
}

// Nine weights are read row by row, the upper left neighbour first. The depth argument -1 keeps
// the picture's own depth, so sums outside 0 ... 255 are clamped in an 8-bit picture.
void Convolve3x3(cv::Mat& image, const float (&weights)[9])
{
    // The Mat is a header over the caller's array, not a copy. The constructor wants a writable
    // pointer, hence the const_cast; filter2D just reads the kernel.
    const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(weights));
    cv::filter2D(image, image, -1, kernel, cv::Point(-1, -1), 0);
}
}

int CFiltreEffetCPU::Soften()
{
    // Eight ones and a centre of 8 add up to 16, the number passed after the matrix size.
    static const short weights[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    Lumivex::FiltreEffet::CMatrixConvolution filter(weights, 3, 16, 0);
    RunPixelFilter(filter);
    return 0;
}

int CFiltreEffetCPU::Blur(const int& size)
{
    // Box mean over size x size pixels. The size must be at least 1, and 1 leaves the picture as
    // it is.
    cv::Mat& image = Current();
    cv::blur(image, image, cv::Size(size, size));
    return 0;
}

int CFiltreEffetCPU::GaussianBlur(const int& radius, const int& boxSize)
{
    // The radius is passed as the standard deviation, while boxSize is the kernel's width and must
    // be odd, or 0 to derive it from the deviation. With radius 0 the deviation comes from the
    // box: size 5 gives 0.3 * (2 - 1) + 0.8 = 1.1.
    cv::Mat& image = Current();
    cv::GaussianBlur(image, image, cv::Size(boxSize, boxSize), radius, 0);
    return 0;
}

int CFiltreEffetCPU::Emboss()
{
    // The weights add up to 0, so flat areas turn black. A pixel becomes its lower right neighbour
    // minus its upper left one: 160 - 100 gives 60, the reverse is clamped to 0.
    static const float weights[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 1};
    Convolve3x3(Current(), weights);
    return 0;
}

int CFiltreEffetCPU::Sharpen()
{
    // The weights add up to 1, so flat areas keep their value. A pixel of 110 among neighbours of
    // 100 becomes 550 - 400 = 150.
    static const float weights[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    Convolve3x3(Current(), weights);
    return 0;
}

int CFiltreEffetCPU::SharpenStrong()
{
    // Also adds up to 1, but the diagonals count too: 110 among neighbours of 100 becomes 990 -
    // 800 = 190.
    static const float weights[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    Convolve3x3(Current(), weights);
    return 0;
}

int CFiltreEffetCPU::SharpenMasking(const float& sharpness)
{
    try
    {
        cv::Mat& image = Current();
        cv::Mat blurred;
        // Size (0, 0) lets OpenCV derive the kernel from the deviation of 1.
        cv::GaussianBlur(image, blurred, cv::Size(0, 0), 1.0, 1.0);
        cv::Mat difference;
        cv::absdiff(image, blurred, difference);
        // The comparison works per channel, so one channel of a pixel may be sharpened while
        // another is kept.
        const cv::Mat lowContrast = difference < 5;
        cv::Mat sharpened;
        // Pushes values away from the blurred ones: with sharpness 0.5, 110 over a blurred 100
        // becomes 165 - 50 = 115.
        cv::addWeighted(image, 1 + sharpness, blurred, -sharpness, 0, sharpened);
        // Puts the original values back where the contrast is low, so that smooth areas are not
        // roughened. It must follow the sharpening, which fills the whole picture.
        image.copyTo(sharpened, lowContrast);
        sharpened.copyTo(image);
    }
    catch (const std::exception& e)
    {
        return ReportFailure(e);
    }
    return 0;
}

int CFiltreEffetCPU::Erode()
{
    cv::Mat& image = Current();
    // An empty kernel means a 3 x 3 square; the minimum is taken, so dark areas grow.
    cv::erode(image, image, cv::Mat());
    return 0;
}

int CFiltreEffetCPU::Dilate()
{
    cv::Mat& image = Current();
    // The counterpart of Erode: the maximum of the same 3 x 3 square, so bright areas grow.
    cv::dilate(image, image, cv::Mat());
    return 0;
}

int CFiltreEffetCPU::Median()
{
    cv::Mat& image = Current();
    cv::medianBlur(image, image, 3);
    return 0;
}

int CFiltreEffetCPU::Edge()
{
    cv::Mat& image = Current();
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
    cv::Mat edges;
    // Gradients above 200 start an edge; those between 100 and 200 count when connected to one.
    // The last argument selects the sum of absolute derivatives as the gradient's size.
    cv::Canny(grey, edges, 100, 200, 3, false);
    // Canny leaves one channel of 0 or 255; the picture must get its three channels back for the
    // effects that follow.
    cv::cvtColor(edges, image, cv::COLOR_GRAY2BGR);
    return 0;
}

int CFiltreEffetCPU::Noise()
{
    Lumivex::FiltreEffet::CNoise filter;
    RunPixelFilter(filter);
    return 0;
}

int CFiltreEffetCPU::Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace)
{
    try
    {
        cv::Mat& image = Current();
        // bilateralFilter cannot work in place, so the result goes through a second picture.
        cv::Mat result;
        cv::bilateralFilter(image, result, diameter, static_cast<double>(sigmaColor), static_cast<double>(sigmaSpace));
        result.copyTo(image);
    }
    catch (const std::exception& e)
    {
        return ReportFailure(e);
    }
    return 0;
}

int CFiltreEffetCPU::NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize)
{
    try
    {
        // Denoises in Lab.
        Lumivex::FiltreEffet::PrepareColourTables();
        cv::Mat& image = Current();
        // h is the strength for lightness and hColor the one for the colour parts. Both window
        // sizes should be odd.
        cv::fastNlMeansDenoisingColored(image, image, static_cast<float>(h), static_cast<float>(hColor), templateSize,
                                        searchSize);
    }
    catch (const std::exception& e)
    {
        return ReportFailure(e);
    }
    return 0;
}

int CFiltreEffetCPU::HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal)
{
    cv::Mat& image = Current();
    // One denoiser serves successive frames of the same size and strengths,
    // so that the temporal part of the filter works across a video; a new
    // size or a new strength starts afresh, as if the effect ran first.
    const bool reuse = denoiser != nullptr && image.cols == denoiserWidth && image.rows == denoiserHeight &&
                       lumaSpatial == denoiserLuma && chromaSpatial == denoiserChroma &&
                       lumaTemporal == denoiserTemporal;
    if (!reuse)
    {
        delete denoiser;
        denoiser = new CHqdn3d(image.cols, image.rows, lumaSpatial, chromaSpatial, lumaTemporal);
        denoiserLuma = lumaSpatial;
        denoiserChroma = chromaSpatial;
        denoiserTemporal = lumaTemporal;
    }
    // This truncated value takes no part in the reuse test, which compares the exact strengths:
    // going from 4.0 to 4.5 starts a new denoiser although both are stored here as 4.
    denoiserStrength = static_cast<int>(lumaSpatial);
    denoiserWidth = image.cols;
    denoiserHeight = image.rows;
    denoiser->ApplyDenoise(image);
    return 0;
}
