// Frames on their way from the decoder to the encoder: hardware upload,
// effects, pixel-format conversion and time stamps for video; resampling and
// re-cutting into the encoder's frame size for audio.
#include <algorithm>
#include <cstring>
#include <vector>

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/VideoTranscoderStream.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/VideoStabilization.h"
#include "libUtility/Picture.h"
#include "libUtility/RgbaColor.h"
#include "video/OpenCLEffectVideo.h"

#include <opencv2/core/ocl.hpp>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

int CVideoTranscoder::ProcessVideoFrame(StreamContext& stream, AVFrame* frame, bool encode)
{
    // Frames decoded from the key frame before the span, or past its end.
    if (frame->pts != AV_NOPTS_VALUE)
    {
        const int64_t time = ToAbsolute(frame->pts, stream.input);
        if ((dropBefore != AV_NOPTS_VALUE && time < dropBefore) || (spanEnd != AV_NOPTS_VALUE && time >= spanEnd))
            return 0;
    }
    if (!encode)
    {
        // A copied stream: decoded only for the picture of the dialog.
        if (dialog != nullptr && stream.mainVideo)
            StartProgressThread(cv::Mat(), frame);
        return 0;
    }
    if (stream.mainVideo)
        ++framesDone;
    int error = 0;
    AVFrame* picture = FilterFrame(stream, frame, error);
    if (picture == nullptr)
        return error;
    picture->pts = NextVideoPts(stream, frame);
    // The source's frame types mean nothing to this encoder: it chooses.
    picture->pict_type = AV_PICTURE_TYPE_NONE;

    if (dialog != nullptr && stream.mainVideo)
        StartProgressThread(stream.processed, picture);

    if (stream.encoder->hw_frames_ctx == nullptr)
        return EncodeWriteFrame(picture, stream.input->index);

    AVFrame* uploaded = av_frame_alloc();
    if (uploaded == nullptr)
        return AVERROR(ENOMEM);
    int result = av_hwframe_get_buffer(stream.encoder->hw_frames_ctx, uploaded, 0);
    if (result >= 0)
        result = av_hwframe_transfer_data(uploaded, picture, 0);
    if (result >= 0)
        result = av_frame_copy_props(uploaded, picture);
    if (result >= 0)
        result = EncodeWriteFrame(uploaded, stream.input->index);
    else
        av_log(nullptr, AV_LOG_ERROR, "Uploading a frame to the encoder's device failed\n");
    av_frame_free(&uploaded);
    return result;
}

int64_t CVideoTranscoder::NextVideoPts(StreamContext& stream, const AVFrame* frame)
{
    int64_t pts;
    if (frame->pts != AV_NOPTS_VALUE)
        pts = av_rescale_q(frame->pts - stream.originTs, stream.input->time_base, stream.encoder->time_base);
    else if (stream.lastPts != AV_NOPTS_VALUE)
        pts = stream.lastPts + std::max<int64_t>(1, stream.frameDuration);
    else
        pts = 0;
    // Encoders refuse stamps that do not increase.
    if (stream.lastPts != AV_NOPTS_VALUE && pts <= stream.lastPts)
        pts = stream.lastPts + 1;
    stream.lastPts = pts;
    return pts;
}

AVFrame* CVideoTranscoder::EncoderFrame(StreamContext& stream, int& error)
{
    if (stream.encoderFrame == nullptr)
    {
        stream.encoderFrame = av_frame_alloc();
        if (stream.encoderFrame == nullptr)
        {
            error = AVERROR(ENOMEM);
            return nullptr;
        }
        stream.encoderFrame->format = stream.encoderFormat;
        stream.encoderFrame->width = stream.encoder->width;
        stream.encoderFrame->height = stream.encoder->height;
        error = av_frame_get_buffer(stream.encoderFrame, 0);
        if (error < 0)
        {
            av_frame_free(&stream.encoderFrame);
            return nullptr;
        }
        return stream.encoderFrame;
    }
    // The encoder may still hold the previous picture (B-frames, lookahead):
    // new buffers then, instead of writing over it.
    error = av_frame_make_writable(stream.encoderFrame);
    return error < 0 ? nullptr : stream.encoderFrame;
}

bool CVideoTranscoder::OpenCLAvailable()
{
    try
    {
        return cv::ocl::haveOpenCL() && cv::ocl::useOpenCL() && !cv::ocl::Device::getDefault().empty();
    }
    catch (const cv::Exception&)
    {
        return false;
    }
}

AVFrame* CVideoTranscoder::FilterFrameOpenCL(StreamContext& stream, AVFrame* frame, int& error)
{
    const AVCodecContext* encoder = stream.encoder;
    // The device takes NV12 or 8-bit 4:2:0 at the encoder's size; anything
    // else is made 4:2:0 first.
    AVFrame* planar = frame;
    const bool direct = (frame->format == AV_PIX_FMT_NV12 || frame->format == AV_PIX_FMT_YUV420P) &&
                        frame->width == encoder->width && frame->height == encoder->height;
    if (!direct)
    {
        stream.converter = sws_getCachedContext(stream.converter, frame->width, frame->height,
                                                static_cast<AVPixelFormat>(frame->format), stream.contentWidth,
                                                stream.contentHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                                nullptr, nullptr);
        planar = stream.converter != nullptr ? EncoderFrame(stream, error) : nullptr;
        if (planar == nullptr)
        {
            if (stream.converter == nullptr)
            {
                av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
                error = AVERROR(EINVAL);
            }
            return nullptr;
        }
        sws_scale(stream.converter, frame->data, frame->linesize, 0, frame->height, planar->data, planar->linesize);
        PadEdges(planar, stream.contentWidth, stream.contentHeight);
    }

    Lumivex::OpenCL::COpenCLEffectVideo video;
    const int w = planar->width;
    const int h = planar->height;
    if (planar->format == AV_PIX_FMT_NV12)
    {
        const int line = planar->linesize[0];
        const int chromaRows = (h + 1) / 2;
        const size_t size = static_cast<size_t>(line) * (h + chromaRows);
        if (nv12Buffer.size() != size)
            nv12Buffer.assign(size, 0);
        for (int y = 0; y < h; ++y)
            memcpy(&nv12Buffer[static_cast<size_t>(y) * line], planar->data[0] + static_cast<size_t>(y) * line, line);
        const int chromaCopy = std::min(line, planar->linesize[1]);
        for (int y = 0; y < chromaRows; ++y)
            memcpy(&nv12Buffer[static_cast<size_t>(h + y) * line],
                   planar->data[1] + static_cast<size_t>(y) * planar->linesize[1], chromaCopy);
        video.SetNV12Data(cv::Mat(h + chromaRows, line, CV_8UC1, nv12Buffer.data()), line, w, h);
    }
    else
    {
        const int cw = (w + 1) / 2;
        const int ch = (h + 1) / 2;
        video.SetYUV420Data(cv::Mat(h, w, CV_8UC1, planar->data[0], planar->linesize[0]),
                            cv::Mat(ch, cw, CV_8UC1, planar->data[1], planar->linesize[1]),
                            cv::Mat(ch, cw, CV_8UC1, planar->data[2], planar->linesize[2]), planar->linesize[0], w, h);
    }
    CVideoEffectParameter& effect = settings->videoEffect;
    if (effect.stabilize && stream.mainVideo)
    {
        if (stabilizer == nullptr)
            stabilizer = new CVideoStabilization(effect.stabilizeFrames);
        video.ApplyStabilization(&effect, stabilizer);
    }
    else if (effect.autoContrast)
        video.ApplyStabilization(&effect, stabilizer);
    video.ApplyVideoEffect(&effect);

    AVFrame* out = EncoderFrame(stream, error);
    if (out == nullptr)
        return nullptr;
    video.SetAVFrameYUV420(out->data[0], out->data[1], out->data[2], out->width, out->height, out->linesize[0],
                           out->linesize[1], out->linesize[2]);
    if (out != frame)
        av_frame_copy_props(out, frame);
    if (dialog != nullptr && stream.mainVideo)
        stream.processed = video.GetMatrix();
    return out;
}

AVFrame* CVideoTranscoder::FilterFrame(StreamContext& stream, AVFrame* frame, int& error)
{
    const AVCodecContext* encoder = stream.encoder;
    if (settings->videoEffect.effectEnable != 0 && useOpenCL && stream.encoderFormat == AV_PIX_FMT_YUV420P)
        return FilterFrameOpenCL(stream, frame, error);
    if (settings->videoEffect.effectEnable != 0)
    {
        const cv::Mat bgra = ConvertFrameToBGRA(frame, error);
        if (bgra.empty())
            return nullptr;
        stream.processed = ApplyVideoEffect(bgra, stream.mainVideo);
        AVFrame* out = EncoderFrame(stream, error);
        if (out == nullptr)
            return nullptr;
        fromBgra = sws_getCachedContext(fromBgra, stream.processed.cols, stream.processed.rows, AV_PIX_FMT_BGRA,
                                        stream.contentWidth, stream.contentHeight, stream.encoderFormat,
                                        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        if (fromBgra == nullptr)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
            error = AVERROR(EINVAL);
            return nullptr;
        }
        const uint8_t* planes[4] = {stream.processed.data, nullptr, nullptr, nullptr};
        const int lines[4] = {static_cast<int>(stream.processed.step), 0, 0, 0};
        sws_scale(fromBgra, planes, lines, 0, stream.processed.rows, out->data, out->linesize);
        PadEdges(out, stream.contentWidth, stream.contentHeight);
        av_frame_copy_props(out, frame);
        return out;
    }

    if (frame->format == stream.encoderFormat && frame->width == encoder->width && frame->height == encoder->height)
        return frame;

    // Another depth, sampling, colour model or size than the encoder takes
    // (10-bit, 4:2:2, 4:4:4, RGB, grey, NV12 from a device, a size change).
    stream.converter =
        sws_getCachedContext(stream.converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             stream.contentWidth, stream.contentHeight, stream.encoderFormat, SWS_BICUBIC, nullptr,
                             nullptr, nullptr);
    if (stream.converter == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
        error = AVERROR(EINVAL);
        return nullptr;
    }
    AVFrame* out = EncoderFrame(stream, error);
    if (out == nullptr)
        return nullptr;
    sws_scale(stream.converter, frame->data, frame->linesize, 0, frame->height, out->data, out->linesize);
    PadEdges(out, stream.contentWidth, stream.contentHeight);
    av_frame_copy_props(out, frame);
    return out;
}

void CVideoTranscoder::PadEdges(AVFrame* frame, int contentWidth, int contentHeight)
{
    if (contentWidth >= frame->width && contentHeight >= frame->height)
        return;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (descriptor == nullptr || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) != 0)
        return;
    for (int c = 0; c < descriptor->nb_components; ++c)
    {
        const AVComponentDescriptor& component = descriptor->comp[c];
        // One pass per plane: its first component stands for the others.
        bool first = true;
        for (int earlier = 0; earlier < c; ++earlier)
            first = first && descriptor->comp[earlier].plane != component.plane;
        if (!first)
            continue;
        const bool chroma = c == 1 || c == 2;
        const int shiftX = chroma ? descriptor->log2_chroma_w : 0;
        const int shiftY = chroma ? descriptor->log2_chroma_h : 0;
        const int step = component.step;
        const int shown = AV_CEIL_RSHIFT(contentWidth, shiftX);
        const int all = AV_CEIL_RSHIFT(frame->width, shiftX);
        const int shownRows = AV_CEIL_RSHIFT(contentHeight, shiftY);
        const int rows = AV_CEIL_RSHIFT(frame->height, shiftY);
        uint8_t* plane = frame->data[component.plane];
        const int line = frame->linesize[component.plane];
        if (plane == nullptr || shown <= 0 || shownRows <= 0)
            continue;
        for (int y = 0; y < shownRows; ++y)
        {
            uint8_t* row = plane + static_cast<ptrdiff_t>(y) * line;
            for (int x = shown; x < all; ++x)
                memcpy(row + static_cast<ptrdiff_t>(x) * step, row + static_cast<ptrdiff_t>(shown - 1) * step, step);
        }
        for (int y = shownRows; y < rows; ++y)
            memcpy(plane + static_cast<ptrdiff_t>(y) * line, plane + static_cast<ptrdiff_t>(shownRows - 1) * line,
                   static_cast<size_t>(all) * step);
    }
}

cv::Mat CVideoTranscoder::ConvertFrameToBGRA(AVFrame* frame, int& error)
{
    toBgra = sws_getCachedContext(toBgra, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (toBgra == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
        error = AVERROR(EINVAL);
        return cv::Mat();
    }
    cv::Mat picture(frame->height, frame->width, CV_8UC4);
    uint8_t* planes[4] = {picture.data, nullptr, nullptr, nullptr};
    const int lines[4] = {static_cast<int>(picture.step), 0, 0, 0};
    sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, planes, lines);
    return picture;
}

cv::Mat CVideoTranscoder::ApplyVideoEffect(const cv::Mat& source, bool stabilise)
{
    cv::Mat frame = source.clone();
    const CVideoEffectParameter& effect = settings->videoEffect;
    // The master switch governs every stage, automatic contrast and
    // stabilisation included, so that the preview shows what the
    // conversion does.
    if (effect.effectEnable == 0)
        return frame;
    if (useOpenCL)
    {
        Lumivex::OpenCL::COpenCLEffectVideo video;
        video.SetMatrix(frame);
        CVideoEffectParameter& parameters = settings->videoEffect;
        if (parameters.stabilize && stabilise && stabilizer == nullptr)
            stabilizer = new CVideoStabilization(parameters.stabilizeFrames);
        if ((parameters.stabilize && stabilise) || parameters.autoContrast)
            video.ApplyStabilization(&parameters, stabilise ? stabilizer : nullptr);
        video.ApplyVideoEffect(&parameters);
        return video.GetMatrix();
    }
    if (effect.stabilize && stabilise)
    {
        if (stabilizer == nullptr)
            stabilizer = new CVideoStabilization(effect.stabilizeFrames);
        stabilizer->SetWindowSize(effect.stabilizeFrames);
        if (stabilizer->GetNbFrameBuffered() > 0)
        {
            stabilizer->AddFrame(frame);
            stabilizer->CorrectFrame(frame);
        }
        else
            stabilizer->BufferFrame(frame);
    }
    CPicture picture;
    picture.SetPicture(frame);
    CFiltreEffetCPU engine(CRgbaColor(0, 0, 0, 0), &picture);
    if (effect.autoContrast)
        engine.AutoBrightnessAndContrast(1.0f);
    if (effect.enableColorBoost)
        engine.RgbFilter(static_cast<int>(effect.colorBoostRed), static_cast<int>(effect.colorBoostGreen),
                         static_cast<int>(effect.colorBoostBlue));
    if (effect.enableTone)
        engine.BrightnessAndContrast(effect.brightness, effect.contrast);
    if (effect.enableSharpen)
        engine.SharpenMasking(effect.sharpness);
    if (effect.enableDenoise)
        engine.HQDn3D(effect.denoiseStrength, 6, 4.0);
    if (effect.enableSepia)
        engine.Sepia();
    if (effect.enableGrayScale)
        engine.GrayLevel();
    if (effect.enableFilmGrain)
        engine.Noise();
    if (effect.enableGrayScale)
        engine.GrayLevel();
    return engine.GetBitmap(false);
}

int CVideoTranscoder::ProcessAudioFrame(StreamContext& stream, AVFrame* frame)
{
    AVCodecContext* encoder = stream.encoder;
    // The samples inside the span: those before its start and from its end
    // on are cut off, to the sample.
    int skip = 0;
    int count = frame->nb_samples;
    if (frame->pts != AV_NOPTS_VALUE && frame->sample_rate > 0 &&
        (dropBefore != AV_NOPTS_VALUE || spanEnd != AV_NOPTS_VALUE))
    {
        const AVRational sampleTime{1, frame->sample_rate};
        const int64_t first = av_rescale_q(frame->pts, stream.input->time_base, sampleTime);
        if (dropBefore != AV_NOPTS_VALUE)
        {
            const int64_t from = av_rescale_q(dropBefore, AV_TIME_BASE_Q, sampleTime);
            if (first + count <= from)
                return 0;
            if (first < from)
                skip = static_cast<int>(from - first);
        }
        if (spanEnd != AV_NOPTS_VALUE)
        {
            const int64_t to = av_rescale_q(spanEnd, AV_TIME_BASE_Q, sampleTime);
            if (first >= to)
                return 0;
            if (first + count > to)
                count = static_cast<int>(to - first);
        }
        count -= skip;
        if (count <= 0)
            return 0;
    }
    if (stream.resampler == nullptr || frame->format != stream.resamplerFormat ||
        frame->sample_rate != stream.resamplerRate ||
        av_channel_layout_compare(&frame->ch_layout, &stream.resamplerLayout) != 0)
    {
        // The source changed its format midway: what the old resampler
        // holds goes out first.
        int result = FlushResampler(stream);
        if (result < 0)
            return result;
        swr_free(&stream.resampler);
        av_channel_layout_uninit(&stream.resamplerLayout);
        AVChannelLayout layout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        result = swr_alloc_set_opts2(&stream.resampler, &encoder->ch_layout, encoder->sample_fmt,
                                     encoder->sample_rate, &layout, static_cast<AVSampleFormat>(frame->format),
                                     frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result >= 0)
            result = swr_init(stream.resampler);
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to initialise the resampler of stream #%d\n",
                   stream.input->index);
            swr_free(&stream.resampler);
            return result;
        }
        stream.resamplerFormat = frame->format;
        stream.resamplerRate = frame->sample_rate;
        av_channel_layout_copy(&stream.resamplerLayout, &frame->ch_layout);
    }
    if (stream.nextAudioPts == AV_NOPTS_VALUE)
        stream.nextAudioPts =
            frame->pts != AV_NOPTS_VALUE
                ? av_rescale_q(frame->pts - stream.originTs, stream.input->time_base, encoder->time_base) +
                      av_rescale_q(skip, AVRational{1, frame->sample_rate}, encoder->time_base)
                : 0;

    const int capacity = swr_get_out_samples(stream.resampler, count);
    if (capacity < 0)
        return capacity;
    if (capacity > stream.resampledCapacity)
    {
        if (stream.resampled != nullptr)
            av_freep(&stream.resampled[0]);
        av_freep(&stream.resampled);
        const int result = av_samples_alloc_array_and_samples(&stream.resampled, nullptr,
                                                              encoder->ch_layout.nb_channels, capacity,
                                                              encoder->sample_fmt, 0);
        if (result < 0)
        {
            stream.resampledCapacity = 0;
            return result;
        }
        stream.resampledCapacity = capacity;
    }
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame->ch_layout.nb_channels;
    const size_t offset = static_cast<size_t>(skip) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    std::vector<const uint8_t*> planes(planar ? channels : 1);
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame->extended_data[i] + offset;
    const int converted =
        swr_convert(stream.resampler, stream.resampled, stream.resampledCapacity, planes.data(), count);
    if (converted < 0)
        return converted;
    if (converted > 0 && av_audio_fifo_write(stream.fifo, reinterpret_cast<void**>(stream.resampled), converted) < 0)
        return AVERROR(ENOMEM);

    if (videoStreamIndex < 0 && frame->pts != AV_NOPTS_VALUE)
    {
        const int64_t start = dropBefore != AV_NOPTS_VALUE ? stream.originTs
                              : input->start_time != AV_NOPTS_VALUE
                                  ? av_rescale_q(input->start_time, AV_TIME_BASE_Q, stream.input->time_base)
                                  : 0;
        audioSecondsDone = static_cast<double>(frame->pts - start) * av_q2d(stream.input->time_base);
        if (dialog != nullptr)
            StartProgressThread(cv::Mat(), nullptr);
    }
    return SendAudioSamples(stream, false);
}

int CVideoTranscoder::FlushResampler(StreamContext& stream)
{
    if (stream.resampler == nullptr || stream.resampled == nullptr)
        return 0;
    while (true)
    {
        const int converted = swr_convert(stream.resampler, stream.resampled, stream.resampledCapacity, nullptr, 0);
        if (converted < 0)
            return converted;
        if (converted == 0)
            return 0;
        if (av_audio_fifo_write(stream.fifo, reinterpret_cast<void**>(stream.resampled), converted) < 0)
            return AVERROR(ENOMEM);
    }
}

int CVideoTranscoder::SendAudioSamples(StreamContext& stream, bool final)
{
    const AVCodecContext* encoder = stream.encoder;
    const bool anySize =
        encoder->frame_size <= 0 || (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    const bool smallLast = anySize || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    const int frameSize = anySize ? 1024 : encoder->frame_size;
    while (av_audio_fifo_size(stream.fifo) >= frameSize || (final && av_audio_fifo_size(stream.fifo) > 0))
    {
        const int available = std::min(av_audio_fifo_size(stream.fifo), frameSize);
        // An encoder that takes only whole frames gets the tail padded with
        // silence.
        const int samples = available < frameSize && !smallLast ? frameSize : available;
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr)
            return AVERROR(ENOMEM);
        frame->nb_samples = samples;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        int result = av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (result >= 0)
            result = av_frame_get_buffer(frame, 0);
        if (result >= 0 &&
            av_audio_fifo_read(stream.fifo, reinterpret_cast<void**>(frame->extended_data), available) < available)
            result = AVERROR(EIO);
        if (result >= 0)
        {
            if (samples > available)
                av_samples_set_silence(frame->extended_data, available, samples - available,
                                       encoder->ch_layout.nb_channels, encoder->sample_fmt);
            frame->pts = stream.nextAudioPts;
            stream.nextAudioPts += samples;
            result = EncodeWriteFrame(frame, stream.input->index);
        }
        av_frame_free(&frame);
        if (result < 0)
            return result;
    }
    return 0;
}
