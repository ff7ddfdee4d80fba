// Hardware devices: the list of named devices, the per-input hwaccel
// settings, and how decoders, encoders and filter graphs get a device.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace fftool
{

namespace
{

// The comparison is exact and case-sensitive. The result is borrowed from the list. It stays valid
// while more devices are added, because the list holds unique_ptr and only those move, but not
// after release_hw_devices.
tool_hw_device* find_by_name(const std::string& name)
{
    for (auto& d : hw_devices)
        if (d->name == name)
            return d.get();
    return nullptr;
}

// The one listed device of a type; none when there are none or several.
tool_hw_device* find_by_type(AVHWDeviceType type)
{
    tool_hw_device* found = nullptr;
    for (auto& d : hw_devices)
    {
        if (d->type != type)
            continue;
        // A second match makes the choice ambiguous, so the caller gets nothing instead of an
        // arbitrary device. With cuda0 and cuda1 listed, a search for cuda returns null.
        if (found)
            return nullptr;
        found = d.get();
    }
    return found;
}

// Builds a name from the type and the lowest free number: with cuda0 taken, the next one is cuda1.
// When 0 to 999 are all in use the result is empty, which the callers turn into an error.
std::string default_name(AVHWDeviceType type)
{
    const char* type_name = av_hwdevice_get_type_name(type);
    for (int i = 0; i < 1000; i++)
    {
        std::string name = strf("%s%d", type_name, i);
        if (!find_by_name(name))
            return name;
    }
    return "";
}

// Takes over the caller's reference, so the caller must not release ref afterwards. The new entry
// goes to the end of the list, where make_device picks it up. Names aren't checked here, so the
// caller has to make sure that the name is free.
int add_device(const std::string& name, AVHWDeviceType type, AVBufferRef* ref)
{
    auto d = std::make_unique<tool_hw_device>();
    d->name = name;
    d->type = type;
    d->device.reset(ref);
    hw_devices.push_back(std::move(d));
    return 0;
}

// Returns the error code as well as logging, so that a parse step can report and leave in one
// statement.
int invalid_spec(const char* arg, const char* why)
{
    tlog(AV_LOG_ERROR, "Invalid device specification \"%s\": %s\n", arg, why);
    return AVERROR(EINVAL);
}

// Accepts type[=name], followed by nothing, by :device[,key=value...] or by @source. For example,
// "vaapi=va:/dev/dri/renderD128" gives type vaapi, name va and the device path after the colon.
// The pointer p moves along the text, and each step starts where the last one stopped.
int init_device_from_text(const char* arg)
{
    const char* p = arg;
    // Stops at the first separator or at the end of the text, so a bare "cuda" is taken whole and
    // leaves p on the terminating zero.
    size_t type_len = strcspn(p, "=:@,");
    std::string type_name(p, type_len);
    AVHWDeviceType type = av_hwdevice_find_type_by_name(type_name.c_str());
    if (type == AV_HWDEVICE_TYPE_NONE)
        return invalid_spec(arg, "unknown device type");
    p += type_len;

    std::string name;
    if (*p == '=')
    {
        size_t n = strcspn(p + 1, ":@,");
        name.assign(p + 1, n);
        // Names must be unique, because find_by_name returns the first match and a second device
        // of the same name could never be reached.
        if (find_by_name(name))
            return invalid_spec(arg, "named device already exists");
        p += 1 + n;
    }
    else
    {
        name = default_name(type);
        if (name.empty())
            return AVERROR(ENOMEM);
    }

    AVBufferRef* ref = nullptr;
    int err = 0;
    // Nothing follows the type and name, so a null device text lets FFmpeg open its default device
    // for the type.
    if (!*p)
    {
        err = av_hwdevice_ctx_create(&ref, type, nullptr, nullptr, 0);
    }
    else if (*p == ':')
    {
        p++;
        // The device text ends at the first comma and the rest is options. It may be empty, as in
        // "cuda:,key=value", and is then passed as null to mean the default device.
        size_t n = strcspn(p, ",");
        std::string device(p, n);
        p += n;
        dict options;
        if (*p == ',')
        {
            if (av_dict_parse_string(options.slot(), p + 1, "=", ",", 0) < 0)
                return invalid_spec(arg, "failed to parse options");
        }
        err = av_hwdevice_ctx_create(&ref, type, device.empty() ? nullptr : device.c_str(), options.get(), 0);
    }
    else if (*p == '@')
    {
        // The rest of the text is the source name, with no options after it. The source must
        // already be listed, so the order in which devices are given matters.
        tool_hw_device* src = find_by_name(p + 1);
        if (!src)
            return invalid_spec(arg, "invalid source device name");
        err = av_hwdevice_ctx_create_derived(&ref, type, src->device.get(), 0);
    }
    else
    {
        // Reached when a comma comes straight after the type or name, as in "cuda,key=value":
        // options are only accepted after a colon.
        return invalid_spec(arg, "parse error");
    }
    if (err < 0)
    {
        tlog(AV_LOG_ERROR, "Device creation failed: %d.\n", err);
        return err;
    }
    return add_device(name, type, ref);
}

// A new device of a type on a device text (or the default device).
int make_device(AVHWDeviceType type, const char* device, tool_hw_device** out)
{
    // The name is settled before the device is opened, so running out of names leaves no device to
    // release.
    std::string name = default_name(type);
    if (name.empty())
        return AVERROR(ENOMEM);
    AVBufferRef* ref = nullptr;
    int err = av_hwdevice_ctx_create(&ref, type, device, nullptr, 0);
    if (err < 0)
    {
        tlog(AV_LOG_ERROR, "Device creation failed: %d.\n", err);
        return err;
    }
    add_device(name, type, ref);
    *out = hw_devices.back().get();
    return 0;
}

// A null codec acts like one without hardware configurations, so the loops below end at once for a
// stream that has no decoder.
const AVCodecHWConfig* decoder_config(const AVCodec* c, int i)
{
    return c ? avcodec_get_hw_config(c, i) : nullptr;
}

// Tries every hardware configuration of the decoder, first with a device
// already listed, then with a new one.
tool_hw_device* automatic_device(tool_input_stream* ist, const char* device_text, int* err)
{
    const AVCodec* dec = ist->dec;
    // A decoder without hardware configurations leaves the choice on automatic. That still decodes
    // in software, since choose_decoder_format skips hardware formats when the context has no
    // device.
    if (!decoder_config(dec, 0))
        return nullptr;
    for (int i = 0; const AVCodecHWConfig* cfg = decoder_config(dec, i); i++)
    {
        // Only configurations that work from a device context are of use, since a device context
        // is all that setup_decoder_device attaches.
        if (!(cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            continue;
        if (tool_hw_device* d = find_by_type(cfg->device_type))
        {
            tlog(AV_LOG_INFO, "Using auto hwaccel type %s with existing device %s.\n",
                 av_hwdevice_get_type_name(cfg->device_type), d->name.c_str());
            // The type must be recorded along with the device, because choose_decoder_format
            // accepts a hardware format only if its configuration has this type.
            ist->hwaccel_type = cfg->device_type;
            return d;
        }
    }
    // No listed device was usable, so this pass opens one. The decoder's own order of
    // configurations decides which type is tried first.
    for (int i = 0; const AVCodecHWConfig* cfg = decoder_config(dec, i); i++)
    {
        if (!(cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            continue;
        tool_hw_device* d = nullptr;
        *err = make_device(cfg->device_type, device_text, &d);
        // A type that this machine can't open is no reason to stop, so the next configuration gets
        // its turn. The code left in err may be from such an attempt, and the caller judges by the
        // returned pointer instead.
        if (*err < 0)
            continue;
        if (device_text)
            tlog(AV_LOG_INFO, "Using auto hwaccel type %s with new device created from %s.\n",
                 av_hwdevice_get_type_name(cfg->device_type), device_text);
        else
            tlog(AV_LOG_INFO, "Using auto hwaccel type %s with new default device.\n",
                 av_hwdevice_get_type_name(cfg->device_type));
        ist->hwaccel_type = cfg->device_type;
        return d;
    }
    tlog(AV_LOG_INFO, "Auto hwaccel disabled: no device found.\n");
    // With the choice set to none, choose_decoder_format passes over hardware formats for this
    // stream.
    ist->hwaccel = hwaccel_choice::none;
    return nullptr;
}

}  // namespace

int opt_init_hw_device(per_file_options*, const char*, const char* arg)
{
    if (!strcmp(arg, "list"))
    {
        printf("Supported hardware device types:\n");
        // The iteration both starts from and ends with AV_HWDEVICE_TYPE_NONE, so the value is
        // advanced inside the condition, before the first print.
        for (AVHWDeviceType t = AV_HWDEVICE_TYPE_NONE; (t = av_hwdevice_iterate_types(t)) != AV_HWDEVICE_TYPE_NONE;)
            printf("%s\n", av_hwdevice_get_type_name(t));
        printf("\n");
        end_run(0);
    }
    return init_device_from_text(arg);
}

// Keeps a borrowed pointer into the device list, which setup_filter_devices reads later. A second
// use is refused even if it names the same device.
int opt_filter_hw_device(per_file_options*, const char*, const char* arg)
{
    if (settings.filter_device)
    {
        tlog(AV_LOG_ERROR, "Only one filter device can be used.\n");
        return AVERROR(EINVAL);
    }
    settings.filter_device = find_by_name(arg);
    if (!settings.filter_device)
    {
        tlog(AV_LOG_ERROR, "Invalid filter device %s.\n", arg);
        return AVERROR(EINVAL);
    }
    return 0;
}

void read_hwaccel_settings(const per_file_options& o, AVFormatContext* ic, tool_input_stream* ist)
{
    AVStream* st = ist->st;
    const char* accel = last_text(o, &per_file_options::hwaccels, ic, st);
    const char* out_format = last_text(o, &per_file_options::hwaccel_output_formats, ic, st);
    if (out_format)
    {
        ist->hwaccel_output_format = av_get_pix_fmt(out_format);
        if (ist->hwaccel_output_format == AV_PIX_FMT_NONE)
            tlog(AV_LOG_FATAL, "Unrecognised hwaccel output format: %s", out_format);
    }
    else if (accel && !strcmp(accel, "cuvid"))
    {
        tlog(AV_LOG_WARNING,
             "WARNING: defaulting hwaccel_output_format to cuda for compatibility with old commandlines. This "
             "behaviour is DEPRECATED and will be removed in the future. Please explicitly set "
             "\"-hwaccel_output_format cuda\".\n");
        // With this output format, retrieve_hw_frame finds CUDA frames already in the wanted
        // format and leaves them in device memory. An explicitly given format takes precedence,
        // since this branch is then not reached.
        ist->hwaccel_output_format = AV_PIX_FMT_CUDA;
    }

    if (accel)
    {
        // The aliases are mapped on a copy, since FFmpeg looks up device types and both nvdec and
        // cuvid run on a cuda device. accel keeps the typed word for the error message.
        std::string name = accel;
        if (name == "nvdec" || name == "cuvid")
            name = "cuda";
        if (name == "none")
        {
            ist->hwaccel = hwaccel_choice::none;
        }
        else if (name == "auto")
        {
            ist->hwaccel = hwaccel_choice::automatic;
        }
        else
        {
            AVHWDeviceType type = av_hwdevice_find_type_by_name(name.c_str());
            if (type == AV_HWDEVICE_TYPE_NONE)
            {
                tlog(AV_LOG_FATAL, "Unrecognized hwaccel: %s.\n", accel);
                tlog(AV_LOG_FATAL, "Supported hwaccels: ");
                for (AVHWDeviceType t = AV_HWDEVICE_TYPE_NONE;
                     (t = av_hwdevice_iterate_types(t)) != AV_HWDEVICE_TYPE_NONE;)
                    tlog(AV_LOG_FATAL, "%s ", av_hwdevice_get_type_name(t));
                tlog(AV_LOG_FATAL, "\n");
                end_run(1);
            }
            ist->hwaccel = hwaccel_choice::generic;
            ist->hwaccel_type = type;
        }
    }
    // Read even when no hwaccel was given. Whether the text names a listed device or is a device
    // string for FFmpeg is only decided in setup_decoder_device.
    if (const char* device = last_text(o, &per_file_options::hwaccel_devices, ic, st))
        ist->hwaccel_device = device;
}

// Finds a device by name, by type or by opening a new one, depending on the hwaccel choice and on
// whether a device text was given. Whatever the route, dev is null when nothing was found, and the
// end of the function handles that in one place.
int setup_decoder_device(tool_input_stream* ist)
{
    tool_hw_device* dev = nullptr;
    int err = 0;
    // Only an acceleration that was asked for by name gets the warning and reset below.
    // automatic_device reports its own failure to find a device.
    bool needed = ist->hwaccel == hwaccel_choice::generic;
    const char* device_text = ist->hwaccel_device.empty() ? nullptr : ist->hwaccel_device.c_str();

    if (device_text)
    {
        // The text is first taken as the name of a listed device. If none has that name, it
        // becomes a device string: with hwaccel cuda and text "1", make_device opens cuda on
        // device 1.
        dev = find_by_name(ist->hwaccel_device);
        if (dev)
        {
            if (ist->hwaccel == hwaccel_choice::automatic)
            {
                ist->hwaccel_type = dev->type;
            }
            else if (ist->hwaccel_type != dev->type)
            {
                // A listed device of another type is an error and not a cause for software
                // decoding, since the two settings contradict each other.
                tlog(AV_LOG_ERROR,
                     "Invalid hwaccel device specified for decoder: device %s of type %s is not usable with "
                     "hwaccel %s.\n",
                     dev->name.c_str(), av_hwdevice_get_type_name(dev->type),
                     ist->hwaccel == hwaccel_choice::none ? "none" : av_hwdevice_get_type_name(ist->hwaccel_type));
                return AVERROR(EINVAL);
            }
        }
        else if (ist->hwaccel == hwaccel_choice::automatic)
        {
            dev = automatic_device(ist, device_text, &err);
        }
        else if (ist->hwaccel == hwaccel_choice::generic)
        {
            err = make_device(ist->hwaccel_type, device_text, &dev);
        }
        else
        {
            return 0;
        }
    }
    else if (ist->hwaccel == hwaccel_choice::automatic)
    {
        dev = automatic_device(ist, nullptr, &err);
    }
    else if (ist->hwaccel == hwaccel_choice::generic)
    {
        // Shares the listed device if it is the only one of its type. With cuda0 and cuda1 both
        // listed the lookup gives null, so a new device named cuda2 is opened.
        dev = find_by_type(ist->hwaccel_type);
        if (!dev)
            err = make_device(ist->hwaccel_type, nullptr, &dev);
    }
    else
    {
        // No acceleration was asked for, but a listed device that suits the decoder is attached
        // all the same. Nothing is opened here, and choose_decoder_format still skips hardware
        // formats while the choice is none.
        for (int i = 0; const AVCodecHWConfig* cfg = decoder_config(ist->dec, i); i++)
        {
            if (!(cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
                continue;
            if ((dev = find_by_type(cfg->device_type)))
                break;
        }
    }

    if (dev)
    {
        // The decoder gets its own reference, so it keeps the device alive even after
        // release_hw_devices.
        ist->dec_ctx->hw_device_ctx = av_buffer_ref(dev->device.get());
        return ist->dec_ctx->hw_device_ctx ? 0 : AVERROR(ENOMEM);
    }
    if (needed)
    {
        // a named acceleration this machine cannot give: decode without it
        tlog(AV_LOG_WARNING,
             "No device available for decoder: device type %s needed for codec %s; decoding in software.\n",
             av_hwdevice_get_type_name(ist->hwaccel_type), ist->dec ? ist->dec->name : "?");
        // Both fields are reset so that choose_decoder_format doesn't look for a hardware format
        // of a type that has no device.
        ist->hwaccel = hwaccel_choice::none;
        ist->hwaccel_type = AV_HWDEVICE_TYPE_NONE;
    }
    (void)err;
    return 0;
}

// Takes the first format in the decoder's order that can be used. With the list cuda, yuv420p and
// a matching cuda device the answer is cuda; without a device that entry is skipped and the answer
// is yuv420p.
enum AVPixelFormat choose_decoder_format(AVCodecContext* s, const enum AVPixelFormat* fmts)
{
    auto* ist = static_cast<tool_input_stream*>(s->opaque);
    for (const enum AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; p++)
    {
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(*p);
        if (!(desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *p;
        if (ist->hwaccel == hwaccel_choice::none || !s->hw_device_ctx)
            continue;
        for (int i = 0; const AVCodecHWConfig* cfg = avcodec_get_hw_config(s->codec, i); i++)
        {
            // The same format can appear in several configurations, so the method, the format and
            // the device type must all agree with the device chosen for this stream.
            if ((cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) && cfg->pix_fmt == *p &&
                cfg->device_type == ist->hwaccel_type)
            {
                ist->hwaccel_pix_fmt = *p;
                ist->hw_retrieve = true;
                return *p;
            }
        }
    }
    // Nothing in the list was usable, which libavcodec treats as a failure to set up the format.
    return AV_PIX_FMT_NONE;
}

int retrieve_hw_frame(tool_input_stream* ist, AVFrame* frame)
{
    // The frame already has the wanted format, so it stays where it is and no copy is made.
    if (frame->format == ist->hwaccel_output_format)
        return 0;
    frame_ptr out(av_frame_alloc());
    if (!out)
        return AVERROR(ENOMEM);
    // If the wanted format is AV_PIX_FMT_NONE, av_hwframe_transfer_data picks one that the device
    // can deliver.
    out->format = ist->hwaccel_output_format;
    int err = av_hwframe_transfer_data(out.get(), frame, 0);
    if (err < 0)
    {
        tlog(AV_LOG_ERROR, "Failed to transfer data to output frame: %d.\n", err);
        return err;
    }
    // The transfer moves only picture data, so timestamps and other properties have to be copied
    // separately or the frame would lose its place in time.
    err = av_frame_copy_props(out.get(), frame);
    if (err < 0)
        return err;
    // av_frame_move_ref overwrites its target without releasing it, so the old buffers must be
    // dropped first or they would leak. Up to this point the caller's frame is untouched if a step
    // fails.
    av_frame_unref(frame);
    av_frame_move_ref(frame, out.get());
    return 0;
}

int setup_encoder_device(tool_output_stream* ost)
{
    AVCodecContext* enc = ost->enc_ctx.get();
    AVBufferRef* frames_candidate = nullptr;
    if (ost->filter && ost->filter->sink)
    {
        AVBufferRef* frames = av_buffersink_get_hw_frames_ctx(ost->filter->sink);
        // The sink's frames can go to the encoder directly only if they have the pixel format the
        // encoder was set to, so enc->pix_fmt must be final by now.
        if (frames && ((AVHWFramesContext*)frames->data)->format == enc->pix_fmt)
            frames_candidate = frames;
    }
    tool_hw_device* dev = nullptr;
    for (int i = 0; const AVCodecHWConfig* cfg = avcodec_get_hw_config(ost->enc, i); i++)
    {
        if (frames_candidate && (cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX) &&
            (cfg->pix_fmt == AV_PIX_FMT_NONE || cfg->pix_fmt == enc->pix_fmt))
        {
            // A shared frames context lets the encoder take the filter's output without a copy. It
            // already refers to its device, so the function ends here without setting
            // hw_device_ctx.
            enc->hw_frames_ctx = av_buffer_ref(frames_candidate);
            if (!enc->hw_frames_ctx)
                return AVERROR(ENOMEM);
            tlog(AV_LOG_VERBOSE, "Using input frames context (format %s) with %s encoder.\n",
                 av_get_pix_fmt_name(enc->pix_fmt), ost->enc->name);
            return 0;
        }
        // Remembers the first usable device but goes on looping, because a later configuration may
        // accept the frames context, which is preferred.
        if (!dev && (cfg->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            dev = find_by_type(cfg->device_type);
    }
    if (dev)
    {
        tlog(AV_LOG_VERBOSE, "Using device %s (type %s) with %s encoder.\n", dev->name.c_str(),
             av_hwdevice_get_type_name(dev->type), ost->enc->name);
        enc->hw_device_ctx = av_buffer_ref(dev->device.get());
        if (!enc->hw_device_ctx)
            return AVERROR(ENOMEM);
    }
    // An encoder with no matching device is not an error here; it is left without one.
    return 0;
}

int setup_filter_devices(AVFilterGraph* graph)
{
    AVBufferRef* dev = nullptr;
    // The chosen filter device wins. Otherwise a device is used only if it is the sole one listed:
    // with two devices and no choice made, the filters get none and the call still succeeds.
    if (settings.filter_device)
        dev = settings.filter_device->device.get();
    else if (hw_devices.size() == 1)
        dev = hw_devices[0]->device.get();
    if (!dev)
        return 0;
    for (unsigned i = 0; i < graph->nb_filters; i++)
    {
        // Each filter needs a reference of its own, since it is released together with that
        // filter.
        graph->filters[i]->hw_device_ctx = av_buffer_ref(dev);
        if (!graph->filters[i]->hw_device_ctx)
            return AVERROR(ENOMEM);
    }
    return 0;
}

// Ends the list's hold on the devices. settings.filter_device points into the list without owning
// anything, so it has to be cleared too, or the next run would find it set and refuse a filter
// device.
void release_hw_devices()
{
    hw_devices.clear();
    settings.filter_device = nullptr;
}

}  // namespace fftool
