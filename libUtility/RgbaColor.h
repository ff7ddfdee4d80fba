#pragma once
// Four-byte colour laid out blue, green, red, alpha: one pixel of a CPicture.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

class CRgbaColor
{
public:
    CRgbaColor();
    CRgbaColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    explicit CRgbaColor(const wxString& text);
    CRgbaColor(const cv::Mat& matrix, int x, int y);

    int GetRed() const { return red; }
    int GetGreen() const { return green; }
    int GetBlue() const { return blue; }
    int GetAlpha() const { return alpha; }
    float GetFRed() const { return floatTable[red]; }
    float GetFGreen() const { return floatTable[green]; }
    float GetFBlue() const { return floatTable[blue]; }
    float GetFAlpha() const { return floatTable[alpha]; }
    void SetRed(uint8_t value) { red = value; }
    void SetGreen(uint8_t value) { green = value; }
    void SetBlue(uint8_t value) { blue = value; }
    void SetAlpha(uint8_t value) { alpha = value; }
    void SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Red, green and blue to v; alpha 0.
    void SetGrey(uint8_t value);

    // In-place channel arithmetic on red, green and blue with 8-bit wrap;
    // alpha is left alone.
    CRgbaColor& AddColor(const CRgbaColor& c);
    CRgbaColor& SubtractColor(const CRgbaColor& c);
    CRgbaColor& SubtractFromScalar(uint8_t value);
    CRgbaColor& AddScalar(float value);
    CRgbaColor& MultiplyRgb(float factor);
    CRgbaColor& DivideRgb(float divisor);
    CRgbaColor& MultiplyScalar(uint8_t value);
    CRgbaColor& MaxScalar(uint8_t value);
    CRgbaColor& MaxColor(const CRgbaColor& c);
    CRgbaColor& MinScalar(uint8_t value);
    CRgbaColor& MinColor(const CRgbaColor& c);
    // c drawn over this colour with c's alpha as weight.
    CRgbaColor& BlendOver(const CRgbaColor& c);

    float GetIntensity() const;
    int GetAverage() const;
    // Red, green and blue only.
    bool operator==(const CRgbaColor& other) const;
    bool operator!=(const CRgbaColor& other) const { return !(*this == other); }
    static int Clamp(int value, int low, int high);

    // "r;g;b"
    wxString ToString() const;
    // Three ';'-separated parts set red, green, blue (atoi, low 8 bits); any
    // other count leaves the colour unchanged.
    void FromString(const wxString& text);
    static std::vector<wxString> Split(const wxString& text, char separator);

    static uint8_t* GetMatPixelPtr(cv::Mat& matrix, int x, int y);
    static int GetPixelOffset(const cv::Mat& matrix, int x, int y);

private:
    // Byte value as float, indexed by the channel byte.
    static const float floatTable[256];

    // Memory order equals one BGRA pixel.
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;
};

static_assert(sizeof(CRgbaColor) == 4, "CRgbaColor must match one BGRA pixel");
