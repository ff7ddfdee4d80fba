// Choosing per-stream values by stream specifier, and the codec options that
// apply to one stream.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

namespace fftool
{

// Settles which typed options and codec options apply to one stream. Option values are stored with
// the specifier typed after the colon; last_match tests them against a stream, and last_text,
// last_int and last_real pick a field of the winner or a fallback. Codec options take another
// path: select_codec_options filters a dict down to what one stream's codec can use, and
// check_unused_codec_options later compares what was typed with what the streams took. A malformed
// specifier is logged here, and both last_match and select_codec_options then end the run.
int match_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec)
{
    int answer = avformat_match_stream_specifier(s, st, spec);
    if (answer >= 0)
        return answer;
    tlog(AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return answer;
}

// Gives the value back as text for the warning in last_match. The kind must already be masked with
// opt_value_kinds, since a leftover bit such as opt_video would miss the cases and print a text
// option as an integer. Boolean and int options share the default branch.
static std::string value_text(const stream_option_value& v, uint32_t kind)
{
    switch (kind)
    {
    case opt_text:
        return v.text;
    case opt_float:
    case opt_double:
        return strf("%lf", v.real);
    case opt_int64:
    case opt_time:
        return strf("%lld", (long long)v.integer);
    default:
        return strf("%i", (int)v.integer);
    }
}

// The list is a pointer to a member of per_file_options, so one function serves all the per-stream
// options. With "-c copy -c:v libx264" a video stream matches both entries, gets libx264 and a
// warning, while an audio stream matches the first alone and gets copy. The result points into o,
// so it must not outlive o or a change to that list; null means nothing matched.
const stream_option_value* last_match(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st)
{
    const stream_values& values = o.*list;
    const stream_option_value* found = nullptr;
    int matches = 0;
    for (auto& v : values)
    {
        int r = match_stream_specifier(s, st, v.specifier.c_str());
        if (r < 0)
            end_run(1);
        if (r > 0)
        {
            found = &v;
            matches++;
        }
    }
    if (matches > 1)
    {
        const option_entry* po = entry_of_list(list);
        if (po)
        {
            std::string value = value_text(*found, po->flags & opt_value_kinds);
            tlog(AV_LOG_WARNING,
                 "Multiple %s options specified for stream %d, only the last option '-%s%s%s %s' will be used.\n",
                 names_of_field(po).c_str(), st->index, po->name, found->specifier.empty() ? "" : ":",
                 found->specifier.c_str(), value.c_str());
        }
    }
    return found;
}

// The returned pointer is either the fallback itself or text owned by o, so the caller must not
// free it and must keep o alive while using it.
const char* last_text(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st,
                      const char* fallback)
{
    const stream_option_value* v = last_match(o, list, s, st);
    return v ? v->text.c_str() : fallback;
}

int64_t last_int(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st, int64_t fallback)
{
    const stream_option_value* v = last_match(o, list, s, st);
    return v ? v->integer : fallback;
}

double last_real(const per_file_options& o, stream_list list, AVFormatContext* s, AVStream* st, double fallback)
{
    const stream_option_value* v = last_match(o, list, s, st);
    return v ? v->real : fallback;
}

// FAKE_OBJ lets the address of a class pointer stand in for an object, so options can be looked up
// before a codec context exists. An option must carry all the given flags to be found.
static const AVOption* find_codec_option(const AVClass* cls, const char* name, int flags)
{
    return av_opt_find(&cls, name, nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
}

// Builds the dict for one stream with the specifiers stripped: "b:v" becomes "b" on a video stream
// and is dropped on an audio stream. Entries that do not fit are left out without a message;
// check_unused_codec_options reports on them later.
dict select_codec_options(const dict& opts, AVCodecID id, AVFormatContext* s, AVStream* st, const AVCodec* codec)
{
    dict selected;
    static const struct
    {
        AVMediaType type;
        int flag;
        char letter;
    } media[] = {{AVMEDIA_TYPE_VIDEO, AV_OPT_FLAG_VIDEO_PARAM, 'v'},
                 {AVMEDIA_TYPE_AUDIO, AV_OPT_FLAG_AUDIO_PARAM, 'a'},
                 {AVMEDIA_TYPE_SUBTITLE, AV_OPT_FLAG_SUBTITLE_PARAM, 's'}};
    // An output context has an oformat and an input context has none, which decides between
    // encoding and decoding options.
    bool output = s->oformat != nullptr;
    int flags = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    for (auto& m : media)
        if (m.type == st->codecpar->codec_type)
        {
            flags |= m.flag;
            prefix = m.letter;
        }
    if (!codec)
        codec = output ? avcodec_find_encoder(id) : avcodec_find_decoder(id);
    const AVClass* generic_class = avcodec_get_class();
    opts.each([&](const char* full_key, const char* value) {
        std::string key = full_key;
        size_t colon = key.find(':');
        if (colon != std::string::npos)
        {
            int r = match_stream_specifier(s, st, full_key + colon + 1);
            if (r < 0)
                end_run(1);
            if (r == 0)
                return;
            key.erase(colon);
        }
        const char* k = key.c_str();
        // The plain name is tried first, in the generic codec options and then in the codec's
        // private ones. With no codec known there is nothing to check against, so the option is
        // kept. Last comes the old prefixed spelling: "vb" on a video stream is stored as "b".
        if (find_codec_option(generic_class, k, flags) || !codec ||
            (codec->priv_class && find_codec_option(codec->priv_class, k, flags)))
            selected.set(k, value);
        else if (prefix && k[0] == prefix && find_codec_option(generic_class, k + 1, flags))
            selected.set(k + 1, value);
    });
    return selected;
}

// The result has one dict per stream in the order of s->streams, so it can be indexed by stream
// number. No codec is passed, so each is looked up from the stream's codec id.
std::vector<dict> stream_info_options(AVFormatContext* s, const dict& opts)
{
    std::vector<dict> per_stream;
    for (AVStream* const* st = s->streams; st != s->streams + s->nb_streams; ++st)
        per_stream.push_back(select_codec_options(opts, (*st)->codecpar->codec_id, s, *st, nullptr));
    return per_stream;
}

void check_unused_codec_options(const dict& file_codec_opts, const std::vector<const dict*>& used, bool output,
                                int file_index, const char* file_name)
{
    dict unused;
    file_codec_opts.each([&](const char* key, const char* value) {
        std::string k = key;
        // The dicts in used hold keys without specifiers, so these are cut the same way before
        // comparing. The min turns npos into the length, because erase(npos) would throw for a key
        // without a colon.
        k.erase(std::min(k.find(':'), k.size()));
        unused.set(k.c_str(), value);
    });
    for (const dict* d : used)
        d->each([&](const char* key, const char*) { unused.erase(key); });

    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    const char* direction = output ? "output" : "input";
    unused.each([&](const char* key, const char*) {
        const AVOption* option = av_opt_find(&cc, key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        const AVOption* foption = av_opt_find(&fc, key, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
        // Names unknown to the codec classes, and names that are format options as well, get no
        // message here.
        if (!option || foption)
            return;
        if (!(option->flags & (output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM)))
        {
            tlog(AV_LOG_FATAL, "Codec AVOption %s (%s) specified for %s file #%d (%s) is not a%s option.\n", key,
                 option->help ? option->help : "", direction, file_index, file_name,
                 output ? "n encoding" : " decoding");
            end_run(1);
        }
        if (output && !strcmp(key, "gop_timecode"))
            return;
        tlog(AV_LOG_WARNING,
             "Codec AVOption %s (%s) specified for %s file #%d (%s) has not been used for any stream. The most likely "
             "reason is either wrong type (e.g. a video option with no video streams) or that it is a private "
             "option of some %s which was not actually used for any stream.\n",
             key, option->help ? option->help : "", direction, file_index, file_name, output ? "encoder" : "decoder");
    });
}

// A codec's own name, such as libx264, is tried before the name of a format, such as h264, which
// selects the default codec for that format. The checks below read c after end_run, so end_run
// must not return.
const AVCodec* find_codec_or_die(const char* name, AVMediaType type, bool encoder)
{
    const char* what = encoder ? "encoder" : "decoder";
    const AVCodec* c = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (!c)
    {
        if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name))
        {
            c = encoder ? avcodec_find_encoder(d->id) : avcodec_find_decoder(d->id);
            if (c)
                tlog(AV_LOG_VERBOSE, "Matched %s '%s' for codec '%s'.\n", what, c->name, d->name);
        }
    }
    if (!c)
    {
        tlog(AV_LOG_FATAL, "Unknown %s '%s'\n", what, name);
        end_run(1);
    }
    if (c->type != type)
    {
        tlog(AV_LOG_FATAL, "Invalid %s type '%s'\n", what, name);
        end_run(1);
    }
    return c;
}

// A text that is a number as a whole is taken as the tag value, in decimal, octal or hex.
// Otherwise up to four characters are packed with the first in the lowest byte: "avc1" gives
// 0x31637661. Shorter texts are padded with zeros and an empty one gives 0.
uint32_t parse_codec_tag(const char* text)
{
    char* tail = nullptr;
    unsigned long v = strtoul(text, &tail, 0);
    if (!*tail && tail != text)
        return (uint32_t)v;
    uint8_t c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && text[i]; i++)
        c[i] = (uint8_t)text[i];
    return MKTAG(c[0], c[1], c[2], c[3]);
}

}  // namespace fftool
