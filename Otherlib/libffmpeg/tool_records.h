// The records of one run of the in-process tool and the settings its options
// write, gathered in one process-wide run-state object.
#pragma once

#include "Otherlib/libffmpeg/tool_core.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixfmt.h>
}

#include <climits>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class wxProgressDialog;

namespace fftool
{

// ---- options ----------------------------------------------------------------

// Flag bits of an option entry; their values are those of the option table.
enum : uint32_t
{
    opt_arg = 0x1,
    opt_bool = 0x2,
    opt_expert = 0x4,
    opt_text = 0x8,
    opt_video = 0x10,
    opt_audio = 0x20,
    opt_int = 0x80,
    opt_float = 0x100,
    opt_subtitle = 0x200,
    opt_int64 = 0x400,
    opt_listing = 0x800,
    opt_data = 0x1000,
    opt_file = 0x2000,
    opt_field = 0x4000,
    opt_stream = 0x8000,
    opt_time = 0x10000,
    opt_double = 0x20000,
    opt_in = 0x40000,
    opt_out = 0x80000,
};
constexpr uint32_t opt_value_kinds = opt_bool | opt_text | opt_int | opt_float | opt_int64 | opt_time | opt_double;

// One use of a per-stream option: the specifier typed after ':' and its value.
struct stream_option_value
{
    std::string specifier;
    std::string text;
    int64_t integer = 0;
    double real = 0;
};
using stream_values = std::vector<stream_option_value>;

struct stream_map
{
    bool disabled = false;
    int file = -1, stream = -1;
    int sync_file = -1, sync_stream = -1;
    std::string label;  // names a filter-graph output
};

struct channel_map
{
    int file = -1, stream = -1, channel = -1;
    int out_file = -1, out_stream = -1;
};

struct tool_option_group;

// The options that precede one input or output file name.
struct per_file_options
{
    tool_option_group* group = nullptr;

    int64_t start_time = AV_NOPTS_VALUE;
    int64_t start_time_eof = AV_NOPTS_VALUE;
    int seek_timestamp = 0;
    std::string format;

    stream_values codecs, channels, sample_rates, frame_rates, max_frame_rates, frame_sizes, pixel_formats;

    int64_t ts_offset = 0;
    int loop = 0;
    int native_rate = 0;
    int accurate_seek = 1;
    int thread_queue_size = -1;  // read, never used: inputs are read on the caller's thread

    stream_values ts_scales, attachment_dumps, hwaccels, hwaccel_devices, hwaccel_output_formats, autorotate;

    std::vector<stream_map> maps;
    std::vector<channel_map> channel_maps;
    int global_metadata_by_hand = 0, stream_metadata_by_hand = 0, chapter_metadata_by_hand = 0;
    std::vector<std::string> attachments;
    int chapters_input = INT_MAX;
    int64_t recording_time = INT64_MAX;
    int64_t stop_time = INT64_MAX;
    uint64_t size_limit = UINT64_MAX;
    float mux_preload = 0;
    float mux_max_delay = 0.7f;
    int shortest = 0;
    int bitexact = 0;
    int no_video = 0, no_audio = 0, no_subtitle = 0, no_data = 0;
    std::vector<int> stream_ids;

    stream_values metadata, frame_limits, bsfs, tags, sample_formats, qualities, key_frames, force_fps, aspects,
        rc_overrides, intra_matrices, inter_matrices, chroma_intra_matrices, field_orders, metadata_maps, presets,
        copy_initial_nonkey, copy_prior_start, filters, filter_scripts, reinit_filters, fix_sub_duration, canvas_sizes,
        passes, pass_log_files, queue_limits, queue_thresholds, guess_layout_max, apads, discards, dispositions,
        programs, time_bases, enc_time_bases, autoscale;
};

using option_handler = int (*)(per_file_options* o, const char* typed, const char* value);
using field_of = void* (*)(per_file_options& o);

struct option_entry
{
    const char* name;
    uint32_t flags;
    void* global;            // the setting written, for a global value option
    option_handler handler;  // for an option without a value kind
    field_of field;          // for an option stored in per_file_options
    const char* help;
    const char* arg_name;
};

struct group_definition
{
    const char* name;
    const char* separator;  // the option that starts such a group, or none
    uint32_t flags;
};

struct parsed_option
{
    const option_entry* entry;
    std::string typed;
    std::string value;
};

struct tool_option_group
{
    const group_definition* def = nullptr;
    std::string arg;
    std::vector<parsed_option> options;
    dict codec_opts, format_opts, resample_opts, sws_opts, swr_opts;
};

// The five dictionaries that options unknown to the table are routed into;
// captured into each group when it is closed.
struct generic_options
{
    dict codec, format, resample, sws, swr;
    void clear_all();
    void restart_scaler();
};

// ---- hardware devices -------------------------------------------------------

struct tool_hw_device
{
    std::string name;
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    buffer_ref device;
};

enum class hwaccel_choice
{
    none,
    automatic,
    generic
};

// ---- filter graphs ----------------------------------------------------------

struct tool_input_stream;
struct tool_output_stream;
struct tool_filter_graph;

struct tool_input_filter
{
    AVFilterContext* source = nullptr;
    tool_input_stream* stream = nullptr;
    tool_filter_graph* graph = nullptr;
    std::string name;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::deque<frame_ptr> waiting;  // frames that came before the graph could be made

    int format = -1;
    int width = 0, height = 0;
    AVRational sample_aspect_ratio{0, 1};
    int sample_rate = 0;
    int channels = 0;
    uint64_t channel_mask = 0;
    buffer_ref hw_frames;
    bool eof = false;
};

struct tool_output_filter
{
    AVFilterContext* sink = nullptr;
    tool_output_stream* stream = nullptr;
    tool_filter_graph* graph = nullptr;
    std::string name;
    bool unbound = false;  // an output of a complex graph not yet given a stream
    bool has_label = false;
    std::string label;
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;

    // what the encoder wants
    int width = 0, height = 0;
    AVRational frame_rate{0, 0};
    int format = -1;
    int sample_rate = 0;
    uint64_t channel_mask = 0;
    std::vector<int> formats;
    std::vector<int> sample_rates;
    std::vector<uint64_t> channel_masks;

    // what the sink settled on
    int out_format = -1, out_width = 0, out_height = 0, out_sample_rate = 0;
    uint64_t out_channel_mask = 0;
};

struct tool_filter_graph
{
    int index = 0;
    std::string description;  // empty for a simple graph
    filter_graph_ptr graph;
    bool configured_once = false;
    std::vector<std::unique_ptr<tool_input_filter>> inputs;
    std::vector<std::unique_ptr<tool_output_filter>> outputs;

    bool is_simple() const { return description.empty(); }
};

// ---- inputs -----------------------------------------------------------------

struct tool_input_file
{
    input_context_ptr ctx;
    int first_stream = 0;
    int nb_streams = 0;
    int64_t start_time = AV_NOPTS_VALUE;
    int64_t recording_time = INT64_MAX;
    int64_t input_ts_offset = 0;
    int64_t ts_offset = 0;
    int loop = 0;
    int native_rate = 0;
    int accurate_seek = 1;
    int64_t duration = 0;
    AVRational time_base{1, 1};
    packet_ptr pkt;

    bool eof_reached = false;
    bool would_block = false;
    int64_t last_ts = AV_NOPTS_VALUE;
    int new_streams_reported = 0;
    // Packets read while finding the key frame a cut starts from, handed
    // out before the input's next ones.
    std::deque<packet_ptr> read_ahead;
};

enum : int
{
    decode_for_output = 1,
    decode_for_filter = 2
};

struct pending_subtitle
{
    bool present = false;
    AVSubtitle sub{};
    ~pending_subtitle();
};

// Subtitles drawn onto video frames for a filter graph.
struct subtitle_canvas
{
    frame_ptr frame;
    int width = 0, height = 0;
    int64_t last_pts = AV_NOPTS_VALUE, end_pts = AV_NOPTS_VALUE;
    bool initialize = false;
    std::deque<subtitle_ptr> queued;  // waits until the graph is made
};

struct tool_input_stream
{
    int file_index = 0;
    AVStream* st = nullptr;
    bool discard = true;
    int user_discard = AVDISCARD_NONE;
    int decoding_needed = 0;
    const AVCodec* dec = nullptr;
    codec_context_ptr dec_ctx;
    dict decoder_opts;
    bool decoder_open = false;
    frame_ptr decoded;
    frame_ptr for_filter;
    packet_ptr pkt;

    double ts_scale = 1.0;
    int autorotate = 1;
    int reinit_filters = -1;
    AVRational frame_rate{0, 0};  // forced with -r on the input
    int top_field_first = -1;
    int guess_layout_max = INT_MAX;
    int fix_sub_duration = 0;

    hwaccel_choice hwaccel = hwaccel_choice::none;
    AVHWDeviceType hwaccel_type = AV_HWDEVICE_TYPE_NONE;
    std::string hwaccel_device;
    AVPixelFormat hwaccel_output_format = AV_PIX_FMT_NONE;
    AVPixelFormat hwaccel_pix_fmt = AV_PIX_FMT_NONE;
    bool hw_retrieve = false;

    // timing, microseconds
    int64_t start = 0;  // wall clock when native-rate reading began
    int64_t next_dts = AV_NOPTS_VALUE, dts = 0;
    int64_t next_pts = AV_NOPTS_VALUE, pts = 0;
    bool saw_first_ts = false;
    bool wrap_checked = false;
    int64_t min_pts = INT64_MAX, max_pts = INT64_MIN;
    int64_t filter_rescale_last = AV_NOPTS_VALUE;
    int64_t forced_rate_next = 0;        // next pts on the forced input frame rate
    int64_t flush_dts = AV_NOPTS_VALUE;  // for a frame without timestamp while draining
    int64_t samples_seen = 0;

    bool got_output = false;
    uint64_t bytes_read = 0, packets_read = 0, frames_decoded = 0, samples_decoded = 0;

    pending_subtitle held_sub;  // with -fix_sub_duration
    subtitle_canvas canvas;
    std::vector<tool_input_filter*> filters;
};

// ---- outputs ----------------------------------------------------------------

enum : int
{
    finished_encoder = 1,
    finished_muxer = 2
};

struct tool_output_file
{
    output_context_ptr ctx;
    dict muxer_opts;
    int first_stream = 0;
    int64_t recording_time = INT64_MAX;
    int64_t start_time = AV_NOPTS_VALUE;
    uint64_t size_limit = UINT64_MAX;
    int shortest = 0;
    bool header_written = false;
};

struct tool_output_stream
{
    int file_index = 0;
    int index = 0;
    AVStream* st = nullptr;
    bool stream_copy = false;
    bool encoding_needed = false;
    const AVCodec* enc = nullptr;
    codec_context_ptr enc_ctx;
    codec_params_ptr ref_par;
    tool_input_stream* source = nullptr;
    tool_input_stream* sync = nullptr;
    tool_output_filter* filter = nullptr;
    std::string attachment;

    dict encoder_opts, sws_opts, swr_opts, resample_opts;
    int64_t max_frames = INT64_MAX;
    int copy_prior_start = -1;
    bsf_ptr bsf;
    std::string disposition;
    int autoscale = 1;

    AVRational enc_timebase{0, 0};

    // video
    AVRational frame_rate{0, 0};
    AVRational max_frame_rate{0, 0};
    AVRational aspect{0, 0};
    std::string filter_text;
    std::optional<std::string> filter_option, filter_script_option;  // as given
    bool keep_pix_fmt = false;
    std::string key_frames_text;
    std::vector<int64_t> key_frame_times;
    size_t next_key_frame = 0;
    AVExpr* key_frame_expr = nullptr;
    int64_t key_frame_ref_pts = AV_NOPTS_VALUE;
    double key_frame_vars[5] = {0, 0, 0, 0, 0};
    bool key_frames_from_source = false;
    int force_fps = 0;
    int top_field_first = -1;
    std::string pass_log_prefix;
    file_ptr pass_log;
    int copy_initial_nonkey = 0;
    bool rotate_overridden = false;
    double rotate_value = 0;

    // audio
    std::string apad;
    std::vector<int> mapped_channels;
    bool audio_fixed_frame_size = false;

    // muxing queue
    std::deque<packet_ptr> queue;
    size_t queue_capacity = 104;
    size_t queue_bytes = 0;
    int max_queue = 128;
    int64_t queue_threshold = 50 * 1024 * 1024;

    // running state
    bool initialized = false;
    bool inputs_done = false;
    int finished = 0;
    bool unavailable = false;
    int64_t frame_number = 0;
    int64_t next_pts = 0;  // of the encoder, in its time base
    int64_t first_pts = 0;
    bool is_cfr = false;
    int64_t last_mux_dts = AV_NOPTS_VALUE;
    AVRational mux_timebase{0, 1};
    bool copy_started = false;  // a first packet was passed through
    int64_t copy_start_ts = AV_NOPTS_VALUE;
    frame_ptr filtered;
    frame_ptr last_frame;
    packet_ptr pkt;
    int64_t last_dropped = 0;
    int64_t last_nb0_frames[3] = {0, 0, 0};
    int64_t last_filter_pts = AV_NOPTS_VALUE;
    bool dropped_keyframe = false;
    uint64_t frames_encoded = 0, samples_encoded = 0, packets_written = 0, bytes_written = 0;
    int quality = 0;
    int pict_type = 0;
    int64_t error[4] = {0, 0, 0, 0};

    ~tool_output_stream();
};

// ---- settings ---------------------------------------------------------------

// What the global options write. The first block is set again at every run;
// the second keeps the last run's values for the rest of the process.
struct tool_settings
{
    float adrift_threshold = 0.1f;
    float dts_delta_threshold = 10;
    float dts_error_threshold = 3600 * 30;
    int volume = 256;
    int audio_sync = 0;
    int video_sync = -1;
    float frame_drop_threshold = 0;
    int benchmark = 0, benchmark_all = 0, deinterlace = 0, hex_dump = 0, packet_dump = 0;
    int copy_ts = 0, start_at_zero = 0, debug_ts = 0, exit_on_error = 0, qp_hist = 0;
    int bits_per_raw_sample = 0, filter_threads = 0, filter_complex_threads = 0;
    int abort_on = 0;
    int copy_tb = -1;
    int print_stats = -1;
    float max_error_rate = 2.0f / 3;
    int vstats_version = 2;
    int auto_conversion_filters = 1;
    int64_t stats_period = 500000;
    tool_hw_device* filter_device = nullptr;
    std::string vstats_name;

    int overwrite = 0, never_overwrite = 0;
    int stdin_interaction = 1;
    int find_stream_info = 1;
    int intra_only = 0, psnr = 0, input_sync = 0;
    int ignore_unknown = 0, copy_unknown = 0;
    int hide_banner = 0;
    std::string sdp_name;

    void reset_for_run();
};

enum : int
{
    abort_empty_output = 1,
    abort_empty_output_stream = 2
};
enum : int
{
    vsync_auto = -1,
    vsync_passthrough = 0,
    vsync_cfr = 1,
    vsync_vfr = 2,
    vsync_vscfr = 0xfe,
    vsync_drop = 0xff
};

// ---- the run ----------------------------------------------------------------

struct tool_run_state
{
    std::vector<std::unique_ptr<tool_input_file>> input_files;
    std::vector<std::unique_ptr<tool_input_stream>> input_streams;
    std::vector<std::unique_ptr<tool_output_file>> output_files;
    std::vector<std::unique_ptr<tool_output_stream>> output_streams;
    std::vector<std::unique_ptr<tool_filter_graph>> filter_graphs;

    int exit_code = 0;
    uint64_t decoded_frames = 0, decode_errors = 0;
    bool transcode_initialized = false;
    int64_t frames_duplicated = 0, frames_dropped = 0;
    int64_t dup_warning = 1000;
    bool want_sdp = true;
    int64_t copyts_first_pts = AV_NOPTS_VALUE;
    uint64_t qp_histogram[52] = {};
    int64_t bench_start = 0;
    int64_t bench_last = 0;
    std::vector<uint8_t> subtitle_buffer;
    FILE* vstats = nullptr;
    wxProgressDialog* dialog = nullptr;

    void reset();
    void release_tables();
};

extern tool_settings settings;
extern tool_run_state run;
extern generic_options generic;
extern std::vector<std::unique_ptr<tool_hw_device>> hw_devices;
extern bool input_stream_potentially_available;
extern AVIOContext* progress_output;

}  // namespace fftool
