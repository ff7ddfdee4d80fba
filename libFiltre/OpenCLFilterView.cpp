// The view shown on screen, made on the OpenCL device, and its neural
// super-resolution.
#include <atomic>
#include <cmath>
#include <cstdio>

#include <opencv2/dnn_superres.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/ExceptionReport.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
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

bool InSuperResolutionBand(int method, int ratio)
{
    if (method >= 0 && method <= 2)
        return ratio >= 200 && ratio < 500;
    if (method == 3)
        return (ratio >= 200 && ratio < 300) || (ratio >= 400 && ratio < 500) || (ratio >= 800 && ratio < 900);
    return false;
}

// One view corner (X, Y), already in picture units, as a source column and row.
cv::Point CornerToSource(float X, float Y, int columns, int rows, int flipH, int flipV, int angle)
{
    float c = 0;
    float r = 0;
    if (angle == 270)
    {
        c = std::trunc(Y);
        r = rows - std::trunc(X) - 1;
        if (flipV)
            c = columns - c - 1;
        if (flipH)
            r = rows - r - 1;
    }
    else if (angle == 180)
    {
        c = columns - X - 1;
        r = rows - Y - 1;
        if (flipH)
            c = columns - c - 1;
        if (flipV)
            r = rows - r - 1;
    }
    else if (angle == 90)
    {
        c = columns - std::trunc(Y) - 1;
        r = std::trunc(X);
        if (flipV)
            c = columns - c - 1;
        if (flipH)
            r = rows - r - 1;
    }
    else
    {
        c = X;
        r = Y;
        if (flipH)
            c = columns - c - 1;
        if (flipV)
            r = rows - r - 1;
    }
    return cv::Point(static_cast<int>(std::fabs(c)), static_cast<int>(std::fabs(r)));
}
}

bool IsSuperResolutionScaleValid(int method, int scale)
{
    if (method >= 0 && method <= 2)
        return scale == 2 || scale == 3 || scale == 4;
    if (method == 3)
        return scale == 2 || scale == 4 || scale == 8;
    return false;
}

std::string COpenCLFilter::SuperResolutionModelPath(std::string prefix, int scale)
{
    const wxString path = GetResourcesFolder() + "/model/" + wxString::FromUTF8(prefix) + "_x" +
                          wxString::Format("%d", scale) + ".pb";
    return ConvertToStdString(path);
}

cv::Rect COpenCLFilter::MapViewPoint(int width, int height, int, int, int flipH, int flipV, float ratioX,
                                     float ratioY, float offsetX, float offsetY, int angle, int x, int y)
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
        if (method != superResolutionMethod || scale != superResolutionScale)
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
    source(crop).copyTo(result);

    const bool sameFlips = (flipH != 0) == (flipV != 0);
    if (angle == 90)
        cv::rotate(result, result, sameFlips ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    else if (angle == 270)
        cv::rotate(result, result, sameFlips ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (angle == 180)
        cv::rotate(result, result, cv::ROTATE_180);

    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    if (settings != nullptr && settings->GetUseSuperResolution() && !superResolutionBusy &&
        InSuperResolutionBand(settings->GetNumSuperResolution(), ratio))
    {
        cv::UMat upsampled = SuperResolution(result, settings->GetNumSuperResolution(), ratio / 100);
        // Without a usable model the view is scaled as usual rather than
        // left blank.
        if (!upsampled.empty())
            result = upsampled;
    }
    if (result.cols != width || result.rows != height)
        cv::resize(result, result, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);

    const bool quarter = angle == 90 || angle == 270;
    if (flipH)
        cv::flip(result, result, quarter ? 0 : 1);
    if (flipV)
        cv::flip(result, result, quarter ? 1 : 0);
    return result;
}
}
