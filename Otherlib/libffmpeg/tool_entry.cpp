// The tool's entry: one command line from start to end, the callbacks, the
// clean-up after a run and the library settings a run may change.
#include "Otherlib/libffmpeg/ffmpeg_tool.h"
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/time.h>
#include <libavutil/timestamp.h>
}

#include <cerrno>
#include <cstring>

extern "C" {
}

namespace fftool
{

tool_settings settings;
tool_run_state run;
generic_options generic;
std::vector<std::unique_ptr<tool_hw_device>> hw_devices;
bool input_stream_potentially_available = false;
AVIOContext* progress_output = nullptr;

namespace
{

ffmpeg_exit_callback exit_cb;
ffmpeg_progress_callback progress_cb;
// Starts as the library's own logger, so putting it back is valid even if the host never set one.
log_callback host_log = av_log_default_callback;
ffmpeg_output_open_callback host_open = nullptr;
ffmpeg_output_release_callback host_release = nullptr;
void* host_opaque = nullptr;

// What a run changed in the libraries, to be put back by the clean-up.
struct changed_library_settings
{
    // Guards the level and flags, so that restore without an earlier save does not write zeros
    // into the library.
    bool saved = false;
    int level = 0, flags = 0;
    bool callback = false;
    bool cpu = false;
    int cpu_flags = 0;
    bool max_alloc = false;

    void save()
    {
        level = av_log_get_level();
        flags = av_log_get_flags();
        saved = true;
    }
    // Undoes only what was changed, then resets itself, so a second call does nothing until
    // something is changed again.
    void restore()
    {
        if (callback)
            av_log_set_callback(host_log);
        if (cpu)
            av_force_cpu_flags(cpu_flags);
        // INT_MAX is the library's default limit; it has no getter, so the earlier value cannot be
        // saved.
        if (max_alloc)
            av_max_alloc(INT_MAX);
        if (saved)
        {
            av_log_set_level(level);
            av_log_set_flags(flags);
        }
        *this = changed_library_settings();
    }
} library;

void log_callback_silent(void*, int, const char*, va_list)
{
}

}  // namespace

log_callback host_log_callback()
{
    return host_log;
}

void install_log_callback(log_callback cb)
{
    // Marks the callback as changed, which makes restore hand logging back to host_log.
    library.callback = true;
    av_log_set_callback(cb);
}

void change_cpu_flags(int flags)
{
    // The flags are read on the first change only. A second change would otherwise record the
    // forced flags as the original ones.
    if (!library.cpu)
    {
        library.cpu = true;
        library.cpu_flags = av_get_cpu_flags();
    }
    av_force_cpu_flags(flags);
}

void change_max_alloc(size_t bytes)
{
    library.max_alloc = true;
    av_max_alloc(bytes);
}

int io_interrupt_check(void*)
{
    return 0;  // a run is only ever stopped through the progress callback
}

const AVIOInterruptCB& interrupt_callback()
{
    // Static, so the reference stays valid for contexts that outlive the call.
    static const AVIOInterruptCB cb = {io_interrupt_check, nullptr};
    return cb;
}

// ---- core helpers -----------------------------------------------------------

AVIOContext* host_output(const char* url)
{
    // Null means there is no host callback or it gave no context for this url.
    return host_open ? host_open(url, host_opaque) : nullptr;
}

void release_host_output(AVIOContext* context)
{
    if (context && host_release)
        host_release(context, host_opaque);
}

// Frees an output context after settling who owns its I/O: the host for custom I/O, the tool for
// files it opened, and nobody for formats without a file.
void output_context_release::operator()(AVFormatContext* c) const
{
    if (!c)
        return;
    if (c->flags & AVFMT_FLAG_CUSTOM_IO)
    {
        release_host_output(c->pb);
        // Cleared so that nothing afterwards can touch a context already returned to the host.
        c->pb = nullptr;
    }
    else if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
        avio_closep(&c->pb);
    avformat_free_context(c);
}

buffer_ref new_ref(AVBufferRef* from)
{
    return buffer_ref(from ? av_buffer_ref(from) : nullptr);
}

void tlog(int level, const char* fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    av_vlog(nullptr, level, fmt, vl);
    va_end(vl);
}

void tlog_for(void* avcl, int level, const char* fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    av_vlog(avcl, level, fmt, vl);
    va_end(vl);
}

std::string strf(const char* fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    char small[512];
    // Formatting uses up an argument list, so the first try works on a copy and the original
    // remains for a second pass.
    va_list copy;
    va_copy(copy, vl);
    int n = vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    std::string s;
    // vsnprintf returns the full length needed. 511 characters fit beside the terminator; 600 do
    // not and are formatted again below. A negative result gives an empty string.
    if (n < (int)sizeof(small))
    {
        s.assign(small, n > 0 ? n : 0);
    }
    else
    {
        // One byte more for the terminator, cut off again afterwards: 600 characters need 601
        // bytes.
        s.resize(n + 1);
        vsnprintf(&s[0], s.size(), fmt, vl);
        s.resize(n);
    }
    va_end(vl);
    return s;
}

std::string error_text(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE * 2] = {0};
    // Codes the library does not know are taken as negated errno values and described by the C
    // library.
    if (av_strerror(code, buf, sizeof(buf)) < 0)
        snprintf(buf, sizeof(buf), "%s", strerror(AVUNERROR(code)));
    return buf;
}

std::string ts_text(int64_t ts)
{
    char buf[AV_TS_MAX_STRING_SIZE];
    return av_ts_make_string(buf, ts);
}

std::string ts_time_text(int64_t ts, AVRational tb)
{
    char buf[AV_TS_MAX_STRING_SIZE];
    return av_ts_make_time_string(buf, ts, &tb);
}

// Does not return. The exit callback may leave by its own means; if it returns, its answer is
// thrown and ffmpeg_tool_main hands it out as the result.
void end_run(int code)
{
    int answer = tool_exit(code);
    throw run_ended{answer};
}

void assertion_failed(const char* cond, const char* file, int line)
{
    tlog(AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", cond, file, line);
    abort();
}

// ---- settings and run state -------------------------------------------------

void tool_settings::reset_for_run()
{
    adrift_threshold = 0.1f;
    dts_delta_threshold = 10;
    dts_error_threshold = 3600 * 30;
    volume = 256;
    audio_sync = 0;
    video_sync = -1;
    frame_drop_threshold = 0;
    benchmark = benchmark_all = deinterlace = hex_dump = packet_dump = 0;
    copy_ts = start_at_zero = debug_ts = exit_on_error = qp_hist = 0;
    bits_per_raw_sample = filter_threads = filter_complex_threads = 0;
    abort_on = 0;
    copy_tb = -1;
    print_stats = -1;
    max_error_rate = 2.0f / 3;
    vstats_version = 2;
    auto_conversion_filters = 1;
    stats_period = 500000;
    filter_device = nullptr;
}

void generic_options::clear_all()
{
    codec.clear();
    format.clear();
    resample.clear();
    sws.clear();
    swr.clear();
}

// Drops earlier scaler options and starts again from bicubic.
void generic_options::restart_scaler()
{
    sws.clear();
    sws.set("flags", "bicubic");
}

void tool_run_state::reset()
{
    // Objects left by an earlier run go before the counters are set for the new one.
    release_tables();
    exit_code = 0;
    decoded_frames = decode_errors = 0;
    transcode_initialized = false;
    frames_duplicated = frames_dropped = 0;
    // Set anew because do_video_out raises it tenfold with each warning.
    dup_warning = 1000;
    want_sdp = true;
    copyts_first_pts = AV_NOPTS_VALUE;
    for (auto& c : qp_histogram)
        c = 0;
    bench_start = bench_last = 0;
    dialog = nullptr;
}

void tool_run_state::release_tables()
{
    // graphs first: their inputs and outputs point at the streams
    filter_graphs.clear();
    subtitle_buffer.clear();
    // clear keeps the memory; this asks for the 1 MiB subtitle buffer to be given back.
    subtitle_buffer.shrink_to_fit();
    output_files.clear();
    output_streams.clear();
    input_files.clear();
    input_streams.clear();
}

tool_output_stream::~tool_output_stream()
{
    av_expr_free(key_frame_expr);
    // what the tool gave the encoder that the library does not free itself
    if (enc_ctx)
    {
        av_freep(&enc_ctx->chroma_intra_matrix);
        av_freep(&enc_ctx->stats_in);
    }
}

// The subtitle is freed only if one is held, as sub has no valid content otherwise.
pending_subtitle::~pending_subtitle()
{
    if (present)
        avsubtitle_free(&sub);
}

}  // namespace fftool

using namespace fftool;

void set_exit_callback(ffmpeg_exit_callback cb)
{
    exit_cb = cb;
}

void set_progress_callback(ffmpeg_progress_callback cb)
{
    progress_cb = cb;
}

int tool_exit(int code)
{
    // The callback may replace the code; without one it passes through unchanged.
    return exit_cb ? exit_cb(code) : code;
}

int report_progress(int percent, wxProgressDialog* dialog)
{
    return progress_cb ? progress_cb(percent, dialog) : 0;
}

void ffmpeg_tool_set_host_log_callback(ffmpeg_log_callback cb)
{
    host_log = cb ? cb : av_log_default_callback;
}

void ffmpeg_tool_set_output_io(ffmpeg_output_open_callback open, ffmpeg_output_release_callback release, void* opaque)
{
    host_open = open;
    host_release = release;
    host_opaque = opaque;
}

static int run_command_line(int argc, char** argv, wxProgressDialog* dialog)
{
    setvbuf(stderr, nullptr, _IONBF, 0);
    // Must precede the next two calls, which change the log settings that the clean-up puts back.
    library.save();
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    parse_log_level_early(argc, argv);

    if (argc > 1 && !strcmp(argv[1], "-d"))
    {
        // A leading -d silences the log. Shifting by one leaves -d in the program name's place, so
        // the parser sees only the real options.
        install_log_callback(log_callback_silent);
        argc--;
        argv++;
    }

    if (parse_and_open_files(argc, argv) < 0)
        end_run(1);

    if (run.output_files.empty() && run.input_files.empty())
    {
        show_usage();
        tlog(AV_LOG_WARNING, "Use -h to get full help or, even better, run 'man %s'\n", "ffmpeg");
        end_run(1);
    }
    if (run.output_files.empty())
    {
        tlog(AV_LOG_FATAL, "At least one output file must be specified\n");
        end_run(1);
    }
    // want_sdp starts as true, and a single output that is not rtp switches it off.
    for (auto& of : run.output_files)
        if (strcmp(of->ctx->oformat->name, "rtp"))
            run.want_sdp = false;

    run.bench_start = av_gettime_relative();
    if (run_transcode(dialog) < 0)
        end_run(1);

    if (settings.benchmark)
    {
        double real = (av_gettime_relative() - run.bench_start) * 0.000001;
        tlog(AV_LOG_INFO, "bench: utime=%0.3fs stime=%0.3fs rtime=%0.3fs\n", 0.0, 0.0, real);
    }
    tlog(AV_LOG_DEBUG, "%llu frames successfully decoded, %llu decoding errors\n",
         (unsigned long long)run.decoded_frames, (unsigned long long)run.decode_errors);
    float total = (float)(run.decoded_frames + run.decode_errors);
    // With the default limit of two thirds, 100 attempts allow about 66.7 errors: 60 pass and 70
    // end the run with code 69. With no attempts, 0 < 0 is false and the run passes.
    if (total * settings.max_error_rate < (float)run.decode_errors)
        end_run(69);
    return run.exit_code;
}

// The settings options write and the run's own state, as every run starts.
static void reset_option_globals()
{
    settings.reset_for_run();
    run.reset();
}

int ffmpeg_tool_main(int argc, char** argv, ffmpeg_exit_callback exit_callback,
                     ffmpeg_progress_callback progress_callback, wxProgressDialog* dialog)
{
    // Comes before parsing, since the options write into these same globals.
    reset_option_globals();
    set_exit_callback(exit_callback);
    set_progress_callback(progress_callback);
    try
    {
        return run_command_line(argc, argv, dialog);
    }
    catch (const run_ended& e)
    {
        // only reached without an exit callback, or with one that returned
        return e.code;
    }
}

void tool_cleanup(int code)
{
    if (settings.benchmark)
        tlog(AV_LOG_INFO, "bench: maxrss=%ikB\n", 0);

    // Done while the run's log settings still apply, so messages from closing streams and files go
    // where the run's other messages went.
    run.release_tables();
    close_progress_output();

    if (run.vstats)
    {
        // Buffered statistics are written at closing, so a full disk may show up only here.
        if (fclose(run.vstats))
            tlog(AV_LOG_ERROR, "Error closing vstats file, loss of information possible: %s\n",
                 error_text(AVERROR(errno)).c_str());
        run.vstats = nullptr;
    }
    settings.vstats_name.clear();
    generic.clear_all();
    avformat_network_deinit();

    // Only a failure after transcoding was set up counts as a failed conversion. The flag is read
    // here before it is cleared.
    if (code && run.transcode_initialized)
        tlog(AV_LOG_INFO, "Conversion failed!\n");
    run.transcode_initialized = false;

    close_report_file();
    // Last, because the messages above should still use the run's logger and level.
    library.restore();
}
