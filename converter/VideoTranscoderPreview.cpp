// The options dialog's preview: one frame at a position, with the effects of
// the settings, encoded alone into a small file that the preview reads
// back. The file is a container (by the destination's extension), so
// that every codec, VP8 and VP9 included, can be read back.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "converter/CompressionParameter.h"
#include "converter/EncoderSettings.h"
#include "converter/VideoTranscoder.h"
#include "converter/FrameReader.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
}

namespace
{
// MPEG-1 and MPEG-2 store only their standard frame rates.
int PreviewFrameRate(int codecId, int fps)
{
    if (fps <= 0)
        fps = 25;
    if (codecId == AV_CODEC_ID_MPEG2VIDEO || codecId == AV_CODEC_ID_MPEG1VIDEO)
    {
        static const int rates[] = {24, 25, 30, 50, 60};
        for (const int rate : rates)
            if (rate == fps)
                return fps;
        return 25;
    }
    return fps;
}
}

int CVideoTranscoder::RunPreview(CompressVideo* progress, const wxString& source, const wxString& destination,
                                 int position, CCompressionParameter* parameters)
{
    Begin(progress, source, destination, parameters);
    if (settings == nullptr)
        return AVERROR(EINVAL);
    reader = std::make_unique<Lumivex::Converter::CFrameReader>(source);
    if (!reader->IsOpen())
    {
        av_log(nullptr, AV_LOG_ERROR, "The preview cannot read %s\n", ConvertToUTF8(source).c_str());
        return AVERROR(EIO);
    }
    const CLumivexConfigParam* config = CConfigParamInit::GetConfigParam();
    useOpenCL =
        settings->videoEffect.effectEnable != 0 && config != nullptr && config->GetOpenCLSupport() && OpenCLAvailable();
    // The reader hands out upright frames: the preview file needs no
    // rotation of its own.
    orientation = 0;
    inputRotation = 0;
    opened = true;
    startTime = std::chrono::steady_clock::now();
    return EncodePreviewFrame(destination, position);
}

int CVideoTranscoder::EncodePreviewFrame(const wxString& destination, int position)
{
    // A damaged frame at the position: the next one that decodes stands in
    // for it, as the conversion leaves the damaged ones out.
    // Larger sources are previewed within full HD: a decoder's and an
    // encoder's frames of a 4K picture, and the copies the pane shows,
    // take hundreds of MB.
    cv::Mat frame = reader->PictureAtMost(position, PreviewLongSide, PreviewShortSide);
    if (frame.empty())
    {
        av_log(nullptr, AV_LOG_ERROR, "No picture of the video decodes at %d s\n", position);
        return AVERROR_INVALIDDATA;
    }
    const double rate = reader->FrameRate();
    // The decoder is done with: what it holds is not kept beside the encoder.
    reader.reset();
    // Without effects the picture processed is the source's itself.
    sourceFrame = frame;
    processedFrame = settings->videoEffect.effectEnable != 0 ? ApplyVideoEffect(frame, true) : frame;
    // A copied picture is the source's: nothing to encode.
    if (settings->copyVideo)
        return 0;

    const int codecId = GetCodecId(0);
    fps = PreviewFrameRate(codecId, static_cast<int>(std::lround(rate)));
    // The frame's own size: the reader turns rotated streams upright.
    width = processedFrame.cols;
    height = processedFrame.rows;

    const std::string path = ConvertToUTF8(destination);
    avformat_alloc_output_context2(&output, nullptr, ContainerFor(destination), path.c_str());
    if (output == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "can't open\n");
        return AVERROR_UNKNOWN;
    }
    AVCodecContext* encoder = nullptr;
    if (settings->hardwareEncoding)
        for (const wxString& family : Lumivex::Converter::HardwareFamilies())
        {
            encoder = OpenEncoder(codecId, nullptr, nullptr, family);
            if (encoder != nullptr)
                break;
        }
    if (encoder == nullptr)
        encoder = OpenEncoder(codecId, nullptr, nullptr, wxString());
    if (encoder == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "can't open\n");
        SetFailure(encoderFailure.empty()
                       ? wxString::Format("No encoder for %s", avcodec_get_name(static_cast<AVCodecID>(codecId)))
                       : "The video encoder could not be opened: " + encoderFailure);
        return AVERROR_ENCODER_NOT_FOUND;
    }
    videoEncoderName = encoder->codec->name;

    AVFrame* picture = nullptr;
    int result = 0;
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr)
        result = AVERROR(ENOMEM);
    if (result >= 0)
    {
        result = avcodec_parameters_from_context(stream->codecpar, encoder);
        stream->time_base = encoder->time_base;
    }
    if (result >= 0 && (output->oformat->flags & AVFMT_NOFILE) == 0)
    {
        result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (result < 0)
        {
            fprintf(stderr, "Could not open %s\n", path.c_str());
            av_log(nullptr, AV_LOG_ERROR, "can't open\n");
        }
        else
            outputFileOpened = true;
    }
    if (result >= 0)
        result = avformat_write_header(output, nullptr);

    const enum AVPixelFormat format =
        encoder->hw_frames_ctx != nullptr
            ? reinterpret_cast<AVHWFramesContext*>(encoder->hw_frames_ctx->data)->sw_format
            : encoder->pix_fmt;
    if (result >= 0)
    {
        picture = av_frame_alloc();
        if (picture == nullptr)
        {
            fprintf(stderr, "Could not allocate video frame\n");
            result = AVERROR(ENOMEM);
        }
        else
        {
            picture->format = format;
            picture->width = encoder->width;
            picture->height = encoder->height;
            result = av_frame_get_buffer(picture, 0);
            if (result < 0)
                fprintf(stderr, "Could not allocate the video frame data\n");
        }
        if (result < 0)
            av_log(nullptr, AV_LOG_ERROR, "can't alloc\n");
    }
    if (result >= 0)
    {
        fromBgra = sws_getCachedContext(fromBgra, processedFrame.cols, processedFrame.rows, AV_PIX_FMT_BGRA,
                                        std::min(picture->width, processedFrame.cols),
                                        std::min(picture->height, processedFrame.rows), format, SWS_FAST_BILINEAR,
                                        nullptr, nullptr, nullptr);
        if (fromBgra == nullptr)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
            result = AVERROR(EINVAL);
        }
    }
    if (result >= 0)
    {
        const uint8_t* planes[4] = {processedFrame.data, nullptr, nullptr, nullptr};
        const int lines[4] = {static_cast<int>(processedFrame.step), 0, 0, 0};
        sws_scale(fromBgra, planes, lines, 0, processedFrame.rows, picture->data, picture->linesize);
        PadEdges(picture, processedFrame.cols, processedFrame.rows);
        // The one frame the preview shows: more of the same picture would
        // only cost the encoder's time.
        picture->pts = 0;
        if ((encoder->flags & AV_CODEC_FLAG_QSCALE) != 0)
            picture->quality = encoder->global_quality;
        result = EncodeRawFrame(encoder, picture, output);
        if (result >= 0)
            result = EncodeRawFrame(encoder, nullptr, output);
        if (result >= 0)
            result = av_write_trailer(output);
    }
    av_frame_free(&picture);
    avcodec_free_context(&encoder);
    if (outputFileOpened)
    {
        const int closed = avio_closep(&output->pb);
        outputFileOpened = false;
        if (result >= 0)
            result = closed;
    }
    avformat_free_context(output);
    output = nullptr;
    if (result < 0)
        wxRemoveFile(destination);
    return result < 0 ? result : 0;
}

int CVideoTranscoder::EncodeRawFrame(AVCodecContext* encoder, AVFrame* frame, AVFormatContext* file)
{
    AVFrame* uploaded = nullptr;
    int result = 0;
    if (frame != nullptr && encoder->hw_frames_ctx != nullptr)
    {
        uploaded = av_frame_alloc();
        result = uploaded == nullptr ? AVERROR(ENOMEM) : av_hwframe_get_buffer(encoder->hw_frames_ctx, uploaded, 0);
        if (result >= 0)
            result = av_hwframe_transfer_data(uploaded, frame, 0);
        if (result >= 0)
            uploaded->pts = frame->pts;
    }
    if (result >= 0)
        result = avcodec_send_frame(encoder, uploaded != nullptr ? uploaded : frame);
    av_frame_free(&uploaded);
    if (result < 0)
    {
        av_log(nullptr, AV_LOG_ERROR, "The preview encoder refused the frame\n");
        return result;
    }
    AVPacket* encoded = av_packet_alloc();
    if (encoded == nullptr)
        return AVERROR(ENOMEM);
    while (true)
    {
        result = avcodec_receive_packet(encoder, encoded);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        {
            result = 0;
            break;
        }
        if (result < 0)
        {
            fprintf(stderr, "Error during encoding\n");
            break;
        }
        encoded->stream_index = 0;
        if (encoded->duration <= 0)
            encoded->duration = 1;
        av_packet_rescale_ts(encoded, encoder->time_base, file->streams[0]->time_base);
        result = av_interleaved_write_frame(file, encoded);
        if (result < 0)
            break;
    }
    av_packet_free(&encoded);
    return result;
}
