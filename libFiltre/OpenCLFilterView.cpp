// The view shown on screen, made on the OpenCL device, and its neural
// super-resolution.
#include <atomic>
#include <cmath>
#include <cstdio>

#include <opencv2/dnn_superres.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/ExceptionReport.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/ViewSteps.h"
#include "settings/LumivexConfigParam.h"

namespace Lumivex::OpenCL
{
namespace
{
// Set while an upsampling runs: a view asked for meanwhile, on any thread, is
// resized instead of upsampled.
std::atomic<bool> superResolutionBusy{false};

struct SuperResolutionModel
{
    const char* name;
    const char* prefix;
};

const SuperResolutionModel kModels[] = {
    {"edsr", "EDSR"}, {"espcn", "ESPCN"}, {"fsrcnn", "FSRCNN"}, {"lapsrn", "LapSRN"}};

// A view in picture units (x + offset) x ratio mapped to a source column and
// row: the same corner rule as the CPU engine's view.
cv::Point CornerToSource(float X, float Y, int columns, int rows, int flipH, int flipV, int angle)
{
    cv::Point p;
    CFiltreEffetCPU::MapViewPoint(p, columns, rows, flipH, flipV, angle, 0, 0, 1.0f, 1.0f, X, Y);
    return p;
}
}

bool IsSuperResolutionScaleValid(int method, int scale)
{
    return CFiltreEffetCPU::IsSuperResolutionScaleValid(method, scale);
}

std::string COpenCLFilter::SuperResolutionModelPath(std::string prefix, int scale)
{
    return CFiltreEffetCPU::SuperResolutionModelPath(prefix, scale);
}

cv::Rect COpenCLFilter::MapViewPoint(int width, int height, int, int, int flipH, int flipV, float ratioX, float ratioY,
                                     float offsetX, float offsetY, int angle, int x, int y)
{
    const cv::Point p =
        CornerToSource((x + offsetX) * ratioX, (y + offsetY) * ratioY, width, height, flipH, flipV, angle);
    return cv::Rect(p.x, p.y, 0, 0);
}

cv::UMat COpenCLFilter::SuperResolution(const cv::UMat& input, int method, int scale)
{
    superResolutionBusy = true;
    cv::UMat result;
    try
    {
        if (superResolution == nullptr || method != superResolutionMethod || scale != superResolutionScale)
        {
            // Recorded before loading: a model that failed is not tried again
            // for every frame.
            superResolutionMethod = method;
            superResolutionScale = scale;
            delete superResolution;
            superResolution = new cv::dnn_superres::DnnSuperResImpl();
            if (method >= 0 && method <= 3)
            {
                superResolution->readModel(SuperResolutionModelPath(kModels[method].prefix, scale));
                superResolution->setModel(kModels[method].name, scale);
            }
            superResolution->setPreferableTarget(cv::dnn::DNN_TARGET_OPENCL);
        }
        cv::Mat upsampled;
        superResolution->upsample(input.getMat(cv::ACCESS_READ), upsampled);
        upsampled.copyTo(result);
    }
    catch (const cv::Exception& e)
    {
        PrintCaughtException(e);
        result.release();
    }
    superResolutionBusy = false;
    return result;
}

cv::UMat COpenCLFilter::Interpolation(const int& width, const int& height, const cv::Rect& view, const int&,
                                      const cv::UMat& source, int flipH, int flipV, int angle, int ratio)
{
    cv::UMat result;
    // Nothing to show, or a view that would scale by infinity.
    if (source.empty() || view.width <= 0 || view.height <= 0 || width <= 0 || height <= 0)
        return result;
    const int W = source.cols;
    const int H = source.rows;
    float fx = static_cast<float>(W) / view.width;
    float fy = static_cast<float>(H) / view.height;
    if (angle == 90 || angle == 270)
    {
        fx = static_cast<float>(W) / view.height;
        fy = static_cast<float>(H) / view.width;
    }
    const cv::Point a = CornerToSource(view.x * fx, view.y * fy, W, H, flipH, flipV, angle);
    const cv::Point b = CornerToSource((view.x + width) * fx, (view.y + height) * fy, W, H, flipH, flipV, angle);
    cv::Rect crop(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
    if (crop.y + crop.height > H)
        crop.height = H - crop.y;
    if (crop.x + crop.width > W)
        crop.width = W - crop.x;
    // A view outside the picture shows nothing.
    crop &= cv::Rect(0, 0, W, H);
    if (crop.width <= 0 || crop.height <= 0)
        return result;
    // The region is read in place; the steps below write new pictures, and a
    // view that needs none of them is copied at the end.
    result = source(crop);

    TurnView(result, angle, flipH, flipV);

    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    if (settings != nullptr && settings->GetUseSuperResolution() && !superResolutionBusy &&
        // The bands of ratios (200 to 499 for methods 0 to 2, ...) are the
        // valid scales times 100.
        ratio >= 0 && IsSuperResolutionScaleValid(settings->GetNumSuperResolution(), ratio / 100))
    {
        cv::UMat upsampled = SuperResolution(result, settings->GetNumSuperResolution(), ratio / 100);
        // Without a usable model the view is scaled as usual rather than
        // left blank.
        if (!upsampled.empty())
            result = upsampled;
    }
    if (result.cols != width || result.rows != height)
    {
        cv::UMat scaled;
        cv::resize(result, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        result = scaled;
    }
    if (result.u == source.u)
        result = result.clone();

    MirrorView(result, angle, flipH, flipV);
    return result;
}

void COpenCLFilter::Interpolation(cv::UMat& out, const int& width, const int& height, const cv::Rect& view,
                                  const int& method, const cv::UMat& source, int flipH, int flipV, int angle, int ratio)
{
    out = Interpolation(width, height, view, method, source, flipH, flipV, angle, ratio);
}
}
