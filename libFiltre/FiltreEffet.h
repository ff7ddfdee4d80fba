#pragma once
// The effect front: owns one effect engine, chosen once at construction (the
// OpenCL engine when asked for and OpenCV reports OpenCL, else the CPU
// engine), and forwards every effect to it. The twelve effects the OpenCL
// engine lacks run on the CPU engine for that call, so that they work
// whichever engine the front holds.
#include <opencv2/core.hpp>
#include <wx/image.h>
#include <wx/string.h>

#include "libUtility/RgbaColor.h"

class CEffectParameter;
class CPicture;
class CVideoStabilization;
class IFiltreEffet;

class CFiltreEffet
{
public:
    enum
    {
        LIBOPENCL = 1,
        LIBCPU = 4
    };

    // picture must not be null; it may be empty.
    CFiltreEffet(const CRgbaColor& background, const bool& useOpenCL, CPicture* picture);
    CFiltreEffet(const CFiltreEffet&) = delete;
    CFiltreEffet& operator=(const CFiltreEffet&) = delete;
    virtual ~CFiltreEffet();

    // 1: OpenCL engine, 4: CPU engine.
    int GetLib() const { return engineKind; }
    static void GetRotatedSize(const int& width, const int& height, const double& angle, int& outWidth, int& outHeight);

    // Plain forwarding; an exception of the engine passes through.
    int Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace);
    int Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face);
    int BrightnessAndContrast(const double& brightness, const double& contrast);
    int Cartoon(const int& mode);
    int Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency, const float& amplitude,
               const int& octaves, const int& intensity);
    int Mosaic(const int& size);
    int FlipHorizontal();
    int FlipVertical();
    int Fusion(const cv::Mat& second, const float& factor);
    int HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal);
    int HistogramEqualize();
    int HistogramNormalize();
    int LensDistortion(const int& strength);
    int LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity, const int& hue,
                  const int& colourIntensity);
    int MeanShift(const float& spatialRadius, const float& colourRadius);
    int NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize);
    int OilPainting(const int& size, const int& dynRatio);
    int PhotoFiltre(const CRgbaColor& colour, const int& intensity);
    int Posterize(const float& level, const float& gamma);
    int RgbFilter(const int& red, const int& green, const int& blue);
    int RedEye();
    int Rotate90();
    int Rotate270();
    int SharpenMasking(const float& sharpness);
    int Solarize(const int& threshold);
    int Swirl(const float& radius, const float& angle);
    int Wave(int x, int y, short height, int radius, int iterations);
    int Dilate();
    int Edge();
    int Median();
    int Noise();
    int Negatif();
    int AutoBrightnessAndContrast(float clipPercent);

    // Forwarded inside a handler: any exception of the engine gives -1.
    int Blur(const int& size);
    int Emboss();
    int Erode();
    int GaussianBlur(const int& radius, const int& boxSize);
    int GrayLevel();
    int NoirEtBlanc();
    int Sepia();
    int Sharpen();
    int SharpenStrong();
    int Soften();
    int Vignette(const double& radius, const double& power);

    // sigmaPercent is a share of half the picture's width at construction.
    int MotionBlur(const double& radius, const double& sigmaPercent, const double& angle);
    // Turns the current image into the box that holds it.
    int RotateFree(const double& angle);
    void Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method, int flipH,
                       int flipV, int angle, int ratio);
    void SetPreview(const bool& value);
    void SetPreviewFlag(const bool& value);
    void SetBitmap(CPicture* picture);
    cv::Mat GetBitmap(const bool& fromSource);
    // A blue-green-red-alpha copy of the source (true) or of the current
    // image, whichever engine runs.
    void GetBitmap(cv::Mat& out, const bool& fromSource);
    cv::Mat GetMat();
    void GetMat(cv::Mat& out);
    cv::UMat GetUMat();
    void GetUMat(cv::UMat& out);
    wxImage GetwxImage();
    int GetWidth();
    int GetHeight();
    bool StabilizeVideo(CVideoStabilization* stabiliser);

    // A catalogue filter by id, on the current image (FiltreEffetById.cpp):
    // the filter's answer, 0 for an id the catalogue does not know. The
    // preview forms run with the preview flag raised and drop it after;
    // GetEffectPreview hands back the rendered picture, empty when the
    // filter failed.
    int RenderEffect(const int& id, CEffectParameter* record);
    int RenderEffectPreview(const int& id, CEffectParameter* record);
    wxImage GetEffectPreview(const int& id, CEffectParameter* record);

private:
    // Runs an operation the OpenCL engine does not offer (it would change
    // nothing) on a CPU engine made from the current image, and hands the
    // result back; on the CPU engine it simply runs there.
    template <class Operation>
    auto OnCpuEngine(Operation&& operation);

    IFiltreEffet* engine = nullptr;
    CRgbaColor backColor;
    int engineKind = LIBCPU;
    wxString filename;
    int width = 0;
    int height = 0;
};
