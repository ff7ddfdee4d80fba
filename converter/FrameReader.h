#pragma once
// What the options dialog and its preview show of a video: one picture at a
// time, decoded by a decoder of few threads. A decoder with a thread per
// core holds a frame or more for each of them: some 500 MB for one 4K
// picture, more than a whole stream copy needs.
#include <deque>

#include <opencv2/core.hpp>
#include <wx/string.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace Lumivex::Converter
{
class CFrameReader
{
public:
    // Opens the file as a plain local file (never through a protocol).
    explicit CFrameReader(const wxString& path);
    ~CFrameReader();
    CFrameReader(const CFrameReader&) = delete;
    CFrameReader& operator=(const CFrameReader&) = delete;

    bool IsOpen() const { return decoder != nullptr; }
    // Seconds, 0 when the file does not say.
    double Duration() const;
    // Frames a second (0 when unknown).
    double FrameRate() const;
    // The clockwise turn that shows the picture upright, as the display
    // matrix says: 0, 90, 180 or 270.
    int Rotation() const { return rotation; }
    // The first picture at or after `seconds` from the file's start (the
    // last one when the file ends less than a second before), upright,
    // blue-green-red-alpha;
    // fitted into a box when its sides are given, as the thumbnails are.
    // Damaged frames are passed over; empty when no picture decodes.
    cv::Mat PictureAt(double seconds, int boxWidth = 0, int boxHeight = 0);
    // The same picture at its own size, or made smaller to fit within a
    // landscape box of those sides (its sides exchanged for an upright
    // picture).
    cv::Mat PictureAtMost(double seconds, int longSide, int shortSide);

private:
    enum class Fit
    {
        Thumbnail,  // into the box, as thumbnails are
        AtMost      // never larger than the box
    };
    cv::Mat Picture(double seconds, Fit fit, int width, int height);
    int NextPacket();
    cv::Mat Convert(const AVFrame* picture, Fit fit, int width, int height);

    AVFormatContext* input = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* last = nullptr;
    SwsContext* scaler = nullptr;
    std::deque<AVPacket*> readAhead;
    int stream = -1;
    int rotation = 0;
};
}
