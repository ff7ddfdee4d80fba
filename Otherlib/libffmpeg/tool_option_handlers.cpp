// Handlers of the option table: aliases, stream and channel maps, targets,
// preset files and the global options that need more than a stored value.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace fftool
{

namespace
{

// Hands an alias back to the option parser under its full name, so the value is looked up in the
// option table and stored as if the user had typed that name. The parser's result is returned
// unchanged.
int forward(per_file_options* o, const std::string& name, const char* value)
{
    return parse_one_option(o, name.c_str(), value);
}

// The last -c/-codec value of the record whose specifier is exactly `which`.
const char* codec_for(const per_file_options& o, const char* which)
{
    // The loop does not stop at the first hit, so with "-c:a aac -c:a ac3" the result is "ac3".
    // Null means no such value was given. The pointer leads into a string of the record and must
    // be used before o.codecs changes.
    const char* found = nullptr;
    for (auto& v : o.codecs)
        if (v.specifier == which)
            found = v.text.c_str();
    return found;
}

}  // namespace

// Gives a library option to a single file while leaving the shared dictionaries as they were. A
// direct call of route_generic_option would leave the value in generic, where other files could
// pick it up.
int set_generic_option(per_file_options* o, const char* opt, const char* arg)
{
    // route into empty dictionaries, then give what was taken to the file
    generic_options saved;
    std::swap(saved.codec, generic.codec);
    std::swap(saved.format, generic.format);
    std::swap(saved.sws, generic.sws);
    std::swap(saved.swr, generic.swr);
    int ret = route_generic_option(opt, arg);
    // Without a record or its group there is nowhere to put the values, and after a failure none
    // are wanted. In these cases the merge is skipped but the swaps below must still run.
    if (ret >= 0 && o && o->group)
    {
        o->group->codec_opts.merge_from(generic.codec);
        o->group->format_opts.merge_from(generic.format);
        o->group->sws_opts.merge_from(generic.sws);
        o->group->swr_opts.merge_from(generic.swr);
    }
    // Puts the earlier contents back on success and on failure alike. What the call above added
    // ends up in saved and goes away with it on return.
    std::swap(saved.codec, generic.codec);
    std::swap(saved.format, generic.format);
    std::swap(saved.sws, generic.sws);
    std::swap(saved.swr, generic.swr);
    return ret;
}

// The first letter of the alias is the stream type, so "vcodec" becomes "codec:v". An alias added
// to the table for this handler has to start with the letter of its specifier.
int opt_codec_alias(per_file_options* o, const char* opt, const char* arg)
{
    // acodec, vcodec, scodec, dcodec
    return forward(o, std::string("codec:") + opt[0], arg);
}

// "vframes" with value 100 is stored as "frames:v" with 100, next to limits the user gave with
// -frames directly.
int opt_frames_alias(per_file_options* o, const char* opt, const char* arg)
{
    return forward(o, std::string("frames:") + opt[0], arg);
}

// Only the first letter of the alias is used: "af" becomes "filter:a" and "vf" becomes "filter:v".
int opt_filter_alias(per_file_options* o, const char* opt, const char* arg)
{
    return forward(o, std::string("filter:") + opt[0], arg);
}

int opt_audio_qscale(per_file_options* o, const char*, const char* arg)
{
    return forward(o, "q:a", arg);
}

// The typed name arrives with its specifier still attached, so only the bare form equals "qscale".
// That form is ambiguous and is taken as video.
int opt_qscale(per_file_options* o, const char* opt, const char* arg)
{
    if (!strcmp(opt, "qscale"))
    {
        tlog(AV_LOG_WARNING, "Please use -q:a or -q:v, -qscale is ambiguous\n");
        return forward(o, "q:v", arg);
    }
    // Replaces the word and keeps the rest: "qscale:v:0" leaves ":v:0" after the six skipped
    // characters and becomes "q:v:0".
    return forward(o, std::string("q") + (opt + strlen("qscale")), arg);
}

// Moves the leading letter behind the name: "atag" becomes "tag:a". The same rule turns "vbsf"
// into "bsf:v", which is why the bitstream filter aliases share this handler.
int opt_tag_alias(per_file_options* o, const char* opt, const char* arg)
{
    return forward(o, strf("%s:%c", opt + 1, *opt), arg);
}

// Settles on a name with a stream type, then stores it for the encoder. A name typed with a
// specifier, such as "b:a:1", matches neither test and passes through as it is.
int opt_bitrate(per_file_options* o, const char* opt, const char* arg)
{
    std::string name = opt;
    if (name == "ab")
    {
        name = "b:a";
    }
    else if (name == "b")
    {
        tlog(AV_LOG_WARNING, "Please use -b:a or -b:v, -b is ambiguous\n");
        name = "b:v";
    }
    // Written straight into the file's codec options instead of going through forward, because "b"
    // is itself a row of the option table that leads to this handler.
    o->group->codec_opts.set(name.c_str(), arg);
    return 0;
}

// Works like opt_bitrate: a bare "profile" is read as video, any other spelling keeps its
// specifier, and the value skips the option table, whose "profile" row leads here.
int opt_profile(per_file_options* o, const char* opt, const char* arg)
{
    std::string name = opt;
    if (name == "profile")
    {
        tlog(AV_LOG_WARNING, "Please use -profile:a or -profile:v, -profile is ambiguous\n");
        name = "profile:v";
    }
    o->group->codec_opts.set(name.c_str(), arg);
    return 0;
}

// One value serves two readers: the file's global metadata gets "timecode=..." and the codec
// options get gop_timecode. The result reports on the metadata part, and the codec option is set
// whatever that result is.
int opt_timecode(per_file_options* o, const char*, const char* arg)
{
    std::string tc = strf("timecode=%s", arg);
    int ret = forward(o, "metadata:g", tc.c_str());
    o->group->codec_opts.set("gop_timecode", arg);
    return ret;
}

int opt_recording_timestamp(per_file_options* o, const char* opt, const char* arg)
{
    int64_t us = parse_time_or_exit(opt, arg, false);
    // The parsed time is in microseconds while time_t counts seconds, so the fraction is dropped:
    // 1500000 gives 1.
    time_t t = (time_t)(us / 1000000);
    struct tm utc;
    char text[128];
    // gmtime_r makes the tag independent of the local time zone. strftime returns 0 when the text
    // does not fit, and in that case no tag is set.
    if (!gmtime_r(&t, &utc) || !strftime(text, sizeof(text), "creation_time=%Y-%m-%dT%H:%M:%S%z", &utc))
        return -1;
    forward(o, "metadata", text);
    tlog(AV_LOG_WARNING, "%s is deprecated, set the 'creation_time' metadata tag instead.\n", opt);
    return 0;
}

// Splits a layout name into the two values the rest of the tool understands, a channel mask and a
// channel count. For "stereo" these are mask 3 and count 2.
int opt_channel_layout(per_file_options* o, const char* opt, const char* arg)
{
    AVChannelLayout layout{};
    if (av_channel_layout_from_string(&layout, arg) < 0)
    {
        tlog(AV_LOG_ERROR, "Unknown channel layout: %s\n", arg);
        return AVERROR(EINVAL);
    }
    // The union member u.mask has a meaning just for native order. Other orders pass on mask 0 and
    // are described by their channel count alone.
    uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    int count = layout.nb_channels;
    // A layout can own memory, so it is released here, after mask and count were copied out and
    // before the first early return.
    av_channel_layout_uninit(&layout);
    std::string mask_text = strf("%llu", (unsigned long long)mask);
    int ret = set_generic_option(o, opt, mask_text.c_str());
    if (ret < 0)
        return ret;
    // Keeps the specifier, colon included, so that the count goes to the same streams:
    // "channel_layout:a:1" leads to "ac:a:1", and without a colon to plain "ac".
    const char* suffix = strchr(opt, ':');
    std::string count_text = strf("%d", count);
    return forward(o, std::string("ac") + (suffix ? suffix : ""), count_text.c_str());
}

int opt_attach(per_file_options* o, const char*, const char* arg)
{
    o->attachments.push_back(arg);
    return 0;
}

int opt_streamid(per_file_options* o, const char* opt, const char* arg)
{
    // A private copy is needed because the colon is overwritten to split it. Sixteen bytes hold
    // the longest plain pair within the limits below, "1023:2147483647", plus the final zero.
    char text[16];
    av_strlcpy(text, arg, sizeof(text));
    char* colon = strchr(text, ':');
    if (!colon)
    {
        tlog(AV_LOG_FATAL, "Invalid value '%s' for option '%s', required syntax is 'index:value'\n", arg, opt);
        // The code below writes through colon, which is null here, so it depends on end_run not
        // returning.
        end_run(1);
    }
    *colon = 0;
    int index = (int)parse_number_or_exit(opt, text, opt_int, 0, 1023);
    int value = (int)parse_number_or_exit(opt, colon + 1, opt_int, 0, INT_MAX);
    // The list grows just far enough and is never cut. For "3:500" on an empty list it gets four
    // entries, the first three 0 and the last 500.
    if ((int)o->stream_ids.size() < index + 1)
        o->stream_ids.resize(index + 1, 0);
    o->stream_ids[index] = value;
    return 0;
}

// ---- targets ----------------------------------------------------------------

namespace
{

enum class norm_kind
{
    unknown,
    pal,
    ntsc,
    film
};

// Guesses the norm from the first input video stream with a known rate. Files are searched in the
// order they were opened, so inputs must precede -target for the guess to work.
norm_kind norm_of_inputs()
{
    for (auto& f : run.input_files)
    {
        for (unsigned j = 0; j < f->ctx->nb_streams; j++)
        {
            const AVStream* st = f->ctx->streams[j];
            // Besides picking video streams, this keeps a zero numerator away from the division
            // below.
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->time_base.num <= 0)
                continue;
            // The rate in thousandths of a frame per second, rounded down. A time base of
            // 1001/30000 gives 30000 * 1000 / 1001 = 29970, and 1/25 gives 25000. The product is
            // formed in 64 bits to avoid overflow.
            int64_t rate = (int64_t)st->time_base.den * 1000 / st->time_base.num;
            if (rate == 25000)
            {
                tlog(AV_LOG_INFO, "Assuming %s for target.\n", "PAL");
                return norm_kind::pal;
            }
            if (rate == 29970 || rate == 23976)
            {
                tlog(AV_LOG_INFO, "Assuming %s for target.\n", "NTSC");
                return norm_kind::ntsc;
            }
        }
    }
    return norm_kind::unknown;
}

}  // namespace

// Expands a short name such as "pal-dvd" into a full set of format, codec and size options. The
// norm comes from the prefix or else from the inputs, and it decides frame size, rate and group
// length before the type is looked at.
int opt_target(per_file_options* o, const char*, const char* arg)
{
    norm_kind norm = norm_kind::unknown;
    const char* type = arg;
    static const struct
    {
        const char* prefix;
        norm_kind kind;
    } prefixes[] = {{"pal-", norm_kind::pal}, {"ntsc-", norm_kind::ntsc}, {"film-", norm_kind::film}};
    // av_strstart moves type past the prefix when it matches and leaves it alone otherwise.
    // "ntsc-svcd" ends with type "svcd", and a plain "svcd" stays whole.
    for (auto& p : prefixes)
        if (av_strstart(arg, p.prefix, &type))
            norm = p.kind;
    if (norm == norm_kind::unknown)
        norm = norm_of_inputs();
    if (norm == norm_kind::unknown)
    {
        tlog(AV_LOG_FATAL, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        tlog(AV_LOG_FATAL, "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        tlog(AV_LOG_FATAL, "or set a framerate with \"-r xxx\".\n");
        end_run(1);
    }
    // Film shares sizes and group length with NTSC and differs in its rate, so most choices below
    // need just this one flag.
    bool pal = norm == norm_kind::pal;
    const char* rate = pal ? "25" : norm == norm_kind::ntsc ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";

    // The three disc formats differ only in their values: the options given
    // per file go through the option table like the user's own, the others
    // become codec and format options of the file.
    struct disc_target
    {
        const char* name;
        const char* pal_size;
        const char* ntsc_size;
        std::vector<std::pair<const char*, const char*>> file_options;
        std::vector<std::pair<const char*, const char*>> coder_options;
        float mux_preload;  // negative: left as it is
    };
    static const disc_target discs[] = {
        {"vcd",
         "352x288",
         "352x240",
         {{"c:v", "mpeg1video"}, {"c:a", "mp2"}, {"f", "vcd"}, {"ar", "44100"}, {"ac", "2"}},
         {{"b:v", "1150000"},
          {"maxrate:v", "1150000"},
          {"minrate:v", "1150000"},
          {"bufsize:v", "327680"},
          {"b:a", "224000"},
          {"packetsize", "2324"},
          {"muxrate", "1411200"}},
         0.44f},
        {"svcd",
         "480x576",
         "480x480",
         {{"c:v", "mpeg2video"}, {"c:a", "mp2"}, {"f", "svcd"}, {"pix_fmt", "yuv420p"}, {"ar", "44100"}},
         {{"b:v", "2040000"},
          {"maxrate:v", "2516000"},
          {"minrate:v", "0"},
          {"bufsize:v", "1835008"},
          {"scan_offset", "1"},
          {"b:a", "224000"},
          {"packetsize", "2324"}},
         -1},
        {"dvd",
         "720x576",
         "720x480",
         {{"c:v", "mpeg2video"}, {"c:a", "ac3"}, {"f", "dvd"}, {"pix_fmt", "yuv420p"}, {"ar", "48000"}},
         {{"b:v", "6000000"},
          {"maxrate:v", "9000000"},
          {"minrate:v", "0"},
          {"bufsize:v", "1835008"},
          {"packetsize", "2048"},
          {"muxrate", "10080000"},
          {"b:a", "448000"}},
         -1},
    };
    const disc_target* disc = nullptr;
    for (auto& d : discs)
        if (!strcmp(type, d.name))
            disc = &d;

    // The disc names are tried before the prefix test for "dv", because "dvd" starts with those
    // letters too and would otherwise be taken for a DV target.
    if (disc)
    {
        for (auto& [name, value] : disc->file_options)
            forward(o, name, value);
        forward(o, "s", pal ? disc->pal_size : disc->ntsc_size);
        forward(o, "r", rate);
        // These go into the shared generic dictionaries first. The merge at the end of the
        // function carries them over to this file.
        route_generic_option("g", gop);
        for (auto& [name, value] : disc->coder_options)
            route_generic_option(name, value);
        if (disc->mux_preload >= 0)
            o->mux_preload = disc->mux_preload;
    }
    else if (!strncmp(type, "dv", 2))
    {
        // DV fixes its own bit rates, so no codec options are needed. The pixel format depends on
        // the type first and on the norm second: "dv50" gives yuv422p under either norm.
        forward(o, "f", "dv");
        forward(o, "s", pal ? "720x576" : "720x480");
        forward(o, "pix_fmt", !strncmp(type, "dv50", 4) ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        forward(o, "r", rate);
        forward(o, "ar", "48000");
        forward(o, "ac", "2");
    }
    else
    {
        tlog(AV_LOG_ERROR, "Unknown target: %s\n", type);
        return AVERROR(EINVAL);
    }
    // Existing keys win, so a bit rate the file already has is kept and the target fills in what
    // is absent.
    o->group->codec_opts.merge_from(generic.codec, AV_DICT_DONT_OVERWRITE);
    o->group->format_opts.merge_from(generic.format, AV_DICT_DONT_OVERWRITE);
    return 0;
}

// ---- preset files -------------------------------------------------------------

int opt_preset(per_file_options* o, const char* opt, const char* arg)
{
    // The first letter of the option doubles as the stream specifier, so "vpre" looks for the
    // codec chosen with -c:v. That codec name then takes part in finding the preset file.
    char which[2] = {opt[0], 0};
    const char* codec = codec_for(*o, which);
    std::string path;
    // The codec pointer is used up here, before the loop below can add entries to o->codecs and
    // make it stale. The call also fills path for the messages.
    file_ptr f(open_preset_file(path, arg, opt[0] == 'f', codec));
    if (!f)
    {
        if (!strncmp(arg, "libx264-lossless", strlen("libx264-lossless")))
            tlog(AV_LOG_FATAL, "Please use -preset <speed> -qp 0\n");
        else
            tlog(AV_LOG_FATAL, "File for preset '%s' not found\n", arg);
        end_run(1);
    }
    char line[1000];
    while (fgets(line, sizeof(line), f.get()))
    {
        // Comment lines and empty lines are told by their first character alone, so a line holding
        // just spaces is read as a setting and fails the syntax test.
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r')
            continue;
        std::string text = line;
        // Cuts the line end in both styles. A last line without one is taken whole, since substr
        // accepts npos as a length.
        std::string shown = text.substr(0, text.find_first_of("\r\n"));
        size_t eq = shown.find('=');
        std::string key = eq == std::string::npos ? shown : shown.substr(0, eq);
        // The split is at the first equals sign, so "opts=a=1" has the key "opts" and the value
        // "a=1". A line without the sign gets an empty value and is rejected below.
        std::string value = eq == std::string::npos ? "" : shown.substr(eq + 1);
        if (key.empty() || value.empty())
        {
            tlog(AV_LOG_FATAL, "%s: Invalid syntax: '%s'\n", path.c_str(), shown.c_str());
            end_run(1);
        }
        tlog(AV_LOG_DEBUG, "ffpreset[%s]: set '%s' = '%s'\n", path.c_str(), key.c_str(), value.c_str());
        // These four names are rows of the option table, not library options, so they have to be
        // forwarded. Everything else in the file is offered to the libraries through
        // set_generic_option, which keeps it to this output.
        static const char* const coder_keys[] = {"acodec", "vcodec", "scodec", "dcodec"};
        bool coder = false;
        for (const char* k : coder_keys)
            if (key == k)
            {
                forward(o, std::string("codec:") + k[0], value.c_str());
                coder = true;
            }
        if (!coder && set_generic_option(o, key.c_str(), value.c_str()) < 0)
        {
            tlog(AV_LOG_FATAL, "%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n", path.c_str(),
                 shown.c_str(), key.c_str(), value.c_str());
            end_run(1);
        }
    }
    return 0;
}

// ---- global settings with handlers ----------------------------------------------

int opt_vsync(per_file_options*, const char* opt, const char* arg)
{
    // The names are compared without regard to case and before a number is tried, so "CFR" stores
    // 1 and never reaches the number parser.
    if (!av_strcasecmp(arg, "cfr"))
        settings.video_sync = 1;
    else if (!av_strcasecmp(arg, "vfr"))
        settings.video_sync = 2;
    else if (!av_strcasecmp(arg, "passthrough"))
        settings.video_sync = 0;
    else if (!av_strcasecmp(arg, "drop"))
        settings.video_sync = 255;
    else if (settings.video_sync == -1)
        settings.video_sync = (int)parse_number_or_exit(opt, arg, opt_int, -1, 2);
    return 0;
}

// Accepts words joined by plus signs, for example "empty_output+empty_output_stream", and stores
// the combined bits in settings.abort_on.
int opt_abort_on(per_file_options*, const char*, const char* arg)
{
    // the flag words evaluated by the library's own flag syntax
    static AVOption options[4];
    // The initializer runs once, on the first call, and fills options as a side effect. The fourth
    // entry stays zeroed, and its null name ends the list for the library.
    static const AVClass cls = [] {
        AVClass c{};
        options[0].name = "abort_on";
        options[0].type = AV_OPT_TYPE_FLAGS;
        options[0].max = INT_MAX;
        // The unit string ties the constants to the option: the library accepts a word as a value
        // when both carry the same unit.
        options[0].unit = "flags";
        options[1].name = "empty_output";
        options[1].type = AV_OPT_TYPE_CONST;
        options[1].default_val.i64 = abort_empty_output;
        options[1].unit = "flags";
        options[2].name = "empty_output_stream";
        options[2].type = AV_OPT_TYPE_CONST;
        options[2].default_val.i64 = abort_empty_output_stream;
        options[2].unit = "flags";
        c.class_name = "";
        c.item_name = av_default_item_name;
        c.option = options;
        c.version = LIBAVUTIL_VERSION_INT;
        return c;
    }();
    // The option functions expect an object whose first member is a pointer to its class. This
    // lone pointer is the smallest such object, hence the address of holder is passed and not cls
    // itself.
    const AVClass* holder = &cls;
    return av_opt_eval_flags(&holder, &options[0], arg, &settings.abort_on);
}

int opt_stats_period(per_file_options*, const char* opt, const char* arg)
{
    int64_t period = parse_time_or_exit(opt, arg, true);
    // Zero is refused along with negative values. The setting keeps its earlier period, and the
    // error goes back to store_option_value.
    if (period <= 0)
    {
        tlog(AV_LOG_ERROR, "stats_period %s must be positive.\n", arg);
        return AVERROR(EINVAL);
    }
    settings.stats_period = period;
    tlog(AV_LOG_INFO, "ffmpeg stats and -progress period set to %s.\n", arg);
    return 0;
}

int opt_progress(per_file_options*, const char*, const char* arg)
{
    // A single dash stands for standard output, which the pipe protocol uses when no descriptor
    // number follows.
    const char* url = strcmp(arg, "-") ? arg : "pipe:";
    // Must come before the open, which overwrites the progress_output pointer. A second -progress
    // thus replaces the first.
    close_progress_output();
    int ret = avio_open2(&progress_output, url, AVIO_FLAG_WRITE, &interrupt_callback(), nullptr);
    if (ret < 0)
        tlog(AV_LOG_ERROR, "Failed to open progress URL \"%s\": %s\n", url, error_text(ret).c_str());
    return ret;
}

int opt_sdp_file(per_file_options*, const char*, const char* arg)
{
    settings.sdp_name = arg;
    return 0;
}

int opt_vstats_file(per_file_options*, const char*, const char* arg)
{
    settings.vstats_name = arg;
    return 0;
}

int opt_vstats(per_file_options*, const char*, const char*)
{
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
    {
        tlog(AV_LOG_ERROR, "Unable to get current time: %s\n", strerror(errno));
        end_run(1);
    }
    // The name is built from the local time of day, two digits each: 9:05:03 gives
    // "vstats_090503.log".
    settings.vstats_name = strf("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
    return 0;
}

// Stays in the table so that users of the old names get this advice instead of an unknown option
// message. The value is ignored and the call always fails.
int opt_removed(per_file_options*, const char* opt, const char*)
{
    tlog(AV_LOG_ERROR,
         "Option '%s' was removed. If you are looking for an option to preserve the quality (which is not what "
         "-%s was for), use -qscale 0 or an equivalent quality factor option.\n",
         opt, opt);
    return AVERROR(EINVAL);
}

int opt_capture_alias(per_file_options*, const char* opt, const char* arg)
{
    // The table sends two names here, so whatever is not "vc" is "tvstd" and becomes "standard".
    bool channel = !strcmp(opt, "vc");
    tlog(AV_LOG_WARNING,
         channel ? "This option is deprecated, use -channel.\n" : "This option is deprecated, use -standard.\n");
    return route_generic_option(channel ? "channel" : "standard", arg);
}

int opt_filter_complex(per_file_options*, const char*, const char* arg)
{
    input_stream_potentially_available = true;
    return add_complex_filtergraph(arg);
}

int opt_filter_complex_script(per_file_options*, const char*, const char* arg)
{
    file_ptr f(fopen(arg, "rb"));
    if (!f)
    {
        tlog(AV_LOG_ERROR, "Error opening file %s.\n", arg);
        return AVERROR(EINVAL);
    }
    std::string text;
    char buf[4096];
    size_t n;
    // The file is read in blocks and appended by length, so neither its size nor line ends matter.
    // The flag below is not touched when the file cannot be opened.
    while ((n = fread(buf, 1, sizeof(buf), f.get())) > 0)
        text.append(buf, n);
    input_stream_potentially_available = true;
    return add_complex_filtergraph(text);
}

// ---- stream and channel maps ------------------------------------------------------

namespace
{

// The index i counts within the file, while run.input_streams is one list over all files. With
// first_stream 3 and i 1 the entry read is 4.
bool stream_disabled_by_user(const tool_input_file& f, int i)
{
    return run.input_streams[f.first_stream + i]->user_discard == AVDISCARD_ALL;
}

}  // namespace

// Adds or disables entries of o->maps. The value is taken apart in order: a leading minus, the
// sync part after a comma, then a link label in brackets or a file index with a stream specifier.
// Inputs have to be open already, since specifiers are matched against their streams.
int opt_map(per_file_options* o, const char*, const char* arg)
{
    std::string text = arg;
    bool negative = false;
    if (!text.empty() && text[0] == '-')
    {
        negative = true;
        text.erase(0, 1);
    }
    int nb_inputs = (int)run.input_files.size();

    int sync_file = -1, sync_stream = -1;
    size_t comma = text.find(',');
    if (comma != std::string::npos)
    {
        std::string sync = text.substr(comma + 1);
        text.erase(comma);
        char* tail = nullptr;
        sync_file = (int)strtol(sync.c_str(), &tail, 0);
        if (sync_file >= nb_inputs || sync_file < 0)
        {
            tlog(AV_LOG_FATAL, "Invalid sync file index: %d.\n", sync_file);
            end_run(1);
        }
        // Steps over the colon between file index and specifier: "1:0" leaves ":0" after the
        // number and then "0". The pointer leads into sync, which therefore has to live until the
        // loop is done.
        if (*tail)
            tail++;
        const tool_input_file& f = *run.input_files[sync_file];
        bool disabled = false;
        // Stops at the first matching stream that is not disabled. A disabled match is remembered
        // just to word the error.
        for (unsigned i = 0; i < f.ctx->nb_streams && sync_stream < 0; i++)
        {
            if (match_stream_specifier(f.ctx.get(), f.ctx->streams[i], tail) != 1)
                continue;
            if (stream_disabled_by_user(f, (int)i))
                disabled = true;
            else
                sync_stream = (int)i;
        }
        if (sync_stream < 0)
        {
            tlog(AV_LOG_FATAL,
                 disabled ? "Sync stream specification in map %s matches a disabled input stream.\n"
                          : "Sync stream specification in map %s does not match any streams.\n",
                 arg);
            end_run(1);
        }
    }

    bool made = false, optional = false, disabled_matched = false;
    if (text[0] == '[')
    {
        size_t close = text.find(']');
        // A position of 1 means "[]", an empty label. For "[out]" the bracket is at 4 and the
        // label is the 3 characters from 1 on.
        if (close == std::string::npos || close == 1)
        {
            tlog(AV_LOG_ERROR, "Invalid output link label: %s.\n", text.c_str());
            end_run(1);
        }
        stream_map m;
        m.label = text.substr(1, close - 1);
        o->maps.push_back(m);
        made = true;
    }
    else
    {
        size_t q = text.find('?');
        if (q != std::string::npos)
        {
            optional = true;
            text.erase(q);
        }
        char* tail = nullptr;
        int file = (int)strtol(text.c_str(), &tail, 0);
        if (file >= nb_inputs || file < 0)
        {
            tlog(AV_LOG_FATAL, "Invalid input file index: %d.\n", file);
            end_run(1);
        }
        // "0:a" gives file 0 and specifier "a". A bare "0" leaves an empty specifier.
        const char* spec = *tail == ':' ? tail + 1 : tail;
        const tool_input_file& f = *run.input_files[file];
        if (negative)
        {
            // A negative map marks earlier entries and keeps them in the list, so it affects just
            // what stands before it. The file test comes first because m.stream is an index into
            // that file's streams.
            for (auto& m : o->maps)
                if (m.file == file && match_stream_specifier(f.ctx.get(), f.ctx->streams[m.stream], spec) > 0)
                    m.disabled = true;
            // Success depends on there being maps to subtract from, not on a match. A negative map
            // given first fails unless it ends in a question mark.
            made = !o->maps.empty();
        }
        else
        {
            for (unsigned i = 0; i < f.ctx->nb_streams; i++)
            {
                if (match_stream_specifier(f.ctx.get(), f.ctx->streams[i], spec) <= 0)
                    continue;
                if (stream_disabled_by_user(f, (int)i))
                {
                    disabled_matched = true;
                    continue;
                }
                stream_map m;
                m.file = file;
                m.stream = (int)i;
                // Without a sync part each stream is its own reference. With "0:a,1:0" every audio
                // stream of file 0 refers to stream 0 of file 1.
                m.sync_file = sync_file >= 0 ? sync_file : file;
                m.sync_stream = sync_file >= 0 ? sync_stream : (int)i;
                o->maps.push_back(m);
                made = true;
            }
        }
    }

    if (!made)
    {
        if (optional)
        {
            tlog(AV_LOG_VERBOSE, "Stream map '%s' matches no streams; ignoring.\n", arg);
        }
        else
        {
            tlog(AV_LOG_FATAL,
                 disabled_matched ? "Stream map '%s' matches disabled streams.\n"
                                    "To ignore this, add a trailing '?' to the map.\n"
                                  : "Stream map '%s' matches no streams.\n"
                                    "To ignore this, add a trailing '?' to the map.\n",
                 arg);
            end_run(1);
        }
    }
    return 0;
}

int opt_map_channel(per_file_options* o, const char*, const char* arg)
{
    std::string text = arg;
    bool optional = false;
    size_t q = text.find('?');
    if (q != std::string::npos)
    {
        optional = true;
        // Removes the mark alone, since an output part may follow it: "0.0.1?:0.2" becomes
        // "0.0.1:0.2".
        text.erase(q, 1);
    }
    channel_map m;
    // Tries the form without a source first. "-1" yields one number and "-1:0.1" three. For
    // "0.1.2" the scan stops at the first dot with channel 0 and the full form is tried next.
    int n = sscanf(text.c_str(), "%d:%d.%d", &m.channel, &m.out_file, &m.out_stream);
    if ((n == 1 || n == 3) && m.channel == -1)
    {
        m.file = m.stream = -1;
        if (n == 1)
            m.out_file = m.out_stream = -1;
        o->channel_maps.push_back(m);
        return 0;
    }
    // The failed scan may have left a number in channel, so the entry starts afresh.
    m = channel_map();
    n = sscanf(text.c_str(), "%d.%d.%d:%d.%d", &m.file, &m.stream, &m.channel, &m.out_file, &m.out_stream);
    // Three numbers name the source alone and five add the output stream. Two or four mean that a
    // part was cut short.
    if (n != 3 && n != 5)
    {
        tlog(AV_LOG_FATAL, "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
        end_run(1);
    }
    if (n == 3)
        m.out_file = m.out_stream = -1;

    if (m.file < 0 || m.file >= (int)run.input_files.size())
    {
        tlog(AV_LOG_FATAL, "mapchan: invalid input file index: %d\n", m.file);
        end_run(1);
    }
    const tool_input_file& f = *run.input_files[m.file];
    if (m.stream < 0 || m.stream >= f.nb_streams)
    {
        tlog(AV_LOG_FATAL, "mapchan: invalid input file stream index #%d.%d\n", m.file, m.stream);
        end_run(1);
    }
    const tool_input_stream& ist = *run.input_streams[f.first_stream + m.stream];
    if (ist.st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
    {
        tlog(AV_LOG_FATAL, "mapchan: stream #%d.%d is not an audio stream.\n", m.file, m.stream);
        end_run(1);
    }
    // The question mark covers this test only. A wrong file or stream index or a stream that is
    // not audio ends the run even when it is present.
    if (m.channel < 0 || m.channel >= ist.st->codecpar->ch_layout.nb_channels || ist.user_discard == AVDISCARD_ALL)
    {
        if (optional)
        {
            tlog(AV_LOG_VERBOSE, "mapchan: invalid audio channel #%d.%d.%d\n", m.file, m.stream, m.channel);
            return 0;
        }
        tlog(AV_LOG_FATAL,
             "mapchan: invalid audio channel #%d.%d.%d\nTo ignore this, add a trailing '?' to the map_channel.\n",
             m.file, m.stream, m.channel);
        end_run(1);
    }
    o->channel_maps.push_back(m);
    return 0;
}

}  // namespace fftool
