/*
 * Runs per-pixel effects over an 8-bit, three-channel picture. SetParameter must come first,
 * because it stores the picture, its size and the background that the pixel functions read;
 * Compute then calls the overridden PixelCompute for each pixel and puts the result back. Several
 * threads call PixelCompute on the same object at once, so an override may read members but must
 * not change them.
 */
#include "libFiltre/Filtre.h"

#include "libFiltre/LatticeNoise.h"

#include <algorithm>
#include <cmath>

#include <tbb/parallel_for.h>

namespace Lumivex::FiltreEffet
{
namespace
{
// Drops the fraction instead of rounding, so 254.9 gives 254. The limits are tested before the
// cast because converting a float outside the byte range is undefined.
inline uint8_t ClampToByte(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}
}

// The default writes nothing, so Compute leaves the picture as it was.
void CFiltre::PixelCompute(const int&, const int&, const cv::Mat&, cv::Mat&)
{
}

void CFiltre::SetParameter(cv::Mat& picture, CRgbaColor background)
{
    // Assigning a cv::Mat shares the pixels, which is how Compute reaches the caller's picture.
    this->picture = picture;
    width = picture.cols;
    height = picture.rows;
    backColor = background;
}

void CFiltre::Compute()
{
    if (picture.empty())
        return;
    // Neighbourhood effects need the old pixels throughout, so results go to a clone until all
    // rows are done.
    cv::Mat destination = picture.clone();
    const cv::Mat& source = picture;
    // Rows are independent: each pixel function reads only the source and
    // writes its own destination pixel.
    tbb::parallel_for(0, height, [&](int y) {
        for (int x = 0; x < width; ++x)
            PixelCompute(x, y, source, destination);
    });
    // Size and type match, so copyTo fills the existing shared buffer instead of allocating a new
    // one.
    destination.copyTo(picture);
}

float CFiltre::Distance(float x1, float y1, float x2, float y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Maps a hash of 0 to 255 and one of 1073741824 to 0; larger hashes give negative values.
double CFiltre::NoiseValue(int x, int y)
{
    return 255.0 - static_cast<double>(LatticeHash(x, y)) * (255.0 / 1073741824.0);
}

// Gives the source position to fetch for output pixel (x, y), with angle in degrees.
cv::Point CFiltre::SwirlPoint(int x, int y, int width, int height, float radius, float angle)
{
    const float cx = width * 0.5f;
    const float cy = height * 0.5f;
    float dx = x - cx;
    float dy = y - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < radius)
    {
        // The turn fades with the square of the distance to the rim: for angle 10 it is 80 degrees
        // at the centre, 20 at half the radius and 0 at the rim. A radius of 0 never gets here, so
        // the division holds.
        const float t = (radius - d) / radius;
        const float a = static_cast<float>(angle * 0.0174532925) * t * t * 8.0f;
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float nx = c * dx - s * dy;
        const float ny = s * dx + c * dy;
        dx = nx;
        dy = ny;
    }
    return cv::Point(static_cast<int>(cx + dx), static_cast<int>(cy + dy));
}

// weights must hold size * size values, row by row, and size must be odd: the loop visits 2 *
// (size / 2) + 1 cells per side.
CMatrixConvolution::CMatrixConvolution(const short* weights, short size, short factor, short offset)
    : kernel(weights, weights + size * size), kernelSize(size), factor(factor), offset(offset)
{
}

void CMatrixConvolution::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const int h = kernelSize / 2;
    float sum = 0.0f;
    float acc[3] = {0.0f, 0.0f, 0.0f};
    int k = 0;
    for (int dy = -h; dy <= h; ++dy)
    {
        for (int dx = -h; dx <= h; ++dx, ++k)
        {
            const float w = kernel[k];
            // Weights outside the picture still count in the sum, so borders darken: nine equal
            // weights on a plain 90 give about 40 in a corner.
            sum += w;
            const int sx = x + dx;
            const int sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                continue;
            const cv::Vec3b& p = source.at<cv::Vec3b>(sy, sx);
            acc[0] += p[0] * w;
            acc[1] += p[1] * w;
            acc[2] += p[2] * w;
        }
    }
    cv::Vec3b& out = destination.at<cv::Vec3b>(y, x);
    // Kernels whose weights cancel out, as in edge detection, are left undivided.
    const float inv = sum != 0.0f ? 1.0f / sum : 1.0f;
    for (int c = 0; c < 3; ++c)
        out[c] = ClampToByte(acc[c] * inv + offset);
}

void CMosaic::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const float s = static_cast<float>(tileSize);
    // Each tile shows its top-left pixel: with tiles of 10, x = 27 reads column 20.
    const int sx = static_cast<int>(std::floor(x * (1.0f / s)) * s);
    const int sy = static_cast<int>(std::floor(y * (1.0f / s)) * s);
    destination.at<cv::Vec3b>(y, x) = source.at<cv::Vec3b>(std::min(sy, height - 1), std::min(sx, width - 1));
}

void CNoise::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const double v = NoiseValue(x, y);
    const cv::Vec3b& in = source.at<cv::Vec3b>(y, x);
    cv::Vec3b& out = destination.at<cv::Vec3b>(y, x);
    for (int c = 0; c < 3; ++c)
    {
        // One value shifts all three channels, so the noise changes brightness rather than adding
        // separate colour noise.
        const int value = static_cast<int>(in[c] + v);
        out[c] = static_cast<uint8_t>(std::clamp(value, 0, 255));
    }
}

// step must be at least 1, since PixelCompute divides by it. With step 64, a value of 200 gets
// index 3 and becomes 192.
CPosterize::CPosterize(int step) : step(step)
{
    for (int k = 0; k < 256; ++k)
        table[k] = static_cast<float>((k * step) % 256);
}

void CPosterize::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const float inv = 1.0f / static_cast<float>(step);
    const cv::Vec3b& in = source.at<cv::Vec3b>(y, x);
    cv::Vec3b& out = destination.at<cv::Vec3b>(y, x);
    for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(table[std::min(255, static_cast<int>(in[c] * inv))]);
}

CSolarize::CSolarize(int threshold)
{
    // With threshold 128, 128 stays and 200 becomes 55. A negative threshold inverts every value;
    // 255 or more changes none.
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(v > threshold ? 255 - v : v);
}

void CSolarize::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const cv::Vec3b& in = source.at<cv::Vec3b>(y, x);
    destination.at<cv::Vec3b>(y, x) = cv::Vec3b(table[in[0]], table[in[1]], table[in[2]]);
}

void CSwirl::PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination)
{
    const cv::Point p = SwirlPoint(x, y, width, height, radius, angle);
    // A turned position can leave the picture when the radius reaches past its edges; the
    // background fills those pixels.
    if (p.x >= 0 && p.x < width && p.y >= 0 && p.y < height)
        destination.at<cv::Vec3b>(y, x) = source.at<cv::Vec3b>(p.y, p.x);
    else
        destination.at<cv::Vec3b>(y, x) =
            cv::Vec3b(static_cast<uint8_t>(backColor.GetBlue()), static_cast<uint8_t>(backColor.GetGreen()),
                      static_cast<uint8_t>(backColor.GetRed()));
}
}
