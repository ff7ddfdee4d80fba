/*
 * Parses the fixed fields, variable-length numbers and optional extension of a BPG header. The C
 * entry points answer size queries from that parse, while decoding and saving report failure on
 * standard error. BpgParseHeader does the checking for both the size query and the decode request,
 * so both accept the same headers.
 */
#include "platform/bpg/BpgCodec.h"

#include <cstdio>

namespace
{

constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

// Big-endian base-128 number of at most 32 bits (five bytes).
bool ReadUe7(const uint8_t* data, long size, long& pos, uint32_t& value)
{
    // Five groups carry 35 bits, so the sum needs 64 bits before the range check. The bytes 8F 00
    // give (15 << 7) | 0 = 1920.
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i)
    {
        if (pos >= size)
            return false;
        uint8_t b = data[pos++];
        if (i == 0 && b == 0x80)
            return false;  // no leading zero groups
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
        {
            if (v > 0xFFFFFFFFull)
                return false;
            value = uint32_t(v);
            return true;
        }
    }
    return false;
}

}  // namespace

// Fields are stored as they are read, so h may be partly filled after a false return. dataOffset
// is set only on success.
bool BpgParseHeader(const uint8_t* data, long size, BpgHeader& h)
{
    if (!data || size < 6)
        return false;
    if (data[0] != 0x42 || data[1] != 0x50 || data[2] != 0x47 || data[3] != 0xFB)
        return false;
    h.pixelFormat = data[4] >> 5;
    h.alpha = (data[4] >> 4) & 1;
    h.bitDepth = (data[4] & 15) + 8;
    h.colorSpace = data[5] >> 4;
    bool extension = (data[5] >> 3) & 1;
    // Either of two bits, one in each format byte, marks the picture as having alpha.
    h.alpha = h.alpha || ((data[5] >> 2) & 1);
    h.limitedRange = (data[5] >> 1) & 1;
    h.animation = data[5] & 1;
    if (h.pixelFormat > 5 || h.bitDepth > 14 || h.colorSpace > 5)
        return false;
    long pos = 6;
    if (!ReadUe7(data, size, pos, h.width) || !ReadUe7(data, size, pos, h.height) ||
        !ReadUe7(data, size, pos, h.pictureDataLength))
        return false;
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32. With both sides
    // nonzero, neither can exceed 2^28, so the later casts to int keep their values.
    if (h.width == 0 || h.height == 0 || uint64_t(h.width) * h.height > kMaxPixels)
        return false;
    if (extension)
    {
        uint32_t length = 0;
        if (!ReadUe7(data, size, pos, length) || long(length) > size - pos)
            return false;
        pos += long(length);
    }
    h.dataOffset = pos;
    return true;
}

extern "C" int BPG_GetDimensions(const uint8_t* data, long size, int* width, int* height)
{
    BpgHeader h;
    if (!BpgParseHeader(data, size, h))
    {
        fprintf(stderr, "BPG: not a BPG picture or a damaged header\n");
        return -1;
    }
    // Either output pointer may be null when the caller wants one side only.
    if (width)
        *width = int(h.width);
    if (height)
        *height = int(h.height);
    return 0;
}

extern "C" int BPG_GetPictureBGRA(const uint8_t* data, long size, uint8_t* dest, long destSize, int width, int height,
                                  int option)
{
    (void)dest;
    (void)option;
    BpgHeader h;
    // The size match comes first, so the byte count is computed only for dimensions the header
    // check has bounded.
    if (!BpgParseHeader(data, size, h) || int(h.width) != width || int(h.height) != height ||
        destSize < long(width) * height * 4)
    {
        fprintf(stderr, "BPG: the picture does not match its header\n");
        return -1;
    }
    // The coded picture is HEVC with BPG's own compact parameter sets; the
    // decoder that understands them is not available on this system.
    fprintf(stderr, "BPG: decoding BPG pictures is not available\n");
    return -2;
}

extern "C" int BPG_SavePNGPicture(const uint8_t* png, long size, int quality, int option, int bitDepth,
                                  const char* fileName)
{
    (void)png;
    (void)size;
    (void)quality;
    (void)option;
    (void)bitDepth;
    // A null name is printed as empty, since passing null to %s is undefined.
    fprintf(stderr, "BPG: writing BPG pictures is not available (%s not written)\n", fileName ? fileName : "");
    return -1;
}
