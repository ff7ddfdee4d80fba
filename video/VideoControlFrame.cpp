// The video control's frame path: conversion of each decoded frame on the
// refresh thread, and the paint on the UI thread.
#include "video/VideoControlSoft.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/glcanvas.h>

#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/VideoStabilization.h"
#include "libFiltre/hqdn3d.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"
#include "video/OpenCLEffectVideo.h"
#include "video/RenderVideoOpenGL.h"
#include "video/VideoEvents.h"

bool CVideoControlSoft::UseOpenCL() const
{
    // Asked afresh for each frame and each paint, so a change of the setting takes effect without
    // a restart of the playback.
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    return settings != nullptr && settings->GetOpenCLSupport() && cv::ocl::haveOpenCL();
}

int CVideoControlSoft::ColorRangeCode() const
{
    std::lock_guard<std::mutex> hold(colourTags->lock);
    // A range that is not marked as limited, an empty one included, gives 0.
    return colourTags->range == "Limited" ? 1 : 0;
}

int CVideoControlSoft::ColorMatrixCode() const
{
    std::lock_guard<std::mutex> hold(colourTags->lock);
    const wxString& matrix = colourTags->matrix;
    if (matrix == "BT.601")
        return 1;
    if (matrix == "BT.709")
        return 2;
    if (matrix == "BT.2020")
        return 3;
    // An unknown or missing matrix name gives 0, which stays distinct from the three named ones.
    return 0;
}

void CVideoControlSoft::SetData(AVFrame* frame, const float& sampleAspectRatio)
{
    if (frame == nullptr)
        return;
    showingVideo = true;
    try
    {
        // The conversion comes before the event, so the new picture is in place by the time the UI
        // thread handles it. The event carries the size and the aspect ratio, not the pixels.
        ConvertFrame(frame);
    }
    catch (const std::exception& e)
    {
        // The frame is dropped; the previous picture stays on screen.
        fprintf(stderr, "video frame dropped: %s\n", e.what());
        return;
    }
    FrameRecord record;
    record.sampleAspect = sampleAspectRatio;
    record.width = frame->width;
    record.height = frame->height;
    CVideoRecordEvent<FrameRecord> event(wxEVENT_NEWVIDEOFRAME, record);
    if (canvas != nullptr)
        canvas->GetEventHandler()->AddPendingEvent(event);
}

void CVideoControlSoft::ConvertFrame(AVFrame* frame)
{
    const bool useOpenCL = UseOpenCL();
    // The OpenCL path has kernels' entry points for these two layouts; a frame in another format
    // goes through the CPU even when OpenCL is on.
    if (useOpenCL && (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_NV12))
    {
        ConvertFrameOpenCL(frame);
        return;
    }
    ConvertFrameCpu(frame);
}

namespace
{
// What the frame path reads of the effect record, taken under its lock once
// a frame: the UI thread replaces the record while frames convert.
struct DenoiseChoice
{
    bool on = false;
    float denoiseStrength = 0;
    int denoiseTemplate = 0;
    int denoiseSearchWindow = 0;
};

DenoiseChoice DenoiseOf(const CVideoEffectParameter& effect)
{
    DenoiseChoice choice;
    // Denoising needs both its own switch and the general switch of the effects.
    choice.on = effect.enableDenoise && effect.effectEnable;
    choice.denoiseStrength = effect.denoiseStrength;
    choice.denoiseTemplate = effect.denoiseTemplate;
    choice.denoiseSearchWindow = effect.denoiseSearchWindow;
    return choice;
}

// The luma plane denoised into a copy of its own (the decoder's frame may be
// a reference for the frames after it).
const uint8_t* DenoisedLuma(CHqdn3d*& denoiser, cv::Mat& copy, const AVFrame* frame, const DenoiseChoice& effect)
{
    // The full line size is used as the width, padding included, so the copy has the same row
    // layout as the frame and the scaler can go on using the frame's line sizes. With a line of
    // 1984 bytes and 1080 rows, 2142720 bytes are copied.
    const int line = frame->linesize[0];
    // FFmpeg uses a negative line size for pictures stored bottom up, which the single block copy
    // below could not read; such luma is passed on as it is.
    if (line <= 0)
        return frame->data[0];
    // The denoiser is kept from frame to frame and receives the current size and strengths each
    // time.
    if (denoiser == nullptr)
        denoiser = new CHqdn3d(line, frame->height, effect.denoiseStrength, effect.denoiseTemplate,
                               effect.denoiseSearchWindow);
    else
        denoiser->UpdateParameter(line, frame->height, effect.denoiseStrength, effect.denoiseTemplate,
                                  effect.denoiseSearchWindow);
    copy.create(frame->height, line, CV_8UC1);
    std::memcpy(copy.data, frame->data[0], static_cast<size_t>(line) * frame->height);
    const uint8_t* result = denoiser->ApplyDenoisePlane(copy.data, line, frame->height);
    // The result is copied back, so the returned pointer depends on the caller's matrix alone and
    // holds until the next frame overwrites it.
    std::memcpy(copy.data, result, static_cast<size_t>(line) * frame->height);
    return copy.data;
}
}

bool CVideoControlSoft::ConvertFrameOpenCL(AVFrame* frame)
{
    // Tells RenderToTexture and GetBitmap to take the picture from the OpenCL object and not from
    // cpuFrame.
    frameOnCpu = false;
    // OnPaint creates this object, so a frame that comes before that paint is not converted here.
    if (openclVideo == nullptr)
        return false;
    const int range = ColorRangeCode();
    const int matrix = ColorMatrixCode();
    DenoiseChoice effect;
    {
        // This lock is released before frameLock is taken. The paint takes effectLock while it
        // holds frameLock, so nesting the two the other way round here could deadlock.
        std::lock_guard<std::mutex> hold(effectLock);
        effect = DenoiseOf(this->effect);
    }
    const bool denoise = effect.on;
    const int height = frame->height;
    // Chroma has half the rows, rounded up: a height of 1081 has 541 chroma rows, and plain
    // halving would lose the last one.
    const int chromaRows = (height + 1) / 2;
    // Held through the whole conversion, because the paint works on the same OpenCL object under
    // this lock.
    std::lock_guard<std::mutex> hold(frameLock);
    const uint8_t* luma = frame->data[0];
    if (denoise)
    {
        const uint8_t* denoised =
            openclVideo->ApplyHqdn3d(frame->data[0], frame->linesize[0], height, effect.denoiseStrength,
                                     effect.denoiseTemplate, effect.denoiseSearchWindow);
        // When the denoiser gives nothing back, the frame's own luma is converted.
        if (denoised != nullptr)
            luma = denoised;
    }
    // Plane sizes are in bytes with the row padding counted: a line size of 1920 and 1080 rows
    // give 2073600.
    const size_t sizeY = static_cast<size_t>(frame->linesize[0]) * height;
    bool ok = false;
    if (frame->format == AV_PIX_FMT_NV12)
        ok = openclVideo->ConvertNV12(luma, sizeY, frame->data[1], static_cast<size_t>(frame->linesize[1]) * chromaRows,
                                      frame->linesize[0], height, frame->linesize[0], frame->width, height, range,
                                      matrix, frame->linesize[1]);
    else
        ok = openclVideo->ConvertYUV420(
            luma, sizeY, frame->data[1], static_cast<size_t>(frame->linesize[1]) * chromaRows, frame->data[2],
            static_cast<size_t>(frame->linesize[2]) * chromaRows, frame->linesize[0], height, frame->linesize[0],
            frame->width, height, range, matrix, frame->linesize[1]);
    return ok;
}

void CVideoControlSoft::ConvertFrameCpu(AVFrame* frame)
{
    frameOnCpu = true;
    // A local set of plane pointers lets the denoised luma replace the first one without touching
    // the decoder's frame.
    const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
    // In these formats the first plane holds just luma, one byte per sample, which is what the
    // denoiser works on; other formats skip it.
    const bool lumaPlanar = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_NV12 ||
                            frame->format == AV_PIX_FMT_YUV422P || frame->format == AV_PIX_FMT_YUV444P ||
                            frame->format == AV_PIX_FMT_YUVJ420P || frame->format == AV_PIX_FMT_YUVJ422P ||
                            frame->format == AV_PIX_FMT_YUVJ444P;
    DenoiseChoice choice;
    {
        std::lock_guard<std::mutex> hold(effectLock);
        choice = DenoiseOf(effect);
    }
    if (choice.on && lumaPlanar)
        planes[0] = DenoisedLuma(denoiser, denoiseCopy, frame, choice);

    // A frame of another size or format than the last one would overrun the
    // scaler made for those.
    if (scaler != nullptr &&
        (scalerWidth != frame->width || scalerHeight != frame->height || scalerFormat != frame->format))
    {
        sws_freeContext(scaler);
        scaler = nullptr;
    }
    if (scaler == nullptr)
    {
        scaler = sws_alloc_context();
        if (scaler == nullptr)
            throw std::logic_error("Failed to initialise scale context");
        av_opt_set_int(scaler, "srcw", frame->width, 0);
        av_opt_set_int(scaler, "srch", frame->height, 0);
        av_opt_set_int(scaler, "src_format", frame->format, 0);
        // Source and target have the same size: this step changes just the pixel format, and the
        // zoom is applied at paint time.
        av_opt_set_int(scaler, "dstw", frame->width, 0);
        av_opt_set_int(scaler, "dsth", frame->height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_FAST_BILINEAR, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0)
        {
            // Freed and set to null before the throw, so the next frame starts again with a new
            // context. SetData catches the exception and drops this frame.
            sws_freeContext(scaler);
            scaler = nullptr;
            throw std::logic_error("Failed to initialise scale context");
        }
        // Recorded after the context is ready, for the comparison with the next frame above.
        scalerWidth = frame->width;
        scalerHeight = frame->height;
        scalerFormat = frame->format;
    }
    // The scaler's vector code writes whole blocks of pixels and may pass
    // the end of a row of width x 4 bytes: the rows are padded to 64 pixels,
    // with one spare row, and the picture is the frame's part of them.
    int target = 0;
    {
        std::lock_guard<std::mutex> hold(frameLock);
        // Picks a buffer that is neither the latest picture nor the one being painted. With 0
        // shown and 1 being painted the result is 2, which is also the highest it can reach, as
        // two indices at most are excluded.
        while (target == shownBuffer || target == paintedBuffer)
            ++target;
    }
    // Rounds up to a multiple of 64: 1920 stays 1920, and 1921 becomes 1984.
    const int paddedWidth = (frame->width + 63) & ~63;
    cv::Mat& padded = frameBuffers[target];
    padded.create(frame->height + 1, paddedWidth, CV_8UC4);
    uint8_t* destination[4] = {padded.data, nullptr, nullptr, nullptr};
    const int strides[4] = {paddedWidth * 4, 0, 0, 0};
    // Runs without frameLock, so a paint can go on with the previous picture meanwhile; the choice
    // of buffer above makes this possible.
    sws_scale(scaler, planes, frame->linesize, 0, frame->height, destination, strides);
    std::lock_guard<std::mutex> hold(frameLock);
    // A view of the padded buffer, not a copy. It changes together with shownBuffer under one
    // lock, so the paint reads a picture and an index that belong together.
    cpuFrame = padded(cv::Rect(0, 0, frame->width, frame->height));
    shownBuffer = target;
}

// ---- Paint ----

void CVideoControlSoft::OnPaint(wxWindow* paintCanvas, Lumivex::OpenGL::CRenderOpenGL* context)
{
    if (context == nullptr)
        return;
    if (renderVideo == nullptr)
    {
        // The context of the first paint is kept and used by the later ones.
        renderContext = context;
        renderVideo = new CRenderVideoOpenGL(renderContext);
    }
    // The object binds the context current here on the refresh thread's
    // conversions: the default context is made first.
    if (UseOpenCL() && openclVideo == nullptr && cv::ocl::Context::getDefault(true).ptr() != nullptr)
        openclVideo = new Lumivex::OpenCL::COpenCLEffectVideo();
    const bool flipped = true;
    const wxSize size = paintCanvas->GetSize();
    if (size.GetWidth() == 0 || size.GetHeight() == 0 || quittingAtEnd)
        return;
    ++paintCount;
    if (showingVideo && fpsTimer != nullptr && !fpsTimer->IsRunning())
        fpsTimer->Start(1000);

    // Null means there is nothing to show, and the canvas is then just cleared.
    GLTexture* texture = showingVideo ? RenderToTexture() : nullptr;
    const CRgbaColor clear(0, 0, 0, 0);
    if (texture == nullptr)
    {
        LUMIVEX_TRACE("renderBitmapOpenGL->CreateScreenRender \n");
        renderContext->SetViewportAndClear(size.GetWidth(), size.GetHeight(), clear);
    }
    else
    {
        renderContext->SetViewportAndClear(size.GetWidth(), size.GetHeight(), clear);
        const float time = static_cast<float>(position.load() / 100);
        {
            // A copy: the lock is not held while OpenGL works (the driver
            // takes locks of its own).
            CVideoEffectParameter shown;
            {
                std::lock_guard<std::mutex> hold(effectLock);
                shown = effect;
            }
            renderVideo->RenderWithEffect(texture, shown, CRenderVideoOpenGL::TextureRect(), time, flipped);
            if (shown.showFps)
                renderContext->Print(0, 1, fpsText.utf8_str().data());
        }
        {
            // The engine's subtitle picture covers the whole frame: it is laid
            // over the video at the size the video shows.
            const cv::Size shown(std::min(GetVideoWidthWithZoom(), size.GetWidth()),
                                 std::min(GetVideoHeightWithZoom(), size.GetHeight()));
            std::lock_guard<std::mutex> hold(subtitleLock);
            // The subtitle is scaled and uploaded when it changes or when the shown size does, not
            // on each paint. A video zoomed to 1920 x 1080 in a canvas of 1280 x 720 gives a shown
            // size of 1280 x 720.
            if (subtitleChanged || (!subtitle.empty() && shown != subtitleShownSize))
            {
                if (!subtitle.empty() && shown.width > 0 && shown.height > 0)
                {
                    cv::Mat scaled;
                    cv::resize(subtitle, scaled, shown, 0, 0, cv::INTER_LINEAR);
                    renderVideo->SetSubtitle(scaled);
                    subtitleShownSize = shown;
                }
                else
                {
                    // Reached when the subtitle was cleared or the shown size is empty; the stored
                    // size is reset along with the texture.
                    renderVideo->DeleteSubtitle();
                    subtitleShownSize = cv::Size();
                }
                subtitleChanged = false;
            }
        }
        bool showSubtitle = false;
        {
            // The switch affects the drawing alone. The texture is kept up to date above even when
            // it is off, so turning it on shows the current subtitle.
            std::lock_guard<std::mutex> hold(effectLock);
            showSubtitle = effect.enableSubtitle != 0;
        }
        if (showSubtitle)
            renderVideo->ShowSubtitle();
    }
    AfterRender();
    // The swap comes last, once video, text and subtitle are in the back buffer; a canvas that is
    // not an OpenGL one has nothing to swap.
    if (auto* gl = dynamic_cast<wxGLCanvas*>(paintCanvas))
        gl->SwapBuffers();
    // A one-shot start of the timer, one second after the first paint that gets this far; paints
    // that return early for an empty canvas do not count.
    if (!firstPaintDone)
    {
        if (playTimer != nullptr)
            playTimer->StartOnce(1000);
        firstPaintDone = true;
    }
}

GLTexture* CVideoControlSoft::RenderToTexture()
{
    const bool openCL = UseOpenCL();
    if (stillReader != nullptr && !openCL)
    {
        std::lock_guard<std::mutex> hold(frameLock);
        // With no picture yet, the choice falls through to the paths below.
        if (!cpuFrame.empty())
            return RenderFromCpuFrame(cpuFrame);
    }
    if (frameOnCpu)
    {
        // The conversion leaves the buffer being painted alone: no copy.
        cv::Mat shown;
        {
            std::lock_guard<std::mutex> hold(frameLock);
            // The assignment shares the pixels, so paintedBuffer has to keep the converter away
            // from this buffer while the lock is released for the OpenGL work.
            shown = cpuFrame;
            paintedBuffer = shownBuffer;
        }
        GLTexture* texture = RenderFromCpuFrame(shown);
        std::lock_guard<std::mutex> hold(frameLock);
        // No buffer has the index -1, so the converter may use this one again once it is no longer
        // the shown one.
        paintedBuffer = -1;
        return texture;
    }
    // Stays locked during the whole rendering, since ConvertFrameOpenCL writes to the same object
    // from the refresh thread.
    std::lock_guard<std::mutex> hold(frameLock);
    if (openclVideo != nullptr && openclVideo->IsOk())
        return RenderFromOpenCLFrame(openclVideo);
    return nullptr;
}

namespace
{
int ZoomPercent(float zoom)
{
    return static_cast<int>(zoom) * 100;
}
}

GLTexture* CVideoControlSoft::RenderFromCpuFrame(cv::Mat& picture)
{
    if (picture.empty())
        return nullptr;
    // The frame's own size: a still picture may come before the first frame
    // record of the file.
    if (frameWidth == 0 || frameHeight == 0)
    {
        frameWidth = picture.cols;
        frameHeight = picture.rows;
    }
    const Lumivex::Video::VisibleRect visible = Lumivex::Video::CalculRectVideo(
        GetVideoWidthWithZoom(), GetVideoHeightWithZoom(), GetWidth(), GetHeight(), scrollX, scrollY);
    if (visible.width <= 0 || visible.height <= 0)
        return nullptr;
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    const int method = settings != nullptr ? settings->GetNumInterpolation() : 0;
    // The frame keeps its four channels on the way to the texture, which
    // takes blue-green-red-alpha.
    cv::Mat frame = picture;
    // The frame starts as a second header on the picture's pixels. The target type differs, so
    // cvtColor gives it new memory and the picture itself stays unchanged.
    if (frame.channels() == 1)
        cv::cvtColor(picture, frame, cv::COLOR_GRAY2BGRA);
    else if (frame.channels() == 3)
        cv::cvtColor(picture, frame, cv::COLOR_BGR2BGRA);
    // A still picture of another size than the frames is brought to theirs,
    // so that the rectangle computed from the frames fits it.
    if (frame.cols != frameWidth || frame.rows != frameHeight)
    {
        cv::Mat resized;
        cv::resize(frame, resized, cv::Size(frameWidth, frameHeight), 0, 0, cv::INTER_LINEAR);
        frame = resized;
    }
    const cv::Rect source(visible.source.x, visible.source.y, visible.source.width, visible.source.height);
    cv::Mat view;
    CFiltreEffetCPU::Interpolation(view, frame, visible.width, visible.height, source, method, flipHorizontal ? 1 : 0,
                                   flipVertical ? 1 : 0, rotation, ZoomPercent(GetZoomRatio()));
    if (view.empty())
        return nullptr;
    bool effectsOn = false;
    bool stabilise = false;
    bool autoContrast = false;
    {
        // The flags are copied and the lock released before ApplyStabilizationCpu, which takes the
        // same mutex; it is not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> hold(effectLock);
        effectsOn = effect.effectEnable != 0;
        stabilise = effect.stabilize;
        autoContrast = effect.autoContrast;
    }
    if (effectsOn && (stabilise || autoContrast))
    {
        // Stabilisation and automatic contrast work on three channels.
        cv::Mat bgr;
        cv::cvtColor(view, bgr, cv::COLOR_BGRA2BGR);
        ApplyStabilizationCpu(bgr);
        // From here the view has three channels, and the texture receives it in that form.
        view = bgr;
    }
    GLTexture* texture = renderContext->GetDisplayTexture(visible.width, visible.height, interop);
    if (texture == nullptr)
        return nullptr;
    texture->SetData(view);
    return texture;
}

bool CVideoControlSoft::ApplyStabilizationCpu(cv::Mat& picture)
{
    bool stabilise = false;
    bool autoContrast = false;
    int window = 2;
    {
        std::lock_guard<std::mutex> hold(effectLock);
        stabilise = effect.stabilize;
        autoContrast = effect.autoContrast;
        window = effect.stabilizeFrames;
    }
    bool corrected = false;
    if (stabilise)
    {
        if (stabilizer == nullptr)
            stabilizer = new CVideoStabilization(window);
        stabilizer->SetWindowSize(window);
        // The first picture is just stored, as there is no earlier one to measure movement
        // against; correction starts with the second.
        if (stabilizer->GetNbFrameBuffered() == 0)
            stabilizer->BufferFrame(picture);
        else
        {
            stabilizer->AddFrame(picture);
            stabilizer->CorrectFrame(picture);
            corrected = true;
        }
    }
    if (autoContrast)
    {
        // Comes after the stabilisation, so the contrast is computed on the corrected picture.
        CFiltreEffetCPU::BrightnessAndContrastAuto(picture, 1.0f);
        corrected = true;
    }
    return corrected;
}

GLTexture* CVideoControlSoft::RenderFromOpenCLFrame(Lumivex::OpenCL::COpenCLEffectVideo* object)
{
    if (object == nullptr)
        return nullptr;
    // Unlike the CPU path, this one does not take the size from the picture: it waits until the
    // frame size is known.
    if (frameWidth == 0 || frameHeight == 0)
        return nullptr;
    const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    const int method = settings != nullptr ? settings->GetNumInterpolation() : 0;
    {
        std::unique_lock<std::mutex> hold(effectLock);
        if (effect.effectEnable && (effect.stabilize || effect.autoContrast))
        {
            CVideoEffectParameter copy = effect;
            // The work goes on with the copy, so the UI thread can change the effects while the
            // stabilisation runs.
            hold.unlock();
            if (stabilizer == nullptr)
                stabilizer = new CVideoStabilization(copy.stabilizeFrames);
            object->ApplyStabilization(&copy, stabilizer);
        }
    }
    const Lumivex::Video::VisibleRect visible = Lumivex::Video::CalculRectVideo(
        GetVideoWidthWithZoom(), GetVideoHeightWithZoom(), GetWidth(), GetHeight(), scrollX, scrollY);
    if (visible.width <= 0 || visible.height <= 0)
        return nullptr;
    object->InterpolationZoom(visible.width, visible.height, visible.source, flipVertical ? 1 : 0,
                              flipHorizontal ? 1 : 0, rotation, method, ZoomPercent(GetZoomRatio()));
    GLTexture* texture = renderContext->GetDisplayTexture(visible.width, visible.height, interop);
    if (texture == nullptr)
        return nullptr;
    // After a failed upload interop is turned off, and later paints ask for their texture without
    // it.
    if (!texture->SetDataUMat(object->GetUMat()) && interop)
        interop = false;

    return texture;
}

cv::Mat CVideoControlSoft::GetBitmap()
{
    cv::Mat result;
    if (frameOnCpu)
    {
        std::lock_guard<std::mutex> hold(frameLock);
        // A deep copy: the converter will reuse the buffer, and the rotation below must not turn
        // the picture on screen.
        result = cpuFrame.clone();
    }
    else
    {
        std::lock_guard<std::mutex> hold(frameLock);
        if (openclVideo != nullptr && openclVideo->IsOk())
            result = openclVideo->GetMatrix(true);
    }
    // The rotation is applied here, but not the flips, the zoom or the scrolling, which belong to
    // the paint. Without a picture the result stays empty.
    if (!result.empty())
        RotateMat(result, rotation);
    return result;
}
