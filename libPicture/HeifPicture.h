#pragma once
// HEIF pictures: still pictures (one coded item or a grid of tiles), their
// thumbnail items and the EXIF block through libheif, which also writes
// them; image sequences, which libheif does not read, through our sequence
// reader and libde265.

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct de265_image;

class CHeifPicture
{
public:
    // Pictures are 8-bit blue, green, red and alpha (255 where the file
    // carries none); empty on failure.
    // Stills come turned, mirrored and cropped as the file says; the rotation
    // left to the caller is then 0.
    static cv::Mat GetPicture(const std::string& fileName, int& rotation);
    static cv::Mat GetThumbnail(const std::string& fileName, int& rotation);
    static cv::Mat GetFrame(const std::string& fileName, bool& isSequence, int& delay, const int& index);
    static std::vector<cv::Mat> GetAllFrames(const std::string& fileName, bool& isSequence, int& delay);
    static int GetFrameCount(const std::string& fileName);
    static int GetFrameDelay(const std::string& fileName);
    // The size the file gives the primary picture, before rotation and crop.
    static void GetDimensions(const std::string& fileName, int& width, int& height);
    // First call with size 0 sets the capacity needed; the second fills the
    // buffer with a small JPEG carrying the EXIF block.
    static void GetExif(const std::string& fileName, uint8_t* data, unsigned int& size);
    static void SavePicture(const std::string& fileName, cv::Mat picture, uint8_t* exifData,
                            const unsigned int& exifSize, const int& quality, const bool& hasExif);
    static cv::Mat DecodeHevc(const uint8_t* data, size_t length);

    // Conversions of decoded planes into four-channel pictures; public so
    // that tests can give them planes of any layout.
    static cv::Mat ConvertDecodedImage(const de265_image* image);
    static void ConvertYuv420ToRgbx(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                    int width, int height, int uvWidth, int uvHeight, cv::Mat& out,
                                    bool fullRange = false);
    static void ConvertYuyvToRgbx(const uint8_t* yuyv, int rowBytes, int width, int height, cv::Mat& out);
};
