#pragma once
// The per-input-stream state of a CVideoTranscoder run (private to the
// transcoder's sources).
#include "converter/VideoTranscoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct CVideoTranscoder::StreamContext
{
    enum class Mode
    {
        Skip,    // left out of the output
        Copy,    // packets remuxed unchanged
        Encode   // decoded, converted and encoded
    };

    StreamContext() = default;
    StreamContext(const StreamContext&) = delete;
    StreamContext& operator=(const StreamContext&) = delete;
    ~StreamContext();

    bool IsVideo() const { return input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }
    bool IsAudio() const { return input->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; }

    AVStream* input = nullptr;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* decoded = nullptr;
    Mode mode = Mode::Skip;
    int output = -1;
    // A copied video stream is decoded too, for the progress picture.
    bool decodeForProgress = false;
    bool mainVideo = false;
    // The kept span: a copied picture starts at a key frame; a stream is
    // finished once its packets reach the span's end.
    bool started = false;
    bool finished = false;
    int64_t originTs = 0;                                  // the origin, stream time base

    // Video: decoded frames that differ from what the encoder takes in size
    // or format are converted into encoderFrame.
    SwsContext* converter = nullptr;
    AVFrame* encoderFrame = nullptr;
    int contentWidth = 0;                                  // the picture inside encoderFrame
    int contentHeight = 0;
    enum AVPixelFormat encoderFormat = AV_PIX_FMT_NONE;   // software format
    int64_t lastPts = AV_NOPTS_VALUE;                      // encoder time base
    int64_t frameDuration = 0;                             // encoder time base
    cv::Mat processed;                                     // last effect result

    // Audio: resampled into the encoder's format, rate and layout, then cut
    // into the encoder's frame size.
    SwrContext* resampler = nullptr;
    int resamplerFormat = -1;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    AVAudioFifo* fifo = nullptr;
    uint8_t** resampled = nullptr;
    int resampledCapacity = 0;
    int64_t nextAudioPts = AV_NOPTS_VALUE;                 // encoder time base
};
