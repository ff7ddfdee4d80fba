// The tool's option table and the storing of one option value into a global
// setting, a field of the per-file record or a handler.
#include "Otherlib/libffmpeg/tool_functions.h"

#include <cmath>
#include <cstring>

namespace fftool
{

namespace
{

// Short names that keep the table rows readable. The flags of a row combine the kind of its value,
// which picks the case in store_option_value, with bits on where the option may be used and how
// its target is found.
constexpr uint32_t io = opt_in | opt_out;
constexpr uint32_t arg = opt_arg;
constexpr uint32_t xp = opt_expert;
constexpr uint32_t V = opt_video, A = opt_audio, S = opt_subtitle, D = opt_data;

// Builds a row for an option that prints something and ends the run. Its flags hold no value kind,
// so store_option_value takes the handler branch, and opt_listing makes it call end_run(0) after a
// handler that succeeded.
option_entry listing(const char* name, option_handler h, const char* help, const char* argname = nullptr)
{
    return {name, opt_listing, nullptr, h, nullptr, help, argname};
}

// Builds a row whose value is passed to a function. The flags must not contain a value kind such
// as opt_text or opt_int: the switch in store_option_value would then pick that case and write
// through a null target instead of calling the handler.
option_entry handled(const char* name, uint32_t flags, option_handler h, const char* help,
                     const char* argname = nullptr)
{
    return {name, flags, nullptr, h, nullptr, help, argname};
}

// Builds a row that writes to one fixed variable. The address loses its type here, so the compiler
// can't check that the kind fits: opt_bool and opt_int need an int, opt_int64 and opt_time an
// int64_t, opt_float a float. A mismatch would write the wrong number of bytes.
option_entry global(const char* name, uint32_t flags, void* target, const char* help, const char* argname = nullptr)
{
    return {name, flags, target, nullptr, nullptr, help, argname};
}

// Builds a row for a plain member of the per-file record. As the record differs from file to file,
// the row holds a function that finds the member and not an address. The helper adds opt_field
// itself, so the table need not repeat it.
option_entry field(const char* name, uint32_t flags, field_of f, const char* help, const char* argname = nullptr)
{
    return {name, flags | opt_field, nullptr, nullptr, f, help, argname};
}

// Builds a row for a member that is a list of values with stream specifiers. The member must be a
// stream_values, because store_option_value casts to that type whatever the value kind is. The
// kind then says which part of a list element is filled.
option_entry per_stream(const char* name, uint32_t flags, field_of f, const char* help, const char* argname = nullptr)
{
    return {name, flags | opt_stream, nullptr, nullptr, f, help, argname};
}

// Turns a member name into a function that returns its address in a given record. Every use
// creates a lambda of its own, so two rows for one member hold different functions. This is why
// same_field compares the addresses they return.
#define MEMBER(m) [](per_file_options& o) -> void* { return &o.m; }

}  // namespace

// A row for a full name stores the value, while many short names are handlers that forward to such
// a row. "-vcodec copy" calls opt_codec_alias, which parses "codec:v", and the "codec" row adds
// "copy" with specifier "v" to codecs. A handler that uses the per-file record needs opt_file in
// its row. Where rows share a member, the first is the one entry_of_list finds. The row with the
// null name ends the table, and the loops over it depend on it.
const option_entry tool_options[] = {
    // listing
    listing("L", show_license, "show license"),
    listing("h", show_help, "show help", "topic"),
    listing("?", show_help, "show help", "topic"),
    listing("help", show_help, "show help", "topic"),
    listing("-help", show_help, "show help", "topic"),
    listing("version", show_version, "show version"),
    listing("buildconf", show_buildconf, "show build configuration"),
    listing("formats", show_formats, "show available formats"),
    listing("muxers", show_muxers, "show available muxers"),
    listing("demuxers", show_demuxers, "show available demuxers"),
    listing("devices", show_devices, "show available devices"),
    listing("codecs", show_codecs, "show available codecs"),
    listing("decoders", show_decoders, "show available decoders"),
    listing("encoders", show_encoders, "show available encoders"),
    listing("bsfs", show_bsfs, "show available bit stream filters"),
    listing("protocols", show_protocols, "show available protocols"),
    listing("filters", show_filters, "show available filters"),
    listing("pix_fmts", show_pix_fmts, "show available pixel formats"),
    listing("layouts", show_layouts, "show standard channel layouts"),
    listing("sample_fmts", show_sample_fmts, "show available audio sample formats"),
    listing("colors", show_colors, "show available color names"),

    // common
    handled("loglevel", arg, opt_loglevel, "set logging level", "loglevel"),
    handled("v", arg, opt_loglevel, "set logging level", "loglevel"),
    handled("report", 0, opt_report, "generate a report"),
    handled("max_alloc", arg, opt_max_alloc, "set maximum size of a single allocated block", "bytes"),
    handled("cpuflags", arg | xp, opt_cpuflags, "force specific cpu flags", "flags"),
    global("hide_banner", opt_bool | xp, &settings.hide_banner, "do not show program banner", "hide_banner"),

    // main
    field("f", arg | opt_text | io, MEMBER(format), "force format", "fmt"),
    global("y", opt_bool, &settings.overwrite, "overwrite output files"),
    global("n", opt_bool, &settings.never_overwrite, "never overwrite output files"),
    global("ignore_unknown", opt_bool, &settings.ignore_unknown, "Ignore unknown stream types"),
    global("copy_unknown", opt_bool | xp, &settings.copy_unknown, "Copy unknown stream types"),
    per_stream("c", arg | opt_text | io, MEMBER(codecs), "codec name", "codec"),
    per_stream("codec", arg | opt_text | io, MEMBER(codecs), "codec name", "codec"),
    per_stream("pre", arg | opt_text | opt_out, MEMBER(presets), "preset name", "preset"),
    handled("map", arg | xp | opt_file | opt_out, opt_map, "set input stream mapping",
            "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"),
    handled("map_channel", arg | xp | opt_file | opt_out, opt_map_channel,
            "map an audio channel from one stream to another", "file.stream.channel[:syncfile.syncstream]"),
    per_stream("map_metadata", arg | opt_text | opt_out, MEMBER(metadata_maps),
               "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]"),
    field("map_chapters", arg | opt_int | xp | opt_out, MEMBER(chapters_input), "set chapters mapping",
          "input_file_index"),
    field("t", arg | opt_time | io, MEMBER(recording_time), "record or transcode \"duration\" seconds of audio/video",
          "duration"),
    field("to", arg | opt_time | io, MEMBER(stop_time), "record or transcode stop time", "time_stop"),
    field("fs", arg | opt_int64 | opt_out, MEMBER(size_limit), "set the limit file size in bytes", "limit_size"),
    field("ss", arg | opt_time | io, MEMBER(start_time), "set the start time offset", "time_off"),
    field("sseof", arg | opt_time | opt_in, MEMBER(start_time_eof), "set the start time offset relative to EOF",
          "time_off"),
    field("seek_timestamp", arg | opt_int | opt_in, MEMBER(seek_timestamp),
          "enable/disable seeking by timestamp with -ss"),
    field("accurate_seek", opt_bool | xp | opt_in, MEMBER(accurate_seek), "enable/disable accurate seeking with -ss"),
    field("itsoffset", arg | opt_time | xp | opt_in, MEMBER(ts_offset), "set the input ts offset", "time_off"),
    per_stream("itsscale", arg | opt_double | xp | opt_in, MEMBER(ts_scales), "set the input ts scale", "scale"),
    handled("timestamp", arg | opt_file | opt_out, opt_recording_timestamp,
            "set the recording timestamp ('now' to set the current time)", "time"),
    per_stream("metadata", arg | opt_text | opt_out, MEMBER(metadata), "add metadata", "string=string"),
    per_stream("program", arg | opt_text | opt_out, MEMBER(programs), "add program with specified streams",
               "title=string:st=number..."),
    handled("dframes", arg | opt_file | xp | opt_out, opt_frames_alias, "set the number of data frames to output",
            "number"),
    global("benchmark", opt_bool | xp, &settings.benchmark, "add timings for benchmarking"),
    global("benchmark_all", opt_bool | xp, &settings.benchmark_all, "add timings for each task"),
    handled("progress", arg | xp, opt_progress, "write program-readable progress information", "url"),
    global("stdin", opt_bool | xp, &settings.stdin_interaction, "enable or disable interaction on standard input"),
    handled("timelimit", arg | xp, opt_timelimit, "set max runtime in seconds in CPU user time", "limit"),
    global("dump", opt_bool | xp, &settings.packet_dump, "dump each input packet"),
    global("hex", opt_bool | xp, &settings.hex_dump, "when dumping packets, also dump the payload"),
    field("re", opt_bool | xp | opt_in, MEMBER(native_rate), "read input at native frame rate"),
    handled("target", arg | opt_file | opt_out, opt_target,
            "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" with optional prefixes "
            "\"pal-\", \"ntsc-\" or \"film-\")",
            "type"),
    handled("vsync", arg | xp, opt_vsync, "video sync method", ""),
    global("frame_drop_threshold", arg | opt_float | xp, &settings.frame_drop_threshold, "frame drop threshold", ""),
    global("async", arg | opt_int | xp, &settings.audio_sync, "audio sync method", ""),
    global("adrift_threshold", arg | opt_float | xp, &settings.adrift_threshold, "audio drift threshold", "threshold"),
    global("copyts", opt_bool | xp, &settings.copy_ts, "copy timestamps"),
    global("start_at_zero", opt_bool | xp, &settings.start_at_zero,
           "shift input timestamps to start at 0 when using copyts"),
    global("copytb", arg | opt_int | xp, &settings.copy_tb, "copy input stream time base when stream copying", "mode"),
    field("shortest", opt_bool | xp | opt_out, MEMBER(shortest), "finish encoding within shortest input"),
    field("bitexact", opt_bool | xp | io, MEMBER(bitexact), "bitexact mode"),
    per_stream("apad", arg | opt_text | opt_out, MEMBER(apads), "audio pad", ""),
    global("dts_delta_threshold", arg | opt_float | xp, &settings.dts_delta_threshold,
           "timestamp discontinuity delta threshold", "threshold"),
    global("dts_error_threshold", arg | opt_float | xp, &settings.dts_error_threshold,
           "timestamp error delta threshold", "threshold"),
    global("xerror", opt_bool | xp, &settings.exit_on_error, "exit on error", "error"),
    handled("abort_on", arg | xp, opt_abort_on, "abort on the specified condition flags", "flags"),
    per_stream("copyinkf", opt_bool | xp | opt_out, MEMBER(copy_initial_nonkey), "copy initial non-keyframes"),
    per_stream("copypriorss", arg | opt_int | xp | opt_out, MEMBER(copy_prior_start),
               "copy or discard frames before start time"),
    per_stream("frames", arg | opt_int64 | opt_out, MEMBER(frame_limits), "set the number of frames to output",
               "number"),
    per_stream("tag", arg | opt_text | xp | io, MEMBER(tags), "force codec tag/fourcc", "fourcc/tag"),
    per_stream("q", arg | xp | opt_double | opt_out, MEMBER(qualities), "use fixed quality scale (VBR)", "q"),
    handled("qscale", arg | xp | opt_file | opt_out, opt_qscale, "use fixed quality scale (VBR)", "q"),
    handled("profile", arg | xp | opt_file | opt_out, opt_profile, "set profile", "profile"),
    per_stream("filter", arg | opt_text | opt_out, MEMBER(filters), "set stream filtergraph", "filter_graph"),
    global("filter_threads", arg | opt_int, &settings.filter_threads, "number of non-complex filter threads"),
    per_stream("filter_script", arg | opt_text | opt_out, MEMBER(filter_scripts),
               "read stream filtergraph description from a file", "filename"),
    per_stream("reinit_filter", arg | opt_int | opt_in, MEMBER(reinit_filters),
               "reinit filtergraph on input parameter changes", ""),
    handled("filter_complex", arg | xp, opt_filter_complex, "create a complex filtergraph", "graph_description"),
    global("filter_complex_threads", arg | opt_int, &settings.filter_complex_threads,
           "number of threads for -filter_complex"),
    handled("lavfi", arg | xp, opt_filter_complex, "create a complex filtergraph", "graph_description"),
    handled("filter_complex_script", arg | xp, opt_filter_complex_script,
            "read complex filtergraph description from a file", "filename"),
    global("auto_conversion_filters", opt_bool | xp, &settings.auto_conversion_filters,
           "enable automatic conversion filters globally"),
    global("stats", opt_bool, &settings.print_stats, "print progress report during encoding"),
    handled("stats_period", arg | xp, opt_stats_period,
            "set the period at which ffmpeg updates stats and -progress output", "time"),
    handled("attach", arg | opt_file | xp | opt_out, opt_attach, "add an attachment to the output file", "filename"),
    per_stream("dump_attachment", arg | opt_text | xp | opt_in, MEMBER(attachment_dumps),
               "extract an attachment into a file", "filename"),
    field("stream_loop", arg | opt_int | xp | opt_in, MEMBER(loop), "set number of times input stream shall be looped",
          "loop count"),
    global("debug_ts", opt_bool | xp, &settings.debug_ts, "print timestamp debugging info"),
    global("max_error_rate", arg | opt_float, &settings.max_error_rate,
           "ratio of decoding errors (0.0: no errors, 1.0: 100% errors) above which ffmpeg returns an error "
           "instead of success.",
           "maximum error rate"),
    per_stream("discard", arg | opt_text | opt_in, MEMBER(discards), "discard", ""),
    per_stream("disposition", arg | opt_text | opt_out, MEMBER(dispositions), "disposition", ""),
    field("thread_queue_size", arg | opt_int | xp | opt_in, MEMBER(thread_queue_size),
          "set the maximum number of queued packets from the demuxer"),
    global("find_stream_info", opt_bool | opt_file | opt_in | xp, &settings.find_stream_info,
           "read and decode the streams to fill missing information with heuristics"),

    // video
    handled("vframes", V | arg | opt_file | opt_out, opt_frames_alias, "set the number of video frames to output",
            "number"),
    per_stream("r", V | arg | opt_text | io, MEMBER(frame_rates), "set frame rate (Hz value, fraction or abbreviation)",
               "rate"),
    per_stream("fpsmax", V | arg | opt_text | opt_out, MEMBER(max_frame_rates),
               "set max frame rate (Hz value, fraction or abbreviation)", "rate"),
    per_stream("s", V | S | arg | opt_text | io, MEMBER(frame_sizes), "set frame size (WxH or abbreviation)", "size"),
    per_stream("aspect", V | arg | opt_text | opt_out, MEMBER(aspects),
               "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"),
    per_stream("pix_fmt", V | arg | xp | opt_text | io, MEMBER(pixel_formats), "set pixel format", "format"),
    global("bits_per_raw_sample", V | opt_int | arg, &settings.bits_per_raw_sample,
           "set the number of bits per raw sample", "number"),
    global("intra", V | opt_bool | xp, &settings.intra_only, "deprecated use -g 1"),
    field("vn", V | opt_bool | io, MEMBER(no_video), "disable video"),
    per_stream("rc_override", V | arg | xp | opt_text | opt_out, MEMBER(rc_overrides),
               "rate control override for specific intervals", "override"),
    handled("vcodec", V | arg | opt_file | io, opt_codec_alias, "force video codec ('copy' to copy stream)", "codec"),
    handled("sameq", V | xp, opt_removed, "Removed"),
    handled("same_quant", V | xp, opt_removed, "Removed"),
    handled("timecode", V | arg | opt_file | opt_out, opt_timecode, "set initial TimeCode value.", "hh:mm:ss[:;.]ff"),
    per_stream("pass", V | arg | opt_int | opt_out, MEMBER(passes), "select the pass number (1 to 3)", "n"),
    per_stream("passlogfile", V | arg | opt_text | xp | opt_out, MEMBER(pass_log_files),
               "select two pass log file name prefix", "prefix"),
    global("deinterlace", V | opt_bool | xp, &settings.deinterlace,
           "this option is deprecated, use the yadif filter instead"),
    global("psnr", V | opt_bool | xp, &settings.psnr, "calculate PSNR of compressed frames"),
    handled("vstats", V | xp, opt_vstats, "dump video coding statistics to file"),
    handled("vstats_file", V | arg | xp, opt_vstats_file, "dump video coding statistics to file", "file"),
    global("vstats_version", V | opt_int | arg | xp, &settings.vstats_version, "Version of the vstats format to use."),
    handled("vf", V | arg | opt_file | opt_out, opt_filter_alias, "set video filters", "filter_graph"),
    per_stream("intra_matrix", V | arg | xp | opt_text | opt_out, MEMBER(intra_matrices), "specify intra matrix coeffs",
               "matrix"),
    per_stream("inter_matrix", V | arg | xp | opt_text | opt_out, MEMBER(inter_matrices), "specify inter matrix coeffs",
               "matrix"),
    per_stream("chroma_intra_matrix", V | arg | xp | opt_text | opt_out, MEMBER(chroma_intra_matrices),
               "specify intra matrix coeffs", "matrix"),
    per_stream("top", V | arg | xp | opt_int | io, MEMBER(field_orders), "top=1/bottom=0/auto=-1 field first", ""),
    handled("vtag", V | arg | xp | opt_file | io, opt_tag_alias, "force video tag/fourcc", "fourcc/tag"),
    global("qphist", V | opt_bool | xp, &settings.qp_hist, "show QP histogram"),
    per_stream("force_fps", V | opt_bool | xp | opt_out, MEMBER(force_fps),
               "force the selected framerate, disable the best supported framerate selection"),
    handled("streamid", V | arg | xp | opt_file | opt_out, opt_streamid, "set the value of an outfile streamid",
            "streamIndex:value"),
    per_stream("force_key_frames", V | opt_text | arg | xp | opt_out, MEMBER(key_frames),
               "force key frames at specified timestamps", "timestamps"),
    handled("ab", V | arg | opt_file | opt_out, opt_bitrate, "audio bitrate (please use -b:a)", "bitrate"),
    handled("b", V | arg | opt_file | opt_out, opt_bitrate, "video bitrate (please use -b:v)", "bitrate"),
    per_stream("hwaccel", V | opt_text | arg | xp | opt_in, MEMBER(hwaccels), "use HW accelerated decoding",
               "hwaccel name"),
    per_stream("hwaccel_device", V | opt_text | arg | xp | opt_in, MEMBER(hwaccel_devices),
               "select a device for HW acceleration", "devicename"),
    per_stream("hwaccel_output_format", V | opt_text | arg | xp | opt_in, MEMBER(hwaccel_output_formats),
               "select output format used with HW accelerated decoding", "format"),
    listing("hwaccels", show_hwaccels, "show available HW acceleration methods"),
    per_stream("autorotate", arg | opt_bool | xp | opt_in, MEMBER(autorotate),
               "automatically insert correct rotate filters"),
    per_stream("autoscale", arg | opt_bool | xp | opt_out, MEMBER(autoscale),
               "automatically insert a scale filter at the end of the filter graph"),

    // audio
    handled("aframes", A | arg | opt_file | opt_out, opt_frames_alias, "set the number of audio frames to output",
            "number"),
    handled("aq", A | arg | opt_file | opt_out, opt_audio_qscale, "set audio quality (codec-specific)", "quality"),
    per_stream("ar", A | arg | opt_int | io, MEMBER(sample_rates), "set audio sampling rate (in Hz)", "rate"),
    per_stream("ac", A | arg | opt_int | io, MEMBER(channels), "set number of audio channels", "channels"),
    field("an", A | opt_bool | io, MEMBER(no_audio), "disable audio"),
    handled("acodec", A | arg | opt_file | io, opt_codec_alias, "force audio codec ('copy' to copy stream)", "codec"),
    handled("atag", A | arg | xp | opt_file | opt_out, opt_tag_alias, "force audio tag/fourcc", "fourcc/tag"),
    global("vol", A | arg | opt_int, &settings.volume, "change audio volume (256=normal)", "volume"),
    per_stream("sample_fmt", A | arg | xp | opt_text | io, MEMBER(sample_formats), "set sample format", "format"),
    handled("channel_layout", A | arg | xp | opt_file | io, opt_channel_layout, "set channel layout", "layout"),
    handled("af", A | arg | opt_file | opt_out, opt_filter_alias, "set audio filters", "filter_graph"),
    per_stream("guess_layout_max", A | arg | opt_int | xp | opt_in, MEMBER(guess_layout_max),
               "set the maximum number of channels to try to guess the channel layout"),

    // subtitles
    field("sn", S | opt_bool | io, MEMBER(no_subtitle), "disable subtitle"),
    handled("scodec", S | arg | opt_file | io, opt_codec_alias, "force subtitle codec ('copy' to copy stream)",
            "codec"),
    handled("stag", S | arg | xp | opt_file | opt_out, opt_tag_alias, "force subtitle tag/fourcc", "fourcc/tag"),
    per_stream("fix_sub_duration", opt_bool | xp | S | opt_in, MEMBER(fix_sub_duration), "fix subtitles duration"),
    per_stream("canvas_size", S | arg | opt_text | opt_in, MEMBER(canvas_sizes),
               "set canvas size (WxH or abbreviation)", "size"),

    // capture
    handled("vc", arg | xp | V, opt_capture_alias, "deprecated, use -channel", "channel"),
    handled("tvstd", arg | xp | V, opt_capture_alias, "deprecated, use -standard", "standard"),
    global("isync", opt_bool | xp, &settings.input_sync, "this option is deprecated and does nothing", ""),

    // muxer
    field("muxdelay", opt_float | arg | xp | opt_out, MEMBER(mux_max_delay), "set the maximum demux-decode delay",
          "seconds"),
    field("muxpreload", opt_float | arg | xp | opt_out, MEMBER(mux_preload), "set the initial demux-decode delay",
          "seconds"),
    handled("sdp_file", arg | xp | opt_out, opt_sdp_file, "specify a file in which to print sdp information", "file"),
    per_stream("time_base", arg | opt_text | xp | opt_out, MEMBER(time_bases),
               "set the desired time base hint for output stream (1:24, 1:48000 or 0.04166, 2.0833e-5)", "ratio"),
    per_stream("enc_time_base", arg | opt_text | xp | opt_out, MEMBER(enc_time_bases),
               "set the desired time base for the encoder (1:24, 1:48000 or 0.04166, 2.0833e-5). two special values "
               "are defined - 0 = use frame rate (video) or sample rate (audio),-1 = match source time base",
               "ratio"),

    // bitstream filters and presets
    per_stream("bsf", arg | opt_text | xp | opt_out, MEMBER(bsfs), "A comma-separated list of bitstream filters",
               "bitstream_filters"),
    handled("absf", arg | A | xp | opt_file | opt_out, opt_tag_alias, "deprecated", "audio bitstream_filters"),
    handled("vbsf", V | arg | xp | opt_file | opt_out, opt_tag_alias, "deprecated", "video bitstream_filters"),
    handled("apre", arg | A | xp | opt_file | opt_out, opt_preset, "set the audio options to the indicated preset",
            "preset"),
    handled("vpre", V | arg | xp | opt_file | opt_out, opt_preset, "set the video options to the indicated preset",
            "preset"),
    handled("spre", arg | S | xp | opt_file | opt_out, opt_preset, "set the subtitle options to the indicated preset",
            "preset"),
    handled("fpre", arg | xp | opt_file | opt_out, opt_preset, "set options from indicated preset file", "filename"),

    // muxing queue
    per_stream("max_muxing_queue_size", arg | opt_int | xp | opt_out, MEMBER(queue_limits),
               "maximum number of packets that can be buffered while waiting for all streams to initialize", "packets"),
    per_stream("muxing_queue_data_threshold", arg | opt_int | xp | opt_out, MEMBER(queue_thresholds),
               "set the threshold after which max_muxing_queue_size is taken into account", "bytes"),

    // data
    handled("dcodec", arg | D | opt_file | xp | io, opt_codec_alias, "force data codec ('copy' to copy stream)",
            "codec"),
    field("dn", opt_bool | V | io, MEMBER(no_data), "disable data"),

    // hardware devices
    handled("init_hw_device", arg | xp, opt_init_hw_device, "initialise hardware device", "args"),
    handled("filter_hw_device", arg | xp, opt_filter_hw_device, "set hardware device used when filtering", "device"),

    {nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- storing ------------------------------------------------------------------

int store_option_value(const option_entry* po, const char* typed, const char* value, per_file_options* o)
{
    // Stores one value in three steps: find the target, add a list element if the option is per
    // stream, then convert the text by the value kind. The global address is the starting point
    // and is replaced below for options that live in the record. For handler rows it is null and
    // stays unused.
    void* target = po->global;
    // Set for per-stream options only. The cases below test it to choose between the new list
    // element and the plain variable behind target.
    stream_option_value* slot = nullptr;
    if (po->flags & (opt_field | opt_stream))
    {
        // Options of this kind have no place to go without a record. Global settings and handlers
        // without opt_file may be stored with a null one.
        TOOL_ASSERT(o);
        target = po->field(*o);
    }
    if (po->flags & opt_stream)
    {
        auto* list = static_cast<stream_values*>(target);
        // The specifier is whatever follows the first colon, so "c:a:0" gives "a:0". A name
        // without a colon gets an empty specifier.
        const char* colon = strchr(typed, ':');
        // Each use of an option appends, even with a specifier already present, so the list keeps
        // the order of the command line. Readers such as codec_for rely on this to let the last
        // value win.
        list->push_back(stream_option_value());
        // The address holds until the list grows again. That can't happen within this call,
        // because the cases that use slot do not run a handler.
        slot = &list->back();
        slot->specifier = colon ? colon + 1 : "";
    }

    // Masks out the usage bits, so that for example opt_text | opt_expert | opt_out still selects
    // the text case. Exactly one kind may be set in a row, since two together would match no case
    // and fall to the handler.
    switch (po->flags & opt_value_kinds)
    {
    // Both branches of the choice are std::string objects, so the assignment copies the text and
    // the record doesn't depend on how long value lives.
    case opt_text:
        (slot ? slot->text : *static_cast<std::string*>(target)) = value;
        break;
    // Switches share the case with whole numbers and are kept as int, not bool. A variable used
    // with opt_bool therefore has to be an int.
    case opt_bool:
    case opt_int:
    {
        // The limits are those of int, which makes the narrowing cast exact. There is no error
        // result to test: the parse function deals with bad input itself.
        int v = (int)parse_number_or_exit(typed, value, opt_int64, INT_MIN, INT_MAX);
        if (slot)
            slot->integer = v;
        else
            *static_cast<int*>(target) = v;
        break;
    }
    // Separate from the int case because the target is wider. Sizes and frame counts, such as -fs
    // and -frames, need the full 64 bits. A list element uses the same integer member for both
    // kinds.
    case opt_int64:
    {
        int64_t v = (int64_t)parse_number_or_exit(typed, value, opt_int64, (double)INT64_MIN, (double)INT64_MAX);
        if (slot)
            slot->integer = v;
        else
            *static_cast<int64_t*>(target) = v;
        break;
    }
    case opt_time:
    {
        // Times are kept as whole microseconds, so "-t 1.5" stores 1500000. Code that reads start,
        // stop or duration from the record has to count in that unit.
        int64_t v = parse_time_or_exit(typed, value, true);
        if (slot)
            slot->integer = v;
        else
            *static_cast<int64_t*>(target) = v;
        break;
    }
    case opt_float:
    {
        // Infinite limits mean that no range is imposed here. An option with a narrower sensible
        // range has to be checked where it is used.
        double v = parse_number_or_exit(typed, value, opt_float, -INFINITY, INFINITY);
        // A list element has one real member for float and double kinds alike, while a plain
        // target has to be written with its exact type. That is why this case narrows to float and
        // the next one does not.
        if (slot)
            slot->real = v;
        else
            *static_cast<float*>(target) = (float)v;
        break;
    }
    // Among the table rows this kind serves per-stream options, for example "-q:v 2.5", which ends
    // up in the real member of a new element of qualities.
    case opt_double:
    {
        double v = parse_number_or_exit(typed, value, opt_double, -INFINITY, INFINITY);
        if (slot)
            slot->real = v;
        else
            *static_cast<double*>(target) = v;
        break;
    }
    default:
    {
        // The record is passed on only when the row asks for it with opt_file, and other handlers
        // get null. opt_map or opt_bitrate use it without a test, so dropping the flag from their
        // rows would make them read through a null pointer. The typed name goes along with its
        // specifier, which handlers such as opt_qscale need.
        int ret = po->handler((po->flags & opt_file) ? o : nullptr, typed, value);
        if (ret < 0)
        {
            // An option that takes no argument may come with a null value, which must not reach a
            // %s. The handler may have logged its own reason already, and this line adds which
            // option it was.
            tlog(AV_LOG_ERROR, "Failed to set value '%s' for option '%s': %s\n", value ? value : "", typed,
                 error_text(ret).c_str());
            return ret;
        }
    }
    }
    // Reached only if the handler did not fail, as an error has returned above. A listing thus
    // ends the program with status 0 after its output and before any file is processed.
    if (po->flags & opt_listing)
        end_run(0);
    return 0;
}

// A record that exists for its addresses alone. The field functions need some object to point
// into, and using the same one for every row makes their results comparable. Its values are
// neither read nor changed here, and it isn't const because the functions take a plain reference.
static per_file_options probe;

// Tells whether two rows store into the same member, such as "c" and "codec", which both lead to
// codecs. Distinct members of one object have distinct addresses, so equal pointers mean the same
// member.
static bool same_field(field_of a, field_of b)
{
    return a(probe) == b(probe);
}

// Goes from a member of the record back to its row, the reverse of what a field function does. A
// caller that holds just the list can learn the option's name and flags this way. With codecs as
// the list, the result is the row "c", which stands before "codec".
const option_entry* entry_of_list(stream_values per_file_options::*list)
{
    // Rows with a handler or a global target have no field function, so it is tested before the
    // call. An alias like "acodec" is therefore not found, though its value ends in the same list.
    for (const option_entry* po = tool_options; po->name; po++)
        if (po->field && po->field(probe) == &(probe.*list))
            return po;
    // Null tells the caller that no row stores into this list, so the result needs a test before
    // use.
    return nullptr;
}

// Builds the text for messages that name an option by all its spellings. The row passed in must
// have a field function, since it is called without a test. For the "c" row the result is "-c or
// -codec".
std::string names_of_field(const option_entry* first)
{
    std::vector<const char*> names;
    // The given row is met again on the way and matches itself, so the list has at least one name
    // if the row comes from this table. The names keep table order, whichever of the rows was
    // passed.
    for (const option_entry* po = tool_options; po->name; po++)
        if (po->field && same_field(po->field, first->field))
            names.push_back(po->name);
    std::string out;
    for (size_t i = 0; i < names.size(); i++)
    {
        // The separator goes in front of every name but the first, and the last one gets the word.
        // One name gives "-x", two give "-x or -y" and three give "-x, -y or -z".
        if (i)
            out += i + 1 == names.size() ? " or " : ", ";
        out += "-";
        out += names[i];
    }
    return out;
}

}  // namespace fftool
