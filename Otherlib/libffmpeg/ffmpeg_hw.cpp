// Hardware devices: the named device list, hwaccel set-up of decoders,
// encoders and filter graphs, and bringing hardware frames back to memory.
#include "Otherlib/libffmpeg/ffmpeg_internal.h"

extern "C" {
#include <libavutil/avstring.h>
}
#include <cerrno>
#include <cstring>

// Keeps a table of opened hardware devices and hands references to them to decoders, encoders and
// filter graphs. The option handlers add devices from specification text and choose the one for
// filters; decoder set-up can also open devices on demand. The table stores pointers, so a record
// keeps its address when the table grows, and filter_hw_device may point at one until
// hw_device_free_all runs. Codec and filter contexts take counted references of their own. On the
// way back, hwaccel_retrieve_data swaps a hardware frame's contents for a copy in the wanted
// format.
tool_hw_device** hw_devices;
int nb_hw_devices;
// Borrowed from hw_devices, not owned; while it is null, hw_device_setup_for_filter makes the
// choice.
tool_hw_device* filter_hw_device;

// Gives a device only when exactly one of the type is listed. With cuda0 and cuda1 present the
// result is null, as with none, and callers try another type or open a default device.
tool_hw_device* hw_device_get_by_type(AVHWDeviceType type)
{
    tool_hw_device* found = NULL;
    for (int i = 0; i < nb_hw_devices; i++)
        if (hw_devices[i]->type == type) {
            if (found)
                return NULL;
            found = hw_devices[i];
        }
    return found;
}

tool_hw_device* hw_device_get_by_name(const char* name)
{
    for (int i = 0; i < nb_hw_devices; i++)
        if (!strcmp(hw_devices[i]->name, name))
            return hw_devices[i];
    return NULL;
}

// Appends a zeroed record, or returns null without memory. The caller must fill it at once: it is
// already counted, and hw_device_get_by_name would pass its null name to strcmp.
static tool_hw_device* hw_device_add(void)
{
    int err = av_reallocp_array(&hw_devices, nb_hw_devices + 1, sizeof(*hw_devices));
    if (err) {
        // On failure av_reallocp_array frees the old table and clears the pointer, so a count left
        // above zero would make the next look-up index a null table.
        nb_hw_devices = 0;
        return NULL;
    }
    hw_devices[nb_hw_devices] = (tool_hw_device*)av_mallocz(sizeof(tool_hw_device));
    if (!hw_devices[nb_hw_devices])
        return NULL;
    return hw_devices[nb_hw_devices++];
}

// Finds the first free name made of type and number: cuda1 if cuda0 is taken. The caller owns the
// string; null means no memory or no free number.
static char* hw_device_default_name(AVHWDeviceType type)
{
    const char* type_name = av_hwdevice_get_type_name(type);
    char* name;
    size_t index_pos;
    int index, index_limit = 1000;
    index_pos = strlen(type_name);
    // Room for three digits and the terminator, hence the limit of 1000: cuda needs 4 + 4 = 8
    // bytes, which cuda999 fills exactly.
    name = (char*)av_malloc(index_pos + 4);
    if (!name)
        return NULL;
    for (index = 0; index < index_limit; index++) {
        snprintf(name, index_pos + 4, "%s%d", type_name, index);
        if (!hw_device_get_by_name(name))
            break;
    }
    if (index >= index_limit) {
        av_freep(&name);
        return NULL;
    }
    return name;
}

// Parses type[=name], then nothing, :device[,key=value,...] or @source, and lists the opened
// device. In cuda=gpu:1 the type is cuda, the name gpu and the device 1. dev_out may be null and
// is written on success; failures give a negative code.
int hw_device_init_from_string(const char* arg, tool_hw_device** dev_out)
{
    // These locals precede the first goto because C++ forbids jumping forward past an
    // initialisation; the null starts let the clean-up run from any step.
    AVDictionary* options = NULL;
    const char* errmsg, *p, *q;
    char *type_name = NULL, *name = NULL, *device = NULL;
    AVHWDeviceType type;
    tool_hw_device* dev, *src;
    AVBufferRef* device_ref = NULL;
    int err;
    size_t k;

    k = strcspn(arg, ":=@");
    p = arg + k;
    type_name = av_strndup(arg, k);
    if (!type_name) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    type = av_hwdevice_find_type_by_name(type_name);
    if (type == AV_HWDEVICE_TYPE_NONE) {
        errmsg = "unknown device type";
        goto invalid;
    }
    if (*p == '=') {
        // A comma ends the name, but no branch below accepts one there: cuda=gpu,x=1 is a parse
        // error, while cuda=gpu:,x=1 passes the option.
        k = strcspn(p + 1, ":@,");
        name = av_strndup(p + 1, k);
        if (!name) {
            err = AVERROR(ENOMEM);
            goto fail;
        }
        if (hw_device_get_by_name(name)) {
            errmsg = "named device already exists";
            goto invalid;
        }
        p += 1 + k;
    } else {
        name = hw_device_default_name(type);
        if (!name) {
            err = AVERROR(ENOMEM);
            goto fail;
        }
    }

    if (!*p) {
        err = av_hwdevice_ctx_create(&device_ref, type, NULL, NULL, 0);
        if (err < 0)
            goto fail;
    } else if (*p == ':') {
        ++p;
        q = strchr(p, ',');
        if (q) {
            // Nothing between colon and comma leaves device null, which requests the default
            // device with the given options.
            if (q - p > 0) {
                device = av_strndup(p, q - p);
                if (!device) {
                    err = AVERROR(ENOMEM);
                    goto fail;
                }
            }
            err = av_dict_parse_string(&options, q + 1, "=", ",", 0);
            if (err < 0) {
                errmsg = "failed to parse options";
                goto invalid;
            }
        }
        // Without a comma, p already is the whole device text; if that is empty, as in cuda:, null
        // selects the default device.
        err = av_hwdevice_ctx_create(&device_ref, type, q ? device : p[0] ? p : NULL, options, 0);
        if (err < 0)
            goto fail;
    } else if (*p == '@') {
        src = hw_device_get_by_name(p + 1);
        if (!src) {
            errmsg = "invalid source device name";
            goto invalid;
        }
        err = av_hwdevice_ctx_create_derived(&device_ref, type, src->device_ref, 0);
        if (err < 0)
            goto fail;
    } else {
        errmsg = "parse error";
        goto invalid;
    }

    dev = hw_device_add();
    if (!dev) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    dev->name = name;
    dev->type = type;
    dev->device_ref = device_ref;
    if (dev_out)
        *dev_out = dev;
    // The record owns the name now, so the clean-up below must not free it.
    name = NULL;
    err = 0;
done:
    av_freep(&type_name);
    av_freep(&name);
    av_freep(&device);
    av_dict_free(&options);
    return err;
// Jumps to here come with errmsg set and before a device has been opened, so device_ref needs no
// release.
invalid:
    av_log(NULL, AV_LOG_ERROR, "Invalid device specification \"%s\": %s\n", arg, errmsg);
    err = AVERROR(EINVAL);
    goto done;
fail:
    if (err != AVERROR(ENOMEM) || !name)
        av_log(NULL, AV_LOG_ERROR, "Device creation failed: %d.\n", err);
    av_buffer_unref(&device_ref);
    goto done;
}

// Opens a device under a generated name; a null device text means the default for the type.
// dev_out is left alone on failure, so a caller's null stays null.
static int hw_device_init_from_type(AVHWDeviceType type, const char* device, tool_hw_device** dev_out)
{
    AVBufferRef* device_ref = NULL;
    tool_hw_device* dev;
    int err;
    char* name = hw_device_default_name(type);
    if (!name) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    err = av_hwdevice_ctx_create(&device_ref, type, device, NULL, 0);
    if (err < 0) {
        av_log(NULL, AV_LOG_ERROR, "Device creation failed: %d.\n", err);
        goto fail;
    }
    dev = hw_device_add();
    if (!dev) {
        err = AVERROR(ENOMEM);
        goto fail;
    }
    dev->name = name;
    dev->type = type;
    dev->device_ref = device_ref;
    if (dev_out)
        *dev_out = dev;
    return 0;
fail:
    av_freep(&name);
    av_buffer_unref(&device_ref);
    return err;
}

// Drops the table's references and clears the globals, so the next run starts empty. A device
// still referenced by a codec or filter context lives until that reference goes.
void hw_device_free_all(void)
{
    for (int i = 0; i < nb_hw_devices; i++) {
        av_freep(&hw_devices[i]->name);
        av_buffer_unref(&hw_devices[i]->device_ref);
        av_freep(&hw_devices[i]);
    }
    av_freep(&hw_devices);
    nb_hw_devices = 0;
    filter_hw_device = NULL;
}

// Follows the codec's own order of configurations and takes the first type with a single listed
// device; a null configuration marks the end of the list.
static tool_hw_device* hw_device_match_by_codec(const AVCodec* codec)
{
    for (int i = 0;; i++) {
        const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
        if (!config)
            return NULL;
        if (!(config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX))
            continue;
        tool_hw_device* dev = hw_device_get_by_type(config->device_type);
        if (dev)
            return dev;
    }
}

// Finds or opens a device and attaches it to dec_ctx. hwaccel_device is first tried as a listed
// name and otherwise used as device text for opening a new one. Returning 0 does not prove that
// hardware is in use: several paths leave the context without a device.
int hw_device_setup_for_decode(tool_input_stream* ist)
{
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    tool_hw_device* dev = NULL;
    int err = AVERROR(ENODEV), auto_device = 0;

    if (ist->hwaccel_device) {
        dev = hw_device_get_by_name(ist->hwaccel_device);
        if (!dev) {
            if (ist->hwaccel_id == HWACCEL_AUTO) {
                auto_device = 1;
            } else if (ist->hwaccel_id == HWACCEL_GENERIC) {
                type = ist->hwaccel_device_type;
                err = hw_device_init_from_type(type, ist->hwaccel_device, &dev);
            } else {
                return 0;
            }
        } else {
            if (ist->hwaccel_id == HWACCEL_AUTO) {
                ist->hwaccel_device_type = dev->type;
            } else if (ist->hwaccel_device_type != dev->type) {
                av_log(ist->dec_ctx, AV_LOG_ERROR,
                       "Invalid hwaccel device specified for decoder: device %s of type %s is not usable with hwaccel %s.\n",
                       dev->name, av_hwdevice_get_type_name(dev->type), av_hwdevice_get_type_name(ist->hwaccel_device_type));
                return AVERROR(EINVAL);
            }
        }
    } else {
        if (ist->hwaccel_id == HWACCEL_AUTO) {
            auto_device = 1;
        } else if (ist->hwaccel_id == HWACCEL_GENERIC) {
            type = ist->hwaccel_device_type;
            dev = hw_device_get_by_type(type);
            if (!dev)
                err = hw_device_init_from_type(type, NULL, &dev);
        } else {
            // No acceleration was requested, yet the decoder itself may work through a device
            // context, so a matching listed device is offered; having none is no error.
            dev = hw_device_match_by_codec(ist->dec);
            if (!dev)
                return 0;
        }
    }

    if (auto_device) {
        if (!avcodec_get_hw_config(ist->dec, 0))
            return 0;
        // Listed devices are tried over all configurations before any new one is opened, which
        // avoids a needless second device.
        for (int i = 0; !dev; i++) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(ist->dec, i);
            if (!config)
                break;
            type = config->device_type;
            dev = hw_device_get_by_type(type);
            if (dev)
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with existing device %s.\n",
                       av_hwdevice_get_type_name(type), dev->name);
        }
        for (int i = 0; !dev; i++) {
            const AVCodecHWConfig* config = avcodec_get_hw_config(ist->dec, i);
            if (!config)
                break;
            type = config->device_type;
            // A type that fails to open is not fatal here; the loop moves on to the decoder's next
            // configuration.
            err = hw_device_init_from_type(type, ist->hwaccel_device, &dev);
            if (err < 0) {
                dev = NULL;
                continue;
            }
            if (ist->hwaccel_device)
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with new device created from %s.\n",
                       av_hwdevice_get_type_name(type), ist->hwaccel_device);
            else
                av_log(ist->dec_ctx, AV_LOG_INFO, "Using auto hwaccel type %s with new default device.\n",
                       av_hwdevice_get_type_name(type));
        }
        if (dev) {
            ist->hwaccel_device_type = type;
        } else {
            av_log(ist->dec_ctx, AV_LOG_INFO, "Auto hwaccel disabled: no device found.\n");
            ist->hwaccel_id = HWACCEL_NONE;
            return 0;
        }
    }

    // Applies only when no device was named. If the caller did name one, failing to open it falls
    // through to the error below.
    if (!dev && ist->hwaccel_id == HWACCEL_GENERIC && !ist->hwaccel_device) {
        // A named hardware type without a device on this machine (the converter
        // asks for one on every system): decode in software rather than fail.
        av_log(ist->dec_ctx, AV_LOG_WARNING, "No %s device available for decoder %s: decoding in software.\n",
               av_hwdevice_get_type_name(ist->hwaccel_device_type), ist->dec->name);
        ist->hwaccel_id = HWACCEL_NONE;
        return 0;
    }
    if (!dev) {
        av_log(ist->dec_ctx, AV_LOG_ERROR, "No device available for decoder: device type %s needed for codec %s.\n",
               av_hwdevice_get_type_name(ist->hwaccel_device_type), ist->dec->name);
        return err;
    }
    ist->dec_ctx->hw_device_ctx = av_buffer_ref(dev->device_ref);
    if (!ist->dec_ctx->hw_device_ctx)
        return AVERROR(ENOMEM);
    return 0;
}

// Prefers the filter graph's frames context, so frames can stay on the device, over a plain device
// context. dev is merely remembered during the loop because a later configuration may still accept
// the frames. With neither, it returns 0 and attaches nothing.
int hw_device_setup_for_encode(tool_output_stream* ost)
{
    const AVCodecHWConfig* config;
    tool_hw_device* dev = NULL;
    AVBufferRef* frames_ref = NULL;

    if (ost->filter) {
        // The sink keeps ownership of this reference, so it is not released here and the encoder
        // takes its own below.
        frames_ref = av_buffersink_get_hw_frames_ctx(ost->filter->filter);
        if (frames_ref && ((AVHWFramesContext*)frames_ref->data)->format == ost->enc_ctx->pix_fmt) {
            // candidate frames context
        } else {
            frames_ref = NULL;
        }
    }
    for (int i = 0;; i++) {
        config = avcodec_get_hw_config(ost->enc, i);
        if (!config)
            break;
        if (frames_ref && config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_FRAMES_CTX &&
            (config->pix_fmt == AV_PIX_FMT_NONE || config->pix_fmt == ost->enc_ctx->pix_fmt)) {
            av_log(ost->enc_ctx, AV_LOG_VERBOSE, "Using input frames context (format %s) with %s encoder.\n",
                   av_get_pix_fmt_name(ost->enc_ctx->pix_fmt), ost->enc->name);
            ost->enc_ctx->hw_frames_ctx = av_buffer_ref(frames_ref);
            if (!ost->enc_ctx->hw_frames_ctx)
                return AVERROR(ENOMEM);
            return 0;
        }
        if (!dev && config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)
            dev = hw_device_get_by_type(config->device_type);
    }
    if (dev) {
        av_log(ost->enc_ctx, AV_LOG_VERBOSE, "Using device %s (type %s) with %s encoder.\n", dev->name,
               av_hwdevice_get_type_name(dev->type), ost->enc->name);
        ost->enc_ctx->hw_device_ctx = av_buffer_ref(dev->device_ref);
        if (!ost->enc_ctx->hw_device_ctx)
            return AVERROR(ENOMEM);
    }
    return 0;
}

// Replaces a frame's contents in place with a copy in hwaccel_output_format, so the caller's
// pointer stays valid. avctx->opaque must hold the tool_input_stream. On failure the input frame
// keeps its data.
int hwaccel_retrieve_data(AVCodecContext* avctx, AVFrame* input)
{
    tool_input_stream* ist = (tool_input_stream*)avctx->opaque;
    AVFrame* output = NULL;
    AVPixelFormat output_format = ist->hwaccel_output_format;
    int err;
    if (input->format == output_format)
        return 0;
    output = av_frame_alloc();
    if (!output)
        return AVERROR(ENOMEM);
    output->format = output_format;
    err = av_hwframe_transfer_data(output, input, 0);
    if (err < 0) {
        av_log(avctx, AV_LOG_ERROR, "Failed to transfer data to output frame: %d.\n", err);
        av_frame_free(&output);
        return err;
    }
    // The transfer moves picture data; timestamps and other properties have to be copied
    // separately.
    err = av_frame_copy_props(output, input);
    if (err < 0) {
        av_frame_unref(output);
        av_frame_free(&output);
        return err;
    }
    // The input must be emptied first, because av_frame_move_ref overwrites its destination
    // without releasing it.
    av_frame_unref(input);
    av_frame_move_ref(input, output);
    av_frame_free(&output);
    return 0;
}

// Uses the chosen filter device, or the sole listed one. With two devices and no choice made, the
// filters get none. The graph must already contain its filters, since those added later are not
// reached.
int hw_device_setup_for_filter(tool_filter_graph* fg)
{
    tool_hw_device* dev = filter_hw_device;
    if (!dev && nb_hw_devices == 1)
        dev = hw_devices[0];
    if (dev) {
        for (unsigned i = 0; i < fg->graph->nb_filters; i++) {
            fg->graph->filters[i]->hw_device_ctx = av_buffer_ref(dev->device_ref);
            if (!fg->graph->filters[i]->hw_device_ctx)
                return AVERROR(ENOMEM);
        }
    }
    return 0;
}

int opt_init_hw_device(void*, const char*, const char* arg)
{
    if (!strcmp(arg, "list")) {
        AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
        printf("Supported hardware device types:\n");
        while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
            printf("%s\n", av_hwdevice_get_type_name(type));
        printf("\n");
        tool_exit(0);
        return 0;
    }
    return hw_device_init_from_string(arg, NULL);
}

// Accepts a single choice per run, and the name must already be listed, so the option that creates
// the device has to be handled first.
int opt_filter_hw_device(void*, const char*, const char* arg)
{
    if (filter_hw_device) {
        av_log(NULL, AV_LOG_ERROR, "Only one filter device can be used.\n");
        return AVERROR(EINVAL);
    }
    filter_hw_device = hw_device_get_by_name(arg);
    if (!filter_hw_device) {
        av_log(NULL, AV_LOG_ERROR, "Invalid filter device %s.\n", arg);
        return AVERROR(EINVAL);
    }
    return 0;
}

// Lists the types libavutil was built with, which does not show that a device is present.
int show_hwaccels(void*, const char*, const char*)
{
    AVHWDeviceType type = AV_HWDEVICE_TYPE_NONE;
    printf("Hardware acceleration methods:\n");
    while ((type = av_hwdevice_iterate_types(type)) != AV_HWDEVICE_TYPE_NONE)
        printf("%s\n", av_hwdevice_get_type_name(type));
    printf("\n");
    return 0;
}
