/*
 * Holds a picture as three-channel BGR in OpenCV UMats and passes effects on it to a
 * COpenCLFilter. SetBitmap loads the source; Interpolation derives a preview from it and switches
 * the effects over to that preview until the next successful SetBitmap. Effects get their image
 * through Current, so they change whichever of the two is active, and the getters read the same
 * one. Effects that return -1 straight away leave the picture as it was; the others return 0, or
 * let Ran turn the filter's bool into 0 or -1.
 */
#include "libFiltre/OpenCLEffect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "libFiltre/Bgr.h"
#include "libFiltre/ExceptionReport.h"
#include "libFiltre/MotionBlurKernel.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/Picture.h"

namespace Lumivex::FiltreEffet
{
namespace
{
int Ran(bool ran)
{
    return ran ? 0 : -1;
}
}

COpenCLEffect::COpenCLEffect(const CRgbaColor& background, CPicture* picture) : IFiltreEffet(background)
{
    // The qualified call names this class's own version, since an override in a derived class
    // could not run during construction. Without a usable picture the source stays empty until
    // SetBitmap succeeds.
    if (picture != nullptr && picture->IsOk())
        COpenCLEffect::SetBitmap(picture);
    filter = new Lumivex::OpenCL::COpenCLFilter();
}

COpenCLEffect::~COpenCLEffect()
{
    // The filter is created with new in the constructor and owned by this object.
    delete filter;
    source.release();
    previewImage.release();
}

// Returns a reference, so assigning or filtering through it changes the member itself. An empty
// preview falls back to the source even while the flag is set.
cv::UMat& COpenCLEffect::Current()
{
    if (preview && !previewImage.empty())
        return previewImage;
    return source;
}

// The result is a separate BGRA copy, as pictures are kept here without alpha; with no picture
// loaded it is an empty matrix.
cv::Mat COpenCLEffect::GetMat()
{
    cv::Mat out;
    if (!Current().empty())
        cv::cvtColor(Current(), out, cv::COLOR_BGR2BGRA);
    return out;
}

// Same conversion as GetMat, but the result stays a UMat and need not be brought into a host
// matrix.
cv::UMat COpenCLEffect::GetUMat()
{
    cv::UMat out;
    if (!Current().empty())
        cv::cvtColor(Current(), out, cv::COLOR_BGR2BGRA);
    return out;
}

int COpenCLEffect::Bokeh(const int&, const int&, const int&, const cv::Rect&)
{
    return -1;
}

int COpenCLEffect::OilPainting(const int&, const int&)
{
    return -1;
}

void COpenCLEffect::Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method,
                                  int flipH, int flipV, int angle, int ratio)
{
    // Reads the source and not Current, so a new zoom or view starts from the full picture instead
    // of resampling the last preview. Effects applied only to the old preview are replaced along
    // with it.
    previewImage = filter->Interpolation(width, height, view, method, source, flipH, flipV, angle, ratio);
    preview = true;
}

int COpenCLEffect::Wave(int, int, short, int, int)
{
    return -1;
}

int COpenCLEffect::Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace)
{
    filter->Bilateral(Current(), diameter, sigmaColor, sigmaSpace);
    return 0;
}

int COpenCLEffect::NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize)
{
    filter->NlMeans(Current(), h, hColor, templateSize, searchSize);
    return 0;
}

int COpenCLEffect::HistogramNormalize()
{
    return -1;
}

int COpenCLEffect::HistogramEqualize()
{
    return -1;
}

int COpenCLEffect::Cartoon(const int&)
{
    return -1;
}

int COpenCLEffect::SharpenMasking(const float& sharpness)
{
    return Ran(filter->SharpenMasking(sharpness, Current()));
}

int COpenCLEffect::GrayLevel()
{
    filter->ColorEffect("GrayLevel", Current());
    return 0;
}

int COpenCLEffect::HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal)
{
    filter->HQDn3D(lumaSpatial, chromaSpatial, lumaTemporal, Current());
    return 0;
}

int COpenCLEffect::NoirEtBlanc()
{
    filter->ColorEffect("NoirEtBlanc", Current());
    return 0;
}

int COpenCLEffect::Sepia()
{
    filter->ColorEffect("Sepia", Current());
    return 0;
}

int COpenCLEffect::Soften()
{
    return Ran(filter->Soften("IDR_OPENCL_SOFTEN", "Soften", Current()));
}

int COpenCLEffect::Blur(const int& size)
{
    filter->Blur(size, Current());
    return 0;
}

int COpenCLEffect::GaussianBlur(const int& radius, const int& boxSize)
{
    filter->GaussianBlur(radius, boxSize, Current());
    return 0;
}

int COpenCLEffect::Emboss()
{
    filter->Emboss(Current());
    return 0;
}

int COpenCLEffect::SharpenStrong()
{
    filter->SharpenStrong(Current());
    return 0;
}

int COpenCLEffect::Sharpen()
{
    filter->Sharpen(Current());
    return 0;
}

int COpenCLEffect::Erode()
{
    filter->ErodeDilate("Erode", Current());
    return 0;
}

int COpenCLEffect::Median()
{
    filter->Median(Current());
    return 0;
}

int COpenCLEffect::Noise()
{
    return Ran(filter->Noise(Current()));
}

int COpenCLEffect::LensDistortion(const int& strength)
{
    return Ran(filter->LensDistortion(static_cast<float>(strength), Current()));
}

int COpenCLEffect::Dilate()
{
    filter->ErodeDilate("Dilate", Current());
    return 0;
}

int COpenCLEffect::Negatif()
{
    filter->ColorEffect("Negatif", Current());
    return 0;
}

int COpenCLEffect::Edge()
{
    filter->Edge(Current());
    return 0;
}

int COpenCLEffect::Mosaic(const int& size)
{
    return Ran(filter->Mosaic(Current(), size));
}

int COpenCLEffect::FlipVertical()
{
    cv::UMat& image = Current();
    // Flip code 0 reverses the order of the rows, turning the picture upside down; code 1 in
    // FlipHorizontal reverses the columns.
    cv::flip(image, image, 0);
    return 0;
}

int COpenCLEffect::FlipHorizontal()
{
    cv::UMat& image = Current();
    cv::flip(image, image, 1);
    return 0;
}

int COpenCLEffect::Vignette(const double&, const double&)
{
    return -1;
}

int COpenCLEffect::MeanShift(const float&, const float&)
{
    return -1;
}

int COpenCLEffect::MotionBlur(const double& radius, const double& sigma, const double& angle)
{
    // Nothing to blur counts as success, so the result is 0 with the picture untouched. The test
    // also keeps a division by zero out of the kernel.
    if (sigma == 0)
        return 0;
    const std::vector<double> weights = CMotionBlurKernel::GetKernel(radius, sigma);
    if (weights.size() < 3)
        return 0;
    const int count = static_cast<int>(weights.size());
    // Weights and offsets come from the same functions as in CMotionBlurKernel::Apply, and the
    // offsets need the final weight count. Radius 2 at angle 90 gives 5 weights and the positions
    // (0, 0) to (4, 0).
    const CMotionBlurKernel::Offsets offsets = CMotionBlurKernel::GetOffsets(count, angle);
    std::vector<std::pair<float, float>> pairs;
    pairs.reserve(offsets.size());
    // The filter takes positions as float pairs, still in (column, row) order.
    for (const auto& offset : offsets)
        pairs.emplace_back(static_cast<float>(offset.first), static_cast<float>(offset.second));
    return Ran(filter->MotionBlur(weights, pairs, count, Current()));
}

int COpenCLEffect::PhotoFiltre(const CRgbaColor& colour, const int& intensity)
{
    filter->PhotoFiltre(colour, intensity, Current());
    return 0;
}

int COpenCLEffect::Rotate90()
{
    cv::UMat& image = Current();
    // Positive angles turn counterclockwise here, so 90 maps to OpenCV's counterclockwise constant
    // and 270 to the clockwise one. Width and height change places, so sizes read earlier no
    // longer hold.
    cv::rotate(image, image, cv::ROTATE_90_COUNTERCLOCKWISE);
    return 0;
}

int COpenCLEffect::Rotate270()
{
    cv::UMat& image = Current();
    cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE);
    return 0;
}

int COpenCLEffect::Rotate180()
{
    cv::UMat& image = Current();
    cv::rotate(image, image, cv::ROTATE_180);
    return 0;
}

int COpenCLEffect::RotateFree(const double& angle, const int& width, const int& height)
{
    filter->RotateFree("RotateFree", width, height, angle, Current());
    return 0;
}

int COpenCLEffect::BrightnessAndContrast(const double& brightness, const double& contrast)
{
    filter->BrightnessAndContrast(brightness, contrast, Current());
    return 0;
}

int COpenCLEffect::RgbFilter(const int& red, const int& green, const int& blue)
{
    filter->RgbFilter(red, green, blue, Current());
    return 0;
}

int COpenCLEffect::Clouds(const CRgbaColor&, const CRgbaColor&, const float&, const float&, const int&, const int&)
{
    return -1;
}

int COpenCLEffect::Swirl(const float& radius, const float& angle)
{
    return Ran(filter->Swirl(radius, angle, Current()));
}

int COpenCLEffect::Posterize(const float& level, const float& gamma)
{
    return Ran(filter->Posterize(level, gamma, Current()));
}

int COpenCLEffect::Solarize(const int& threshold)
{
    return Ran(filter->Solarize(threshold, Current()));
}

int COpenCLEffect::LensFlare(const int&, const int&, const int&, const int&, const int&, const int&, const int&)
{
    return -1;
}

int COpenCLEffect::Fusion(const cv::Mat& second, const float& factor)
{
    // The second picture is brought into its own UMat, so the caller's matrix is not altered by
    // the conversion.
    cv::UMat other;
    // The second picture may come with alpha, as the CPU engine hands out.
    if (second.channels() == 4)
        cv::cvtColor(second, other, cv::COLOR_BGRA2BGR);
    else
        second.copyTo(other);
    filter->Fusion(Current(), other, factor);
    return 0;
}

wxImage COpenCLEffect::GetwxImage()
{
    const cv::UMat& image = Current();
    if (image.empty())
        return wxImage();
    cv::Mat rgb;
    // wxImage expects its bytes in R, G, B order.
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    // The size_t arithmetic matters for large pictures: 30000 x 30000 pixels need 2.7 billion
    // bytes, more than a 32-bit int can hold.
    const size_t rowBytes = static_cast<size_t>(3) * rgb.cols;
    // The memory has to come from malloc because wxImage releases it with free.
    auto* buffer = static_cast<unsigned char*>(malloc(rowBytes * rgb.rows));
    for (int y = 0; y < rgb.rows; ++y)
        std::memcpy(buffer + rowBytes * y, rgb.ptr(y), rowBytes);
    // The wxImage takes over the buffer and frees it.
    return wxImage(rgb.cols, rgb.rows, buffer, false);
}

int COpenCLEffect::RedEye()
{
    return -1;
}

void COpenCLEffect::SetBitmap(CPicture* picture)
{
    // An unusable picture leaves the previous source, filename and preview state in place, as does
    // an empty matrix below.
    if (picture == nullptr || !picture->IsOk())
        return;
    const cv::Mat matrix = picture->GetMatrix();
    if (matrix.empty())
        return;
    filename = picture->GetFilename();
    CopyAsBgr(matrix, source);
    // The old preview belongs to the previous picture. Clearing the flag is enough to retire it,
    // as Current then returns the source.
    preview = false;
}

// Replaces the active image only: during a preview the source keeps its content. Anything without
// four channels is copied as it is, so callers should pass BGR, which the conversions in GetMat
// and GetwxImage rely on.
void COpenCLEffect::SetCurrentImage(const cv::Mat& picture)
{
    if (picture.empty())
        return;
    if (picture.channels() == 4)
        cv::cvtColor(picture, Current(), cv::COLOR_BGRA2BGR);
    else
        picture.copyTo(Current());
}

// Hands out a copy in the stored BGR layout, without the alpha that GetMat adds. With fromSource
// set, the full picture is returned even during a preview.
cv::Mat COpenCLEffect::GetBitmap(const bool& fromSource)
{
    cv::Mat out;
    (fromSource ? source : Current()).copyTo(out);
    return out;
}

// During a preview this is the preview's width, not that of the loaded picture; with no picture it
// is 0. GetHeight behaves the same way.
int COpenCLEffect::GetWidth()
{
    return Current().cols;
}

int COpenCLEffect::GetHeight()
{
    return Current().rows;
}

int COpenCLEffect::AutoBrightnessAndContrast(float clipPercent)
{
    try
    {
        filter->BrightnessAndContrastAuto(Current(), clipPercent);
    }
    catch (const cv::Exception& e)
    {
        // An OpenCV error is reported here and goes no further, so the caller gets 0 in that case
        // too. Other exception types still pass through.
        PrintCaughtException(e);
    }
    return 0;
}

bool COpenCLEffect::StabilizeVideo(CVideoStabilization*)
{
    return true;
}
}
