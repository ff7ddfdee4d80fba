/*
 * Moves pictures between encoded bytes and CxImage, leaving the formats themselves to the
 * per-format decoders and encoders. Load reads a whole file into memory and passes it to Decode,
 * which picks a decoder by type id; a decoder that succeeds hands its frames to AdoptFrames, which
 * fills this image. Save goes the other way, through Encode and a malloc'd buffer. Results come
 * back as a bool, with texts in lastError, which both directions clear at the start. The two
 * cximage helpers convert between kit images and the top-down Canvas.
 */
#include "platform/cximage/CxImageCodecs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace cximage
{

std::shared_ptr<CxImage> ToImage(const Canvas& canvas)
{
    auto image = std::make_shared<CxImage>();
    image->CreateFromArray(canvas.pixels.data(), canvas.width, canvas.height, 32, canvas.width * 4, true);
    return image;
}

bool FromImage(const CxImage& image, Canvas& canvas)
{
    if (!image.IsValid())
        return false;
    canvas.Reset(image.GetWidth(), image.GetHeight());
    // GetPixelsBGRA32 delivers the bottom row first while a Canvas starts at the top, so the rows
    // pass through a second buffer.
    std::vector<uint8_t> bottomUp(canvas.pixels.size());
    if (!image.GetPixelsBGRA32(bottomUp.data()))
        return false;
    const size_t row = size_t(canvas.width) * 4;
    // With a height of 10, canvas row 0 is copied from buffer row 9 and row 9 from buffer row 0.
    for (uint32_t y = 0; y < canvas.height; ++y)
        std::memcpy(canvas.pixels.data() + y * row, bottomUp.data() + (canvas.height - 1 - y) * row, row);
    return true;
}

}  // namespace cximage

CxImage::CxImage(const char* fileName, uint32_t imageType)
{
    Load(fileName, imageType);
}

// One leading dot is dropped and case is ignored, so ".PNG" and "png" give the same id.
uint32_t CxImage::GetTypeIdFromName(const char* name)
{
    if (!name)
        return CXIMAGE_FORMAT_UNKNOWN;
    std::string n(name);
    if (!n.empty() && n[0] == '.')
        n.erase(0, 1);
    // tolower is undefined for negative values other than EOF, and a plain char above 127 can be
    // negative, hence the cast.
    for (auto& c : n)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n == "gif")
        return CXIMAGE_FORMAT_GIF;
    if (n == "png" || n == "apng")
        return CXIMAGE_FORMAT_PNG;
    if (n == "jbg" || n == "jbig" || n == "bie")
        return CXIMAGE_FORMAT_JBG;
    return CXIMAGE_FORMAT_UNKNOWN;
}

bool CxImage::Load(const char* fileName, uint32_t imageType)
{
    Destroy();
    frames.clear();
    numFrames = 0;
    frameDelay = 0;
    lastError.clear();
    FILE* f = fileName ? fopen(fileName, "rb") : nullptr;
    if (!f)
    {
        lastError = "cannot open the file";
        fprintf(stderr, "CxImage: cannot open %s\n", fileName ? fileName : "(null)");
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    fclose(f);
    bool ok = Decode(data.data(), data.size(), imageType);
    if (!ok)
        fprintf(stderr, "CxImage: %s: %s\n", fileName, lastError.c_str());
    return ok;
}

bool CxImage::Decode(const uint8_t* data, size_t size, uint32_t imageType)
{
    Destroy();
    frames.clear();
    numFrames = 0;
    lastError.clear();
    if (!data || size == 0)
    {
        lastError = "empty file";
        return false;
    }
    switch (imageType)
    {
    case CXIMAGE_FORMAT_GIF:
        return DecodeGif(data, size);
    case CXIMAGE_FORMAT_PNG:
        return DecodePng(data, size);
    case CXIMAGE_FORMAT_JBG:
        return DecodeJbg(data, size);
    default:
        lastError = "unknown file type";
        return false;
    }
}

// numFrames keeps the full count even when the frames are dropped, so a caller that did not ask
// for all of them still learns how many there are. The image itself is assigned from the first
// frame.
void CxImage::AdoptFrames(std::vector<std::shared_ptr<CxImage>>& decoded)
{
    numFrames = int32_t(decoded.size());
    if (decoded.empty())
        return;
    CxImage::operator=(*decoded[0]);
    if (retrieveAllFrames)
        frames = decoded;
    else
        frames.clear();
}

// The pointer is borrowed from frames, which the next Load or Decode clears. It is null when n is
// out of range, and for any n when the frames were not kept.
CxImage* CxImage::GetFrame(int32_t n) const
{
    if (n < 0 || size_t(n) >= frames.size())
        return nullptr;
    return frames[size_t(n)].get();
}

void CxImage::SetCodecOption(uint32_t option, uint32_t imageType)
{
    if (imageType == CXIMAGE_FORMAT_GIF)
        gifOption = option;
    if (imageType == CXIMAGE_FORMAT_PNG)
        pngOption = option;
}

uint32_t CxImage::GetCodecOption(uint32_t imageType) const
{
    if (imageType == CXIMAGE_FORMAT_GIF)
        return gifOption;
    if (imageType == CXIMAGE_FORMAT_PNG)
        return pngOption;
    return 0;
}

// On success the caller owns buffer and releases it with FreeMemory, as it comes from malloc. On
// failure buffer is null and size is 0.
bool CxImage::Encode(uint8_t*& buffer, int32_t& size, uint32_t imageType)
{
    buffer = nullptr;
    size = 0;
    lastError.clear();
    std::vector<uint8_t> out;
    bool ok = false;
    if (!IsValid())
        lastError = "empty image";
    else if (imageType == CXIMAGE_FORMAT_PNG)
        ok = EncodePng(out);
    else if (imageType == CXIMAGE_FORMAT_GIF)
        ok = EncodeGif(out);
    else
        lastError = "this type cannot be written";
    if (!ok || out.size() > size_t(INT32_MAX))
        return false;
    buffer = static_cast<uint8_t*>(malloc(out.size()));
    if (!buffer)
    {
        lastError = "out of memory";
        return false;
    }
    std::memcpy(buffer, out.data(), out.size());
    size = int32_t(out.size());
    return true;
}

void CxImage::FreeMemory(void* memory)
{
    free(memory);
}

bool CxImage::Save(const char* fileName, uint32_t imageType)
{
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    // Encoding comes before the open because "wb" truncates: an image that cannot be encoded
    // leaves an existing file as it was.
    if (!Encode(buffer, size, imageType))
        return false;
    FILE* f = fileName ? fopen(fileName, "wb") : nullptr;
    bool ok = f && fwrite(buffer, 1, size_t(size), f) == size_t(size);
    // fclose writes out what stdio still buffers, so its failure counts as a failed save.
    if (f && fclose(f) != 0)
        ok = false;
    FreeMemory(buffer);
    if (!ok)
        lastError = "cannot write the file";
    return ok;
}
