#pragma once
// Mean-shift smoothing in the joint space of position and Lab colour.
#include <vector>

#include <opencv2/core.hpp>

class CMeanShiftSample
{
public:
    void Set(float row, float column, float l, float a, float b);
    void Copy(const CMeanShiftSample& other) { *this = other; }
    // Lab bytes to L 0..100, a and b -128..127.
    void ToScaled(uchar l8, uchar a8, uchar b8);
    void ToBytes(uchar& l8, uchar& a8, uchar& b8) const;
    void Add(const CMeanShiftSample& other);
    void Scale(float factor);
    float ColourDistance(const CMeanShiftSample& other) const;
    float SpatialDistance(const CMeanShiftSample& other) const;
    void Print() const;

    float row = -1;
    float column = -1;
    float l = 0;
    float a = 0;
    float b = 0;
};

class CMeanShift
{
public:
    CMeanShift(float hs, float hr) : hs(hs), hr(hr) {}
    // lab: three-channel 8-bit Lab, filtered in place.
    void FilterLab(cv::Mat& lab);
    void Segment(cv::Mat& lab);

private:
    CMeanShiftSample Sample(int row, int column) const;
    CMeanShiftSample MeanOf(int i, int j, int rows, int cols) const;

    float hs;
    float hr;
    std::vector<cv::Mat> channels;
};
