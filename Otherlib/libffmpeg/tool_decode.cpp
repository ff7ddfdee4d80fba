// The input side of a transcoding step: reading a packet, putting its
// timestamps right, decoding it and handing the frames to the filter graphs;
// subtitles drawn as video frames.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/time.h>
}

#include <cmath>
#include <cstring>

namespace fftool
{

namespace
{

// PASS_MINMAX lets INT64_MIN and INT64_MAX through unscaled. AV_NOPTS_VALUE is INT64_MIN, so a
// missing timestamp is still recognisable after the conversion.
constexpr AVRounding near_inf = (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);

bool is_av(const tool_input_stream* ist)
{
    AVMediaType t = ist->dec_ctx->codec_type;
    return t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_AUDIO;
}

void report_new_stream(tool_input_file* f, int file_index, const AVPacket* pkt)
{
    // new_streams_reported is one past the highest index reported, so each new stream is announced
    // once. If stream 5 shows up before stream 4, the mark goes to 6 and stream 4 is not
    // announced.
    if (pkt->stream_index < f->new_streams_reported)
        return;
    AVStream* st = f->ctx->streams[pkt->stream_index];
    tlog(AV_LOG_WARNING, "New %s stream %d:%d at pos:%lld and DTS:%ss\n",
         av_get_media_type_string(st->codecpar->codec_type), file_index, pkt->stream_index, (long long)pkt->pos,
         ts_time_text(pkt->dts, st->time_base).c_str());
    f->new_streams_reported = pkt->stream_index + 1;
}

// Moves a packet back by us microseconds. The dts is changed without a test, so callers must make
// sure it is set; both calls in fix_timestamps do.
void shift_packet(AVPacket* pkt, int64_t us, AVRational tb)
{
    int64_t by = av_rescale_q(us, AV_TIME_BASE_Q, tb);
    pkt->dts -= by;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= by;
}

// A transport stream whose first timestamps belong to streams the run does
// not use starts where the used streams start; timestamps before the file's
// start that are really after a wrap are moved down by the wrap period.
void correct_start_and_wrap(tool_input_file* f, tool_input_stream* ist, AVPacket* pkt)
{
    AVFormatContext* ic = f->ctx.get();
    AVStream* st = ist->st;
    if (ist->wrap_checked || ic->start_time == AV_NOPTS_VALUE || st->pts_wrap_bits >= 64)
        return;
    // Done only before the stream's clock has started and while the offset is still the plain
    // negated start time, so an offset already adjusted for a jump is not overwritten.
    if (ist->next_dts == AV_NOPTS_VALUE && f->ts_offset == -ic->start_time && (ic->iformat->flags & AVFMT_TS_DISCONT))
    {
        int64_t earliest = INT64_MAX;
        for (unsigned i = 0; i < ic->nb_streams; i++)
        {
            const AVStream* s = ic->streams[i];
            if (s->discard != AVDISCARD_ALL && s->start_time != AV_NOPTS_VALUE)
                earliest = std::min(earliest, av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q));
        }
        if (earliest != INT64_MAX && earliest > ic->start_time)
        {
            tlog_for(ic, AV_LOG_VERBOSE, "Correcting start time by %lld\n", (long long)(earliest - ic->start_time));
            f->ts_offset = -earliest;
        }
    }
    ist->wrap_checked = true;
    // The limit of 62 bits keeps the shifted period positive in a signed 64-bit number, and the
    // next test keeps start plus period from overflowing.
    if (st->pts_wrap_bits > 62)
        return;
    int64_t period = (int64_t)1 << st->pts_wrap_bits;
    int64_t start = av_rescale_q(ic->start_time, AV_TIME_BASE_Q, st->time_base);
    if (start > INT64_MAX - period)
        return;
    for (int64_t* ts : {&pkt->dts, &pkt->pts})
    {
        // More than half a period past the start is read as a value from before the wrap. With 33
        // bits and a start of 0, the period is 8589934592, and a dts of 8589934000 becomes -592.
        if (*ts != AV_NOPTS_VALUE && *ts > start + period / 2)
        {
            *ts -= period;
            // A corrected packet means the stream has not passed its wrap yet, so the next packet
            // is examined too. The first one that needs no correction ends the checking.
            ist->wrap_checked = false;
        }
    }
}

void add_stream_side_data(tool_input_stream* ist, AVPacket* pkt)
{
    for (int i = 0; i < ist->st->nb_side_data; i++)
    {
        const AVPacketSideData* sd = &ist->st->side_data[i];
        // Side data the packet already carries takes precedence over the stream's, and the display
        // matrix is left out.
        if (sd->type == AV_PKT_DATA_DISPLAYMATRIX || av_packet_get_side_data(pkt, sd->type, nullptr))
            continue;
        uint8_t* dst = av_packet_new_side_data(pkt, sd->type, sd->size);
        if (!dst)
            end_run(1);
        memcpy(dst, sd->data, sd->size);
    }
}

// Turns the demuxer's timestamps into one continuous line: wrap correction, file offset and scale,
// a jump against the file's other streams, the shift for earlier loop passes, and last a jump
// against the stream's own predicted time. The order matters, because the predicted times were
// built from packets that had been through the earlier steps.
void fix_timestamps(tool_input_file* f, tool_input_stream* ist, AVPacket* pkt)
{
    AVFormatContext* ic = f->ctx.get();
    AVStream* st = ist->st;
    AVRational tb = st->time_base;
    correct_start_and_wrap(f, ist, pkt);
    // process_input has already counted this packet, so 1 means the stream's first.
    if (ist->packets_read == 1)
        add_stream_side_data(ist, pkt);

    int64_t offset = av_rescale_q(f->ts_offset, AV_TIME_BASE_Q, tb);
    for (int64_t* ts : {&pkt->dts, &pkt->pts})
    {
        if (*ts == AV_NOPTS_VALUE)
            continue;
        *ts += offset;
        *ts = (int64_t)(*ts * ist->ts_scale);
    }

    bool discontinuous = ic->iformat->flags & AVFMT_TS_DISCONT;
    double jump_limit = settings.dts_delta_threshold * (double)AV_TIME_BASE;
    int64_t dts_us = av_rescale_q_rnd(pkt->dts, tb, AV_TIME_BASE_Q, near_inf);
    // A stream without a predicted time of its own is compared with the last dts seen in the file.
    // If that was 10 s, the new dts is 3610 s and the limit is 10 s, the jump is 3600 s.
    if (is_av(ist) && dts_us != AV_NOPTS_VALUE && ist->next_dts == AV_NOPTS_VALUE && !settings.copy_ts &&
        discontinuous && f->last_ts != AV_NOPTS_VALUE)
    {
        int64_t jump = dts_us - f->last_ts;
        if (fabs((double)jump) > jump_limit)
        {
            // The new offset takes care of later packets from every stream of this file. The
            // present packet already had the old offset added, so it is shifted separately.
            f->ts_offset -= jump;
            tlog(AV_LOG_DEBUG, "Inter stream timestamp discontinuity %lld, new offset= %lld\n", (long long)jump,
                 (long long)f->ts_offset);
            shift_packet(pkt, jump, tb);
        }
    }

    // f->duration is the length of the earlier passes of a looped input. It is added before the
    // extremes of pts are recorded, so they span all passes so far, which rewind_input depends on.
    int64_t looped = av_rescale_q(f->duration, f->time_base, tb);
    if (pkt->pts != AV_NOPTS_VALUE)
    {
        pkt->pts += looped;
        ist->max_pts = std::max(pkt->pts, ist->max_pts);
        ist->min_pts = std::min(pkt->pts, ist->min_pts);
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += looped;

    dts_us = av_rescale_q_rnd(pkt->dts, tb, AV_TIME_BASE_Q, near_inf);
    bool keep_jumps = settings.copy_ts;
    if (settings.copy_ts && dts_us != AV_NOPTS_VALUE && ist->next_dts != AV_NOPTS_VALUE && discontinuous &&
        st->pts_wrap_bits < 60)
    {
        // When timestamps are to be kept, a jump is still corrected if it looks like a wrap:
        // adding one period must bring the dts at least ten times closer to the expected time. At
        // 33 bits and a 1/90000 time base the period is about 95443.7 s, so a dts of 0.5 s where
        // 95444 s was expected lands 0.2 s away and is treated as wrapped.
        int64_t wrapped = av_rescale_q_rnd(pkt->dts + ((int64_t)1 << st->pts_wrap_bits), tb, AV_TIME_BASE_Q, near_inf);
        if (llabs(wrapped - ist->next_dts) < llabs(dts_us - ist->next_dts) / 10)
            keep_jumps = false;
    }
    if (is_av(ist) && dts_us != AV_NOPTS_VALUE && ist->next_dts != AV_NOPTS_VALUE && !keep_jumps)
    {
        int64_t delta = dts_us - ist->next_dts;
        if (discontinuous)
        {
            // A step back is held to a tighter limit than a step forward: being over a tenth of a
            // second behind the stream's current time is enough.
            bool behind = dts_us + AV_TIME_BASE / 10 < std::max(ist->pts, ist->dts);
            if (fabs((double)delta) > jump_limit || behind)
            {
                // If 5 s was expected and 100 s arrives, delta is 95 s. Lowering the offset by
                // that much makes this and the following packets carry on from 5 s.
                f->ts_offset -= delta;
                tlog(AV_LOG_DEBUG,
                     "timestamp discontinuity for stream #%d:%d (id=%d, type=%s): %lld, new offset= %lld\n",
                     ist->file_index, st->index, st->id, av_get_media_type_string(ist->dec_ctx->codec_type),
                     (long long)delta, (long long)f->ts_offset);
                shift_packet(pkt, delta, tb);
            }
        }
        else
        {
            // a timestamp far from where the stream should be is dropped
            double error_limit = settings.dts_error_threshold * (double)AV_TIME_BASE;
            long long expected = ist->next_dts;
            int index = pkt->stream_index;
            if (fabs((double)delta) > error_limit)
            {
                long long bad = pkt->dts;
                pkt->dts = AV_NOPTS_VALUE;
                tlog(AV_LOG_WARNING, "DTS %lld, next:%lld st:%d invalid dropping\n", bad, expected, index);
            }
            // pts is judged separately from dts, so a packet can lose one of the two and keep the
            // other.
            int64_t pts_us = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q);
            if (pts_us != AV_NOPTS_VALUE && fabs((double)(pts_us - expected)) > error_limit)
            {
                long long bad = pkt->pts;
                pkt->pts = AV_NOPTS_VALUE;
                tlog(AV_LOG_WARNING, "PTS %lld, next:%lld invalid dropping st:%d\n", bad, expected, index);
            }
        }
    }
    // Kept per file, not per stream, as the reference for a stream whose first packet is still to
    // come.
    if (pkt->dts != AV_NOPTS_VALUE)
        f->last_ts = av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
}

void debug_demuxer_line(const char* who, tool_input_file* f, tool_input_stream* ist, const AVPacket* pkt)
{
    // The predicted times and the offset are in microseconds, the packet's own times in the
    // stream's time base, hence the two different bases below. process_input prints the line
    // before and after fix_timestamps.
    AVRational tb = ist->st->time_base;
    tlog(AV_LOG_INFO,
         "%s -> ist_index:%d type:%s next_dts:%s next_dts_time:%s next_pts:%s next_pts_time:%s pkt_pts:%s "
         "pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s off:%s off_time:%s\n",
         who, f->first_stream + pkt->stream_index, av_get_media_type_string(ist->dec_ctx->codec_type),
         ts_text(ist->next_dts).c_str(), ts_time_text(ist->next_dts, AV_TIME_BASE_Q).c_str(),
         ts_text(ist->next_pts).c_str(), ts_time_text(ist->next_pts, AV_TIME_BASE_Q).c_str(), ts_text(pkt->pts).c_str(),
         ts_time_text(pkt->pts, tb).c_str(), ts_text(pkt->dts).c_str(), ts_time_text(pkt->dts, tb).c_str(),
         ts_text(f->ts_offset).c_str(), ts_time_text(f->ts_offset, AV_TIME_BASE_Q).c_str());
}

// Back to the start of a looped input; the timestamps of the next pass
// follow on from the longest stream of this one.
int rewind_input(tool_input_file* f)
{
    AVFormatContext* ic = f->ctx.get();
    // The target and the upper limit are both the start time, so the seek may land before the
    // start but not after it.
    int ret = avformat_seek_file(ic, -1, INT64_MIN, ic->start_time, ic->start_time, 0);
    if (ret < 0)
        return ret;
    for (int i = 0; i < f->nb_streams; i++)
    {
        tool_input_stream* ist = run.input_streams[f->first_stream + i].get();
        AVCodecContext* dec = ist->dec_ctx.get();
        AVRational tb = ist->st->time_base;
        // Stands for the length of the last frame, which the distance between first and last pts
        // leaves out. Audio uses the sample count of its last frame, video one period of its frame
        // rate; failing both, it is one tick.
        int64_t length = 1;
        if (dec->codec_type == AVMEDIA_TYPE_AUDIO && ist->samples_seen)
            length = av_rescale_q(ist->samples_seen, AVRational{1, dec->sample_rate}, tb);
        else if (ist->frame_rate.num)
            length = av_rescale_q(1, av_inv_q(ist->frame_rate), tb);
        else if (ist->st->avg_frame_rate.num)
            length = av_rescale_q(1, av_inv_q(ist->st->avg_frame_rate), tb);
        if (!f->duration)
            f->time_base = tb;
        // At 25 fps with a 1/1000 time base, pts from 0 to 960 give 40 + 960 = 1000. The second
        // pass then runs from 1000 to 1960 and gives 2000, so the length grows with each pass. The
        // unsigned difference cannot overflow, and the bound keeps the sum in range.
        if (ist->max_pts > ist->min_pts &&
            (uint64_t)ist->max_pts - (uint64_t)ist->min_pts < (uint64_t)(INT64_MAX - length))
            length += ist->max_pts - ist->min_pts;
        if (!f->duration || av_compare_ts(f->duration, f->time_base, length, tb) < 0)
        {
            f->duration = length;
            f->time_base = tb;
        }
    }
    // A positive count runs down to 0, where process_input stops looping. A negative count is left
    // alone and so repeats without end.
    if (f->loop > 0)
        f->loop--;
    return ret;
}

// A packet has arrived, so inputs and outputs that were passed over as blocked become candidates
// again.
void clear_would_block()
{
    for (auto& f : run.input_files)
        f->would_block = false;
    for (auto& ost : run.output_streams)
        ost->unavailable = false;
}

// ---- decoding -------------------------------------------------------------------

void count_result(tool_input_stream* ist, bool got_frame, int ret)
{
    if (ret < 0)
        run.decode_errors++;
    else if (got_frame)
        run.decoded_frames++;
    if (ret < 0 && settings.exit_on_error)
        end_run(1);
    // Subtitles are counted with a null ist, because they have no decoded frame whose flags could
    // be inspected.
    if (!got_frame || !ist)
        return;
    const AVFrame* frame = ist->decoded.get();
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
    {
        tlog(settings.exit_on_error ? AV_LOG_FATAL : AV_LOG_WARNING, "%s: corrupt decoded frame in stream %d\n",
             file_of(ist)->ctx->url, ist->st->index);
        if (settings.exit_on_error)
            end_run(1);
    }
}

void decoding_error(tool_input_stream* ist, int err)
{
    count_result(ist, false, err);
    tlog(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
         error_text(err).c_str());
}

void pass_frame_on(tool_input_stream* ist, AVFrame* frame)
{
    ist->got_output = true;
    if (send_frame_to_filters(ist, frame) < 0)
    {
        tlog(AV_LOG_FATAL, "Error while processing the decoded data for stream #%d:%d\n", ist->file_index,
             ist->st->index);
        end_run(1);
    }
}

// One frame per stream is allocated on first use and reused; the decode loops release its contents
// after each pass.
AVFrame* decode_frame_buffer(tool_input_stream* ist)
{
    if (!ist->decoded)
        ist->decoded.reset(av_frame_alloc());
    if (!ist->decoded)
        end_run(1);
    return ist->decoded.get();
}

// The stream's own reference to the packet being decoded (empty at the end).
void feed_decoder(tool_input_stream* ist, const AVPacket* pkt)
{
    // The decoder gets a separate reference because decode_video rewrites the dts on it, while the
    // caller's packet is const and is still needed afterwards for stream copying. With a null pkt
    // it stays empty, which decode_subtitle passes on to drain its decoder.
    AVPacket* own = ist->pkt.get();
    av_packet_unref(own);
    if (pkt && av_packet_ref(own, pkt) < 0)
        end_run(1);
}

// Sends one packet and then takes frames until the decoder wants more input. Returns true only
// when the decoder is fully drained, which process_input_packet uses as the sign to close the
// filters. Null starts the draining.
bool decode_audio(tool_input_stream* ist, const AVPacket* pkt)
{
    AVCodecContext* dec = ist->dec_ctx.get();
    AVFrame* frame = decode_frame_buffer(ist);
    feed_decoder(ist, pkt);
    benchmark_line(nullptr);
    int ret = avcodec_send_packet(dec, pkt ? ist->pkt.get() : nullptr);
    // AVERROR_EOF means draining had started before, so the loop below still has to run to reach
    // the decoder's own end.
    if (ret < 0 && ret != AVERROR_EOF)
    {
        decoding_error(ist, ret);
        return false;
    }
    bool first = true;
    for (;;)
    {
        // process_input_packet has set the clock for the first frame already. Further frames from
        // the same packet move it on by the length of the one before.
        if (!first)
        {
            ist->pts = ist->next_pts;
            ist->dts = ist->next_dts;
        }
        ret = avcodec_receive_frame(dec, frame);
        benchmark_line(strf("decode_audio %d.%d", ist->file_index, ist->st->index).c_str());
        if (ret == AVERROR(EAGAIN))
            return false;
        if (ret == AVERROR_EOF)
            return true;
        // The rate is a divisor below, so a frame without a usable one is turned into a decoding
        // error first.
        if (ret >= 0 && dec->sample_rate <= 0)
        {
            tlog_for(dec, AV_LOG_ERROR, "Sample rate %d invalid\n", dec->sample_rate);
            av_frame_unref(frame);
            ret = AVERROR_INVALIDDATA;
        }
        if (ret < 0)
        {
            decoding_error(ist, ret);
            return false;
        }
        count_result(ist, true, 0);
        ist->samples_decoded += frame->nb_samples;
        ist->frames_decoded++;
        // 1024 samples at 48000 Hz last 21333 microseconds.
        int64_t length = (int64_t)AV_TIME_BASE * frame->nb_samples / dec->sample_rate;
        ist->next_pts += length;
        ist->next_dts += length;

        AVRational frame_tb = ist->st->time_base;
        if (frame->pts == AV_NOPTS_VALUE)
        {
            // The packet's pts belongs to its first frame only. Later frames, and those that come
            // out while draining, take the running clock, which is in microseconds and needs its
            // own time base.
            if (first && pkt && pkt->pts != AV_NOPTS_VALUE)
            {
                frame->pts = pkt->pts;
            }
            else
            {
                frame->pts = ist->dts;
                frame_tb = AV_TIME_BASE_Q;
            }
        }
        AVRational sample_tb{1, dec->sample_rate};
        // Converts to one tick per sample. filter_rescale_last carries the position from frame to
        // frame, so rounding in a coarse time base does not open small gaps between frames that
        // adjoin.
        if (frame->pts != AV_NOPTS_VALUE)
            frame->pts = av_rescale_delta(frame_tb, frame->pts, sample_tb, frame->nb_samples, &ist->filter_rescale_last,
                                          sample_tb);
        // Holds the size of the latest frame, not a running total; rewind_input takes it as the
        // length of the last frame.
        ist->samples_seen = frame->nb_samples;
        pass_frame_on(ist, frame);
        av_frame_unref(frame);
        first = false;
    }
}

// How far the clock moves for one packet: its own duration if known, else one frame at the
// decoder's rate, else 0 for unknown. At 25 fps with two ticks per frame, a parser's repeat_pict
// of 1 gives 40000 microseconds, and 0 gives 20000 for a single field.
int64_t packet_span_us(tool_input_stream* ist, const AVPacket* pkt)
{
    AVCodecContext* dec = ist->dec_ctx.get();
    if (pkt && pkt->duration)
        return av_rescale_q(pkt->duration, ist->st->time_base, AV_TIME_BASE_Q);
    if (dec->framerate.num && dec->framerate.den)
    {
        const AVCodecParserContext* parser = av_stream_get_parser(ist->st);
        int ticks = parser ? parser->repeat_pict + 1 : dec->ticks_per_frame;
        return (int64_t)AV_TIME_BASE * dec->framerate.den * ticks / dec->framerate.num / dec->ticks_per_frame;
    }
    return 0;
}

bool decode_video(tool_input_stream* ist, const AVPacket* pkt)
{
    // An empty packet would put the decoder into draining, so it is skipped; only a null pkt means
    // the end.
    if (pkt && pkt->size == 0)
        return false;
    AVCodecContext* dec = ist->dec_ctx.get();
    AVStream* st = ist->st;
    AVFrame* frame = decode_frame_buffer(ist);
    ist->pts = ist->next_pts;
    ist->dts = ist->next_dts;
    int64_t dts_in_tb =
        ist->dts != AV_NOPTS_VALUE ? av_rescale_q(ist->dts, AV_TIME_BASE_Q, st->time_base) : AV_NOPTS_VALUE;
    feed_decoder(ist, pkt);
    // The decoder sees the clock's dts in place of the packet's. At the end there is no packet to
    // carry it, so it is kept in flush_dts for the first drained frame without a timestamp.
    if (pkt)
        ist->pkt->dts = dts_in_tb;
    else
        ist->flush_dts = dts_in_tb;

    benchmark_line(nullptr);
    int ret = avcodec_send_packet(dec, pkt ? ist->pkt.get() : nullptr);
    int64_t span = packet_span_us(ist, pkt);
    // The decode clock moves on by packet, even if sending failed, so one bad packet does not
    // shift the prediction for the next. With no known span the prediction is given up, and
    // process_input_packet starts again from ist->dts.
    if (ist->dts != AV_NOPTS_VALUE && span)
        ist->next_dts += span;
    else
        ist->next_dts = AV_NOPTS_VALUE;
    if (ret < 0 && ret != AVERROR_EOF)
    {
        decoding_error(ist, ret);
        return false;
    }

    for (;;)
    {
        ret = avcodec_receive_frame(dec, frame);
        benchmark_line(strf("decode_video %d.%d", ist->file_index, st->index).c_str());
        if (ret == AVERROR(EAGAIN))
            return false;
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0)
        {
            decoding_error(ist, ret);
            return false;
        }
        // The decoder may find more reordering than the container declared. For H.264 the stream's
        // value is raised to match; for other codecs the mismatch is just reported.
        if (st->codecpar->video_delay < dec->has_b_frames)
        {
            if (dec->codec_id == AV_CODEC_ID_H264)
                st->codecpar->video_delay = dec->has_b_frames;
            else
                tlog_for(dec, AV_LOG_WARNING,
                         "video_delay is larger in decoder than demuxer %d > %d.\nIf you want to help, upload a "
                         "sample of this file to https://streams.videolan.org/upload/ and contact the ffmpeg-devel "
                         "mailing list. (ffmpeg-devel@ffmpeg.org)\n",
                         dec->has_b_frames, st->codecpar->video_delay);
        }
        count_result(ist, true, 0);
        // A negative value leaves the decoder's field order as it is.
        if (ist->top_field_first >= 0)
            frame->top_field_first = ist->top_field_first;
        ist->frames_decoded++;
        // A frame in the hardware format goes through retrieve_hw_frame first, since the filter
        // step below is to get its result.
        if (ist->hw_retrieve && frame->format == ist->hwaccel_pix_fmt && retrieve_hw_frame(ist, frame) < 0)
        {
            tlog(AV_LOG_FATAL, "Error while processing the decoded data for stream #%d:%d\n", ist->file_index,
                 st->index);
            end_run(1);
        }

        int64_t when = frame->best_effort_timestamp;
        int64_t own_duration = frame->pkt_duration;
        // With a frame rate forced on the input, frames are numbered in sequence and the decoder's
        // timestamps are ignored.
        if (ist->frame_rate.num)
            when = ist->forced_rate_next++;
        // Used for one frame and then cleared, so that two drained frames do not get the same
        // time.
        if (!pkt && when == AV_NOPTS_VALUE && ist->flush_dts != AV_NOPTS_VALUE)
        {
            when = ist->flush_dts;
            ist->flush_dts = AV_NOPTS_VALUE;
        }
        if (when != AV_NOPTS_VALUE)
        {
            frame->pts = when;
            int64_t us = av_rescale_q(when, st->time_base, AV_TIME_BASE_Q);
            if (us != AV_NOPTS_VALUE)
                ist->next_pts = ist->pts = us;
        }
        if (settings.debug_ts)
            tlog(AV_LOG_INFO,
                 "decoder -> ist_index:%d type:video frame_pts:%s frame_pts_time:%s best_effort_ts:%lld "
                 "best_effort_ts_time:%s keyframe:%d frame_type:%d time_base:%d/%d\n",
                 st->index, ts_text(frame->pts).c_str(), ts_time_text(frame->pts, st->time_base).c_str(),
                 (long long)when, ts_time_text(when, st->time_base).c_str(), frame->key_frame, frame->pict_type,
                 st->time_base.num, st->time_base.den);
        if (st->sample_aspect_ratio.num)
            frame->sample_aspect_ratio = st->sample_aspect_ratio;
        pass_frame_on(ist, frame);
        av_frame_unref(frame);
        // The frame's own duration sets the next expected pts; if it is missing, the packet's span
        // is used.
        ist->next_pts += own_duration > 0 ? av_rescale_q(own_duration, st->time_base, AV_TIME_BASE_Q) : span;
    }
}

bool output_takes(const tool_input_stream* ist, const tool_output_stream* ost)
{
    if (ost->source != ist || ost->finished)
        return false;
    // An output with a start time takes nothing until the input stream's clock has reached it.
    const tool_output_file* of = file_of(ost);
    return of->start_time == AV_NOPTS_VALUE || ist->pts >= of->start_time;
}

void use_subtitle(tool_input_stream* ist, subtitle_ptr sub)
{
    ist->got_output = true;
    // before its graph exists a canvas stream keeps its subtitles for later
    bool keep_for_graph = !ist->canvas.frame && !ist->filters.empty();
    // Drawing and encoding only read the subtitle, so ownership can move into the queue in the
    // last step. A subtitle without rectangles is still drawn, which blanks the canvas, but it is
    // not sent to the encoders.
    if (ist->canvas.frame)
        sub2video_update(ist, INT64_MIN, sub.get());
    if (sub->num_rects)
    {
        ist->frames_decoded++;
        for (auto& p : run.output_streams)
        {
            tool_output_stream* ost = p.get();
            if (!output_takes(ist, ost) || !ost->encoding_needed || ost->enc->type != AVMEDIA_TYPE_SUBTITLE)
                continue;
            // the encoder shifts the times of what it gets, so it works on a copy of them
            AVSubtitle copy = *sub;
            encode_subtitle(file_of(ost), ost, &copy);
        }
    }
    if (keep_for_graph)
        ist->canvas.queued.push_back(std::move(sub));
}

// The struct copy takes over the rectangles, and clearing the stored one keeps them from being
// freed twice. Returns an empty pointer if nothing is held.
subtitle_ptr take_held_subtitle(tool_input_stream* ist)
{
    subtitle_ptr out;
    if (ist->held_sub.present)
    {
        out.reset(new AVSubtitle(ist->held_sub.sub));
        ist->held_sub.sub = AVSubtitle{};
        ist->held_sub.present = false;
    }
    return out;
}

void sub2video_flush(tool_input_stream* ist)
{
    // An end at INT64_MAX means the canvas is already blank for good. Otherwise a last empty
    // picture is pushed where the final subtitle ends.
    if (ist->canvas.frame && ist->canvas.end_pts < INT64_MAX)
        sub2video_update(ist, INT64_MAX, nullptr);
}

// Decodes one subtitle and passes it on, or with fix_sub_duration passes on the one before it,
// since its true end is known only when the next begins. Returns true only at the end of the
// stream.
bool decode_subtitle(tool_input_stream* ist, const AVPacket* pkt)
{
    feed_decoder(ist, pkt);
    subtitle_ptr sub(new AVSubtitle{});
    int got = 0;
    int ret = avcodec_decode_subtitle2(ist->dec_ctx.get(), sub.get(), &got, ist->pkt.get());
    count_result(nullptr, got, ret);
    if (ret < 0 || !got)
    {
        if (ret < 0)
            tlog(AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
                 error_text(ret).c_str());
        if (!pkt)
        {
            // the last subtitle held back for its duration is still shown
            if (subtitle_ptr last = take_held_subtitle(ist))
                use_subtitle(ist, std::move(last));
            sub2video_flush(ist);
            return ret >= 0;
        }
        return false;
    }
    if (ist->fix_sub_duration)
    {
        subtitle_ptr previous = take_held_subtitle(ist);
        bool keep = true;
        if (previous)
        {
            // The gap is in milliseconds, like the display times. A subtitle at 10 s lasting 5000
            // ms, followed by one at 12 s, is cut to 2000. If both start at the same time the gap
            // is 0 and the earlier one is dropped.
            int end = (int)av_rescale(sub->pts - previous->pts, 1000, AV_TIME_BASE);
            if (end < (int)previous->end_display_time)
            {
                tlog_for(ist->dec_ctx.get(), AV_LOG_DEBUG, "Subtitle duration reduced from %d to %d%s\n",
                         (int)previous->end_display_time, end, end <= 0 ? ", dropping it" : "");
                previous->end_display_time = end;
            }
            keep = end > 0;
        }
        // The new subtitle takes the held place with its rectangles; sub is then emptied so that
        // they have a single owner.
        ist->held_sub.sub = *sub;
        ist->held_sub.present = true;
        *sub = AVSubtitle{};
        if (!previous || !keep)
            return false;
        sub = std::move(previous);
    }
    use_subtitle(ist, std::move(sub));
    return false;
}

// Moves the clock for a stream that is copied, where no decoder reports frame lengths. It runs
// before the outputs are served, so output_takes and stream_copy_packet see this packet's time in
// ist->pts.
void advance_copy_clock(tool_input_stream* ist, const AVPacket* pkt)
{
    AVCodecContext* dec = ist->dec_ctx.get();
    ist->dts = ist->next_dts;
    if (dec->codec_type == AVMEDIA_TYPE_AUDIO)
    {
        // A frame of 1152 samples at 44100 Hz advances the clock by 26122 microseconds.
        if (dec->sample_rate)
            ist->next_dts += (int64_t)AV_TIME_BASE * dec->frame_size / dec->sample_rate;
        else
            ist->next_dts += av_rescale_q(pkt->duration, ist->st->time_base, AV_TIME_BASE_Q);
    }
    else if (dec->codec_type == AVMEDIA_TYPE_VIDEO)
    {
        if (ist->frame_rate.num)
        {
            AVRational frame_tb = av_inv_q(ist->frame_rate);
            // Going through a whole frame number stops rounding errors from building up. At 25 fps
            // a clock of 81000 is frame 2, so the next time is 3 * 40000 = 120000.
            int64_t frames = av_rescale_q(ist->next_dts, AV_TIME_BASE_Q, frame_tb);
            ist->next_dts = av_rescale_q(frames + 1, frame_tb, AV_TIME_BASE_Q);
        }
        else
        {
            ist->next_dts += packet_span_us(ist, pkt);
        }
    }
    ist->pts = ist->dts;
    ist->next_pts = ist->next_dts;
}

// ---- subtitles on a canvas ------------------------------------------------------

int blank_canvas(tool_input_stream* ist)
{
    AVFrame* f = ist->canvas.frame.get();
    // A fresh buffer is taken for each picture, because filters may still hold references to the
    // previous one.
    av_frame_unref(f);
    // The size the filter input expects takes precedence over the canvas's own size.
    const tool_input_filter* in = ist->filters.empty() ? nullptr : ist->filters[0];
    f->width = in && in->width ? in->width : ist->canvas.width;
    f->height = in && in->height ? in->height : ist->canvas.height;
    f->format = AV_PIX_FMT_RGB32;
    int ret = av_frame_get_buffer(f, 0);
    if (ret < 0)
        return ret;
    memset(f->data[0], 0, (size_t)f->height * f->linesize[0]);
    return 0;
}

void draw_rect(AVFrame* canvas, const AVSubtitleRect* r)
{
    if (r->type != SUBTITLE_BITMAP)
        return;
    // A rectangle that reaches past the canvas is skipped as a whole, not clipped, since the copy
    // loop below has no bounds test.
    if (r->x < 0 || r->y < 0 || r->x + r->w > canvas->width || r->y + r->h > canvas->height)
    {
        tlog(AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r->x, r->y, r->w, r->h,
             canvas->width, canvas->height);
        return;
    }
    // A bitmap has one byte per pixel in data[0], an index into the 32-bit colours in data[1].
    // Pixels replace what is on the canvas, with no blending between overlapping rectangles.
    const uint32_t* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
    for (int y = 0; y < r->h; y++)
    {
        const uint8_t* src = r->data[0] + (size_t)y * r->linesize[0];
        auto* dst = reinterpret_cast<uint32_t*>(canvas->data[0] + (size_t)(r->y + y) * canvas->linesize[0]) + r->x;
        for (int x = 0; x < r->w; x++)
            dst[x] = palette[src[x]];
    }
}

void push_canvas(tool_input_stream* ist, int64_t pts)
{
    AVFrame* f = ist->canvas.frame.get();
    f->pts = pts;
    for (tool_input_filter* in : ist->filters)
    {
        if (!in->source)
            continue;
        // KEEP_REF leaves the canvas intact, so it can go to several filters and be repeated by a
        // later heartbeat.
        int ret = av_buffersrc_add_frame_flags(in->source, f, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0 && ret != AVERROR_EOF)
            tlog(AV_LOG_WARNING, "Error while add the frame to buffer source(%s).\n", error_text(ret).c_str());
    }
}

// ---- into the filter graphs -----------------------------------------------------

bool all_outputs_video(const tool_filter_graph* fg)
{
    for (auto& o : fg->outputs)
        if (o->type != AVMEDIA_TYPE_VIDEO)
            return false;
    return true;
}

// Before a graph is rebuilt for new input parameters, the frames it still
// holds are passed on (video only: audio encoders need whole frames).
void pass_on_held_frames(tool_filter_graph* fg)
{
    if (!all_outputs_video(fg))
    {
        reap_filters(false);
        return;
    }
    // A null frame marks the end of each input, which makes the old graph give out what it has
    // buffered. The loop then requests and collects frames until the graph reports its end or an
    // error.
    for (auto& in : fg->inputs)
        if (in->source && av_buffersrc_add_frame(in->source, nullptr) < 0)
            return;
    for (;;)
    {
        int ret = avfilter_graph_request_oldest(fg->graph.get());
        reap_filters(false);
        if (ret < 0)
            break;
    }
}

// Compares the frame with the parameters the input was set up for, rebuilds the graph if they
// differ, then hands the frame over. The first frame also takes the rebuild path, as no graph
// exists yet.
int send_to_input_filter(tool_input_filter* in, AVFrame* frame)
{
    tool_filter_graph* fg = in->graph;
    bool changed = in->format != frame->format;
    if (in->type == AVMEDIA_TYPE_AUDIO)
    {
        uint64_t mask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
        changed |= in->sample_rate != frame->sample_rate || in->channels != frame->ch_layout.nb_channels ||
                   in->channel_mask != mask;
    }
    else if (in->type == AVMEDIA_TYPE_VIDEO)
    {
        changed |= in->width != frame->width || in->height != frame->height;
    }
    // With reinit_filters off, an existing graph is kept through format and size changes. The
    // hardware test comes afterwards and can still force a rebuild, because a graph is tied to its
    // frames context.
    if (!in->stream->reinit_filters && fg->graph)
        changed = false;
    bool had_frames = in->hw_frames != nullptr;
    if (had_frames != (frame->hw_frames_ctx != nullptr) ||
        (had_frames && in->hw_frames->data != frame->hw_frames_ctx->data))
        changed = true;
    if (changed)
        take_frame_parameters(in, frame);

    if (changed || !fg->graph)
    {
        // The graph can be built only when it is ready as a whole, so until then frames wait here
        // as clones. The caller's frame stays its own.
        if (!filtergraph_ready(fg))
        {
            frame_ptr copy(av_frame_clone(frame));
            if (!copy)
                return AVERROR(ENOMEM);
            in->waiting.push_back(std::move(copy));
            return 0;
        }
        // The old graph must give up its frames before configure_filtergraph replaces it, or they
        // would be lost.
        if (fg->graph)
            pass_on_held_frames(fg);
        int ret = configure_filtergraph(fg);
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Error reinitializing filters!\n");
            return ret;
        }
    }
    // Without KEEP_REF the filter takes over the frame's reference and leaves the frame empty. For
    // this reason send_frame_to_filters passes a separate reference to all but the last filter.
    int ret = av_buffersrc_add_frame_flags(in->source, frame, AV_BUFFERSRC_FLAG_PUSH);
    if (ret < 0 && ret != AVERROR_EOF)
        tlog(AV_LOG_ERROR, "Error while filtering: %s\n", error_text(ret).c_str());
    return ret;
}

}  // namespace

tool_input_file* file_of(const tool_input_stream* ist)
{
    return run.input_files[ist->file_index].get();
}

tool_output_file* file_of(const tool_output_stream* ost)
{
    return run.output_files[ost->file_index].get();
}

// Hands out the next packet, or AVERROR(EAGAIN) if it is too early for one. Packets in read_ahead
// were read before, so they must go out ahead of anything new from the file.
int get_input_packet(tool_input_file* f, AVPacket* pkt)
{
    if (f->native_rate)
    {
        for (int i = 0; i < f->nb_streams; i++)
        {
            const tool_input_stream* ist = run.input_streams[f->first_stream + i].get();
            int64_t media_us = av_rescale(ist->dts, 1000000, AV_TIME_BASE);
            // Reading at native speed waits as soon as one stream is ahead of real time: a dts of
            // 3 s only 2.5 s after the start gives AVERROR(EAGAIN).
            if (media_us > av_gettime_relative() - ist->start)
                return AVERROR(EAGAIN);
        }
    }
    if (!f->read_ahead.empty())
    {
        av_packet_move_ref(pkt, f->read_ahead.front().get());
        f->read_ahead.pop_front();
        return 0;
    }
    return av_read_frame(f->ctx.get(), pkt);
}

// Reads one packet and carries it through timestamps, decoding and copying. AVERROR(EAGAIN) is
// returned both when no packet is due yet and when the file has ended; would_block and eof_reached
// tell the two apart.
int process_input(int file_index)
{
    tool_input_file* f = run.input_files[file_index].get();
    AVFormatContext* ic = f->ctx.get();
    AVPacket* pkt = f->pkt.get();
    int ret = get_input_packet(f, pkt);
    if (ret == AVERROR(EAGAIN))
    {
        f->would_block = true;
        return ret;
    }
    if (ret < 0 && f->loop)
    {
        for (int i = 0; i < f->nb_streams; i++)
        {
            tool_input_stream* ist = run.input_streams[f->first_stream + i].get();
            if (!ist->decoding_needed)
                continue;
            // The decoder is drained so that the last frames of this pass come out, but the
            // filters are not told of an end, as the next pass feeds them too. A drained decoder
            // refuses new packets until it has been flushed.
            process_input_packet(ist, nullptr, true);
            avcodec_flush_buffers(ist->dec_ctx.get());
        }
        ret = rewind_input(f);
        if (ret < 0)
            tlog(AV_LOG_WARNING, "Seek to start failed.\n");
        else
            ret = get_input_packet(f, pkt);
        if (ret == AVERROR(EAGAIN))
        {
            f->would_block = true;
            return ret;
        }
    }
    if (ret < 0)
    {
        // A read error ends the input just like a real end of file, apart from the message and the
        // exit_on_error case.
        if (ret != AVERROR_EOF)
        {
            log_file_error(ic->url, ret);
            if (settings.exit_on_error)
                end_run(1);
        }
        for (int i = 0; i < f->nb_streams; i++)
        {
            tool_input_stream* ist = run.input_streams[f->first_stream + i].get();
            if (ist->decoding_needed)
                process_input_packet(ist, nullptr, false);
            // Copied streams and subtitle encoders get no end mark through a filter graph, so
            // their outputs are finished here.
            for (auto& ost : run.output_streams)
                if (ost->source == ist && (ost->stream_copy || (ost->enc && ost->enc->type == AVMEDIA_TYPE_SUBTITLE)))
                    finish_output_stream(ost.get());
        }
        f->eof_reached = true;
        return AVERROR(EAGAIN);
    }

    clear_would_block();
    if (settings.packet_dump)
        av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, settings.hex_dump, ic->streams[pkt->stream_index]);
    // Streams that appear after the file was opened have no entry in run.input_streams. Without
    // this test the index would reach into the next file's streams or past the end.
    if (pkt->stream_index >= f->nb_streams)
    {
        report_new_stream(f, file_index, pkt);
        av_packet_unref(pkt);
        return 0;
    }
    tool_input_stream* ist = run.input_streams[f->first_stream + pkt->stream_index].get();
    ist->bytes_read += pkt->size;
    ist->packets_read++;
    if (ist->discard)
    {
        av_packet_unref(pkt);
        return 0;
    }
    if (pkt->flags & AV_PKT_FLAG_CORRUPT)
    {
        tlog(settings.exit_on_error ? AV_LOG_FATAL : AV_LOG_WARNING, "%s: corrupt input packet in stream %d\n", ic->url,
             pkt->stream_index);
        if (settings.exit_on_error)
            end_run(1);
    }
    if (settings.debug_ts)
        debug_demuxer_line("demuxer", f, ist, pkt);
    fix_timestamps(f, ist, pkt);
    if (settings.debug_ts)
        debug_demuxer_line("demuxer+ffmpeg", f, ist, pkt);
    // The heartbeat needs the corrected pts, so it follows fix_timestamps. It comes before
    // decoding so that the canvas has a picture ready when the filters want one to go with this
    // packet's frames.
    sub2video_heartbeat(ist, pkt->pts);
    process_input_packet(ist, pkt, false);
    av_packet_unref(pkt);
    return 0;
}

// Sets the stream's clock from the packet, then decodes it or advances the copy clock, and last
// serves the outputs that copy the stream. A null pkt drains the decoder, and no_eof then keeps
// the filters open. Returns false once the decoder has ended.
bool process_input_packet(tool_input_stream* ist, const AVPacket* pkt, bool no_eof)
{
    AVStream* st = ist->st;
    AVMediaType type = ist->dec_ctx->codec_type;
    if (!ist->saw_first_ts)
    {
        // decoding starts early by the frames the decoder holds back
        int64_t start = 0;
        // With two frames held back at 25 fps this gives 2 * -1000000 / 25 = -80000 microseconds.
        if (st->avg_frame_rate.num)
            start = (int64_t)(ist->dec_ctx->has_b_frames * -(double)AV_TIME_BASE / av_q2d(st->avg_frame_rate));
        bool copy_from_pts = pkt && !ist->decoding_needed && pkt->pts != AV_NOPTS_VALUE;
        if (copy_from_pts)
            start += av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q);
        ist->dts = start;
        ist->pts = copy_from_pts ? start : 0;
        ist->saw_first_ts = true;
    }
    ist->next_dts = ist->next_dts == AV_NOPTS_VALUE ? ist->dts : ist->next_dts;
    ist->next_pts = ist->next_pts == AV_NOPTS_VALUE ? ist->pts : ist->next_pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE)
    {
        // A real dts overrides the prediction. For decoded video the pts is left to the frames
        // that come out, because packets arrive in decoding order and their dts is not a display
        // time.
        ist->next_dts = ist->dts = av_rescale_q(pkt->dts, st->time_base, AV_TIME_BASE_Q);
        if (type != AVMEDIA_TYPE_VIDEO || !ist->decoding_needed)
            ist->next_pts = ist->pts = ist->dts;
    }

    bool ended = false;
    if (ist->decoding_needed)
    {
        if (type == AVMEDIA_TYPE_AUDIO)
        {
            ist->pts = ist->next_pts;
            ist->dts = ist->next_dts;
            ended = decode_audio(ist, pkt);
        }
        else if (type == AVMEDIA_TYPE_VIDEO)
        {
            ended = decode_video(ist, pkt);
        }
        else if (type == AVMEDIA_TYPE_SUBTITLE)
        {
            ended = decode_subtitle(ist, pkt);
        }
        if (!pkt && ended && !no_eof && send_eof_to_filters(ist) < 0)
        {
            tlog(AV_LOG_FATAL, "Error marking filters as finished\n");
            end_run(1);
        }
    }
    if (!ist->decoding_needed && pkt)
        advance_copy_clock(ist, pkt);
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        if (!ost->encoding_needed && output_takes(ist, ost))
            stream_copy_packet(ist, ost, pkt);
    }
    return !ended;
}

int send_frame_to_filters(tool_input_stream* ist, AVFrame* frame)
{
    for (size_t i = 0; i < ist->filters.size(); i++)
    {
        AVFrame* f = frame;
        // Sending a frame to a filter consumes its reference. All filters but the last therefore
        // get a new reference in for_filter, and the last one takes the caller's frame.
        if (i + 1 < ist->filters.size())
        {
            if (!ist->for_filter)
                ist->for_filter.reset(av_frame_alloc());
            if (!ist->for_filter)
                return AVERROR(ENOMEM);
            av_frame_unref(ist->for_filter.get());
            int ret = av_frame_ref(ist->for_filter.get(), frame);
            if (ret < 0)
                return ret;
            f = ist->for_filter.get();
        }
        int ret = send_to_input_filter(ist->filters[i], f);
        // This filter wants no more frames, which is no error for the others on the same stream.
        if (ret == AVERROR_EOF)
            ret = 0;
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Failed to inject frame into filter network: %s\n", error_text(ret).c_str());
            return ret;
        }
    }
    return 0;
}

int send_eof_to_filters(tool_input_stream* ist)
{
    for (tool_input_filter* in : ist->filters)
    {
        in->eof = true;
        // An input with a source is closed at the stream's present time. Without one, the graph
        // was never built because no frame arrived; the format is then taken from the stream's
        // parameters so that the graph can still be set up.
        if (in->source)
        {
            AVRational tb = in->source->outputs[0]->time_base;
            int64_t pts = av_rescale_q_rnd(ist->pts, AV_TIME_BASE_Q, tb, near_inf);
            int ret = av_buffersrc_close(in->source, pts, AV_BUFFERSRC_FLAG_PUSH);
            if (ret < 0)
                return ret;
            continue;
        }
        if (in->format < 0)
            take_stream_parameters(in, ist->st->codecpar);
        if (in->format < 0 && (in->type == AVMEDIA_TYPE_AUDIO || in->type == AVMEDIA_TYPE_VIDEO))
        {
            tlog(AV_LOG_ERROR, "Cannot determine format of input stream %d:%d after EOF\n", ist->file_index,
                 ist->st->index);
            return AVERROR_INVALIDDATA;
        }
    }
    return 0;
}

void sub2video_update(tool_input_stream* ist, int64_t heartbeat_pts, const AVSubtitle* sub)
{
    subtitle_canvas& c = ist->canvas;
    if (!c.frame)
        return;
    int64_t from, until;
    unsigned rects = 0;
    if (sub)
    {
        AVRational tb = ist->st->time_base;
        // Subtitle pts is in microseconds and the display times in milliseconds. A pts of 10000000
        // with a start of 500 appears at 10.5 s.
        from = av_rescale_q(sub->pts + sub->start_display_time * 1000LL, AV_TIME_BASE_Q, tb);
        until = av_rescale_q(sub->pts + sub->end_display_time * 1000LL, AV_TIME_BASE_Q, tb);
        rects = sub->num_rects;
    }
    else
    {
        // a heartbeat: shown from the beat when starting, else from where the last one ended
        from = c.initialize ? heartbeat_pts : c.end_pts;
        until = INT64_MAX;
    }
    if (blank_canvas(ist) < 0)
    {
        tlog(AV_LOG_WARNING, "Impossible to get a blank canvas.\n");
        return;
    }
    for (unsigned i = 0; i < rects; i++)
        draw_rect(c.frame.get(), sub->rects[i]);
    push_canvas(ist, from);
    // These three values steer the heartbeat: it stays quiet up to last_pts, blanks the canvas
    // once end_pts is reached, and draws a first picture while initialize is set.
    c.end_pts = until;
    c.last_pts = from;
    c.initialize = false;
}

// Subtitles are sparse, and a filter that overlays them would wait for the next one. Packets of
// the file's other streams therefore drive the canvas forward, with pts given in the time base of
// ist.
void sub2video_heartbeat(tool_input_stream* ist, int64_t pts)
{
    if (pts == AV_NOPTS_VALUE)
        return;
    tool_input_file* f = file_of(ist);
    for (int i = 0; i < f->nb_streams; i++)
    {
        tool_input_stream* other = run.input_streams[f->first_stream + i].get();
        if (!other->canvas.frame)
            continue;
        // subtitles usually come ahead of the other streams
        int64_t beat = av_rescale_q(pts, ist->st->time_base, other->st->time_base) - 1;
        if (beat <= other->canvas.last_pts)
            continue;
        if (beat >= other->canvas.end_pts || other->canvas.initialize)
            sub2video_update(other, beat + 1, nullptr);
        unsigned failed = 0;
        // A failed request means a filter asked for a picture and found none, so the current
        // canvas is sent again with the new time.
        for (tool_input_filter* in : other->filters)
            if (in->source)
                failed += av_buffersrc_get_nb_failed_requests(in->source);
        if (failed)
            push_canvas(other, beat);
    }
}

}  // namespace fftool
