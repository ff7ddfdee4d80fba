#pragma once
// Portable float maps ("PF" colour, "Pf" grey), read into and written from
// four-channel float matrices.

#include <opencv2/core.hpp>
#include <wx/string.h>

#include <cstdint>
#include <istream>

class CPfmPicture
{
public:
    // Width and height from the header; unchanged when it cannot be read.
    static void GetDimensions(const wxString& path, int& width, int& height);
    // Height x width, four float channels (blue, green, red, 1.0), rows in
    // file order (bottom row first); empty on failure. `rgbOrder` is the
    // loader's thumbnail-mode flag and no longer changes the channel order:
    // both modes give blue, green, red, the layout every caller stores.
    static cv::Mat ReadPicture(const wxString& path, const bool& rgbOrder);
    static void WritePicture(const cv::Mat& picture, const wxString& path, const float& scale);
    static void SkipWhitespace(std::istream& in);
    static void SwapBytes(uint8_t* bytes);
};
