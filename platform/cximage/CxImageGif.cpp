// GIF frames (composed with their disposal) and GIF writing over giflib.
#include "platform/cximage/CxImageCodecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace
{

// A cursor over the encoded bytes, which it does not own. pos never passes size, so size - pos
// cannot wrap.
struct MemoryReader
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// giflib's read callback. Near the end it returns fewer bytes than asked for, which giflib takes
// as a read error.
int ReadMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    size_t n = std::min(size_t(std::max(length, 0)), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}

int WriteMemory(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

bool CxImage::DecodeGif(const uint8_t* data, size_t size)
{
    // giflib keeps only a pointer to the reader, so it has to live until DGifCloseFile.
    MemoryReader reader{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
    if (!gif)
    {
        lastError = GifErrorString(error) ? GifErrorString(error) : "not a GIF file";
        return false;
    }
    const uint32_t W = uint32_t(std::max(0, int(gif->SWidth))), H = uint32_t(std::max(0, int(gif->SHeight)));
    if (W == 0 || H == 0 || uint64_t(W) * H > cximage::kMaxPixels)
    {
        lastError = "bad screen size";
        DGifCloseFile(gif, &error);
        return false;
    }
    cximage::Canvas canvas, saved;
    // Reset fills the canvas with zeros, so areas that no frame paints stay fully transparent.
    canvas.Reset(W, H);
    std::vector<std::shared_ptr<CxImage>> decoded;
    // These three come from the graphics control extension in front of a picture and hold for that
    // one picture; they are reset once it is done.
    int disposal = 0, transparent = -1;
    uint32_t delay = 0;
    bool firstDelay = true, failed = false;
    uint64_t keptBytes = 0;
    GifRecordType record;
    while (!failed)
    {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
        {
            failed = true;
            break;
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
            {
                failed = true;
                break;
            }
            // ext[0] is the block's length, so the fields start at ext[1]. Flags of 9 (binary
            // 1001) give disposal (9 >> 2) & 7 = 2 with bit 0 marking ext[4] as the transparent
            // index. The delay is little-endian, in hundredths of a second.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
            {
                disposal = (ext[1] >> 2) & 7;
                delay = uint32_t(ext[2] | (ext[3] << 8));
                transparent = (ext[1] & 1) ? ext[4] : -1;
            }
            // The remaining sub-blocks have to be read until ext is null, or the next record type
            // would be taken from the middle of the extension. The break leaves just this loop;
            // failed then ends the outer one.
            while (ext)
            {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                {
                    failed = true;
                    break;
                }
            }
        }
        else if (record == IMAGE_DESC_RECORD_TYPE)
        {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
            {
                failed = true;
                break;
            }
            const GifImageDesc& desc = gif->Image;
            // A picture's own colour map takes precedence over the one shared by the whole file.
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            // The size is checked before the raster is allocated, as the descriptor can ask for
            // far more than the file holds.
            if (desc.Width <= 0 || desc.Height <= 0 || uint64_t(desc.Width) * desc.Height > cximage::kMaxPixels || !map)
            {
                failed = true;
                break;
            }
            std::vector<GifPixelType> raster(size_t(desc.Width) * desc.Height);
            // Interlaced rows are stored in four passes. For a height of 10 these are rows 0 and
            // 8, then 4, then 2 and 6, then the odd rows; each line goes straight to its final
            // place in the raster.
            static const int offsets[4] = {0, 4, 2, 1}, jumps[4] = {8, 8, 4, 2};
            bool lines = true;
            if (desc.Interlace)
            {
                for (int pass = 0; pass < 4 && lines; ++pass)
                    for (int y = offsets[pass]; y < desc.Height && lines; y += jumps[pass])
                        lines = DGifGetLine(gif, raster.data() + size_t(y) * desc.Width, desc.Width) != GIF_ERROR;
            }
            else
            {
                for (int y = 0; y < desc.Height && lines; ++y)
                    lines = DGifGetLine(gif, raster.data() + size_t(y) * desc.Width, desc.Width) != GIF_ERROR;
            }
            // A picture with a missing line is dropped whole, before any of it reaches the canvas.
            if (!lines)
            {
                failed = true;
                break;
            }
            // Disposal 3 puts back what was there before this frame, so the copy has to be taken
            // before drawing.
            if (disposal == 3)
                saved = canvas;
            for (int y = 0; y < desc.Height; ++y)
            {
                // A frame may reach outside the screen; pixels beyond it are clipped here, and
                // again when the frame is disposed of.
                long cy = long(desc.Top) + y;
                if (cy < 0 || cy >= long(H))
                    continue;
                for (int x = 0; x < desc.Width; ++x)
                {
                    long cx = long(desc.Left) + x;
                    if (cx < 0 || cx >= long(W))
                        continue;
                    int index = raster[size_t(y) * desc.Width + x];
                    // Skipped pixels leave the canvas as it is, which is how earlier frames show
                    // through. An index past the end of the colour map is treated the same way.
                    if (index == transparent || index >= map->ColorCount)
                        continue;
                    uint8_t* p = canvas.At(uint32_t(cx), uint32_t(cy));
                    p[0] = map->Colors[index].Blue;
                    p[1] = map->Colors[index].Green;
                    p[2] = map->Colors[index].Red;
                    p[3] = 255;
                }
            }
            keptBytes += canvas.pixels.size();
            if (retrieveAllFrames || decoded.empty())
            {
                // Leaves the record loop without setting failed, so the frames so far are kept. A
                // 1000 x 1000 screen takes 4,000,000 bytes a frame, which allows 268 frames.
                if (keptBytes > cximage::kMaxFrameBytes)
                    break;
                decoded.push_back(cximage::ToImage(canvas));
            }
            else
            {
                // Another pointer to the first image raises the count without copying pixels.
                decoded.push_back(decoded.front());  // counted only
            }
            // The file's delay is that of its first picture; later delays are not stored.
            if (firstDelay)
            {
                frameDelay = delay;
                firstDelay = false;
            }
            // Disposal runs after the snapshot, so it changes what the next frame is drawn on and
            // not the frame just stored. Disposal 2 clears the frame's rectangle to transparent,
            // not to the file's background colour.
            if (disposal == 2)
            {
                for (int y = 0; y < desc.Height; ++y)
                    for (int x = 0; x < desc.Width; ++x)
                    {
                        long cx = long(desc.Left) + x, cy = long(desc.Top) + y;
                        if (cx >= 0 && cy >= 0 && cx < long(W) && cy < long(H))
                            std::memset(canvas.At(uint32_t(cx), uint32_t(cy)), 0, 4);
                    }
            }
            else if (disposal == 3 && !saved.pixels.empty())
            {
                canvas = saved;
            }
            disposal = 0;
            transparent = -1;
            delay = 0;
        }
    }
    // The error has to be read before DGifCloseFile, which frees gif.
    if (failed)
        lastError = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "damaged GIF file";
    DGifCloseFile(gif, &error);
    if (decoded.empty())
    {
        if (lastError.empty())
            lastError = "no picture in the GIF file";
        return false;
    }
    // A file cut inside a later frame keeps the frames before it.
    AdoptFrames(decoded);
    // Damage after the first complete frame counts as success, so its message is dropped.
    lastError.clear();
    return true;
}

bool CxImage::EncodeGif(std::vector<uint8_t>& out)
{
    cximage::Canvas canvas;
    if (!cximage::FromImage(*this, canvas))
    {
        lastError = "empty image";
        return false;
    }
    const uint32_t W = canvas.width, H = canvas.height;
    // GIF stores width and height in 16 bits.
    if (W > 65535 || H > 65535)
    {
        lastError = "too large for GIF";
        return false;
    }
    const size_t n = size_t(W) * H;
    bool hasTransparency = false;
    std::vector<GifByteType> red(n), green(n), blue(n), indices(n);
    for (size_t i = 0; i < n; ++i)
    {
        const uint8_t* p = canvas.pixels.data() + 4 * i;
        blue[i] = p[0];
        green[i] = p[1];
        red[i] = p[2];
        // GIF pixels are either opaque or transparent, so alpha is cut at the middle: 127 becomes
        // transparent, 128 opaque.
        if (p[3] < 128)
            hasTransparency = true;
    }
    // With transparency the quantizer may use 255 colours, indices 0 to 254, which leaves 255 free
    // as the transparent index.
    int colours = hasTransparency ? 255 : 256;
    GifColorType palette[256] = {};
    if (GifQuantizeBuffer(W, H, &colours, red.data(), green.data(), blue.data(), indices.data(), palette) == GIF_ERROR)
    {
        lastError = "colour reduction failed";
        return false;
    }
    int transparentIndex = -1;
    if (hasTransparency)
    {
        transparentIndex = 255;
        // The quantizer assigns an index to every pixel, transparent ones included, so these are
        // overwritten afterwards.
        for (size_t i = 0; i < n; ++i)
            if (canvas.pixels[4 * i + 3] < 128)
                indices[i] = GifByteType(transparentIndex);
    }
    // giflib only makes maps whose size is a power of two, so all 256 entries are passed even when
    // fewer are used.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteMemory, &error);
    if (!gif || !map)
    {
        lastError = gif ? "out of memory" : GifErrorString(error);
        GifFreeMapObject(map);
        if (gif)
            EGifCloseFile(gif, &error);
        return false;
    }
    // The version is written with the screen descriptor and has to be chosen before it; the
    // graphics control extension belongs to GIF89a.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, int(W), int(H), 8, 0, map) != GIF_ERROR;
    if (ok && (hasTransparency || frameDelay))
    {
        // The delay goes out low byte first: 300 becomes 44 and 1. The extension has to come right
        // before the picture it describes.
        GifByteType gce[4] = {GifByteType(hasTransparency ? 1 : 0), GifByteType(frameDelay & 0xFF),
                              GifByteType(frameDelay >> 8), GifByteType(hasTransparency ? transparentIndex : 0)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, int(W), int(H), false, nullptr) != GIF_ERROR;
    for (uint32_t y = 0; ok && y < H; ++y)
        ok = EGifPutLine(gif, indices.data() + size_t(y) * W, int(W)) != GIF_ERROR;
    if (!ok)
        lastError = GifErrorString(gif->Error) ? GifErrorString(gif->Error) : "GIF writing failed";
    // Closing writes the trailer, so its failure makes the file incomplete. An earlier error keeps
    // its own message.
    if (EGifCloseFile(gif, &error) == GIF_ERROR && ok)
    {
        lastError = GifErrorString(error) ? GifErrorString(error) : "GIF writing failed";
        ok = false;
    }
    GifFreeMapObject(map);
    return ok;
}
