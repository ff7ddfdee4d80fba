#pragma once
// A small reader of HEIF files (ISO base media boxes): items, their
// properties and references, image-sequence tracks and their samples, and
// the coded data of items and samples, both as stored and as an HEVC
// bitstream with start codes and parameter sets that a decoder takes as is.
//
// Every size and offset read from the file is checked against the file's
// own size before it is used, so damaged files fail with an error code.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace HEIF {

using ImageId = uint32_t;
using SequenceImageId = uint32_t;

enum ErrorCode {
    OK = 0,
    FILE_OPEN_ERROR,
    FILE_READ_ERROR,
    FILE_HEADER_ERROR,
    UNINITIALIZED,
    INVALID_ITEM_ID,
    INVALID_TRACK_ID,
    INVALID_SAMPLE_ID,
    INVALID_PROPERTY_INDEX,
    BUFFER_SIZE_TOO_SMALL,
    UNSUPPORTED_CODE_TYPE,
    NOT_APPLICABLE,
};

struct FourCC {
    char value[5] = {0, 0, 0, 0, 0};
    FourCC() = default;
    FourCC(const char* text);
    explicit FourCC(uint32_t code);
    bool operator==(const FourCC& other) const;
    bool operator!=(const FourCC& other) const { return !(*this == other); }
};

// File-level feature bits.
enum FileFeature : uint32_t {
    HasSingleImage = 1u << 0,
    HasImageCollection = 1u << 1,
    HasImageSequence = 1u << 2,
    HasRootLevelMetaBox = 1u << 3,
};

// Track feature bits.
enum TrackFeature : uint32_t {
    IsMasterImageSequence = 1u << 0,
    IsThumbnailImageSequence = 1u << 1,
};

// Property kinds as this reader numbers them.
enum PropertyKind : uint32_t {
    PropertyUnknown = 0,
    PropertyHvcC = 1,
    PropertyIspe = 2,
    PropertyColr = 3,
    PropertyPixi = 4,
    PropertyImir = 5,
    PropertyClap = 6,
    PropertyPasp = 7,
    PropertyAuxC = 8,
    PropertyAv1C = 9,
    PropertyIrot = 10,
};

struct ItemInformation {
    ImageId itemId = 0;
    FourCC type;
    uint64_t size = 0;
};

struct TrackInformation {
    uint32_t trackId = 0;
    uint32_t features = 0;
    // Sample description indices (1-based, as the file numbers them).
    std::vector<uint32_t> sampleEntries;
};

struct FileInformation {
    uint32_t features = 0;
    std::vector<ItemInformation> items;
    std::vector<TrackInformation> tracks;
};

struct ItemPropertyInfo {
    uint32_t kind = PropertyUnknown;
    uint32_t index = 0;  // position in the item's property list
};

struct TimestampIDPair {
    int64_t timeStamp = 0;  // milliseconds
    SequenceImageId itemId = 0;
};

class Reader {
public:
    static Reader* Create();
    static void Destroy(Reader* reader);

    ErrorCode initialize(const std::string& fileName);

    ErrorCode getFileInformation(FileInformation& info) const;
    ErrorCode getPrimaryItem(ImageId& id) const;
    ErrorCode getWidth(ImageId id, uint32_t& width) const;
    ErrorCode getHeight(ImageId id, uint32_t& height) const;
    ErrorCode getItemType(ImageId id, FourCC& type) const;
    ErrorCode getItemProperties(ImageId id, std::vector<ItemPropertyInfo>& properties) const;
    // Value of one property of the item; for irot the rotation in degrees
    // counter-clockwise (0, 90, 180, 270), for imir the mirror axis.
    ErrorCode getProperty(ImageId id, uint32_t index, int32_t& value) const;
    // Items that reference `to` with the reference type.
    ErrorCode getReferencedToItemListByType(ImageId to, const FourCC& type, std::vector<ImageId>& from) const;
    // Items `from` refers to with the type (dimg of a grid, in order).
    ErrorCode getReferencedFromItemListByType(ImageId from, const FourCC& type, std::vector<ImageId>& to) const;
    ErrorCode getMasterImages(std::vector<ImageId>& ids) const;

    // Data into a caller buffer: `size` holds its capacity on input and the
    // length written on output; BUFFER_SIZE_TOO_SMALL when it does not fit.
    ErrorCode getItemData(ImageId id, uint8_t* buffer, uint64_t& size) const;
    ErrorCode getItemDataWithDecoderParameters(ImageId id, uint8_t* buffer, uint64_t& size) const;
    // The same into a vector, failing with BUFFER_SIZE_TOO_SMALL past
    // `capacity`; the vector only grows to what the file holds.
    ErrorCode getItemDataWithDecoderParameters(ImageId id, std::vector<uint8_t>& out, uint64_t capacity) const;
    ErrorCode getItemData(ImageId id, std::vector<uint8_t>& out, uint64_t capacity) const;

    ErrorCode getTrackTimestamps(uint32_t trackId, std::vector<TimestampIDPair>& timestamps) const;
    ErrorCode getSampleIds(uint32_t trackId, uint32_t sampleEntry, std::vector<SequenceImageId>& ids) const;
    ErrorCode getTrackSampleDataWithDecoderParameters(uint32_t trackId, SequenceImageId sample, uint8_t* buffer,
                                                      uint64_t& size) const;
    ErrorCode getTrackSampleDataWithDecoderParameters(uint32_t trackId, SequenceImageId sample,
                                                      std::vector<uint8_t>& out, uint64_t capacity) const;

    ~Reader();

private:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    struct Extent {
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    struct Item {
        ImageId id = 0;
        FourCC type;
        bool hidden = false;
        int constructionMethod = 0;
        uint64_t baseOffset = 0;
        std::vector<Extent> extents;
        std::vector<uint32_t> properties;  // 0-based indices into the property container
    };
    struct Property {
        FourCC type;
        std::vector<uint8_t> payload;  // box content after the header
    };
    struct Reference {
        FourCC type;
        ImageId from = 0;
        std::vector<ImageId> to;
    };
    struct Sample {
        uint64_t offset = 0;
        uint32_t size = 0;
        uint32_t entry = 1;
        int64_t time = 0;  // in media timescale units
    };
    struct Track {
        uint32_t id = 0;
        uint32_t features = 0;
        uint32_t timescale = 1000;
        std::vector<std::vector<uint8_t>> configs;  // hvcC payload per sample entry
        std::vector<Sample> samples;
    };

    bool parseTopLevel();
    bool parseMeta(const uint8_t* data, uint64_t size);
    bool parseMoov(const uint8_t* data, uint64_t size);
    bool parseTrak(const uint8_t* data, uint64_t size);
    const Item* findItem(ImageId id) const;
    const Property* findItemProperty(const Item& item, const FourCC& type) const;
    bool readItemBytes(const Item& item, std::vector<uint8_t>& out) const;
    bool readFileBytes(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const;
    static bool appendDecoderParameters(const std::vector<uint8_t>& hvcC, std::vector<uint8_t>& out, int& lengthSize);
    static bool appendStartCodeNals(const std::vector<uint8_t>& data, int lengthSize, std::vector<uint8_t>& out);

    FILE* file_ = nullptr;
    uint64_t fileSize_ = 0;
    bool ready_ = false;
    bool haveMeta_ = false;
    ImageId primary_ = 0;
    std::vector<Item> items_;
    std::vector<Property> properties_;
    std::vector<Reference> references_;
    std::vector<uint8_t> idat_;
    std::vector<Track> tracks_;
};

}  // namespace HEIF
