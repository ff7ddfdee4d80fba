// CPU engine: holding the images, and the tone and colour effects.
#include "libFiltre/FiltreEffetCPU.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "libFiltre/Bgr.h"
#include "libFiltre/Filtre.h"
#include "libFiltre/hqdn3d.h"
#include "libUtility/Picture.h"

// A null or unloaded picture leaves the source empty, so the width and height read 0 until
// SetBitmap succeeds.
CFiltreEffetCPU::CFiltreEffetCPU(const CRgbaColor& background, CPicture* picture) : IFiltreEffet(background)
{
    if (picture != nullptr && picture->IsOk())
        CFiltreEffetCPU::SetBitmap(picture);
}

CFiltreEffetCPU::~CFiltreEffetCPU()
{
    // Null until a denoiser is made, and deleting null does nothing.
    delete denoiser;
}

// Returned by reference because many effects let OpenCV write into, or reallocate, this very
// matrix; through a copied header a reallocated result would be lost.
cv::Mat& CFiltreEffetCPU::Current()
{
    if (preview && !previewImage.empty())
        return previewImage;
    return source;
}

// The filter must receive the image and the background colour before Compute runs.
void CFiltreEffetCPU::RunPixelFilter(Lumivex::FiltreEffet::CFiltre& filter)
{
    filter.SetParameter(Current(), backColor);
    filter.Compute();
}

// Only the flag changes here. While previewImage is empty, the effects still go to the source.
void CFiltreEffetCPU::SetPreview(const bool& value)
{
    preview = value;
}

cv::Mat CFiltreEffetCPU::GetMat()
{
    // The returned header shares its pixels with the engine, so writing through it changes the
    // held image.
    return Current();
}

cv::UMat CFiltreEffetCPU::GetUMat()
{
    cv::UMat copy;
    // A deep copy, unlike GetMat: the caller may alter it without touching the engine's image.
    Current().copyTo(copy);
    return copy;
}

cv::Mat CFiltreEffetCPU::GetBitmap(const bool& fromSource)
{
    const cv::Mat& image = fromSource ? source : Current();
    cv::Mat out;
    // cvtColor throws on an empty matrix, so no picture yields an empty result instead.
    if (!image.empty())
        cv::cvtColor(image, out, cv::COLOR_BGR2BGRA);
    return out;
}

wxImage CFiltreEffetCPU::GetwxImage()
{
    const cv::Mat& image = Current();
    if (image.empty())
        return wxImage();
    cv::Mat rgb;
    cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    // wxImage wants packed rows of 3 bytes per pixel, while a Mat row may end in padding, hence
    // the copy row by row. A width of 5 gives 15 bytes a row.
    const size_t rowBytes = static_cast<size_t>(3) * rgb.cols;
    // It has to be malloc, since wxImage releases the buffer with free.
    unsigned char* buffer = static_cast<unsigned char*>(malloc(rowBytes * rgb.rows));
    for (int y = 0; y < rgb.rows; ++y)
        std::memcpy(buffer + rowBytes * y, rgb.ptr(y), rowBytes);
    // The wxImage takes over the buffer and frees it.
    return wxImage(rgb.cols, rgb.rows, buffer, false);
}

void CFiltreEffetCPU::SetBitmap(CPicture* picture)
{
    // A rejected picture leaves the former image, filename and preview flag as they were.
    if (picture == nullptr || !picture->IsOk())
        return;
    filename = picture->GetFilename();
    const cv::Mat matrix = picture->GetMatrix();
    CopyAsBgr(matrix, source);
    // With the flag down, Current() gives the newly loaded source and not an earlier preview.
    preview = false;
}

int CFiltreEffetCPU::GetWidth()
{
    return Current().cols;
}

int CFiltreEffetCPU::GetHeight()
{
    return Current().rows;
}

int CFiltreEffetCPU::GrayLevel()
{
    cv::Mat& image = Current();
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // Back to three equal channels, because the other effects expect blue-green-red.
    cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
    return 0;
}

int CFiltreEffetCPU::NoirEtBlanc()
{
    cv::Mat& image = Current();
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    // The comparison is strict: grey 127 becomes 0 and 128 becomes 255.
    cv::threshold(grey, grey, 127, 255, cv::THRESH_BINARY);
    cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
    return 0;
}

int CFiltreEffetCPU::Sepia()
{
    cv::Mat& image = Current();
    // Rows give the new blue, green and red; columns weigh the old blue, green and red. The last
    // two rows sum to more than 1, so white saturates there and becomes 239, 255, 255.
    const cv::Matx33f kernel(0.272f, 0.534f, 0.131f, 0.349f, 0.686f, 0.168f, 0.393f, 0.769f, 0.189f);
    cv::transform(image, image, kernel);
    return 0;
}

int CFiltreEffetCPU::Negatif()
{
    cv::Mat& image = Current();
    cv::bitwise_not(image, image);
    return 0;
}

// Contrast is a percentage applied before brightness is added: with contrast 120 and brightness
// 10, a value of 100 becomes 130. Contrast 100 with brightness 0 changes nothing.
int CFiltreEffetCPU::BrightnessAndContrast(const double& brightness, const double& contrast)
{
    cv::Mat& image = Current();
    // Saturated, not mirrored: a darkening below 0 gives 0.
    image.convertTo(image, -1, static_cast<float>(contrast * 0.01), static_cast<float>(brightness));
    return 0;
}

int CFiltreEffetCPU::AutoBrightnessAndContrast(float clipPercent)
{
    BrightnessAndContrastAuto(Current(), clipPercent);
    return 0;
}

// The range is measured on a grey version, then one gain and offset serve every channel. An alpha
// of 255 stays 255, as maxGray never exceeds it and the result saturates.
void CFiltreEffetCPU::BrightnessAndContrastAuto(cv::Mat& image, float clipHistPercent)
{
    CV_Assert(clipHistPercent >= 0);
    CV_Assert((image.type() == CV_8UC1) || (image.type() == CV_8UC3) || (image.type() == CV_8UC4));

    cv::Mat grey;
    if (image.type() == CV_8UC1)
        grey = image;
    else if (image.type() == CV_8UC3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);

    int minGray = 0;
    int maxGray = 0;
    // A flat picture has no range to stretch.
    if (!GreyRange(grey, clipHistPercent, minGray, maxGray))
        return;
    // Maps minGray to 0 and maxGray to 255. For 50 and 200, alpha is 1.7 and beta -85, so 150
    // becomes 170.
    const float alpha = 255.0f / static_cast<float>(maxGray - minGray);
    const float beta = -alpha * minGray;
    cv::convertScaleAbs(image, image, alpha, beta);
}

bool CFiltreEffetCPU::GreyRange(cv::InputArray grey, float clipHistPercent, int& minGray, int& maxGray)
{
    minGray = 0;
    maxGray = 0;
    // Without clipping, the extreme values are the range and no histogram is needed.
    if (clipHistPercent == 0)
    {
        double lo = 0, hi = 0;
        cv::minMaxLoc(grey, &lo, &hi);
        minGray = static_cast<int>(lo);
        maxGray = static_cast<int>(hi);
        return maxGray > minGray;
    }
    const int histSize = 256;
    cv::Mat hist;
    // The upper bound 256 is exclusive, so that value 255 is counted too.
    if (grey.isUMat())
        cv::calcHist(std::vector<cv::UMat>{grey.getUMat()}, {0}, cv::noArray(), hist, {histSize}, {0.0f, 256.0f});
    else
        cv::calcHist(std::vector<cv::Mat>{grey.getMat()}, {0}, cv::noArray(), hist, {histSize}, {0.0f, 256.0f});
    // acc[i] is the number of pixels with a grey of i or less, so the last entry is the pixel
    // count.
    std::vector<float> acc(histSize);
    acc[0] = hist.at<float>(0);
    for (int i = 1; i < histSize; ++i)
        acc[i] = acc[i - 1] + hist.at<float>(i);
    const float total = acc[histSize - 1];
    // The percentage is shared between the dark and bright ends: 2 percent of 1000 pixels clips 10
    // at each.
    const float clip = static_cast<float>(static_cast<float>(total * 0.01 * clipHistPercent) * 0.5);
    // Both searches stay inside the 256 bins, whatever the clip.
    while (minGray < histSize - 1 && acc[minGray] < clip)
        ++minGray;
    maxGray = histSize - 1;
    // Stops at the highest level whose running count is below total - clip. With half the pixels
    // at 50 and half at 200 this gives 199; with all at 50 it gives 49, below minGray, hence
    // false.
    while (maxGray > 0 && acc[maxGray] >= total - clip)
        --maxGray;
    return maxGray > minGray;
}

int CFiltreEffetCPU::HistogramNormalize()
{
    cv::Mat& image = Current();
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    // Channels are equalised separately, tile by tile, so the colour balance can shift.
    for (cv::Mat& plane : planes)
        clahe->apply(plane, plane);
    cv::merge(planes, image);
    return 0;
}

int CFiltreEffetCPU::HistogramEqualize()
{
    cv::Mat& image = Current();
    std::vector<cv::Mat> planes;
    cv::split(image, planes);
    // Unlike HistogramNormalize, each channel uses one histogram for the whole picture and has no
    // contrast limit.
    for (cv::Mat& plane : planes)
        cv::equalizeHist(plane, plane);
    cv::merge(planes, image);
    return 0;
}

int CFiltreEffetCPU::RgbFilter(const int& red, const int& green, const int& blue)
{
    cv::Mat& image = Current();
    // The scalar follows the blue-green-red order of the image. Sums saturate, so 250 + 20 gives
    // 255, and negative amounts darken.
    cv::add(image, cv::Scalar(blue, green, red, 0), image);
    return 0;
}

int CFiltreEffetCPU::PhotoFiltre(const CRgbaColor& colour, const int& intensity)
{
    cv::Mat& image = Current();
    // A blend of (1 - k) picture and k colour. At intensity 25, a red of 100 under a filter red of
    // 200 becomes 75 + 50 = 125.
    const float k = intensity * 0.01f;
    image.convertTo(image, -1, 1.0 - k, 0);
    cv::add(image, cv::Scalar(k * colour.GetBlue(), k * colour.GetGreen(), k * colour.GetRed()), image);
    return 0;
}

int CFiltreEffetCPU::Posterize(const float& level, const float&)
{
    int levels = static_cast<int>(level);
    if (levels < 2)
        levels = 2;
    if (levels > 16)
        levels = 16;
    // The filter takes a step width, not a count: 4 levels give 64, and 3 give 85 by integer
    // division. The limits 2 and 16 keep the step between 128 and 16.
    Lumivex::FiltreEffet::CPosterize filter(256 / levels);
    RunPixelFilter(filter);
    return 0;
}

int CFiltreEffetCPU::Solarize(const int& threshold)
{
    Lumivex::FiltreEffet::CSolarize filter(threshold);
    RunPixelFilter(filter);
    return 0;
}
