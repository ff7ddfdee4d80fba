/*
 * Opens an ISO media file such as HEIF, indexes its picture tracks, and hands out single samples
 * as HEVC data a decoder can take. initialize must run first: it walks the top-level boxes, and
 * parseTopLevel, parseMoov and parseTrak turn the tables inside moov into tracks_, with a file
 * offset, size and time for each sample. The query methods then work from that index. Picture data
 * stays in the file until a sample is asked for, so file_ remains open for the life of the Reader.
 * Length-prefixed units are rewritten with start codes on the way out.
 */
#include "platform/heif/HeifReader.h"

#include <algorithm>
#include <cstring>

namespace HEIF
{

namespace
{

// Largest moov box taken into memory; anything larger is not a picture
// sequence this program handles.
constexpr uint64_t kMaxHeaderBox = 64ull << 20;

// Bounded big-endian reader over a byte range; every read past the end sets
// the failure flag and yields 0, so callers check `ok()` once per box.
class Cursor
{
public:
    Cursor(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    // A failed cursor reports nothing left, so loops of the form "while left() >= 8" end by
    // themselves after a bad read. pos_ never passes size_, so the subtraction cannot wrap.
    uint64_t left() const { return ok_ ? size_ - pos_ : 0; }
    const uint8_t* here() const { return data_ + pos_; }
    bool skip(uint64_t n)
    {
        // Comparing n with the remaining bytes, rather than pos_ + n with size_, keeps a huge n
        // taken from the file from overflowing the sum. A refused skip leaves pos_ where it was.
        if (!ok_ || n > size_ - pos_)
            return fail();
        pos_ += n;
        return true;
    }
    uint64_t read(int bytes)
    {
        if (bytes == 0)
            return 0;
        if (!ok_ || uint64_t(bytes) > size_ - pos_)
        {
            fail();
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data_[pos_++];
        return v;
    }
    uint8_t u8() { return uint8_t(read(1)); }
    uint16_t u16() { return uint16_t(read(2)); }
    uint32_t u32() { return uint32_t(read(4)); }
    uint64_t u64() { return read(8); }

private:
    bool fail()
    {
        ok_ = false;
        return false;
    }
    const uint8_t* data_;
    uint64_t size_;
    uint64_t pos_ = 0;
    bool ok_ = true;
};

struct BoxHeader
{
    FourCC type;
    uint64_t payload = 0;  // bytes of content after the header
};

// Reads one box header; the content must lie within the cursor's range.
bool readBoxHeader(Cursor& c, BoxHeader& box)
{
    if (c.left() < 8)
        return false;
    uint64_t size = c.u32();
    box.type = FourCC(c.u32());
    uint64_t header = 8;
    // A 32-bit size of 1 means the real size follows as 64 bits, which makes the header 16 bytes
    // long.
    if (size == 1)
    {
        size = c.u64();
        header = 16;
    }
    else if (size == 0)
    {
        // Size 0 means the box runs to the end of its range. The 8 header bytes already read are
        // added back because size counts from the start of the box: in a range of 100 bytes left()
        // is 92, size becomes 100 and the payload 92.
        size = c.left() + 8;
    }
    // The size must cover its own header before the header is subtracted, or the payload would
    // wrap to a huge number. A size of 24 with an 8-byte header gives a payload of 16.
    if (!c.ok() || size < header || size - header > c.left())
        return false;
    box.payload = size - header;
    return true;
}

}  // namespace

FourCC::FourCC(const char* text)
{
    // Stops at the terminator, so a text shorter than four characters leaves the remaining bytes
    // as they were initialised, and a null text changes none.
    for (int i = 0; i < 4 && text && text[i]; ++i)
        value[i] = text[i];
}

// Takes the code as read big-endian from a file, so 0x6d6f6f76 compares equal to FourCC("moov").
FourCC::FourCC(uint32_t code)
{
    value[0] = char(code >> 24);
    value[1] = char(code >> 16);
    value[2] = char(code >> 8);
    value[3] = char(code);
}

bool FourCC::operator==(const FourCC& other) const
{
    return std::memcmp(value, other.value, 4) == 0;
}

// The caller owns the Reader and gives it back through Destroy, whose delete also closes the file.
Reader* Reader::Create()
{
    return new Reader();
}

void Reader::Destroy(Reader* reader)
{
    delete reader;
}

Reader::~Reader()
{
    if (file_)
        fclose(file_);
}

ErrorCode Reader::initialize(const std::string& fileName)
{
    // A Reader opens one file only. file_ stays set even when a later step fails, so another
    // attempt needs a new Reader.
    if (file_)
        return FILE_OPEN_ERROR;
    file_ = fopen(fileName.c_str(), "rb");
    if (!file_)
        return FILE_OPEN_ERROR;
    if (fseeko(file_, 0, SEEK_END) != 0)
        return FILE_READ_ERROR;
    off_t end = ftello(file_);
    // An empty file is reported as a read error here, before any box is looked for.
    if (end <= 0)
        return FILE_READ_ERROR;
    fileSize_ = uint64_t(end);
    if (!parseTopLevel())
        return FILE_HEADER_ERROR;
    ready_ = true;
    return OK;
}

// Appends to out rather than replacing its content. The range is checked against the file size
// before the resize, so a bad length cannot ask for more memory than the file has bytes. Each
// non-empty read seeks first, so callers may read in any order. After a failed read out keeps its
// enlarged size.
bool Reader::readFileBytes(uint64_t offset, uint64_t length, std::vector<uint8_t>& out) const
{
    if (offset > fileSize_ || length > fileSize_ - offset)
        return false;
    size_t start = out.size();
    out.resize(start + length);
    if (length == 0)
        return true;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0)
        return false;
    return fread(out.data() + start, 1, length, file_) == length;
}

bool Reader::parseTopLevel()
{
    uint64_t pos = 0;
    bool haveFtyp = false;
    // Fewer than 8 bytes at the end cannot hold a box header and are ignored.
    while (pos + 8 <= fileSize_)
    {
        std::vector<uint8_t> head;
        // 16 bytes cover both header forms. Other content is passed over by size alone, so large
        // media data is not loaded here.
        if (!readFileBytes(pos, std::min<uint64_t>(16, fileSize_ - pos), head))
            return false;
        Cursor c(head.data(), head.size());
        uint64_t size = c.u32();
        FourCC type(c.u32());
        uint64_t header = 8;
        if (size == 1)
        {
            if (!c.ok() || head.size() < 16)
                return false;
            size = c.u64();
            header = 16;
        }
        else if (size == 0)
        {
            size = fileSize_ - pos;
        }
        // A size of at least the header also guarantees that pos moves forward, so the loop ends.
        if (size < header || size > fileSize_ - pos)
            return false;
        if (!haveFtyp)
        {
            // The first box must be ftyp, or this is not a file of ours.
            if (type != FourCC("ftyp"))
                return false;
            haveFtyp = true;
        }
        // Still pictures (the meta box) are libheif's.
        if (type == FourCC("moov"))
        {
            if (size - header > kMaxHeaderBox)
                return false;
            std::vector<uint8_t> body;
            if (!readFileBytes(pos + header, size - header, body))
                return false;
            if (!parseMoov(body.data(), body.size()))
                return false;
        }
        pos += size;
    }
    return haveFtyp;
}

bool Reader::parseMoov(const uint8_t* data, uint64_t size)
{
    Cursor c(data, size);
    while (c.left() >= 8)
    {
        BoxHeader box;
        if (!readBoxHeader(c, box))
            return false;
        // One malformed track fails the whole file. The payload is parsed from here() without
        // moving c, which is why the skip follows.
        if (box.type == FourCC("trak") && !parseTrak(c.here(), box.payload))
            return false;
        c.skip(box.payload);
    }
    return c.ok();
}

// Works in two steps: the walk collects the raw tables, then they are joined into samples. The
// join has to wait because the boxes may come in any order and each holds only part of what a
// sample needs.
bool Reader::parseTrak(const uint8_t* data, uint64_t size)
{
    Track track;
    bool thumbnailRef = false;
    std::vector<uint32_t> sizes;
    uint32_t fixedSize = 0, sampleCount = 0;
    std::vector<std::pair<uint32_t, uint32_t>> timeToSample;
    struct ChunkRun
    {
        uint32_t firstChunk, perChunk, entry;
    };
    std::vector<ChunkRun> chunkRuns;
    std::vector<uint64_t> chunkOffsets;
    FourCC handler;

    // Walks nested containers down to the sample table.
    struct Walker
    {
        Reader::Track& track;
        bool& thumbnailRef;
        std::vector<uint32_t>& sizes;
        uint32_t& fixedSize;
        uint32_t& sampleCount;
        std::vector<std::pair<uint32_t, uint32_t>>& stts;
        std::vector<ChunkRun>& runs;
        std::vector<uint64_t>& offsets;
        FourCC& handler;

        bool walk(const uint8_t* d, uint64_t n, int depth)
        {
            // Bounds the recursion, since the nesting comes from the file.
            if (depth > 8)
                return false;
            Cursor c(d, n);
            while (c.left() >= 8)
            {
                BoxHeader box;
                if (!readBoxHeader(c, box))
                    return false;
                // b is limited to this box, so reading its fields cannot run into the next one,
                // while c stays at the payload start for the skip at the end of the loop.
                Cursor b(c.here(), box.payload);
                const FourCC& t = box.type;
                if (t == FourCC("mdia") || t == FourCC("minf") || t == FourCC("stbl") || t == FourCC("tref"))
                {
                    if (t == FourCC("tref"))
                    {
                        // The children of tref are named by the kind of reference, and a thmb
                        // among them marks the track as thumbnails of another.
                        Cursor r(c.here(), box.payload);
                        while (r.left() >= 8)
                        {
                            BoxHeader ref;
                            if (!readBoxHeader(r, ref))
                                return false;
                            if (ref.type == FourCC("thmb"))
                                thumbnailRef = true;
                            r.skip(ref.payload);
                        }
                    }
                    else if (!walk(c.here(), box.payload, depth + 1))
                    {
                        return false;
                    }
                }
                else if (t == FourCC("tkhd"))
                {
                    int v = b.u8();
                    b.skip(3);
                    // Version 1 stores the two times before the id as 64 bits each, 16 bytes
                    // together; otherwise they take 8. mdhd below has the same layout before its
                    // timescale.
                    b.skip(v == 1 ? 16 : 8);
                    track.id = b.u32();
                }
                else if (t == FourCC("mdhd"))
                {
                    int v = b.u8();
                    b.skip(3);
                    b.skip(v == 1 ? 16 : 8);
                    track.timescale = b.u32();
                    // getTrackTimestamps divides by the timescale, so zero is refused here.
                    if (track.timescale == 0)
                        return false;
                }
                else if (t == FourCC("hdlr"))
                {
                    b.skip(8);
                    handler = FourCC(b.u32());
                }
                else if (t == FourCC("stsd"))
                {
                    b.skip(4);
                    uint32_t entries = b.u32();
                    for (uint32_t k = 0; k < entries && b.ok(); ++k)
                    {
                        BoxHeader entry;
                        if (!readBoxHeader(b, entry))
                            return false;
                        std::vector<uint8_t> config;
                        // Visual sample entry: 8 bytes of sample entry, 70 of
                        // visual fields, then child boxes such as hvcC.
                        if (entry.payload >= 78)
                        {
                            Cursor e(b.here() + 78, entry.payload - 78);
                            while (e.left() >= 8)
                            {
                                BoxHeader child;
                                // Bad child data ends the search instead of failing the file: the
                                // track's kind is not checked yet, and an entry of another kind
                                // need not have boxes at this place.
                                if (!readBoxHeader(e, child))
                                    break;
                                if (child.type == FourCC("hvcC"))
                                    config.assign(e.here(), e.here() + child.payload);
                                e.skip(child.payload);
                            }
                        }
                        // Pushed even when empty, so that entry number n in the sample tables
                        // stays at configs[n - 1]. An empty one later makes the sample an
                        // unsupported type.
                        track.configs.push_back(config);
                        b.skip(entry.payload);
                    }
                }
                else if (t == FourCC("stts"))
                {
                    b.skip(4);
                    uint32_t n = b.u32();
                    // The count is checked before the loop, in 64 bits: 0x20000000 entries of 8
                    // bytes would wrap to 0 in 32 bits and pass.
                    if (uint64_t(n) * 8 > b.left())
                        return false;
                    for (uint32_t k = 0; k < n; ++k)
                    {
                        // Read in its own statement because the order in which function arguments
                        // are evaluated is not fixed, and the count comes before the duration.
                        uint32_t count = b.u32();
                        stts.emplace_back(count, b.u32());
                    }
                }
                else if (t == FourCC("stsz"))
                {
                    b.skip(4);
                    fixedSize = b.u32();
                    sampleCount = b.u32();
                    // A nonzero size applies to all samples and no list follows; zero means one
                    // size per sample.
                    if (fixedSize == 0)
                    {
                        if (uint64_t(sampleCount) * 4 > b.left())
                            return false;
                        for (uint32_t k = 0; k < sampleCount; ++k)
                            sizes.push_back(b.u32());
                    }
                }
                else if (t == FourCC("stsc"))
                {
                    b.skip(4);
                    uint32_t n = b.u32();
                    if (uint64_t(n) * 12 > b.left())
                        return false;
                    for (uint32_t k = 0; k < n; ++k)
                    {
                        ChunkRun r;
                        r.firstChunk = b.u32();
                        r.perChunk = b.u32();
                        r.entry = b.u32();
                        runs.push_back(r);
                    }
                }
                else if (t == FourCC("stco") || t == FourCC("co64"))
                {
                    b.skip(4);
                    uint32_t n = b.u32();
                    int width = t == FourCC("stco") ? 4 : 8;
                    if (uint64_t(n) * width > b.left())
                        return false;
                    for (uint32_t k = 0; k < n; ++k)
                        offsets.push_back(b.read(width));
                }
                if (!b.ok())
                    return false;
                c.skip(box.payload);
            }
            return c.ok();
        }
    };
    Walker walker{track, thumbnailRef, sizes, fixedSize, sampleCount, timeToSample, chunkRuns, chunkOffsets, handler};
    if (!walker.walk(data, size, 0))
        return false;
    // Tracks such as sound are left out of tracks_ without failing the file.
    if (handler != FourCC("pict") && handler != FourCC("vide"))
        return true;  // not a picture track

    track.features = thumbnailRef ? IsThumbnailImageSequence : IsMasterImageSequence;
    // The chunk table sets each sample's place and sample entry; a sample
    // count that the tables cannot back ends the list.
    uint32_t sample = 0;
    for (size_t r = 0; r < chunkRuns.size() && sample < sampleCount; ++r)
    {
        uint32_t first = chunkRuns[r].firstChunk;
        // A run lasts until the next run's first chunk, the final one until the last chunk; chunks
        // count from 1. With 5 chunks and runs starting at 1 and 4, the first covers chunks 1 to 3
        // and the second, with last at 6, chunks 4 and 5.
        uint32_t last = r + 1 < chunkRuns.size() ? chunkRuns[r + 1].firstChunk : uint32_t(chunkOffsets.size() + 1);
        if (first == 0 || last < first)
            return false;
        for (uint32_t chunk = first; chunk < last && sample < sampleCount; ++chunk)
        {
            if (chunk > chunkOffsets.size())
                return false;
            uint64_t offset = chunkOffsets[chunk - 1];
            for (uint32_t k = 0; k < chunkRuns[r].perChunk && sample < sampleCount; ++k)
            {
                Sample s;
                s.size = fixedSize ? fixedSize : sizes[sample];
                s.offset = offset;
                s.entry = chunkRuns[r].entry;
                // Samples in a chunk lie back to back: sizes 50 and 70 in a chunk at 1000 give
                // offsets 1000 and 1050. Each must lie inside the file.
                if (s.offset > fileSize_ || s.size > fileSize_ - s.offset)
                    return false;
                offset += s.size;
                track.samples.push_back(s);
                ++sample;
            }
        }
    }
    int64_t time = 0;
    size_t index = 0;
    // Each run holds a sample count and a duration per sample. Runs of (2, 100) and (1, 50) give
    // the times 0, 100 and 200. Time carries on across runs, and samples beyond the last run are
    // not assigned one.
    for (auto& run : timeToSample)
    {
        for (uint32_t k = 0; k < run.first && index < track.samples.size(); ++k)
        {
            track.samples[index++].time = time;
            time += run.second;
        }
    }
    tracks_.push_back(std::move(track));
    return true;
}

ErrorCode Reader::getFileInformation(FileInformation& info) const
{
    if (!ready_)
        return UNINITIALIZED;
    info = FileInformation();
    if (!tracks_.empty())
        info.features |= HasImageSequence;
    for (auto& t : tracks_)
    {
        TrackInformation ti;
        ti.trackId = t.id;
        ti.features = t.features;
        // Sample entries are numbered from 1, as in the file's tables; these are the numbers
        // getSampleIds expects.
        for (uint32_t e = 1; e <= t.configs.size(); ++e)
            ti.sampleEntries.push_back(e);
        info.tracks.push_back(ti);
    }
    return OK;
}

// Writes the parameter sets stored in an hvcC box to out, each behind a start code, and reports
// how many bytes the length prefixes in the samples take. On failure out may already hold some of
// them.
bool Reader::appendDecoderParameters(const std::vector<uint8_t>& hvcC, std::vector<uint8_t>& out, int& lengthSize)
{
    Cursor c(hvcC.data(), hvcC.size());
    c.skip(21);
    // The low two bits hold the prefix length minus one, so 3 means 4 bytes. A value of 2 would
    // mean 3 bytes, which the return below refuses.
    lengthSize = (c.u8() & 3) + 1;
    int arrays = c.u8();
    for (int a = 0; a < arrays && c.ok(); ++a)
    {
        c.u8();  // NAL unit type of the array
        int n = c.u16();
        for (int k = 0; k < n && c.ok(); ++k)
        {
            uint16_t len = c.u16();
            const uint8_t* nal = c.here();
            if (!c.skip(len))
                return false;
            static const uint8_t startCode[4] = {0, 0, 0, 1};
            out.insert(out.end(), startCode, startCode + 4);
            out.insert(out.end(), nal, nal + len);
        }
    }
    return c.ok() && lengthSize != 3;
}

// Replaces each length prefix with a start code: 00 00 00 05 and five bytes become 00 00 00 01 and
// the same five bytes. lengthSize must be at least 1, or the loop would not advance;
// appendDecoderParameters ensures that. Empty data adds nothing and succeeds.
bool Reader::appendStartCodeNals(const std::vector<uint8_t>& data, int lengthSize, std::vector<uint8_t>& out)
{
    Cursor c(data.data(), data.size());
    while (c.left() > 0)
    {
        uint64_t len = c.read(lengthSize);
        const uint8_t* nal = c.here();
        if (!c.ok() || !c.skip(len))
            return false;
        static const uint8_t startCode[4] = {0, 0, 0, 1};
        out.insert(out.end(), startCode, startCode + 4);
        out.insert(out.end(), nal, nal + len);
    }
    return true;
}

ErrorCode Reader::getTrackTimestamps(uint32_t trackId, std::vector<TimestampIDPair>& timestamps) const
{
    for (auto& t : tracks_)
    {
        if (t.id != trackId)
            continue;
        timestamps.clear();
        for (uint32_t i = 0; i < t.samples.size(); ++i)
        {
            TimestampIDPair p;
            // Gives milliseconds, multiplying first to keep the fraction: time 60 at a timescale
            // of 600 is 60000 / 600 = 100, where dividing first would give 0.
            p.timeStamp = t.samples[i].time * 1000 / t.timescale;
            p.itemId = i;
            timestamps.push_back(p);
        }
        return OK;
    }
    return INVALID_TRACK_ID;
}

// The ids are positions in the whole track, counted from 0, so they match itemId of the timestamps
// and can be passed on to fetch the data. An entry number without samples gives an empty list and
// OK.
ErrorCode Reader::getSampleIds(uint32_t trackId, uint32_t sampleEntry, std::vector<SequenceImageId>& ids) const
{
    for (auto& t : tracks_)
    {
        if (t.id != trackId)
            continue;
        ids.clear();
        for (uint32_t i = 0; i < t.samples.size(); ++i)
            if (t.samples[i].entry == sampleEntry)
                ids.push_back(i);
        return OK;
    }
    return INVALID_TRACK_ID;
}

ErrorCode Reader::getTrackSampleDataWithDecoderParameters(uint32_t trackId, SequenceImageId sample,
                                                          std::vector<uint8_t>& out, uint64_t capacity) const
{
    for (auto& t : tracks_)
    {
        if (t.id != trackId)
            continue;
        if (sample >= t.samples.size())
            return INVALID_SAMPLE_ID;
        const Sample& s = t.samples[sample];
        if (s.entry == 0 || s.entry > t.configs.size() || t.configs[s.entry - 1].empty())
            return UNSUPPORTED_CODE_TYPE;
        // Refuses an oversized sample before anything is read from the file.
        if (s.size > capacity)
            return BUFFER_SIZE_TOO_SMALL;
        std::vector<uint8_t> data;
        out.clear();
        int lengthSize = 4;
        // The parameter sets go first, because a decoder needs them before the picture, and this
        // call also yields the prefix length needed to split the sample.
        if (!appendDecoderParameters(t.configs[s.entry - 1], out, lengthSize))
            return FILE_HEADER_ERROR;
        if (!readFileBytes(s.offset, s.size, data))
            return FILE_READ_ERROR;
        if (!appendStartCodeNals(data, lengthSize, out))
            return FILE_HEADER_ERROR;
        // Checked again because the result can outgrow the stored sample: the parameter sets are
        // added, and a 2-byte prefix becomes a 4-byte start code.
        if (out.size() > capacity)
            return BUFFER_SIZE_TOO_SMALL;
        return OK;
    }
    return INVALID_TRACK_ID;
}

}  // namespace HEIF
