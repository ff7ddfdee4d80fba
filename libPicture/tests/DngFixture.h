#pragma once
// Small camera RAW files the tests write themselves.

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace fixtures
{

// Raw value of mosaic pixel (x, y), whose filter is colour 0 red, 1 green
// or 2 blue.
using DngMosaic = std::function<uint16_t(int x, int y, int colour)>;

// A minimal DNG of a 16-bit RGGB mosaic with an identity colour matrix and
// white level 65535. With a preview (8-bit RGB rows), IFD 0 holds it and the
// mosaic is its sub-IFD. Orientation 0 writes no orientation tag. The path
// is handed to libtiff as it is (UTF-8).
bool WriteDngFile(const std::string& path, int width, int height, const DngMosaic& mosaic, int orientation,
                  const cv::Mat* previewRgb, const std::string& model);

// A scene that is red on the left and blue on the right, split at column
// splitX (0: the middle), with a preview of a quarter the size.
bool WriteTestDng(const std::string& path, int width = 64, int height = 48, int orientation = 1, int splitX = 0);

}  // namespace fixtures
