// From the argument vector to open files: the order of the opening steps,
// and the input side (one input file, its streams and their decoders).
#include "Otherlib/libffmpeg/key_frame_seek.h"
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fftool
{

namespace
{

using opener = int (*)(per_file_options& o, const char* name);

// Each group gets a fresh per_file_options, so options of one file don't leak into the next. Files
// are opened in group order and the first failure stops the loop; files opened before it stay
// open. An empty list returns 0.
int open_group_files(std::vector<tool_option_group>& groups, const char* kind, opener open)
{
    for (auto& g : groups)
    {
        per_file_options o;
        // open_input_file edits the format_opts and codec_opts of the group through this pointer,
        // so the changes outlive o.
        o.group = &g;
        int ret = apply_option_group(&o, g);
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Error parsing options for %s file %s.\n", kind, g.arg.c_str());
            return ret;
        }
        tlog(AV_LOG_DEBUG, "Opening an %s file: %s.\n", kind, g.arg.c_str());
        ret = open(o, g.arg.c_str());
        if (ret < 0)
        {
            tlog(AV_LOG_ERROR, "Error opening %s file %s.\n", kind, g.arg.c_str());
            return ret;
        }
        tlog(AV_LOG_DEBUG, "Successfully opened the file.\n");
    }
    return 0;
}

// The decoder forced for a whole media type with -c:v, -c:a, -c:s or -c:d.
const AVCodec* forced_decoder(const per_file_options& o, const char* type_spec, AVMediaType type)
{
    // The specifier is compared as a whole, so an entry for "v:0" doesn't count for "v". The loop
    // runs to the end, so the last matching entry wins.
    const char* name = nullptr;
    for (auto& v : o.codecs)
        if (v.specifier == type_spec)
            name = v.text.c_str();
    return name ? find_codec_or_die(name, type, false) : nullptr;
}

// A decoder named by the user also puts its codec id into codecpar, so later lookups by id see the
// forced codec. Without a name the stream's own id decides, and the result is null where no
// decoder is built in.
const AVCodec* choose_decoder(const per_file_options& o, AVFormatContext* s, AVStream* st)
{
    const char* name = last_text(o, &per_file_options::codecs, s, st);
    if (name)
    {
        const AVCodec* c = find_codec_or_die(name, st->codecpar->codec_type, false);
        st->codecpar->codec_id = c->id;
        return c;
    }
    return avcodec_find_decoder(st->codecpar->codec_id);
}

// Fills in a default layout where the stream gives only a channel count. The count must lie
// between 1 and guess_layout_max: 2 channels become stereo, but with a limit of 1 the layout stays
// unspecified.
void guess_channel_layout(tool_input_stream* ist)
{
    AVCodecContext* dec = ist->dec_ctx.get();
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        return;
    int channels = dec->ch_layout.nb_channels;
    if (channels <= 0 || channels > ist->guess_layout_max)
        return;
    // The count had to be read before this call, which clears the layout together with
    // nb_channels.
    av_channel_layout_uninit(&dec->ch_layout);
    av_channel_layout_default(&dec->ch_layout, channels);
    char name[256];
    av_channel_layout_describe(&dec->ch_layout, name, sizeof(name));
    tlog(AV_LOG_WARNING, "Guessed Channel Layout for Input Stream #%d.%d : %s\n", ist->file_index, ist->st->index,
         name);
}

// Appends one tool_input_stream per demuxer stream, in the same order, so stream i of this file
// sits at first_stream + i in run.input_streams. The decoder context is filled from codecpar,
// adjusted by the options, and copied back to codecpar at the end.
void add_input_streams(const per_file_options& o, AVFormatContext* ic, int file_index)
{
    for (unsigned i = 0; i < ic->nb_streams; i++)
    {
        AVStream* st = ic->streams[i];
        AVCodecParameters* par = st->codecpar;
        run.input_streams.push_back(std::make_unique<tool_input_stream>());
        // The vector holds unique_ptrs, so this raw pointer stays valid when later streams make
        // the vector grow.
        tool_input_stream* ist = run.input_streams.back().get();
        ist->st = st;
        ist->file_index = file_index;
        // A stream starts out discarded both in the tool's own flag and in the demuxer, which may
        // then drop its packets before returning them.
        ist->discard = true;
        st->discard = AVDISCARD_ALL;
        ist->pkt.reset(av_packet_alloc());
        if (!ist->pkt)
            end_run(1);

        ist->ts_scale = last_real(o, &per_file_options::ts_scales, ic, st, 1.0);
        ist->autorotate = (int)last_int(o, &per_file_options::autorotate, ic, st, 1);
        if (const char* tag = last_text(o, &per_file_options::tags, ic, st))
            par->codec_tag = parse_codec_tag(tag);

        ist->dec = choose_decoder(o, ic, st);
        // Must follow choose_decoder, which may have changed par->codec_id.
        ist->decoder_opts = select_codec_options(o.group->codec_opts, par->codec_id, ic, st, ist->dec);
        // The default of -1 tells "not given" apart from an explicit 0 or 1.
        ist->reinit_filters = (int)last_int(o, &per_file_options::reinit_filters, ic, st, -1);

        AVMediaType type = par->codec_type;
        if ((o.no_video && type == AVMEDIA_TYPE_VIDEO) || (o.no_audio && type == AVMEDIA_TYPE_AUDIO) ||
            (o.no_subtitle && type == AVMEDIA_TYPE_SUBTITLE) || (o.no_data && type == AVMEDIA_TYPE_DATA))
            ist->user_discard = AVDISCARD_ALL;
        // Evaluated after the no_video group of flags, so a discard level given for the stream
        // replaces the AVDISCARD_ALL set there.
        if (const char* level = last_text(o, &per_file_options::discards, ic, st))
        {
            // The decoder option skip_frame is borrowed as a parser: its named constants turn a
            // text such as "nokey" into the AVDiscard value. The address of cc can stand for an
            // object because the option functions only read the class pointer at its start.
            const AVClass* cc = avcodec_get_class();
            const AVOption* skip = av_opt_find(&cc, "skip_frame", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
            if (!skip || av_opt_eval_int(&cc, skip, level, &ist->user_discard) < 0)
            {
                tlog(AV_LOG_FATAL, "Error parsing discard %s.\n", level);
                end_run(1);
            }
        }

        ist->dec_ctx.reset(avcodec_alloc_context3(ist->dec));
        if (!ist->dec_ctx)
        {
            tlog(AV_LOG_ERROR, "Error allocating the decoder context.\n");
            end_run(1);
        }
        if (avcodec_parameters_to_context(ist->dec_ctx.get(), par) < 0)
        {
            tlog(AV_LOG_ERROR, "Error initializing the decoder context.\n");
            end_run(1);
        }
        if (o.bitexact)
            ist->dec_ctx->flags |= AV_CODEC_FLAG_BITEXACT;

        switch (type)
        {
        case AVMEDIA_TYPE_VIDEO:
            if (!ist->dec)
                ist->dec = avcodec_find_decoder(par->codec_id);
            // The average rate goes to the decoder context, while a rate given by the user is kept
            // apart in ist->frame_rate.
            ist->dec_ctx->framerate = st->avg_frame_rate;
            if (const char* rate = last_text(o, &per_file_options::frame_rates, ic, st))
            {
                if (av_parse_video_rate(&ist->frame_rate, rate) < 0)
                {
                    tlog(AV_LOG_FATAL, "Error parsing framerate %s.\n", rate);
                    end_run(1);
                }
            }
            ist->top_field_first = (int)last_int(o, &per_file_options::field_orders, ic, st, -1);
            read_hwaccel_settings(o, ic, ist);
            break;
        case AVMEDIA_TYPE_AUDIO:
            // Has to be stored before guess_channel_layout reads it. INT_MAX means that no count
            // is too large to guess for.
            ist->guess_layout_max = (int)last_int(o, &per_file_options::guess_layout_max, ic, st, INT_MAX);
            guess_channel_layout(ist);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ist->fix_sub_duration = (int)last_int(o, &per_file_options::fix_sub_duration, ic, st, 0);
            if (const char* size = last_text(o, &per_file_options::canvas_sizes, ic, st))
            {
                // The size is parsed straight into the decoder context, and the copy back to
                // codecpar below carries it to the stream.
                if (av_parse_video_size(&ist->dec_ctx->width, &ist->dec_ctx->height, size) < 0)
                {
                    tlog(AV_LOG_FATAL, "Invalid canvas size: %s.\n", size);
                    end_run(1);
                }
            }
            break;
        default:
            break;
        }

        // Brings the guessed layout and the canvas size back into the stream parameters, where
        // av_dump_format, called after this function, reads them.
        if (avcodec_parameters_from_context(par, ist->dec_ctx.get()) < 0)
        {
            tlog(AV_LOG_ERROR, "Error initializing the decoder context.\n");
            end_run(1);
        }
    }
}

// Whether a name taken from a file's contents may name a file here: a plain
// file name in the current folder, which no protocol or special file could
// read as its own ("tcp:...", "pipe:2", "file:..."), and no hidden file
// (".bashrc", "..").
bool plain_local_name(const std::string& name)
{
    // A colon anywhere refuses the name, so "a:b.ttf" fails even if no protocol is called "a". The
    // empty test comes first because name[0] is looked at next.
    return !name.empty() && name[0] != '.' && name.find(':') == std::string::npos &&
           name.find('/') == std::string::npos;
}

// Writes an attachment under a name from the file: a new file only, made
// here and now, never an existing file nor the target of a link (dangling
// or not) planted at that name.
void write_new_file(const std::string& name, const uint8_t* data, int size)
{
    // O_CREAT with O_EXCL makes the test for an existing name and the creation one step, so
    // nothing can appear in between. The mode 0666 is still narrowed by the umask.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        tlog(AV_LOG_FATAL, "Could not create %s: %s; a name from the file never replaces a file.\n", name.c_str(),
             strerror(errno));
        end_run(1);
    }
    // write may take fewer bytes than asked. With size 10 and a first write of 4, the next call
    // starts at data + 4 and asks for 6.
    for (int done = 0; done < size;)
    {
        const ssize_t put = write(fd, data + done, static_cast<size_t>(size - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            // A write that returns 0 sets no errno, so ENOSPC supplies the text. The message is
            // made before close, which could overwrite errno.
            tlog(AV_LOG_FATAL, "Could not write %s: %s.\n", name.c_str(), strerror(put < 0 ? errno : ENOSPC));
            close(fd);
            end_run(1);
        }
        done += static_cast<int>(put);
    }
    // Some file systems report a delayed write error only at close, so its result counts as part
    // of the write.
    if (close(fd) != 0)
    {
        tlog(AV_LOG_FATAL, "Could not write %s: %s.\n", name.c_str(), strerror(errno));
        end_run(1);
    }
}

// The name an attachment is written under: the one given on the command
// line, or the last part of the stream's "filename" tag. from_file tells
// which.
std::string attachment_name(const std::string& given, AVStream* st, bool& from_file)
{
    from_file = given.empty();
    if (!given.empty())
        return given;
    AVDictionaryEntry* tag = av_dict_get(st->metadata, "filename", nullptr, 0);
    if (!tag)
        return "";
    std::string name = tag->value;
    // "fonts/a.ttf" becomes "a.ttf". A tag ending in a slash becomes empty, which dump_attachment
    // treats like a missing name.
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return name;
}

// The content of an attachment is its stream's extradata. A name from the file's tag must pass
// plain_local_name and goes to write_new_file; a name from the command line goes through
// check_overwrite and avio, so it may also have a folder or a protocol.
void dump_attachment(AVStream* st, const std::string& given, int file_index)
{
    if (!st->codecpar->extradata_size)
    {
        tlog(AV_LOG_WARNING, "No extradata to dump in stream #%d:%d.\n", file_index, st->index);
        return;
    }
    bool from_file = false;
    std::string name = attachment_name(given, st, from_file);
    if (name.empty())
    {
        tlog(AV_LOG_FATAL, "No filename specified and no 'filename' tagin stream #%d:%d.\n", file_index, st->index);
        end_run(1);
    }
    // Cutting the folders off isn't enough: "x/.bashrc" arrives here as ".bashrc" and ends the
    // run.
    if (from_file && !plain_local_name(name))
    {
        tlog(AV_LOG_FATAL,
             "The 'filename' tag '%s' of stream #%d:%d is not a plain file name; name the file with "
             "-dump_attachment.\n",
             name.c_str(), file_index, st->index);
        end_run(1);
    }
    if (from_file)
    {
        write_new_file(name, st->codecpar->extradata, st->codecpar->extradata_size);
        return;
    }
    check_overwrite(name.c_str());
    AVIOContext* raw = nullptr;
    if (avio_open2(&raw, name.c_str(), AVIO_FLAG_WRITE, &interrupt_callback(), nullptr) < 0)
    {
        tlog(AV_LOG_FATAL, "Could not open file %s for writing.\n", name.c_str());
        end_run(1);
    }
    io_context_ptr out(raw);
    avio_write(out.get(), st->codecpar->extradata, st->codecpar->extradata_size);
    avio_flush(out.get());
}

// Turns tool options into demuxer options, the last value given winning. Channels and frame rate
// are passed on only if the demuxer was named and has such an option. The others are set
// regardless, and if the demuxer leaves one unused, open_input_file ends the run with "Option ...
// not found".
void set_demuxer_options(per_file_options& o, const AVInputFormat* fmt, dict& fopts)
{
    auto format_has = [&](const char* name) {
        return fmt && fmt->priv_class && av_opt_find((void*)&fmt->priv_class, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    };
    if (!o.sample_rates.empty())
        fopts.set_int("sample_rate", o.sample_rates.back().integer);
    if (!o.channels.empty() && format_has("channels"))
        fopts.set_int("channels", o.channels.back().integer);
    if (!o.frame_rates.empty() && format_has("framerate"))
        fopts.set("framerate", o.frame_rates.back().text.c_str());
    if (!o.frame_sizes.empty())
        fopts.set("video_size", o.frame_sizes.back().text.c_str());
    if (!o.pixel_formats.empty())
        fopts.set("pixel_format", o.pixel_formats.back().text.c_str());
}

// Returns the start position in microseconds, or AV_NOPTS_VALUE for no seek. For a file of 60 s
// and -sseof -10 it is 60000000 - 10000000 = 50000000; with -90 the sum is negative and the option
// is dropped.
int64_t start_from_end(per_file_options& o, AVFormatContext* ic, const char* filename)
{
    if (o.start_time != AV_NOPTS_VALUE && o.start_time_eof != AV_NOPTS_VALUE)
    {
        tlog(AV_LOG_WARNING, "Cannot use -ss and -sseof both, using -ss for %s\n", filename);
        o.start_time_eof = AV_NOPTS_VALUE;
    }
    // AV_NOPTS_VALUE is itself a negative number, so it must be ruled out before the sign test
    // below.
    if (o.start_time_eof == AV_NOPTS_VALUE)
        return o.start_time;
    if (o.start_time_eof >= 0)
    {
        tlog(AV_LOG_ERROR, "-sseof value must be negative; aborting\n");
        end_run(1);
    }
    if (ic->duration <= 0)
    {
        tlog(AV_LOG_WARNING, "Cannot use -sseof, duration of %s not known\n", filename);
        return o.start_time;
    }
    int64_t start = ic->duration + o.start_time_eof;
    if (start < 0)
    {
        tlog(AV_LOG_WARNING, "-sseof value seeks to before start of file %s; ignored\n", filename);
        return AV_NOPTS_VALUE;
    }
    return start;
}

// Options are settled first, then the demuxer is opened, the streams probed, the start sought, and
// only then are the streams and the file added to run. The filename as typed serves for messages;
// the opening uses name. Fatal errors leave through end_run, so the only value returned is 0.
int open_input_file(per_file_options& o, const char* filename)
{
    reconcile_stop_time(o);

    const AVInputFormat* fmt = nullptr;
    if (!o.format.empty())
    {
        fmt = av_find_input_format(o.format.c_str());
        if (!fmt)
        {
            tlog(AV_LOG_FATAL, "Unknown input format: '%s'\n", o.format.c_str());
            end_run(1);
        }
    }
    std::string name = strcmp(filename, "-") ? filename : "pipe:";
    // Key commands read from standard input would take bytes away from the media data.
    if (!strncmp(name.c_str(), "pipe:", 5) || name == "/dev/stdin")
        settings.stdin_interaction = 0;

    // Allocated by hand because forced codecs, flags and the interrupt callback must be in place
    // before avformat_open_input starts reading.
    AVFormatContext* ic = avformat_alloc_context();
    if (!ic)
    {
        log_file_error(filename, AVERROR(ENOMEM));
        end_run(1);
    }
    dict& fopts = o.group->format_opts;
    set_demuxer_options(o, fmt, fopts);

    static const struct
    {
        const char* spec;
        AVMediaType type;
    } forced[] = {
        {"v", AVMEDIA_TYPE_VIDEO}, {"a", AVMEDIA_TYPE_AUDIO}, {"s", AVMEDIA_TYPE_SUBTITLE}, {"d", AVMEDIA_TYPE_DATA}};
    const AVCodec* forced_codecs[4];
    for (int i = 0; i < 4; i++)
    {
        try
        {
            forced_codecs[i] = forced_decoder(o, forced[i].spec, forced[i].type);
        }
        catch (...)
        {
            // Nothing owns ic until owner takes it after the opening, so an exception from the
            // codec lookup has to free it here.
            avformat_free_context(ic);
            throw;
        }
    }
    ic->video_codec = forced_codecs[0];
    ic->audio_codec = forced_codecs[1];
    ic->subtitle_codec = forced_codecs[2];
    ic->data_codec = forced_codecs[3];
    ic->video_codec_id = forced_codecs[0] ? forced_codecs[0]->id : AV_CODEC_ID_NONE;
    ic->audio_codec_id = forced_codecs[1] ? forced_codecs[1]->id : AV_CODEC_ID_NONE;
    ic->subtitle_codec_id = forced_codecs[2] ? forced_codecs[2]->id : AV_CODEC_ID_NONE;
    ic->data_codec_id = forced_codecs[3] ? forced_codecs[3]->id : AV_CODEC_ID_NONE;

    // With this flag a read may return EAGAIN instead of waiting, so readers of this context must
    // be ready to try again.
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    if (o.bitexact)
        ic->flags |= AVFMT_FLAG_BITEXACT;
    ic->interrupt_callback = interrupt_callback();

    // Remembers that the tool itself added the option. Demuxers that don't know it leave it in
    // fopts, and the check for leftover options would end the run if it weren't erased first.
    bool scan_added = false;
    if (!fopts.has("scan_all_pmts"))
    {
        fopts.set("scan_all_pmts", "1");
        scan_added = true;
    }
    // avformat_open_input replaces the dictionary with the entries it didn't use, so this copy is
    // needed to tell which ones it took.
    dict given_fopts = fopts;
    int err = avformat_open_input(&ic, name.c_str(), fmt, fopts.slot());
    if (err < 0)
    {
        log_file_error(filename, err);
        // A file called "take:1.mp4" is read as protocol "take"; the file: prefix makes it a file
        // name.
        if (err == AVERROR_PROTOCOL_NOT_FOUND)
            tlog(AV_LOG_ERROR, "Did you mean file:%s?\n", filename);
        end_run(1);
    }
    // On failure avformat_open_input has already freed the context, so ownership may start only
    // here.
    input_context_ptr owner(ic);
    if (scan_added)
        fopts.erase("scan_all_pmts");
    // what the demuxer took is no codec option
    given_fopts.each([&](const char* key, const char*) {
        if (!fopts.has(key))
            o.group->codec_opts.erase(key);
    });
    // An empty key with AV_DICT_IGNORE_SUFFIX matches the first entry, whatever its name.
    if (const AVDictionaryEntry* left = av_dict_get(fopts.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
    {
        tlog(AV_LOG_FATAL, "Option %s not found.\n", left->key);
        end_run(1);
    }

    // Called for its side effect alone: forced codec ids must be in codecpar before probing picks
    // decoders by them.
    for (unsigned i = 0; i < ic->nb_streams; i++)
        choose_decoder(o, ic, ic->streams[i]);

    if (settings.find_stream_info)
    {
        std::vector<dict> per_stream = stream_info_options(ic, o.group->codec_opts);
        std::vector<AVDictionary*> raw;
        for (auto& d : per_stream)
            raw.push_back(d.get());
        int ret = avformat_find_stream_info(ic, raw.empty() ? nullptr : raw.data());
        // Probing may replace the dictionary pointers, so the current ones go back to their
        // owners. The loop counts per_stream, not nb_streams, because probing can add streams.
        for (size_t i = 0; i < per_stream.size(); i++)
            *per_stream[i].slot() = raw[i];
        if (ret < 0)
        {
            tlog(AV_LOG_FATAL, "%s: could not find codec parameters\n", filename);
            // Incomplete parameters are tolerated as long as there is at least one stream.
            if (ic->nb_streams == 0)
                end_run(1);
        }
    }

    // Comes after probing, which may be what finds the duration needed for -sseof.
    int64_t start = start_from_end(o, ic, filename);
    o.start_time = start;
    int64_t timestamp = start == AV_NOPTS_VALUE ? 0 : start;
    // The start counts from the beginning of the file unless seek_timestamp makes it absolute. A
    // start of 10 s in a file beginning at 1.4 s gives 11400000.
    if (!o.seek_timestamp && ic->start_time != AV_NOPTS_VALUE)
        timestamp += ic->start_time;
    std::deque<packet_ptr> read_ahead;
    if (start != AV_NOPTS_VALUE)
    {
        int64_t target = timestamp;
        if (!(ic->iformat->flags & AVFMT_SEEK_TO_PTS))
        {
            for (unsigned i = 0; i < ic->nb_streams; i++)
                if (ic->streams[i]->codecpar->video_delay)
                {
                    // This demuxer seeks by decoding time, which precedes display time where
                    // pictures are reordered. Moving back 3 * 1000000 / 23 = 130434 microseconds,
                    // here from 11400000 to 11269566, keeps the seek from landing on a key frame
                    // shown after the start.
                    target -= 3 * AV_TIME_BASE / 23;
                    break;
                }
        }
        // A copied picture can only start at a key frame: the seek lands on
        // one at or before the start, also where the file has no index.
        int picture = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // Cover art is a single still picture and has no key frames to seek by.
        if (picture >= 0 && (ic->streams[picture]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            picture = -1;
        const int64_t earliest = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
        std::deque<AVPacket*> read;
        if (seek_to_key_frame(ic, picture, timestamp, std::min(target, timestamp), earliest, read) == AV_NOPTS_VALUE &&
            read.empty())
            tlog(AV_LOG_WARNING, "%s: could not seek to position %0.3f\n", filename, (double)timestamp / AV_TIME_BASE);
        // Packets read while searching are kept and handed to the file's read_ahead; dropping them
        // would lose data the demuxer has already passed.
        for (AVPacket* packet : read)
            read_ahead.emplace_back(packet);
    }

    // Both indexes are taken before anything is appended, so they are the positions the new file
    // and its first stream will have.
    int file_index = (int)run.input_files.size();
    int first_stream = (int)run.input_streams.size();
    add_input_streams(o, ic, file_index);
    av_dump_format(ic, file_index, filename, 0);

    auto f = std::make_unique<tool_input_file>();
    f->first_stream = first_stream;
    f->nb_streams = (int)ic->nb_streams;
    f->start_time = o.start_time;
    f->recording_time = o.recording_time;
    f->input_ts_offset = o.ts_offset;
    int64_t base = timestamp;
    if (settings.copy_ts)
        base = (settings.start_at_zero && ic->start_time != AV_NOPTS_VALUE) ? ic->start_time : 0;
    // For the start of 10 s above, base is 11400000, and adding the offset brings a packet at 11.4
    // s to 0. With copy_ts base is 0 and times stay as they are; with start_at_zero as well,
    // 1400000 is taken off and the packet lands at 10 s.
    f->ts_offset = o.ts_offset - base;
    f->native_rate = o.native_rate;
    f->read_ahead = std::move(read_ahead);
    f->accurate_seek = o.accurate_seek;
    f->loop = o.loop;
    f->pkt.reset(av_packet_alloc());
    if (!f->pkt)
        end_run(1);
    // Ownership moves to the file, but the context stays where it is, so ic remains valid below.
    f->ctx = std::move(owner);
    run.input_files.push_back(std::move(f));

    std::vector<const dict*> used;
    for (int i = first_stream; i < (int)run.input_streams.size(); i++)
        used.push_back(&run.input_streams[i]->decoder_opts);
    check_unused_codec_options(o.group->codec_opts, used, false, file_index, filename);

    // Runs last, as it needs the final extradata. Only a result of 1 is a match.
    for (auto& d : o.attachment_dumps)
        for (unsigned j = 0; j < ic->nb_streams; j++)
            if (match_stream_specifier(ic, ic->streams[j], d.specifier.c_str()) == 1)
                dump_attachment(ic->streams[j], d.text, file_index);

    input_stream_potentially_available = true;
    return 0;
}

}  // namespace

// INT64_MAX stands for "not given" in both fields. -t wins over -to; a lone -to becomes a
// duration, so -ss 10 -to 25 gives 15000000. An end equal to the start aborts too.
void reconcile_stop_time(per_file_options& o)
{
    if (o.stop_time != INT64_MAX && o.recording_time != INT64_MAX)
    {
        o.stop_time = INT64_MAX;
        tlog(AV_LOG_WARNING, "-t and -to cannot be used together; using -t.\n");
    }
    if (o.stop_time != INT64_MAX && o.recording_time == INT64_MAX)
    {
        int64_t start = o.start_time == AV_NOPTS_VALUE ? 0 : o.start_time;
        if (o.stop_time <= start)
        {
            tlog(AV_LOG_ERROR, "-to value smaller than -ss; aborting.\n");
            end_run(1);
        }
        o.recording_time = o.stop_time - start;
    }
}

// Global options come first, then inputs, then complex filter graphs, which may refer to input
// streams, then outputs, which may take what the graphs produce. The first failure skips the
// remaining steps, and its code is both logged and returned.
int parse_and_open_files(int argc, char** argv)
{
    parse_context pc;
    const char* failure = nullptr;
    int ret = split_into_groups(pc, argc, argv);
    if (ret < 0)
    {
        failure = "Error splitting the argument list: ";
    }
    else if ((ret = apply_option_group(nullptr, pc.global)) < 0)
    {
        failure = "Error parsing global options: ";
    }
    else if ((ret = open_group_files(pc.groups[input_group], "input", open_input_file)) < 0)
    {
        failure = "Error opening input files: ";
    }
    else
    {
        for (auto& fg : run.filter_graphs)
        {
            ret = init_complex_filtergraph(fg.get());
            if (ret < 0)
            {
                failure = "Error initializing complex filters.\n";
                break;
            }
        }
        if (!failure && (ret = open_group_files(pc.groups[output_group], "output", open_output_file)) < 0)
            failure = "Error opening output files: ";
    }
    if (failure)
    {
        tlog(AV_LOG_FATAL, "%s", failure);
        char text[128];
        // Fills the buffer with a generic text even for a code it doesn't know, so text can be
        // printed whatever it returns.
        av_strerror(ret, text, sizeof(text));
        tlog(AV_LOG_FATAL, "%s\n", text);
        return ret;
    }
    check_filter_outputs();
    return 0;
}

}  // namespace fftool
