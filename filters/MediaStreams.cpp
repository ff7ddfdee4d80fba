/*
 * Opens a media file with libavformat, probes it and turns its audio, video and subtitle streams
 * into plain entries that stay valid after the file is closed. The constructor runs the whole
 * sequence through Open, which builds the decoder options for each stream, probes with them, frees
 * them and then calls Enumerate. GetMediaStreams copies the entries out before the destructor
 * closes the file. Whether a context was given is settled at construction and decides if Close may
 * close it.
 */
#include "filters/MediaStreams.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <stdexcept>

std::vector<CMediaStreamEntry> GetMediaStreams(const wxString& filename)
{
    // The named buffer keeps the UTF-8 bytes alive until the string has been built from them.
    const wxScopedCharBuffer utf8 = filename.utf8_str();
    CMediaStreams streams(std::string(utf8.data(), utf8.length()), nullptr);
    return streams.GetEntries();
}

// If Open throws here, the destructor does not run because the object was never completed. Open
// therefore has to call Close itself before each throw.
CMediaStreams::CMediaStreams(const std::string& url, AVFormatContext* context)
    : formatContext(context), contextGiven(context != nullptr)
{
    Open(url);
}

CMediaStreams::~CMediaStreams()
{
    Close();
}

void CMediaStreams::Open(const std::string& url)
{
    const std::string opened = url == "-" ? std::string("pipe:") : url;
    if (!contextGiven)
    {
        // On failure libavformat leaves the pointer null, so the Close that follows has no context
        // to free.
        if (avformat_open_input(&formatContext, opened.c_str(), nullptr, nullptr) != 0)
        {
            Close();
            throw std::logic_error("Could not open input file: " + url);
        }
    }
    AVDictionary* codecOptions = nullptr;
    // Taken before the probe, which can find further streams in some formats. The options array
    // has only this many slots, and freeing by a later, larger count would run past its end.
    const unsigned int streamCount = formatContext->nb_streams;
    AVDictionary** options = StreamInfoOptions(formatContext, codecOptions);
    // A null array is accepted and means no options, so a file without streams yet, or a failed
    // allocation, still gets probed.
    const int found = avformat_find_stream_info(formatContext, options);
    // The dictionaries hold what the decoders did not take; ours either way.
    FreeStreamInfoOptions(options, streamCount);
    if (found < 0)
    {
        av_dict_free(&codecOptions);
        Close();
        throw std::logic_error("Could not find stream information");
    }
    Enumerate();
    av_dict_free(&codecOptions);
}

void CMediaStreams::Enumerate()
{
    // Cleared first so that a second Open or Enumerate does not list the streams twice.
    entries.clear();
    if (formatContext == nullptr)
        return;
    // The two -1 arguments ask for no particular stream and no related one. The answer is negative
    // when the file has no usable stream of the kind.
    const int bestVideo = av_find_best_stream(formatContext, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int bestAudio = av_find_best_stream(formatContext, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int bestSubtitle = av_find_best_stream(formatContext, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    for (unsigned int i = 0; i < formatContext->nb_streams; ++i)
    {
        const AVStream* stream = formatContext->streams[i];
        CMediaStreamEntry entry;
        entry.index = static_cast<int>(i);
        int best = -1;
        switch (stream->codecpar->codec_type)
        {
        case AVMEDIA_TYPE_AUDIO:
            entry.type = CMediaStreamEntry::AUDIO;
            entry.label = "Track Audio : ";
            best = bestAudio;
            break;
        case AVMEDIA_TYPE_VIDEO:
            entry.type = CMediaStreamEntry::VIDEO;
            entry.label = "Track Video : ";
            best = bestVideo;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            entry.type = CMediaStreamEntry::SUBTITLE;
            entry.label = "Track Subtitle : ";
            best = bestSubtitle;
            break;
        default:
            // Other kinds, such as data or attachments, get no entry, so a position in the list is
            // not a stream index: video, data, audio gives two entries with the indexes 0 and 2.
            continue;
        }
        // Audio stream 1 becomes "Track Audio : 1" here; a language tag found below replaces the
        // whole text, not just the number.
        entry.label += std::to_string(i);
        const AVDictionaryEntry* tag = nullptr;
        // Handing back the previous tag makes av_dict_get move on to the next one. The comparison
        // below is case-sensitive, and the first match ends the search.
        while ((tag = av_dict_get(stream->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        {
            if (std::string(tag->key) == "language")
            {
                entry.label = tag->value;
                break;
            }
        }
        // A failed search left a negative number in best, so no entry of that kind is marked.
        entry.selected = best >= 0 && entry.index == best;
        entries.push_back(entry);
    }
}

// Can be called repeatedly: both library calls set their pointer to null, so Open's Close and a
// later one do not free twice. A given context keeps its pointer.
void CMediaStreams::Close()
{
    if (codecContext != nullptr)
        avcodec_free_context(&codecContext);
    if (formatContext != nullptr && !contextGiven)
        avformat_close_input(&formatContext);
}

AVDictionary** CMediaStreams::StreamInfoOptions(AVFormatContext* context, AVDictionary* codecOptions)
{
    if (context == nullptr || context->nb_streams == 0)
        return nullptr;
    auto** options = static_cast<AVDictionary**>(av_calloc(context->nb_streams, sizeof(AVDictionary*)));
    if (options == nullptr)
    {
        av_log(nullptr, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
        return nullptr;
    }
    for (unsigned int i = 0; i < context->nb_streams; ++i)
    {
        AVStream* stream = context->streams[i];
        // A null slot is a normal result and tells the probe that this stream has no options.
        options[i] = CodecOptionsForStream(codecOptions, stream->codecpar->codec_id, context, stream, nullptr);
    }
    return options;
}

// The array comes by reference because av_freep sets it to null, which makes a second call return
// at once. The count must be the one the array was allocated for.
void CMediaStreams::FreeStreamInfoOptions(AVDictionary**& options, unsigned int count)
{
    if (options == nullptr)
        return;
    for (unsigned int i = 0; i < count; ++i)
        av_dict_free(&options[i]);
    av_freep(&options);
}

namespace
{
// Whether the class (or a fake object of it) has an option of that name
// usable with the flags.
bool HasOption(const AVClass* optionClass, const std::string& name, int flags)
{
    if (optionClass == nullptr || name.empty())
        return false;
    // av_opt_find expects an object whose first member points to its class. The address of this
    // local pointer looks like such an object, so options can be looked up without creating a
    // codec context.
    const AVClass* object = optionClass;
    return av_opt_find(&object, name.c_str(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}
}

AVDictionary* CMediaStreams::CodecOptionsForStream(AVDictionary* codecOptions, AVCodecID codecId,
                                                   AVFormatContext* context, AVStream* stream, const AVCodec* codec)
{
    if (context == nullptr || stream == nullptr)
        return nullptr;
    const bool output = context->oformat != nullptr;
    if (codec == nullptr)
        codec = output ? avcodec_find_encoder(codecId) : avcodec_find_decoder(codecId);
    if (codec == nullptr)
        return nullptr;

    // Direction and media type narrow the lookup, so an option meant only for encoding is passed
    // over when the context is an input.
    int flags = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    char prefix = '\0';
    switch (codec->type)
    {
    case AVMEDIA_TYPE_VIDEO:
        flags |= AV_OPT_FLAG_VIDEO_PARAM;
        prefix = 'v';
        break;
    case AVMEDIA_TYPE_AUDIO:
        flags |= AV_OPT_FLAG_AUDIO_PARAM;
        prefix = 'a';
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
        prefix = 's';
        break;
    default:
        break;
    }

    const AVClass* codecClass = avcodec_get_class();
    AVDictionary* chosen = nullptr;
    const AVDictionaryEntry* option = nullptr;
    while ((option = av_dict_get(codecOptions, "", option, AV_DICT_IGNORE_SUFFIX)) != nullptr)
    {
        std::string name = option->key;
        const size_t colon = name.find(':');
        if (colon != std::string::npos)
        {
            const int match = MatchStreamSpecifier(context, stream, name.c_str() + colon + 1);
            if (match == 0)
                continue;
            // Anything but 0 or 1 drops the options gathered so far too, so an invalid specifier
            // never yields a partial set.
            if (match != 1)
            {
                av_dict_free(&chosen);
                return nullptr;
            }
            // With "b:v" the colon is at 1, "v" was matched against the stream, and "b" is left as
            // the name to look up.
            name.erase(colon);
        }
        // The full name is tried first, in the general codec class and then in the codec's private
        // one. Only if both fail is the media letter removed: "vb" on a video stream is then
        // looked up and stored as "b", while on an audio stream it is left out.
        if (HasOption(codecClass, name, flags) || HasOption(codec->priv_class, name, flags))
            av_dict_set(&chosen, name.c_str(), option->value, 0);
        else if (prefix != '\0' && name.size() > 1 && name[0] == prefix && HasOption(codecClass, name.substr(1), flags))
            av_dict_set(&chosen, name.c_str() + 1, option->value, 0);
    }
    return chosen;
}

int CMediaStreams::MatchStreamSpecifier(AVFormatContext* context, AVStream* stream, const char* specifier)
{
    const int answer = avformat_match_stream_specifier(context, stream, specifier);
    if (answer < 0)
        av_log(context, AV_LOG_ERROR, "Invalid stream specifier: %s.\n", specifier);
    return answer;
}
