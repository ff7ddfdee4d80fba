/*
 * Reads WebP stills and animations into 8-bit BGRA matrices and writes such matrices as lossy
 * WebP. Each reading call loads the whole file again, so nothing is kept between calls. The frame
 * functions check the header, then run libwebp's animation decoder from the first frame on;
 * GetPicture tries the still decoder first. A file that cannot be read gives an empty result, or
 * leaves the outputs of GetDimensions as they were.
 */
#include "libPicture/WebpPicture.h"
#include "libPicture/LibPictureInternal.h"

#include "libUtility/utility.h"

#include <opencv2/imgproc.hpp>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

// Owns the file's bytes. An animation decoder keeps pointing into them, so this must outlive it;
// callers declare it first so that it is destroyed last.
struct FileBytes
{
    std::unique_ptr<uint8_t[]> data;
    int64_t size = 0;
};

FileBytes Read(const wxString& path)
{
    FileBytes f;
    f.data = ReadFileToBuffer(path, f.size);
    // With no buffer the size is forced to 0, so later code need only test the size.
    if (!f.data)
        f.size = 0;
    return f;
}

// Looks at the header only: a file cut off in its pixel data passes here and fails later in
// decoding.
bool Accepted(const FileBytes& f, const wxString& path)
{
    if (f.size <= 0 || !WebPGetInfo(f.data.get(), size_t(f.size), nullptr, nullptr))
    {
        fprintf(stderr, "WebP: %s is not a WebP file\n", ConvertToUTF8(path).c_str());
        return false;
    }
    return true;
}

struct AnimDeleter
{
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// info is filled only when the returned decoder is not null, so test the decoder before reading
// it.
std::unique_ptr<WebPAnimDecoder, AnimDeleter> MakeDecoder(const FileBytes& f, WebPAnimInfo& info)
{
    WebPData data{f.data.get(), size_t(f.size)};
    // Null options mean the default RGBA output, which is why frames are converted to BGRA
    // afterwards.
    std::unique_ptr<WebPAnimDecoder, AnimDeleter> dec(WebPAnimDecoderNew(&data, nullptr));
    if (!dec)
        return dec;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info))
    {
        fprintf(stderr, "Error getting global info about the animation\n");
        dec.reset();
    }
    return dec;
}

}  // namespace

std::vector<cv::Mat> CWebpPicture::GetAllFrames(const wxString& path, int& delay)
{
    std::vector<cv::Mat> frames;
    FileBytes f = Read(path);
    if (!Accepted(f, path))
        return frames;
    WebPAnimInfo info;
    auto dec = MakeDecoder(f, info);
    if (!dec)
    {
        fprintf(stderr, "WebP: %s cannot be decoded\n", ConvertToUTF8(path).c_str());
        return frames;
    }
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(dec.get()))
    {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        // A damaged frame ends the loop, but the frames before it are still returned.
        if (!WebPAnimDecoderGetNext(dec.get(), &pixels, &timestamp))
        {
            fprintf(stderr, "WebP: frame %zu of %s cannot be decoded\n", frames.size(), ConvertToUTF8(path).c_str());
            break;
        }
        // Timestamps mark the end of a frame, so the difference is its display time. Each pass
        // overwrites delay, leaving the last frame's: ends at 100, 200 and 350 ms give 150. With
        // no frame decoded it is untouched.
        delay = timestamp - previous;
        previous = timestamp;
        // This matrix only borrows the decoder's canvas, which the next frame overwrites. The
        // conversion into a new matrix makes the copy that is kept.
        cv::Mat rgba(int(info.canvas_height), int(info.canvas_width), CV_8UC4, pixels);
        cv::Mat frame;
        cv::cvtColor(rgba, frame, cv::COLOR_RGBA2BGRA);
        frames.push_back(frame);
    }
    return frames;
}

cv::Mat CWebpPicture::GetFrame(const wxString& path, int index)
{
    if (index < 0)
        return cv::Mat();
    FileBytes f = Read(path);
    if (!Accepted(f, path))
        return cv::Mat();
    WebPAnimInfo info;
    auto dec = MakeDecoder(f, info);
    // The decoder is tested first because info is unset without one.
    if (!dec || index >= int(info.frame_count))
        return cv::Mat();
    // Each frame is composed over the ones before it: decoded in order.
    for (int i = 0; WebPAnimDecoderHasMoreFrames(dec.get()); ++i)
    {
        uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec.get(), &pixels, &timestamp))
        {
            fprintf(stderr, "WebP: frame %d of %s cannot be decoded\n", i, ConvertToUTF8(path).c_str());
            return cv::Mat();
        }
        if (i == index)
        {
            cv::Mat frame;
            cv::cvtColor(cv::Mat(int(info.canvas_height), int(info.canvas_width), CV_8UC4, pixels), frame,
                         cv::COLOR_RGBA2BGRA);
            return frame;
        }
    }
    return cv::Mat();
}

// A still picture counts as one frame; 0 means the file could not be read.
int CWebpPicture::GetFrameCount(const wxString& path)
{
    FileBytes f = Read(path);
    if (!Accepted(f, path))
        return 0;
    WebPAnimInfo info;
    auto dec = MakeDecoder(f, info);
    return dec ? int(info.frame_count) : 0;
}

// On failure width and height keep the caller's values, so set them beforehand.
void CWebpPicture::GetDimensions(const wxString& path, int& width, int& height)
{
    FileBytes f = Read(path);
    if (f.size <= 0)
        return;
    int w = 0, h = 0;
    if (WebPGetInfo(f.data.get(), size_t(f.size), &w, &h))
    {
        width = w;
        height = h;
    }
    else
    {
        fprintf(stderr, "WebP: %s is not a WebP file\n", ConvertToUTF8(path).c_str());
    }
}

cv::Mat CWebpPicture::GetPicture(const wxString& path)
{
    FileBytes f = Read(path);
    if (f.size <= 0)
        return cv::Mat();
    int w = 0, h = 0;
    // The decoder's picture, the copy made of it and the picture's own.
    WebPBitstreamFeatures features;
    // Sizes come from the header, so a huge picture is turned down before memory for its pixels is
    // taken. The 12 is three pictures of 4 bytes a pixel.
    if (WebPGetFeatures(f.data.get(), size_t(f.size), &features) == VP8_STATUS_OK &&
        !Lumivex::Picture::PictureFitsBudget(features.width, features.height, 12))
    {
        fprintf(stderr, "WebP: %s is too large a picture\n", ConvertToUTF8(path).c_str());
        return cv::Mat();
    }
    uint8_t* pixels = WebPDecodeBGRA(f.data.get(), size_t(f.size), &w, &h);
    if (!pixels)
    {
        // The still decoder refuses animations: their first frame, whole.
        WebPAnimInfo info;
        // Here pixels belongs to the decoder and goes with it, so it must not be passed to
        // WebPFree.
        auto dec = MakeDecoder(f, info);
        int timestamp = 0;
        if (dec && WebPAnimDecoderGetNext(dec.get(), &pixels, &timestamp))
        {
            cv::Mat frame;
            cv::cvtColor(cv::Mat(int(info.canvas_height), int(info.canvas_width), CV_8UC4, pixels), frame,
                         cv::COLOR_RGBA2BGRA);
            return frame;
        }
        fprintf(stderr, "WebP: %s cannot be decoded\n", ConvertToUTF8(path).c_str());
        return cv::Mat();
    }
    // The matrix does not own libwebp's buffer, so it is cloned before that buffer is freed.
    cv::Mat picture = cv::Mat(h, w, CV_8UC4, pixels).clone();
    WebPFree(pixels);
    return picture;
}

bool CWebpPicture::IsWebp(const uint8_t* data, size_t size)
{
    return data && size > 0 && WebPGetInfo(data, size, nullptr, nullptr) != 0;
}

void CWebpPicture::SavePicture(const wxString& path, const cv::Mat& picture, const int& quality)
{
    // Anything but 8-bit four-channel is skipped without a message, and no file is written.
    if (picture.empty() || picture.type() != CV_8UC4)
        return;
    // A cut-out of a larger matrix has gaps between its rows. Cloning packs them, making the
    // stride of cols * 4 below true.
    cv::Mat packed = picture.isContinuous() ? picture : picture.clone();
    uint8_t* output = nullptr;
    float factor = float(std::clamp(quality, 0, 100));
    size_t size = WebPEncodeBGRA(packed.data, packed.cols, packed.rows, packed.cols * 4, factor, &output);
    // Lossy even at quality 100. WebP allows at most 16383 pixels a side, so a larger picture ends
    // in the message below.
    if (size == 0 || !output)
    {
        fprintf(stderr, "WebP: cannot encode %s\n", ConvertToUTF8(path).c_str());
    }
    else if (!WriteBufferToFile(path, output, int64_t(size)))
    {
        fprintf(stderr, "WebP: cannot write %s\n", ConvertToUTF8(path).c_str());
    }
    // Reached after success and failure alike; freeing a null output does nothing.
    WebPFree(output);
}
