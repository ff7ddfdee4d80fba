#pragma once
// Cloud texture: eight octaves of smoothed lattice noise mapped to a blend of
// two colours. Deterministic for given parameters.
#include <opencv2/core.hpp>

#include "libUtility/RgbaColor.h"

class CClouds
{
public:
    CClouds();
    // texture: 8-bit BGRA, continuous; an empty texture stays unchanged.
    void Render(cv::Mat& texture, const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency,
                const float& persistence, const int& octaves);

    static float Noise(int u, int v);

private:
    float SmoothedNoise(float x, float y) const;

    float noise00;
    float noise10;
    float noise01;
    float noise11;
};
