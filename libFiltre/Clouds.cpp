/*
 * Fills a picture with a blend of two colours, weighted at each pixel by a sum of noise octaves.
 * Render samples SmoothedNoise once per octave, which interpolates between the values Noise gives
 * at whole-number lattice points. The constructor works out the four corners of the first lattice
 * cell, and nothing changes them later.
 */
#include "libFiltre/Clouds.h"

#include "libFiltre/LatticeNoise.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
constexpr int kOctaves = 8;
}

CClouds::CClouds() : noise00(Noise(0, 0)), noise10(Noise(1, 0)), noise01(Noise(0, 1)), noise11(Noise(1, 1))
{
}

float CClouds::Noise(int u, int v)
{
    // Maps a hash of 0 to 1, 2^30 to 0 and 2^31 to -1.
    return 1.0f - static_cast<float>(LatticeHash(u, v)) * (1.0f / 1073741824.0f);
}

float CClouds::SmoothedNoise(float x, float y) const
{
    // The cast cuts towards zero, which finds the cell's lower corner only for coordinates of zero
    // or more.
    const int u = static_cast<int>(x);
    const int v = static_cast<int>(y);
    const float fx = x - u;
    const float fy = y - v;
    float n00, n10, n01, n11;
    // Low frequencies stay long in this cell: at 0.01 the first octave does so for x and y below
    // 100.
    if (u == 0 && v == 0)
    {
        n00 = noise00;
        n10 = noise10;
        n01 = noise01;
        n11 = noise11;
    }
    else
    {
        n00 = Noise(u, v);
        n10 = Noise(u + 1, v);
        n01 = Noise(u, v + 1);
        n11 = Noise(u + 1, v + 1);
    }
    const float top = n00 + (n10 - n00) * fx;
    const float bottom = n01 + (n11 - n01) * fx;
    return top + (bottom - top) * fy;
}

void CClouds::Render(cv::Mat& texture, const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency,
                     const float& persistence, const int& octaves)
{
    // The output pointer runs through all rows without a row step, hence the need for continuous
    // four-byte pixels.
    if (texture.empty() || texture.type() != CV_8UC4 || !texture.isContinuous())
        return;
    // Eight octaves make the texture; a caller asking for fewer gets only
    // those, so the tables are never read past their end.
    const int count = std::clamp(octaves, 0, kOctaves);
    std::vector<float> f(count), a(count);
    for (int i = 0; i < count; ++i)
    {
        // Frequency 0.01 and persistence 0.5 give 0.01, 0.02, 0.04 with weights 1, 0.5, 0.25.
        f[i] = i == 0 ? frequency : 2.0f * f[i - 1];
        a[i] = i == 0 ? 1.0f : a[i - 1] * persistence;
    }
    const float b1 = colour1.GetFBlue(), g1 = colour1.GetFGreen(), r1 = colour1.GetFRed();
    const float b2 = colour2.GetFBlue(), g2 = colour2.GetFGreen(), r2 = colour2.GetFRed();
    uint8_t* out = texture.data;
    for (int y = 0; y < texture.rows; ++y)
    {
        for (int x = 0; x < texture.cols; ++x)
        {
            float s = 0.0f;
            for (int i = 0; i < count; ++i)
                s += a[i] * SmoothedNoise(x * f[i], y * f[i]);
            // The weights can add up to more than 1, so the sum may leave -1 to 1. Clamping keeps
            // the blend between the colours: 0 is colour2, 1 is colour1, and no octaves at all
            // give the even mix.
            const float v = std::clamp((s + 1.0f) * 0.5f, 0.0f, 1.0f);
            // c2 + (c1 - c2) v: the blend of one colour with itself is that
            // colour exactly.
            *out++ = static_cast<uint8_t>(static_cast<unsigned>(b2 + (b1 - b2) * v));
            *out++ = static_cast<uint8_t>(static_cast<unsigned>(g2 + (g1 - g2) * v));
            *out++ = static_cast<uint8_t>(static_cast<unsigned>(r2 + (r1 - r2) * v));
            *out++ = 0;
        }
    }
}
