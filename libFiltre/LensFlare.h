#pragma once
// Lens flare: a bright source, a chain of discs, rings and glows along the
// line from the source through the picture's centre, and faint rays.
#include <opencv2/core.hpp>
#include <wx/image.h>

#include "libUtility/RgbaColor.h"

class CLensFlare
{
public:
    CLensFlare() = default;

    // target: 8-bit BGRA; nothing happens when it is empty.
    void Render(cv::Mat& target, const int& x, const int& y, const int& power, const int& type, const int& intensity,
                const int& hue, const int& colourIntensity);

    static wxImage CreateGradientDisc(int size, int hue, int unused, int maxSaturation);
    static wxImage CreateTintedCircle(CRgbaColor colour, int radius, float factor);
    static wxImage CreatePlainDisc(CRgbaColor colour, int size, int unused);
    static wxImage CreateRing(int hue, CLensFlare& flare, int size, int ringWidth, float factor, bool withInner);
    static wxImage CreateRainbowRing(int size, int ringWidth, float factor);
    void PutElement(const wxImage& element, int left, int top);

    void DrawGradientDisc(int x, int y, int r, int hue, int maxSaturation);
    void DrawPlainDisc(int x, int y, int r, CRgbaColor colour);
    void DrawRing(int x, int y, int r, int hue, int ringWidth, float factor, bool withInner);
    void DrawRainbowRing(int x, int y, int r, int ringWidth, float factor);
    void DrawTintedCircle(int x, int y, CRgbaColor colour, int r, float factor);

    int GetSaturation() const { return saturation; }

private:
    int saturation = 100;
    cv::Mat* target = nullptr;
};

// The circle icon rasterised at size x size, cached per size.
wxImage GetLensFlareCircleBitmap(int size);
void ClearLensFlareBitmapCache();
void DrawBlendedLine(int columns, int rows, cv::Mat& target, int x0, int y0, int x1, int y1, CRgbaColor colour,
                     float factor);
void DrawBlendedPoint(int columns, int rows, int x0, int y0, int x1, int y1, float factor, CRgbaColor colour,
                      cv::Mat& target);
