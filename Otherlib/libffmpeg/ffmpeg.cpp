// Entry and run lifecycle of the in-process tool, the transcoding loop, the
// muxing of packets and the reports a run writes about itself.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
#include <libavutil/timestamp.h>
}
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <mutex>

// Runs a command-line style transcoding job inside the host process. The arguments fill global
// tables of files, streams and filter graphs, and a loop then moves data until no output wants
// more. A step picks the output that is furthest behind, reads a packet for it, copies or decodes
// that packet, and passes filtered frames through the encoder to the muxer. Packets wait in
// per-stream queues until the streams of their file are set up and its header is written. The
// state is global, so runs cannot overlap, and tool_cleanup has to free one run before the next
// resets the tables.
tool_input_stream** input_streams;
int nb_input_streams;
tool_input_file** input_files;
int nb_input_files;
// The streams of one file lie next to each other in this table. Stream i of a file is found at the
// file's ost_index + i, and the header check, the shortest handling and the report rely on that.
// The input table works the same way with ist_index.
tool_output_stream** output_streams;
int nb_output_streams;
tool_output_file** output_files;
int nb_output_files;
tool_filter_graph** filtergraphs;
int nb_filtergraphs;

FILE* vstats_file;
int want_sdp = 1;
int main_return_code = 0;
// Element 0 counts decoded frames and subtitles, element 1 counts decoding failures. run_tool
// weighs one against the other at the end to decide whether the run failed.
uint64_t decode_error_stat[2];
// Set once transcode_init has succeeded. tool_cleanup prints its failure message only after that
// point, so a run that ended during set-up does not get it.
int transcode_init_done = 0;
int nb_frames_dup = 0, nb_frames_drop = 0;
// Number of duplicated frames after which a warning is printed. The limit grows tenfold with each
// warning, so the next ones come after 10000 and 100000 duplicates instead of on every frame.
unsigned dup_warning = 1000;
int64_t copy_ts_first_pts = AV_NOPTS_VALUE;
int qp_histogram[52];
AVIOContext* progress_avio;
// Flags that record which process-wide library settings this run has touched.
// restore_library_settings undoes just those, so a setting made by the host is left alone when the
// run did not change it.
int tool_changed_log_callback, tool_changed_cpu_flags, tool_changed_max_alloc;

static ffmpeg_exit_callback exit_callback;
// Callback that is put back after a run has replaced the log callback. It is kept here because the
// library offers no call that returns the current one.
static ffmpeg_log_callback host_log_callback = av_log_default_callback;

void ffmpeg_tool_set_host_log_callback(ffmpeg_log_callback cb)
{
    host_log_callback = cb ? cb : av_log_default_callback;
}
static ffmpeg_progress_callback progress_callback;
static int64_t benchmark_start;
static uint8_t* subtitle_out;

// Bits of a stream's finished field. The tests in the loop treat either bit as finished;
// ENCODER_FINISHED alone means that no more frames are accepted, while packets still inside the
// encoder may be flushed and written.
enum { ENCODER_FINISHED = 1, MUXER_FINISHED = 2 };

// ---------------------------------------------------------------- lifecycle

void set_exit_callback(ffmpeg_exit_callback cb) { exit_callback = cb; }
void set_progress_callback(ffmpeg_progress_callback cb) { progress_callback = cb; }

// Fatal errors in the whole tool end here. With internal_exit_callback the call does not return,
// because that callback throws. With a host callback that does return, the code after the
// tool_exit call goes on running.
int tool_exit(int code)
{
    if (exit_callback)
        return exit_callback(code);
    return code;
}

// A non-zero result asks the run to stop. Without a callback the result is 0, so the run goes on
// to its natural end.
int report_progress(int percent, wxProgressDialog* dialog)
{
    if (!progress_callback)
        return 0;
    return progress_callback(percent, dialog);
}

// Zero tells libavformat to continue a blocking operation. Cancelling works between steps of the
// loop, through the result of the progress callback, not in the middle of a read or write.
int io_interrupt_check(void*) { return 0; }

// The graph being emptied before it is rebuilt (its sinks may ask for frames).
static tool_filter_graph* drained_graph;

// Puts options and run state back to their defaults, because globals keep their values from one
// run to the next in the same process. It has to run before the arguments are parsed, or it would
// wipe out what they set.
void reset_option_globals(void)
{
    drained_graph = NULL;
    audio_drift_threshold = 0.1f;
    dts_delta_threshold = 10;
    // The value is in seconds, as fix_input_timestamps multiplies it by AV_TIME_BASE: 3600 * 30 =
    // 108000 s, or 30 hours. The 10 above is in the same unit.
    dts_error_threshold = 3600 * 30;
    audio_volume = 256;
    audio_sync_method = 0;
    video_sync_method = VSYNC_AUTO;
    frame_drop_threshold = 0;
    do_benchmark = do_benchmark_all = do_deinterlace = do_hex_dump = do_pkt_dump = 0;
    copy_ts = start_at_zero = debug_ts = exit_on_error = qp_hist = 0;
    frame_bits_per_raw_sample = filter_nbthreads = filter_complex_nbthreads = 0;
    abort_on_flags = 0;
    copy_tb = -1;
    print_stats = -1;
    // Share of failed decodes that is tolerated. With 2/3 and 100 attempts, 66 failures pass and
    // 67 make run_tool exit with code 69.
    max_error_rate = 2.0f / 3;
    vstats_version = 2;
    auto_conversion_filters = 1;
    stats_period = 500000;
    filter_hw_device = NULL;

    main_return_code = 0;
    decode_error_stat[0] = decode_error_stat[1] = 0;
    transcode_init_done = 0;
    nb_frames_dup = nb_frames_drop = 0;
    dup_warning = 1000;
    want_sdp = 1;
    copy_ts_first_pts = AV_NOPTS_VALUE;
    memset(qp_histogram, 0, sizeof(qp_histogram));
    benchmark_start = av_gettime_relative();

    // The tables are forgotten here, not freed. Whatever a former run left in them would be lost,
    // which is why tool_cleanup has to come between two runs.
    input_streams = NULL;
    nb_input_streams = 0;
    input_files = NULL;
    nb_input_files = 0;
    output_streams = NULL;
    nb_output_streams = 0;
    output_files = NULL;
    nb_output_files = 0;
    filtergraphs = NULL;
    nb_filtergraphs = 0;
}

// The libraries' network part belongs to the process, not to a run.
static void network_init_once(void)
{
    static std::once_flag once;
    // call_once keeps two threads that enter at the same time from both initialising the network
    // part. The matching deinit is registered with atexit, so it happens once, when the process
    // ends.
    std::call_once(once, [] {
        avformat_network_init();
        atexit([] { avformat_network_deinit(); });
    });
}

// Process-wide library settings a run may change; taken at entry and put
// back by the clean-up that ends the run, so they reach neither the next
// run nor other users of the libraries.
static struct {
    int saved;
    int level, flags;
} run_log_settings;

// Has to run before run_tool, which changes the log flags at once and may change the level while
// it looks at the arguments. Taken later, the saved values would be those of the run.
static void save_library_settings(void)
{
    run_log_settings.saved = 1;
    run_log_settings.level = av_log_get_level();
    run_log_settings.flags = av_log_get_flags();
    tool_changed_log_callback = tool_changed_cpu_flags = tool_changed_max_alloc = 0;
}

static void restore_library_settings(void)
{
    // The flag makes a second call do nothing. Without it, a clean-up without a run before it
    // would set level and flags to zeros or to values from an older run.
    if (!run_log_settings.saved)
        return;
    run_log_settings.saved = 0;
    av_log_set_level(run_log_settings.level);
    av_log_set_flags(run_log_settings.flags);
    if (tool_changed_log_callback)
        av_log_set_callback(host_log_callback);
    close_report_file();
    // -1 switches the forcing of CPU flags off again, so the library goes back to what it detects
    // itself. INT_MAX below is the library's own default for its allocation limit.
    if (tool_changed_cpu_flags)
        av_force_cpu_flags(-1);
    if (tool_changed_max_alloc)
        av_max_alloc(INT_MAX);
    tool_changed_log_callback = tool_changed_cpu_flags = tool_changed_max_alloc = 0;
}

// Carries the exit code from the place of a fatal error up to ffmpeg_tool_main. Since it is a C++
// exception, it unwinds the tool's frames without ending the host process.
struct internal_exit { int code; };
static int internal_exit_callback(int code) { throw internal_exit{code}; }

// Does one run from arguments to return code: early log options, parsing and opening, the
// transcoding itself, then the decode error rate. It frees nothing, so the tables are still filled
// when it returns or is left through tool_exit.
static int run_tool(int argc, char** argv, wxProgressDialog* dialog)
{
    setvbuf(stderr, NULL, _IONBF, 0);
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    // The log level is looked up ahead of the regular parsing, so that messages printed during
    // parsing already follow it.
    parse_log_level_early(argc, argv, tool_options);

    if (argc > 1 && argv[1] && !strcmp(argv[1], "-d")) {
        av_log_set_callback(log_callback_silent);
        tool_changed_log_callback = 1;
        // Moving argv on by one removes the option from view: "-d" now stands in the place of the
        // program name, and the arguments after it start at index 1 as the parser would normally
        // find them.
        argc--;
        argv++;
    }
    if (parse_and_open_files(argc, argv) < 0)
        tool_exit(1);

    if (nb_output_files <= 0 && nb_input_files == 0) {
        show_usage();
        av_log(NULL, AV_LOG_WARNING, "Use -h to get full help or, even better, run 'man %s'\n", "ffmpeg");
        tool_exit(1);
    }
    if (nb_output_files <= 0) {
        av_log(NULL, AV_LOG_FATAL, "At least one output file must be specified\n");
        tool_exit(1);
    }
    // The session description on standard output is meant for runs that write nothing but RTP. One
    // output of another format is enough to switch it off, though a file name given for it still
    // has effect.
    for (int i = 0; i < nb_output_files; i++)
        if (strcmp(output_files[i]->ctx->oformat->name, "rtp"))
            want_sdp = 0;

    // Restarted here so that the benchmark covers the transcoding and not the time spent on
    // parsing and opening files.
    benchmark_start = av_gettime_relative();
    if (run_transcode(dialog) < 0)
        tool_exit(1);
    if (do_benchmark) {
        int64_t rt = av_gettime_relative() - benchmark_start;
        av_log(NULL, AV_LOG_INFO, "bench: utime=%0.3fs stime=%0.3fs rtime=%0.3fs\n", 0.0, 0.0, rt / 1000000.0);
    }
    av_log(NULL, AV_LOG_DEBUG, "%" PRIu64 " frames successfully decoded, %" PRIu64 " decoding errors\n",
           decode_error_stat[0], decode_error_stat[1]);
    // Compares without a division, so a run with no decoded frames is harmless: 0 < 0 is false.
    // With 33 good and 67 failed frames at the default rate, 100 * 0.667 = 66.7 is below 67, and
    // the exit code becomes 69.
    if ((decode_error_stat[0] + decode_error_stat[1]) * max_error_rate < decode_error_stat[1])
        tool_exit(69);
    return main_return_code;
}

// Entry point for the host. The order matters: options are reset first, then the callbacks are
// installed, then the library settings are saved before run_tool changes them. It does not call
// tool_cleanup, so the tables stay allocated until that function is called.
int ffmpeg_tool_main(int argc, char** argv, ffmpeg_exit_callback exit_cb, ffmpeg_progress_callback progress_cb,
                     wxProgressDialog* dialog)
{
    network_init_once();
    reset_option_globals();
    set_exit_callback(exit_cb ? exit_cb : internal_exit_callback);
    set_progress_callback(progress_cb);
    save_library_settings();
    // A host callback brings its own way of leaving the run, so nothing is caught here. Without
    // one, the exception thrown by internal_exit_callback is turned into the return value.
    if (exit_cb)
        return run_tool(argc, argv, dialog);
    try {
        return run_tool(argc, argv, dialog);
    } catch (const internal_exit& e) {
        return e.code;
    }
}

// Frees what a run has built and restores the library settings. It accepts half-built tables:
// empty slots are skipped and most pointers are cleared as they are freed, so it also suits a run
// that stopped in the middle of opening files. ret is used only to choose the closing message.
void tool_cleanup(int ret)
{
    if (do_benchmark)
        av_log(NULL, AV_LOG_INFO, "bench: maxrss=%ikB\n", 0);

    free_pending_parse_state();
    // Graphs go before the streams, because their inputs and outputs point at stream entries that
    // are freed further down.
    free_filtergraphs();
    av_freep(&subtitle_out);

    for (int i = 0; i < nb_output_files; i++) {
        tool_output_file* of = output_files[i];
        if (!of)
            continue;
        AVFormatContext* s = of->ctx;
        // Formats with AVFMT_NOFILE do their own input and output, so there is no pb of the tool
        // to close. For the others it has to be closed before the context that holds it is freed.
        if (s && s->oformat && !(s->oformat->flags & AVFMT_NOFILE))
            avio_closep(&s->pb);
        avformat_free_context(s);
        av_dict_free(&of->opts);
        av_freep(&output_files[i]);
    }
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (!ost)
            continue;
        av_bsf_free(&ost->bsf_ctx);
        av_frame_free(&ost->filtered_frame);
        av_frame_free(&ost->last_frame);
        av_packet_free(&ost->pkt);
        av_dict_free(&ost->encoder_opts);
        av_freep(&ost->forced_keyframes);
        av_freep(&ost->forced_kf_pts);
        av_expr_free(ost->forced_keyframes_pexpr);
        ost->forced_keyframes_pexpr = NULL;
        av_freep(&ost->avfilter);
        av_freep(&ost->filters_script);
        av_freep(&ost->logfile_prefix);
        av_freep(&ost->audio_channels_map);
        ost->audio_channels_mapped = 0;
        av_freep(&ost->apad);
        av_freep(&ost->disposition);
        av_dict_free(&ost->sws_dict);
        av_dict_free(&ost->swr_opts);
        av_dict_free(&ost->resample_opts);
        if (ost->logfile) {
            fclose(ost->logfile);
            ost->logfile = NULL;
        }
        // stats_in belongs to the user of the codec context and is not released by
        // avcodec_free_context, so it is freed separately while the context still exists.
        if (ost->enc_ctx)
            av_freep(&ost->enc_ctx->stats_in);
        avcodec_free_context(&ost->enc_ctx);
        avcodec_parameters_free(&ost->ref_par);
        if (ost->muxing_queue) {
            AVPacket* pkt;
            // Packets are left here when the header was never written, for example after a failed
            // set-up. The queue holds bare pointers, so freeing the queue alone would lose the
            // packets behind them.
            while (av_fifo_read(ost->muxing_queue, &pkt, 1) >= 0)
                av_packet_free(&pkt);
            av_fifo_freep2(&ost->muxing_queue);
        }
        av_freep(&output_streams[i]);
    }
    for (int i = 0; i < nb_input_files; i++) {
        if (!input_files[i])
            continue;
        avformat_close_input(&input_files[i]->ctx);
        av_packet_free(&input_files[i]->pkt);
        av_freep(&input_files[i]);
    }
    for (int i = 0; i < nb_input_streams; i++) {
        tool_input_stream* ist = input_streams[i];
        if (!ist)
            continue;
        av_frame_free(&ist->decoded_frame);
        av_frame_free(&ist->sub2video.frame);
        if (ist->sub2video.sub_queue) {
            AVSubtitle sub;
            // The queue stores whole AVSubtitle structures by value. Reading one out hands over
            // its rectangles, which then need avsubtitle_free.
            while (av_fifo_read(ist->sub2video.sub_queue, &sub, 1) >= 0)
                avsubtitle_free(&sub);
            av_fifo_freep2(&ist->sub2video.sub_queue);
        }
        av_packet_free(&ist->pkt);
        av_dict_free(&ist->decoder_opts);
        // A subtitle held back for its duration is still owned by the stream when a run stops
        // before the next subtitle or the end of input.
        if (ist->prev_sub_valid)
            avsubtitle_free(&ist->prev_sub);
        av_freep(&ist->filters);
        av_freep(&ist->hwaccel_device);
        avcodec_free_context(&ist->dec_ctx);
        av_freep(&input_streams[i]);
    }
    if (vstats_file) {
        // fclose writes out buffered data, so a full disk may show up only here. That is why its
        // result is reported.
        if (fclose(vstats_file))
            av_log(NULL, AV_LOG_ERROR, "Error closing vstats file, loss of information possible: %s\n",
                   strerror(errno));
        vstats_file = NULL;
    }
    av_freep(&vstats_filename);
    av_freep(&input_streams);
    av_freep(&input_files);
    av_freep(&output_streams);
    av_freep(&output_files);
    nb_input_streams = nb_input_files = nb_output_streams = nb_output_files = 0;
    free_generic_options();
    if (ret && transcode_init_done)
        av_log(NULL, AV_LOG_INFO, "Conversion failed!\n");
    transcode_init_done = 0;
    // Done last, so that the messages above are still printed with the log level and callback of
    // the run.
    restore_library_settings();
}

// ---------------------------------------------------------------- timings

// With -benchmark_all: the wall time since the previous timing point.
static void update_benchmark(const char* what, int a, int b)
{
    static int64_t last_time = -1;
    if (!do_benchmark_all)
        return;
    int64_t t = av_gettime_relative();
    if (what && last_time >= 0) {
        char buf[64];
        snprintf(buf, sizeof(buf), what, a, b);
        av_log(NULL, AV_LOG_INFO, "bench: %8llu user %8llu sys %8llu real %s \n", 0ULL, 0ULL,
               (unsigned long long)(t - last_time), buf);
    }
    last_time = t;
}

// With -debug_ts: one line per packet or frame passing a stage.
static void log_debug_ts(const char* stage, int file, int index, int64_t pts, int64_t dts, AVRational tb)
{
    if (!debug_ts)
        return;
    // The text helper returns small objects whose s member is passed on. These temporaries live
    // until the end of the full expression, so the pointers stay valid during the av_log call.
    // Splitting the call up would break that.
    av_log(NULL, AV_LOG_INFO, "%s -> %d:%d pts:%s pts_time:%s dts:%s dts_time:%s\n", stage, file, index,
           pts == AV_NOPTS_VALUE ? "NOPTS" : tool_ts_time_text(pts, AVRational{1, 1}).s,
           tool_ts_time_text(pts, tb).s, dts == AV_NOPTS_VALUE ? "NOPTS" : tool_ts_time_text(dts, AVRational{1, 1}).s,
           tool_ts_time_text(dts, tb).s);
}

// ---------------------------------------------------------------- muxing

static void close_all_output_streams(int this_stream, int others)
{
    (void)this_stream;
    // Ends the loop for the whole run: with the bits set, need_output finds no stream left to
    // serve. Bits that are already set stay, because the new ones are added with an OR.
    for (int i = 0; i < nb_output_streams; i++)
        output_streams[i]->finished |= others;
}

// Called after each file header, but prints only when the last one is done. The description needs
// final stream parameters, so a file that still waits for its header makes the function return
// early, and the call for a later file tries again.
static void print_sdp(void)
{
    AVFormatContext** avc = (AVFormatContext**)av_malloc_array(nb_output_files, sizeof(*avc));
    int j = 0;
    char sdp[16384];
    if (!avc)
        tool_exit(1);
    for (int i = 0; i < nb_output_files; i++)
        if (!strcmp(output_files[i]->ctx->oformat->name, "rtp"))
            avc[j++] = output_files[i]->ctx;
    for (int i = 0; i < nb_output_files; i++)
        if (!output_files[i]->header_written) {
            av_freep(&avc);
            return;
        }
    av_sdp_create(avc, j, sdp, sizeof(sdp));
    if (!sdp_filename) {
        printf("SDP:\n%s\n", sdp);
        fflush(stdout);
    } else {
        AVIOContext* sdp_pb;
        if (avio_open2(&sdp_pb, sdp_filename, AVIO_FLAG_WRITE, NULL, NULL) < 0) {
            av_log(NULL, AV_LOG_ERROR, "Failed to open sdp file '%s'\n", sdp_filename);
        } else {
            avio_write(sdp_pb, (const unsigned char*)sdp, (int)strlen(sdp));
            avio_closep(&sdp_pb);
            // Clearing the name after a successful write keeps the description from being written
            // to that file a second time.
            av_freep(&sdp_filename);
        }
    }
    av_freep(&avc);
}

// Last stop before the muxer. Expects timestamps in the stream's mux_timebase, counts the packet
// against max_frames, then either queues it or repairs its timestamps and writes it. The packet is
// empty afterwards in either case, so the caller can reuse it. unqueue is 1 for packets that come
// back from the queue.
static void write_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, int unqueue)
{
    AVFormatContext* s = of->ctx;
    AVStream* st = ost->st;
    int ret;

    // Encoded video is counted in do_video_out, where a frame may be duplicated or dropped.
    // Packets from the queue were counted on the way in. Counting either of them here again would
    // reach max_frames too early.
    if ((st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ost->encoding_needed) || unqueue) {
        // counted when encoded, or already counted before queueing
    } else if (ost->frame_number >= ost->max_frames) {
        av_packet_unref(pkt);
        return;
    } else {
        ost->frame_number++;
    }

    // Before the header is written the muxer may not receive packets, and the final stream time
    // base is not known either. The packet is therefore queued untouched, still in mux_timebase.
    if (!of->header_written) {
        AVPacket* tmp_pkt;
        if (!av_fifo_can_write(ost->muxing_queue)) {
            size_t cur_size = av_fifo_can_read(ost->muxing_queue);
            // Growth is free while the queued data stays within the byte threshold. Beyond it the
            // number of entries is capped, so a stream that never gets ready cannot take up memory
            // without end. A queue of 64 entries grows to 128, or less if the cap is lower, and a
            // cap at or below 64 ends the run.
            unsigned int are_we_over_size = (ost->muxing_queue_data_size + pkt->size) > ost->muxing_queue_data_threshold;
            size_t limit = are_we_over_size ? (size_t)ost->max_muxing_queue_size / sizeof(AVPacket*) : SIZE_MAX;
            size_t new_size = FFMIN(2 * cur_size, limit);
            if (new_size <= cur_size) {
                av_log(NULL, AV_LOG_ERROR, "Too many packets buffered for output stream %d:%d.\n", ost->file_index,
                       ost->st->index);
                tool_exit(1);
            }
            if (av_fifo_grow2(ost->muxing_queue, new_size - cur_size) < 0)
                tool_exit(1);
        }
        // The data of a packet may be borrowed from a buffer that is reused later. A queued packet
        // outlives this call, so it needs a reference of its own before it is moved into the
        // queue.
        ret = av_packet_make_refcounted(pkt);
        if (ret < 0)
            tool_exit(1);
        tmp_pkt = av_packet_alloc();
        if (!tmp_pkt)
            tool_exit(1);
        av_packet_move_ref(tmp_pkt, pkt);
        // Kept in step with the queue: added here, subtracted in check_init_output_file. The
        // threshold test above depends on it.
        ost->muxing_queue_data_size += tmp_pkt->size;
        av_fifo_write(ost->muxing_queue, &tmp_pkt, 1);
        return;
    }

    if ((st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && video_sync_method == VSYNC_DROP) ||
        (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio_sync_method < 0))
        pkt->pts = pkt->dts = AV_NOPTS_VALUE;

    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        size_t sd_size;
        uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &sd_size);
        if (sd && sd_size >= 5) {
            // The quality value is stored in little-endian order, independent of the machine: the
            // bytes 64, 1, 0, 0 give 64 + 256 = 320. The last byte is made unsigned before the
            // shift, as shifting into the sign bit of an int is not defined.
            ost->quality = (int)(sd[0] | (sd[1] << 8) | (sd[2] << 16) | ((unsigned)sd[3] << 24));
            ost->pict_type = sd[4];
            int nb = sd[5];
            // Reads at most four error sums and stops where the side data ends. Entry i occupies
            // the bytes from 8 + 8 * i on, so three entries need 32 bytes. memcpy is used because
            // the address need not be aligned for a 64-bit load.
            for (int i = 0; i < FFMIN(nb, 4) && (size_t)(8 + 8 * i + 8) <= sd_size; i++) {
                int64_t v = 0;
                memcpy(&v, sd + 8 + 8 * i, 8);
                ost->error[i] = v;
            }
        }
        if (ost->frame_rate.num && ost->force_fps) {
            if (pkt->duration > 0)
                av_log(NULL, AV_LOG_WARNING, "Overriding packet duration by frame rate, this should not happen\n");
            // A forced frame rate sets the length of every packet: at 30 fps with a time base of
            // 1/90000 this is 3000 ticks.
            pkt->duration = av_rescale_q(1, av_inv_q(ost->frame_rate), ost->mux_timebase);
        }
    }

    // The muxer may have chosen another time base while writing the header, so the conversion has
    // to wait until here. The checks below compare with last_mux_dts, which is in the stream's
    // time base too.
    av_packet_rescale_ts(pkt, ost->mux_timebase, ost->st->time_base);

    if (!(s->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            av_log(s, AV_LOG_WARNING, "Invalid DTS: %" PRId64 " PTS: %" PRId64 " in output stream %d:%d, replacing by guess\n",
                   pkt->dts, pkt->pts, ost->file_index, ost->st->index);
            // Takes the middle one of pts, dts and the smallest dts that would follow the last
            // packet. With pts 100, dts 105 and last dts 101 the candidates are 100, 105 and 102,
            // so both become 307 - 100 - 105 = 102.
            int64_t a = pkt->pts, b = pkt->dts, c = ost->last_mux_dts + 1;
            int64_t mx = FFMAX3(a, b, c), mn = FFMIN3(a, b, c);
            pkt->pts = pkt->dts = a + b + c - mn - mx;
        }
        if ((st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO || st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
             st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) &&
            pkt->dts != AV_NOPTS_VALUE && ost->last_mux_dts != AV_NOPTS_VALUE) {
            // The lowest dts the muxer will take: one more than the last for strict formats, the
            // same value for formats that allow equal timestamps. With a last dts of 500 and a
            // strict format it is 501, so a packet with dts 498 and pts 499 leaves with 501 for
            // both.
            int64_t max = ost->last_mux_dts + !(s->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                int loglevel = max - pkt->dts > 2 || st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? AV_LOG_WARNING : AV_LOG_DEBUG;
                if (exit_on_error)
                    loglevel = AV_LOG_ERROR;
                av_log(s, loglevel, "Non-monotonous DTS in output stream %d:%d; previous: %" PRId64 ", current: %" PRId64 "; ",
                       ost->file_index, ost->st->index, ost->last_mux_dts, pkt->dts);
                if (exit_on_error) {
                    av_log(NULL, AV_LOG_FATAL, "aborting.\n");
                    tool_exit(1);
                }
                av_log(s, loglevel, "changing to %" PRId64 ". This may result in incorrect timestamps in the output file.\n", max);
                // The pts is raised together with the dts, otherwise the correction would itself
                // create a dts later than the pts. It is left alone when it is AV_NOPTS_VALUE,
                // which is below any valid dts.
                if (pkt->pts >= pkt->dts)
                    pkt->pts = FFMAX(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    log_debug_ts("muxer", ost->file_index, ost->index, pkt->pts, pkt->dts, ost->st->time_base);
    // Remembered for the next packet's checks and for choose_output, which uses it to find the
    // stream that is furthest behind.
    ost->last_mux_dts = pkt->dts;
    ost->data_size += pkt->size;
    ost->packets_written++;
    pkt->stream_index = ost->index;

    // The call takes over the packet's data and may hold it back until packets of the other
    // streams arrive, so the packet's contents must not be used after it.
    ret = av_interleaved_write_frame(s, pkt);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "%s: %s\n", "av_interleaved_write_frame()", av_err2str(ret));
        // A write error does not stop the program at once. The streams are marked as finished, the
        // loop then ends by itself, trailers are still tried and the run returns 1.
        main_return_code = 1;
        close_all_output_streams(0, MUXER_FINISHED | ENCODER_FINISHED);
    }
    av_packet_unref(pkt);
}

// Sends a packet through the stream's bitstream filter, if it has one, and on to write_packet. One
// packet in may give none or several out. With eof set, pkt serves only as storage for what the
// filter still holds, and without a filter there is nothing to do.
static void output_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, int eof)
{
    int ret = 0;
    if (ost->bsf_ctx) {
        ret = av_bsf_send_packet(ost->bsf_ctx, eof ? NULL : pkt);
        if (ret < 0)
            goto finish;
        while ((ret = av_bsf_receive_packet(ost->bsf_ctx, pkt)) >= 0) {
            // The filter may work in a time base of its own, while write_packet expects
            // mux_timebase. Without this step the packet times would be wrong by the ratio of the
            // two.
            av_packet_rescale_ts(pkt, ost->bsf_ctx->time_base_out, ost->mux_timebase);
            write_packet(of, pkt, ost, 0);
        }
        // EAGAIN only says that the filter wants more input. It is cleared so that it does not
        // count as an error below; AVERROR_EOF after a flush is let through in the same way.
        if (ret == AVERROR(EAGAIN))
            ret = 0;
    } else if (!eof) {
        write_packet(of, pkt, ost, 0);
    }
finish:
    if (ret < 0 && ret != AVERROR_EOF) {
        av_log(NULL, AV_LOG_ERROR, "Error applying bitstream filters to an output packet for stream #%d:%d.\n",
               ost->file_index, ost->index);
        if (exit_on_error)
            tool_exit(1);
    }
}

// Writes the header of a file as soon as its last stream is initialised, then sends the queued
// packets. It is called after every stream set-up, and returns 0 without doing anything while a
// stream is missing, so the order in which streams become ready does not matter.
static int check_init_output_file(tool_output_file* of, int file_index)
{
    for (unsigned i = 0; i < of->ctx->nb_streams; i++) {
        tool_output_stream* ost = output_streams[of->ost_index + i];
        if (!ost->initialized)
            return 0;
    }
    of->ctx->interrupt_callback.callback = io_interrupt_check;
    int ret = avformat_write_header(of->ctx, &of->opts);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Could not write header for output file #%d (incorrect codec parameters ?): %s\n",
               file_index, av_err2str(ret));
        return ret;
    }
    // Has to be set before the queues are emptied below. write_packet would otherwise put the
    // packets straight back into the queue that is being read.
    of->header_written = 1;
    av_dump_format(of->ctx, file_index, of->ctx->url, 1);
    if (sdp_filename || want_sdp)
        print_sdp();
    for (unsigned i = 0; i < of->ctx->nb_streams; i++) {
        tool_output_stream* ost = output_streams[of->ost_index + i];
        // With nothing queued, later packets can be produced directly in the muxer's time base.
        // Queued packets already carry times in the old mux_timebase, so for those streams it must
        // stay as it is.
        if (!av_fifo_can_read(ost->muxing_queue))
            ost->mux_timebase = ost->st->time_base;
        AVPacket* pkt;
        while (av_fifo_read(ost->muxing_queue, &pkt, 1) >= 0) {
            ost->muxing_queue_data_size -= pkt->size;
            // Passes 1 for unqueue because the packets were counted when they entered the queue.
            write_packet(of, pkt, ost, 1);
            av_packet_free(&pkt);
        }
    }
    return 0;
}

// ---------------------------------------------------------------- output stream set-up

static void close_output_stream(tool_output_stream* ost)
{
    tool_output_file* of = output_files[ost->file_index];
    ost->finished |= ENCODER_FINISHED;
    if (of->shortest && ost->enc_ctx && ost->encoding_needed) {
        int64_t end = av_rescale_q(ost->sync_opts - (ost->first_pts == AV_NOPTS_VALUE ? 0 : ost->first_pts),
                                   ost->enc_ctx->time_base, AV_TIME_BASE_Q);
        of->recording_time = FFMIN(of->recording_time, end);
    }
}

// Ends a stream for encoder and muxer, and with shortest its whole file. Unlike
// close_output_stream it sets no time limit: the sibling streams end immediately.
static void finish_output_stream(tool_output_stream* ost)
{
    tool_output_file* of = output_files[ost->file_index];
    ost->finished = ENCODER_FINISHED | MUXER_FINISHED;
    if (of->shortest)
        for (unsigned i = 0; i < of->ctx->nb_streams; i++)
            output_streams[of->ost_index + i]->finished = ENCODER_FINISHED | MUXER_FINISHED;
}

// Reads words joined by + and -, starting from the disposition the stream already has. A word with
// + adds its flag, one with - removes it, one without a sign replaces the flags so far, and 0
// clears them. So "default+forced" gives just these two flags, while "+forced" keeps what was
// there.
static int parse_disposition(tool_output_stream* ost)
{
    if (!ost->disposition)
        return 0;
    const char* p = ost->disposition;
    int flags = ost->st->disposition;
    while (*p) {
        char sign = 0;
        if (*p == '+' || *p == '-')
            sign = *p++;
        size_t len = strcspn(p, "+-");
        char word[64];
        av_strlcpy(word, p, FFMIN(len + 1, sizeof(word)));
        p += len;
        if (!strcmp(word, "0")) {
            flags = 0;
            continue;
        }
        int d = av_disposition_from_string(word);
        if (d < 0) {
            av_log(NULL, AV_LOG_ERROR, "Invalid disposition '%s'.\n", word);
            return AVERROR(EINVAL);
        }
        if (sign == '-')
            flags &= ~d;
        else if (sign == '+')
            flags |= d;
        else
            flags = (flags & 0) | d;
    }
    // Stored only after the entire text was valid, so a wrong word leaves the stream's flags
    // unchanged.
    ost->st->disposition = flags;
    return 0;
}

// Lets the filter see the stream's parameters and time base, then takes its results back. Has to
// run after the codec parameters are final and before the header is written, since a filter may
// change the extradata or the time base the muxer gets to see.
static int init_output_bsfs(tool_output_stream* ost)
{
    AVBSFContext* ctx = ost->bsf_ctx;
    if (!ctx)
        return 0;
    int ret = avcodec_parameters_copy(ctx->par_in, ost->st->codecpar);
    if (ret < 0)
        return ret;
    ctx->time_base_in = ost->mux_timebase;
    ret = av_bsf_init(ctx);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Error initializing bitstream filter: %s\n", ctx->filter ? ctx->filter->name : "");
        return ret;
    }
    ret = avcodec_parameters_copy(ost->st->codecpar, ctx->par_out);
    if (ret < 0)
        return ret;
    ost->st->time_base = ctx->time_base_out;
    return 0;
}

// Copies container-level side data of the input stream to the output stream. With reset_rotation a
// display matrix is copied too but set to no rotation, so that a picture which was already turned
// is not turned a second time by the player.
static void copy_stream_side_data(AVStream* dst, AVStream* src, int reset_rotation)
{
    for (int i = 0; i < src->nb_side_data; i++) {
        const AVPacketSideData* sd_src = &src->side_data[i];
        uint8_t* dst_data = av_stream_new_side_data(dst, sd_src->type, sd_src->size);
        if (!dst_data)
            tool_exit(1);
        memcpy(dst_data, sd_src->data, sd_src->size);
        if (reset_rotation && sd_src->type == AV_PKT_DATA_DISPLAYMATRIX)
            av_display_rotation_set((int32_t*)dst_data, 0);
    }
}

// Prepares a stream whose packets are copied without decoding: codec parameters, tag, frame rate,
// time base, side data and aspect ratio are carried over from the input. The parameters pass
// through enc_ctx so that options given for the stream can change them on the way.
static int init_output_stream_streamcopy(tool_output_stream* ost)
{
    tool_output_file* of = output_files[ost->file_index];
    tool_input_stream* ist = input_streams[ost->source_index];
    AVCodecParameters* par = ost->st->codecpar;
    // Read before the parameters are copied over it below. A tag that is already set here was
    // chosen for the output and must win over the tag of the input.
    unsigned codec_tag = par->codec_tag;
    int ret;

    ret = avcodec_parameters_to_context(ost->enc_ctx, ist->st->codecpar);
    if (ret >= 0)
        ret = av_opt_set_dict(ost->enc_ctx, &ost->encoder_opts);
    if (ret < 0) {
        av_log(NULL, AV_LOG_FATAL, "Error setting up codec context options.\n");
        return ret;
    }
    ret = avcodec_parameters_from_context(par, ost->enc_ctx);
    if (ret < 0)
        return ret;
    if (!codec_tag) {
        unsigned codec_tag_tmp;
        const AVOutputFormat* ofmt = of->ctx->oformat;
        // The input's tag is kept when the output format has no tag table, when its table maps the
        // tag to the same codec, or when it knows no tag for this codec. In the remaining case the
        // tag means something else in this format, and 0 leaves the choice to the muxer.
        if (!ofmt->codec_tag || av_codec_get_id(ofmt->codec_tag, ist->st->codecpar->codec_tag) == par->codec_id ||
            !av_codec_get_tag2(ofmt->codec_tag, par->codec_id, &codec_tag_tmp))
            codec_tag = ist->st->codecpar->codec_tag;
        else
            codec_tag = 0;
    }
    par->codec_tag = codec_tag;

    if (!ost->frame_rate.num)
        ost->frame_rate = ist->framerate;
    if (ost->frame_rate.num)
        ost->st->avg_frame_rate = ost->frame_rate;
    else
        ost->st->avg_frame_rate = ist->st->avg_frame_rate;
    ret = avformat_transfer_internal_stream_timing_info(of->ctx->oformat, ost->st, ist->st, (AVTimebaseSource)copy_tb);
    if (ret < 0)
        return ret;
    if (ost->st->time_base.num <= 0 || ost->st->time_base.den <= 0) {
        // Adding 0/1 leaves the value alone but reduces the fraction, so 2/50 becomes 1/25.
        if (ost->frame_rate.num)
            ost->st->time_base = av_add_q(av_stream_get_codec_timebase(ost->st), AVRational{0, 1});
        else
            ost->st->time_base = ist->st->time_base;
    }
    if (ist->st->duration > 0 && ost->st->duration <= 0)
        ost->st->duration = av_rescale_q(ist->st->duration, ist->st->time_base, ost->st->time_base);
    ost->st->disposition = ist->st->disposition;
    copy_stream_side_data(ost->st, ist->st, 0);
    if (ost->rotate_overridden) {
        uint8_t* sd = av_stream_new_side_data(ost->st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (sd)
            av_display_rotation_set((int32_t*)sd, -ost->rotate_override_value);
    }
    switch (par->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // Changing the volume needs decoded samples, which a copied stream does not have. Ending
        // the run is clearer than ignoring the option.
        if (audio_volume != 256) {
            av_log(NULL, AV_LOG_FATAL, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
            tool_exit(1);
        }
        if ((par->block_align == 1 || par->block_align == 1152 || par->block_align == 576) && par->codec_id == AV_CODEC_ID_MP3)
            par->block_align = 0;
        if (par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
        break;
    case AVMEDIA_TYPE_VIDEO: {
        AVRational sar;
        if (ost->frame_aspect_ratio.num)
            sar = av_mul_q(ost->frame_aspect_ratio, AVRational{par->height, par->width});
        else if (ist->st->sample_aspect_ratio.num)
            sar = ist->st->sample_aspect_ratio;
        else
            sar = par->sample_aspect_ratio;
        ost->st->sample_aspect_ratio = par->sample_aspect_ratio = sar;
        ost->st->r_frame_rate = ist->st->r_frame_rate;
        break;
    }
    default:
        break;
    }
    // do_streamcopy converts packet times to this base. Using the input's own base avoids rounding
    // until the muxer's base is known.
    ost->mux_timebase = ist->st->time_base;
    return 0;
}

// Notes the encoder in the stream's metadata, unless an entry exists already. The flags have to be
// read from the option dictionaries, because the options have not been applied to the contexts yet
// at this point.
static void set_encoder_id(tool_output_file* of, tool_output_stream* ost)
{
    const AVDictionaryEntry* e;
    int format_flags = 0, codec_flags = ost->enc_ctx->flags;
    if (av_dict_get(ost->st->metadata, "encoder", NULL, 0))
        return;
    e = av_dict_get(of->opts, "fflags", NULL, 0);
    if (e) {
        const AVOption* o = av_opt_find(of->ctx, "fflags", NULL, 0, 0);
        if (o)
            av_opt_eval_flags(of->ctx, o, e->value, &format_flags);
    }
    e = av_dict_get(ost->encoder_opts, "flags", NULL, 0);
    if (e) {
        const AVOption* o = av_opt_find(ost->enc_ctx, "flags", NULL, 0, 0);
        if (o)
            av_opt_eval_flags(ost->enc_ctx, o, e->value, &codec_flags);
    }
    char* encoder_string;
    // Bit-exact output must not depend on the library version, so the version is left out of the
    // text then.
    if ((format_flags & AVFMT_FLAG_BITEXACT) || (codec_flags & AV_CODEC_FLAG_BITEXACT))
        encoder_string = av_asprintf("Lavc %s", ost->enc->name);
    else
        encoder_string = av_asprintf("%s %s", LIBAVCODEC_IDENT, ost->enc->name);
    if (!encoder_string)
        tool_exit(1);
    // The flag hands the string to the dictionary, which frees it later. It must not be freed
    // here.
    av_dict_set(&ost->st->metadata, "encoder", encoder_string, AV_DICT_DONT_STRDUP_VAL);
}

// Fills the encoder context from what the filter graph delivers, so the graph has to be configured
// before an audio or video stream gets here. Subtitle streams have no such source and use the
// decoder's values. The encoder is not opened yet.
static int init_output_stream_encode(tool_output_stream* ost, AVFrame* frame)
{
    tool_input_stream* ist = ost->source_index >= 0 ? input_streams[ost->source_index] : NULL;
    AVCodecContext* enc_ctx = ost->enc_ctx;
    AVCodecContext* dec_ctx = ist ? ist->dec_ctx : NULL;
    tool_output_file* of = output_files[ost->file_index];

    set_encoder_id(of, ost);
    if (ist) {
        ost->st->disposition = ist->st->disposition;
        if (dec_ctx)
            enc_ctx->chroma_sample_location = dec_ctx->chroma_sample_location;
    }

    if (enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The frame rate is searched in a fixed order: a rate that was set, the graph's rate, the
        // rate forced on the input, the rate estimated by the demuxer, and finally 25. A step is
        // taken only if the earlier ones left it at 0.
        if (!ost->frame_rate.num)
            ost->frame_rate = av_buffersink_get_frame_rate(ost->filter->filter);
        if (ist && !ost->frame_rate.num && !ost->max_frame_rate.num)
            ost->frame_rate = ist->framerate;
        if (ist && !ost->frame_rate.num && !ost->max_frame_rate.num)
            ost->frame_rate = ist->st->r_frame_rate;
        if (!ost->frame_rate.num && !ost->max_frame_rate.num) {
            ost->frame_rate = AVRational{25, 1};
            av_log(NULL, AV_LOG_WARNING,
                   "No information about the input framerate is available. Falling back to a default value of 25fps "
                   "for output stream #%d:%d. Use the -r option if you want a different framerate.\n",
                   ost->file_index, ost->index);
        }
        // A maximum replaces a higher rate, and also an unknown one.
        if (ost->max_frame_rate.num &&
            (av_q2d(ost->frame_rate) > av_q2d(ost->max_frame_rate) || !ost->frame_rate.den))
            ost->frame_rate = ost->max_frame_rate;
        // Some encoders accept a fixed list of rates. The nearest one is taken unless the user
        // insisted on a rate.
        if (ost->enc->supported_framerates && !ost->force_fps) {
            int idx = av_find_nearest_q_idx(ost->frame_rate, ost->enc->supported_framerates);
            ost->frame_rate = ost->enc->supported_framerates[idx];
        }
        // MPEG-4 stores the time resolution in 16 bits, so numerator and denominator are reduced
        // to at most 65535, with a close approximation where the exact value does not fit.
        if (enc_ctx->codec_id == AV_CODEC_ID_MPEG4)
            av_reduce(&ost->frame_rate.num, &ost->frame_rate.den, ost->frame_rate.num, ost->frame_rate.den, 65535);
    }

    switch (enc_ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
        enc_ctx->sample_fmt = (AVSampleFormat)av_buffersink_get_format(ost->filter->filter);
        enc_ctx->sample_rate = av_buffersink_get_sample_rate(ost->filter->filter);
        av_channel_layout_uninit(&enc_ctx->ch_layout);
        int ret = av_buffersink_get_ch_layout(ost->filter->filter, &enc_ctx->ch_layout);
        if (ret < 0)
            return ret;
        // A positive enc_timebase is used as given and a negative one asks for the time base of
        // the input. Otherwise one tick is one sample, which do_audio_out counts on when it adds
        // nb_samples to sync_opts.
        if (ost->enc_timebase.num > 0)
            enc_ctx->time_base = ost->enc_timebase;
        else if (ost->enc_timebase.num < 0 && ist)
            enc_ctx->time_base = ist->st->time_base;
        else
            enc_ctx->time_base = AVRational{1, enc_ctx->sample_rate};
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
        // One tick per frame: at 25 fps the time base is 1/25, so sync_opts in do_video_out can
        // count frames.
        enc_ctx->time_base = av_inv_q(ost->frame_rate);
        if (ost->enc_timebase.num > 0) {
            enc_ctx->time_base = ost->enc_timebase;
        } else if (ost->enc_timebase.num < 0) {
            if (ist)
                enc_ctx->time_base = ist->st->time_base;
            else
                av_log(NULL, AV_LOG_WARNING, "Input stream data not available, using default time base\n");
        }
        if (!(enc_ctx->time_base.num && enc_ctx->time_base.den))
            enc_ctx->time_base = av_buffersink_get_time_base(ost->filter->filter);
        if (av_q2d(enc_ctx->time_base) < 0.001 && video_sync_method != VSYNC_PASSTHROUGH &&
            (video_sync_method == VSYNC_CFR || video_sync_method == VSYNC_VSCFR ||
             (video_sync_method == VSYNC_AUTO && !(of->ctx->oformat->flags & AVFMT_VARIABLE_FPS))))
            av_log(NULL, AV_LOG_WARNING,
                   "Frame rate very high for a muxer not efficiently supporting it.\nPlease consider specifying a "
                   "lower framerate, a different muxer or -vsync 2\n");
        enc_ctx->width = av_buffersink_get_w(ost->filter->filter);
        enc_ctx->height = av_buffersink_get_h(ost->filter->filter);
        enc_ctx->sample_aspect_ratio = ost->st->sample_aspect_ratio =
            ost->frame_aspect_ratio.num ? av_mul_q(ost->frame_aspect_ratio, AVRational{enc_ctx->height, enc_ctx->width})
                                        : av_buffersink_get_sample_aspect_ratio(ost->filter->filter);
        enc_ctx->pix_fmt = (AVPixelFormat)av_buffersink_get_format(ost->filter->filter);
        if (dec_ctx)
            enc_ctx->bits_per_raw_sample = frame_bits_per_raw_sample ? frame_bits_per_raw_sample
                                                                     : FFMIN(dec_ctx->bits_per_raw_sample,
                                                                             av_pix_fmt_desc_get(enc_ctx->pix_fmt)->comp[0].depth);
        if (frame) {
            enc_ctx->color_range = frame->color_range;
            enc_ctx->color_primaries = frame->color_primaries;
            enc_ctx->color_trc = frame->color_trc;
            enc_ctx->colorspace = frame->colorspace;
            enc_ctx->chroma_sample_location = frame->chroma_location;
        }
        enc_ctx->framerate = ost->frame_rate;
        ost->st->avg_frame_rate = ost->frame_rate;
        if (ost->top_field_first == 0)
            enc_ctx->field_order = AV_FIELD_BB;
        else if (ost->top_field_first == 1)
            enc_ctx->field_order = AV_FIELD_TT;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        enc_ctx->time_base = AV_TIME_BASE_Q;
        // A subtitle canvas without a size takes that of the decoder.
        if (!enc_ctx->width && ist) {
            enc_ctx->width = input_streams[ost->source_index]->dec_ctx->width;
            enc_ctx->height = input_streams[ost->source_index]->dec_ctx->height;
        }
        break;
    case AVMEDIA_TYPE_DATA:
        break;
    default:
        abort();
    }
    // Encoded packets are first converted to this base in encode_frame. It is taken before the
    // encoder is opened, so the two can differ later.
    ost->mux_timebase = enc_ctx->time_base;
    return 0;
}

// avcodec_open2 removes the options it has used from the dictionary. An entry that is left was not
// understood by the codec, and the run ends instead of ignoring what may be a typing error. The
// empty key with IGNORE_SUFFIX matches the first entry, whatever its name.
static void assert_avoptions(AVDictionary* m)
{
    const AVDictionaryEntry* t;
    if ((t = av_dict_get(m, "", NULL, AV_DICT_IGNORE_SUFFIX))) {
        av_log(NULL, AV_LOG_FATAL, "Option %s not found.\n", t->key);
        tool_exit(1);
    }
}

// Audio encoders are given 128 kb/s when no rate was asked for. Some cannot
// take it for every input (Vorbis on 8 kHz mono fails to set up), and a rate
// nobody asked for must not fail the run: a trial encoder with the stream's
// parameters tells whether the rate is accepted.
static int encoder_takes_bit_rate(const AVCodec* codec, const AVCodecContext* enc, int64_t rate)
{
    AVCodecParameters* par = avcodec_parameters_alloc();
    AVCodecContext* trial = avcodec_alloc_context3(codec);
    // Starts as accepted: if the trial cannot even be built, the real encoder is opened with the
    // rate and reports the problem itself.
    int ok = 1;
    if (par && trial && avcodec_parameters_from_context(par, enc) >= 0 &&
        avcodec_parameters_to_context(trial, par) >= 0) {
        // These fields are not part of the codec parameters copied above, but they can influence
        // whether an encoder opens, so the trial gets them separately.
        trial->time_base = enc->time_base;
        trial->flags = enc->flags;
        trial->strict_std_compliance = enc->strict_std_compliance;
        trial->bit_rate = rate;
        int ret = avcodec_open2(trial, codec, NULL);
        // an experimental encoder refuses for reasons of its own
        ok = ret >= 0 || ret == AVERROR_EXPERIMENTAL;
    }
    avcodec_free_context(&trial);
    avcodec_parameters_free(&par);
    return ok;
}

// Makes one output stream ready: encoder or copy set-up, disposition, bitstream filter, and then
// perhaps the header of its file. On failure it returns a negative code, often with a text in
// error; some failures end the run directly. Streams fed by a graph get here when reap_filters
// first looks at them, the others from transcode_init.
static int init_output_stream(tool_output_stream* ost, AVFrame* frame, char* error, int error_len)
{
    int ret = 0;
    if (ost->encoding_needed) {
        const AVCodec* codec = ost->enc;
        AVCodecContext* dec = NULL;
        tool_input_stream* ist = ost->source_index >= 0 ? input_streams[ost->source_index] : NULL;
        ret = init_output_stream_encode(ost, frame);
        if (ret < 0)
            return ret;
        if (ist)
            dec = ist->dec_ctx;
        if (dec && dec->subtitle_header) {
            // One byte more than needed, and zeroed, so the header is also a terminated string.
            // The size stored below does not count that byte.
            ost->enc_ctx->subtitle_header = (uint8_t*)av_mallocz(dec->subtitle_header_size + 1);
            if (!ost->enc_ctx->subtitle_header)
                return AVERROR(ENOMEM);
            memcpy(ost->enc_ctx->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
            ost->enc_ctx->subtitle_header_size = dec->subtitle_header_size;
        }
        if (!av_dict_get(ost->encoder_opts, "threads", NULL, 0))
            av_dict_set(&ost->encoder_opts, "threads", "auto", 0);
        // A rate given under either option name, b or ab, is left alone.
        if (ost->enc->type == AVMEDIA_TYPE_AUDIO && !av_dict_get(ost->encoder_opts, "b", NULL, 0) &&
            !av_dict_get(ost->encoder_opts, "ab", NULL, 0)) {
            if (encoder_takes_bit_rate(codec, ost->enc_ctx, 128000))
                av_dict_set(&ost->encoder_opts, "b", "128000", 0);
            else
                av_log(NULL, AV_LOG_WARNING,
                       "Encoder %s does not accept the default audio bit rate of 128 kb/s, using its own.\n",
                       codec->name);
        }
        ret = hw_device_setup_for_encode(ost);
        if (ret < 0) {
            snprintf(error, error_len, "Device setup failed for encoder on output stream #%d:%d : %s", ost->file_index,
                     ost->index, av_err2str(ret));
            return ret;
        }
        if (ist && ist->dec->type == AVMEDIA_TYPE_SUBTITLE && ost->enc->type == AVMEDIA_TYPE_SUBTITLE) {
            int input_props = 0, output_props = 0;
            const AVCodecDescriptor* input_descriptor = avcodec_descriptor_get(dec->codec_id);
            const AVCodecDescriptor* output_descriptor = avcodec_descriptor_get(ost->enc_ctx->codec_id);
            if (input_descriptor)
                input_props = input_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            if (output_descriptor)
                output_props = output_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
            // Text cannot be drawn into bitmaps here, nor bitmaps read as text. The test is
            // skipped when one of the codecs is of unknown kind.
            if (input_props && output_props && input_props != output_props) {
                snprintf(error, error_len, "Subtitle encoding currently only possible from text to text or bitmap to bitmap");
                return AVERROR_INVALIDDATA;
            }
        }
        if ((ret = avcodec_open2(ost->enc_ctx, codec, &ost->encoder_opts)) < 0) {
            if (ret == AVERROR_EXPERIMENTAL)
                tool_exit(1);
            snprintf(error, error_len,
                     "Error while opening encoder for output stream #%d:%d - maybe incorrect parameters such as "
                     "bit_rate, rate, width or height",
                     ost->file_index, ost->index);
            return ret;
        }
        // Such encoders want exactly frame_size samples per frame. The sink cuts its output to
        // that size from now on, which is possible only after opening, because frame_size is set
        // by the encoder.
        if (ost->enc->type == AVMEDIA_TYPE_AUDIO && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(ost->filter->filter, ost->enc_ctx->frame_size);
        assert_avoptions(ost->encoder_opts);
        if (ost->enc_ctx->bit_rate && ost->enc_ctx->bit_rate < 1000 && ost->enc_ctx->codec_id != AV_CODEC_ID_CODEC2)
            av_log(NULL, AV_LOG_WARNING,
                   "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n");
        // Copied after opening, because encoders produce extradata and may adjust other fields
        // while they are opened.
        ret = avcodec_parameters_from_context(ost->st->codecpar, ost->enc_ctx);
        if (ret < 0) {
            av_log(NULL, AV_LOG_FATAL, "Error initializing the output stream codec context.\n");
            tool_exit(1);
        }
        for (int i = 0; i < ost->enc_ctx->nb_coded_side_data; i++) {
            const AVPacketSideData* sd_src = &ost->enc_ctx->coded_side_data[i];
            uint8_t* dst_data = av_stream_new_side_data(ost->st, sd_src->type, sd_src->size);
            if (!dst_data)
                return AVERROR(ENOMEM);
            memcpy(dst_data, sd_src->data, sd_src->size);
        }
        if (ist)
            copy_stream_side_data(ost->st, ist->st, ist->autorotate);
        ost->st->time_base = av_add_q(ost->enc_ctx->time_base, AVRational{0, 1});
        if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            ost->st->avg_frame_rate = ost->frame_rate;
    } else if (ost->stream_copy && ost->source_index >= 0) {
        ret = init_output_stream_streamcopy(ost);
        if (ret < 0)
            return ret;
    }
    ret = parse_disposition(ost);
    if (ret < 0)
        return ret;
    ret = init_output_bsfs(ost);
    if (ret < 0)
        return ret;
    // Has to be set before the call below, which looks at this flag of every stream of the file.
    // Set afterwards, the header would not be written.
    ost->initialized = 1;
    return check_init_output_file(output_files[ost->file_index], ost->file_index);
}

// Initialises a stream once and ignores further calls. With fatal set, a failure ends the run.
static void init_output_stream_wrapper(tool_output_stream* ost, AVFrame* frame, int fatal)
{
    char error[1024] = {0};
    if (ost->initialized)
        return;
    int ret = init_output_stream(ost, frame, error, sizeof(error));
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index, ost->index,
               error);
        if (fatal)
            tool_exit(1);
    }
}

// ---------------------------------------------------------------- encoding

static int check_recording_time(tool_output_stream* ost)
{
    tool_output_file* of = output_files[ost->file_index];
    if (of->recording_time != INT64_MAX &&
        av_compare_ts(ost->sync_opts - (ost->first_pts == AV_NOPTS_VALUE ? 0 : ost->first_pts), ost->enc_ctx->time_base,
                      of->recording_time, AV_TIME_BASE_Q) >= 0) {
        close_output_stream(ost);
        return 0;
    }
    return 1;
}

// Writes one line of statistics for a video packet. It runs after output_packet, so
// packets_written and data_size already include that packet if the muxer took it. The file is
// opened at the first packet, so none is created when no video is encoded.
static void update_vstats(tool_output_stream* ost, int frame_size)
{
    AVCodecContext* enc = ost->enc_ctx;
    if (!vstats_file) {
        vstats_file = fopen(vstats_filename, "w");
        if (!vstats_file) {
            perror("fopen");
            tool_exit(1);
        }
    }
    int frame_number = (int)ost->packets_written;
    // The quality is stored in lambda units; FF_QP2LAMBDA is 118, so a value of 236 is printed as
    // 2.0.
    if (vstats_version <= 1)
        fprintf(vstats_file, "frame= %5d q= %2.1f ", frame_number, ost->quality / (float)FF_QP2LAMBDA);
    else
        fprintf(vstats_file, "out= %2d st= %2d frame= %5d q= %2.1f ", ost->file_index, ost->index, frame_number,
                ost->quality / (float)FF_QP2LAMBDA);
    if (ost->error[0] >= 0 && (enc->flags & AV_CODEC_FLAG_PSNR))
        fprintf(vstats_file, "PSNR= %6.2f ",
                -10.0 * log10(ost->error[0] / (enc->width * enc->height * 255.0 * 255.0) + 1e-30));
    fprintf(vstats_file, "f_size= %6d ", frame_size);
    double ti1 = av_stream_get_end_pts(ost->st) * av_q2d(ost->st->time_base);
    // The floor avoids a division by zero for the average at the very start.
    if (ti1 < 0.01)
        ti1 = 0.01;
    // Rate of this packet alone, spread over one tick of the encoder: 10000 bytes at 1/25 s are
    // 80000 / 0.04 / 1000 = 2000 kbit/s.
    double bitrate = (frame_size * 8) / av_q2d(enc->time_base) / 1000.0;
    double avg_bitrate = (double)(ost->data_size * 8) / ti1 / 1000.0;
    fprintf(vstats_file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
            (double)ost->data_size / 1024, ti1, bitrate, avg_bitrate);
    fprintf(vstats_file, "type= %c\n", av_get_picture_type_char((AVPictureType)ost->pict_type));
}

// Sends one frame and writes the packets that come out; a NULL frame flushes. The result is 0 when
// the encoder wants more input and AVERROR_EOF when it is empty, which flush_encoders expects and
// the frame functions accept. Another negative value is a real error.
static int encode_frame(tool_output_file* of, tool_output_stream* ost, AVFrame* frame)
{
    AVCodecContext* enc = ost->enc_ctx;
    AVPacket* pkt = ost->pkt;
    const char* type_desc = av_get_media_type_string(enc->codec_type);
    int ret;

    if (frame) {
        ost->frames_encoded++;
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO)
            ost->samples_encoded += frame->nb_samples;
        log_debug_ts("encoder <-", ost->file_index, ost->index, frame->pts, AV_NOPTS_VALUE, enc->time_base);
    }
    update_benchmark(NULL, 0, 0);
    ret = avcodec_send_frame(enc, frame);
    // Flushing an encoder that has already been flushed gives AVERROR_EOF, which is tolerated. The
    // loop below then still reaches its own end case.
    if (ret < 0 && !(ret == AVERROR_EOF && !frame)) {
        av_log(NULL, AV_LOG_ERROR, "Error submitting %s frame to the encoder\n", type_desc);
        return ret;
    }
    while (1) {
        ret = avcodec_receive_packet(enc, pkt);
        update_benchmark(frame ? "encode %d.%d" : "flush %d.%d", ost->file_index, ost->index);
        if (ret == AVERROR(EAGAIN))
            return 0;
        if (ret == AVERROR_EOF) {
            // The encoder is empty, but a bitstream filter behind it may still hold packets. This
            // call flushes them.
            output_packet(of, pkt, ost, 1);
            return ret;
        }
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "%s encoding failed\n", type_desc);
            return ret;
        }
        if (ost->logfile && enc->stats_out)
            fprintf(ost->logfile, "%s", enc->stats_out);
        av_packet_rescale_ts(pkt, enc->time_base, ost->mux_timebase);
        // Remembered now, because output_packet leaves the packet empty.
        int size = pkt->size;
        output_packet(of, pkt, ost, 0);
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO && vstats_filename)
            update_vstats(ost, size);
    }
}

// Forced key frames: "expr:" and an expression, "source" for the key frames
// of the input, or a comma-separated list of times where "chapters" with an
// optional offset stands for every chapter start of the output.
static const char* const forced_keyframes_const_names[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t", "t", NULL};
enum { FKF_N, FKF_N_FORCED, FKF_PREV_FORCED_N, FKF_PREV_FORCED_T, FKF_T };

// Turns the option text into an expression, a flag or a sorted list of times. It runs at the first
// frame and not at set-up, because the times are converted to the encoder's time base, which has
// to be final by then.
static void parse_forced_key_frames(tool_output_stream* ost)
{
    const char* kf = ost->forced_keyframes;
    AVCodecContext* enc = ost->enc_ctx;
    ost->forced_kf_ready = 1;
    if (!kf)
        return;
    if (!strncmp(kf, "expr:", 5)) {
        int ret = av_expr_parse(&ost->forced_keyframes_pexpr, kf + 5, forced_keyframes_const_names, NULL, NULL,
                                NULL, NULL, 0, NULL);
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Invalid force_key_frames expression '%s'\n", kf + 5);
            tool_exit(1);
        }
        ost->forced_keyframes_expr_const_values[FKF_N] = 0;
        ost->forced_keyframes_expr_const_values[FKF_N_FORCED] = 0;
        // There is no earlier forced frame yet. NAN makes comparisons with these two values false
        // until the first one is set.
        ost->forced_keyframes_expr_const_values[FKF_PREV_FORCED_N] = NAN;
        ost->forced_keyframes_expr_const_values[FKF_PREV_FORCED_T] = NAN;
        return;
    }
    if (!strcmp(kf, "source")) {
        ost->forced_kf_source = 1;
        return;
    }
    AVFormatContext* oc = output_files[ost->file_index]->ctx;
    const char* p = kf;
    while (*p) {
        size_t len = strcspn(p, ",");
        char item[128];
        av_strlcpy(item, p, FFMIN(len + 1, sizeof(item)));
        p += len;
        if (*p)
            p++;
        if (!strncmp(item, "chapters", 8)) {
            int64_t offset = 0;
            // Text after the word is read as a time and added to each chapter start. The chapters
            // are those of the output file, converted to microseconds before the sum and to
            // encoder ticks after it.
            if (item[8])
                offset = parse_time_or_exit("force_key_frames", item + 8, 1);
            for (unsigned c = 0; c < oc->nb_chapters; c++) {
                int64_t t = av_rescale_q(oc->chapters[c]->start, oc->chapters[c]->time_base, AV_TIME_BASE_Q) + offset;
                ost->forced_kf_pts = (int64_t*)grow_table(ost->forced_kf_pts, sizeof(int64_t), &ost->forced_kf_count,
                                                          ost->forced_kf_count + 1);
                ost->forced_kf_pts[ost->forced_kf_count - 1] = av_rescale_q(t, AV_TIME_BASE_Q, enc->time_base);
            }
        } else {
            int64_t t = parse_time_or_exit("force_key_frames", item, 1);
            ost->forced_kf_pts = (int64_t*)grow_table(ost->forced_kf_pts, sizeof(int64_t), &ost->forced_kf_count,
                                                      ost->forced_kf_count + 1);
            ost->forced_kf_pts[ost->forced_kf_count - 1] = av_rescale_q(t, AV_TIME_BASE_Q, enc->time_base);
        }
    }
    // is_forced_keyframe walks through the list in one direction only, so the times must be in
    // order even if the user mixed them with chapters.
    std::sort(ost->forced_kf_pts, ost->forced_kf_pts + ost->forced_kf_count);
}

// Decides for one frame and moves the state on, so it has to be called exactly once per encoded
// frame. Calling it twice would count n wrongly and use up list entries.
static int is_forced_keyframe(tool_output_stream* ost, AVFrame* frame)
{
    if (!ost->forced_kf_ready)
        parse_forced_key_frames(ost);
    if (!ost->forced_keyframes || frame->pts == AV_NOPTS_VALUE)
        return 0;
    if (ost->forced_kf_index < ost->forced_kf_count && frame->pts >= ost->forced_kf_pts[ost->forced_kf_index]) {
        // A late frame uses up all times it has passed: with 50 and 52 in the list, a frame at 55
        // is forced once and the index moves by two. Otherwise the next frame would be forced
        // again for the time 52.
        while (ost->forced_kf_index < ost->forced_kf_count && frame->pts >= ost->forced_kf_pts[ost->forced_kf_index])
            ost->forced_kf_index++;
        return 1;
    }
    if (ost->forced_keyframes_pexpr) {
        double* v = ost->forced_keyframes_expr_const_values;
        v[FKF_T] = frame->pts * av_q2d(ost->enc_ctx->time_base);
        // With gte(t,n_forced*5) the first frame at t = 0 is forced and n_forced becomes 1, so the
        // next one is the first frame at or after 5 s. The counters are updated after the
        // evaluation, so the expression sees the state before this frame.
        double res = av_expr_eval(ost->forced_keyframes_pexpr, v, NULL);
        int forced = res != 0;
        if (forced) {
            v[FKF_PREV_FORCED_N] = v[FKF_N];
            v[FKF_PREV_FORCED_T] = v[FKF_T];
            v[FKF_N_FORCED] += 1;
        }
        v[FKF_N] += 1;
        return forced;
    }
    if (ost->forced_kf_source)
        return frame->key_frame;
    return 0;
}

// Fits a filtered picture into the output's frame timing and encodes it not at all, once or
// several times. sync_opts is the position of the next output frame in encoder ticks, and the
// picture's pts says where it belongs. The sync method decides what happens to the difference.
static void do_video_out(tool_output_file* of, tool_output_stream* ost, AVFrame* next_picture)
{
    AVCodecContext* enc = ost->enc_ctx;
    int64_t nb_frames = 1;
    double sync_ipts = AV_NOPTS_VALUE;
    double delta = 0, delta0 = 0;
    tool_input_stream* ist = ost->source_index >= 0 ? input_streams[ost->source_index] : NULL;

    if (!next_picture)
        return;
    sync_ipts = (double)next_picture->pts;
    // delta0 is how far the picture is ahead of the next free position, and delta adds its own
    // length of one tick. At position 10 a picture with pts 13 gives 3 and 4, one with pts 7 gives
    // -3 and -2.
    delta0 = sync_ipts - ost->sync_opts;
    delta = delta0 + 1;

    int format_video_sync = video_sync_method;
    if (format_video_sync == VSYNC_AUTO) {
        // Automatic choice from what the container can store: formats with variable frame rate
        // keep the timestamps, formats without timestamps pass frames through, and the rest get a
        // constant rate. AVI is set to the variable method by name.
        if (!strcmp(of->ctx->oformat->name, "avi"))
            format_video_sync = VSYNC_VFR;
        else
            format_video_sync = (of->ctx->oformat->flags & AVFMT_VARIABLE_FPS)
                                    ? ((of->ctx->oformat->flags & AVFMT_NOTIMESTAMPS) ? VSYNC_PASSTHROUGH : VSYNC_VFR)
                                    : VSYNC_CFR;
        if (ist && format_video_sync == VSYNC_CFR && input_files[ist->file_index]->ctx->nb_streams == 1 &&
            input_files[ist->file_index]->input_ts_offset == 0)
            format_video_sync = VSYNC_VSCFR;
        if (format_video_sync == VSYNC_CFR && copy_ts)
            format_video_sync = VSYNC_VSCFR;
    }
    if (delta0 < 0 && delta > 0 && format_video_sync != VSYNC_PASSTHROUGH && format_video_sync != VSYNC_DROP) {
        if (delta0 < -0.6)
            av_log(NULL, AV_LOG_VERBOSE, "Past duration %f too large\n", -delta0);
        else
            av_log(NULL, AV_LOG_DEBUG, "Clipping frame in rate conversion by %f\n", -delta0);
        sync_ipts = (double)ost->sync_opts;
        delta = delta - delta0;
        delta0 = 0;
    }
    switch (format_video_sync) {
    case VSYNC_VSCFR:
        // The first picture may start late. Instead of filling the gap with copies, the output
        // position jumps to it, and from then on the method behaves like the constant rate below.
        if (ost->frame_number == 0 && delta0 >= 0.5) {
            av_log(NULL, AV_LOG_DEBUG, "Not duplicating %d initial frames\n", (int)lrintf((float)delta0));
            delta = 1;
            delta0 = 0;
            ost->sync_opts = llrint(sync_ipts);
        }
        /* fall through */
    case VSYNC_CFR:
        if (frame_drop_threshold && delta < frame_drop_threshold && ost->frame_number) {
            nb_frames = 0;
        } else if (delta < -1.1) {
            nb_frames = 0;
        } else if (delta > 1.1) {
            nb_frames = llrint(delta);
        }
        break;
    case VSYNC_VFR:
        // Variable rate: at position 10, pts 13 moves the position to 13 and leaves a gap. With
        // pts 9 delta is 0 and the picture goes to position 10, and with pts 8 it is dropped.
        if (delta <= -0.6)
            nb_frames = 0;
        else if (delta > 0.6)
            ost->sync_opts = llrint(sync_ipts);
        break;
    case VSYNC_DROP:
    case VSYNC_PASSTHROUGH:
        ost->sync_opts = llrint(sync_ipts);
        break;
    default:
        break;
    }
    // Copies may not exceed the frames still allowed: with 98 of 100 frames written, four copies
    // become two. When the limit is reached the result is 0 and the picture counts as dropped.
    nb_frames = FFMIN(nb_frames, ost->max_frames - ost->frame_number);
    if (nb_frames == 0) {
        nb_frames_drop++;
        av_log(NULL, AV_LOG_VERBOSE, "*** dropping frame %" PRId64 " from stream %d at ts %" PRId64 "\n", ost->frame_number,
               ost->st->index, next_picture->pts);
        return;
    }
    if (nb_frames > 1) {
        // A jump of this size points to a broken timestamp and not to a real gap. With the default
        // threshold the limit is 108000 * 30 = 3240000 frames.
        if (nb_frames > dts_error_threshold * 30) {
            av_log(NULL, AV_LOG_ERROR, "%" PRId64 " frame duplication too large, skipping\n", nb_frames - 1);
            nb_frames_drop++;
            return;
        }
        nb_frames_dup += (int)(nb_frames - 1);
        av_log(NULL, AV_LOG_VERBOSE, "*** %" PRId64 " dup!\n", nb_frames - 1);
        if ((unsigned)nb_frames_dup > dup_warning) {
            av_log(NULL, AV_LOG_WARNING, "More than %u frames duplicated\n", dup_warning);
            dup_warning *= 10;
        }
    }
    for (int64_t i = 0; i < nb_frames; i++) {
        AVFrame* in_picture = next_picture;
        // Copies share the same frame structure and differ in the pts alone, which takes the place
        // of the pts that came from the graph.
        in_picture->pts = ost->sync_opts;
        if (ost->first_pts == AV_NOPTS_VALUE)
            ost->first_pts = 0;
        if (!check_recording_time(ost))
            return;
        in_picture->quality = enc->global_quality;
        in_picture->pict_type = AV_PICTURE_TYPE_NONE;
        if (is_forced_keyframe(ost, in_picture)) {
            in_picture->pict_type = AV_PICTURE_TYPE_I;
            av_log(NULL, AV_LOG_DEBUG, "Forced keyframe at time %f\n", in_picture->pts * av_q2d(enc->time_base));
        }
        int ret = encode_frame(of, ost, in_picture);
        if (ret < 0 && ret != AVERROR_EOF) {
            av_log(NULL, AV_LOG_FATAL, "Video encoding failed\n");
            tool_exit(1);
        }
        // Moved on after encoding, because check_recording_time and the pts above use the position
        // of the current copy. frame_number is counted here, as write_packet leaves encoded video
        // out.
        ost->sync_opts++;
        ost->frame_number++;
    }
}

// Encodes one audio frame. The time limit is tested with the position where the last frame ended,
// and only then does sync_opts move: a frame with pts 1024 and 1024 samples sets it to 2048, which
// is where a following frame without a pts would be placed.
static void do_audio_out(tool_output_file* of, tool_output_stream* ost, AVFrame* frame)
{
    if (frame->pts == AV_NOPTS_VALUE || audio_sync_method < 0)
        frame->pts = ost->sync_opts;
    if (ost->first_pts == AV_NOPTS_VALUE)
        ost->first_pts = 0;
    if (!check_recording_time(ost))
        return;
    ost->sync_opts = frame->pts + frame->nb_samples;
    int ret = encode_frame(of, ost, frame);
    if (ret < 0 && ret != AVERROR_EOF) {
        av_log(NULL, AV_LOG_FATAL, "Audio encoding failed\n");
        tool_exit(1);
    }
}

// Encodes one subtitle and sends it as one packet, or as two for DVB. It changes the times inside
// sub, so the caller's structure holds shifted values afterwards.
static void do_subtitle_out(tool_output_file* of, tool_output_stream* ost, AVSubtitle* sub)
{
    int subtitle_out_max_size = 1024 * 1024;
    AVCodecContext* enc = ost->enc_ctx;
    AVPacket* pkt = ost->pkt;
    int64_t pts;

    if (sub->pts == AV_NOPTS_VALUE) {
        av_log(NULL, AV_LOG_ERROR, "Subtitle packets must have a pts\n");
        if (exit_on_error)
            tool_exit(1);
        return;
    }
    if (!subtitle_out) {
        // One buffer of 1 MiB serves all subtitle streams of a run. tool_cleanup frees it and
        // clears the pointer, which makes the next run allocate its own.
        subtitle_out = (uint8_t*)av_malloc(subtitle_out_max_size);
        if (!subtitle_out) {
            av_log(NULL, AV_LOG_FATAL, "Failed to allocate subtitle_out\n");
            tool_exit(1);
        }
    }
    // A DVB subtitle stays on screen until something replaces it. The second packet has no
    // rectangles and is placed at the end of the display time, so a subtitle at 10 s that lasts
    // 2000 ms is cleared at 12 s.
    int nb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE ? 2 : 1;
    pts = sub->pts;
    if (output_files[ost->file_index]->start_time != AV_NOPTS_VALUE)
        pts -= output_files[ost->file_index]->start_time;
    for (int i = 0; i < nb; i++) {
        unsigned save_num_rects = sub->num_rects;
        ost->sync_opts = av_rescale_q(pts, AV_TIME_BASE_Q, enc->time_base);
        if (!check_recording_time(ost))
            return;
        sub->pts = pts;
        // The start offset is moved into the pts, and the end time becomes a duration, as packets
        // have no separate display offset.
        sub->pts += av_rescale_q(sub->start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
        sub->end_display_time -= sub->start_display_time;
        sub->start_display_time = 0;
        if (i == 1)
            sub->num_rects = 0;
        ost->frames_encoded++;
        int subtitle_out_size = avcodec_encode_subtitle(enc, subtitle_out, subtitle_out_max_size, sub);
        // Restored so that the caller's avsubtitle_free still finds the rectangles and releases
        // them.
        if (i == 1)
            sub->num_rects = save_num_rects;
        if (subtitle_out_size < 0) {
            av_log(NULL, AV_LOG_FATAL, "Subtitle encoding failed\n");
            tool_exit(1);
        }
        av_packet_unref(pkt);
        if (av_new_packet(pkt, subtitle_out_size) < 0)
            tool_exit(1);
        memcpy(pkt->data, subtitle_out, subtitle_out_size);
        pkt->pts = av_rescale_q(sub->pts, AV_TIME_BASE_Q, ost->mux_timebase);
        pkt->duration = av_rescale_q(sub->end_display_time, AVRational{1, 1000}, ost->mux_timebase);
        if (enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE) {
            if (i == 0)
                pkt->pts += av_rescale_q(sub->start_display_time, AVRational{1, 1000}, ost->mux_timebase);
            else
                pkt->pts += av_rescale_q(sub->end_display_time, AVRational{1, 1000}, ost->mux_timebase);
        }
        // Subtitles are not reordered, so decoding and presentation time are the same.
        pkt->dts = pkt->pts;
        output_packet(of, pkt, ost, 0);
    }
}

// Pulls every frame the graphs have ready and hands them to the encoders.
static int reap_filters(int flush)
{
    (void)flush;
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        tool_output_file* of = output_files[ost->file_index];
        AVFilterContext* filter;
        AVCodecContext* enc = ost->enc_ctx;
        int ret = 0;

        // Copied streams, subtitle encoders without a graph, and graphs that are not configured
        // yet have no sink to read from.
        if (!ost->filter || !ost->filter->graph->graph)
            continue;
        filter = ost->filter->filter;
        if (!ost->initialized) {
            char error[1024] = "";
            // A stream behind a graph is set up here and not at the start, because size, format
            // and rate are known only once its graph is configured.
            ret = init_output_stream(ost, NULL, error, sizeof(error));
            if (ret < 0) {
                av_log(NULL, AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index,
                       ost->index, error);
                tool_exit(1);
            }
        }
        AVFrame* filtered_frame = ost->filtered_frame;
        while (1) {
            // a graph whose inputs were all ended is asked for everything it holds
            int flags = ost->filter->graph == drained_graph ? 0 : AV_BUFFERSINK_FLAG_NO_REQUEST;
            ret = av_buffersink_get_frame_flags(filter, filtered_frame, flags);
            if (ret < 0) {
                if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
                    av_log(NULL, AV_LOG_WARNING, "Error in av_buffersink_get_frame_flags(): %s\n", av_err2str(ret));
                break;
            }
            // A finished stream still takes its frames out of the sink and throws them away. Left
            // there, they would pile up in a graph that also feeds other streams.
            if (ost->finished) {
                av_frame_unref(filtered_frame);
                continue;
            }
            if (filtered_frame->pts != AV_NOPTS_VALUE) {
                int64_t start_time = (of->start_time == AV_NOPTS_VALUE) ? 0 : of->start_time;
                AVRational filter_tb = av_buffersink_get_time_base(filter);
                // Converts to encoder ticks and makes the output start at 0. A pts of 180000 at
                // 1/90000 is 2 s, or 50 ticks at 1/25; with a start time of 1 s the result is 50 -
                // 25 = 25.
                filtered_frame->pts = av_rescale_q(filtered_frame->pts, filter_tb, enc->time_base) -
                                      av_rescale_q(start_time, AV_TIME_BASE_Q, enc->time_base);
            }
            switch (av_buffersink_get_type(filter)) {
            case AVMEDIA_TYPE_VIDEO:
                if (!ost->frame_aspect_ratio.num)
                    enc->sample_aspect_ratio = filtered_frame->sample_aspect_ratio;
                do_video_out(of, ost, filtered_frame);
                break;
            case AVMEDIA_TYPE_AUDIO:
                // This break leaves the switch and not the loop, so the frame is released below
                // and the next one is tried.
                if (!(enc->codec->capabilities & AV_CODEC_CAP_PARAM_CHANGE) &&
                    enc->ch_layout.nb_channels != filtered_frame->ch_layout.nb_channels) {
                    av_log(NULL, AV_LOG_ERROR,
                           "Audio filter graph output is not normalized and encoder does not support parameter changes\n");
                    break;
                }
                do_audio_out(of, ost, filtered_frame);
                break;
            default:
                break;
            }
            av_frame_unref(filtered_frame);
        }
    }
    return 0;
}

// Empties the encoders at the end of a run. An encoded stream that never received a frame is first
// set up as far as possible, so that its file can still get a header. Graphs have to be drained
// before this, since an encoder takes no frames after the flush.
static void flush_encoders(void)
{
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        AVCodecContext* enc = ost->enc_ctx;
        tool_output_file* of = output_files[ost->file_index];
        if (!ost->encoding_needed)
            continue;
        if (!ost->initialized) {
            tool_filter_graph* fg = ost->filter ? ost->filter->graph : NULL;
            av_log(NULL, AV_LOG_WARNING, "Finishing stream %d:%d without any data written to it.\n", ost->file_index,
                   ost->st->index);
            if (ost->filter && !fg->graph) {
                for (int x = 0; x < fg->nb_inputs; x++) {
                    tool_input_filter* ifilter = fg->inputs[x];
                    // Without a decoded frame the format of a graph input is unknown. The
                    // container's codec parameters stand in for it, which is often enough to
                    // configure the graph.
                    if (ifilter->format < 0 &&
                        ifilter_parameters_from_codecpar(ifilter, ifilter->ist->st->codecpar) < 0) {
                        av_log(NULL, AV_LOG_ERROR, "Error copying paramerets from input stream\n");
                        tool_exit(1);
                    }
                }
                if (!ifilter_has_all_input_formats(fg))
                    continue;
                if (configure_filtergraph(fg) < 0) {
                    av_log(NULL, AV_LOG_ERROR, "Error configuring filter graph\n");
                    tool_exit(1);
                }
                finish_output_stream(ost);
            }
            init_output_stream_wrapper(ost, NULL, 1);
        }
        // Subtitles are encoded one at a time and leave nothing behind in the encoder.
        if (enc->codec_type != AVMEDIA_TYPE_VIDEO && enc->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        int ret = encode_frame(of, ost, NULL);
        if (ret != AVERROR_EOF) {
            av_log(NULL, AV_LOG_FATAL, "%s encoding failed: %s\n",
                   enc->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio", av_err2str(ret));
            tool_exit(1);
        }
    }
}

// ---------------------------------------------------------------- decoding

static int check_output_constraints(tool_input_stream* ist, tool_output_stream* ost)
{
    tool_output_file* of = output_files[ost->file_index];
    int ist_index = input_files[ist->file_index]->ist_index + ist->st->index;
    if (ost->source_index != ist_index)
        return 0;
    if (ost->finished)
        return 0;
    if (of->start_time != AV_NOPTS_VALUE && ist->pts < of->start_time)
        return 0;
    return 1;
}

// Copies one packet to one output: skips what lies before the start, stops after the recording
// time, converts the timestamps and shifts them so the file starts at 0. A NULL packet means the
// end of input and only flushes the bitstream filter.
static void do_streamcopy(tool_input_stream* ist, tool_output_stream* ost, const AVPacket* pkt)
{
    tool_output_file* of = output_files[ost->file_index];
    tool_input_file* f = input_files[ist->file_index];
    int64_t start_time = (of->start_time == AV_NOPTS_VALUE) ? 0 : of->start_time;
    int64_t ost_tb_start_time = av_rescale_q(start_time, AV_TIME_BASE_Q, ost->mux_timebase);
    AVPacket* opkt = ost->pkt;

    av_packet_unref(opkt);
    if (!pkt) {
        if (ost->bsf_ctx)
            output_packet(of, opkt, ost, 1);
        return;
    }
    // A copy that starts between key frames could not be decoded up to the next one. Packets are
    // skipped until the first key frame, unless the user asked to keep them.
    if ((!ost->frame_number && !(pkt->flags & AV_PKT_FLAG_KEY)) && !ost->copy_initial_nonkeyframes)
        return;
    if (!ost->frame_number && !ost->copy_prior_start) {
        int64_t comp_start = start_time;
        if (copy_ts && f->start_time != AV_NOPTS_VALUE)
            comp_start = FFMAX(start_time, f->start_time + f->ts_offset);
        // A packet without a pts is judged by the stream's running position in microseconds, the
        // others by their own pts in the stream's time base.
        if (pkt->pts == AV_NOPTS_VALUE ? ist->pts < comp_start
                                       : pkt->pts < av_rescale_q(comp_start, AV_TIME_BASE_Q, ist->st->time_base))
            return;
    }
    if (of->recording_time != INT64_MAX && ist->pts >= of->recording_time + start_time) {
        close_output_stream(ost);
        return;
    }
    if (f->recording_time != INT64_MAX) {
        int64_t start = f->ctx->start_time == AV_NOPTS_VALUE ? 0 : f->ctx->start_time;
        if (copy_ts)
            start += f->start_time != AV_NOPTS_VALUE ? f->start_time : 0;
        if (ist->pts >= f->recording_time + start) {
            close_output_stream(ost);
            return;
        }
    }
    // Takes a new reference and leaves pkt unchanged, because the same input packet may be copied
    // to further outputs.
    if (av_packet_ref(opkt, pkt) < 0)
        tool_exit(1);
    if (pkt->pts != AV_NOPTS_VALUE)
        opkt->pts = av_rescale_q(pkt->pts, ist->st->time_base, ost->mux_timebase) - ost_tb_start_time;
    if (pkt->dts == AV_NOPTS_VALUE) {
        opkt->dts = av_rescale_q(ist->dts, AV_TIME_BASE_Q, ost->mux_timebase);
    } else if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        int duration = av_get_audio_frame_duration2(ist->st->codecpar, pkt->size);
        if (!duration)
            duration = ist->st->codecpar->frame_size;
        // Audio times in a coarse time base are rounded. av_rescale_delta counts in samples and
        // remembers its position in the last argument, so the rounding errors of successive
        // packets do not turn into small gaps or overlaps.
        opkt->dts = av_rescale_delta(ist->st->time_base, pkt->dts, AVRational{1, ist->st->codecpar->sample_rate},
                                     duration, &ist->filter_in_rescale_delta_last, ost->mux_timebase);
        // For audio the pts follows the dts and replaces the value set above. The start is
        // subtracted here for the pts and further down for the dts, so both end up equal.
        opkt->pts = opkt->dts - ost_tb_start_time;
    } else {
        opkt->dts = av_rescale_q(pkt->dts, ist->st->time_base, ost->mux_timebase);
    }
    opkt->dts -= ost_tb_start_time;
    opkt->duration = av_rescale_q(pkt->duration, ist->st->time_base, ost->mux_timebase);
    output_packet(of, opkt, ost, 0);
}

// A graph about to be rebuilt still holds frames (queues of filters that
// look ahead or buffer, such as reverse or framerate). Ending its inputs
// pushes them through to the sinks, where reap_filters hands them to the
// encoders before the graph is replaced. Not for graphs feeding an audio
// encoder with a fixed frame size: the short remainder a sink gives at its
// end is only accepted by such an encoder as the last frame of the stream.
static int graph_can_be_drained(const tool_filter_graph* fg)
{
    for (int i = 0; i < fg->nb_outputs; i++) {
        const tool_output_stream* ost = fg->outputs[i]->ost;
        if (ost && ost->enc && ost->enc->type == AVMEDIA_TYPE_AUDIO &&
            !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            return 0;
    }
    return 1;
}

// Tells the graph's open inputs that they have ended. The input whose format changes ends at the
// pts of the new frame, where its old data stops. The others end at the position their stream has
// reached, converted from microseconds to the stream's time base.
static int drain_filtergraph(tool_filter_graph* fg, tool_input_filter* changed, int64_t pts)
{
    for (int i = 0; i < fg->nb_inputs; i++) {
        tool_input_filter* ifilter = fg->inputs[i];
        if (ifilter->eof || !ifilter->filter)
            continue;
        int64_t end = pts;
        if (ifilter != changed || end == AV_NOPTS_VALUE)
            end = av_rescale_q_rnd(ifilter->ist->pts, AV_TIME_BASE_Q, ifilter->ist->st->time_base,
                                   (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        int ret = av_buffersrc_close(ifilter->filter, end, AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0 && ret != AVERROR_EOF) {
            av_log(NULL, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
            return ret;
        }
    }
    return 0;
}

// Gives one decoded frame to one graph input and builds or rebuilds the graph where needed. While
// other inputs of the graph have no known format, the frame is kept in the input's queue. With
// keep_reference the caller's frame stays usable, otherwise the graph takes it over.
static int ifilter_send_frame(tool_input_filter* ifilter, AVFrame* frame, int keep_reference)
{
    tool_filter_graph* fg = ifilter->graph;
    int need_reinit, ret;
    need_reinit = ifilter->format != frame->format;
    switch (ifilter->ist->st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        need_reinit |= ifilter->sample_rate != frame->sample_rate ||
                       av_channel_layout_compare(&ifilter->ch_layout, &frame->ch_layout);
        break;
    case AVMEDIA_TYPE_VIDEO:
        need_reinit |= ifilter->width != frame->width || ifilter->height != frame->height;
        break;
    default:
        break;
    }
    // With the rebuilding switched off, a change of size or format is passed to the existing
    // graph. A change of the hardware frame pool, tested next, still forces a rebuild, as the
    // graph is tied to that pool.
    if (!ifilter->ist->reinit_filters && fg->graph)
        need_reinit = 0;
    if (!!ifilter->hw_frames_ctx != !!frame->hw_frames_ctx ||
        (ifilter->hw_frames_ctx && ifilter->hw_frames_ctx->data != frame->hw_frames_ctx->data))
        need_reinit = 1;
    if (need_reinit) {
        ret = ifilter_parameters_from_frame(ifilter, frame);
        if (ret < 0)
            return ret;
    }
    if (need_reinit || !fg->graph) {
        if (!ifilter_has_all_input_formats(fg)) {
            // The decoder reuses its frame for the next picture, so the queue gets a separate
            // reference to the data.
            AVFrame* tmp = av_frame_clone(frame);
            if (!tmp)
                return AVERROR(ENOMEM);
            ret = av_fifo_write(ifilter->frame_queue, &tmp, 1);
            if (ret < 0)
                av_frame_free(&tmp);
            return ret;
        }
        if (fg->graph && graph_can_be_drained(fg)) {
            ret = drain_filtergraph(fg, ifilter, frame->pts);
            if (ret < 0)
                return ret;
            drained_graph = fg;
        }
        // The finished frames have to be taken from the old graph before configure_filtergraph
        // replaces it, since they would disappear with it. drained_graph is set for the length of
        // this call only and makes reap_filters ask the sinks for more.
        ret = reap_filters(1);
        drained_graph = NULL;
        if (ret < 0 && ret != AVERROR_EOF) {
            av_log(NULL, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
            return ret;
        }
        ret = configure_filtergraph(fg);
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error reinitializing filters!\n");
            return ret;
        }
    }
    ret = av_buffersrc_add_frame_flags(ifilter->filter, frame,
                                       AV_BUFFERSRC_FLAG_PUSH | (keep_reference ? AV_BUFFERSRC_FLAG_KEEP_REF : 0));
    if (ret < 0) {
        if (ret != AVERROR_EOF)
            av_log(NULL, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
        return ret;
    }
    return 0;
}

// Ends one graph input. If the graph was never built, the format is taken from the codec
// parameters instead, so that an input without a single frame does not keep the other inputs of
// the graph waiting for ever.
static int ifilter_send_eof(tool_input_filter* ifilter, int64_t pts)
{
    ifilter->eof = 1;
    if (ifilter->filter) {
        int ret = av_buffersrc_close(ifilter->filter, pts, AV_BUFFERSRC_FLAG_PUSH);
        if (ret < 0)
            return ret;
    } else {
        if (ifilter->format < 0) {
            int ret = ifilter_parameters_from_codecpar(ifilter, ifilter->ist->st->codecpar);
            if (ret < 0)
                return ret;
        }
        if (ifilter->format < 0 && (ifilter->type == AVMEDIA_TYPE_AUDIO || ifilter->type == AVMEDIA_TYPE_VIDEO)) {
            av_log(NULL, AV_LOG_ERROR, "Cannot determine format of input stream %d:%d after EOF\n",
                   ifilter->ist->file_index, ifilter->ist->st->index);
            return AVERROR_INVALIDDATA;
        }
    }
    return 0;
}

static int send_frame_to_filters(tool_input_stream* ist, AVFrame* decoded_frame)
{
    int ret = 0;
    for (int i = 0; i < ist->nb_filters; i++) {
        // Every input but the last gets a reference of its own. The last one may take over the
        // frame, which saves a copy of the reference.
        ret = ifilter_send_frame(ist->filters[i], decoded_frame, i < ist->nb_filters - 1);
        // A graph that has ended wants no more data. For the decoder this is no error, and the
        // remaining graphs still get the frame.
        if (ret == AVERROR_EOF)
            ret = 0;
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Failed to inject frame into filter network: %s\n", av_err2str(ret));
            break;
        }
    }
    return ret;
}

static int send_filter_eof(tool_input_stream* ist)
{
    int64_t pts = av_rescale_q_rnd(ist->pts, AV_TIME_BASE_Q, ist->st->time_base,
                                   (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    for (int i = 0; i < ist->nb_filters; i++) {
        int ret = ifilter_send_eof(ist->filters[i], pts);
        if (ret < 0)
            return ret;
    }
    return 0;
}

// Sends one packet to the decoder and forwards the frames that come out; NULL drains it. got_eof
// is set when the decoder is empty. Decoding errors are counted and give 0, so that a damaged
// packet does not end the run unless exit_on_error is set.
static int decode_frames(tool_input_stream* ist, const AVPacket* pkt, int* got_eof)
{
    AVCodecContext* avctx = ist->dec_ctx;
    update_benchmark(NULL, 0, 0);
    int ret = avcodec_send_packet(avctx, pkt);
    *got_eof = 0;
    if (ret < 0 && ret != AVERROR_EOF) {
        av_log(NULL, AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
               av_err2str(ret));
        decode_error_stat[1]++;
        if (exit_on_error)
            tool_exit(1);
        // A packet that was refused brings no new frames. When draining, the function goes on,
        // because frames may still be waiting.
        if (pkt)
            return 0;
    }
    while (1) {
        AVFrame* frame = ist->decoded_frame;
        ret = avcodec_receive_frame(avctx, frame);
        update_benchmark(avctx->codec_type == AVMEDIA_TYPE_AUDIO ? "decode_audio %d.%d" : "decode_video %d.%d",
                         ist->file_index, ist->st->index);
        if (ret == AVERROR(EAGAIN))
            return 0;
        if (ret == AVERROR_EOF) {
            *got_eof = 1;
            return 0;
        }
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
                   av_err2str(ret));
            decode_error_stat[1]++;
            if (exit_on_error)
                tool_exit(1);
            return 0;
        }
        if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            av_log(NULL, exit_on_error ? AV_LOG_FATAL : AV_LOG_WARNING, "%s: corrupt decoded frame in stream %d\n",
                   input_files[ist->file_index]->ctx->url, ist->st->index);
            if (exit_on_error)
                tool_exit(1);
        }
        decode_error_stat[0]++;
        ist->frames_decoded++;
        ist->got_output = 1;
        if (ist->hwaccel_retrieve && frame->format == ist->hwaccel_pix_fmt) {
            // The picture lies in the memory of a hardware device. It is fetched before the
            // filters see it.
            ret = hwaccel_retrieve_data(avctx, frame);
            if (ret < 0) {
                av_frame_unref(frame);
                return ret;
            }
        }
        if (avctx->codec_type == AVMEDIA_TYPE_VIDEO) {
            frame->pts = frame->best_effort_timestamp;
            if (ist->framerate.num)
                frame->pts = av_rescale_q(frame->pts, ist->st->time_base, av_inv_q(ist->framerate));
            if (frame->pts != AV_NOPTS_VALUE)
                ist->next_pts = ist->pts = av_rescale_q(frame->best_effort_timestamp, ist->st->time_base, AV_TIME_BASE_Q);
        } else if (avctx->codec_type == AVMEDIA_TYPE_AUDIO) {
            AVRational decoded_frame_tb;
            ist->samples_decoded += frame->nb_samples;
            if (frame->pts != AV_NOPTS_VALUE) {
                decoded_frame_tb = ist->st->time_base;
            } else {
                // Without a timestamp the audio continues where the last frame ended. That value
                // is in microseconds, which is why decoded_frame_tb changes with it.
                frame->pts = ist->next_pts == AV_NOPTS_VALUE ? 0 : ist->next_pts;
                decoded_frame_tb = AV_TIME_BASE_Q;
            }
            if (frame->pts != AV_NOPTS_VALUE) {
                ist->pts = av_rescale_q(frame->pts, decoded_frame_tb, AV_TIME_BASE_Q);
                // From here on the pts counts samples. The function remembers its position between
                // calls, so that rounded container times do not appear as gaps of a few samples.
                frame->pts = av_rescale_delta(decoded_frame_tb, frame->pts, AVRational{1, frame->sample_rate},
                                              frame->nb_samples, &ist->filter_in_rescale_delta_last,
                                              AVRational{1, frame->sample_rate});
                // The expected start of the next frame: 1024 samples at 48000 Hz add 21333
                // microseconds.
                ist->next_pts = ist->pts + ((int64_t)AV_TIME_BASE * frame->nb_samples) / frame->sample_rate;
            }
        }
        log_debug_ts("decoder", ist->file_index, ist->st->index, frame->pts, AV_NOPTS_VALUE, ist->st->time_base);
        ret = send_frame_to_filters(ist, frame);
        av_frame_unref(frame);
        if (ret < 0) {
            // Unlike a decoding error, a failure in the filters ends the run.
            av_log(NULL, AV_LOG_FATAL, "Error while processing the decoded data for stream #%d:%d\n", ist->file_index,
                   ist->st->index);
            tool_exit(1);
        }
    }
}

// ---------------------------------------------------------------- subtitles as video

int sub2video_prepare(tool_input_stream* ist, tool_input_filter* ifilter)
{
    AVFormatContext* avf = input_files[ist->file_index]->ctx;
    int w = ist->dec_ctx->width, h = ist->dec_ctx->height;
    // a canvas as large as the largest video of the same file, else PAL size
    if (!(w && h)) {
        for (unsigned i = 0; i < avf->nb_streams; i++) {
            if (avf->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                w = FFMAX(w, avf->streams[i]->codecpar->width);
                h = FFMAX(h, avf->streams[i]->codecpar->height);
            }
        }
        if (!(w && h)) {
            w = FFMAX(w, 720);
            h = FFMAX(h, 576);
        }
        av_log(avf, AV_LOG_INFO, "sub2video: using %dx%d canvas\n", w, h);
    }
    ist->sub2video.w = ifilter->width = ist->dec_ctx->width ? ist->dec_ctx->width : w;
    ist->sub2video.h = ifilter->height = ist->dec_ctx->height ? ist->dec_ctx->height : h;
    ifilter->format = AV_PIX_FMT_BGRA;
    if (!ist->sub2video.frame) {
        ist->sub2video.frame = av_frame_alloc();
        if (!ist->sub2video.frame)
            return AVERROR(ENOMEM);
    }
    ist->sub2video.last_pts = INT64_MIN;
    ist->sub2video.end_pts = INT64_MIN;
    ist->sub2video.initialize = 1;
    return 0;
}

// Takes a new cleared buffer each time. The last canvas may still be referenced inside the graph,
// and drawing into it would change pictures already sent. Zero bytes mean fully transparent in
// BGRA.
static int sub2video_get_blank_frame(tool_input_stream* ist)
{
    AVFrame* frame = ist->sub2video.frame;
    av_frame_unref(frame);
    frame->width = ist->sub2video.w;
    frame->height = ist->sub2video.h;
    frame->format = AV_PIX_FMT_BGRA;
    int ret = av_frame_get_buffer(frame, 0);
    if (ret < 0)
        return ret;
    memset(frame->data[0], 0, (size_t)frame->height * frame->linesize[0]);
    return 0;
}

// Draws one palette bitmap onto the canvas. Rectangles that do not fit completely are skipped with
// a warning, so the loops need no clipping.
static void sub2video_copy_rect(uint8_t* dst, int dst_linesize, int w, int h, const AVSubtitleRect* r)
{
    if (r->type != SUBTITLE_BITMAP) {
        av_log(NULL, AV_LOG_WARNING, "sub2video: non-bitmap subtitle\n");
        return;
    }
    if (r->x < 0 || r->x + r->w > w || r->y < 0 || r->y + r->h > h) {
        av_log(NULL, AV_LOG_WARNING, "sub2video: rectangle (%d %d %d %d) overflowing %d %d\n", r->x, r->y, r->w, r->h,
               w, h);
        return;
    }
    // Four bytes per pixel: with a line size of 2880, the point x 10, y 2 starts at byte 2 * 2880
    // + 40 = 5800.
    dst += r->y * dst_linesize + r->x * 4;
    const uint8_t* src = r->data[0];
    const uint32_t* pal = (const uint32_t*)r->data[1];
    for (int y = 0; y < r->h; y++) {
        uint32_t* dst2 = (uint32_t*)dst;
        // Each source byte is an index into the palette, whose 32-bit entries are copied as they
        // are. Existing pixels are replaced, not blended.
        for (int x = 0; x < r->w; x++)
            *(dst2++) = pal[src[x]];
        dst += dst_linesize;
        src += r->linesize[0];
    }
}

// Sends the current canvas to the graphs with a new pts. The reference is kept, because the same
// canvas goes to several graphs and may be sent again by the heartbeat.
static void sub2video_push_ref(tool_input_stream* ist, int64_t pts)
{
    AVFrame* frame = ist->sub2video.frame;
    ist->sub2video.last_pts = frame->pts = pts;
    for (int i = 0; i < ist->nb_filters; i++) {
        if (!ist->filters[i]->filter)
            continue;
        int ret = av_buffersrc_add_frame_flags(ist->filters[i]->filter, frame,
                                               AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
        if (ret != AVERROR_EOF && ret < 0)
            av_log(NULL, AV_LOG_WARNING, "Error while add the frame to buffer source(%s).\n", av_err2str(ret));
    }
}

// Draws a new canvas and sends it: the rectangles of sub, or an empty one when sub is NULL. The
// end time is kept so that the heartbeat knows when the subtitle has to disappear. An empty canvas
// has no end, so its end is INT64_MAX.
void sub2video_update(tool_input_stream* ist, int64_t heartbeat_pts, const AVSubtitle* sub)
{
    AVFrame* frame = ist->sub2video.frame;
    int64_t pts, end_pts;
    unsigned num_rects;
    if (!frame)
        return;
    if (sub) {
        // Display times are in milliseconds relative to the pts in microseconds, hence the factor
        // 1000. LL makes the product 64 bits wide.
        pts = av_rescale_q(sub->pts + sub->start_display_time * 1000LL, AV_TIME_BASE_Q, ist->st->time_base);
        end_pts = av_rescale_q(sub->pts + sub->end_display_time * 1000LL, AV_TIME_BASE_Q, ist->st->time_base);
        num_rects = sub->num_rects;
    } else {
        // an empty frame at the end of the last subtitle, or at the first heartbeat
        pts = ist->sub2video.initialize ? heartbeat_pts : ist->sub2video.end_pts;
        end_pts = INT64_MAX;
        num_rects = 0;
    }
    if (sub2video_get_blank_frame(ist) < 0) {
        av_log(NULL, AV_LOG_ERROR, "Impossible to get a blank canvas.\n");
        return;
    }
    for (unsigned i = 0; i < num_rects; i++)
        sub2video_copy_rect(frame->data[0], frame->linesize[0], frame->width, frame->height, sub->rects[i]);
    sub2video_push_ref(ist, pts);
    ist->sub2video.end_pts = end_pts;
    ist->sub2video.initialize = 0;
}

// Keeps subtitle inputs of a graph moving while the other streams of their
// file go on.
static void sub2video_heartbeat(tool_input_stream* ist, int64_t pts)
{
    tool_input_file* infile = input_files[ist->file_index];
    for (int i = 0; i < infile->nb_streams; i++) {
        tool_input_stream* ist2 = input_streams[infile->ist_index + i];
        if (!ist2->sub2video.frame)
            continue;
        // One tick before the packet that triggered the heartbeat, so a subtitle that starts at
        // that very time can still be sent with a later pts.
        int64_t pts2 = av_rescale_q(pts, ist->st->time_base, ist2->st->time_base) - 1;
        if (pts2 <= ist2->sub2video.last_pts)
            continue;
        // The subtitle on screen has run out. With an end at 12000 ticks, a packet at 12001 gives
        // pts2 = 12000, and an empty canvas is sent for the time 12000.
        if (pts2 >= ist2->sub2video.end_pts || ist2->sub2video.initialize)
            sub2video_update(ist2, pts2 + 1, NULL);
        unsigned nb_reqs = 0;
        for (int j = 0; j < ist2->nb_filters; j++)
            if (ist2->filters[j]->filter)
                nb_reqs += av_buffersrc_get_nb_failed_requests(ist2->filters[j]->filter);
        // A graph asked this input for a frame and got none. Repeating the canvas lets an overlay
        // go on with the video instead of waiting for the next subtitle.
        if (nb_reqs)
            sub2video_push_ref(ist2, pts2);
    }
}

// Ends the subtitle inputs of the graphs. A subtitle still on screen is cleared first, then a NULL
// frame tells each configured graph that no more will come.
static void sub2video_flush(tool_input_stream* ist)
{
    if (ist->sub2video.end_pts < INT64_MAX)
        sub2video_update(ist, INT64_MAX, NULL);
    for (int i = 0; i < ist->nb_filters; i++) {
        if (ist->filters[i]->filter) {
            int ret = av_buffersrc_add_frame(ist->filters[i]->filter, NULL);
            if (ret != AVERROR_EOF && ret < 0)
                av_log(NULL, AV_LOG_WARNING, "Flush the frame error.\n");
        }
        ist->filters[i]->eof = 1;
    }
}

// Sends a decoded subtitle to its users: drawn into graphs, and encoded for each matching subtitle
// output. If the stream feeds graphs but has no canvas yet, the subtitle waits in a queue and
// nothing else happens with it in this call.
static void output_subtitle(tool_input_stream* ist, AVSubtitle* subtitle)
{
    if (ist->sub2video.frame) {
        sub2video_update(ist, INT64_MIN, subtitle);
    } else if (ist->nb_filters) {
        if (!ist->sub2video.sub_queue)
            ist->sub2video.sub_queue = av_fifo_alloc2(8, sizeof(AVSubtitle), AV_FIFO_FLAG_AUTO_GROW);
        if (!ist->sub2video.sub_queue)
            tool_exit(1);
        // the queue keeps its own copy of the rectangles
        if (av_fifo_write(ist->sub2video.sub_queue, subtitle, 1) < 0)
            tool_exit(1);
        // The queue now holds the pointers to the rectangles. Clearing the caller's structure
        // makes its later avsubtitle_free do nothing, as the rectangles would otherwise be freed
        // while still queued.
        memset(subtitle, 0, sizeof(*subtitle));
        return;
    }
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (!check_output_constraints(ist, ost) || !ost->encoding_needed || ost->enc->type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        do_subtitle_out(output_files[ost->file_index], ost, subtitle);
    }
}

static int transcode_subtitles(tool_input_stream* ist, const AVPacket* pkt)
{
    AVSubtitle subtitle;
    int got_output = 0;
    if (!pkt) {
        // a subtitle held back for its duration goes out as it is
        if (ist->prev_sub_valid) {
            output_subtitle(ist, &ist->prev_sub);
            avsubtitle_free(&ist->prev_sub);
            ist->prev_sub_valid = 0;
        }
        return 0;
    }
    AVPacket* tmp = av_packet_alloc();
    if (!tmp)
        return AVERROR(ENOMEM);
    // The decoding call takes a packet that is not const, so it works on a second reference and
    // leaves the caller's packet as it was for the stream copies.
    av_packet_ref(tmp, pkt);
    int ret = avcodec_decode_subtitle2(ist->dec_ctx, &subtitle, &got_output, tmp);
    av_packet_free(&tmp);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Error while decoding stream #%d:%d: %s\n", ist->file_index, ist->st->index,
               av_err2str(ret));
        decode_error_stat[1]++;
        if (exit_on_error)
            tool_exit(1);
        return ret;
    }
    if (!got_output)
        return 0;
    decode_error_stat[0]++;
    ist->frames_decoded++;
    ist->got_output = 1;
    if (ist->fix_sub_duration) {
        // each subtitle waits for the next one and ends no later than it starts
        if (ist->prev_sub_valid) {
            // From microseconds to milliseconds: a subtitle at 1000000 followed by one at 3500000
            // may last 2500 ms, so a display time of 4000 is cut to 2500. If the result is 0 or
            // less, the held subtitle is freed without output.
            int end = (int)av_rescale(subtitle.pts - ist->prev_sub.pts, 1, 1000);
            if (end < (int)ist->prev_sub.end_display_time) {
                av_log(ist->dec_ctx, AV_LOG_DEBUG, "Subtitle duration reduced from %" PRIu32 " to %d%s\n",
                       ist->prev_sub.end_display_time, end, end <= 0 ? ", dropping it" : "");
                ist->prev_sub.end_display_time = end;
            }
            AVSubtitle held = ist->prev_sub;
            // The new subtitle takes the waiting place before the old one is sent, and the old one
            // is freed from the local copy. prev_sub_valid stays 1, as there is again one waiting.
            ist->prev_sub = subtitle;
            if (held.end_display_time > 0)
                output_subtitle(ist, &held);
            avsubtitle_free(&held);
        } else {
            ist->prev_sub = subtitle;
            ist->prev_sub_valid = 1;
        }
        return 0;
    }
    output_subtitle(ist, &subtitle);
    avsubtitle_free(&subtitle);
    return 0;
}

// Takes one packet of a stream, or NULL at its end, through decoding and stream copy, and keeps
// the stream's clock. dts and pts are the current position and next_dts and next_pts the expected
// one, in microseconds. Other functions use them for start and end checks and for gaps in the
// timestamps.
static void process_input_packet(tool_input_stream* ist, const AVPacket* pkt, int no_eof)
{
    if (!ist->saw_first_ts) {
        // With reordered frames the first dts lies before the first pts: two B frames at 25 fps
        // start the clock at -80000 microseconds.
        ist->dts = ist->st->avg_frame_rate.num
                       ? (int64_t)(-ist->dec_ctx->has_b_frames * AV_TIME_BASE / av_q2d(ist->st->avg_frame_rate))
                       : 0;
        ist->pts = 0;
        if (pkt && pkt->pts != AV_NOPTS_VALUE && !ist->decoding_needed) {
            ist->dts += av_rescale_q(pkt->pts, ist->st->time_base, AV_TIME_BASE_Q);
            ist->pts = ist->dts;
        }
        ist->saw_first_ts = 1;
    }
    if (ist->next_dts == AV_NOPTS_VALUE)
        ist->next_dts = ist->dts;
    if (ist->next_pts == AV_NOPTS_VALUE)
        ist->next_pts = ist->pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE) {
        ist->next_dts = ist->dts = av_rescale_q(pkt->dts, ist->st->time_base, AV_TIME_BASE_Q);
        // For decoded video the dts is no presentation time because of the reordering. There
        // decode_frames sets the pts from the frames.
        if (ist->dec_ctx->codec_type != AVMEDIA_TYPE_VIDEO || !ist->decoding_needed)
            ist->next_pts = ist->pts = ist->dts;
    }

    if (ist->decoding_needed) {
        if (ist->dec_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            if (pkt || !no_eof)
                transcode_subtitles(ist, pkt);
            if (!pkt && !no_eof && ist->nb_filters) {
                if (ist->sub2video.frame) {
                    sub2video_flush(ist);
                } else if (send_filter_eof(ist) < 0) {
                    av_log(NULL, AV_LOG_FATAL, "Error marking filters as finished\n");
                    tool_exit(1);
                }
            }
        } else {
            int got_eof = 0;
            decode_frames(ist, pkt, &got_eof);
            if (!pkt && !no_eof) {
                // drained: close the graph inputs this stream feeds
                while (!got_eof) {
                    if (decode_frames(ist, NULL, &got_eof) < 0)
                        break;
                    if (!got_eof)
                        break;
                }
                // Sent after the last frame has gone into the graphs, as a closed input accepts no
                // further frames.
                if (send_filter_eof(ist) < 0) {
                    av_log(NULL, AV_LOG_FATAL, "Error marking filters as finished\n");
                    tool_exit(1);
                }
            }
        }
    }

    if (!ist->decoding_needed && pkt) {
        // Without a decoder the clock is advanced by the length of the packet: for audio 1024
        // samples at 48000 Hz are 21333 microseconds, for video the packet's duration or one frame
        // at the average rate.
        ist->dts = ist->next_dts;
        switch (ist->dec_ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            if (ist->dec_ctx->sample_rate)
                ist->next_dts += ((int64_t)AV_TIME_BASE * ist->dec_ctx->frame_size) / ist->dec_ctx->sample_rate;
            else
                ist->next_dts += av_rescale_q(pkt->duration, ist->st->time_base, AV_TIME_BASE_Q);
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (pkt->duration)
                ist->next_dts += av_rescale_q(pkt->duration, ist->st->time_base, AV_TIME_BASE_Q);
            else if (ist->st->avg_frame_rate.num)
                ist->next_dts += (int64_t)(AV_TIME_BASE / av_q2d(ist->st->avg_frame_rate));
            break;
        default:
            break;
        }
        ist->pts = ist->dts;
        ist->next_pts = ist->next_dts;
    }
    // An input can be decoded and copied at the same time, so this loop runs whether or not the
    // stream was decoded above.
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (!ost->stream_copy || !check_output_constraints(ist, ost))
            continue;
        do_streamcopy(ist, ost, pkt);
    }
}

// Called by the decoder with the pixel formats it can deliver. Returns the first hardware format
// that fits the device chosen for the stream, and otherwise the first software format, where the
// loop stops. The context's opaque field leads back to the stream.
static AVPixelFormat get_format(AVCodecContext* s, const AVPixelFormat* pix_fmts)
{
    tool_input_stream* ist = (tool_input_stream*)s->opaque;
    const AVPixelFormat* p;
    for (p = pix_fmts; *p != AV_PIX_FMT_NONE; p++) {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        const AVCodecHWConfig* config = NULL;
        if (!(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            break;
        if (ist->hwaccel_id == HWACCEL_GENERIC || ist->hwaccel_id == HWACCEL_AUTO) {
            for (int i = 0;; i++) {
                config = avcodec_get_hw_config(s->codec, i);
                if (!config)
                    break;
                if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
                    continue;
                if (config->pix_fmt == *p)
                    break;
            }
        }
        if (config && config->device_type == ist->hwaccel_device_type) {
            // Tells decode_frames to fetch pictures from the device. It also compares the format
            // of each frame, since a decoder can fall back to software output.
            ist->hwaccel_retrieve = 1;
            ist->hwaccel_pix_fmt = *p;
            break;
        }
    }
    return *p;
}

// Opens the decoder of one input stream; streams that are only copied need none. The callback and
// opaque have to be set before avcodec_open2, as the decoder may ask for a pixel format from then
// on.
static int init_input_stream(int ist_index, char* error, int error_len)
{
    tool_input_stream* ist = input_streams[ist_index];
    if (!ist->decoding_needed)
        return 0;
    const AVCodec* codec = ist->dec;
    if (!codec) {
        snprintf(error, error_len, "Decoder (codec %s) not found for input stream #%d:%d",
                 avcodec_get_name(ist->dec_ctx->codec_id), ist->file_index, ist->st->index);
        return AVERROR(EINVAL);
    }
    ist->dec_ctx->opaque = ist;
    ist->dec_ctx->get_format = get_format;
    // Decoders need the time base of the packets to compute timestamps for their output.
    ist->dec_ctx->pkt_timebase = ist->st->time_base;
    if (ist->dec_ctx->codec_id == AV_CODEC_ID_DVB_SUBTITLE && (ist->decoding_needed & 1)) {
        av_dict_set(&ist->decoder_opts, "compute_edt", "1", AV_DICT_DONT_OVERWRITE);
        if (ist->decoding_needed & 2)
            av_log(NULL, AV_LOG_WARNING,
                   "Warning using DVB subtitles for filtering and output at the same time is not fully supported, also "
                   "see -compute_edt [0|1]\n");
    }
    if (!av_dict_get(ist->decoder_opts, "threads", NULL, 0))
        av_dict_set(&ist->decoder_opts, "threads", "auto", 0);
    // An attached picture is a single frame, and threads would only add delay and memory. Set
    // after the default above, so it also replaces a number given by the user.
    if (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        av_dict_set(&ist->decoder_opts, "threads", "1", 0);
    int ret = hw_device_setup_for_decode(ist);
    if (ret < 0) {
        snprintf(error, error_len, "Device setup failed for decoder on input stream #%d:%d : %s", ist->file_index,
                 ist->st->index, av_err2str(ret));
        return ret;
    }
    if ((ret = avcodec_open2(ist->dec_ctx, codec, &ist->decoder_opts)) < 0) {
        if (ret == AVERROR_EXPERIMENTAL)
            tool_exit(1);
        snprintf(error, error_len, "Error while opening decoder for input stream #%d:%d : %s", ist->file_index,
                 ist->st->index, av_err2str(ret));
        return ret;
    }
    ist->dec_opened = 1;
    // What remains in the dictionary after opening is an option the decoder does not know.
    assert_avoptions(ist->decoder_opts);
    ist->decoded_frame = av_frame_alloc();
    ist->pkt = av_packet_alloc();
    if (!ist->decoded_frame || !ist->pkt)
        return AVERROR(ENOMEM);
    return 0;
}

// ---------------------------------------------------------------- the loop

static int need_output(void)
{
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        tool_output_file* of = output_files[ost->file_index];
        AVFormatContext* os = of->ctx;
        // A limit above INT64_MAX is lowered to it before the cast. It would otherwise turn
        // negative, and the file would count as full from the start.
        if (ost->finished || (os->pb && avio_tell(os->pb) >= (int64_t)FFMIN(of->limit_filesize, (uint64_t)INT64_MAX)))
            continue;
        if (ost->frame_number >= ost->max_frames) {
            for (unsigned j = 0; j < of->ctx->nb_streams; j++)
                close_output_stream(output_streams[of->ost_index + j]);
            continue;
        }
        return 1;
    }
    return 0;
}

// Picks the stream with the smallest last dts in microseconds, so that the outputs advance evenly
// and the muxers need little buffering. With last packets at 1.0 s and 0.8 s the second is served.
// A stream without packets counts as the earliest.
static tool_output_stream* choose_output(void)
{
    int64_t opts_min = INT64_MAX;
    tool_output_stream* ost_min = NULL;
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        int64_t opts = ost->last_mux_dts == AV_NOPTS_VALUE
                           ? INT64_MIN
                           : av_rescale_q(ost->last_mux_dts, ost->st->time_base, AV_TIME_BASE_Q);
        if (ost->last_mux_dts == AV_NOPTS_VALUE)
            av_log(NULL, AV_LOG_DEBUG,
                   "cur_dts is invalid st:%d (%d) [init:%d i_done:%d finish:%d] (this is harmless if it occurs once at "
                   "the start per stream)\n",
                   ost->st->index, ost->st->id, ost->initialized, ost->inputs_done, ost->finished);
        // Streams that are not set up go first, because their file cannot write its header without
        // them and the packets of the other streams pile up in the queues.
        if (!ost->initialized && !ost->inputs_done)
            return ost->unavailable ? NULL : ost;
        if (!ost->finished && opts < opts_min) {
            opts_min = opts;
            // NULL for a stream that waits for input makes transcode_step pause, instead of
            // letting the other streams run ahead of it.
            ost_min = ost->unavailable ? NULL : ost;
        }
    }
    return ost_min;
}

static int got_eagain(void)
{
    for (int i = 0; i < nb_output_streams; i++)
        if (output_streams[i]->unavailable)
            return 1;
    return 0;
}

static void reset_eagain(void)
{
    for (int i = 0; i < nb_input_files; i++)
        input_files[i]->eagain = 0;
    for (int i = 0; i < nb_output_streams; i++)
        output_streams[i]->unavailable = 0;
}

// Reads the next packet of a file. With rate emulation it gives EAGAIN while a stream of the file
// is ahead of the wall clock: a stream at 2000000 microseconds has to wait until 2 s have passed
// since its start.
static int get_input_packet(tool_input_file* f, AVPacket* pkt)
{
    if (f->rate_emu) {
        for (int i = 0; i < f->nb_streams; i++) {
            tool_input_stream* ist = input_streams[f->ist_index + i];
            int64_t pts = av_rescale(ist->dts, 1000000, AV_TIME_BASE);
            int64_t now = av_gettime_relative() - ist->start;
            if (pts > now)
                return AVERROR(EAGAIN);
        }
    }
    return av_read_frame(f->ctx, pkt);
}

// Goes back to the start of the file for another loop and works out how far the next pass has to
// be shifted. An endless loop has a negative count, which is not lowered.
static int seek_to_start(tool_input_file* ifile)
{
    AVFormatContext* is = ifile->ctx;
    int ret = avformat_seek_file(is, -1, INT64_MIN, is->start_time, is->start_time, 0);
    if (ret < 0)
        return ret;
    // the offset of the next loop: everything read so far (the packets
    // already carry the earlier offsets) plus the length of the last frame
    int64_t duration = 0;
    for (int i = 0; i < ifile->nb_streams; i++) {
        tool_input_stream* ist = input_streams[ifile->ist_index + i];
        AVCodecParameters* par = ist->st->codecpar;
        if (ist->max_pts == INT64_MIN || ist->min_pts == INT64_MAX)
            continue;
        // The distance from first to last pts leaves out the last frame. At 25 fps, pictures from
        // 0 to 9.96 s give 9.96 + 0.04 = 10 s. After the second pass they reach 19.96 s and the
        // result is 20 s, so the shift grows with every loop.
        int64_t d = av_rescale_q(ist->max_pts - ist->min_pts, ist->st->time_base, AV_TIME_BASE_Q);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate && par->frame_size)
            d += av_rescale(par->frame_size, AV_TIME_BASE, par->sample_rate);
        else if (ist->st->avg_frame_rate.num)
            d += (int64_t)(AV_TIME_BASE / av_q2d(ist->st->avg_frame_rate));
        duration = FFMAX(duration, d);
    }
    ifile->duration = FFMAX(ifile->duration, duration);
    ifile->time_base = AV_TIME_BASE_Q;
    if (ifile->loop > 0)
        ifile->loop--;
    return ret;
}

// The container's start time is the earliest of all its streams, used or
// not. When the streams actually read start later (a transport stream whose
// unused streams begin first), the first packet of a stream moves the file's
// offset to the earliest start among the streams kept, so the output does not
// begin with a gap. Only done while the offset is still the plain start time
// (no -ss, -itsoffset or -copyts moved it) and for formats whose timestamps
// may jump anyway.
static void correct_start_time(tool_input_file* ifile, tool_input_stream* ist)
{
    AVFormatContext* is = ifile->ctx;
    if (ist->wrap_correction_done || is->start_time == AV_NOPTS_VALUE || ist->st->pts_wrap_bits >= 64)
        return;
    // A known next_dts means that packets of this stream were already sent on, and a change of the
    // offset now would tear them apart from the later ones.
    if (ist->next_dts != AV_NOPTS_VALUE || ifile->ts_offset != -is->start_time ||
        !(is->iformat->flags & AVFMT_TS_DISCONT))
        return;
    int64_t new_start_time = INT64_MAX;
    for (unsigned i = 0; i < is->nb_streams; i++) {
        AVStream* st = is->streams[i];
        if (st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE)
            continue;
        new_start_time = FFMIN(new_start_time, av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
    }
    if (new_start_time != INT64_MAX && new_start_time > is->start_time) {
        av_log(is, AV_LOG_VERBOSE, "Correcting start time by %" PRId64 "\n", new_start_time - is->start_time);
        ifile->ts_offset = -new_start_time;
    }
}

// Timestamps of a stream whose counter wrapped before the file's start are
// moved back by one wrap period, until a packet needs no correction.
static void correct_timestamp_wrap(AVFormatContext* is, tool_input_stream* ist, AVPacket* pkt)
{
    int bits = ist->st->pts_wrap_bits;
    if (ist->wrap_correction_done || is->start_time == AV_NOPTS_VALUE || bits >= 64)
        return;
    // The start of the file in ticks of the stream. A timestamp more than half a period above it
    // is taken as one from before the wrap. With 33 bits and a start of 90000 the limit is 90000 +
    // 4294967296, so 8589930000 becomes 8589930000 - 8589934592 = -4592.
    int64_t stime = av_rescale_q(is->start_time, AV_TIME_BASE_Q, ist->st->time_base);
    int64_t stime2 = stime + (1ULL << bits);
    // Set first and taken back when a correction was needed, so the first packet without one ends
    // the checks for this stream.
    ist->wrap_correction_done = 1;
    if (stime2 > stime && pkt->dts != AV_NOPTS_VALUE && pkt->dts > stime + (1LL << (bits - 1))) {
        pkt->dts -= 1ULL << bits;
        ist->wrap_correction_done = 0;
    }
    if (stime2 > stime && pkt->pts != AV_NOPTS_VALUE && pkt->pts > stime + (1LL << (bits - 1))) {
        pkt->pts -= 1ULL << bits;
        ist->wrap_correction_done = 0;
    }
}

// Jumps in the timestamps: formats that may have discontinuities move the
// file's offset, others drop timestamps that are far off.
static void fix_input_timestamps(tool_input_file* ifile, tool_input_stream* ist, AVPacket* pkt)
{
    AVFormatContext* is = ifile->ctx;
    AVMediaType type = ist->dec_ctx->codec_type;
    if (pkt->dts == AV_NOPTS_VALUE || copy_ts || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO))
        return;
    int64_t pkt_dts = av_rescale_q_rnd(pkt->dts, ist->st->time_base, AV_TIME_BASE_Q,
                                       (AVRounding)(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    int64_t delta_threshold = (int64_t)(dts_delta_threshold * AV_TIME_BASE);
    int64_t error_threshold = (int64_t)(dts_error_threshold * AV_TIME_BASE);
    int disc = is->iformat->flags & AVFMT_TS_DISCONT;

    // First packet of a stream in a file where others were already read: it is compared with the
    // last dts of the file. A distance above the threshold counts as a jump, so that streams that
    // start after it are moved to the same clock.
    if (ist->next_dts == AV_NOPTS_VALUE && disc && ifile->last_ts != AV_NOPTS_VALUE) {
        int64_t delta = pkt_dts - ifile->last_ts;
        if (delta < -delta_threshold || delta > delta_threshold) {
            ifile->ts_offset -= delta;
            av_log(NULL, AV_LOG_DEBUG, "Inter stream timestamp discontinuity %" PRId64 ", new offset= %" PRId64 "\n",
                   delta, ifile->ts_offset);
            pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist->st->time_base);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist->st->time_base);
        }
        return;
    }
    if (ist->next_dts == AV_NOPTS_VALUE)
        return;
    int64_t delta = pkt_dts - ist->next_dts;
    if (disc) {
        // Expected 100 s but found 500 s: delta is 400 s, the offset is lowered by that amount for
        // later packets, and this packet is moved back itself, as the old offset was already
        // added. A step back by more than 0.1 s behind the stream's position counts as a jump too.
        if (delta < -delta_threshold || delta > delta_threshold || pkt_dts + AV_TIME_BASE / 10 < FFMAX(ist->pts, ist->dts)) {
            ifile->ts_offset -= delta;
            av_log(NULL, AV_LOG_DEBUG,
                   "timestamp discontinuity for stream #%d:%d (id=%d, type=%s): %" PRId64 ", new offset= %" PRId64 "\n",
                   ist->file_index, ist->st->index, ist->st->id, av_get_media_type_string(type), delta,
                   ifile->ts_offset);
            pkt->dts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist->st->time_base);
            if (pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= av_rescale_q(delta, AV_TIME_BASE_Q, ist->st->time_base);
        }
    } else {
        // Formats without discontinuities are trusted much further. Here a timestamp is removed
        // only when it is off by more than the error threshold, and the stream's clock then
        // supplies the missing value.
        if (delta < -error_threshold || delta > error_threshold) {
            av_log(NULL, AV_LOG_WARNING, "DTS %" PRId64 ", next:%" PRId64 " st:%d invalid dropping\n", pkt->dts,
                   ist->next_dts, pkt->stream_index);
            pkt->dts = AV_NOPTS_VALUE;
        }
        if (pkt->pts != AV_NOPTS_VALUE) {
            int64_t pkt_pts = av_rescale_q(pkt->pts, ist->st->time_base, AV_TIME_BASE_Q);
            delta = pkt_pts - ist->next_dts;
            if (delta < -error_threshold || delta > error_threshold) {
                av_log(NULL, AV_LOG_WARNING, "PTS %" PRId64 ", next:%" PRId64 " invalid dropping st:%d\n", pkt->pts,
                       ist->next_dts, pkt->stream_index);
                pkt->pts = AV_NOPTS_VALUE;
            }
        }
    }
}

// Reads one packet of a file, corrects its timestamps and passes it on. Returns 0 after a packet,
// used or skipped, and EAGAIN when there is nothing to read right now or the file has ended;
// eagain and eof_reached of the file tell the two apart.
static int process_input(int file_index)
{
    tool_input_file* ifile = input_files[file_index];
    AVFormatContext* is = ifile->ctx;
    AVPacket* pkt = ifile->pkt;
    int ret = get_input_packet(ifile, pkt);

    if (ret == AVERROR(EAGAIN)) {
        ifile->eagain = 1;
        return ret;
    }
    if (ret < 0 && ifile->loop) {
        for (int i = 0; i < ifile->nb_streams; i++) {
            tool_input_stream* ist = input_streams[ifile->ist_index + i];
            if (ist->decoding_needed && ist->dec_ctx->codec_type != AVMEDIA_TYPE_SUBTITLE) {
                int got_eof;
                // The decoders are emptied before the jump, so that the last pictures of this pass
                // are not lost. After draining, a decoder refuses packets until its buffers are
                // flushed, which the next call does.
                decode_frames(ist, NULL, &got_eof);
                avcodec_flush_buffers(ist->dec_ctx);
            }
        }
        ret = seek_to_start(ifile);
        if (ret < 0)
            av_log(NULL, AV_LOG_WARNING, "Seek to start failed.\n");
        else
            ret = get_input_packet(ifile, pkt);
        if (ret == AVERROR(EAGAIN)) {
            ifile->eagain = 1;
            return ret;
        }
    }
    if (ret < 0) {
        if (ret != AVERROR_EOF) {
            log_file_error(is->url, ret);
            if (exit_on_error)
                tool_exit(1);
        }
        // End of the file: decoders are drained and their graph inputs closed. Copied streams and
        // subtitles are finished directly, since they have no graph whose end would close them.
        // Encoded audio and video go on until their graphs are empty.
        for (int i = 0; i < ifile->nb_streams; i++) {
            tool_input_stream* ist = input_streams[ifile->ist_index + i];
            if (ist->decoding_needed)
                process_input_packet(ist, NULL, 0);
            for (int j = 0; j < nb_output_streams; j++) {
                tool_output_stream* ost = output_streams[j];
                if (ost->source_index == ifile->ist_index + i &&
                    (ost->stream_copy || ost->enc->type == AVMEDIA_TYPE_SUBTITLE)) {
                    if (ost->stream_copy && !ost->finished)
                        do_streamcopy(ist, ost, NULL);
                    finish_output_stream(ost);
                }
            }
        }
        ifile->eof_reached = 1;
        // Not an error: transcode_step returns normally, and the next step picks an output again
        // with eof_reached taken into account.
        return AVERROR(EAGAIN);
    }
    // A packet has arrived, so outputs that were waiting get another chance.
    reset_eagain();
    if (do_pkt_dump)
        av_pkt_dump_log2(NULL, AV_LOG_INFO, pkt, do_hex_dump, is->streams[pkt->stream_index]);
    // Some formats announce streams in the middle of the file. No entry exists for them in
    // input_streams, so using the index would reach into another file's streams.
    if (pkt->stream_index >= ifile->nb_streams) {
        av_log(NULL, AV_LOG_WARNING, "New %s stream %d:%d at pos:%" PRId64 " and DTS:%ss\n",
               av_get_media_type_string(is->streams[pkt->stream_index]->codecpar->codec_type), file_index,
               pkt->stream_index, pkt->pos, tool_ts_time_text(pkt->dts, is->streams[pkt->stream_index]->time_base).s);
        av_packet_unref(pkt);
        return 0;
    }
    tool_input_stream* ist = input_streams[ifile->ist_index + pkt->stream_index];
    ist->data_size += pkt->size;
    ist->nb_packets++;
    if (ist->discard) {
        av_packet_unref(pkt);
        return 0;
    }
    if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
        av_log(NULL, exit_on_error ? AV_LOG_FATAL : AV_LOG_WARNING, "%s: corrupt input packet in stream %d\n", is->url,
               pkt->stream_index);
        if (exit_on_error)
            tool_exit(1);
    }
    // The order counts: the file offset may be corrected first, then the wrap is removed from the
    // raw timestamps, and only after that is the offset added. Scaling and the shift for loops
    // follow.
    correct_start_time(ifile, ist);
    correct_timestamp_wrap(is, ist, pkt);
    int64_t offset = av_rescale_q(ifile->ts_offset, AV_TIME_BASE_Q, ist->st->time_base);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts = (int64_t)(pkt->pts * ist->ts_scale);
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts = (int64_t)(pkt->dts * ist->ts_scale);
    int64_t duration = av_rescale_q(ifile->duration, ifile->time_base, ist->st->time_base);
    if (pkt->pts != AV_NOPTS_VALUE) {
        // min_pts and max_pts are taken after the loop shift, which is what seek_to_start expects
        // when it measures the total length.
        pkt->pts += duration;
        ist->max_pts = FFMAX(pkt->pts, ist->max_pts);
        ist->min_pts = FFMIN(pkt->pts, ist->min_pts);
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += duration;

    fix_input_timestamps(ifile, ist, pkt);
    // Stored after the corrections, so the next stream's first packet is compared with the clock
    // the output really uses.
    if (pkt->dts != AV_NOPTS_VALUE)
        ifile->last_ts = av_rescale_q(pkt->dts, ist->st->time_base, AV_TIME_BASE_Q);

    log_debug_ts("demuxer", ist->file_index, pkt->stream_index, pkt->pts, pkt->dts, ist->st->time_base);
    // Goes out before the packet itself is decoded, so a subtitle overlay has a canvas for the
    // time just before this picture.
    if (pkt->pts != AV_NOPTS_VALUE)
        sub2video_heartbeat(ist, pkt->pts);
    process_input_packet(ist, pkt, 0);
    av_packet_unref(pkt);
    return 0;
}

// Asks a graph for a frame. If it delivers, the frames are encoded and best_ist stays NULL. If it
// lacks input, best_ist names the stream to read from. At its end the outputs are closed.
static int transcode_from_filter(tool_filter_graph* graph, tool_input_stream** best_ist)
{
    int nb_requests, nb_requests_max = 0;
    *best_ist = NULL;
    int ret = avfilter_graph_request_oldest(graph->graph);
    if (ret >= 0)
        return reap_filters(0);
    if (ret == AVERROR_EOF) {
        ret = reap_filters(1);
        // The frames still in the sinks were taken out by the line above. Closed earlier, the
        // streams would count as finished and those frames would be thrown away.
        for (int i = 0; i < graph->nb_outputs; i++)
            close_output_stream(graph->outputs[i]->ost);
        return ret;
    }
    if (ret != AVERROR(EAGAIN))
        return ret;
    for (int i = 0; i < graph->nb_inputs; i++) {
        tool_input_filter* ifilter = graph->inputs[i];
        tool_input_stream* ist = ifilter->ist;
        if (input_files[ist->file_index]->eagain || input_files[ist->file_index]->eof_reached)
            continue;
        nb_requests = (int)av_buffersrc_get_nb_failed_requests(ifilter->filter);
        // The input with the most unanswered requests is the one that holds the graph up. Files
        // that have ended or have nothing ready are left out.
        if (nb_requests > nb_requests_max) {
            nb_requests_max = nb_requests;
            *best_ist = ist;
        }
    }
    // No input can help right now. The outputs are marked so that transcode_step waits a little
    // before it tries again.
    if (!*best_ist)
        for (int i = 0; i < graph->nb_outputs; i++)
            graph->outputs[i]->ost->unavailable = 1;
    return 0;
}

// One turn of the loop: choose an output, find the input it needs, read one packet from it, and
// encode what the graphs have ready. Returns 0 to go on, AVERROR_EOF when nothing is left to do
// and other negative values on errors.
static int transcode_step(void)
{
    tool_output_stream* ost = choose_output();
    tool_input_stream* ist = NULL;
    int ret;
    if (!ost) {
        // Streams are open but wait for input, for example under rate emulation. A pause of 10 ms
        // keeps the loop from using a whole processor while it waits.
        if (got_eagain()) {
            reset_eagain();
            av_usleep(10000);
            return 0;
        }
        av_log(NULL, AV_LOG_VERBOSE, "No more inputs to read from, finishing.\n");
        return AVERROR_EOF;
    }
    if (ost->filter && !ost->filter->graph->graph) {
        if (ifilter_has_all_input_formats(ost->filter->graph)) {
            ret = configure_filtergraph(ost->filter->graph);
            if (ret < 0) {
                av_log(NULL, AV_LOG_ERROR, "Error reinitializing filters!\n");
                return ret;
            }
        }
    }
    if (ost->filter && ost->filter->graph->graph) {
        ret = transcode_from_filter(ost->filter->graph, &ist);
        if (ret < 0)
            return ret;
        if (!ist)
            return 0;
    } else if (ost->filter) {
        for (int i = 0; i < ost->filter->graph->nb_inputs; i++) {
            tool_input_filter* ifilter = ost->filter->graph->inputs[i];
            // The graph is not built yet. Inputs that have not produced a frame are read first, as
            // their format is what is missing.
            if (!ifilter->ist->got_output && !input_files[ifilter->ist->file_index]->eof_reached) {
                ist = ifilter->ist;
                break;
            }
        }
        if (!ist) {
            // The inputs have delivered or ended and the graph is still not configured. Marked
            // this way, the stream no longer goes first in choose_output; flush_encoders deals
            // with it at the end.
            ost->inputs_done = 1;
            return 0;
        }
    } else {
        if (ost->source_index < 0) {
            ost->inputs_done = 1;
            ost->finished = ENCODER_FINISHED | MUXER_FINISHED;
            return 0;
        }
        ist = input_streams[ost->source_index];
    }
    ret = process_input(ist->file_index);
    if (ret == AVERROR(EAGAIN)) {
        // An ended file returns the same code, but then the output must not be marked, because no
        // waiting would bring more data.
        if (input_files[ist->file_index]->eagain)
            ost->unavailable = 1;
        return 0;
    }
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return reap_filters(0);
}

// Prepares the run after the files were opened: decoders first, then the outputs that need no
// graph. Outputs behind graphs follow in reap_filters. On an error it still prints the stream
// mapping, which helps to find the cause, and returns the code afterwards.
static int transcode_init(void)
{
    int ret = 0;
    char error[1024] = {0};

    for (int i = 0; i < nb_filtergraphs; i++) {
        tool_filter_graph* fg = filtergraphs[i];
        for (int j = 0; j < fg->nb_outputs; j++) {
            tool_output_filter* ofilter = fg->outputs[j];
            if (!ofilter->ost || ofilter->ost->source_index >= 0)
                continue;
            if (fg->nb_inputs != 1)
                continue;
            // An output of a graph with a single input is given that input as its source. Frame
            // rate, disposition and metadata can then be taken from it, which several inputs would
            // leave open.
            for (int k = nb_input_streams - 1; k >= 0; k--)
                if (fg->inputs[0]->ist == input_streams[k]) {
                    ofilter->ost->source_index = k;
                    break;
                }
        }
    }
    for (int i = 0; i < nb_input_files; i++)
        if (input_files[i]->rate_emu)
            for (int j = 0; j < input_files[i]->nb_streams; j++)
                input_streams[input_files[i]->ist_index + j]->start = av_gettime_relative();

    for (int i = 0; i < nb_input_streams; i++)
        if ((ret = init_input_stream(i, error, sizeof(error))) < 0)
            goto dump_format;

    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (ost->filter)
            continue;
        // Encoded audio and video without a graph are left out, as their set-up reads from a sink.
        if (ost->encoding_needed && ost->enc && ost->enc->type != AVMEDIA_TYPE_SUBTITLE &&
            ost->enc->type != AVMEDIA_TYPE_DATA)
            continue;
        ret = init_output_stream(ost, NULL, error, sizeof(error));
        if (ret < 0)
            goto dump_format;
    }

    for (int i = 0; i < nb_input_files; i++) {
        tool_input_file* ifile = input_files[i];
        for (unsigned j = 0; j < ifile->ctx->nb_programs; j++) {
            AVProgram* p = ifile->ctx->programs[j];
            // A program is dropped unless at least one of its streams is used, which lets the
            // demuxer skip the rest.
            int discard = AVDISCARD_ALL;
            for (unsigned k = 0; k < p->nb_stream_indexes; k++)
                if (!input_streams[ifile->ist_index + p->stream_index[k]]->discard) {
                    discard = AVDISCARD_DEFAULT;
                    break;
                }
            p->discard = (AVDiscard)discard;
        }
    }
    for (int i = 0; i < nb_output_files; i++) {
        tool_output_file* of = output_files[i];
        // No stream set-up will ever trigger the header of a file without streams, so it is
        // written here.
        if (of->ctx->oformat->flags & AVFMT_NOSTREAMS && !of->ctx->nb_streams) {
            ret = check_init_output_file(of, i);
            if (ret < 0)
                goto dump_format;
        }
    }

dump_format:
    av_log(NULL, AV_LOG_INFO, "Stream mapping:\n");
    for (int i = 0; i < nb_input_streams; i++) {
        tool_input_stream* ist = input_streams[i];
        for (int j = 0; j < ist->nb_filters; j++) {
            if (!filtergraph_is_simple(ist->filters[j]->graph)) {
                av_log(NULL, AV_LOG_INFO, "  Stream #%d:%d (%s) -> %s", ist->file_index, ist->st->index,
                       ist->dec ? ist->dec->name : "?", ist->filters[j]->name);
                if (nb_filtergraphs > 1)
                    av_log(NULL, AV_LOG_INFO, " (graph %d)", ist->filters[j]->graph->index);
                av_log(NULL, AV_LOG_INFO, "\n");
            }
        }
    }
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (ost->attachment_filename) {
            av_log(NULL, AV_LOG_INFO, "  File %s -> Stream #%d:%d\n", ost->attachment_filename, ost->file_index,
                   ost->index);
            continue;
        }
        if (ost->filter && !filtergraph_is_simple(ost->filter->graph)) {
            av_log(NULL, AV_LOG_INFO, "  %s", ost->filter->name);
            if (nb_filtergraphs > 1)
                av_log(NULL, AV_LOG_INFO, " (graph %d)", ost->filter->graph->index);
            av_log(NULL, AV_LOG_INFO, " -> Stream #%d:%d (%s)\n", ost->file_index, ost->index,
                   ost->enc ? ost->enc->name : "?");
            continue;
        }
        if (ost->source_index < 0)
            continue;
        tool_input_stream* src = input_streams[ost->source_index];
        av_log(NULL, AV_LOG_INFO, "  Stream #%d:%d -> #%d:%d", src->file_index, src->st->index, ost->file_index,
               ost->index);
        if (ost->sync_ist >= 0 && ost->sync_ist != ost->source_index)
            av_log(NULL, AV_LOG_INFO, " [sync #%d:%d]", input_streams[ost->sync_ist]->file_index,
                   input_streams[ost->sync_ist]->st->index);
        if (ost->stream_copy) {
            av_log(NULL, AV_LOG_INFO, " (copy)");
        } else {
            const AVCodec* in_codec = src->dec;
            const AVCodec* out_codec = ost->enc;
            const char* decoder_name = "?";
            const char* in_codec_name = "?";
            const char* encoder_name = "?";
            const char* out_codec_name = "?";
            if (in_codec) {
                decoder_name = in_codec->name;
                in_codec_name = avcodec_get_name(src->st->codecpar->codec_id);
                if (!strcmp(decoder_name, in_codec_name))
                    decoder_name = "native";
            }
            if (out_codec) {
                encoder_name = out_codec->name;
                out_codec_name = avcodec_get_name(out_codec->id);
                if (!strcmp(encoder_name, out_codec_name))
                    encoder_name = "native";
            }
            av_log(NULL, AV_LOG_INFO, " (%s (%s) -> %s (%s))", in_codec_name, decoder_name, out_codec_name,
                   encoder_name);
        }
        av_log(NULL, AV_LOG_INFO, "\n");
    }
    if (ret) {
        av_log(NULL, AV_LOG_ERROR, "%s\n", error);
        return ret;
    }
    transcode_init_done = 1;
    return 0;
}

// Prints the closing line, the machine-readable progress block and the totals per stream. It reads
// the output size while the files are still open, and runs after the trailers so that their bytes
// are included.
static void print_final_report(int64_t timer_start, int64_t cur_time)
{
    AVBPrint buf, buf_script;
    int64_t total_size = 0;
    AVFormatContext* oc = nb_output_files ? output_files[0]->ctx : NULL;
    int frame_number, vid = 0;
    double bitrate, speed;
    // The lowest value plus one marks that no time is known. The lowest value itself would
    // overflow in FFABS.
    int64_t pts = INT64_MIN + 1;
    int hours, mins, secs, us;
    const char* hours_sign;
    float t = (cur_time - timer_start) / 1000000.0f;

    if (oc && oc->pb) {
        total_size = avio_size(oc->pb);
        if (total_size <= 0)
            total_size = avio_tell(oc->pb);
    }
    // This size limit uses the buffer inside the structure without allocating. Longer text is cut
    // off, while len goes on counting the full length.
    av_bprint_init(&buf, 0, AV_BPRINT_SIZE_AUTOMATIC);
    av_bprint_init(&buf_script, 0, AV_BPRINT_SIZE_AUTOMATIC);
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        AVCodecContext* enc = ost->enc_ctx;
        float q = -1;
        if (!ost->stream_copy)
            q = ost->quality / (float)FF_QP2LAMBDA;
        // The first video stream gets the long part with frame count and speed; further ones add
        // only their quality value.
        if (vid && enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            av_bprintf(&buf, "q=%2.1f ", q);
            av_bprintf(&buf_script, "stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
        }
        if (!vid && enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            float fps;
            frame_number = (int)ost->frame_number;
            fps = t > 1 ? frame_number / t : 0;
            // The comparison gives the number of decimals: 9.5 is printed with one, 25 with none.
            av_bprintf(&buf, "frame=%5d fps=%3.*f q=%3.1f ", frame_number, fps < 9.95, fps, q);
            av_bprintf(&buf_script, "frame=%d\n", frame_number);
            av_bprintf(&buf_script, "fps=%.2f\n", fps);
            av_bprintf(&buf_script, "stream_%d_%d_q=%.1f\n", ost->file_index, ost->index, q);
            av_bprintf(&buf, "L");
            if (qp_hist) {
                int qp = (int)lrintf(q);
                if (qp >= 0 && qp < (int)FF_ARRAY_ELEMS(qp_histogram))
                    qp_histogram[qp]++;
                for (int j = 0; j < 32; j++)
                    av_bprintf(&buf, "%X", av_log2(qp_histogram[j] + 1));
            }
            if ((enc->flags & AV_CODEC_FLAG_PSNR) && (ost->pict_type != AV_PICTURE_TYPE_NONE)) {
                double error, error_sum = 0;
                double scale, scale_sum = 0;
                double p;
                char type[3] = {'Y', 'U', 'V'};
                av_bprintf(&buf, "PSNR=");
                for (int j = 0; j < 3; j++) {
                    error = ost->error[j];
                    scale = enc->width * enc->height * 255.0 * 255.0 * (ost->frame_number ? ost->frame_number : 1);
                    // The chroma planes are counted with a quarter of the luma samples, as in
                    // 4:2:0 video.
                    if (j)
                        scale /= 4;
                    error_sum += error;
                    scale_sum += scale;
                    p = -10.0 * log10(error / scale + 1e-30);
                    av_bprintf(&buf, "%c:%2.2f ", type[j], p);
                    av_bprintf(&buf_script, "stream_%d_%d_psnr_%c=%2.2f\n", ost->file_index, ost->index, type[j] | 32, p);
                }
                p = -10.0 * log10(error_sum / scale_sum + 1e-30);
                av_bprintf(&buf, "*:%2.2f ", p);
                av_bprintf(&buf_script, "stream_%d_%d_psnr_all=%2.2f\n", ost->file_index, ost->index, p);
            }
            vid = 1;
        }
        if (av_stream_get_end_pts(ost->st) != AV_NOPTS_VALUE)
            pts = FFMAX(pts, av_rescale_q(av_stream_get_end_pts(ost->st), ost->st->time_base, AV_TIME_BASE_Q));
        if (copy_ts) {
            if (copy_ts_first_pts == AV_NOPTS_VALUE && pts > 1)
                copy_ts_first_pts = pts;
            if (copy_ts_first_pts != AV_NOPTS_VALUE)
                pts -= copy_ts_first_pts;
        }
    }
    // A pts of 3725500000 gives 3725 s and 500000 microseconds, which the lines below split into
    // 01:02:05.50.
    secs = (int)(FFABS(pts) / AV_TIME_BASE);
    us = (int)(FFABS(pts) % AV_TIME_BASE);
    mins = secs / 60;
    secs %= 60;
    hours = mins / 60;
    mins %= 60;
    hours_sign = (pts < 0) ? "-" : "";
    // Bits per millisecond are the same as kbit/s: 1000000 bytes in 10 s give 8000000 / 10000 =
    // 800.
    bitrate = pts && total_size >= 0 ? total_size * 8 / (pts / 1000.0) : -1;
    speed = t != 0.0 ? (double)pts / AV_TIME_BASE / t : -1;

    if (total_size < 0)
        av_bprintf(&buf, "size=N/A time=");
    else
        av_bprintf(&buf, "size=%8.0fkB time=", total_size / 1024.0);
    if (pts == AV_NOPTS_VALUE || pts == INT64_MIN + 1)
        av_bprintf(&buf, "N/A ");
    else
        av_bprintf(&buf, "%s%02d:%02d:%02d.%02d ", hours_sign, hours, mins, secs, (100 * us) / AV_TIME_BASE);
    if (bitrate < 0) {
        av_bprintf(&buf, "bitrate=N/A");
        av_bprintf(&buf_script, "bitrate=N/A\n");
    } else {
        av_bprintf(&buf, "bitrate=%6.1fkbits/s", bitrate);
        av_bprintf(&buf_script, "bitrate=%6.1fkbits/s\n", bitrate);
    }
    if (total_size < 0)
        av_bprintf(&buf_script, "total_size=N/A\n");
    else
        av_bprintf(&buf_script, "total_size=%" PRId64 "\n", total_size);
    if (pts == INT64_MIN + 1) {
        av_bprintf(&buf_script, "out_time_us=N/A\n");
        av_bprintf(&buf_script, "out_time_ms=N/A\n");
        av_bprintf(&buf_script, "out_time=N/A\n");
    } else {
        av_bprintf(&buf_script, "out_time_us=%" PRId64 "\n", pts);
        av_bprintf(&buf_script, "out_time_ms=%" PRId64 "\n", pts);
        av_bprintf(&buf_script, "out_time=%s%02d:%02d:%02d.%06d\n", hours_sign, hours, mins, secs, us);
    }
    if (nb_frames_dup || nb_frames_drop)
        av_bprintf(&buf, " dup=%d drop=%d", nb_frames_dup, nb_frames_drop);
    av_bprintf(&buf_script, "dup_frames=%d\n", nb_frames_dup);
    av_bprintf(&buf_script, "drop_frames=%d\n", nb_frames_drop);
    if (speed < 0) {
        av_bprintf(&buf, " speed=N/A");
        av_bprintf(&buf_script, "speed=N/A\n");
    } else {
        av_bprintf(&buf, " speed=%4.3gx", speed);
        av_bprintf(&buf_script, "speed=%4.3gx\n", speed);
    }
    // the line ends the run's reports, so its end character is a line break
    if (print_stats == 1 && AV_LOG_INFO > av_log_get_level())
        fprintf(stderr, "%s    %c", buf.str, '\n');
    else
        av_log(NULL, AV_LOG_INFO, "%s    %c", buf.str, '\n');
    fflush(stderr);
    av_bprint_finalize(&buf, NULL);

    if (progress_avio) {
        av_bprintf(&buf_script, "progress=%s\n", "end");
        // len can be larger than the text that is really stored, so the write is limited to the
        // size of the buffer.
        avio_write(progress_avio, (const unsigned char*)buf_script.str, FFMIN(buf_script.len, buf_script.size - 1));
        avio_flush(progress_avio);
        int ret = avio_closep(&progress_avio);
        if (ret < 0)
            av_log(NULL, AV_LOG_ERROR, "Error closing progress log, loss of information possible: %s\n", av_err2str(ret));
    }
    av_bprint_finalize(&buf_script, NULL);

    // final statistics
    uint64_t video_size = 0, audio_size = 0, extra_size = 0, other_size = 0, subtitle_size = 0, data_size = 0;
    float percent = -1.0;
    int pass1_used = 1;
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        switch (ost->enc_ctx->codec_type) {
        case AVMEDIA_TYPE_VIDEO: video_size += ost->data_size; break;
        case AVMEDIA_TYPE_AUDIO: audio_size += ost->data_size; break;
        case AVMEDIA_TYPE_SUBTITLE: subtitle_size += ost->data_size; break;
        default: other_size += ost->data_size; break;
        }
        extra_size += ost->enc_ctx->extradata_size;
        data_size += ost->data_size;
        if (!ost->is_pass1)
            pass1_used = 0;
    }
    // What the container added to the packets: 1020000 bytes for 1000000 bytes of data are 2
    // percent. Without a known file size, or with a file smaller than the data, the value stays
    // unknown.
    if (data_size && total_size > 0 && (uint64_t)total_size >= data_size)
        percent = 100.0f * (total_size - data_size) / data_size;
    av_log(NULL, AV_LOG_INFO,
           "video:%1.0fkB audio:%1.0fkB subtitle:%1.0fkB other streams:%1.0fkB global headers:%1.0fkB muxing overhead: ",
           video_size / 1024.0, audio_size / 1024.0, subtitle_size / 1024.0, other_size / 1024.0, extra_size / 1024.0);
    if (percent >= 0.0)
        av_log(NULL, AV_LOG_INFO, "%f%%", percent);
    else
        av_log(NULL, AV_LOG_INFO, "unknown");
    av_log(NULL, AV_LOG_INFO, "\n");

    for (int i = 0; i < nb_input_files; i++) {
        tool_input_file* f = input_files[i];
        uint64_t total_packets = 0, total_bytes = 0;
        av_log(NULL, AV_LOG_VERBOSE, "Input file #%d (%s):\n", i, f->ctx->url);
        for (int j = 0; j < f->nb_streams; j++) {
            tool_input_stream* ist = input_streams[f->ist_index + j];
            AVMediaType type = ist->dec_ctx->codec_type;
            total_size += ist->data_size;
            total_packets += ist->nb_packets;
            total_bytes += ist->data_size;
            av_log(NULL, AV_LOG_VERBOSE, "  Input stream #%d:%d (%s): ", i, j, av_get_media_type_string(type));
            av_log(NULL, AV_LOG_VERBOSE, "%" PRIu64 " packets read (%" PRIu64 " bytes); ", ist->nb_packets, ist->data_size);
            if (ist->decoding_needed) {
                av_log(NULL, AV_LOG_VERBOSE, "%" PRIu64 " frames decoded", ist->frames_decoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    av_log(NULL, AV_LOG_VERBOSE, " (%" PRIu64 " samples)", ist->samples_decoded);
                av_log(NULL, AV_LOG_VERBOSE, "; ");
            }
            av_log(NULL, AV_LOG_VERBOSE, "\n");
        }
        av_log(NULL, AV_LOG_VERBOSE, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) demuxed\n", total_packets, total_bytes);
    }
    for (int i = 0; i < nb_output_files; i++) {
        tool_output_file* of = output_files[i];
        uint64_t total_packets = 0, total_bytes = 0;
        av_log(NULL, AV_LOG_VERBOSE, "Output file #%d (%s):\n", i, of->ctx->url);
        for (unsigned j = 0; j < of->ctx->nb_streams; j++) {
            tool_output_stream* ost = output_streams[of->ost_index + j];
            AVMediaType type = ost->enc_ctx->codec_type;
            total_packets += ost->packets_written;
            total_bytes += ost->data_size;
            av_log(NULL, AV_LOG_VERBOSE, "  Output stream #%d:%u (%s): ", i, j, av_get_media_type_string(type));
            if (ost->encoding_needed) {
                av_log(NULL, AV_LOG_VERBOSE, "%" PRIu64 " frames encoded", ost->frames_encoded);
                if (type == AVMEDIA_TYPE_AUDIO)
                    av_log(NULL, AV_LOG_VERBOSE, " (%" PRIu64 " samples)", ost->samples_encoded);
                av_log(NULL, AV_LOG_VERBOSE, "; ");
            }
            av_log(NULL, AV_LOG_VERBOSE, "%" PRIu64 " packets muxed (%" PRIu64 " bytes); ", ost->packets_written,
                   ost->data_size);
            av_log(NULL, AV_LOG_VERBOSE, "\n");
        }
        av_log(NULL, AV_LOG_VERBOSE, "  Total: %" PRIu64 " packets (%" PRIu64 " bytes) muxed\n", total_packets, total_bytes);
    }
    if (video_size + audio_size + subtitle_size + other_size == 0) {
        av_log(NULL, AV_LOG_WARNING, "Output file is empty, nothing was encoded ");
        if (pass1_used)
            av_log(NULL, AV_LOG_WARNING, "\n");
        else
            av_log(NULL, AV_LOG_WARNING, "(check -ss / -t / -frames parameters if used)\n");
    }
}

// Pulls what the configured graphs still hold after their inputs ended.
static void drain_filtergraphs(void)
{
    for (int i = 0; i < nb_filtergraphs; i++) {
        tool_filter_graph* fg = filtergraphs[i];
        if (!fg->graph)
            continue;
        int guard = 0;
        // Each round asks for one more frame and passes it to the encoders, until the graph
        // reports its end or an error. The guard bounds the rounds, so a source that never ends
        // cannot hold up the end of the run.
        while (guard++ < 1000000) {
            int ret = avfilter_graph_request_oldest(fg->graph);
            reap_filters(1);
            if (ret < 0)
                break;
        }
    }
}

// Does the actual work of a run. After set-up the loop runs until the outputs are satisfied, the
// input is used up, an error occurs or the host stops it. The closing part is the same in these
// cases, so a stopped run still gets its trailers and a file that can be played.
int run_transcode(wxProgressDialog* dialog)
{
    int ret = transcode_init();
    if (ret < 0)
        goto fail;
    {
        int64_t timer_start = av_gettime_relative();
        int64_t duration = nb_output_files ? output_files[0]->ctx->duration : 0;
        int stop = report_progress(0, dialog) != 0;
        while (!stop) {
            int64_t cur_time = av_gettime_relative();
            double inv = 1.0 / (double)duration;
            double p = (double)(cur_time - timer_start) * inv * 100.0;
            // The duration can be 0, which makes the quotient infinite, or NaN when no time has
            // passed. Converting such values to int is not defined, so they become INT_MAX and 0
            // before the cast.
            int percent = p >= 2147483647.0 ? INT_MAX : (std::isnan(p) ? 0 : (int)p);
            if (!need_output()) {
                av_log(NULL, AV_LOG_VERBOSE, "No more output streams to write to, finishing.\n");
                break;
            }
            ret = transcode_step();
            if (ret < 0 && ret != AVERROR_EOF) {
                av_log(NULL, AV_LOG_ERROR, "Error while filtering: %s\n", av_err2str(ret));
                // a run that could not filter or encode its data has failed
                main_return_code = 1;
                break;
            }
            if (ret == AVERROR_EOF)
                break;
            // A stop request ends the loop after a complete step, so no packet is left half
            // processed.
            if (report_progress(percent, dialog))
                break;
        }

        for (int i = 0; i < nb_input_streams; i++) {
            tool_input_stream* ist = input_streams[i];
            // Files that reached their end were flushed in process_input. The others were cut
            // short, and their decoders still hold frames and their graph inputs are open.
            // Draining the graphs and then the encoders has to follow in exactly this order, as
            // each stage feeds the next.
            if (!input_files[ist->file_index]->eof_reached)
                process_input_packet(ist, NULL, 0);
        }
        drain_filtergraphs();
        flush_encoders();

        for (int i = 0; i < nb_output_files; i++) {
            tool_output_file* of = output_files[i];
            // Without a header a trailer must not be written. The other files are still completed.
            if (!of->header_written) {
                av_log(NULL, AV_LOG_ERROR,
                       "Nothing was written into output file %d (%s), because at least one of its streams received no "
                       "packets.\n",
                       i, of->ctx->url);
                continue;
            }
            if ((ret = av_write_trailer(of->ctx)) < 0) {
                av_log(NULL, AV_LOG_ERROR, "Error writing trailer of %s: %s\n", of->ctx->url, av_err2str(ret));
                // The data is written but the file may be incomplete, so the run reports failure
                // and continues with the next file.
                main_return_code = 1;
                if (exit_on_error)
                    tool_exit(1);
            }
        }
        print_final_report(timer_start, av_gettime_relative());

        uint64_t total_packets_written = 0;
        for (int i = 0; i < nb_output_streams; i++) {
            tool_output_stream* ost = output_streams[i];
            if (ost->enc_ctx)
                av_freep(&ost->enc_ctx->stats_in);
            total_packets_written += ost->packets_written;
            if (!ost->packets_written && (abort_on_flags & ABORT_ON_FLAG_EMPTY_OUTPUT_STREAM)) {
                av_log(NULL, AV_LOG_FATAL, "Empty output on stream %d.\n", i);
                tool_exit(1);
            }
        }
        if (!total_packets_written && (abort_on_flags & ABORT_ON_FLAG_EMPTY_OUTPUT)) {
            av_log(NULL, AV_LOG_FATAL, "Empty output\n");
            tool_exit(1);
        }
        for (int i = 0; i < nb_input_streams; i++) {
            tool_input_stream* ist = input_streams[i];
            // Each decoder holds a reference to its device. These are given back before the
            // devices themselves are released below.
            if (ist->dec_opened)
                av_buffer_unref(&ist->dec_ctx->hw_device_ctx);
        }
        hw_device_free_all();
        // ret may still hold the end-of-file code or an error of the loop. Failures were noted in
        // main_return_code, which run_tool returns; a negative value from here is kept for a
        // failed set-up.
        ret = 0;
    }
fail:
    // Reached on success and after a failed set-up alike. Pointers are cleared as they are freed,
    // so tool_cleanup can go over the same streams again without freeing or closing anything
    // twice.
    for (int i = 0; i < nb_output_streams; i++) {
        tool_output_stream* ost = output_streams[i];
        if (ost->logfile) {
            if (fclose(ost->logfile))
                av_log(NULL, AV_LOG_ERROR, "Error closing logfile, loss of information possible: %s\n",
                       av_err2str(AVERROR(errno)));
            ost->logfile = NULL;
        }
        av_freep(&ost->forced_keyframes);
        av_freep(&ost->apad);
        av_freep(&ost->disposition);
        av_dict_free(&ost->encoder_opts);
        av_dict_free(&ost->sws_dict);
        av_dict_free(&ost->swr_opts);
        av_dict_free(&ost->resample_opts);
    }
    return ret;
}
