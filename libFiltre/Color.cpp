/*
 * Converts colours between RGB and two other forms. The hue, saturation and brightness form lives
 * in the object: RgbToHsb fills the fields and HsbToRgb reads them, with hue in degrees and the
 * other two in percent. The YCbCr form travels in a CRgbaColor instead, with Y in red, Cb in green
 * and Cr in blue, and both directions must keep to that order.
 */
#include "libFiltre/Color.h"

#include <algorithm>
#include <cmath>

namespace Lumivex::FiltreEffet
{
namespace
{
// Does not limit the value, so callers must stay within 0 to 255; for HsbToRgb that means
// saturation and brightness from 0 to 100.
inline uint8_t ToByte(double value)
{
    return static_cast<uint8_t>(static_cast<int>(value));
}

inline uint8_t LimitToByte(float value)
{
    if (value < 1.0f)
        return 0;
    if (value > 255.0f)
        return 255;
    return static_cast<uint8_t>(value);
}
}

int CColor::HsbToRgb(CRgbaColor& out) const
{
    if (saturation < 1)
    {
        const int v = brightness * 255 / 100;
        out.SetColor(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 0);
        return 0;
    }
    // Hue must not be negative; 360 wraps to 0. Hue 210 at full saturation and brightness falls in
    // sector 3 with f 0.5, which gives p 0, q 127, v 255 and so the colour (0, 127, 255).
    const double e = (hue % 360) * (1.0 / 60.0);
    const int sector = static_cast<int>(e);
    const double f = e - sector;
    const double s = saturation * 0.01;
    const double b = brightness * 0.01;
    const uint8_t v = ToByte(b * 255.0);
    const uint8_t p = ToByte((1.0 - s) * b * 255.0);
    const uint8_t q = ToByte((1.0 - f * s) * b * 255.0);
    const uint8_t t = ToByte((1.0 - (1.0 - f) * s) * b * 255.0);
    switch (sector)
    {
    case 0:
        out.SetColor(v, t, p, 0);
        break;
    case 1:
        out.SetColor(q, v, p, 0);
        break;
    case 2:
        out.SetColor(p, v, t, 0);
        break;
    case 3:
        out.SetColor(p, q, v, 0);
        break;
    case 4:
        out.SetColor(t, p, v, 0);
        break;
    case 5:
        out.SetColor(v, p, q, 0);
        break;
    default:
        break;
    }
    return 0;
}

int CColor::RgbToHsb(const CRgbaColor& colour)
{
    const float r = colour.GetFRed();
    const float g = colour.GetFGreen();
    const float b = colour.GetFBlue();
    const float maxValue = std::max({r, g, b});
    const float minValue = std::min({r, g, b});
    brightness = static_cast<int>(maxValue * 0.3921569f);
    // Black leaves before the division by maxValue. Hue and saturation keep their earlier values.
    if (maxValue == 0.0f)
        return 0;
    saturation = static_cast<int>((maxValue - minValue) / maxValue * 100.0f);
    float d = 0.0f;
    if (maxValue != minValue)
    {
        // The largest component picks the base of 0, 2 or 4 sixths of the circle. For (255, 0,
        // 128) d is about -0.5, so hue becomes -30 and then 330. Greys keep d at 0.
        const float diff = maxValue - minValue;
        if (r == maxValue)
            d = (g - b) / diff;
        else if (g == maxValue)
            d = 2.0f + (b - r) / diff;
        else
            d = 4.0f + (r - g) / diff;
    }
    hue = static_cast<int>(d * 60.0f);
    if (hue < 0)
        hue += 360;
    return 0;
}

CRgbaColor CColor::RgbToYCbCr(const CRgbaColor& colour)
{
    const float r = colour.GetFRed();
    const float g = colour.GetFGreen();
    const float b = colour.GetFBlue();
    // Y is cut to a whole number before the differences are taken. Pure red gives Y 76, Cb 85, Cr
    // 255.
    const float y = static_cast<float>(static_cast<int>(0.299f * r + 0.587f * g + 0.114f * b));
    const float cr = static_cast<float>(static_cast<int>((r - y) * 0.713f + 128.0f));
    const float cb = static_cast<float>(static_cast<int>((b - y) * 0.565f + 128.0f));
    return CRgbaColor(LimitToByte(y), LimitToByte(cb), LimitToByte(cr), 0);
}

CRgbaColor CColor::YCbCrToRgb(const CRgbaColor& packed)
{
    const float y = packed.GetFRed();
    const float cb = packed.GetFGreen();
    const float cr = packed.GetFBlue();
    // Rounding down makes the round trip inexact: 76, 85, 255 comes back as (254, 0, 0). Sums
    // outside the byte range are limited at the end.
    const float r = static_cast<float>(static_cast<int>(y + 1.403f * (cr - 128.0f)));
    const float g = static_cast<float>(static_cast<int>(y - 0.344f * (cb - 128.0f) - 0.714f * (cr - 128.0f)));
    const float b = static_cast<float>(static_cast<int>(y + 1.77f * (cb - 128.0f)));
    return CRgbaColor(LimitToByte(r), LimitToByte(g), LimitToByte(b), 0);
}
}
