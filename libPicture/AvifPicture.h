#pragma once
// AVIF pictures over libavif: first image, frames of a sequence with their
// delay, frame count, size, the EXIF block as a small JPEG, and the writer.

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

class CAvifPicture
{
public:
    // Pictures are 8-bit blue, green, red, alpha; empty on failure.
    static cv::Mat GetPicture(const std::string& fileName);
    static cv::Mat GetFrame(const std::string& fileName, int& delay, const int& index);
    static std::vector<cv::Mat> GetAllFrames(const std::string& fileName, int& delay);
    static int GetFrameCount(const std::string& fileName);
    static int GetFrameDelay(const std::string& fileName);
    static void GetDimensions(const std::string& fileName, int& width, int& height);
    static void GetExif(const std::string& fileName, uint8_t* data, unsigned int& size);
    static void SavePicture(const std::string& fileName, const cv::Mat& picture, uint8_t* exifData, const int& exifSize,
                            const unsigned int& quality, const bool& hasExif);
    // Both colour quantizers for a save quality: 100 - quality, kept inside
    // the codec's range 0 (best) to 63 (worst).
    static int QuantizerForQuality(unsigned int quality);
    // Encoder speed of the writer (0 slowest to 10 fastest), avifenc's default.
    static constexpr int kSaveSpeed = 6;
};
