#pragma once
// The stream listing of a media file over libavformat: one entry per audio,
// video or subtitle stream, with a label and a mark on the best stream of
// each kind.

#include "filters/MediaStreamEntry.h"

#include <wx/string.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The streams of the file (name in UTF-8 for libavformat). Throws
// std::logic_error when the file cannot be opened or its stream information
// cannot be read.
std::vector<CMediaStreamEntry> GetMediaStreams(const wxString& filename);

// One listing: opened (or given a context), read, closed.
class CMediaStreams
{
public:
    // A given context stays the caller's and is never closed here. Throws as
    // Open does.
    CMediaStreams(const std::string& url, AVFormatContext* context);
    ~CMediaStreams();
    CMediaStreams(const CMediaStreams&) = delete;
    CMediaStreams& operator=(const CMediaStreams&) = delete;

    // "-" stands for standard input ("pipe:"). Opens the file unless a
    // context was given, reads the stream information and lists the
    // streams; std::logic_error "Could not open input file: " and the URL as
    // given, or "Could not find stream information", after closing what it
    // opened.
    void Open(const std::string& url);
    // The entries in stream order.
    void Enumerate();
    // Closes what this listing opened.
    void Close();

    const std::vector<CMediaStreamEntry>& GetEntries() const { return entries; }

    // One options dictionary per stream (the caller frees each and the
    // array with FreeStreamInfoOptions), or null for a file without streams
    // or when the array cannot be had.
    static AVDictionary** StreamInfoOptions(AVFormatContext* context, AVDictionary* codecOptions);
    // Frees what StreamInfoOptions gave for count streams.
    static void FreeStreamInfoOptions(AVDictionary**& options, unsigned int count);
    // The options of codecOptions that apply to the stream and its codec
    // (the given one, else the decoder of the id, the encoder for an output
    // context): "name:specifier" only for a stream the specifier matches,
    // "vname", "aname", "sname" under "name" for their media type. Null when
    // none apply, without a codec or for an invalid specifier.
    static AVDictionary* CodecOptionsForStream(AVDictionary* codecOptions, AVCodecID codecId, AVFormatContext* context,
                                               AVStream* stream, const AVCodec* codec);
    // avformat_match_stream_specifier's answer; a negative one is logged as
    // "Invalid stream specifier: %s.\n".
    static int MatchStreamSpecifier(AVFormatContext* context, AVStream* stream, const char* specifier);

private:
    AVFormatContext* formatContext = nullptr;
    bool contextGiven = false;
    AVCodecContext* codecContext = nullptr;
    std::vector<CMediaStreamEntry> entries;
};
