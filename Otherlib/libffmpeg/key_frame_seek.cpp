#include "Otherlib/libffmpeg/key_frame_seek.h"

namespace
{
// What one look may read: a file whose key frames are rare, or not marked,
// is not taken into memory whole.
constexpr size_t most_packets = 4000;
constexpr int64_t most_bytes = int64_t(256) << 20;

// Reads until the first key frame of the picture (kept, with everything
// before it); its time, or AV_NOPTS_VALUE.
int64_t look_for_key_frame(AVFormatContext* input, int picture, std::deque<AVPacket*>& read_ahead)
{
    const AVStream* stream = input->streams[picture];
    int64_t bytes = 0;
    while (read_ahead.size() < most_packets && bytes < most_bytes)
    {
        AVPacket* next = av_packet_alloc();
        if (!next)
            return AV_NOPTS_VALUE;
        if (av_read_frame(input, next) < 0)
        {
            av_packet_free(&next);
            return AV_NOPTS_VALUE;
        }
        bytes += next->size;
        read_ahead.push_back(next);
        const int64_t shown = next->pts != AV_NOPTS_VALUE ? next->pts : next->dts;
        if (next->stream_index == picture && (next->flags & AV_PKT_FLAG_KEY) && shown != AV_NOPTS_VALUE)
            return av_rescale_q(shown, stream->time_base, AV_TIME_BASE_Q);
    }
    return AV_NOPTS_VALUE;
}
}

void free_read_ahead(std::deque<AVPacket*>& read_ahead)
{
    for (AVPacket* packet : read_ahead)
        av_packet_free(&packet);
    read_ahead.clear();
}

int64_t seek_to_key_frame(AVFormatContext* input, int picture, int64_t start, int64_t target, int64_t earliest,
                          std::deque<AVPacket*>& read_ahead)
{
    free_read_ahead(read_ahead);
    if (picture < 0 || picture >= (int)input->nb_streams)
        return avformat_seek_file(input, -1, INT64_MIN, target, target, 0) < 0 ? AV_NOPTS_VALUE : target;
    int64_t step = AV_TIME_BASE;
    int64_t key = AV_NOPTS_VALUE;
    for (;;)
    {
        const bool beginning = target <= earliest;
        if (beginning)
            target = earliest;
        // The beginning is asked for before the file's start time: a decode
        // time may come before it (an MPEG-TS picture before its sound).
        // A failed seek leaves the input where it stands: at its beginning,
        // or after the last look, whose packets stay.
        if ((!beginning || avformat_seek_file(input, -1, INT64_MIN, earliest - 10 * AV_TIME_BASE, earliest, 0) < 0) &&
            avformat_seek_file(input, -1, INT64_MIN, target, target, 0) < 0)
            return key;
        free_read_ahead(read_ahead);
        key = look_for_key_frame(input, picture, read_ahead);
        if ((key != AV_NOPTS_VALUE && key <= start) || beginning)
            return key;
        av_log(nullptr, AV_LOG_VERBOSE, "Key frame at %.3f s is past %.3f s: seeking further back\n",
               key != AV_NOPTS_VALUE ? (double)key / AV_TIME_BASE : -1.0, (double)start / AV_TIME_BASE);
        target = start - step;
        step *= 2;
    }
}
