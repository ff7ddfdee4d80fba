// From filtered frames and decoded subtitles to packets: frame-rate
// conversion, forced key frames, the encoders, and the packets passed
// through unchanged.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/common.h>
}

#include <algorithm>
#include <cmath>

namespace fftool
{

namespace
{

// Reports a failed encoder call and ends the run. end_run throws when the exit callback returns,
// so callers carry no return path of their own after it.
void encoding_failed(const tool_output_stream* ost, bool flushing, int err)
{
    bool video = ost->enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO;
    if (flushing)
        tlog(AV_LOG_FATAL, "%s encoding failed: %s\n", video ? "video" : "audio", error_text(err).c_str());
    else
        tlog(AV_LOG_FATAL, video ? "Video encoding failed\n" : "Audio encoding failed\n");
    end_run(1);
}

// Gives one frame to the encoder (none: the end) and muxes every packet
// that comes back.
void encode_and_mux(tool_output_file* of, tool_output_stream* ost, AVFrame* frame)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    const char* kind = video ? "video" : "audio";
    if (frame)
    {
        if (settings.debug_ts)
            tlog(AV_LOG_INFO, "encoder <- type:%s frame_pts:%s frame_pts_time:%s time_base:%d/%d\n", kind,
                 ts_text(frame->pts).c_str(), ts_time_text(frame->pts, enc->time_base).c_str(), enc->time_base.num,
                 enc->time_base.den);
        // Counted before the send, so a frame the encoder then refuses is already in the totals
        // when the run ends.
        ost->frames_encoded++;
        if (!video)
            ost->samples_encoded += frame->nb_samples;
    }
    benchmark_line(nullptr);
    // A null frame puts the encoder into draining. AVERROR_EOF on that call means it was already
    // draining, which is harmless, so only other failures or an EOF on a real frame end the run.
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0 && !(ret == AVERROR_EOF && !frame))
        encoding_failed(ost, !frame, ret);

    AVPacket* pkt = ost->pkt.get();
    for (;;)
    {
        // One frame may yield no packet or several, so the loop runs until the encoder wants more
        // input (EAGAIN) or is drained (EOF). EAGAIN is the normal way out after a real frame.
        ret = avcodec_receive_packet(enc, pkt);
        benchmark_line(strf("%s_%s %d.%d", frame ? "encode" : "flush", kind, ost->file_index, ost->index).c_str());
        if (ret == AVERROR(EAGAIN))
            break;
        if (ret == AVERROR_EOF)
        {
            // The packet is empty here; the true argument tells output_packet that this stream has
            // ended.
            output_packet(of, pkt, ost, true);
            break;
        }
        if (ret < 0)
            encoding_failed(ost, !frame, ret);
        if (ost->pass_log && enc->stats_out)
            fprintf(ost->pass_log.get(), "%s", enc->stats_out);
        // The muxer side is closed, but the encoder still has to be read to its EOF, so delayed
        // packets are thrown away instead of breaking out of the loop.
        if (!frame && (ost->finished & finished_muxer))
        {
            av_packet_unref(pkt);
            continue;
        }
        // An encoder without delay returns the packet of the picture just sent, and next_pts still
        // holds that picture's time because do_video_out advances it only after this call.
        if (video && pkt->pts == AV_NOPTS_VALUE && !(enc->codec->capabilities & AV_CODEC_CAP_DELAY))
            pkt->pts = ost->next_pts;
        if (settings.debug_ts)
            tlog(AV_LOG_INFO, "encoder -> type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s\n", kind,
                 ts_text(pkt->pts).c_str(), ts_time_text(pkt->pts, enc->time_base).c_str(), ts_text(pkt->dts).c_str(),
                 ts_time_text(pkt->dts, enc->time_base).c_str());
        av_packet_rescale_ts(pkt, enc->time_base, ost->mux_timebase);
        // The size is read before the packet is handed over, since the statistics line below needs
        // it afterwards.
        int size = pkt->size;
        output_packet(of, pkt, ost, false);
        if (video && size && !settings.vstats_name.empty())
            write_vstats_line(ost, size);
    }
}

// Settles how video times are matched to the output. An explicit setting wins; otherwise the
// container's flags decide, and constant rate may still be relaxed to vsync_vscfr below.
int output_sync_method(const tool_output_file* of, const tool_output_stream* ost)
{
    int method = settings.video_sync;
    if (method != vsync_auto)
        return method;
    const AVOutputFormat* fmt = of->ctx->oformat;
    if (!strcmp(fmt->name, "avi"))
        method = vsync_vfr;
    else if (!(fmt->flags & AVFMT_VARIABLE_FPS))
        method = vsync_cfr;
    else
        method = (fmt->flags & AVFMT_NOTIMESTAMPS) ? vsync_passthrough : vsync_vfr;
    if (method == vsync_cfr)
    {
        // vsync_vscfr differs from vsync_cfr only for the first picture: decide_copies then moves
        // the clock to it instead of filling the gap before it. A source that is its file's lone
        // stream with no offset, or copied timestamps, selects it.
        const tool_input_file* in = ost->source ? file_of(ost->source) : nullptr;
        bool lone_stream = in && in->ctx->nb_streams == 1 && in->input_ts_offset == 0;
        if (lone_stream || settings.copy_ts)
            method = vsync_vscfr;
    }
    return method;
}

// How long one filtered frame lasts, in encoder time-base units.
double frame_duration(tool_output_stream* ost, const AVFrame* frame)
{
    // With a 1/50 time base and a sink rate of 25, the duration is 1 / (25 * 0.02) = 2 units. An
    // unknown sink rate leaves it at 0.
    AVCodecContext* enc = ost->enc_ctx.get();
    double enc_unit = av_q2d(enc->time_base);
    double duration = 0;
    AVRational rate = av_buffersink_get_frame_rate(ost->filter->sink);
    if (rate.num > 0 && rate.den > 0)
        duration = 1 / (av_q2d(rate) * enc_unit);
    const tool_input_stream* ist = ost->source;
    // The output rate can only shorten the duration: at 50 frames a second in the same 1/50 base,
    // the 2 units above become 1, while a duration of 0 stays 0.
    if (ist && ist->st->start_time != AV_NOPTS_VALUE && ost->frame_rate.num)
        duration = std::min(duration, 1 / (av_q2d(ost->frame_rate) * enc_unit));
    // The decoder's own duration is used only when no filter option was given and the first graph,
    // if there is one, is simple, as filters could have changed the timing.
    bool untouched = !ost->filter_option && !ost->filter_script_option &&
                     (run.filter_graphs.empty() || run.filter_graphs[0]->is_simple());
    if (untouched && frame && ist)
    {
        // Converts from the input stream's unit to the encoder's: 3600 ticks of 1/90000 are 0.04
        // s, or 1 unit of 1/25. A result that rounds to 0 is ignored and the rate-based value
        // stays.
        long own = lrintf((float)(frame->pkt_duration * av_q2d(ist->st->time_base) / enc_unit));
        if (own > 0)
            duration = (double)own;
    }
    return duration;
}

// What decide_copies answers: the first previous pictures repeat the last frame and the remaining
// total - previous show the new one. A total of 0 drops the frame.
struct frame_copies
{
    int64_t total = 1;     // pictures to encode for this frame
    int64_t previous = 0;  // of which repeat the previous frame
};

// Compares the frame's time with next_pts, the time of the next picture to be written, and picks
// the copy counts. It may also move next_pts, so it must run once per frame and before the
// pictures are stamped.
frame_copies decide_copies(tool_output_stream* ost, int method, double when, double duration)
{
    frame_copies c;
    double gap = when - (double)ost->next_pts;  // how far the frame lies after the output's clock
    double reach = gap + duration;              // where its end lies
    bool retimed = method != vsync_passthrough && method != vsync_drop;
    // The frame starts before the clock but ends after it, so its late part is cut off. With gap
    // -0.4 and duration 1, the duration becomes 0.6 and the gap 0; reach stays 0.6 because the end
    // has not moved.
    if (retimed && gap < 0 && reach > 0)
    {
        if (gap < -0.6)
            tlog(AV_LOG_VERBOSE, "Past duration %f too large\n", -gap);
        else
            tlog(AV_LOG_DEBUG, "Clipping frame in rate conversion by %f\n", -gap);
        when = (double)ost->next_pts;
        duration += gap;
        gap = 0;
    }
    // A first frame at 10 with the clock at 0 and duration 1 would have a reach of 11 and cost 11
    // pictures. Here reach becomes 1 and the clock jumps to 10, so one picture is written.
    if (method == vsync_vscfr && ost->frame_number == 0 && gap >= 0.5)
    {
        tlog(AV_LOG_DEBUG, "Not duplicating %d initial frames\n", (int)lrintf((float)gap));
        reach = duration;
        gap = 0;
        ost->next_pts = llrint(when);
    }
    if (method == vsync_vscfr || method == vsync_cfr)
    {
        // Testing frame_number keeps the threshold from dropping the frame while nothing has been
        // written yet.
        bool below_threshold =
            settings.frame_drop_threshold && reach < settings.frame_drop_threshold && ost->frame_number;
        if (below_threshold || reach < -1.1)
        {
            c.total = 0;
        }
        else if (reach > 1.1)
        {
            // Between -1.1 and 1.1 the default of one picture absorbs jitter. With gap 2 and
            // duration 1, reach is 3, so total is 3 and previous is 1 (1.4 rounded): the old frame
            // fills one slot and the new one takes two.
            c.total = lrintf((float)reach);
            if (gap > 1.1)
                c.previous = llrintf((float)(gap - 0.6));
        }
    }
    else if (method == vsync_vfr)
    {
        // Variable rate makes no duplicates. A frame ending 0.6 or more before the clock is
        // dropped, one ending more than 0.6 after it moves the clock to its own time, and one in
        // between is written at the current clock.
        if (reach <= -0.6)
            c.total = 0;
        else if (reach > 0.6)
            ost->next_pts = llrint(when);
    }
    else
    {
        // The clock simply follows the frame's own time, with one picture per frame.
        ost->next_pts = llrint(when);
    }
    return c;
}

// Median of three without sorting them all: for 3, 1, 5 the swap gives a = 1 and b = 3, min(3, 5)
// is 3, and max(1, 3) is 3. One odd value in the history thus has no effect.
int64_t middle_of(const int64_t v[3])
{
    int64_t a = v[0], b = v[1], c = v[2];
    if (a > b)
        std::swap(a, b);
    return std::max(a, std::min(b, c));
}

// Decides whether this picture must be a key frame, trying the list of times, then the expression,
// then the source's own key frames. It changes the counters it reads, so it must be called once
// per picture, after pts is set.
bool key_frame_forced(tool_output_stream* ost, AVFrame* pic, bool first_copy)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    // The first pts seen becomes time zero for the expression and the log line; the list of times
    // is compared with the plain pts.
    if (ost->key_frame_ref_pts == AV_NOPTS_VALUE && pic->pts != AV_NOPTS_VALUE)
        ost->key_frame_ref_pts = pic->pts;
    double seconds = pic->pts != AV_NOPTS_VALUE ? (pic->pts - ost->key_frame_ref_pts) * av_q2d(enc->time_base) : NAN;
    bool forced = false;
    if (ost->next_key_frame < ost->key_frame_times.size() && pic->pts >= ost->key_frame_times[ost->next_key_frame])
    {
        // One entry is used up per picture. If a picture passes two listed times at once, the next
        // picture is forced as well.
        ost->next_key_frame++;
        forced = true;
    }
    else if (ost->key_frame_expr)
    {
        // The slots are, in order: pictures evaluated so far, pictures forced, number of the last
        // forced one, its time, and the current time. The expression was parsed against this
        // order, so it must not change.
        double* v = ost->key_frame_vars;
        v[4] = seconds;
        if (av_expr_eval(ost->key_frame_expr, v, nullptr))
        {
            forced = true;
            v[1] += 1;
            // Taken before v[0] advances, so it is the number of this picture counted from 0: for
            // the third picture evaluated it is 2.
            v[2] = v[0];
            v[3] = v[4];
        }
        v[0] += 1;
    }
    else if (ost->key_frames_from_source && pic->key_frame && first_copy)
    {
        // Limited to the first copy, so that a source key frame shown several times does not force
        // a key frame for each repeat.
        forced = true;
    }
    if (forced)
        tlog(AV_LOG_DEBUG, "Forced keyframe at time %f\n", seconds);
    return forced;
}

void do_audio_out(tool_output_file* of, tool_output_stream* ost, AVFrame* frame)
{
    if (!check_recording_time(ost))
        return;
    // A frame without a time, or a negative audio_sync, continues straight from the end of the
    // previous frame.
    if (frame->pts == AV_NOPTS_VALUE || settings.audio_sync < 0)
        frame->pts = ost->next_pts;
    // Adding samples to a pts works only with an encoder time base of one sample: pts 1024 with
    // 1024 samples puts the next frame at 2048.
    ost->next_pts = frame->pts + frame->nb_samples;
    encode_and_mux(of, ost, frame);
}

}  // namespace

// Tells whether the stream may still write at next_pts, and closes it when not. Callers must set
// next_pts first and stop on false.
bool check_recording_time(tool_output_stream* ost)
{
    int64_t limit = file_of(ost)->recording_time;
    if (limit == INT64_MAX)
        return true;
    int64_t done = ost->next_pts - ost->first_pts;
    // The limit itself is already outside. With 2 s and a 1/25 base, 49 (1.96 s) passes and 50
    // (2.00 s) closes the stream, which leaves exactly 50 pictures, 0 to 49.
    bool within = av_compare_ts(done, ost->enc_ctx->time_base, limit, AV_TIME_BASE_Q) < 0;
    if (!within)
        close_output_stream(ost);
    return within;
}

// Ends the input side only: the muxer bit stays clear, so packets the encoder still holds are
// written when it is flushed.
void close_output_stream(tool_output_stream* ost)
{
    tool_output_file* of = file_of(ost);
    ost->finished |= finished_encoder;
    if (of->shortest)
    {
        // With the shortest option the file's limit shrinks to this stream's length, and the other
        // streams then stop through their own time checks.
        int64_t end = av_rescale_q(ost->next_pts - ost->first_pts, ost->enc_ctx->time_base, AV_TIME_BASE_Q);
        of->recording_time = std::min(of->recording_time, end);
    }
}

// Harder than close_output_stream: the muxer bit is set too, so packets still in the encoder are
// discarded when drained. With the shortest option this applies to the whole file at once.
void finish_output_stream(tool_output_stream* ost)
{
    tool_output_file* of = file_of(ost);
    ost->finished = finished_encoder | finished_muxer;
    if (of->shortest)
        for (int i = 0; i < (int)of->ctx->nb_streams; i++)
            run.output_streams[of->first_stream + i]->finished = finished_encoder | finished_muxer;
}

// Turns one filtered frame into zero or more encoded pictures at the output's rate. The newest
// frame is kept in last_frame, because a gap after it is only known when the next one arrives. A
// null frame means the end.
void do_video_out(tool_output_file* of, tool_output_stream* ost, AVFrame* frame, double when)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    frame_copies c;
    if (!frame)
    {
        // the end: repeat the previous frame as often as lately usual
        c.total = c.previous = middle_of(ost->last_nb0_frames);
    }
    else
    {
        int method = output_sync_method(of, ost);
        ost->is_cfr = method == vsync_cfr || method == vsync_vscfr;
        c = decide_copies(ost, method, when, frame_duration(ost, frame));
        // The frame limit cuts the total first, then the repeats, so previous never exceeds total
        // and the loop below stays within the limit.
        c.total = std::min(c.total, ost->max_frames - ost->frame_number);
        c.previous = std::min(c.previous, c.total);
        // History of repeat counts, newest first, from which the end of the stream takes its
        // median.
        ost->last_nb0_frames[2] = ost->last_nb0_frames[1];
        ost->last_nb0_frames[1] = ost->last_nb0_frames[0];
        ost->last_nb0_frames[0] = c.previous;

        // The last frame was held back without being encoded, and this one asks for no repeat of
        // it, so it is now lost for good.
        if (c.previous == 0 && ost->last_dropped)
        {
            run.frames_dropped++;
            tlog(AV_LOG_VERBOSE, "*** dropping frame %d from stream %d at ts %lld\n", (int)ost->frame_number,
                 ost->st->index, ost->last_frame ? (long long)ost->last_frame->pts : 0LL);
        }
        // Counts true duplicates only. For total 3 and previous 1, one picture is the new frame's
        // first showing, which leaves 2; if the last frame was held back, its repeat is also a
        // first showing, which leaves 1.
        int64_t extra = c.total - ((c.previous && ost->last_dropped) ? 1 : 0) - (c.total > c.previous ? 1 : 0);
        if (extra > 0)
        {
            // At the default threshold of 108000 this allows 3240000 pictures. Beyond that the
            // frame is skipped and returning here leaves last_frame as it was.
            if (c.total > settings.dts_error_threshold * 30)
            {
                tlog(AV_LOG_ERROR, "%d frame duplication too large, skipping\n", (int)(c.total - 1));
                run.frames_dropped++;
                return;
            }
            run.frames_duplicated += extra;
            tlog(AV_LOG_VERBOSE, "*** %d dup!\n", (int)(c.total - 1));
            if (run.frames_duplicated > run.dup_warning)
            {
                tlog(AV_LOG_WARNING, "More than %d frames duplicated\n", (int)run.dup_warning);
                // The limit grows tenfold, so from the starting 1000 the warning comes again only
                // past 10000, then 100000.
                run.dup_warning *= 10;
            }
        }
        // Equal counts, including 0 and 0, mean the new frame itself is not written now. It still
        // goes to last_frame and may be shown as a repeat later.
        ost->last_dropped = c.total == c.previous;
        ost->dropped_keyframe = ost->last_dropped && frame->key_frame;
    }

    for (int64_t i = 0; i < c.total; i++)
    {
        // Falls back to the new frame when nothing is stored yet. At the end there may be neither,
        // and then there is nothing to write.
        AVFrame* pic = (i < c.previous && ost->last_frame) ? ost->last_frame.get() : frame;
        if (!pic)
            return;
        // Must come before key_frame_forced, which reads the picture's pts, and it gives repeats
        // of one frame distinct times.
        pic->pts = ost->next_pts;
        if (!check_recording_time(ost))
            return;
        if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) && ost->top_field_first >= 0)
            pic->top_field_first = !!ost->top_field_first;
        pic->quality = enc->global_quality;
        // NONE clears the type left by the decoder, so the encoder chooses freely unless a key
        // frame is forced.
        pic->pict_type = key_frame_forced(ost, pic, i == 0) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        encode_and_mux(of, ost, pic);
        // closed captions go out once
        av_frame_remove_side_data(pic, AV_FRAME_DATA_A53_CC);
        // Advanced only after encoding, because encode_and_mux may use next_pts as the time of the
        // packet it gets back.
        ost->next_pts++;
        ost->frame_number++;
    }

    if (!frame)
    {
        // With the stored frame gone, a second call for the end finds no picture and writes
        // nothing.
        ost->last_frame.reset();
        return;
    }
    if (!ost->last_frame)
        ost->last_frame.reset(av_frame_alloc());
    if (ost->last_frame)
    {
        // av_frame_ref needs an empty target, so the old reference goes first. The new one shares
        // the data and stays valid after the caller unrefs its own frame.
        av_frame_unref(ost->last_frame.get());
        av_frame_ref(ost->last_frame.get(), frame);
    }
}

// Empties the sink of each configured graph into its encoder. With flush set, a video sink that
// has reached its end also gets the closing repeats from do_video_out; the encoders themselves are
// drained later by flush_encoders.
int reap_filters(bool flush)
{
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        tool_filter_graph* fg = graph_of(ost);
        if (!fg || !fg->graph)
            continue;
        AVFilterContext* sink = ost->filter->sink;
        tool_output_file* of = file_of(ost);
        bool video = av_buffersink_get_type(sink) == AVMEDIA_TYPE_VIDEO;
        // an audio encoder fixes the frame size of its sink, so it opens first
        if (!ost->initialized && !video)
            init_output_stream_or_die(ost, nullptr);
        if (!ost->filtered)
            ost->filtered.reset(av_frame_alloc());
        AVFrame* frame = ost->filtered.get();
        if (!frame)
            return AVERROR(ENOMEM);
        for (;;)
        {
            // NO_REQUEST takes only what is already buffered and does not pull more through the
            // graph, so EAGAIN just means this sink is empty for now.
            int ret = av_buffersink_get_frame_flags(sink, frame, AV_BUFFERSINK_FLAG_NO_REQUEST);
            if (ret < 0)
            {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    tlog(AV_LOG_WARNING, "Error in av_buffersink_get_frame_flags(): %s\n", error_text(ret).c_str());
                else if (flush && ret == AVERROR_EOF && video && ost->initialized)
                    do_video_out(of, ost, nullptr, 0);
                break;
            }
            // A video encoder is opened from its first filtered frame, which is why that frame is
            // passed along.
            if (!ost->initialized)
                init_output_stream_or_die(ost, frame);
            if (ost->finished)
            {
                // Frames for a finished stream are still taken out, otherwise they would pile up
                // in the sink.
                av_frame_unref(frame);
                continue;
            }
            AVCodecContext* enc = ost->enc_ctx.get();
            double when = (double)AV_NOPTS_VALUE;
            if (frame->pts != AV_NOPTS_VALUE)
            {
                int64_t start = of->start_time == AV_NOPTS_VALUE ? 0 : of->start_time;
                AVRational filter_tb = av_buffersink_get_time_base(sink);
                AVRational enc_tb = enc->time_base;
                // a finer unit keeps the fraction of the time for rate conversion
                int extra_bits = av_clip(29 - av_log2(enc_tb.den), 0, 16);
                // A denominator of 25 gets the full 16 extra bits; 90000 has log2 16 and gets 13,
                // which keeps the shifted denominator inside an int.
                AVRational fine{enc_tb.num, enc_tb.den << extra_bits};
                int64_t in_fine = av_rescale_q(frame->pts, filter_tb, fine) - av_rescale_q(start, AV_TIME_BASE_Q, fine);
                when = (double)in_fine / (1 << extra_bits);
                // A tiny push away from zero keeps times off exact halves, where rounding could go
                // either way.
                when += (when > 0 ? 1.0 : -1.0) / (1 << 17);
                // The encoder gets whole units, while the fractional value in when goes only to
                // rate conversion. Both have the output's start taken off.
                frame->pts = av_rescale_q(frame->pts, filter_tb, enc_tb) - av_rescale_q(start, AV_TIME_BASE_Q, enc_tb);
            }
            if (video)
            {
                if (!ost->aspect.num)
                    enc->sample_aspect_ratio = frame->sample_aspect_ratio;
                if (settings.debug_ts)
                    tlog(AV_LOG_INFO, "filter -> pts:%s pts_time:%s exact:%f time_base:%d/%d\n",
                         ts_text(frame->pts).c_str(), ts_time_text(frame->pts, enc->time_base).c_str(), when,
                         enc->time_base.num, enc->time_base.den);
                do_video_out(of, ost, frame, when);
            }
            else
            {
                // An encoder that cannot change parameters midway would misread a frame with
                // another channel count, so this sink is left for the current pass.
                if (!(enc->codec->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
                    enc->ch_layout.nb_channels != frame->ch_layout.nb_channels)
                {
                    tlog(AV_LOG_ERROR,
                         "Audio filter graph output is not normalized and encoder does not support parameter "
                         "changes\n");
                    av_frame_unref(frame);
                    break;
                }
                do_audio_out(of, ost, frame);
            }
            av_frame_unref(frame);
        }
    }
    return 0;
}

// Encodes one decoded subtitle and muxes it. The subtitle is changed in the process: its pts and
// display window are rewritten to start at zero offset.
void encode_subtitle(tool_output_file* of, tool_output_stream* ost, AVSubtitle* sub)
{
    if (sub->pts == AV_NOPTS_VALUE)
    {
        tlog(AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        if (settings.exit_on_error)
            end_run(1);
        return;
    }
    AVCodecContext* enc = ost->enc_ctx.get();
    const int buffer_size = 1024 * 1024;
    // One buffer of 1 MiB serves the subtitle streams of the run; it is allocated on first use and
    // kept until the tables are released.
    if (run.subtitle_buffer.empty())
    {
        try
        {
            run.subtitle_buffer.resize(buffer_size);
        }
        catch (const std::bad_alloc&)
        {
            tlog(AV_LOG_FATAL, "Failed to allocate subtitle_out\n");
            end_run(1);
        }
    }
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const AVRational ms{1, 1000};
    int64_t pts = sub->pts;
    if (of->start_time != AV_NOPTS_VALUE)
        pts -= of->start_time;
    // DVB subtitles go out twice: the page, then an empty page that clears it
    for (int pass = 0; pass < (dvb ? 2 : 1); pass++)
    {
        const bool clearing = pass == 1;
        // The time check reads next_pts, so the subtitle's time has to be stored there before it.
        ost->next_pts = av_rescale_q(pts, AV_TIME_BASE_Q, enc->time_base);
        if (!check_recording_time(ost))
            return;
        // encoders take the display window as starting at the subtitle's own time
        sub->pts = pts + av_rescale_q(sub->start_display_time, ms, AV_TIME_BASE_Q);
        // A window of 200 to 1200 ms becomes 0 to 1000 ms, with the 200 ms already moved into pts.
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        ost->frames_encoded++;
        const unsigned rects = sub->num_rects;
        if (clearing)
            sub->num_rects = 0;
        int size = avcodec_encode_subtitle(enc, run.subtitle_buffer.data(), buffer_size, sub);
        // The real count is put back whatever the result, since freeing the subtitle relies on it
        // to release its rectangles.
        sub->num_rects = rects;
        if (size < 0)
        {
            tlog(AV_LOG_FATAL, "Subtitle encoding failed\n");
            end_run(1);
        }
        AVPacket* pkt = ost->pkt.get();
        av_packet_unref(pkt);
        if (av_new_packet(pkt, size) < 0)
            end_run(1);
        std::copy_n(run.subtitle_buffer.data(), size, pkt->data);
        int64_t shown = av_rescale_q(sub->pts, AV_TIME_BASE_Q, ost->mux_timebase);
        // The empty page is due when the display time runs out: with 1000 ms to show, it is
        // stamped one second after sub->pts.
        if (clearing)
            shown += av_rescale_q(sub->end_display_time, ms, ost->mux_timebase);
        pkt->pts = pkt->dts = shown;
        pkt->duration = av_rescale_q(sub->end_display_time, ms, ost->mux_timebase);
        output_packet(of, pkt, ost, false);
    }
}

namespace
{

// A copied stream starts at a key frame (unless -copyinkf) and, unless
// -copypriorss, at the output's start: with -copyts that start also waits
// for the input's own.
bool before_copy_start(const tool_input_stream* ist, const tool_output_stream* ost, const AVPacket* pkt, int64_t start)
{
    // The start conditions matter only until the stream has begun; later packets pass without any
    // check.
    if (ost->frame_number)
        return false;
    if (!ost->copy_initial_nonkey && !(pkt->flags & AV_PKT_FLAG_KEY))
        return true;
    if (ost->copy_prior_start)
        return false;
    const tool_input_file* f = file_of(ist);
    int64_t first = start;
    // Both values are in microseconds on the input's clock, and the later one wins: an output
    // start of 2 s and an input start of 5 s hold packets back until 5 s.
    if (settings.copy_ts && f->start_time != AV_NOPTS_VALUE)
        first = std::max(first, f->start_time + f->ts_offset);
    // Without a pts the stream's running clock stands in. It is in microseconds like first, so it
    // needs no conversion.
    if (pkt->pts == AV_NOPTS_VALUE)
        return ist->pts < first;
    return pkt->pts < av_rescale_q(first, AV_TIME_BASE_Q, ist->st->time_base);
}

// The output's -t/-to, then the input's, measured on the input's clock.
bool past_copy_end(const tool_input_stream* ist, const tool_output_file* of, int64_t start)
{
    // The INT64_MAX test comes first because adding start to that value would overflow.
    if (of->recording_time != INT64_MAX && ist->pts >= start + of->recording_time)
        return true;
    const tool_input_file* f = file_of(ist);
    if (f->recording_time == INT64_MAX)
        return false;
    // The input's limit counts from zero unless timestamps are copied. Then the clock keeps the
    // file's own offset, and the origin has to move with it.
    int64_t origin = 0;
    if (settings.copy_ts)
    {
        if (f->start_time != AV_NOPTS_VALUE)
            origin += f->start_time;
        if (!settings.start_at_zero)
            origin += f->ctx->start_time;
    }
    return ist->pts >= origin + f->recording_time;
}

// Decode time of a copied packet in the muxer's unit. Audio follows its
// samples so that rounding of each packet's time does not add up.
int64_t copied_dts(tool_input_stream* ist, const tool_output_stream* ost, const AVPacket* pkt)
{
    AVRational in_tb = ist->st->time_base;
    // No dts in the packet: the input stream's running estimate, kept in microseconds, is used
    // instead.
    if (pkt->dts == AV_NOPTS_VALUE)
        return av_rescale_q(ist->dts, AV_TIME_BASE_Q, ost->mux_timebase);
    if (ost->st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return av_rescale_q(pkt->dts, in_tb, ost->mux_timebase);
    AVCodecContext* dec = ist->dec_ctx.get();
    // A result of 0 means the duration could not be told from the packet size, and the decoder's
    // frame size is used below.
    int samples = av_get_audio_frame_duration(dec, pkt->size);
    AVRational sample_tb{1, dec->sample_rate};
    // 1024 samples at 44100 Hz last 23.22 ms, which a millisecond clock cannot hold exactly. The
    // remainder is carried in filter_rescale_last, so packets must come through here once each and
    // in order.
    return av_rescale_delta(in_tb, pkt->dts, sample_tb, samples ? samples : dec->frame_size, &ist->filter_rescale_last,
                            ost->mux_timebase);
}

}  // namespace

// Passes one input packet to the muxer without decoding: first the start and end limits, then a
// new reference with times converted and shifted. A null packet marks the end.
void stream_copy_packet(tool_input_stream* ist, tool_output_stream* ost, const AVPacket* pkt)
{
    tool_output_file* of = file_of(ost);
    AVPacket* out = ost->pkt.get();
    if (!pkt)
    {
        // the end: whatever the bitstream filters still hold
        av_packet_unref(out);
        output_packet(of, out, ost, true);
        return;
    }
    int64_t start = of->start_time == AV_NOPTS_VALUE ? 0 : of->start_time;
    if (before_copy_start(ist, ost, pkt, start))
        return;
    if (past_copy_end(ist, of, start))
    {
        close_output_stream(ost);
        return;
    }
    // For copied audio this counts packets, not samples as in do_audio_out.
    if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_AUDIO)
        ost->next_pts++;

    av_packet_unref(out);
    // Shares the payload with the input packet, so only the times below belong to this output and
    // other outputs can use the same packet.
    if (av_packet_ref(out, pkt) < 0)
        end_run(1);
    // times move to the muxer's unit and to the output's start
    int64_t shift = av_rescale_q(start, AV_TIME_BASE_Q, ost->mux_timebase);
    int64_t dts = copied_dts(ist, ost, pkt);
    bool audio = ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    if (audio && pkt->dts != AV_NOPTS_VALUE)
        out->pts = dts - shift;  // audio packets are shown when they are decoded
    else if (pkt->pts != AV_NOPTS_VALUE)
        out->pts = av_rescale_q(pkt->pts, ist->st->time_base, ost->mux_timebase) - shift;
    out->dts = dts - shift;
    out->duration = av_rescale_q(pkt->duration, ist->st->time_base, ost->mux_timebase);
    output_packet(of, out, ost, false);
}

// Drains the audio and video encoders at the end of the run. Streams that never received a frame
// are first opened as far as their parameters allow.
void flush_encoders()
{
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        tool_output_file* of = file_of(ost);
        if (!ost->encoding_needed)
            continue;
        if (!ost->initialized)
        {
            tlog(AV_LOG_WARNING, "Finishing stream %d:%d without any data written to it.\n", ost->file_index,
                 ost->index);
            tool_filter_graph* fg = graph_of(ost);
            // No frame reached this graph, so it was never built. Inputs without a known format
            // take the container's parameters, which is often enough to configure it.
            if (fg && !fg->graph)
            {
                for (auto& in : fg->inputs)
                    if (in->format < 0)
                        take_stream_parameters(in.get(), in->stream->st->codecpar);
                // Some input is still unknown, so the encoder cannot be opened and the stream is
                // left out.
                if (!filtergraph_ready(fg))
                    continue;
                if (configure_filtergraph(fg) < 0)
                {
                    tlog(AV_LOG_ERROR, "Error configuring filter graph\n");
                    end_run(1);
                }
                // Sets both finished bits, so anything the freshly opened encoder gives while
                // draining is dropped.
                finish_output_stream(ost);
            }
            init_output_stream_or_die(ost, nullptr);
        }
        AVMediaType type = ost->enc_ctx->codec_type;
        // Only audio and video encoders hold packets back; subtitles are written as soon as they
        // are encoded.
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            continue;
        encode_and_mux(of, ost, nullptr);
    }
}

}  // namespace fftool
