// The steps of a run that the tool's source files give each other, grouped
// by the file that holds them.
#pragma once

#include "Otherlib/libffmpeg/tool_records.h"

#include <vector>

namespace fftool
{

// ---- tool_entry.cpp: library settings a run changes, put back by the clean-up
using log_callback = void (*)(void*, int, const char*, va_list);
// FFmpeg keeps a single log callback for the whole process, so installing one here also takes over
// the messages of other users of the libraries until the old one is put back.
void install_log_callback(log_callback cb);
log_callback host_log_callback();
// The CPU flag mask of libavutil is global to the process, so a changed value outlives the run
// unless it is restored. The allocation limit set by the next function is global in the same way.
void change_cpu_flags(int flags);
void change_max_alloc(size_t bytes);
// Has the shape AVIOInterruptCB asks for. FFmpeg polls such a callback during blocking I/O, and a
// nonzero result makes the blocked call give up, so the check must be quick and must not block.
int io_interrupt_check(void* opaque);
// Returned by reference, so a caller can copy the struct into a format context or take its address
// for a call that wants a pointer.
const AVIOInterruptCB& interrupt_callback();
// The host's context for an output it writes itself, or null; and its
// release.
AVIOContext* host_output(const char* url);
void release_host_output(AVIOContext* context);

// ---- tool_cmdline.cpp: splitting and applying the command line
struct parse_context
{
    // Kept apart from the per-file groups because these options belong to the run and not to one
    // url.
    tool_option_group global;
    std::vector<std::vector<tool_option_group>> groups;  // per group definition
    tool_option_group current;
};
// The order of the two definitions is tied to the enum below. Entry 0 describes output urls and
// entry 1 input urls, so a reordering must change both places.
extern const group_definition group_definitions[2];  // output url, input url
enum
{
    // Used as an index and not only as a tag: groups[output_group] in parse_context is the list
    // for outputs, and groups[input_group] the list for inputs.
    output_group = 0,
    input_group = 1
};

// Fills pc from the raw arguments. The groups have to exist before apply_option_group can be given
// one of them.
int split_into_groups(parse_context& pc, int argc, char** argv);
int apply_option_group(per_file_options* o, tool_option_group& g);
int parse_one_option(per_file_options* o, const char* opt, const char* arg);
const option_entry* lookup_option(const char* text);
int find_option_in_argv(int argc, char** argv, const char* name);
// Works on the raw argument array and needs no parse_context, so it can run before
// split_into_groups.
void parse_log_level_early(int argc, char** argv);
int route_generic_option(const char* name, const char* value);
// The result is a double whatever kind is asked for, so whole numbers are exact only up to 2 to
// the power 53. For example, 9007199254740993 would come back as 9007199254740992.
double parse_number_or_exit(const char* context, const char* text, uint32_t kind, double min, double max);
int64_t parse_time_or_exit(const char* context, const char* text, bool is_duration);
int open_report_file(const char* env);
void close_report_file();
// Has the signature of log_callback, so it can be handed to install_log_callback.
void help_log_printer(void*, int, const char* fmt, va_list vl);
bool ask_yes_no();
void log_file_error(const char* name, int err);
// path is a non-const reference, so the caller's string can be changed by the call. Pass a string
// of its own, not one that is still needed.
FILE* open_preset_file(std::string& path, const char* preset, bool is_path, const char* codec_name);
double display_rotation_degrees(const AVStream* st);

// These handlers take the same three arguments as those that do use the per-file options, so one
// function pointer type in the table fits both sorts.
int opt_loglevel(per_file_options*, const char* opt, const char* arg);
int opt_report(per_file_options*, const char* opt, const char* arg);
int opt_max_alloc(per_file_options*, const char* opt, const char* arg);
int opt_cpuflags(per_file_options*, const char* opt, const char* arg);
int opt_timelimit(per_file_options*, const char* opt, const char* arg);

// ---- tool_option_table.cpp: the table and the storing of one value
extern const option_entry tool_options[];
// Like the handlers, it reports through an int. The handlers in tool_hw.cpp return 0 on success
// and a negative AVERROR code on failure.
int store_option_value(const option_entry* po, const char* typed, const char* value, per_file_options* o);
// Every name of the table that writes the field the entry writes, for messages.
std::string names_of_field(const option_entry* po);
// The list is identified by a pointer to member, as in entry_of_list(&per_file_options::hwaccels),
// so callers don't repeat an option name as text.
const option_entry* entry_of_list(stream_values per_file_options::*list);

// ---- tool_option_handlers.cpp: handlers of the table
int opt_codec_alias(per_file_options* o, const char* opt, const char* arg);
int opt_frames_alias(per_file_options* o, const char* opt, const char* arg);
int opt_filter_alias(per_file_options* o, const char* opt, const char* arg);
int opt_audio_qscale(per_file_options* o, const char* opt, const char* arg);
int opt_qscale(per_file_options* o, const char* opt, const char* arg);
int opt_tag_alias(per_file_options* o, const char* opt, const char* arg);
int opt_bitrate(per_file_options* o, const char* opt, const char* arg);
int opt_profile(per_file_options* o, const char* opt, const char* arg);
int opt_timecode(per_file_options* o, const char* opt, const char* arg);
int opt_recording_timestamp(per_file_options* o, const char* opt, const char* arg);
int opt_channel_layout(per_file_options* o, const char* opt, const char* arg);
int opt_attach(per_file_options* o, const char* opt, const char* arg);
int opt_streamid(per_file_options* o, const char* opt, const char* arg);
int opt_target(per_file_options* o, const char* opt, const char* arg);
int opt_preset(per_file_options* o, const char* opt, const char* arg);
int opt_vsync(per_file_options* o, const char* opt, const char* arg);
int opt_abort_on(per_file_options* o, const char* opt, const char* arg);
int opt_stats_period(per_file_options* o, const char* opt, const char* arg);
int opt_progress(per_file_options* o, const char* opt, const char* arg);
int opt_sdp_file(per_file_options* o, const char* opt, const char* arg);
int opt_vstats_file(per_file_options* o, const char* opt, const char* arg);
int opt_vstats(per_file_options* o, const char* opt, const char* arg);
int opt_removed(per_file_options* o, const char* opt, const char* arg);
int opt_capture_alias(per_file_options* o, const char* opt, const char* arg);
int opt_filter_complex(per_file_options* o, const char* opt, const char* arg);
int opt_filter_complex_script(per_file_options* o, const char* opt, const char* arg);
int opt_map(per_file_options* o, const char* opt, const char* arg);
int opt_map_channel(per_file_options* o, const char* opt, const char* arg);
int set_generic_option(per_file_options* o, const char* opt, const char* arg);

// ---- tool_listings.cpp: listing options and help
int show_license(per_file_options*, const char*, const char*);
// The listing functions have the handler signature with unnamed arguments, so they can stand in
// the option table beside the real setters. show_usage takes no arguments and so has to be called
// directly.
int show_help(per_file_options*, const char*, const char*);
int show_version(per_file_options*, const char*, const char*);
int show_buildconf(per_file_options*, const char*, const char*);
int show_formats(per_file_options*, const char*, const char*);
int show_muxers(per_file_options*, const char*, const char*);
int show_demuxers(per_file_options*, const char*, const char*);
int show_devices(per_file_options*, const char*, const char*);
int show_codecs(per_file_options*, const char*, const char*);
int show_decoders(per_file_options*, const char*, const char*);
int show_encoders(per_file_options*, const char*, const char*);
int show_bsfs(per_file_options*, const char*, const char*);
int show_protocols(per_file_options*, const char*, const char*);
int show_filters(per_file_options*, const char*, const char*);
int show_pix_fmts(per_file_options*, const char*, const char*);
int show_layouts(per_file_options*, const char*, const char*);
int show_sample_fmts(per_file_options*, const char*, const char*);
int show_colors(per_file_options*, const char*, const char*);
int show_hwaccels(per_file_options*, const char*, const char*);
void show_usage();

// ---- tool_stream_choice.cpp: per-stream values and codec options
int match_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec);
// The last value of a per-stream list whose specifier matches the stream (or
// none); warns when several match.
using stream_list = stream_values per_file_options::*;
// The specifier is tested against a stream of a given file, so both the format context and the
// stream are needed. A null result means that the option was not given for this stream.
const stream_option_value* last_match(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st);
// With the default fallback, null tells "not given" apart from a typed value.
// read_hwaccel_settings relies on this to leave its fields alone when an option is absent.
const char* last_text(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st,
                      const char* fallback = nullptr);
// The caller picks the fallback. To tell an absent option from a typed one, it has to be a number
// that the option can't take.
int64_t last_int(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st, int64_t fallback);
double last_real(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st, double fallback);
// Returns a new dictionary and takes opts as const, so one set of file options can be filtered
// again for the next stream.
dict select_codec_options(const dict& opts, AVCodecID id, AVFormatContext* s, AVStream* st, const AVCodec* codec);
// avformat_find_stream_info expects an array with one dictionary for each stream, in stream order,
// which is the form a vector of dict can supply.
std::vector<dict> stream_info_options(AVFormatContext* s, const dict& opts);
// Keys of the file's codec options that no stream used: fatal or warned.
void check_unused_codec_options(const dict& file_codec_opts, const std::vector<const dict*>& used, bool output,
                                int file_index, const char* file_name);
const AVCodec* find_codec_or_die(const char* name, AVMediaType type, bool encoder);
uint32_t parse_codec_tag(const char* text);

// ---- tool_inputs.cpp
int parse_and_open_files(int argc, char** argv);
// Takes the options by non-const reference because it settles the stop time in place, so code that
// reads the time limits should run after it.
void reconcile_stop_time(per_file_options& o);

// ---- tool_outputs.cpp and tool_output_streams.cpp
int open_output_file(per_file_options& o, const char* filename);
void check_overwrite(const char* filename);
tool_output_stream* new_output_stream(per_file_options& o, AVFormatContext* oc, AVMediaType type,
                                      tool_input_stream* source);
tool_output_stream* new_video_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);
tool_output_stream* new_audio_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);
tool_output_stream* new_subtitle_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);
tool_output_stream* new_data_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);
tool_output_stream* new_unknown_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);
tool_output_stream* new_attachment_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source);

// ---- tool_filters.cpp
int init_simple_filtergraph(tool_input_stream* ist, tool_output_stream* ost);
int add_complex_filtergraph(const std::string& description);
int init_complex_filtergraph(tool_filter_graph* fg);
void bind_complex_output(tool_output_filter* ofilter, per_file_options& o, AVFormatContext* oc);
void check_filter_outputs();
int configure_filtergraph(tool_filter_graph* fg);
// Check this before configure_filtergraph, since a graph can't be built while the format of an
// input is still unknown.
bool filtergraph_ready(const tool_filter_graph* fg);  // every input knows its format
void take_frame_parameters(tool_input_filter* ifilter, const AVFrame* frame);
void take_stream_parameters(tool_input_filter* ifilter, const AVCodecParameters* par);
void set_output_constraints(tool_output_filter* ofilter);
tool_filter_graph* graph_of(const tool_output_stream* ost);

// ---- tool_hw.cpp
int opt_init_hw_device(per_file_options*, const char* opt, const char* arg);
// Looks the name up among the devices already listed, so the device must have been created by
// opt_init_hw_device earlier in the run.
int opt_filter_hw_device(per_file_options*, const char* opt, const char* arg);
// Fills the hwaccel fields of the input stream. setup_decoder_device and choose_decoder_format
// read them, so it has to come first.
void read_hwaccel_settings(const per_file_options& o, AVFormatContext* ic, tool_input_stream* ist);
// Also returns 0 when no device could be had and the stream falls back to software. A negative
// result means a device of the wrong type or no memory. The decoder context must exist, and must
// not be opened yet.
int setup_decoder_device(tool_input_stream* ist);
// Reads the filter sink and the encoder's pixel format, so call it after the graph is configured
// and the format is set, but before the encoder is opened.
int setup_encoder_device(tool_output_stream* ost);
// Walks the filters already in the graph, so call it after they are created and before the graph
// is configured.
int setup_filter_devices(AVFilterGraph* graph);
int retrieve_hw_frame(tool_input_stream* ist, AVFrame* frame);
// Matches the get_format callback of AVCodecContext. The context's opaque pointer must hold the
// tool_input_stream, because the function casts it without a check.
enum AVPixelFormat choose_decoder_format(AVCodecContext* s, const enum AVPixelFormat* fmts);
// Contexts that were given a device hold their own reference, so the list may be emptied while
// they still exist.
void release_hw_devices();

// ---- tool_transcode.cpp
int run_transcode(wxProgressDialog* dialog);
void close_output_stream(tool_output_stream* ost);
void finish_output_stream(tool_output_stream* ost);
tool_output_file* file_of(const tool_output_stream* ost);
tool_input_file* file_of(const tool_input_stream* ist);
void benchmark_line(const char* what);

// ---- tool_decode.cpp
int get_input_packet(tool_input_file* f, AVPacket* pkt);
int process_input(int file_index);
bool process_input_packet(tool_input_stream* ist, const AVPacket* pkt, bool no_eof);
int send_frame_to_filters(tool_input_stream* ist, AVFrame* frame);
int send_eof_to_filters(tool_input_stream* ist);
void sub2video_update(tool_input_stream* ist, int64_t heartbeat_pts, const AVSubtitle* sub);
void sub2video_heartbeat(tool_input_stream* ist, int64_t pts);
void close_decoders();

// ---- tool_encode.cpp
int init_output_stream(tool_output_stream* ost, AVFrame* frame, std::string& error);
int init_output_stream_or_die(tool_output_stream* ost, AVFrame* frame);
int reap_filters(bool flush);
void do_video_out(tool_output_file* of, tool_output_stream* ost, AVFrame* frame, double when);
void encode_subtitle(tool_output_file* of, tool_output_stream* ost, AVSubtitle* sub);
void stream_copy_packet(tool_input_stream* ist, tool_output_stream* ost, const AVPacket* pkt);
void flush_encoders();
bool check_recording_time(tool_output_stream* ost);

// ---- tool_mux.cpp
int write_header_when_ready(tool_output_file* of, int file_index);
void output_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, bool eof);
void write_packet(tool_output_file* of, AVPacket* pkt, tool_output_stream* ost, bool from_queue);
// The time is in microseconds, so 2500000 stands for 2.5 seconds.
void final_report(int64_t elapsed_us);
void final_statistics();
void write_vstats_line(tool_output_stream* ost, int frame_size);
void print_sdp();
void close_progress_output();

}  // namespace fftool
