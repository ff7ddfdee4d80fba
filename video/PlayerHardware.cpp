// Decoding through an FFmpeg hardware device, with the pictures copied back
// to system memory before they are queued.
#include "video/FFmfcPlayer.h"

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/hwcontext.h>
}

#include "libUtility/Trace.h"
#include "video/VideoControlInterface.h"

namespace
{
// The decoder's first configuration that decodes through a device context
// of the type, or null.
const AVCodecHWConfig* DeviceConfigFor(const AVCodec* decoder, AVHWDeviceType type)
{
    int index = 0;
    while (const AVCodecHWConfig* config = avcodec_get_hw_config(decoder, index++))
    {
        const bool throughDevice = (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) != 0;
        if (throughDevice && config->device_type == type)
            return config;
    }
    return nullptr;
}

// "Available device types:" and the name of every type this FFmpeg knows.
void PrintKnownDeviceTypes()
{
    std::string names;
    for (AVHWDeviceType known = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); known != AV_HWDEVICE_TYPE_NONE;
         known = av_hwdevice_iterate_types(known))
        names += std::string(" ") + av_hwdevice_get_type_name(known);
    fprintf(stderr, "Available device types:%s\n", names.c_str());
}
}

int CFFmfcPlayer::CreateHardwareDevice(AVBufferRef** device, AVCodecContext* context, AVHWDeviceType type)
{
    if (*device == nullptr)
    {
        const int made = av_hwdevice_ctx_create(device, type, nullptr, nullptr, 0);
        if (made < 0)
        {
            fprintf(stderr, "Failed to create specified HW device.\n");
            return made;
        }
    }
    context->hw_device_ctx = av_buffer_ref(*device);
    return context->hw_device_ctx != nullptr ? 0 : AVERROR(ENOMEM);
}

int CFFmfcPlayer::SetupHardwareDecoder(const wxString& deviceName, AVHWDeviceType& deviceType, AVCodecContext* context,
                                       const AVCodec* decoder, AVDictionary** options, PlayerState* state,
                                       AVStream* stream)
{
    const std::string name = deviceName.utf8_string();
    deviceType = av_hwdevice_find_type_by_name(name.c_str());
    if (deviceType == AV_HWDEVICE_TYPE_NONE)
    {
        fprintf(stderr, "Device type %s is not supported.\n", name.c_str());
        PrintKnownDeviceTypes();
        return 0;
    }
    const AVCodecHWConfig* config = DeviceConfigFor(decoder, deviceType);
    if (config == nullptr)
    {
        fprintf(stderr, "Decoder %s does not support device type %s.\n", decoder->name,
                av_hwdevice_get_type_name(deviceType));
        return 0;
    }
    HardwarePixelFormat() = config->pix_fmt;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0)
        return 0;
    context->get_format = &CFFmfcPlayer::SelectHardwarePixelFormat;
    context->opaque = state;
    LUMIVEX_TRACE("Success for hardware decoding : %s ! \n", name.c_str());
    fflush(stdout);
    if (CreateHardwareDevice(&hardwareDevice, context, deviceType) < 0)
        return 0;
    if (avcodec_open2(context, decoder, options) < 0)
        return 0;
    LUMIVEX_TRACE("Success for hardware decoding : %s ! \n", name.c_str());
    fflush(stdout);
    return 1;
}

AVPixelFormat CFFmfcPlayer::SelectHardwarePixelFormat(AVCodecContext*, const AVPixelFormat* offered)
{
    const int wanted = HardwarePixelFormat().load();
    for (const AVPixelFormat* format = offered; format != nullptr && *format != AV_PIX_FMT_NONE; ++format)
        if (*format == wanted)
            return *format;
    // Reported once: the call that turns the hardware format off tells the
    // control; later negotiations of the same decoder stay quiet.
    if (HardwarePixelFormat().exchange(AV_PIX_FMT_NONE) != AV_PIX_FMT_NONE)
    {
        fprintf(stderr, "Failed to get HW surface format.\n");
        if (CVideoControlInterface* control = GetRegisteredVideoControl())
            control->OnHardwareDecodingFailed();
    }
    return AV_PIX_FMT_NONE;
}

int CFFmfcPlayer::TransferHardwareFrame(AVCodecContext* context, AVFrame* frame)
{
    Lumivex::Video::FramePointer copy(av_frame_alloc());
    if (!copy)
        return AVERROR(ENOMEM);
    const int moved = av_hwframe_transfer_data(copy.get(), frame, 0);
    if (moved < 0)
    {
        av_log(context, AV_LOG_ERROR, "Failed to transfer data to output frame: %d.\n", moved);
        return moved;
    }
    // The picture keeps its times and byte position; the player's timestamp
    // choice then applies as to a software picture.
    av_frame_copy_props(copy.get(), frame);
    av_frame_unref(frame);
    av_frame_move_ref(frame, copy.get());
    return 0;
}

int CFFmfcPlayer::GetHardwareBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    return avcodec_default_get_buffer2(context, frame, flags);
}
