/*
 * Simulates a ripple on a coarse height grid and shifts picture pixels by its slopes. Apply sizes
 * and clears the grid, places the drop, runs the steps and renders. The grid has two pages, the
 * current heights and those one step older; Step overwrites the older page and then makes it
 * current through the page member. The grid has no cells until Apply has run, so drops and steps
 * before that have no effect.
 */
#include "libFiltre/WaterWave.h"

#include <algorithm>
#include <cmath>

// Packs the page into bit 31, y into the 15 bits below and x into the low 16: x 3, y 2, page 1
// give 0x80020003. Larger coordinates lose their upper bits.
uint32_t CWaterWave::CellKey(int x, int y, int page)
{
    return (static_cast<uint32_t>(page) << 31) | ((static_cast<uint32_t>(y) & 0x7fffu) << 16) |
           (static_cast<uint32_t>(x) & 0xffffu);
}

double CWaterWave::SquareRoot(int value)
{
    return std::sqrt(static_cast<double>(value));
}

short CWaterWave::GetHeight(int x, int y, int p) const
{
    if (x < 0 || y < 0 || x >= gridWidth || y >= gridHeight || p < 0 || p > 1)
        return 0;
    // Page 1 starts gridHeight rows further on: in a 10 x 5 grid, cell (3, 2) of page 1 has index
    // (5 + 2) * 10 + 3 = 73.
    return heights[(static_cast<size_t>(p) * gridHeight + y) * gridWidth + x];
}

void CWaterWave::SetHeight(int x, int y, int p, short value)
{
    if (x < 0 || y < 0 || x >= gridWidth || y >= gridHeight || p < 0 || p > 1)
        return;
    heights[(static_cast<size_t>(p) * gridHeight + y) * gridWidth + x] = value;
}

void CWaterWave::AddDrop(int cx, int cy, short height, int radius)
{
    for (int i = -radius; i <= radius; ++i)
    {
        for (int j = -radius; j <= radius; ++j)
        {
            // Also skips the last column and row, which Step does not update.
            if (cx + i < 0 || cx + i >= gridWidth - 1 || cy + j < 0 || cy + j >= gridHeight - 1)
                continue;
            const double d = std::sqrt(static_cast<double>(i * i + j * j));
            // A cosine profile with a raised centre and a sunken rim: for radius 4 and height 100,
            // distance 0 gives 100, 2 gives 0 and 3 gives -70. Radius 0 writes nothing, as no
            // distance is below it.
            if (d < radius)
                SetHeight(cx + i, cy + j, page,
                          static_cast<short>(static_cast<int>(std::cos(d * 3.1415927410125732 / radius) * height)));
        }
    }
}

void CWaterWave::Apply(cv::Mat& picture, int x, int y, short height, int radius, int iterations)
{
    if (picture.empty() || picture.type() != CV_8UC3)
        return;
    scaleShift = 2;
    gridWidth = picture.cols >> scaleShift;
    gridHeight = picture.rows >> scaleShift;
    // Both pages start flat, so it does not matter which one is current from an earlier call.
    heights.assign(static_cast<size_t>(gridWidth) * gridHeight * 2, 0);
    // Lets the drop be rendered even with zero iterations.
    moved = true;
    const int cx = static_cast<int>(static_cast<double>(x) / picture.cols * gridWidth);
    const int cy = static_cast<int>(static_cast<double>(y) / picture.rows * gridHeight);
    AddDrop(cx, cy, height, radius);
    for (int i = 0; i < iterations; ++i)
        Step();
    RenderRipples(picture);
}

void CWaterWave::Step()
{
    const int c = page;
    const int o = 1 - c;
    bool changed = false;
    for (int X = 1; X < gridWidth - 1; ++X)
    {
        for (int Y = 1; Y < gridHeight - 1; ++Y)
        {
            const int s = GetHeight(X - 1, Y - 1, c) + GetHeight(X, Y - 1, c) + GetHeight(X + 1, Y - 1, c) +
                          GetHeight(X - 1, Y, c) + GetHeight(X + 1, Y, c) + GetHeight(X - 1, Y + 1, c) +
                          GetHeight(X, Y + 1, c) + GetHeight(X + 1, Y + 1, c);
            // A quarter of the eight neighbours' sum is twice their mean; subtracting the older
            // height carries the wave on. With neighbours of 40 and an older height of 48, 80 - 48
            // = 32, which the damping below lowers to 30.
            short n = static_cast<short>((s >> 2) - GetHeight(X, Y, o));
            if (n != 0)
            {
                // Takes off a sixteenth. The shift rounds down, so heights from 1 to 15 lose
                // nothing here while negative ones move at least 1 towards zero.
                n = static_cast<short>(n - (n >> 4));
                changed = true;
            }
            SetHeight(X, Y, o, n);
        }
    }
    // Once a step leaves all inner cells at zero, RenderRipples returns at once.
    moved = changed;
    page = o;
}

void CWaterWave::RenderRipples(cv::Mat& picture)
{
    if (!moved || picture.empty())
        return;
    // Pixels are read from the picture and written to the copy; in a single buffer, pixels already
    // displaced would be displaced again.
    cv::Mat copy = picture.clone();
    const int cols = picture.cols;
    const int rows = picture.rows;
    for (int y = 1; y < rows - 1; ++y)
    {
        // Small grids keep the clamp well-formed; cells outside read as 0.
        const int Y = std::max(1, std::min(y >> scaleShift, gridHeight - 2));
        for (int x = 1; x < cols - 1; ++x)
        {
            const int X = std::max(1, std::min(x >> scaleShift, gridWidth - 2));
            // The height difference across the cell, divided by 8, is the shift in pixels: a
            // difference of 80 reads 10 pixels away.
            int dx = (GetHeight(X - 1, Y, page) - GetHeight(X + 1, Y, page)) >> 3;
            int dy = (GetHeight(X, Y - 1, page) - GetHeight(X, Y + 1, page)) >> 3;
            if (dx == 0 && dy == 0)
                continue;
            // Pulls the source back to the last column: with 100 columns, x 95 and dx 8, dx
            // becomes 4 and column 99 is read.
            if (x + dx >= cols - 1)
                dx = cols - x - 1;
            if (y + dy >= rows - 1)
                dy = rows - y - 1;
            const int sx = std::max(x + dx, 0);
            const int sy = std::max(y + dy, 0);
            copy.at<cv::Vec3b>(y, x) = picture.at<cv::Vec3b>(sy, sx);
        }
    }
    copy.copyTo(picture);
}
