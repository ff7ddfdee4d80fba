// Filter graphs: declaration, binding to streams, configuration and the
// filters the tool inserts by itself.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/bprint.h>
#include <libavutil/pixdesc.h>
}
#include <cerrno>
#include <cmath>
#include <cstring>

// Reads the whole file into one heap string that the caller owns and must release with av_free.
// Every failure gives NULL, but only a failed open is logged here.
char* read_file_text(const char* filename)
{
    AVIOContext* pb = NULL;
    int ret = avio_open(&pb, filename, AVIO_FLAG_READ);
    AVBPrint bprint;
    char* str;
    if (ret < 0) {
        av_log(NULL, AV_LOG_ERROR, "Error opening file %s.\n", filename);
        return NULL;
    }
    // With an unlimited size the buffer moves to the heap as the text grows, so a long script is
    // not cut at the size of the struct's internal buffer.
    av_bprint_init(&bprint, 0, AV_BPRINT_SIZE_UNLIMITED);
    ret = avio_read_to_bprint(pb, &bprint, SIZE_MAX);
    avio_closep(&pb);
    if (ret < 0) {
        av_bprint_finalize(&bprint, NULL);
        return NULL;
    }
    // Finalizing with a target pointer hands the text over as a separate allocation. Passing NULL,
    // as in the error path, just drops it.
    ret = av_bprint_finalize(&bprint, &str);
    if (ret < 0)
        return NULL;
    return str;
}

static AVFifo* new_frame_queue(void)
{
    // The elements are frame pointers, not frames, so whoever reads the queue must free what comes
    // out. Eight slots are only the start, since the queue grows when it is full.
    return av_fifo_alloc2(8, sizeof(AVFrame*), AV_FIFO_FLAG_AUTO_GROW);
}

// A graph input fed by the stream, with a queue for frames that arrive
// before the graph can be configured.
static void new_input_filter(tool_filter_graph* fg, tool_input_stream* ist, char* name)
{
    // Zeroed memory matters here: the layout, the hardware context and the filter pointer must
    // start out empty, because later code unrefs or tests them before setting them.
    tool_input_filter* ifilter = (tool_input_filter*)av_mallocz(sizeof(*ifilter));
    if (!ifilter)
        tool_exit(1);
    GROW_ARRAY(fg->inputs, fg->nb_inputs);
    fg->inputs[fg->nb_inputs - 1] = ifilter;
    ifilter->ist = ist;
    ifilter->graph = fg;
    // -1 marks the format as unknown. ifilter_has_all_input_formats reports the graph as not ready
    // while an audio or video input still has it.
    ifilter->format = -1;
    // This is the type of the stream, not of the pad, so a subtitle stream that feeds a video pad
    // is recorded as a subtitle.
    ifilter->type = ist->st->codecpar->codec_type;
    ifilter->name = name;
    ifilter->frame_queue = new_frame_queue();
    if (!ifilter->frame_queue)
        tool_exit(1);
    GROW_ARRAY(ist->filters, ist->nb_filters);
    // The same object is now reachable from the graph and from the stream. The graph's list is the
    // owner, and free_filtergraphs releases it from there.
    ist->filters[ist->nb_filters - 1] = ifilter;
}

int filtergraph_is_simple(tool_filter_graph* fg)
{
    // Only the -filter_complex options set graph_desc. A graph from init_simple_filtergraph leaves
    // it NULL and takes its description from the output stream when it is configured.
    return !fg->graph_desc;
}

// Builds the graph for one input stream feeding one output stream. Nothing is parsed yet;
// configure_filtergraph does that later. Allocation failures end the program, so the only value
// returned is 0.
int init_simple_filtergraph(tool_input_stream* ist, tool_output_stream* ost)
{
    tool_filter_graph* fg = (tool_filter_graph*)av_mallocz(sizeof(*fg));
    if (!fg)
        tool_exit(1);
    // The array has not grown yet, so the current count is already the index this graph will get.
    // With two graphs present it becomes 2, and the count then rises to 3.
    fg->index = nb_filtergraphs;

    tool_output_filter* ofilter = (tool_output_filter*)av_mallocz(sizeof(*ofilter));
    if (!ofilter)
        tool_exit(1);
    GROW_ARRAY(fg->outputs, fg->nb_outputs);
    fg->outputs[0] = ofilter;
    ofilter->ost = ost;
    ofilter->graph = fg;
    ofilter->format = -1;
    ofilter->type = ost->st->codecpar->codec_type;
    ost->filter = ofilter;

    new_input_filter(fg, ist, NULL);
    GROW_ARRAY(filtergraphs, nb_filtergraphs);
    filtergraphs[nb_filtergraphs - 1] = fg;
    return 0;
}

// Makes the readable name of an open pad, used in messages. A filter with several pads on that
// side gives "filter:pad", one with a single pad just the filter name. The string is allocated and
// belongs to the caller.
static char* describe_filter_link(AVFilterInOut* inout, int in)
{
    AVFilterContext* ctx = inout->filter_ctx;
    unsigned nb_pads = in ? ctx->nb_inputs : ctx->nb_outputs;
    if (nb_pads > 1)
        return av_asprintf("%s:%s", ctx->name, avfilter_pad_get_name(in ? ctx->input_pads : ctx->output_pads, inout->pad_idx));
    return av_strdup(ctx->name);
}

// Finds the stream for one open input pad of a complex graph and binds it. A labelled pad names
// its stream; an unlabelled one takes the first unused stream of its type. Every mismatch ends the
// program, so the caller has no error to check.
static void init_input_filter(tool_filter_graph* fg, AVFilterInOut* in)
{
    tool_input_stream* ist = NULL;
    AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    int i;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
        av_log(NULL, AV_LOG_FATAL, "Only video and audio filters supported currently.\n");
        tool_exit(1);
    }
    if (in->name) {
        AVFormatContext* s;
        AVStream* st = NULL;
        char* p;
        // strtol leaves p at the first character after the number. For the label "0:v" the index
        // is 0 and p points to ":v", so the specifier matched below is "v".
        int file_idx = (int)strtol(in->name, &p, 0);
        if (file_idx < 0 || file_idx >= nb_input_files) {
            av_log(NULL, AV_LOG_FATAL, "Invalid file index %d in filtergraph description %s.\n", file_idx, fg->graph_desc);
            tool_exit(1);
        }
        s = input_files[file_idx]->ctx;
        for (i = 0; i < (int)s->nb_streams; i++) {
            AVMediaType stream_type = s->streams[i]->codecpar->codec_type;
            // A subtitle stream may feed a video pad, as configure_input_video_filter prepares it
            // to be drawn as pictures. Other type mismatches are skipped.
            if (stream_type != type && !(stream_type == AVMEDIA_TYPE_SUBTITLE && type == AVMEDIA_TYPE_VIDEO))
                continue;
            // The first match wins, so a specifier that fits several streams binds the one with
            // the lowest index.
            if (match_stream_specifier(s, s->streams[i], *p == ':' ? p + 1 : p) == 1) {
                st = s->streams[i];
                break;
            }
        }
        if (!st) {
            av_log(NULL, AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches no streams.\n", p,
                   fg->graph_desc);
            tool_exit(1);
        }
        // input_streams is one flat list over all files. With ist_index 3 for this file and stream
        // index 1, the entry is number 4.
        ist = input_streams[input_files[file_idx]->ist_index + st->index];
        if (ist->user_set_discard == AVDISCARD_ALL) {
            av_log(NULL, AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches a disabled input stream.\n",
                   p, fg->graph_desc);
            tool_exit(1);
        }
    } else {
        for (i = 0; i < nb_input_streams; i++) {
            ist = input_streams[i];
            if (ist->user_set_discard == AVDISCARD_ALL)
                continue;
            // A stream whose discard flag is still set has not been claimed yet. Because the flag
            // is cleared below, two unlabelled video pads get two different video streams instead
            // of the same one twice.
            if (ist->dec_ctx->codec_type == type && ist->discard)
                break;
        }
        if (i == nb_input_streams) {
            av_log(NULL, AV_LOG_FATAL, "Cannot find a matching stream for unlabeled input pad %d on filter %s\n",
                   in->pad_idx, in->filter_ctx->name);
            tool_exit(1);
        }
    }
    ist->discard = 0;
    // The bit is or-ed in so that reasons for decoding recorded earlier stay set.
    ist->decoding_needed |= 2;
    // The demuxer must deliver this stream's packets from now on, even if nothing else uses the
    // stream.
    ist->st->discard = AVDISCARD_NONE;

    new_input_filter(fg, ist, describe_filter_link(in, 1));
}

// Parses the description once in a temporary graph, only to learn which pads are open. Inputs are
// bound to streams at once, while outputs are recorded without an output stream. The graph that
// really runs is built later by configure_filtergraph from the same text.
int init_complex_filtergraph(tool_filter_graph* fg)
{
    AVFilterInOut *inputs, *outputs, *cur;
    int ret = 0;
    AVFilterGraph* graph = avfilter_graph_alloc();
    if (!graph)
        return AVERROR(ENOMEM);
    // This graph never processes a frame, so one thread is enough.
    graph->nb_threads = 1;
    ret = avfilter_graph_parse2(graph, fg->graph_desc, &inputs, &outputs);
    if (ret < 0)
        goto fail;
    for (cur = inputs; cur; cur = cur->next)
        init_input_filter(fg, cur);
    for (cur = outputs; cur;) {
        tool_output_filter* ofilter = (tool_output_filter*)av_mallocz(sizeof(*ofilter));
        if (!ofilter)
            tool_exit(1);
        GROW_ARRAY(fg->outputs, fg->nb_outputs);
        fg->outputs[fg->nb_outputs - 1] = ofilter;
        ofilter->graph = fg;
        // The list node is kept by the output and freed in free_filtergraphs, which is why outputs
        // is not freed at the end of this function.
        ofilter->out_tmp = cur;
        // The type and name are taken now because filter_ctx belongs to the temporary graph and
        // goes away with it below.
        ofilter->type = avfilter_pad_get_type(cur->filter_ctx->output_pads, cur->pad_idx);
        ofilter->name = describe_filter_link(cur, 0);
        ofilter->format = -1;
        cur = cur->next;
        // The node is cut from the list only after cur has moved on. Each output then owns exactly
        // one node, and freeing one cannot free its neighbours.
        ofilter->out_tmp->next = NULL;
    }
fail:
    avfilter_inout_free(&inputs);
    avfilter_graph_free(&graph);
    return ret;
}

// Every output pad must have an output stream by the time this runs, otherwise its frames would
// have nowhere to go. Simple graphs pass, since init_simple_filtergraph sets ost itself.
void check_filter_outputs(void)
{
    for (int i = 0; i < nb_filtergraphs; i++)
        for (int n = 0; n < filtergraphs[i]->nb_outputs; n++) {
            tool_output_filter* output = filtergraphs[i]->outputs[n];
            if (!output->ost) {
                av_log(NULL, AV_LOG_FATAL, "Filter %s has an unconnected output\n", output->name);
                tool_exit(1);
            }
        }
}

// Only stores the description; parsing waits for init_complex_filtergraph. The argument is copied,
// so the graph owns its text.
int opt_filter_complex(void*, const char*, const char* arg)
{
    tool_filter_graph* fg = (tool_filter_graph*)av_mallocz(sizeof(*fg));
    if (!fg)
        return AVERROR(ENOMEM);
    GROW_ARRAY(filtergraphs, nb_filtergraphs);
    filtergraphs[nb_filtergraphs - 1] = fg;
    fg->index = nb_filtergraphs - 1;
    fg->graph_desc = av_strdup(arg);
    if (!fg->graph_desc)
        return AVERROR(ENOMEM);
    input_stream_potentially_available = 1;
    return 0;
}

// Does the same as opt_filter_complex but takes the text from a file. The buffer from
// read_file_text becomes graph_desc without a second copy, and is freed here only if the graph
// cannot be allocated.
int opt_filter_complex_script(void*, const char*, const char* arg)
{
    char* graph_desc = read_file_text(arg);
    if (!graph_desc)
        return AVERROR(EINVAL);
    tool_filter_graph* fg = (tool_filter_graph*)av_mallocz(sizeof(*fg));
    if (!fg) {
        av_free(graph_desc);
        return AVERROR(ENOMEM);
    }
    GROW_ARRAY(filtergraphs, nb_filtergraphs);
    filtergraphs[nb_filtergraphs - 1] = fg;
    fg->index = nb_filtergraphs - 1;
    fg->graph_desc = graph_desc;
    input_stream_potentially_available = 1;
    return 0;
}

// Adds a trim filter behind last_filter when there is a limit to apply. On success last_filter and
// pad_idx point to the new end of the chain, or stay as they were if nothing was needed. On
// failure they are unchanged.
static int insert_trim(int64_t start_time, int64_t duration, AVFilterContext** last_filter, int* pad_idx,
                       const char* filter_name)
{
    AVFilterGraph* graph = (*last_filter)->graph;
    AVFilterContext* ctx;
    const AVFilter* trim;
    AVMediaType type = avfilter_pad_get_type((*last_filter)->output_pads, *pad_idx);
    const char* name = (type == AVMEDIA_TYPE_VIDEO) ? "trim" : "atrim";
    int ret = 0;

    // INT64_MAX means no duration limit and AV_NOPTS_VALUE means no start. With neither limit, no
    // filter is added and the call succeeds.
    if (duration == INT64_MAX && start_time == AV_NOPTS_VALUE)
        return 0;
    trim = avfilter_get_by_name(name);
    if (!trim) {
        av_log(NULL, AV_LOG_ERROR, "%s filter not present, cannot limit recording time.\n", name);
        return AVERROR_FILTER_NOT_FOUND;
    }
    // The filter is allocated without being initialized, because its options have to be set before
    // avfilter_init_str runs. avfilter_graph_create_filter would do both in one step.
    ctx = avfilter_graph_alloc_filter(graph, trim, filter_name);
    if (!ctx)
        return AVERROR(ENOMEM);
    if (duration != INT64_MAX)
        ret = av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
    // The ret check keeps an earlier failure from being overwritten by a successful second call.
    if (ret >= 0 && start_time != AV_NOPTS_VALUE)
        ret = av_opt_set_int(ctx, "starti", start_time, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) {
        av_log(ctx, AV_LOG_ERROR, "Error configuring the %s filter", name);
        return ret;
    }
    ret = avfilter_init_str(ctx, NULL);
    if (ret < 0)
        return ret;
    ret = avfilter_link(*last_filter, *pad_idx, ctx, 0);
    if (ret < 0)
        return ret;
    *last_filter = ctx;
    *pad_idx = 0;
    return 0;
}

// Creates a filter and links it behind the given pad, moving last_filter and pad_idx forward only
// on success. The filter's type name also serves as its instance name. Use append_filter where a
// separate instance name is wanted.
static int insert_filter(AVFilterContext** last_filter, int* pad_idx, const char* filter_name, const char* args)
{
    AVFilterGraph* graph = (*last_filter)->graph;
    AVFilterContext* ctx;
    int ret = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter_name), filter_name, args, NULL, graph);
    if (ret < 0)
        return ret;
    ret = avfilter_link(*last_filter, *pad_idx, ctx, 0);
    if (ret < 0)
        return ret;
    *last_filter = ctx;
    *pad_idx = 0;
    return 0;
}

// The pixel format choice for a video output, or NULL for none.
static char* choose_pix_fmts(tool_output_filter* ofilter, AVBPrint* bprint)
{
    tool_output_stream* ost = ofilter->ost;
    const AVDictionaryEntry* strict_dict = av_dict_get(ost->encoder_opts, "strict", NULL, 0);
    // The strict option is applied to the encoder context early because strict_std_compliance is
    // read further down to pick the format list.
    if (strict_dict)
        av_opt_set(ost->enc_ctx, "strict", strict_dict->value, 0);

    // With keep_pix_fmt the graph may not insert conversions of its own, so a format mismatch
    // fails during configuration rather than being converted.
    if (ost->keep_pix_fmt) {
        avfilter_graph_set_auto_convert(ofilter->graph->graph, AVFILTER_AUTO_CONVERT_NONE);
        if (ost->enc_ctx->pix_fmt == AV_PIX_FMT_NONE)
            return NULL;
        return av_strdup(av_get_pix_fmt_name(ost->enc_ctx->pix_fmt));
    }
    const AVPixelFormat* list = ost->enc ? ost->enc->pix_fmts : NULL;
    static const AVPixelFormat mjpeg_formats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                                  AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                                  AV_PIX_FMT_NONE};
    static const AVPixelFormat ljpeg_formats[] = {AV_PIX_FMT_BGR24, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGR0,
                                                  AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUVJ422P,
                                                  AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P,
                                                  AV_PIX_FMT_NONE};
    // Below normal compliance, these two encoders are offered wider lists than the one they
    // declare.
    if (ost->enc && ost->enc_ctx->strict_std_compliance < FF_COMPLIANCE_NORMAL) {
        if (ost->enc->id == AV_CODEC_ID_MJPEG)
            list = mjpeg_formats;
        else if (ost->enc->id == AV_CODEC_ID_LJPEG)
            list = ljpeg_formats;
    }
    // A format already set on the encoder wins. It is kept if the list has it or if there is no
    // list, and otherwise replaced by the closest entry.
    if (ost->enc_ctx->pix_fmt != AV_PIX_FMT_NONE) {
        AVPixelFormat target = ost->enc_ctx->pix_fmt;
        if (list) {
            const AVPixelFormat* p = list;
            for (; *p != AV_PIX_FMT_NONE; p++)
                if (*p == target)
                    break;
            // Reaching the terminator means the search ended without a match.
            if (*p == AV_PIX_FMT_NONE) {
                const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(target);
                // An even number of components is taken as a sign of alpha: 2 or 4 give 1, while 1
                // or 3 give 0. It tells the search below whether losing alpha counts.
                int has_alpha = desc ? desc->nb_components % 2 == 0 : 0;
                AVPixelFormat best = AV_PIX_FMT_NONE;
                // Keeps a running winner: best starts as none and is compared with one list entry
                // at a time, so the survivor is the entry closest to target.
                for (p = list; *p != AV_PIX_FMT_NONE; p++)
                    best = av_find_best_pix_fmt_of_2(best, *p, target, has_alpha, NULL);
                av_log(NULL, AV_LOG_WARNING, "Incompatible pixel format '%s' for codec '%s', auto-selecting format '%s'\n",
                       av_get_pix_fmt_name(target), ost->enc->name, av_get_pix_fmt_name(best));
                target = best;
            }
        }
        return av_strdup(av_get_pix_fmt_name(target));
    }
    if (list) {
        // Builds a list for the format filter, such as "yuv420p|yuv422p", from which the graph
        // negotiates one entry.
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; p++)
            av_bprintf(bprint, "%s%s", p == list ? "" : "|", av_get_pix_fmt_name(*p));
        if (!av_bprint_is_complete(bprint))
            tool_exit(1);
        // This string still belongs to bprint, unlike the av_strdup results returned above. The
        // caller tells them apart by comparing pointers before it frees.
        return bprint->str;
    }
    return NULL;
}

// Builds the chain from the graph's open pad to a new buffersink: an optional scaler, an optional
// format filter, an optional trim, then the sink. last_filter and pad_idx mark the current end of
// the chain throughout.
static int configure_output_video_filter(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    tool_output_stream* ost = ofilter->ost;
    tool_output_file* of = output_files[ost->file_index];
    AVFilterContext* last_filter = out->filter_ctx;
    AVBPrint bprint;
    int pad_idx = out->pad_idx;
    int ret;
    char name[255];

    snprintf(name, sizeof(name), "out_%d_%d", ost->file_index, ost->index);
    // The sink is created first but linked last, after the filters in between are known.
    ret = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("buffersink"), name, NULL, NULL, fg->graph);
    if (ret < 0)
        return ret;

    // After a first successful configuration the width and height hold the size of the sink. A
    // rebuilt graph therefore scales to the size the output already had, unless autoscale is off.
    if ((ofilter->width || ofilter->height) && ost->autoscale) {
        char args[255];
        AVFilterContext* filter;
        const AVDictionaryEntry* e = NULL;
        snprintf(args, sizeof(args), "%d:%d", ofilter->width, ofilter->height);
        // An empty key with the ignore-suffix flag visits every entry. With size 1280x720 and one
        // entry flags=bicubic, args becomes "1280:720:flags=bicubic".
        while ((e = av_dict_get(ost->sws_dict, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_strlcatf(args, sizeof(args), ":%s=%s", e->key, e->value);
        snprintf(name, sizeof(name), "scaler_out_%d_%d", ost->file_index, ost->index);
        if ((ret = avfilter_graph_create_filter(&filter, avfilter_get_by_name("scale"), name, args, NULL, fg->graph)) < 0)
            return ret;
        if ((ret = avfilter_link(last_filter, pad_idx, filter, 0)) < 0)
            return ret;
        last_filter = filter;
        pad_idx = 0;
    }

    av_bprint_init(&bprint, 0, AV_BPRINT_SIZE_UNLIMITED);
    char* pix_fmts = NULL;
    // Hands a format fixed on the output, possibly by an earlier configuration, to the encoder if
    // it has none. This must come before choose_pix_fmts, which looks at the encoder's value.
    if (ofilter->format != -1 && ost->keep_pix_fmt == 0 && ost->enc_ctx->pix_fmt == AV_PIX_FMT_NONE)
        ost->enc_ctx->pix_fmt = (AVPixelFormat)ofilter->format;
    pix_fmts = choose_pix_fmts(ofilter, &bprint);
    if (pix_fmts) {
        AVFilterContext* filter;
        ret = avfilter_graph_create_filter(&filter, avfilter_get_by_name("format"), "format", pix_fmts, NULL, fg->graph);
        // A string inside bprint is released by the finalize call, so only a separate copy is
        // freed here. Both must wait until the filter has been created from the text.
        if (pix_fmts != bprint.str)
            av_free(pix_fmts);
        av_bprint_finalize(&bprint, NULL);
        if (ret < 0)
            return ret;
        if ((ret = avfilter_link(last_filter, pad_idx, filter, 0)) < 0)
            return ret;
        last_filter = filter;
        pad_idx = 0;
    } else {
        av_bprint_finalize(&bprint, NULL);
    }

    snprintf(name, sizeof(name), "trim_out_%d_%d", ost->file_index, ost->index);
    ret = insert_trim(of->start_time, of->recording_time, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;
    return avfilter_link(last_filter, pad_idx, ofilter->filter, 0);
}

// Builds the audio chain from the open pad to a new abuffersink, in this order: channel mapping,
// format limits, padding, trim, sink.
static int configure_output_audio_filter(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    tool_output_stream* ost = ofilter->ost;
    tool_output_file* of = output_files[ost->file_index];
    AVCodecContext* codec = ost->enc_ctx;
    AVFilterContext* last_filter = out->filter_ctx;
    int pad_idx = out->pad_idx;
    AVBPrint args;
    char name[255];
    int ret;

    snprintf(name, sizeof(name), "out_%d_%d", ost->file_index, ost->index);
    ret = avfilter_graph_create_filter(&ofilter->filter, avfilter_get_by_name("abuffersink"), name, NULL, NULL, fg->graph);
    if (ret < 0)
        return ret;
    // Lets the sink accept any channel count, including layouts that are known only by their
    // number of channels.
    if ((ret = av_opt_set_int(ofilter->filter, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN)) < 0)
        return ret;

    // A channel map becomes a pan filter. With two mapped channels and the map {1, -1} the text is
    // "0x3|c0=c1": stereo output, the left taken from input channel 1. The right has no term and
    // stays silent.
    if (ost->audio_channels_mapped) {
        AVChannelLayout mapped = {};
        av_channel_layout_default(&mapped, ost->audio_channels_mapped);
        av_bprint_init(&args, 0, AV_BPRINT_SIZE_UNLIMITED);
        av_bprintf(&args, "0x%" PRIx64, mapped.order == AV_CHANNEL_ORDER_NATIVE ? mapped.u.mask : (uint64_t)0);
        for (int i = 0; i < ost->audio_channels_mapped; i++)
            if (ost->audio_channels_map[i] != -1)
                av_bprintf(&args, "|c%d=c%d", i, ost->audio_channels_map[i]);
        av_log(NULL, AV_LOG_INFO, "-map_channel is forwarded to lavfi similarly to -af pan=%s.\n", args.str);
        ret = insert_filter(&last_filter, &pad_idx, "pan", args.str);
        av_bprint_finalize(&args, NULL);
        if (ret < 0)
            return ret;
    }

    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC && codec->ch_layout.nb_channels) {
        // The count is saved first because uninit clears the layout. An unspecified layout with 2
        // channels then becomes plain stereo.
        int nb = codec->ch_layout.nb_channels;
        av_channel_layout_uninit(&codec->ch_layout);
        av_channel_layout_default(&codec->ch_layout, nb);
    }

    av_bprint_init(&args, 0, AV_BPRINT_SIZE_UNLIMITED);
    int any = 0;
    // sample formats
    if (ofilter->format != -1) {
        av_bprintf(&args, "sample_fmts=%s:", av_get_sample_fmt_name((AVSampleFormat)ofilter->format));
        any = 1;
    } else if (ofilter->formats) {
        av_bprintf(&args, "sample_fmts=");
        // The three lists end in different ways: formats with -1, sample rates with 0, and channel
        // layouts with an entry that has no channels.
        for (int i = 0; ofilter->formats[i] != -1; i++)
            av_bprintf(&args, "%s%s", i ? "|" : "", av_get_sample_fmt_name((AVSampleFormat)ofilter->formats[i]));
        av_bprintf(&args, ":");
        any = 1;
    }
    if (ofilter->sample_rate) {
        av_bprintf(&args, "sample_rates=%d:", ofilter->sample_rate);
        any = 1;
    } else if (ofilter->sample_rates) {
        av_bprintf(&args, "sample_rates=");
        for (int i = 0; ofilter->sample_rates[i]; i++)
            av_bprintf(&args, "%s%d", i ? "|" : "", ofilter->sample_rates[i]);
        av_bprintf(&args, ":");
        any = 1;
    }
    if (ofilter->ch_layout.nb_channels) {
        char buf[128];
        av_channel_layout_describe(&ofilter->ch_layout, buf, sizeof(buf));
        av_bprintf(&args, "channel_layouts=%s:", buf);
        any = 1;
    } else if (ofilter->ch_layouts) {
        char buf[128];
        av_bprintf(&args, "channel_layouts=");
        for (int i = 0; ofilter->ch_layouts[i].nb_channels; i++) {
            av_channel_layout_describe(&ofilter->ch_layouts[i], buf, sizeof(buf));
            av_bprintf(&args, "%s%s", i ? "|" : "", buf);
        }
        av_bprintf(&args, ":");
        any = 1;
    }
    if (any) {
        AVFilterContext* format;
        // Each part above ends in a colon, so "sample_fmts=s16:sample_rates=48000:" loses just its
        // last character. The any flag guarantees that there is one to remove.
        args.str[args.len - 1] = 0; // the last ':'
        snprintf(name, sizeof(name), "format_out_%d_%d", ost->file_index, ost->index);
        ret = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), name, args.str, NULL, fg->graph);
        if (ret < 0) {
            av_bprint_finalize(&args, NULL);
            return ret;
        }
        ret = avfilter_link(last_filter, pad_idx, format, 0);
        if (ret < 0) {
            av_bprint_finalize(&args, NULL);
            return ret;
        }
        last_filter = format;
        pad_idx = 0;
    }
    av_bprint_finalize(&args, NULL);

    // apad can produce silence without end. It is added only when the shortest stream ends the
    // file and the file also has a video stream.
    if (ost->apad && of->shortest) {
        int have_video = 0;
        for (int i = 0; i < (int)of->ctx->nb_streams; i++)
            if (of->ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                have_video = 1;
        if (have_video) {
            av_log(NULL, AV_LOG_INFO, "-apad is forwarded to lavfi similarly to -af apad=%s.\n", ost->apad);
            ret = insert_filter(&last_filter, &pad_idx, "apad", ost->apad);
            if (ret < 0)
                return ret;
        }
    }

    snprintf(name, sizeof(name), "trim for output stream %d:%d", ost->file_index, ost->index);
    // The limits are those of the output file, and the trim sits last so that it also cuts padding
    // added by apad.
    ret = insert_trim(of->start_time, of->recording_time, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;
    return avfilter_link(last_filter, pad_idx, ofilter->filter, 0);
}

int configure_output_filter(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    // Without an output stream the builders below would have no file, encoder or options to read,
    // so this ends the program instead of returning an error.
    if (!ofilter->ost) {
        av_log(NULL, AV_LOG_FATAL, "Filter %s has an unconnected output\n", ofilter->name);
        tool_exit(1);
    }
    // The choice follows the type of the pad in the new graph, not the type stored in ofilter.
    switch (avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx)) {
    case AVMEDIA_TYPE_VIDEO: return configure_output_video_filter(fg, ofilter, out);
    case AVMEDIA_TYPE_AUDIO: return configure_output_audio_filter(fg, ofilter, out);
    default: return AVERROR(EINVAL);
    }
}

// A filter named by the tool, linked behind the last one.
static int append_filter(tool_filter_graph* fg, AVFilterContext** last_filter, const char* filter, const char* name,
                         const char* args)
{
    AVFilterContext* ctx;
    int ret = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), name, args, NULL, fg->graph);
    if (ret < 0)
        return ret;
    // Always links from output pad 0 and leaves the caller's pad index alone, so it fits only
    // behind filters whose first output is the one to follow.
    if ((ret = avfilter_link(*last_filter, 0, ctx, 0)) < 0)
        return ret;
    *last_filter = ctx;
    return 0;
}

// The trim behind an input's source: from -ss (with accurate seek) for -t.
static int insert_input_trim(tool_input_file* f, AVFilterContext** last_filter, int* pad_idx, const char* name)
{
    int64_t tsoffset = 0;
    // Without copy_ts the trim starts at 0. With it, timestamps keep their offset: a start_time of
    // 5000000 and a container start of 1000000 give 6000000, or 5000000 when start_at_zero is set.
    if (copy_ts) {
        tsoffset = f->start_time == AV_NOPTS_VALUE ? 0 : f->start_time;
        if (!start_at_zero && f->ctx->start_time != AV_NOPTS_VALUE)
            tsoffset += f->ctx->start_time;
    }
    // Without a start time, or without accurate seeking, no start is passed and only the duration
    // can limit the input.
    return insert_trim(((f->start_time == AV_NOPTS_VALUE) || !f->accurate_seek) ? AV_NOPTS_VALUE : tsoffset,
                       f->recording_time, last_filter, pad_idx, name);
}

// Builds the chain from a new buffer source to the graph's open pad: source, rotation,
// deinterlacing, trim. The source is described by the values stored in ifilter, so those have to
// be filled before this runs.
static int configure_input_video_filter(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    AVFilterContext* last_filter;
    const AVFilter* buffer_filt = avfilter_get_by_name("buffer");
    tool_input_stream* ist = ifilter->ist;
    tool_input_file* f = input_files[ist->file_index];
    // A forced frame rate also sets the time base to its inverse, so 25/1 gives ticks of 1/25.
    // Otherwise the stream's own time base is used.
    AVRational tb = ist->framerate.num ? av_inv_q(ist->framerate) : ist->st->time_base;
    AVRational fr = ist->framerate;
    AVRational sar;
    AVBPrint args;
    char name[255];
    int ret, pad_idx = 0;
    AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
    if (!par)
        return AVERROR(ENOMEM);

    if (ist->dec_ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
        av_log(NULL, AV_LOG_ERROR, "Cannot connect video filter to audio input\n");
        av_free(par);
        return AVERROR(EINVAL);
    }
    // The guessed rate is only passed on as frame_rate; the time base above does not depend on it.
    if (!fr.num)
        fr = av_guess_frame_rate(input_files[ist->file_index]->ctx, ist->st, NULL);
    if (ist->dec_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        // This is handed ifilter, so it has to run before the size and format of ifilter are
        // written into the source's arguments.
        int ret = sub2video_prepare(ist, ifilter);
        if (ret < 0) {
            av_free(par);
            return ret;
        }
    }

    sar = ifilter->sample_aspect_ratio;
    // A zero denominator is not a valid ratio; 0/1 stands for an unknown aspect ratio.
    if (!sar.den)
        sar = AVRational{0, 1};
    // The automatic size keeps the text inside the struct and never allocates, so no finalize call
    // is needed on any return path.
    av_bprint_init(&args, 0, AV_BPRINT_SIZE_AUTOMATIC);
    av_bprintf(&args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", ifilter->width,
               ifilter->height, ifilter->format, tb.num, tb.den, sar.num, sar.den);
    // The rate is left out if it is still unknown, as 0/0 would not be a usable value.
    if (fr.num && fr.den)
        av_bprintf(&args, ":frame_rate=%d/%d", fr.num, fr.den);
    snprintf(name, sizeof(name), "graph %d input from stream %d:%d", fg->index, ist->file_index, ist->st->index);

    if ((ret = avfilter_graph_create_filter(&ifilter->filter, buffer_filt, name, args.str, NULL, fg->graph)) < 0) {
        av_free(par);
        return ret;
    }
    // A hardware frames context cannot be written into the argument string, so it is passed as a
    // parameter. The source takes its own reference; freeing par releases only the struct.
    par->hw_frames_ctx = ifilter->hw_frames_ctx;
    ret = av_buffersrc_parameters_set(ifilter->filter, par);
    av_freep(&par);
    if (ret < 0)
        return ret;
    last_filter = ifilter->filter;

    // Angles within one degree of 90, 180 or 270 use exact flips and transposes. Others above one
    // degree go through rotate: 45 gives "45.000000*PI/180". An angle of 0.5 adds no filter.
    if (ist->autorotate) {
        double theta = display_rotation_degrees(ist->st);
        if (fabs(theta - 90) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "transpose", "clock");
        } else if (fabs(theta - 180) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "hflip", NULL);
            if (ret < 0)
                return ret;
            ret = insert_filter(&last_filter, &pad_idx, "vflip", NULL);
        } else if (fabs(theta - 270) < 1.0) {
            ret = insert_filter(&last_filter, &pad_idx, "transpose", "cclock");
        } else if (fabs(theta) > 1.0) {
            char rotate_buf[64];
            snprintf(rotate_buf, sizeof(rotate_buf), "%f*PI/180", theta);
            ret = insert_filter(&last_filter, &pad_idx, "rotate", rotate_buf);
        }
        // If no branch ran, ret still holds the successful result from setting the source
        // parameters.
        if (ret < 0)
            return ret;
    }
    if (do_deinterlace) {
        snprintf(name, sizeof(name), "deinterlace_in_%d_%d", ist->file_index, ist->st->index);
        if ((ret = append_filter(fg, &last_filter, "yadif", name, "")) < 0)
            return ret;
    }
    snprintf(name, sizeof(name), "trim_in_%d_%d", ist->file_index, ist->st->index);
    ret = insert_input_trim(f, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;
    // Pad 0 is right whatever was added, because the source and every inserted filter continue
    // from their first output.
    return avfilter_link(last_filter, 0, in->filter_ctx, in->pad_idx);
}

// Builds the audio chain from a new abuffer source to the open pad: source, resampling for sync,
// volume, trim.
static int configure_input_audio_filter(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    AVFilterContext* last_filter;
    const AVFilter* abuffer_filt = avfilter_get_by_name("abuffer");
    tool_input_stream* ist = ifilter->ist;
    tool_input_file* f = input_files[ist->file_index];
    AVBPrint args;
    char name[255];
    int ret, pad_idx = 0;

    if (ist->dec_ctx->codec_type != AVMEDIA_TYPE_AUDIO) {
        av_log(NULL, AV_LOG_ERROR, "Cannot connect audio filter to non audio input\n");
        return AVERROR(EINVAL);
    }
    av_bprint_init(&args, 0, AV_BPRINT_SIZE_AUTOMATIC);
    // The time base is one tick per sample, so a rate of 48000 gives
    // "time_base=1/48000:sample_rate=48000".
    av_bprintf(&args, "time_base=%d/%d:sample_rate=%d:sample_fmt=%s", 1, ifilter->sample_rate, ifilter->sample_rate,
               av_get_sample_fmt_name((AVSampleFormat)ifilter->format));
    // Only a native layout has a channel mask to pass on. For other layouts just the number of
    // channels is given.
    if (ifilter->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        av_bprintf(&args, ":channel_layout=0x%" PRIx64, ifilter->ch_layout.u.mask);
    else
        av_bprintf(&args, ":channels=%d", ifilter->ch_layout.nb_channels);
    snprintf(name, sizeof(name), "graph_%d_in_%d_%d", fg->index, ist->file_index, ist->st->index);
    if ((ret = avfilter_graph_create_filter(&ifilter->filter, abuffer_filt, name, args.str, NULL, fg->graph)) < 0)
        return ret;
    last_filter = ifilter->filter;

    if (audio_sync_method > 0) {
        char args2[256] = {0};
        av_strlcatf(args2, sizeof(args2), "async=%d", audio_sync_method);
        if (audio_drift_threshold != 0.1f)
            av_strlcatf(args2, sizeof(args2), ":min_hard_comp=%f", audio_drift_threshold);
        // first_pts=0 pads or trims the start so that audio begins at zero. On a rebuild in
        // mid-stream this would fill in silence from zero again, so it is used for the first
        // configuration only.
        if (!fg->reconfiguration)
            av_strlcatf(args2, sizeof(args2), ":first_pts=0");
        snprintf(name, sizeof(name), "graph_%d_%s_in_%d_%d", fg->index, "aresample", ist->file_index, ist->st->index);
        av_log(NULL, AV_LOG_INFO, "-async is forwarded to lavfi similarly to -af aresample=%s.\n", args2);
        if ((ret = append_filter(fg, &last_filter, "aresample", name, args2)) < 0)
            return ret;
    }
    // 256 means unchanged volume and adds no filter. A value of 512 becomes "2.000000".
    if (audio_volume != 256) {
        char args2[256];
        av_log(NULL, AV_LOG_WARNING, "-vol has been deprecated. Use the volume audio filter instead.\n");
        snprintf(args2, sizeof(args2), "%f", audio_volume / 256.);
        snprintf(name, sizeof(name), "graph_%d_%s_in_%d_%d", fg->index, "volume", ist->file_index, ist->st->index);
        av_log(NULL, AV_LOG_INFO, "-vol is forwarded to lavfi similarly to -af volume=%s.\n", args2);
        if ((ret = append_filter(fg, &last_filter, "volume", name, args2)) < 0)
            return ret;
    }
    snprintf(name, sizeof(name), "trim for input stream %d:%d", ist->file_index, ist->st->index);
    ret = insert_input_trim(f, &last_filter, &pad_idx, name);
    if (ret < 0)
        return ret;
    return avfilter_link(last_filter, 0, in->filter_ctx, in->pad_idx);
}

static int configure_input_filter(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    // Without a decoder there will be no frames to feed the graph, so configuration stops with an
    // error.
    if (!ifilter->ist->dec) {
        av_log(NULL, AV_LOG_ERROR, "No decoder for stream #%d:%d, filtering impossible\n", ifilter->ist->file_index,
               ifilter->ist->st->index);
        return AVERROR_DECODER_NOT_FOUND;
    }
    switch (avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx)) {
    case AVMEDIA_TYPE_VIDEO: return configure_input_video_filter(fg, ifilter, in);
    case AVMEDIA_TYPE_AUDIO: return configure_input_audio_filter(fg, ifilter, in);
    default: return AVERROR(EINVAL);
    }
}

// The source and sink pointers refer to filters owned by the graph. They are cleared along with it
// so that nothing keeps a pointer into freed memory. Calling this with no graph is harmless.
static void cleanup_filtergraph(tool_filter_graph* fg)
{
    for (int i = 0; i < fg->nb_outputs; i++)
        fg->outputs[i]->filter = NULL;
    for (int i = 0; i < fg->nb_inputs; i++)
        fg->inputs[i]->filter = NULL;
    avfilter_graph_free(&fg->graph);
}

static const char* count_word(AVFilterInOut* l)
{
    if (!l)
        return "0";
    return l->next ? ">1" : "1";
}

// Builds or rebuilds the working graph: sets options, parses the description, attaches sources and
// sinks, negotiates formats, then feeds in what was queued. It returns 0 or a negative error, and
// after an error no graph is left.
int configure_filtergraph(tool_filter_graph* fg)
{
    AVFilterInOut *inputs = NULL, *outputs = NULL, *cur;
    int ret, i, simple = filtergraph_is_simple(fg);
    // A simple graph takes its text from its output stream, a complex one from its own
    // description.
    const char* graph_desc = simple ? fg->outputs[0]->ost->avfilter : fg->graph_desc;

    cleanup_filtergraph(fg);
    if (!(fg->graph = avfilter_graph_alloc()))
        return AVERROR(ENOMEM);

    if (simple) {
        tool_output_stream* ost = fg->outputs[0]->ost;
        char args[512];
        const AVDictionaryEntry* e = NULL;
        // Thread counts and scaler options have to be on the graph before it is parsed, since the
        // filters are created during parsing.
        fg->graph->nb_threads = filter_nbthreads;
        args[0] = 0;
        while ((e = av_dict_get(ost->sws_dict, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_strlcatf(args, sizeof(args), "%s=%s:", e->key, e->value);
        // The loop leaves a colon after the last entry, so "flags=bicubic:" becomes
        // "flags=bicubic". Empty options are left alone.
        if (strlen(args))
            args[strlen(args) - 1] = 0;
        fg->graph->scale_sws_opts = av_strdup(args);
        args[0] = 0;
        while ((e = av_dict_get(ost->swr_opts, "", e, AV_DICT_IGNORE_SUFFIX)))
            av_strlcatf(args, sizeof(args), "%s=%s:", e->key, e->value);
        if (strlen(args))
            args[strlen(args) - 1] = 0;
        av_opt_set(fg->graph, "aresample_swr_opts", args, 0);
        // A threads option given for the encoder overrides the general filter thread count set
        // above.
        e = av_dict_get(ost->encoder_opts, "threads", NULL, 0);
        if (e)
            av_opt_set(fg->graph, "threads", e->value, 0);
    } else {
        fg->graph->nb_threads = filter_complex_nbthreads;
    }

    if ((ret = avfilter_graph_parse2(fg->graph, graph_desc, &inputs, &outputs)) < 0)
        goto fail;
    // Runs after parsing, when the filters that may need a device exist, and before the graph is
    // configured.
    ret = hw_device_setup_for_filter(fg);
    if (ret < 0)
        goto fail;

    // A simple graph has exactly one input and one output entry to pair with the open pads, so any
    // other count is rejected before the loops below index those lists.
    if (simple && (!inputs || inputs->next || !outputs || outputs->next)) {
        av_log(NULL, AV_LOG_ERROR,
               "Simple filtergraph '%s' was expected to have exactly 1 input and 1 output. However, it had %s "
               "input(s) and %s output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead.\n",
               graph_desc, count_word(inputs), count_word(outputs));
        ret = AVERROR(EINVAL);
        goto fail;
    }
    // Pads and stored inputs are paired purely by position. This works because
    // init_complex_filtergraph filled fg->inputs in the order in which parsing the same text
    // listed them.
    for (cur = inputs, i = 0; cur; cur = cur->next, i++)
        if ((ret = configure_input_filter(fg, fg->inputs[i], cur)) < 0) {
            avfilter_inout_free(&inputs);
            avfilter_inout_free(&outputs);
            goto fail;
        }
    // avfilter_inout_free also sets the pointer to NULL, so the second call under the fail label
    // does nothing.
    avfilter_inout_free(&inputs);
    for (cur = outputs, i = 0; cur; cur = cur->next, i++) {
        ret = configure_output_filter(fg, fg->outputs[i], cur);
        if (ret < 0) {
            avfilter_inout_free(&outputs);
            goto fail;
        }
    }
    avfilter_inout_free(&outputs);

    // This has to be set before avfilter_graph_config, which is where conversion filters would be
    // inserted.
    if (!auto_conversion_filters)
        avfilter_graph_set_auto_convert(fg->graph, AVFILTER_AUTO_CONVERT_NONE);
    // Checks all links and negotiates formats. The sink getters below give meaningful values only
    // after this has succeeded.
    if ((ret = avfilter_graph_config(fg->graph, NULL)) < 0)
        goto fail;

    for (i = 0; i < fg->nb_outputs; i++) {
        tool_output_filter* ofilter = fg->outputs[i];
        AVFilterContext* sink = ofilter->filter;
        // The negotiated values are stored in the output. They describe it to the rest of the tool
        // and pin the format if the graph is rebuilt later.
        ofilter->format = av_buffersink_get_format(sink);
        ofilter->width = av_buffersink_get_w(sink);
        ofilter->height = av_buffersink_get_h(sink);
        ofilter->sample_rate = av_buffersink_get_sample_rate(sink);
        av_channel_layout_uninit(&ofilter->ch_layout);
        ret = av_buffersink_get_ch_layout(sink, &ofilter->ch_layout);
        if (ret < 0)
            goto fail;
    }
    // From here on another call counts as a rebuild, which leaves first_pts out of the audio
    // resampler.
    fg->reconfiguration = 1;

    for (i = 0; i < fg->nb_outputs; i++) {
        tool_output_stream* ost = fg->outputs[i]->ost;
        if (!ost->enc) {
            av_log(NULL, AV_LOG_ERROR, "Encoder (codec %s) not found for output stream #%d:%d\n",
                   avcodec_get_name(ost->st->codecpar->codec_id), ost->file_index, ost->index);
            ret = AVERROR(EINVAL);
            goto fail;
        }
        // Encoders without variable frame sizes need blocks of one fixed length. With a frame_size
        // of 1024 the sink hands out 1024 samples at a time.
        if (ost->enc->type == AVMEDIA_TYPE_AUDIO && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(ost->filter->filter, ost->enc_ctx->frame_size);
    }

    for (i = 0; i < fg->nb_inputs; i++) {
        AVFrame* tmp;
        // Frames that arrived before the graph existed are sent now, oldest first. The source
        // takes over the data, and av_frame_free then releases the emptied frame struct, also when
        // adding failed.
        while (av_fifo_read(fg->inputs[i]->frame_queue, &tmp, 1) >= 0) {
            ret = av_buffersrc_add_frame(fg->inputs[i]->filter, tmp);
            av_frame_free(&tmp);
            if (ret < 0)
                goto fail;
        }
    }
    for (i = 0; i < fg->nb_inputs; i++) {
        // A NULL frame marks the end of the input. It must follow the queued frames, because a
        // source accepts nothing after it.
        if (fg->inputs[i]->eof) {
            ret = av_buffersrc_add_frame(fg->inputs[i]->filter, NULL);
            if (ret < 0)
                goto fail;
        }
    }
    // subtitles that came before the graph are drawn now
    for (i = 0; i < fg->nb_inputs; i++) {
        tool_input_stream* ist = fg->inputs[i]->ist;
        if (ist->sub2video.sub_queue && ist->sub2video.frame) {
            AVSubtitle tmp;
            // This queue holds AVSubtitle values rather than pointers, so tmp is a local copy and
            // only its contents are freed after drawing.
            while (av_fifo_read(ist->sub2video.sub_queue, &tmp, 1) >= 0) {
                sub2video_update(ist, INT64_MIN, &tmp);
                avsubtitle_free(&tmp);
            }
        }
    }
    return 0;

fail:
    // Every error after the graph is allocated ends here. The lists may already be freed and NULL,
    // and cleanup_filtergraph drops the half-built graph together with the pointers into it.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    cleanup_filtergraph(fg);
    return ret;
}

// Copies the properties of a decoded frame into the input, from which the next
// configure_filtergraph builds its source. If it fails, some of the fields have already changed.
int ifilter_parameters_from_frame(tool_input_filter* ifilter, const AVFrame* frame)
{
    // Dropping the old reference first means that a software frame following hardware frames
    // leaves no stale context behind.
    av_buffer_unref(&ifilter->hw_frames_ctx);
    ifilter->format = frame->format;
    ifilter->width = frame->width;
    ifilter->height = frame->height;
    ifilter->sample_aspect_ratio = frame->sample_aspect_ratio;
    ifilter->sample_rate = frame->sample_rate;
    av_channel_layout_uninit(&ifilter->ch_layout);
    int ret = av_channel_layout_copy(&ifilter->ch_layout, &frame->ch_layout);
    if (ret < 0)
        return ret;
    if (frame->hw_frames_ctx) {
        // The input holds its own reference, so the context outlives the frame it came from.
        ifilter->hw_frames_ctx = av_buffer_ref(frame->hw_frames_ctx);
        if (!ifilter->hw_frames_ctx)
            return AVERROR(ENOMEM);
    }
    return 0;
}

// Fills the same fields from the stream's parameters, for when there is no decoded frame to copy
// from. The hardware context is left as it is.
int ifilter_parameters_from_codecpar(tool_input_filter* ifilter, AVCodecParameters* par)
{
    ifilter->format = par->format;
    ifilter->sample_rate = par->sample_rate;
    ifilter->width = par->width;
    ifilter->height = par->height;
    ifilter->sample_aspect_ratio = par->sample_aspect_ratio;
    av_channel_layout_uninit(&ifilter->ch_layout);
    return av_channel_layout_copy(&ifilter->ch_layout, &par->ch_layout);
}

// Returns 1 once every audio and video input has a known format. Inputs fed by subtitle streams
// are not waited for.
int ifilter_has_all_input_formats(tool_filter_graph* fg)
{
    for (int i = 0; i < fg->nb_inputs; i++)
        if (fg->inputs[i]->format < 0 &&
            (fg->inputs[i]->type == AVMEDIA_TYPE_AUDIO || fg->inputs[i]->type == AVMEDIA_TYPE_VIDEO))
            return 0;
    return 1;
}

// Releases every graph with its inputs, outputs and names, then resets the list to empty, so a
// second call does nothing.
void free_filtergraphs(void)
{
    for (int i = 0; i < nb_filtergraphs; i++) {
        tool_filter_graph* fg = filtergraphs[i];
        avfilter_graph_free(&fg->graph);
        for (int j = 0; j < fg->nb_inputs; j++) {
            tool_input_filter* ifilter = fg->inputs[j];
            if (ifilter->frame_queue) {
                AVFrame* frame;
                // Frames can still be queued if a graph was never configured. The queue stores
                // only pointers, so each frame is freed before the queue itself.
                while (av_fifo_read(ifilter->frame_queue, &frame, 1) >= 0)
                    av_frame_free(&frame);
                av_fifo_freep2(&ifilter->frame_queue);
            }
            av_buffer_unref(&ifilter->hw_frames_ctx);
            av_channel_layout_uninit(&ifilter->ch_layout);
            av_freep(&ifilter->name);
            av_freep(&fg->inputs[j]);
        }
        av_freep(&fg->inputs);
        for (int j = 0; j < fg->nb_outputs; j++) {
            tool_output_filter* ofilter = fg->outputs[j];
            // Each out_tmp is a single node, because init_complex_filtergraph cut the links. For
            // simple graphs it is NULL, which is fine to pass.
            avfilter_inout_free(&ofilter->out_tmp);
            av_freep(&ofilter->name);
            av_freep(&ofilter->formats);
            if (ofilter->ch_layouts) {
                // Layouts can own memory, so each is released up to the entry without channels
                // before the array is freed.
                for (int k = 0; ofilter->ch_layouts[k].nb_channels; k++)
                    av_channel_layout_uninit(&ofilter->ch_layouts[k]);
                av_freep(&ofilter->ch_layouts);
            }
            av_channel_layout_uninit(&ofilter->ch_layout);
            av_freep(&ofilter->sample_rates);
            av_freep(&fg->outputs[j]);
        }
        av_freep(&fg->outputs);
        av_freep(&fg->graph_desc);
        av_freep(&filtergraphs[i]);
    }
    av_freep(&filtergraphs);
    nb_filtergraphs = 0;
}
