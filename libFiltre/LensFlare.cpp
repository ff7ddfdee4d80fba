/*
 * Paints a lens flare over an 8-bit BGRA picture. Render lays discs and rings along the line from
 * the light source through the picture's centre and adds rays at the source. An element starts as
 * a copy of a cached black circle, gets its colours and transparency pixel by pixel, and is then
 * blended in by PutElement. Render sets the target and the saturation before the first element and
 * drops the target at the end; without a target PutElement paints nothing.
 */
#include "libFiltre/LensFlare.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include <tbb/parallel_for.h>

#include "libFiltre/Color.h"
#include "resources/ResourceLibrary.h"

namespace
{
// Built on first use. Callers must hold the mutex below for as long as they use the reference.
std::map<int, wxImage>& BitmapCache()
{
    static std::map<int, wxImage> cache;
    return cache;
}

// Two engines may paint flares on different threads (a filter's preview and
// the viewer); the cache is shared between them.
std::mutex& BitmapCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

CRgbaColor Hsb(int hue, int saturation, int brightness)
{
    CRgbaColor out;
    Lumivex::FiltreEffet::CColor(hue, saturation, brightness).HsbToRgb(out);
    return out;
}

// Runs f(d, c, rgb, alpha) on every black pixel of the element, d being the
// pixel's distance from the centre c; rows in parallel.
template <class F>
void ForBlackPixels(wxImage& image, F f)
{
    // Coloured pixels are skipped, so an element must still be black when this runs. Rows run on
    // several threads, so f may write to its own pixel but not to shared data.
    if (!image.IsOk())
        return;
    // GetAlpha would give null without an alpha channel.
    if (!image.HasAlpha())
        image.InitAlpha();
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    // The half width serves as the centre in both directions, which expects a square element.
    const int c = w / 2;
    unsigned char* data = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    tbb::parallel_for(0, h, [&](int j) {
        for (int i = 0; i < w; ++i)
        {
            const size_t index = static_cast<size_t>(j) * w + i;
            unsigned char* rgb = data + 3 * index;
            if (rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0)
                continue;
            const float d = std::sqrt(static_cast<float>((i - c) * (i - c) + (j - c) * (j - c)));
            f(d, c, rgb, alpha[index]);
        }
    });
}

inline void SetRgb(unsigned char* rgb, const CRgbaColor& colour)
{
    rgb[0] = static_cast<unsigned char>(colour.GetRed());
    rgb[1] = static_cast<unsigned char>(colour.GetGreen());
    rgb[2] = static_cast<unsigned char>(colour.GetBlue());
}

// Fades from opaque at the centre to clear at the rim: for c = 50 a distance of 25 gives 255 - 127
// = 128. The test on c also prevents a division by zero.
inline unsigned char RadialAlpha(float d, int c)
{
    if (c <= 0 || d > c)
        return 0;
    return static_cast<unsigned char>(255 - static_cast<int>(d / c * 255));
}

// The factor is the share of the old pixel that stays: at 0.9, white over 100 gives 25.5 + 90,
// stored as 115. The alpha byte is left alone.
inline void BlendPoint(cv::Mat& target, int x, int y, const CRgbaColor& colour, float factor)
{
    if (x < 0 || y < 0 || x >= target.cols || y >= target.rows)
        return;
    uchar* p = target.ptr<uchar>(y) + 4 * x;
    p[0] = static_cast<uchar>(static_cast<int>(colour.GetFBlue() * (1 - factor) + p[0] * factor));
    p[1] = static_cast<uchar>(static_cast<int>(colour.GetFGreen() * (1 - factor) + p[1] * factor));
    p[2] = static_cast<uchar>(static_cast<int>(colour.GetFRed() * (1 - factor) + p[2] * factor));
}
}

wxImage GetLensFlareCircleBitmap(int size)
{
    // Held while the icon loads too, so two threads cannot load the same size at once.
    std::lock_guard<std::mutex> lock(BitmapCacheMutex());
    std::map<int, wxImage>& cache = BitmapCache();
    auto found = cache.find(size);
    // A size of 0 or less is stored as an invalid image, which the callers recognise with IsOk.
    if (found == cache.end())
        found =
            cache.emplace(size, size > 0 ? CResourceLibrary::LoadSvgIcon("IDB_CIRCLE", size, size) : wxImage()).first;
    // wxImage objects share their pixels when assigned, so without a real copy the painting would
    // spoil the cached circle.
    return found->second.Copy();
}

void ClearLensFlareBitmapCache()
{
    std::lock_guard<std::mutex> lock(BitmapCacheMutex());
    // Elements already handed out are copies and stay usable.
    BitmapCache().clear();
}

void DrawBlendedLine(int columns, int rows, cv::Mat& target, int x0, int y0, int x1, int y1, CRgbaColor colour,
                     float factor)
{
    if (target.empty() || target.type() != CV_8UC4)
        return;
    auto draw = [&](int x, int y) {
        if (x >= 0 && x < columns && y >= 0 && y < rows)
            BlendPoint(target, x, y, colour, factor);
    };
    draw(x0, y0);
    // Lines run from left to right. If the end is not to the right of the start, one point is
    // painted, and the slope below never divides by zero.
    if (x0 >= x1)
        return;
    // One pixel is painted per column, so steep lines become separate dots: from (0, 0) to (2, 10)
    // the rows are 0, 5 and 10.
    const float s = static_cast<float>(y1 - y0) / static_cast<float>(x1 - x0);
    const float k = y0 - x0 * s;
    for (int x = x0 + 1; x <= x1; ++x)
        draw(x, static_cast<int>(x * s + k));
}

void DrawBlendedPoint(int columns, int rows, int x0, int y0, int x1, int y1, float factor, CRgbaColor colour,
                      cv::Mat& target)
{
    if (target.empty() || target.type() != CV_8UC4)
        return;
    auto inside = [&](int x, int y) { return x >= 0 && x < columns && y >= 0 && y < rows; };
    // The second point is a condition and is not painted: both must lie inside.
    if (inside(x0, y0) && inside(x1, y1))
        BlendPoint(target, x0, y0, colour, factor);
}

wxImage CLensFlare::CreateGradientDisc(int size, int hue, int, int maxSaturation)
{
    wxImage image = GetLensFlareCircleBitmap(size);
    if (!image.IsOk() || size <= 0)
        return image;
    // Colours are worked out once per whole distance, so the pixels just look them up.
    std::vector<CRgbaColor> table(size + 1);
    for (int i = 0; i <= size; ++i)
    {
        const float x = static_cast<float>(i) / size;
        // Negative, and so set to 0, until x passes 0.375, which is three quarters of the radius;
        // the disc is white up to there. At the rim x is 0.5 and v about 0.4 - 0.3 = 0.1, a faint
        // tint.
        float v = 1.5999999f * x * x - 0.5999999f * x;
        if (v <= 0)
            v = 0;
        table[i] = Hsb(hue, static_cast<int>(maxSaturation * v), 100);
    }
    ForBlackPixels(image, [&](float d, int c, unsigned char* rgb, unsigned char& alpha) {
        alpha = RadialAlpha(d, c);
        SetRgb(rgb, table[std::min(static_cast<int>(d), size)]);
    });
    return image;
}

wxImage CLensFlare::CreatePlainDisc(CRgbaColor colour, int size, int)
{
    wxImage image = GetLensFlareCircleBitmap(size);
    if (!image.IsOk())
        return image;
    // The transparency must be set before the colour, because the pixels are found by being black.
    ForBlackPixels(image, [&](float d, int c, unsigned char*, unsigned char& alpha) { alpha = RadialAlpha(d, c); });
    image.Replace(0, 0, 0, colour.GetRed(), colour.GetGreen(), colour.GetBlue());
    return image;
}

wxImage CLensFlare::CreateTintedCircle(CRgbaColor colour, int radius, float factor)
{
    wxImage image = GetLensFlareCircleBitmap(2 * radius);
    if (!image.IsOk())
        return image;
    ForBlackPixels(image, [&](float, int, unsigned char*, unsigned char& alpha) {
        // Scales the circle's own alpha and so keeps its soft edge; a factor of 0.8 leaves about a
        // fifth.
        alpha = static_cast<unsigned char>(static_cast<int>((1 - factor) * alpha));
    });
    image.Replace(0, 0, 0, colour.GetRed(), colour.GetGreen(), colour.GetBlue());
    return image;
}

// Gives a ring ringWidth wide at the outer edge of the circle, with its inside filled if withInner
// is set. The other black pixels become clear.
wxImage CLensFlare::CreateRing(int hue, CLensFlare& flare, int size, int ringWidth, float factor, bool withInner)
{
    wxImage image = GetLensFlareCircleBitmap(size);
    if (!image.IsOk() || size <= 0 || ringWidth < 0)
        return image;
    // Render must have stored the saturation before a ring is made.
    const int saturation = flare.GetSaturation();
    const int c = size / 2;
    const int inner = c - ringWidth;
    std::vector<CRgbaColor> table1;
    if (withInner && size - ringWidth >= 1)
    {
        table1.resize(size - ringWidth);
        for (int i = 0; i < size - ringWidth; ++i)
        {
            const float l = static_cast<float>(i) / size;
            // Stays at or below 0 until l passes 1.8 / 2.8, about 0.64; entries before that have
            // no saturation and are white.
            float v = 2.8f * l * l - 1.8f * l;
            if (v <= 0)
                v = 0;
            table1[i] = Hsb(hue, static_cast<int>(saturation * v), 100);
        }
    }
    // Distances from inner to c inclusive belong to the ring, hence one entry more than its width.
    std::vector<CRgbaColor> table2(ringWidth + 1);
    for (int k = 0; k <= ringWidth; ++k)
    {
        const int i = size - ringWidth + k;
        double h = 1.0;
        // asin is defined for -1 ... 1, so larger positions keep full saturation. For i = 50, a is
        // 0.524, the two exponentials are about 0.26 and 0.64, and h is about 0.55.
        if (i <= 100 && i >= -100)
        {
            const double a = std::asin(i * 0.01);
            h = std::min(1.0, 1.0 - (std::exp(-4.924209525017616 * a * a) + std::exp(-0.8594366926962348 * a)) * 0.5);
        }
        table2[k] = Hsb(hue, static_cast<int>(saturation * h), 100);
    }
    // The factor is the transparency: 0.7 gives 255 - 178.5, stored as 76.
    const unsigned char ringAlpha = static_cast<unsigned char>(static_cast<int>(255 - factor * 255));
    const CRgbaColor white(255, 255, 255, 0);
    ForBlackPixels(image, [&](float d, int, unsigned char* rgb, unsigned char& alpha) {
        const int e = static_cast<int>(d);
        // Clear by default; the two coloured zones below set their own alpha.
        alpha = 0;
        if (e < inner && withInner && e < static_cast<int>(table1.size()))
        {
            SetRgb(rgb, table1[e]);
            alpha = ringAlpha;
        }
        else if (e > c || e < inner)
            SetRgb(rgb, white);
        else
        {
            SetRgb(rgb, table2[e - inner]);
            alpha = ringAlpha;
        }
    });
    return image;
}

wxImage CLensFlare::CreateRainbowRing(int size, int ringWidth, float factor)
{
    wxImage image = GetLensFlareCircleBitmap(size);
    // A ring without width has no colours to spread the hues over.
    if (!image.IsOk() || ringWidth <= 0)
        return image;
    // Whole degrees per pixel of width: a width of 40 gives steps of 9, from hue 360 at the inner
    // edge to 0 at the outer one.
    const int step = 360 / ringWidth;
    std::vector<CRgbaColor> table(ringWidth + 1);
    for (int k = 0; k <= ringWidth; ++k)
        table[k] = Hsb(step * (ringWidth - k), 50, 100);
    const unsigned char ringAlpha = static_cast<unsigned char>(static_cast<int>(255 - factor * 255));
    ForBlackPixels(image, [&](float d, int c, unsigned char* rgb, unsigned char& alpha) {
        const int e = static_cast<int>(d);
        // Pixels on either side of the ring take the nearest edge colour but stay clear.
        alpha = 0;
        if (e < c - ringWidth)
            SetRgb(rgb, table[0]);
        else if (e > c)
            SetRgb(rgb, table[ringWidth]);
        else
        {
            SetRgb(rgb, table[e - (c - ringWidth)]);
            alpha = ringAlpha;
        }
    });
    return image;
}

// Blends an element with its upper left corner at (left, top), which may lie outside the picture.
void CLensFlare::PutElement(const wxImage& element, int left, int top)
{
    if (target == nullptr || target->empty() || target->type() != CV_8UC4 || !element.IsOk())
        return;
    cv::Mat& picture = *target;
    const int ew = element.GetWidth();
    const int eh = element.GetHeight();
    const unsigned char* data = element.GetData();
    const unsigned char* alpha = element.HasAlpha() ? element.GetAlpha() : nullptr;
    // The overlap is worked out beforehand, so the loops need no bounds checks. An element wholly
    // outside leaves an empty range.
    const int rowStart = std::max(top, 0);
    const int rowEnd = std::min(picture.rows, top + eh);
    const int colStart = std::max(left, 0);
    const int colEnd = std::min(picture.cols, left + ew);
    if (rowStart >= rowEnd || colStart >= colEnd)
        return;
    tbb::parallel_for(rowStart, rowEnd, [&](int row) {
        uchar* line = picture.ptr<uchar>(row);
        for (int col = colStart; col < colEnd; ++col)
        {
            // Counts from the element's own corner, so parts cut off at the left or top are
            // skipped.
            const size_t index = static_cast<size_t>(row - top) * ew + (col - left);
            // An element without an alpha channel is opaque.
            const float a = (alpha != nullptr ? alpha[index] : 255) / 255.0f;
            if (a <= 0)
                continue;
            const unsigned char* rgb = data + 3 * index;
            uchar* p = line + 4 * col;
            CRgbaColor old(p[2], p[1], p[0], p[3]);
            CRgbaColor colour(rgb[0], rgb[1], rgb[2], 255);
            // Mixes the two by the element's alpha: at 0.2, white over 100 gives about 80 + 51 =
            // 131. The picture's alpha byte is not written.
            old.MultiplyRgb(1 - a);
            colour.MultiplyRgb(a);
            old.AddColor(colour);
            p[0] = static_cast<uchar>(old.GetBlue());
            p[1] = static_cast<uchar>(old.GetGreen());
            p[2] = static_cast<uchar>(old.GetRed());
        }
    });
}

void CLensFlare::DrawGradientDisc(int x, int y, int r, int hue, int maxSaturation)
{
    // x and y are the centre and r the radius, so the bitmap is 2 * r wide and starts r to the
    // left and above. A radius of 0 or less draws nothing.
    if (r > 0)
        PutElement(CreateGradientDisc(2 * r, hue, 0, maxSaturation), x - r, y - r);
}

void CLensFlare::DrawPlainDisc(int x, int y, int r, CRgbaColor colour)
{
    if (r > 0)
        PutElement(CreatePlainDisc(colour, 2 * r, 0), x - r, y - r);
}

void CLensFlare::DrawRing(int x, int y, int r, int hue, int ringWidth, float factor, bool withInner)
{
    // The flare passes itself along because CreateRing takes the saturation from it.
    if (r > 0)
        PutElement(CreateRing(hue, *this, 2 * r, ringWidth, factor, withInner), x - r, y - r);
}

void CLensFlare::DrawRainbowRing(int x, int y, int r, int ringWidth, float factor)
{
    if (r > 0 && ringWidth > 0)
        PutElement(CreateRainbowRing(2 * r, ringWidth, factor), x - r, y - r);
}

void CLensFlare::DrawTintedCircle(int x, int y, CRgbaColor colour, int r, float factor)
{
    // A radius below 2 draws nothing.
    if (r / 2 > 0)
        PutElement(CreateTintedCircle(colour, r, factor), x - r / 2, y - r / 2);
}

void CLensFlare::Render(cv::Mat& picture, const int& x, const int& y, const int& power, const int&,
                        const int& intensity, const int& hue, const int& colourIntensity)
{
    if (picture.empty() || picture.type() != CV_8UC4)
        return;
    saturation = colourIntensity;
    target = &picture;
    const int W = picture.cols;
    const int H = picture.rows;
    // Twice the way from the source to the centre, so t = 0 is the source, 0.5 the centre and 1
    // the mirrored point. With 800 columns and x = 200, dx is 400, px(0.5) is 400 and px(1) is
    // 600.
    const int dx = 2 * ((W >> 1) - x);
    const int dy = 2 * ((H >> 1) - y);
    // A source on the vertical centre line has no finite slope; the elements
    // meant for the line then stay on the source's row.
    const float m = dx != 0 ? static_cast<float>(dy) / static_cast<float>(dx) : 0.0f;
    const float k = y - x * m;
    // The row of the flare's line at column u, for elements that are shifted sideways and must
    // stay on the line.
    auto lineRow = [&](int u) { return static_cast<int>(u * m + k); };
    auto px = [&](double t) { return static_cast<int>(x + t * dx); };
    auto py = [&](double t) { return static_cast<int>(y + t * dy); };

    // One subtraction is enough for a hue of up to 360: 360 + 200 becomes 200.
    auto reduce = [](int h) { return h > 360 ? h - 360 : h; };
    const int h50 = reduce(hue + 50);
    const int h100 = reduce(hue + 100);
    const int h200 = reduce(hue + 200);
    const CRgbaColor k50 = Hsb(h50, 100, 100);
    const CRgbaColor k100 = Hsb(h100, 100, 100);
    const CRgbaColor k200 = Hsb(h200, 100, 100);
    const CRgbaColor k0 = Hsb(hue, colourIntensity, 100);

    // The power sets the size of the elements: 100 gives b = 75 and B = 56.
    const int b = static_cast<int>(power * 0.75);
    const int B = static_cast<int>(b * 0.75);
    // The size of the glow at the source; intensity 5 with power 100 gives 50.
    const float U = intensity * 0.1f * power;
    // Points from the source towards the centre, so shifts follow the line on either half of the
    // picture.
    const int sigma = dx > 0 ? 1 : -1;

    // Elements are blended one over another, so changing the order of these calls changes the
    // picture.
    DrawRing(px(0.875), py(0.875), b, h50, 8, 0.7f, true);
    // A negative t lies behind the source, on the side away from the centre.
    DrawRing(px(-0.125), py(-0.125), b >> 1, h100, 5, 0.7f, true);
    DrawGradientDisc(W >> 1, H >> 1, b >> 3, hue, 100);
    DrawGradientDisc(px(0.625), py(0.625), b / 10, h100, 30);
    DrawGradientDisc(px(0.75), py(0.75), b >> 3, h200, 100);
    // Pictures narrower than 20 columns give the rainbow ring no width.
    DrawRainbowRing(x + dx, y + dy, 4 * b, W / 20, 0.7f);
    // Shifted by half of b along the line: with x = 200, dx = 400 and b = 75 the column is 450 +
    // 37 = 487.
    const int u7 = static_cast<int>(x + 0.625 * dx) + sigma * (b >> 1);
    DrawTintedCircle(u7, lineRow(u7), k50, B, 0.8f);
    DrawTintedCircle(u7, lineRow(u7), k50, b / 2, 0.8f);
    const int u9 = static_cast<int>(static_cast<int>(x + 0.625 * dx) + sigma * 0.6 * b);
    DrawTintedCircle(u9, lineRow(u9), k50, b / 4, 0.8f);
    const int u10 = static_cast<int>(x + 0.4 * dx) - sigma * (b >> 3);
    DrawTintedCircle(u10, lineRow(u10), k50, b / 4, 0.8f);
    DrawTintedCircle(x + dx / 5, y + dy / 5, k200, B, 0.8f);
    const int u12 = static_cast<int>(x + dx / 5 + sigma * 0.2 * b);
    DrawTintedCircle(u12, lineRow(u12), k200, static_cast<int>(b * 0.4), 0.8f);
    const int u13 = static_cast<int>(x + dx / 5 - sigma * 0.2 * b);
    DrawTintedCircle(u13, lineRow(u13), k200, static_cast<int>(b * 0.2), 0.8f);
    DrawTintedCircle(px(0.75), py(0.75), k100, static_cast<int>(b * 0.2), 0.8f);
    // The glow is built up in layers: a wide disc, a ring of half its radius and a gradient just
    // inside that ring.
    DrawPlainDisc(x, y, static_cast<int>(U), k0);
    const int V = static_cast<int>(U * 0.5f);
    DrawRing(x, y, V, hue, 8, 0.8f, false);
    DrawGradientDisc(x, y, static_cast<int>(V * 0.9), hue, colourIntensity);

    // Rays: a fixed seed keeps the flare the same from run to run.
    int L = static_cast<int>(U) / 2;
    // L is the divisor of the remainders below and must not be 0.
    if (L == 0)
        L = 1;
    std::mt19937 generator(1);
    std::uniform_int_distribution<int> draw(0, RAND_MAX);
    const CRgbaColor white(255, 255, 255, 255);
    // Two numbers are drawn per step, so an extra draw anywhere would change the rays that follow.
    for (int i = 0; i <= 360; ++i)
    {
        const double angle = i * 0.0174532925;
        const int rx = draw(generator);
        // The remainder keeps the sign of the cosine and stays below L in size: for L = 25, -57
        // gives -7.
        const int ox = static_cast<int>(static_cast<float>(rx * std::cos(angle))) % L;
        const int ry = draw(generator);
        const int oy = static_cast<int>(static_cast<float>(ry * std::sin(angle))) % L;
        // The two calls paint opposite halves of a ray. With a negative ox both run to the left,
        // so just their first points are painted. The factor 0.9 adds a tenth of white.
        DrawBlendedLine(W, H, picture, x, y, x + ox, y + oy, white, 0.9f);
        DrawBlendedLine(W, H, picture, x - ox, y - oy, x, y, white, 0.9f);
    }

    // A large, very faint circle placed b columns from the source, on the side away from the
    // centre.
    const int uLast = x - sigma * b;
    DrawTintedCircle(uLast, lineRow(uLast), k50, 4 * b, 0.95f);
    // The picture belongs to the caller, so the pointer must not outlive this call.
    target = nullptr;
}
