/*
 * Turns OpenEXR files into 8-bit matrices while keeping memory tied to what the file can really
 * hold. The size comes from a context that parses the header alone; Read tests it against the
 * picture limits, has the block sizes compared with the file size, and only then lets the C++
 * library decode. Rows arrive in strips, which are either converted one to one or summed into the
 * pixels of a smaller picture and averaged at the end. The file is opened anew for each step, so
 * the decoding step compares its window with the size found first.
 */
#include "libPicture/ExrPicture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenEXR/openexr.h>

#include "libPicture/LibPictureInternal.h"
#include "libUtility/utility.h"

namespace Lumivex::Picture::Exr
{
namespace
{
// Drops the library's messages; callers learn of a failure from the result codes alone.
void Quiet(exr_const_context_t, exr_result_t, const char*)
{
}

// A read context of the core library: it parses the header and the block
// tables without allocating anything for pixels.
class Header
{
public:
    explicit Header(const std::string& path)
    {
        // The macro fills in the structure's defaults, so only the handler and one more flag have
        // to be set.
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.error_handler_fn = Quiet;
        init.flags |= EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE;
        // On failure the library frees the context and leaves it null.
        if (exr_start_read(&context, path.c_str(), &init) != EXR_ERR_SUCCESS)
            context = nullptr;
    }
    ~Header()
    {
        if (context != nullptr)
            exr_finish(&context);
    }
    // A copy would finish the same context a second time.
    Header(const Header&) = delete;
    Header& operator=(const Header&) = delete;

    // Null when the file could not be read; both users test this before they ask for an attribute.
    exr_context_t context = nullptr;
};

// How many times its packed size a block of each compression can unpack to,
// with room to spare: run lengths (127 bytes from 2), zlib (about 1032 to
// 1, also under PXR24's narrowed floats), PIZ's Huffman code with runs of
// up to 255 values, B44's fixed 14 (B44A 3) bytes a 4x4 block, and DWA's
// zlib over run-length coded DCT blocks.
uint64_t LargestUnpacking(uint8_t compression)
{
    switch (compression)
    {
    case EXR_COMPRESSION_NONE:
        return 1;
    case EXR_COMPRESSION_RLE:
        return 128;
    case EXR_COMPRESSION_ZIPS:
    case EXR_COMPRESSION_ZIP:
    case EXR_COMPRESSION_PIZ:
        return 2048;
    case EXR_COMPRESSION_PXR24:
        return 4096;
    case EXR_COMPRESSION_B44:
        return 4;
    case EXR_COMPRESSION_B44A:
        return 16;
    case EXR_COMPRESSION_DWAA:
    case EXR_COMPRESSION_DWAB:
        return uint64_t(1) << 17;
    default:
        // A compression not listed gives 0, which BlockFits takes as a refusal.
        return 0;
    }
}

// Adds the block to packedTotal, which the caller starts at 0 and carries through all blocks, so
// that many blocks claiming the same bytes are caught by their sum. The block's own size is tested
// first: a huge value that wraps the sum is refused by that test. Dividing the unpacked size
// avoids an overflowing product. A run-length block of 1,000,000 unpacked bytes needs at least
// 1,000,000 / 128 = 7812 packed ones.
bool BlockFits(const exr_chunk_info_t& block, uint64_t fileSize, uint64_t& packedTotal)
{
    const uint64_t largest = LargestUnpacking(block.compression);
    packedTotal += block.packed_size;
    return largest != 0 && block.packed_size <= fileSize && packedTotal <= fileSize &&
           block.unpacked_size / largest <= block.packed_size;
}

// Clamps to 0..1 and truncates: 0.5 gives 127.5 and so 127, while 1.0 and anything brighter give
// 255.
uint8_t ToByte(float value)
{
    // NaN and negative values give 0.
    return static_cast<uint8_t>((value > 0.0f ? std::min(value, 1.0f) : 0.0f) * 255.0);
}

// Rows of this many bytes of half-float samples are read at a time.
constexpr int64_t kStripBytes = int64_t(16) << 20;
}

// Leaves width and height untouched on failure. Both corners of the window belong to the picture,
// hence the + 1: columns -10 to 9 are 20 pixels.
bool ReadSize(const std::string& path, int64_t& width, int64_t& height)
{
    Header header(path);
    exr_attr_box2i_t window{};
    if (header.context == nullptr || exr_get_data_window(header.context, 0, &window) != EXR_ERR_SUCCESS)
        return false;
    // In 64 bits: a damaged window's corners can be a full int apart.
    width = int64_t(window.max.x) - window.min.x + 1;
    height = int64_t(window.max.y) - window.min.y + 1;
    return true;
}

// Works from the block headers alone and decodes nothing. The first block that cannot be read or
// does not fit ends the check.
bool HoldsItsPixels(const std::string& path)
{
    struct stat status
    {
    };
    if (stat(path.c_str(), &status) != 0 || status.st_size <= 0)
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    Header header(path);
    exr_storage_t storage = EXR_STORAGE_LAST_TYPE;
    exr_attr_box2i_t window{};
    int32_t blocks = 0;
    // The block table holds an 8-byte offset for each block, so a count whose table alone would
    // exceed the file is refused before any block is looked up.
    if (header.context == nullptr || exr_get_storage(header.context, 0, &storage) != EXR_ERR_SUCCESS ||
        exr_get_data_window(header.context, 0, &window) != EXR_ERR_SUCCESS ||
        exr_get_chunk_count(header.context, 0, &blocks) != EXR_ERR_SUCCESS || blocks <= 0 ||
        uint64_t(blocks) * 8 > fileSize)
        return false;
    uint64_t packedTotal = 0;
    exr_chunk_info_t block{};
    if (storage == EXR_STORAGE_SCANLINE)
    {
        int32_t lines = 0;
        if (exr_get_scanlines_per_chunk(header.context, 0, &lines) != EXR_ERR_SUCCESS || lines <= 0)
            return false;
        // Each step lands on the first row of the next block. The counter has 64 bits because
        // adding lines near the top of the int range would overflow an int.
        for (int64_t y = window.min.y; y <= window.max.y; y += lines)
            if (exr_read_scanline_chunk_info(header.context, 0, static_cast<int>(y), &block) != EXR_ERR_SUCCESS ||
                !BlockFits(block, fileSize, packedTotal))
                return false;
        return true;
    }
    if (storage == EXR_STORAGE_TILED)
    {
        // The picture is read from the first level's tiles.
        int32_t tileWidth = 0;
        int32_t tileHeight = 0;
        int32_t levelWidth = 0;
        int32_t levelHeight = 0;
        if (exr_get_tile_sizes(header.context, 0, 0, 0, &tileWidth, &tileHeight) != EXR_ERR_SUCCESS ||
            exr_get_level_sizes(header.context, 0, 0, 0, &levelWidth, &levelHeight) != EXR_ERR_SUCCESS ||
            tileWidth <= 0 || tileHeight <= 0 || levelWidth <= 0 || levelHeight <= 0)
            return false;
        // Rounded up, so that a partly filled last tile counts: 1000 columns in tiles of 64 make
        // (1000 + 63) / 64 = 16.
        const int64_t across = (int64_t(levelWidth) + tileWidth - 1) / tileWidth;
        const int64_t down = (int64_t(levelHeight) + tileHeight - 1) / tileHeight;
        // Each tile has an entry in the file's block table.
        if (across * down > blocks)
            return false;
        for (int64_t ty = 0; ty < down; ++ty)
            for (int64_t tx = 0; tx < across; ++tx)
                if (exr_read_tile_chunk_info(header.context, 0, static_cast<int>(tx), static_cast<int>(ty), 0, 0,
                                             &block) != EXR_ERR_SUCCESS ||
                    !BlockFits(block, fileSize, packedTotal))
                    return false;
        return true;
    }
    // Deep pictures have no colour of their own to show.
    return false;
}

cv::Mat Read(const std::string& path, int boxWidth, int boxHeight)
{
    int64_t wideWidth = 0;
    int64_t wideHeight = 0;
    if (!ReadSize(path, wideWidth, wideHeight) || !PictureSizeAllowed(wideWidth, wideHeight))
        return cv::Mat();
    // The narrowing waits until PictureSizeAllowed has accepted the 64-bit sizes.
    const int width = static_cast<int>(wideWidth);
    const int height = static_cast<int>(wideHeight);
    // One side over the box is enough to reduce; a picture that already fits is never enlarged.
    const bool reduce = boxWidth > 0 && boxHeight > 0 && (width > boxWidth || height > boxHeight);
    int outWidth = width;
    int outHeight = height;
    if (reduce)
    {
        const float ratio = ::CalculateFitRatio(width, height, boxWidth, boxHeight);
        // Truncation could leave a thin picture without rows: at a ratio of 0.1, 3 rows become
        // 0.3, then 0, and are raised to 1.
        outWidth = std::max(1, static_cast<int>(width * ratio));
        outHeight = std::max(1, static_cast<int>(height * ratio));
    }
    // The full picture costs its matrix and the copy the caller keeps.
    if (!reduce && !PictureFitsBudget(width, height, 8))
    {
        fprintf(stderr, "CLibPicture EXR: %d x %d is too large a picture\n", width, height);
        return cv::Mat();
    }
    // Has to come before the strip and the result are allocated, since their sizes rest on the
    // header's claim.
    if (!HoldsItsPixels(path))
    {
        fprintf(stderr, "CLibPicture EXR: the file does not hold the pixels its header claims\n");
        return cv::Mat();
    }
    try
    {
        Imf::RgbaInputFile file(path.c_str(), Imf::globalThreadCount());
        const Imath::Box2i window = file.dataWindow();
        // The buffers and loops below use the size from the first reading. Should the file have
        // changed since, the rows would no longer match them.
        if (int64_t(window.max.x) - window.min.x + 1 != width || int64_t(window.max.y) - window.min.y + 1 != height)
            return cv::Mat();
        // An Rgba pixel is four half floats, 8 bytes. At 4000 columns a row takes 32000 bytes and
        // a strip holds 524 rows; a row wider than the strip size still gets one.
        const int rows = static_cast<int>(std::clamp<int64_t>(kStripBytes / (int64_t(width) * 8), 1, height));
        std::vector<Imf::Rgba> strip(static_cast<size_t>(width) * rows);
        cv::Mat result(outHeight, outWidth, CV_8UC4);
        // Reduced: the sums and counts of the source pixels of each target
        // pixel.
        std::vector<cv::Vec4f> sums;
        std::vector<uint32_t> counts;
        std::vector<int> column;
        if (reduce)
        {
            sums.assign(static_cast<size_t>(outWidth) * outHeight, cv::Vec4f(0, 0, 0, 0));
            counts.assign(sums.size(), 0);
            // Source column to target column, worked out once for all rows. From 1000 to 300
            // columns, 0 to 3 go to 0, 4 goes to 1 and 999 goes to 299, so the index stays below
            // outWidth.
            column.resize(static_cast<size_t>(width));
            for (int x = 0; x < width; ++x)
                column[static_cast<size_t>(x)] = static_cast<int>(int64_t(x) * outWidth / width);
        }
        for (int64_t first = window.min.y; first <= window.max.y; first += rows)
        {
            // The last strip may be shorter; its unused rows keep old samples, which the loop
            // below does not reach.
            const int64_t last = std::min<int64_t>(window.max.y, first + rows - 1);
            // OpenEXR addresses the strip by picture coordinates.
            file.setFrameBuffer(strip.data() - window.min.x - static_cast<std::ptrdiff_t>(first) * width, 1,
                                static_cast<size_t>(width));
            // Throws on damaged data, which ends in the handler below and gives an empty matrix.
            file.readPixels(static_cast<int>(first), static_cast<int>(last));
            for (int64_t y = first; y <= last; ++y)
            {
                const Imf::Rgba* in = strip.data() + static_cast<size_t>(y - first) * width;
                const int row = static_cast<int>(y - window.min.y);
                if (!reduce)
                {
                    uint8_t* out = result.ptr<uint8_t>(row);
                    for (int x = 0; x < width; ++x, out += 4)
                    {
                        out[0] = ToByte(in[x].b);
                        out[1] = ToByte(in[x].g);
                        out[2] = ToByte(in[x].r);
                        out[3] = ToByte(in[x].a);
                    }
                    continue;
                }
                // Rows are mapped by the same rule as columns, so a target pixel can gather
                // samples from two strips. That is why the averages wait until the last strip is
                // in.
                const size_t target = static_cast<size_t>(int64_t(row) * outHeight / height) * outWidth;
                for (int x = 0; x < width; ++x)
                {
                    const size_t at = target + static_cast<size_t>(column[static_cast<size_t>(x)]);
                    // Not-a-number samples count as 0, as in a full read.
                    const float b = in[x].b;
                    const float g = in[x].g;
                    const float r = in[x].r;
                    const float a = in[x].a;
                    // Samples are clamped before they are summed. Otherwise one highlight of 50.0
                    // among dark pixels would turn the whole target pixel white.
                    sums[at] += cv::Vec4f(b > 0 ? std::min(b, 1.0f) : 0, g > 0 ? std::min(g, 1.0f) : 0,
                                          r > 0 ? std::min(r, 1.0f) : 0, a > 0 ? std::min(a, 1.0f) : 0);
                    ++counts[at];
                }
            }
        }
        if (reduce)
            for (int y = 0; y < outHeight; ++y)
            {
                uint8_t* out = result.ptr<uint8_t>(y);
                for (int x = 0; x < outWidth; ++x, out += 4)
                {
                    const size_t at = static_cast<size_t>(y) * outWidth + x;
                    // A target pixel without samples divides by 1 and stays 0 instead of becoming
                    // not-a-number.
                    const float count = counts[at] > 0 ? static_cast<float>(counts[at]) : 1.0f;
                    for (int c = 0; c < 4; ++c)
                        out[c] = ToByte(sums[at][c] / count);
                }
            }
        return result;
    }
    catch (...)
    {
        return cv::Mat();
    }
}
}
