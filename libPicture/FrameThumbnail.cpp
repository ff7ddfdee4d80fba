#include "libPicture/FrameThumbnail.h"

#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>

wxImage ConvertMatToWxImage(const cv::Mat& matrix) {
    if (matrix.empty() || matrix.depth() != CV_8U) return wxImage();
    cv::Mat rgb;
    switch (matrix.channels()) {
    case 4:
        cv::cvtColor(matrix, rgb, cv::COLOR_BGRA2RGB);
        break;
    case 3:
        cv::cvtColor(matrix, rgb, cv::COLOR_BGR2RGB);
        break;
    case 1:
        cv::cvtColor(matrix, rgb, cv::COLOR_GRAY2RGB);
        break;
    default:
        return wxImage();
    }
    const size_t bytes = size_t(rgb.cols) * rgb.rows * 3;
    // wxImage takes over a malloc'ed buffer.
    unsigned char* data = static_cast<unsigned char*>(malloc(bytes));
    if (!data) return wxImage();
    for (int y = 0; y < rgb.rows; ++y) std::memcpy(data + size_t(y) * rgb.cols * 3, rgb.ptr(y), size_t(rgb.cols) * 3);
    return wxImage(rgb.cols, rgb.rows, data, false);
}

wxImage* ConvertMatToNewWxImage(const cv::Mat& matrix) { return new wxImage(ConvertMatToWxImage(matrix)); }
