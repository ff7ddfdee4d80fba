/*
 * Passes each effect call on to the engine picked in the constructor, by one of three routes. Most
 * calls go straight through, some run inside Guarded, which turns exceptions into -1, and those
 * wrapped in OnCpuEngine borrow a temporary CPU engine when the OpenCL one is held. Effects work
 * on the engine's own image, so successive calls build on each other until SetBitmap supplies
 * another picture. The filename and width kept here date from construction and serve only the
 * temporary engine and MotionBlur.
 */
#include "libFiltre/FiltreEffet.h"

#include <cmath>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/OpenCLEffect.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/Picture.h"

namespace
{
// Takes the engine call as a lambda so that it runs inside the try block; a call written directly
// as an argument would throw before Guarded was entered.
template <class Operation>
int Guarded(Operation&& operation)
{
    try
    {
        return operation();
    }
    catch (...)
    {
        return -1;
    }
}
}

// The return type is deduced from the operation, int for effects and bool for StabilizeVideo, so
// this definition has to stay above its first use. Both branches must yield the same type, which
// holds because the lambdas take an IFiltreEffet reference.
template <class Operation>
auto CFiltreEffet::OnCpuEngine(Operation&& operation)
{
    if (engineKind != LIBOPENCL)
        return operation(*engine);
    // The cast relies on engineKind being LIBOPENCL only when the constructor created a
    // COpenCLEffect; keep the two in step.
    auto* opencl = static_cast<Lumivex::FiltreEffet::COpenCLEffect*>(engine);
    // The temporary engine gets the address of this local picture, so the picture is declared
    // first and destroyed last.
    CPicture current;
    current.SetPicture(opencl->GetBitmap(false));
    current.SetFilename(filename);
    CFiltreEffetCPU cpu(backColor, &current);
    auto result = operation(cpu);
    // Runs whatever the operation answered, even an error value. If the operation throws, this
    // step is skipped and the OpenCL engine keeps the image it had.
    opencl->SetCurrentImage(cpu.GetBitmap(true));
    return result;
}

// picture is read at once, before any engine exists, hence the ban on null.
CFiltreEffet::CFiltreEffet(const CRgbaColor& background, const bool& useOpenCL, CPicture* picture)
    : backColor(background)
{
    filename = picture->GetFilename();
    width = picture->GetWidth();
    height = picture->GetHeight();
    // Has to precede the test below: useOpenCL makes OpenCV settle on its default device, after
    // which a preference would come too late.
    Lumivex::OpenCL::PreferOpenCLDevice();
    // Available means a device OpenCV works on, not only a runtime.
    if (useOpenCL && cv::ocl::haveOpenCL() && cv::ocl::useOpenCL())
    {
        engine = new Lumivex::FiltreEffet::COpenCLEffect(backColor, picture);
        engineKind = LIBOPENCL;
    }
    // engineKind starts as LIBCPU and changes only once the OpenCL engine has been built, so
    // exactly one engine is created.
    if (engineKind == LIBCPU)
        engine = new CFiltreEffetCPU(backColor, picture);
}

CFiltreEffet::~CFiltreEffet()
{
    // Copying is disabled in the class, so this object is the sole owner and the engine is deleted
    // once.
    delete engine;
}

// Computes the box that encloses a w by h picture turned by angle, given in degrees from 0 to 360.
// Angles outside that range are not folded, and their sine or cosine may be negative and spoil the
// sums. The outputs must not be the variables passed as w and h, because those are references and
// would be overwritten before the second result is computed.
void CFiltreEffet::GetRotatedSize(const int& w, const int& h, const double& angle, int& outWidth, int& outHeight)
{
    // Folds the angle into the first quadrant, where sine and cosine are both positive: 120
    // becomes 60, 200 becomes 20 and 300 becomes 60.
    double a = angle;
    if (a > 90 && a < 180)
        a = 180 - a;
    else if (a > 180 && a < 270)
        a = a - 180;
    else if (a > 270 && a < 360)
        a = 360 - a;
    // Right angles are answered exactly. Through the formula, a float cosine that is not quite 0
    // and the cut to int could cost a pixel.
    if (angle == 90 || angle == 270)
    {
        outWidth = h;
        outHeight = w;
        return;
    }
    if (angle == 0 || angle == 180 || angle == 360)
    {
        outWidth = w;
        outHeight = h;
        return;
    }
    const float r = static_cast<float>(a * 0.017453292519943);
    const float c = std::cos(r);
    const float s = std::sin(r);
    // The fraction is dropped: 100 by 50 at 30 degrees gives 111.6 by 93.3, hence 111 by 93.
    outWidth = static_cast<int>(w * c + h * s);
    outHeight = static_cast<int>(w * s + h * c);
}

int CFiltreEffet::Bilateral(const int& diameter, const int& sigmaColor, const int& sigmaSpace)
{
    return engine->Bilateral(diameter, sigmaColor, sigmaSpace);
}

int CFiltreEffet::Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face)
{
    // Capturing the arguments by reference is enough, because OnCpuEngine runs the lambda before
    // it returns and does not store it.
    return OnCpuEngine([&](IFiltreEffet& e) { return e.Bokeh(radius, boxSize, faceCount, face); });
}

int CFiltreEffet::BrightnessAndContrast(const double& brightness, const double& contrast)
{
    return engine->BrightnessAndContrast(brightness, contrast);
}

int CFiltreEffet::Cartoon(const int& mode)
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.Cartoon(mode); });
}

int CFiltreEffet::Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency,
                         const float& amplitude, const int& octaves, const int& intensity)
{
    return OnCpuEngine(
        [&](IFiltreEffet& e) { return e.Clouds(colour1, colour2, frequency, amplitude, octaves, intensity); });
}

int CFiltreEffet::Mosaic(const int& size)
{
    return engine->Mosaic(size);
}

int CFiltreEffet::FlipHorizontal()
{
    return engine->FlipHorizontal();
}

int CFiltreEffet::FlipVertical()
{
    return engine->FlipVertical();
}

int CFiltreEffet::Fusion(const cv::Mat& second, const float& factor)
{
    return engine->Fusion(second, factor);
}

int CFiltreEffet::HQDn3D(const double& lumaSpatial, const double& chromaSpatial, const double& lumaTemporal)
{
    return engine->HQDn3D(lumaSpatial, chromaSpatial, lumaTemporal);
}

int CFiltreEffet::HistogramEqualize()
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.HistogramEqualize(); });
}

int CFiltreEffet::HistogramNormalize()
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.HistogramNormalize(); });
}

int CFiltreEffet::LensDistortion(const int& strength)
{
    return engine->LensDistortion(strength);
}

int CFiltreEffet::LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity,
                            const int& hue, const int& colourIntensity)
{
    return OnCpuEngine(
        [&](IFiltreEffet& e) { return e.LensFlare(x, y, power, type, intensity, hue, colourIntensity); });
}

int CFiltreEffet::MeanShift(const float& spatialRadius, const float& colourRadius)
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.MeanShift(spatialRadius, colourRadius); });
}

int CFiltreEffet::NlMeans(const int& h, const int& hColor, const int& templateSize, const int& searchSize)
{
    return engine->NlMeans(h, hColor, templateSize, searchSize);
}

int CFiltreEffet::OilPainting(const int& size, const int& dynRatio)
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.OilPainting(size, dynRatio); });
}

int CFiltreEffet::PhotoFiltre(const CRgbaColor& colour, const int& intensity)
{
    return engine->PhotoFiltre(colour, intensity);
}

int CFiltreEffet::Posterize(const float& level, const float& gamma)
{
    return engine->Posterize(level, gamma);
}

int CFiltreEffet::RgbFilter(const int& red, const int& green, const int& blue)
{
    return engine->RgbFilter(red, green, blue);
}

int CFiltreEffet::RedEye()
{
    return OnCpuEngine([&](IFiltreEffet& e) { return e.RedEye(); });
}

int CFiltreEffet::Rotate90()
{
    return engine->Rotate90();
}

int CFiltreEffet::Rotate270()
{
    return engine->Rotate270();
}

int CFiltreEffet::SharpenMasking(const float& sharpness)
{
    return engine->SharpenMasking(sharpness);
}

int CFiltreEffet::Solarize(const int& threshold)
{
    return engine->Solarize(threshold);
}

int CFiltreEffet::Swirl(const float& radius, const float& angle)
{
    return engine->Swirl(radius, angle);
}

int CFiltreEffet::Wave(int x, int y, short waveHeight, int radius, int iterations)
{
    // No Guarded here, so an exception from the effect or from the image transfer around it
    // reaches the caller, unlike in Vignette.
    return OnCpuEngine([&](IFiltreEffet& e) { return e.Wave(x, y, waveHeight, radius, iterations); });
}

int CFiltreEffet::Dilate()
{
    return engine->Dilate();
}

int CFiltreEffet::Edge()
{
    return engine->Edge();
}

int CFiltreEffet::Median()
{
    return engine->Median();
}

int CFiltreEffet::Noise()
{
    return engine->Noise();
}

int CFiltreEffet::Negatif()
{
    return engine->Negatif();
}

int CFiltreEffet::AutoBrightnessAndContrast(float clipPercent)
{
    return engine->AutoBrightnessAndContrast(clipPercent);
}

int CFiltreEffet::Blur(const int& size)
{
    // The -1 for an exception comes back through the same int as the engine's own answer, so
    // callers learn that the call failed but not why.
    return Guarded([&] { return engine->Blur(size); });
}

int CFiltreEffet::Emboss()
{
    return Guarded([&] { return engine->Emboss(); });
}

int CFiltreEffet::Erode()
{
    return Guarded([&] { return engine->Erode(); });
}

int CFiltreEffet::GaussianBlur(const int& radius, const int& boxSize)
{
    return Guarded([&] { return engine->GaussianBlur(radius, boxSize); });
}

int CFiltreEffet::GrayLevel()
{
    return Guarded([&] { return engine->GrayLevel(); });
}

int CFiltreEffet::NoirEtBlanc()
{
    return Guarded([&] { return engine->NoirEtBlanc(); });
}

int CFiltreEffet::Sepia()
{
    return Guarded([&] { return engine->Sepia(); });
}

int CFiltreEffet::Sharpen()
{
    return Guarded([&] { return engine->Sharpen(); });
}

int CFiltreEffet::SharpenStrong()
{
    return Guarded([&] { return engine->SharpenStrong(); });
}

int CFiltreEffet::Soften()
{
    return Guarded([&] { return engine->Soften(); });
}

int CFiltreEffet::Vignette(const double& radius, const double& power)
{
    // Guarded is the outer wrapper so that it also covers building the temporary CPU engine and
    // handing the image back, not just the effect.
    return Guarded([&] { return OnCpuEngine([&](IFiltreEffet& e) { return e.Vignette(radius, power); }); });
}

int CFiltreEffet::MotionBlur(const double& radius, const double& sigmaPercent, const double& angle)
{
    // Turns the percentage into whole pixels, with both the half width and the product cut down:
    // width 1001 and 2.5 percent give 500 * 0.025 = 12.5, hence 12. A small share of a narrow
    // picture can become 0, as 1 percent of width 100 does.
    const double sigma = std::trunc(static_cast<float>(width / 2) * static_cast<float>(sigmaPercent) * 0.01f);
    return engine->MotionBlur(radius, sigma, angle);
}

int CFiltreEffet::RotateFree(const double& angle)
{
    int boxWidth = 0;
    int boxHeight = 0;
    // Asks the engine for its size instead of using the stored width and height, which an earlier
    // quarter turn would have made stale.
    GetRotatedSize(engine->GetWidth(), engine->GetHeight(), angle, boxWidth, boxHeight);
    return engine->RotateFree(angle, boxWidth, boxHeight);
}

void CFiltreEffet::Interpolation(const int& w, const int& h, const cv::Rect& view, const int& method, int flipH,
                                 int flipV, int angle, int ratio)
{
    engine->Interpolation(w, h, view, method, flipH, flipV, angle, ratio);
}

void CFiltreEffet::SetPreview(const bool& value)
{
    engine->SetPreview(value);
}

void CFiltreEffet::SetPreviewFlag(const bool& value)
{
    // Reaches the same engine setter as SetPreview, so the last call to either one decides.
    engine->SetPreview(value);
}

// Replaces the engine's picture only. The filename and width stored here keep their construction
// values, so MotionBlur still measures its percentage against the first picture.
void CFiltreEffet::SetBitmap(CPicture* picture)
{
    if (engine != nullptr)
        engine->SetBitmap(picture);
}

cv::Mat CFiltreEffet::GetBitmap(const bool& fromSource)
{
    return engine->GetBitmap(fromSource);
}

void CFiltreEffet::GetBitmap(cv::Mat& out, const bool& fromSource)
{
    out = engine->GetBitmap(fromSource);
    // The OpenCL engine hands its pictures out without alpha.
    if (out.channels() == 3)
        cv::cvtColor(out, out, cv::COLOR_BGR2BGRA);
}

cv::Mat CFiltreEffet::GetMat()
{
    return engine->GetMat();
}

void CFiltreEffet::GetMat(cv::Mat& out)
{
    // Assignment replaces the header of out and does not write into its old buffer, so other Mats
    // sharing that buffer keep their pixels.
    out = engine->GetMat();
}

cv::UMat CFiltreEffet::GetUMat()
{
    return engine->GetUMat();
}

void CFiltreEffet::GetUMat(cv::UMat& out)
{
    out = engine->GetUMat();
}

wxImage CFiltreEffet::GetwxImage()
{
    return engine->GetwxImage();
}

int CFiltreEffet::GetWidth()
{
    // Read from the engine, not from the stored member, since rotations can change the size after
    // construction.
    return engine->GetWidth();
}

int CFiltreEffet::GetHeight()
{
    return engine->GetHeight();
}

bool CFiltreEffet::StabilizeVideo(CVideoStabilization* stabiliser)
{
    // The stabiliser is passed by pointer and belongs to the caller, so it outlives the temporary
    // engine that an OpenCL front creates for each call.
    return OnCpuEngine([&](IFiltreEffet& e) { return e.StabilizeVideo(stabiliser); });
}
