// Shared records, globals and helpers of the in-process tool.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/bprint.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/fifo.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
#include <libavutil/timestamp.h>
}
#include <cstdint>
#include <cstdio>

#include "Otherlib/libffmpeg/ffmpeg_tool.h"

// The libraries' error-text macros build compound literals, which C++ lacks.
struct tool_text_buf {
    // Must hold the longer of an error text and a timestamp text. Being a struct member, the array
    // can be returned by value, which a bare array cannot.
    char s[AV_ERROR_MAX_STRING_SIZE + 32];
};
// Returns the text inside the result object, so there is no shared static buffer for two calls in
// one expression, or two threads, to overwrite.
static inline tool_text_buf tool_err_text(int err)
{
    tool_text_buf b;
    av_make_error_string(b.s, sizeof(b.s), err);
    return b;
}
// Formats ts as seconds in time base tb: 45000 with 1/90000 gives 0.5. AV_NOPTS_VALUE comes out as
// the text NOPTS.
static inline tool_text_buf tool_ts_time_text(int64_t ts, AVRational tb)
{
    tool_text_buf b;
    av_ts_make_time_string(b.s, ts, &tb);
    return b;
}
#undef av_err2str
// The pointer refers to a temporary that lives until the end of the full expression. It can be
// passed straight to a log call, but storing it for a later statement leaves it dangling.
#define av_err2str(e) (tool_err_text(e).s)

// ---- option flags ----
enum {
    // Each flag has a bit of its own, so an entry combines them with a bitwise or: HAS_ARG |
    // OPT_INT is 0x81. A new flag needs an unused bit, or it would switch on another one's
    // meaning.
    HAS_ARG = 0x1, OPT_BOOL = 0x2, OPT_EXPERT = 0x4, OPT_STRING = 0x8, OPT_VIDEO = 0x10,
    OPT_AUDIO = 0x20, OPT_INT = 0x80, OPT_FLOAT = 0x100, OPT_SUBTITLE = 0x200, OPT_INT64 = 0x400,
    OPT_EXIT = 0x800, OPT_DATA = 0x1000, OPT_PERFILE = 0x2000, OPT_OFFSET = 0x4000,
    OPT_SPEC = 0x8000, OPT_TIME = 0x10000, OPT_DOUBLE = 0x20000, OPT_INPUT = 0x40000,
    OPT_OUTPUT = 0x80000
};

// Common shape of the option handlers. Those in ffmpeg_hw.cpp ignore optctx and opt, read the
// value from arg, and return 0 or a negative error code.
typedef int (*option_handler)(void* optctx, const char* opt, const char* arg);

// One row of the option table. It offers three targets for a value: a global address, a handler,
// or an offset into the options of one file.
struct option_entry {
    const char* name;
    int flags;
    void* dst;          // global setting
    option_handler func; // handler
    // An offset instead of an address, because the record differs from file to file. It carries no
    // type, so the flags must agree with the field at that place.
    size_t off;         // field of per_file_options
    const char* help;
    const char* argname;
};

// One value given for the streams that its specifier selects.
struct stream_option_value {
    char* specifier;
    // Nothing in the record tells which member was written, so the reader has to know the option's
    // type; reading another member would reinterpret the bytes.
    union {
        char* str;
        int i;
        int64_t i64;
        float f;
        double dbl;
    } u;
};

// Order matters, as the look-up lets the last matching value win. Sorting the items or adding new
// ones at the front would change which value a stream gets.
struct spec_list {
    stream_option_value* items;
    int count;
};

struct option_group_def {
    const char* name;
    const char* sep;
    int flags;
};

// Splitting the command line and applying a group are separate calls, so the table row and the
// option's text are kept together here in between.
struct option_kv {
    const option_entry* opt;
    const char* key;
    const char* val;
};

// A null AVDictionary pointer is a valid empty dictionary, so these five need no set-up beyond
// null; once filled, they must go through av_dict_free.
struct tool_option_group {
    const option_group_def* def;
    const char* arg;
    option_kv* opts;
    int nb_opts;
    AVDictionary* codec_opts;
    AVDictionary* format_opts;
    AVDictionary* resample_opts;
    AVDictionary* sws_dict;
    AVDictionary* swr_opts;
};

struct option_group_list {
    const option_group_def* def;
    tool_option_group* groups;
    int nb_groups;
};

// The member name nb_groups occurs at two levels: here it counts the lists, and inside
// option_group_list it counts the groups of one list.
struct parse_context {
    tool_option_group global_opts;
    option_group_list* groups;
    int nb_groups;
    tool_option_group cur_group;
};

// Refers to files and streams by index instead of by pointer, so an entry depends on the order of
// the tables but not on where they lie in memory.
struct stream_map {
    int disabled, file_index, stream_index, sync_file_index, sync_stream_index;
    char* linklabel;
};

struct audio_channel_map {
    int file_idx, stream_idx, channel_idx, ofile_idx, ostream_idx;
};

// Settings for one file. Table entries reach the fields by byte offset, so fields may be reordered
// freely, but changing a field's type also means changing the flags of its entry.
struct per_file_options {
    tool_option_group* g;
    int64_t start_time;
    int64_t start_time_eof;
    int seek_timestamp;
    const char* format;
    // A spec_list allows different values for different streams of the file, where a plain field
    // such as loop holds one value for the whole file.
    spec_list codec_names, audio_channels, audio_sample_rate, frame_rates, max_frame_rates,
        frame_sizes, frame_pix_fmts;
    int64_t input_ts_offset;
    int loop;
    int rate_emu;
    int accurate_seek;
    int thread_queue_size;
    spec_list ts_scale, dump_attachment, hwaccels, hwaccel_devices, hwaccel_output_formats,
        autorotate;
    // Each of these arrays travels with an int count of its own, the pair that GROW_ARRAY takes;
    // the two have to change together.
    stream_map* stream_maps;
    int nb_stream_maps;
    audio_channel_map* audio_channel_maps;
    int nb_audio_channel_maps;
    int metadata_global_manual, metadata_streams_manual, metadata_chapters_manual;
    const char** attachments;
    int nb_attachments;
    int chapters_input_file;
    int64_t recording_time;
    int64_t stop_time;
    uint64_t limit_filesize;
    float mux_preload;
    float mux_max_delay;
    int shortest;
    int bitexact;
    int video_disable, audio_disable, subtitle_disable, data_disable;
    int* streamid_map;
    int nb_streamid_map;
    spec_list metadata, max_frames, bitstream_filters, codec_tags, sample_fmts, qscale,
        forced_key_frames, force_fps, frame_aspect_ratios, rc_overrides, intra_matrices,
        inter_matrices, chroma_intra_matrices, top_field_first, metadata_map, presets,
        copy_initial_nonkeyframes, copy_prior_start, filters, filter_scripts, reinit_filters,
        fix_sub_duration, canvas_sizes, pass, passlogfiles, max_muxing_queue_size,
        muxing_queue_data_threshold, guess_layout_max, apad, discard, disposition, program,
        time_bases, enc_time_bases, autoscale;
};

// ---- run records ----
struct tool_input_filter;
// Streams, filters and graphs point at one another, so these names must be known before the full
// definitions. Pointers are enough here, as no member is accessed.
struct tool_output_filter;
struct tool_filter_graph;

// NONE is zero, so a zeroed stream record asks for no acceleration. AUTO lets
// hw_device_setup_for_decode look for a usable type, while GENERIC sticks to the type in
// hwaccel_device_type.
enum hwaccel_choice { HWACCEL_NONE = 0, HWACCEL_AUTO, HWACCEL_GENERIC };

// State of one input stream. The hwaccel fields begin as the request and are partly overwritten by
// hw_device_setup_for_decode with what was found.
struct tool_input_stream {
    int file_index;
    AVStream* st;
    int discard;
    int user_set_discard;
    int decoding_needed; // 1 for an output stream, 2 for a filter
    const AVCodec* dec;
    // Its opaque pointer must lead back to this record, because hwaccel_retrieve_data gets just
    // the codec context and casts opaque to tool_input_stream.
    AVCodecContext* dec_ctx;
    AVDictionary* decoder_opts;
    int dec_opened;
    AVFrame* decoded_frame;
    AVPacket* pkt;
    double ts_scale;
    int autorotate;
    int reinit_filters;
    AVRational framerate;
    int top_field_first;
    int guess_layout_max;
    int fix_sub_duration;
    // Not constant after parsing: device set-up resets it to HWACCEL_NONE when it falls back to
    // software decoding, so read it after that call to learn the outcome.
    hwaccel_choice hwaccel_id;
    // An input for HWACCEL_GENERIC, but a result for HWACCEL_AUTO, where it takes the type of the
    // named or automatically found device.
    AVHWDeviceType hwaccel_device_type;
    // Either the name of a listed device or text handed to the library to open one; null leaves
    // the choice to the set-up code.
    char* hwaccel_device;
    // Target of hwaccel_retrieve_data. A frame already in this format is left as it is, and
    // AV_PIX_FMT_NONE lets the library choose a format for the transfer.
    AVPixelFormat hwaccel_output_format;
    AVPixelFormat hwaccel_pix_fmt;
    int hwaccel_retrieve;
    tool_input_filter** filters;
    int nb_filters;
    int saw_first_ts;
    int wrap_correction_done;
    int64_t start;
    int64_t next_dts, dts, next_pts, pts;
    int64_t min_pts, max_pts;
    int64_t filter_in_rescale_delta_last;
    int got_output;
    int eof_sent;
    uint64_t nb_packets, data_size, frames_decoded, samples_decoded;
    // AVSubtitle holds pointers to heap data, so copying the struct shares that data, and one
    // owner has to release it with avsubtitle_free.
    AVSubtitle prev_sub;
    int prev_sub_valid;
    // drawing subtitles as video frames for filter graphs
    struct {
        int64_t last_pts, end_pts;
        AVFifo* sub_queue; // subtitles that arrive before the graph exists
        AVFrame* frame;
        int w, h;
        int initialize;
    } sub2video;
};

struct tool_input_file {
    AVFormatContext* ctx;
    int ist_index;
    int nb_streams;
    int64_t start_time;
    int64_t recording_time;
    int64_t input_ts_offset;
    int64_t ts_offset;
    int64_t last_ts;
    int loop;
    int rate_emu;
    int accurate_seek;
    int64_t duration;
    AVRational time_base;
    AVPacket* pkt;
    int eof_reached;
    int eagain;
    int64_t rate_emu_start;
};

// State of one output stream, from its source and filter to its encoder and muxing queue.
struct tool_output_stream {
    int file_index;
    int index;
    int source_index; // input stream, -1 for none
    int sync_ist;
    AVStream* st;
    int stream_copy;
    int encoding_needed;
    const AVCodec* enc;
    // Its pix_fmt has to be set before hw_device_setup_for_encode, which compares it with the
    // filter's frames and then stores a frames or device reference here.
    AVCodecContext* enc_ctx;
    AVCodecParameters* ref_par;
    AVDictionary* encoder_opts;
    AVDictionary* sws_dict;
    AVDictionary* swr_opts;
    AVDictionary* resample_opts;
    int64_t max_frames;
    int copy_prior_start;
    int copy_initial_nonkeyframes;
    AVBSFContext* bsf_ctx;
    char* disposition;
    int autoscale;
    int max_muxing_queue_size;
    size_t muxing_queue_data_threshold;
    size_t muxing_queue_data_size;
    AVFifo* muxing_queue;
    AVRational frame_rate;
    AVRational max_frame_rate;
    AVRational frame_aspect_ratio;
    char* avfilter;
    char* filters_script;
    int keep_pix_fmt;
    char* forced_keyframes;
    int64_t* forced_kf_pts; // encoder time base
    int forced_kf_count, forced_kf_index;
    AVExpr* forced_keyframes_pexpr;
    double forced_keyframes_expr_const_values[5];
    int forced_kf_source;
    int forced_kf_ready;
    int force_fps;
    int top_field_first;
    char* logfile_prefix;
    FILE* logfile;
    char* apad;
    int* audio_channels_map;
    int audio_channels_mapped;
    int rotate_overridden;
    double rotate_override_value;
    // May be null. Encoder set-up checks for that and then looks for a device only, since there
    // are no filter frames to take over.
    tool_output_filter* filter;
    const char* attachment_filename;
    int initialized;
    int inputs_done;
    int finished; // bit 1 encoder, bit 2 muxer
    int unavailable;
    int64_t frame_number;
    int64_t sync_opts; // next pts of the encoder, encoder time base
    int64_t first_pts;
    int64_t last_mux_dts;
    AVRational mux_timebase;
    AVRational enc_timebase;
    uint64_t frames_encoded, samples_encoded, packets_written, data_size;
    int quality;
    int pict_type;
    int64_t error[4];
    AVFrame* filtered_frame;
    AVFrame* last_frame;
    AVPacket* pkt;
    int last_dropped;
    int got_frame_ever;
    int64_t last_frame_pts;
    int is_pass1;
};

struct tool_output_file {
    AVFormatContext* ctx;
    AVDictionary* opts;
    int ost_index;
    int64_t recording_time;
    int64_t start_time;
    uint64_t limit_filesize;
    int shortest;
    int header_written;
};

// Links one input stream to one graph and keeps its own copy of the format values, so they remain
// available when no frame is at hand.
struct tool_input_filter {
    AVFilterContext* filter;
    tool_input_stream* ist;
    tool_filter_graph* graph;
    char* name;
    AVMediaType type;
    // An AVFifo copies its elements bytewise and knows nothing of their meaning, so freeing it
    // does not release what pointers inside it refer to.
    AVFifo* frame_queue;
    int format;
    int width, height;
    AVRational sample_aspect_ratio;
    int sample_rate;
    // A layout can own a heap-allocated channel map. Copy it with av_channel_layout_copy and
    // release it with av_channel_layout_uninit; plain assignment would leave two owners.
    AVChannelLayout ch_layout;
    // A counted reference: replacing it requires av_buffer_unref on the old one, or the frames
    // pool stays allocated.
    AVBufferRef* hw_frames_ctx;
    int eof;
};

struct tool_output_filter {
    // Encoder set-up queries this as a buffer sink, so the graph must be configured before
    // hw_device_setup_for_encode is called.
    AVFilterContext* filter;
    tool_output_stream* ost;
    tool_filter_graph* graph;
    char* name;
    AVFilterInOut* out_tmp;
    AVMediaType type;
    int width, height;
    AVRational frame_rate;
    int format;
    int sample_rate;
    AVChannelLayout ch_layout;
    // These three lists have no count stored beside them, unlike the inputs and outputs of a
    // graph.
    int* formats;
    AVChannelLayout* ch_layouts;
    int* sample_rates;
};

struct tool_filter_graph {
    int index;
    const char* graph_desc;
    // Must exist and hold its filters when hw_device_setup_for_filter runs, as that walks this
    // graph and gives each filter a device reference.
    AVFilterGraph* graph;
    int reconfiguration;
    tool_input_filter** inputs;
    int nb_inputs;
    tool_output_filter** outputs;
    int nb_outputs;
};

// One opened device, allocated singly so that pointers to it survive growth of hw_devices.
struct tool_hw_device {
    // Unique in the list, since new names are checked against it first. The record owns the
    // string, which comes from libavutil and needs av_freep.
    char* name;
    AVHWDeviceType type;
    // The list's own reference. Users add theirs with av_buffer_ref, so that either side can let
    // go first.
    AVBufferRef* device_ref;
};

// ---- run tables ----
extern tool_input_stream** input_streams;
// Valid indices of the table above run from 0 to this count minus one; adding an entry has to
// update both.
extern int nb_input_streams;
extern tool_input_file** input_files;
extern int nb_input_files;
extern tool_output_stream** output_streams;
extern int nb_output_streams;
extern tool_output_file** output_files;
extern int nb_output_files;
extern tool_filter_graph** filtergraphs;
extern int nb_filtergraphs;

// ---- option globals ----
extern float audio_drift_threshold, dts_delta_threshold, dts_error_threshold;
// Globals outlive a run of the in-process tool, so a value changed by one run is still there for
// the next unless it is put back.
extern int audio_volume, audio_sync_method, video_sync_method;
extern float frame_drop_threshold;
extern int do_benchmark, do_benchmark_all, do_deinterlace, do_hex_dump, do_pkt_dump;
extern int copy_ts, start_at_zero, copy_tb, debug_ts, exit_on_error, abort_on_flags;
extern int print_stats, qp_hist, stdin_interaction, frame_bits_per_raw_sample;
extern float max_error_rate;
extern int filter_nbthreads, filter_complex_nbthreads, vstats_version, auto_conversion_filters;
extern int64_t stats_period;
extern int file_overwrite, no_file_overwrite, ignore_unknown_streams, copy_unknown_streams;
extern int find_stream_info, intra_only, do_psnr, input_sync, hide_banner;
extern char* vstats_filename;
extern char* sdp_filename;
extern FILE* vstats_file;
extern int input_stream_potentially_available;
extern int want_sdp;
extern int main_return_code;
extern uint64_t decode_error_stat[2];
extern int transcode_init_done;
extern int nb_frames_dup, nb_frames_drop;
extern unsigned dup_warning;
extern int64_t copy_ts_first_pts;
// Valid indices are 0 to 51, so a value from elsewhere needs a range check before it is used here.
extern int qp_histogram[52];
extern AVIOContext* progress_avio;
extern tool_hw_device** hw_devices;
extern int nb_hw_devices;
extern tool_hw_device* filter_hw_device;
// The array size is unknown here, so sizeof cannot be applied, and lookup_option takes no count
// either; a walk has to recognise the end from the entries. The extern matters too: a const array
// would otherwise be local to its source file.
extern const option_entry tool_options[];
extern AVDictionary *sws_dict, *swr_opts, *format_opts, *codec_opts, *resample_opts;
extern int tool_changed_log_callback, tool_changed_cpu_flags, tool_changed_max_alloc;

// VSYNC_AUTO is negative, so the variable that holds a method must be signed, and an unsigned byte
// would turn it into 255, the value of VSYNC_DROP.
enum { VSYNC_AUTO = -1, VSYNC_PASSTHROUGH = 0, VSYNC_CFR = 1, VSYNC_VFR = 2, VSYNC_VSCFR = 0xfe, VSYNC_DROP = 0xff };
// Separate bits for abort_on_flags, where 3 means both conditions; test them with a bitwise and.
enum { ABORT_ON_FLAG_EMPTY_OUTPUT = 1, ABORT_ON_FLAG_EMPTY_OUTPUT_STREAM = 2 };

// ---- command-line services ----
int split_into_groups(parse_context* ctx, int argc, char** argv, const option_entry* options,
                      const option_group_def* groups, int nb_groups);
int apply_option_group(void* optctx, tool_option_group* g);
int parse_one_option(void* optctx, const char* opt, const char* arg, const option_entry* options);
const option_entry* lookup_option(const option_entry* po, const char* name);
int find_option_in_argv(int argc, char** argv, const option_entry* options, const char* optname);
void parse_log_level_early(int argc, char** argv, const option_entry* options);
int route_generic_option(const char* opt, const char* arg);
int store_option_value(void* optctx, const option_entry* po, const char* opt, const char* arg);
AVDictionary* select_codec_options(AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s,
                                   AVStream* st, const AVCodec* codec);
AVDictionary** stream_info_options(AVFormatContext* s, AVDictionary* codec_opts);
int match_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec);
// The result is a double, which holds whole numbers exactly up to 2 to the power of 53; larger
// 64-bit values can lose their low digits.
double parse_number_or_exit(const char* context, const char* numstr, int type, double min, double max);
int64_t parse_time_or_exit(const char* context, const char* timestr, int is_duration);
void* grow_table(void* array, int elem_size, int* size, int new_size);
// Makes room for one more element: with nb at 3 it requests 4. The array may move, so pointers
// into it go stale. Both arguments are evaluated more than once and must be free of side effects,
// and nb has to be an int variable because its address is taken.
#define GROW_ARRAY(array, nb) (array) = (decltype(array))grow_table((array), sizeof(*(array)), &(nb), (nb) + 1)
FILE* open_preset_file(char* filename, size_t filename_size, const char* preset_name, int is_path,
                       const char* codec_name);
double display_rotation_degrees(AVStream* st);
int ask_yes_no(void);
void log_file_error(const char* filename, int err);
void free_generic_options(void);
void free_parse_context(parse_context* ctx);
int open_report_file(const char* env);
void close_report_file(void);
// Matches the signature av_log_set_callback expects, as do the two functions below. Libraries may
// log from worker threads, so such a callback has to cope with concurrent calls.
void report_log_callback(void* ptr, int level, const char* fmt, va_list vl);
void help_log_printer(void* ptr, int level, const char* fmt, va_list vl);
void log_callback_silent(void* ptr, int level, const char* fmt, va_list vl);
// Fits the callback of AVIOInterruptCB, with which libavformat polls during blocking operations; a
// non-zero result aborts the operation.
int io_interrupt_check(void* ctx);
void tool_assert_failed(const char* cond, const char* file, int line);
// Unlike assert, this check does not depend on NDEBUG. The do-while form makes it a single
// statement, so it can stand before an else. The file text is fixed, so the condition text helps
// to tell apart equal line numbers.
#define TOOL_ASSERT(c) do { if (!(c)) tool_assert_failed(#c, "Otherlib/libffmpeg/ffmpeg", __LINE__); } while (0)

// option handlers living in the command-line services
int opt_loglevel(void* optctx, const char* opt, const char* arg);
// Shares the option_handler signature, so it can be entered directly as the func of a table row.
int opt_report(void* optctx, const char* opt, const char* arg);
int opt_max_alloc(void* optctx, const char* opt, const char* arg);
int opt_cpuflags(void* optctx, const char* opt, const char* arg);
int opt_timelimit(void* optctx, const char* opt, const char* arg);
int show_license(void*, const char*, const char*);
int show_help(void*, const char*, const char*);
int show_version(void*, const char*, const char*);
int show_buildconf(void*, const char*, const char*);
int show_formats(void*, const char*, const char*);
int show_muxers(void*, const char*, const char*);
int show_demuxers(void*, const char*, const char*);
int show_devices(void*, const char*, const char*);
int show_codecs(void*, const char*, const char*);
int show_decoders(void*, const char*, const char*);
int show_encoders(void*, const char*, const char*);
int show_bsfs(void*, const char*, const char*);
int show_protocols(void*, const char*, const char*);
int show_filters(void*, const char*, const char*);
int show_pix_fmts(void*, const char*, const char*);
int show_layouts(void*, const char*, const char*);
int show_sample_fmts(void*, const char*, const char*);
int show_colors(void*, const char*, const char*);
void show_help_default(const char* opt, const char* arg);
void show_usage(void);
void show_help_options(const option_entry* options, const char* msg, int req_flags, int rej_flags, int alt_flags);
void show_help_children(const AVClass* cls, int flags);

// ---- per-stream option lookup ----
// The last value of a list whose specifier matches the stream.
int spec_last_match(spec_list* l, AVFormatContext* s, AVStream* st);
// The record of the file being opened, while its options are applied and used.
extern per_file_options* pending_file_options;

// ---- files, graphs, devices, loop ----
int parse_and_open_files(int argc, char** argv);
void free_pending_parse_state(void);
void reset_per_file_options(per_file_options* o);
void uninit_per_file_options(per_file_options* o);
void assert_file_overwrite(const char* filename);
int init_simple_filtergraph(tool_input_stream* ist, tool_output_stream* ost);
int init_complex_filtergraph(tool_filter_graph* fg);
int configure_filtergraph(tool_filter_graph* fg);
int configure_output_filter(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out);
int filtergraph_is_simple(tool_filter_graph* fg);
int ifilter_parameters_from_frame(tool_input_filter* ifilter, const AVFrame* frame);
int ifilter_has_all_input_formats(tool_filter_graph* fg);
int ifilter_parameters_from_codecpar(tool_input_filter* ifilter, AVCodecParameters* par);
void check_filter_outputs(void);
int opt_filter_complex(void* optctx, const char* opt, const char* arg);
int opt_filter_complex_script(void* optctx, const char* opt, const char* arg);
void free_filtergraphs(void);
char* read_file_text(const char* filename);

int hw_device_init_from_string(const char* arg, tool_hw_device** dev);
tool_hw_device* hw_device_get_by_name(const char* name);
tool_hw_device* hw_device_get_by_type(AVHWDeviceType type);
void hw_device_free_all(void);
// Belongs before avcodec_open2, since the decoder looks for its device context when it is opened.
int hw_device_setup_for_decode(tool_input_stream* ist);
int hw_device_setup_for_encode(tool_output_stream* ost);
int hw_device_setup_for_filter(tool_filter_graph* fg);
int hwaccel_retrieve_data(AVCodecContext* avctx, AVFrame* input);
int opt_init_hw_device(void* optctx, const char* opt, const char* arg);
int opt_filter_hw_device(void* optctx, const char* opt, const char* arg);
int show_hwaccels(void* optctx, const char* opt, const char* arg);

// wxProgressDialog has to be declared by ffmpeg_tool.h, as the other includes here are FFmpeg and
// standard headers.
int run_transcode(wxProgressDialog* dialog);
int sub2video_prepare(tool_input_stream* ist, tool_input_filter* ifilter);
void sub2video_update(tool_input_stream* ist, int64_t heartbeat_pts, const AVSubtitle* sub);
void reset_option_globals(void);
