#pragma once
// HEIF pictures: still pictures (one coded item or a grid of tiles),
// thumbnail items, image sequences and the EXIF block, read with our HEIF
// reader and decoded with libde265; written with libheif.

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct de265_image;

// One tile of a grid while the still-picture reader puts it together.
struct CHevcTile {
    uint64_t size = 1048576;
    uint8_t* data = nullptr;  // malloc'ed coded data, freed once decoded
    cv::Mat picture;
    std::string fileName;
};

class CHeifPicture {
public:
    // Pictures are 8-bit blue, green, red, fourth byte (255); empty on failure.
    static cv::Mat GetPicture(const std::string& fileName, int& rotation);
    static cv::Mat GetThumbnail(const std::string& fileName, int& rotation);
    static cv::Mat GetFrame(const std::string& fileName, bool& isSequence, int& delay, const int& index);
    static std::vector<cv::Mat> GetAllFrames(const std::string& fileName, bool& isSequence, int& delay);
    static int GetFrameCount(const std::string& fileName);
    static int GetFrameDelay(const std::string& fileName);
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
