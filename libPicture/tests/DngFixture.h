#pragma once
// A small camera RAW file the tests write themselves.

#include <string>

namespace fixtures {

// A minimal DNG: IFD 0 holds an 8-bit RGB preview of a quarter the size, its
// sub-IFD the raw 16-bit RGGB mosaic of a scene that is red on the left and
// blue on the right, split at column splitX (0: the middle). The path is
// handed to libtiff as it is (UTF-8).
bool WriteTestDng(const std::string& path, int width = 64, int height = 48, int orientation = 1, int splitX = 0);

}  // namespace fixtures
