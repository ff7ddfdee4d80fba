#pragma once
// JPEG XL pictures over libjxl: one-shot decoding to float RGBA, one-shot
// encoding from a float picture, and the size from a header report.

#include <jxl/codestream_header.h>
#include <opencv2/core.hpp>
#include <wx/string.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

class CJxlPicture
{
public:
    // Four float channels red, green, blue, alpha; empty on failure.
    static cv::Mat GetPicture(const wxString& path);
    // Picture as float blue, green, red[, alpha] scaled 0..1.
    static void SavePicture(const cv::Mat& picture, const wxString& path);
    static void GetDimensions(const wxString& path, int& width, int& height);
    static bool DecodeOneShot(const uint8_t* data, size_t size, cv::Mat& picture, int& width, int& height,
                              std::vector<uint8_t>& iccProfile);
    static bool EncodeOneShot(const cv::Mat& picture, std::vector<uint8_t>& output);
    // The basic information of the file's header (zeros where the file
    // ends or fails before it), with the header report as traces; nothing
    // when no decoder could be made.
    static std::optional<JxlBasicInfo> ReadBasicInfo(FILE* file);
};
