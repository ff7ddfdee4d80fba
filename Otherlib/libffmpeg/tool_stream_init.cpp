// Getting an output stream ready: opening its encoder from what the filter
// graph delivers, or taking the parameters of the stream it copies.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace fftool
{

namespace
{

// Copies the side data of one stream to another. An encoder makes its own
// buffer properties; a picture turned by the filters shows no rotation.
enum class matrix_copy
{
    keep,
    reset
};
// Returns AVERROR(ENOMEM) if an entry cannot be allocated; the entries copied before it stay on
// the target stream.
int copy_side_data(AVStream* to, const AVStream* from, bool encoded, matrix_copy rotation)
{
    for (const AVPacketSideData* sd = from->side_data; sd != from->side_data + from->nb_side_data; ++sd)
    {
        if (sd->type == AV_PKT_DATA_CPB_PROPERTIES && encoded)
            continue;
        // The new buffer belongs to the target stream and replaces side data of the same type it
        // already has.
        uint8_t* data = av_stream_new_side_data(to, sd->type, sd->size);
        if (!data)
            return AVERROR(ENOMEM);
        std::copy(sd->data, sd->data + sd->size, data);
        if (rotation == matrix_copy::reset && sd->type == AV_PKT_DATA_DISPLAYMATRIX)
            av_display_rotation_set(reinterpret_cast<int32_t*>(data), 0);
    }
    return 0;
}

// The muxer's time base hint and the duration hint of a new stream.
void hint_timing(AVStream* out, const AVStream* in, AVRational fallback_tb)
{
    // The time base must be settled before the duration, which is rescaled into it: 90000 ticks of
    // 1/90000 become 1000 ticks of 1/1000. A valid time base or a positive duration already on the
    // output is kept.
    bool no_tb = out->time_base.num <= 0 || out->time_base.den <= 0;
    if (no_tb)
        out->time_base = av_add_q(fallback_tb, AVRational{0, 1});  // reduced
    if (in && in->duration > 0 && out->duration <= 0)
        out->duration = av_rescale_q(in->duration, in->time_base, out->time_base);
}

void fail_experimental(const AVCodec* c, bool encoder)
{
    const char* what = encoder ? "encoder" : "decoder";
    tlog(AV_LOG_FATAL,
         "%s '%s' is experimental and might produce bad results.\nAdd '-strict experimental' if you want to use "
         "it.\n",
         what, c->name);
    // The default codec for the same id is suggested if it is not experimental itself, so the
    // message never points back to an experimental one.
    const AVCodec* other = encoder ? avcodec_find_encoder(c->id) : avcodec_find_decoder(c->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
        tlog(AV_LOG_FATAL, "Or use the non experimental %s '%s'.\n", what, other->name);
    end_run(1);
}

// avcodec_open2 removes the entries it recognises, so whatever is still in the dict afterwards was
// unknown to the encoder. The lookup returns the first such entry and the run ends on it.
void refuse_unused(const dict& left)
{
    if (const AVDictionaryEntry* e = av_dict_get(left.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
    {
        tlog(AV_LOG_FATAL, "Option %s not found.\n", e->key);
        end_run(1);
    }
}

// Flags an option text asks for, evaluated against the object's own option.
int flags_from_text(void* obj, const char* option, const char* text)
{
    // Stays 0 when the object has no such option or no text was given, so callers can test bits
    // without a separate check. The object itself is not changed.
    int value = 0;
    const AVOption* o = av_opt_find(obj, option, nullptr, 0, 0);
    if (o && text)
        av_opt_eval_flags(obj, o, text, &value);
    return value;
}

// Writes the "encoder" metadata of the stream unless there is one already. With bitexact asked for
// on the muxer or the encoder, the library version is left out, giving for example "Lavc libx264",
// so that output does not vary with the version.
void set_encoder_tag(tool_output_file* of, tool_output_stream* ost)
{
    if (av_dict_get(ost->st->metadata, "encoder", nullptr, 0))
        return;
    // The flags are read from the option texts because the encoder is not open yet. This has to
    // come before open_encoder, which takes the recognised entries out of encoder_opts.
    int format_flags = flags_from_text(of->ctx.get(), "fflags", of->muxer_opts.find("fflags"));
    int codec_flags = flags_from_text(ost->enc_ctx.get(), "flags", ost->encoder_opts.find("flags"));
    bool bitexact = (format_flags & AVFMT_FLAG_BITEXACT) || (codec_flags & AV_CODEC_FLAG_BITEXACT);
    std::string tag = std::string(bitexact ? "Lavc " : LIBAVCODEC_IDENT " ") + ost->enc->name;
    av_dict_set(&ost->st->metadata, "encoder", tag.c_str(), AV_DICT_DONT_OVERWRITE);
}

void choose_encoder_time_base(tool_output_stream* ost, AVRational fallback)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    // The sign of the numerator selects the case. 1/1000 is used as given, 0/0 means nothing was
    // asked and takes the fallback, and a negative one takes the source stream's time base. A
    // stream fed by a complex graph may have no source and then keeps the fallback with a warning.
    const AVRational asked = ost->enc_timebase;
    AVRational chosen = fallback;
    if (asked.num > 0)
    {
        chosen = asked;
    }
    else if (asked.num < 0 && ost->source)
    {
        chosen = ost->source->st->time_base;  // -1: the source's own
    }
    else if (asked.num < 0)
    {
        tlog_for(enc, AV_LOG_WARNING, "Input stream data not available, using default time base\n");
    }
    enc->time_base = chosen;
}

// Accepts an "expr:" expression, "source", or a comma-separated list of times and chapter marks.
// The encoder's time base must be set first, because the listed times are stored in its ticks. A
// malformed expression returns an error, whereas a malformed time ends the run.
int parse_key_frame_times(tool_output_stream* ost, tool_output_file* of)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    const std::string& text = ost->key_frames_text;
    if (!strncmp(text.c_str(), "expr:", 5))
    {
        // The position of a name here is its index in key_frame_vars, so the two must be changed
        // together.
        static const char* const names[] = {"n", "n_forced", "prev_forced_n", "prev_forced_t", "t", nullptr};
        int ret = av_expr_parse(&ost->key_frame_expr, text.c_str() + 5, names, nullptr, nullptr, nullptr, nullptr, 0,
                                nullptr);
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Invalid force_key_frames expression '%s'\n", text.c_str() + 5);
            return ret;
        }
        double* v = ost->key_frame_vars;
        // The counters start at 0; the values that describe an earlier forced frame or the current
        // time are NAN because there is none yet.
        v[0] = 0;    // n
        v[1] = 0;    // n_forced
        v[2] = NAN;  // prev_forced_n
        v[3] = NAN;  // prev_forced_t
        v[4] = NAN;  // t
        return 0;
    }
    if (!strncmp(text.c_str(), "source", 6))
    {
        ost->key_frames_from_source = true;
        return 0;
    }
    size_t pos = 0;
    // The end is marked by size() + 1 because pos equal to size() still stands for an item, the
    // empty one after a trailing comma.
    while (pos <= text.size())
    {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (!strncmp(item.c_str(), "chapters", 8))
        {
            // Text after "chapters" is an offset added to the start of each chapter. At a time
            // base of 1/25, "chapters-1" turns a chapter at 10 s into 250 - 25 = 225.
            int64_t shift = item.size() > 8 ? parse_time_or_exit("force_key_frames", item.c_str() + 8, true) : 0;
            shift = av_rescale_q(shift, AV_TIME_BASE_Q, enc->time_base);
            for (unsigned j = 0; j < of->ctx->nb_chapters; j++)
            {
                const AVChapter* c = of->ctx->chapters[j];
                ost->key_frame_times.push_back(av_rescale_q(c->start, c->time_base, enc->time_base) + shift);
            }
        }
        else
        {
            int64_t t = parse_time_or_exit("force_key_frames", item.c_str(), true);
            ost->key_frame_times.push_back(av_rescale_q(t, AV_TIME_BASE_Q, enc->time_base));
        }
    }
    // Times are stored as typed and chapter marks can fall between them, so the list is in time
    // order only from here on.
    std::sort(ost->key_frame_times.begin(), ost->key_frame_times.end());
    return 0;
}

// Marks an audio or video stream as default when no other stream of its type is in the file. With
// one video and two audio streams, the video is marked and neither audio stream is. All the file's
// streams must exist by now for this to hold.
void set_default_disposition(tool_output_stream* ost, AVFormatContext* oc)
{
    AVMediaType type = ost->st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
        return;
    for (unsigned j = 0; j < oc->nb_streams; j++)
        if (oc->streams[j] != ost->st && oc->streams[j]->codecpar->codec_type == type)
            return;
    ost->st->disposition = AV_DISPOSITION_DEFAULT;
}

// Fills the encoder context from the filter graph's sink, the options and the source stream,
// without opening it. The order matters: the frame rate gives the time base, and the time base is
// needed for the key frame times. Audio and video read the sink without a test, so their graph
// must be configured before. The frame may be null, and then the field order is left alone.
int prepare_encoder(tool_output_stream* ost, AVFrame* frame)
{
    tool_output_file* of = file_of(ost);
    tool_input_stream* ist = ost->source;
    AVCodecContext* enc = ost->enc_ctx.get();
    AVCodecContext* dec = ist ? ist->dec_ctx.get() : nullptr;
    AVFilterContext* sink = ost->filter ? ost->filter->sink : nullptr;
    set_encoder_tag(of, ost);

    if (ist)
    {
        // With a source, its disposition is carried over; a stream without one, as from a complex
        // graph, has it worked out from the other streams in the file.
        ost->st->disposition = ist->st->disposition;
        enc->chroma_sample_location = dec->chroma_sample_location;
    }
    else
    {
        set_default_disposition(ost, of->ctx.get());
    }

    if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
    {
        // A rate set earlier on the output wins, then the sink's, then one forced on the input,
        // then the input stream's r_frame_rate. A zero numerator means unknown at each step.
        if (!ost->frame_rate.num && sink)
            ost->frame_rate = av_buffersink_get_frame_rate(sink);
        if (ist && !ost->frame_rate.num)
            ost->frame_rate = ist->frame_rate;
        if (ist && !ost->frame_rate.num)
            ost->frame_rate = ist->st->r_frame_rate;
        AVRational& rate = ost->frame_rate;
        const AVRational cap = ost->max_frame_rate;
        // The 25 fps default applies only if no maximum rate was given either; with one, the next
        // step uses the maximum as the rate.
        if (!rate.num && !cap.num)
        {
            int f = ost->file_index, s = ost->index;
            rate = AVRational{25, 1};
            tlog(AV_LOG_WARNING,
                 "No information about the input framerate is available. Falling back to a default value of 25fps "
                 "for output stream #%d:%d. Use the -r option if you want a different framerate.\n",
                 f, s);
        }
        // A rate of 60/1 with a maximum of 30/1 becomes 30/1, and an unknown rate of 0/0 also
        // becomes 30/1. The zero denominator is tested first so that 0/0 is not compared.
        if (cap.num && (!rate.den || av_cmp_q(rate, cap) > 0))
            rate = cap;
        // An encoder with a fixed list of rates gets the nearest entry, such as 30/1 for 29/1 in a
        // list of 25/1 and 30/1, unless force_fps is set.
        if (const AVRational* offered = ost->enc->supported_framerates)
            if (!ost->force_fps)
                rate = offered[av_find_nearest_q_idx(rate, offered)];
        // MPEG-4 has 16 bits for its time resolution, so both parts of the rate are reduced to at
        // most 65535.
        if (enc->codec_id == AV_CODEC_ID_MPEG4)
        {
            int num = rate.num, den = rate.den;
            av_reduce(&rate.num, &rate.den, num, den, 65535);
        }
    }

    switch (enc->codec_type)
    {
    case AVMEDIA_TYPE_AUDIO:
    {
        enc->sample_fmt = (AVSampleFormat)av_buffersink_get_format(sink);
        enc->sample_rate = av_buffersink_get_sample_rate(sink);
        // A channel layout can own an allocated map, and the call below overwrites the struct, so
        // the old one is released first.
        av_channel_layout_uninit(&enc->ch_layout);
        int ret = av_buffersink_get_ch_layout(sink, &enc->ch_layout);
        if (ret < 0)
            return ret;
        // An explicit setting wins. Otherwise the decoder's depth is kept if the sample format did
        // not change, capped at the size of a sample: 24-bit audio in 32-bit samples gives min(24,
        // 32) = 24.
        if (settings.bits_per_raw_sample)
            enc->bits_per_raw_sample = settings.bits_per_raw_sample;
        else if (dec && dec->sample_fmt == enc->sample_fmt)
            enc->bits_per_raw_sample =
                std::min(dec->bits_per_raw_sample, av_get_bytes_per_sample(enc->sample_fmt) << 3);
        // One tick per sample by default, so timestamps count samples.
        choose_encoder_time_base(ost, AVRational{1, enc->sample_rate});
        break;
    }
    case AVMEDIA_TYPE_VIDEO:
    {
        // One tick per frame by default: 25/1 gives 1/25. If that leaves a zero part, the sink's
        // time base is used.
        choose_encoder_time_base(ost, av_inv_q(ost->frame_rate));
        if (!(enc->time_base.num && enc->time_base.den))
            enc->time_base = av_buffersink_get_time_base(sink);
        int method = settings.video_sync;
        bool variable_rate = of->ctx->oformat->flags & AVFMT_VARIABLE_FPS;
        // A time base under 0.001 means more than 1000 ticks a second. The warning is limited to
        // the constant-rate methods, and automatic counts as one when the muxer lacks the variable
        // frame rate flag.
        if (av_q2d(enc->time_base) < 0.001 && method != vsync_passthrough &&
            (method == vsync_cfr || method == vsync_vscfr || (method == vsync_auto && !variable_rate)))
            tlog_for(of->ctx.get(), AV_LOG_WARNING,
                     "Frame rate very high for a muxer not efficiently supporting it.\nPlease consider specifying a "
                     "lower framerate, a different muxer or -vsync 2\n");
        enc->width = av_buffersink_get_w(sink);
        enc->height = av_buffersink_get_h(sink);
        // The aspect option is that of the whole picture, so it is divided by width over height to
        // get the pixel's: 16/9 at 720x576 gives 16/9 * 576/720 = 64/45. Without the option the
        // sink's value is taken.
        AVRational sar = ost->aspect.num ? av_mul_q(ost->aspect, AVRational{enc->height, enc->width})
                                         : av_buffersink_get_sample_aspect_ratio(sink);
        enc->sample_aspect_ratio = ost->st->sample_aspect_ratio = sar;
        enc->pix_fmt = (AVPixelFormat)av_buffersink_get_format(sink);
        if (settings.bits_per_raw_sample)
            enc->bits_per_raw_sample = settings.bits_per_raw_sample;
        else if (dec && dec->pix_fmt == enc->pix_fmt)
            enc->bits_per_raw_sample =
                std::min(dec->bits_per_raw_sample, av_pix_fmt_desc_get(enc->pix_fmt)->comp[0].depth);
        enc->framerate = ost->frame_rate;
        ost->st->avg_frame_rate = ost->frame_rate;
        // The depth taken from the decoder holds only for a picture of the same size and format.
        // Otherwise it goes back to the setting, where 0 means not given.
        if (!dec || enc->width != dec->width || enc->height != dec->height || enc->pix_fmt != dec->pix_fmt)
            enc->bits_per_raw_sample = settings.bits_per_raw_sample;
        if (frame)
        {
            // The forced field order is written into the frame before the frame is read below, so
            // that the encoder's field_order agrees with it.
            if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) &&
                ost->top_field_first >= 0)
                frame->top_field_first = !!ost->top_field_first;
            if (!frame->interlaced_frame)
                enc->field_order = AV_FIELD_PROGRESSIVE;
            else if (enc->codec->id == AV_CODEC_ID_MJPEG)
                enc->field_order = frame->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
            else
                enc->field_order = frame->top_field_first ? AV_FIELD_TB : AV_FIELD_BT;
        }
        if (!ost->key_frames_text.empty())
        {
            int ret = parse_key_frame_times(ost, of);
            if (ret < 0)
                return ret;
        }
        break;
    }
    case AVMEDIA_TYPE_SUBTITLE:
        enc->time_base = AV_TIME_BASE_Q;
        // A size already set on the encoder is kept; otherwise that of the source stream is used,
        // width and height together.
        if (!enc->width && ist)
        {
            enc->width = ist->st->codecpar->width;
            enc->height = ist->st->codecpar->height;
        }
        break;
    default:
        break;
    }
    // Taken after the switch because the branches above set the encoder's time base.
    ost->mux_timebase = enc->time_base;
    return 0;
}

// Refuses text to bitmap conversion and the reverse, then hands the decoder's subtitle header to
// the encoder. It must run before open_encoder, as subtitle encoders read the header while
// opening. Streams that are not subtitles on both sides pass through unchanged.
int check_subtitle_kinds(tool_output_stream* ost, std::string& error)
{
    tool_input_stream* ist = ost->source;
    if (!ist || !ist->dec || ist->dec->type != AVMEDIA_TYPE_SUBTITLE || ost->enc->type != AVMEDIA_TYPE_SUBTITLE)
        return 0;
    const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
    const AVCodecDescriptor* in = avcodec_descriptor_get(ist->dec_ctx->codec_id);
    const AVCodecDescriptor* out = avcodec_descriptor_get(ost->enc_ctx->codec_id);
    int in_kind = in ? in->props & kinds : 0;
    int out_kind = out ? out->props & kinds : 0;
    // A codec whose descriptor names neither kind has a kind of 0 and is let through.
    if (in_kind && out_kind && !(in_kind & out_kind))
    {
        error = "Subtitle encoding currently only possible from text to text or bitmap to bitmap";
        return AVERROR_INVALIDDATA;
    }
    const AVCodecContext* dec = ist->dec_ctx.get();
    int n = dec->subtitle_header_size;
    if (!dec->subtitle_header)
        return 0;
    // the header is read as a text, so it gets a terminating zero
    auto* header = static_cast<uint8_t*>(av_mallocz((size_t)n + 1));
    if (!header)
        return AVERROR(ENOMEM);
    std::copy(dec->subtitle_header, dec->subtitle_header + n, header);
    ost->enc_ctx->subtitle_header_size = n;
    // The encoder context now owns the header and frees it with av_free, which is why it was
    // allocated with av_mallocz.
    ost->enc_ctx->subtitle_header = header;
    return 0;
}

// Whether the encoder opens at 128 kb/s with this stream's settings; tried
// on a scratch context so that the real one is opened once.
bool accepts_default_rate(const tool_output_stream* ost)
{
    const AVCodecContext* enc = ost->enc_ctx.get();
    codec_context_ptr scratch(avcodec_alloc_context3(ost->enc));
    codec_params_ptr par(avcodec_parameters_alloc());
    // If the scratch context cannot be set up, the answer is yes, which leaves the verdict to the
    // real open.
    if (!scratch || !par || avcodec_parameters_from_context(par.get(), enc) < 0 ||
        avcodec_parameters_to_context(scratch.get(), par.get()) < 0)
        return true;
    // These three are not part of the codec parameters, so the round trip above does not carry
    // them over.
    scratch->time_base = enc->time_base;
    scratch->flags = enc->flags;
    scratch->strict_std_compliance = enc->strict_std_compliance;
    // The attempt works on a dict of its own because avcodec_open2 takes entries out of the one it
    // is given, and the real open still needs them.
    dict trial = ost->encoder_opts;
    trial.set("b", "128000");
    trial.set("threads", "1");
    int level = av_log_get_level();
    // A refusal here is an expected answer, so the library's messages are muted. The log level is
    // process-wide and is therefore restored right after the call.
    av_log_set_level(AV_LOG_QUIET);
    int ret = avcodec_open2(scratch.get(), ost->enc, trial.slot());
    av_log_set_level(level);
    return ret >= 0;
}

// Opens the real encoder once prepare_encoder has filled its context. The device is set up first,
// and the default audio rate is settled before the open because options cannot be added to the
// dict afterwards. On failure the error text is filled in and a negative code returned, except for
// an experimental encoder, which ends the run.
int open_encoder(tool_output_stream* ost, std::string& error)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    const AVCodec* codec = ost->enc;
    if (!ost->encoder_opts.has("threads"))
        ost->encoder_opts.set("threads", "auto");
    // an audio encoder without a rate of its own is tried at 128 kb/s first
    bool default_rate =
        enc->codec_type == AVMEDIA_TYPE_AUDIO && !ost->encoder_opts.has("b") && !ost->encoder_opts.has("ab");
    int ret = setup_encoder_device(ost);
    if (ret < 0)
    {
        error = strf("Device setup failed for encoder on output stream #%d:%d : %s", ost->file_index, ost->index,
                     error_text(ret).c_str());
        return ret;
    }
    if (default_rate)
    {
        if (accepts_default_rate(ost))
            ost->encoder_opts.set("b", "128000");
        else
            tlog(AV_LOG_WARNING, "Encoder %s does not accept the default audio bit rate of 128 kb/s, using its own.\n",
                 codec->name);
    }
    // Recognised entries leave encoder_opts here; finish_encoder_setup ends the run if others
    // remain.
    ret = avcodec_open2(enc, codec, ost->encoder_opts.slot());
    if (ret < 0)
    {
        if (ret == AVERROR_EXPERIMENTAL)
            fail_experimental(codec, true);
        error = strf("Error while opening encoder for output stream #%d:%d - maybe incorrect parameters such as "
                     "bit_rate, rate, width or height",
                     ost->file_index, ost->index);
        return ret;
    }
    return 0;
}

// Passes on what is known only after the encoder is open: its frame size to the sink, and its
// parameters and side data to the output stream.
int finish_encoder_setup(tool_output_stream* ost)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    tool_input_stream* ist = ost->source;
    // An encoder with a fixed frame size must be fed exactly that many samples at a time, 1024 for
    // typical AAC, so the sink is told to cut the audio into such pieces.
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && !(ost->enc->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
        ost->filter && ost->filter->sink)
        av_buffersink_set_frame_size(ost->filter->sink, enc->frame_size);
    refuse_unused(ost->encoder_opts);
    // Catches "128" typed for 128 kbit/s. Codec2 is left out because rates below 1000 bits/s are
    // normal for it.
    if (enc->bit_rate && enc->bit_rate < 1000 && enc->codec_id != AV_CODEC_ID_CODEC2)
        tlog(AV_LOG_WARNING, "The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n");
    if (avcodec_parameters_from_context(ost->st->codecpar, enc) < 0)
    {
        tlog(AV_LOG_FATAL, "Error initializing the output stream codec context.\n");
        end_run(1);
    }
    for (const AVPacketSideData* sd = enc->coded_side_data; sd != enc->coded_side_data + enc->nb_coded_side_data; ++sd)
    {
        uint8_t* data = av_stream_new_side_data(ost->st, sd->type, sd->size);
        if (!data)
            return AVERROR(ENOMEM);
        std::copy(sd->data, sd->data + sd->size, data);
    }
    if (ist)
    {
        // Comes after the encoder's side data, so an input entry of the same type replaces it; the
        // encoder's buffer properties are spared by passing true. With autorotation the filters
        // have turned the picture, and a kept matrix would make players turn it again.
        int ret = copy_side_data(ost->st, ist->st, true, ist->autorotate ? matrix_copy::reset : matrix_copy::keep);
        if (ret < 0)
            return ret;
    }
    hint_timing(ost->st, ist ? ist->st : nullptr, enc->time_base);
    return 0;
}

// A copied stream keeps the input's codec tag unless the muxer has a table
// of tags in which that tag names another codec while the codec has a tag
// of its own there.
bool input_tag_fits(const AVOutputFormat* muxer, const AVCodecParameters* par)
{
    // For example, H.264 from an AVI file may carry the tag "H264". The MP4 table does not know
    // that tag but has "avc1" for the codec, so the answer is false and the input tag is not used.
    const AVCodecTag* const* table = muxer->codec_tag;
    if (!table || av_codec_get_id(table, par->codec_tag) == par->codec_id)
        return true;
    unsigned int own_tag = 0;
    return av_codec_get_tag2(table, par->codec_id, &own_tag) == 0;
}

// Sets up an output stream whose packets are passed through without decoding. The parameters go
// from the input through a codec context, where the user's options are applied, into ref_par, and
// from there to the output stream. The encoder context serves as that stopover and is not opened.
int init_stream_copy(tool_output_stream* ost)
{
    tool_output_file* of = file_of(ost);
    tool_input_stream* ist = ost->source;
    AVCodecParameters* dst = ost->st->codecpar;
    AVCodecParameters* ref = ost->ref_par.get();
    AVCodecContext* ctx = ost->enc_ctx.get();
    // Saved because the parameter copy below overwrites all of dst. A nonzero value was set
    // earlier and wins over the input's tag; if it is 0 and the input's does not fit, it stays 0
    // and the choice is left to the muxer.
    uint32_t tag = dst->codec_tag;

    int ret = avcodec_parameters_to_context(ctx, ist->st->codecpar);
    if (ret >= 0)
        ret = av_opt_set_dict(ctx, ost->encoder_opts.slot());
    if (ret < 0)
    {
        tlog(AV_LOG_FATAL, "Error setting up codec context options.\n");
        return ret;
    }
    ret = avcodec_parameters_from_context(ref, ctx);
    if (ret < 0)
    {
        tlog(AV_LOG_FATAL, "Error getting reference codec parameters.\n");
        return ret;
    }
    if (!tag && input_tag_fits(of->ctx->oformat, ref))
        tag = ref->codec_tag;
    ret = avcodec_parameters_copy(dst, ref);
    if (ret < 0)
        return ret;
    dst->codec_tag = tag;

    // A rate forced on the input counts here only if the output has none. The result goes into the
    // average rate and may also supply the time base below.
    if (!ost->frame_rate.num)
        ost->frame_rate = ist->frame_rate;
    ost->st->avg_frame_rate = ost->frame_rate.num ? ost->frame_rate : ist->st->avg_frame_rate;
    auto source = (AVTimebaseSource)settings.copy_tb;
    if ((ret = avformat_transfer_internal_stream_timing_info(of->ctx->oformat, ost->st, ist->st, source)) < 0)
        return ret;
    // Read after the transfer call, which sets the timing this value comes from. It serves as the
    // fallback in hint_timing if the stream still has no valid time base.
    AVRational copied_tb = av_stream_get_codec_timebase(ost->st);
    // With a known rate and no valid time base, one tick per frame is used: 25/1 gives 1/25.
    if (ost->frame_rate.num && (ost->st->time_base.num <= 0 || ost->st->time_base.den <= 0))
        ost->st->time_base = av_inv_q(ost->frame_rate);
    hint_timing(ost->st, ist->st, copied_tb);
    ost->st->disposition = ist->st->disposition;
    if ((ret = copy_side_data(ost->st, ist->st, false, matrix_copy::keep)) < 0)
        return ret;
    // Must follow copy_side_data, so that this matrix replaces the one copied from the input.
    if (ost->rotate_overridden)
    {
        uint8_t* matrix = av_stream_new_side_data(ost->st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (matrix)
            av_display_rotation_set((int32_t*)matrix, -ost->rotate_value);
    }

    if (dst->codec_type == AVMEDIA_TYPE_AUDIO)
    {
        // 256 is the default volume and means no change. Any other value would need decoded
        // samples, which a copied stream does not have.
        if (settings.volume != 256)
        {
            tlog(AV_LOG_FATAL, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
            end_run(1);
        }
        bool mp3_frame_align = dst->codec_id == AV_CODEC_ID_MP3 &&
                               (dst->block_align == 1 || dst->block_align == 1152 || dst->block_align == 576);
        // AC-3 loses its block_align in all cases, MP3 only for the three values tested above.
        if (mp3_frame_align || dst->codec_id == AV_CODEC_ID_AC3)
            dst->block_align = 0;
    }
    else if (dst->codec_type == AVMEDIA_TYPE_VIDEO)
    {
        AVRational sar;
        // An aspect given by option comes first and is converted from picture to pixel aspect as
        // in prepare_encoder. Next is the input stream's own value, then the one in the codec
        // parameters.
        if (ost->aspect.num)
        {
            sar = av_mul_q(ost->aspect, AVRational{dst->height, dst->width});
            tlog(AV_LOG_WARNING, "Overriding aspect ratio with stream copy may produce invalid files\n");
        }
        else if (ist->st->sample_aspect_ratio.num)
        {
            sar = ist->st->sample_aspect_ratio;
        }
        else
        {
            sar = ref->sample_aspect_ratio;
        }
        ost->st->sample_aspect_ratio = dst->sample_aspect_ratio = sar;
        ost->st->r_frame_rate = ist->st->r_frame_rate;
    }
    // Copied packets are still timed in the input stream's time base, not in the one chosen for
    // the output stream.
    ost->mux_timebase = ist->st->time_base;
    return 0;
}

// Changes the disposition by the option text, so it must run after the encoder or copy setup has
// put the source's value there. A word is a disposition name or a number. An unknown word returns
// AVERROR(EINVAL) and leaves the stream's value as it was.
int apply_disposition(tool_output_stream* ost, std::string& error)
{
    const std::string& text = ost->disposition;
    if (text.empty())
        return 0;
    // A leading sign edits the current flags, while other texts start from none. For a stream
    // marked default, "+forced" gives default and forced, "forced" gives forced alone, and "0"
    // clears them all.
    int value = (text[0] == '+' || text[0] == '-') ? ost->st->disposition : 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        char sign = '+';
        if (text[pos] == '+' || text[pos] == '-')
            sign = text[pos++];
        // A word runs to the next sign, which is left in place for the next turn of the loop.
        // Signs in a row produce an empty word, which is skipped.
        size_t end = text.find_first_of("+-", pos);
        std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end;
        if (word.empty())
            continue;
        int flag = av_disposition_from_string(word.c_str());
        if (flag < 0)
        {
            char* tail = nullptr;
            // Base 0 accepts decimal, octal and hex, and text left after the digits makes the word
            // invalid.
            long n = strtol(word.c_str(), &tail, 0);
            if (*tail)
            {
                error = strf("Unknown disposition '%s'", word.c_str());
                return AVERROR(EINVAL);
            }
            flag = (int)n;
        }
        value = sign == '-' ? (value & ~flag) : (value | flag);
    }
    ost->st->disposition = value;
    return 0;
}

// The bitstream filter chain sees the stream as the encoder or the copy
// left it; the muxer then gets what comes out of the chain.
int init_output_bsf(tool_output_stream* ost)
{
    AVBSFContext* chain = ost->bsf.get();
    if (!chain)
        return 0;
    AVStream* st = ost->st;
    int ret = avcodec_parameters_copy(chain->par_in, st->codecpar);
    if (ret < 0)
        return ret;
    // Both the parameters and the time base have to be in place before av_bsf_init, which works
    // out the output side from them.
    chain->time_base_in = st->time_base;
    if ((ret = av_bsf_init(chain)) < 0)
    {
        tlog(AV_LOG_ERROR, "Error initializing bitstream filter: %s\n", chain->filter->name);
        return ret;
    }
    // The chain may change the time base and the parameters, so both are taken back from its
    // output side. The header must be written after this, or it would describe the stream before
    // filtering.
    st->time_base = chain->time_base_out;
    return avcodec_parameters_copy(st->codecpar, chain->par_out);
}

}  // namespace

// Runs the setup steps in an order they depend on: encoder or copy setup first, then the
// disposition that edits its result, then the bitstream filters that read the finished parameters.
// A stream that is neither encoded nor copied, such as an attachment, goes straight to the
// disposition. The first failure stops the sequence. The error text is filled by some of the steps
// only, so it may be empty when a negative code comes back.
int init_output_stream(tool_output_stream* ost, AVFrame* frame, std::string& error)
{
    int ret = 0;
    if (ost->encoding_needed)
    {
        ret = prepare_encoder(ost, frame);
        if (ret >= 0)
            ret = check_subtitle_kinds(ost, error);
        if (ret >= 0)
            ret = open_encoder(ost, error);
        if (ret >= 0)
            ret = finish_encoder_setup(ost);
        if (ret < 0)
            return ret;
    }
    else if (ost->stream_copy)
    {
        ret = init_stream_copy(ost);
        if (ret < 0)
            return ret;
    }
    ret = apply_disposition(ost, error);
    if (ret < 0)
        return ret;
    ret = init_output_bsf(ost);
    if (ret < 0)
        return ret;
    // Set only once the stream's parameters are final, and ahead of the header call so that this
    // stream already counts as ready there.
    ost->initialized = true;
    return write_header_when_ready(file_of(ost), ost->file_index);
}

// For callers with no way to recover: a failure is logged and ends the run, so a code that does
// come back is not negative.
int init_output_stream_or_die(tool_output_stream* ost, AVFrame* frame)
{
    std::string error;
    int ret = init_output_stream(ost, frame, error);
    if (ret < 0)
    {
        tlog(AV_LOG_ERROR, "Error initializing output stream %d:%d -- %s\n", ost->file_index, ost->index,
             error.c_str());
        end_run(1);
    }
    return ret;
}

}  // namespace fftool
