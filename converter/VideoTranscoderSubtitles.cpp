// Subtitles the output's container holds only in another text format: each
// packet is read into its events and written again in that format, inside
// the kept span.
#include <algorithm>
#include <vector>

#include "converter/ConversionFiles.h"
#include "converter/VideoTranscoder.h"
#include "converter/VideoTranscoderStream.h"

namespace
{
// An event of the longest subtitle files fits many times.
constexpr int kMostEventBytes = 1 << 20;
// The unit of an AVSubtitle's display times, and the time base given to the encoder.
constexpr AVRational kMilliseconds{1, 1000};

// Frees what a decoded subtitle holds when the scope ends.
struct HeldSubtitle
{
    // Zeroed, so that freeing it is harmless when the decoder returned before filling anything in.
    AVSubtitle subtitle{};
    ~HeldSubtitle() { avsubtitle_free(&subtitle); }
};
}

// Opens the pair that TranscodeSubtitle works with: a decoder for the input's format and the named
// text encoder. Returns 0 or a negative AVERROR; on an error the contexts allocated so far stay in
// the stream.
int CVideoTranscoder::OpenSubtitleEncoder(StreamContext& stream, int codecId)
{
    const AVCodec* reading = avcodec_find_decoder(stream.input->codecpar->codec_id);
    const AVCodec* writing = avcodec_find_encoder_by_name(Lumivex::Converter::SubtitleEncoderName(codecId).utf8_str());
    if (reading == nullptr || writing == nullptr)
        return AVERROR_DECODER_NOT_FOUND;
    stream.decoder = avcodec_alloc_context3(reading);
    if (stream.decoder == nullptr)
        return AVERROR(ENOMEM);
    int result = avcodec_parameters_to_context(stream.decoder, stream.input->codecpar);
    if (result < 0)
        return result;
    // With this the decoder can give subtitle.pts in AV_TIME_BASE units; without it the time stays
    // unset and TranscodeSubtitle has to fall back on the packet's.
    stream.decoder->pkt_timebase = stream.input->time_base;
    result = avcodec_open2(stream.decoder, reading, nullptr);
    if (result < 0)
        return result;

    stream.encoder = avcodec_alloc_context3(writing);
    if (stream.encoder == nullptr)
        return AVERROR(ENOMEM);
    stream.encoder->time_base = kMilliseconds;
    // The styles of the events, in the form the text encoders read them.
    if (stream.decoder->subtitle_header != nullptr && stream.decoder->subtitle_header_size > 0)
    {
        const int size = stream.decoder->subtitle_header_size;
        // One zeroed byte more than the size tells, so that the header also ends as a C string. It
        // comes from FFmpeg's allocator because the codec context frees it, and it has to be set
        // before the encoder is opened, which reads it.
        stream.encoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(size) + 1));
        if (stream.encoder->subtitle_header == nullptr)
            return AVERROR(ENOMEM);
        memcpy(stream.encoder->subtitle_header, stream.decoder->subtitle_header, static_cast<size_t>(size));
        stream.encoder->subtitle_header_size = size;
    }
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        stream.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(stream.encoder, writing, nullptr);
    if (result < 0)
        return result;
    av_log(nullptr, AV_LOG_INFO, "Stream #%d (%s) is stored as %s\n", stream.input->index,
           avcodec_get_name(stream.input->codecpar->codec_id), writing->name);
    return 0;
}

// Writes at most one packet for the member packet. An event that is empty, untimed, outside the
// span or refused by the encoder returns 0, so the run goes on; only lack of memory and a failed
// write are errors.
int CVideoTranscoder::TranscodeSubtitle(StreamContext& stream)
{
    HeldSubtitle held;
    AVSubtitle& subtitle = held.subtitle;
    int got = 0;
    // A damaged event costs only itself.
    if (avcodec_decode_subtitle2(stream.decoder, &subtitle, &got, packet) < 0 || got == 0 || subtitle.num_rects == 0)
        return 0;
    int64_t start = subtitle.pts;
    if (start == AV_NOPTS_VALUE)
    {
        const int64_t shown = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (shown == AV_NOPTS_VALUE)
            return 0;
        start = ToAbsolute(shown, stream.input);
    }
    // Widened before the subtraction, since the unsigned 32-bit times would wrap if the end came
    // first. For a pts of 10 s with display times 500 and 2500, the length is 2 s and the event
    // runs from 10.5 s to 12.5 s.
    int64_t length = av_rescale_q(static_cast<int64_t>(subtitle.end_display_time) - subtitle.start_display_time,
                                  kMilliseconds, AV_TIME_BASE_Q);
    start += av_rescale_q(subtitle.start_display_time, kMilliseconds, AV_TIME_BASE_Q);
    if (length <= 0 && packet->duration > 0)
        length = ToAbsolute(packet->duration, stream.input);
    int64_t end = start + std::max<int64_t>(length, 0);
    // Inside the span: an event that runs into it is shown from its start.
    if (dropBefore != AV_NOPTS_VALUE)
    {
        // An event that ends exactly at the limit is out. With the limit at 12 s, one from 10.5 s
        // to 12.5 s is kept as 12 s to 12.5 s.
        if (end <= dropBefore)
            return 0;
        start = std::max(start, dropBefore);
    }
    if (spanEnd != AV_NOPTS_VALUE)
    {
        if (start >= spanEnd)
            return 0;
        end = std::min(end, spanEnd);
    }
    subtitle.pts = start;
    // The display offset is already part of start, and avcodec_encode_subtitle refuses an event
    // whose start_display_time is not 0.
    subtitle.start_display_time = 0;
    subtitle.end_display_time = static_cast<uint32_t>(av_rescale_q(end - start, AV_TIME_BASE_Q, kMilliseconds));

    std::vector<uint8_t> buffer(kMostEventBytes);
    const int size = avcodec_encode_subtitle(stream.encoder, buffer.data(), static_cast<int>(buffer.size()), &subtitle);
    if (size <= 0)
    {
        av_log(nullptr, AV_LOG_WARNING, "A subtitle event of stream #%d could not be written again\n",
               stream.input->index);
        return 0;
    }
    AVPacket* event = av_packet_alloc();
    if (event == nullptr || av_new_packet(event, size) < 0)
    {
        // Covers both failures: av_packet_free accepts a null packet as well as one without data.
        av_packet_free(&event);
        return AVERROR(ENOMEM);
    }
    memcpy(event->data, buffer.data(), static_cast<size_t>(size));
    const AVStream* out = output->streams[stream.output];
    // Times in the output count from origin, while the span was checked in absolute time.
    event->pts = av_rescale_q(start - origin, AV_TIME_BASE_Q, out->time_base);
    event->dts = event->pts;
    event->duration = av_rescale_q(end - start, AV_TIME_BASE_Q, out->time_base);
    event->stream_index = stream.output;
    int result;
    {
        // The muxer is shared with the threads that write other streams. The lock ends with this
        // block, before WriteFailure is called.
        std::lock_guard<std::mutex> hold(muxLock);
        result = av_interleaved_write_frame(output, event);
    }
    av_packet_free(&event);
    if (result < 0)
        WriteFailure(result);
    return result;
}
