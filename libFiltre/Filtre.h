#pragma once
// Effects that compute every output pixel from the unchanged input by a small
// function of its position, run in parallel over the picture.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "libUtility/RgbaColor.h"

namespace Lumivex::FiltreEffet
{
class CFiltre
{
public:
    virtual ~CFiltre() = default;
    // Writes the three bytes of pixel (x, y) of destination from source.
    virtual void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination);

    void SetParameter(cv::Mat& picture, CRgbaColor background);
    void Compute();

    static float Dot(float a, float b, float c, float d) { return c * a + d * b; }
    static float Distance(float x1, float y1, float x2, float y2);
    static float AbsDiff(float a, float b) { return a > b ? a - b : b - a; }
    static double NoiseValue(int x, int y);
    static cv::Point SwirlPoint(int x, int y, int width, int height, float radius, float angle);

protected:
    int width = 0;
    int height = 0;
    CRgbaColor backColor;
    cv::Mat picture;
};

class CMatrixConvolution : public CFiltre
{
public:
    // The weights are copied; factor is kept for the record only, the divisor
    // is always the sum of the weights.
    CMatrixConvolution(const short* kernel, short size, short factor, short offset);
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;

private:
    std::vector<short> kernel;
    short kernelSize;
    [[maybe_unused]] short factor;
    short offset;
};

class CMosaic : public CFiltre
{
public:
    explicit CMosaic(int tileSize) : tileSize(tileSize < 1 ? 1 : tileSize) {}
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;

private:
    int tileSize;
};

class CNoise : public CFiltre
{
public:
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;
};

class CPosterize : public CFiltre
{
public:
    explicit CPosterize(int step);
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;

private:
    int step;
    float table[256];
};

class CSolarize : public CFiltre
{
public:
    explicit CSolarize(int threshold);
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;

private:
    uint8_t table[256];
};

class CSwirl : public CFiltre
{
public:
    CSwirl(float angle, float radius) : angle(angle), radius(radius) {}
    void PixelCompute(const int& x, const int& y, const cv::Mat& source, cv::Mat& destination) override;

private:
    float angle;
    float radius;
};
}
