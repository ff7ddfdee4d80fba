// Filter graphs: declaring simple and complex graphs, binding them to
// streams, and building the library graph with the filters the tool adds.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>

namespace fftool
{

namespace
{

// "name" or "name:pad" of the open end of a parsed graph.
std::string link_name(const AVFilterInOut* io, bool input)
{
    // A filter with a single pad on that side is named alone; with more pads the pad name is added
    // so that two open ends of one filter stay distinct, such as "Parsed_overlay_0:main" and
    // "Parsed_overlay_0:overlay".
    const AVFilterContext* ctx = io->filter_ctx;
    unsigned pads = input ? ctx->nb_inputs : ctx->nb_outputs;
    std::string name = ctx->name;
    if (pads > 1)
        name += std::string(":") + avfilter_pad_get_name(input ? ctx->input_pads : ctx->output_pads, io->pad_idx);
    return name;
}

// Resolves a label such as "1:a:0" to an input stream: strtol reads file 1 and stops at the colon,
// and "a:0" becomes the stream specifier. A label without leading digits gives file 0 and is used
// whole as the specifier. The first matching stream wins. Failures go to end_run, after which
// nothing is returned, so the function relies on that call not coming back.
tool_input_stream* stream_for_labelled_pad(const AVFilterInOut* in, AVMediaType type, const std::string& desc)
{
    char* rest = nullptr;
    int file = (int)strtol(in->name, &rest, 0);
    if (file < 0 || file >= (int)run.input_files.size())
    {
        tlog(AV_LOG_FATAL, "Invalid file index %d in filtergraph description %s.\n", file, desc.c_str());
        end_run(1);
    }
    const char* spec = *rest == ':' ? rest + 1 : rest;
    const tool_input_file& f = *run.input_files[file];
    for (unsigned i = 0; i < f.ctx->nb_streams; i++)
    {
        AVStream* st = f.ctx->streams[i];
        AVMediaType t = st->codecpar->codec_type;
        // A subtitle stream may feed a video pad, because configure_video_input gives it a canvas
        // and presents it to the graph as pictures.
        bool usable = t == type || (t == AVMEDIA_TYPE_SUBTITLE && type == AVMEDIA_TYPE_VIDEO);
        if (!usable || match_stream_specifier(f.ctx.get(), st, spec) != 1)
            continue;
        // run.input_streams is one flat list over all input files, and first_stream is where this
        // file's streams begin in it: with first_stream 3, stream 1 of the file is entry 4.
        tool_input_stream* ist = run.input_streams[f.first_stream + i].get();
        if (ist->user_discard == AVDISCARD_ALL)
        {
            tlog(AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches a disabled input stream.\n",
                 spec, desc.c_str());
            end_run(1);
        }
        return ist;
    }
    tlog(AV_LOG_FATAL, "Stream specifier '%s' in filtergraph description %s matches no streams.\n", spec, desc.c_str());
    end_run(1);
}

// Picks the input stream for one open input of a complex graph, marks it as needed, and records
// the link on both sides. The AVFilterInOut belongs to the probing parse in
// init_complex_filtergraph, so what must outlive that parse is copied here.
void bind_graph_input(tool_filter_graph* fg, const AVFilterInOut* in)
{
    AVMediaType type = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
    {
        tlog(AV_LOG_FATAL, "Only video and audio filters supported currently.\n");
        end_run(1);
    }
    tool_input_stream* ist = nullptr;
    if (in->name)
    {
        ist = stream_for_labelled_pad(in, type, fg->description);
    }
    else
    {
        // An unlabelled pad takes the first stream of its type that is still marked discard,
        // meaning nothing has claimed it yet. As the flag is cleared below, two unlabelled video
        // pads get two different streams. Unlike the labelled case, subtitles are not considered
        // here.
        for (auto& p : run.input_streams)
            if (p->dec_ctx->codec_type == type && p->discard && p->user_discard != AVDISCARD_ALL)
            {
                ist = p.get();
                break;
            }
        if (!ist)
        {
            tlog(AV_LOG_FATAL, "Cannot find a matching stream for unlabeled input pad %d on filter %s\n", in->pad_idx,
                 in->filter_ctx->name);
            end_run(1);
        }
    }
    ist->discard = false;
    // The flag is OR-ed in because a stream can be decoded for several purposes at once, and the
    // other reasons must survive.
    ist->decoding_needed |= decode_for_filter;
    // The demuxer has its own discard setting; without this reset it could go on dropping the
    // packets that the graph now waits for.
    ist->st->discard = AVDISCARD_DEFAULT;

    auto ifilter = std::make_unique<tool_input_filter>();
    ifilter->stream = ist;
    ifilter->graph = fg;
    // The type comes from the stream, not the pad, so a subtitle stream on a video pad stays
    // marked as subtitle. filtergraph_ready relies on this to avoid waiting for its format.
    ifilter->type = ist->st->codecpar->codec_type;
    ifilter->name = link_name(in, true);
    // The graph owns the filter and the stream keeps a plain pointer. Moving the unique_ptr on the
    // next line does not move the object, so the pointer stays valid as long as the graph keeps
    // the entry.
    ist->filters.push_back(ifilter.get());
    fg->inputs.push_back(std::move(ifilter));
}

// Links a made filter after `last`, which then points at it.
int chain_after(AVFilterContext** last, unsigned* pad, AVFilterContext* next)
{
    // The link goes into input pad 0 of the new filter, and its output pad 0 becomes the new end
    // of the chain. If linking fails, the caller's position is left unchanged.
    int ret = avfilter_link(*last, *pad, next, 0);
    if (ret >= 0)
    {
        *last = next;
        *pad = 0;
    }
    return ret;
}

// Creates a filter inside the graph and moves the end of the chain onto it. The graph owns the
// filter from creation, so a failed link needs no clean-up here; it goes when the graph is freed.
// Empty args are passed as null, which leaves the filter at its defaults.
int append_filter(AVFilterGraph* graph, AVFilterContext** last, unsigned* pad, const char* filter,
                  const std::string& instance, const std::string& args)
{
    AVFilterContext* ctx = nullptr;
    int ret = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), instance.c_str(),
                                           args.empty() ? nullptr : args.c_str(), nullptr, graph);
    return ret < 0 ? ret : chain_after(last, pad, ctx);
}

// Adds a trim or atrim, depending on the media type at the current end of the chain, to cut to a
// start and a duration. Both have a "no limit" value, INT64_MAX for the duration and
// AV_NOPTS_VALUE for the start; when both are unlimited no filter is added and the call succeeds.
int append_trim(AVFilterGraph* graph, AVFilterContext** last, unsigned* pad, int64_t start, int64_t duration,
                const std::string& instance)
{
    if (duration == INT64_MAX && start == AV_NOPTS_VALUE)
        return 0;
    bool video = avfilter_pad_get_type((*last)->output_pads, (int)*pad) == AVMEDIA_TYPE_VIDEO;
    const char* name = video ? "trim" : "atrim";
    const AVFilter* trim = avfilter_get_by_name(name);
    if (!trim)
    {
        tlog(AV_LOG_ERROR, "%s filter not present, cannot limit recording time.\n", name);
        return AVERROR_FILTER_NOT_FOUND;
    }
    // The filter is allocated and initialised in two steps, unlike in append_filter, so that the
    // options can be set as integers in between. They must be in place before avfilter_init_str.
    AVFilterContext* ctx = avfilter_graph_alloc_filter(graph, trim, instance.c_str());
    if (!ctx)
        return AVERROR(ENOMEM);
    int ret = 0;
    // durationi and starti take microseconds as plain integers, so a 2.5 second limit is passed as
    // 2500000 without going through a text form. Each is set only if it has a limit.
    if (duration != INT64_MAX)
        ret = av_opt_set_int(ctx, "durationi", duration, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0 && start != AV_NOPTS_VALUE)
        ret = av_opt_set_int(ctx, "starti", start, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
    {
        tlog(AV_LOG_ERROR, "Error configuring the %s filter", name);
        return ret;
    }
    ret = avfilter_init_str(ctx, nullptr);
    return ret < 0 ? ret : chain_after(last, pad, ctx);
}

// Turns a dictionary into option text, for example "flags=bicubic:threads=1" with ':' as
// separator. An empty dictionary gives an empty string, which build_graph takes as nothing to set.
// The text is capped at 511 characters.
std::string joined_options(const dict& d, char pair_sep)
{
    std::string out;
    d.each([&](const char* k, const char* v) {
        if (!out.empty())
            out += pair_sep;
        out += strf("%s=%s", k, v);
    });
    if (out.size() > 511)
        out.resize(511);
    return out;
}

// ---- inputs ---------------------------------------------------------------------

// Where the trim after an input's source starts: only an input seek with
// accurate seeking trims, at the seek point on the timeline the run keeps.
int64_t input_trim_start(const tool_input_file* f)
{
    if (f->start_time == AV_NOPTS_VALUE || !f->accurate_seek)
        return AV_NOPTS_VALUE;
    // Without copy_ts the timeline starts at the seek point, so the trim begins at 0.
    if (!settings.copy_ts)
        return 0;
    // With copy_ts the original timestamps are kept, so the trim must start at the seek position
    // on the file's own clock. For a seek to 10 s in a file that starts at 1.4 s this gives
    // 11400000, or 10000000 when start_at_zero is set.
    int64_t offset = f->start_time;
    if (!settings.start_at_zero && f->ctx->start_time != AV_NOPTS_VALUE)
        offset += f->ctx->start_time;
    return offset;
}

// Settles the picture size for a subtitle input, which often carries none. A size already on the
// filter is used first, then the video streams of the same file, then a fixed minimum.
void prepare_subtitle_canvas(tool_input_stream* ist, tool_input_filter* ifilter)
{
    int w = ifilter->width, h = ifilter->height;
    if (!(w && h))
    {
        const tool_input_file* f = file_of(ist);
        for (unsigned i = 0; i < f->ctx->nb_streams; i++)
        {
            const AVCodecParameters* par = f->ctx->streams[i]->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO)
            {
                // Width and height are maximised separately, so the result covers every video
                // stream in the file: 1920x800 and 1280x1080 give 1920x1080.
                w = std::max(w, par->width);
                h = std::max(h, par->height);
            }
        }
        if (!(w && h))
        {
            // Taking the maximum here keeps a dimension that is already larger than the fallback
            // and fills in the missing one.
            w = std::max(w, 720);
            h = std::max(h, 576);
            tlog(AV_LOG_INFO, "sub2video: using %dx%d canvas\n", w, h);
        }
    }
    // The canvas size and the filter size can differ: the source filter is declared with the
    // subtitle decoder's own dimensions where it has them, and falls back to the canvas size for
    // each dimension that is 0.
    ist->canvas.width = w;
    ist->canvas.height = h;
    ifilter->width = ist->dec_ctx->width ? ist->dec_ctx->width : w;
    ifilter->height = ist->dec_ctx->height ? ist->dec_ctx->height : h;
    ifilter->format = AV_PIX_FMT_RGB32;
}

// The input's trim, then the link into the parsed graph's open input.
int end_input_chain(AVFilterGraph* graph, AVFilterContext* last, unsigned pad, const tool_input_file* f,
                    const std::string& trim_name, AVFilterInOut* in)
{
    // last and pad are local copies that append_trim advances if it adds a filter. With no trim to
    // add they still point at the caller's last filter, which is then linked directly.
    int ret = append_trim(graph, &last, &pad, input_trim_start(f), f->recording_time, trim_name);
    return ret < 0 ? ret : avfilter_link(last, pad, in->filter_ctx, in->pad_idx);
}

// Builds the chain that feeds a video pad: buffer source, optional rotation, optional
// deinterlacing, optional trim, then the parsed graph. The input's size, format and aspect ratio
// must already be filled in, except for subtitles, where they are set here.
int configure_video_input(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    tool_input_stream* ist = ifilter->stream;
    tool_input_file* f = file_of(ist);
    AVFilterGraph* graph = fg->graph.get();
    if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
    {
        tlog(AV_LOG_ERROR, "Cannot connect video filter to audio input\n");
        return AVERROR(EINVAL);
    }
    AVRational rate = ist->frame_rate;
    // The time base is chosen before a missing rate is replaced by a guess. A forced rate of 25/1
    // gives a time base of 1/25, whereas a guessed rate only goes into the frame_rate argument and
    // timestamps stay in the stream's time base.
    AVRational tb = rate.num ? av_inv_q(rate) : ist->st->time_base;
    if (!rate.num)
        rate = av_guess_frame_rate(f->ctx.get(), ist->st, nullptr);

    if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
    {
        prepare_subtitle_canvas(ist, ifilter);
        // The canvas frame is allocated once and kept over later rebuilds of the graph, while the
        // timing state below is reset on each build.
        if (!ist->canvas.frame)
        {
            ist->canvas.frame.reset(av_frame_alloc());
            if (!ist->canvas.frame)
                return AVERROR(ENOMEM);
        }
        ist->canvas.last_pts = ist->canvas.end_pts = INT64_MIN;
        ist->canvas.initialize = true;
    }

    // A zero denominator would not be a valid ratio, so an unset aspect ratio is passed as 0/1,
    // which stands for unknown.
    AVRational sar = ifilter->sample_aspect_ratio.den ? ifilter->sample_aspect_ratio : AVRational{0, 1};
    std::string args = strf("video_size=%dx%d", ifilter->width, ifilter->height);
    args += strf(":pix_fmt=%d:time_base=%d/%d", ifilter->format, tb.num, tb.den);
    args += strf(":pixel_aspect=%d/%d", sar.num, sar.den);
    if (rate.num && rate.den)
        args += strf(":frame_rate=%d/%d", rate.num, rate.den);
    std::string name = strf("graph %d input from stream %d:%d", fg->index, ist->file_index, ist->st->index);
    int ret = avfilter_graph_create_filter(&ifilter->source, avfilter_get_by_name("buffer"), name.c_str(), args.c_str(),
                                           nullptr, graph);
    if (ret < 0)
        return ret;
    // A hardware frames context is a pointer and cannot be written into the argument text, so it
    // is handed over through a parameter struct. Its other fields stay at their unset values and
    // leave the arguments given above in force. The filter takes its own reference, so only the
    // struct is freed here.
    AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
    if (!par)
        return AVERROR(ENOMEM);
    par->hw_frames_ctx = ifilter->hw_frames.get();
    ret = av_buffersrc_parameters_set(ifilter->source, par);
    av_free(par);
    if (ret < 0)
        return ret;

    AVFilterContext* last = ifilter->source;
    unsigned pad = 0;
    if (ist->autorotate)
    {
        // Angles are compared with a tolerance of one degree, so 89.6 counts as 90. Quarter and
        // half turns use transpose or flips, which only move pixels; another angle, such as 45,
        // goes through rotate as "45.000000*PI/180". Anything within one degree of 0 adds no
        // filter.
        double theta = display_rotation_degrees(ist->st);
        auto near = [&](double angle) { return fabs(theta - angle) < 1.0; };
        if (near(90))
        {
            ret = append_filter(graph, &last, &pad, "transpose", "transpose", "clock");
        }
        else if (near(180))
        {
            // A horizontal and a vertical flip together make a half turn. The second is tried only
            // if the first was linked.
            ret = append_filter(graph, &last, &pad, "hflip", "hflip", "");
            if (ret >= 0)
                ret = append_filter(graph, &last, &pad, "vflip", "vflip", "");
        }
        else if (near(270))
        {
            ret = append_filter(graph, &last, &pad, "transpose", "transpose", "cclock");
        }
        else if (fabs(theta) > 1.0)
        {
            ret = append_filter(graph, &last, &pad, "rotate", "rotate", strf("%f*PI/180", theta));
        }
        if (ret < 0)
            return ret;
    }
    if (settings.deinterlace)
    {
        ret = append_filter(graph, &last, &pad, "yadif", strf("deinterlace_in_%d_%d", ist->file_index, ist->st->index),
                            "");
        if (ret < 0)
            return ret;
    }

    return end_input_chain(graph, last, pad, f, strf("trim_in_%d_%d", ist->file_index, ist->st->index), in);
}

// Builds the chain that feeds an audio pad: abuffer source, optional aresample, optional volume,
// optional trim, then the parsed graph. Sample format, rate and channels must have been taken from
// the stream or a frame before this runs.
int configure_audio_input(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    tool_input_stream* ist = ifilter->stream;
    tool_input_file* f = file_of(ist);
    AVFilterGraph* graph = fg->graph.get();
    if (ist->st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
    {
        tlog(AV_LOG_ERROR, "Cannot connect audio filter to non audio input\n");
        return AVERROR(EINVAL);
    }
    // The time base is one over the sample rate, so timestamps count samples: at 48000 Hz, one
    // second is 48000 ticks.
    std::string args = strf("time_base=%d/%d:sample_rate=%d:sample_fmt=%s", 1, ifilter->sample_rate,
                            ifilter->sample_rate, av_get_sample_fmt_name((AVSampleFormat)ifilter->format));
    // A mask of 0 means the layout is not a plain native one; then the channel count alone
    // describes the input.
    if (ifilter->channel_mask)
        args += strf(":channel_layout=0x%llx", (unsigned long long)ifilter->channel_mask);
    else
        args += strf(":channels=%d", ifilter->channels);
    std::string name = strf("graph_%d_in_%d_%d", fg->index, ist->file_index, ist->st->index);
    int ret = avfilter_graph_create_filter(&ifilter->source, avfilter_get_by_name("abuffer"), name.c_str(),
                                           args.c_str(), nullptr, graph);
    if (ret < 0)
        return ret;
    AVFilterContext* last = ifilter->source;
    unsigned pad = 0;

    if (settings.audio_sync > 0)
    {
        // With audio_sync 1 and a threshold of 0.1, the first build gives "async=1:first_pts=0". A
        // threshold within 1e-6 of 0.1 is left out of the arguments.
        std::string a = strf("async=%d", settings.audio_sync);
        if (fabs(settings.adrift_threshold - 0.1) > 1e-6)
            a += strf(":min_hard_comp=%f", settings.adrift_threshold);
        // first_pts=0 makes the resampler pad or trim so that the audio begins at 0. A rebuild
        // happens in mid-stream, where the next timestamp is well past 0 and the same setting
        // would insert a long silence.
        if (!fg->configured_once)
            a += ":first_pts=0";
        tlog(AV_LOG_INFO, "-async is forwarded to lavfi similarly to -af aresample=%s.\n", a.c_str());
        ret = append_filter(graph, &last, &pad, "aresample",
                            strf("graph_%d_%s_in_%d_%d", fg->index, "aresample", ist->file_index, ist->st->index), a);
        if (ret < 0)
            return ret;
    }
    // The volume is a fixed-point number with 256 as unity, so 256 needs no filter and 128 becomes
    // "0.500000".
    if (settings.volume != 256)
    {
        tlog(AV_LOG_WARNING, "-vol has been deprecated. Use the volume audio filter instead.\n");
        std::string a = strf("%f", settings.volume / 256.0);
        tlog(AV_LOG_INFO, "-vol is forwarded to lavfi similarly to -af volume=%s.\n", a.c_str());
        ret = append_filter(graph, &last, &pad, "volume",
                            strf("graph_%d_%s_in_%d_%d", fg->index, "volume", ist->file_index, ist->st->index), a);
        if (ret < 0)
            return ret;
    }

    return end_input_chain(graph, last, pad, f, strf("trim for input stream %d:%d", ist->file_index, ist->st->index),
                           in);
}

int configure_input(tool_filter_graph* fg, tool_input_filter* ifilter, AVFilterInOut* in)
{
    // Graph sources are fed decoded frames, so an input without a decoder is refused before
    // anything is built for it.
    if (!ifilter->stream->dec)
    {
        tlog(AV_LOG_ERROR, "No decoder for stream #%d:%d, filtering impossible\n", ifilter->stream->file_index,
             ifilter->stream->st->index);
        return AVERROR_DECODER_NOT_FOUND;
    }
    // The pad type picks the function, and each of the two then checks the stream type itself.
    // That is how a subtitle stream reaches the video path while an audio stream on a video pad is
    // rejected.
    AVMediaType t = avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx);
    return t == AVMEDIA_TYPE_VIDEO ? configure_video_input(fg, ifilter, in) : configure_audio_input(fg, ifilter, in);
}

// ---- outputs --------------------------------------------------------------------

const AVPixelFormat mjpeg_formats[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                       AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,
                                       AV_PIX_FMT_NONE};
// Both lists must end with AV_PIX_FMT_NONE, as the loops that walk them have no other end
// condition.
const AVPixelFormat ljpeg_formats[] = {
    AV_PIX_FMT_BGR24,    AV_PIX_FMT_BGRA,    AV_PIX_FMT_BGR0,    AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ444P,
    AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV422P,  AV_PIX_FMT_NONE};

// Returns the pixel formats the encoder may be given. With compliance set below normal, the two
// JPEG encoders get the wider lists above, which also hold the YUV formats without the J. Null
// means there is no list to check against, and callers then impose no restriction.
const AVPixelFormat* encoder_formats(const tool_output_stream* ost)
{
    const AVCodecContext* enc = ost->enc_ctx.get();
    if (enc->strict_std_compliance < FF_COMPLIANCE_NORMAL)
    {
        if (enc->codec_id == AV_CODEC_ID_MJPEG)
            return mjpeg_formats;
        if (enc->codec_id == AV_CODEC_ID_LJPEG)
            return ljpeg_formats;
    }
    return ost->enc ? ost->enc->pix_fmts : nullptr;
}

// Returns the wanted format if the encoder takes it or has no list. Otherwise it compares the list
// entries pairwise, keeping the one that loses least when converting from the wanted format, and
// logs the replacement.
AVPixelFormat supported_format(const tool_output_stream* ost, AVPixelFormat wanted)
{
    const AVPixelFormat* list = encoder_formats(ost);
    if (!list)
        return wanted;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(wanted);
    // An even component count is taken as a sign of alpha: grey with alpha has 2 and RGBA has 4,
    // against 1 and 3 without. It tells the comparison whether losing alpha counts as a loss.
    int alpha = desc ? desc->nb_components % 2 == 0 : 0;
    AVPixelFormat best = AV_PIX_FMT_NONE;
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; p++)
    {
        if (*p == wanted)
            return wanted;
        best = av_find_best_pix_fmt_of_2(best, *p, wanted, alpha, nullptr);
    }
    tlog(AV_LOG_WARNING, "Incompatible pixel format '%s' for codec '%s', auto-selecting format '%s'\n",
         av_get_pix_fmt_name(wanted), ost->enc->name, av_get_pix_fmt_name(best));
    return best;
}

// Returns the argument for the format filter at the end of a video output chain: one name, several
// joined as "yuv420p|yuv422p", or an empty string when the format is left open and no filter is
// needed.
std::string pixel_format_choice(tool_output_stream* ost, AVFilterGraph* graph)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    // encoder_formats reads the compliance level from the encoder context, so a "strict" option
    // still waiting in the dictionary has to be applied before the list is looked up.
    if (const char* strict = ost->encoder_opts.find("strict"))
        av_opt_set(enc, "strict", strict, 0);
    // Here the requested format is used exactly as given: it is not checked against the encoder's
    // list, and automatic conversion is switched off for the whole graph, so a mismatch makes
    // configuration fail instead of being converted.
    if (ost->keep_pix_fmt)
    {
        avfilter_graph_set_auto_convert(graph, AVFILTER_AUTO_CONVERT_NONE);
        return enc->pix_fmt == AV_PIX_FMT_NONE ? "" : av_get_pix_fmt_name(enc->pix_fmt);
    }
    if (enc->pix_fmt != AV_PIX_FMT_NONE)
        return av_get_pix_fmt_name(supported_format(ost, enc->pix_fmt));
    std::string list;
    if (const AVPixelFormat* p = encoder_formats(ost))
        for (; *p != AV_PIX_FMT_NONE; p++)
            list += std::string(list.empty() ? "" : "|") + av_get_pix_fmt_name(*p);
    return list;
}

// Creates the sink first, then extends the graph's open output with optional scale, format and
// trim filters, and joins the two last. Trimming comes at the end of the chain, so its limits
// apply to the output timeline.
int configure_video_output(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    tool_output_stream* ost = ofilter->stream;
    tool_output_file* of = file_of(ost);
    AVFilterGraph* graph = fg->graph.get();
    std::string name = strf("out_%d_%d", ost->file_index, ost->index);
    int ret = avfilter_graph_create_filter(&ofilter->sink, avfilter_get_by_name("buffersink"), name.c_str(), nullptr,
                                           nullptr, graph);
    if (ret < 0)
        return ret;
    AVFilterContext* last = out->filter_ctx;
    unsigned pad = (unsigned)out->pad_idx;
    // One given dimension is enough to add the scaler; the other is passed as 0, which the scale
    // filter reads as the input's size. A full argument looks like "1280:720:flags=bicubic".
    if ((ofilter->width || ofilter->height) && ost->autoscale)
    {
        std::string args = strf("%d:%d", ofilter->width, ofilter->height);
        ost->sws_opts.each([&](const char* k, const char* v) { args += strf(":%s=%s", k, v); });
        ret = append_filter(graph, &last, &pad, "scale", strf("scaler_out_%d_%d", ost->file_index, ost->index), args);
        if (ret < 0)
            return ret;
    }
    std::string formats = pixel_format_choice(ost, graph);
    if (!formats.empty())
    {
        ret =
            append_filter(graph, &last, &pad, "format", strf("format_out_%d_%d", ost->file_index, ost->index), formats);
        if (ret < 0)
            return ret;
    }
    ret = append_trim(graph, &last, &pad, of->start_time, of->recording_time,
                      strf("trim_out_%d_%d", ost->file_index, ost->index));
    if (ret < 0)
        return ret;
    return avfilter_link(last, pad, ofilter->sink, 0);
}

// Gives the default channel mask for a channel count, such as 0x3 for 2 channels. A count that has
// no standard layout gives 0, which the callers and the constraint checks read as no mask.
uint64_t default_mask(int channels)
{
    AVChannelLayout l{};
    av_channel_layout_default(&l, channels);
    uint64_t mask = l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
    av_channel_layout_uninit(&l);
    return mask;
}

// Ends an audio branch: the open output passes through optional pan, aformat, apad and trim
// filters into an abuffersink. The constraints used for aformat are those stored by
// set_output_constraints.
int configure_audio_output(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    tool_output_stream* ost = ofilter->stream;
    tool_output_file* of = file_of(ost);
    AVCodecContext* enc = ost->enc_ctx.get();
    AVFilterGraph* graph = fg->graph.get();
    std::string name = strf("out_%d_%d", ost->file_index, ost->index);
    int ret = avfilter_graph_create_filter(&ofilter->sink, avfilter_get_by_name("abuffersink"), name.c_str(), nullptr,
                                           nullptr, graph);
    if (ret < 0)
        return ret;
    // Without this option the sink accepts only known layouts; with it, audio described by just a
    // channel count gets through as well.
    ret = av_opt_set_int(ofilter->sink, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0)
        return ret;
    AVFilterContext* last = out->filter_ctx;
    unsigned pad = (unsigned)out->pad_idx;

    if (!ost->mapped_channels.empty())
    {
        // The position in mapped_channels is the output channel and the value is the source
        // channel. {1, 0} gives "0x3|c0=c1|c1=c0", swapping left and right. A value of -1 writes
        // no term, so that output channel is silent.
        std::string pan = strf("0x%llx", (unsigned long long)default_mask((int)ost->mapped_channels.size()));
        for (size_t i = 0; i < ost->mapped_channels.size(); i++)
            if (ost->mapped_channels[i] != -1)
                pan += strf("|c%d=c%d", (int)i, ost->mapped_channels[i]);
        tlog(AV_LOG_INFO, "-map_channel is forwarded to lavfi similarly to -af pan=%s.\n", pan.c_str());
        ret = append_filter(graph, &last, &pad, "pan", strf("pan_out_%d_%d", ost->file_index, ost->index), pan);
        if (ret < 0)
            return ret;
    }
    // A layout that holds a bare count is replaced by the default layout for that count. The count
    // is saved first because av_channel_layout_uninit clears it.
    if (enc->ch_layout.nb_channels && enc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    {
        int n = enc->ch_layout.nb_channels;
        av_channel_layout_uninit(&enc->ch_layout);
        av_channel_layout_default(&enc->ch_layout, n);
    }

    auto join = [](const std::vector<std::string>& parts) {
        std::string s;
        for (auto& p : parts)
            s += (s.empty() ? "" : "|") + p;
        return s;
    };
    std::vector<std::string> parts;
    std::string sample_fmts, sample_rates, layouts;
    // For format, rate and layout alike, a fixed value wins over the list of values the encoder
    // supports. If both are missing the string stays empty and that property is left to
    // negotiation.
    if (ofilter->format >= 0)
    {
        sample_fmts = av_get_sample_fmt_name((AVSampleFormat)ofilter->format);
    }
    else
    {
        for (int f : ofilter->formats)
            parts.push_back(av_get_sample_fmt_name((AVSampleFormat)f));
        sample_fmts = join(parts);
    }
    parts.clear();
    if (ofilter->sample_rate)
    {
        sample_rates = strf("%d", ofilter->sample_rate);
    }
    else
    {
        for (int r : ofilter->sample_rates)
            parts.push_back(strf("%d", r));
        sample_rates = join(parts);
    }
    parts.clear();
    if (ofilter->channel_mask)
    {
        layouts = strf("0x%llx", (unsigned long long)ofilter->channel_mask);
    }
    else
    {
        for (uint64_t m : ofilter->channel_masks)
            parts.push_back(strf("0x%llx", (unsigned long long)m));
        layouts = join(parts);
    }
    if (!sample_fmts.empty() || !sample_rates.empty() || !layouts.empty())
    {
        // Each part is written with a trailing colon and the last one is removed afterwards,
        // giving for instance "sample_fmts=fltp:sample_rates=48000:channel_layouts=0x3". The text
        // is limited to 255 characters.
        std::string args;
        if (!sample_fmts.empty())
            args += strf("sample_fmts=%s:", sample_fmts.c_str());
        if (!sample_rates.empty())
            args += strf("sample_rates=%s:", sample_rates.c_str());
        if (!layouts.empty())
            args += strf("channel_layouts=%s:", layouts.c_str());
        if (args.size() > 255)
            args.resize(255);
        if (!args.empty() && args.back() == ':')
            args.pop_back();
        ret = append_filter(graph, &last, &pad, "aformat", strf("format_out_%d_%d", ost->file_index, ost->index), args);
        if (ret < 0)
            return ret;
    }

    // By default apad adds silence without end. It is therefore used only when the output stops at
    // its shortest stream and has a video stream that can bring that stop.
    if (!ost->apad.empty() && of->shortest)
    {
        bool has_video = false;
        for (unsigned i = 0; i < of->ctx->nb_streams; i++)
            has_video |= of->ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (has_video)
        {
            tlog(AV_LOG_INFO, "-apad is forwarded to lavfi similarly to -af apad=%s.\n", ost->apad.c_str());
            ret = append_filter(graph, &last, &pad, "apad", strf("apad_%d_%d", ost->file_index, ost->index), ost->apad);
            if (ret < 0)
                return ret;
        }
    }
    ret = append_trim(graph, &last, &pad, of->start_time, of->recording_time,
                      strf("trim for output stream %d:%d", ost->file_index, ost->index));
    if (ret < 0)
        return ret;
    return avfilter_link(last, pad, ofilter->sink, 0);
}

int configure_output(tool_filter_graph* fg, tool_output_filter* ofilter, AVFilterInOut* out)
{
    // An output without a stream has no encoder or file to take settings from, so the run ends
    // here before either branch would use the null pointer.
    if (!ofilter->stream)
    {
        tlog(AV_LOG_FATAL, "Filter %s has an unconnected output\n", ofilter->name.c_str());
        end_run(1);
    }
    AVMediaType t = avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx);
    if (t == AVMEDIA_TYPE_VIDEO)
        return configure_video_output(fg, ofilter, out);
    if (t == AVMEDIA_TYPE_AUDIO)
        return configure_audio_output(fg, ofilter, out);
    return AVERROR(EINVAL);
}

// The simple-graph error only needs to tell none, one and several apart, so the list is not
// counted further.
const char* count_word(const AVFilterInOut* list)
{
    if (!list)
        return "0";
    return list->next ? ">1" : "1";
}

// Frees the library graph together with its filters. The source and sink pointers refer to filters
// owned by that graph, so they are cleared at the same moment. The tool's own inputs and outputs
// stay, ready for another build.
void drop_graph(tool_filter_graph* fg)
{
    fg->graph.reset();
    for (auto& i : fg->inputs)
        i->source = nullptr;
    for (auto& o : fg->outputs)
        o->sink = nullptr;
}

// Creates the library graph from the description, attaches a source chain to each open input and a
// sink chain to each open output, then configures the whole. An error can leave a partly built
// graph behind; configure_filtergraph drops it.
int build_graph(tool_filter_graph* fg)
{
    fg->graph.reset(avfilter_graph_alloc());
    if (!fg->graph)
        return AVERROR(ENOMEM);
    AVFilterGraph* graph = fg->graph.get();
    std::string description;
    if (fg->is_simple())
    {
        tool_output_stream* ost = fg->outputs[0]->stream;
        description = ost->filter_text;
        // Thread counts and scaler or resampler options are set before parsing, because the parse
        // creates the filters and these values have to be on the graph by then.
        graph->nb_threads = settings.filter_threads;
        std::string sws = joined_options(ost->sws_opts, ':');
        // The graph frees this string itself with the library's allocator, so it needs a copy made
        // by av_strdup.
        if (!sws.empty())
            graph->scale_sws_opts = av_strdup(sws.c_str());
        std::string swr = joined_options(ost->swr_opts, ':');
        if (!swr.empty())
            av_opt_set(graph, "aresample_swr_opts", swr.c_str(), 0);
        // This comes after nb_threads was set and writes the same field, so a "threads" option on
        // the encoder overrides the general filter thread setting for this graph.
        if (const char* threads = ost->encoder_opts.find("threads"))
            av_opt_set(graph, "threads", threads, 0);
    }
    else
    {
        description = fg->description;
        graph->nb_threads = settings.filter_complex_threads;
    }

    AVFilterInOut* raw_in = nullptr;
    AVFilterInOut* raw_out = nullptr;
    int ret = avfilter_graph_parse2(graph, description.c_str(), &raw_in, &raw_out);
    // The lists are given owners before the result is checked, so every return below frees them.
    // The raw pointers are then used only for walking.
    filter_inout_ptr inputs(raw_in), outputs(raw_out);
    if (ret < 0)
        return ret;
    // The devices are attached once the parse has created the filters and before the graph is
    // configured.
    ret = setup_filter_devices(graph);
    if (ret < 0)
        return ret;
    // A simple graph sits between one decoder and one encoder, so each list must exist and have no
    // second entry. A source-only description, for example, has no open input and is rejected
    // here.
    if (fg->is_simple() && (!raw_in || raw_in->next || !raw_out || raw_out->next))
    {
        tlog(AV_LOG_ERROR,
             "Simple filtergraph '%s' was expected to have exactly 1 input and 1 output. However, it had %s "
             "input(s) and %s output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead.\n",
             description.c_str(), count_word(raw_in), count_word(raw_out));
        return AVERROR(EINVAL);
    }
    // Open ends are matched by position: the first one goes with fg->inputs[0], and so on. For a
    // complex graph this works because init_complex_filtergraph parsed the same text and stored
    // its ends in list order.
    size_t i = 0;
    for (AVFilterInOut* cur = raw_in; cur; cur = cur->next, i++)
    {
        if (i >= fg->inputs.size())
            return AVERROR(EINVAL);
        ret = configure_input(fg, fg->inputs[i].get(), cur);
        if (ret < 0)
            return ret;
    }
    i = 0;
    for (AVFilterInOut* cur = raw_out; cur; cur = cur->next, i++)
    {
        if (i >= fg->outputs.size())
            return AVERROR(EINVAL);
        ret = configure_output(fg, fg->outputs[i].get(), cur);
        if (ret < 0)
            return ret;
    }
    // Conversion filters are inserted during configuration, so they have to be disabled before the
    // call below.
    if (!settings.auto_conversion_filters)
        avfilter_graph_set_auto_convert(graph, AVFILTER_AUTO_CONVERT_NONE);
    return avfilter_graph_config(graph, nullptr);
}

}  // namespace

// Returns null for an output stream that no filter graph feeds, so callers need to test the
// result.
tool_filter_graph* graph_of(const tool_output_stream* ost)
{
    return ost->filter ? ost->filter->graph : nullptr;
}

// Ties one input stream to one output stream through a graph object of its own. Nothing is parsed
// yet; the text is read from the output stream when configure_filtergraph builds the graph.
int init_simple_filtergraph(tool_input_stream* ist, tool_output_stream* ost)
{
    auto fg = std::make_unique<tool_filter_graph>();
    // The index is the position the graph takes in run.filter_graphs, which holds because it is
    // appended to that list below.
    fg->index = (int)run.filter_graphs.size();

    auto out = std::make_unique<tool_output_filter>();
    out->stream = ost;
    out->graph = fg.get();
    out->type = ost->st->codecpar->codec_type;
    // The stream and input lists keep plain pointers, and the graph takes ownership further down.
    // The objects stay at their addresses when the unique_ptrs are moved.
    ost->filter = out.get();

    auto in = std::make_unique<tool_input_filter>();
    in->stream = ist;
    in->graph = fg.get();
    in->type = ist->st->codecpar->codec_type;
    ist->filters.push_back(in.get());

    fg->outputs.push_back(std::move(out));
    fg->inputs.push_back(std::move(in));
    run.filter_graphs.push_back(std::move(fg));
    return 0;
}

// Stores just the text. The inputs and outputs are unknown until init_complex_filtergraph parses
// it, which has to wait until the input files named in its labels are open.
int add_complex_filtergraph(const std::string& description)
{
    auto fg = std::make_unique<tool_filter_graph>();
    fg->index = (int)run.filter_graphs.size();
    fg->description = description;
    run.filter_graphs.push_back(std::move(fg));
    return 0;
}

int init_complex_filtergraph(tool_filter_graph* fg)
{
    // a throw-away parse, only to learn the graph's open ends
    filter_graph_ptr probe(avfilter_graph_alloc());
    if (!probe)
        return AVERROR(ENOMEM);
    // No frames pass through this graph, so one thread is enough.
    probe->nb_threads = 1;
    AVFilterInOut* raw_in = nullptr;
    AVFilterInOut* raw_out = nullptr;
    int ret = avfilter_graph_parse2(probe.get(), fg->description.c_str(), &raw_in, &raw_out);
    filter_inout_ptr inputs(raw_in), outputs(raw_out);
    if (ret < 0)
        return ret;
    // Inputs are bound at once, as the streams they name already exist. Outputs are only recorded,
    // since their output streams are made later by bind_complex_output.
    for (AVFilterInOut* cur = raw_in; cur; cur = cur->next)
        bind_graph_input(fg, cur);
    for (AVFilterInOut* cur = raw_out; cur; cur = cur->next)
    {
        auto ofilter = std::make_unique<tool_output_filter>();
        ofilter->graph = fg;
        ofilter->unbound = true;
        // The label flag is kept apart from the text, so an output without a label is not mistaken
        // for one whose label is empty.
        ofilter->has_label = cur->name != nullptr;
        if (cur->name)
            ofilter->label = cur->name;
        // Type and name are taken now, because the filter context they come from is freed with the
        // probe graph at the end of this function.
        ofilter->type = avfilter_pad_get_type(cur->filter_ctx->output_pads, cur->pad_idx);
        ofilter->name = link_name(cur, false);
        fg->outputs.push_back(std::move(ofilter));
    }
    return 0;
}

// Makes an output stream for an open end of a complex graph and links the two. No input stream is
// passed, since the data comes from the graph. Stream copy and a filter of the stream's own are
// refused, because either would conflict with the graph that already feeds it.
void bind_complex_output(tool_output_filter* ofilter, per_file_options& o, AVFormatContext* oc)
{
    tool_output_stream* ost = nullptr;
    if (ofilter->type == AVMEDIA_TYPE_VIDEO)
        ost = new_video_stream(o, oc, nullptr);
    else if (ofilter->type == AVMEDIA_TYPE_AUDIO)
        ost = new_audio_stream(o, oc, nullptr);
    else
    {
        tlog(AV_LOG_FATAL, "Only video and audio filters are supported currently.\n");
        end_run(1);
    }
    ost->filter = ofilter;
    ofilter->stream = ost;
    if (ost->stream_copy)
    {
        tlog(AV_LOG_ERROR,
             "Streamcopy requested for output stream %d:%d, which is fed from a complex filtergraph. Filtering "
             "and streamcopy cannot be used together.\n",
             ost->file_index, ost->index);
        end_run(1);
    }
    if (ost->filter_option || ost->filter_script_option)
    {
        // If both a filter and a script were given, the message names the filter; the script is
        // reported only when it stands alone.
        bool script = !ost->filter_option;
        const char* opt = script ? "-filter_script" : "-vf/-af/-filter";
        tlog(AV_LOG_ERROR,
             "%s '%s' was specified through the %s option for output stream %d:%d, which is fed from a complex "
             "filtergraph.\n%s and -filter_complex cannot be used together for the same stream.\n",
             script ? "Filtergraph script" : "Filtergraph",
             script ? ost->filter_script_option->c_str() : ost->filter_option->c_str(), opt, ost->file_index,
             ost->index, opt);
        end_run(1);
    }
    // The output counts as bound only after all the checks have passed.
    ofilter->unbound = false;
}

void check_filter_outputs()
{
    // Meant to run after outputs have been bound: one left without a stream would produce frames
    // that nobody takes, so the run ends with its name instead of failing later in
    // configure_output.
    for (auto& fg : run.filter_graphs)
        for (auto& ofilter : fg->outputs)
            if (!ofilter->stream)
            {
                tlog(AV_LOG_FATAL, "Filter %s has an unconnected output\n", ofilter->name.c_str());
                end_run(1);
            }
}

// Copies what the encoder requires onto the graph output. A value already set on the encoder
// context is stored as fixed; otherwise the encoder's supported values are stored as a list to
// choose from. ofilter->stream must be set before the call.
void set_output_constraints(tool_output_filter* ofilter)
{
    tool_output_stream* ost = ofilter->stream;
    const AVCodecContext* enc = ost->enc_ctx.get();
    const AVCodec* c = ost->enc;
    if (ofilter->type == AVMEDIA_TYPE_VIDEO)
    {
        ofilter->frame_rate = ost->frame_rate;
        ofilter->width = enc->width;
        ofilter->height = enc->height;
        if (enc->pix_fmt != AV_PIX_FMT_NONE)
            ofilter->format = enc->pix_fmt;
        else if (c && c->pix_fmts)
            for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
                ofilter->formats.push_back(*p);
    }
    else if (ofilter->type == AVMEDIA_TYPE_AUDIO)
    {
        // The library's lists end in different markers: AV_SAMPLE_FMT_NONE for formats, 0 for
        // rates and a layout with no channels for layouts.
        if (enc->sample_fmt != AV_SAMPLE_FMT_NONE)
            ofilter->format = enc->sample_fmt;
        else if (c && c->sample_fmts)
            for (const AVSampleFormat* p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; p++)
                ofilter->formats.push_back(*p);
        if (enc->sample_rate)
            ofilter->sample_rate = enc->sample_rate;
        else if (c && c->supported_samplerates)
            for (const int* r = c->supported_samplerates; *r; r++)
                ofilter->sample_rates.push_back(*r);
        // A set channel count is turned into its default mask, so 2 channels give 0x3. From the
        // encoder's list only native layouts are taken, because the others have no mask to store.
        if (enc->ch_layout.nb_channels)
            ofilter->channel_mask = default_mask(enc->ch_layout.nb_channels);
        else if (c && c->ch_layouts)
            for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; l++)
                if (l->order == AV_CHANNEL_ORDER_NATIVE)
                    ofilter->channel_masks.push_back(l->u.mask);
    }
}

// A negative format means neither stream nor frame parameters have arrived for that input, and the
// source filter could not be described. Subtitle inputs are not waited for, as
// prepare_subtitle_canvas supplies their format. A graph without inputs is ready at once.
bool filtergraph_ready(const tool_filter_graph* fg)
{
    for (auto& i : fg->inputs)
        if (i->format < 0 && (i->type == AVMEDIA_TYPE_AUDIO || i->type == AVMEDIA_TYPE_VIDEO))
            return false;
    return true;
}

// Fills the input from the container's stream parameters, for use when no decoded frame is at
// hand. The hardware frames context is not touched, as codec parameters carry none.
void take_stream_parameters(tool_input_filter* ifilter, const AVCodecParameters* par)
{
    tool_input_filter& in = *ifilter;
    in.format = par->format;
    in.sample_rate = par->sample_rate;
    in.channels = par->ch_layout.nb_channels;
    in.channel_mask = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
    in.width = par->width;
    in.height = par->height;
    in.sample_aspect_ratio = par->sample_aspect_ratio;
}

// Fills the input from a decoded frame, which gives the values in actual use, including the
// hardware frames context. They take effect in the graph at its next configuration, when the
// source filter is created from them.
void take_frame_parameters(tool_input_filter* ifilter, const AVFrame* frame)
{
    const AVChannelLayout& l = frame->ch_layout;
    tool_input_filter& in = *ifilter;
    in.hw_frames = new_ref(frame->hw_frames_ctx);
    in.channel_mask = l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
    in.channels = l.nb_channels;
    in.sample_rate = frame->sample_rate;
    in.sample_aspect_ratio = frame->sample_aspect_ratio;
    in.width = frame->width;
    in.height = frame->height;
    in.format = frame->format;
}

// Builds or rebuilds the library graph and brings it up to date with what arrived before it
// existed. The order matters: build, read the negotiated output, set frame sizes, send waiting
// frames, signal ends, then draw waiting subtitles. On failure the graph is dropped, so no source
// or sink pointer is left dangling.
int configure_filtergraph(tool_filter_graph* fg)
{
    drop_graph(fg);
    int ret = build_graph(fg);
    if (ret < 0)
    {
        drop_graph(fg);
        return ret;
    }
    // Set only after a successful build; from then on configure_audio_input leaves out
    // first_pts=0.
    fg->configured_once = true;
    for (auto& o : fg->outputs)
    {
        AVFilterContext* sink = o->sink;
        // These values are the result of negotiation and exist only once the graph is configured.
        // They can differ from the constraints when those left a choice.
        o->out_format = av_buffersink_get_format(sink);
        o->out_width = av_buffersink_get_w(sink);
        o->out_height = av_buffersink_get_h(sink);
        o->out_sample_rate = av_buffersink_get_sample_rate(sink);
        AVChannelLayout l{};
        av_buffersink_get_ch_layout(sink, &l);
        o->out_channel_mask = l.order == AV_CHANNEL_ORDER_NATIVE ? l.u.mask : 0;
        av_channel_layout_uninit(&l);
    }
    for (auto& o : fg->outputs)
    {
        tool_output_stream* ost = o->stream;
        if (!ost->enc)
        {
            tlog(AV_LOG_ERROR, "Encoder (codec %s) not found for output stream #%d:%d\n",
                 avcodec_get_name(ost->st->codecpar->codec_id), ost->file_index, ost->index);
            drop_graph(fg);
            return AVERROR(EINVAL);
        }
        // An encoder without variable frame size needs the same number of samples in each frame
        // except the last, so the sink is told to regroup them. With a frame size of 1024, decoded
        // frames of 1152 samples come out in blocks of 1024.
        if (ost->enc->type == AVMEDIA_TYPE_AUDIO && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            av_buffersink_set_frame_size(o->sink, ost->enc_ctx->frame_size);
    }
    for (auto& in : fg->inputs)
    {
        // Frames that were decoded before the graph was ready are sent in arrival order. Each
        // leaves the queue before it is sent, so after an error it is not sent again, while later
        // ones stay queued.
        while (!in->waiting.empty())
        {
            frame_ptr f = std::move(in->waiting.front());
            in->waiting.pop_front();
            ret = av_buffersrc_add_frame(in->source, f.get());
            if (ret < 0)
            {
                drop_graph(fg);
                return ret;
            }
        }
    }
    // End of stream is sent as a null frame, in a loop of its own after the waiting frames,
    // because a source accepts no more frames once it has been closed.
    for (auto& in : fg->inputs)
    {
        if (in->eof)
        {
            ret = av_buffersrc_add_frame(in->source, nullptr);
            if (ret < 0)
            {
                drop_graph(fg);
                return ret;
            }
        }
    }
    for (auto& in : fg->inputs)
    {
        tool_input_stream* ist = in->stream;
        // Only subtitle inputs have a canvas frame, made in configure_video_input, so other inputs
        // skip this loop. Subtitles queued early are drawn now, in order, since the source they
        // are sent to exists only after the build.
        while (ist->canvas.frame && !ist->canvas.queued.empty())
        {
            subtitle_ptr sub = std::move(ist->canvas.queued.front());
            ist->canvas.queued.pop_front();
            sub2video_update(ist, INT64_MIN, sub.get());
        }
    }
    return 0;
}

}  // namespace fftool
