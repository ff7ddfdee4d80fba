// Opening the input and output files of a run and mapping their streams.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/parseutils.h>
}
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

// Turns a command line into open demuxers, muxers and per-stream settings. parse_and_open_files
// splits the arguments into option groups, applies the global ones, then opens inputs, sets up
// complex filter graphs and opens outputs, in that order, because each stage reads what the one
// before left in global arrays. Streams of a file lie side by side in those arrays, starting at
// the file's ist_index or ost_index. Per-stream options are looked up by specifier through the
// spec_ helpers. Bad input mostly ends the run through tool_exit, so files, streams and pending
// parse state are registered early for the clean-up.
static const option_group_def groups[] = {
    {"output url", NULL, OPT_OUTPUT},
    {"input url", "i", OPT_INPUT},
};
// The values index the group lists made from the groups table, so they must keep the same order as
// its rows: 0 is the output row, 1 the input row.
enum { GROUP_OUTFILE, GROUP_INFILE };

// Libav calls that take a dictionary remove the entries they understood, so an entry still present
// was not recognised. An empty key with AV_DICT_IGNORE_SUFFIX matches whichever entry comes first,
// and that one is enough to end the run.
static void check_options_consumed(AVDictionary* d)
{
    const AVDictionaryEntry* t = av_dict_get(d, "", NULL, AV_DICT_IGNORE_SUFFIX);
    if (t) {
        av_log(NULL, AV_LOG_FATAL, "Option %s not found.\n", t->key);
        tool_exit(1);
    }
}

// spec_last_match gives an index into the option's items, and a negative one means that no item
// applies to this stream; the caller's default is returned then. The union member read has to fit
// the option: this helper reads an int, the next two a double and a string.
static int spec_int_last(spec_list* l, AVFormatContext* s, AVStream* st, int def)
{
    int i = spec_last_match(l, s, st);
    return i >= 0 ? l->items[i].u.i : def;
}
static double spec_dbl_last(spec_list* l, AVFormatContext* s, AVStream* st, double def)
{
    int i = spec_last_match(l, s, st);
    return i >= 0 ? l->items[i].u.dbl : def;
}
// NULL stands for an option that was not given for this stream, so callers test the pointer before
// parsing. The string still belongs to the option list; streams that keep it take a copy with
// av_strdup.
static const char* spec_str_last(spec_list* l, AVFormatContext* s, AVStream* st)
{
    int i = spec_last_match(l, s, st);
    return i >= 0 ? l->items[i].u.str : NULL;
}

// Accepts either the name of one implementation or the name of a codec. For an encoder called
// "h264" the lookup by implementation name can fail; the descriptor then gives the codec id, and
// the default encoder registered for that id is taken. The result is not NULL and has the
// requested media type, because both failures end the run.
static const AVCodec* find_codec_or_die(const char* name, AVMediaType type, int encoder)
{
    const char* codec_string = encoder ? "encoder" : "decoder";
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (!codec) {
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name);
        if (desc) {
            codec = encoder ? avcodec_find_encoder(desc->id) : avcodec_find_decoder(desc->id);
            if (codec)
                av_log(NULL, AV_LOG_VERBOSE, "Matched %s '%s' for codec '%s'.\n", codec_string, codec->name, desc->name);
        }
    }
    if (!codec) {
        av_log(NULL, AV_LOG_FATAL, "Unknown %s '%s'\n", codec_string, name);
        tool_exit(1);
    }
    // A name can be known and still be of the wrong kind, such as an audio codec asked for on a
    // video stream. This read of codec also relies on tool_exit not returning from the check
    // above.
    if (codec->type != type) {
        av_log(NULL, AV_LOG_FATAL, "Invalid %s type '%s'\n", codec_string, name);
        tool_exit(1);
    }
    return codec;
}

// A decoder forced by name also rewrites codec_id in the stream parameters, so later code that
// reads the id agrees with the decoder. Without a forced name the result can be NULL when the id
// has no decoder; that is no error here, since the stream may only be copied or dropped.
static const AVCodec* choose_decoder(per_file_options* o, AVFormatContext* s, AVStream* st)
{
    const char* codec_name = spec_str_last(&o->codec_names, s, st);
    if (codec_name) {
        const AVCodec* codec = find_codec_or_die(codec_name, st->codecpar->codec_type, 0);
        st->codecpar->codec_id = codec->id;
        return codec;
    }
    return avcodec_find_decoder(st->codecpar->codec_id);
}

// Reads a tag as a number or as four characters. "0x31637661" is consumed whole by strtol and
// gives that number. "avc1" stops strtol at the first letter, so the bytes are read little-endian:
// 0x61, 0x76, 0x63, 0x31 give the same 0x31637661.
static unsigned parse_codec_tag(const char* codec_tag)
{
    char* next;
    unsigned tag = (unsigned)strtol(codec_tag, &next, 0);
    if (*next)
        tag = AV_RL32(codec_tag);
    return tag;
}

// Codec options of a file that no stream took: one of the wrong direction
// ends the run, any other only warns.
static void check_unused_codec_options(AVDictionary* file_opts, const std::vector<AVDictionary*>& used_opts, int output,
                                       int file_index, const char* filename)
{
    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    AVDictionary* unused_opts = NULL;
    const AVDictionaryEntry* e = NULL;
    // Works on a private copy, so that entries can be struck out while the file's own options stay
    // as they are. What remains after the loop below is in no stream's dictionary under exactly
    // the same key.
    av_dict_copy(&unused_opts, file_opts, 0);
    for (AVDictionary* d : used_opts) {
        e = NULL;
        // Passing the last entry back in continues the walk. Deleting is fine during it because
        // the deletions go to unused_opts, not to the dictionary being walked.
        while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_dict_set(&unused_opts, e->key, NULL, 0);
    }
    e = NULL;
    while ((e = av_dict_get(unused_opts, "", e, AV_DICT_IGNORE_SUFFIX))) {
        // Options can carry a stream specifier, while the option tables know only the bare name:
        // "b:v" is cut to "b" before the lookup. The copy keeps e->key whole for the messages.
        char key[256];
        av_strlcpy(key, e->key, sizeof(key));
        char* colon = strchr(key, ':');
        if (colon)
            *colon = 0;
        // AV_OPT_SEARCH_FAKE_OBJ lets a pointer to a class pointer stand in for a real object, so
        // the option tables can be searched without allocating a codec or format context.
        const AVOption* opt = av_opt_find(&cc, key, NULL, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        const AVOption* fopt = av_opt_find(&fc, key, NULL, 0, AV_OPT_SEARCH_FAKE_OBJ | AV_OPT_SEARCH_CHILDREN);
        // Names the codec tables do not know are not judged here. Names that the format tables
        // know as well are skipped too, because the container may have been the one meant.
        if (!opt || fopt)
            continue;
        // A second test with the bare name. The file may hold "b:v" while a stream's dictionary
        // holds "b", and the removal by exact key above does not pair those two.
        int used = 0;
        for (AVDictionary* d : used_opts)
            if (av_dict_get(d, key, NULL, 0))
                used = 1;
        if (used)
            continue;
        // The same option table serves both directions, so the flag decides: outputs need an
        // encoding option, inputs a decoding one. The wrong direction is fatal, whereas a fitting
        // option that found no stream gets the warning further down.
        int wanted = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
        if (!(opt->flags & wanted)) {
            av_log(NULL, AV_LOG_FATAL, "Codec AVOption %s (%s) specified for %s file #%d (%s) is not %s option.\n",
                   e->key, opt->help ? opt->help : "", output ? "output" : "input", file_index, filename,
                   output ? "an encoding" : "a decoding");
            av_dict_free(&unused_opts);
            tool_exit(1);
        }
        // This option is let through without a warning when an output has it left over.
        if (output && !strcmp(e->key, "gop_timecode"))
            continue;
        av_log(NULL, AV_LOG_WARNING,
               "Codec AVOption %s (%s) specified for %s file #%d (%s) has not been used for any stream. The most "
               "likely reason is either wrong type (e.g. a video option with no video streams) or that it is a "
               "private option of some %s which was not actually used for any stream.\n",
               e->key, opt->help ? opt->help : "", output ? "output" : "input", file_index, filename,
               output ? "encoder" : "decoder");
    }
    av_dict_free(&unused_opts);
}

// Makes one tool_input_stream for each demuxer stream and appends it to the global list in the
// same order, which is what lets other code find a stream as ist_index plus its position. Decoder
// contexts are set up but not opened here. The file must already be in input_files, since
// file_index is taken from the end of that list.
static void add_input_streams(per_file_options* o, AVFormatContext* ic)
{
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        tool_input_stream* ist = (tool_input_stream*)av_mallocz(sizeof(*ist));
        if (!ist)
            tool_exit(1);
        // The slot just added is the last one, hence the index one below the new count. Storing
        // the pointer before the rest is filled in makes the stream reachable from the global list
        // if a later step ends the run.
        GROW_ARRAY(input_streams, nb_input_streams);
        input_streams[nb_input_streams - 1] = ist;

        ist->st = st;
        ist->file_index = nb_input_files - 1;
        // Each stream starts out dropped, both in this program and in the demuxer.
        // new_output_stream lifts the mark when an output takes the stream as its source, so
        // streams nobody uses cost no demuxing work.
        ist->discard = 1;
        st->discard = AVDISCARD_ALL;
        // The limits start reversed, so the first timestamp compared with them replaces both.
        ist->min_pts = INT64_MAX;
        ist->max_pts = INT64_MIN;
        ist->next_pts = ist->next_dts = ist->pts = ist->dts = AV_NOPTS_VALUE;
        ist->filter_in_rescale_delta_last = AV_NOPTS_VALUE;
        ist->hwaccel_output_format = AV_PIX_FMT_NONE;
        ist->hwaccel_pix_fmt = AV_PIX_FMT_NONE;

        ist->ts_scale = spec_dbl_last(&o->ts_scale, ic, st, 1.0);
        ist->autorotate = spec_int_last(&o->autorotate, ic, st, 1);
        // A tag given by the user overrides the one found in the file. It goes into the
        // parameters, so the decoder context filled from them further down receives it too.
        const char* codec_tag = spec_str_last(&o->codec_tags, ic, st);
        if (codec_tag)
            par->codec_tag = parse_codec_tag(codec_tag);

        // choose_decoder may rewrite par->codec_id, so it has to come before the option selection
        // on the next line, which is keyed by that id.
        ist->dec = choose_decoder(o, ic, st);
        ist->decoder_opts = select_codec_options(o->g->codec_opts, par->codec_id, ic, st, ist->dec);
        ist->reinit_filters = spec_int_last(&o->reinit_filters, ic, st, -1);

        // The value is settled in layers: keep everything, then drop the whole stream if its media
        // type is disabled, then let an explicit discard option replace either. A stream of a
        // disabled type can therefore be brought back by a discard option that matches it.
        ist->user_set_discard = AVDISCARD_NONE;
        if ((o->video_disable && par->codec_type == AVMEDIA_TYPE_VIDEO) ||
            (o->audio_disable && par->codec_type == AVMEDIA_TYPE_AUDIO) ||
            (o->subtitle_disable && par->codec_type == AVMEDIA_TYPE_SUBTITLE) ||
            (o->data_disable && par->codec_type == AVMEDIA_TYPE_DATA))
            ist->user_set_discard = AVDISCARD_ALL;
        const char* discard_str = spec_str_last(&o->discard, ic, st);
        if (discard_str) {
            const AVClass* cc = avcodec_get_class();
            // The skip_frame option of the codec class is borrowed as a parser: its named
            // constants, such as "nokey", are the accepted discard words. Evaluating against the
            // class alone needs no codec context.
            const AVOption* discard_opt = av_opt_find(&cc, "skip_frame", NULL, 0, AV_OPT_SEARCH_FAKE_OBJ);
            if (av_opt_eval_int(&cc, discard_opt, discard_str, &ist->user_set_discard) < 0) {
                av_log(NULL, AV_LOG_FATAL, "Error parsing discard %s.\n", discard_str);
                tool_exit(1);
            }
        }

        // ist->dec may be NULL at this point. The context is then allocated without codec defaults
        // and still serves to hold the parameters.
        ist->dec_ctx = avcodec_alloc_context3(ist->dec);
        if (!ist->dec_ctx) {
            av_log(NULL, AV_LOG_ERROR, "Error allocating the decoder context.\n");
            tool_exit(1);
        }
        if (avcodec_parameters_to_context(ist->dec_ctx, par) < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error initializing the decoder context.\n");
            tool_exit(1);
        }
        if (o->bitexact)
            ist->dec_ctx->flags |= AV_CODEC_FLAG_BITEXACT;

        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO: {
            if (!ist->dec)
                ist->dec = avcodec_find_decoder(par->codec_id);
            // The average rate from the container goes to the decoder context as a hint. A rate
            // given by the user is kept apart in ist->framerate, which stays 0/0 or zeroed when
            // none was given.
            ist->dec_ctx->framerate = st->avg_frame_rate;
            const char* framerate = spec_str_last(&o->frame_rates, ic, st);
            if (framerate && av_parse_video_rate(&ist->framerate, framerate) < 0) {
                av_log(NULL, AV_LOG_FATAL, "Error parsing framerate %s.\n", framerate);
                tool_exit(1);
            }
            ist->top_field_first = spec_int_last(&o->top_field_first, ic, st, -1);

            const char* hwaccel_output_format = spec_str_last(&o->hwaccel_output_formats, ic, st);
            const char* hwaccel = spec_str_last(&o->hwaccels, ic, st);
            // This test needs the name as the user typed it, so it comes before "cuvid" is
            // rewritten to "cuda" below. An explicit output format takes precedence, and the
            // compatibility default applies only when none was given.
            if (!hwaccel_output_format && hwaccel && !strcmp(hwaccel, "cuvid")) {
                av_log(NULL, AV_LOG_WARNING,
                       "WARNING: defaulting hwaccel_output_format to cuda for compatibility with old commandlines. "
                       "This behaviour is DEPRECATED and will be removed in the future. Please explicitly set "
                       "\"-hwaccel_output_format cuda\".\n");
                ist->hwaccel_output_format = AV_PIX_FMT_CUDA;
            } else if (hwaccel_output_format) {
                ist->hwaccel_output_format = av_get_pix_fmt(hwaccel_output_format);
                if (ist->hwaccel_output_format == AV_PIX_FMT_NONE)
                    av_log(NULL, AV_LOG_FATAL, "Unrecognised hwaccel output format: %s", hwaccel_output_format);
            }
            if (hwaccel) {
                // Older names are folded into "cuda", the name under which libavutil knows this
                // device type; without it av_hwdevice_find_type_by_name would not find them.
                if (!strcmp(hwaccel, "nvdec") || !strcmp(hwaccel, "cuvid"))
                    hwaccel = "cuda";
                if (!strcmp(hwaccel, "none")) {
                    ist->hwaccel_id = HWACCEL_NONE;
                } else if (!strcmp(hwaccel, "auto")) {
                    ist->hwaccel_id = HWACCEL_AUTO;
                } else {
                    // Any name other than "none" and "auto" must be a device type of libavutil. It
                    // is stored as the generic method plus the type, so new device types need no
                    // code here.
                    AVHWDeviceType type = av_hwdevice_find_type_by_name(hwaccel);
                    if (type != AV_HWDEVICE_TYPE_NONE) {
                        ist->hwaccel_id = HWACCEL_GENERIC;
                        ist->hwaccel_device_type = type;
                    } else {
                        av_log(NULL, AV_LOG_FATAL, "Unrecognized hwaccel: %s.\n", hwaccel);
                        av_log(NULL, AV_LOG_FATAL, "Supported hwaccels: ");
                        // The iteration starts from NONE and gives NONE again after the last type,
                        // so the variable has to be reset before the list of supported names is
                        // printed.
                        type = AV_HWDEVICE_TYPE_NONE;
                        while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
                            av_log(NULL, AV_LOG_FATAL, "%s ", av_hwdevice_get_type_name(type));
                        av_log(NULL, AV_LOG_FATAL, "\n");
                        tool_exit(1);
                    }
                }
            }
            const char* hwaccel_device = spec_str_last(&o->hwaccel_devices, ic, st);
            if (hwaccel_device) {
                ist->hwaccel_device = av_strdup(hwaccel_device);
                if (!ist->hwaccel_device)
                    tool_exit(1);
            }
            break;
        }
        case AVMEDIA_TYPE_AUDIO:
            // With no option the limit is INT_MAX, so a layout is guessed for any positive channel
            // count. A limit of 2 guesses for mono and stereo only, and 0 turns guessing off.
            ist->guess_layout_max = spec_int_last(&o->guess_layout_max, ic, st, INT_MAX);
            if (ist->dec_ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC &&
                ist->dec_ctx->ch_layout.nb_channels <= ist->guess_layout_max && ist->dec_ctx->ch_layout.nb_channels > 0) {
                // The count is saved first because av_channel_layout_uninit clears the layout,
                // count included. A stream with two channels and no known order becomes plain
                // stereo.
                int nb = ist->dec_ctx->ch_layout.nb_channels;
                char layout_name[256];
                av_channel_layout_uninit(&ist->dec_ctx->ch_layout);
                av_channel_layout_default(&ist->dec_ctx->ch_layout, nb);
                av_channel_layout_describe(&ist->dec_ctx->ch_layout, layout_name, sizeof(layout_name));
                av_log(NULL, AV_LOG_WARNING, "Guessed Channel Layout for Input Stream #%d.%d : %s\n", ist->file_index,
                       st->index, layout_name);
            }
            break;
        case AVMEDIA_TYPE_SUBTITLE: {
            // Off unless the option asks for it.
            ist->fix_sub_duration = spec_int_last(&o->fix_sub_duration, ic, st, 0);
            const char* canvas_size = spec_str_last(&o->canvas_sizes, ic, st);
            // The parsed size is written straight into the decoder context, where the width and
            // height of the subtitle canvas belong.
            if (canvas_size && av_parse_video_size(&ist->dec_ctx->width, &ist->dec_ctx->height, canvas_size) < 0) {
                av_log(NULL, AV_LOG_FATAL, "Invalid canvas size: %s.\n", canvas_size);
                tool_exit(1);
            }
            break;
        }
        default:
            break;
        }
        // Copies the context back into the stream parameters, so corrections made above, such as a
        // guessed channel layout or a canvas size, are also seen by code that reads only the
        // parameters. Output selection reads its channel counts and picture sizes there.
        if (avcodec_parameters_from_context(par, ist->dec_ctx) < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error initializing the decoder context.\n");
            tool_exit(1);
        }
    }
}

// Attachment dumps land in the current folder under a bare file name only:
// the name a media file suggests must never pick the folder.
static char* safe_dump_name(const char* name)
{
    // Keeps what follows the last slash: "fonts/a.ttf" gives "a.ttf", while "fonts/" leaves an
    // empty name and is refused, as are the two directory names. NULL also covers a failed copy,
    // so the caller treats both alike. The result is a new string that the caller frees.
    const char* base = strrchr(name, '/');
    base = base ? base + 1 : name;
    if (!*base || !strcmp(base, ".") || !strcmp(base, ".."))
        return NULL;
    return av_strdup(base);
}

// Writes a stream's extradata, where demuxers put the content of an attachment, to a file. A
// stream without extradata is skipped with a warning, but a missing or unusable name ends the run,
// as does a failure to open the file.
static void dump_attachment(AVStream* st, const char* filename)
{
    AVIOContext* out = NULL;
    const AVDictionaryEntry* e;
    if (!st->codecpar->extradata_size) {
        av_log(NULL, AV_LOG_WARNING, "No extradata to dump in stream #%d:%d.\n", nb_input_files - 1, st->index);
        return;
    }
    // An empty name on the command line asks for the name stored with the stream. A name that was
    // given is left alone, and the tag is not even looked up.
    if (!*filename && (e = av_dict_get(st->metadata, "filename", NULL, 0)))
        filename = e->value;
    if (!*filename) {
        av_log(NULL, AV_LOG_FATAL, "No filename specified and no 'filename' tagin stream #%d:%d.\n", nb_input_files - 1,
               st->index);
        tool_exit(1);
    }
    // Applies to a name from the command line as well as to one from the tag, so in both cases
    // only the last path component is used.
    char* safe = safe_dump_name(filename);
    if (!safe) {
        av_log(NULL, AV_LOG_FATAL, "Could not open file %s for writing.\n", filename);
        tool_exit(1);
    }
    // Has to precede the open, which would truncate an existing file before anybody could be
    // asked.
    assert_file_overwrite(safe);
    AVIOInterruptCB cb = {io_interrupt_check, NULL};
    int ret = avio_open2(&out, safe, AVIO_FLAG_WRITE, &cb, NULL);
    if (ret < 0) {
        av_log(NULL, AV_LOG_FATAL, "Could not open file %s for writing.\n", safe);
        av_free(safe);
        tool_exit(1);
    }
    avio_write(out, st->codecpar->extradata, st->codecpar->extradata_size);
    avio_flush(out);
    avio_close(out);
    av_free(safe);
}

// -t wins over -to; -to alone becomes a duration from -ss.
static void reconcile_stop_time(per_file_options* o)
{
    // Clearing the stop time here also keeps the next condition from being true, so the given
    // duration stays as it is. INT64_MAX means "not set" for both fields.
    if (o->stop_time != INT64_MAX && o->recording_time != INT64_MAX) {
        o->stop_time = INT64_MAX;
        av_log(NULL, AV_LOG_WARNING, "-t and -to cannot be used together; using -t.\n");
    }
    if (o->stop_time != INT64_MAX && o->recording_time == INT64_MAX) {
        // An unset start counts as zero. With a start of 10 s and a stop of 25 s the duration
        // becomes 15 s. A stop at or before the start ends the run, so the computed duration is
        // positive.
        int64_t start_time = o->start_time == AV_NOPTS_VALUE ? 0 : o->start_time;
        if (o->stop_time <= start_time) {
            av_log(NULL, AV_LOG_ERROR, "-to value smaller than -ss; aborting.\n");
            tool_exit(1);
        }
        o->recording_time = o->stop_time - start_time;
    }
}

// Goes through a fixed sequence: settle times and format, look up forced decoders, open, probe,
// seek, then build the stream list. The per-file options are changed on the way, among them the
// start time and the two dictionaries. Errors end the run, and the return value is 0 whenever the
// function returns.
static int open_input_file(per_file_options* o, const char* filename)
{
    const AVInputFormat* file_iformat = NULL;
    int err, ret;
    int scan_all_pmts_set = 0;
    int64_t timestamp;

    reconcile_stop_time(o);
    if (o->format) {
        if (!(file_iformat = av_find_input_format(o->format))) {
            av_log(NULL, AV_LOG_FATAL, "Unknown input format: '%s'\n", o->format);
            tool_exit(1);
        }
    }
    if (!strcmp(filename, "-"))
        filename = "pipe:";
    // The AND makes this stick: once any input reads standard input, the flag stays off for the
    // later files too. assert_file_overwrite then asks no question, because an answer would be
    // taken from the media data.
    stdin_interaction &= strncmp(filename, "pipe:", 5) && strcmp(filename, "/dev/stdin");

    // Forced decoders per media type, looked up before the context is made:
    // an unknown name ends the run, which must not leave the context behind.
    static const struct { const char* spec; AVMediaType type; } forced[] = {
        {"v", AVMEDIA_TYPE_VIDEO}, {"a", AVMEDIA_TYPE_AUDIO}, {"s", AVMEDIA_TYPE_SUBTITLE}, {"d", AVMEDIA_TYPE_DATA}};
    const AVCodec* forced_codecs[4] = {NULL, NULL, NULL, NULL};
    for (int k = 0; k < 4; k++) {
        const char* name = NULL;
        // Only an exact bare specifier counts here: "v" does, "v:0" does not, since the codec must
        // hold for the whole media type before streams are known. Later items replace earlier
        // ones. Narrower specifiers are handled per stream by choose_decoder.
        for (int i = 0; i < o->codec_names.count; i++)
            if (!strcmp(o->codec_names.items[i].specifier, forced[k].spec))
                name = o->codec_names.items[i].u.str;
        if (name)
            forced_codecs[k] = find_codec_or_die(name, forced[k].type, 0);
    }

    AVFormatContext* ic = avformat_alloc_context();
    if (!ic) {
        log_file_error(filename, AVERROR(ENOMEM));
        tool_exit(1);
    }
    // Generic stream options are passed on as demuxer options for inputs such as raw audio that
    // cannot tell these values themselves. This one is set whatever the format, so a demuxer that
    // leaves it in the dictionary makes the run stop at the check after opening.
    if (o->audio_sample_rate.count)
        av_dict_set_int(&o->g->format_opts, "sample_rate", o->audio_sample_rate.items[o->audio_sample_rate.count - 1].u.i, 0);
    // Set only when the format was named and its private class has such an option. Without that
    // test, a demuxer that lacks it would leave the entry behind, and the check after opening
    // would end the run.
    if (o->audio_channels.count && file_iformat && file_iformat->priv_class &&
        av_opt_find((void*)&file_iformat->priv_class, "channels", NULL, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set_int(&o->g->format_opts, "channels", o->audio_channels.items[o->audio_channels.count - 1].u.i, 0);
    if (o->frame_rates.count && file_iformat && file_iformat->priv_class &&
        av_opt_find((void*)&file_iformat->priv_class, "framerate", NULL, 0, AV_OPT_SEARCH_FAKE_OBJ))
        av_dict_set(&o->g->format_opts, "framerate", o->frame_rates.items[o->frame_rates.count - 1].u.str, 0);
    // For these options the last value given wins and its specifier is not looked at, since no
    // streams exist yet to match against.
    if (o->frame_sizes.count)
        av_dict_set(&o->g->format_opts, "video_size", o->frame_sizes.items[o->frame_sizes.count - 1].u.str, 0);
    if (o->frame_pix_fmts.count)
        av_dict_set(&o->g->format_opts, "pixel_format", o->frame_pix_fmts.items[o->frame_pix_fmts.count - 1].u.str, 0);

    // The context has a separate codec and codec id field per media type. Both are set, so probing
    // uses the forced decoder and the matching id. Types that were not forced stay untouched.
    for (int k = 0; k < 4; k++) {
        const AVCodec* c = forced_codecs[k];
        if (!c)
            continue;
        switch (forced[k].type) {
        case AVMEDIA_TYPE_VIDEO: ic->video_codec = c; ic->video_codec_id = c->id; break;
        case AVMEDIA_TYPE_AUDIO: ic->audio_codec = c; ic->audio_codec_id = c->id; break;
        case AVMEDIA_TYPE_SUBTITLE: ic->subtitle_codec = c; ic->subtitle_codec_id = c->id; break;
        case AVMEDIA_TYPE_DATA: ic->data_codec = c; ic->data_codec_id = c->id; break;
        default: break;
        }
    }

    // Asks demuxers that support it to report that no data is ready instead of waiting.
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    if (o->bitexact)
        ic->flags |= AVFMT_FLAG_BITEXACT;
    // Lets a long blocking read or connect be broken off. It must be in place before the open
    // call, which can already block.
    ic->interrupt_callback.callback = io_interrupt_check;
    ic->interrupt_callback.opaque = NULL;

    // This demuxer option of MPEG transport streams is turned on by default, but a value from the
    // user is respected. The flag remembers that the entry was added here.
    if (!av_dict_get(o->g->format_opts, "scan_all_pmts", NULL, AV_DICT_MATCH_CASE)) {
        av_dict_set(&o->g->format_opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
        scan_all_pmts_set = 1;
    }
    // On failure avformat_open_input frees the context itself, so there is nothing to release on
    // the error path. On success the dictionary keeps only the entries that were not used.
    err = avformat_open_input(&ic, filename, file_iformat, &o->g->format_opts);
    if (err < 0) {
        log_file_error(filename, err);
        // An unknown protocol often comes from a file name with a colon in it, where the part
        // before the colon was read as a protocol.
        if (err == AVERROR_PROTOCOL_NOT_FOUND)
            av_log(NULL, AV_LOG_ERROR, "Did you mean file:%s?\n", filename);
        tool_exit(1);
    }
    // Other demuxers do not know the option and leave it in the dictionary. As the user did not
    // ask for it, it has to go before leftovers are reported as errors. An entry supplied by the
    // user is not removed here.
    if (scan_all_pmts_set)
        av_dict_set(&o->g->format_opts, "scan_all_pmts", NULL, AV_DICT_MATCH_CASE);
    // format options that were consumed are no codec options
    {
        const AVDictionaryEntry* t = NULL;
        AVDictionary* left = NULL;
        av_dict_copy(&left, o->g->format_opts, 0);
        while ((t = av_dict_get(left, "", t, AV_DICT_IGNORE_SUFFIX)))
            av_dict_set(&o->g->codec_opts, t->key, NULL, 0);
        av_dict_free(&left);
    }
    check_options_consumed(o->g->format_opts);

    // The results are not needed yet. The calls matter because a decoder forced by name writes its
    // codec id into the stream parameters, and that has to happen before the probing below.
    for (unsigned i = 0; i < ic->nb_streams; i++)
        choose_decoder(o, ic, ic->streams[i]);

    // the file joins the list before probing so that cleanup closes it on a fatal error
    tool_input_file* f = (tool_input_file*)av_mallocz(sizeof(*f));
    if (!f) {
        avformat_close_input(&ic);
        tool_exit(1);
    }
    GROW_ARRAY(input_files, nb_input_files);
    input_files[nb_input_files - 1] = f;
    f->ctx = ic;
    // Taken before any stream of this file is added, so it is the index of its first one. A second
    // file after one with three streams gets 3.
    f->ist_index = nb_input_streams;

    if (find_stream_info) {
        AVDictionary** opts = stream_info_options(ic, o->g->codec_opts);
        // There is one dictionary per stream that existed before probing. Probing can add streams
        // to some formats, so the old count must be used when the array is freed.
        int orig_nb_streams = ic->nb_streams;
        ret = avformat_find_stream_info(ic, opts);
        for (int i = 0; i < orig_nb_streams; i++)
            av_dict_free(&opts[i]);
        av_freep(&opts);
        if (ret < 0) {
            av_log(NULL, AV_LOG_FATAL, "%s: could not find codec parameters\n", filename);
            // Failed probing is fatal only when there is nothing to work with. If the header
            // already announced streams, the run goes on with what is known about them.
            if (ic->nb_streams == 0)
                tool_exit(1);
        }
    }

    // Both options set the start point, so the one counted from the beginning wins and the other
    // is cleared, which makes the next block do nothing.
    if (o->start_time != AV_NOPTS_VALUE && o->start_time_eof != AV_NOPTS_VALUE) {
        av_log(NULL, AV_LOG_WARNING, "Cannot use -ss and -sseof both, using -ss for %s\n", filename);
        o->start_time_eof = AV_NOPTS_VALUE;
    }
    if (o->start_time_eof != AV_NOPTS_VALUE) {
        if (o->start_time_eof >= 0) {
            av_log(NULL, AV_LOG_ERROR, "-sseof value must be negative; aborting\n");
            tool_exit(1);
        }
        if (ic->duration > 0) {
            // The offset is negative and counted from the end: -10 s in a file of 60 s gives
            // -10000000 + 60000000 = 50000000, a start at 50 s. An offset longer than the file
            // would land below zero, so it is dropped and reading begins at the start.
            o->start_time = o->start_time_eof + ic->duration;
            if (o->start_time < 0) {
                av_log(NULL, AV_LOG_WARNING, "-sseof value seeks to before start of file %s; ignored\n", filename);
                o->start_time = AV_NOPTS_VALUE;
            }
        } else {
            av_log(NULL, AV_LOG_WARNING, "Cannot use -sseof, duration of %s not known\n", filename);
        }
    }
    // The user's time counts from the beginning of the content, while many containers start at
    // some other timestamp. With a start of 5 s in a file that begins at 1.4 s, the position
    // sought is 6.4 s. When seek_timestamp is set, the value is taken as a raw timestamp and
    // nothing is added.
    timestamp = (o->start_time == AV_NOPTS_VALUE) ? 0 : o->start_time;
    if (!o->seek_timestamp && ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    if (o->start_time != AV_NOPTS_VALUE) {
        int64_t seek_timestamp = timestamp;
        // Formats without this flag seek by decoding time, which can lie before presentation time
        // when frames are reordered. If any stream shows such a delay, the target moves back by 3
        // * 1000000 / 23 = 130434 microseconds, so the wanted frame is not missed.
        if (!(ic->iformat->flags & AVFMT_SEEK_TO_PTS)) {
            int dts_heuristic = 0;
            for (unsigned i = 0; i < ic->nb_streams; i++)
                if (ic->streams[i]->codecpar->video_delay)
                    dts_heuristic = 1;
            if (dts_heuristic)
                seek_timestamp -= 3 * AV_TIME_BASE / 23;
        }
        // Stream -1 means the time is in AV_TIME_BASE units. The upper limit equals the target, so
        // the demuxer lands at or before it and not after. A failed seek only warns, and reading
        // goes on from where the demuxer stands.
        ret = avformat_seek_file(ic, -1, INT64_MIN, seek_timestamp, seek_timestamp, 0);
        if (ret < 0)
            av_log(NULL, AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", filename, (double)timestamp / AV_TIME_BASE);
    }

    // The streams are added only now, as probing may have found more of them and filled in their
    // parameters. The file is already the last entry of input_files, as this call needs.
    add_input_streams(o, ic);
    av_dump_format(ic, nb_input_files - 1, filename, 0);

    f->start_time = o->start_time;
    f->recording_time = o->recording_time;
    f->input_ts_offset = o->input_ts_offset;
    // Added to input timestamps, this moves the chosen start to zero: a position of 6.4 s gives
    // -6400000 plus the user's own offset. When timestamps are to be copied, they stay as they
    // are, except that start_at_zero takes off the container's start time.
    f->ts_offset = o->input_ts_offset - (copy_ts ? (start_at_zero && ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0) : timestamp);
    // Together with ist_index this fixes the range that the file owns in input_streams.
    f->nb_streams = ic->nb_streams;
    f->rate_emu = o->rate_emu;
    f->accurate_seek = o->accurate_seek;
    f->loop = o->loop;
    f->duration = 0;
    // With duration 0, a time base of 1/1 and no last timestamp, nothing has been measured for
    // looping yet.
    f->time_base = AVRational{1, 1};
    f->last_ts = AV_NOPTS_VALUE;
    f->pkt = av_packet_alloc();
    if (!f->pkt)
        tool_exit(1);

    {
        std::vector<AVDictionary*> used;
        // Entries from ist_index to the end are exactly this file's streams, since no other file
        // has been opened since.
        for (int k = f->ist_index; k < nb_input_streams; k++)
            used.push_back(input_streams[k]->decoder_opts);
        check_unused_codec_options(o->g->codec_opts, used, 0, nb_input_files - 1, filename);
    }

    // One option can match several streams, and each match is written out. A stream matched by two
    // options is dumped twice.
    for (int i = 0; i < o->dump_attachment.count; i++)
        for (unsigned j = 0; j < ic->nb_streams; j++) {
            AVStream* st = ic->streams[j];
            if (match_stream_specifier(ic, st, o->dump_attachment.items[i].specifier) == 1)
                dump_attachment(st, o->dump_attachment.items[i].u.str);
        }

    // One opened input is enough to set this. open_output_file checks it for formats that need
    // streams.
    input_stream_potentially_available = 1;
    return 0;
}

// Ends the run unless the output may be written. It decides whether an existing file may be
// replaced, then refuses a name equal to that of an open input. It is called before an output is
// opened, and also for attachment dumps, so those follow the same rules.
void assert_file_overwrite(const char* filename)
{
    const char* proto_name = avio_find_protocol_name(filename);
    if (file_overwrite && no_file_overwrite) {
        fprintf(stderr, "Error, both -y and -n supplied. Exiting.\n");
        tool_exit(1);
    }
    if (!file_overwrite) {
        // Existence is tested for plain files only, since asking makes no sense for a pipe or a
        // network target. avio_check with no access flags returns 0 when the file is there.
        if (proto_name && !strcmp(proto_name, "file") && avio_check(filename, 0) == 0) {
            // Without a terminal there is nobody to answer: never overwrite.
            if (stdin_interaction && !no_file_overwrite && isatty(0)) {
                fprintf(stderr, "File '%s' already exists. Overwrite? [y/N] ", filename);
                fflush(stderr);
                if (!ask_yes_no()) {
                    av_log(NULL, AV_LOG_FATAL, "Not overwriting - exiting\n");
                    tool_exit(1);
                }
            } else if (stdin_interaction && !no_file_overwrite) {
                av_log(NULL, AV_LOG_FATAL, "Not overwriting - exiting\n");
                tool_exit(1);
            } else {
                av_log(NULL, AV_LOG_FATAL, "File '%s' already exists. Exiting.\n", filename);
                tool_exit(1);
            }
        }
    }
    if (proto_name && !strcmp(proto_name, "file")) {
        // This comparison also runs when overwriting was allowed, because truncating a file that
        // is still being read would destroy the input. It compares the text of the names, not the
        // files behind them.
        for (int i = 0; i < nb_input_files; i++) {
            tool_input_file* file = input_files[i];
            // Such inputs, capture devices for example, do not read from a file that the library
            // opened, so their name is no file to protect.
            if (file->ctx->iformat->flags & AVFMT_NOFILE)
                continue;
            if (!strcmp(filename, file->ctx->url)) {
                av_log(NULL, AV_LOG_FATAL, "Output %s same as Input #%d - exiting\n", filename, i);
                av_log(NULL, AV_LOG_WARNING, "FFmpeg cannot edit existing files in-place.\n");
                tool_exit(1);
            }
        }
    }
}

// ---------------------------------------------------------------- outputs

static char* get_ost_filters(per_file_options* o, AVFormatContext* oc, tool_output_stream* ost)
{
    AVStream* st = ost->st;
    if (ost->filters_script && ost->avfilter) {
        av_log(NULL, AV_LOG_ERROR, "Both -filter and -filter_script set for output stream #%d:%d.\n", nb_output_files,
               st->index);
        tool_exit(1);
    }
    (void)o;
    (void)oc;
    if (ost->filters_script) {
        char* text = read_file_text(ost->filters_script);
        if (!text)
            tool_exit(1);
        return text;
    }
    if (ost->avfilter)
        return av_strdup(ost->avfilter);
    return av_strdup(st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "null" : "anull");
}

// Copied packets are not decoded, so there are no frames a filter could work on. The stream must
// already have its filter fields filled from the options when this is called.
static void check_streamcopy_filters(tool_output_stream* ost, AVMediaType type)
{
    if (ost->filters_script || ost->avfilter) {
        av_log(NULL, AV_LOG_ERROR,
               "%s '%s' was defined for %s output stream %d:%d but codec copy was selected.\n"
               "Filtering and streamcopy cannot be used together.\n",
               ost->filters_script ? "Filtergraph script" : "Filtergraph",
               ost->filters_script ? ost->filters_script : ost->avfilter, av_get_media_type_string(type),
               ost->file_index, ost->index);
        tool_exit(1);
    }
}

// Decides between encoding and copying and sets enc, stream_copy and encoding_needed together. An
// enc of NULL after success means copying. A missing default encoder is returned as an error,
// while an unknown name given by the user ends the run in find_codec_or_die.
static int choose_encoder(per_file_options* o, AVFormatContext* s, tool_output_stream* ost)
{
    AVMediaType type = ost->st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE) {
        const char* codec_name = spec_str_last(&o->codec_names, s, ost->st);
        if (!codec_name) {
            // With no codec given, the container and the file name pick it. The id is stored first
            // so that the message can name the codec even when no encoder for it was built in.
            ost->st->codecpar->codec_id = av_guess_codec(s->oformat, NULL, s->url, NULL, type);
            ost->enc = avcodec_find_encoder(ost->st->codecpar->codec_id);
            if (!ost->enc) {
                av_log(NULL, AV_LOG_FATAL,
                       "Automatic encoder selection failed for output stream #%d:%d. Default encoder for format %s "
                       "(codec %s) is probably disabled. Please choose an encoder manually.\n",
                       ost->file_index, ost->index, s->oformat->name, avcodec_get_name(ost->st->codecpar->codec_id));
                return AVERROR_ENCODER_NOT_FOUND;
            }
        } else if (!strcmp(codec_name, "copy")) {
            // The word "copy" is tested before the encoder lookup, as no encoder goes by it. The
            // encoder stays NULL.
            ost->stream_copy = 1;
        } else {
            ost->enc = find_codec_or_die(codec_name, type, 1);
            ost->st->codecpar->codec_id = ost->enc->id;
        }
        ost->encoding_needed = !ost->stream_copy;
    } else {
        // Data, attachments and unknown types have no encoder choice here, so they are copied
        // whatever codec option was given.
        ost->stream_copy = 1;
        ost->encoding_needed = 0;
    }
    return 0;
}

// Does the part of the set-up that is common to all media types; the new_..._stream functions add
// the rest. The output file must already be the last entry of output_files. A source_index of -1
// means that no input stream feeds it directly, as with complex graphs and attached files.
static tool_output_stream* new_output_stream(per_file_options* o, AVFormatContext* oc, AVMediaType type, int source_index)
{
    AVStream* st = avformat_new_stream(oc, NULL);
    int idx = oc->nb_streams - 1;
    if (!st) {
        av_log(NULL, AV_LOG_FATAL, "Could not alloc stream.\n");
        tool_exit(1);
    }
    // Ids given by the user are assigned by position within the file. Streams beyond the end of
    // that list keep the id the muxer gives them.
    if (oc->nb_streams - 1 < (unsigned)o->nb_streamid_map)
        st->id = o->streamid_map[oc->nb_streams - 1];

    tool_output_stream* ost = (tool_output_stream*)av_mallocz(sizeof(*ost));
    if (!ost)
        tool_exit(1);
    GROW_ARRAY(output_streams, nb_output_streams);
    output_streams[nb_output_streams - 1] = ost;
    ost->file_index = nb_output_files - 1;
    ost->index = idx;
    ost->st = st;
    // Held at -1 until the end of the function, so a stream left half set up does not seem to come
    // from input stream 0, which is what the zeroed memory would say.
    ost->source_index = -1;
    ost->sync_ist = -1;
    ost->last_mux_dts = AV_NOPTS_VALUE;
    ost->first_pts = AV_NOPTS_VALUE;
    ost->last_frame_pts = AV_NOPTS_VALUE;
    st->codecpar->codec_type = type;

    // The media type must be set before this call, which reads it, and the encoder must be known
    // before the context is allocated, because the defaults of the context depend on it.
    if (choose_encoder(o, oc, ost) < 0) {
        av_log(NULL, AV_LOG_FATAL, "Error selecting an encoder for stream %d:%d\n", ost->file_index, ost->index);
        tool_exit(1);
    }
    ost->enc_ctx = avcodec_alloc_context3(ost->enc);
    if (!ost->enc_ctx) {
        av_log(NULL, AV_LOG_ERROR, "Error allocating the encoding context.\n");
        tool_exit(1);
    }
    // With copying the context was allocated without an encoder and does not know its media type,
    // so it is set by hand.
    ost->enc_ctx->codec_type = type;
    ost->ref_par = avcodec_parameters_alloc();
    if (!ost->ref_par) {
        av_log(NULL, AV_LOG_ERROR, "Error allocating the encoding parameters.\n");
        tool_exit(1);
    }
    ost->filtered_frame = av_frame_alloc();
    ost->last_frame = av_frame_alloc();
    ost->pkt = av_packet_alloc();
    if (!ost->filtered_frame || !ost->last_frame || !ost->pkt)
        tool_exit(1);

    if (ost->enc) {
        AVIOContext* s = NULL;
        char *buf = NULL, *arg = NULL;
        const char* preset = spec_str_last(&o->presets, oc, st);
        ost->encoder_opts = select_codec_options(o->g->codec_opts, ost->enc->id, oc, st, ost->enc);
        if (preset) {
            // Places searched for a preset, in this order. An unset environment variable leaves a
            // NULL that the loop steps over, and the first file that opens ends the search.
            const char* base[3] = {getenv("AVCONV_DATADIR"), getenv("HOME"), "/usr/local/share/ffmpeg"};
            int ret = -1;
            for (int i = 0; i < 3 && ret < 0; i++) {
                char filename[1024];
                if (!base[i])
                    continue;
                // The name with the encoder is tried before the general one. With HOME set to
                // /home/u, encoder libx264 and preset "fast", that is
                // /home/u/.avconv/libx264-fast.avpreset, then /home/u/.avconv/fast.avpreset. Only
                // the HOME entry gets the extra folder.
                snprintf(filename, sizeof(filename), "%s%s/%s-%s.avpreset", base[i], i != 1 ? "" : "/.avconv",
                         ost->enc->name, preset);
                ret = avio_open2(&s, filename, AVIO_FLAG_READ, NULL, NULL);
                if (ret < 0) {
                    snprintf(filename, sizeof(filename), "%s%s/%s.avpreset", base[i], i != 1 ? "" : "/.avconv", preset);
                    ret = avio_open2(&s, filename, AVIO_FLAG_READ, NULL, NULL);
                }
            }
            if (ret < 0) {
                av_log(NULL, AV_LOG_FATAL, "Preset %s specified for stream %d:%d, but could not be opened.\n", preset,
                       ost->file_index, ost->index);
                tool_exit(1);
            }
            AVBPrint bp;
            av_bprint_init(&bp, 0, AV_BPRINT_SIZE_UNLIMITED);
            while (!avio_feof(s)) {
                int c = avio_r8(s);
                // End of file is known only after a read has failed, so the zero byte returned by
                // that read must not be stored.
                if (avio_feof(s))
                    break;
                // The text is gathered in a growing buffer because the length is not asked for in
                // advance. av_bprint_finalize then hands over a plain string, which is cut into
                // lines in place.
                av_bprint_chars(&bp, (char)c, 1);
            }
            avio_closep(&s);
            av_bprint_finalize(&bp, &buf);
            char* save = NULL;
            for (char* line = buf ? av_strtok(buf, "\n", &save) : NULL; line; line = av_strtok(NULL, "\n", &save)) {
                // Lines starting with '#' are comments. av_strtok already swallows empty lines, as
                // it treats a run of separators as one.
                if (!*line || *line == '#')
                    continue;
                arg = strchr(line, '=');
                if (!arg) {
                    av_log(NULL, AV_LOG_FATAL, "Invalid line found in the preset file.\n");
                    av_free(buf);
                    tool_exit(1);
                }
                *arg++ = 0;
                // A key already present came from the command line and wins over the preset.
                // Within the preset, the first line for a key wins for the same reason.
                av_dict_set(&ost->encoder_opts, line, arg, AV_DICT_DONT_OVERWRITE);
            }
            av_free(buf);
        }
    } else {
        // Without an encoder the options are still filtered by specifier, only without a codec to
        // check them against.
        ost->encoder_opts = select_codec_options(o->g->codec_opts, AV_CODEC_ID_NONE, oc, st, NULL);
    }
    ost->autoscale = spec_int_last(&o->autoscale, oc, st, 1);

    if (o->bitexact)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_BITEXACT;
    const char* time_base = spec_str_last(&o->time_bases, oc, st);
    if (time_base) {
        AVRational q;
        // The stream's time base must be a positive fraction such as 1:90000, since timestamps are
        // divided by it.
        if (av_parse_ratio(&q, time_base, INT_MAX, 0, NULL) < 0 || q.num <= 0 || q.den <= 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid time base: %s\n", time_base);
            tool_exit(1);
        }
        st->time_base = q;
    }
    time_base = spec_str_last(&o->enc_time_bases, oc, st);
    if (time_base) {
        AVRational q;
        // For the encoder only the denominator has to be positive. A numerator of zero or below is
        // let through and stored as given.
        if (av_parse_ratio(&q, time_base, INT_MAX, 0, NULL) < 0 || q.den <= 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid time base: %s\n", time_base);
            tool_exit(1);
        }
        ost->enc_timebase = q;
    }

    // The limit is 64 bits wide, so it is read directly instead of through the int helper.
    // INT64_MAX stands for no limit.
    int frames_index = spec_last_match(&o->max_frames, oc, st);
    ost->max_frames = frames_index >= 0 ? o->max_frames.items[frames_index].u.i64 : INT64_MAX;
    // An option without a specifier applies to each stream of the file, which surprises users who
    // thought of video frames. The break keeps it to one warning per stream.
    for (int i = 0; i < o->max_frames.count; i++)
        if (!o->max_frames.items[i].specifier[0] && type != AVMEDIA_TYPE_VIDEO) {
            av_log(NULL, AV_LOG_WARNING, "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n");
            break;
        }
    ost->copy_prior_start = spec_int_last(&o->copy_prior_start, oc, st, -1);

    const char* bsfs = spec_str_last(&o->bitstream_filters, oc, st);
    // An empty string counts as no filters, since the list parser would have nothing to build.
    if (bsfs && *bsfs) {
        int ret = av_bsf_list_parse_str(bsfs, &ost->bsf_ctx);
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error parsing bitstream filter sequence '%s': %s\n", bsfs, av_err2str(ret));
            tool_exit(1);
        }
    }
    const char* codec_tag = spec_str_last(&o->codec_tags, oc, st);
    if (codec_tag) {
        unsigned tag = parse_codec_tag(codec_tag);
        // Set in both places because a copied stream takes its tag from the stream parameters and
        // an encoded one from the encoder context.
        st->codecpar->codec_tag = tag;
        ost->enc_ctx->codec_tag = tag;
    }
    // -1 marks the option as absent, so 0 remains a usable quality. A scale of 3 becomes 3 * 118 =
    // 354, as global_quality is counted in lambda units.
    double qscale = spec_dbl_last(&o->qscale, oc, st, -1);
    if (qscale >= 0) {
        ost->enc_ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ost->enc_ctx->global_quality = (int)(FF_QP2LAMBDA * qscale);
    }
    const char* disp = spec_str_last(&o->disposition, oc, st);
    ost->disposition = disp ? av_strdup(disp) : NULL;
    ost->max_muxing_queue_size = spec_int_last(&o->max_muxing_queue_size, oc, st, 128);
    ost->max_muxing_queue_size *= (int)sizeof(ost->pkt);
    ost->muxing_queue_data_threshold = (size_t)spec_int_last(&o->muxing_queue_data_threshold, oc, st, 50 * 1024 * 1024);

    // Formats such as MP4 keep codec headers once in the file header. The encoder has to be told
    // before it is opened, or it would repeat them in the stream.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        ost->enc_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Each stream gets its own copies, as an option of one stream may be changed, like the sample
    // width just below, without touching the others.
    av_dict_copy(&ost->sws_dict, o->g->sws_dict, 0);
    av_dict_copy(&ost->swr_opts, o->g->swr_opts, 0);
    // FFmpeg carries 24-bit audio in 32-bit samples. Telling the resampler that only 24 bits count
    // lets it round and dither for the real width.
    if (ost->enc && av_get_exact_bits_per_sample(ost->enc->id) == 24)
        av_dict_set(&ost->swr_opts, "output_sample_bits", "24", 0);
    av_dict_copy(&ost->resample_opts, o->g->resample_opts, 0);

    ost->source_index = source_index;
    // The input is wanted now, so its discard mark is taken back. The demuxer gets the level
    // chosen by the user, not simply "keep everything". Several outputs can share one input, and
    // repeating these assignments does no harm.
    if (source_index >= 0) {
        ost->sync_ist = source_index;
        input_streams[source_index]->discard = 0;
        input_streams[source_index]->st->discard = (AVDiscard)input_streams[source_index]->user_set_discard;
    }
    ost->last_mux_dts = AV_NOPTS_VALUE;
    // Holds packet pointers, not packets, with room for 8 to start with.
    ost->muxing_queue = av_fifo_alloc2(8, sizeof(AVPacket*), 0);
    if (!ost->muxing_queue)
        tool_exit(1);
    return ost;
}

// Fills exactly 64 coefficients, so dest must have room for them. Text after the 64th number is
// not looked at, while too few end the run: for "8,16,19" the values go to 0, 1 and 2, then no
// comma follows and coefficient 2 is named in the message.
static void parse_matrix_coeffs(uint16_t* dest, const char* str)
{
    const char* p = str;
    for (int i = 0;; i++) {
        dest[i] = (uint16_t)atoi(p);
        if (i == 63)
            break;
        p = strchr(p, ',');
        if (!p) {
            av_log(NULL, AV_LOG_FATAL, "Syntax error in matrix \"%s\" at coeff %d\n", str, i);
            tool_exit(1);
        }
        p++;
    }
}

// The memory comes from av_mallocz because the encoder context takes it over and releases it with
// the library's own free function.
static uint16_t* new_matrix(const char* text, const char* kind)
{
    uint16_t* matrix = (uint16_t*)av_mallocz(sizeof(uint16_t) * 64);
    if (!matrix) {
        av_log(NULL, AV_LOG_FATAL, "Could not allocate memory for %s matrix.\n", kind);
        tool_exit(1);
    }
    parse_matrix_coeffs(matrix, text);
    return matrix;
}

// Adds the picture settings to a new stream. Rates, aspect and filter options are read for copied
// streams too, while size, pixel format, matrices and pass logs matter only to an encoder. On
// return an encoded stream holds its whole graph text in avfilter and no script name.
static tool_output_stream* new_video_stream(per_file_options* o, AVFormatContext* oc, int source_index)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_VIDEO, source_index);
    AVStream* st = ost->st;
    AVCodecContext* video_enc = ost->enc_ctx;

    const char* frame_rate = spec_str_last(&o->frame_rates, oc, st);
    if (frame_rate && av_parse_video_rate(&ost->frame_rate, frame_rate) < 0) {
        av_log(NULL, AV_LOG_FATAL, "Invalid framerate value: %s\n", frame_rate);
        tool_exit(1);
    }
    const char* max_frame_rate = spec_str_last(&o->max_frame_rates, oc, st);
    if (max_frame_rate && av_parse_video_rate(&ost->max_frame_rate, max_frame_rate) < 0) {
        av_log(NULL, AV_LOG_FATAL, "Invalid maximum framerate value: %s\n", max_frame_rate);
        tool_exit(1);
    }
    // One fixes the rate and the other only caps it, so having both for one stream would be
    // contradictory.
    if (frame_rate && max_frame_rate) {
        av_log(NULL, AV_LOG_ERROR, "Only one of -fpsmax and -r can be set for a stream.\n");
        tool_exit(1);
    }
    if ((frame_rate || max_frame_rate) && video_sync_method == VSYNC_PASSTHROUGH)
        av_log(NULL, AV_LOG_ERROR, "Using -vsync 0 and -r/-fpsmax can produce invalid output files\n");

    const char* frame_aspect_ratio = spec_str_last(&o->frame_aspect_ratios, oc, st);
    if (frame_aspect_ratio) {
        AVRational q;
        // Both terms are capped at 255, so the ratio is reduced or approximated to small numbers.
        // "16:9" is kept as it is, and a zero or negative term is refused.
        if (av_parse_ratio(&q, frame_aspect_ratio, 255, 0, NULL) < 0 || q.num <= 0 || q.den <= 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid aspect ratio: %s\n", frame_aspect_ratio);
            tool_exit(1);
        }
        ost->frame_aspect_ratio = q;
    }
    const char* fs = spec_str_last(&o->filter_scripts, oc, st);
    ost->filters_script = fs ? av_strdup(fs) : NULL;
    const char* flt = spec_str_last(&o->filters, oc, st);
    ost->avfilter = flt ? av_strdup(flt) : NULL;

    if (!ost->stream_copy) {
        const char* frame_size = spec_str_last(&o->frame_sizes, oc, st);
        if (frame_size && av_parse_video_size(&video_enc->width, &video_enc->height, frame_size) < 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid frame size: %s.\n", frame_size);
            tool_exit(1);
        }
        video_enc->bits_per_raw_sample = frame_bits_per_raw_sample;
        const char* frame_pix_fmt = spec_str_last(&o->frame_pix_fmts, oc, st);
        // A leading plus is a flag, not part of the name. "+yuv420p" sets keep_pix_fmt and goes on
        // with "yuv420p"; a bare "+" sets the flag only, so the pointer becomes NULL and the
        // lookup is skipped.
        if (frame_pix_fmt && *frame_pix_fmt == '+') {
            ost->keep_pix_fmt = 1;
            if (!*++frame_pix_fmt)
                frame_pix_fmt = NULL;
        }
        if (frame_pix_fmt && (video_enc->pix_fmt = av_get_pix_fmt(frame_pix_fmt)) == AV_PIX_FMT_NONE) {
            av_log(NULL, AV_LOG_FATAL, "Unknown pixel format requested: %s.\n", frame_pix_fmt);
            tool_exit(1);
        }
        st->sample_aspect_ratio = video_enc->sample_aspect_ratio;
        // A group size of zero makes each picture a key frame.
        if (intra_only)
            video_enc->gop_size = 0;
        const char* m = spec_str_last(&o->intra_matrices, oc, st);
        if (m)
            video_enc->intra_matrix = new_matrix(m, "intra");
        if ((m = spec_str_last(&o->chroma_intra_matrices, oc, st)))
            video_enc->chroma_intra_matrix = new_matrix(m, "intra");
        if ((m = spec_str_last(&o->inter_matrices, oc, st)))
            video_enc->inter_matrix = new_matrix(m, "inter");
        const char* p = spec_str_last(&o->rc_overrides, oc, st);
        int i;
        // Reads items of three numbers separated by slashes. "0,100,5/101,200,-80" gives two
        // entries, the loop ends when no slash follows, and i is then the count, 2. With no option
        // p is NULL, the body does not run and the count is 0.
        for (i = 0; p; i++) {
            int start, end, q;
            int e = sscanf(p, "%d,%d,%d", &start, &end, &q);
            if (e != 3) {
                av_log(NULL, AV_LOG_FATAL, "error parsing rc_override\n");
                tool_exit(1);
            }
            RcOverride* ro = (RcOverride*)av_realloc_array(video_enc->rc_override, i + 1, sizeof(RcOverride));
            if (!ro) {
                av_log(NULL, AV_LOG_FATAL, "Could not (re)allocate memory for rc_override.\n");
                tool_exit(1);
            }
            // Stored at once, since the old pointer is no longer valid after the array has moved.
            video_enc->rc_override = ro;
            video_enc->rc_override[i].start_frame = start;
            video_enc->rc_override[i].end_frame = end;
            // The sign tells two meanings apart. A positive number is a fixed quantiser with
            // factor 1.0. Zero or a negative number is a percentage: -80 leaves the quantiser at 0
            // and gives a quality factor of 0.8.
            if (q > 0) {
                video_enc->rc_override[i].qscale = q;
                video_enc->rc_override[i].quality_factor = 1.0;
            } else {
                video_enc->rc_override[i].qscale = 0;
                video_enc->rc_override[i].quality_factor = -q / 100.0f;
            }
            p = strchr(p, '/');
            if (p)
                p++;
        }
        video_enc->rc_override_count = i;
        if (do_psnr)
            video_enc->flags |= AV_CODEC_FLAG_PSNR;

        int do_pass = spec_int_last(&o->pass, oc, st, 0);
        if (do_pass) {
            // The pass number is used as two bits: 1 writes statistics, 2 reads them, and 3 does
            // both. Hence two separate tests rather than a switch.
            if (do_pass & 1) {
                video_enc->flags |= AV_CODEC_FLAG_PASS1;
                // Appending joins the flag to any flags the user gave; a plain set would throw
                // those away.
                av_dict_set(&ost->encoder_opts, "flags", "+pass1", AV_DICT_APPEND);
                ost->is_pass1 = 1;
            }
            if (do_pass & 2) {
                video_enc->flags |= AV_CODEC_FLAG_PASS2;
                av_dict_set(&ost->encoder_opts, "flags", "+pass2", AV_DICT_APPEND);
            }
            const char* prefix = spec_str_last(&o->passlogfiles, oc, st);
            char logfilename[1024];
            snprintf(logfilename, sizeof(logfilename), "%s-%d.log", prefix ? prefix : "ffmpeg2pass", i);
            // libx264 reads and writes its statistics file on its own and only needs the name. A
            // name given by the user in the encoder options is kept.
            if (!strcmp(ost->enc->name, "libx264")) {
                av_dict_set(&ost->encoder_opts, "stats", logfilename, AV_DICT_DONT_OVERWRITE);
            } else {
                // Other encoders exchange statistics as text through the context, so the program
                // handles the file. With both bits set the log must be read before it is opened
                // for writing, because opening with "wb" empties it.
                if (video_enc->flags & AV_CODEC_FLAG_PASS2) {
                    char* logbuffer = read_file_text(logfilename);
                    if (!logbuffer) {
                        av_log(NULL, AV_LOG_FATAL, "Error reading log file '%s' for pass-2 encoding\n", logfilename);
                        tool_exit(1);
                    }
                    video_enc->stats_in = logbuffer;
                }
                if (video_enc->flags & AV_CODEC_FLAG_PASS1) {
                    FILE* f = fopen(logfilename, "wb");
                    if (!f) {
                        av_log(NULL, AV_LOG_FATAL, "Cannot write log file '%s' for pass-1 encoding: %s\n", logfilename,
                               strerror(errno));
                        tool_exit(1);
                    }
                    // The stream keeps the handle, so it stays open for the statistics that come
                    // with the encoded frames.
                    ost->logfile = f;
                }
            }
        }
        const char* fkf = spec_str_last(&o->forced_key_frames, oc, st);
        ost->forced_keyframes = fkf ? av_strdup(fkf) : NULL;
        ost->force_fps = spec_int_last(&o->force_fps, oc, st, 0);
        ost->top_field_first = spec_int_last(&o->top_field_first, oc, st, -1);
        // The graph text is built while both fields are still intact, as it may be copied from one
        // of them. Only then is the old string freed and replaced. The script name is dropped
        // because its content is now in avfilter.
        char* graph = get_ost_filters(o, oc, ost);
        av_free(ost->avfilter);
        ost->avfilter = graph;
        av_freep(&ost->filters_script);
        if (!ost->avfilter)
            tool_exit(1);
    } else {
        ost->copy_initial_nonkeyframes = spec_int_last(&o->copy_initial_nonkeyframes, oc, st, 0);
        // Must follow the two assignments from the options above, because it looks at those
        // fields.
        check_streamcopy_filters(ost, AVMEDIA_TYPE_VIDEO);
    }
    return ost;
}

// The audio counterpart of new_video_stream, with the same handling of filters. For encoded
// streams it also collects the channel map; copied streams just get the check that no filter was
// asked for.
static tool_output_stream* new_audio_stream(per_file_options* o, AVFormatContext* oc, int source_index)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_AUDIO, source_index);
    AVStream* st = ost->st;
    AVCodecContext* audio_enc = ost->enc_ctx;
    const char* fs = spec_str_last(&o->filter_scripts, oc, st);
    ost->filters_script = fs ? av_strdup(fs) : NULL;
    const char* flt = spec_str_last(&o->filters, oc, st);
    ost->avfilter = flt ? av_strdup(flt) : NULL;

    if (!ost->stream_copy) {
        int channels = spec_int_last(&o->audio_channels, oc, st, 0);
        // Only the number of channels is known here, so the order is marked as unspecified. When
        // open_output_file passes the limits to the filter graph, it turns the count into the
        // default layout, such as stereo for 2. Zero leaves the choice to the encoder's list.
        if (channels > 0) {
            av_channel_layout_uninit(&audio_enc->ch_layout);
            audio_enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
            audio_enc->ch_layout.nb_channels = channels;
        }
        const char* sample_fmt = spec_str_last(&o->sample_fmts, oc, st);
        if (sample_fmt && (audio_enc->sample_fmt = av_get_sample_fmt(sample_fmt)) == AV_SAMPLE_FMT_NONE) {
            av_log(NULL, AV_LOG_FATAL, "Invalid sample format '%s'\n", sample_fmt);
            tool_exit(1);
        }
        // Zero means not given, and the graph is then offered the rates that the encoder supports.
        audio_enc->sample_rate = spec_int_last(&o->audio_sample_rate, oc, st, 0);
        const char* apad = spec_str_last(&o->apad, oc, st);
        ost->apad = apad ? av_strdup(apad) : NULL;
        char* graph = get_ost_filters(o, oc, ost);
        av_free(ost->avfilter);
        ost->avfilter = graph;
        av_freep(&ost->filters_script);
        if (!ost->avfilter)
            tool_exit(1);

        for (int n = 0; n < o->nb_audio_channel_maps; n++) {
            audio_channel_map* map = &o->audio_channel_maps[n];
            // -1 in the file or the stream field is a wildcard, so one entry can apply to several
            // output streams.
            if ((map->ofile_idx == -1 || ost->file_index == map->ofile_idx) &&
                (map->ostream_idx == -1 || ost->st->index == map->ostream_idx)) {
                tool_input_stream* ist;
                // Channel -1 does not name an input channel, so there is no source to compare. It
                // is entered into the map as -1 whatever the input is, and keeps its place among
                // the output channels.
                if (map->channel_idx == -1) {
                    ist = NULL;
                } else if (ost->source_index < 0) {
                    av_log(NULL, AV_LOG_FATAL, "Cannot determine input stream for channel mapping %d.%d\n",
                           ost->file_index, ost->st->index);
                    continue;
                } else {
                    ist = input_streams[ost->source_index];
                }
                if (!ist || (ist->file_index == map->file_idx && ist->st->index == map->stream_idx)) {
                    // grow_table updates the count through the pointer, so the new entry is at
                    // count minus one. Entries are stored in the order given, and their position
                    // is the output channel they describe.
                    ost->audio_channels_map = (int*)grow_table(ost->audio_channels_map, sizeof(int),
                                                               &ost->audio_channels_mapped, ost->audio_channels_mapped + 1);
                    ost->audio_channels_map[ost->audio_channels_mapped - 1] = map->channel_idx;
                }
            }
        }
    } else {
        check_streamcopy_filters(ost, AVMEDIA_TYPE_AUDIO);
    }
    return ost;
}

// Data and unknown streams can only be copied.
static tool_output_stream* new_copy_only_stream(per_file_options* o, AVFormatContext* oc, AVMediaType type,
                                                int source_index, const char* what)
{
    tool_output_stream* ost = new_output_stream(o, oc, type, source_index);
    if (!ost->stream_copy) {
        av_log(NULL, AV_LOG_FATAL, "%s stream encoding not supported yet (only streamcopy)\n", what);
        tool_exit(1);
    }
    return ost;
}

// An attachment is stored as extradata and has no packets. It is therefore marked as finished from
// the start, so nobody waits for data from it. For files attached from disk the caller turns
// stream_copy off again.
static tool_output_stream* new_attachment_stream(per_file_options* o, AVFormatContext* oc, int source_index)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_ATTACHMENT, source_index);
    ost->stream_copy = 1;
    ost->finished = 1;
    return ost;
}

// Subtitles take no filter options and no graph. Only the frame size is passed to the encoder,
// which bitmap formats need for their canvas.
static tool_output_stream* new_subtitle_stream(per_file_options* o, AVFormatContext* oc, int source_index)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_SUBTITLE, source_index);
    AVStream* st = ost->st;
    ost->copy_initial_nonkeyframes = spec_int_last(&o->copy_initial_nonkeyframes, oc, st, 0);
    if (!ost->stream_copy) {
        const char* frame_size = spec_str_last(&o->frame_sizes, oc, st);
        if (frame_size && av_parse_video_size(&ost->enc_ctx->width, &ost->enc_ctx->height, frame_size) < 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid frame size: %s.\n", frame_size);
            tool_exit(1);
        }
    }
    return ost;
}

// Binds an output of a complex graph to a new stream of this file.
static void init_output_filter(tool_output_filter* ofilter, per_file_options* o, AVFormatContext* oc)
{
    tool_output_stream* ost;
    switch (ofilter->type) {
    case AVMEDIA_TYPE_VIDEO: ost = new_video_stream(o, oc, -1); break;
    case AVMEDIA_TYPE_AUDIO: ost = new_audio_stream(o, oc, -1); break;
    default:
        av_log(NULL, AV_LOG_FATAL, "Only video and audio filters are supported currently.\n");
        tool_exit(1);
        // Keeps ost from being read without a value on this path.
        return;
    }
    ost->filter = ofilter;
    ofilter->ost = ost;
    // -1 means that no format has been fixed. The encoder's choice is filled in near the end of
    // open_output_file.
    ofilter->format = -1;
    if (ost->stream_copy) {
        av_log(NULL, AV_LOG_ERROR,
               "Streamcopy requested for output stream %d:%d, which is fed from a complex filtergraph. Filtering and "
               "streamcopy cannot be used together.\n",
               ost->file_index, ost->index);
        tool_exit(1);
    }
    // The stream functions put "null" or "anull" here when no filter was given, so any other text
    // was asked for by the user. A stream cannot have its own graph and be fed by a complex one.
    if (ost->avfilter && (strcmp(ost->avfilter, "null") && strcmp(ost->avfilter, "anull"))) {
        const char* opt = ost->filters_script ? "-filter_script" : "-vf/-af/-filter";
        av_log(NULL, AV_LOG_ERROR,
               "%s '%s' was specified through the %s option for output stream %d:%d, which is fed from a complex "
               "filtergraph.\n%s and -filter_complex cannot be used together for the same stream.\n",
               ost->filters_script ? "Filtergraph script" : "Filtergraph",
               ost->filters_script ? ost->filters_script : ost->avfilter, opt, ost->file_index, ost->index, opt);
        tool_exit(1);
    }
    // This sets out_tmp to NULL, which marks the output as taken. Both searches in
    // open_output_file, for unlabelled outputs and for labels, skip outputs without it, so none
    // can be bound twice.
    avfilter_inout_free(&ofilter->out_tmp);
}

// Copies one dictionary of tags from an input to one or more places in the output. It also records
// which automatic copies the user has replaced, and does so even without an input context. A
// negative file index thus switches off automatic copying and copies nothing.
static int copy_metadata(char* outspec, char* inspec, AVFormatContext* oc, AVFormatContext* ic, per_file_options* o)
{
    AVDictionary **meta_in = NULL, **meta_out = NULL;
    char type_in, type_out;
    const char *istream_spec = NULL, *ostream_spec = NULL;
    int idx_in = 0, idx_out = 0;

    // Splits a specifier into its kind and the rest: "g" for global, "s:a:0" for streams matching
    // "a:0", "c:2" for chapter 2, "p:1" for program 1. An empty text means global. A missing index
    // stays 0, and "s" alone gives an empty specifier, which matches all streams.
    auto parse_meta_type = [](char* arg, char* type, int* index, const char** stream_spec) {
        if (*arg) {
            *type = *arg;
            switch (*arg) {
            case 'g': break;
            case 's':
                if (*(++arg) && *arg != ':') {
                    av_log(NULL, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", arg);
                    tool_exit(1);
                }
                *stream_spec = *arg == ':' ? arg + 1 : "";
                break;
            case 'c':
            case 'p':
                if (*(++arg) == ':')
                    *index = (int)strtol(++arg, NULL, 0);
                break;
            default:
                av_log(NULL, AV_LOG_FATAL, "Invalid metadata type %c.\n", *arg);
                tool_exit(1);
            }
        } else {
            *type = 'g';
        }
    };
    parse_meta_type(inspec, &type_in, &idx_in, &istream_spec);
    parse_meta_type(outspec, &type_out, &idx_out, &ostream_spec);

    // An output specifier turns off the automatic copy of its own kind only. An empty one turns
    // off all three, global, streams and chapters, although the tags themselves then go to the
    // global dictionary.
    if (type_out == 'g' || !*outspec)
        o->metadata_global_manual = 1;
    if (type_out == 's' || !*outspec)
        o->metadata_streams_manual = 1;
    if (type_out == 'c' || !*outspec)
        o->metadata_chapters_manual = 1;
    // The flags above must be set before this return, as they are the whole effect of a map
    // without input.
    if (!ic)
        return 0;

#define METADATA_CHECK_INDEX(index, nb_elems, desc)                                                    \
    if ((index) < 0 || (index) >= (int)(nb_elems)) {                                                   \
        av_log(NULL, AV_LOG_FATAL, "Invalid %s index %d while processing metadata maps.\n", desc, index); \
        tool_exit(1);                                                                                  \
    }
// Picks the address of the dictionary, so the same code serves reading and writing, and
// av_dict_copy can create a dictionary that is still NULL. Streams are left out because they need
// a match and, on the output side, can be several.
#define SET_DICT(type, meta, context, index)                          \
    switch (type) {                                                   \
    case 'g': meta = &context->metadata; break;                       \
    case 'c':                                                         \
        METADATA_CHECK_INDEX(index, context->nb_chapters, "chapter") \
        meta = &context->chapters[index]->metadata;                   \
        break;                                                        \
    case 'p':                                                         \
        METADATA_CHECK_INDEX(index, context->nb_programs, "program") \
        meta = &context->programs[index]->metadata;                   \
        break;                                                        \
    case 's': break;                                                  \
    default: break;                                                   \
    }
    SET_DICT(type_in, meta_in, ic, idx_in);
    SET_DICT(type_out, meta_out, oc, idx_out);

    if (type_in == 's') {
        unsigned i;
        // Only the first matching input stream is the source. On the output side below, each
        // matching stream receives the tags.
        for (i = 0; i < ic->nb_streams; i++) {
            int ret = match_stream_specifier(ic, ic->streams[i], istream_spec);
            if (ret > 0) {
                meta_in = &ic->streams[i]->metadata;
                break;
            } else if (ret < 0)
                tool_exit(1);
        }
        if (!meta_in) {
            av_log(NULL, AV_LOG_FATAL, "Stream specifier %s does not match  any streams.\n", istream_spec);
            tool_exit(1);
        }
    }
    if (type_out == 's') {
        for (unsigned i = 0; i < oc->nb_streams; i++) {
            int ret = match_stream_specifier(oc, oc->streams[i], ostream_spec);
            if (ret > 0) {
                meta_out = &oc->streams[i]->metadata;
                // Tags already present win, so of two maps onto the same target the earlier one
                // decides. Tags set by the metadata options come later and do overwrite.
                av_dict_copy(meta_out, *meta_in, AV_DICT_DONT_OVERWRITE);
            } else if (ret < 0)
                tool_exit(1);
        }
    } else {
        av_dict_copy(meta_out, *meta_in, AV_DICT_DONT_OVERWRITE);
    }
    return 0;
}

// Moves the input's chapters onto the output's time line and cuts them to the part that is
// written. Returns a negative error only when memory runs out, with the chapters added so far
// still in the output.
static int copy_chapters(tool_input_file* ifile, tool_output_file* ofile, AVFormatContext* os, int copy_metadata_flag)
{
    AVFormatContext* is = ifile->ctx;
    for (unsigned i = 0; i < is->nb_chapters; i++) {
        AVChapter *in_ch = is->chapters[i], *out_ch;
        int64_t start_time = (ofile->start_time == AV_NOPTS_VALUE) ? 0 : ofile->start_time;
        // The shift is worked out in the chapter's own time base. An input started at 10 s has a
        // ts_offset of -10000000; with no output start and a time base of 1/1000 the shift is
        // 10000.
        int64_t ts_off = av_rescale_q(start_time - ifile->ts_offset, AV_TIME_BASE_Q, in_ch->time_base);
        int64_t rt = (ofile->recording_time == INT64_MAX) ? INT64_MAX
                                                          : av_rescale_q(ofile->recording_time, AV_TIME_BASE_Q, in_ch->time_base);
        // Chapters that end before the start are left out. Those that begin after the end stop the
        // loop, which relies on the chapters being ordered by start time.
        if (in_ch->end < ts_off)
            continue;
        if (rt != INT64_MAX && in_ch->start > rt + ts_off)
            break;
        out_ch = (AVChapter*)av_mallocz(sizeof(AVChapter));
        if (!out_ch)
            return AVERROR(ENOMEM);
        out_ch->id = in_ch->id;
        out_ch->time_base = in_ch->time_base;
        // A chapter from 5000 to 20000 with a shift of 10000 would begin at -5000, so it is cut to
        // 0 and ends at 10000. With a recording time of 8000, the end would be cut to 8000.
        out_ch->start = FFMAX(0, in_ch->start - ts_off);
        out_ch->end = FFMIN(rt, in_ch->end - ts_off);
        if (copy_metadata_flag)
            av_dict_copy(&out_ch->metadata, in_ch->metadata, 0);
        AVChapter** tmp = (AVChapter**)av_realloc_array(os->chapters, os->nb_chapters + 1, sizeof(*os->chapters));
        if (!tmp) {
            av_free(out_ch);
            return AVERROR(ENOMEM);
        }
        // The array may have moved, so it is stored before use. The count grows only when the
        // entry is there, which keeps the context consistent for its clean-up.
        os->chapters = tmp;
        os->chapters[os->nb_chapters++] = out_ch;
    }
    return 0;
}

// Works in a fixed order: create the muxer, make the streams, build their graphs, open the target,
// then fill in metadata, chapters and programs. Later steps depend on the streams being complete.
// The header is not written here, and errors end the run.
static int open_output_file(per_file_options* o, const char* filename)
{
    AVFormatContext* oc;
    int i, j, err;
    tool_output_file* of;
    tool_output_stream* ost;
    tool_input_stream* ist;

    reconcile_stop_time(o);

    of = (tool_output_file*)av_mallocz(sizeof(*of));
    if (!of)
        tool_exit(1);
    // The file joins the list before any stream is made, because new_output_stream takes its file
    // index from the end of that list.
    GROW_ARRAY(output_files, nb_output_files);
    output_files[nb_output_files - 1] = of;
    of->ost_index = nb_output_streams;
    of->recording_time = o->recording_time;
    of->start_time = o->start_time;
    of->limit_filesize = o->limit_filesize;
    of->shortest = o->shortest;
    // A copy, because the muxer options must outlive the option group, which is cleaned up when
    // this function returns. The open call below removes the entries it uses.
    av_dict_copy(&of->opts, o->g->format_opts, 0);

    if (!strcmp(filename, "-"))
        filename = "pipe:";
    err = avformat_alloc_output_context2(&oc, NULL, o->format, filename);
    // On failure the function sets the context to NULL, so testing the pointer is enough.
    if (!oc) {
        log_file_error(filename, err);
        tool_exit(1);
    }
    of->ctx = oc;
    if (o->recording_time != INT64_MAX)
        oc->duration = o->recording_time;
    oc->interrupt_callback.callback = io_interrupt_check;
    oc->interrupt_callback.opaque = NULL;
    if (o->bitexact)
        oc->flags |= AVFMT_FLAG_BITEXACT;

    // unlabelled outputs of complex graphs
    int served_video = 0, served_audio = 0, served_sub = 0;
    for (i = 0; i < nb_filtergraphs; i++) {
        tool_filter_graph* fg = filtergraphs[i];
        for (j = 0; j < fg->nb_outputs; j++) {
            tool_output_filter* ofilter = fg->outputs[j];
            // An output without out_tmp is already bound, perhaps to an earlier file, and one with
            // a name waits for an explicit map. All remaining outputs go to this file, the first
            // one to ask.
            if (!ofilter->out_tmp || ofilter->out_tmp->name)
                continue;
            switch (ofilter->type) {
            case AVMEDIA_TYPE_VIDEO: served_video = 1; break;
            case AVMEDIA_TYPE_AUDIO: served_audio = 1; break;
            case AVMEDIA_TYPE_SUBTITLE: served_sub = 1; break;
            default: break;
            }
            init_output_filter(ofilter, o, oc);
        }
    }

    // Without maps the program picks streams itself: at most one each of video, audio and
    // subtitle, plus all data streams of a fitting codec. A type already served by a complex graph
    // is skipped, as is one the user disabled.
    if (!o->nb_stream_maps) {
        int idx = -1;
        if (!o->video_disable && !served_video &&
            av_guess_codec(oc->oformat, NULL, filename, NULL, AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE) {
            int best_score = 0;
            // For a format that takes pictures only as cover art, such as MP3, this is the tag
            // APIC instead of a plain yes or no. The loop uses it to tell the two kinds of format
            // apart.
            int qcr = avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0);
            for (i = 0; i < nb_input_streams; i++) {
                ist = input_streams[i];
                // Picture area, plus large weights for a stream that has delivered packets and for
                // one marked as default. With packets seen in both, a default 1280x720 stream has
                // 921600 + 5000000 = 5921600 and beats an unmarked 1920x1080 one with 2073600.
                int64_t score = (int64_t)ist->st->codecpar->width * ist->st->codecpar->height +
                                100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                                5000000 * !!(ist->st->disposition & AV_DISPOSITION_DEFAULT);
                if (ist->user_set_discard == AVDISCARD_ALL)
                    continue;
                // A cover picture can be larger than the film. In a normal video format it is
                // pushed down to 1, so it is taken only when there is no real video stream with a
                // higher score.
                if ((qcr != MKTAG('A', 'P', 'I', 'C')) && (ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    score = 1;
                // The strict comparison keeps the first of equal streams, and a score of 0 is not
                // enough to be chosen.
                if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && score > best_score) {
                    // The opposite case: a format that holds only cover art must not be given a
                    // real video stream.
                    if ((qcr == MKTAG('A', 'P', 'I', 'C')) && !(ist->st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                        continue;
                    // The sum is 64 bits wide because of huge picture sizes; it is capped so that
                    // it fits the int it is stored in.
                    best_score = (int)FFMIN(score, (int64_t)INT_MAX);
                    idx = i;
                }
            }
            if (idx >= 0)
                new_video_stream(o, oc, idx);
        }
        if (!o->audio_disable && !served_audio &&
            av_guess_codec(oc->oformat, NULL, filename, NULL, AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE) {
            int best_score = 0;
            idx = -1;
            // Two rounds: the best stream within each file, then the best among the files.
            // Otherwise a default mark in one file would beat a stream with more channels in
            // another.
            for (int fi = 0; fi < nb_input_files; fi++) {
                int file_best = -1, file_best_score = 0;
                tool_input_file* ifile = input_files[fi];
                for (int k = 0; k < ifile->nb_streams; k++) {
                    ist = input_streams[ifile->ist_index + k];
                    if (ist->user_set_discard == AVDISCARD_ALL || ist->st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                        continue;
                    int score = ist->st->codecpar->ch_layout.nb_channels +
                                100000000 * !!(ist->st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS) +
                                5000000 * !!(ist->st->disposition & AV_DISPOSITION_DEFAULT);
                    if (score > file_best_score) {
                        file_best_score = score;
                        file_best = ifile->ist_index + k;
                    }
                }
                if (file_best >= 0) {
                    // the default mark only decides within its own file
                    file_best_score -= 5000000 * !!(input_streams[file_best]->st->disposition & AV_DISPOSITION_DEFAULT);
                    // Suppose packets were seen in both files. A default stereo stream has
                    // 105000002 and drops to 100000002, so an unmarked six-channel stream in the
                    // next file wins with 100000006. On a tie the earlier file keeps its place.
                    if (file_best_score > best_score) {
                        best_score = file_best_score;
                        idx = file_best;
                    }
                }
            }
            if (idx >= 0)
                new_audio_stream(o, oc, idx);
        }
        // Only the plain specifier "s" counts, and the last one wins. Naming a codec allows a
        // subtitle stream even where the container has no default encoder for one.
        const char* subtitle_codec_name = NULL;
        for (i = 0; i < o->codec_names.count; i++)
            if (!strcmp(o->codec_names.items[i].specifier, "s"))
                subtitle_codec_name = o->codec_names.items[i].u.str;
        if (!o->subtitle_disable && !served_sub &&
            (avcodec_find_encoder(oc->oformat->subtitle_codec) || subtitle_codec_name)) {
            for (i = 0; i < nb_input_streams; i++)
                if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
                    const AVCodecDescriptor* input_descriptor = avcodec_descriptor_get(input_streams[i]->st->codecpar->codec_id);
                    const AVCodecDescriptor* output_descriptor = NULL;
                    const AVCodec* output_codec = avcodec_find_encoder(oc->oformat->subtitle_codec);
                    int input_props = 0, output_props = 0;
                    if (input_streams[i]->user_set_discard == AVDISCARD_ALL)
                        continue;
                    if (output_codec)
                        output_descriptor = avcodec_descriptor_get(output_codec->id);
                    if (input_descriptor)
                        input_props = input_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
                    if (output_descriptor)
                        output_props = output_descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
                    // Text and bitmap subtitles cannot be turned into each other by an encoder, so
                    // both sides must share a kind: SubRip to mov_text passes, DVD bitmaps to
                    // mov_text do not. A codec named by the user skips the test, as does a
                    // descriptor without any properties. The break limits this to the first
                    // fitting stream.
                    if (subtitle_codec_name || (input_props & output_props) ||
                        (input_descriptor && output_descriptor && (!input_descriptor->props || !output_descriptor->props))) {
                        new_subtitle_stream(o, oc, i);
                        break;
                    }
                }
        }
        if (!o->data_disable) {
            AVCodecID codec_id = av_guess_codec(oc->oformat, NULL, filename, NULL, AVMEDIA_TYPE_DATA);
            // The codec test in the loop condition skips the whole loop for formats that have no
            // data codec. Unlike the other types, each matching stream is added, not just one.
            for (i = 0; codec_id != AV_CODEC_ID_NONE && i < nb_input_streams; i++) {
                if (input_streams[i]->user_set_discard == AVDISCARD_ALL)
                    continue;
                if (input_streams[i]->st->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
                    input_streams[i]->st->codecpar->codec_id == codec_id)
                    new_copy_only_stream(o, oc, AVMEDIA_TYPE_DATA, i, "Data");
            }
        }
    } else {
        // Explicit maps replace the automatic choice completely, and output streams are created in
        // the order of the maps. The same input can be mapped more than once and gives a separate
        // output stream each time.
        for (i = 0; i < o->nb_stream_maps; i++) {
            stream_map* map = &o->stream_maps[i];
            if (map->disabled)
                continue;
            if (map->linklabel) {
                tool_output_filter* ofilter = NULL;
                for (j = 0; j < nb_filtergraphs && !ofilter; j++) {
                    tool_filter_graph* fg = filtergraphs[j];
                    for (int k = 0; k < fg->nb_outputs; k++) {
                        // Outputs that are already bound have no out_tmp any more, so a label can
                        // be used once. A second use ends in the same error as an unknown label.
                        AVFilterInOut* out = fg->outputs[k]->out_tmp;
                        if (out && out->name && !strcmp(out->name, map->linklabel)) {
                            ofilter = fg->outputs[k];
                            break;
                        }
                    }
                }
                if (!ofilter) {
                    av_log(NULL, AV_LOG_FATAL,
                           "Output with label '%s' does not exist in any defined filter graph, or was already used "
                           "elsewhere.\n",
                           map->linklabel);
                    tool_exit(1);
                }
                init_output_filter(ofilter, o, oc);
            } else {
                // Turns file and stream number into an index of the global list. If file 1 starts
                // at 3, then its stream 2 is entry 5.
                int src_idx = input_files[map->file_index]->ist_index + map->stream_index;
                ist = input_streams[src_idx];
                if (ist->user_set_discard == AVDISCARD_ALL) {
                    av_log(NULL, AV_LOG_FATAL, "Stream #%d:%d is disabled and cannot be mapped.\n", map->file_index,
                           map->stream_index);
                    tool_exit(1);
                }
                AVMediaType t = ist->st->codecpar->codec_type;
                // The switches that disable a media type apply to mapped streams too: such a map
                // is passed over without a message.
                if (o->subtitle_disable && t == AVMEDIA_TYPE_SUBTITLE)
                    continue;
                if (o->audio_disable && t == AVMEDIA_TYPE_AUDIO)
                    continue;
                if (o->video_disable && t == AVMEDIA_TYPE_VIDEO)
                    continue;
                if (o->data_disable && t == AVMEDIA_TYPE_DATA)
                    continue;
                ost = NULL;
                switch (t) {
                case AVMEDIA_TYPE_VIDEO: ost = new_video_stream(o, oc, src_idx); break;
                case AVMEDIA_TYPE_AUDIO: ost = new_audio_stream(o, oc, src_idx); break;
                case AVMEDIA_TYPE_SUBTITLE: ost = new_subtitle_stream(o, oc, src_idx); break;
                case AVMEDIA_TYPE_DATA: ost = new_copy_only_stream(o, oc, AVMEDIA_TYPE_DATA, src_idx, "Data"); break;
                case AVMEDIA_TYPE_ATTACHMENT: ost = new_attachment_stream(o, oc, src_idx); break;
                case AVMEDIA_TYPE_UNKNOWN:
                    // Unknown streams are copied only on request. Otherwise they go on to the
                    // default case, which either warns and skips the stream or ends the run.
                    if (copy_unknown_streams) {
                        ost = new_copy_only_stream(o, oc, AVMEDIA_TYPE_UNKNOWN, src_idx, "Unknown");
                        break;
                    }
                    /* fall through */
                default:
                    av_log(NULL, ignore_unknown_streams ? AV_LOG_WARNING : AV_LOG_FATAL,
                           "Cannot map stream #%d:%d - unsupported type.\n", map->file_index, map->stream_index);
                    if (!ignore_unknown_streams) {
                        av_log(NULL, AV_LOG_FATAL,
                               "If you want unsupported types ignored instead of failing, please use the -ignore_unknown option\n"
                               "If you want them copied, please use -copy_unknown\n");
                        tool_exit(1);
                    }
                }
                // new_output_stream set the source itself as the stream to synchronise with, and
                // the map may name another. A stream that was skipped as unsupported leaves ost
                // NULL.
                if (ost)
                    ost->sync_ist = input_files[map->sync_file_index]->ist_index + map->sync_stream_index;
            }
        }
    }

    // attachments
    for (i = 0; i < o->nb_attachments; i++) {
        AVIOContext* pb;
        uint8_t* attachment = NULL;
        int64_t len;
        if ((err = avio_open2(&pb, o->attachments[i], AVIO_FLAG_READ, NULL, NULL)) < 0) {
            av_log(NULL, AV_LOG_FATAL, "Could not open attachment file %s.\n", o->attachments[i]);
            tool_exit(1);
        }
        // The size has to be known before reading, as the whole file goes into one block. An empty
        // file and a source that cannot tell its size are both refused.
        if ((len = avio_size(pb)) <= 0) {
            av_log(NULL, AV_LOG_FATAL, "Could not get size of the attachment %s.\n", o->attachments[i]);
            avio_closep(&pb);
            tool_exit(1);
        }
        // extradata_size is an int, and the padding is added to the length as well, so the limit
        // is lowered by the padding. The length test comes first, so nothing is allocated for a
        // size that does not fit.
        if (len > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE ||
            !(attachment = (uint8_t*)av_malloc(len + AV_INPUT_BUFFER_PADDING_SIZE))) {
            av_log(NULL, AV_LOG_FATAL, "Attachment %s too large.\n", o->attachments[i]);
            avio_closep(&pb);
            tool_exit(1);
        }
        avio_read(pb, attachment, (int)len);
        // Libav decoders and parsers may read past the end of extradata, so it must be followed by
        // zeroed padding.
        memset(attachment + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        avio_closep(&pb);
        ost = new_attachment_stream(o, oc, -1);
        // Tells a file attached from disk apart from an attachment mapped from an input, which
        // keeps stream_copy at 1.
        ost->stream_copy = 0;
        ost->attachment_filename = o->attachments[i];
        // The stream parameters take over the buffer and free it together with the stream.
        ost->st->codecpar->extradata = attachment;
        ost->st->codecpar->extradata_size = (int)len;
        // Only the last path component is stored as the name: "fonts/a.ttf" is entered as "a.ttf".
        // A path without a slash is used whole.
        const char* p = strrchr(o->attachments[i], '/');
        av_dict_set(&ost->st->metadata, "filename", (p && *p) ? p + 1 : o->attachments[i], AV_DICT_DONT_OVERWRITE);
    }

    // Some formats, such as those that write metadata only, may go without streams. For the others
    // an empty file is an error, reported here before anything is opened for writing.
    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
        av_dump_format(oc, nb_output_files - 1, oc->url, 1);
        av_log(NULL, AV_LOG_ERROR, "Output file #%d does not contain any stream\n", nb_output_files - 1);
        tool_exit(1);
    }

    {
        std::vector<AVDictionary*> used;
        // Can be done only now that all streams have taken their options. The range from ost_index
        // to the end is this file's share of the list.
        for (int k = of->ost_index; k < nb_output_streams; k++)
            used.push_back(output_streams[k]->encoder_opts);
        check_unused_codec_options(o->g->codec_opts, used, 1, nb_output_files - 1, filename);
    }

    // simple graphs between inputs and encoded outputs
    for (i = of->ost_index; i < nb_output_streams; i++) {
        ost = output_streams[i];
        // Copied streams need no decoder, and streams from a complex graph have a source_index of
        // -1. Only what is left here gets its input marked for decoding.
        if (ost->encoding_needed && ost->source_index >= 0) {
            ist = input_streams[ost->source_index];
            ist->decoding_needed |= 1;
            // Subtitles are encoded from the decoded input directly, so they need the decoder but
            // no filter graph.
            if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
                ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                err = init_simple_filtergraph(ist, ost);
                if (err < 0) {
                    av_log(NULL, AV_LOG_ERROR, "Error initializing a simple filtergraph between streams %d:%d->%d:%d\n",
                           ist->file_index, ost->source_index, nb_output_files - 1, ost->st->index);
                    tool_exit(1);
                }
            }
        }
        // what the encoder allows constrains the graph's output
        if (ost->filter && !(ost->filter->graph && !filtergraph_is_simple(ost->filter->graph) && 0)) {
            tool_output_filter* f = ost->filter;
            const AVCodec* c = ost->enc;
            switch (ost->enc_ctx->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                f->frame_rate = ost->frame_rate;
                f->width = ost->enc_ctx->width;
                f->height = ost->enc_ctx->height;
                // A format set by the user is the only one offered. Otherwise the graph gets the
                // whole list of the encoder, so the filters can choose one that needs the least
                // conversion.
                if (ost->enc_ctx->pix_fmt != AV_PIX_FMT_NONE) {
                    f->format = ost->enc_ctx->pix_fmt;
                } else if (c && c->pix_fmts) {
                    int n = 0;
                    while (c->pix_fmts[n] != AV_PIX_FMT_NONE)
                        n++;
                    // One more than the count, because the closing AV_PIX_FMT_NONE is copied too:
                    // the loop runs to n inclusive. Readers of the list have no other way to find
                    // its end.
                    f->formats = (int*)av_malloc_array(n + 1, sizeof(int));
                    if (!f->formats)
                        tool_exit(1);
                    for (int k = 0; k <= n; k++)
                        f->formats[k] = c->pix_fmts[k];
                }
                break;
            case AVMEDIA_TYPE_AUDIO:
                // Sample format, rate and channel layout are handled independently of each other;
                // each is either fixed by the user or offered as a list. The sample formats end
                // with AV_SAMPLE_FMT_NONE, the rates with 0.
                if (ost->enc_ctx->sample_fmt != AV_SAMPLE_FMT_NONE) {
                    f->format = ost->enc_ctx->sample_fmt;
                } else if (c && c->sample_fmts) {
                    int n = 0;
                    while (c->sample_fmts[n] != AV_SAMPLE_FMT_NONE)
                        n++;
                    f->formats = (int*)av_malloc_array(n + 1, sizeof(int));
                    if (!f->formats)
                        tool_exit(1);
                    for (int k = 0; k <= n; k++)
                        f->formats[k] = c->sample_fmts[k];
                }
                if (ost->enc_ctx->sample_rate) {
                    f->sample_rate = ost->enc_ctx->sample_rate;
                } else if (c && c->supported_samplerates) {
                    int n = 0;
                    while (c->supported_samplerates[n])
                        n++;
                    f->sample_rates = (int*)av_malloc_array(n + 1, sizeof(int));
                    if (!f->sample_rates)
                        tool_exit(1);
                    for (int k = 0; k <= n; k++)
                        f->sample_rates[k] = c->supported_samplerates[k];
                }
                if (ost->enc_ctx->ch_layout.nb_channels) {
                    // The encoder context may hold just a channel count, so the default layout for
                    // that count is used, such as stereo for 2.
                    av_channel_layout_default(&f->ch_layout, ost->enc_ctx->ch_layout.nb_channels);
                } else if (c && c->ch_layouts) {
                    int n = 0;
                    while (c->ch_layouts[n].nb_channels)
                        n++;
                    // av_calloc leaves the last entry zeroed, and a channel count of 0 marks the
                    // end. That is why this loop stops before n, unlike the lists above. Layouts
                    // are copied with the library function because one can own memory.
                    f->ch_layouts = (AVChannelLayout*)av_calloc(n + 1, sizeof(AVChannelLayout));
                    if (!f->ch_layouts)
                        tool_exit(1);
                    for (int k = 0; k < n; k++)
                        av_channel_layout_copy(&f->ch_layouts[k], &c->ch_layouts[k]);
                }
                break;
            default:
                break;
            }
        }
    }

    // These formats write one file per picture and need a pattern such as "img%03d.png". Without a
    // number in the name each picture would replace the one before.
    if (oc->oformat->flags & AVFMT_NEEDNUMBER) {
        if (!av_filename_number_test(oc->url)) {
            log_file_error(oc->url, AVERROR(EINVAL));
            tool_exit(1);
        }
    }
    if (!(oc->oformat->flags & AVFMT_NOSTREAMS) && !input_stream_potentially_available) {
        av_log(NULL, AV_LOG_ERROR, "No input streams but output needs an input stream\n");
        tool_exit(1);
    }
    if (!(oc->oformat->flags & AVFMT_NOFILE)) {
        // Asks before opening, because opening for writing empties an existing file. This comes
        // late in the function, so mistakes in the options are found while the old file is still
        // intact.
        assert_file_overwrite(filename);
        if ((err = avio_open2(&oc->pb, filename, AVIO_FLAG_WRITE, &oc->interrupt_callback, &of->opts)) < 0) {
            log_file_error(filename, err);
            tool_exit(1);
        }
    } else if (strcmp(oc->oformat->name, "image2") == 0 && !av_filename_number_test(filename)) {
        // This muxer opens its files itself, so nothing is opened here. With a fixed name it
        // writes one known file, and that one can be checked; a pattern stands for many and is
        // not.
        assert_file_overwrite(filename);
    }

    // Given in seconds and stored in microseconds: 0.5 becomes 500000. Zero is treated as not set.
    if (o->mux_preload)
        av_dict_set_int(&of->opts, "preload", (int64_t)(o->mux_preload * AV_TIME_BASE), 0);
    oc->max_delay = (int)(o->mux_max_delay * AV_TIME_BASE);

    // metadata maps
    for (i = 0; i < o->metadata_map.count; i++) {
        char* p;
        // The value starts with the number of the input file. "1:s:0" gives 1 and leaves p at the
        // colon, so "s:0" is the input specifier. A plain "0" leaves an empty one, which means
        // global. The output specifier comes from the option's own name.
        int in_file_index = (int)strtol(o->metadata_map.items[i].u.str, &p, 0);
        if (in_file_index >= nb_input_files) {
            av_log(NULL, AV_LOG_FATAL, "Invalid input file index %d while processing metadata maps\n", in_file_index);
            tool_exit(1);
        }
        copy_metadata(o->metadata_map.items[i].specifier, *p ? p + 1 : p, oc,
                      in_file_index >= 0 ? input_files[in_file_index]->ctx : NULL, o);
    }

    // chapters
    if (o->chapters_input_file >= nb_input_files) {
        // INT_MAX means that the user chose nothing: the first input that has chapters is taken,
        // and -1 stays if none has any. Any other index beyond the list was typed by the user and
        // is an error.
        if (o->chapters_input_file == INT_MAX) {
            o->chapters_input_file = -1;
            for (i = 0; i < nb_input_files; i++)
                if (input_files[i]->ctx->nb_chapters) {
                    o->chapters_input_file = i;
                    break;
                }
        } else {
            av_log(NULL, AV_LOG_FATAL, "Invalid input file index %d in chapter mapping.\n", o->chapters_input_file);
            tool_exit(1);
        }
    }
    // The metadata maps above must have been handled, since they decide whether chapter tags are
    // copied along.
    if (o->chapters_input_file >= 0)
        copy_chapters(input_files[o->chapters_input_file], of, oc, !o->metadata_chapters_manual);

    // Only the first input provides global tags, and tags placed by a metadata map are kept. A map
    // that writes to the global dictionary turns this off altogether.
    if (!o->metadata_global_manual && nb_input_files) {
        av_dict_copy(&oc->metadata, input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        // With a limited recording time the source's duration no longer fits the output, so the
        // tag is removed. Setting a key to NULL deletes it.
        if (of->recording_time != INT64_MAX)
            av_dict_set(&oc->metadata, "duration", NULL, 0);
        // These tags describe how the source file was made, and the output is a new file, so they
        // are not handed on. A user can still set them through the metadata options further down.
        av_dict_set(&oc->metadata, "creation_time", NULL, 0);
        av_dict_set(&oc->metadata, "company_name", NULL, 0);
        av_dict_set(&oc->metadata, "product_name", NULL, 0);
        av_dict_set(&oc->metadata, "product_version", NULL, 0);
    }
    if (!o->metadata_streams_manual)
        for (i = of->ost_index; i < nb_output_streams; i++) {
            ost = output_streams[i];
            // Streams from complex graphs and attached files have no single source whose tags
            // could be taken.
            if (ost->source_index < 0)
                continue;
            ist = input_streams[ost->source_index];
            av_dict_copy(&ost->st->metadata, ist->st->metadata, AV_DICT_DONT_OVERWRITE);
            // The tag names the encoder of the source, which is no longer true once the stream is
            // encoded anew. A copied stream keeps it.
            if (!ost->stream_copy)
                av_dict_set(&ost->st->metadata, "encoder", NULL, 0);
        }

    // programs
    for (i = 0; i < o->program.count; i++) {
        const char* p = o->program.items[i].u.str;
        int progid = i + 1;
        while (*p) {
            const char* p2 = av_get_token(&p, ":");
            // av_get_token gives a new string, and the next call moves p2 forward inside it. The
            // start has to be remembered, as only that address can be freed.
            const char* to_dealloc = p2;
            char* key;
            if (!p2)
                break;
            if (*p)
                p++;
            key = av_get_token(&p2, "=");
            if (!key || !*p2) {
                av_freep(&to_dealloc);
                av_freep(&key);
                break;
            }
            p2++;
            if (!strcmp(key, "program_num"))
                progid = (int)strtol(p2, NULL, 0);
            av_freep(&to_dealloc);
            av_freep(&key);
        }
        AVProgram* program = av_new_program(oc, progid);
        if (!program)
            tool_exit(1);
        p = o->program.items[i].u.str;
        // The second pass applies the settings. It is stricter than the first, which just stops at
        // a part it cannot split: here a bad part or an unknown key ends the run. program_num is
        // accepted and ignored, as it has been used already.
        while (*p) {
            const char* p2 = av_get_token(&p, ":");
            const char* to_dealloc = p2;
            char* key;
            if (!p2)
                break;
            if (*p)
                p++;
            key = av_get_token(&p2, "=");
            if (!key) {
                av_log(NULL, AV_LOG_FATAL, "No '=' character in program string %s.\n", p2);
                tool_exit(1);
            }
            if (!*p2)
                tool_exit(1);
            p2++;
            if (!strcmp(key, "title")) {
                av_dict_set(&program->metadata, "title", p2, 0);
            } else if (!strcmp(key, "program_num")) {
            } else if (!strcmp(key, "st")) {
                int st_num = (int)strtol(p2, NULL, 0);
                av_program_add_stream_index(oc, progid, st_num);
            } else {
                av_log(NULL, AV_LOG_FATAL, "Unknown program key %s.\n", key);
                tool_exit(1);
            }
            av_freep(&to_dealloc);
            av_freep(&key);
        }
    }

    // metadata
    for (i = 0; i < o->metadata.count; i++) {
        AVDictionary** m;
        char type, *val;
        const char* stream_spec;
        int index = 0, ret = 0;
        // The text is split at the first equals sign by writing a zero there, so items[i].u.str is
        // just the key afterwards. Later equals signs belong to the value.
        val = strchr(o->metadata.items[i].u.str, '=');
        if (!val) {
            av_log(NULL, AV_LOG_FATAL, "No '=' character in metadata string %s.\n", o->metadata.items[i].u.str);
            tool_exit(1);
        }
        *val++ = 0;
        const char* spec = o->metadata.items[i].specifier;
        // An option without specifier means the global dictionary.
        type = *spec ? *spec : 'g';
        if (type == 's') {
            if (spec[1] && spec[1] != ':') {
                av_log(NULL, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", spec);
                tool_exit(1);
            }
            stream_spec = spec[1] == ':' ? spec + 2 : "";
            for (j = 0; j < (int)oc->nb_streams; j++) {
                // This file was opened last, so its streams are the tail of output_streams. With 7
                // streams in all and 3 in this file, stream 0 is entry 4.
                ost = output_streams[nb_output_streams - oc->nb_streams + j];
                if ((ret = match_stream_specifier(oc, oc->streams[j], stream_spec)) > 0) {
                    // For a stream, "rotate" is not stored as a tag. The angle is kept in the
                    // output stream as a number, and only if the whole value parses, which the
                    // test of tail makes sure of.
                    if (!strcmp(o->metadata.items[i].u.str, "rotate")) {
                        char* tail;
                        double theta = av_strtod(val, &tail);
                        if (!*tail) {
                            ost->rotate_overridden = 1;
                            ost->rotate_override_value = theta;
                        }
                    } else {
                        // An empty value deletes the tag, so "title=" removes a title copied from
                        // the input.
                        av_dict_set(&oc->streams[j]->metadata, o->metadata.items[i].u.str, *val ? val : NULL, 0);
                    }
                } else if (ret < 0) {
                    tool_exit(1);
                }
            }
        } else {
            switch (type) {
            case 'g': m = &oc->metadata; break;
            case 'c':
                // "c:1" addresses chapter 1 and a plain "c" chapter 0. The index is checked
                // against the output's chapters, not those of an input.
                index = spec[1] == ':' ? (int)strtol(spec + 2, NULL, 0) : 0;
                if (index < 0 || index >= (int)oc->nb_chapters) {
                    av_log(NULL, AV_LOG_FATAL, "Invalid chapter index %d in metadata specifier.\n", index);
                    tool_exit(1);
                }
                m = &oc->chapters[index]->metadata;
                break;
            case 'p':
                index = spec[1] == ':' ? (int)strtol(spec + 2, NULL, 0) : 0;
                if (index < 0 || index >= (int)oc->nb_programs) {
                    av_log(NULL, AV_LOG_FATAL, "Invalid program index %d in metadata specifier.\n", index);
                    tool_exit(1);
                }
                m = &oc->programs[index]->metadata;
                break;
            default:
                av_log(NULL, AV_LOG_FATAL, "Invalid metadata specifier %s.\n", spec);
                tool_exit(1);
                // Keeps m from being used without a value below.
                return 0;
            }
            av_dict_set(m, o->metadata.items[i].u.str, *val ? val : NULL, 0);
        }
    }
    return 0;
}

// What a run that unwinds in the middle of the parsing still holds; the
// clean-up frees it.
static parse_context* pending_parse_context;
// Points to the options of the file being opened, and is NULL between files. open_files sets it
// and clears it again; it is not static, so other source files can reach it.
per_file_options* pending_file_options;

// Releases the state of an unfinished parse. Each pointer is cleared after use, so a second call
// does nothing, and neither does a call after a normal run. The file options go first, since they
// refer to an option group held by the parse context.
void free_pending_parse_state(void)
{
    if (pending_file_options) {
        uninit_per_file_options(pending_file_options);
        pending_file_options = NULL;
    }
    if (pending_parse_context) {
        free_parse_context(pending_parse_context);
        pending_parse_context = NULL;
    }
}

// Runs one callback for each option group, so each file starts from fresh options and nothing
// carries over from the file before. The first negative result stops the loop and is returned;
// files opened until then stay open in the global lists.
static int open_files(option_group_list* l, const char* inout, int (*open_file)(per_file_options*, const char*))
{
    for (int i = 0; i < l->nb_groups; i++) {
        tool_option_group* g = &l->groups[i];
        // Static, because pending_file_options may still point to it after this function has been
        // left by a fatal error. One instance is enough, as files are opened one after another.
        static per_file_options o;
        reset_per_file_options(&o);
        o.g = g;
        // Set only after the reset, so the clean-up cannot meet leftovers of the previous file.
        // From here until the pointer is cleared, each way out has to release the options exactly
        // once.
        pending_file_options = &o;
        int ret = apply_option_group(&o, g);
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error parsing options for %s file %s.\n", inout, g->arg);
            uninit_per_file_options(&o);
            pending_file_options = NULL;
            return ret;
        }
        av_log(NULL, AV_LOG_DEBUG, "Opening an %s file: %s.\n", inout, g->arg);
        ret = open_file(&o, g->arg);
        // Done for success and failure alike, before the result is looked at. What the opened file
        // still needs must have been copied by the callback.
        uninit_per_file_options(&o);
        pending_file_options = NULL;
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Error opening %s file %s.\n", inout, g->arg);
            return ret;
        }
        av_log(NULL, AV_LOG_DEBUG, "Successfully opened the file.\n");
    }
    return 0;
}

// Returns 0 or more on success and a negative libav error code otherwise. Many errors do not come
// back here at all, because the functions below end the run themselves.
int parse_and_open_files(int argc, char** argv)
{
    // Static for the same reason as the file options: the pending pointer has to stay valid while
    // the run unwinds. It is cleared at the start so that a second call begins from nothing.
    static parse_context octx;
    const char* errmsg = NULL;
    int ret;
    memset(&octx, 0, sizeof(octx));
    pending_parse_context = &octx;

    ret = split_into_groups(&octx, argc, argv, tool_options, groups, FF_ARRAY_ELEMS(groups));
    if (ret < 0) {
        errmsg = "Error splitting the argument list: ";
        goto fail;
    }
    // Global options are applied without a file context and before any file is opened, since they
    // set variables that the opening code reads, such as those on overwriting.
    ret = apply_option_group(NULL, &octx.global_opts);
    if (ret < 0) {
        errmsg = "Error parsing global options: ";
        goto fail;
    }
    ret = open_files(&octx.groups[GROUP_INFILE], "input", open_input_file);
    if (ret < 0) {
        errmsg = "Error opening input files: ";
        goto fail;
    }
    // Complex graphs need the inputs to exist, and their outputs must be known before the output
    // files are opened, because those pick them up by label or as unlabelled leftovers.
    for (int i = 0; i < nb_filtergraphs; i++) {
        ret = init_complex_filtergraph(filtergraphs[i]);
        if (ret < 0) {
            av_log(NULL, AV_LOG_FATAL, "Error initializing complex filters.\n");
            goto fail;
        }
    }
    ret = open_files(&octx.groups[GROUP_OUTFILE], "output", open_output_file);
    if (ret < 0) {
        errmsg = "Error opening output files: ";
        goto fail;
    }
    // Comes after all outputs are open, when each graph output has had its chance to be bound.
    check_filter_outputs();
// Success passes through here as well, so the parse context is freed on both paths. Only a
// negative result prints a message: the stage that failed, if one was recorded, then the text for
// the error code.
fail:
    free_parse_context(&octx);
    pending_parse_context = NULL;
    if (ret < 0) {
        char error[128];
        av_strerror(ret, error, sizeof(error));
        if (errmsg)
            av_log(NULL, AV_LOG_FATAL, "%s", errmsg);
        av_log(NULL, AV_LOG_FATAL, "%s\n", error);
    }
    return ret;
}
