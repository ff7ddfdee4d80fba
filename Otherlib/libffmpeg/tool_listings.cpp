// The listing options: what the libraries offer, printed to standard output,
// and the help texts.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <map>

namespace fftool
{

namespace
{

const char* program = "ffmpeg";

// The media type is used as an index: video is 0 and gives 'V', subtitle is 3 and gives 'S'. The
// range check also catches the unknown type, which is -1 and gives '?'.
char type_letter(AVMediaType t)
{
    // in the order of the media type values, video first
    static const char letters[] = "VADST";
    return t >= AVMEDIA_TYPE_VIDEO && t <= AVMEDIA_TYPE_ATTACHMENT ? letters[t] : '?';
}

// Codec descriptors ordered by media type, then name.
std::vector<const AVCodecDescriptor*> sorted_descriptors()
{
    std::vector<const AVCodecDescriptor*> list;
    // The library's iterator takes the previous descriptor and starts from null, so the loop
    // condition itself does the step.
    for (const AVCodecDescriptor* d = nullptr; (d = avcodec_descriptor_next(d));)
        list.push_back(d);
    std::sort(list.begin(), list.end(), [](const AVCodecDescriptor* a, const AVCodecDescriptor* b) {
        if (a->type != b->type)
            return a->type < b->type;
        // strcmp orders by byte value, so capitals come before small letters.
        return strcmp(a->name, b->name) < 0;
    });
    return list;
}

// Walks all registered coders and calls fn for those of one codec and one direction, in the
// library's order. A codec may have several coders or none, so fn can run any number of times,
// including zero.
template <typename F>
void each_coder(AVCodecID id, bool encoder, F fn)
{
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate(&it))
        if (c->id == id && (encoder ? av_codec_is_encoder(c) : av_codec_is_decoder(c)))
            fn(c);
}

// Prints the options of a class and then, by recursion, those of its child classes, so one call on
// the codec class also reaches the private options of the coders. An option is shown if it has at
// least one of the flags. A null class is accepted because coders and formats without private
// options have none.
void show_class_options(const AVClass* cls, int flags)
{
    if (!cls)
        return;
    // av_opt_show2 expects an object that begins with a class pointer; the address of cls is just
    // that.
    av_opt_show2(&cls, nullptr, flags, 0);
    void* it = nullptr;
    while (const AVClass* child = av_opt_child_class_iterate(cls, &it))
        show_class_options(child, flags);
}

// An entry is printed if it has all bits of required, no bit of rejected and, unless alternative
// is 0, at least one bit of alternative. With required 0x14, an entry that has 0x10 but not 0x04
// is left out.
void show_option_section(const char* title, uint32_t required, uint32_t rejected, uint32_t alternative)
{
    printf("%s\n", title);
    // The option table ends with an entry whose name is null.
    for (const option_entry* po = tool_options; po->name; po++)
    {
        if ((po->flags & required) != required || (po->flags & rejected))
            continue;
        if (alternative && !(po->flags & alternative))
            continue;
        std::string left = po->name;
        if (po->arg_name && *po->arg_name)
            left = left + " " + po->arg_name;
        // Name and argument together are cut at 127 characters. Anything over 17 is still printed
        // whole and just pushes the help text to the right.
        if (left.size() > 127)
            left.resize(127);
        printf("-%-17s  %s\n", left.c_str(), po->help);
    }
    printf("\n");
}

// "full" implies "long", so it adds sections to that output. A null or empty topic prints the
// basic sections, and an unknown one logs an error and then prints the same.
void show_default_help(const char* topic)
{
    bool show_long = topic && (!strcmp(topic, "long") || !strcmp(topic, "full"));
    bool show_full = topic && !strcmp(topic, "full");
    if (topic && *topic && !show_long)
        tlog(AV_LOG_ERROR, "Unknown help option '%s'.\n", topic);

    show_usage();
    printf("Getting help:\n"
           "    -h      -- print basic options\n"
           "    -h long -- print more options\n"
           "    -h full -- print all options (including all format and codec specific options, very long)\n"
           "    -h type=name -- print all options for the named decoder/encoder/demuxer/muxer/filter/bsf/"
           "protocol\n"
           "    See man %s for detailed description of the options.\n"
           "\n",
           program);

    show_option_section("Print help / information / capabilities:", opt_listing, 0, 0);
    // With required 0 each entry passes the first test, so the rejected bits alone decide.
    show_option_section("Global options (affect whole program instead of just one file):", 0, 0xE804, 0);
    if (show_long)
        show_option_section("Advanced global options:", opt_expert, 0xE800, 0);
    // An entry here needs at least one of the 0xE000 bits. The two global sections reject all of
    // those bits, so no option turns up both there and here.
    show_option_section("Per-file main options:", 0, 0xA34, 0xE000);
    if (show_long)
        show_option_section("Advanced per-file options:", opt_expert, 0x230, 0xE000);
    show_option_section("Video options:", opt_video, 0x24, 0);
    // Both bits of 0x14 must be set. The plain audio section rejects either of them, so these
    // entries don't come up again there.
    if (show_long)
        show_option_section("Advanced Video options:", 0x14, 0x20, 0);
    show_option_section("Audio options:", opt_audio, 0x14, 0);
    if (show_long)
        show_option_section("Advanced Audio options:", 0x24, 0x10, 0);
    show_option_section("Subtitle options:", opt_subtitle, 0, 0);

    // Each library's class tree is walked with its own flags, since filters and bitstream filters
    // mark their options as video, audio or own parameters and not as decoding or encoding ones.
    if (show_full)
    {
        int coding = AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM;
        show_class_options(avcodec_get_class(), coding);
        show_class_options(avformat_get_class(), coding);
        show_class_options(avfilter_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_FILTERING_PARAM);
        show_class_options(av_bsf_get_class(),
                           AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_BSF_PARAM);
    }
}

// Each word carries its own trailing space, so the hits can be printed one after another. The
// three threading bits share one row, and any of them prints "threads" once. "none" appears only
// if no capability bit at all is set.
void print_capability_words(const AVCodec* c)
{
    static const struct
    {
        int bits;
        const char* word;
    } words[] = {
        {AV_CODEC_CAP_DRAW_HORIZ_BAND, "horizband "},
        {AV_CODEC_CAP_DR1, "dr1 "},
        {AV_CODEC_CAP_DELAY, "delay "},
        {AV_CODEC_CAP_SMALL_LAST_FRAME, "small "},
        {AV_CODEC_CAP_SUBFRAMES, "subframes "},
        {AV_CODEC_CAP_EXPERIMENTAL, "exp "},
        {AV_CODEC_CAP_CHANNEL_CONF, "chconf "},
        {AV_CODEC_CAP_PARAM_CHANGE, "paramchange "},
        {AV_CODEC_CAP_VARIABLE_FRAME_SIZE, "variable "},
        {AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS, "threads "},
        {AV_CODEC_CAP_AVOID_PROBING, "avoidprobe "},
        {AV_CODEC_CAP_HARDWARE, "hardware "},
        {AV_CODEC_CAP_HYBRID, "hybrid "},
    };
    printf("    General capabilities: ");
    for (auto& w : words)
        if (c->capabilities & w.bits)
            printf("%s", w.word);
    if (!c->capabilities)
        printf("none");
    printf("\n");
}

// Prints one coder in full. The supported lists may be null, in which case the section is left
// out, and each list has its own end mark: a zero numerator, rate or channel count, or the NONE
// value of its format type.
void print_coder(const AVCodec* c, bool encoder)
{
    printf("%s %s [%s]:\n", encoder ? "Encoder" : "Decoder", c->name, c->long_name ? c->long_name : "");
    print_capability_words(c);
    if (c->type == AVMEDIA_TYPE_VIDEO || c->type == AVMEDIA_TYPE_AUDIO)
    {
        // The threading bits are compared as a set, so frame and slice together need a case of
        // their own.
        int threads =
            c->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS);
        const char* kind = "none";
        if (threads == AV_CODEC_CAP_FRAME_THREADS)
            kind = "frame";
        else if (threads == AV_CODEC_CAP_SLICE_THREADS)
            kind = "slice";
        else if (threads == (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS))
            kind = "frame and slice";
        else if (threads == AV_CODEC_CAP_OTHER_THREADS)
            kind = "other";
        printf("    Threading capabilities: %s\n", kind);
    }
    // Asking for entry 0 tells whether there are any, so the heading isn't printed over an empty
    // list.
    if (avcodec_get_hw_config(c, 0))
    {
        printf("    Supported hardware devices: ");
        for (int i = 0; const AVCodecHWConfig* cfg = avcodec_get_hw_config(c, i); i++)
            printf("%s ", av_hwdevice_get_type_name(cfg->device_type));
        printf("\n");
    }
    if (c->supported_framerates)
    {
        printf("    Supported framerates:");
        for (const AVRational* r = c->supported_framerates; r->num; r++)
            printf(" %d/%d", r->num, r->den);
        printf("\n");
    }
    if (c->pix_fmts)
    {
        printf("    Supported pixel formats:");
        for (const AVPixelFormat* p = c->pix_fmts; *p != AV_PIX_FMT_NONE; p++)
            printf(" %s", av_get_pix_fmt_name(*p));
        printf("\n");
    }
    if (c->supported_samplerates)
    {
        printf("    Supported sample rates:");
        for (const int* r = c->supported_samplerates; *r; r++)
            printf(" %d", *r);
        printf("\n");
    }
    if (c->sample_fmts)
    {
        printf("    Supported sample formats:");
        for (const AVSampleFormat* f = c->sample_fmts; *f != AV_SAMPLE_FMT_NONE; f++)
            printf(" %s", av_get_sample_fmt_name(*f));
        printf("\n");
    }
    if (c->ch_layouts)
    {
        printf("    Supported channel layouts:");
        for (const AVChannelLayout* l = c->ch_layouts; l->nb_channels; l++)
        {
            char name[128];
            av_channel_layout_describe(l, name, sizeof(name));
            printf(" %s", name);
        }
        printf("\n");
    }
    // Only options for the direction asked about are shown, which matters where an option class
    // has both kinds.
    show_class_options(c->priv_class, encoder ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM);
}

// The name is tried first as a coder and then as a codec. For encoders "libx264" is a coder and
// prints that one alone, while "h264" names only the codec, so each H.264 encoder in the build is
// printed.
void help_for_coder(const char* name, bool encoder)
{
    if (!name || !*name)
    {
        tlog(AV_LOG_ERROR, "No codec name specified.\n");
        return;
    }
    const AVCodec* c = encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    if (c)
    {
        print_coder(c, encoder);
        return;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name);
    if (!d)
    {
        tlog(AV_LOG_ERROR, "Codec '%s' is not recognized by FFmpeg.\n", name);
        return;
    }
    // Set from inside the callback, as each_coder itself doesn't report whether it found a coder.
    bool any = false;
    each_coder(d->id, encoder, [&](const AVCodec* coder) {
        any = true;
        print_coder(coder, encoder);
    });
    if (!any)
        tlog(AV_LOG_ERROR,
             "Codec '%s' is known to FFmpeg, but no %s for it are available. FFmpeg might need to be recompiled "
             "with additional external libraries.\n",
             name, encoder ? "encoders" : "decoders");
}

// The lookup accepts one of several names of a demuxer: "mp4" finds the one whose full name is a
// comma-separated list containing it, and the heading prints that full list.
void help_for_demuxer(const char* name)
{
    const AVInputFormat* f = av_find_input_format(name);
    if (!f)
    {
        tlog(AV_LOG_ERROR, "Unknown format '%s'.\n", name);
        return;
    }
    printf("Demuxer %s [%s]:\n", f->name, f->long_name ? f->long_name : "");
    if (f->extensions)
        printf("    Common extensions: %s.\n", f->extensions);
    show_class_options(f->priv_class, AV_OPT_FLAG_DECODING_PARAM);
}

void help_for_muxer(const char* name)
{
    // File name and MIME type are null, so only the short name can match.
    const AVOutputFormat* f = av_guess_format(name, nullptr, nullptr);
    if (!f)
    {
        tlog(AV_LOG_ERROR, "Unknown format '%s'.\n", name);
        return;
    }
    printf("Muxer %s [%s]:\n", f->name, f->long_name ? f->long_name : "");
    if (f->extensions)
        printf("    Common extensions: %s.\n", f->extensions);
    if (f->mime_type)
        printf("    Mime type: %s.\n", f->mime_type);
    const struct
    {
        AVCodecID id;
        const char* what;
    } defaults[] = {{f->video_codec, "video"}, {f->audio_codec, "audio"}, {f->subtitle_codec, "subtitle"}};
    for (auto& d : defaults)
    {
        // A muxer without a default for a media type has AV_CODEC_ID_NONE there, and that line is
        // skipped.
        const AVCodecDescriptor* desc = d.id != AV_CODEC_ID_NONE ? avcodec_descriptor_get(d.id) : nullptr;
        if (desc)
            printf("    Default %s codec: %s.\n", d.what, desc->name);
    }
    show_class_options(f->priv_class, AV_OPT_FLAG_ENCODING_PARAM);
}

void help_for_protocol(const char* name)
{
    if (!name || !*name)
    {
        tlog(AV_LOG_ERROR, "No protocol name specified.\n");
        return;
    }
    const AVClass* cls = avio_protocol_get_class(name);
    if (!cls)
    {
        tlog(AV_LOG_ERROR, "Unknown protocol '%s'.\n", name);
        return;
    }
    show_class_options(cls, AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
}

void help_for_bsf(const char* name)
{
    if (!name || !*name)
    {
        tlog(AV_LOG_ERROR, "No bitstream filter name specified.\n");
        return;
    }
    const AVBitStreamFilter* f = av_bsf_get_by_name(name);
    if (!f)
    {
        tlog(AV_LOG_ERROR, "Unknown bit stream filter '%s'.\n", name);
        return;
    }
    printf("Bit stream filter %s\n", f->name);
    printf("    Supported codecs:");
    // A null list means that the filter isn't tied to certain codecs; otherwise the list ends with
    // AV_CODEC_ID_NONE.
    if (f->codec_ids)
        for (const AVCodecID* id = f->codec_ids; *id != AV_CODEC_ID_NONE; id++)
            printf(" %s", avcodec_get_name(*id));
    else
        printf(" All");
    printf("\n");
    show_class_options(f->priv_class, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_BSF_PARAM);
}

// Bits to be combined for list_formats. devices_only merely narrows the result, so without one of
// the other two nothing is listed.
enum format_kinds
{
    with_muxers = 1,
    with_demuxers = 2,
    devices_only = 4
};

// Relies on the order of the library's category values, where the device categories lie next to
// each other from video output to input. A format without a class is no device.
bool is_device(const AVClass* cls)
{
    return cls && cls->category >= AV_CLASS_CATEGORY_DEVICE_VIDEO_OUTPUT &&
           cls->category <= AV_CLASS_CATEGORY_DEVICE_INPUT;
}

// Collects muxers and demuxers in a map keyed by name, which merges both directions into one row
// and sorts the output. "wav" exists on both sides and shows "DE". The key is the full name, so
// the muxer "mov" and the demuxer whose name is a list beginning with "mov" get separate rows.
void list_formats(int kinds)
{
    struct row
    {
        bool demux = false, mux = false;
        const char* long_name = nullptr;
    };
    std::map<std::string, row> rows;
    bool devices = kinds & devices_only;
    if (kinds & with_muxers)
    {
        void* it = nullptr;
        while (const AVOutputFormat* f = av_muxer_iterate(&it))
        {
            if (devices && !is_device(f->priv_class))
                continue;
            // Creates the row on first use with both flags false, or finds the one already there.
            row& r = rows[f->name];
            r.mux = true;
            r.long_name = f->long_name;
        }
    }
    if (kinds & with_demuxers)
    {
        void* it = nullptr;
        while (const AVInputFormat* f = av_demuxer_iterate(&it))
        {
            if (devices && !is_device(f->priv_class))
                continue;
            row& r = rows[f->name];
            r.demux = true;
            // The demuxers come second, so their description replaces the muxer's in a shared row.
            r.long_name = f->long_name;
        }
    }
    printf("%s\n"
           " D. = Demuxing supported\n"
           " .E = Muxing supported\n"
           " --\n",
           devices ? "Devices:" : "File formats:");
    for (auto& [name, r] : rows)
        printf(" %s%s %-15s %s\n", r.demux ? "D" : " ", r.mux ? "E" : " ", name.c_str(),
               r.long_name ? r.long_name : " ");
}

// Goes by codec and then by coder, so the coders of one codec stand together in the order of
// sorted_descriptors, not in that of their own names.
void list_coders(bool encoder)
{
    printf("%s:\n"
           " V..... = Video\n"
           " A..... = Audio\n"
           " S..... = Subtitle\n"
           " .F.... = Frame-level multithreading\n"
           " ..S... = Slice-level multithreading\n"
           " ...X.. = Codec is experimental\n"
           " ....B. = Supports draw_horiz_band\n"
           " .....D = Supports direct rendering method 1\n"
           " ------\n",
           encoder ? "Encoders" : "Decoders");
    for (const AVCodecDescriptor* d : sorted_descriptors())
    {
        each_coder(d->id, encoder, [&](const AVCodec* c) {
            int caps = c->capabilities;
            printf(" %c%c%c%c%c%c", type_letter(c->type), (caps & AV_CODEC_CAP_FRAME_THREADS) ? 'F' : '.',
                   (caps & AV_CODEC_CAP_SLICE_THREADS) ? 'S' : '.', (caps & AV_CODEC_CAP_EXPERIMENTAL) ? 'X' : '.',
                   (caps & AV_CODEC_CAP_DRAW_HORIZ_BAND) ? 'B' : '.', (caps & AV_CODEC_CAP_DR1) ? 'D' : '.');
            printf(" %-20s %s", c->name, c->long_name ? c->long_name : "");
            // The codec is named only if the coder is called differently: "libx264" gets "(codec
            // h264)", while the decoder "h264" gets nothing.
            if (strcmp(c->name, d->name))
                printf(" (codec %s)", d->name);
            printf("\n");
        });
    }
}

// "VA->V", "|->A", "N->V": the kinds of pads on both sides of a filter.
std::string filter_pads_text(const AVFilter* f, bool outputs)
{
    // Fixed pads give one letter each and a variable number of pads adds an 'N' after them. Two
    // video inputs and one video output read "VV->V" once show_filters has joined both sides.
    std::string s;
    unsigned n = avfilter_filter_pad_count(f, outputs);
    const AVFilterPad* pads = outputs ? f->outputs : f->inputs;
    for (unsigned i = 0; i < n; i++)
    {
        AVMediaType t = avfilter_pad_get_type(pads, (int)i);
        s += t == AVMEDIA_TYPE_VIDEO ? 'V' : t == AVMEDIA_TYPE_AUDIO ? 'A' : '?';
    }
    if (f->flags & (outputs ? AVFILTER_FLAG_DYNAMIC_OUTPUTS : AVFILTER_FLAG_DYNAMIC_INPUTS))
        s += 'N';
    // No fixed and no dynamic pads on this side means a source or a sink, so a video source reads
    // "|->V". This must come after the 'N' test, or a filter with only dynamic pads would be
    // marked too.
    if (s.empty())
        s = "|";
    return s;
}

}  // namespace

void show_usage()
{
    tlog(AV_LOG_INFO, "Hyper fast Audio and Video encoder\n");
    tlog(AV_LOG_INFO, "usage: %s [options] [[infile options] -i infile]... {[outfile options] outfile}...\n", program);
    tlog(AV_LOG_INFO, "\n");
}

// The parameters are unused; the show_ functions for the listing options share one signature so
// that they can be called alike.
int show_license(per_file_options*, const char*, const char*)
{
    printf("%s is free software; you can redistribute it and/or\n"
           "modify it under the terms of the GNU Lesser General Public\n"
           "License as published by the Free Software Foundation; either\n"
           "version 2.1 of the License, or (at your option) any later version.\n"
           "\n"
           "%s is distributed in the hope that it will be useful,\n"
           "but WITHOUT ANY WARRANTY; without even the implied warranty of\n"
           "MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU\n"
           "Lesser General Public License for more details.\n"
           "\n"
           "You should have received a copy of the GNU Lesser General Public\n"
           "License along with %s; if not, write to the Free Software\n"
           "Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston, MA 02110-1301 USA\n",
           program, program, program);
    return 0;
}

// Splits the argument at the first '=': "encoder=libx264" gives topic "encoder" and name
// "libx264". Without '=' the name stays empty, and the helpers for coders, protocols and bitstream
// filters then report a missing name.
int show_help(per_file_options*, const char*, const char* arg)
{
    // Comes before any output, because the usage lines and the option tables go through the log,
    // not through printf.
    install_log_callback(help_log_printer);
    std::string topic = arg ? arg : "";
    std::string name;
    size_t eq = topic.find('=');
    if (eq != std::string::npos)
    {
        // The name must be copied before erase cuts it off. A second '=' stays part of the name.
        name = topic.substr(eq + 1);
        topic.erase(eq);
    }
    if (topic == "decoder" || topic == "encoder")
        help_for_coder(name.c_str(), topic == "encoder");
    else if (topic == "demuxer")
        help_for_demuxer(name.c_str());
    else if (topic == "muxer")
        help_for_muxer(name.c_str());
    else if (topic == "protocol")
        help_for_protocol(name.c_str());
    else if (topic == "bsf")
        help_for_bsf(name.c_str());
    else
        show_default_help(arg);
    return 0;
}

int show_version(per_file_options*, const char*, const char*)
{
    install_log_callback(help_log_printer);
    return 0;
}

int show_buildconf(per_file_options*, const char*, const char*)
{
    install_log_callback(help_log_printer);
    tlog(AV_LOG_INFO, "\n%sconfiguration:\n", "  ");
    return 0;
}

int show_formats(per_file_options*, const char*, const char*)
{
    list_formats(with_muxers | with_demuxers);
    return 0;
}

int show_muxers(per_file_options*, const char*, const char*)
{
    list_formats(with_muxers);
    return 0;
}

int show_demuxers(per_file_options*, const char*, const char*)
{
    list_formats(with_demuxers);
    return 0;
}

int show_devices(per_file_options*, const char*, const char*)
{
    // Both directions are needed here, as devices_only by itself selects nothing.
    list_formats(with_muxers | with_demuxers | devices_only);
    return 0;
}

// Prints one line per codec, not per coder. Each codec is run through each_coder once for decoders
// and once for encoders to learn whether there are any and whether one has a name other than the
// codec's; only then are the names listed.
int show_codecs(per_file_options*, const char*, const char*)
{
    printf("Codecs:\n"
           " D..... = Decoding supported\n"
           " .E.... = Encoding supported\n"
           " ..V... = Video codec\n"
           " ..A... = Audio codec\n"
           " ..S... = Subtitle codec\n"
           " ...I.. = Intra frame-only codec\n"
           " ....L. = Lossy compression\n"
           " .....S = Lossless compression\n"
           " -------\n");
    for (const AVCodecDescriptor* d : sorted_descriptors())
    {
        if (strstr(d->name, "_deprecated"))
            continue;
        bool has_dec = false, has_enc = false, renamed_dec = false, renamed_enc = false;
        each_coder(d->id, false, [&](const AVCodec* c) {
            has_dec = true;
            // Once one name differs the flag stays set, whatever the coders after it are called.
            renamed_dec |= strcmp(c->name, d->name) != 0;
        });
        each_coder(d->id, true, [&](const AVCodec* c) {
            has_enc = true;
            renamed_enc |= strcmp(c->name, d->name) != 0;
        });
        printf(" %c%c%c%c%c%c", has_dec ? 'D' : '.', has_enc ? 'E' : '.', type_letter(d->type),
               (d->props & AV_CODEC_PROP_INTRA_ONLY) ? 'I' : '.', (d->props & AV_CODEC_PROP_LOSSY) ? 'L' : '.',
               (d->props & AV_CODEC_PROP_LOSSLESS) ? 'S' : '.');
        printf(" %-20s %s", d->name, d->long_name ? d->long_name : "");
        // 0 stands for decoders and 1 for encoders. If one name differs, the whole list is
        // printed, including a coder named like the codec; a codec whose only decoder has the
        // codec's own name gets no decoder list.
        for (int encoder = 0; encoder < 2; encoder++)
        {
            if (!(encoder ? renamed_enc : renamed_dec))
                continue;
            printf(" (%s: ", encoder ? "encoders" : "decoders");
            each_coder(d->id, encoder, [](const AVCodec* c) { printf("%s ", c->name); });
            printf(")");
        }
        printf("\n");
    }
    return 0;
}

int show_decoders(per_file_options*, const char*, const char*)
{
    list_coders(false);
    return 0;
}

int show_encoders(per_file_options*, const char*, const char*)
{
    list_coders(true);
    return 0;
}

int show_bsfs(per_file_options*, const char*, const char*)
{
    printf("Bitstream filters:\n");
    void* it = nullptr;
    while (const AVBitStreamFilter* f = av_bsf_iterate(&it))
        printf("%s\n", f->name);
    printf("\n");
    return 0;
}

// The library lists input and output protocols in separate walks, so one that works both ways,
// such as "file", is printed twice.
int show_protocols(per_file_options*, const char*, const char*)
{
    printf("Supported file protocols:\nInput:\n");
    void* it = nullptr;
    while (const char* name = avio_enum_protocols(&it, 0))
        printf("  %s\n", name);
    printf("Output:\n");
    // The second walk has to begin from null like the first.
    it = nullptr;
    while (const char* name = avio_enum_protocols(&it, 1))
        printf("  %s\n", name);
    return 0;
}

// Each filter's pads are turned into one text first, so that the column can be padded to 10
// characters as a whole.
int show_filters(per_file_options*, const char*, const char*)
{
    printf("Filters:\n"
           "  T.. = Timeline support\n"
           "  .S. = Slice threading\n"
           "  ..C = Command support\n"
           "  A = Audio input/output\n"
           "  V = Video input/output\n"
           "  N = Dynamic number and/or type of input/output\n"
           "  | = Source or sink filter\n");
    void* it = nullptr;
    while (const AVFilter* f = av_filter_iterate(&it))
    {
        std::string pads = filter_pads_text(f, false) + "->" + filter_pads_text(f, true);
        printf(" %c%c%c %-17s %-10s %s\n", (f->flags & AVFILTER_FLAG_SUPPORT_TIMELINE) ? 'T' : '.',
               (f->flags & AVFILTER_FLAG_SLICE_THREADS) ? 'S' : '.', f->process_command ? 'C' : '.', f->name,
               pads.c_str(), f->description ? f->description : "");
    }
    return 0;
}

// The bits per pixel are an average over the picture: yuv420p has 3 components but 12 bits, as its
// two colour planes are subsampled.
int show_pix_fmts(per_file_options*, const char*, const char*)
{
    printf("Pixel formats:\n"
           "I.... = Supported Input  format for conversion\n"
           ".O... = Supported Output format for conversion\n"
           "..H.. = Hardware accelerated format\n"
           "...P. = Paletted format\n"
           "....B = Bitstream format\n"
           "FLAGS NAME            NB_COMPONENTS BITS_PER_PIXEL\n"
           "-----\n");
    for (const AVPixFmtDescriptor* d = nullptr; (d = av_pix_fmt_desc_next(d));)
    {
        AVPixelFormat f = av_pix_fmt_desc_get_id(d);
        printf("%c%c%c%c%c %-16s       %d            %2d\n", sws_isSupportedInput(f) ? 'I' : '.',
               sws_isSupportedOutput(f) ? 'O' : '.', (d->flags & AV_PIX_FMT_FLAG_HWACCEL) ? 'H' : '.',
               (d->flags & AV_PIX_FMT_FLAG_PAL) ? 'P' : '.', (d->flags & AV_PIX_FMT_FLAG_BITSTREAM) ? 'B' : '.',
               d->name, d->nb_components, av_get_bits_per_pixel(d));
    }
    return 0;
}

int show_layouts(per_file_options*, const char*, const char*)
{
    printf("Individual channels:\n"
           "NAME           DESCRIPTION\n");
    // The ids are tried one by one because they have gaps: 0 is "FL", while 18 has no name of its
    // own, comes back as "USR18" and is skipped.
    for (int i = 0; i < 63; i++)
    {
        char name[64], description[128];
        if (av_channel_name(name, sizeof(name), (AVChannel)i) < 0)
            continue;
        if (strf("USR%d", i) == name)  // the library's placeholder for an unnamed channel
            continue;
        av_channel_description(description, sizeof(description), (AVChannel)i);
        printf("%-14s %s\n", name, description);
    }
    printf("\nStandard channel layouts:\n"
           "NAME           DECOMPOSITION\n");
    void* it = nullptr;
    // The iterator keeps its place in it and returns null after the last standard layout.
    while (const AVChannelLayout* l = av_channel_layout_standard(&it))
    {
        char name[128];
        av_channel_layout_describe(l, name, sizeof(name));
        printf("%-14s ", name);
        for (int c = 0; c < l->nb_channels; c++)
        {
            char ch[64];
            av_channel_name(ch, sizeof(ch), av_channel_layout_channel_from_index(l, (unsigned)c));
            // The plus goes before each channel but the first, so stereo reads "FL+FR".
            printf("%s%s", c ? "+" : "", ch);
        }
        printf("\n");
    }
    return 0;
}

int show_sample_fmts(per_file_options*, const char*, const char*)
{
    // Starts at -1 on purpose: for a negative format the library returns the column headings
    // instead of a format line.
    for (int i = -1; i < AV_SAMPLE_FMT_NB; i++)
    {
        char line[128];
        printf("%s\n", av_get_sample_fmt_string(line, sizeof(line), (AVSampleFormat)i));
    }
    return 0;
}

int show_colors(per_file_options*, const char*, const char*)
{
    printf("%-32s #RRGGBB\n", "name");
    const uint8_t* c = nullptr;
    int i = 0;
    // The index goes up until the library has no more names, and c is set to the colour's bytes on
    // each hit.
    while (const char* name = av_get_known_color_name(i++, &c))
    {
        // Joins red, green and blue into one number: 255, 165, 0 gives ffa500. The width of 6 with
        // leading zeros keeps blue at 0000ff.
        unsigned rgb = (unsigned)c[0] << 16 | (unsigned)c[1] << 8 | c[2];
        printf("%-32s #%06x\n", name, rgb);
    }
    return 0;
}

int show_hwaccels(per_file_options*, const char*, const char*)
{
    printf("Hardware acceleration methods:\n");
    // AV_HWDEVICE_TYPE_NONE is both the start value and the end mark, so the condition has to step
    // before it compares.
    for (AVHWDeviceType t = AV_HWDEVICE_TYPE_NONE; (t = av_hwdevice_iterate_types(t)) != AV_HWDEVICE_TYPE_NONE;)
        printf("%s\n", av_hwdevice_get_type_name(t));
    printf("\n");
    return 0;
}

}  // namespace fftool
