// Opening the encoders of a run: the video encoder of the chosen codec and
// hardware family, the audio encoder at a rate, layout and sample format it
// takes, and the time bases that carry every stamp exactly.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "converter/CompressionParameter.h"
#include "converter/EncoderSettings.h"
#include "converter/VideoTranscoder.h"
#include "converter/VideoTranscoderStream.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace
{
// A colour tag as the demuxer left it: a file's colour box can name any
// number, which FFmpeg copies into the enum as it is. A number FFmpeg does
// not know becomes "unspecified" instead of passing on to the output.
template <class Tag>
Tag KnownColourTag(const Tag& field, const char* (*name)(Tag), Tag unspecified, Tag count)
{
    int value = 0;
    static_assert(sizeof(Tag) == sizeof(int), "FFmpeg's colour tags are ints");
    std::memcpy(&value, &field, sizeof(value));
    return value >= 0 && value < count && name(static_cast<Tag>(value)) != nullptr ? static_cast<Tag>(value)
                                                                                   : unspecified;
}

bool IsValidRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

// The encoder's time base for a conversion: the input stream's own, so that
// variable frame rates pass unchanged, except where a codec limits it.
AVRational VideoTimeBase(int codecId, const AVStream* stream, AVRational frameRate)
{
    const AVRational own = stream->time_base;
    if (codecId == AV_CODEC_ID_MPEG2VIDEO || codecId == AV_CODEC_ID_MPEG1VIDEO)
        return IsValidRate(frameRate) ? av_inv_q(frameRate) : AVRational{1, 25};
    if (codecId == AV_CODEC_ID_MPEG4 && own.den > 65535)
    {
        if (IsValidRate(frameRate) && frameRate.num <= 65535)
            return av_inv_q(frameRate);
        return AVRational{1, 1000};
    }
    if (own.num <= 0 || own.den <= 0)
        return IsValidRate(frameRate) ? av_inv_q(frameRate) : AVRational{1, 1000};
    return own;
}

bool Supports(const enum AVPixelFormat* formats, enum AVPixelFormat format)
{
    for (const enum AVPixelFormat* f = formats; f != nullptr && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format)
            return true;
    return false;
}

// The software format the frames are converted into: 8-bit 4:2:0 planar,
// or NV12 for encoders that take only that.
enum AVPixelFormat SoftwareInputFormat(const AVCodec* codec)
{
    if (codec->pix_fmts == nullptr || Supports(codec->pix_fmts, AV_PIX_FMT_YUV420P))
        return AV_PIX_FMT_YUV420P;
    if (Supports(codec->pix_fmts, AV_PIX_FMT_NV12))
        return AV_PIX_FMT_NV12;
    for (const enum AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
    {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(*f);
        if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) == 0)
            return *f;
    }
    return AV_PIX_FMT_YUV420P;
}

int ChooseSampleRate(const AVCodec* codec, int rate)
{
    if (rate <= 0)
        rate = 48000;
    if (codec->supported_samplerates == nullptr)
        return rate;
    int best = 0;
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
    {
        if (*r == rate)
            return rate;
        const int distance = std::abs(*r - rate);
        const int bestDistance = std::abs(best - rate);
        if (best == 0 || distance < bestDistance || (distance == bestDistance && *r > best))
            best = *r;
    }
    return best != 0 ? best : rate;
}

// The source's layout when the encoder takes it; else one of the same
// channel count, else the widest that does not add channels.
void ChooseLayout(const AVCodec* codec, const AVChannelLayout& source, AVChannelLayout* chosen)
{
    AVChannelLayout wanted{};
    if (source.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&source) == 0)
        av_channel_layout_default(&wanted, source.nb_channels > 0 ? source.nb_channels : 2);
    else
        av_channel_layout_copy(&wanted, &source);
    if (codec->ch_layouts == nullptr)
    {
        av_channel_layout_copy(chosen, &wanted);
        av_channel_layout_uninit(&wanted);
        return;
    }
    const AVChannelLayout* sameCount = nullptr;
    const AVChannelLayout* narrower = nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l)
    {
        if (av_channel_layout_compare(l, &wanted) == 0)
        {
            av_channel_layout_copy(chosen, l);
            av_channel_layout_uninit(&wanted);
            return;
        }
        if (sameCount == nullptr && l->nb_channels == wanted.nb_channels)
            sameCount = l;
        if (l->nb_channels < wanted.nb_channels && (narrower == nullptr || l->nb_channels > narrower->nb_channels))
            narrower = l;
    }
    const AVChannelLayout* pick = sameCount != nullptr ? sameCount : narrower != nullptr ? narrower : codec->ch_layouts;
    av_channel_layout_copy(chosen, pick);
    av_channel_layout_uninit(&wanted);
}

// The depth of a decoded sound: the bits its samples carry.
int SourceBits(const AVCodecContext* decoder)
{
    const int stored = av_get_bytes_per_sample(decoder->sample_fmt) * 8;
    return decoder->bits_per_raw_sample > 0 ? std::min(decoder->bits_per_raw_sample, stored) : stored;
}

bool IsFloatFormat(AVSampleFormat format)
{
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

// The encoder's sample format that keeps the source's depth: the source's
// own (packed or planar), else the narrowest of the same kind that holds
// its bits, else the encoder's first.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec, const AVCodecContext* decoder)
{
    const AVSampleFormat source = decoder->sample_fmt;
    if (codec->sample_fmts == nullptr)
        return source;
    const int bits = SourceBits(decoder);
    AVSampleFormat best = AV_SAMPLE_FMT_NONE;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    {
        if (av_get_packed_sample_fmt(*f) == av_get_packed_sample_fmt(source))
            return *f;
        const int size = av_get_bytes_per_sample(*f) * 8;
        if (IsFloatFormat(*f) != IsFloatFormat(source) || size < bits)
            continue;
        if (best == AV_SAMPLE_FMT_NONE || size < av_get_bytes_per_sample(best) * 8)
            best = *f;
    }
    return best != AV_SAMPLE_FMT_NONE ? best : codec->sample_fmts[0];
}

bool WantsGlobalHeader(const AVFormatContext* output)
{
    return output != nullptr && (output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

void LogLeftOptions(const AVCodec* codec, const AVDictionary* options)
{
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(options, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        av_log(nullptr, AV_LOG_VERBOSE, "%s does not know the option %s=%s\n", codec->name, entry->key, entry->value);
}
}

AVDictionary* CVideoTranscoder::SetEncoderOptions(int codecId, AVCodecContext* context, const wxString& family)
{
    return Lumivex::Converter::MakeEncoderOptions(*settings, codecId, context, family, WantsGlobalHeader(output));
}

int CVideoTranscoder::OpenHardwareFrames(AVCodecContext* context)
{
    AVBufferRef* device = nullptr;
    int result = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (result < 0)
        return result;
    AVBufferRef* frames = av_hwframe_ctx_alloc(device);
    av_buffer_unref(&device);
    if (frames == nullptr)
        return AVERROR(ENOMEM);
    AVHWFramesContext* description = reinterpret_cast<AVHWFramesContext*>(frames->data);
    description->format = AV_PIX_FMT_VAAPI;
    description->sw_format = AV_PIX_FMT_NV12;
    description->width = context->width;
    description->height = context->height;
    description->initial_pool_size = 20;
    result = av_hwframe_ctx_init(frames);
    if (result >= 0)
    {
        context->hw_frames_ctx = av_buffer_ref(frames);
        context->pix_fmt = AV_PIX_FMT_VAAPI;
        if (context->hw_frames_ctx == nullptr)
            result = AVERROR(ENOMEM);
    }
    av_buffer_unref(&frames);
    return result;
}

AVCodecContext* CVideoTranscoder::OpenEncoder(int codecId, AVCodecContext* decoder, AVStream* stream,
                                              const wxString& family)
{
    AVCodecContext* context = OpenEncoderSized(codecId, decoder, stream, family, false);
    if (context != nullptr || lastEncoderSize.IsEmpty())
        return context;
    // Subsampled chroma covers two pixels: an encoder that takes no odd
    // size at 4:2:0 gets the picture with its last column and row repeated.
    context = OpenEncoderSized(codecId, decoder, stream, family, true);
    if (context != nullptr)
        av_log(nullptr, AV_LOG_INFO, "%s takes no odd frame size: %s padded to %dx%d\n", context->codec->name,
               static_cast<const char*>(lastEncoderSize.utf8_str()), context->width, context->height);
    return context;
}

AVCodecContext* CVideoTranscoder::OpenEncoderSized(int codecId, AVCodecContext* decoder, AVStream* stream,
                                                   const wxString& family, bool even)
{
    lastEncoderSize.Clear();
    const AVCodec* codec = nullptr;
    if (!family.IsEmpty())
    {
        codec = avcodec_find_encoder_by_name(ConvertToUTF8(GetEncoderName(codecId, family)).c_str());
        // A family this FFmpeg lacks fails its attempt: its options would
        // otherwise reach the software encoder.
        if (codec == nullptr && !Lumivex::Converter::IsSoftwareFamily(codecId, family))
            return nullptr;
    }
    if (codec == nullptr)
        codec = codecId == AV_CODEC_ID_AV1 ? avcodec_find_encoder_by_name("libsvtav1")
                                           : avcodec_find_encoder(static_cast<AVCodecID>(codecId));
    if (codec == nullptr)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr)
        return nullptr;

    context->codec_type = AVMEDIA_TYPE_VIDEO;
    context->pix_fmt = SoftwareInputFormat(codec);
    context->max_b_frames = 0;
    context->thread_count = 0;
    if (decoder != nullptr)
    {
        const AVStream* source = nullptr;
        for (const StreamContext* s : streams)
            if (s->decoder == decoder)
                source = s->input;
        if (source == nullptr)
        {
            avcodec_free_context(&context);
            return nullptr;
        }
        AVRational rate = decoder->framerate;
        // Pictures turned a quarter are encoded on their side's size.
        const bool quarter = pictureTurn == 90 || pictureTurn == 270;
        context->width = quarter ? decoder->height : decoder->width;
        context->height = quarter ? decoder->width : decoder->height;
        context->framerate = rate;
        context->time_base = VideoTimeBase(codecId, source, rate);
        context->bit_rate = settings->videoBitrate;
        context->gop_size = IsValidRate(rate) ? rate.num / rate.den : 12;
        context->sample_aspect_ratio =
            decoder->sample_aspect_ratio.num > 0
                ? decoder->sample_aspect_ratio
                : av_guess_sample_aspect_ratio(input, const_cast<AVStream*>(source), nullptr);
        if (quarter && context->sample_aspect_ratio.num > 0 && context->sample_aspect_ratio.den > 0)
            context->sample_aspect_ratio = av_inv_q(context->sample_aspect_ratio);
        // Colour tags of a YUV source stay true through the conversion.
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(decoder->pix_fmt);
        if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0 && descriptor->nb_components >= 3)
        {
            context->colorspace =
                KnownColourTag(decoder->colorspace, av_color_space_name, AVCOL_SPC_UNSPECIFIED, AVCOL_SPC_NB);
            context->color_primaries =
                KnownColourTag(decoder->color_primaries, av_color_primaries_name, AVCOL_PRI_UNSPECIFIED, AVCOL_PRI_NB);
            context->color_trc =
                KnownColourTag(decoder->color_trc, av_color_transfer_name, AVCOL_TRC_UNSPECIFIED, AVCOL_TRC_NB);
            context->color_range =
                KnownColourTag(decoder->color_range, av_color_range_name, AVCOL_RANGE_UNSPECIFIED, AVCOL_RANGE_NB);
        }
    }
    else
    {
        context->width = width;
        context->height = height;
        context->time_base = AVRational{1, fps};
        context->framerate = AVRational{fps, 1};
        context->bit_rate = static_cast<int64_t>(settings->videoBitrate) * 1000;
        context->gop_size = fps;
        // A program stream with a single key frame cannot be sought back to
        // its start by the readers of the preview: two key frames then.
        if (codecId == AV_CODEC_ID_MPEG2VIDEO || codecId == AV_CODEC_ID_MPEG1VIDEO)
            context->gop_size = std::max(1, fps / 2);
    }
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(context->pix_fmt);
    const bool subsampled = format != nullptr && (format->log2_chroma_w > 0 || format->log2_chroma_h > 0);
    const bool odd = (context->width % 2) != 0 || (context->height % 2) != 0;
    if (even && subsampled)
    {
        context->width += context->width % 2;
        context->height += context->height % 2;
    }
    if (family == "vaapi" && Supports(codec->pix_fmts, AV_PIX_FMT_VAAPI) && OpenHardwareFrames(context) < 0)
    {
        avcodec_free_context(&context);
        return nullptr;
    }

    if (!settings->useVideoQuality)
        context->compression_level = settings->videoQuality;
    AVDictionary* options = SetEncoderOptions(codecId, context, family);
    // The preview's one frame has nothing to reorder: with B-frames allowed
    // an encoder may stamp it to be decoded after it is shown, which the
    // muxers refuse.
    if (decoder == nullptr)
        context->max_b_frames = 0;

    if (orientation != 0 && stream != nullptr)
    {
        uint8_t* matrix = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (matrix != nullptr)
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), orientation);
    }

    const int result = avcodec_open2(context, codec, &options);
    if (result < 0)
    {
        char text[256] = {};
        if (av_strerror(result, text, sizeof(text)) == 0)
            fprintf(stderr, "Error (%s) returned from encoded video\n", text);
        encoderFailure = wxString::Format("%s (%dx%d, %s): %s", codec->name, context->width, context->height,
                                          av_get_pix_fmt_name(context->pix_fmt), wxString::FromUTF8(text));
        if (!even && odd && subsampled)
            lastEncoderSize = wxString::Format("%dx%d", context->width, context->height);
        av_dict_free(&options);
        avcodec_free_context(&context);
        return nullptr;
    }
    LogLeftOptions(codec, options);
    av_dict_free(&options);
    return context;
}

AVCodecContext* CVideoTranscoder::OpenHardwareEncoder(int codecId, AVCodecContext* decoder, AVStream* out)
{
    const CLumivexConfigParam* config = CConfigParamInit::GetConfigParam();
    const wxString named = config != nullptr ? config->GetHardwareEncoder() : wxString();
    if (named.IsEmpty())
        return nullptr;
    // The named family serves as a test that hardware encoding works here;
    // the families are then tried in order.
    AVCodecContext* test = OpenEncoder(codecId, decoder, nullptr, named);
    if (test == nullptr)
        return nullptr;
    avcodec_free_context(&test);
    for (const wxString& family : Lumivex::Converter::HardwareFamilies())
    {
        // A family without an encoder of its own for the codec would only
        // name the software one.
        if (Lumivex::Converter::IsSoftwareFamily(codecId, family))
            continue;
        if (AVCodecContext* encoder = OpenEncoder(codecId, decoder, out, family))
            return encoder;
    }
    return nullptr;
}

wxString CVideoTranscoder::UsableHardwareEncoder(const CCompressionParameter& settings)
{
    CCompressionParameter asked = settings;
    CVideoTranscoder probe;
    probe.settings = &asked;
    // A small picture of the preview's kind: whether the device and its
    // encoder are there, not whether they take a given size.
    probe.width = 320;
    probe.height = 240;
    probe.fps = 25;
    AVCodecContext* encoder = probe.OpenHardwareEncoder(probe.GetCodecId(0), nullptr, nullptr);
    const wxString name = encoder != nullptr ? wxString::FromUTF8(encoder->codec->name) : wxString();
    avcodec_free_context(&encoder);
    return name;
}

int CVideoTranscoder::OpenVideoEncoder(StreamContext& stream, AVStream* out)
{
    const int codecId = GetCodecId(0);
    AVCodecContext* encoder = settings->hardwareEncoding ? OpenHardwareEncoder(codecId, stream.decoder, out) : nullptr;
    if (settings->hardwareEncoding && encoder == nullptr)
        av_log(nullptr, AV_LOG_WARNING, "No hardware encoder for %s opened: encoding in software\n",
               avcodec_get_name(static_cast<AVCodecID>(codecId)));
    if (encoder == nullptr)
        encoder = OpenEncoder(codecId, stream.decoder, out, wxString());
    if (encoder == nullptr)
    {
        av_log(nullptr, AV_LOG_FATAL, "Necessary encoder not found\n");
        SetFailure(encoderFailure.empty()
                       ? wxString::Format("No encoder for %s", avcodec_get_name(static_cast<AVCodecID>(codecId)))
                       : "The video encoder could not be opened: " + encoderFailure);
        return AVERROR_INVALIDDATA;
    }
    stream.encoder = encoder;
    // The pictures are worked on as decoded, and turned last.
    stream.turn = pictureTurn;
    const bool quarter = stream.turn == 90 || stream.turn == 270;
    stream.frameWidth = quarter ? encoder->height : encoder->width;
    stream.frameHeight = quarter ? encoder->width : encoder->height;
    // A padded encoder shows the picture at its own size, with the edges
    // repeated.
    stream.contentWidth =
        stream.decoder->width > 0 ? std::min(stream.frameWidth, stream.decoder->width) : stream.frameWidth;
    stream.contentHeight =
        stream.decoder->height > 0 ? std::min(stream.frameHeight, stream.decoder->height) : stream.frameHeight;
    if (stream.mainVideo || videoEncoderName.IsEmpty())
        videoEncoderName = encoder->codec->name;
    stream.encoderFormat = encoder->hw_frames_ctx != nullptr
                               ? reinterpret_cast<AVHWFramesContext*>(encoder->hw_frames_ctx->data)->sw_format
                               : encoder->pix_fmt;
    if (IsValidRate(encoder->framerate))
        stream.frameDuration = av_rescale_q(1, av_inv_q(encoder->framerate), encoder->time_base);
    return 0;
}

int CVideoTranscoder::OpenAudioEncoder(StreamContext& stream, AVStream*)
{
    const int codecId = GetCodecId(1);
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(codecId));
    if (codec == nullptr)
    {
        av_log(nullptr, AV_LOG_FATAL, "Necessary encoder not found\n");
        SetFailure(wxString::Format("No encoder for %s", avcodec_get_name(static_cast<AVCodecID>(codecId))));
        return AVERROR_ENCODER_NOT_FOUND;
    }
    const AVCodecContext* decoder = stream.decoder;
    const int sourceRate = ChooseSampleRate(codec, decoder->sample_rate);
    // Some encoders list no rates but refuse high ones in a mode (Vorbis by
    // bit rate above 48 kHz): such a refusal is tried again at 48 kHz.
    const int rates[] = {sourceRate, 48000};
    int result = 0;
    for (const int rate : rates)
    {
        if (rate != sourceRate && sourceRate <= 48000)
            break;
        avcodec_free_context(&stream.encoder);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (context == nullptr)
        {
            av_log(nullptr, AV_LOG_FATAL, "Failed to allocate the encoder context\n");
            return AVERROR(ENOMEM);
        }
        stream.encoder = context;
        context->sample_rate = rate;
        ChooseLayout(codec, decoder->ch_layout, &context->ch_layout);
        context->sample_fmt = ChooseSampleFormat(codec, decoder);
        // A wide integer format tells the encoder how many of its bits
        // are the sound's (24 of 32 for 24-bit PCM).
        if (!IsFloatFormat(context->sample_fmt))
            context->bits_per_raw_sample =
                std::min(SourceBits(decoder), av_get_bytes_per_sample(context->sample_fmt) * 8);
        context->time_base = AVRational{1, context->sample_rate};
        AVDictionary* options = nullptr;
        if (settings->useAudioQuality && settings->audioQuality >= 0)
        {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = settings->audioQuality * FF_QP2LAMBDA;
            if (codecId == AV_CODEC_ID_AAC)
                av_dict_set(
                    &options, "vbr",
                    ConvertToUTF8(wxString::Format("%.1g", static_cast<double>(settings->audioQuality))).c_str(), 0);
        }
        else
            context->bit_rate = static_cast<int64_t>(settings->audioBitrate) * 1000;
        if (WantsGlobalHeader(output))
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        result = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        if (result >= 0)
            break;
    }
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "Cannot open video encoder for stream #%u\n",
               static_cast<unsigned>(stream.input->index));
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof(text));
        SetFailure(wxString::Format("The audio encoder %s could not be opened (%d Hz, %d channels): %s", codec->name,
                                    stream.encoder->sample_rate, stream.encoder->ch_layout.nb_channels,
                                    wxString::FromUTF8(text)));
        return result;
    }
    const AVCodecContext* context = stream.encoder;
    stream.fifo = av_audio_fifo_alloc(context->sample_fmt, context->ch_layout.nb_channels,
                                      context->frame_size > 0 ? context->frame_size : 1024);
    if (stream.fifo == nullptr)
        return AVERROR(ENOMEM);
    return 0;
}
