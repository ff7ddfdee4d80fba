// Making one output stream: the encoder or stream copy, and the per-stream
// options of each media type.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/file.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace fftool
{

namespace
{

using O = per_file_options;

// Picks one of three outcomes from the last matching codec option: no option means the container's
// default encoder, "copy" means stream copy, and any other text is looked up as an encoder name.
// The media type must already be in st->codecpar, since it steers both the option match and the
// guess. A negative return makes new_output_stream end the run.
int choose_encoder(const per_file_options& o, AVFormatContext* oc, tool_output_stream* ost)
{
    AVMediaType type = ost->st->codecpar->codec_type;
    // Only video, audio and subtitles can be encoded here. Other types become stream copy without
    // looking at the codec option, and encoding_needed is not touched on this path.
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE)
    {
        ost->stream_copy = true;
        return 0;
    }
    const char* name = last_text(o, &O::codecs, oc, ost->st);
    if (!name)
    {
        // The guess uses the output format and the file name in oc->url. The id is stored before
        // the encoder lookup, so it names the codec in the message below even when no encoder is
        // built in.
        AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
        ost->st->codecpar->codec_id = id;
        ost->enc = avcodec_find_encoder(id);
        if (!ost->enc)
        {
            tlog(AV_LOG_FATAL,
                 "Automatic encoder selection failed for output stream #%d:%d. Default encoder for format %s "
                 "(codec %s) is probably disabled. Please choose an encoder manually.\n",
                 ost->file_index, ost->index, oc->oformat->name, avcodec_get_name(id));
            return AVERROR_ENCODER_NOT_FOUND;
        }
    }
    else if (!strcmp(name, "copy"))
    {
        ost->stream_copy = true;
    }
    else
    {
        ost->enc = find_codec_or_die(name, type, true);
        ost->st->codecpar->codec_id = ost->enc->id;
    }
    ost->encoding_needed = !ost->stream_copy;
    return 0;
}

// Encoder options from an ".avpreset" file; the command line keeps priority.
void load_stream_preset(tool_output_stream* ost, const char* preset)
{
    // Directories are tried in this order, and an unset environment variable just skips its entry.
    const char* bases[3] = {getenv("AVCONV_DATADIR"), getenv("HOME"), "/usr/local/share/ffmpeg"};
    std::string data;
    bool found = false;
    for (int i = 0; i < 3 && !found; i++)
    {
        if (!bases[i])
            continue;
        // Only the HOME entry gets the hidden subdirectory. With HOME=/home/u, encoder libx264 and
        // preset "fast", the tries are /home/u/.avconv/libx264-fast.avpreset, then
        // /home/u/.avconv/fast.avpreset. The encoder's name goes into the path, so ost->enc must
        // be set before this is called.
        const char* middle = i == 1 ? "/.avconv" : "";
        std::string names[2] = {strf("%s%s/%s-%s.avpreset", bases[i], middle, ost->enc->name, preset),
                                strf("%s%s/%s.avpreset", bases[i], middle, preset)};
        for (auto& n : names)
        {
            file_ptr f(fopen(n.c_str(), "rb"));
            if (!f)
                continue;
            char buf[4096];
            size_t got;
            while ((got = fread(buf, 1, sizeof(buf), f.get())) > 0)
                data.append(buf, got);
            found = true;
            // Leaves the inner loop; the found flag then stops the outer one, so exactly one file
            // is used and presets from several directories are not merged.
            break;
        }
    }
    if (!found)
    {
        tlog(AV_LOG_FATAL, "Preset %s specified for stream %d:%d, but could not be opened.\n", preset, ost->file_index,
             ost->index);
        end_run(1);
    }
    size_t pos = 0;
    while (pos <= data.size())
    {
        size_t end = data.find('\n', pos);
        std::string line = data.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Without a further newline, pos moves past data.size() and the loop ends after this line.
        // For "a=1\n" (size 4) the second round starts at pos 4, yields an empty line that is
        // skipped, and sets pos to 5.
        pos = end == std::string::npos ? data.size() + 1 : end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first '=' only, so a value may contain more of them:
        // "x264-params=keyint=50" gives the key "x264-params" and the value "keyint=50".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
        {
            tlog(AV_LOG_FATAL, "Invalid line found in the preset file.\n");
            end_run(1);
        }
        // Keys already present win. That covers the command line options, which the caller stores
        // before loading the preset, and also an earlier line of the same preset with the same
        // key.
        ost->encoder_opts.set(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), AV_DICT_DONT_OVERWRITE);
    }
}

// Reads 64 comma-separated coefficients into dest, which must have room for all of them. atoi
// stops at each comma, and strchr then finds the start of the next number.
void parse_matrix(const char* text, uint16_t* dest)
{
    const char* p = text;
    for (int i = 0; i < 64; i++)
    {
        dest[i] = (uint16_t)atoi(p);
        // The last coefficient needs no comma after it, so the search is skipped; text after the
        // 64th number is ignored.
        if (i == 63)
            break;
        p = strchr(p, ',');
        // The reported index is that of the last coefficient read. A list of only 10 numbers fails
        // with i = 9.
        if (!p)
        {
            tlog(AV_LOG_FATAL, "Syntax error in matrix \"%s\" at coeff %d\n", text, i);
            end_run(1);
        }
        p++;
    }
}

// Returns a 64-entry table that the caller owns. It comes from the av_malloc family because the
// callers hang it on an AVCodecContext, and avcodec_free_context releases these matrices with
// av_free.
uint16_t* new_matrix(const char* text, const char* memory_message)
{
    av_memory<uint16_t> m(static_cast<uint16_t*>(av_mallocz(sizeof(uint16_t) * 64)));
    if (!m)
    {
        tlog(AV_LOG_FATAL, "%s", memory_message);
        end_run(1);
    }
    parse_matrix(text, m.get());
    return m.release();
}

// Reads "start,end,q/start,end,q..."; returns the number of entries.
int parse_rc_override(AVCodecContext* enc, const char* text)
{
    int count = 0;
    // A round handles one entry, and p becomes null once no '/' is left. The increment still runs
    // after the last entry, so count ends as the number of entries. A trailing '/' leaves an empty
    // entry, which fails the sscanf check.
    for (const char* p = text; p; count++)
    {
        int start, end, q;
        if (sscanf(p, "%d,%d,%d", &start, &end, &q) != 3)
        {
            tlog(AV_LOG_FATAL, "error parsing rc_override\n");
            end_run(1);
        }
        // Grows the array by one entry per round, starting from the null pointer of a fresh
        // context. It must stay in FFmpeg's allocator, since the codec context frees it.
        void* grown = av_realloc_array(enc->rc_override, count + 1, sizeof(RcOverride));
        if (!grown)
        {
            tlog(AV_LOG_FATAL, "Could not (re)allocate memory for rc_override.\n");
            end_run(1);
        }
        enc->rc_override = static_cast<RcOverride*>(grown);
        RcOverride& r = enc->rc_override[count];
        r.start_frame = start;
        r.end_frame = end;
        // The sign of q selects the meaning. "0,100,5" forces a quantiser scale of 5 with factor
        // 1.0, while "0,100,-50" leaves qscale at 0 and sets the quality factor to 50 / 100 = 0.5.
        r.qscale = q > 0 ? q : 0;
        r.quality_factor = q > 0 ? 1.0f : -q / 100.0f;
        p = strchr(p, '/');
        if (p)
            p++;
    }
    enc->rc_override_count = count;
    return count;
}

// The ok flag tells a file that could not be opened from one that is merely empty, as both return
// empty text. Binary mode keeps the bytes as they are on disk.
std::string read_whole_file(const char* name, bool* ok)
{
    std::string text;
    file_ptr f(fopen(name, "rb"));
    *ok = f != nullptr;
    if (!f)
        return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f.get())) > 0)
        text.append(buf, n);
    return text;
}

// Settles the filter description of an encoded stream: script contents first, then the inline
// text, then the fallback. The callers pass "null" or "anull", the pass-through video and audio
// filters, so there is a graph even when the user asked for none.
std::string stream_filter_text(tool_output_stream* ost, const char* script, const char* filters, const char* fallback)
{
    if (script && filters)
    {
        tlog(AV_LOG_ERROR, "Both -filter and -filter_script set for output stream #%d:%d.\n",
             (int)run.output_files.size(), ost->st->index);
        end_run(1);
    }
    if (script)
    {
        bool ok;
        std::string text = read_whole_file(script, &ok);
        if (!ok)
        {
            tlog(AV_LOG_ERROR, "Error opening file %s.\n", script);
            end_run(1);
        }
        return text;
    }
    return filters ? filters : fallback;
}

// Hands back both option texts, null where not given, and also records them on the stream. Callers
// run it before they know whether the stream is copied, because the copy path needs the same two
// pointers to refuse them.
void read_filter_options(const per_file_options& o, AVFormatContext* oc, tool_output_stream* ost, const char** script,
                         const char** filters)
{
    *script = last_text(o, &O::filter_scripts, oc, ost->st);
    *filters = last_text(o, &O::filters, oc, ost->st);
    if (*script)
        ost->filter_script_option = *script;
    if (*filters)
        ost->filter_option = *filters;
}

// Ends the run if either filter option was given, since copied packets are never decoded and a
// filter would have no frames to work on. With both given, the message quotes the inline
// filtergraph.
void refuse_filters_on_copy(const char* script, const char* filters, tool_output_stream* ost, AVMediaType type)
{
    if (!script && !filters)
        return;
    tlog(AV_LOG_ERROR,
         "%s '%s' was defined for %s output stream %d:%d but codec copy was selected.\n"
         "Filtering and streamcopy cannot be used together.\n",
         filters ? "Filtergraph" : "Filtergraph script", filters ? filters : script, av_get_media_type_string(type),
         ost->file_index, ost->index);
    end_run(1);
}

// Connects the pass statistics to the encoder. It reads the pass bits from enc->flags and the
// prefix from pass_log_prefix, so the caller must set both first; with neither bit set it does
// nothing.
void setup_two_pass(tool_output_stream* ost, int overrides)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2)))
        return;
    std::string log_name =
        strf("%s-%d.log", ost->pass_log_prefix.empty() ? "ffmpeg2pass" : ost->pass_log_prefix.c_str(), overrides);
    // libx264 reads and writes its statistics file itself, so it only needs the name. A "stats"
    // value that the user already gave is kept.
    if (!strcmp(ost->enc->name, "libx264"))
    {
        ost->encoder_opts.set("stats", log_name.c_str(), AV_DICT_DONT_OVERWRITE);
        return;
    }
    // Reading comes before the pass-1 branch on purpose. When both bits are set the two branches
    // share one file name, and opening it with "wb" first would empty the statistics before they
    // were read.
    if (enc->flags & AV_CODEC_FLAG_PASS2)
    {
        bool ok;
        std::string stats = read_whole_file(log_name.c_str(), &ok);
        if (!ok)
        {
            tlog(AV_LOG_FATAL, "Error reading log file '%s' for pass-2 encoding\n", log_name.c_str());
            end_run(1);
        }
        // The context needs a C string that outlives the local std::string, hence the duplicate.
        enc->stats_in = av_strdup(stats.c_str());
    }
    if (enc->flags & AV_CODEC_FLAG_PASS1)
    {
        // The file stays open and belongs to the stream, ready for statistics to be written during
        // encoding.
        ost->pass_log.reset(fopen(log_name.c_str(), "wb"));
        if (!ost->pass_log)
        {
            tlog(AV_LOG_FATAL, "Cannot write log file '%s' for pass-1 encoding: %s\n", log_name.c_str(),
                 strerror(errno));
            end_run(1);
        }
    }
}

}  // namespace

// Common first step for all media types: creates the AVStream, registers the tool's own record,
// chooses encoder or copy, then applies the options that do not depend on the type. The run's
// output stream list owns the result and callers get a plain pointer. Setup failures end the run,
// so callers need no null check.
tool_output_stream* new_output_stream(per_file_options& o, AVFormatContext* oc, AVMediaType type,
                                      tool_input_stream* source)
{
    AVStream* st = avformat_new_stream(oc, nullptr);
    if (!st)
    {
        tlog(AV_LOG_FATAL, "Could not alloc stream.\n");
        end_run(1);
    }
    // Ids are matched by position: the third entry goes to the stream with index 2. Streams beyond
    // the list keep the id the library gave them.
    if (st->index < (int)o.stream_ids.size())
        st->id = o.stream_ids[st->index];

    run.output_streams.push_back(std::make_unique<tool_output_stream>());
    tool_output_stream* ost = run.output_streams.back().get();
    // The index of the last registered file, so the output file must already be in
    // run.output_files when its streams are made.
    ost->file_index = (int)run.output_files.size() - 1;
    ost->index = st->index;
    ost->st = st;
    // Must come before choose_encoder, which reads the type back from here, and before the option
    // lookups that match against this stream.
    st->codecpar->codec_type = type;

    if (choose_encoder(o, oc, ost) < 0)
    {
        tlog(AV_LOG_FATAL, "Error selecting an encoder for stream %d:%d\n", ost->file_index, ost->index);
        end_run(1);
    }
    // A null encoder is allowed and gives a generic context, so copied streams have one too and
    // the flag and tag code below needs no special case. Without a codec the context does not know
    // its media type, which is why it is set by hand.
    ost->enc_ctx.reset(avcodec_alloc_context3(ost->enc));
    if (!ost->enc_ctx)
    {
        tlog(AV_LOG_ERROR, "Error allocating the encoding context.\n");
        end_run(1);
    }
    AVCodecContext* enc = ost->enc_ctx.get();
    enc->codec_type = type;
    ost->ref_par.reset(avcodec_parameters_alloc());
    if (!ost->ref_par)
    {
        tlog(AV_LOG_ERROR, "Error allocating the encoding parameters.\n");
        end_run(1);
    }

    if (ost->enc)
    {
        // The command line options go in first. The preset loaded next only fills gaps, so
        // swapping the two steps would let the preset win.
        ost->encoder_opts = select_codec_options(o.group->codec_opts, ost->enc->id, oc, st, ost->enc);
        if (const char* preset = last_text(o, &O::presets, oc, st))
            load_stream_preset(ost, preset);
        ost->autoscale = (int)last_int(o, &O::autoscale, oc, st, 1);
    }
    else
    {
        // With no encoder there is no codec id to select options by, so AV_CODEC_ID_NONE is passed
        // instead.
        ost->encoder_opts = select_codec_options(o.group->codec_opts, AV_CODEC_ID_NONE, oc, st, nullptr);
    }

    if (o.bitexact)
        enc->flags |= AV_CODEC_FLAG_BITEXACT;
    if (const char* tb = last_text(o, &O::time_bases, oc, st))
    {
        AVRational q;
        // Both parts must be above zero: "1:1000" is accepted, "0:1" is refused.
        if (av_parse_ratio(&q, tb, INT_MAX, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
        {
            tlog(AV_LOG_FATAL, "Invalid time base: %s\n", tb);
            end_run(1);
        }
        st->time_base = q;
    }
    if (const char* tb = last_text(o, &O::enc_time_bases, oc, st))
    {
        AVRational q;
        // Looser than the check above: only the denominator must be positive. A text such as "-1"
        // parses to -1/1 and is stored rather than refused.
        if (av_parse_ratio(&q, tb, INT_MAX, 0, nullptr) < 0 || q.den <= 0)
        {
            tlog(AV_LOG_FATAL, "Invalid time base: %s\n", tb);
            end_run(1);
        }
        ost->enc_timebase = q;
    }

    ost->max_frames = last_int(o, &O::frame_limits, oc, st, INT64_MAX);
    if (type != AVMEDIA_TYPE_VIDEO)
    {
        // An entry with an empty specifier applies to any stream, so a frame limit meant for video
        // also limits this one. One warning per stream is enough, hence the break.
        for (auto& v : o.frame_limits)
            if (v.specifier.empty())
            {
                tlog(AV_LOG_WARNING, "Applying unspecific -frames to non video streams, maybe you meant -vframes ?\n");
                break;
            }
    }
    ost->copy_prior_start = (int)last_int(o, &O::copy_prior_start, oc, st, -1);
    if (const char* bsfs = last_text(o, &O::bsfs, oc, st))
    {
        // An empty text is skipped, which leaves the stream without a filter chain instead of
        // handing the parser an empty list.
        if (*bsfs)
        {
            AVBSFContext* chain = nullptr;
            int ret = av_bsf_list_parse_str(bsfs, &chain);
            if (ret < 0)
            {
                tlog(AV_LOG_ERROR, "Error parsing bitstream filter sequence '%s': %s\n", bsfs, error_text(ret).c_str());
                end_run(1);
            }
            ost->bsf.reset(chain);
        }
    }
    if (const char* tag = last_text(o, &O::tags, oc, st))
    {
        // Written to the stream parameters and to the encoder context, so the two agree on the
        // tag.
        uint32_t t = parse_codec_tag(tag);
        st->codecpar->codec_tag = t;
        enc->codec_tag = t;
    }
    // The default of -1 marks "not given", because 0 is a valid quality. FFmpeg stores quality in
    // lambda units, with FF_QP2LAMBDA being 118, so a quality of 2.5 becomes 295.
    double q = last_real(o, &O::qualities, oc, st, -1);
    if (q >= 0)
    {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = (int)(FF_QP2LAMBDA * q);
    }
    ost->disposition = last_text(o, &O::dispositions, oc, st, "");
    ost->max_queue = (int)last_int(o, &O::queue_limits, oc, st, 128);
    ost->queue_threshold = last_int(o, &O::queue_thresholds, oc, st, 50 * 1024 * 1024);

    // Some containers keep codec headers once in the file header instead of in the packets. The
    // encoder has to be told before it is opened.
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    ost->sws_opts = o.group->sws_opts;
    ost->swr_opts = o.group->swr_opts;
    ost->resample_opts = o.group->resample_opts;
    // The 24-bit PCM encoders take 32-bit samples, so the resampler must be told that only 24 bits
    // of each count.
    if (ost->enc && av_get_exact_bits_per_sample(ost->enc->id) == 24)
        ost->swr_opts.set("output_sample_bits", "24");

    // Source may be null, and then the stream has neither source nor sync. Otherwise the input is
    // now in use, so its discard mark is cleared and the demuxer level returns to the user's own
    // choice.
    if (source)
    {
        ost->source = source;
        ost->sync = source;
        source->discard = false;
        source->st->discard = (AVDiscard)source->user_discard;
    }
    ost->pkt.reset(av_packet_alloc());
    if (!ost->pkt)
    {
        tlog(AV_LOG_FATAL, "out of memory\n");
        end_run(1);
    }
    return ost;
}

// Adds the video options to the common stream. Frame rate and aspect are read for copied streams
// as well; the options after the stream_copy branch reach only streams that are encoded.
tool_output_stream* new_video_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_VIDEO, source);
    AVStream* st = ost->st;
    AVCodecContext* enc = ost->enc_ctx.get();

    const char* rate = last_text(o, &O::frame_rates, oc, st);
    if (rate && av_parse_video_rate(&ost->frame_rate, rate) < 0)
    {
        tlog(AV_LOG_FATAL, "Invalid framerate value: %s\n", rate);
        end_run(1);
    }
    const char* max_rate = last_text(o, &O::max_frame_rates, oc, st);
    if (max_rate && av_parse_video_rate(&ost->max_frame_rate, max_rate) < 0)
    {
        tlog(AV_LOG_FATAL, "Invalid maximum framerate value: %s\n", max_rate);
        end_run(1);
    }
    if (rate && max_rate)
    {
        tlog(AV_LOG_ERROR, "Only one of -fpsmax and -r can be set for a stream.\n");
        end_run(1);
    }
    // Only logged; the run goes on with both settings in force.
    if ((rate || max_rate) && settings.video_sync == 0)
        tlog(AV_LOG_ERROR, "Using -vsync 0 and -r/-fpsmax can produce invalid output files\n");

    if (const char* aspect = last_text(o, &O::aspects, oc, st))
    {
        AVRational q;
        // The limit of 255 bounds both terms of the fraction, so a decimal becomes a nearby small
        // ratio: "1.7777" gives 16/9.
        if (av_parse_ratio(&q, aspect, 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
        {
            tlog(AV_LOG_FATAL, "Invalid aspect ratio: %s\n", aspect);
            end_run(1);
        }
        ost->aspect = q;
    }
    const char* script = nullptr;
    const char* filters = nullptr;
    read_filter_options(o, oc, ost, &script, &filters);

    // Copied streams leave here, so their filter text is never built and the size, pixel format,
    // matrix and pass options are not read.
    if (ost->stream_copy)
    {
        ost->copy_initial_nonkey = (int)last_int(o, &O::copy_initial_nonkey, oc, st, 0);
        refuse_filters_on_copy(script, filters, ost, AVMEDIA_TYPE_VIDEO);
        return ost;
    }

    if (const char* size = last_text(o, &O::frame_sizes, oc, st))
    {
        if (av_parse_video_size(&enc->width, &enc->height, size) < 0)
        {
            tlog(AV_LOG_FATAL, "Invalid frame size: %s.\n", size);
            end_run(1);
        }
    }
    enc->bits_per_raw_sample = settings.bits_per_raw_sample;
    if (const char* fmt = last_text(o, &O::pixel_formats, oc, st))
    {
        // A leading '+' sets keep_pix_fmt and is then stepped over. "+yuv420p" sets the flag and
        // the format, while "+" alone sets the flag and leaves enc->pix_fmt as it was.
        if (*fmt == '+')
        {
            ost->keep_pix_fmt = true;
            fmt++;
        }
        if (*fmt && (enc->pix_fmt = av_get_pix_fmt(fmt)) == AV_PIX_FMT_NONE)
        {
            tlog(AV_LOG_FATAL, "Unknown pixel format requested: %s.\n", fmt);
            end_run(1);
        }
    }
    st->sample_aspect_ratio = enc->sample_aspect_ratio;
    // A group size of zero asks the encoder for intra frames only.
    if (settings.intra_only)
        enc->gop_size = 0;

    if (const char* m = last_text(o, &O::intra_matrices, oc, st))
        enc->intra_matrix = new_matrix(m, "Could not allocate memory for intra matrix.\n");
    if (const char* m = last_text(o, &O::chroma_intra_matrices, oc, st))
        enc->chroma_intra_matrix = new_matrix(m, "Could not allocate memory for intra matrix.\n");
    if (const char* m = last_text(o, &O::inter_matrices, oc, st))
        enc->inter_matrix = new_matrix(m, "Could not allocate memory for inter matrix.\n");

    int overrides = 0;
    if (const char* rc = last_text(o, &O::rc_overrides, oc, st))
        overrides = parse_rc_override(enc, rc);

    if (settings.psnr)
        enc->flags |= AV_CODEC_FLAG_PSNR;
    // The value is a bit mask: 1 is the first pass, 2 the second, and 3 sets both.
    int pass = (int)last_int(o, &O::passes, oc, st, 0);
    if (pass & 1)
    {
        enc->flags |= AV_CODEC_FLAG_PASS1;
        // The flag goes into the context, where setup_two_pass looks for it, and into the option
        // text given to the encoder. Appending keeps flags the user set: "+qpel" becomes
        // "+qpel+pass1".
        ost->encoder_opts.set("flags", "+pass1", AV_DICT_APPEND);
    }
    if (pass & 2)
    {
        enc->flags |= AV_CODEC_FLAG_PASS2;
        ost->encoder_opts.set("flags", "+pass2", AV_DICT_APPEND);
    }
    ost->pass_log_prefix = last_text(o, &O::pass_log_files, oc, st, "");
    // Has to follow the pass flags and the log prefix, as it reads both from the stream.
    setup_two_pass(ost, overrides);

    ost->key_frames_text = last_text(o, &O::key_frames, oc, st, "");
    ost->force_fps = (int)last_int(o, &O::force_fps, oc, st, 0);
    ost->top_field_first = (int)last_int(o, &O::field_orders, oc, st, -1);
    ost->filter_text = stream_filter_text(ost, script, filters, "null");
    return ost;
}

// Adds the audio options to the common stream. A copied stream returns once filters have been
// ruled out, so format, rate, padding and channel maps apply only when encoding.
tool_output_stream* new_audio_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_AUDIO, source);
    AVStream* st = ost->st;
    AVCodecContext* enc = ost->enc_ctx.get();
    const char* script = nullptr;
    const char* filters = nullptr;
    read_filter_options(o, oc, ost, &script, &filters);
    if (ost->stream_copy)
    {
        refuse_filters_on_copy(script, filters, ost, AVMEDIA_TYPE_AUDIO);
        return ost;
    }

    int channels = (int)last_int(o, &O::channels, oc, st, 0);
    // Zero means not given and leaves the layout alone. Otherwise the old layout is released
    // before its fields are overwritten, and only the channel count is fixed; the unspecified
    // order says nothing about speaker positions.
    if (channels)
    {
        av_channel_layout_uninit(&enc->ch_layout);
        enc->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
        enc->ch_layout.nb_channels = channels;
    }
    if (const char* fmt = last_text(o, &O::sample_formats, oc, st))
    {
        enc->sample_fmt = av_get_sample_fmt(fmt);
        if (enc->sample_fmt == AV_SAMPLE_FMT_NONE)
        {
            tlog(AV_LOG_FATAL, "Invalid sample format '%s'\n", fmt);
            end_run(1);
        }
    }
    enc->sample_rate = (int)last_int(o, &O::sample_rates, oc, st, 0);
    ost->apad = last_text(o, &O::apads, oc, st, "");
    ost->filter_text = stream_filter_text(ost, script, filters, "anull");

    // Builds the channel list in the order of the options, so that order decides the output
    // channels.
    for (auto& m : o.channel_maps)
    {
        // A negative out_file or out_stream matches any. For output stream 0:1, an entry with 0
        // and -1 applies, and one with 0 and 2 is skipped.
        if ((m.out_file >= 0 && m.out_file != ost->file_index) || (m.out_stream >= 0 && m.out_stream != ost->index))
            continue;
        if (m.file < 0)
        {
            // A negative input file asks for a channel without a source, and -1 holds its place so
            // that later channels keep their position.
            ost->mapped_channels.push_back(-1);
            continue;
        }
        if (!ost->source)
        {
            tlog(AV_LOG_FATAL, "Cannot determine input stream for channel mapping %d.%d\n", ost->file_index,
                 ost->index);
            continue;
        }
        // Stream numbers in the map are relative to their file, while run.input_streams covers all
        // files. With first_stream 3, stream 1 of that file is entry 4.
        const tool_input_stream* mapped = run.input_streams[run.input_files[m.file]->first_stream + m.stream].get();
        // Only channels of this stream's own source are added; entries that name another input
        // stream are passed over silently.
        if (mapped == ost->source)
            ost->mapped_channels.push_back(m.channel);
    }
    return ost;
}

// Adds the subtitle options. The non-key setting is read in both modes, but the frame size only
// when encoding, as it is written to the encoder context.
tool_output_stream* new_subtitle_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_SUBTITLE, source);
    ost->copy_initial_nonkey = (int)last_int(o, &O::copy_initial_nonkey, oc, ost->st, 0);
    if (!ost->stream_copy)
    {
        if (const char* size = last_text(o, &O::frame_sizes, oc, ost->st))
        {
            if (av_parse_video_size(&ost->enc_ctx->width, &ost->enc_ctx->height, size) < 0)
            {
                tlog(AV_LOG_FATAL, "Invalid frame size: %s.\n", size);
                end_run(1);
            }
        }
    }
    return ost;
}

// Streams the tool can only pass through unchanged.
static tool_output_stream* new_copied_stream(per_file_options& o, AVFormatContext* oc, AVMediaType type,
                                             tool_input_stream* source, const char* refusal)
{
    tool_output_stream* ost = new_output_stream(o, oc, type, source);
    // choose_encoder already forces stream copy for the data and unknown types passed in here, so
    // this guard only matters if that rule changes or another type is passed.
    if (!ost->stream_copy)
    {
        tlog(AV_LOG_FATAL, "%s", refusal);
        end_run(1);
    }
    return ost;
}

tool_output_stream* new_data_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    return new_copied_stream(o, oc, AVMEDIA_TYPE_DATA, source,
                             "Data stream encoding not supported yet (only streamcopy)\n");
}

tool_output_stream* new_unknown_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    return new_copied_stream(o, oc, AVMEDIA_TYPE_UNKNOWN, source,
                             "Unknown stream encoding not supported yet (only streamcopy)\n");
}

// Makes an attachment stream. It is marked finished for both encoder and muxer from the start, so
// it counts as done before any packet is handled.
tool_output_stream* new_attachment_stream(per_file_options& o, AVFormatContext* oc, tool_input_stream* source)
{
    tool_output_stream* ost = new_output_stream(o, oc, AVMEDIA_TYPE_ATTACHMENT, source);
    ost->stream_copy = true;
    ost->finished = finished_encoder | finished_muxer;
    return ost;
}

}  // namespace fftool
