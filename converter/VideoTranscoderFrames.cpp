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
#include "libUtility/Trace.h"
#include "video/OpenCLEffectVideo.h"

#include <opencv2/core/ocl.hpp>
#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace
{
// The denoiser's temporal strength is 6 x the spatial strength / 4.
constexpr double DenoiseTemporalReference = 6.0;
// Both reference values go to every denoiser used here, CPU and OpenCL, so the two paths keep the
// same ratio between spatial and temporal filtering. Change them together or the ratio shifts.
constexpr double DenoiseSpatialReference = 4.0;

// Of the effects, denoising alone is on (it works on the luma as it is).
bool OnlyDenoise(const CVideoEffectParameter& effect)
{
    // The caller has already tested the master switch. A new effect has to be added to this list:
    // FilterFrame takes the luma-only shortcut when this returns true, and an effect not named
    // here would then be skipped without a word.
    return effect.enableDenoise && !effect.autoContrast && !effect.stabilize && !effect.enableColorBoost &&
           !effect.enableTone && !effect.enableSharpen && !effect.enableSepia && !effect.enableGrayScale &&
           !effect.enableFilmGrain;
}

// The effects on the device, denoising in its place among them as hqdn3d on
// the luma, as the CPU engine does (the device's own denoiser is NL-means,
// many times the cost).
void ApplyOpenCLEffects(Lumivex::OpenCL::COpenCLEffectVideo& video, const CVideoEffectParameter& effect)
{
    // The switches are changed in copies, because the settings are shared by all frames and have
    // to stay as they are for the next one.
    CVideoEffectParameter before = effect;
    if (!effect.enableDenoise)
    {
        video.ApplyVideoEffect(&before);
        return;
    }
    // First pass: what the CPU engine runs before its denoiser, that is colour boost, tone and
    // sharpening. Sepia, grey and grain wait, since grain added now would be smoothed away by the
    // denoiser.
    before.enableDenoise = 0;
    before.enableSepia = 0;
    before.enableGrayScale = 0;
    before.enableFilmGrain = 0;
    video.ApplyVideoEffect(&before);
    video.HQDn3D(effect.denoiseStrength, DenoiseTemporalReference, DenoiseSpatialReference);
    // Second pass: what comes after the denoiser. The stages of the first pass are switched off
    // here, otherwise colour boost, tone and sharpening would be applied twice.
    CVideoEffectParameter after = effect;
    after.enableColorBoost = 0;
    after.enableTone = 0;
    after.enableSharpen = 0;
    after.enableDenoise = 0;
    video.ApplyVideoEffect(&after);
}

// 8-bit formats whose first plane is the luma, one byte a pixel.
bool HasLumaPlane(int format)
{
    // Formats with more than 8 bits fall to the default, since their samples take two bytes and
    // the denoiser reads single bytes. NV12 and NV21 differ only in the order of the chroma bytes,
    // which is not touched.
    switch (format)
    {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
        return true;
    default:
        return false;
    }
}

// The luma of a frame denoised by the stream's denoiser (made on first use
// and kept, so that it filters in time); the result is the denoiser's own
// plane of line size x height bytes, valid until its next call. The
// filter runs left to right and top to bottom, so the padding past the
// width never reaches a pixel of the picture.
const uint8_t* DenoisedLuma(std::unique_ptr<CHqdn3d>& denoiser, const AVFrame* frame, double strength)
{
    const int line = frame->linesize[0];
    // Line size, height and strength are handed over at each call, so a change in any of them
    // reaches the existing filter. Replacing the object instead would lose the previous frame that
    // the temporal part compares with.
    if (denoiser == nullptr)
        denoiser =
            std::make_unique<CHqdn3d>(line, frame->height, strength, DenoiseTemporalReference, DenoiseSpatialReference);
    else
        denoiser->UpdateParameter(line, frame->height, strength, DenoiseTemporalReference, DenoiseSpatialReference);
    return denoiser->ApplyDenoisePlane(frame->data[0], line, frame->height);
}
}

// A null result has two meanings. With error still 0 the format does not suit the luma filter and
// FilterFrame goes on to the BGRA path; with a negative error the conversion has failed. The
// caller must therefore pass error in as 0.
AVFrame* CVideoTranscoder::DenoiseFrame(StreamContext& stream, AVFrame* frame, int& error)
{
    const bool same = frame->format == stream.encoderFormat && frame->width == stream.frameWidth &&
                      frame->height == stream.frameHeight;
    AVFrame* out = nullptr;
    if (same)
    {
        // A negative line size means rows stored from the bottom up, and the line size serves as
        // the filter's width, so such a frame is left to the BGRA path.
        if (!HasLumaPlane(frame->format) || frame->linesize[0] <= 0)
            return nullptr;
        out = EncoderFrame(stream, error);
        if (out == nullptr)
            return nullptr;
        // The decoder's frame may be a reference of later ones: the result
        // goes into the encoder's frame.
        error = av_frame_copy(out, frame);
        if (error < 0)
            return nullptr;
        // The chroma is already in place from the whole-frame copy; only the first plane is now
        // replaced. The denoised plane has the source's line size, not that of the encoder's
        // frame, hence the two different strides in the copy.
        const uint8_t* luma = DenoisedLuma(stream.denoiser, frame, settings->videoEffect.denoiseStrength);
        av_image_copy_plane(out->data[0], out->linesize[0], luma, frame->linesize[0], frame->width, frame->height);
    }
    else
    {
        // Converted to what the encoder takes first, then denoised there.
        if (!HasLumaPlane(stream.encoderFormat))
            return nullptr;
        // As format or size differs in this branch, ConvertForEncoder cannot hand back the
        // decoder's own frame. The result comes from the pool, and its luma may be overwritten in
        // place.
        out = ConvertForEncoder(stream, frame, error);
        if (out == nullptr)
            return nullptr;
        const uint8_t* luma = DenoisedLuma(stream.denoiser, out, settings->videoEffect.denoiseStrength);
        av_image_copy_plane(out->data[0], out->linesize[0], luma, out->linesize[0], out->width, out->height);
    }
    // Copying pixels does not bring the time stamp along, and NextVideoPts needs the one of the
    // decoded frame.
    av_frame_copy_props(out, frame);
    return out;
}

// Zero means the frame was dealt with, which includes dropped, kept for the dialog or merely
// queued. Once the pipeline runs, an error in a later stage shows up here only at a following
// frame, or at the end from StopPipeline.
int CVideoTranscoder::ProcessVideoFrame(StreamContext& stream, AVFrame* frame, bool encode)
{
    // Frames decoded from the key frame before the span, or past its end.
    if (frame->pts != AV_NOPTS_VALUE)
    {
        const int64_t time = ToAbsolute(frame->pts, stream.input);
        // The span includes its start and excludes its end: a frame exactly at dropBefore is kept,
        // one exactly at spanEnd is dropped. A frame without a time stamp cannot be placed and
        // passes.
        if ((dropBefore != AV_NOPTS_VALUE && time < dropBefore) || (spanEnd != AV_NOPTS_VALUE && time >= spanEnd))
            return 0;
    }
    if (!encode)
    {
        // A copied stream: decoded only for the picture of the dialog, which
        // the next report shows.
        if (dialog != nullptr && stream.mainVideo)
        {
            if (stream.keyPicture == nullptr)
                stream.keyPicture = av_frame_alloc();
            if (stream.keyPicture == nullptr)
                return 0;
            // av_frame_ref expects an empty destination, so the previous picture is released
            // first. Only a reference is kept, no pixels are copied, and a failure merely leaves
            // the dialog without this picture.
            av_frame_unref(stream.keyPicture);
            if (av_frame_ref(stream.keyPicture, frame) < 0)
                av_frame_unref(stream.keyPicture);
        }
        return 0;
    }
    if (encodeQueue != nullptr)
        return QueueVideoFrame(stream, frame);
    int error = 0;
    AVFrame* picture = FilterFrame(stream, frame, error);
    if (picture == nullptr)
        return error;
    return EncodeVideoFrame(stream, picture, stream.processed);
}

// Runs on the encoder's thread, or on the caller's when there is no pipeline. The processed
// picture is passed in because the effects' thread may already have put a later frame's into the
// stream. The fields of the picture itself are rewritten, so it must be a frame this stage may
// change.
int CVideoTranscoder::EncodeVideoFrame(StreamContext& stream, AVFrame* picture, const cv::Mat& processed)
{
    if (stream.mainVideo)
        ++framesDone;
    // The picture still has the decoded frame's time stamp.
    picture->pts = NextVideoPts(stream, picture);
    // The source's frame types mean nothing to this encoder: it chooses.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    // An encoder at a fixed quantiser takes it from each frame.
    picture->quality = (stream.encoder->flags & AV_CODEC_FLAG_QSCALE) != 0 ? stream.encoder->global_quality : 0;

    // Comes before turning and uploading, so the report gets the picture in system memory and in
    // the orientation of the processed matrix.
    if (dialog != nullptr && stream.mainVideo)
        StartProgressThread(processed, picture);

    // A container without a display matrix gets the pictures upright.
    if (stream.turn != 0)
    {
        int error = 0;
        picture = TurnFrame(stream, picture, error);
        if (picture == nullptr)
            return error;
    }

    // Without a hardware frames context the encoder reads system memory and the picture goes in
    // directly. Otherwise it needs a surface from the encoder's own pool, filled below.
    if (stream.encoder->hw_frames_ctx == nullptr)
        return EncodeWriteFrame(picture, stream.input->index);

    AVFrame* uploaded = av_frame_alloc();
    if (uploaded == nullptr)
        return AVERROR(ENOMEM);
    int result = av_hwframe_get_buffer(stream.encoder->hw_frames_ctx, uploaded, 0);
    if (result >= 0)
        result = av_hwframe_transfer_data(uploaded, picture, 0);
    // The transfer moves pixels only. Without this step the surface would reach the encoder
    // without its time stamp, frame type and quantiser, all set above.
    if (result >= 0)
        result = av_frame_copy_props(uploaded, picture);
    if (result >= 0)
        result = EncodeWriteFrame(uploaded, stream.input->index);
    else
        av_log(nullptr, AV_LOG_ERROR, "Uploading a frame to the encoder's device failed\n");
    av_frame_free(&uploaded);
    return result;
}

void CVideoTranscoder::StartPipeline()
{
    // The encoders must be open before this is called, since a stream without one does not count.
    // With no video to encode, no queue is made, and ProcessVideoFrame then filters and encodes on
    // the calling thread.
    bool video = false;
    for (const StreamContext* stream : streams)
        video =
            video || (stream->mode == StreamContext::Mode::Encode && stream->IsVideo() && stream->encoder != nullptr);
    if (!video)
        return;
    // Cleared before the threads start, because both loops skip the work on their frames while an
    // error is recorded.
    pipelineError = 0;
    // A few frames each: enough to even out the stages, little memory (a
    // 4K frame is 12 MB).
    constexpr size_t Depth = 4;
    // The depth bounds how far a stage can run ahead. A 3840 x 2160 picture in 8-bit 4:2:0 takes
    // 3840 x 2160 x 1.5, about 12.4 million bytes, so four of them are about 50 MB a queue.
    encodeQueue = std::make_unique<FrameQueue>(Depth);
    encodeThread = std::thread(&CVideoTranscoder::EncodeLoop, this);
    // The encoder's thread is already running, but it looks at effectsQueue only after popping a
    // frame, and frames are pushed only once this method is done. It therefore sees the final
    // choice between two stages and one.
    if (settings->videoEffect.effectEnable != 0)
    {
        effectsQueue = std::make_unique<FrameQueue>(Depth);
        effectsThread = std::thread(&CVideoTranscoder::EffectsLoop, this);
    }
}

int CVideoTranscoder::QueueVideoFrame(StreamContext& stream, AVFrame* frame)
{
    PipelineFrame item;
    item.stream = stream.input->index;
    // A new reference to the same pixels: the decoder loop can reuse its own frame at once, while
    // the buffers stay alive until the last stage frees this one.
    item.frame = av_frame_clone(frame);
    if (item.frame == nullptr)
        return AVERROR(ENOMEM);
    FrameQueue& first = effectsQueue != nullptr ? *effectsQueue : *encodeQueue;
    // When Push refuses an item, the item still belongs to the caller and has to be freed here;
    // once it is accepted, the thread that pops it frees it.
    if (!first.Push(item))
    {
        // Closed: a later stage failed.
        av_frame_free(&item.frame);
        const int error = pipelineError.load();
        // The caller must get something negative or it would go on decoding for nothing.
        // AVERROR_EXIT covers a queue that was closed without a recorded error.
        return error < 0 ? error : AVERROR_EXIT;
    }
    return 0;
}

void CVideoTranscoder::FailPipeline(int error)
{
    int none = 0;
    // The exchange succeeds only while the value is still 0, so the first error is the one
    // reported. Those that follow from it in the other thread do not replace it.
    pipelineError.compare_exchange_strong(none, error);
    // The worker stops at its next frame; what is queued is dropped.
    if (effectsQueue != nullptr)
        effectsQueue->Close();
    // With both queues closed, the next Push from the decoder's side is refused, and
    // QueueVideoFrame turns that into the recorded error. This is how a failure in a worker stops
    // the reading.
    encodeQueue->Close();
}

void CVideoTranscoder::EffectsLoop()
{
    while (std::optional<PipelineFrame> item = effectsQueue->Pop())
    {
        // A negative stream number marks the end. It is passed on behind the last filtered frame,
        // so that the encoders are flushed only after everything before it has been encoded.
        if (item->stream < 0)
        {
            encodeQueue->Push(*item);
            break;
        }
        StreamContext& stream = *streams[item->stream];
        int error = 0;
        // After an error the frames that are still popped are only freed, not filtered.
        AVFrame* picture = pipelineError.load() == 0 ? FilterFrame(stream, item->frame, error) : nullptr;
        PipelineFrame out;
        out.stream = item->stream;
        if (picture != nullptr)
        {
            // A reference of its own: the stream's frame is written again
            // only when nobody holds it.
            out.frame = av_frame_clone(picture);
            // The matrix shares its pixels by reference count, and FilterFrame assigns a new one
            // to the stream for the next frame. The picture travelling with this item therefore
            // stays the one that belongs to it.
            out.processed = stream.processed;
            if (out.frame == nullptr)
                error = AVERROR(ENOMEM);
        }
        // Comes after the clone, because FilterFrame may return this very frame when no conversion
        // is needed; the clone then keeps its buffers alive.
        av_frame_free(&item->frame);
        if (error < 0)
            FailPipeline(error);
        if (out.frame != nullptr && !encodeQueue->Push(out))
            av_frame_free(&out.frame);
    }
}

void CVideoTranscoder::EncodeLoop()
{
    while (std::optional<PipelineFrame> item = encodeQueue->Pop())
    {
        if (item->stream < 0)
        {
            // The end: each video encoder gives what it still holds.
            for (size_t i = 0; i < streams.size(); ++i)
            {
                StreamContext& stream = *streams[i];
                if (stream.encoder == nullptr || !stream.IsVideo() || stream.mode != StreamContext::Mode::Encode)
                    continue;
                stream.flushed = true;
                LUMIVEX_TRACE("Flushing stream #%u encoder\n", static_cast<unsigned>(i));
                // A null frame makes the encoder give out the pictures it held back for B-frames
                // or lookahead. It accepts no more input after that, so this may happen only
                // behind the last queued frame, which the place of the end marker in the queue
                // ensures.
                const int result = EncodeWriteFrame(nullptr, static_cast<int>(i));
                if (result < 0)
                {
                    // The first encoder that fails ends the flushing; the streams after it are not
                    // flushed, as the conversion has failed anyway.
                    FailPipeline(result);
                    break;
                }
            }
            break;
        }
        if (pipelineError.load() == 0)
        {
            StreamContext& stream = *streams[item->stream];
            int result = 0;
            AVFrame* picture = item->frame;
            // Without the effects' thread the conversion to the encoder's
            // format and size is done here.
            if (effectsQueue == nullptr)
                picture = FilterFrame(stream, item->frame, result);
            if (picture != nullptr)
                result = EncodeVideoFrame(stream, picture, item->processed);
            if (result < 0)
                FailPipeline(result);
        }
        // Freed only after encoding: without a conversion the picture encoded above is this same
        // frame.
        av_frame_free(&item->frame);
    }
}

void CVideoTranscoder::FreeLeft(FrameQueue* queue)
{
    if (queue == nullptr)
        return;
    for (PipelineFrame& item : queue->TakeAll())
        av_frame_free(&item.frame);
}

int CVideoTranscoder::StopPipeline()
{
    // Without a pipeline there is nothing to stop and no error. As the queues are reset below, a
    // second call also returns 0, so the caller has to keep the result of the first.
    if (encodeQueue == nullptr)
        return 0;
    // The end goes through like a frame (it fails when a stage closed the
    // queues after an error).
    PipelineFrame end;
    // The end marker enters where the frames enter, so it cannot overtake one. Pushed straight
    // into the encoder's queue, it would flush the encoders while frames still wait for their
    // effects.
    FrameQueue& first = effectsQueue != nullptr ? *effectsQueue : *encodeQueue;
    first.Push(end);
    // The order matters: first the effects' thread finishes, then the encoder's queue is closed,
    // then the encoder's thread is joined. Closing that queue earlier would refuse the frames the
    // effects still have to pass on.
    if (effectsThread.joinable())
        effectsThread.join();
    // What the effects passed on, the end included, is still taken before
    // the encoder's thread sees the queue closed.
    encodeQueue->Close();
    if (encodeThread.joinable())
        encodeThread.join();
    // After an error frames can be left in the queues. They are freed once both threads are
    // joined, when nobody pushes or pops any more, and before the queues themselves go.
    FreeLeft(effectsQueue.get());
    FreeLeft(encodeQueue.get());
    effectsQueue.reset();
    encodeQueue.reset();
    return pipelineError.load();
}

int64_t CVideoTranscoder::NextVideoPts(StreamContext& stream, const AVFrame* frame)
{
    // Stamps are counted from the stream's origin and converted to the encoder's time base. With
    // input in 1/90000, an origin of 90000 and a frame at 93600, the difference of 3600 is 0.04 s,
    // which is stamp 1 at 1/25.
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
    // The corrected stamp is kept, not the computed one, so a run of equal stamps still rises: if
    // 10 was the last and 10 is computed twice more, the frames get 11 and 12. Frames must
    // therefore arrive here in display order.
    stream.lastPts = pts;
    return pts;
}

AVFrame* CVideoTranscoder::EncoderFrame(StreamContext& stream, int& error)
{
    return PoolFrame(stream.encoderFrames, stream.encoderFormat, stream.frameWidth, stream.frameHeight, error);
}

// The pool keeps the frames; a caller never frees one and takes its own reference to hold it.
// Reused frames are not checked against the requested format and size, so one pool must be asked
// for the same ones each time. Until somebody takes a reference, the next call may return the same
// frame again.
AVFrame* CVideoTranscoder::PoolFrame(std::vector<AVFrame*>& pool, int format, int frameWidth, int frameHeight,
                                     int& error)
{
    // Frames queued for the encoder, or kept by it (B-frames, lookahead),
    // are not written over: another one is taken, made when there is none.
    for (AVFrame* frame : pool)
        if (av_frame_is_writable(frame))
            return frame;
    // Bounds the memory of a stream whose encoder keeps many references. Up to this number the
    // pool grows on demand and does not shrink.
    constexpr size_t MostFrames = 16;
    if (pool.size() >= MostFrames)
    {
        // Every one still held: new buffers for the first.
        error = av_frame_make_writable(pool.front());
        return error < 0 ? nullptr : pool.front();
    }
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr)
    {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    frame->format = format;
    frame->width = frameWidth;
    frame->height = frameHeight;
    // Format, width and height have to be set before this call, which sizes the planes from them.
    // The 0 leaves the alignment of the lines to the library.
    error = av_frame_get_buffer(frame, 0);
    if (error < 0)
    {
        av_frame_free(&frame);
        return nullptr;
    }
    pool.push_back(frame);
    return frame;
}

AVFrame* CVideoTranscoder::TurnFrame(StreamContext& stream, AVFrame* picture, int& error)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    // A quarter turn swaps width and height, and with them the chroma sampling. In 4:2:2 chroma is
    // halved across but not down; turned, it would be halved down but not across, which is another
    // pixel format. 4:2:0 and 4:4:4 stay what they are.
    const bool quarter = stream.turn == 90 || stream.turn == 270;
    // Planes are turned whole: a quarter turn needs chroma sampled alike
    // both ways.
    if (descriptor == nullptr ||
        (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL)) != 0 ||
        (quarter && descriptor->log2_chroma_w != descriptor->log2_chroma_h))
    {
        av_log(nullptr, AV_LOG_ERROR, "Pictures in %s cannot be turned\n", av_get_pix_fmt_name(stream.encoderFormat));
        error = AVERROR(ENOSYS);
        return nullptr;
    }
    // The turned pictures have a pool of their own: for a quarter turn their size differs from the
    // frames in encoderFrames, and a pool holds one size only.
    AVFrame* out =
        PoolFrame(stream.turnedFrames, picture->format, stream.encoder->width, stream.encoder->height, error);
    if (out == nullptr)
        return nullptr;
    // The caller has ruled out 0, so whatever is neither 90 nor 180 is taken as 270.
    const int code = stream.turn == 90    ? cv::ROTATE_90_CLOCKWISE
                     : stream.turn == 180 ? cv::ROTATE_180
                                          : cv::ROTATE_90_COUNTERCLOCKWISE;
    // Walks the components but works on planes. In NV12 the components Y, U and V lie in planes 0,
    // 1 and 1, so the third is skipped and two planes are turned.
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
        // Rounded up, as chroma planes of odd sizes are: 1079 luma rows have 540 chroma rows in
        // 4:2:0. A plain shift would lose the last one.
        const int columns = AV_CEIL_RSHIFT(stream.contentWidth, shiftX);
        const int rows = AV_CEIL_RSHIFT(stream.contentHeight, shiftY);
        // A pixel of the plane is `step` bytes, whatever they hold.
        const int type = CV_8UC(component.step);
        const cv::Mat from(rows, columns, type, picture->data[component.plane],
                           static_cast<size_t>(picture->linesize[component.plane]));
        // The size and type must be exactly what the rotation produces. cv::rotate then writes
        // into the frame's memory; with any mismatch it would allocate a matrix of its own and
        // leave the frame unfilled.
        cv::Mat to(quarter ? columns : rows, quarter ? rows : columns, type, out->data[component.plane],
                   static_cast<size_t>(out->linesize[component.plane]));
        cv::rotate(from, to, code);
    }
    // Only the content was turned, because padding turned with it could end up on the wrong side:
    // with 1080 rows in a frame of 1088, a clockwise turn would bring the 8 padded rows to the
    // left edge. The content now lies at the top left and is padded afresh.
    PadEdges(out, quarter ? stream.contentHeight : stream.contentWidth,
             quarter ? stream.contentWidth : stream.contentHeight);
    av_frame_copy_props(out, picture);
    return out;
}

bool CVideoTranscoder::OpenCLAvailable()
{
    try
    {
        // OpenCV throws when a driver or device cannot be set up; that counts as having no OpenCL.
        return cv::ocl::haveOpenCL() && cv::ocl::useOpenCL() && !cv::ocl::Device::getDefault().empty();
    }
    catch (const cv::Exception&)
    {
        return false;
    }
}

AVFrame* CVideoTranscoder::FilterFrameOpenCL(StreamContext& stream, AVFrame* frame, int& error)
{
    // The device takes NV12 or 8-bit 4:2:0 at the encoder's size; anything
    // else is made 4:2:0 first.
    AVFrame* planar = frame;
    const bool direct = (frame->format == AV_PIX_FMT_NV12 || frame->format == AV_PIX_FMT_YUV420P) &&
                        frame->width == stream.frameWidth && frame->height == stream.frameHeight;
    if (!direct)
    {
        // Scales to the content's size, not the frame's; PadEdges fills the rest. The cached
        // context is rebuilt only when a parameter changes, and the old one is released then, so
        // the returned pointer has to replace the stored one.
        stream.converter = sws_getCachedContext(
            stream.converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
            stream.contentWidth, stream.contentHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        planar = stream.converter != nullptr ? EncoderFrame(stream, error) : nullptr;
        if (planar == nullptr)
        {
            // EncoderFrame sets the error itself when it fails; a missing converter does not, so
            // only that case is filled in here.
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

    // One object serves the frames of the stream: its buffers and its
    // denoiser's previous frame stay.
    if (stream.opencl == nullptr)
        stream.opencl = std::make_unique<Lumivex::OpenCL::COpenCLEffectVideo>();
    Lumivex::OpenCL::COpenCLEffectVideo& video = *stream.opencl;
    const int w = planar->width;
    const int h = planar->height;
    const uint8_t* luma = planar->data[0];
    if (planar->format == AV_PIX_FMT_NV12)
    {
        const int line = planar->linesize[0];
        const int chromaRows = (h + 1) / 2;
        // Decoders may keep the two planes apart, while the device object gets one matrix with the
        // chroma rows right below the luma. For 1080 rows and lines of 1920 bytes that is 1080 +
        // 540 = 1620 rows, or 3,110,400 bytes.
        const size_t size = static_cast<size_t>(line) * (h + chromaRows);
        if (nv12Buffer.size() != size)
            nv12Buffer.assign(size, 0);
        for (int y = 0; y < h; ++y)
            memcpy(&nv12Buffer[static_cast<size_t>(y) * line], luma + static_cast<size_t>(y) * line, line);
        // The chroma plane may have another line size than the luma. The smaller one is copied, so
        // neither the source line nor the buffer's line is overrun.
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
        video.SetYUV420Data(cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(luma), planar->linesize[0]),
                            cv::Mat(ch, cw, CV_8UC1, planar->data[1], planar->linesize[1]),
                            cv::Mat(ch, cw, CV_8UC1, planar->data[2], planar->linesize[2]), planar->linesize[0], w, h);
    }
    CVideoEffectParameter& effect = settings->videoEffect;
    // There is one stabiliser for the whole conversion and it builds on the frames before, so only
    // the main video may feed it; frames of a second stream would be taken for camera movement.
    if (effect.stabilize && stream.mainVideo)
    {
        if (stabilizer == nullptr)
            stabilizer = new CVideoStabilization(effect.stabilizeFrames);
        video.ApplyStabilization(&effect, stabilizer);
    }
    else if (effect.autoContrast)
        video.ApplyStabilization(&effect, stabilizer);
    ApplyOpenCLEffects(video, effect);

    // If the frame was converted above, this can be the same pool frame as planar, since nobody
    // has taken a reference to it. Nothing below may therefore read planar.
    AVFrame* out = EncoderFrame(stream, error);
    if (out == nullptr)
        return nullptr;
    video.SetAVFrameYUV420(out->data[0], out->data[1], out->data[2], out->width, out->height, out->linesize[0],
                           out->linesize[1], out->linesize[2]);
    if (out != frame)
        av_frame_copy_props(out, frame);
    // The processed picture is fetched only when a dialog shows it.
    if (dialog != nullptr && stream.mainVideo)
        stream.processed = video.GetMatrix();
    return out;
}

AVFrame* CVideoTranscoder::FilterFrame(StreamContext& stream, AVFrame* frame, int& error)
{
    // The device path writes its result as three separate 4:2:0 planes, so it is taken only when
    // the encoder's format is exactly that. With another format the effects run on the CPU.
    if (settings->videoEffect.effectEnable != 0 && useOpenCL && stream.encoderFormat == AV_PIX_FMT_YUV420P)
        return FilterFrameOpenCL(stream, frame, error);
    if (settings->videoEffect.effectEnable != 0)
    {
        // Denoising alone needs just the luma, which saves the way to BGRA and back and leaves the
        // chroma untouched by it. If the format does not allow this, the result is null without an
        // error and the general path below takes over.
        if (OnlyDenoise(settings->videoEffect))
        {
            AVFrame* denoised = DenoiseFrame(stream, frame, error);
            if (denoised != nullptr || error < 0)
                return denoised;
        }
        const cv::Mat bgra = ConvertFrameToBGRA(frame, error);
        if (bgra.empty())
            return nullptr;
        stream.processed = ApplyVideoEffect(bgra, stream.mainVideo, stream.effects);
        AVFrame* out = EncoderFrame(stream, error);
        if (out == nullptr)
            return nullptr;
        // The effects work at the source's size; scaling to the content's size happens here,
        // together with the conversion back. The size is read from the processed matrix, as it is
        // the input of this step.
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
    return ConvertForEncoder(stream, frame, error);
}

AVFrame* CVideoTranscoder::ConvertForEncoder(StreamContext& stream, AVFrame* frame, int& error)
{
    // A frame that already fits is returned as it is, without a copy. It is still the decoder's
    // and may serve as a reference for later frames, so a caller must not write to its pixels.
    if (frame->format == stream.encoderFormat && frame->width == stream.frameWidth &&
        frame->height == stream.frameHeight)
        return frame;

    // Another depth, sampling, colour model or size than the encoder takes
    // (10-bit, 4:2:2, 4:4:4, RGB, grey, NV12 from a device, a size change).
    stream.converter = sws_getCachedContext(
        stream.converter, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), stream.contentWidth,
        stream.contentHeight, stream.encoderFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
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
    // The content sits at the top left, and its last column and row are repeated to fill the
    // frame, which costs the encoder less than a hard edge. With 1080 rows in a frame of 1088,
    // rows 1080 to 1087 become copies of row 1079; in 4:2:0 chroma, rows 540 to 543 copy row 539.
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
        // With nothing shown there is no last column or row to repeat, and the index shown - 1
        // would point before the plane.
        if (plane == nullptr || shown <= 0 || shownRows <= 0)
            continue;
        for (int y = 0; y < shownRows; ++y)
        {
            uint8_t* row = plane + static_cast<ptrdiff_t>(y) * line;
            // Moves whole steps rather than bytes, so an interleaved chroma pair or a two-byte
            // sample is repeated as a unit.
            for (int x = shown; x < all; ++x)
                memcpy(row + static_cast<ptrdiff_t>(x) * step, row + static_cast<ptrdiff_t>(shown - 1) * step, step);
        }
        // Comes after the columns: the last shown row has been widened by then, so copying it over
        // the full width fills the bottom right corner too.
        for (int y = shownRows; y < rows; ++y)
            memcpy(plane + static_cast<ptrdiff_t>(y) * line, plane + static_cast<ptrdiff_t>(shownRows - 1) * line,
                   static_cast<size_t>(all) * step);
    }
}

cv::Mat CVideoTranscoder::ConvertFrameToBGRA(AVFrame* frame, int& error)
{
    // Changes the pixel format only; width and height stay, so that the effects see the picture in
    // its source size.
    toBgra = sws_getCachedContext(toBgra, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr,
                                  nullptr);
    if (toBgra == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Failed to initialise scale context\n");
        error = AVERROR(EINVAL);
        return cv::Mat();
    }
    // A new matrix for each frame, with rows right behind one another. An empty matrix is what
    // tells the caller of a failure.
    cv::Mat picture(frame->height, frame->width, CV_8UC4);
    uint8_t* planes[4] = {picture.data, nullptr, nullptr, nullptr};
    const int lines[4] = {static_cast<int>(picture.step), 0, 0, 0};
    sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, planes, lines);
    return picture;
}

cv::Mat CVideoTranscoder::ApplyVideoEffect(const cv::Mat& source, bool stabilise)
{
    // For a single picture: the engine lives for this call only, so its denoiser has no previous
    // frame to blend in. The stabiliser is the shared one all the same when stabilise is set.
    std::unique_ptr<CFiltreEffetCPU> engine;
    return ApplyVideoEffect(source, stabilise, engine);
}

cv::Mat CVideoTranscoder::ApplyVideoEffect(const cv::Mat& source, bool stabilise,
                                           std::unique_ptr<CFiltreEffetCPU>& engine)
{
    // The filters change the picture in place; the copy keeps the caller's source as it was.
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
        ApplyOpenCLEffects(video, parameters);
        return video.GetMatrix();
    }
    if (effect.stabilize && stabilise)
    {
        if (stabilizer == nullptr)
            stabilizer = new CVideoStabilization(effect.stabilizeFrames);
        stabilizer->SetWindowSize(effect.stabilizeFrames);
        // The first frame has nothing before it to be corrected against and is only buffered. From
        // the second on, each is added first and then corrected, and the corrected picture goes on
        // to the effects below.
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
    // One engine serves the frames of a stream: its denoiser keeps the
    // previous frame.
    if (engine == nullptr)
        engine = std::make_unique<CFiltreEffetCPU>(CRgbaColor(0, 0, 0, 0), &picture);
    else
        engine->SetBitmap(&picture);
    // The order from here on is part of the result, and ApplyOpenCLEffects splits its passes to
    // match it. A stage moved here has to move there as well.
    if (effect.autoContrast)
        engine->AutoBrightnessAndContrast(1.0f);
    if (effect.enableColorBoost)
        engine->RgbFilter(static_cast<int>(effect.colorBoostRed), static_cast<int>(effect.colorBoostGreen),
                          static_cast<int>(effect.colorBoostBlue));
    if (effect.enableTone)
        engine->BrightnessAndContrast(effect.brightness, effect.contrast);
    if (effect.enableSharpen)
        engine->SharpenMasking(effect.sharpness);
    if (effect.enableDenoise)
        engine->HQDn3D(effect.denoiseStrength, DenoiseTemporalReference, DenoiseSpatialReference);
    if (effect.enableSepia)
        engine->Sepia();
    if (effect.enableGrayScale)
        engine->GrayLevel();
    if (effect.enableFilmGrain)
        engine->Noise();
    // Grain is laid over the grey picture, so grey is applied once more to take out any colour the
    // grain brings in.
    if (effect.enableGrayScale)
        engine->GrayLevel();
    return engine->GetBitmap(false);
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
        // Everything is compared in samples at the source's rate. With 1024 samples starting at
        // 47616 and a span starting at 1 s of 48 kHz, from is 48000: skip becomes 384 and 640
        // samples remain.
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
            // Here count is still measured from the start of the frame; the skipped part comes off
            // below. If the span ended at 48500 in the same example, count would be 884, and 884 -
            // 384 leaves 500.
            if (first + count > to)
                count = static_cast<int>(to - first);
        }
        count -= skip;
        if (count <= 0)
            return 0;
    }
    // True for the first frame as well, when there is no resampler yet; flushing then finds
    // nothing and returns 0.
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
        // Such a layout gives a number of channels but not which ones they are. The usual layout
        // for that number is assumed, for example stereo for two, so that the resampler can map
        // them.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&layout, &frame->ch_layout);
        result =
            swr_alloc_set_opts2(&stream.resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                                &layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (result >= 0)
            result = swr_init(stream.resampler);
        if (result < 0)
        {
            av_log(nullptr, AV_LOG_ERROR, "Failed to initialise the resampler of stream #%d\n", stream.input->index);
            // Back to null, so that the next frame tries to build it again and no half-made
            // resampler is used or flushed.
            swr_free(&stream.resampler);
            return result;
        }
        stream.resamplerFormat = frame->format;
        stream.resamplerRate = frame->sample_rate;
        // The frame's own layout is remembered, not the default put in its place. Compared with
        // the default, an unspecified layout would count as different, and the resampler would be
        // rebuilt for every frame.
        av_channel_layout_copy(&stream.resamplerLayout, &frame->ch_layout);
    }
    // Only the first frame sets the starting stamp, moved on by the samples cut from its front.
    // After that SendAudioSamples counts on by what it sends.
    if (stream.nextAudioPts == AV_NOPTS_VALUE)
        stream.nextAudioPts =
            frame->pts != AV_NOPTS_VALUE
                ? av_rescale_q(frame->pts - stream.originTs, stream.input->time_base, encoder->time_base) +
                      av_rescale_q(skip, AVRational{1, frame->sample_rate}, encoder->time_base)
                : 0;

    // An upper bound that includes what the resampler still holds from earlier calls, so the
    // conversion below has room for all of it.
    const int capacity = swr_get_out_samples(stream.resampler, count);
    if (capacity < 0)
        return capacity;
    if (capacity > stream.resampledCapacity)
    {
        // The samples are one block that starts at the first pointer, and the array of pointers is
        // a second one; both have to be freed, in this order. The buffer only grows, so most
        // frames reuse it.
        if (stream.resampled != nullptr)
            av_freep(&stream.resampled[0]);
        av_freep(&stream.resampled);
        const int result = av_samples_alloc_array_and_samples(
            &stream.resampled, nullptr, encoder->ch_layout.nb_channels, capacity, encoder->sample_fmt, 0);
        if (result < 0)
        {
            // The old buffer is gone, so the capacity must say so; otherwise the next frame would
            // take it for usable and write through a null pointer.
            stream.resampledCapacity = 0;
            return result;
        }
        stream.resampledCapacity = capacity;
    }
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame->ch_layout.nb_channels;
    // Interleaved samples of all channels share one plane, so the skip is multiplied by the
    // channels: 384 samples of 16-bit stereo are 384 x 2 x 2 = 1536 bytes. Planar, it is 768 bytes
    // in each plane.
    const size_t offset = static_cast<size_t>(skip) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    std::vector<const uint8_t*> planes(planar ? channels : 1);
    // extended_data also reaches the planes past the eighth, which the fixed data array of a frame
    // cannot hold.
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame->extended_data[i] + offset;
    const int converted =
        swr_convert(stream.resampler, stream.resampled, stream.resampledCapacity, planes.data(), count);
    if (converted < 0)
        return converted;
    if (converted > 0 && av_audio_fifo_write(stream.fifo, reinterpret_cast<void**>(stream.resampled), converted) < 0)
        return AVERROR(ENOMEM);

    // Without a video stream the progress is measured on the audio, in seconds from the start of
    // the span or of the file, and the report gets no picture.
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
    // Sends whole encoder frames only; the remainder waits in the queue of samples for the next
    // frame or for the final call.
    return SendAudioSamples(stream, false);
}

int CVideoTranscoder::FlushResampler(StreamContext& stream)
{
    if (stream.resampler == nullptr || stream.resampled == nullptr)
        return 0;
    while (true)
    {
        // No input means giving out what is held back. The buffer may be smaller than that, so it
        // is repeated until nothing comes any more.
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
    // A frame size of 0 also means that the encoder takes any number of samples; 1024 is then just
    // a convenient portion.
    const bool anySize =
        encoder->frame_size <= 0 || (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0;
    const bool smallLast = anySize || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    const int frameSize = anySize ? 1024 : encoder->frame_size;
    // With 2500 samples and a frame size of 1024, two frames go out and 452 samples stay. In the
    // final call they follow as a short frame, or as a full one with 572 samples of silence if the
    // encoder needs whole frames.
    while (av_audio_fifo_size(stream.fifo) >= frameSize || (final && av_audio_fifo_size(stream.fifo) > 0))
    {
        const int available = std::min(av_audio_fifo_size(stream.fifo), frameSize);
        // An encoder that takes only whole frames gets the tail padded with
        // silence.
        const int samples = available < frameSize && !smallLast ? frameSize : available;
        // A new frame for each portion, because the encoder may keep a reference to the buffers
        // after the call.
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
            // Stamps advance by one per sample, padding included, so the encoder's time base has
            // to be one sample long. Counting this way leaves no gaps or overlaps between the
            // frames sent.
            stream.nextAudioPts += samples;
            result = EncodeWriteFrame(frame, stream.input->index);
        }
        av_frame_free(&frame);
        if (result < 0)
            return result;
    }
    return 0;
}
