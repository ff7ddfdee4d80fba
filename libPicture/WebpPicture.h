#pragma once
// WebP pictures over libwebp: animation frames with their delay, frame
// count, size from the header, still decode (an animation gives its first
// frame), signature test and writer.

#include <opencv2/core.hpp>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CWebpPicture
{
public:
    static std::vector<cv::Mat> GetAllFrames(const wxString& path, int& delay);
    static int GetFrameCount(const wxString& path);
    static void GetDimensions(const wxString& path, int& width, int& height);
    static void SavePicture(const wxString& path, const cv::Mat& picture, const int& quality);
    static cv::Mat GetPicture(const wxString& path);
    // Frame `index` (from 0) of an animation, or of a still picture its one
    // frame, composed on the canvas; empty past the last frame or when the
    // file cannot be decoded.
    static cv::Mat GetFrame(const wxString& path, int index);
    static bool IsWebp(const uint8_t* data, size_t size);
};
