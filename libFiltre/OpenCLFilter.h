#pragma once
// Image operations on cv::UMat (8-bit blue-green-red) that run on the OpenCL
// device: single OpenCV calls, custom kernels from the program files named in
// the resource database, the hqdn3d denoiser and the view shown on screen.
// Operations change the picture in place. Those that can fail without an
// exception report it: false (or an empty result) means the picture was left
// as it was.
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

#include "libFiltre/OpenCLParameter.h"
#include "libUtility/RgbaColor.h"

class CHqdn3d;
namespace cv::dnn_superres
{
class DnnSuperResImpl;
}

namespace Lumivex::OpenCL
{
class COpenCLFilter
{
public:
    COpenCLFilter();
    COpenCLFilter(const COpenCLFilter&) = delete;
    COpenCLFilter& operator=(const COpenCLFilter&) = delete;
    virtual ~COpenCLFilter();

    // The kernel runner: argument 0 is the output buffer, then the records in
    // vector order. True when the kernel ran; on failure "Failed running the
    // kernel..." is printed and no record is released.
    static bool ExecuteKernel(const wxString& programKey, const wxString& kernelName,
                              std::vector<COpenCLParameter*>& arguments, const int& width, const int& height,
                              cl_mem* output);
    // A new 8-bit four-channel picture written by the kernel; empty when the
    // kernel did not run.
    static cv::UMat ExecuteKernelUMat(const wxString& programKey, const wxString& kernelName,
                                      std::vector<COpenCLParameter*>& arguments, const int& width, const int& height);
    // The same into out, as the video effects call it; false (and out empty)
    // when the kernel did not run.
    static bool ExecuteKernelUMat(cv::UMat& out, const wxString& programKey, const wxString& kernelName,
                                  std::vector<COpenCLParameter*>& arguments, const int& width, const int& height);

    // OpenCV operations
    void Bilateral(cv::UMat& picture, const int& diameter, const int& sigmaColor, const int& sigmaSpace);
    void Blur(const int& size, cv::UMat& picture);
    void Bm3d(cv::UMat& picture, const float& h);
    void BrightnessAndContrast(const double& brightness, const double& contrast, cv::UMat& picture);
    // False when the grey values leave no range to stretch (a uniform
    // picture, or a clip that swallows the histogram): the picture is kept.
    bool BrightnessAndContrastAuto(cv::UMat& picture, float clipPercent);
    void ColorEffect(const wxString& name, cv::UMat& picture);
    void Edge(cv::UMat& picture);
    void Emboss(cv::UMat& picture);
    void ErodeDilate(const wxString& name, cv::UMat& picture);
    void Flip(const wxString& name, cv::UMat& picture);
    void Fusion(cv::UMat& picture, cv::UMat& second, const float& factor);
    void GaussianBlur(const int& radius, const int& boxSize, cv::UMat& picture);
    void Median(cv::UMat& picture);
    void NlMeans(cv::UMat& picture, const int& h, const int& hColor, const int& templateSize, const int& searchSize);
    void PhotoFiltre(const CRgbaColor& colour, const int& intensity, cv::UMat& picture);
    void RgbFilter(const int& red, const int& green, const int& blue, cv::UMat& picture);
    void RotateFree(const wxString& name, const int& width, const int& height, const double& angle, cv::UMat& picture);
    void Sharpen(cv::UMat& picture);
    void SharpenStrong(cv::UMat& picture);

    // Custom kernels: true when the kernel ran.
    bool Soften(const wxString& programKey, const wxString& kernelName, cv::UMat& picture);
    bool Mosaic(cv::UMat& picture, const int& tileSize);
    bool LensDistortion(const float& strength, cv::UMat& picture);
    // offsets: (column, row) of each weight.
    bool MotionBlur(const std::vector<double>& weights, const std::vector<std::pair<float, float>>& offsets,
                    const int& count, cv::UMat& picture);
    bool Noise(cv::UMat& picture);
    bool Posterize(const float& level, const float& gamma, cv::UMat& picture);
    bool Solarize(const int& threshold, cv::UMat& picture);
    bool Swirl(const float& radius, const float& angle, cv::UMat& picture);
    bool SharpenMasking(const float& sharpness, cv::UMat& picture);
    // The kernel writes the picture into the given buffer; 0 when it ran.
    int BitmapToOpenGLTexture(cl_mem output, cv::UMat& picture);

    // The hqdn3d denoiser, kept between calls of the same strengths and size
    // so that frames of a video are filtered in time.
    void HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal, cv::UMat& picture);
    const uchar* HQDn3DPlane(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal,
                             cv::Mat& plane);

    // The view: the visible part of the source, turned, zoomed and mirrored
    // to width x height. Empty when the source or the view is empty.
    cv::UMat Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method,
                           const cv::UMat& source, int flipH, int flipV, int angle, int ratio);
    // The same into out (which may be the source itself).
    void Interpolation(cv::UMat& out, const int& width, const int& height, const cv::Rect& view, const int& method,
                       const cv::UMat& source, int flipH, int flipV, int angle, int ratio);
    // Neural upsampling with the model of the method and scale; empty when
    // the model could not be used.
    cv::UMat SuperResolution(const cv::UMat& input, int method, int scale);
    static std::string SuperResolutionModelPath(std::string prefix, int scale);
    static cv::Rect MapViewPoint(int width, int height, int, int, int flipH, int flipV, float ratioX, float ratioY,
                                 float offsetX, float offsetY, int angle, int x, int y);

    // Host-pointer flag added to argument buffers made from host memory.
    cl_mem_flags GetHostPointerMode() const { return hostPointerMode; }

private:
    // Steps common to the custom kernels: a blue-green-red-alpha copy as
    // "input", "width", "height", then the effect's own records; the result
    // replaces the picture only when the kernel ran.
    bool RunPictureKernel(const wxString& programKey, const wxString& kernelName, cv::UMat& picture,
                          std::vector<COpenCLParameter*> effectArguments);
    CHqdn3d* PrepareDenoiser(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal,
                             int width, int height);

    cv::dnn_superres::DnnSuperResImpl* superResolution = nullptr;
    int superResolutionMethod = -1;
    int superResolutionScale = -1;
    cl_mem_flags hostPointerMode = CL_MEM_USE_HOST_PTR;
    CHqdn3d* denoiser = nullptr;
    double denoiserStrength = 0;
    double denoiserChroma = 0;
    double denoiserTemporal = 0;
    int denoiserWidth = 0;
    int denoiserHeight = 0;
};

// OpenCV looks for GPU devices only unless told otherwise; this lets it take a
// CPU device (PoCL, for one) when there is no GPU. It must run before OpenCV
// first uses OpenCL and leaves a device chosen by the user's
// OPENCV_OPENCL_DEVICE alone.
void PreferOpenCLDevice();

// True when an OpenCL platform offers a GPU device. A CPU device (PoCL) runs
// the effects slower than the CPU engine, so OpenCL is offered by default
// only where this holds; the user may still turn it on.
bool HasOpenCLGpuDevice();

// Methods 0 to 2 take scales 2, 3 and 4; method 3 takes 2, 4 and 8.
bool IsSuperResolutionScaleValid(int method, int scale);
}
