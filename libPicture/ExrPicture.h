#pragma once
// OpenEXR pictures: the size the header gives, a check that the file holds
// the pixels its header claims, and the picture (or a reduced copy of it)
// read a strip of rows at a time.
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

namespace Lumivex::Picture::Exr
{
// The data window of the first part; false when the header cannot be read.
bool ReadSize(const std::string& path, int64_t& width, int64_t& height);

// Whether every pixel block of the first part is in the file, and its
// packed bytes can unpack to what the header makes of it: a header claiming
// more than the file can hold is refused before anything is allocated.
bool HoldsItsPixels(const std::string& path);

// The picture in 8-bit blue-green-red-alpha. With a box (both sides above 0)
// a picture larger than the box is reduced on the way, by averaging, to fit
// it: the full picture is never held. Empty on any failure.
cv::Mat Read(const std::string& path, int boxWidth = 0, int boxHeight = 0);
}
