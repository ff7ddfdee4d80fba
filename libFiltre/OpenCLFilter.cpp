// OpenCL filter operations that are single OpenCV calls on cv::UMat, and the
// hqdn3d denoiser.
#include "libFiltre/OpenCLFilter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/dnn_superres.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto/bm3d_image_denoising.hpp>

#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/hqdn3d.h"

namespace Lumivex::OpenCL
{
namespace
{
// Each colour channel is filtered on its own. Passing -1 keeps the picture's 8-bit depth, so sums
// are clamped to 0..255. filter2D does not turn the kernel round: the first weight applies to the
// upper left neighbour and the last to the lower right one.
void Convolve3x3(cv::UMat& picture, const float (&weights)[9])
{
    // This is only a header over the caller's nine floats, in row order; nothing is copied. The
    // const_cast is there because the constructor takes a plain pointer, and filter2D only reads
    // the kernel.
    const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(weights));
    cv::UMat result;
    cv::filter2D(picture, result, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    result.copyTo(picture);
}
}

void PreferOpenCLDevice()
{
    // A local static is initialised once, even when several threads arrive together. The last
    // argument 0 makes setenv keep a value that is already in the environment.
    static const bool done = [] {
        setenv("OPENCV_OPENCL_DEVICE", ":GPU|CPU:", 0);
        return true;
    }();
    (void)done;
}

bool HasOpenCLGpuDevice()
{
    try
    {
        if (!cv::ocl::haveOpenCL())
            return false;
        // The devices are set up through OpenCV's one start, under its lock:
        // a worker's first OpenCV call may be starting them at this moment,
        // and PoCL crashes when two threads set its devices up at once.
        cv::ocl::useOpenCL();
        std::vector<cv::ocl::PlatformInfo> platforms;
        cv::ocl::getPlatfomsInfo(platforms);
        for (const cv::ocl::PlatformInfo& platform : platforms)
            for (int i = 0; i < platform.deviceNumber(); ++i)
            {
                // The type is a set of bits, hence the test with & rather than a comparison.
                cv::ocl::Device device;
                platform.getDevice(device, i);
                if ((device.type() & cv::ocl::Device::TYPE_GPU) != 0)
                    return true;
            }
    }
    catch (const cv::Exception&)
    {
    }
    // Reached when no platform has a GPU, when OpenCL is absent, and when OpenCV threw while
    // listing the devices: all three count as no GPU.
    return false;
}

COpenCLFilter::COpenCLFilter()
{
    // The super-resolution network is made by its first use (its library
    // is opened then).
    PreferOpenCLDevice();
    // A GPU gets its own copy of host arrays; a CPU device uses them in place.
    const cv::ocl::Device& device = cv::ocl::Device::getDefault();
    // With CL_MEM_USE_HOST_PTR the buffer keeps using the caller's array, which must therefore
    // outlive every kernel run that reads it; MotionBlur keeps its arrays in locals for that
    // reason.
    hostPointerMode = device.type() == cv::ocl::Device::TYPE_GPU ? CL_MEM_COPY_HOST_PTR : CL_MEM_USE_HOST_PTR;
}

COpenCLFilter::~COpenCLFilter()
{
    // Either pointer may still be null, which delete accepts. The class header only declares both
    // types, so this destructor has to stay in a file that includes their full definitions.
    delete denoiser;
    delete superResolution;
}

void COpenCLFilter::Bilateral(cv::UMat& picture, const int& diameter, const int& sigmaColor, const int& sigmaSpace)
{
    // bilateralFilter cannot work in place, so it needs a separate destination.
    cv::UMat result;
    cv::bilateralFilter(picture, result, diameter, static_cast<double>(sigmaColor), static_cast<double>(sigmaSpace),
                        cv::BORDER_REFLECT_101);
    result.copyTo(picture);
}

void COpenCLFilter::Blur(const int& size, cv::UMat& picture)
{
    // OpenCV's OpenCL box filter reads neighbours another work item may
    // already have written when source and destination are one buffer.
    cv::UMat blurred;
    cv::blur(picture, blurred, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    // The assignment makes the picture refer to the new buffer instead of writing into the old
    // one, so another UMat that shared the old buffer keeps the unblurred pixels.
    picture = blurred;
}

// Only the luminance plane is denoised; the two colour planes are merged back as they were. The
// work is done in cv::Mat, thus in host memory, and the result returns to the UMat with the last
// conversion.
void COpenCLFilter::Bm3d(cv::UMat& picture, const float& h)
{
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    cv::Mat denoised;
    cv::xphoto::bm3dDenoising(planes[0], denoised, h, 4, 16, 2500, 400, 8, 1, 2.0f, cv::NORM_L2,
                              cv::xphoto::BM3D_STEPALL, cv::xphoto::HAAR);
    planes[0] = denoised;
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, picture, cv::COLOR_YCrCb2BGR);
}

void COpenCLFilter::BrightnessAndContrast(const double& brightness, const double& contrast, cv::UMat& picture)
{
    // Contrast is a percentage and brightness an offset in grey levels: with contrast 150 and
    // brightness 10, a value of 100 becomes 100 * 1.5 + 10 = 160. Results above 255 are clamped.
    cv::UMat result;
    cv::convertScaleAbs(picture, result, contrast * 0.01, brightness);
    result.copyTo(picture);
}

bool COpenCLFilter::BrightnessAndContrastAuto(cv::UMat& picture, float clipPercent)
{
    if (picture.empty())
        return false;
    cv::UMat grey;
    cv::cvtColor(picture, grey, picture.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);

    int minGray = 0;
    int maxGray = 0;
    // A uniform picture (or a clip that leaves no range) would give an
    // infinite or negative gain: nothing to stretch.
    if (!CFiltreEffetCPU::GreyRange(grey, clipPercent, minGray, maxGray))
        return false;
    // Maps minGray to 0 and maxGray to 255. With 50 and 200, alpha is 255 / 150 = 1.7 and beta is
    // -85, so 50 gives 0 and 200 gives 255. The same gain and offset serve all the channels,
    // though they are measured on the grey picture.
    const float alpha = 255.0f / static_cast<float>(maxGray - minGray);
    const float beta = -static_cast<float>(minGray) * alpha;
    cv::UMat result;
    cv::convertScaleAbs(picture, result, alpha, beta);
    result.copyTo(picture);
    return true;
}

// A name that matches no branch leaves the picture untouched, without any report.
void COpenCLFilter::ColorEffect(const wxString& name, cv::UMat& picture)
{
    if (name == "Sepia")
    {
        const cv::Matx33f kernel(0.272f, 0.534f, 0.131f, 0.349f, 0.686f, 0.168f, 0.393f, 0.769f, 0.189f);
        cv::UMat result;
        cv::transform(picture, result, kernel);
        result.copyTo(picture);
    }
    else if (name == "Negatif")
    {
        cv::bitwise_not(picture, picture);
    }
    else if (name == "NoirEtBlanc")
    {
        cv::UMat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        // The comparison is strict: 127 becomes 0 and 128 becomes 255. The grey plane is then
        // spread over three equal channels, the layout the other effects expect.
        cv::threshold(grey, grey, 127, 255, cv::THRESH_BINARY);
        cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    }
    else if (name == "GrayLevel")
    {
        cv::UMat grey;
        cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    }
}

void COpenCLFilter::Edge(cv::UMat& picture)
{
    cv::UMat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0, 0, cv::BORDER_REFLECT_101);
    cv::UMat edges;
    // The blur above keeps fine noise from being taken for edges. A gradient over 200 starts an
    // edge, and one between 100 and 200 is kept only when connected to such an edge. The result is
    // white lines on black.
    cv::Canny(grey, edges, 100, 200, 3, false);
    cv::cvtColor(edges, picture, cv::COLOR_GRAY2BGR);
}

void COpenCLFilter::Emboss(cv::UMat& picture)
{
    // The result is the lower right neighbour minus the upper left one: 150 and 100 give 50. The
    // weights sum to 0, so even areas turn black, and negative differences are clamped to 0.
    static const float weights[9] = {-1, 0, 0, 0, 0, 0, 0, 0, 1};
    Convolve3x3(picture, weights);
}

void COpenCLFilter::Sharpen(cv::UMat& picture)
{
    // The weights sum to 1, so even areas keep their value while differences grow: a pixel of 110
    // among neighbours of 100 becomes 5 * 110 - 400 = 150.
    static const float weights[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    Convolve3x3(picture, weights);
}

void COpenCLFilter::SharpenStrong(cv::UMat& picture)
{
    // The sum is again 1, but the diagonal neighbours count too: 110 among 100 becomes 9 * 110 -
    // 800 = 190.
    static const float weights[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    Convolve3x3(picture, weights);
}

void COpenCLFilter::ErodeDilate(const wxString& name, cv::UMat& picture)
{
    // An empty kernel makes OpenCV use a 3x3 square. Any other name does nothing.
    if (name == "Erode")
        cv::erode(picture, picture, cv::Mat());
    else if (name == "Dilate")
        cv::dilate(picture, picture, cv::Mat());
}

void COpenCLFilter::Flip(const wxString& name, cv::UMat& picture)
{
    // Code 0 swaps top and bottom, 1 swaps left and right. Every name but "FlipVertical" gives the
    // left-right mirror.
    cv::flip(picture, picture, name == "FlipVertical" ? 0 : 1);
}

void COpenCLFilter::Fusion(cv::UMat& picture, cv::UMat& second, const float& factor)
{
    // The factor is the share of the first picture: with 0.25, values 100 and 200 give 25 + 150 =
    // 175. Both pictures must have the same size and channel count, or addWeighted throws.
    cv::UMat result;
    cv::addWeighted(picture, factor, second, 1.0f - factor, 0, result);
    result.copyTo(picture);
}

void COpenCLFilter::GaussianBlur(const int& radius, const int& boxSize, cv::UMat& picture)
{
    // The radius is used as the horizontal sigma, and the 0 after it makes the vertical one equal.
    // OpenCV requires an odd boxSize, or 0 to derive the size from sigma.
    cv::GaussianBlur(picture, picture, cv::Size(boxSize, boxSize), radius, 0, cv::BORDER_REFLECT_101);
}

void COpenCLFilter::Median(cv::UMat& picture)
{
    cv::medianBlur(picture, picture, 3);
}

void COpenCLFilter::NlMeans(cv::UMat& picture, const int& h, const int&, const int& templateSize, const int& searchSize)
{
    cv::UMat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::UMat> planes;
    cv::split(ycrcb, planes);
    cv::UMat denoised;
    cv::fastNlMeansDenoising(planes[0], denoised, static_cast<float>(h), templateSize, searchSize);
    planes[0] = denoised;
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, picture, cv::COLOR_YCrCb2BGR);
}

void COpenCLFilter::PhotoFiltre(const CRgbaColor& colour, const int& intensity, cv::UMat& picture)
{
    // Blends towards the colour in two steps, scaling first and adding after. With intensity 40, a
    // channel of 100 and a colour value of 200 give 60 + 80 = 140.
    const float k = intensity * 0.01f;
    picture.convertTo(picture, -1, 1.0 - k, 0);
    cv::add(picture, cv::Scalar(k * colour.GetBlue(), k * colour.GetGreen(), k * colour.GetRed()), picture);
}

void COpenCLFilter::RgbFilter(const int& red, const int& green, const int& blue, cv::UMat& picture)
{
    cv::UMat result;
    cv::add(picture, cv::Scalar(blue, green, red, 0), result);
    result.copyTo(picture);
}

void COpenCLFilter::RotateFree(const wxString&, const int&, const int&, const double& angle, cv::UMat& picture)
{
    // Pixel centres lie on whole coordinates, so a row of 400 pixels has its middle at 199.5.
    const cv::Point2f centre((picture.cols - 1) * 0.5f, (picture.rows - 1) * 0.5f);
    cv::Mat rotation = cv::getRotationMatrix2D(centre, angle, 1.0);
    const cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(), cv::Size2f(picture.cols, picture.rows), static_cast<float>(angle))
            .boundingRect2f();
    // Moves the turned picture to the middle of its enlarged canvas, so that no corner is cut. A
    // 400x200 picture turned by 90 degrees needs 200x400: the shift is 100 - 200 = -100 across and
    // 200 - 100 = 100 down. Uncovered areas are black.
    rotation.at<double>(0, 2) += box.width * 0.5 - picture.cols * 0.5;
    rotation.at<double>(1, 2) += box.height * 0.5 - picture.rows * 0.5;
    cv::UMat result;
    cv::warpAffine(picture, result, rotation,
                   cv::Size(static_cast<int>(std::nearbyint(box.width)), static_cast<int>(std::nearbyint(box.height))),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    picture.release();
    picture = result;
}

CHqdn3d* COpenCLFilter::PrepareDenoiser(const double& lumaSpatial, const double& chromaSpatial,
                                        const double& lumaTemporal, int width, int height)
{
    // The keys are recorded, so that successive frames of one size and
    // strengths share the denoiser's history. All three strengths count: the
    // temporal strength is made of them.
    if (denoiser != nullptr && lumaSpatial == denoiserStrength && chromaSpatial == denoiserChroma &&
        lumaTemporal == denoiserTemporal && width == denoiserWidth && height == denoiserHeight)
        return denoiser;
    // A change of any key starts a new denoiser, without the history of earlier frames. Pointers
    // returned before are then dead: the filter keeps ownership, and callers must not delete or
    // store them.
    delete denoiser;
    denoiser = new CHqdn3d(width, height, lumaSpatial, chromaSpatial, lumaTemporal);
    denoiserStrength = lumaSpatial;
    denoiserChroma = chromaSpatial;
    denoiserTemporal = lumaTemporal;
    denoiserWidth = width;
    denoiserHeight = height;
    return denoiser;
}

void COpenCLFilter::HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal,
                           cv::UMat& picture)
{
    if (picture.empty())
        return;
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    cv::Mat& y = planes[0];
    CHqdn3d* filter = PrepareDenoiser(lumaSpatial, chromaSpatial, lumaTemporal, y.cols, y.rows);
    const uchar* output = filter->ApplyDenoisePlane(y.data, y.cols, y.rows);
    // The plane comes from split, which allocates it without gaps between rows, so columns times
    // rows covers it exactly.
    std::memcpy(y.data, output, static_cast<size_t>(y.cols) * y.rows);
    cv::merge(planes, ycrcb);
    cv::cvtColor(ycrcb, picture, cv::COLOR_YCrCb2BGR);
}

// Uses the same denoiser as HQDn3D, but hands out the denoiser's output instead of writing it back
// into the plane.
const uchar* COpenCLFilter::HQDn3DPlane(const double& lumaSpatial, const double& chromaSpatial,
                                        const double& lumaTemporal, cv::Mat& plane)
{
    if (plane.empty() || plane.type() != CV_8UC1)
        return nullptr;
    // ApplyDenoisePlane gets no row step, so the rows must follow one another. The caller's own
    // header is switched to the packed copy.
    if (!plane.isContinuous())
        plane = plane.clone();
    CHqdn3d* filter = PrepareDenoiser(lumaSpatial, chromaSpatial, lumaTemporal, plane.cols, plane.rows);
    return filter->ApplyDenoisePlane(plane.data, plane.cols, plane.rows);
}
}
