#pragma once

// A thumbnail record whose picture lives in the catalogue's thumbnail tables
// and files; a video shows its frames read straight from the file.

#include "libThumbnail/ThumbnailData.h"

#include <opencv2/core.hpp>

#include <memory>

namespace cv
{
class VideoCapture;
}

class CThumbnailDataSQL : public CThumbnailData
{
public:
    explicit CThumbnailDataSQL(const wxString& filename);
    ~CThumbnailDataSQL() override;

    int GetType() override;
    // Stores the picture as the file's catalogue thumbnail unless one that is
    // up to date exists.
    void SetBitmap(wxImage bitmap) override;
    wxImage GetwxImage() override;
    // At least 1.
    int GetNbFrame() override;
    // The catalogue holds a thumbnail of the file at its present size.
    bool TestBitmap() override;

    // The file's size in bytes as decimal text, the catalogue's freshness mark.
    static wxString FileHash(const wxString& filename);

    // Frames a video record steps through.
    static constexpr int VideoFrameCount = 20;

private:
    wxImage ReadVideoFrame(bool& read);
    wxImage StoredFramePicture();

    int32_t frameCount = 0;
    bool multiFrame = false;
    cv::Mat frameBuffer;
    [[maybe_unused]] int32_t spareNumber = 0;
    wxImage cachedPicture;
    int32_t cachedFrame = -1;
    std::unique_ptr<cv::VideoCapture> videoReader;
};
