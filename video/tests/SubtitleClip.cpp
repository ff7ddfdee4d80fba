/*
 * Writes test clips that carry bitmap subtitles: it copies the first stream of an existing clip
 * without re-encoding and adds a subtitle stream made from the cues. Packets of both streams are
 * collected, sorted by time in seconds and then written. The two public functions differ in the
 * codec and in whether a clearing packet follows each cue. They return the path, or an empty
 * string when a step failed.
 */
#include "video/tests/SubtitleClip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace video_test
{
namespace
{
// The streams can have different time bases, so seconds serve as the common sort key. The packet
// belongs to the list until the write loop frees it.
struct TimedPacket
{
    AVPacket* packet;
    double seconds;
};

// One encoded subtitle packet: the regions, or none to clear the screen.
AVPacket* EncodeCue(AVCodecContext* encoder, const SubtitleCue* cue, double at, double duration, AVRational timeBase,
                    int streamIndex)
{
    AVSubtitle subtitle{};
    subtitle.format = 0;
    subtitle.start_display_time = 0;
    // Display times are in milliseconds from the packet's start, while pts below is in
    // microseconds: a cue at 1.5 gives a pts of 1500000.
    subtitle.end_display_time = static_cast<uint32_t>(duration * 1000);
    subtitle.pts = static_cast<int64_t>(at * AV_TIME_BASE);
    std::vector<AVSubtitleRect*> rects;
    if (cue != nullptr)
        for (const SubtitleRegion& region : cue->regions)
        {
            auto* rect = static_cast<AVSubtitleRect*>(av_mallocz(sizeof(AVSubtitleRect)));
            rect->type = SUBTITLE_BITMAP;
            rect->x = region.x;
            rect->y = region.y;
            rect->w = region.width;
            rect->h = region.height;
            rect->nb_colors = 4;
            rect->linesize[0] = region.width;
            rect->data[0] = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(region.width) * region.height));
            // Every pixel gets index 1, so the region is a plain area in the cue's colour. Index 0
            // stays zero, which is fully transparent.
            std::memset(rect->data[0], 1, static_cast<size_t>(region.width) * region.height);
            auto* palette = static_cast<uint32_t*>(av_mallocz(4 * sizeof(uint32_t)));
            palette[1] = region.argb;
            palette[2] = 0xFFFFFFFF;
            palette[3] = 0xFF000000;
            rect->data[1] = reinterpret_cast<uint8_t*>(palette);
            rects.push_back(rect);
        }
    subtitle.num_rects = static_cast<unsigned>(rects.size());
    // The array belongs to the vector, so the rectangles are freed one by one below and not with
    // avsubtitle_free, which would free the array too.
    subtitle.rects = rects.empty() ? nullptr : rects.data();
    std::vector<uint8_t> buffer(1 << 20);
    const int size = avcodec_encode_subtitle(encoder, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
    // Freed before the size is checked, so a failed encoding leaks nothing.
    for (AVSubtitleRect* rect : rects)
    {
        av_free(rect->data[0]);
        av_free(rect->data[1]);
        av_free(rect);
    }
    if (size <= 0)
    {
        fprintf(stderr, "subtitle encoding failed: %d\n", size);
        return nullptr;
    }
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
    packet->stream_index = streamIndex;
    // The time is cut to whole milliseconds and then converted: 1.5 seconds becomes 1500, or
    // 135000 in a time base of 1/90000.
    packet->pts = packet->dts = av_rescale_q(static_cast<int64_t>(at * 1000), AVRational{1, 1000}, timeBase);
    packet->duration = av_rescale_q(static_cast<int64_t>(duration * 1000), AVRational{1, 1000}, timeBase);
    return packet;
}
}

namespace
{
std::string WriteBitmapSubtitleClip(AVCodecID codecId, const std::string& videoClip, const std::string& path,
                                    const std::vector<SubtitleCue>& cues, bool clearAtEnd)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, videoClip.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(input, nullptr) < 0)
    {
        fprintf(stderr, "cannot read %s\n", videoClip.c_str());
        // After a failed open the pointer is null, which this call accepts.
        avformat_close_input(&input);
        return std::string();
    }
    AVFormatContext* output = nullptr;
    avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str());
    AVStream* video = avformat_new_stream(output, nullptr);
    avcodec_parameters_copy(video->codecpar, input->streams[0]->codecpar);
    // The tag comes from the source container and may not suit the new one; zero lets the muxer
    // choose.
    video->codecpar->codec_tag = 0;
    video->time_base = input->streams[0]->time_base;

    const AVCodec* codec = avcodec_find_encoder(codecId);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    // The subtitle canvas has the size of the video, so region positions are in video pixels.
    encoder->width = input->streams[0]->codecpar->width;
    encoder->height = input->streams[0]->codecpar->height;
    encoder->time_base = AVRational{1, 1000};
    // From here on made gathers the result: after a failure the later steps are skipped, but the
    // cleanup at the end still runs.
    bool made = avcodec_open2(encoder, codec, nullptr) >= 0;
    AVStream* subtitles = avformat_new_stream(output, nullptr);
    made = made && avcodec_parameters_from_context(subtitles->codecpar, encoder) >= 0;
    subtitles->time_base = AVRational{1, 1000};
    made = made && avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    made = made && avformat_write_header(output, nullptr) >= 0;

    std::vector<TimedPacket> packets;
    if (made)
    {
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(input, packet) >= 0)
        {
            if (packet->stream_index == 0)
            {
                AVPacket* copy = av_packet_clone(packet);
                // Writing the header may have changed the stream's time base, so the packets are
                // converted to the one now in force.
                av_packet_rescale_ts(copy, input->streams[0]->time_base, video->time_base);
                copy->stream_index = 0;
                packets.push_back({copy, copy->dts * av_q2d(video->time_base)});
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        for (const SubtitleCue& cue : cues)
        {
            // Shown, then cleared at its end, as DVB subtitles are sent.
            AVPacket* show = EncodeCue(encoder, &cue, cue.start, cue.duration, subtitles->time_base, 1);
            AVPacket* clear = clearAtEnd
                                  ? EncodeCue(encoder, nullptr, cue.start + cue.duration, 0.0, subtitles->time_base, 1)
                                  : nullptr;
            made = made && show != nullptr && (clear != nullptr || !clearAtEnd);
            // Stored even when its partner failed, so that the write loop frees it.
            if (show != nullptr)
                packets.push_back({show, cue.start});
            if (clear != nullptr)
                packets.push_back({clear, cue.start + cue.duration});
        }
        // Stable, so packets with equal times keep their order: a cue from 1 to 3 seconds is
        // cleared before another that starts at 3 is shown.
        std::stable_sort(packets.begin(), packets.end(),
                         [](const TimedPacket& a, const TimedPacket& b) { return a.seconds < b.seconds; });
        for (TimedPacket& timed : packets)
        {
            if (made && av_interleaved_write_frame(output, timed.packet) < 0)
                made = false;
            // A successful write has taken the data and left an empty packet; after a failure this
            // frees the data as well.
            av_packet_free(&timed.packet);
        }
        // The call comes first so that the trailer is written even after a failed packet.
        made = av_write_trailer(output) >= 0 && made;
    }
    if (output != nullptr && output->pb != nullptr)
        avio_closep(&output->pb);
    avformat_free_context(output);
    avcodec_free_context(&encoder);
    avformat_close_input(&input);
    if (!made)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return made ? path : std::string();
}
}

std::string WriteDvbSubtitleClip(const std::string& videoClip, const std::string& path,
                                 const std::vector<SubtitleCue>& cues, bool clearAtEnd)
{
    return WriteBitmapSubtitleClip(AV_CODEC_ID_DVB_SUBTITLE, videoClip, path, cues, clearAtEnd);
}

// No clearing packets here: each cue carries its own end as a display time.
std::string WriteDvdSubtitleClip(const std::string& videoClip, const std::string& path,
                                 const std::vector<SubtitleCue>& cues)
{
    return WriteBitmapSubtitleClip(AV_CODEC_ID_DVD_SUBTITLE, videoClip, path, cues, false);
}
}
