// Option table, option handlers and the opening of input and output files.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/bprint.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/parseutils.h>
}
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

// ------------------------------------------------------------- globals

float audio_drift_threshold = 0.1f;
// The next two floats are start values. tool_options holds their addresses, so
// -dts_delta_threshold and -dts_error_threshold overwrite them in place, and an option that is not
// typed leaves the value set here.
float dts_delta_threshold = 10;
float dts_error_threshold = 3600 * 30;
// The volume is a scaled integer in which 256 is the normal level, as the help text of -vol
// states, so 0 here would not mean "unchanged".
int audio_volume = 256;
int audio_sync_method = 0;
int video_sync_method = VSYNC_AUTO;
float frame_drop_threshold = 0;
int do_benchmark = 0, do_benchmark_all = 0, do_deinterlace = 0, do_hex_dump = 0, do_pkt_dump = 0;
// copy_tb starts at -1 so that an explicit -copytb 0 can still be told from an option that was not
// given. abort_on_flags is a bit mask written by opt_abort_on.
int copy_ts = 0, start_at_zero = 0, copy_tb = -1, debug_ts = 0, exit_on_error = 0, abort_on_flags = 0;
// print_stats starts at -1, which differs from both the off and the on value of a switch, so "not
// typed" stays distinguishable from a typed choice.
int print_stats = -1, qp_hist = 0, stdin_interaction = 1, frame_bits_per_raw_sample = 0;
// The float literal matters: with two integers 2 / 3 would be 0, and the default would tolerate no
// decoding errors at all.
float max_error_rate = 2.0f / 3;
int filter_nbthreads = 0, filter_complex_nbthreads = 0, vstats_version = 2, auto_conversion_filters = 1;
// The unit is microseconds, since opt_stats_period stores a parsed time here unchanged. The
// default of 500000 is half a second.
int64_t stats_period = 500000;
// Overwriting has two separate flags, one for -y and one for -n. Both at 0 means that the command
// line gave neither answer, so they cannot be merged into one boolean.
int file_overwrite = 0, no_file_overwrite = 0, ignore_unknown_streams = 0, copy_unknown_streams = 0;
int find_stream_info = 1, intra_only = 0, do_psnr = 0, input_sync = 0;
// This string and sdp_filename are either NULL or memory from av_strdup, because their handlers
// pass the old value to av_free before replacing it. Pointing them at a literal would break the
// next use of the option.
char* vstats_filename;
char* sdp_filename;
int input_stream_potentially_available = 0;

// ------------------------------------------------------------- per-stream values

// Last value of the list whose specifier matches the stream; -1 for none.
// Several values for one stream: the user likely meant only one of them, so
// say which is taken, naming the option by all of its names.
static void warn_multiple_values(const spec_list* l, const AVStream* st, const stream_option_value* v)
{
    // The option name is recovered from the position of the list inside the record being filled. A
    // list outside that record has no usable offset, so the function returns without a warning.
    const per_file_options* o = pending_file_options;
    if (!o || (const char*)l < (const char*)o || (const char*)l >= (const char*)(o + 1))
        return;
    // This byte offset is the same number that the R entries of tool_options carry in their off
    // member, which makes it the key for finding the option names.
    size_t off = (size_t)((const char*)l - (const char*)o);
    const option_entry* first = NULL;
    const option_entry* same[16];
    int nb_same = 0;
    // Several entries can share one field: "c" and "codec" both point at codec_names, so both are
    // collected. The OPT_SPEC test is needed because global and handler entries have an offset of
    // 0 and could match by accident. At most 16 names are kept.
    for (const option_entry* po = tool_options; po->name; po++)
        if ((po->flags & OPT_SPEC) && po->off == off && nb_same < 16) {
            same[nb_same++] = po;
            if (!first)
                first = po;
        }
    if (!first)
        return;
    // AV_BPRINT_SIZE_AUTOMATIC keeps the text in the buffer inside the struct, so a very long list
    // of names would be cut rather than cause an allocation.
    AVBPrint names;
    av_bprint_init(&names, 0, AV_BPRINT_SIZE_AUTOMATIC);
    // The separator depends on the position: nothing before the first name, " or " before the last
    // and a comma otherwise. Two names give "-c or -codec", and a single one stands alone because
    // the i == 0 test comes first.
    for (int i = 0; i < nb_same; i++)
        av_bprintf(&names, "%s-%s", i == 0 ? "" : i == nb_same - 1 ? " or " : ", ", same[i]->name);
    const char* spec = v->specifier ? v->specifier : "";
    // Numbers are formatted into this buffer, while strings are shown through their own pointer
    // and so are not limited to 63 characters. snprintf cuts a huge double instead of overrunning
    // the buffer.
    char value[64];
    const char* shown = value;
    // The type flag of the table entry tells which member of the union u was written, and reading
    // another one would print garbage. Entries sharing a field must therefore have the same type,
    // since the first one decides for them. What is left after the four tests, integers and
    // switches, is read from u.i.
    if (first->flags & OPT_STRING)
        shown = v->u.str ? v->u.str : "";
    else if (first->flags & OPT_INT64)
        snprintf(value, sizeof(value), "%" PRId64, v->u.i64);
    else if (first->flags & OPT_FLOAT)
        snprintf(value, sizeof(value), "%f", v->u.f);
    else if (first->flags & OPT_DOUBLE)
        snprintf(value, sizeof(value), "%lf", v->u.dbl);
    else
        snprintf(value, sizeof(value), "%i", v->u.i);
    // The colon is printed just when there is a specifier, so the user sees "-codec:v copy" or
    // "-codec copy". The first table name is shown here, which may differ from the alias that was
    // typed.
    av_log(NULL, AV_LOG_WARNING, "Multiple %s options specified for stream %d, only the last option '-%s%s%s %s' will be used.\n",
           names.str, st->index, first->name, spec[0] ? ":" : "", spec, shown);
    av_bprint_finalize(&names, NULL);
}

// Walks the whole list rather than stopping at the first hit, because a later value on the command
// line overrides an earlier one. If the values at positions 0 and 2 both match, the result is 2
// and a warning is logged; if none match, or the list is empty, it is -1. Callers must test for -1
// before they index the list.
int spec_last_match(spec_list* l, AVFormatContext* s, AVStream* st)
{
    int found = -1, matches = 0;
    for (int i = 0; i < l->count; i++) {
        // The result has three cases: positive for a match, zero for no match and negative for a
        // specifier that cannot be parsed. The last one ends the run, since the user's intent is
        // unknown.
        int ret = match_stream_specifier(s, st, l->items[i].specifier);
        if (ret > 0) {
            found = i;
            matches++;
        } else if (ret < 0)
            tool_exit(1);
    }
    // At this point found is a valid index, because matches counts the same hits that set it.
    if (matches > 1)
        warn_multiple_values(l, st, &l->items[found]);
    return found;
}

// ------------------------------------------------------------- record

void reset_per_file_options(per_file_options* o)
{
    // Clears without freeing, so the record must be new or already passed through
    // uninit_per_file_options, otherwise its lists leak. The pointer g is cleared too and has to
    // be set again before handlers such as opt_bitrate write through it.
    memset(o, 0, sizeof(*o));
    // The defaults below are the ones for which zero would be a real value. A stop time of 0 would
    // mean "stop at once", so the largest integer stands for "no limit"; recording_time and
    // limit_filesize follow the same idea.
    o->stop_time = INT64_MAX;
    o->mux_max_delay = 0.7f;
    // AV_NOPTS_VALUE marks a start time that was not given, which keeps it apart from an explicit
    // -ss 0.
    o->start_time = AV_NOPTS_VALUE;
    o->start_time_eof = AV_NOPTS_VALUE;
    o->recording_time = INT64_MAX;
    o->limit_filesize = UINT64_MAX;
    // Input file indexes start at 0 and the option takes an int, so INT_MAX can mean "not set"
    // without clashing with a realistic index.
    o->chapters_input_file = INT_MAX;
    o->accurate_seek = 1;
    o->thread_queue_size = -1;
}

// Frees what the record owns by walking tool_options, so a new R entry for a string or a list is
// released without touching this function. Arrays filled by handlers have no offset in the table
// and are freed by hand at the end. Their counts are not reset, so reset_per_file_options must run
// before the record is used again.
void uninit_per_file_options(per_file_options* o)
{
    for (const option_entry* po = tool_options; po->name; po++) {
        // Entries with neither flag describe global variables or handlers. Their off member is 0,
        // and treating it as a field would free the start of the record.
        if (!(po->flags & (OPT_SPEC | OPT_OFFSET)))
            continue;
        // dst is the address of the field, not its value, which is why it can be handed to
        // av_freep directly when the field is a string pointer.
        void* dst = (uint8_t*)o + po->off;
        if (po->flags & OPT_SPEC) {
            spec_list* l = (spec_list*)dst;
            for (int i = 0; i < l->count; i++) {
                // Specifiers belong to the list whatever the value type is. The value itself is
                // freed just for string options, because for the others the union holds a number
                // that would be taken for a pointer.
                av_freep(&l->items[i].specifier);
                if (po->flags & OPT_STRING)
                    av_freep(&l->items[i].u.str);
            }
            av_freep(&l->items);
            // Zeroing the count is required, not just tidy: "c" and "codec" name the same list, so
            // the loop comes here twice. The second visit finds a count of 0 and a NULL array and
            // does nothing.
            l->count = 0;
        } else if ((po->flags & OPT_STRING) && po->off) {
            av_freep(dst);
        }
    }
    // A map made from a filter label owns that label, which av_get_token allocated in opt_map. For
    // maps of input streams the pointer is not set by opt_map.
    for (int i = 0; i < o->nb_stream_maps; i++)
        av_freep(&o->stream_maps[i].linklabel);
    av_freep(&o->stream_maps);
    av_freep(&o->audio_channel_maps);
    av_freep(&o->streamid_map);
    // Just the array is freed. The names in it are the argument pointers stored by opt_attach, and
    // they belong to whoever owns the command line.
    av_freep(&o->attachments);
}

// ------------------------------------------------------------- handlers

static int opt_forward(void* optctx, const char* newname, const char* arg)
{
    // Sending the new name through the same table gives a shortcut the parsing and storage of the
    // long option. The name must lead to an entry that stores the value or to a different handler;
    // one that leads back to the caller would recurse without end.
    return parse_one_option(optctx, newname, arg, tool_options);
}

// The codec shortcuts append to the same list as -c and -codec, so "-vcodec copy" is stored like
// "-codec:v copy". The order of typing is kept across all the spellings, which lets
// spec_last_match pick the last one. opt_preset also calls these handlers for its codec keys.
static int opt_video_codec(void* o, const char*, const char* arg) { return opt_forward(o, "codec:v", arg); }
static int opt_audio_codec(void* o, const char*, const char* arg) { return opt_forward(o, "codec:a", arg); }
static int opt_subtitle_codec(void* o, const char*, const char* arg) { return opt_forward(o, "codec:s", arg); }
static int opt_data_codec(void* o, const char*, const char* arg) { return opt_forward(o, "codec:d", arg); }
// The frame limits share the max_frames list of -frames, told apart by the specifier: "-vframes
// 10" becomes "-frames:v 10".
static int opt_video_frames(void* o, const char*, const char* arg) { return opt_forward(o, "frames:v", arg); }
static int opt_audio_frames(void* o, const char*, const char* arg) { return opt_forward(o, "frames:a", arg); }
static int opt_data_frames(void* o, const char*, const char* arg) { return opt_forward(o, "frames:d", arg); }
// A simple filter graph given with -vf or -af lands in the filters list, so it competes with
// -filter:v or -filter:a, and the later one counts.
static int opt_video_filters(void* o, const char*, const char* arg) { return opt_forward(o, "filter:v", arg); }
static int opt_audio_filters(void* o, const char*, const char* arg) { return opt_forward(o, "filter:a", arg); }
// "-aq 2" becomes "-q:a 2" and is stored as a double in the qscale list.
static int opt_audio_qscale(void* o, const char*, const char* arg) { return opt_forward(o, "q:a", arg); }

// Translates the old name to "q" and keeps the stream specifier. A bare -qscale does not say which
// streams it means, so it is taken as video after a warning.
static int opt_qscale(void* o, const char* opt, const char* arg)
{
    if (!strcmp(opt, "qscale")) {
        av_log(NULL, AV_LOG_WARNING, "Please use -q:a or -q:v, -qscale is ambiguous\n");
        return opt_forward(o, "q:v", arg);
    }
    // "qscale" is six characters long, so opt + 6 is the rest of the typed name: "qscale:v:1"
    // leaves ":v:1" and gives "q:v:1". The exact name was handled above, so something follows
    // here.
    char* s = av_asprintf("q%s", opt + 6);
    if (!s)
        return AVERROR(ENOMEM);
    // The temporary name is freed right after this call, so whatever parse_one_option keeps of it
    // has to be a copy.
    int ret = opt_forward(o, s, arg);
    av_free(s);
    return ret;
}

// tag:a, bsf:v and friends: the first letter of the typed name moves behind.
static int opt_old2new(void* o, const char* opt, const char* arg)
{
    // "vtag" has the tail "tag" and the first letter 'v', giving "tag:v"; in the same way "absf"
    // becomes "bsf:a". The table must use this handler just for names whose first letter is a
    // valid stream type.
    char* s = av_asprintf("%s:%c", opt + 1, *opt);
    if (!s)
        return AVERROR(ENOMEM);
    int ret = opt_forward(o, s, arg);
    av_free(s);
    return ret;
}

// Bitrates are encoder options, not fields of the record, so they go as text into the codec
// dictionary of the file's option group. av_dict_set copies both strings and replaces an earlier
// value under the same key, so the last option wins.
static int opt_bitrate(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    if (!strcmp(opt, "ab")) {
        av_dict_set(&o->g->codec_opts, "b:a", arg, 0);
        return 0;
    } else if (!strcmp(opt, "b")) {
        // A bare -b is kept for video, with a warning. It is stored under "b:v" so that it cannot
        // be applied to audio streams as well.
        av_log(NULL, AV_LOG_WARNING, "Please use -b:a or -b:v, -b is ambiguous\n");
        av_dict_set(&o->g->codec_opts, "b:v", arg, 0);
        return 0;
    }
    // A name that already carries a specifier, such as "b:a:0", is a usable key as it stands.
    av_dict_set(&o->g->codec_opts, opt, arg, 0);
    return 0;
}

// Works like opt_bitrate: the value is stored as text in the codec dictionary, and a bare name is
// narrowed to video because audio and video encoders have unrelated profiles.
static int opt_profile(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    if (!strcmp(opt, "profile")) {
        av_log(NULL, AV_LOG_WARNING, "Please use -profile:a or -profile:v, -profile is ambiguous\n");
        av_dict_set(&o->g->codec_opts, "profile:v", arg, 0);
        return 0;
    }
    av_dict_set(&o->g->codec_opts, opt, arg, 0);
    return 0;
}

// One argument feeds two places: a "timecode" tag in the global metadata, added through
// -metadata:g, and the codec option gop_timecode. The second step runs just when the first
// succeeded, and the first error is what the caller gets. Both steps must copy their text, since
// tcr is freed here.
static int opt_timecode(void* optctx, const char*, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    char* tcr = av_asprintf("timecode=%s", arg);
    if (!tcr)
        return AVERROR(ENOMEM);
    int ret = opt_forward(o, "metadata:g", tcr);
    if (ret >= 0)
        ret = av_dict_set(&o->g->codec_opts, "gop_timecode", arg, 0);
    av_free(tcr);
    return ret;
}

static int opt_recording_timestamp(void* optctx, const char* opt, const char* arg)
{
    char buf[128];
    // The parsed time is in microseconds and time_t counts seconds, so the division drops the
    // fraction: 1500000 becomes 1. The 0 asks for a point in time, where opt_stats_period passes 1
    // for a duration.
    int64_t recording_timestamp = parse_time_or_exit(opt, arg, 0) / 1000000;
    time_t t = (time_t)recording_timestamp;
    struct tm tmbuf;
    // gmtime_r breaks the time down as UTC, so the %z below prints a zero offset rather than that
    // of the local zone. It fills tmbuf on the stack and does not touch static storage.
    struct tm* time = gmtime_r(&t, &tmbuf);
    if (!time)
        return -1;
    // strftime returns 0 when the result does not fit. One second after the epoch gives
    // "creation_time=1970-01-01T00:00:01+0000", which is far below the 128 bytes of buf.
    if (!strftime(buf, sizeof(buf), "creation_time=%Y-%m-%dT%H:%M:%S%z", time))
        return -1;
    // The string is already in the key=value form that -metadata expects, so no separate path into
    // the record is needed. buf lives on the stack and must be copied by the callee.
    opt_forward(optctx, "metadata", buf);
    av_log(NULL, AV_LOG_WARNING, "%s is deprecated, set the 'creation_time' metadata tag instead.\n", opt);
    return 0;
}

// Passes one layout on as three settings: its channel mask in both the codec and the format
// dictionary, and its channel count through -ac. For "-channel_layout:a:0 stereo" the mask is 3,
// the count is 2, and the last step becomes "ac:a:0" with "2".
static int opt_channel_layout(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    AVChannelLayout layout = {};
    char buf[64];
    if (av_channel_layout_from_string(&layout, arg) < 0) {
        av_log(NULL, AV_LOG_ERROR, "Unknown channel layout: %s\n", arg);
        return AVERROR(EINVAL);
    }
    // The mask member of the union is valid just for the native channel order. Layouts with
    // another order are passed on as 0, so for them the channel count alone carries information.
    uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    snprintf(buf, sizeof(buf), "%" PRIu64, mask);
    av_dict_set(&o->g->codec_opts, opt, buf, 0);
    av_dict_set(&o->g->format_opts, opt, buf, 0);
    // strchr finds the first colon, so the complete specifier is carried over, including its own
    // colons. Without one the plain name "ac" is used.
    const char* p = strchr(opt, ':');
    char* ac = av_asprintf("ac%s", p ? p : "");
    snprintf(buf, sizeof(buf), "%d", layout.nb_channels);
    // The count was printed into buf on the line above, so the layout can be released now. Doing
    // it before the check of ac covers the failing path too.
    av_channel_layout_uninit(&layout);
    if (!ac)
        return AVERROR(ENOMEM);
    int ret = opt_forward(o, ac, buf);
    av_free(ac);
    return ret;
}

// Turns one -map argument into entries of stream_maps. A '-' switches off earlier entries, a '['
// adds a filter graph output, and otherwise one entry is added for each matching input stream.
// With file 0 holding one video and two audio streams, "0:a" adds streams 1 and 2. Input files
// must be open already, because specifiers are matched against their real streams.
static int opt_map(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    int i, negative = 0, file_idx;
    int sync_file_idx = -1, sync_stream_idx = 0;
    char *p, *sync;
    char* map;
    (void)opt;

    // Stepping over the sign means that map, and the messages that print arg, hold the argument
    // without it.
    if (*arg == '-') {
        negative = 1;
        arg++;
    }
    // The text is cut into pieces below by writing zeros into it, which must not happen to the
    // caller's argument.
    map = av_strdup(arg);
    if (!map)
        return AVERROR(ENOMEM);
    // A bad index ends the run from inside this function: the copy goes too.
    struct MapCopy {
        // The guard holds a reference to map, not a copy of the pointer. av_freep sets map to
        // NULL, so the explicit release at the end and this destructor do not free the block
        // twice.
        char*& text;
        ~MapCopy() { av_freep(&text); }
    } copy{map};

    // The part after the comma names the stream to synchronise with. Cutting it off first keeps it
    // out of the specifier parsed later: "0:1,2:a" leaves "0:1" in map, file 2, and "a" in sync.
    if ((sync = strchr(map, ','))) {
        *sync = 0;
        // strtol moves sync to the character after the number, which is the colon or the end of
        // the text. Base 0 also accepts hexadecimal and octal indexes. The range test that follows
        // must come before the index is used on input_files.
        sync_file_idx = (int)strtol(sync + 1, &sync, 0);
        if (sync_file_idx >= nb_input_files || sync_file_idx < 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid sync file index: %d.\n", sync_file_idx);
            tool_exit(1);
        }
        // Steps over the separator after the number. When there is none, sync stays an empty
        // specifier.
        if (*sync)
            sync++;
        // The first matching stream becomes the sync source and the search stops there, even if
        // the specifier fits several.
        for (i = 0; i < input_files[sync_file_idx]->nb_streams; i++) {
            // input_streams is one flat array over all input files. ist_index is where this file's
            // streams start, so stream 1 of a file that starts at 4 is entry 5.
            tool_input_stream* ist = input_streams[input_files[sync_file_idx]->ist_index + i];
            if (match_stream_specifier(input_files[sync_file_idx]->ctx, ist->st, sync) == 1) {
                // A discarded stream delivers nothing to synchronise with, so the run ends here
                // instead of trying the next match.
                if (ist->user_set_discard == AVDISCARD_ALL) {
                    av_log(NULL, AV_LOG_FATAL, "Sync stream specification in map %s matches a disabled input stream.\n", arg);
                    tool_exit(1);
                }
                sync_stream_idx = i;
                break;
            }
        }
        // i equals the stream count just when the loop ended without a break, which means that no
        // stream matched.
        if (i == input_files[sync_file_idx]->nb_streams) {
            av_log(NULL, AV_LOG_FATAL, "Sync stream specification in map %s does not match any streams.\n", arg);
            tool_exit(1);
        }
    }

    if (map[0] == '[') {
        // av_get_token moves the pointer it is given, so it gets a separate cursor and map still
        // points at the whole text for the error message. "[vout]" yields the label "vout".
        const char* c = map + 1;
        // The entry is appended before the label is read, so the allocated label belongs to the
        // record at once and is freed with it even if the check below ends the run. The GROW_ARRAY
        // call may move the array, so m must be taken after it.
        GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
        stream_map* m = &o->stream_maps[o->nb_stream_maps - 1];
        m->linklabel = av_get_token(&c, "]");
        if (!m->linklabel || !*m->linklabel) {
            av_log(NULL, AV_LOG_ERROR, "Invalid output link label: %s.\n", map);
            tool_exit(1);
        }
    } else {
        // The question mark is not part of the specifier and would spoil the match. It has no
        // other effect here: opt_map_checked looks for it again when nothing was added.
        if ((p = strchr(map, '?')))
            *p = 0;
        file_idx = (int)strtol(map, &p, 0);
        if (file_idx >= nb_input_files || file_idx < 0) {
            av_log(NULL, AV_LOG_FATAL, "Invalid input file index: %d.\n", file_idx);
            tool_exit(1);
        }
        // "0:v:1" leaves the specifier "v:1". A bare "0" leaves an empty one, which matches the
        // streams of the file without restriction.
        const char* spec = *p == ':' ? p + 1 : p;
        // A negative map adds nothing and acts on entries already in the list, so order counts:
        // "-map 0 -map -0:s" drops the subtitles, while the reverse order keeps them.
        if (negative) {
            // Entries are marked as disabled and not removed, so the positions of the others stay
            // the same and nb_stream_maps does not shrink.
            for (i = 0; i < o->nb_stream_maps; i++) {
                stream_map* m = &o->stream_maps[i];
                if (file_idx == m->file_index &&
                    match_stream_specifier(input_files[m->file_index]->ctx,
                                           input_files[m->file_index]->ctx->streams[m->stream_index], spec) > 0)
                    m->disabled = 1;
            }
        } else {
            for (i = 0; i < input_files[file_idx]->nb_streams; i++) {
                // No match and a malformed specifier are treated alike here. If no stream is added
                // for either reason, opt_map_checked reports it.
                if (match_stream_specifier(input_files[file_idx]->ctx, input_files[file_idx]->ctx->streams[i], spec) <= 0)
                    continue;
                // Streams switched off on the input side are passed over without a message, so
                // "-map 0" still works when one of them is discarded. opt_map_checked looks for
                // this case if nothing at all was added.
                if (input_streams[input_files[file_idx]->ist_index + i]->user_set_discard == AVDISCARD_ALL)
                    continue;
                GROW_ARRAY(o->stream_maps, o->nb_stream_maps);
                stream_map* m = &o->stream_maps[o->nb_stream_maps - 1];
                m->file_index = file_idx;
                m->stream_index = i;
                // Without a sync part each mapped stream is its own reference. With one, every
                // entry added by this call shares the same source.
                if (sync_file_idx >= 0) {
                    m->sync_file_index = sync_file_idx;
                    m->sync_stream_index = sync_stream_idx;
                } else {
                    m->sync_file_index = file_idx;
                    m->sync_stream_index = i;
                }
            }
        }
    }

    av_freep(&map);
    return 0;
}

// opt_map needs to know whether the call added a map; wrap it.
static int opt_map_checked(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    // opt_map returns 0 whether or not it found a stream, so growth of the list is what shows
    // success.
    int before = o->nb_stream_maps;
    int ret = opt_map(optctx, opt, arg);
    // Negative maps may match nothing and labels name no input stream, so neither is held to the
    // growth test. For a failed or a successful call there is nothing more to find out.
    if (ret < 0 || *arg == '-' || *arg == '[' || o->nb_stream_maps > before)
        return ret;
    // The mark is read from the untouched argument, because opt_map removed it just from its own
    // copy.
    int allow_unused = strchr(arg, '?') != NULL;
    // Was anything matched but disabled?
    int disabled = 0;
    {
        char* tmp = av_strdup(arg);
        if (!tmp)
            return AVERROR(ENOMEM);
        // Repeats the cuts made by opt_map so that the same specifier is matched again. "0:a?,1:v"
        // is reduced to "0:a".
        char* q = strchr(tmp, '?');
        if (q)
            *q = 0;
        char* sync = strchr(tmp, ',');
        if (sync)
            *sync = 0;
        char* p;
        // The index needs no range check: opt_map ends the run on a bad one, and for the forms
        // that reach this line it has already parsed the same number.
        int file_idx = (int)strtol(tmp, &p, 0);
        const char* spec = *p == ':' ? p + 1 : p;
        // Looks for streams that match but are discarded. They explain an empty result differently
        // from a wrong specifier, and the user gets a different message.
        for (int i = 0; i < input_files[file_idx]->nb_streams; i++)
            if (match_stream_specifier(input_files[file_idx]->ctx, input_files[file_idx]->ctx->streams[i], spec) > 0 &&
                input_streams[input_files[file_idx]->ist_index + i]->user_set_discard == AVDISCARD_ALL)
                disabled = 1;
        av_free(tmp);
    }
    // The question mark is tested first, so it excuses both causes: no matching stream and matches
    // that are disabled.
    if (allow_unused) {
        av_log(NULL, AV_LOG_VERBOSE, "Stream map '%s' matches no streams; ignoring.\n", arg);
    } else if (disabled) {
        av_log(NULL, AV_LOG_FATAL, "Stream map '%s' matches disabled streams.\nTo ignore this, add a trailing '?' to the map.\n", arg);
        tool_exit(1);
    } else {
        av_log(NULL, AV_LOG_FATAL, "Stream map '%s' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n", arg);
        tool_exit(1);
    }
    return 0;
}

// Appends the file name to the record. The pointer itself is stored, not a copy, so arg must live
// as long as the record is in use.
static int opt_attach(void* optctx, const char*, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    GROW_ARRAY(o->attachments, o->nb_attachments);
    o->attachments[o->nb_attachments - 1] = arg;
    return 0;
}

// Parses one channel mapping into audio_channel_maps. It accepts "-1", "-1:0.1", "0.1.2" and
// "0.1.2:0.3", where the part after the colon names an output file and stream. The entry is added
// first and filled in place, so the two sscanf calls write straight into the record.
static int opt_map_channel(void* optctx, const char*, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    int n, allow_unused = 0;
    AVStream* st;
    audio_channel_map* m;
    char* mapchan = av_strdup(arg);
    if (!mapchan)
        return AVERROR(ENOMEM);
    // Cutting the optional mark off first keeps it out of the number parsing, while allow_unused
    // remembers it for the channel check at the end.
    char* p = strchr(mapchan, '?');
    if (p) {
        allow_unused = 1;
        *p = 0;
    }
    GROW_ARRAY(o->audio_channel_maps, o->nb_audio_channel_maps);
    m = &o->audio_channel_maps[o->nb_audio_channel_maps - 1];

    // This first try recognises the form without an input channel. "-1" converts one number and
    // "-1:0.1" three. For "0.1.2" it stops at the first dot with one number, 0, which fails the
    // test for -1, and the second sscanf overwrites what was stored.
    n = sscanf(mapchan, "%d:%d.%d", &m->channel_idx, &m->ofile_idx, &m->ostream_idx);
    if ((n == 1 || n == 3) && m->channel_idx == -1) {
        // With no source channel there is no input file or stream to check, so both are set to -1
        // and the function returns before the range checks that would reject them.
        m->file_idx = m->stream_idx = -1;
        if (n == 1)
            m->ofile_idx = m->ostream_idx = -1;
        av_free(mapchan);
        return 0;
    }
    // Three numbers give the source alone and five give source and output. Other counts mean that
    // the text broke off in the middle, for example "0.1" with two.
    n = sscanf(mapchan, "%d.%d.%d:%d.%d", &m->file_idx, &m->stream_idx, &m->channel_idx, &m->ofile_idx, &m->ostream_idx);
    if (n != 3 && n != 5) {
        av_log(NULL, AV_LOG_FATAL, "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]\n");
        tool_exit(1);
    }
    // -1 marks an output that was not named. It also overwrites what the first sscanf may have
    // left in these fields.
    if (n != 5)
        m->ofile_idx = m->ostream_idx = -1;
    // The checks run from file to stream to type to channel, because each one uses the index
    // proved valid by the one before. File and stream errors are fatal even with a question mark.
    if (m->file_idx < 0 || m->file_idx >= nb_input_files) {
        av_log(NULL, AV_LOG_FATAL, "mapchan: invalid input file index: %d\n", m->file_idx);
        tool_exit(1);
    }
    if (m->stream_idx < 0 || m->stream_idx >= input_files[m->file_idx]->nb_streams) {
        av_log(NULL, AV_LOG_FATAL, "mapchan: invalid input file stream index #%d.%d\n", m->file_idx, m->stream_idx);
        tool_exit(1);
    }
    st = input_files[m->file_idx]->ctx->streams[m->stream_idx];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        av_log(NULL, AV_LOG_FATAL, "mapchan: stream #%d.%d is not an audio stream.\n", m->file_idx, m->stream_idx);
        tool_exit(1);
    }
    // The discard setting is kept in the flat input_streams array, so the stream number has to be
    // shifted by the file's ist_index.
    tool_input_stream* ist = input_streams[input_files[m->file_idx]->ist_index + m->stream_idx];
    // Valid channels run from 0 to nb_channels - 1, so a stereo stream accepts 0 and 1. A
    // discarded stream is treated like a channel that is not there.
    if (m->channel_idx < 0 || m->channel_idx >= st->codecpar->ch_layout.nb_channels ||
        ist->user_set_discard == AVDISCARD_ALL) {
        if (allow_unused) {
            // In the tolerated case the entry stays in the list with these indexes, so code that
            // reads the list has to expect a channel that the stream does not have.
            av_log(NULL, AV_LOG_VERBOSE, "mapchan: invalid audio channel #%d.%d.%d\n", m->file_idx, m->stream_idx, m->channel_idx);
        } else {
            av_log(NULL, AV_LOG_FATAL, "mapchan: invalid audio channel #%d.%d.%d\nTo ignore this, add a trailing '?' to the map_channel.\n",
                   m->file_idx, m->stream_idx, m->channel_idx);
            tool_exit(1);
        }
    }
    av_free(mapchan);
    return 0;
}

// Keeps a private copy of the path. av_free accepts NULL, so the first use needs no special case,
// and repeating the option replaces the earlier name.
static int opt_sdp_file(void*, const char*, const char* arg)
{
    av_free(sdp_filename);
    sdp_filename = av_strdup(arg);
    return 0;
}

// Stores the name in the same way as opt_sdp_file. The copy is also what allows opt_vstats to pass
// a buffer from its own stack.
static int opt_vstats_file(void*, const char*, const char* arg)
{
    av_free(vstats_filename);
    vstats_filename = av_strdup(arg);
    return 0;
}

static int opt_vstats(void* optctx, const char* opt, const char*)
{
    char filename[40];
    time_t today2 = time(NULL);
    struct tm tmbuf;
    struct tm* today = localtime_r(&today2, &tmbuf);
    if (!today) {
        av_log(NULL, AV_LOG_ERROR, "Unable to get current time: %s\n", strerror(errno));
        tool_exit(1);
    }
    // Two digits per field make the name a fixed 17 characters long: 09:05:07 local time gives
    // "vstats_090507.log", which fits easily into the 40 bytes.
    snprintf(filename, sizeof(filename), "vstats_%02d%02d%02d.log", today->tm_hour, today->tm_min, today->tm_sec);
    return opt_vstats_file(optctx, opt, filename);
}

static int opt_vsync(void*, const char* opt, const char* arg)
{
    // Method names are compared without regard to case, so "CFR" and "cfr" select the same method.
    if (!av_strcasecmp(arg, "cfr"))
        video_sync_method = VSYNC_CFR;
    else if (!av_strcasecmp(arg, "vfr"))
        video_sync_method = VSYNC_VFR;
    else if (!av_strcasecmp(arg, "passthrough"))
        video_sync_method = VSYNC_PASSTHROUGH;
    else if (!av_strcasecmp(arg, "drop"))
        video_sync_method = VSYNC_DROP;
    if (video_sync_method == VSYNC_AUTO)
        video_sync_method = (int)parse_number_or_exit("vsync", arg, OPT_INT, VSYNC_AUTO, VSYNC_VFR);
    (void)opt;
    return 0;
}

// Lets libavutil parse the flag expression, so names can be combined as in
// "empty_output+empty_output_stream". The result goes into abort_on_flags.
static int opt_abort_on(void*, const char*, const char* arg)
{
    // The shared unit string "flags" ties the named constants to the first entry, and a constant
    // with another unit would not be found by name. A new condition needs a line here and its
    // ABORT_ON_FLAG_ bit. The empty last entry ends the list.
    static const AVOption opts[] = {
        {"abort_on", NULL, 0, AV_OPT_TYPE_FLAGS, {.i64 = 0}, INT64_MIN, (double)INT64_MAX, 0, "flags"},
        {"empty_output", NULL, 0, AV_OPT_TYPE_CONST, {.i64 = ABORT_ON_FLAG_EMPTY_OUTPUT}, 0, 0, 0, "flags"},
        {"empty_output_stream", NULL, 0, AV_OPT_TYPE_CONST, {.i64 = ABORT_ON_FLAG_EMPTY_OUTPUT_STREAM}, 0, 0, 0, "flags"},
        {NULL, NULL, 0, AV_OPT_TYPE_FLAGS, {.i64 = 0}, 0, 0, 0, NULL},
    };
    static const AVClass cls = {"", av_default_item_name, opts, LIBAVUTIL_VERSION_INT, 0, 0,
                                AV_CLASS_CATEGORY_NA, NULL, NULL, NULL, NULL};
    // The option functions of libavutil expect an object whose first member is a pointer to its
    // AVClass. The address of this pointer serves as such an object, so no real struct is needed.
    const AVClass* pclass = &cls;
    return av_opt_eval_flags(&pclass, &opts[0], arg, &abort_on_flags);
}

static int opt_stats_period(void*, const char* opt, const char* arg)
{
    // The argument is read as a duration and comes back in microseconds, so "0.5" gives 500000.
    int64_t user_stats_period = parse_time_or_exit(opt, arg, 1);
    // Zero and negative periods are refused before the global is touched, so the previous period
    // stays in force on failure.
    if (user_stats_period <= 0) {
        av_log(NULL, AV_LOG_ERROR, "stats_period %s must be positive.\n", arg);
        return AVERROR(EINVAL);
    }
    stats_period = user_stats_period;
    av_log(NULL, AV_LOG_INFO, "ffmpeg stats and -progress period set to %s.\n", arg);
    return 0;
}

static int opt_progress(void*, const char*, const char* arg)
{
    AVIOContext* avio = NULL;
    int ret;
    // "pipe:" without a number means standard output when FFmpeg opens it for writing, which gives
    // "-" its usual meaning.
    if (!strcmp(arg, "-"))
        arg = "pipe:";
    // The interrupt callback lets a blocking open or write, for example to a network target, be
    // broken off when the program is asked to stop.
    AVIOInterruptCB cb = {io_interrupt_check, NULL};
    ret = avio_open2(&avio, arg, AVIO_FLAG_WRITE, &cb, NULL);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Failed to open progress URL \"%s\": %s\n", arg, av_err2str(ret));
        return ret;
    }
    // The old target is closed after the new one has opened. If the open fails, the function has
    // already returned and an earlier -progress target keeps working.
    if (progress_avio)
        avio_closep(&progress_avio);
    progress_avio = avio;
    return 0;
}

// The old names stay in the table so that users get this explanation instead of an unknown option.
// The error code makes the option fail, since carrying on would silently ignore a quality request.
static int opt_sameq(void*, const char* opt, const char*)
{
    av_log(NULL, AV_LOG_ERROR,
           "Option '%s' was removed. If you are looking for an option to preserve the quality (which is not "
           "what -%s was for), use -qscale 0 or an equivalent quality factor option.\n",
           opt, opt);
    return AVERROR(EINVAL);
}

// Keeps the old name working by passing the value on as the generic option "channel". The result
// is returned, so a value that is refused there fails here too.
static int opt_video_channel(void*, const char*, const char* arg)
{
    av_log(NULL, AV_LOG_WARNING, "This option is deprecated, use -channel.\n");
    return route_generic_option("channel", arg);
}

// The same redirection for the old name of "standard".
static int opt_video_standard(void*, const char*, const char* arg)
{
    av_log(NULL, AV_LOG_WARNING, "This option is deprecated, use -standard.\n");
    return route_generic_option("standard", arg);
}

// Stores a chosen id at the position of the output stream it belongs to. "2:33" makes the table at
// least three entries long and sets entry 2 to 33. Repeating an index overwrites its id.
static int opt_streamid(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    // The longest pair within the accepted ranges, "1023:2147483647", has 15 characters and just
    // fits together with the closing zero.
    char idx_str[16];
    av_strlcpy(idx_str, arg, sizeof(idx_str));
    char* p = strchr(idx_str, ':');
    if (!p) {
        av_log(NULL, AV_LOG_FATAL, "Invalid value '%s' for option '%s', required syntax is 'index:value'\n", arg, opt);
        tool_exit(1);
    }
    *p++ = '\0';
    // The upper bound of 1023 limits how far one option can make the table grow, since its size
    // follows the index and not the number of ids given.
    int idx = (int)parse_number_or_exit(opt, idx_str, OPT_INT, 0, 1023);
    // The size asked for is idx + 1 because the index itself must be valid. The array may move, so
    // the returned pointer has to be stored before the write below.
    o->streamid_map = (int*)grow_table(o->streamid_map, sizeof(*o->streamid_map), &o->nb_streamid_map, idx + 1);
    o->streamid_map[idx] = (int)parse_number_or_exit(opt, p, OPT_INT, 0, INT_MAX);
    return 0;
}

static void copy_generic_into(per_file_options* o)
{
    // Generic options collected so far go to the file without overwriting.
    av_dict_copy(&o->g->codec_opts, codec_opts, AV_DICT_DONT_OVERWRITE);
    // The flag makes values already set for this file win over those of a target or preset. A
    // "b:v" that opt_bitrate stored earlier is kept, and just the missing keys are filled in.
    av_dict_copy(&o->g->format_opts, format_opts, AV_DICT_DONT_OVERWRITE);
}

// Expands a disc or tape format name into the codec, size, rate and muxer options it needs. The TV
// norm is settled first, from a prefix or from the open input files, because sizes and rates
// depend on it. Record options go through opt_forward and encoder or muxer options through
// route_generic_option, and copy_generic_into then hands the latter to the file.
static int opt_target(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    enum { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    // Indexed by norm, so the order must match the enum. UNKNOWN has no entry here, which is why
    // the function ends the run on it before the table is used.
    static const char* const frame_rates[] = {"25", "30000/1001", "24000/1001"};
    (void)opt;

    if (!strncmp(arg, "pal-", 4)) {
        norm = PAL;
        // Removing the prefix leaves the plain target name, so "pal-dvd" and "dvd" meet in the
        // same comparison below.
        arg += 4;
    } else if (!strncmp(arg, "ntsc-", 5)) {
        norm = NTSC;
        arg += 5;
    } else if (!strncmp(arg, "film-", 5)) {
        norm = FILM;
        arg += 5;
    } else {
        // The norm in the loop condition stops the outer loop too, as the break below leaves just
        // the inner one. The first input video stream with a known rate decides.
        for (int j = 0; j < nb_input_files && norm == UNKNOWN; j++) {
            for (int i = 0; i < input_files[j]->nb_streams; i++) {
                AVStream* st = input_files[j]->ctx->streams[i];
                // The numerator is the divisor two lines further on, so streams without a time
                // base must be skipped.
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !st->time_base.num)
                    continue;
                // The inverse of the time base in thousandths, as an integer: 1/25 gives 25000 and
                // 1001/30000 gives 29970. The 64-bit cast keeps den * 1000 from overflowing. A
                // fine time base such as 1/90000 gives 90000000 and settles nothing.
                int64_t fr = (int64_t)st->time_base.den * 1000 / st->time_base.num;
                if (fr == 25000) {
                    norm = PAL;
                    break;
                } else if (fr == 29970 || fr == 23976) {
                    // Material at 23976 also selects NTSC here. FILM, with its rate of 24000/1001,
                    // is reached just by the "film-" prefix.
                    norm = NTSC;
                    break;
                }
            }
        }
        if (norm != UNKNOWN)
            av_log(NULL, AV_LOG_INFO, "Assuming %s for target.\n", norm == PAL ? "PAL" : "NTSC");
    }
    if (norm == UNKNOWN) {
        av_log(NULL, AV_LOG_FATAL, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        av_log(NULL, AV_LOG_FATAL, "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        av_log(NULL, AV_LOG_FATAL, "or set a framerate with \"-r xxx\".\n");
        tool_exit(1);
    }
    // The distance between key frames is 15 frames for PAL and 18 for the two other norms, roughly
    // 0.6 seconds at 25 and at 30000/1001 frames per second.
    const char* gop = norm == PAL ? "15" : "18";
    if (!strcmp(arg, "vcd")) {
        opt_forward(o, "codec:v", "mpeg1video");
        opt_forward(o, "codec:a", "mp2");
        opt_forward(o, "f", "vcd");
        opt_forward(o, "s", norm == PAL ? "352x288" : "352x240");
        opt_forward(o, "r", frame_rates[norm]);
        route_generic_option("g", gop);
        // Bitrate, maximum and minimum are the same number, which asks the encoder for a constant
        // rate.
        route_generic_option("b:v", "1150000");
        route_generic_option("maxrate:v", "1150000");
        route_generic_option("minrate:v", "1150000");
        route_generic_option("bufsize:v", "327680");
        route_generic_option("b:a", "224000");
        opt_forward(o, "ar", "44100");
        opt_forward(o, "ac", "2");
        route_generic_option("packetsize", "2324");
        route_generic_option("muxrate", "1411200");
        o->mux_preload = (36000 + 3 * 1200) / 90000.0f; // 0.44 s
    } else if (!strcmp(arg, "svcd")) {
        opt_forward(o, "codec:v", "mpeg2video");
        opt_forward(o, "codec:a", "mp2");
        opt_forward(o, "f", "svcd");
        opt_forward(o, "s", norm == PAL ? "480x576" : "480x480");
        opt_forward(o, "r", frame_rates[norm]);
        opt_forward(o, "pix_fmt", "yuv420p");
        route_generic_option("g", gop);
        route_generic_option("b:v", "2040000");
        route_generic_option("maxrate:v", "2516000");
        route_generic_option("minrate:v", "0");
        route_generic_option("bufsize:v", "1835008");
        route_generic_option("scan_offset", "1");
        route_generic_option("b:a", "224000");
        opt_forward(o, "ar", "44100");
        route_generic_option("packetsize", "2324");
    } else if (!strcmp(arg, "dvd")) {
        // The exact test for "dvd" has to stay ahead of the prefix test for "dv" below, which
        // would otherwise catch it.
        opt_forward(o, "codec:v", "mpeg2video");
        opt_forward(o, "codec:a", "ac3");
        opt_forward(o, "f", "dvd");
        opt_forward(o, "s", norm == PAL ? "720x576" : "720x480");
        opt_forward(o, "r", frame_rates[norm]);
        opt_forward(o, "pix_fmt", "yuv420p");
        route_generic_option("g", gop);
        route_generic_option("b:v", "6000000");
        route_generic_option("maxrate:v", "9000000");
        route_generic_option("minrate:v", "0");
        route_generic_option("bufsize:v", "1835008");
        route_generic_option("packetsize", "2048");
        route_generic_option("muxrate", "10080000");
        route_generic_option("b:a", "448000");
        opt_forward(o, "ar", "48000");
    } else if (!strncmp(arg, "dv", 2)) {
        // This branch is chosen by the first two letters, so "dv" and "dv50" share it and differ
        // just in the pixel format.
        opt_forward(o, "f", "dv");
        opt_forward(o, "s", norm == PAL ? "720x576" : "720x480");
        // The dv50 test comes first because that format uses 4:2:2 under either norm. Plain dv
        // takes 4:2:0 for PAL and 4:1:1 for the others.
        opt_forward(o, "pix_fmt", !strncmp(arg, "dv50", 4) ? "yuv422p" : norm == PAL ? "yuv420p" : "yuv411p");
        opt_forward(o, "r", frame_rates[norm]);
        opt_forward(o, "ar", "48000");
        opt_forward(o, "ac", "2");
    } else {
        av_log(NULL, AV_LOG_ERROR, "Unknown target: %s\n", arg);
        return AVERROR(EINVAL);
    }
    // This must follow the route_generic_option calls above, whose collected values it copies into
    // the option group of the file.
    copy_generic_into(o);
    return 0;
}

// The last c/codec value of this record whose specifier is exactly `which`.
static const char* codec_name_for(per_file_options* o, const char* which)
{
    // The loop runs to the end, so the last exact entry wins, and NULL is returned when there is
    // none. A value given with a longer specifier such as "v:0" is not found. The pointer still
    // belongs to the record.
    const char* name = NULL;
    for (int i = 0; i < o->codec_names.count; i++)
        if (!strcmp(o->codec_names.items[i].specifier, which))
            name = o->codec_names.items[i].u.str;
    return name;
}

// Reads a file of key=value lines and applies each as an option. The typed name selects the
// behaviour: its first letter is the stream type for -vpre, -apre and -spre, while an 'f' as in
// -fpre says that the argument is a file name. A codec meant to influence the search has to come
// before the preset on the command line.
static int opt_preset(void* optctx, const char* opt, const char* arg)
{
    per_file_options* o = (per_file_options*)optctx;
    FILE* f = NULL;
    char filename[1000], line[1000], tmp_line[1000];
    // Builds a one-letter specifier from the option name: "vpre" gives "v", which matches a codec
    // set with -c:v or -vcodec.
    char which[2] = {opt[0], 0};
    const char* codec_name = codec_name_for(o, which);

    if (!(f = open_preset_file(filename, sizeof(filename), arg, *opt == 'f', codec_name))) {
        // The "libx264-lossless" names get a hint about their replacement, as there is no point in
        // looking for such a file.
        if (!strncmp(arg, "libx264-lossless", strlen("libx264-lossless")))
            av_log(NULL, AV_LOG_FATAL, "Please use -preset <speed> -qp 0\n");
        else
            av_log(NULL, AV_LOG_FATAL, "File for preset '%s' not found\n", arg);
        tool_exit(1);
    }
    while (fgets(line, sizeof(line), f)) {
        char *key = tmp_line, *value, *endptr;
        // strcspn returns 0 when the first character is one of the set, so comment lines and empty
        // lines are skipped. A '#' further along in a line stays part of the value.
        if (strcspn(line, "#\n\r") == 0)
            continue;
        // av_strtok writes zeros into its input. Working on a copy leaves line whole for the error
        // messages below.
        av_strlcpy(tmp_line, line, sizeof(tmp_line));
        // The first call cuts at the first '=' and leaves the rest in value, and the second cuts
        // off the line end. "b=2M" gives "b" and "2M", and in "opts=a=1" the value stays "a=1". A
        // line without '=' or without a value is a syntax error.
        if (!av_strtok(key, "=", &value) || !av_strtok(value, "\r\n", &endptr)) {
            av_log(NULL, AV_LOG_FATAL, "%s: Invalid syntax: '%s'\n", filename, line);
            fclose(f);
            tool_exit(1);
        }
        av_log(NULL, AV_LOG_DEBUG, "ffpreset[%s]: set '%s' = '%s'\n", filename, key, value);
        // The codec keys are settings of this file's record and need the handlers that write
        // there. Other keys are treated as generic library options, and a name that is not
        // accepted there ends the run.
        if (!strcmp(key, "acodec"))
            opt_audio_codec(o, key, value);
        else if (!strcmp(key, "vcodec"))
            opt_video_codec(o, key, value);
        else if (!strcmp(key, "scodec"))
            opt_subtitle_codec(o, key, value);
        else if (!strcmp(key, "dcodec"))
            opt_data_codec(o, key, value);
        else if (route_generic_option(key, value) < 0) {
            av_log(NULL, AV_LOG_FATAL, "%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n", filename, line,
                   key, value);
            fclose(f);
            tool_exit(1);
        }
    }
    fclose(f);
    // Done once after the loop, so keys of the preset fill gaps but do not replace options already
    // set for this file.
    copy_generic_into(o);
    return 0;
}

// ------------------------------------------------------------- the table

#define OFF(field) offsetof(per_file_options, field)
// An option that writes a global variable. The type flags in fl must agree with the real type of
// var, because the address is stored as a void pointer and the compiler cannot check it.
#define G(n, fl, var, h, a) {n, fl, (void*)&(var), NULL, 0, h, a}
// An option handled by a function. With OPT_PERFILE the handler treats its first parameter as the
// per_file_options record, so the flag is needed for handlers that cast it.
#define F(n, fl, fn, h, a) {n, fl, NULL, fn, 0, h, a}
// An option stored in the record at the offset of field. Use OPT_SPEC when the field is a
// spec_list and OPT_OFFSET when it is a plain value; uninit_per_file_options relies on these flags
// to decide what to free.
#define R(n, fl, field, h, a) {n, fl, NULL, NULL, OFF(field), h, a}

// The one list of options behind parsing, help output, cleanup and the warning about repeated
// values. Loops over it stop at the entry with a NULL name, which must stay last. Names are listed
// without the leading dash, so "-help" makes the form with two dashes work. Entries for the same
// field must agree in their flags for type and storage.
const option_entry tool_options[] = {
    // listing
    F("L", OPT_EXIT, show_license, "show license", NULL),
    F("h", OPT_EXIT, show_help, "show help", "topic"),
    F("?", OPT_EXIT, show_help, "show help", "topic"),
    F("help", OPT_EXIT, show_help, "show help", "topic"),
    F("-help", OPT_EXIT, show_help, "show help", "topic"),
    F("version", OPT_EXIT, show_version, "show version", NULL),
    F("buildconf", OPT_EXIT, show_buildconf, "show build configuration", NULL),
    F("formats", OPT_EXIT, show_formats, "show available formats", NULL),
    F("muxers", OPT_EXIT, show_muxers, "show available muxers", NULL),
    F("demuxers", OPT_EXIT, show_demuxers, "show available demuxers", NULL),
    F("devices", OPT_EXIT, show_devices, "show available devices", NULL),
    F("codecs", OPT_EXIT, show_codecs, "show available codecs", NULL),
    F("decoders", OPT_EXIT, show_decoders, "show available decoders", NULL),
    F("encoders", OPT_EXIT, show_encoders, "show available encoders", NULL),
    F("bsfs", OPT_EXIT, show_bsfs, "show available bit stream filters", NULL),
    F("protocols", OPT_EXIT, show_protocols, "show available protocols", NULL),
    F("filters", OPT_EXIT, show_filters, "show available filters", NULL),
    F("pix_fmts", OPT_EXIT, show_pix_fmts, "show available pixel formats", NULL),
    F("layouts", OPT_EXIT, show_layouts, "show standard channel layouts", NULL),
    F("sample_fmts", OPT_EXIT, show_sample_fmts, "show available audio sample formats", NULL),
    F("colors", OPT_EXIT, show_colors, "show available color names", NULL),
    // common
    F("loglevel", HAS_ARG, opt_loglevel, "set logging level", "loglevel"),
    F("v", HAS_ARG, opt_loglevel, "set logging level", "loglevel"),
    F("report", 0, opt_report, "generate a report", NULL),
    F("max_alloc", HAS_ARG, opt_max_alloc, "set maximum size of a single allocated block", "bytes"),
    F("cpuflags", HAS_ARG | OPT_EXPERT, opt_cpuflags, "force specific cpu flags", "flags"),
    G("hide_banner", OPT_BOOL | OPT_EXPERT, hide_banner, "do not show program banner", "hide_banner"),
    // main
    R("f", HAS_ARG | OPT_STRING | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, format, "force format", "fmt"),
    G("y", OPT_BOOL, file_overwrite, "overwrite output files", NULL),
    G("n", OPT_BOOL, no_file_overwrite, "never overwrite output files", NULL),
    G("ignore_unknown", OPT_BOOL, ignore_unknown_streams, "ignore unknown stream types", NULL),
    G("copy_unknown", OPT_BOOL | OPT_EXPERT, copy_unknown_streams, "copy unknown stream types", NULL),
    R("c", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, codec_names, "codec name", "codec"),
    R("codec", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, codec_names, "codec name", "codec"),
    R("pre", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, presets, "preset name", "preset"),
    F("map", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_map_checked,
      "set input stream mapping", "[-]input_file_id[:stream_specifier][,sync_file_id[:stream_specifier]]"),
    F("map_channel", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_map_channel,
      "map an audio channel from one stream to another", "file.stream.channel[:syncfile.syncstream]"),
    R("map_metadata", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, metadata_map,
      "set metadata information of outfile from infile", "outfile[,metadata]:infile[,metadata]"),
    R("map_chapters", HAS_ARG | OPT_INT | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, chapters_input_file,
      "set chapters mapping", "input_file_index"),
    R("t", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, recording_time,
      "record or transcode \"duration\" seconds of audio/video", "duration"),
    R("to", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, stop_time, "record or transcode stop time",
      "time_stop"),
    R("fs", HAS_ARG | OPT_INT64 | OPT_OFFSET | OPT_OUTPUT, limit_filesize, "set the limit file size in bytes", "limit_size"),
    R("ss", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, start_time, "set the start time offset", "time_off"),
    R("sseof", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_INPUT, start_time_eof,
      "set the start time offset relative to EOF", "time_off"),
    R("seek_timestamp", HAS_ARG | OPT_INT | OPT_OFFSET | OPT_INPUT, seek_timestamp,
      "enable/disable seeking by timestamp with -ss", NULL),
    R("accurate_seek", OPT_BOOL | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, accurate_seek,
      "enable/disable accurate seeking with -ss", NULL),
    R("itsoffset", HAS_ARG | OPT_TIME | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, input_ts_offset,
      "set the input ts offset", "time_off"),
    R("itsscale", HAS_ARG | OPT_DOUBLE | OPT_SPEC | OPT_EXPERT | OPT_INPUT, ts_scale, "set the input ts scale", "scale"),
    F("timestamp", HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_recording_timestamp,
      "set the recording timestamp ('now' to set the current time)", "time"),
    R("metadata", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, metadata, "add metadata", "string=string"),
    R("program", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, program, "add program with specified streams",
      "title=string:st=number..."),
    F("dframes", HAS_ARG | OPT_PERFILE | OPT_EXPERT | OPT_OUTPUT, opt_data_frames,
      "set the number of data frames to output", "number"),
    G("benchmark", OPT_BOOL | OPT_EXPERT, do_benchmark, "add timings for benchmarking", NULL),
    G("benchmark_all", OPT_BOOL | OPT_EXPERT, do_benchmark_all, "add timings for each task", NULL),
    F("progress", HAS_ARG | OPT_EXPERT, opt_progress, "write program-readable progress information", "url"),
    G("stdin", OPT_BOOL | OPT_EXPERT, stdin_interaction, "enable or disable interaction on standard input", NULL),
    F("timelimit", HAS_ARG | OPT_EXPERT, opt_timelimit, "set max runtime in seconds in CPU user time", "limit"),
    G("dump", OPT_BOOL | OPT_EXPERT, do_pkt_dump, "dump each input packet", NULL),
    G("hex", OPT_BOOL | OPT_EXPERT, do_hex_dump, "when dumping packets, also dump the payload", NULL),
    R("re", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_INPUT, rate_emu, "read input at native frame rate", NULL),
    F("target", HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_target,
      "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\" or \"dv50\" with optional prefixes \"pal-\", "
      "\"ntsc-\" or \"film-\")", "type"),
    F("vsync", HAS_ARG | OPT_EXPERT, opt_vsync, "video sync method", ""),
    G("frame_drop_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, frame_drop_threshold, "frame drop threshold", ""),
    G("async", HAS_ARG | OPT_INT | OPT_EXPERT, audio_sync_method, "audio sync method", ""),
    G("adrift_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, audio_drift_threshold,
      "audio drift threshold", "threshold"),
    G("copyts", OPT_BOOL | OPT_EXPERT, copy_ts, "copy timestamps", NULL),
    G("start_at_zero", OPT_BOOL | OPT_EXPERT, start_at_zero, "shift input timestamps to start at 0 when using copyts", NULL),
    G("copytb", HAS_ARG | OPT_INT | OPT_EXPERT, copy_tb,
      "copy input stream time base when stream copying", "mode"),
    R("shortest", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, shortest,
      "finish encoding within shortest input", NULL),
    R("bitexact", OPT_BOOL | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT | OPT_INPUT, bitexact, "bitexact mode", NULL),
    R("apad", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_OUTPUT, apad, "audio pad", ""),
    G("dts_delta_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, dts_delta_threshold,
      "timestamp discontinuity delta threshold", "threshold"),
    G("dts_error_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, dts_error_threshold,
      "timestamp error delta threshold", "threshold"),
    G("xerror", OPT_BOOL | OPT_EXPERT, exit_on_error, "exit on error", "error"),
    F("abort_on", HAS_ARG | OPT_EXPERT, opt_abort_on, "abort on the specified condition flags", "flags"),
    R("copyinkf", OPT_BOOL | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, copy_initial_nonkeyframes,
      "copy initial non-keyframes", NULL),
    R("copypriorss", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, copy_prior_start,
      "copy or discard frames before start time", NULL),
    R("frames", OPT_INT64 | HAS_ARG | OPT_SPEC | OPT_OUTPUT, max_frames,
      "set the number of frames to output", "number"),
    R("tag", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT | OPT_INPUT, codec_tags,
      "force codec tag/fourcc", "fourcc/tag"),
    R("q", HAS_ARG | OPT_EXPERT | OPT_DOUBLE | OPT_SPEC | OPT_OUTPUT, qscale, "use fixed quality scale (VBR)", "q"),
    F("qscale", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_qscale, "use fixed quality scale (VBR)", "q"),
    F("profile", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_profile, "set profile", "profile"),
    R("filter", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, filters, "set stream filtergraph", "filter_graph"),
    G("filter_threads", HAS_ARG | OPT_INT, filter_nbthreads, "number of non-complex filter threads", NULL),
    R("filter_script", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, filter_scripts,
      "read stream filtergraph description from a file", "filename"),
    R("reinit_filter", HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT, reinit_filters,
      "reinit filtergraph on input parameter changes", ""),
    F("filter_complex", HAS_ARG | OPT_EXPERT, opt_filter_complex, "create a complex filtergraph", "graph_description"),
    G("filter_complex_threads", HAS_ARG | OPT_INT, filter_complex_nbthreads,
      "number of threads for -filter_complex", NULL),
    F("lavfi", HAS_ARG | OPT_EXPERT, opt_filter_complex, "create a complex filtergraph", "graph_description"),
    F("filter_complex_script", HAS_ARG | OPT_EXPERT, opt_filter_complex_script,
      "read complex filtergraph description from a file", "filename"),
    G("auto_conversion_filters", OPT_BOOL | OPT_EXPERT, auto_conversion_filters,
      "enable automatic conversion filters globally", NULL),
    G("stats", OPT_BOOL, print_stats, "print progress report during encoding", NULL),
    F("stats_period", HAS_ARG | OPT_EXPERT, opt_stats_period,
      "set the period at which ffmpeg updates stats and -progress output", "time"),
    F("attach", HAS_ARG | OPT_PERFILE | OPT_EXPERT | OPT_OUTPUT, opt_attach,
      "add an attachment to the output file", "filename"),
    R("dump_attachment", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_EXPERT | OPT_INPUT, dump_attachment,
      "extract an attachment into a file", "filename"),
    R("stream_loop", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_INPUT | OPT_OFFSET, loop,
      "set number of times input stream shall be looped", "loop count"),
    G("debug_ts", OPT_BOOL | OPT_EXPERT, debug_ts, "print timestamp debugging info", NULL),
    G("max_error_rate", HAS_ARG | OPT_FLOAT, max_error_rate,
      "ratio of decoding errors (0.0: no errors, 1.0: 100% errors) above which ffmpeg returns an error instead of success.",
      "maximum error rate"),
    R("discard", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_INPUT, discard, "discard", ""),
    R("disposition", OPT_STRING | HAS_ARG | OPT_SPEC | OPT_OUTPUT, disposition, "disposition", ""),
    R("thread_queue_size", HAS_ARG | OPT_INT | OPT_OFFSET | OPT_EXPERT | OPT_INPUT, thread_queue_size,
      "set the maximum number of queued packets from the demuxer", NULL),
    G("find_stream_info", OPT_BOOL | OPT_PERFILE | OPT_INPUT | OPT_EXPERT, find_stream_info,
      "read and decode the streams to fill missing information with heuristics", NULL),
    // video
    F("vframes", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_video_frames,
      "set the number of video frames to output", "number"),
    R("r", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, frame_rates,
      "set frame rate (Hz value, fraction or abbreviation)", "rate"),
    R("fpsmax", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, max_frame_rates,
      "set max frame rate (Hz value, fraction or abbreviation)", "rate"),
    R("s", OPT_VIDEO | OPT_SUBTITLE | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, frame_sizes,
      "set frame size (WxH or abbreviation)", "size"),
    R("aspect", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_OUTPUT, frame_aspect_ratios,
      "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"),
    R("pix_fmt", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, frame_pix_fmts,
      "set pixel format", "format"),
    G("bits_per_raw_sample", OPT_VIDEO | OPT_INT | HAS_ARG, frame_bits_per_raw_sample,
      "set the number of bits per raw sample", "number"),
    G("intra", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, intra_only, "deprecated use -g 1", NULL),
    R("vn", OPT_VIDEO | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, video_disable, "disable video", NULL),
    R("rc_override", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT, rc_overrides,
      "rate control override for specific intervals", "override"),
    F("vcodec", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, opt_video_codec,
      "force video codec ('copy' to copy stream)", "codec"),
    F("sameq", OPT_VIDEO | OPT_EXPERT, opt_sameq, "Removed", NULL),
    F("same_quant", OPT_VIDEO | OPT_EXPERT, opt_sameq, "Removed", NULL),
    F("timecode", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_timecode, "set initial TimeCode value.",
      "hh:mm:ss[:;.]ff"),
    R("pass", OPT_VIDEO | HAS_ARG | OPT_SPEC | OPT_INT | OPT_OUTPUT, pass, "select the pass number (1 to 3)", "n"),
    R("passlogfile", OPT_VIDEO | HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, passlogfiles,
      "select two pass log file name prefix", "prefix"),
    G("deinterlace", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, do_deinterlace,
      "this option is deprecated, use the yadif filter instead", NULL),
    G("psnr", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, do_psnr, "calculate PSNR of compressed frames", NULL),
    F("vstats", OPT_VIDEO | OPT_EXPERT, opt_vstats, "dump video coding statistics to file", NULL),
    F("vstats_file", OPT_VIDEO | HAS_ARG | OPT_EXPERT, opt_vstats_file, "dump video coding statistics to file",
      "file"),
    G("vstats_version", OPT_VIDEO | OPT_INT | HAS_ARG | OPT_EXPERT, vstats_version,
      "Version of the vstats format to use.", NULL),
    F("vf", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_video_filters, "set video filters", "filter_graph"),
    R("intra_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT, intra_matrices,
      "specify intra matrix coeffs", "matrix"),
    R("inter_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT, inter_matrices,
      "specify inter matrix coeffs", "matrix"),
    R("chroma_intra_matrix", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_STRING | OPT_SPEC | OPT_OUTPUT,
      chroma_intra_matrices, "specify intra matrix coeffs", "matrix"),
    R("top", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, top_field_first,
      "top=1/bottom=0/auto=-1 field first", ""),
    F("vtag", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, opt_old2new,
      "force video tag/fourcc", "fourcc/tag"),
    G("qphist", OPT_VIDEO | OPT_BOOL | OPT_EXPERT, qp_hist, "show QP histogram", NULL),
    R("force_fps", OPT_VIDEO | OPT_BOOL | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, force_fps,
      "force the selected framerate, disable the best supported framerate selection", NULL),
    F("streamid", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_streamid,
      "set the value of an outfile streamid", "streamIndex:value"),
    R("force_key_frames", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, forced_key_frames,
      "force key frames at specified timestamps", "timestamps"),
    F("ab", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_bitrate, "audio bitrate (please use -b:a)", "bitrate"),
    F("b", OPT_VIDEO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_bitrate, "video bitrate (please use -b:v)", "bitrate"),
    R("hwaccel", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT, hwaccels,
      "use HW accelerated decoding", "hwaccel name"),
    R("hwaccel_device", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT, hwaccel_devices,
      "select a device for HW acceleration", "devicename"),
    R("hwaccel_output_format", OPT_VIDEO | OPT_STRING | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_INPUT,
      hwaccel_output_formats, "select output format used with HW accelerated decoding", "format"),
    F("hwaccels", OPT_EXIT, show_hwaccels, "show available HW acceleration methods", NULL),
    R("autorotate", HAS_ARG | OPT_BOOL | OPT_SPEC | OPT_EXPERT | OPT_INPUT, autorotate,
      "automatically insert correct rotate filters", NULL),
    R("autoscale", HAS_ARG | OPT_BOOL | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT, autoscale,
      "automatically insert a scale filter at the end of the filter graph", NULL),
    // audio
    F("aframes", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_audio_frames,
      "set the number of audio frames to output", "number"),
    F("aq", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_audio_qscale, "set audio quality (codec-specific)",
      "quality"),
    R("ar", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, audio_sample_rate,
      "set audio sampling rate (in Hz)", "rate"),
    R("ac", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_INPUT | OPT_OUTPUT, audio_channels,
      "set number of audio channels", "channels"),
    R("an", OPT_AUDIO | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, audio_disable, "disable audio", NULL),
    F("acodec", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, opt_audio_codec,
      "force audio codec ('copy' to copy stream)", "codec"),
    F("atag", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_old2new, "force audio tag/fourcc",
      "fourcc/tag"),
    G("vol", OPT_AUDIO | HAS_ARG | OPT_INT, audio_volume, "change audio volume (256=normal)", "volume"),
    R("sample_fmt", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_SPEC | OPT_STRING | OPT_INPUT | OPT_OUTPUT, sample_fmts,
      "set sample format", "format"),
    F("channel_layout", OPT_AUDIO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, opt_channel_layout,
      "set channel layout", "layout"),
    F("af", OPT_AUDIO | HAS_ARG | OPT_PERFILE | OPT_OUTPUT, opt_audio_filters, "set audio filters", "filter_graph"),
    R("guess_layout_max", OPT_AUDIO | HAS_ARG | OPT_INT | OPT_SPEC | OPT_EXPERT | OPT_INPUT, guess_layout_max,
      "set the maximum number of channels to try to guess the channel layout", NULL),
    // subtitle
    R("sn", OPT_SUBTITLE | OPT_BOOL | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, subtitle_disable, "disable subtitle", NULL),
    F("scodec", OPT_SUBTITLE | HAS_ARG | OPT_PERFILE | OPT_INPUT | OPT_OUTPUT, opt_subtitle_codec,
      "force subtitle codec ('copy' to copy stream)", "codec"),
    F("stag", OPT_SUBTITLE | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_old2new,
      "force subtitle tag/fourcc", "fourcc/tag"),
    R("fix_sub_duration", OPT_BOOL | OPT_EXPERT | OPT_SUBTITLE | OPT_SPEC | OPT_INPUT, fix_sub_duration,
      "fix subtitles duration", NULL),
    R("canvas_size", OPT_SUBTITLE | HAS_ARG | OPT_STRING | OPT_SPEC | OPT_INPUT, canvas_sizes,
      "set canvas size (WxH or abbreviation)", "size"),
    // capture
    F("vc", HAS_ARG | OPT_EXPERT | OPT_VIDEO, opt_video_channel, "deprecated, use -channel", "channel"),
    F("tvstd", HAS_ARG | OPT_EXPERT | OPT_VIDEO, opt_video_standard, "deprecated, use -standard", "standard"),
    G("isync", OPT_BOOL | OPT_EXPERT, input_sync, "this option is deprecated and does nothing", ""),
    // muxer
    R("muxdelay", OPT_FLOAT | HAS_ARG | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, mux_max_delay,
      "set the maximum demux-decode delay", "seconds"),
    R("muxpreload", OPT_FLOAT | HAS_ARG | OPT_EXPERT | OPT_OFFSET | OPT_OUTPUT, mux_preload,
      "set the initial demux-decode delay", "seconds"),
    F("sdp_file", HAS_ARG | OPT_EXPERT | OPT_OUTPUT, opt_sdp_file, "specify a file in which to print sdp information",
      "file"),
    R("time_base", HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, time_bases,
      "set the desired time base hint for output stream (1:24, 1:48000 or 0.04166, 2.0833e-5)", "ratio"),
    R("enc_time_base", HAS_ARG | OPT_STRING | OPT_EXPERT | OPT_SPEC | OPT_OUTPUT, enc_time_bases,
      "set the desired time base for the encoder (1:24, 1:48000 or 0.04166, 2.0833e-5). two special values are "
      "defined - 0 = use frame rate (video) or sample rate (audio),-1 = match source time base", "ratio"),
    // bitstream filters, presets
    R("bsf", HAS_ARG | OPT_STRING | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT, bitstream_filters,
      "A comma-separated list of bitstream filters", "bitstream_filters"),
    F("absf", HAS_ARG | OPT_AUDIO | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_old2new, "deprecated", "audio bitstream_filters"),
    F("vbsf", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_old2new, "deprecated", "video bitstream_filters"),
    F("apre", HAS_ARG | OPT_AUDIO | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_preset, "set the audio options to the indicated preset",
      "preset"),
    F("vpre", OPT_VIDEO | HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_preset, "set the video options to the indicated preset",
      "preset"),
    F("spre", HAS_ARG | OPT_SUBTITLE | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_preset,
      "set the subtitle options to the indicated preset", "preset"),
    F("fpre", HAS_ARG | OPT_EXPERT | OPT_PERFILE | OPT_OUTPUT, opt_preset, "set options from indicated preset file",
      "filename"),
    // muxing queue
    R("max_muxing_queue_size", HAS_ARG | OPT_INT | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT, max_muxing_queue_size,
      "maximum number of packets that can be buffered while waiting for all streams to initialize", "packets"),
    R("muxing_queue_data_threshold", HAS_ARG | OPT_INT | OPT_SPEC | OPT_EXPERT | OPT_OUTPUT,
      muxing_queue_data_threshold,
      "set the threshold after which max_muxing_queue_size is taken into account", "bytes"),
    // data
    F("dcodec", HAS_ARG | OPT_DATA | OPT_PERFILE | OPT_EXPERT | OPT_INPUT | OPT_OUTPUT, opt_data_codec,
      "force data codec ('copy' to copy stream)", "codec"),
    R("dn", OPT_BOOL | OPT_VIDEO | OPT_OFFSET | OPT_INPUT | OPT_OUTPUT, data_disable, "disable data", NULL),
    // hardware
    F("init_hw_device", HAS_ARG | OPT_EXPERT, opt_init_hw_device, "initialise hardware device", "args"),
    F("filter_hw_device", HAS_ARG | OPT_EXPERT, opt_filter_hw_device, "set hardware device used when filtering",
      "device"),
    {NULL, 0, NULL, NULL, 0, NULL, NULL},
};

// Prints through av_log, so the log level can hide these lines, unlike the help text that
// show_help_default writes to standard output.
void show_usage(void)
{
    av_log(NULL, AV_LOG_INFO, "Hyper fast Audio and Video encoder\n");
    av_log(NULL, AV_LOG_INFO, "usage: %s [options] [[infile options] -i infile]... {[outfile options] outfile}...\n",
           "ffmpeg");
    av_log(NULL, AV_LOG_INFO, "\n");
}

// Prints the option overview at one of three depths. No topic gives the basic lists, "long" adds
// the advanced ones, and "full" also adds the options of the FFmpeg libraries. An unknown topic is
// reported and then treated as if none was given.
void show_help_default(const char* opt, const char*)
{
    int show_advanced = 0, show_avoptions = 0;
    if (opt && *opt) {
        if (!strcmp(opt, "long"))
            show_advanced = 1;
        else if (!strcmp(opt, "full"))
            show_advanced = show_avoptions = 1;
        else
            av_log(NULL, AV_LOG_ERROR, "Unknown help option '%s'.\n", opt);
    }
    show_usage();
    printf("Getting help:\n"
           "    -h      -- print basic options\n"
           "    -h long -- print more options\n"
           "    -h full -- print all options (including all format and codec specific options, very long)\n"
           "    -h type=name -- print all options for the named decoder/encoder/demuxer/muxer/filter/bsf/protocol\n"
           "    See man %s for detailed description of the options.\n"
           "\n",
           "ffmpeg");
    // The sections below come from the same table and differ just in their flag arguments, so an
    // option moves between sections when its flags change. A new flag bit in the table means
    // checking these masks too.
    show_help_options(tool_options, "Print help / information / capabilities:", OPT_EXIT, 0, 0);
    show_help_options(tool_options, "Global options (affect whole program instead of just one file):", 0,
                      0xE804, 0);
    // Each advanced list follows its basic counterpart and is chosen by adding OPT_EXPERT, which
    // keeps rarely used options out of the short help.
    if (show_advanced)
        show_help_options(tool_options, "Advanced global options:", OPT_EXPERT, 0xE800, 0);
    show_help_options(tool_options, "Per-file main options:", 0, 0xA34, 0xE000);
    if (show_advanced)
        show_help_options(tool_options, "Advanced per-file options:", OPT_EXPERT, 0x230, 0xE000);
    show_help_options(tool_options, "Video options:", OPT_VIDEO, 0x24, 0);
    if (show_advanced)
        show_help_options(tool_options, "Advanced Video options:", OPT_EXPERT | OPT_VIDEO, OPT_AUDIO, 0);
    show_help_options(tool_options, "Audio options:", OPT_AUDIO, 0x14, 0);
    if (show_advanced)
        show_help_options(tool_options, "Advanced Audio options:", OPT_EXPERT | OPT_AUDIO, OPT_VIDEO, 0);
    show_help_options(tool_options, "Subtitle options:", OPT_SUBTITLE, 0, 0);
    printf("\n");
    // These options come from the class descriptions inside the libraries, so the output depends
    // on how those were built and can be very long.
    if (show_avoptions) {
        int flags = AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
        show_help_children(avcodec_get_class(), flags);
        show_help_children(avformat_get_class(), flags);
        // Filters and bitstream filters mark their options with other flags than codecs and
        // formats do, so the mask used above would miss options here.
        show_help_children(avfilter_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_FILTERING_PARAM);
        show_help_children(av_bsf_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_BSF_PARAM);
    }
}
