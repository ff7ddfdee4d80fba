/*
 * Stores a picture as padded colour rows with optional one-byte-per-pixel alpha and selection
 * planes. Create fixes the dimensions, depth and row length that the other methods use for their
 * offsets, and a non-empty colour buffer is what marks the image as valid. Pixels of low depth
 * hold palette indices, which GetPixelBGRA turns into colours when reading.
 */
#include "platform/cximage/CxImage.h"

#include <algorithm>
#include <cstring>

namespace
{
// Rounds the row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, giving 3 words or 12
// bytes. The bit count is 64-bit because width times depth can pass 32 bits.
uint32_t RowBytes(uint32_t width, uint32_t bpp)
{
    const uint64_t bitsPerRow = static_cast<uint64_t>(width) * bpp;
    return static_cast<uint32_t>(((bitsPerRow + 31) / 32) * 4);
}

// Swaps rows from both ends towards the middle, and an odd middle row stays in place. An empty
// plane is accepted, so Flip can pass planes that were never created.
void FlipRows(std::vector<uint8_t>& plane, size_t rowBytes, uint32_t rows)
{
    if (plane.empty() || rows < 2)
        return;
    std::vector<uint8_t> tmp(rowBytes);
    for (uint32_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = plane.data() + top * rowBytes;
        uint8_t* b = plane.data() + bottom * rowBytes;
        std::memcpy(tmp.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp.data(), rowBytes);
    }
}
}

CxImage::CxImage() = default;

// Dimensions and palette are copied whatever the flags say. Without copyPixels the colour buffer
// keeps its size but is zeroed, so a copy of a valid image is still valid.
CxImage::CxImage(const CxImage& src, bool copyPixels, bool copySelection, bool copyAlpha)
    : width(src.width), height(src.height), bpp(src.bpp), effWidth(src.effWidth), palette(src.palette)
{
    if (copyPixels)
        bits = src.bits;
    else
        bits.assign(src.bits.size(), 0);
    if (copySelection)
        selection = src.selection;
    if (copyAlpha)
        alpha = src.alpha;
}

CxImage& CxImage::operator=(const CxImage& src)
{
    if (this != &src)
    {
        width = src.width;
        height = src.height;
        bpp = src.bpp;
        effWidth = src.effWidth;
        bits = src.bits;
        palette = src.palette;
        alpha = src.alpha;
        selection = src.selection;
    }
    return *this;
}

CxImage::~CxImage() = default;

void CxImage::Destroy()
{
    width = height = bpp = effWidth = 0;
    bits.clear();
    palette.clear();
    alpha.clear();
    selection.clear();
}

bool CxImage::IsValid() const
{
    return !bits.empty();
}

bool CxImage::Create(uint32_t w, uint32_t h, uint32_t depth)
{
    // The old picture is dropped before the arguments are checked, so a refused size or depth
    // leaves an empty image.
    Destroy();
    if (w == 0 || h == 0)
        return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        return false;
    width = w;
    height = h;
    // 32-bit pictures keep their colour at 24 bits and the alpha apart.
    bpp = depth == 32 ? 24 : depth;
    // The order matters: the row length depends on the stored depth, the buffer on the row length,
    // and the palette and alpha helpers read the members set above.
    effWidth = RowBytes(width, bpp);
    bits.assign(static_cast<size_t>(effWidth) * height, 0);
    if (bpp <= 8)
        SetGrayPalette();
    if (depth == 32)
        AlphaCreate();
    return true;
}

bool CxImage::CreateFromArray(const uint8_t* array, uint32_t w, uint32_t h, uint32_t depth, uint32_t lineBytes,
                              bool verticalFlip)
{
    // Failing here or at the line length check leaves the current picture as it was. The array
    // must not point into this image's own rows, because Create resets them before the copy.
    if (array == nullptr || (depth != 8 && depth != 24 && depth != 32))
        return false;
    if (lineBytes < static_cast<uint64_t>(w) * (depth / 8))
        return false;
    if (!Create(w, h, depth))
        return false;
    const uint32_t step = depth / 8;
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* src = array + static_cast<size_t>(verticalFlip ? height - 1 - y : y) * lineBytes;
        uint8_t* dst = GetBits(y);
        // Grey bytes are stored as palette indices; the grey ramp made by Create maps each index
        // to the same level.
        if (depth == 8)
        {
            std::memcpy(dst, src, width);
            continue;
        }
        // The source advances by 3 or 4 bytes but the target always by 3, since the fourth byte
        // goes to the alpha plane that Create made for depth 32.
        for (uint32_t x = 0; x < width; ++x, src += step, dst += 3)
        {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            if (depth == 32)
                alpha[static_cast<size_t>(y) * width + x] = src[3];
        }
    }
    return true;
}

bool CxImage::Flip(bool flipSelection, bool flipAlpha)
{
    if (!IsValid())
        return false;
    // Colour rows are swapped with their padding, while the other planes have no padding and use
    // width as the row size.
    FlipRows(bits, effWidth, height);
    if (flipAlpha)
        FlipRows(alpha, width, height);
    if (flipSelection)
        FlipRows(selection, width, height);
    return true;
}

// The pointer holds only until the colour buffer is replaced, as by Create, Destroy or assignment.
uint8_t* CxImage::GetBits(uint32_t row)
{
    if (bits.empty() || row >= height)
        return nullptr;
    return bits.data() + static_cast<size_t>(row) * effWidth;
}

const uint8_t* CxImage::GetBits(uint32_t row) const
{
    if (bits.empty() || row >= height)
        return nullptr;
    return bits.data() + static_cast<size_t>(row) * effWidth;
}

bool CxImage::GetPixelBGRA(uint32_t x, uint32_t y, uint8_t bgra[4]) const
{
    if (!IsValid() || x >= width || y >= height)
        return false;
    const uint8_t* row = GetBits(y);
    if (bpp == 24)
    {
        bgra[0] = row[3 * x];
        bgra[1] = row[3 * x + 1];
        bgra[2] = row[3 * x + 2];
    }
    else
    {
        uint32_t index = 0;
        // Packed pixels start at the high end of each byte. At 4 bits, x = 0 is the high half; at
        // 1 bit, x = 10 is in byte 1, shifted right by 5.
        if (bpp == 8)
            index = row[x];
        else if (bpp == 4)
            index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
        else
            index = (row[x / 8] >> (7 - x % 8)) & 0x01;
        // An index past the end of the palette reads as black instead of running off the buffer.
        if (4 * index + 2 < palette.size())
        {
            bgra[0] = palette[4 * index];
            bgra[1] = palette[4 * index + 1];
            bgra[2] = palette[4 * index + 2];
        }
        else
            bgra[0] = bgra[1] = bgra[2] = 0;
    }
    bgra[3] = alpha.empty() ? 255 : alpha[static_cast<size_t>(y) * width + x];
    return true;
}

bool CxImage::GetPixelsBGRA32(uint8_t* dest) const
{
    if (!IsValid() || dest == nullptr)
        return false;
    // The loops stay inside the image, so the result of each call needs no check. The caller must
    // provide width x height x 4 bytes.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, dest += 4)
            GetPixelBGRA(x, y, dest);
    return true;
}

void CxImage::SetPaletteColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
{
    // The palette grows to reach the index: setting entry 5 of an empty palette makes 24 bytes,
    // with entries 0 to 4 black.
    const size_t need = (static_cast<size_t>(index) + 1) * 4;
    if (palette.size() < need)
        palette.resize(need, 0);
    palette[4 * index] = b;
    palette[4 * index + 1] = g;
    palette[4 * index + 2] = r;
    palette[4 * index + 3] = 0;
}

void CxImage::SetGrayPalette()
{
    const uint32_t colours = bpp <= 8 && bpp > 0 ? (1u << bpp) : 0;
    palette.assign(static_cast<size_t>(colours) * 4, 0);
    for (uint32_t i = 0; i < colours; ++i)
    {
        // Spreads the levels evenly from 0 to 255. With 16 colours the step is 17, so entry 3
        // becomes 51; with 2 colours the entries are 0 and 255.
        const uint8_t v = static_cast<uint8_t>(colours > 1 ? i * 255 / (colours - 1) : 0);
        SetPaletteColor(static_cast<uint8_t>(i), v, v, v);
    }
}

// New alpha is fully opaque. An existing plane is kept with its values, so repeated calls are
// harmless.
void CxImage::AlphaCreate()
{
    if (alpha.empty() && width > 0 && height > 0)
        alpha.assign(static_cast<size_t>(width) * height, 255);
}

uint8_t* CxImage::AlphaGetPointer(uint32_t x, uint32_t y)
{
    if (alpha.empty() || x >= width || y >= height)
        return nullptr;
    return alpha.data() + static_cast<size_t>(y) * width + x;
}

// Follows the same rule as AlphaCreate: a new mask is filled with 255 and an existing one is left
// alone.
void CxImage::SelectionCreate()
{
    if (selection.empty() && width > 0 && height > 0)
        selection.assign(static_cast<size_t>(width) * height, 255);
}
