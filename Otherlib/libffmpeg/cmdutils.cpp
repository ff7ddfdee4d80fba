// Command-line splitting, option storing, generic option routing, logging
// options, the report file and the listing options of the in-process tool.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/bprint.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
}
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Turns an argv array into grouped options, applies them to variables or context structs, and
// carries out the logging, report and listing options. split_into_groups files each option under
// the global group or the file it precedes, and apply_option_group later writes the values through
// store_option_value. Options missing from the tool's own table go to route_generic_option, which
// collects them in these dictionaries until finish_group hands them to a file. Dictionaries,
// report file and libav log settings are process-wide, so free_parse_context and close_report_file
// are needed to put the dictionaries and report state back. Library option help reaches stdout
// through a replaced log callback.
AVDictionary *sws_dict, *swr_opts, *format_opts, *codec_opts, *resample_opts;
int hide_banner = 0;

// Non-NULL means a report is open. open_report_file does nothing while it is set, and
// report_log_callback skips the file part while it is NULL.
static FILE* report_file;
// Highest libav level that is still written to the report. Larger numbers mean more detail, so a
// message passes when its level is at or below this value.
static int report_file_level = AV_LOG_DEBUG;
// Carried from one av_log_format_line call to the next: it remembers whether the previous text
// ended a line, so that a message logged in pieces gets its prefix once.
static int report_print_prefix = 1;

void tool_assert_failed(const char* cond, const char* file, int line)
{
    av_log(NULL, AV_LOG_PANIC, "Assertion %s failed at %s:%d\n", cond, file, line);
    tool_exit(1);
}

// av_dict_free also sets each pointer to NULL, so calling this twice, or with dictionaries that
// were never filled, does no harm. Dictionaries already moved into a group by finish_group are not
// reached from here.
void free_generic_options(void)
{
    av_dict_free(&swr_opts);
    av_dict_free(&sws_dict);
    av_dict_free(&format_opts);
    av_dict_free(&codec_opts);
    av_dict_free(&resample_opts);
}

// Installed as a log callback, this drops each message whatever its level.
void log_callback_silent(void*, int, const char*, va_list) {}

// Ignores the level, so help text appears on stdout even when the log level would suppress it.
void help_log_printer(void*, int, const char* fmt, va_list vl)
{
    vfprintf(stdout, fmt, vl);
}

// Sends each message to the normal log output and, when its level qualifies, to the report file.
// The two outputs filter separately, so the report can hold debug lines that the console does not
// show.
void report_log_callback(void* ptr, int level, const char* fmt, va_list vl)
{
    va_list vl2;
    char line[1024];
    // The default callback consumes vl, and a va_list cannot be read twice, so the report line is
    // formatted from a copy.
    va_copy(vl2, vl);
    av_log_default_callback(ptr, level, fmt, vl);
    // Runs even when the line will not be written, which keeps the prefix state in step with the
    // message stream. Text beyond 1023 characters is cut by the buffer.
    av_log_format_line(ptr, level, fmt, vl2, line, sizeof(line), &report_print_prefix);
    va_end(vl2);
    if (report_file && report_file_level >= level) {
        fputs(line, report_file);
        // Flushing after each line keeps the report complete up to the last message if the process
        // ends abruptly.
        fflush(report_file);
    }
}

// Also restores the level and prefix defaults, so a later report in the same process does not
// inherit them. The log callback stays as it is; it copes with a NULL report_file.
void close_report_file(void)
{
    if (report_file) {
        fclose(report_file);
        report_file = NULL;
    }
    report_file_level = AV_LOG_DEBUG;
    report_print_prefix = 1;
}

// Returns the array enlarged to new_size elements, with *size updated, or the same pointer if it
// is already large enough; it does not shrink. The block may move, so callers must store the
// result and drop older element pointers. Both failures end in tool_exit, which is why callers do
// not test for NULL.
void* grow_table(void* array, int elem_size, int* size, int new_size)
{
    // Keeps the byte count within an int. With 24-byte elements, for example, a new_size of
    // 89478485 or more is refused.
    if (new_size >= INT_MAX / elem_size) {
        av_log(NULL, AV_LOG_ERROR, "Array too big.\n");
        tool_exit(1);
    }
    if (*size < new_size) {
        uint8_t* tmp = (uint8_t*)av_realloc_array(array, new_size, elem_size);
        if (!tmp) {
            av_log(NULL, AV_LOG_ERROR, "Could not alloc buffer.\n");
            tool_exit(1);
        }
        // Only the added tail is cleared. Callers rely on new elements starting with NULL pointers
        // and zero counts.
        memset(tmp + (size_t)*size * elem_size, 0, (size_t)(new_size - *size) * elem_size);
        *size = new_size;
        return tmp;
    }
    return array;
}

// Checks in order that the whole text was a number, that it lies in min to max, and that it is
// integral when an integer type was asked for. av_strtod understands unit suffixes, so "2k" gives
// 2000, while "1.5" with OPT_INT64 fails because the cast gives 1. A bad value ends in tool_exit
// instead of an error code.
double parse_number_or_exit(const char* context, const char* numstr, int type, double min, double max)
{
    char* tail;
    const char* error;
    double d = av_strtod(numstr, &tail);
    if (*tail)
        error = "Expected number for %s but found: %s\n";
    else if (d < min || d > max)
        error = "The value for %s was %s which is not within %f - %f\n";
    else if (type == OPT_INT64 && (int64_t)d != d)
        error = "Expected int64 for %s but found %s\n";
    else if (type == OPT_INT && (int)d != d)
        error = "Expected int for %s but found %s\n";
    else
        return d;
    // One call serves all the messages. Those with two placeholders leave min and max unused,
    // which printf-style formatting permits.
    av_log(NULL, AV_LOG_FATAL, error, context, numstr, min, max);
    tool_exit(1);
    return 0;
}

// The result is in microseconds: a length of time when is_duration is set, otherwise a point in
// time. Bad text ends in tool_exit, so callers have no error to check.
int64_t parse_time_or_exit(const char* context, const char* timestr, int is_duration)
{
    int64_t us;
    if (av_parse_time(&us, timestr, is_duration) < 0) {
        av_log(NULL, AV_LOG_FATAL, "Invalid %s specification for %s: %s\n",
               is_duration ? "duration" : "date", context, timestr);
        tool_exit(1);
    }
    return us;
}

// Writes one option's value to its destination, or calls its handler when none of the type flags
// is set. Bool and int share a path that accepts whole numbers between INT_MIN and INT_MAX.
// Returns 0 or a negative error from allocation or the handler; malformed numbers and times leave
// through tool_exit.
int store_option_value(void* optctx, const option_entry* po, const char* opt, const char* arg)
{
    // Options flagged OPT_OFFSET or OPT_SPEC live inside the struct passed as optctx, at po->off.
    // Others use the fixed address po->dst, and for those optctx matters only to a handler.
    uint8_t* base = (po->flags & (OPT_OFFSET | OPT_SPEC)) ? (uint8_t*)optctx : NULL;
    void* dst = base ? (void*)(base + po->off) : po->dst;
    stream_option_value* sv = NULL;

    // Such options can be given several times with different stream specifiers, so each use
    // appends an entry instead of overwriting. For "b:v" the entry stores the specifier "v"; for
    // plain "b" it stores an empty one.
    if (po->flags & OPT_SPEC) {
        spec_list* l = (spec_list*)dst;
        const char* p = strchr(opt, ':');
        l->items = (stream_option_value*)grow_table(l->items, sizeof(*l->items), &l->count, l->count + 1);
        // grow_table has already raised l->count through the pointer, so the new, zeroed entry is
        // the last one.
        sv = &l->items[l->count - 1];
        sv->specifier = av_strdup(p ? p + 1 : "");
        // From here the typed branches write into the entry's union, exactly as they would into a
        // plain variable.
        dst = &sv->u;
    }

    if (po->flags & OPT_STRING) {
        // The text is copied before the old value is freed. A fresh list entry has no old value,
        // so the free is limited to plain destinations, where a repeated option would otherwise
        // leak the earlier string.
        char* str = av_strdup(arg);
        if (!sv)
            av_freep(dst);
        if (!str)
            return AVERROR(ENOMEM);
        *(char**)dst = str;
    } else if (po->flags & (OPT_BOOL | OPT_INT)) {
        *(int*)dst = (int)parse_number_or_exit(opt, arg, OPT_INT64, INT_MIN, INT_MAX);
    } else if (po->flags & OPT_INT64) {
        *(int64_t*)dst = (int64_t)parse_number_or_exit(opt, arg, OPT_INT64, (double)INT64_MIN, (double)INT64_MAX);
    } else if (po->flags & OPT_TIME) {
        *(int64_t*)dst = parse_time_or_exit(opt, arg, 1);
    } else if (po->flags & OPT_FLOAT) {
        *(float*)dst = (float)parse_number_or_exit(opt, arg, OPT_FLOAT, -INFINITY, INFINITY);
    } else if (po->flags & OPT_DOUBLE) {
        *(double*)dst = parse_number_or_exit(opt, arg, OPT_DOUBLE, -INFINITY, INFINITY);
    } else if (po->func) {
        // The handler receives opt as typed, including any specifier or "no" prefix, not the table
        // name.
        int ret = po->func(optctx, opt, arg);
        if (ret < 0) {
            av_log(NULL, AV_LOG_ERROR, "Failed to set value '%s' for option '%s': %s\n", arg, opt,
                   av_err2str(ret));
            return ret;
        }
    }
    // Options such as listings finish the run with status 0, but only after their handler has
    // succeeded.
    if (po->flags & OPT_EXIT)
        tool_exit(0);
    return 0;
}

// Finds the table entry for a name, ignoring a stream specifier: "b:v:0" is looked up as "b". When
// nothing matches it returns the terminating entry, so callers test po->name and not the pointer.
const option_entry* lookup_option(const option_entry* po, const char* name)
{
    const char* p = strchr(name, ':');
    size_t len = p ? (size_t)(p - name) : strlen(name);
    // Both tests are needed. Comparing only len characters would let "b" match a longer name such
    // as "bf", so the lengths must agree too.
    for (; po->name; po++)
        if (!strncmp(name, po->name, len) && strlen(po->name) == len)
            break;
    return po;
}

// Handles one option straight away, without grouping. Returns 1 if arg was used up, 0 if it was
// not, or a negative error, so a caller can tell how many words to skip.
int parse_one_option(void* optctx, const char* opt, const char* arg, const option_entry* options)
{
    const option_entry* po = lookup_option(options, opt);
    // The exact name is tried first, so an option whose own name begins with "no" is not mistaken
    // for a negated one. A negated bool is stored as "0".
    if (!po->name && opt[0] == 'n' && opt[1] == 'o') {
        po = lookup_option(options, opt + 2);
        if (po->name && (po->flags & OPT_BOOL))
            arg = "0";
    } else if (po->flags & OPT_BOOL) {
        // A bool takes no value from the command line, so whatever the caller passed as arg is
        // replaced.
        arg = "1";
    }
    // A table may hold an entry called "default" that takes the names nothing else matched.
    if (!po->name)
        po = lookup_option(options, "default");
    if (!po->name) {
        av_log(NULL, AV_LOG_ERROR, "Unrecognized option '%s'\n", opt);
        return AVERROR(EINVAL);
    }
    if ((po->flags & HAS_ARG) && !arg) {
        av_log(NULL, AV_LOG_ERROR, "Missing argument for option '%s'\n", opt);
        return AVERROR(EINVAL);
    }
    int ret = store_option_value(optctx, po, opt, arg);
    if (ret < 0)
        return ret;
    // Reduces the flag bit to exactly 0 or 1, the number of extra words consumed.
    return !!(po->flags & HAS_ARG);
}

// Scans raw argv for one option and returns its index. 0 means not found, which is unambiguous
// because argv[0] is the program name and the scan starts at 1.
int find_option_in_argv(int argc, char** argv, const option_entry* options, const char* optname)
{
    for (int i = 1; i < argc; i++) {
        const char* cur = argv[i];
        if (*cur++ != '-')
            continue;
        const option_entry* po = lookup_option(options, cur);
        if (!po->name && cur[0] == 'n' && cur[1] == 'o')
            po = lookup_option(options, cur + 2);
        // A known option is compared by its table name, so a "no" prefix or stream specifier does
        // not hide it. An unknown one is compared by its literal text.
        if ((!po->name && !strcmp(cur, optname)) || (po->name && !strcmp(optname, po->name)))
            return i;
        // Steps over the option's value so that it is not read as an option itself. Unknown
        // options are assumed to take a value, as library options do in split_into_groups.
        if (!po->name || (po->flags & HAS_ARG))
            i++;
    }
    return 0;
}

// Writes one command-line element into the report, quoted when needed.
static void dump_argument(FILE* f, const char* a)
{
    // Unsigned, so that bytes above 127 compare as greater than '~' and are escaped as hex below.
    const unsigned char* p;
    // Stops at the first character outside a plain set of letters, digits and a few marks such as
    // '.', '/', '-' and ':'. Reaching the terminator means no quoting is needed.
    for (p = (const unsigned char*)a; *p; p++)
        if (!((*p >= '+' && *p <= ':') || (*p >= '@' && *p <= 'Z') || *p == '_' || (*p >= 'a' && *p <= 'z')))
            break;
    if (!*p) {
        fputs(a, f);
        return;
    }
    fputc('"', f);
    for (p = (const unsigned char*)a; *p; p++) {
        // These four characters keep a special meaning inside double quotes in a shell, so each
        // gets a backslash. A newline becomes \x0a, which keeps the command on one line.
        if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
            fprintf(f, "\\%c", *p);
        else if (*p < ' ' || *p > '~')
            fprintf(f, "\\x%02x", *p);
        else
            fputc(*p, f);
    }
    fputc('"', f);
}

// Applies log level, report and banner options from raw argv. It does not depend on
// split_into_groups, so it can run before it, and the debug messages of the split then follow the
// chosen level and reach the report.
void parse_log_level_early(int argc, char** argv, const option_entry* options)
{
    // Checks the table itself: a per-file option must say whether it suits inputs, outputs or
    // both, because apply_option_group decides from those bits whether it may be used.
    for (const option_entry* po = options; po->name; po++)
        if (po->flags & OPT_PERFILE)
            TOOL_ASSERT(po->flags & (OPT_INPUT | OPT_OUTPUT));

    // The long name takes precedence; "v" is looked for only when "loglevel" is absent. One
    // occurrence is applied here, the first that the scan meets.
    int idx = find_option_in_argv(argc, argv, options, "loglevel");
    if (!idx)
        idx = find_option_in_argv(argc, argv, options, "v");
    if (idx && idx + 1 < argc && argv[idx + 1])
        opt_loglevel(NULL, "loglevel", argv[idx + 1]);

    idx = find_option_in_argv(argc, argv, options, "report");
    const char* env = getenv("FFREPORT");
    // Either trigger is enough. With the option alone env is NULL and the report uses its default
    // name and level.
    if (env || idx) {
        open_report_file(env);
        // The open may have failed, which is not fatal: the run then goes on without a report.
        if (report_file) {
            fprintf(report_file, "Command line:\n");
            for (int i = 0; i < argc; i++) {
                dump_argument(report_file, argv[i]);
                fputc(i < argc - 1 ? ' ' : '\n', report_file);
            }
            fflush(report_file);
        }
    }
    if (find_option_in_argv(argc, argv, options, "hide_banner"))
        hide_banner = 1;
}

// Closes the current group when its file name is known, appending it to list group_idx with
// everything collected so far. Ownership of the option array and the five dictionaries passes to
// the new entry; arg is stored as a pointer, not copied.
static void finish_group(parse_context* ctx, int group_idx, const char* arg)
{
    option_group_list* l = &ctx->groups[group_idx];
    l->groups = (tool_option_group*)grow_table(l->groups, sizeof(*l->groups), &l->nb_groups, l->nb_groups + 1);
    // Valid only until the next growth of this list, which may move the entries.
    tool_option_group* g = &l->groups[l->nb_groups - 1];
    *g = ctx->cur_group;
    g->arg = arg;
    g->def = l->def;
    g->codec_opts = codec_opts;
    g->format_opts = format_opts;
    g->resample_opts = resample_opts;
    g->sws_dict = sws_dict;
    g->swr_opts = swr_opts;
    // Clearing the globals gives the next file an empty start and stops free_generic_options from
    // freeing dictionaries the group now owns.
    codec_opts = NULL;
    format_opts = NULL;
    resample_opts = NULL;
    sws_dict = NULL;
    swr_opts = NULL;
    // Each group starts with this scaler default, matching what split_into_groups sets up for the
    // first one.
    av_dict_set(&sws_dict, "flags", "bicubic", 0);
    // The opts array now belongs to the stored copy. Without this reset the next option would be
    // added to the same array and it would later be freed twice.
    memset(&ctx->cur_group, 0, sizeof(ctx->cur_group));
}

// Records an option for later use without applying it. Key and value are kept as pointers into
// argv or to literals, so argv must outlive the parse context.
static void add_opt(parse_context* ctx, const option_entry* opt, const char* key, const char* val)
{
    // An option is global when it is neither per-file nor stored inside a file's context. Its
    // position on the command line then does not tie it to a file.
    int global = !(opt->flags & (OPT_PERFILE | OPT_SPEC | OPT_OFFSET));
    tool_option_group* g = global ? &ctx->global_opts : &ctx->cur_group;
    g->opts = (option_kv*)grow_table(g->opts, sizeof(*g->opts), &g->nb_opts, g->nb_opts + 1);
    g->opts[g->nb_opts - 1].opt = opt;
    g->opts[g->nb_opts - 1].key = key;
    g->opts[g->nb_opts - 1].val = val;
}

// The zero flags make apply_option_group skip its input/output check for global options.
static const option_group_def global_group = {"global", NULL, 0};

// Sorts the command line into groups without applying the tool's own options. Options pile up in
// cur_group until a file name closes it, so they belong to the file that follows them. A bare word
// goes to groups[0], while a separator option such as "i" picks its own list; the caller must
// therefore put the group for bare names first. Returns 0 or a negative error.
int split_into_groups(parse_context* ctx, int argc, char** argv, const option_entry* options,
                      const option_group_def* groups, int nb_groups)
{
    // Holds the index of the word after "--". The start value cannot match, since -2 + 1 is -1 and
    // optindex is at least 2 when compared. If "--" is argv[3], this becomes 4, and when argv[4]
    // is read optindex is 5, so that one word is a file name even with a leading dash.
    int dashdash = -2;
    memset(ctx, 0, sizeof(*ctx));
    ctx->nb_groups = nb_groups;
    ctx->groups = (option_group_list*)av_calloc(nb_groups, sizeof(*ctx->groups));
    if (!ctx->groups)
        return AVERROR(ENOMEM);
    for (int i = 0; i < nb_groups; i++)
        ctx->groups[i].def = &groups[i];
    ctx->global_opts.def = &global_group;
    ctx->global_opts.arg = "";
    // The first group needs the default here because finish_group sets it only for the groups
    // after it.
    av_dict_set(&sws_dict, "flags", "bicubic", 0);

    av_log(NULL, AV_LOG_DEBUG, "Splitting the commandline.\n");
    int optindex = 1;
    while (optindex < argc) {
        const char* opt = argv[optindex++];
        av_log(NULL, AV_LOG_DEBUG, "Reading option '%s' ...", opt);
        if (opt[0] == '-' && opt[1] == '-' && !opt[2]) {
            dashdash = optindex;
            continue;
        }
        // A lone "-" counts as a file name too, the customary way to name a standard stream.
        if (opt[0] != '-' || !opt[1] || dashdash + 1 == optindex) {
            finish_group(ctx, 0, opt);
            av_log(NULL, AV_LOG_DEBUG, " matched as %s.\n", groups[0].name);
            continue;
        }
        opt++;
        // Separators are tested before the option table, so a name that is in both closes a group.
        // A group without a separator cannot be chosen this way.
        int sep_idx = -1;
        for (int i = 0; i < nb_groups; i++)
            if (groups[i].sep && !strcmp(groups[i].sep, opt))
                sep_idx = i;
        if (sep_idx >= 0) {
            const char* arg = optindex < argc ? argv[optindex++] : NULL;
            if (!arg) {
                av_log(NULL, AV_LOG_ERROR, "Missing argument for option '%s'.\n", opt);
                return AVERROR(EINVAL);
            }
            finish_group(ctx, sep_idx, arg);
            av_log(NULL, AV_LOG_DEBUG, " matched as %s with argument '%s'.\n", groups[sep_idx].name, arg);
            continue;
        }
        // The tool's own table comes before the library options. A name that both know is
        // therefore taken by the table and does not reach route_generic_option.
        const option_entry* po = lookup_option(options, opt);
        if (po->name) {
            const char* arg;
            // These options may have an argument but do not insist on one: at the end of the line
            // val is NULL, and the handler must accept that.
            if (po->flags & OPT_EXIT) {
                arg = optindex < argc ? argv[optindex++] : NULL;
            } else if (po->flags & HAS_ARG) {
                arg = optindex < argc ? argv[optindex++] : NULL;
                if (!arg) {
                    av_log(NULL, AV_LOG_ERROR, "Missing argument for option '%s'.\n", opt);
                    return AVERROR(EINVAL);
                }
            } else {
                arg = "1";
            }
            add_opt(ctx, po, opt, arg);
            av_log(NULL, AV_LOG_DEBUG, " matched as option '%s' (%s) with argument '%s'.\n", po->name,
                   po->help, arg ? arg : "(null)");
            continue;
        }
        // Library options need a value, so a last word without a successor is not offered to them.
        // The index moves on only once the option has been accepted.
        if (optindex < argc && argv[optindex]) {
            int ret = route_generic_option(opt, argv[optindex]);
            if (ret >= 0) {
                av_log(NULL, AV_LOG_DEBUG, " matched as AVOption '%s' with argument '%s'.\n", opt, argv[optindex]);
                optindex++;
                continue;
            } else if (ret != AVERROR_OPTION_NOT_FOUND) {
                // Not found falls through to the "no" check below; other errors stop the split at
                // once.
                av_log(NULL, AV_LOG_ERROR, "Error parsing option '%s' with argument '%s'.\n", opt, argv[optindex]);
                return ret;
            }
        }
        // Tried last, so a full name in the table or the libraries wins over a negated bool. The
        // entry is that of the stripped name, while the key keeps the text as typed.
        if (opt[0] == 'n' && opt[1] == 'o' && (po = lookup_option(options, opt + 2)) && po->name &&
            (po->flags & OPT_BOOL)) {
            add_opt(ctx, po, opt, "0");
            av_log(NULL, AV_LOG_DEBUG, " matched as option '%s' (%s) with argument 0.\n", po->name, po->help);
            continue;
        }
        av_log(NULL, AV_LOG_ERROR, "Unrecognized option '%s'.\n", opt);
        return AVERROR_OPTION_NOT_FOUND;
    }
    // Something was collected after the last file name, so no group owns it. sws_dict is not
    // tested because it holds its default flags at this point even when nothing trails.
    if (ctx->cur_group.nb_opts || codec_opts || format_opts || resample_opts)
        av_log(NULL, AV_LOG_WARNING, "Trailing option(s) found in the command: may be ignored.\n");
    av_log(NULL, AV_LOG_DEBUG, "Finished splitting the commandline.\n");
    return 0;
}

// Applies a group's options in command-line order, so a repeated plain option ends with its last
// value while a specifier option gains one entry per use. It stops at the first error, leaving
// earlier options applied.
int apply_option_group(void* optctx, tool_option_group* g)
{
    av_log(NULL, AV_LOG_DEBUG, "Parsing a group of options: %s %s.\n", g->def->name, g->arg);
    for (int i = 0; i < g->nb_opts; i++) {
        option_kv* o = &g->opts[i];
        // The option must share a bit with the group. An input group, for instance, refuses an
        // option marked for output only.
        if (g->def->flags && !(g->def->flags & o->opt->flags)) {
            av_log(NULL, AV_LOG_ERROR,
                   "Option %s (%s) cannot be applied to %s %s -- you are trying to apply an input option "
                   "to an output file or vice versa. Move this option before the file it belongs to.\n",
                   o->key, o->opt->help, g->def->name, g->arg);
            return AVERROR(EINVAL);
        }
        av_log(NULL, AV_LOG_DEBUG, "Applying option %s (%s) with argument %s.\n", o->key, o->opt->help,
               o->val ? o->val : "(null)");
        int ret = store_option_value(optctx, o->opt, o->key, o->val);
        if (ret < 0)
            return ret;
    }
    av_log(NULL, AV_LOG_DEBUG, "Successfully parsed a group of options.\n");
    return 0;
}

// Frees inner arrays before the lists that hold them. Keys, values and file names are not freed
// because they were borrowed from argv. A caller that takes over a group's dictionary must set the
// group's pointer to NULL first, or it is freed here. Pointers and the group count are cleared, so
// a second call finds nothing.
void free_parse_context(parse_context* ctx)
{
    for (int i = 0; i < ctx->nb_groups; i++) {
        option_group_list* l = &ctx->groups[i];
        for (int j = 0; j < l->nb_groups; j++) {
            av_freep(&l->groups[j].opts);
            av_dict_free(&l->groups[j].codec_opts);
            av_dict_free(&l->groups[j].format_opts);
            av_dict_free(&l->groups[j].resample_opts);
            av_dict_free(&l->groups[j].sws_dict);
            av_dict_free(&l->groups[j].swr_opts);
        }
        av_freep(&l->groups);
    }
    av_freep(&ctx->groups);
    av_freep(&ctx->cur_group.opts);
    av_freep(&ctx->global_opts.opts);
    ctx->nb_groups = 0;
    // Releases what was collected after the last finished group and is still in the globals,
    // including the default scaler flags.
    free_generic_options();
}

static const AVOption* opt_find(void* obj, const char* name, const char* unit, int opt_flags, int search_flags)
{
    const AVOption* o = av_opt_find(obj, name, unit, opt_flags, search_flags);
    // An entry without any flags applies to neither encoding nor decoding, so it is reported as
    // not found.
    if (o && !o->flags)
        return NULL;
    return o;
}

// Sets key=value in a dictionary; flag values with a leading sign add to
// what is already there.
static void dict_set_flags_aware(AVDictionary** d, const AVOption* o, const char* key, const char* val)
{
    // Given "+a" and then "+b", the stored text becomes "+a+b". A value without a sign replaces
    // the earlier text.
    int append = (o->type == AV_OPT_TYPE_FLAGS && (val[0] == '-' || val[0] == '+')) ? AV_DICT_APPEND : 0;
    av_dict_set(d, key, val, append);
}

// Offers an option to the codec layer and the format layer and stores it in the dictionary of each
// that knows it. Only the name is checked; the value stays text until a library consumes the
// dictionary. Returns 0 when the option is taken, otherwise AVERROR_OPTION_NOT_FOUND, which
// split_into_groups treats as a cue to try other meanings.
int route_generic_option(const char* opt, const char* arg)
{
    const AVOption *o, *oc = NULL;
    char opt_stripped[128];
    // The searches below run without a real codec or format context. AV_OPT_SEARCH_FAKE_OBJ lets
    // the address of a class pointer stand in for an object.
    const AVClass* cc = avcodec_get_class();
    const AVClass* fc = avformat_get_class();
    int consumed = 0;

    // Raises the log level at once, then continues, since the same name may also be an option to
    // store.
    if (!strcmp(opt, "debug") || !strcmp(opt, "fdebug"))
        av_log_set_level(AV_LOG_DEBUG);

    const char* p = strchr(opt, ':');
    // The size counts the terminator, so the copy ends just before the colon: for "b:v" it is 1 +
    // 1 = 2 and the result is "b". Longer names are cut at 127 characters.
    av_strlcpy(opt_stripped, opt, FFMIN(sizeof(opt_stripped), (size_t)(p ? p - opt + 1 : strlen(opt) + 1)));

    // The second test accepts a leading media letter, as in "ab", which is looked up as "b". The
    // key is stored exactly as typed in both cases; select_codec_options later removes the
    // specifier or letter for the streams it fits.
    if ((o = opt_find(&cc, opt_stripped, NULL, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ)) ||
        ((opt[0] == 'v' || opt[0] == 'a' || opt[0] == 's') &&
         (o = opt_find(&cc, opt + 1, NULL, 0, AV_OPT_SEARCH_FAKE_OBJ)))) {
        dict_set_flags_aware(&codec_opts, o, opt, arg);
        consumed = 1;
        oc = o;
    }
    // Checked even after a codec match, because a name can exist in both layers and must then
    // reach both. The full text is used here, so a stream specifier is not stripped.
    if ((o = opt_find(&fc, opt, NULL, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ))) {
        dict_set_flags_aware(&format_opts, o, opt, arg);
        if (consumed)
            av_log(NULL, AV_LOG_VERBOSE, "Routing option %s to both codec and muxer layer\n", opt);
        consumed = 1;
    }
    (void)oc;
    if (consumed)
        return 0;
    // Accepting this with a warning keeps a command line that contains it from failing as
    // unrecognized.
    if (!strcmp(opt, "sws_flags")) {
        av_log(NULL, AV_LOG_WARNING, "Ignoring %s %s, due to disabled swscale\n", opt, arg);
        return 0;
    }
    return AVERROR_OPTION_NOT_FOUND;
}

// Returns 1 for a match, 0 for none and a negative error for a malformed specifier, which is
// logged here so callers need not.
int match_stream_specifier(AVFormatContext* s, AVStream* st, const char* spec)
{
    int ret = avformat_match_stream_specifier(s, st, spec);
    if (ret < 0)
        av_log(s, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", spec);
    return ret;
}

// Builds a new dictionary with the options that suit one stream, their names reduced to what the
// codec expects. The input is left unchanged, so it can serve further streams, and the caller owns
// the result, which is NULL if nothing fits. Where several entries reduce to the same name, the
// one later in the dictionary wins.
AVDictionary* select_codec_options(AVDictionary* opts, AVCodecID codec_id, AVFormatContext* s,
                                   AVStream* st, const AVCodec* codec)
{
    AVDictionary* ret = NULL;
    const AVDictionaryEntry* t = NULL;
    // An output context has oformat set, and its streams are encoded; otherwise they are decoded.
    // The bit keeps options for the other direction out of the lookups.
    int flags = s->oformat ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = 0;
    const AVClass* cc = avcodec_get_class();

    // May still leave codec NULL when none is available for the id. In that case the test below
    // passes each option that is left after the specifier check.
    if (!codec)
        codec = s->oformat ? avcodec_find_encoder(codec_id) : avcodec_find_decoder(codec_id);

    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: prefix = 'v'; flags |= AV_OPT_FLAG_VIDEO_PARAM; break;
    case AVMEDIA_TYPE_AUDIO: prefix = 'a'; flags |= AV_OPT_FLAG_AUDIO_PARAM; break;
    case AVMEDIA_TYPE_SUBTITLE: prefix = 's'; flags |= AV_OPT_FLAG_SUBTITLE_PARAM; break;
    default: break;
    }

    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, which is the way to walk a
    // dictionary.
    while ((t = av_dict_get(opts, "", t, AV_DICT_IGNORE_SUFFIX))) {
        char key[256];
        av_strlcpy(key, t->key, sizeof(key));
        char* p = strchr(key, ':');
        if (p) {
            // On a match the specifier is cut off, so "b:v" becomes "b". No match moves on to the
            // next entry, as the continue belongs to the while loop. A malformed specifier ends
            // the run.
            switch (match_stream_specifier(s, st, p + 1)) {
            case 1: *p = 0; break;
            case 0: continue;
            default: tool_exit(1);
            }
        }
        // Accepts names known to the generic codec context or to this codec's private options.
        // Failing both, a leading letter that fits the stream type is dropped, so "ab" sets "b" on
        // an audio stream and is skipped for video.
        if (av_opt_find(&cc, key, NULL, flags, AV_OPT_SEARCH_FAKE_OBJ) || !codec ||
            (codec->priv_class &&
             av_opt_find((void*)&codec->priv_class, key, NULL, flags, AV_OPT_SEARCH_FAKE_OBJ)))
            av_dict_set(&ret, key, t->value, 0);
        else if (key[0] == prefix && av_opt_find(&cc, key + 1, NULL, flags, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&ret, key + 1, t->value, 0);
    }
    return ret;
}

// Makes one dictionary per stream, in stream order, with the codec chosen from the stream's codec
// id. The caller must free each dictionary and then the array. NULL can mean no streams as well as
// a failed allocation.
AVDictionary** stream_info_options(AVFormatContext* s, AVDictionary* copts)
{
    if (!s->nb_streams)
        return NULL;
    AVDictionary** opts = (AVDictionary**)av_calloc(s->nb_streams, sizeof(*opts));
    if (!opts) {
        av_log(NULL, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
        return NULL;
    }
    // Individual entries can be NULL when no option applies to that stream.
    for (unsigned i = 0; i < s->nb_streams; i++)
        opts[i] = select_codec_options(copts, s->streams[i]->codecpar->codec_id, s, s->streams[i], NULL);
    return opts;
}

// Reads optional flag words followed by an optional level. "repeat+level+verbose" starts from
// empty flags, clears the skip-repeated bit, sets the print-level bit and then sets the level to
// verbose. Nothing is changed in libav until the whole text has been understood.
int opt_loglevel(void*, const char*, const char* arg)
{
    static const struct { const char* name; int level; } log_levels[] = {
        {"quiet", AV_LOG_QUIET}, {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
        {"error", AV_LOG_ERROR}, {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
        {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}, {"trace", AV_LOG_TRACE},
    };
    // The current settings are the starting point, so a word with a sign changes one flag and a
    // text without a level keeps the level.
    int flags = av_log_get_flags();
    int level = av_log_get_level();
    int cmd, i = 0;
    const char* token;

    while (*arg) {
        token = arg;
        if (*token == '+' || *token == '-')
            cmd = *token++;
        else
            cmd = 0;
        if (!i && !cmd)
            flags = 0; // a plain first word starts from empty flags
        if (!strncmp(token, "repeat", 6)) {
            if (cmd == '-')
                flags |= AV_LOG_SKIP_REPEATED;
            else
                flags &= ~AV_LOG_SKIP_REPEATED;
            arg = token + 6;
        } else if (!strncmp(token, "level", 5)) {
            if (cmd == '-')
                flags &= ~AV_LOG_PRINT_LEVEL;
            else
                flags |= AV_LOG_PRINT_LEVEL;
            arg = token + 5;
        } else {
            // Neither flag word, so the rest must be the level. arg still points at the sign, if
            // there is one, which the code below deals with.
            break;
        }
        i++;
    }
    // Only flag words were given, so the level stays.
    if (!*arg)
        goto end;
    // The plus merely joins the level to the words before it. A minus is kept, because it can
    // belong to a negative number such as "-8".
    if (*arg == '+')
        arg++;
    else if (!i)
        flags = av_log_get_flags(); // a level alone keeps the flags

    for (const auto& l : log_levels)
        if (!strcmp(l.name, arg)) {
            level = l.level;
            goto end;
        }
    {
        char* tail;
        // Not a known name, so it must be a whole decimal number; trailing characters make it
        // invalid.
        long v = strtol(arg, &tail, 10);
        if (*tail) {
            av_log(NULL, AV_LOG_FATAL, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", arg);
            for (const auto& l : log_levels)
                av_log(NULL, AV_LOG_FATAL, "\"%s\"\n", l.name);
            tool_exit(1);
        }
        level = (int)v;
    }
end:
    av_log_set_flags(flags);
    av_log_set_level(level);
    return 0;
}

// Builds the report file name from its template; "%p" the program, "%t" the time.
static int expand_report_name(AVBPrint* dst, const char* tmpl, const struct tm* tm)
{
    // "%p-%t.log" gives "ffmpeg-", the date and time as digits, then ".log". "%%" gives one
    // percent sign, any other letter after '%' is dropped together with it, and a '%' at the end
    // is ignored.
    for (const char* p = tmpl; *p; p++) {
        if (*p == '%') {
            p++;
            if (!*p)
                break;
            if (*p == 'p')
                av_bprintf(dst, "%s", "ffmpeg");
            else if (*p == 't')
                av_bprintf(dst, "%04d%02d%02d-%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                           tm->tm_hour, tm->tm_min, tm->tm_sec);
            else if (*p == '%')
                av_bprint_chars(dst, '%', 1);
        } else {
            av_bprint_chars(dst, *p, 1);
        }
    }
    // The buffer records when text did not fit, and that is reported as an error so that a cut-off
    // name is not used.
    return av_bprint_is_complete(dst) ? 0 : AVERROR(ENOMEM);
}

// Opens the report and redirects logging into it. env may be NULL or hold key=value pairs split by
// colons, such as "file=out.log:level=32". Returns 0 on success or if a report is already open, so
// the early scan and the option itself can both call it. An invalid level ends in tool_exit.
int open_report_file(const char* env)
{
    char *filename_template = NULL, *key, *val;
    int ret, count = 0, prog_loglevel, envlevel = 0;
    time_t now;
    struct tm tmbuf, *tm;
    AVBPrint filename;

    if (report_file)
        return 0;
    time(&now);
    // The reentrant form fills a local struct, so another thread's time conversion cannot alter it
    // before it is used for the name and the start message.
    tm = localtime_r(&now, &tmbuf);

    while (env && *env) {
        // Allocates key and val and moves env to the separator. Text that fails as the first pair
        // is passed over silently, so a bare value like "1" simply asks for a report with
        // defaults.
        if ((ret = av_opt_get_key_value(&env, "=", ":", 0, &key, &val)) < 0) {
            if (count)
                av_log(NULL, AV_LOG_ERROR, "Failed to parse FFREPORT environment variable: %s\n", av_err2str(ret));
            break;
        }
        // Steps over the colon between pairs; at the end of the text there is nothing to step
        // over.
        if (*env)
            env++;
        count++;
        if (!strcmp(key, "file")) {
            // A repeated key replaces the earlier name. Setting val to NULL after handing it over
            // keeps the shared av_free below from releasing the name in use.
            av_free(filename_template);
            filename_template = val;
            val = NULL;
        } else if (!strcmp(key, "level")) {
            char* tail;
            report_file_level = (int)strtol(val, &tail, 10);
            if (*tail) {
                av_log(NULL, AV_LOG_FATAL, "Invalid report file level\n");
                av_free(key);
                av_free(val);
                av_free(filename_template);
                tool_exit(1);
            }
            // Remembers that the level was chosen explicitly, so the program's log level does not
            // raise it later.
            envlevel = 1;
        } else {
            av_log(NULL, AV_LOG_ERROR, "Unknown key '%s' in FFREPORT\n", key);
        }
        av_free(val);
        av_free(key);
    }

    // Limits the name to the buffer inside the struct, without heap growth. A longer name shows up
    // as incomplete in expand_report_name.
    av_bprint_init(&filename, 0, AV_BPRINT_SIZE_AUTOMATIC);
    ret = expand_report_name(&filename, filename_template ? filename_template : "%p-%t.log", tm);
    av_free(filename_template);
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Out of memory building report file name\n");
        av_bprint_finalize(&filename, NULL);
        return ret;
    }
    prog_loglevel = av_log_get_level();
    // Without an explicit level the report is at least as detailed as the console: the default
    // debug level 48 rises to 56 when the program runs at trace.
    if (!envlevel)
        report_file_level = FFMAX(report_file_level, prog_loglevel);

    // Mode "w" empties an existing file of the same name.
    report_file = fopen(filename.str, "w");
    if (!report_file) {
        // The code is taken before av_log runs, since logging may change errno.
        int err = AVERROR(errno);
        av_log(NULL, AV_LOG_ERROR, "Failed to open report \"%s\": %s\n", filename.str, strerror(errno));
        av_bprint_finalize(&filename, NULL);
        return err;
    }
    // Installed only once the file is open, and before the message below so that the message is
    // also written to the report. The flag records that the process-wide callback was replaced.
    av_log_set_callback(report_log_callback);
    tool_changed_log_callback = 1;
    av_log(NULL, AV_LOG_INFO,
           "%s started on %04d-%02d-%02d at %02d:%02d:%02d\n"
           "Report written to \"%s\"\n"
           "Log level: %d\n",
           "ffmpeg", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec,
           filename.str, report_file_level);
    av_bprint_finalize(&filename, NULL);
    return 0;
}

// Passes NULL, so the default name is used. If parse_log_level_early has already opened a report,
// that one is kept.
int opt_report(void*, const char*, const char*)
{
    return open_report_file(NULL);
}

// The limit is a plain decimal byte count; a suffix such as "k" is rejected, unlike in
// parse_number_or_exit. It applies to libav allocations in the whole process, and the flag records
// the change.
int opt_max_alloc(void*, const char*, const char* arg)
{
    char* tail;
    size_t max = strtol(arg, &tail, 10);
    if (*tail) {
        av_log(NULL, AV_LOG_FATAL, "Invalid max_alloc \"%s\".\n", arg);
        tool_exit(1);
    }
    av_max_alloc(max);
    tool_changed_max_alloc = 1;
    return 0;
}

// Starts from the current CPU flags, so arg can modify them as well as replace them. The forced
// flags hold for the whole process; on a parse error they are left alone.
int opt_cpuflags(void*, const char*, const char* arg)
{
    unsigned flags = av_get_cpu_flags();
    int ret = av_parse_cpu_caps(&flags, arg);
    if (ret < 0)
        return ret;
    av_force_cpu_flags(flags);
    tool_changed_cpu_flags = 1;
    return 0;
}

// Warns and returns success, so a command line containing the option still runs.
int opt_timelimit(void*, const char* opt, const char*)
{
    av_log(NULL, AV_LOG_WARNING, "-%s not implemented on this OS\n", opt);
    return 0;
}

// Looks for a preset and returns it open for reading, or NULL; the caller closes it. filename is
// an output as well, holding the last path tried, which is the opened one on success. With is_path
// set, preset_name is used directly and no directories are searched.
FILE* open_preset_file(char* filename, size_t filename_size, const char* preset_name, int is_path,
                       const char* codec_name)
{
    FILE* f = NULL;
    const char* base[3] = {getenv("FFMPEG_DATADIR"), getenv("HOME"), "/usr/local/share/ffmpeg"};
    if (is_path) {
        av_strlcpy(filename, preset_name, filename_size);
        return fopen(filename, "r");
    }
    // The first hit wins, in the order of the base array, and unset environment variables are
    // skipped. Only HOME, index 1, gets the "/.ffmpeg" part. For HOME "/home/u", preset "p" and
    // codec "c" it tries "/home/u/.ffmpeg/p.ffpreset", then "/home/u/.ffmpeg/c-p.ffpreset".
    for (int i = 0; i < 3 && !f; i++) {
        if (!base[i])
            continue;
        snprintf(filename, filename_size, "%s%s/%s.ffpreset", base[i], i != 1 ? "" : "/.ffmpeg", preset_name);
        f = fopen(filename, "r");
        if (!f && codec_name) {
            snprintf(filename, filename_size, "%s%s/%s-%s.ffpreset", base[i], i != 1 ? "" : "/.ffmpeg",
                     codec_name, preset_name);
            f = fopen(filename, "r");
        }
    }
    return f;
}

// Returns the stream's display rotation in degrees, or 0 when it carries no display matrix. The
// library reports counterclockwise angles, so the sign is turned to make the result clockwise.
double display_rotation_degrees(AVStream* st)
{
    const uint8_t* displaymatrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, NULL);
    double theta = 0;
    if (displaymatrix)
        theta = -av_display_rotation_get((const int32_t*)displaymatrix);
    // Brings the angle into the range from -0.9 up to 359.1, so -90 becomes 270. The 0.9 offset
    // makes an angle just short of a full turn come out near zero: 359.5 becomes -0.5.
    theta -= 360 * floor(theta / 360 + 0.9 / 360);
    // Warns when the angle is more than 2 degrees from the nearest multiple of 90; the value is
    // returned unrounded all the same.
    if (fabs(theta - 90 * round(theta / 90)) > 2)
        av_log(NULL, AV_LOG_WARNING,
               "Odd rotation angle.\n"
               "If you want to help, upload a sample of this file to the FFmpeg project and describe it "
               "on its developers' mailing list.\n");
    return theta;
}

// The first character decides, so "yes" counts as yes, while an empty line or end of input counts
// as no.
int ask_yes_no(void)
{
    int c = getchar();
    int yes = c == 'y' || c == 'Y';
    // Reads the rest of the line so that leftover characters do not answer the next question.
    while (c != '\n' && c != EOF)
        c = getchar();
    return yes;
}

void log_file_error(const char* filename, int err)
{
    char errbuf[128];
    const char* errbuf_ptr = errbuf;
    // Codes that libav has no text for are turned back into errno values and described by the C
    // library.
    if (av_strerror(err, errbuf, sizeof(errbuf)) < 0)
        errbuf_ptr = strerror(AVUNERROR(err));
    av_log(NULL, AV_LOG_ERROR, "%s: %s\n", filename, errbuf_ptr);
}

// ---------------------------------------------------------------- listings

int show_license(void*, const char*, const char*)
{
    printf("%s is free software; you can redistribute it and/or\n"
           "modify it under the terms of the GNU Lesser General Public\n"
           "License as published by the Free Software Foundation; either\n"
           "version 2.1 of the License, or (at your option) any later version.\n"
           "\n"
           "%s is distributed in the hope that it will be useful,\n"
           "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
           "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU\n"
           "Lesser General Public License for more details.\n"
           "\n"
           "You should have received a copy of the GNU Lesser General Public\n"
           "License along with %s; if not, write to the Free Software\n"
           "Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301 USA\n",
           "ffmpeg", "ffmpeg", "ffmpeg");
    return 0;
}

// av_opt_show2 writes through av_log, so this must run before option help is printed for the text
// to reach stdout. The callback stays installed afterwards, and the flag records that.
static void install_help_printer(void)
{
    av_log_set_callback(help_log_printer);
    tool_changed_log_callback = 1;
}

int show_version(void*, const char*, const char*)
{
    install_help_printer();
    return 0;
}

int show_buildconf(void*, const char*, const char*)
{
    install_help_printer();
    av_log(NULL, AV_LOG_INFO, "\n%sconfiguration:\n", "  ");
    return 0;
}

static int is_device(const AVClass* avclass)
{
    if (!avclass)
        return 0;
    AVClassCategory c = avclass->category;
    // Relies on the device categories being consecutive in the libav enum, from video output to
    // input.
    return c >= AV_CLASS_CATEGORY_DEVICE_VIDEO_OUTPUT && c <= AV_CLASS_CATEGORY_DEVICE_INPUT;
}

// Lists formats in name order without building an array: each pass searches all of them for the
// smallest name above the last one printed. muxdemuxers is 0 for both kinds, 1 for muxers only and
// 2 for demuxers only. A name that exists as both gives a single row with both letters.
static int show_formats_devices(int device_only, int muxdemuxers)
{
    // Sorts before the real names, including those that start with a digit such as "3gp".
    const char* last_name = "000";
    printf("%s\n"
           " D. = Demuxing supported\n"
           " .E = Muxing supported\n"
           " --\n",
           device_only ? "Devices:" : "File formats:");
    for (;;) {
        int decode = 0, encode = 0;
        const char *name = NULL, *long_name = NULL;
        void* i = NULL;
        if (muxdemuxers != 2) {
            const AVOutputFormat* ofmt;
            while ((ofmt = av_muxer_iterate(&i))) {
                if (device_only && !is_device(ofmt->priv_class))
                    continue;
                if ((!name || strcmp(ofmt->name, name) < 0) && strcmp(ofmt->name, last_name) > 0) {
                    name = ofmt->name;
                    long_name = ofmt->long_name;
                    encode = 1;
                }
            }
        }
        // The iterator was used up by the muxers and must restart for the demuxers.
        i = NULL;
        if (muxdemuxers != 1) {
            const AVInputFormat* ifmt;
            while ((ifmt = av_demuxer_iterate(&i))) {
                if (device_only && !is_device(ifmt->priv_class))
                    continue;
                if ((!name || strcmp(ifmt->name, name) < 0) && strcmp(ifmt->name, last_name) > 0) {
                    name = ifmt->name;
                    long_name = ifmt->long_name;
                    // A demuxer with a smaller name displaces the muxer found so far, so the muxer
                    // mark no longer applies.
                    encode = 0;
                }
                // Separate from the test above, so that a demuxer sharing its name with the chosen
                // muxer also sets its mark.
                if (name && strcmp(ifmt->name, name) == 0)
                    decode = 1;
            }
        }
        if (!name)
            break;
        last_name = name;
        printf(" %s%s %-15s %s\n", decode ? "D" : " ", encode ? "E" : " ", name, long_name ? long_name : " ");
    }
    return 0;
}

int show_formats(void*, const char*, const char*) { return show_formats_devices(0, 0); }
int show_muxers(void*, const char*, const char*) { return show_formats_devices(0, 1); }
int show_demuxers(void*, const char*, const char*) { return show_formats_devices(0, 2); }
int show_devices(void*, const char*, const char*) { return show_formats_devices(1, 0); }

static char get_media_type_char(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO: return 'V';
    case AVMEDIA_TYPE_AUDIO: return 'A';
    case AVMEDIA_TYPE_DATA: return 'D';
    case AVMEDIA_TYPE_SUBTITLE: return 'S';
    case AVMEDIA_TYPE_ATTACHMENT: return 'T';
    default: return '?';
    }
}

// Returns the next encoder or decoder for an id, or NULL at the end. *iter holds the position and
// must be NULL at the start; a new search needs a fresh iterator.
static const AVCodec* next_codec_for_id(AVCodecID id, void** iter, int encoder)
{
    const AVCodec* c;
    while ((c = av_codec_iterate(iter)))
        if (c->id == id && (encoder ? av_codec_is_encoder(c) : av_codec_is_decoder(c)))
            return c;
    return NULL;
}

// qsort passes pointers to the array elements, which are themselves pointers, hence the double
// indirection. Orders by media type, then by name.
static int compare_codec_desc(const void* a, const void* b)
{
    const AVCodecDescriptor* const* da = (const AVCodecDescriptor* const*)a;
    const AVCodecDescriptor* const* db = (const AVCodecDescriptor* const*)b;
    return (*da)->type != (*db)->type ? FFDIFFSIGN((*da)->type, (*db)->type) : strcmp((*da)->name, (*db)->name);
}

// Counts the descriptors first, then fills an array of exactly that size. The caller frees the
// array with av_free, but not the descriptors, which belong to the library.
static unsigned get_codecs_sorted(const AVCodecDescriptor*** rcodecs)
{
    const AVCodecDescriptor* desc = NULL;
    unsigned nb = 0, i = 0;
    while ((desc = avcodec_descriptor_next(desc)))
        nb++;
    const AVCodecDescriptor** codecs = (const AVCodecDescriptor**)av_calloc(nb, sizeof(*codecs));
    if (!codecs) {
        av_log(NULL, AV_LOG_ERROR, "Out of memory\n");
        tool_exit(1);
    }
    desc = NULL;
    while ((desc = avcodec_descriptor_next(desc)))
        codecs[i++] = desc;
    qsort(codecs, nb, sizeof(*codecs), compare_codec_desc);
    *rcodecs = codecs;
    return nb;
}

// Uses its own iterator, so it lists all implementations from the beginning wherever the caller's
// search stands.
static void print_codecs_for_id(AVCodecID id, int encoder)
{
    void* iter = NULL;
    const AVCodec* codec;
    printf(" (%s: ", encoder ? "encoders" : "decoders");
    while ((codec = next_codec_for_id(id, &iter, encoder)))
        printf("%s ", codec->name);
    printf(")");
}

int show_codecs(void*, const char*, const char*)
{
    const AVCodecDescriptor** codecs;
    unsigned nb = get_codecs_sorted(&codecs);
    printf("Codecs:\n"
           " D..... = Decoding supported\n"
           " .E.... = Encoding supported\n"
           " ..V... = Video codec\n"
           " ..A... = Audio codec\n"
           " ..S... = Subtitle codec\n"
           " ...I.. = Intra frame-only codec\n"
           " ....L. = Lossy compression\n"
           " .....S = Lossless compression\n"
           " -------\n");
    for (unsigned i = 0; i < nb; i++) {
        const AVCodecDescriptor* desc = codecs[i];
        const AVCodec* codec;
        void* iter = NULL;
        if (strstr(desc->name, "_deprecated"))
            continue;
        printf(" ");
        printf(avcodec_find_decoder(desc->id) ? "D" : ".");
        printf(avcodec_find_encoder(desc->id) ? "E" : ".");
        printf("%c", get_media_type_char(desc->type));
        printf((desc->props & AV_CODEC_PROP_INTRA_ONLY) ? "I" : ".");
        printf((desc->props & AV_CODEC_PROP_LOSSY) ? "L" : ".");
        printf((desc->props & AV_CODEC_PROP_LOSSLESS) ? "S" : ".");
        printf(" %-20s %s", desc->name, desc->long_name ? desc->long_name : "");
        // The list is worth printing only if some implementation is named differently from the
        // codec. The first such name triggers the complete list, so the loop stops there; a codec
        // whose only decoder has the same name gets no list.
        while ((codec = next_codec_for_id(desc->id, &iter, 0)))
            if (strcmp(codec->name, desc->name)) {
                print_codecs_for_id(desc->id, 0);
                break;
            }
        iter = NULL;
        while ((codec = next_codec_for_id(desc->id, &iter, 1)))
            if (strcmp(codec->name, desc->name)) {
                print_codecs_for_id(desc->id, 1);
                break;
            }
        printf("\n");
    }
    av_free(codecs);
    return 0;
}

// Prints one row per implementation, not per codec, in the sorted codec order. A codec with no
// implementation in the requested direction yields no row.
static void print_codecs(int encoder)
{
    const AVCodecDescriptor** codecs;
    unsigned nb = get_codecs_sorted(&codecs);
    printf("%s:\n"
           " V..... = Video\n"
           " A..... = Audio\n"
           " S..... = Subtitle\n"
           " .F.... = Frame-level multithreading\n"
           " ..S... = Slice-level multithreading\n"
           " ...X.. = Codec is experimental\n"
           " ....B. = Supports draw_horiz_band\n"
           " .....D = Supports direct rendering method 1\n"
           " ------\n",
           encoder ? "Encoders" : "Decoders");
    for (unsigned i = 0; i < nb; i++) {
        const AVCodecDescriptor* desc = codecs[i];
        const AVCodec* codec;
        void* iter = NULL;
        while ((codec = next_codec_for_id(desc->id, &iter, encoder))) {
            printf(" %c", get_media_type_char(desc->type));
            printf((codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) ? "F" : ".");
            printf((codec->capabilities & AV_CODEC_CAP_SLICE_THREADS) ? "S" : ".");
            printf((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) ? "X" : ".");
            printf((codec->capabilities & AV_CODEC_CAP_DRAW_HORIZ_BAND) ? "B" : ".");
            printf((codec->capabilities & AV_CODEC_CAP_DR1) ? "D" : ".");
            printf(" %-20s %s", codec->name, codec->long_name ? codec->long_name : "");
            // Names the codec when the implementation's own name does not reveal it.
            if (strcmp(codec->name, desc->name))
                printf(" (codec %s)", desc->name);
            printf("\n");
        }
    }
    av_free(codecs);
}

int show_decoders(void*, const char*, const char*) { print_codecs(0); return 0; }
int show_encoders(void*, const char*, const char*) { print_codecs(1); return 0; }

int show_bsfs(void*, const char*, const char*)
{
    const AVBitStreamFilter* bsf;
    void* opaque = NULL;
    printf("Bitstream filters:\n");
    while ((bsf = av_bsf_iterate(&opaque)))
        printf("%s\n", bsf->name);
    printf("\n");
    return 0;
}

int show_protocols(void*, const char*, const char*)
{
    void* opaque = NULL;
    const char* name;
    printf("Supported file protocols:\nInput:\n");
    while ((name = avio_enum_protocols(&opaque, 0)))
        printf("  %s\n", name);
    printf("Output:\n");
    // Reuses opaque: the finished input loop leaves it ready for a new enumeration, now of output
    // protocols.
    while ((name = avio_enum_protocols(&opaque, 1)))
        printf("  %s\n", name);
    return 0;
}

int show_filters(void*, const char*, const char*)
{
    printf("No filters available: libavfilter disabled\n");
    return 0;
}

int show_pix_fmts(void*, const char*, const char*)
{
    const AVPixFmtDescriptor* d = NULL;
    printf("Pixel formats:\n"
           "I.... = Supported Input  format for conversion\n"
           ".O... = Supported Output format for conversion\n"
           "..H.. = Hardware accelerated format\n"
           "...P. = Paletted format\n"
           "....B = Bitstream format\n"
           "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL\n"
           "-----\n");
    // The two conversion columns are printed as dots for every format, since nothing here queries
    // a converter.
    while ((d = av_pix_fmt_desc_next(d)))
        printf("%c%c%c%c%c %-16s       %d            %2d\n", '.', '.',
               (d->flags & AV_PIX_FMT_FLAG_HWACCEL) ? 'H' : '.', (d->flags & AV_PIX_FMT_FLAG_PAL) ? 'P' : '.',
               (d->flags & AV_PIX_FMT_FLAG_BITSTREAM) ? 'B' : '.', d->name, d->nb_components,
               av_get_bits_per_pixel(d));
    return 0;
}

int show_layouts(void*, const char*, const char*)
{
    char buf[128], buf2[128];
    const AVChannelLayout* ch_layout;
    void* iter = NULL;
    printf("Individual channels:\nNAME           DESCRIPTION\n");
    // Walks the channel ids 0 to 62. Ids without a proper name come back with a "USR" text and are
    // left out.
    for (int i = 0; i < 63; i++) {
        if (av_channel_name(buf, sizeof(buf), (AVChannel)i) < 0 || !strncmp(buf, "USR", 3))
            continue;
        av_channel_description(buf2, sizeof(buf2), (AVChannel)i);
        printf("%-14s %s\n", buf, buf2);
    }
    printf("\nStandard channel layouts:\nNAME           DECOMPOSITION\n");
    while ((ch_layout = av_channel_layout_standard(&iter))) {
        av_channel_layout_describe(ch_layout, buf, sizeof(buf));
        printf("%-14s ", buf);
        // Joins the channel names with plus signs, so stereo reads "FL+FR"; the first channel gets
        // no sign.
        for (int i = 0; i < ch_layout->nb_channels; i++) {
            AVChannel ch = av_channel_layout_channel_from_index(ch_layout, i);
            av_channel_name(buf2, sizeof(buf2), ch);
            printf("%s%s", i ? "+" : "", buf2);
        }
        printf("\n");
    }
    return 0;
}

int show_sample_fmts(void*, const char*, const char*)
{
    char fmt_str[128];
    // Starts at -1, for which the library returns the column titles, so the heading needs no
    // separate print.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; i++)
        printf("%s\n", av_get_sample_fmt_string(fmt_str, sizeof(fmt_str), (AVSampleFormat)i));
    return 0;
}

int show_colors(void*, const char*, const char*)
{
    const char* name;
    const uint8_t* rgb;
    printf("%-32s #RRGGBB\n", "name");
    for (int i = 0; (name = av_get_known_color_name(i, &rgb)); i++)
        printf("%-32s #%02x%02x%02x\n", name, rgb[0], rgb[1], rgb[2]);
    return 0;
}

// Prints the options of a class, then those of its child classes, recursively. flags limits the
// output to matching options, and the text goes through av_log, so install_help_printer must have
// run for it to appear on stdout.
void show_help_children(const AVClass* cls, int flags)
{
    void* iter = NULL;
    const AVClass* child;
    if (cls->option) {
        // The address of cls serves as the object, because av_opt_show2 expects something that
        // begins with a class pointer.
        av_opt_show2(&cls, NULL, flags, 0);
        printf("\n");
    }
    while ((child = av_opt_child_class_iterate(cls, &iter)))
        show_help_children(child, flags);
}

// An option is listed when it has all bits of req_flags, none of rej_flags and, if alt_flags is
// not zero, at least one of those. Calling it with different masks splits one table into sections.
void show_help_options(const option_entry* options, const char* msg, int req_flags, int rej_flags, int alt_flags)
{
    int first = 1;
    for (const option_entry* po = options; po->name; po++) {
        char buf[128];
        if (((po->flags & req_flags) != req_flags) || (alt_flags && !(po->flags & alt_flags)) ||
            (po->flags & rej_flags))
            continue;
        // The heading waits for the first match, so a section without options shows no title, just
        // the blank line at the end.
        if (first) {
            printf("%s\n", msg);
            first = 0;
        }
        av_strlcpy(buf, po->name, sizeof(buf));
        if (po->argname) {
            av_strlcat(buf, " ", sizeof(buf));
            av_strlcat(buf, po->argname, sizeof(buf));
        }
        printf("-%-17s  %s\n", buf, po->help);
    }
    printf("\n");
}

static void print_codec(const AVCodec* c)
{
    int encoder = av_codec_is_encoder(c);
    printf("%s %s [%s]:\n", encoder ? "Encoder" : "Decoder", c->name, c->long_name ? c->long_name : "");
    printf("    General capabilities: ");
    static const struct { int bit; const char* word; } caps[] = {
        {AV_CODEC_CAP_DRAW_HORIZ_BAND, "horizband "}, {AV_CODEC_CAP_DR1, "dr1 "},
        {AV_CODEC_CAP_DELAY, "delay "}, {AV_CODEC_CAP_SMALL_LAST_FRAME, "small "},
        {AV_CODEC_CAP_SUBFRAMES, "subframes "}, {AV_CODEC_CAP_EXPERIMENTAL, "exp "},
        {AV_CODEC_CAP_CHANNEL_CONF, "chconf "}, {AV_CODEC_CAP_PARAM_CHANGE, "paramchange "},
        {AV_CODEC_CAP_VARIABLE_FRAME_SIZE, "variable "},
        {AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS, "threads "},
        {AV_CODEC_CAP_AVOID_PROBING, "avoidprobe "}, {AV_CODEC_CAP_HARDWARE, "hardware "},
        {AV_CODEC_CAP_HYBRID, "hybrid "},
    };
    // Tests for any bit of the entry, so the combined threading entry prints "threads" once
    // whichever kinds are supported.
    for (const auto& cap : caps)
        if (c->capabilities & cap.bit)
            printf("%s", cap.word);
    if (!c->capabilities)
        printf("none");
    printf("\n");
    if (c->type == AVMEDIA_TYPE_VIDEO || c->type == AVMEDIA_TYPE_AUDIO) {
        printf("    Threading capabilities: ");
        // The cases compare the whole masked value, so frame and slice together need a case of
        // their own.
        switch (c->capabilities &
                (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS)) {
        case AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS: printf("frame and slice"); break;
        case AV_CODEC_CAP_FRAME_THREADS: printf("frame"); break;
        case AV_CODEC_CAP_SLICE_THREADS: printf("slice"); break;
        case AV_CODEC_CAP_OTHER_THREADS: printf("other"); break;
        default: printf("none"); break;
        }
        printf("\n");
    }
    // Entry 0 is probed first so that the heading appears only when there is something to list.
    if (avcodec_get_hw_config(c, 0)) {
        printf("    Supported hardware devices: ");
        for (int i = 0;; i++) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(c, i);
            if (!config)
                break;
            printf("%s ", av_hwdevice_get_type_name(config->device_type));
        }
        printf("\n");
    }
    // This and the following lists may be NULL, which skips their section. Each array ends with
    // its own marker: a zero numerator, a "none" format, a zero rate or a layout without channels.
    if (c->supported_framerates) {
        printf("    Supported framerates:");
        for (const AVRational* fps = c->supported_framerates; fps->num; fps++)
            printf(" %d/%d", fps->num, fps->den);
        printf("\n");
    }
    if (c->pix_fmts) {
        printf("    Supported pixel formats:");
        for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
            printf(" %s", av_get_pix_fmt_name(*p));
        printf("\n");
    }
    if (c->supported_samplerates) {
        printf("    Supported sample rates:");
        for (const int* r = c->supported_samplerates; *r; r++)
            printf(" %d", *r);
        printf("\n");
    }
    if (c->sample_fmts) {
        printf("    Supported sample formats:");
        for (const AVSampleFormat* s = c->sample_fmts; *s != AV_SAMPLE_FMT_NONE; s++)
            printf(" %s", av_get_sample_fmt_name(*s));
        printf("\n");
    }
    if (c->ch_layouts) {
        char name[128];
        printf("    Supported channel layouts:");
        for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; l++) {
            av_channel_layout_describe(l, name, sizeof(name));
            printf(" %s", name);
        }
        printf("\n");
    }
    if (c->priv_class)
        show_help_children(c->priv_class, AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_DECODING_PARAM);
}

// Accepts the name of an implementation or of a codec. The exact implementation is tried first;
// failing that, all encoders or decoders of the codec with that name are described.
static void show_help_codec(const char* name, int encoder)
{
    if (!name) {
        av_log(NULL, AV_LOG_ERROR, "No codec name specified.\n");
        return;
    }
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (codec) {
        print_codec(codec);
        return;
    }
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(name);
    if (desc) {
        void* iter = NULL;
        int printed = 0;
        while ((codec = next_codec_for_id(desc->id, &iter, encoder))) {
            printed = 1;
            print_codec(codec);
        }
        // The name is valid but this build has nothing for it, which deserves a different message
        // from an unknown name.
        if (!printed)
            av_log(NULL, AV_LOG_ERROR,
                   "Codec '%s' is known to FFmpeg, but no %s for it are available. FFmpeg might need to be "
                   "recompiled with additional external libraries.\n",
                   name, encoder ? "encoders" : "decoders");
    } else {
        av_log(NULL, AV_LOG_ERROR, "Codec '%s' is not recognized by FFmpeg.\n", name);
    }
}

static void show_help_demuxer(const char* name)
{
    if (!name)
        name = "";
    const AVInputFormat* fmt = av_find_input_format(name);
    if (!fmt) {
        av_log(NULL, AV_LOG_ERROR, "Unknown format '%s'.\n", name);
        return;
    }
    printf("Demuxer %s [%s]:\n", fmt->name, fmt->long_name);
    if (fmt->extensions)
        printf("    Common extensions: %s.\n", fmt->extensions);
    if (fmt->priv_class)
        show_help_children(fmt->priv_class, AV_OPT_FLAG_DECODING_PARAM);
}

static void show_help_muxer(const char* name)
{
    if (!name)
        name = "";
    const AVOutputFormat* fmt = av_guess_format(name, NULL, NULL);
    if (!fmt) {
        av_log(NULL, AV_LOG_ERROR, "Unknown format '%s'.\n", name);
        return;
    }
    printf("Muxer %s [%s]:\n", fmt->name, fmt->long_name);
    if (fmt->extensions)
        printf("    Common extensions: %s.\n", fmt->extensions);
    if (fmt->mime_type)
        printf("    Mime type: %s.\n", fmt->mime_type);
    const AVCodecDescriptor* desc;
    // The descriptor is looked up only when the muxer has a default codec of that kind, and
    // printed only if the lookup succeeds.
    if (fmt->video_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->video_codec)))
        printf("    Default video codec: %s.\n", desc->name);
    if (fmt->audio_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->audio_codec)))
        printf("    Default audio codec: %s.\n", desc->name);
    if (fmt->subtitle_codec != AV_CODEC_ID_NONE && (desc = avcodec_descriptor_get(fmt->subtitle_codec)))
        printf("    Default subtitle codec: %s.\n", desc->name);
    if (fmt->priv_class)
        show_help_children(fmt->priv_class, AV_OPT_FLAG_ENCODING_PARAM);
}

static void show_help_protocol(const char* name)
{
    if (!name) {
        av_log(NULL, AV_LOG_ERROR, "No protocol name specified.\n");
        return;
    }
    const AVClass* proto_class = avio_protocol_get_class(name);
    if (!proto_class) {
        av_log(NULL, AV_LOG_ERROR, "Unknown protocol '%s'.\n", name);
        return;
    }
    show_help_children(proto_class, AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
}

static void show_help_bsf(const char* name)
{
    if (!name) {
        av_log(NULL, AV_LOG_ERROR, "No bitstream filter name specified.\n");
        return;
    }
    const AVBitStreamFilter* bsf = av_bsf_get_by_name(name);
    if (!bsf) {
        av_log(NULL, AV_LOG_ERROR, "Unknown bit stream filter '%s'.\n", name);
        return;
    }
    printf("Bit stream filter %s\n", bsf->name);
    // The list is optional and ends at AV_CODEC_ID_NONE. An id without a descriptor prints as
    // "unknown" instead of dereferencing NULL.
    if (bsf->codec_ids) {
        printf("    Supported codecs:");
        for (const AVCodecID* id = bsf->codec_ids; *id != AV_CODEC_ID_NONE; id++) {
            const AVCodecDescriptor* d = avcodec_descriptor_get(*id);
            printf(" %s", d ? d->name : "unknown");
        }
        printf("\n");
    }
    if (bsf->priv_class)
        show_help_children(bsf->priv_class, AV_OPT_FLAG_BSF_PARAM);
}

// Splits "topic=name" and passes the name to the matching helper: "decoder=h264" describes the
// h264 decoder. Without '=' par is NULL, which the helpers here accept. An unknown or empty topic
// goes to show_help_default.
int show_help(void*, const char*, const char* arg)
{
    // A copy is needed because the text is cut at '=' in place. par points into this copy, so it
    // must not be freed before the helper returns.
    char* topic = av_strdup(arg ? arg : "");
    if (!topic)
        return AVERROR(ENOMEM);
    char* par = strchr(topic, '=');
    install_help_printer();
    if (par)
        *par++ = 0;
    if (!*topic)
        show_help_default(topic, par);
    else if (!strcmp(topic, "decoder"))
        show_help_codec(par, 0);
    else if (!strcmp(topic, "encoder"))
        show_help_codec(par, 1);
    else if (!strcmp(topic, "demuxer"))
        show_help_demuxer(par);
    else if (!strcmp(topic, "muxer"))
        show_help_muxer(par);
    else if (!strcmp(topic, "protocol"))
        show_help_protocol(par);
    else if (!strcmp(topic, "bsf"))
        show_help_bsf(par);
    else
        show_help_default(topic, par);
    av_freep(&topic);
    return 0;
}
