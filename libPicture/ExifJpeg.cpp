#include "libPicture/ExifJpeg.h"

#include <cstring>
#include <vector>

namespace ExifJpeg
{

namespace
{

const uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

bool HasExifHeader(const uint8_t* exif, size_t n)
{
    return n >= 6 && std::memcmp(exif, kExifHeader, 6) == 0;
}

// Tables, frame, scan and coded data of a flat 64 x 64 grey baseline JPEG:
// one quantisation table, one-code Huffman tables (DC category 0, AC end of
// block) and 64 blocks of two zero bits each. No end-of-image marker.
const std::vector<uint8_t>& PictureBody()
{
    static const std::vector<uint8_t> body = [] {
        std::vector<uint8_t> b;
        auto add = [&](std::initializer_list<int> bytes) {
            for (int v : bytes)
                b.push_back(uint8_t(v));
        };
        add({0xFF, 0xDB, 0x00, 0x43, 0x00});
        for (int i = 0; i < 64; ++i)
            b.push_back(1);
        add({0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x40, 0x00, 0x40, 0x01, 0x01, 0x11, 0x00});
        for (int tableClass = 0; tableClass < 2; ++tableClass)
        {
            add({0xFF, 0xC4, 0x00, 0x14, tableClass << 4, 1});
            for (int i = 1; i < 16; ++i)
                b.push_back(0);
            b.push_back(0);  // the one symbol: DC category 0, or AC end of block
        }
        add({0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
        for (int i = 0; i < 16; ++i)
            b.push_back(0);
        return b;
    }();
    return body;
}

}  // namespace

unsigned CapacityFor(size_t n)
{
    return unsigned(n + 512);
}

size_t WrittenSize(const uint8_t* exif, size_t n)
{
    return 6 + (HasExifHeader(exif, n) ? 0 : 6) + n + PictureBody().size();
}

bool WriteJpeg(const uint8_t* exif, size_t n, uint8_t* out, size_t capacity)
{
    if (!exif || n == 0 || !out)
        return false;
    // Readers find the block by its "Exif" header; a bare TIFF block gets one.
    size_t header = HasExifHeader(exif, n) ? 0 : 6;
    size_t payload = header + n;
    if (payload > kMaxPayload || WrittenSize(exif, n) > capacity)
        return false;
    const std::vector<uint8_t>& body = PictureBody();
    uint8_t* p = out;
    *p++ = 0xFF;
    *p++ = 0xD8;
    *p++ = 0xFF;
    *p++ = 0xE1;
    *p++ = uint8_t((payload + 2) >> 8);
    *p++ = uint8_t((payload + 2) & 0xFF);
    if (header)
    {
        std::memcpy(p, kExifHeader, 6);
        p += 6;
    }
    std::memcpy(p, exif, n);
    p += n;
    std::memcpy(p, body.data(), body.size());
    return true;
}

}  // namespace ExifJpeg
