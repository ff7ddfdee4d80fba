#pragma once
// Hue-saturation-brightness colour and luma-chroma conversions of CRgbaColor.
#include "libUtility/RgbaColor.h"

namespace Lumivex::FiltreEffet
{
class CColor
{
public:
    CColor() = default;
    CColor(int hue, int saturation, int brightness) : hue(hue), saturation(saturation), brightness(brightness) {}
    virtual ~CColor() = default;

    // Red, green, blue with alpha 0.
    int HsbToRgb(CRgbaColor& out) const;
    int RgbToHsb(const CRgbaColor& colour);
    // (Y, Cb, Cr) packed as red, green, blue; alpha 0.
    static CRgbaColor RgbToYCbCr(const CRgbaColor& colour);
    static CRgbaColor YCbCrToRgb(const CRgbaColor& packed);

    int hue = 0;         // degrees, used modulo 360
    int saturation = 0;  // percent
    int brightness = 0;  // percent
};
}
