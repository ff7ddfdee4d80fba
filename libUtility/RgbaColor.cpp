/*
 * Does per-channel arithmetic on one 8-bit colour, and converts it from matrix pixels and to and
 * from text. The arithmetic methods change the object and return it, so calls can be chained.
 * Sums, differences and products that leave 0..255 wrap around to their low byte instead of
 * stopping at the limit, so callers must keep them in range. Float results pass through ToUnsigned
 * and then LowByte. Apart from BlendOver, the arithmetic leaves alpha alone.
 */
#include "libUtility/RgbaColor.h"

#include <algorithm>
#include <cstdlib>

#include "libUtility/utility.h"

namespace
{
// Float to unsigned as the channel arithmetic needs it: truncated, negative
// (and NaN) values count as 0, values beyond the range saturate.
unsigned ToUnsigned(float value)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(value > 0.0f))
        return 0;
    // Converting a float that is too large for the target type is undefined in C++, so such values
    // are caught first.
    if (value >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<unsigned>(value);
}

// Keeps the value modulo 256: 300 becomes 44, and -1 converted to unsigned becomes 255.
uint8_t LowByte(unsigned value)
{
    return static_cast<uint8_t>(value & 0xFFu);
}
}

// Entry n holds n as a float. The macros write out all 256 entries, and a uint8_t index cannot run
// past the end.
const float CRgbaColor::floatTable[256] = {
#define LV_F4(n) float(n), float(n + 1), float(n + 2), float(n + 3)
#define LV_F16(n) LV_F4(n), LV_F4(n + 4), LV_F4(n + 8), LV_F4(n + 12)
    LV_F16(0),   LV_F16(16),  LV_F16(32),  LV_F16(48),  LV_F16(64),  LV_F16(80),  LV_F16(96), LV_F16(112), LV_F16(128),
    LV_F16(144), LV_F16(160), LV_F16(176), LV_F16(192), LV_F16(208), LV_F16(224), LV_F16(240)
#undef LV_F16
#undef LV_F4
};

CRgbaColor::CRgbaColor() = default;

// Arguments come red first, while the fields are filled blue first, as in a BGRA pixel.
CRgbaColor::CRgbaColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : blue(b), green(g), red(r), alpha(a)
{
}

CRgbaColor::CRgbaColor(const wxString& text)
{
    // Text that does not have three parts leaves the fields at their initial values.
    FromString(text);
}

CRgbaColor::CRgbaColor(const cv::Mat& matrix, int x, int y)
{
    if (matrix.empty() || x < 0 || y < 0 || x >= matrix.cols || y >= matrix.rows)
        return;
    const uint8_t* pixel = matrix.ptr<uint8_t>(y) + static_cast<size_t>(x) * matrix.elemSize();
    // Copies at most four bytes, and channels the pixel lacks become 0. A grey pixel of 90 thus
    // gives blue 90 with green, red and alpha 0, and a BGR pixel gets alpha 0.
    const int channels = std::min(static_cast<int>(matrix.elemSize()), 4);
    uint8_t bytes[4] = {0, 0, 0, 0};
    std::copy(pixel, pixel + channels, bytes);
    blue = bytes[0];
    green = bytes[1];
    red = bytes[2];
    alpha = bytes[3];
}

void CRgbaColor::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

void CRgbaColor::SetGrey(uint8_t value)
{
    red = green = blue = value;
    // With alpha 0, BlendOver treats this colour as fully transparent when it is drawn onto
    // another.
    alpha = 0;
}

CRgbaColor& CRgbaColor::AddColor(const CRgbaColor& c)
{
    // 200 + 100 gives 44, not 255.
    red = LowByte(red + c.red);
    green = LowByte(green + c.green);
    blue = LowByte(blue + c.blue);
    return *this;
}

CRgbaColor& CRgbaColor::SubtractColor(const CRgbaColor& c)
{
    // The difference is a signed int and may be negative; 10 - 20 wraps to 246.
    red = LowByte(static_cast<unsigned>(red - c.red));
    green = LowByte(static_cast<unsigned>(green - c.green));
    blue = LowByte(static_cast<unsigned>(blue - c.blue));
    return *this;
}

// With 255 this inverts the colour.
CRgbaColor& CRgbaColor::SubtractFromScalar(uint8_t value)
{
    red = LowByte(static_cast<unsigned>(value - red));
    green = LowByte(static_cast<unsigned>(value - green));
    blue = LowByte(static_cast<unsigned>(value - blue));
    return *this;
}

CRgbaColor& CRgbaColor::AddScalar(float value)
{
    // The fraction is dropped and a negative value counts as 0, so this can not darken a colour by
    // a negative amount.
    const unsigned add = ToUnsigned(value);
    red = LowByte(red + add);
    green = LowByte(green + add);
    blue = LowByte(blue + add);
    return *this;
}

CRgbaColor& CRgbaColor::MultiplyRgb(float factor)
{
    // A factor above 1 can wrap: 200 * 1.5 = 300 is stored as 44.
    red = LowByte(ToUnsigned(floatTable[red] * factor));
    green = LowByte(ToUnsigned(floatTable[green] * factor));
    blue = LowByte(ToUnsigned(floatTable[blue] * factor));
    return *this;
}

CRgbaColor& CRgbaColor::DivideRgb(float divisor)
{
    // Division by zero does not trap: a non-zero channel becomes infinite, saturates and ends as
    // 255, while 0 / 0 is NaN and ends as 0.
    red = LowByte(ToUnsigned(floatTable[red] / divisor));
    green = LowByte(ToUnsigned(floatTable[green] / divisor));
    blue = LowByte(ToUnsigned(floatTable[blue] / divisor));
    return *this;
}

CRgbaColor& CRgbaColor::MultiplyScalar(uint8_t value)
{
    red = LowByte(static_cast<unsigned>(red) * value);
    green = LowByte(static_cast<unsigned>(green) * value);
    blue = LowByte(static_cast<unsigned>(blue) * value);
    return *this;
}

CRgbaColor& CRgbaColor::MaxScalar(uint8_t value)
{
    red = std::max(red, value);
    green = std::max(green, value);
    blue = std::max(blue, value);
    return *this;
}

CRgbaColor& CRgbaColor::MaxColor(const CRgbaColor& c)
{
    red = std::max(red, c.red);
    green = std::max(green, c.green);
    blue = std::max(blue, c.blue);
    return *this;
}

CRgbaColor& CRgbaColor::MinScalar(uint8_t value)
{
    red = std::min(red, value);
    green = std::min(green, value);
    blue = std::min(blue, value);
    return *this;
}

CRgbaColor& CRgbaColor::MinColor(const CRgbaColor& c)
{
    red = std::min(red, c.red);
    green = std::min(green, c.green);
    blue = std::min(blue, c.blue);
    return *this;
}

CRgbaColor& CRgbaColor::BlendOver(const CRgbaColor& c)
{
    const float a = floatTable[c.alpha] / 255.0f;
    const float b = 1.0f - a;
    // Both parts are added before truncation, so 200 with alpha 128 over 100 gives 150, one more
    // than when each part is truncated separately.
    blue = LowByte(ToUnsigned(floatTable[blue] * b + floatTable[c.blue] * a));
    green = LowByte(ToUnsigned(floatTable[green] * b + floatTable[c.green] * a));
    red = LowByte(ToUnsigned(floatTable[red] * b + floatTable[c.red] * a));
    // Alpha composes as "over": the drawn colour's coverage plus what is left
    // of ours.
    alpha = static_cast<uint8_t>(Clamp(static_cast<int>(floatTable[c.alpha] + floatTable[alpha] * b), 0, 255));
    return *this;
}

float CRgbaColor::GetIntensity() const
{
    // The weights add up to 1, so the result stays within 0..255. Pure red gives about 76.2, and
    // green counts most.
    const double value = 0.299 * static_cast<double>(floatTable[red]) + 0.587 * static_cast<double>(floatTable[green]) +
                         0.114 * static_cast<double>(floatTable[blue]);
    return static_cast<float>(value);
}

int CRgbaColor::GetAverage() const
{
    // The channels are added as int, so the sum cannot overflow; the division truncates.
    return (red + green + blue) / 3;
}

bool CRgbaColor::operator==(const CRgbaColor& other) const
{
    // Alpha is not compared, so colours that differ only in transparency are equal.
    return red == other.red && green == other.green && blue == other.blue;
}

int CRgbaColor::Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

wxString CRgbaColor::ToString() const
{
    // Red comes first and alpha is left out, the form FromString reads: "255;128;0".
    return wxString::Format("%d;%d;%d", static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue));
}

void CRgbaColor::FromString(const wxString& text)
{
    const std::vector<wxString> parts = Split(text, ';');
    // A wrong number of parts leaves the colour unchanged.
    if (parts.size() != 3)
        return;
    // atoi yields 0 for text that is not a number, and a value such as 300 wraps to 44. Alpha
    // keeps its value.
    red = LowByte(static_cast<unsigned>(std::atoi(ConvertToStdString(parts[0]).c_str())));
    green = LowByte(static_cast<unsigned>(std::atoi(ConvertToStdString(parts[1]).c_str())));
    blue = LowByte(static_cast<unsigned>(std::atoi(ConvertToStdString(parts[2]).c_str())));
}

std::vector<wxString> CRgbaColor::Split(const wxString& text, char separator)
{
    return SplitString(text, separator);
}

uint8_t* CRgbaColor::GetMatPixelPtr(cv::Mat& matrix, int x, int y)
{
    if (matrix.empty() || x < 0 || y < 0 || x >= matrix.cols || y >= matrix.rows)
        return nullptr;
    // Points into the matrix's own buffer, so it is valid only as long as that buffer lives.
    return matrix.ptr<uint8_t>(y) + static_cast<size_t>(x) * matrix.elemSize();
}

int CRgbaColor::GetPixelOffset(const cv::Mat& matrix, int x, int y)
{
    // Assumes four-byte pixels and unpadded rows, with no bounds check; GetMatPixelPtr has neither
    // limit.
    return 4 * matrix.cols * y + 4 * x;
}
