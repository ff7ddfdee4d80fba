// Writing packets into the output files, with the queue that holds them
// until a file's header is out, and the texts a run writes about itself.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fftool
{

namespace
{

// Sorts a local copy and takes the middle value, so the order of the arguments does not matter.
int64_t median_of_three(int64_t a, int64_t b, int64_t c)
{
    int64_t v[3] = {a, b, c};
    std::sort(v, v + 3);
    return v[1];
}

// Stores a packet until the file's header is out. The contents of pkt are moved into a packet the
// queue owns, so the caller gets pkt back blank and may reuse it.
void queue_packet(tool_output_stream* ost, AVPacket* pkt)
{
    // The limits are looked at only when the queue is full. Below the byte threshold the capacity
    // simply doubles; above it, growth is capped at max_queue. With capacity 8 and a cap of 128 it
    // goes 16, 32, 64, 128, and then the next attempt yields 128 again, which is no growth and
    // ends the run.
    if (ost->queue.size() >= ost->queue_capacity)
    {
        bool over_threshold = (int64_t)(ost->queue_bytes + pkt->size) > ost->queue_threshold;
        size_t doubled = ost->queue_capacity * 2;
        // A negative max_queue is raised to 0 before the cast, because as a size_t it would turn
        // into a huge cap.
        size_t grown = over_threshold ? std::min(doubled, (size_t)std::max(ost->max_queue, 0)) : doubled;
        if (grown <= ost->queue_capacity)
        {
            tlog(AV_LOG_ERROR, "Too many packets buffered for output stream %d:%d.\n", ost->file_index, ost->index);
            end_run(1);
        }
        ost->queue_capacity = grown;
    }
    // The queued packet outlives this call, so its data must be held by a reference-counted buffer
    // and not by memory the producer may reuse.
    if (av_packet_make_refcounted(pkt) < 0)
        end_run(1);
    packet_ptr held(av_packet_alloc());
    if (!held)
        end_run(1);
    av_packet_move_ref(held.get(), pkt);
    // The size is read from held because the move has already reset pkt.
    ost->queue_bytes += held->size;
    ost->queue.push_back(std::move(held));
}

// Unpacks the encoder's statistics: a little-endian 32-bit quality, one byte of picture type, one
// byte with the number of error values, and 64-bit errors from offset 8. Without side data the
// quality and errors become -1, so nothing from an earlier packet lingers.
void read_quality_side_data(tool_output_stream* ost, const AVPacket* pkt)
{
    size_t size = 0;
    const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &size);
    ost->quality = sd ? (int)AV_RL32(sd) : -1;
    ost->pict_type = sd ? (int)sd[4] : (int)AV_PICTURE_TYPE_NONE;
    int planes = sd ? std::min<int>(sd[5], 4) : 0;
    // An error is read only if it was announced and lies wholly inside the data. With 24 bytes,
    // planes 0 and 1 fit (8 + 16 = 24) and later ones are set to -1.
    for (int i = 0; i < 4; i++)
        ost->error[i] = i < planes && size >= (size_t)(8 + 8 * (i + 1)) ? (int64_t)AV_RL64(sd + 8 + 8 * i) : -1;
}

// Makes the DTS strictly grow (or at least not fall, for muxers that allow it).
void repair_timestamps(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost)
{
    // Muxers that carry no timestamps get the packet as it is.
    AVFormatContext* s = of->ctx.get();
    if (s->oformat->flags & AVFMT_NOTIMESTAMPS)
        return;
    AVMediaType type = ost->st->codecpar->codec_type;
    if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts)
    {
        tlog_for(s, AV_LOG_WARNING, "Invalid DTS: %lld PTS: %lld in output stream %d:%d, replacing by guess\n",
                 (long long)pkt->dts, (long long)pkt->pts, ost->file_index, ost->index);
        // The guess is the median of PTS, DTS and the first value after the last written DTS. With
        // PTS 90, DTS 100 and a last DTS of 95, both become 96. With no earlier packet, INT64_MIN
        // sorts lowest and the median is the smaller of the two, here the PTS.
        int64_t after_last = ost->last_mux_dts == AV_NOPTS_VALUE ? INT64_MIN : ost->last_mux_dts + 1;
        pkt->pts = pkt->dts = median_of_three(pkt->pts, pkt->dts, after_last);
    }
    bool timed = type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_SUBTITLE;
    // Other stream kinds, such as data, are not forced to grow, and without a current or previous
    // DTS there is nothing to compare.
    if (!timed || pkt->dts == AV_NOPTS_VALUE || ost->last_mux_dts == AV_NOPTS_VALUE)
        return;
    // The negated flag adds 1 for strict muxers and 0 for those that accept equal DTS: after 100
    // the lowest allowed value is 101 or 100.
    int64_t lowest = ost->last_mux_dts + !(s->oformat->flags & AVFMT_TS_NONSTRICT);
    if (pkt->dts >= lowest)
        return;
    // Backward steps that need a correction of at most 2 ticks are logged only at debug level
    // unless the stream is video.
    int level = (lowest - pkt->dts > 2 || type == AVMEDIA_TYPE_VIDEO) ? AV_LOG_WARNING : AV_LOG_DEBUG;
    if (settings.exit_on_error)
        level = AV_LOG_ERROR;
    tlog_for(s, level, "Non-monotonous DTS in output stream %d:%d; previous: %lld, current: %lld; ", ost->file_index,
             ost->index, (long long)ost->last_mux_dts, (long long)pkt->dts);
    if (settings.exit_on_error)
    {
        tlog(AV_LOG_FATAL, "aborting.\n");
        end_run(1);
    }
    tlog_for(s, level, "changing to %lld. This may result in incorrect timestamps in the output file.\n",
             (long long)lowest);
    // This has to run before the DTS is overwritten, since it asks whether the packet was in order
    // originally. After a last DTS of 100 in a strict muxer, DTS 98 and PTS 99 both become 101. An
    // unset PTS is the smallest int64_t, fails the test and stays unset.
    if (pkt->pts >= pkt->dts)
        pkt->pts = std::max(pkt->pts, lowest);
    pkt->dts = lowest;
}

// Expects the squared error already divided by its largest possible value. A ratio of 0.001 gives
// 30 dB, and an error of 0 gives infinity.
double psnr_of(double d)
{
    return -10.0 * log10(d);
}

}  // namespace

// Writes the header once every stream of the file is initialized, then drains the packets queued
// so far. It returns 0 both for "not ready yet" and for success, so header_written is what tells
// them apart; a negative value is the muxer's error.
int write_header_when_ready(tool_output_file* of, int file_index)
{
    for (int i = 0; i < (int)of->ctx->nb_streams; i++)
        if (!run.output_streams[of->first_stream + i]->initialized)
            return 0;
    of->ctx->interrupt_callback = interrupt_callback();
    int ret = avformat_write_header(of->ctx.get(), of->muxer_opts.slot());
    if (ret < 0)
    {
        tlog(AV_LOG_ERROR, "Could not write header for output file #%d (incorrect codec parameters ?): %s\n",
             file_index, error_text(ret).c_str());
        return ret;
    }
    // Must be set before the queues are drained: write_packet would otherwise put each packet back
    // into the queue being emptied, and the loop would never end. print_sdp tests it too.
    of->header_written = true;
    av_dump_format(of->ctx.get(), file_index, of->ctx->url, 1);
    // Asked for after each file's header, but print_sdp does nothing until all output files have
    // theirs.
    if (!settings.sdp_name.empty() || run.want_sdp)
        print_sdp();
    for (int i = 0; i < (int)of->ctx->nb_streams; i++)
    {
        tool_output_stream* ost = run.output_streams[of->first_stream + i].get();
        // Writing the header may change the stream's time base. Packets already queued still carry
        // timestamps in the old mux_timebase, which write_packet needs for its conversion, so only
        // a stream with an empty queue switches to the new one.
        if (ost->queue.empty())
            ost->mux_timebase = ost->st->time_base;
        while (!ost->queue.empty())
        {
            packet_ptr pkt = std::move(ost->queue.front());
            ost->queue.pop_front();
            // Deducted before the write, because write_packet leaves the packet blank with a size
            // of 0.
            ost->queue_bytes -= pkt->size;
            write_packet(of, pkt.get(), ost, true);
        }
    }
    return 0;
}

// Sends one packet to the muxer, or to the queue if the header is not out. On each path that
// returns, the contents of pkt have been consumed, so the caller must not use its data afterwards.
void write_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, bool from_queue)
{
    AVStream* st = ost->st;
    AVMediaType type = st->codecpar->codec_type;
    bool encoded_video = type == AVMEDIA_TYPE_VIDEO && ost->encoding_needed;
    // Packets from the queue were counted when they first came through here, and counting them
    // again would use up max_frames twice. Encoded video is neither counted nor limited at this
    // point.
    if (!encoded_video && !from_queue)
    {
        // With max_frames at 10, counts 0 to 9 pass and the next packet is dropped.
        if (ost->frame_number >= ost->max_frames)
        {
            av_packet_unref(pkt);
            return;
        }
        ost->frame_number++;
    }
    if (!of->header_written)
    {
        queue_packet(ost, pkt);
        return;
    }

    // Clearing both timestamps also switches off the repair below, and last_mux_dts then becomes
    // unset as well.
    if ((type == AVMEDIA_TYPE_VIDEO && settings.video_sync == vsync_drop) ||
        (type == AVMEDIA_TYPE_AUDIO && settings.audio_sync < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;
    if (type == AVMEDIA_TYPE_VIDEO)
    {
        read_quality_side_data(ost, pkt);
        if (ost->frame_rate.num && ost->is_cfr)
        {
            if (pkt->duration > 0)
                tlog(AV_LOG_WARNING, "Overriding packet duration by frame rate, this should not happen\n");
            // One frame's length in mux_timebase units: at 25 frames per second and a time base of
            // 1/12800 this is 512. It is set before the rescaling, which converts durations along
            // with timestamps.
            pkt->duration = av_rescale_q(1, av_inv_q(ost->frame_rate), ost->mux_timebase);
        }
    }
    // Rescaling comes before the repair because last_mux_dts is kept in the stream's own time
    // base, and the two must be in the same unit to be compared.
    av_packet_rescale_ts(pkt, ost->mux_timebase, st->time_base);
    repair_timestamps(of, pkt, ost);
    ost->last_mux_dts = pkt->dts;

    // Counted before the write, since the muxer takes over the packet's reference and leaves pkt
    // blank. These totals therefore include a packet whose write fails.
    ost->bytes_written += pkt->size;
    ost->packets_written++;
    pkt->stream_index = ost->index;
    if (settings.debug_ts)
        tlog(AV_LOG_INFO, "muxer <- type:%s pkt_pts:%s pkt_pts_time:%s pkt_dts:%s pkt_dts_time:%s size:%d\n",
             av_get_media_type_string(type), ts_text(pkt->pts).c_str(), ts_time_text(pkt->pts, st->time_base).c_str(),
             ts_text(pkt->dts).c_str(), ts_time_text(pkt->dts, st->time_base).c_str(), pkt->size);

    int ret = av_interleaved_write_frame(of->ctx.get(), pkt);
    // A failed write does not end the run here. It sets the exit code and marks every output
    // stream of every file as finished, for both the encoder and the muxer side.
    if (ret < 0)
    {
        tlog(AV_LOG_ERROR, "%s: %s\n", "av_interleaved_write_frame()", error_text(ret).c_str());
        run.exit_code = 1;
        for (auto& other : run.output_streams)
            other->finished |= finished_encoder | finished_muxer;
    }
    av_packet_unref(pkt);
}

// Passes a packet through the stream's bitstream filters, if it has any, and on to write_packet.
// At eof the filters are flushed; pkt must still be a valid packet then, because it receives what
// they give back.
void output_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, bool eof)
{
    if (!ost->bsf)
    {
        if (!eof)
            write_packet(of, pkt, ost, false);
        return;
    }
    // A null packet tells the filters that no more input follows, so they release what they hold.
    int ret = av_bsf_send_packet(ost->bsf.get(), eof ? nullptr : pkt);
    // One input may give no output, one or several. The loop reuses pkt for each of them, which
    // works because write_packet leaves it blank.
    while (ret >= 0)
    {
        ret = av_bsf_receive_packet(ost->bsf.get(), pkt);
        if (ret >= 0)
            write_packet(of, pkt, ost, false);
    }
    // EAGAIN only means the filter wants more input, and EOF that it is drained. Any other result
    // is an error, and it ends the run only when exit_on_error is set.
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
    {
        tlog(AV_LOG_ERROR, "Error applying bitstream filters to an output packet for stream #%d:%d.\n", ost->file_index,
             ost->index);
        if (settings.exit_on_error)
            end_run(1);
    }
}

// ---- reports --------------------------------------------------------------------

void final_report(int64_t elapsed_us)
{
    // Two texts grow side by side: line for people to read, and progress as key=value pairs for
    // the progress output.
    std::string line, progress;
    double seconds = elapsed_us / 1000000.0;
    bool first_video = true;
    // Stands for "no end time known". It differs from AV_NOPTS_VALUE, and being one above the
    // minimum it can be negated without overflow.
    int64_t pts = INT64_MIN + 1;
    for (auto& p : run.output_streams)
    {
        tool_output_stream* ost = p.get();
        const AVCodecContext* enc = ost->enc_ctx.get();
        // Quality is stored in lambda units, and dividing by FF_QP2LAMBDA (118) gives the
        // quantizer: 236 becomes 2.0. Streams that are not encoded show -1.
        float q = ost->stream_copy || !ost->encoding_needed ? -1 : ost->quality / (float)FF_QP2LAMBDA;
        bool video = enc && enc->codec_type == AVMEDIA_TYPE_VIDEO;
        // This test must stay ahead of the block that clears first_video, or the first video
        // stream would be reported twice.
        if (video && !first_video)
        {
            line += strf("q=%2.1f ", q);
            progress += strf("stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
        }
        if (video && first_video)
        {
            int64_t frames = ost->frame_number;
            // The rate stays 0 until more than a second has passed. The comparison in the format
            // call below supplies the precision: one decimal under 9.95, none from there on.
            float fps = seconds > 1 ? frames / seconds : 0;
            line += strf("frame=%5d fps=%3.*f q=%3.1f ", (int)frames, fps < 9.95, fps, q);
            progress += strf("frame=%d\n", (int)frames);
            progress += strf("fps=%.2f\n", fps);
            progress += strf("stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
            line += "L";
            if (settings.qp_hist)
            {
                int qp = (int)lrintf(q);
                if (qp >= 0 && qp < 52)
                    run.qp_histogram[qp]++;
                // Each count is shown as one hexadecimal digit of its base-2 logarithm, with 1
                // added so that an empty bin gives 0. A count of 7 prints as 3.
                for (int j = 0; j < 32; j++)
                    line += strf("%X", av_log2((unsigned)run.qp_histogram[j] + 1));
            }
            if (enc->flags & AV_CODEC_FLAG_PSNR)
            {
                double error_sum = 0, scale_sum = 0;
                line += "PSNR=";
                for (int j = 0; j < 3; j++)
                {
                    double error = (double)ost->error[j];
                    double scale = (double)enc->width * enc->height * 255.0 * 255.0;
                    // The second and third planes are taken to have a quarter of the first one's
                    // pixels, as in 4:2:0 video, so the sum over three planes is 1.5 times the
                    // luma scale.
                    if (j)
                        scale /= 4;
                    error_sum += error;
                    scale_sum += scale;
                    double value = psnr_of(error / scale);
                    line += strf("%c:%2.2f ", "YUV"[j], value);
                    progress += strf("stream_%d_%d_psnr_%c=%2.2f\n", ost->file_index, ost->index, "yuv"[j], value);
                }
                double all = psnr_of(error_sum / scale_sum);
                line += strf("*:%2.2f ", all);
                progress += strf("stream_%d_%d_psnr_all=%2.2f\n", ost->file_index, ost->index, all);
            }
            first_video = false;
        }
        int64_t end = av_stream_get_end_pts(ost->st);
        if (end != AV_NOPTS_VALUE)
        {
            // Converted to microseconds so that streams with different time bases can be compared;
            // the largest end counts.
            pts = std::max(pts, av_rescale_q(end, ost->st->time_base, AV_TIME_BASE_Q));
            if (settings.copy_ts)
            {
                if (run.copyts_first_pts == AV_NOPTS_VALUE && pts > 1)
                    run.copyts_first_pts = pts;
                if (run.copyts_first_pts != AV_NOPTS_VALUE)
                    pts -= run.copyts_first_pts;
            }
        }
    }

    int64_t total_size = -1;
    if (!run.output_files.empty() && run.output_files[0]->ctx->pb)
    {
        AVIOContext* pb = run.output_files[0]->ctx->pb;
        total_size = avio_size(pb);
        // Outputs that cannot tell their size, such as pipes, fall back on the current write
        // position.
        if (total_size <= 0)
            total_size = avio_tell(pb);
    }
    bool time_known = pts != INT64_MIN + 1;
    int64_t abs_pts = time_known ? std::llabs(pts) : 0;
    // Splits microseconds into clock fields. 3723450000 gives 1 hour, 62 % 60 = 2 minutes, 3723 %
    // 60 = 3 seconds and 450000 left over, printed as 01:02:03.45.
    int hours = (int)(abs_pts / AV_TIME_BASE / 3600);
    int mins = (int)(abs_pts / AV_TIME_BASE / 60 % 60);
    int secs = (int)(abs_pts / AV_TIME_BASE % 60);
    int us = (int)(abs_pts % AV_TIME_BASE);
    const char* sign = pts < 0 ? "-" : "";
    // Bits per millisecond equal kilobits per second: 1000000 bytes over 8 seconds are 8000000 /
    // 8000 = 1000. An end time of 0 is ruled out to avoid dividing by it, and -1 is printed as
    // N/A.
    double bitrate = time_known && pts && total_size >= 0 ? total_size * 8 / (pts / 1000.0) : -1;
    // Media time over wall-clock time: 60 seconds of output made in 20 seconds is a speed of 3.
    double speed = seconds != 0.0 && time_known ? (double)pts / AV_TIME_BASE / seconds : -1;

    line += total_size < 0 ? std::string("size=N/A time=") : strf("size=%8.0fkB time=", total_size / 1024.0);
    line += time_known ? strf("%s%02d:%02d:%02d.%02d ", sign, hours, mins, secs, (100 * us) / AV_TIME_BASE)
                       : std::string("N/A ");
    line += bitrate < 0 ? std::string("bitrate=N/A") : strf("bitrate=%6.1fkbits/s", bitrate);
    progress += bitrate < 0 ? std::string("bitrate=N/A\n") : strf("bitrate=%6.1fkbits/s\n", bitrate);
    progress += total_size < 0 ? std::string("total_size=N/A\n") : strf("total_size=%lld\n", (long long)total_size);
    if (time_known)
    {
        progress += strf("out_time_us=%lld\n", (long long)pts);
        progress += strf("out_time_ms=%lld\n", (long long)pts);
        progress += strf("out_time=%s%02d:%02d:%02d.%06d\n", sign, hours, mins, secs, us);
    }
    else
    {
        progress += "out_time_us=N/A\nout_time_ms=N/A\nout_time=N/A\n";
    }
    if (run.frames_duplicated || run.frames_dropped)
        line += strf(" dup=%d drop=%d", (int)run.frames_duplicated, (int)run.frames_dropped);
    progress += strf("dup_frames=%d\n", (int)run.frames_duplicated);
    progress += strf("drop_frames=%d\n", (int)run.frames_dropped);
    line += speed < 0 ? std::string(" speed=N/A") : strf(" speed=%4.3gx", speed);
    progress += speed < 0 ? std::string("speed=N/A\n") : strf("speed=%4.3gx\n", speed);

    // When the log level would hide informational messages but statistics were asked for, the line
    // goes straight to stderr.
    if (settings.print_stats == 1 && av_log_get_level() < AV_LOG_INFO)
        fprintf(stderr, "%s    %c", line.c_str(), '\n');
    else
        tlog(AV_LOG_INFO, "%s    %c", line.c_str(), '\n');
    fflush(stderr);

    if (progress_output)
    {
        // The closing key goes in last, so that a reader of the progress output can tell the final
        // report from what came before.
        progress += "progress=end\n";
        avio_write(progress_output, (const unsigned char*)progress.data(), (int)progress.size());
        avio_flush(progress_output);
        close_progress_output();
    }
    final_statistics();
}

void close_progress_output()
{
    if (!progress_output)
        return;
    // avio_closep also sets the pointer to null, so a second call returns at the check above.
    int ret = avio_closep(&progress_output);
    if (ret < 0)
        tlog(AV_LOG_ERROR, "Error closing progress log, loss of information possible: %s\n", error_text(ret).c_str());
}

void final_statistics()
{
    // bytes muxed per kind of stream: video, audio, subtitles, everything else
    uint64_t muxed[4] = {0, 0, 0, 0};
    uint64_t headers = 0;
    // Stays true only while each stream has the first-pass flag and not the second-pass one. With
    // no streams it is also true, which is why the last warning checks for an empty list as well.
    bool only_first_pass = true;
    for (auto& ost : run.output_streams)
    {
        AVMediaType type = ost->st->codecpar->codec_type;
        int kind = type == AVMEDIA_TYPE_VIDEO      ? 0
                   : type == AVMEDIA_TYPE_AUDIO    ? 1
                   : type == AVMEDIA_TYPE_SUBTITLE ? 2
                                                   : 3;
        muxed[kind] += ost->bytes_written;
        headers += ost->enc_ctx->extradata_size;
        int passes = ost->enc_ctx->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2);
        only_first_pass = only_first_pass && passes == AV_CODEC_FLAG_PASS1;
    }
    uint64_t payload = muxed[0] + muxed[1] + muxed[2] + muxed[3] + headers;
    int64_t total = -1;
    if (!run.output_files.empty() && run.output_files[0]->ctx->pb)
        total = avio_size(run.output_files[0]->ctx->pb);
    double overhead = -1;
    // The subtraction below is done in unsigned arithmetic and would wrap if the payload were
    // larger than the file, so that case is reported as unknown. A file of 1100 bytes with a
    // payload of 1000 gives 10%.
    if (payload && total > 0 && (uint64_t)total >= payload)
        overhead = 100.0 * (total - payload) / payload;
    tlog(AV_LOG_INFO,
         "video:%1.0fkB audio:%1.0fkB subtitle:%1.0fkB other streams:%1.0fkB global headers:%1.0fkB muxing "
         "overhead: ",
         muxed[0] / 1024.0, muxed[1] / 1024.0, muxed[2] / 1024.0, muxed[3] / 1024.0, headers / 1024.0);
    if (overhead >= 0)
        tlog(AV_LOG_INFO, "%f%%", overhead);
    else
        tlog(AV_LOG_INFO, "unknown");
    tlog(AV_LOG_INFO, "\n");

    for (size_t i = 0; i < run.input_files.size(); i++)
    {
        const tool_input_file* f = run.input_files[i].get();
        uint64_t packets = 0, bytes = 0;
        tlog(AV_LOG_VERBOSE, "Input file #%d (%s):\n", (int)i, f->ctx->url);
        for (int j = 0; j < f->nb_streams; j++)
        {
            // Streams of all files sit in one flat list; first_stream is where this file's own
            // begin.
            const tool_input_stream* ist = run.input_streams[f->first_stream + j].get();
            AVMediaType type = ist->dec_ctx->codec_type;
            packets += ist->packets_read;
            bytes += ist->bytes_read;
            tlog(AV_LOG_VERBOSE, "  Input stream #%d:%d (%s): ", (int)i, j, av_get_media_type_string(type));
            tlog(AV_LOG_VERBOSE, "%llu packets read (%llu bytes); ", (unsigned long long)ist->packets_read,
                 (unsigned long long)ist->bytes_read);
            if (ist->decoding_needed)
            {
                tlog(AV_LOG_VERBOSE, "%llu frames decoded", (unsigned long long)ist->frames_decoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    tlog(AV_LOG_VERBOSE, " (%llu samples)", (unsigned long long)ist->samples_decoded);
                tlog(AV_LOG_VERBOSE, "; ");
            }
            tlog(AV_LOG_VERBOSE, "\n");
        }
        tlog(AV_LOG_VERBOSE, "  Total: %llu packets (%llu bytes) demuxed\n", (unsigned long long)packets,
             (unsigned long long)bytes);
    }
    for (size_t i = 0; i < run.output_files.size(); i++)
    {
        const tool_output_file* of = run.output_files[i].get();
        uint64_t packets = 0, bytes = 0;
        tlog(AV_LOG_VERBOSE, "Output file #%d (%s):\n", (int)i, of->ctx->url);
        for (unsigned j = 0; j < of->ctx->nb_streams; j++)
        {
            const tool_output_stream* ost = run.output_streams[of->first_stream + j].get();
            AVMediaType type = ost->enc_ctx->codec_type;
            packets += ost->packets_written;
            bytes += ost->bytes_written;
            tlog(AV_LOG_VERBOSE, "  Output stream #%d:%d (%s): ", (int)i, (int)j, av_get_media_type_string(type));
            if (ost->encoding_needed)
            {
                tlog(AV_LOG_VERBOSE, "%llu frames encoded", (unsigned long long)ost->frames_encoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    tlog(AV_LOG_VERBOSE, " (%llu samples)", (unsigned long long)ost->samples_encoded);
                tlog(AV_LOG_VERBOSE, "; ");
            }
            tlog(AV_LOG_VERBOSE, "%llu packets muxed (%llu bytes); ", (unsigned long long)ost->packets_written,
                 (unsigned long long)ost->bytes_written);
            tlog(AV_LOG_VERBOSE, "\n");
        }
        tlog(AV_LOG_VERBOSE, "  Total: %llu packets (%llu bytes) muxed\n", (unsigned long long)packets,
             (unsigned long long)bytes);
    }
    // Judged by muxed bytes alone, without the global headers. The hint about parameters is left
    // out for a pure first pass, where having no output is no sign of a wrong option.
    if (muxed[0] + muxed[1] + muxed[2] + muxed[3] == 0)
    {
        tlog(AV_LOG_WARNING, "Output file is empty, nothing was encoded ");
        tlog(AV_LOG_WARNING,
             only_first_pass && !run.output_streams.empty() ? "\n" : "(check -ss / -t / -frames parameters if used)\n");
    }
}

// Appends one line of statistics for a video frame. The log is opened by the first call, which
// empties an existing file, and stays open in run.vstats for later calls.
void write_vstats_line(tool_output_stream* ost, int frame_size)
{
    if (!run.vstats)
    {
        run.vstats = fopen(settings.vstats_name.c_str(), "w");
        if (!run.vstats)
        {
            perror("fopen");
            end_run(1);
        }
    }
    const AVCodecContext* enc = ost->enc_ctx.get();
    int frame = (int)ost->packets_written;
    float q = ost->quality / (float)FF_QP2LAMBDA;
    if (settings.vstats_version <= 1)
        fprintf(run.vstats, "frame= %5d q= %2.1f ", frame, q);
    else
        fprintf(run.vstats, "out= %2d st= %2d frame= %5d q= %2.1f ", ost->file_index, ost->index, frame, q);
    // Only the first plane's error is used here, so the scale has no chroma share.
    if (enc->flags & AV_CODEC_FLAG_PSNR)
        fprintf(run.vstats, "PSNR= %6.2f ", psnr_of(ost->error[0] / (enc->width * enc->height * 255.0 * 255.0)));
    fprintf(run.vstats, "f_size= %6d ", frame_size);
    double t = av_stream_get_end_pts(ost->st) * av_q2d(ost->st->time_base);
    // The floor keeps the average below from dividing by zero at the start, and also catches an
    // unset end time, which comes out as a large negative number.
    if (t < 0.01)
        t = 0.01;
    // Treats one encoder time base tick as the frame's duration: 5000 bytes at 1/25 are 40000 /
    // 0.04 / 1000 = 1000 kbit/s.
    double rate = frame_size * 8 / av_q2d(enc->time_base) / 1000.0;
    double average = ost->bytes_written * 8 / t / 1000.0;
    fprintf(run.vstats, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
            ost->bytes_written / 1024.0, t, rate, average);
    fprintf(run.vstats, "type= %c\n", av_get_picture_type_char((AVPictureType)ost->pict_type));
}

// Describes all RTP outputs in one session description, so it returns without output until the
// header of every file is written. It is called after each header, and the last one gets through.
void print_sdp()
{
    std::vector<AVFormatContext*> rtp;
    for (auto& of : run.output_files)
    {
        if (!of->header_written)
            return;
        if (!strcmp(of->ctx->oformat->name, "rtp"))
            rtp.push_back(of->ctx.get());
    }
    if (rtp.empty())
        return;
    char sdp[16384];
    av_sdp_create(rtp.data(), (int)rtp.size(), sdp, sizeof(sdp));
    if (settings.sdp_name.empty())
    {
        printf("SDP:\n%s\n", sdp);
        fflush(stdout);
    }
    else
    {
        AVIOContext* raw = nullptr;
        if (avio_open2(&raw, settings.sdp_name.c_str(), AVIO_FLAG_WRITE, &interrupt_callback(), nullptr) < 0)
        {
            tlog(AV_LOG_ERROR, "Failed to open sdp file '%s'\n", settings.sdp_name.c_str());
            return;
        }
        // From here the context has an owner that releases it when the block ends.
        io_context_ptr out(raw);
        avio_write(out.get(), (const unsigned char*)sdp, (int)strlen(sdp));
        // With the name cleared, write_header_when_ready no longer asks for a description on
        // account of it.
        settings.sdp_name.clear();
    }
}

// Logs the wall-clock time since the previous call and restarts the measurement. A null text only
// restarts it. The user and sys columns are fixed zeros that keep the line's layout; only real
// time is measured.
void benchmark_line(const char* what)
{
    if (!settings.benchmark_all)
        return;
    int64_t now = av_gettime_relative();
    if (what)
        tlog(AV_LOG_INFO, "bench: %8llu user %8llu sys %8llu real %s \n", 0ULL, 0ULL,
             (unsigned long long)(now - run.bench_last), what);
    run.bench_last = now;
}

}  // namespace fftool
