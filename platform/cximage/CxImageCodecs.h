#pragma once
// Helpers shared by the kit's codecs (not part of the kit's interface).

#include "platform/cximage/CxImage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cximage
{

// Largest canvas a codec decodes; a header asking for more is damaged.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
// Largest total of composed frames kept for one file.
constexpr uint64_t kMaxFrameBytes = uint64_t(1) << 30;

// A top-down canvas of blue, green, red, alpha bytes.
struct Canvas
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    void Reset(uint32_t w, uint32_t h)
    {
        width = w;
        height = h;
        pixels.assign(size_t(w) * h * 4, 0);
    }
    uint8_t* At(uint32_t x, uint32_t y) { return pixels.data() + (size_t(y) * width + x) * 4; }
};

// A 32-bit kit image of the canvas.
std::shared_ptr<CxImage> ToImage(const Canvas& canvas);
// The image as a top-down canvas.
bool FromImage(const CxImage& image, Canvas& canvas);

}  // namespace cximage
