#pragma once
// A small reader of HEIF image sequences (ISO base media boxes), which
// Debian's libheif does not read: the picture tracks, their samples and
// each sample's coded data as an HEVC bitstream with start codes and
// parameter sets that a decoder takes as is. Still pictures are libheif's.
//
// Every size and offset read from the file is checked against the file's
// own size before it is used, so damaged files fail with an error code.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace HEIF
{

using SequenceImageId = uint32_t;

enum ErrorCode
{
    OK = 0,
    FILE_OPEN_ERROR,
    FILE_READ_ERROR,
    FILE_HEADER_ERROR,
    UNINITIALIZED,
    INVALID_TRACK_ID,
    INVALID_SAMPLE_ID,
    BUFFER_SIZE_TOO_SMALL,
    UNSUPPORTED_CODE_TYPE,
};

struct FourCC
{
    char value[5] = {0, 0, 0, 0, 0};
    FourCC() = default;
    FourCC(const char* text);
    explicit FourCC(uint32_t code);
    bool operator==(const FourCC& other) const;
    bool operator!=(const FourCC& other) const { return !(*this == other); }
};

// File-level feature bits.
enum FileFeature : uint32_t
{
    HasImageSequence = 1u << 2,
};

// Track feature bits.
enum TrackFeature : uint32_t
{
    IsMasterImageSequence = 1u << 0,
    IsThumbnailImageSequence = 1u << 1,
};

struct TrackInformation
{
    uint32_t trackId = 0;
    uint32_t features = 0;
    // Sample description indices (1-based, as the file numbers them).
    std::vector<uint32_t> sampleEntries;
};

struct FileInformation
{
    uint32_t features = 0;
    std::vector<TrackInformation> tracks;
};

struct TimestampIDPair
{
    int64_t timeStamp = 0;  // milliseconds
    SequenceImageId itemId = 0;
};

class Reader
{
public:
    static Reader* Create();
    static void Destroy(Reader* reader);

    // OK for any file of boxes that starts with ftyp, with or without tracks.
    ErrorCode initialize(const std::string& fileName);

    ErrorCode getFileInformation(FileInformation& info) const;
    ErrorCode getTrackTimestamps(uint32_t trackId, std::vector<TimestampIDPair>& timestamps) const;
    ErrorCode getSampleIds(uint32_t trackId, uint32_t sampleEntry, std::vector<SequenceImageId>& ids) const;
    // The sample ready for the decoder, failing with BUFFER_SIZE_TOO_SMALL
    // past `capacity`; the vector only grows to what the file holds.
    ErrorCode getTrackSampleDataWithDecoderParameters(uint32_t trackId, SequenceImageId sample,
                                                      std::vector<uint8_t>& out, uint64_t capacity) const;

    ~Reader();

private:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    struct Sample
    {
        uint64_t offset = 0;
        uint32_t size = 0;
        uint32_t entry = 1;
        int64_t time = 0;  // in media timescale units
    };
    struct Track
    {
        uint32_t id = 0;
        uint32_t features = 0;
        uint32_t timescale = 1000;
        std::vector<std::vector<uint8_t>> configs;  // hvcC payload per sample entry
        std::vector<Sample> samples;
    };

    bool parseTopLevel();
    bool parseMoov(const uint8_t* data, uint64_t size);
    bool parseTrak(const uint8_t* data, uint64_t size);
    bool readFileBytes(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const;
    static bool appendDecoderParameters(const std::vector<uint8_t>& hvcC, std::vector<uint8_t>& out, int& lengthSize);
    static bool appendStartCodeNals(const std::vector<uint8_t>& data, int lengthSize, std::vector<uint8_t>& out);

    FILE* file_ = nullptr;
    uint64_t fileSize_ = 0;
    bool ready_ = false;
    std::vector<Track> tracks_;
};

}  // namespace HEIF
