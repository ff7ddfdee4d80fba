#pragma once
// The per-input-stream state of a CVideoTranscoder run (private to the
// transcoder's sources).
#include <memory>
#include <vector>

#include "converter/VideoTranscoder.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/hqdn3d.h"
#include "video/OpenCLEffectVideo.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct CVideoTranscoder::StreamContext
{
    enum class Mode
    {
        Skip,   // left out of the output
        Copy,   // packets remuxed unchanged
        Encode  // decoded, converted and encoded (subtitles: into another format)
    };

    StreamContext() = default;
    StreamContext(const StreamContext&) = delete;
    StreamContext& operator=(const StreamContext&) = delete;
    ~StreamContext();

    bool IsVideo() const { return input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO; }
    bool IsAudio() const { return input->codecpar->codec_type == AVMEDIA_TYPE_AUDIO; }
    bool IsSubtitle() const { return input->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE; }

    AVStream* input = nullptr;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* decoded = nullptr;
    Mode mode = Mode::Skip;
    int output = -1;
    // A copied video stream is decoded too, for the progress picture: its
    // key frames only, on one thread; the last one waits here to be shown.
    bool decodeForProgress = false;
    AVFrame* keyPicture = nullptr;
    bool mainVideo = false;
    // The kept span: a copied picture starts at a key frame; a stream is
    // finished once its packets reach the span's end.
    bool started = false;
    bool finished = false;
    // The encoder was flushed by the thread that encodes the stream.
    bool flushed = false;
    int64_t originTs = 0;  // the origin, stream time base

    // Video: decoded frames that differ from what the encoder takes in size
    // or format are converted into one of encoderFrames.
    SwsContext* converter = nullptr;
    // The encoder's frames: one that nobody else holds is written next (the
    // queue to the encoder and the encoder itself may hold the others).
    std::vector<AVFrame*> encoderFrames;
    // What the encoder of the stream writes its packets into (each stream
    // is encoded on one thread).
    AVPacket* encoded = nullptr;
    int contentWidth = 0;  // the picture inside the encoder's frames
    int contentHeight = 0;
    // Clockwise degrees the pictures are turned by just before they are
    // encoded (0, 90, 180 or 270). Until then they are frameWidth x
    // frameHeight, the encoder's size before the turn, and the content
    // above is measured the same way.
    int turn = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<AVFrame*> turnedFrames;
    enum AVPixelFormat encoderFormat = AV_PIX_FMT_NONE;  // software format
    int64_t lastPts = AV_NOPTS_VALUE;                    // encoder time base
    int64_t frameDuration = 0;                           // encoder time base
    cv::Mat processed;                                   // last effect result
    // Kept from frame to frame, so that the denoiser filters in time: the
    // effect engine of the picture path, and the denoiser of the luma path.
    std::unique_ptr<CFiltreEffetCPU> effects;
    std::unique_ptr<CHqdn3d> denoiser;
    std::unique_ptr<Lumivex::OpenCL::COpenCLEffectVideo> opencl;

    // Audio: resampled into the encoder's format, rate and layout, then cut
    // into the encoder's frame size.
    SwrContext* resampler = nullptr;
    int resamplerFormat = -1;
    int resamplerRate = 0;
    AVChannelLayout resamplerLayout{};
    AVAudioFifo* fifo = nullptr;
    uint8_t** resampled = nullptr;
    int resampledCapacity = 0;
    int64_t nextAudioPts = AV_NOPTS_VALUE;  // encoder time base
};
