#pragma once
// The effect engine on cv::Mat in main memory. Pictures are held as 8-bit
// blue-green-red; GetBitmap hands them out with alpha 255 as a fourth channel.
// The operations are split over several sources by theme: tone and colour
// (FiltreEffetCPU.cpp), neighbourhood filters (FiltreEffetCPUFilter.cpp),
// geometry and the view (FiltreEffetCPUGeometry.cpp) and the artistic and
// composite effects (FiltreEffetCPUArt.cpp).
#include <string>

#include <opencv2/core.hpp>
#include <wx/string.h>

#include "libFiltre/FiltreEffetInterface.h"

class CHqdn3d;
namespace Lumivex::FiltreEffet
{
class CFiltre;
}

class CFiltreEffetCPU : public IFiltreEffet
{
public:
    CFiltreEffetCPU(const CRgbaColor& background, CPicture* picture);
    ~CFiltreEffetCPU() override;
    // The engine owns its denoiser: a copy would delete it twice.
    CFiltreEffetCPU(const CFiltreEffetCPU&) = delete;
    CFiltreEffetCPU& operator=(const CFiltreEffetCPU&) = delete;

    // Images
    void SetPreview(const bool& value) override;
    cv::Mat GetMat() override;
    cv::UMat GetUMat() override;
    cv::Mat GetBitmap(const bool& fromSource) override;
    wxImage GetwxImage() override;
    void SetBitmap(CPicture* picture) override;
    int GetWidth() override;
    int GetHeight() override;

    // Tone and colour
    int GrayLevel() override;
    int NoirEtBlanc() override;
    int Sepia() override;
    int Negatif() override;
    int BrightnessAndContrast(const double& brightness, const double& contrast) override;
    int AutoBrightnessAndContrast(float clipPercent) override;
    int HistogramNormalize() override;
    int HistogramEqualize() override;
    int RgbFilter(const int& red, const int& green, const int& blue) override;
    int PhotoFiltre(const CRgbaColor& colour, const int& intensity) override;
    int Posterize(const float& level, const float& gamma) override;
    int Solarize(const int& threshold) override;
    static void BrightnessAndContrastAuto(cv::Mat& image, float clipHistPercent);
    // The grey values that auto-contrast stretches to 0 ... 255 (Mat or UMat
    // of one channel); false when they leave no range (a uniform picture).
    static bool GreyRange(cv::InputArray grey, float clipHistPercent, int& minGray, int& maxGray);

    // Blur, sharpen, morphology and denoising
    int Soften() override;
    int Blur(const int& size) override;
    int GaussianBlur(const int& radius, const int& boxSize) override;
    int Emboss() override;
    int Sharpen() override;
    int SharpenStrong() override;
    int SharpenMasking(const float& sharpness) override;
    int Erode() override;
    int Dilate() override;
    int Median() override;
    int Edge() override;
    int Noise() override;
    int Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace) override;
    int NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize) override;
    int HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal) override;

    // Geometry and the view
    int FlipVertical() override;
    int FlipHorizontal() override;
    int Rotate90() override;
    int Rotate270() override;
    int Rotate180() override;
    int RotateFree(const double& angle, const int& width, const int& height) override;
    int LensDistortion(const int& strength) override;
    void Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method, int flipH,
                       int flipV, int angle, int ratio) override;
    static cv::Mat Interpolation(const cv::Mat& source, const int& width, const int& height, const cv::Rect& view,
                                 const int& method, int flipH, int flipV, int angle, int ratio);
    // The same view into the caller's matrix, the form the video player uses
    // on its own frames; the flags come in the same order as above.
    static void Interpolation(cv::Mat& out, const cv::Mat& source, const int& width, const int& height,
                              const cv::Rect& view, const int& method, int flipH, int flipV, int angle, int ratio);
    static cv::Mat SuperResolution(cv::Mat image, int method, int scale);
    static std::string SuperResolutionModelPath(std::string prefix, int scale);
    static bool IsSuperResolutionScaleValid(int method, int scale);
    static void MapViewPoint(cv::Point& out, int width, int height, int flipH, int flipV, int angle, int x, int y,
                             float ratioX, float ratioY, float offsetX, float offsetY);
    void ResizeSourceToPreview(const int& rows, const int& columns);
    static void RotateFile(const wxString& path, const int& angle);
    static void RotateMatrix(const int& angle, cv::Mat& image);

    // Artistic and composite effects
    int Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face) override;
    int OilPainting(const int& size, const int& dynRatio) override;
    int Cartoon(const int& mode) override;
    int Mosaic(const int& size) override;
    int Swirl(const float& radius, const float& angle) override;
    int MotionBlur(const double& radius, const double& sigma, const double& angle) override;
    int Vignette(const double& radius, const double& power) override;
    int MeanShift(const float& spatialRadius, const float& colourRadius) override;
    int Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency, const float& amplitude,
               const int& octaves, const int& intensity) override;
    int Fusion(const cv::Mat& second, const float& factor) override;
    int LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity, const int& hue,
                  const int& colourIntensity) override;
    int Wave(int x, int y, short height, int radius, int iterations) override;
    int RedEye() override;
    bool StabilizeVideo(CVideoStabilization* stabiliser) override;
    int Scatter(const double& spread);
    static void CartoonRemoveSpecks(cv::Mat& mask);
    static void CartoonSkinTint(cv::Mat& small, const cv::Mat& edges);
    static void VignetteMask(cv::Mat& mask, const double& radius, const double& power);
    static double MaxCornerDistance(const cv::Size& size, const cv::Point& centre);
    static double Distance(const cv::Point2d& a, const cv::Point2d& b);
    static double Distance(const cv::Point& a, const cv::Point& b);
    static double FastCos(double x);

private:
    // The image the effects change: the preview once one exists and the flag
    // is set, else the source.
    cv::Mat& Current();
    // Runs one of the per-pixel filters on the current image.
    void RunPixelFilter(Lumivex::FiltreEffet::CFiltre& filter);

    CHqdn3d* denoiser = nullptr;
    int denoiserStrength = 4;
    int denoiserWidth = 0;
    int denoiserHeight = 0;
    // The strengths the current denoiser was made with.
    double denoiserLuma = 0;
    double denoiserChroma = 0;
    double denoiserTemporal = 0;
    wxString filename;
    cv::Mat source;
    cv::Mat previewImage;
};
