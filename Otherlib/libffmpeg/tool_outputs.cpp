// Opening one output file: which streams it gets, attachments, the file
// itself, and its metadata, chapters and programs.
#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <cstring>

namespace fftool
{

// Opens one output file for the tool: it creates the muxer context, decides which streams it gets,
// opens the destination and fills in metadata, chapters and programs. open_output_file drives the
// steps, and the helpers work on the shared run state, the per-file options and the muxer context.
// Streams come either from the automatic pickers or from explicit maps, and attachments follow.
// Metadata maps run before the automatic copies because they set the flags that suppress those
// copies, and user-set tags go last so that they win. Errors are reported by ending the run, and
// the code after each end_run call relies on it not returning.
void check_overwrite(const char* filename)
{
    if (settings.overwrite && settings.never_overwrite)
    {
        fprintf(stderr, "Error, both -y and -n supplied. Exiting.\n");
        end_run(1);
    }
    const char* proto = avio_find_protocol_name(filename);
    // A name with no matching protocol gives null and counts as not being a plain file, so neither
    // the existence test nor the input comparison applies to it.
    bool plain_file = proto && !strcmp(proto, "file");
    // avio_check with flags 0 tests for existence alone, so 0 means the file is there. The
    // question is asked only when stdin may be used and -n was not given; otherwise an existing
    // file ends the run.
    if (!settings.overwrite && plain_file && avio_check(filename, 0) == 0)
    {
        if (settings.stdin_interaction && !settings.never_overwrite)
        {
            fprintf(stderr, "File '%s' already exists. Overwrite? [y/N] ", filename);
            fflush(stderr);
            if (!ask_yes_no())
            {
                tlog(AV_LOG_FATAL, "Not overwriting - exiting\n");
                end_run(1);
            }
        }
        else
        {
            tlog(AV_LOG_FATAL, "File '%s' already exists. Exiting.\n", filename);
            end_run(1);
        }
    }
    if (!plain_file)
        return;
    // This runs even when overwriting was agreed to, because opening the output would truncate a
    // file that is still to be read. The comparison is on the exact text of the name and the input
    // url, not on the resolved path.
    for (size_t i = 0; i < run.input_files.size(); i++)
    {
        const AVFormatContext* ic = run.input_files[i]->ctx.get();
        // Formats with this flag do not read through a file opened by libavformat, so their url is
        // not compared.
        if (ic->iformat->flags & AVFMT_NOFILE)
            continue;
        if (!strcmp(filename, ic->url))
        {
            tlog(AV_LOG_FATAL, "Output %s same as Input #%d - exiting\n", filename, (int)i);
            tlog(AV_LOG_WARNING, "FFmpeg cannot edit existing files in-place.\n");
            end_run(1);
        }
    }
}

namespace
{

tool_output_stream* new_stream_of_type(per_file_options& o, AVFormatContext* oc, AVMediaType type,
                                       tool_input_stream* source)
{
    switch (type)
    {
    case AVMEDIA_TYPE_VIDEO:
        return new_video_stream(o, oc, source);
    case AVMEDIA_TYPE_AUDIO:
        return new_audio_stream(o, oc, source);
    case AVMEDIA_TYPE_SUBTITLE:
        return new_subtitle_stream(o, oc, source);
    case AVMEDIA_TYPE_DATA:
        return new_data_stream(o, oc, source);
    case AVMEDIA_TYPE_ATTACHMENT:
        return new_attachment_stream(o, oc, source);
    default:
        return new_unknown_stream(o, oc, source);
    }
}

bool disabled_by_user(const tool_input_stream* ist)
{
    return ist->user_discard == AVDISCARD_ALL;
}

// Ranks streams of the same type by adding bonuses to a base score supplied by the caller. Having
// received packets outweighs the default mark, and the default mark outweighs moderate differences
// in size: a default 1920x1080 stream scores 2073600 + 5000000 = 7073600, yet an unmarked
// 3840x2160 one still beats it with 8294400.
int64_t extra_score(const AVStream* st)
{
    int64_t score = 0;
    if (st->event_flags & AVSTREAM_EVENT_FLAG_NEW_PACKETS)
        score += 100000000;
    if (st->disposition & AV_DISPOSITION_DEFAULT)
        score += 5000000;
    return score;
}

// Adds at most one video stream, the one with the highest score over the streams of all inputs.
// Nothing is added when the user turned video off or the output format has no video codec to
// guess.
void pick_video(per_file_options& o, AVFormatContext* oc)
{
    if (o.no_video || av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_VIDEO) == AV_CODEC_ID_NONE)
        return;
    // A muxer that answers with the APIC tag accepts video as attached pictures, so for it the
    // loop below considers nothing but pictures.
    bool wants_picture = avformat_query_codec(oc->oformat, oc->oformat->video_codec, 0) == MKTAG('A', 'P', 'I', 'C');
    tool_input_stream* best = nullptr;
    int64_t best_score = 0;
    for (auto& p : run.input_streams)
    {
        tool_input_stream* ist = p.get();
        if (disabled_by_user(ist))
            continue;
        const AVStream* st = ist->st;
        bool picture = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
        // The cast widens the product before multiplying, so large dimensions do not overflow int.
        int64_t score = (int64_t)st->codecpar->width * st->codecpar->height + extra_score(st);
        // Cover art falls to the lowest usable score, so it is taken only when no better-scoring
        // video exists. Without this a 3000x3000 cover, at 9000000, would beat a 1920x1080 film at
        // 2073600.
        if (picture && !wants_picture)
            score = 1;
        // The comparison is strict, so the earliest stream wins a tie, and a stream that scores 0
        // is not picked.
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || score <= best_score)
            continue;
        if (wants_picture && !picture)
            continue;
        best = ist;
        best_score = score;
    }
    if (best)
        new_video_stream(o, oc, best);
}

// Adds at most one audio stream in two rounds: the best stream of each input file first, then the
// best among those winners. The base score is the channel count.
void pick_audio(per_file_options& o, AVFormatContext* oc)
{
    if (o.no_audio || av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_AUDIO) == AV_CODEC_ID_NONE)
        return;
    // the default mark decides within a file; across files the bare score does
    tool_input_stream* best = nullptr;
    int64_t best_score = 0;
    for (auto& f : run.input_files)
    {
        tool_input_stream* file_best = nullptr;
        int64_t file_score = 0;
        for (int i = 0; i < f->nb_streams; i++)
        {
            // Input streams of all files sit in one flat list, and first_stream is where this
            // file's share begins.
            tool_input_stream* ist = run.input_streams[f->first_stream + i].get();
            const AVStream* st = ist->st;
            if (disabled_by_user(ist) || st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            int64_t score = st->codecpar->ch_layout.nb_channels + extra_score(st);
            if (score > file_score)
            {
                file_score = score;
                file_best = ist;
            }
        }
        if (!file_best)
            continue;
        // The default bonus is taken back before files are compared. If file 0 offers default
        // stereo (5000002) and an unmarked 6-channel stream (6), stereo wins there and then counts
        // as 2, so an unmarked 6-channel stream in file 1 wins overall.
        if (file_best->st->disposition & AV_DISPOSITION_DEFAULT)
            file_score -= 5000000;
        if (file_score > best_score)
        {
            best_score = file_score;
            best = file_best;
        }
    }
    if (best)
        new_audio_stream(o, oc, best);
}

// Returns the codec given for the exact specifier "s", or null if there is none. Later entries
// replace earlier ones. The pointer refers to text held in the options, so it is valid only while
// that entry stays unchanged.
const char* forced_subtitle_codec(const per_file_options& o)
{
    const char* name = nullptr;
    for (auto& v : o.codecs)
        if (v.specifier == "s")
            name = v.text.c_str();
    return name;
}

// Adds the first subtitle stream that the output can take, then stops. Without a named codec, the
// format's default subtitle encoder decides which kind fits.
void pick_subtitle(per_file_options& o, AVFormatContext* oc)
{
    if (o.no_subtitle)
        return;
    const AVCodec* out_codec = avcodec_find_encoder(oc->oformat->subtitle_codec);
    const char* named = forced_subtitle_codec(o);
    if (!out_codec && !named)
        return;
    const AVCodecDescriptor* out_desc = out_codec ? avcodec_descriptor_get(out_codec->id) : nullptr;
    const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
    for (auto& p : run.input_streams)
    {
        tool_input_stream* ist = p.get();
        if (ist->st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || disabled_by_user(ist))
            continue;
        const AVCodecDescriptor* in_desc = avcodec_descriptor_get(ist->st->codecpar->codec_id);
        int in_kind = in_desc ? in_desc->props & kinds : 0;
        int out_kind = out_desc ? out_desc->props & kinds : 0;
        // A descriptor with no property bits says nothing about being text or bitmap, so such a
        // pair is accepted rather than rejected.
        bool propertyless = in_desc && out_desc && (!in_desc->props || !out_desc->props);
        // A codec named by the user skips the kind check altogether. Otherwise text must meet text
        // or bitmap must meet bitmap, since the two masks have to share a bit.
        if (named || (in_kind & out_kind) || propertyless)
        {
            new_subtitle_stream(o, oc, ist);
            return;
        }
    }
}

// Unlike the other pickers this one adds each data stream that matches, not just one, but the
// codec must be exactly the one guessed for the output format.
void pick_data(per_file_options& o, AVFormatContext* oc)
{
    if (o.no_data)
        return;
    AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AVMEDIA_TYPE_DATA);
    if (id == AV_CODEC_ID_NONE)
        return;
    for (auto& p : run.input_streams)
    {
        tool_input_stream* ist = p.get();
        if (disabled_by_user(ist))
            continue;
        if (ist->st->codecpar->codec_type == AVMEDIA_TYPE_DATA && ist->st->codecpar->codec_id == id)
            new_data_stream(o, oc, ist);
    }
}

// Finds a complex graph output by its label, passing over outputs that already have a stream or
// are no longer unbound. Null therefore means either an unknown label or one already taken, which
// is why the caller's message names both.
tool_output_filter* unbound_output_named(const std::string& label)
{
    for (auto& fg : run.filter_graphs)
        for (auto& ofilter : fg->outputs)
            if (!ofilter->stream && ofilter->unbound && ofilter->has_label && label == ofilter->label)
                return ofilter.get();
    return nullptr;
}

// Creates the streams the user mapped, in the order of the maps, which sets their order in the
// output. The file and stream indexes, including the sync pair, must already be valid, because
// they index the run's lists directly.
void apply_maps(per_file_options& o, AVFormatContext* oc)
{
    for (auto& m : o.maps)
    {
        if (m.disabled)
            continue;
        if (!m.label.empty())
        {
            tool_output_filter* ofilter = unbound_output_named(m.label);
            if (!ofilter)
            {
                tlog(AV_LOG_FATAL,
                     "Output with label '%s' does not exist in any defined filter graph, or was already used "
                     "elsewhere.\n",
                     m.label.c_str());
                end_run(1);
            }
            bind_complex_output(ofilter, o, oc);
            continue;
        }
        tool_input_stream* ist = run.input_streams[run.input_files[m.file]->first_stream + m.stream].get();
        if (disabled_by_user(ist))
        {
            tlog(AV_LOG_FATAL, "Stream #%d:%d is disabled and cannot be mapped.\n", m.file, m.stream);
            end_run(1);
        }
        AVMediaType type = ist->st->codecpar->codec_type;
        // A type turned off by the user is passed over quietly even when mapped. The flags may
        // also have been set by open_output_file after binding an unlabelled graph output of that
        // type.
        if ((o.no_video && type == AVMEDIA_TYPE_VIDEO) || (o.no_audio && type == AVMEDIA_TYPE_AUDIO) ||
            (o.no_subtitle && type == AVMEDIA_TYPE_SUBTITLE) || (o.no_data && type == AVMEDIA_TYPE_DATA))
            continue;
        tool_output_stream* ost = nullptr;
        switch (type)
        {
        case AVMEDIA_TYPE_VIDEO:
        case AVMEDIA_TYPE_AUDIO:
        case AVMEDIA_TYPE_SUBTITLE:
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
            ost = new_stream_of_type(o, oc, type, ist);
            break;
        default:
            // Unsupported types have three outcomes: copied if that is enabled, else skipped with
            // a warning if ignoring is enabled, else the run ends. Copying takes precedence when
            // both settings are on.
            if (settings.copy_unknown)
            {
                ost = new_unknown_stream(o, oc, ist);
                break;
            }
            tlog(settings.ignore_unknown ? AV_LOG_WARNING : AV_LOG_FATAL,
                 "Cannot map stream #%d:%d - unsupported type.\n", m.file, m.stream);
            if (!settings.ignore_unknown)
            {
                tlog(AV_LOG_FATAL,
                     "If you want unsupported types ignored instead of failing, please use the -ignore_unknown "
                     "option\nIf you want them copied, please use -copy_unknown\n");
                end_run(1);
            }
            // Moves on to the next map, not just out of the switch, because no output stream was
            // created to receive a sync source.
            continue;
        }
        ost->sync = run.input_streams[run.input_files[m.sync_file]->first_stream + m.sync_stream].get();
    }
}

// Loads each attachment file whole into memory and stores it as the extradata of a new attachment
// stream that has no input source.
void add_attachments(per_file_options& o, AVFormatContext* oc)
{
    for (auto& name : o.attachments)
    {
        AVIOContext* raw = nullptr;
        if (avio_open2(&raw, name.c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0)
        {
            tlog(AV_LOG_FATAL, "Could not open attachment file %s.\n", name.c_str());
            end_run(1);
        }
        io_context_ptr in(raw);
        int64_t size = avio_size(in.get());
        if (size <= 0)
        {
            tlog(AV_LOG_FATAL, "Could not get size of the attachment %s.\n", name.c_str());
            end_run(1);
        }
        // The limit leaves room for the padding, so the size still fits the int used for
        // extradata_size. An oversized file and a failed allocation both give null and share the
        // message below.
        av_memory<uint8_t> data(size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE
                                    ? nullptr
                                    : static_cast<uint8_t*>(av_malloc(size + AV_INPUT_BUFFER_PADDING_SIZE)));
        if (!data)
        {
            tlog(AV_LOG_FATAL, "Attachment %s too large.\n", name.c_str());
            end_run(1);
        }
        avio_read(in.get(), data.get(), (int)size);
        // libavcodec expects zeroed padding after extradata, since its readers may run past the
        // stated size.
        memset(data.get() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

        tool_output_stream* ost = new_attachment_stream(o, oc, nullptr);
        ost->stream_copy = false;
        ost->attachment = name;
        // Ownership passes to the codec parameters, which free extradata with av_free, so the
        // buffer has to come from av_malloc.
        ost->st->codecpar->extradata = data.release();
        ost->st->codecpar->extradata_size = (int)size;
        size_t slash = name.find_last_of('/');
        std::string shown = slash == std::string::npos ? name : name.substr(slash + 1);
        // Only the part after the last slash is stored, so "fonts/a.ttf" becomes "a.ttf". A
        // filename tag already on the stream is kept.
        av_dict_set(&ost->st->metadata, "filename", shown.c_str(), AV_DICT_DONT_OVERWRITE);
    }
}

// ---- metadata -----------------------------------------------------------------

struct meta_spec
{
    char type = 'g';
    int index = 0;
    // Points into the text that was parsed and is not a copy, so that text must outlive this
    // struct.
    const char* stream_spec = "";
};

// Splits a metadata specifier into its target type and its index or stream specifier. "s:a:0"
// gives type s with stream specifier "a:0", "c:2" gives type c with index 2, and empty text keeps
// the defaults, meaning global metadata. Indexes are not range-checked here, because the number of
// chapters or programs is known only to the users of the result.
meta_spec parse_meta_spec(const char* text)
{
    meta_spec m;
    if (!*text)
        return m;
    m.type = *text;
    switch (*text)
    {
    case 'g':
        break;
    case 's':
        if (text[1] && text[1] != ':')
        {
            tlog(AV_LOG_FATAL, "Invalid metadata specifier %s.\n", text);
            end_run(1);
        }
        m.stream_spec = text[1] == ':' ? text + 2 : "";
        break;
    case 'c':
    case 'p':
        if (text[1] == ':')
            m.index = (int)strtol(text + 2, nullptr, 0);
        break;
    default:
        tlog(AV_LOG_FATAL, "Invalid metadata type %c.\n", *text);
        end_run(1);
    }
    return m;
}

// Returns the address of the dictionary pointer, because av_dict_set and av_dict_copy may allocate
// the dictionary. Type s must be handled by the caller first; anything other than g or c is
// treated as a program here. The message argument is a format taking a string and then an int.
AVDictionary** container_metadata(AVFormatContext* ctx, const meta_spec& m, const char* what_invalid)
{
    if (m.type == 'g')
        return &ctx->metadata;
    if (m.type == 'c')
    {
        if (m.index < 0 || m.index >= (int)ctx->nb_chapters)
        {
            tlog(AV_LOG_FATAL, what_invalid, "chapter", m.index);
            end_run(1);
        }
        return &ctx->chapters[m.index]->metadata;
    }
    if (m.index < 0 || m.index >= (int)ctx->nb_programs)
    {
        tlog(AV_LOG_FATAL, what_invalid, "program", m.index);
        end_run(1);
    }
    return &ctx->programs[m.index]->metadata;
}

// Applies one metadata map from an input to the output and records which automatic copies it
// replaces. A null input means nothing is copied and only the flags are set.
void map_metadata(per_file_options& o, AVFormatContext* oc, const std::string& out_text, const char* in_text,
                  AVFormatContext* ic)
{
    meta_spec out = parse_meta_spec(out_text.c_str());
    meta_spec in = parse_meta_spec(in_text);
    if (!ic)
    {
        // With no output specifier the parsed type would be just g, so the empty text is tested
        // separately to turn off global, stream and chapter copying together.
        bool all = out_text.empty();
        if (out.type == 'g' || all)
            o.global_metadata_by_hand = 1;
        if (out.type == 's' || all)
            o.stream_metadata_by_hand = 1;
        if (out.type == 'c' || all)
            o.chapter_metadata_by_hand = 1;
        return;
    }
    // Both sides count: mapping a stream's tags to the global set turns off the automatic copy of
    // stream tags as well as that of global tags.
    for (const meta_spec* m : {&in, &out})
    {
        if (m->type == 'g')
            o.global_metadata_by_hand = 1;
        if (m->type == 's')
            o.stream_metadata_by_hand = 1;
        if (m->type == 'c')
            o.chapter_metadata_by_hand = 1;
    }
    const char* invalid = "Invalid %s index %d while processing metadata maps.\n";
    AVDictionary** from = nullptr;
    // The source is a single dictionary, so the first matching input stream supplies it, while on
    // the output side each matching stream receives a copy.
    if (in.type == 's')
    {
        for (unsigned i = 0; i < ic->nb_streams && !from; i++)
        {
            int r = match_stream_specifier(ic, ic->streams[i], in.stream_spec);
            if (r < 0)
                end_run(1);
            if (r > 0)
                from = &ic->streams[i]->metadata;
        }
        if (!from)
        {
            tlog(AV_LOG_FATAL, "Stream specifier %s does not match  any streams.\n", in.stream_spec);
            end_run(1);
        }
    }
    else
    {
        from = container_metadata(ic, in, invalid);
    }
    if (out.type == 's')
    {
        for (unsigned i = 0; i < oc->nb_streams; i++)
        {
            int r = match_stream_specifier(oc, oc->streams[i], out.stream_spec);
            if (r < 0)
                end_run(1);
            // Existing keys are kept, so when several maps supply the same key the earliest one
            // wins.
            if (r > 0)
                av_dict_copy(&oc->streams[i]->metadata, *from, AV_DICT_DONT_OVERWRITE);
        }
    }
    else
    {
        av_dict_copy(container_metadata(oc, out, invalid), *from, AV_DICT_DONT_OVERWRITE);
    }
}

// Copies chapters shifted to the output's timeline and cut to its length. With a time base of
// 1/1000, no input offset, a start of 10 s and a length of 20 s, shift is 10000 and limit is
// 20000, so a chapter from 5000 to 15000 becomes 0 to 5000.
void copy_chapters(const tool_input_file& in, const tool_output_file& of, AVFormatContext* oc, bool with_metadata)
{
    AVFormatContext* ic = in.ctx.get();
    int64_t out_start = of.start_time == AV_NOPTS_VALUE ? 0 : of.start_time;
    for (unsigned i = 0; i < ic->nb_chapters; i++)
    {
        const AVChapter* c = ic->chapters[i];
        int64_t shift = av_rescale_q(out_start - in.ts_offset, AV_TIME_BASE_Q, c->time_base);
        int64_t limit =
            of.recording_time == INT64_MAX ? INT64_MAX : av_rescale_q(of.recording_time, AV_TIME_BASE_Q, c->time_base);
        if (c->end < shift)
            continue;
        // Stopping here instead of skipping relies on chapters being ordered by start time. An
        // unlimited length is tested first, because adding shift to INT64_MAX could overflow.
        if (limit != INT64_MAX && c->start > limit + shift)
            break;
        auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy)
            end_run(1);
        copy->id = c->id;
        copy->time_base = c->time_base;
        copy->start = std::max<int64_t>(0, c->start - shift);
        copy->end = std::min(limit, c->end - shift);
        if (with_metadata)
            av_dict_copy(&copy->metadata, c->metadata, 0);
        // av_dynarray_add takes an int counter while nb_chapters is unsigned, so the count goes
        // through a local and is written back.
        int count = (int)oc->nb_chapters;
        av_dynarray_add(&oc->chapters, &count, copy);
        if (count == (int)oc->nb_chapters)
        {
            av_dict_free(&copy->metadata);
            av_free(copy);
            end_run(1);
        }
        oc->nb_chapters = count;
    }
}

struct program_pair
{
    std::string key, value;
    bool has_value = false;
};

// Splits text such as "title=News:program_num=5:st=0" into three pairs. Each colon ends a pair, so
// a value cannot contain one, while further equals signs stay in the value. A missing or empty
// value leaves has_value false, which add_programs treats as an error.
std::vector<program_pair> program_pairs(const std::string& text)
{
    std::vector<program_pair> pairs;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t end = text.find(':', pos);
        std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        program_pair p;
        size_t eq = part.find('=');
        p.key = part.substr(0, eq);
        if (eq != std::string::npos)
        {
            p.value = part.substr(eq + 1);
            p.has_value = !p.value.empty();
        }
        pairs.push_back(p);
    }
    return pairs;
}

// Creates the requested programs, reading each description twice because the program number is
// needed before the program or its stream links can be made.
void add_programs(per_file_options& o, AVFormatContext* oc)
{
    for (size_t i = 0; i < o.programs.size(); i++)
    {
        std::vector<program_pair> pairs = program_pairs(o.programs[i].text);
        // Without program_num the number is the position counted from 1, so the third description
        // gets 3.
        int number = (int)i + 1;
        for (auto& p : pairs)
        {
            if (!p.has_value)
                break;
            if (p.key == "program_num")
                number = (int)strtol(p.value.c_str(), nullptr, 0);
        }
        AVProgram* program = av_new_program(oc, number);
        if (!program)
            end_run(1);
        for (auto& p : pairs)
        {
            if (!p.has_value)
                end_run(1);
            if (p.key == "title")
                av_dict_set(&program->metadata, "title", p.value.c_str(), 0);
            else if (p.key == "st")
                av_program_add_stream_index(oc, number, (unsigned)strtol(p.value.c_str(), nullptr, 0));
            else if (p.key != "program_num")
            {
                tlog(AV_LOG_FATAL, "Unknown program key %s.\n", p.key.c_str());
                end_run(1);
            }
        }
    }
}

// Applies the user's own tags, overwriting what was copied earlier. first_stream is the position
// of this file's first stream in the run's list, and the code relies on both lists having the same
// order from there on.
void set_metadata(per_file_options& o, AVFormatContext* oc, int first_stream)
{
    for (auto& m : o.metadata)
    {
        // The first equals sign splits the text, so the value may contain more of them.
        size_t eq = m.text.find('=');
        if (eq == std::string::npos)
        {
            tlog(AV_LOG_FATAL, "No '=' character in metadata string %s.\n", m.text.c_str());
            end_run(1);
        }
        std::string key = m.text.substr(0, eq);
        std::string value = m.text.substr(eq + 1);
        // Null makes av_dict_set delete the key, so "title=" removes a copied title instead of
        // storing an empty one.
        const char* val = value.empty() ? nullptr : value.c_str();
        meta_spec spec = parse_meta_spec(m.specifier.c_str());
        if (spec.type == 's')
        {
            for (unsigned i = 0; i < oc->nb_streams; i++)
            {
                int r = match_stream_specifier(oc, oc->streams[i], spec.stream_spec);
                if (r < 0)
                    end_run(1);
                if (r == 0)
                    continue;
                // Rotation is not written as a tag. A value that parses completely as a number is
                // kept on the output stream as an override, and any other value is dropped.
                if (key == "rotate")
                {
                    char* tail = nullptr;
                    double theta = av_strtod(value.c_str(), &tail);
                    if (!value.empty() && !*tail)
                    {
                        tool_output_stream* ost = run.output_streams[first_stream + i].get();
                        ost->rotate_overridden = true;
                        ost->rotate_value = theta;
                    }
                    continue;
                }
                av_dict_set(&oc->streams[i]->metadata, key.c_str(), val, 0);
            }
            continue;
        }
        AVDictionary** target = nullptr;
        if (spec.type == 'g')
        {
            target = &oc->metadata;
        }
        else if (spec.type == 'c')
        {
            if (spec.index < 0 || spec.index >= (int)oc->nb_chapters)
            {
                tlog(AV_LOG_FATAL, "Invalid chapter index %d in metadata specifier.\n", spec.index);
                end_run(1);
            }
            target = &oc->chapters[spec.index]->metadata;
        }
        else if (spec.type == 'p')
        {
            if (spec.index < 0 || spec.index >= (int)oc->nb_programs)
            {
                tlog(AV_LOG_FATAL, "Invalid program index %d in metadata specifier.\n", spec.index);
                end_run(1);
            }
            target = &oc->programs[spec.index]->metadata;
        }
        else
        {
            tlog(AV_LOG_FATAL, "Invalid metadata specifier %s.\n", m.specifier.c_str());
            end_run(1);
        }
        av_dict_set(target, key.c_str(), val, 0);
    }
}

}  // namespace

// Opens one output and appends it to the run. It returns 0 on completion; failures end the run
// instead of being returned.
int open_output_file(per_file_options& o, const char* filename)
{
    // Must come before the times are read from the options below, since it may settle them.
    reconcile_stop_time(o);
    int file_index = (int)run.output_files.size();
    run.output_files.push_back(std::make_unique<tool_output_file>());
    tool_output_file* of = run.output_files.back().get();
    of->first_stream = (int)run.output_streams.size();
    of->recording_time = o.recording_time;
    of->start_time = o.start_time;
    of->size_limit = o.size_limit;
    of->shortest = o.shortest;
    of->muxer_opts = o.group->format_opts;

    std::string name = strcmp(filename, "-") ? filename : "pipe:";
    AVFormatContext* oc = nullptr;
    int err = avformat_alloc_output_context2(&oc, nullptr, o.format.empty() ? nullptr : o.format.c_str(), name.c_str());
    if (!oc)
    {
        log_file_error(name.c_str(), err);
        end_run(1);
    }
    // The file takes ownership at once, and oc stays as a plain pointer for the rest of the
    // function.
    of->ctx.reset(oc);
    if (o.recording_time != INT64_MAX)
        oc->duration = o.recording_time;
    oc->interrupt_callback = interrupt_callback();
    if (o.bitexact)
        oc->flags |= AVFMT_FLAG_BITEXACT;

    // unlabelled outputs of complex graphs go to the first output file
    for (auto& fg : run.filter_graphs)
        for (auto& ofilter : fg->outputs)
        {
            if (ofilter->stream || !ofilter->unbound || ofilter->has_label)
                continue;
            // Turning the type off keeps the automatic pickers and the maps from adding a second
            // stream of that kind beside the graph's output.
            if (ofilter->type == AVMEDIA_TYPE_VIDEO)
                o.no_video = 1;
            else if (ofilter->type == AVMEDIA_TYPE_AUDIO)
                o.no_audio = 1;
            else if (ofilter->type == AVMEDIA_TYPE_SUBTITLE)
                o.no_subtitle = 1;
            bind_complex_output(ofilter.get(), o, oc);
        }

    if (o.maps.empty())
    {
        pick_video(o, oc);
        pick_audio(o, oc);
        pick_subtitle(o, oc);
        pick_data(o, oc);
    }
    else
    {
        apply_maps(o, oc);
    }
    add_attachments(o, oc);

    // Checked after attachments, so a file holding nothing but attachments is accepted, as are
    // formats that declare they need no streams.
    if (!oc->nb_streams && !(oc->oformat->flags & AVFMT_NOSTREAMS))
    {
        av_dump_format(oc, file_index, oc->url, 1);
        tlog(AV_LOG_ERROR, "Output file #%d does not contain any stream\n", file_index);
        end_run(1);
    }

    std::vector<const dict*> used;
    for (size_t i = of->first_stream; i < run.output_streams.size(); i++)
        used.push_back(&run.output_streams[i]->encoder_opts);
    check_unused_codec_options(o.group->codec_opts, used, true, file_index, name.c_str());

    for (size_t i = of->first_stream; i < run.output_streams.size(); i++)
    {
        tool_output_stream* ost = run.output_streams[i].get();
        // Copied streams need no decoder, and streams without an input source, such as
        // attachments, have nothing to decode.
        if (!ost->encoding_needed || !ost->source)
            continue;
        // Adds a bit instead of assigning, so reasons for decoding set elsewhere on the same input
        // are preserved.
        ost->source->decoding_needed |= decode_for_output;
        AVMediaType type = ost->st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
        {
            if (init_simple_filtergraph(ost->source, ost) < 0)
            {
                tlog(AV_LOG_ERROR, "Error initializing a simple filtergraph between streams %d:%d->%d:%d\n",
                     ost->source->file_index, ost->source->st->index, ost->file_index, ost->index);
                end_run(1);
            }
        }
    }
    // Kept in a second pass, because the loop above sets up the simple filter graphs whose outputs
    // are constrained here.
    for (size_t i = of->first_stream; i < run.output_streams.size(); i++)
        if (run.output_streams[i]->filter)
            set_output_constraints(run.output_streams[i]->filter);

    // Formats that write numbered files need a pattern such as "img%03d.png" in the name.
    if ((oc->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(oc->url))
    {
        log_file_error(oc->url, AVERROR(EINVAL));
        end_run(1);
    }
    if (!(oc->oformat->flags & AVFMT_NOSTREAMS) && !input_stream_potentially_available)
    {
        tlog(AV_LOG_ERROR, "No input streams but output needs an input stream\n");
        end_run(1);
    }
    if (!(oc->oformat->flags & AVFMT_NOFILE))
    {
        // A file the host opened itself is written through its context.
        if (AVIOContext* hosted = host_output(name.c_str()))
        {
            // The flag tells libavformat that the context was supplied by the caller. The
            // overwrite check does not apply on this path.
            oc->pb = hosted;
            oc->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        else
        {
            // Has to precede the open, which would truncate an existing file before the user could
            // refuse.
            check_overwrite(name.c_str());
            // Options the protocol recognises are consumed here, and the rest remain in muxer_opts
            // for the muxer.
            err = avio_open2(&oc->pb, name.c_str(), AVIO_FLAG_WRITE, &oc->interrupt_callback, of->muxer_opts.slot());
            if (err < 0)
            {
                log_file_error(name.c_str(), err);
                end_run(1);
            }
        }
    }
    else if (!strcmp(oc->oformat->name, "image2") && !av_filename_number_test(name.c_str()))
    {
        check_overwrite(name.c_str());
    }

    // The option is in seconds and the muxer wants microseconds, so 0.5 becomes 500000. Zero
    // leaves the muxer's own default in place.
    if (o.mux_preload)
        of->muxer_opts.set_int("preload", (int64_t)(o.mux_preload * AV_TIME_BASE));
    oc->max_delay = (int)(o.mux_max_delay * AV_TIME_BASE);

    for (auto& m : o.metadata_maps)
    {
        char* tail = nullptr;
        // For "0:s:a" the number is 0 and the specifier starts after the colon, at "s:a". A
        // negative number passes the range test and yields a null input, which only disables
        // automatic copying.
        int in_file = (int)strtol(m.text.c_str(), &tail, 0);
        if (in_file >= (int)run.input_files.size())
        {
            tlog(AV_LOG_FATAL, "Invalid input file index %d while processing metadata maps\n", in_file);
            end_run(1);
        }
        map_metadata(o, oc, m.specifier, *tail ? tail + 1 : tail,
                     in_file >= 0 ? run.input_files[in_file]->ctx.get() : nullptr);
    }

    int chapters_from = o.chapters_input;
    if (chapters_from >= (int)run.input_files.size())
    {
        // INT_MAX means no input was chosen, so the first one that has chapters is used. A
        // negative value, given or left by a search that found none, copies no chapters.
        if (chapters_from != INT_MAX)
        {
            tlog(AV_LOG_FATAL, "Invalid input file index %d in chapter mapping.\n", chapters_from);
            end_run(1);
        }
        chapters_from = -1;
        for (size_t i = 0; i < run.input_files.size(); i++)
            if (run.input_files[i]->ctx->nb_chapters)
            {
                chapters_from = (int)i;
                break;
            }
    }
    if (chapters_from >= 0)
        copy_chapters(*run.input_files[chapters_from], *of, oc, !o.chapter_metadata_by_hand);

    // Global tags come from the first input alone. Duration is dropped when the output length is
    // limited, since the source's value would no longer fit, and the listed keys are dropped in
    // any case. The user can still set them, as set_metadata runs later.
    if (!o.global_metadata_by_hand && !run.input_files.empty())
    {
        av_dict_copy(&oc->metadata, run.input_files[0]->ctx->metadata, AV_DICT_DONT_OVERWRITE);
        if (of->recording_time != INT64_MAX)
            av_dict_set(&oc->metadata, "duration", nullptr, 0);
        for (const char* key : {"creation_time", "company_name", "product_name", "product_version"})
            av_dict_set(&oc->metadata, key, nullptr, 0);
    }
    if (!o.stream_metadata_by_hand)
    {
        for (size_t i = of->first_stream; i < run.output_streams.size(); i++)
        {
            tool_output_stream* ost = run.output_streams[i].get();
            if (!ost->source)
                continue;
            av_dict_copy(&ost->st->metadata, ost->source->st->metadata, AV_DICT_DONT_OVERWRITE);
            // The copied encoder tag names whatever produced the input stream, which is no longer
            // true once the stream is encoded again.
            if (!ost->stream_copy)
                av_dict_set(&ost->st->metadata, "encoder", nullptr, 0);
        }
    }
    // Programs must exist before set_metadata looks up program specifiers, just as chapters had to
    // be copied before chapter specifiers can be resolved.
    add_programs(o, oc);
    set_metadata(o, oc, of->first_stream);
    return 0;
}

}  // namespace fftool
