#pragma once
// The effect engine whose pictures live in cv::UMat, so that OpenCV runs the
// effects on the OpenCL device. Pictures are held as 8-bit blue-green-red;
// GetBitmap hands them out with three channels. Effects return 0 when they
// ran and -1 when the engine does not offer them or a kernel could not run
// (the picture is then left as it was).
#include <opencv2/core.hpp>
#include <wx/string.h>

#include "libFiltre/FiltreEffetInterface.h"

namespace Lumivex::OpenCL
{
class COpenCLFilter;
}

namespace Lumivex::FiltreEffet
{
class COpenCLEffect : public IFiltreEffet
{
public:
    COpenCLEffect(const CRgbaColor& background, CPicture* picture);
    ~COpenCLEffect() override;

    cv::Mat GetMat() override;
    cv::UMat GetUMat() override;
    int Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face) override;
    int OilPainting(const int& size, const int& dynRatio) override;
    void Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method, int flipH,
                       int flipV, int angle, int ratio) override;
    int Wave(int x, int y, short height, int radius, int iterations) override;
    int Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace) override;
    int NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize) override;
    int HistogramNormalize() override;
    int HistogramEqualize() override;
    int Cartoon(const int& mode) override;
    int SharpenMasking(const float& sharpness) override;
    int GrayLevel() override;
    int HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal) override;
    int NoirEtBlanc() override;
    int Sepia() override;
    int Soften() override;
    int Blur(const int& size) override;
    int GaussianBlur(const int& radius, const int& boxSize) override;
    int Emboss() override;
    int SharpenStrong() override;
    int Sharpen() override;
    int Erode() override;
    int Median() override;
    int Noise() override;
    int LensDistortion(const int& strength) override;
    int Dilate() override;
    int Negatif() override;
    int Edge() override;
    int Mosaic(const int& size) override;
    int FlipVertical() override;
    int FlipHorizontal() override;
    int Vignette(const double& radius, const double& power) override;
    int MeanShift(const float& spatialRadius, const float& colourRadius) override;
    int MotionBlur(const double& radius, const double& sigma, const double& angle) override;
    int PhotoFiltre(const CRgbaColor& colour, const int& intensity) override;
    int Rotate90() override;
    int Rotate270() override;
    int Rotate180() override;
    int RotateFree(const double& angle, const int& width, const int& height) override;
    int BrightnessAndContrast(const double& brightness, const double& contrast) override;
    int RgbFilter(const int& red, const int& green, const int& blue) override;
    int Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency, const float& amplitude,
               const int& octaves, const int& intensity) override;
    int Swirl(const float& radius, const float& angle) override;
    int Posterize(const float& level, const float& gamma) override;
    int Solarize(const int& threshold) override;
    int LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity, const int& hue,
                  const int& colourIntensity) override;
    int Fusion(const cv::Mat& second, const float& factor) override;
    wxImage GetwxImage() override;
    int RedEye() override;
    void SetBitmap(CPicture* picture) override;
    cv::Mat GetBitmap(const bool& fromSource) override;
    int GetWidth() override;
    int GetHeight() override;
    int AutoBrightnessAndContrast(float clipPercent) override;
    bool StabilizeVideo(CVideoStabilization* stabiliser) override;

    // Puts a picture (blue-green-red, alpha or not) in place of the image
    // the effects change; the front hands back what it ran on the CPU.
    void SetCurrentImage(const cv::Mat& picture);

private:
    // The image the effects change: the preview once one exists and the flag
    // is set, else the source.
    cv::UMat& Current();

    Lumivex::OpenCL::COpenCLFilter* filter = nullptr;
    wxString filename;
    cv::UMat source;
    cv::UMat previewImage;
};
}
