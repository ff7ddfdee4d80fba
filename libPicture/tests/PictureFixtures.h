#pragma once
// Test pictures of every format the loaders read, made by the tests: a
// grey picture with a red block at the top left and a blue block at the
// bottom right, so that size and orientation can be checked after loading.
#include <string>

#include <opencv2/core.hpp>

namespace picturefixtures
{
// Blue-green-red, width x height, the blocks an eighth of each side away
// from the corners.
cv::Mat MakeMarked(int width, int height);
// Writes the marked picture in the format of the extension (jpg, png, bmp,
// tif, webp, gif, heic, avif, jxl, dng, pdf, svg, exr, pfm); false when the
// tool or writer failed. PDF: one A4 page with the picture at the top left,
// 1 mm per pixel.
bool WriteMarked(const std::string& path, int width, int height);
// Stores the marked picture turned so that EXIF orientation 6 shows it
// upright again, and writes that orientation (JPEG or TIFF).
bool WriteMarkedWithOrientation6(const std::string& path, int width, int height);
// Animated GIF of `frames` frames whose grey level is 20 + 50 × frame.
bool WriteAnimatedGif(const std::string& path, int frames, const std::string& folder);
// A TIFF of `pages` marked pages, page i being (width + 10 i) x height.
bool WriteMultiPageTiff(const std::string& path, int pages, int width, int height);

// A HEIF of the marked picture with a thumbnail item, whose primary item
// carries the rotation property irot with angle 1 (a quarter turn
// counter-clockwise): heif-enc writes no rotation, so its first pixel-layout
// property (pixi, 16 bytes) is rewritten as irot in place. False when the
// file is not laid out as expected.
bool WriteRotatedHeif(const std::string& path, int width, int height);

// Where the red and the blue block of a loaded BGRA picture are expected to be.
bool LooksUpright(const cv::Mat& picture, std::string& why);
}
