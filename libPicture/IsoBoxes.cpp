#include "libPicture/IsoBoxes.h"

#include <cstring>

namespace Lumivex::Picture::Iso
{
FileBoxSource::FileBoxSource(const std::string& path) : file(std::fopen(path.c_str(), "rb"))
{
    if (file && fseeko(file, 0, SEEK_END) == 0)
        size = static_cast<uint64_t>(ftello(file));
}

FileBoxSource::~FileBoxSource()
{
    if (file)
        std::fclose(file);
}

bool FileBoxSource::Read(uint64_t offset, uint8_t* out, size_t count)
{
    return file && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, count, file) == count;
}

bool MemoryBoxSource::Read(uint64_t offset, uint8_t* out, size_t count)
{
    if (offset > length || count > length - offset)
        return false;
    std::memcpy(out, data + offset, count);
    return true;
}

namespace
{
uint64_t BigEndian(const uint8_t* bytes, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

bool Is(const uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Whether a table box's payload (what follows its header, from `begin`,
// `length` bytes) holds the entries its count claims. Boxes that are not
// tables fit.
bool TableFits(BoxSource& source, const uint8_t* type, uint64_t begin, uint64_t length)
{
    struct Table
    {
        const char* name;
        uint64_t countAt;  // of the 32-bit entry count, after version and flags
        uint64_t entry;    // bytes an entry
    };
    static const Table plain[] = {{"stts", 4, 8}, {"ctts", 4, 8}, {"stsc", 4, 12}, {"stco", 4, 4}, {"co64", 4, 8},
                                  {"stss", 4, 4}, {"stps", 4, 4}, {"stsd", 4, 8},  {"dref", 4, 8}};
    const bool known = Is(type, "elst") || Is(type, "stsz") || Is(type, "stz2") || Is(type, "sbgp") || Is(type, "trun");
    const Table* table = nullptr;
    for (const Table& candidate : plain)
        if (Is(type, candidate.name))
            table = &candidate;
    if (table == nullptr && !known)
        return true;

    uint8_t head[16] = {0};
    const uint64_t headBytes = length < sizeof(head) ? length : sizeof(head);
    if (headBytes < 8 || !source.Read(begin, head, static_cast<size_t>(headBytes)))
        return false;
    const uint8_t version = head[0];
    const uint32_t flags = static_cast<uint32_t>(BigEndian(head + 1, 3));
    uint64_t countAt = 4;
    uint64_t entry = 0;
    uint64_t extra = 0;  // bytes between the count and the first entry
    if (table != nullptr)
    {
        countAt = table->countAt;
        entry = table->entry;
    }
    else if (Is(type, "elst"))
        entry = version == 1 ? 20 : 12;
    else if (Is(type, "stsz") || Is(type, "stz2"))
    {
        countAt = 8;
        if (headBytes < 12)
            return false;
        // stsz: one size for every sample, or a table of 32-bit sizes; stz2:
        // fields of 4, 8 or 16 bits.
        if (Is(type, "stsz"))
            entry = BigEndian(head + 4, 4) == 0 ? 4 : 0;
        else
        {
            const uint64_t field = head[7];
            const uint64_t count = BigEndian(head + 8, 4);
            return length >= 12 && (count * field + 7) / 8 <= length - 12;
        }
    }
    else if (Is(type, "sbgp"))
    {
        countAt = version == 1 ? 12 : 8;
        entry = 8;
    }
    else
    {
        // trun: an optional data offset and first-sample flags, then per
        // sample the fields its flags name.
        extra = ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
        for (uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u})
            entry += (flags & bit) ? 4 : 0;
    }
    if (headBytes < countAt + 4)
        return false;
    const uint64_t count = BigEndian(head + countAt, 4);
    const uint64_t first = countAt + 4 + extra;
    if (first > length)
        return false;
    return entry == 0 || count <= (length - first) / entry;
}

// The bytes between a meta box's header and its first child. ISO's meta is
// a full box (version and flags first); QuickTime's, which phones write in
// moov, is a plain container. Both start with a handler box: where its name
// falls tells them apart.
uint64_t MetaHeaderBytes(BoxSource& source, uint64_t begin, uint64_t length)
{
    uint8_t head[12] = {0};
    if (length >= 8 && source.Read(begin, head, 8) && Is(head + 4, "hdlr"))
        return 0;
    return 4;
}

bool Walk(BoxSource& source, const Rules& rules, uint64_t begin, uint64_t end, int depth)
{
    static const char* const containers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "edts", "dinf",
                                             "mvex", "moof", "traf", "meta", "ilst", "iprp", "ipco"};
    if (depth > 16)
        return false;
    uint64_t position = begin;
    while (end - position >= 8)
    {
        uint8_t header[16];
        if (!source.Read(position, header, 8))
            return false;
        uint64_t size = BigEndian(header, 4);
        uint64_t headerSize = 8;
        if (size == 1)
        {
            if (end - position < 16 || !source.Read(position + 8, header + 8, 8))
                return false;
            size = BigEndian(header + 8, 8);
            headerSize = 16;
        }
        else if (size == 0 && rules.sizeZeroToEnd && depth == 0)
            size = end - position;
        if (size < headerSize || size > end - position)
            return false;
        if (rules.tables && !TableFits(source, header + 4, position + headerSize, size - headerSize))
            return false;
        for (const char* type : containers)
            if (Is(header + 4, type))
            {
                const uint64_t skip =
                    Is(header + 4, "meta") ? MetaHeaderBytes(source, position + headerSize, size - headerSize) : 0;
                if (size < headerSize + skip ||
                    !Walk(source, rules, position + headerSize + skip, position + size, depth + 1))
                    return false;
            }
        position += size;
    }
    return true;
}
}

bool BoxesFit(BoxSource& source, const Rules& rules)
{
    return Walk(source, rules, 0, source.Size(), 0);
}

bool LooksLikeIsoMedia(BoxSource& source)
{
    // Not by the first box's name: MediaInfo takes a file for ISO media
    // when its first box merely looks like one. A box header: a size that
    // fits the file (or 0, or 1 for a 64-bit size) and a name of four
    // printable characters.
    uint8_t header[8];
    if (source.Size() < 8 || !source.Read(0, header, 8))
        return false;
    const uint64_t size = BigEndian(header, 4);
    if (size != 0 && size != 1 && (size < 8 || size > source.Size()))
        return false;
    for (int i = 4; i < 8; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E)
            return false;
    return true;
}
}
