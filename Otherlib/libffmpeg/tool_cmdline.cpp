// Turning the argument vector into option groups and applying them, with the
// services the option handlers share: numbers and times, the log level, the
// report file, options routed to the libraries, preset files.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace fftool
{

// The index of an entry is also its index in parse_context::groups. A null separator marks the
// group that a bare word closes, not an option, so separator_of must skip it. The last member is
// the flag an option has to carry before apply_option_group lets it into such a group.
const group_definition group_definitions[2] = {
    {"output url", nullptr, opt_out},
    {"input url", "i", opt_in},
};
// Zero flags switch off the direction test in apply_option_group, so a global option needs neither
// opt_in nor opt_out.
static const group_definition global_group = {"global", nullptr, 0};

// ---- splitting --------------------------------------------------------------

static void close_group(parse_context& pc, int def, const char* arg)
{
    // A file name ends the options typed before it, so the tool options and the library
    // dictionaries gathered so far move into one group. Both sources are then reset; without that,
    // options meant for this file would also reach the next one.
    tool_option_group g;
    g.def = &group_definitions[def];
    g.arg = arg;
    g.options = std::move(pc.current.options);
    g.codec_opts = std::move(generic.codec);
    g.format_opts = std::move(generic.format);
    g.resample_opts = std::move(generic.resample);
    g.sws_opts = std::move(generic.sws);
    g.swr_opts = std::move(generic.swr);
    pc.groups[def].push_back(std::move(g));
    pc.current = tool_option_group();
    generic.clear_all();
    generic.restart_scaler();
}

// Returns the index into group_definitions of the group that name closes, or -1. For "i" the
// result is 1. The null test comes first because strcmp must not be handed the output entry's
// missing separator.
static int separator_of(const char* name)
{
    for (int i = 0; i < 2; i++)
        if (group_definitions[i].separator && !strcmp(group_definitions[i].separator, name))
            return i;
    return -1;
}

// strcmp is non-zero on a difference, so an entry counts unless it is exactly flags=bicubic. A
// user who types that very pair goes unnoticed, which costs no more than the trailing-option
// warning in split_into_groups.
static bool scaler_options_given()
{
    bool given = false;
    generic.sws.each([&](const char* k, const char* v) {
        if (strcmp(k, "flags") || strcmp(v, "bicubic"))
            given = true;
    });
    return given;
}

// Sorts the words of argv without applying the tool's own options: file names close groups,
// per-file options wait in pc.current, the rest go to pc.global, and library options are stored in
// generic. With "-i a.mkv b.mkv", a.mkv becomes an input group and b.mkv an output group. Returns
// 0 or a negative error, in which case pc is only partly filled.
int split_into_groups(parse_context& pc, int argc, char** argv)
{
    pc = parse_context();
    pc.groups.resize(2);
    pc.global.def = &global_group;
    generic.restart_scaler();
    tlog(AV_LOG_DEBUG, "Splitting the commandline.\n");

    bool plain = false;
    for (int i = 1; i < argc; i++)
    {
        const char* arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        tlog(AV_LOG_DEBUG, "Reading option '%s' ...", arg);

        // The word after "--" is an output name even if it starts with a dash. The effect lasts
        // for one word, since closing that group clears the mark again.
        if (!plain && !strcmp(arg, "--"))
        {
            plain = true;
            continue;
        }
        // A lone "-" has nothing after the dash, so it is taken as a file name and not as an
        // option with an empty name.
        if (plain || arg[0] != '-' || !arg[1])
        {
            plain = false;
            close_group(pc, output_group, arg);
            tlog(AV_LOG_DEBUG, " matched as %s.\n", group_definitions[output_group].name);
            continue;
        }
        const char* name = arg + 1;

        int def = separator_of(name);
        if (def >= 0)
        {
            if (!next)
            {
                tlog(AV_LOG_ERROR, "Missing argument for option '%s'.\n", name);
                return AVERROR(EINVAL);
            }
            i++;
            close_group(pc, def, next);
            tlog(AV_LOG_DEBUG, " matched as %s with argument '%s'.\n", group_definitions[def].name, next);
            continue;
        }

        // A miss yields the nameless entry that ends the table, not a null pointer, so po->name is
        // what tells a hit.
        const option_entry* po = lookup_option(name);
        if (po->name)
        {
            const char* value = "1";
            // A listing option takes the next word if there is one but may also stand last; an
            // opt_arg option in that place is an error. An option with neither flag gets the value
            // 1 and consumes nothing.
            if (po->flags & opt_listing)
            {
                value = next;
                if (next)
                    i++;
            }
            else if (po->flags & opt_arg)
            {
                if (!next)
                {
                    tlog(AV_LOG_ERROR, "Missing argument for option '%s'.\n", name);
                    return AVERROR(EINVAL);
                }
                value = next;
                i++;
            }
            tool_option_group& g = (po->flags & (opt_file | opt_field | opt_stream)) ? pc.current : pc.global;
            // A listing option without a value is stored with an empty text, which
            // apply_option_group turns back into a null pointer for the handler.
            g.options.push_back({po, name, value ? value : ""});
            if (!value)
                g.options.back().value.clear();
            tlog(AV_LOG_DEBUG, " matched as option '%s' (%s) with argument '%s'.\n", po->name, po->help,
                 value ? value : "(null)");
            continue;
        }

        // A library option needs a value, so an unknown word at the very end of argv skips this
        // step. Only "not found" lets the search go on; another error ends the split.
        if (next)
        {
            int ret = route_generic_option(name, next);
            if (ret >= 0)
            {
                tlog(AV_LOG_DEBUG, " matched as AVOption '%s' with argument '%s'.\n", name, next);
                i++;
                continue;
            }
            if (ret != AVERROR_OPTION_NOT_FOUND)
            {
                tlog(AV_LOG_ERROR, "Error parsing option '%s' with argument '%s'.\n", name, next);
                return ret;
            }
        }

        // "-nofoo" is stored as foo with the value 0 if foo is a boolean. As this is tried after
        // the direct lookup, an option whose own name begins with "no" wins over the negated form.
        if (!strncmp(name, "no", 2))
        {
            const option_entry* neg = lookup_option(name + 2);
            if (neg->name && (neg->flags & opt_bool))
            {
                tool_option_group& g = (neg->flags & (opt_file | opt_field | opt_stream)) ? pc.current : pc.global;
                g.options.push_back({neg, name + 2, "0"});
                tlog(AV_LOG_DEBUG, " matched as option '%s' (%s) with argument 0.\n", neg->name, neg->help);
                continue;
            }
        }

        tlog(AV_LOG_ERROR, "Unrecognized option '%s'.\n", name);
        return AVERROR_OPTION_NOT_FOUND;
    }

    // What is still gathered here was typed after the last file name, so no group has taken it.
    if (!pc.current.options.empty() || !generic.codec.empty() || !generic.format.empty() || !generic.resample.empty() ||
        !generic.swr.empty() || scaler_options_given())
        tlog(AV_LOG_WARNING, "Trailing option(s) found in the command: may be ignored.\n");
    tlog(AV_LOG_DEBUG, "Finished splitting the commandline.\n");
    return 0;
}

// Applies the options in the order they were typed and stops at the first failure; those before it
// stay applied.
int apply_option_group(per_file_options* o, tool_option_group& g)
{
    tlog(AV_LOG_DEBUG, "Parsing a group of options: %s %s.\n", g.def->name, g.arg.c_str());
    for (auto& opt : g.options)
    {
        // One shared flag bit is enough, so an option marked both opt_in and opt_out passes for
        // either kind of file.
        if (g.def->flags && !(opt.entry->flags & g.def->flags))
        {
            tlog(AV_LOG_ERROR,
                 "Option %s (%s) cannot be applied to %s %s -- you are trying to apply an input option to an "
                 "output file or vice versa. Move this option before the file it belongs to.\n",
                 opt.typed.c_str(), opt.entry->help, g.def->name, g.arg.c_str());
            return AVERROR(EINVAL);
        }
        tlog(AV_LOG_DEBUG, "Applying option %s (%s) with argument %s.\n", opt.typed.c_str(), opt.entry->help,
             opt.value.c_str());
        bool listing_without_value = (opt.entry->flags & opt_listing) && opt.value.empty();
        int ret =
            store_option_value(opt.entry, opt.typed.c_str(), listing_without_value ? nullptr : opt.value.c_str(), o);
        if (ret < 0)
            return ret;
    }
    tlog(AV_LOG_DEBUG, "Successfully parsed a group of options.\n");
    return 0;
}

// Applies one option at once, without groups, and returns how many following words it used: 1 if
// it takes an argument, else 0, or a negative error. A boolean ignores the caller's arg and gets
// 1, or 0 in its "no" form. Unlike split_into_groups, it does not offer unknown names to the
// libraries.
int parse_one_option(per_file_options* o, const char* opt, const char* arg)
{
    const option_entry* po = lookup_option(opt);
    if (!po->name && !strncmp(opt, "no", 2))
    {
        const option_entry* neg = lookup_option(opt + 2);
        if (neg->name && (neg->flags & opt_bool))
        {
            po = neg;
            arg = "0";
        }
    }
    else if (po->name && (po->flags & opt_bool))
    {
        arg = "1";
    }
    if (!po->name)
    {
        tlog(AV_LOG_ERROR, "Unrecognized option '%s'\n", opt);
        return AVERROR(EINVAL);
    }
    if ((po->flags & opt_arg) && !arg)
    {
        tlog(AV_LOG_ERROR, "Missing argument for option '%s'\n", opt);
        return AVERROR(EINVAL);
    }
    int ret = store_option_value(po, opt, arg, o);
    if (ret < 0)
        return ret;
    return (po->flags & opt_arg) ? 1 : 0;
}

// The first entry that equals the text, or equals it up to a colon, wins. An entry "c" is found
// for "c:v" but not for "cv", where a letter follows instead of a colon. On a miss the loop stops
// at the table's end entry, whose name is null.
const option_entry* lookup_option(const char* text)
{
    const option_entry* po = tool_options;
    for (; po->name; po++)
    {
        size_t n = strlen(po->name);
        if (!strncmp(text, po->name, n) && (text[n] == 0 || text[n] == ':'))
            break;
    }
    return po;
}

// Returns the position in argv, or 0 for "not found", which is unambiguous because the search
// starts at 1. The "no" form of an option is found under its plain name, and a name that is not in
// the table is compared literally.
int find_option_in_argv(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; i++)
    {
        const char* cur = argv[i];
        if (!cur || cur[0] != '-')
            continue;
        cur++;
        const option_entry* po = lookup_option(cur);
        if (!po->name && !strncmp(cur, "no", 2))
            po = lookup_option(cur + 2);
        if ((po->name && !strcmp(po->name, name)) || (!po->name && !strcmp(cur, name)))
            return i;
        // The value of an option is stepped over, so that a value which looks like an option is
        // not matched. An unknown option is assumed to have a value as well.
        if (!po->name || (po->flags & opt_arg))
            i++;
    }
    return 0;
}

// Characters a report writes without quotes.
static bool plain_report_char(unsigned char c)
{
    // Digits, letters and characters such as slash, dot, minus and colon pass, so /tmp/a-1.mkv
    // stays as it is, while a space or an equals sign forces quotes.
    return (c >= 0x2B && c <= 0x3A) || (c >= 0x40 && c <= 0x5A) || c == 0x5F || (c >= 0x61 && c <= 0x7A);
}

static FILE* report_file;
// The most detailed level written to the report, kept apart from the console's level.
static int report_level = AV_LOG_DEBUG;
// State that av_log_format_line carries from call to call: whether the next text starts a new line
// and so needs a prefix. It has to outlive a single message.
static int report_prefix = 1;

// An argument as a shell would read it back.
static std::string quoted_for_report(const std::string& a)
{
    // An empty argument gets quotes, because without them it would vanish from the command line.
    bool plain = !a.empty();
    for (unsigned char c : a)
        plain = plain && plain_report_char(c);
    if (plain)
        return a;
    std::string q(1, '"');
    for (unsigned char c : a)
    {
        // strchr also matches the terminating zero of its list, hence the extra test of c. Bytes
        // outside the range from space to tilde are written as hex, a newline as \x0a.
        if (strchr("\\\"$`", c) && c)
            q.append(1, '\\').append(1, (char)c);
        else if (c > '~' || c < ' ')
            q += strf("\\x%02x", c);
        else
            q.push_back((char)c);
    }
    q.push_back('"');
    return q;
}

// Looks straight into argv for the options that govern logging, so it does not depend on
// split_into_groups having run. The loop first checks the option table itself: a per-file option
// must name at least one direction, or apply_option_group would refuse it for both kinds of file.
void parse_log_level_early(int argc, char** argv)
{
    for (const option_entry* po = tool_options; po->name; po++)
        if (po->flags & opt_file)
            TOOL_ASSERT(po->flags & (opt_in | opt_out));

    int idx = find_option_in_argv(argc, argv, "loglevel");
    if (!idx)
        idx = find_option_in_argv(argc, argv, "v");
    if (idx && idx + 1 < argc && argv[idx + 1])
        opt_loglevel(nullptr, "loglevel", argv[idx + 1]);

    idx = find_option_in_argv(argc, argv, "report");
    const char* env = getenv("FFREPORT");
    // The environment variable alone is enough to get a report. With just the option, env is null
    // and open_report_file uses its defaults.
    if (idx || env)
    {
        open_report_file(env);
        if (report_file)
        {
            std::string line = "Command line:\n";
            for (int i = 0; i < argc; i++)
                line += (i ? " " : "") + quoted_for_report(argv[i]);
            fprintf(report_file, "%s\n", line.c_str());
            fflush(report_file);
        }
    }
    if (find_option_in_argv(argc, argv, "hide_banner"))
        settings.hide_banner = 1;
}

// ---- options routed to the libraries ----------------------------------------

static const AVOption* find_class_option(const AVClass* cls, const char* name, bool children)
{
    // AV_OPT_SEARCH_FAKE_OBJ accepts the address of a class pointer in place of a real object, so
    // names can be looked up before a context exists. An option without flags counts as not found.
    const AVClass* c = cls;
    const AVOption* o =
        av_opt_find(&c, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ | (children ? AV_OPT_SEARCH_CHILDREN : 0));
    return (o && o->flags) ? o : nullptr;
}

// For a flags option, a value with a sign modifies what was given before, so "+a" followed by "+b"
// is kept as "+a+b". A value without a sign replaces the earlier one.
static int append_flag(const AVOption* o, const char* value)
{
    return (o->type == AV_OPT_TYPE_FLAGS && (value[0] == '+' || value[0] == '-')) ? AV_DICT_APPEND : 0;
}

// Looks for a library that knows the name and stores the text there; the value itself is not
// checked. Codec and format layers may both take an option. The scaler is asked only if neither
// did, and the resampler only after the scaler declined.
int route_generic_option(const char* name, const char* value)
{
    if (!strcmp(name, "debug") || !strcmp(name, "fdebug"))
        av_log_set_level(AV_LOG_DEBUG);

    char base[128];
    // The codec lookup uses the name without its stream specifier: "b:v" is searched as "b". The
    // dictionary entry keeps the full name, so the specifier is not lost.
    size_t n = strcspn(name, ":");
    if (n >= sizeof(base))
        n = sizeof(base) - 1;
    memcpy(base, name, n);
    base[n] = 0;

    bool taken = false;
    const AVOption* o = find_class_option(avcodec_get_class(), base, true);
    // A leading v, a or s may stand for the media type, so "ab" is tried again as "b" when no
    // codec option has the full name.
    if (!o && (base[0] == 'v' || base[0] == 'a' || base[0] == 's'))
        o = find_class_option(avcodec_get_class(), base + 1, false);
    if (o)
    {
        generic.codec.set(name, value, append_flag(o, value));
        taken = true;
    }
    const AVOption* f = find_class_option(avformat_get_class(), name, true);
    if (f)
    {
        generic.format.set(name, value, append_flag(f, value));
        if (taken)
            tlog(AV_LOG_VERBOSE, "Routing option %s to both codec and muxer layer\n", name);
        taken = true;
    }
    if (taken)
        return 0;

    // scaler and resampler options go to the graphs of the streams they follow
    const AVOption* s = find_class_option(sws_get_class(), name, true);
    if (s)
    {
        generic.sws.set(name, value, append_flag(s, value));
        return 0;
    }
    const AVOption* r = find_class_option(swr_get_class(), name, true);
    if (r)
    {
        generic.swr.set(name, value, append_flag(r, value));
        return 0;
    }
    return AVERROR_OPTION_NOT_FOUND;
}

// ---- numbers and times ------------------------------------------------------

double parse_number_or_exit(const char* context, const char* text, uint32_t kind, double min, double max)
{
    // av_strtod understands unit suffixes, so "128k" gives 128000, and what it cannot read is left
    // at tail. Converting to an integer and back exposes fractions: 2.5 as opt_int becomes 2,
    // differs, and is refused. The failing branches fall through to end_run, which does not
    // return.
    char* tail = nullptr;
    double d = av_strtod(text, &tail);
    if (*tail)
        tlog(AV_LOG_FATAL, "Expected number for %s but found: %s\n", context, text);
    else if (d < min || d > max)
        tlog(AV_LOG_FATAL, "The value for %s was %s which is not within %f - %f\n", context, text, min, max);
    else if (kind == opt_int64 && (double)(int64_t)d != d)
        tlog(AV_LOG_FATAL, "Expected int64 for %s but found %s\n", context, text);
    else if (kind == opt_int && (double)(int)d != d)
        tlog(AV_LOG_FATAL, "Expected int for %s but found %s\n", context, text);
    else
        return d;
    end_run(1);
}

int64_t parse_time_or_exit(const char* context, const char* text, bool is_duration)
{
    // The result is in microseconds: the duration "1.5" gives 1500000.
    int64_t us = 0;
    if (av_parse_time(&us, text, is_duration) < 0)
    {
        tlog(AV_LOG_FATAL, "Invalid %s specification for %s: %s\n", is_duration ? "duration" : "date", context, text);
        end_run(1);
    }
    return us;
}

// ---- log level --------------------------------------------------------------

struct named_level
{
    int level;
    const char* name;
};
static const named_level level_names[] = {
    {AV_LOG_QUIET, "quiet"},     {AV_LOG_PANIC, "panic"},     {AV_LOG_FATAL, "fatal"},
    {AV_LOG_ERROR, "error"},     {AV_LOG_WARNING, "warning"}, {AV_LOG_INFO, "info"},
    {AV_LOG_VERBOSE, "verbose"}, {AV_LOG_DEBUG, "debug"},     {AV_LOG_TRACE, "trace"},
};

// Reads one "[+-]repeat" or "[+-]level" word at p; returns its length or 0.
static size_t flag_word(const char* p, char* sign, int* bit)
{
    // The returned length includes the sign, so "+level" gives 6. The bit is written only on a
    // match, so a caller may read it only after a non-zero length.
    const char* q = p;
    *sign = 0;
    if (*q == '+' || *q == '-')
        *sign = *q++;
    if (!strncmp(q, "repeat", 6))
    {
        *bit = AV_LOG_SKIP_REPEATED;
        return (size_t)(q - p) + 6;
    }
    if (!strncmp(q, "level", 5))
    {
        *bit = AV_LOG_PRINT_LEVEL;
        return (size_t)(q - p) + 5;
    }
    return 0;
}

// Reads flag words first and then a level name or number. "repeat+level+verbose" clears the flags,
// turns on the level prefix and leaves "+verbose", whose plus is dropped before the name is looked
// up. Flags and level are set at the end, after a bad level has had its chance to end the run.
int opt_loglevel(per_file_options*, const char*, const char* arg)
{
    int flags = av_log_get_flags();
    const char* p = arg;
    bool first = true;
    for (;;)
    {
        char sign;
        int bit;
        size_t len = flag_word(p, &sign, &bit);
        if (!len)
            break;
        // An unsigned first word starts from no flags at all, while a signed one changes the flags
        // in force.
        if (first && !sign)
            flags = 0;
        first = false;
        // "repeat" asks that repeated lines be shown, so its plus form clears skipping
        bool on = bit == AV_LOG_SKIP_REPEATED ? sign == '-' : sign != '-';
        flags = on ? (flags | bit) : (flags & ~bit);
        p += len;
    }
    if (*p == '+')
        p++;

    int level = av_log_get_level();
    // With nothing left after the flag words, the present level stays.
    if (*p)
    {
        bool known = false;
        for (auto& l : level_names)
            if (!strcmp(p, l.name))
            {
                level = l.level;
                known = true;
            }
        if (!known)
        {
            char* tail = nullptr;
            long v = strtol(p, &tail, 10);
            if (*tail)
            {
                tlog(AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", arg);
                for (auto& l : level_names)
                    tlog(AV_LOG_FATAL, "\"%s\"\n", l.name);
                end_run(1);
            }
            level = (int)v;
        }
    }
    av_log_set_flags(flags);
    av_log_set_level(level);
    return 0;
}

// ---- report file ------------------------------------------------------------

static void report_log_callback(void* avcl, int level, const char* fmt, va_list vl)
{
    // Formatting uses up a va_list, and this message may be formatted twice, by the host's logger
    // and for the report, so the second pass needs its own copy.
    va_list copy;
    va_copy(copy, vl);
    host_log_callback()(avcl, level, fmt, vl);
    if (report_file && level <= report_level)
    {
        char line[1024];
        av_log_format_line(avcl, level, fmt, copy, line, sizeof(line), &report_prefix);
        fputs(line, report_file);
        fflush(report_file);
    }
    va_end(copy);
}

static std::string expand_report_name(const std::string& tmpl, const struct tm* tm)
{
    // A percent sign and the character after it are consumed together. Unknown letters produce
    // nothing, and a lone percent sign at the end is dropped, so "50%%-%x.log" becomes "50%-.log".
    std::string out;
    for (size_t i = 0; i < tmpl.size(); i++)
    {
        if (tmpl[i] != '%')
        {
            out += tmpl[i];
            continue;
        }
        if (++i >= tmpl.size())
            break;
        if (tmpl[i] == 'p')
            out += "ffmpeg";
        else if (tmpl[i] == 't')
        {
            char stamp[32];
            strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", tm);
            out += stamp;
        }
        else if (tmpl[i] == '%')
            out += '%';
    }
    return out;
}

int open_report_file(const char* env)
{
    // Only one report is open at a time, so the option's handler does nothing if
    // parse_log_level_early has opened the file already.
    if (report_file)
        return 0;
    std::string tmpl = "%p-%t.log";
    bool level_given = false;
    if (env)
    {
        const char* p = env;
        bool first = true;
        while (*p)
        {
            char* key = nullptr;
            char* val = nullptr;
            if (av_opt_get_key_value(&p, "=", ":", 0, &key, &val) < 0)
            {
                // A failure on the first pair is passed over in silence: a plain FFREPORT=1 just
                // asks for a report with the default name and level.
                if (!first)
                    tlog(AV_LOG_ERROR, "Failed to parse FFREPORT environment variable: %s\n",
                         error_text(AVERROR(EINVAL)).c_str());
                break;
            }
            // The library allocates both strings; these owners release them at the end of each
            // turn, which is why tmpl takes a copy of the text.
            av_memory<char> k(key), v(val);
            if (*p)
                p++;
            first = false;
            if (!strcmp(key, "file"))
            {
                tmpl = val;
            }
            else if (!strcmp(key, "level"))
            {
                char* tail = nullptr;
                report_level = (int)strtol(val, &tail, 10);
                if (*tail)
                {
                    tlog(AV_LOG_FATAL, "Invalid report file level\n");
                    end_run(1);
                }
                level_given = true;
            }
            else
            {
                tlog(AV_LOG_ERROR, "Unknown key '%s' in FFREPORT\n", key);
            }
        }
    }
    time_t now = time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    std::string name = expand_report_name(tmpl, &tm_now);
    // Without a level of its own the report is at least as detailed as the console.
    if (!level_given)
        report_level = std::max(report_level, av_log_get_level());

    report_file = fopen(name.c_str(), "w");
    if (!report_file)
    {
        // The error is saved before logging, which may overwrite errno.
        int err = AVERROR(errno);
        tlog(AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", name.c_str(), strerror(errno));
        return err;
    }
    report_prefix = 1;
    // The callback goes in once the file is open, so the start message below passes through it.
    install_log_callback(report_log_callback);
    tlog(AV_LOG_INFO,
         "%s started on %04d-%02d-%02d at %02d:%02d:%02d\n"
         "Report written to \"%s\"\n"
         "Log level: %d\n",
         "ffmpeg", tm_now.tm_year + 1900, tm_now.tm_mon + 1, tm_now.tm_mday, tm_now.tm_hour, tm_now.tm_min,
         tm_now.tm_sec, name.c_str(), report_level);
    return 0;
}

// The report belongs to the run that asked for it; the clean-up puts the
// host's logger back, so the file is closed with it.
void close_report_file()
{
    if (report_file)
    {
        fclose(report_file);
        report_file = nullptr;
    }
    // Restored so that a level from one run's FFREPORT does not carry over to the next run.
    report_level = AV_LOG_DEBUG;
}

void help_log_printer(void*, int, const char* fmt, va_list vl)
{
    // every line, whatever its level
    char line[4096];
    vsnprintf(line, sizeof(line), fmt, vl);
    fputs(line, stdout);
}

int opt_report(per_file_options*, const char*, const char*)
{
    return open_report_file(nullptr);
}

int opt_max_alloc(per_file_options*, const char*, const char* arg)
{
    char* tail = nullptr;
    unsigned long long v = strtoull(arg, &tail, 10);
    // tail equal to arg means that no digit was read, as with an empty text, for which strtoull
    // would return 0.
    if (*tail || tail == arg)
    {
        tlog(AV_LOG_FATAL, "Invalid max_alloc \"%s\".\n", arg);
        end_run(1);
    }
    change_max_alloc((size_t)v);
    return 0;
}

int opt_cpuflags(per_file_options*, const char*, const char* arg)
{
    unsigned flags = (unsigned)av_get_cpu_flags();
    int ret = av_parse_cpu_caps(&flags, arg);
    if (ret < 0)
        return ret;
    change_cpu_flags((int)flags);
    return 0;
}

// A CPU time limit cannot be given to one run: it would hold for the whole
// program that runs the tool.
int opt_timelimit(per_file_options*, const char* opt, const char*)
{
    tlog(AV_LOG_WARNING,
         "-%s is not supported by the in-process tool: a CPU time limit would end the whole program; "
         "the option is ignored\n",
         opt);
    return 0;
}

// ---- small shared services ----------------------------------------------------

bool ask_yes_no()
{
    // The first character decides. The rest of the line is read away so that it does not answer
    // the next question; end of input counts as no.
    int c = getchar();
    bool yes = c == 'y' || c == 'Y';
    while (c != '\n' && c != EOF)
        c = getchar();
    return yes;
}

void log_file_error(const char* name, int err)
{
    tlog(AV_LOG_ERROR, "%s: %s\n", name, error_text(err).c_str());
}

// Searches FFMPEG_DATADIR, then .ffmpeg under HOME, then the shared directory. In each, the plain
// preset name comes before the one prefixed with the codec name. path is left at the last name
// tried, even when null is returned; the caller closes the file.
FILE* open_preset_file(std::string& path, const char* preset, bool is_path, const char* codec_name)
{
    if (is_path)
    {
        path = preset;
        return fopen(preset, "r");
    }
    std::string bases[3];
    if (const char* d = getenv("FFMPEG_DATADIR"))
        bases[0] = d;
    if (const char* h = getenv("HOME"))
        bases[1] = std::string(h) + "/.ffmpeg";
    bases[2] = "/usr/local/share/ffmpeg";
    for (auto& base : bases)
    {
        if (base.empty())
            continue;
        path = strf("%s%s/%s.ffpreset", base.c_str(), "", preset);
        if (FILE* f = fopen(path.c_str(), "r"))
            return f;
        if (codec_name)
        {
            path = strf("%s%s/%s-%s.ffpreset", base.c_str(), "", codec_name, preset);
            if (FILE* f = fopen(path.c_str(), "r"))
                return f;
        }
    }
    return nullptr;
}

// The matrix angle is negated, so 90 becomes -90 and, after one full turn is added, 270. The
// offset of 0.9 makes 359.5 come out as -0.5, so results run from -0.9 to just below 359.1. No
// matrix, or one without a valid angle, gives 0.
double display_rotation_degrees(const AVStream* st)
{
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double theta = 0;
    if (matrix)
    {
        double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        theta = std::isnan(angle) ? 0 : -angle;
    }
    // into [0, 360), angles just under a full turn counting as 0
    double turns = floor((theta + 0.9) / 360);
    theta = theta - turns * 360;
    // Distance to the nearest quarter turn: 91.5 is off by 1.5 and passes, 93 is off by 3 and is
    // warned about.
    double off_axis = fabs(theta - 90 * round(theta / 90));
    if (off_axis > 2)
        tlog(AV_LOG_WARNING,
             "Odd rotation angle.\n"
             "If you want to help, upload a sample of this file to https://streams.videolan.org/upload/ and "
             "contact the ffmpeg-devel mailing list. (ffmpeg-devel@ffmpeg.org)\n");
    return theta;
}

}  // namespace fftool
