#pragma once
// Water ripples: a drop on a height field four times coarser than the
// picture, propagated for some steps, then each pixel displaced by the slope
// under it.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

class CWaterWave
{
public:
    CWaterWave() = default;

    // picture: 8-bit three channels, changed in place.
    void Apply(cv::Mat& picture, int x, int y, short height, int radius, int iterations);
    void AddDrop(int cellX, int cellY, short height, int radius);
    // Cells outside the grid read as 0 and ignore writes.
    short GetHeight(int x, int y, int page) const;
    void SetHeight(int x, int y, int page, short value);
    void Step();
    void RenderRipples(cv::Mat& picture);

    static uint32_t CellKey(int x, int y, int page);
    static double SquareRoot(int value);

private:
    int gridWidth = 0;
    int gridHeight = 0;
    bool moved = false;
    int scaleShift = 0;
    // Two pages of gridWidth x gridHeight cells, page after page.
    std::vector<int16_t> heights;
    int page = 0;
};
