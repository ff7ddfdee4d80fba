/*
 * Lets callers drive different engines through the same calls. A picture goes in with SetBitmap,
 * effects change it in place one after another, and the result comes out as an OpenCV or wxWidgets
 * picture. Effects build on what the previous ones left, so their order matters. Interpolation
 * makes the screen view, and on the CPU engine it also switches the effects over to that view
 * until SetPreview changes the flag again.
 */
#pragma once
// The abstract effect engine. An engine holds a source picture and, once a
// view was made, a preview; the preview flag chooses which one the effects
// change. Effects return 0 when they ran and -1 when the engine does not
// offer them (or, on the CPU engine, when OpenCV rejected the work).
#include <opencv2/core.hpp>
#include <wx/image.h>

#include "libUtility/RgbaColor.h"

// Pointers are all that is needed below, so declaring these two classes spares users of the header
// their includes.
class CPicture;
class CVideoStabilization;

class IFiltreEffet
{
public:
    explicit IFiltreEffet(const CRgbaColor& background) : backColor(background) {}
    // Virtual, so that an engine can be deleted through a pointer to this base.
    virtual ~IFiltreEffet() = default;
    // Sets the flag and makes no preview; the picture it selects must already exist.
    virtual void SetPreview(const bool& value) { preview = value; }

    virtual cv::Mat GetMat() = 0;
    // The same picture as a UMat, which OpenCV may keep in the memory of a graphics device.
    virtual cv::UMat GetUMat() = 0;
    virtual int Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face) = 0;
    virtual int OilPainting(const int& size, const int& dynRatio) = 0;
    // Returns nothing, so a failure has to be seen in the result: the CPU engine leaves an empty
    // preview.
    virtual void Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method, int flipH,
                               int flipV, int angle, int ratio) = 0;
    virtual int Wave(int x, int y, short height, int radius, int iterations) = 0;
    virtual int Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace) = 0;
    virtual int NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize) = 0;
    virtual int HistogramNormalize() = 0;
    virtual int HistogramEqualize() = 0;
    virtual int Cartoon(const int& mode) = 0;
    virtual int SharpenMasking(const float& sharpness) = 0;
    virtual int GrayLevel() = 0;
    // On the CPU engine a call depends on the ones before it, so the frames of a video must arrive
    // in order.
    virtual int HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal) = 0;
    virtual int NoirEtBlanc() = 0;
    virtual int Sepia() = 0;
    virtual int Soften() = 0;
    virtual int Blur(const int& size) = 0;
    // The CPU engine uses the radius as the standard deviation and boxSize as the kernel's width.
    virtual int GaussianBlur(const int& radius, const int& boxSize) = 0;
    virtual int Emboss() = 0;
    virtual int SharpenStrong() = 0;
    virtual int Sharpen() = 0;
    virtual int Erode() = 0;
    virtual int Median() = 0;
    virtual int Noise() = 0;
    virtual int LensDistortion(const int& strength) = 0;
    virtual int Dilate() = 0;
    virtual int Negatif() = 0;
    virtual int Edge() = 0;
    virtual int Mosaic(const int& size) = 0;
    virtual int FlipVertical() = 0;
    virtual int FlipHorizontal() = 0;
    virtual int Vignette(const double& radius, const double& power) = 0;
    virtual int MeanShift(const float& spatialRadius, const float& colourRadius) = 0;
    virtual int MotionBlur(const double& radius, const double& sigma, const double& angle) = 0;
    virtual int PhotoFiltre(const CRgbaColor& colour, const int& intensity) = 0;
    // Counter-clockwise on the CPU engine; Rotate270 is the clockwise quarter turn.
    virtual int Rotate90() = 0;
    virtual int Rotate270() = 0;
    virtual int Rotate180() = 0;
    // The CPU engine ignores width and height and enlarges the picture to hold its turned corners.
    virtual int RotateFree(const double& angle, const int& width, const int& height) = 0;
    virtual int BrightnessAndContrast(const double& brightness, const double& contrast) = 0;
    virtual int RgbFilter(const int& red, const int& green, const int& blue) = 0;
    virtual int Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency,
                       const float& amplitude, const int& octaves, const int& intensity) = 0;
    virtual int Swirl(const float& radius, const float& angle) = 0;
    virtual int Posterize(const float& level, const float& gamma) = 0;
    virtual int Solarize(const int& threshold) = 0;
    virtual int LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity,
                          const int& hue, const int& colourIntensity) = 0;
    virtual int Fusion(const cv::Mat& second, const float& factor) = 0;
    virtual wxImage GetwxImage() = 0;
    virtual int RedEye() = 0;
    virtual void SetBitmap(CPicture* picture) = 0;
    virtual cv::Mat GetBitmap(const bool& fromSource) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int AutoBrightnessAndContrast(float clipPercent) = 0;
    // Answers with a bool, unlike the effects, whose 0 means that they ran.
    virtual bool StabilizeVideo(CVideoStabilization* stabiliser) = 0;

protected:
    CRgbaColor backColor;
    // Starts as false, so effects change the source until a view is made.
    bool preview = false;
};
