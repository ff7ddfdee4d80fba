// PNG reading (with the frames of an animated PNG, composed with their
// disposal and blending) and writing over libpng.
#include "platform/cximage/CxImageCodecs.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace
{

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// PNG numbers are big-endian. The casts keep a first byte of 0x80 or more from being shifted into
// the sign bit of an int.
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// The CRC-32 that PNG uses, with a table built on the first call. It returns the running value, so
// a caller can pass it back in for more data; the final inversion is left to PutChunk.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu)
{
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

// Appends length, type, data and CRC. The length counts the data alone while the CRC also covers
// the type, hence start is taken after the length. A chunk without data, such as IEND, takes 12
// bytes, and data may then be null.
void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n)
{
    PutBe32(out, uint32_t(n));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (n)
        out.insert(out.end(), data, data + n);
    PutBe32(out, Crc32(out.data() + start, n + 4) ^ 0xFFFFFFFFu);
}

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// The target of libpng's error jump together with the message, which has to survive until the code
// after setjmp reads it.
struct PngError
{
    std::string text;
    jmp_buf jump;
};

// libpng requires that an error handler does not return, so this jumps back to the setjmp of the
// running decode or encode.
void OnError(png_structp png, png_const_charp message)
{
    auto* e = static_cast<PngError*>(png_get_error_ptr(png));
    e->text = message ? message : "PNG error";
    longjmp(e->jump, 1);
}

// An empty handler keeps libpng's warnings off stderr, where its default handler prints them.
void OnWarning(png_structp, png_const_charp)
{
}

// libpng expects exactly the length it asks for, so a short read is an error. png_error does not
// return, and the copy is not reached in that case.
void ReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > r->size - r->pos)
        png_error(png, "unexpected end of file");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}

void WriteMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed because without a flush function libpng falls back to its own, which treats the I/O
// pointer as a FILE.
void FlushNothing(png_structp)
{
}

// One PNG stream to a top-down blue-green-red-alpha canvas.
bool DecodeStream(const uint8_t* data, size_t size, cximage::Canvas& canvas, std::string& error)
{
    PngError e;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &e, OnError, OnWarning);
    if (!png)
    {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    Reader reader{data, size, 0};
    // Declared ahead of setjmp so that an error jump does not leave its scope without running the
    // destructor.
    std::vector<png_bytep> rows;
    if (setjmp(e.jump))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        error = e.text;
        return false;
    }
    if (!info)
        png_error(png, "out of memory");
    // Limits each side to 65536 and one chunk's memory to 64 MiB. Two sides within the limit can
    // still give too many pixels, so the product is checked once the header is read.
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || uint64_t(w) * h > cximage::kMaxPixels)
        png_error(png, "picture too large");
    // Together these turn every PNG colour type into 8-bit blue, green, red, alpha: palettes and
    // low bit depths are expanded, 16-bit samples cut to 8, grey tripled, and an alpha of 255
    // added where the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows are decoded straight into the canvas, so a wider row would write past its own. A
    // width of 17 has to give 68 bytes.
    if (png_get_rowbytes(png, info) != size_t(w) * 4)
        png_error(png, "unexpected pixel layout");
    canvas.Reset(w, h);
    rows.resize(h);
    for (uint32_t y = 0; y < h; ++y)
        rows[y] = canvas.At(0, y);
    png_read_image(png, rows.data());
    // Reads on to the end of the stream, so one cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// One chunk of the file. The fifth byte of type ends the string; data points into the caller's
// buffer and is not owned.
struct Chunk
{
    char type[5] = {0, 0, 0, 0, 0};
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// One animation frame: its rectangle on the canvas, its delay as a fraction of a second, and where
// its compressed data lies in the file's buffer. dispose is 0 to leave the canvas, 1 to clear the
// rectangle, 2 to restore it; blend 0 replaces pixels, other values blend.
struct FrameControl
{
    uint32_t width = 0, height = 0, x = 0, y = 0;
    uint16_t delayNum = 0, delayDen = 0;
    uint8_t dispose = 0, blend = 0;
    std::vector<std::pair<const uint8_t*, uint32_t>> data;  // IDAT or fdAT payloads (without sequence)
};

}  // namespace

bool CxImage::DecodePng(const uint8_t* data, size_t size)
{
    cximage::Canvas picture;
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
    {
        lastError = "not a PNG file";
        return false;
    }
    // The still picture is decoded first and has to succeed. Trouble in the animation later on
    // only shortens the frame list or falls back to this picture.
    if (!DecodeStream(data, size, picture, lastError))
        return false;

    // Walk the chunks for the frames of an animated PNG.
    std::vector<Chunk> chunks;
    // Twelve bytes are the length, type and CRC around the data, so the loop condition also keeps
    // size - pos - 12 from wrapping. A chunk longer than the rest of the file ends the walk, and
    // those before it are kept.
    for (size_t pos = 8; pos + 12 <= size;)
    {
        Chunk c;
        c.length = Be32(data + pos);
        std::memcpy(c.type, data + pos + 4, 4);
        if (c.length > size - pos - 12)
            break;
        c.data = data + pos + 8;
        chunks.push_back(c);
        pos += 12 + size_t(c.length);
        if (std::strcmp(c.type, "IEND") == 0)
            break;
    }
    // ihdr and shared point into chunks, which must not grow from here on.
    const Chunk* ihdr = nullptr;
    uint32_t declared = 0;
    std::vector<const Chunk*> shared;
    std::vector<FrameControl> controls;
    bool seenIdat = false;
    for (const Chunk& c : chunks)
    {
        std::string t(c.type);
        if (t == "IHDR" && c.length == 13)
        {
            ihdr = &c;
        }
        else if (t == "acTL" && c.length == 8)
        {
            declared = Be32(c.data);
        }
        else if (t == "fcTL" && c.length == 26)
        {
            // The first four bytes are a sequence number, so the fields start at offset 4.
            FrameControl f;
            f.width = Be32(c.data + 4);
            f.height = Be32(c.data + 8);
            f.x = Be32(c.data + 12);
            f.y = Be32(c.data + 16);
            f.delayNum = Be16(c.data + 20);
            f.delayDen = Be16(c.data + 22);
            f.dispose = c.data[24];
            f.blend = c.data[25];
            controls.push_back(f);
        }
        else if (t == "IDAT")
        {
            // The still picture is part of the animation only if a frame control came before its
            // data; otherwise the data is left out of the frames.
            seenIdat = true;
            if (!controls.empty())
                controls.back().data.emplace_back(c.data, c.length);
        }
        else if (t == "fdAT" && c.length > 4)
        {
            // The payload without its leading sequence number is ordinary IDAT data.
            if (!controls.empty())
                controls.back().data.emplace_back(c.data + 4, c.length - 4);
        }
        else if (!seenIdat && t != "IEND" && controls.empty())
        {
            // Chunks ahead of the first frame control and the picture data, such as PLTE and tRNS,
            // are needed to decode every frame.
            shared.push_back(&c);
        }
    }

    std::vector<std::shared_ptr<CxImage>> decoded;
    if (!ihdr || declared == 0 || controls.empty())
    {
        decoded.push_back(cximage::ToImage(picture));
        AdoptFrames(decoded);
        return true;
    }
    const uint32_t W = picture.width, H = picture.height;
    // Converted to hundredths of a second: 1/4 gives 1 * 100 / 4 = 25. A denominator of 0 stands
    // for 100, so the numerator is already the result.
    frameDelay = controls[0].delayDen ? controls[0].delayNum * 100u / controls[0].delayDen : controls[0].delayNum;
    cximage::Canvas canvas, saved;
    canvas.Reset(W, H);
    uint64_t keptBytes = 0;
    for (size_t i = 0; i < controls.size() && i < declared; ++i)
    {
        const FrameControl& f = controls[i];
        // The offsets are checked first so that W - f.x cannot wrap. With W = 32 and x = 30, a
        // width of 4 exceeds the remaining 2 and ends the list.
        if (f.width == 0 || f.height == 0 || f.x > W || f.y > H || f.width > W - f.x || f.height > H - f.y ||
            f.data.empty())
            break;
        if (!retrieveAllFrames)
        {
            // The null placeholders are replaced after the loop, before AdoptFrames reads the
            // first entry.
            decoded.push_back(nullptr);  // counted only
            continue;
        }
        // The frame as a PNG of its own: the file's header at the frame's
        // size, the shared chunks, then its data.
        std::vector<uint8_t> stream(kSignature, kSignature + 8);
        uint8_t header[13];
        std::memcpy(header, ihdr->data, 13);
        for (int k = 0; k < 4; ++k)
        {
            // Width and height are replaced in big-endian order; the last five header bytes, with
            // bit depth and colour type, stay as in the file.
            header[k] = uint8_t(f.width >> (24 - 8 * k));
            header[4 + k] = uint8_t(f.height >> (24 - 8 * k));
        }
        PutChunk(stream, "IHDR", header, 13);
        for (const Chunk* c : shared)
            PutChunk(stream, c->type, c->data, c->length);
        for (auto& d : f.data)
            PutChunk(stream, "IDAT", d.first, d.second);
        PutChunk(stream, "IEND", nullptr, 0);
        cximage::Canvas frame;
        std::string error;
        if (!DecodeStream(stream.data(), stream.size(), frame, error))
            break;
        if (f.dispose == 2)
            saved = canvas;
        for (uint32_t y = 0; y < f.height; ++y)
        {
            for (uint32_t x = 0; x < f.width; ++x)
            {
                const uint8_t* s = frame.At(x, y);
                uint8_t* d = canvas.At(f.x + x, f.y + y);
                // A fully transparent source pixel that is to be blended matches neither branch
                // and leaves the canvas alone.
                if (f.blend == 0 || s[3] == 255)
                {
                    std::memcpy(d, s, 4);
                }
                else if (s[3] > 0)
                {
                    // Source over destination, both with straight alpha.
                    int a = s[3], b = d[3] * (255 - a) / 255, out = a + b;
                    // Alpha 128 over an opaque pixel gives a = 128, b = 127, out = 255, so 200
                    // over 100 becomes 38300 / 255 = 150. out cannot be 0 because a is above 0.
                    for (int k = 0; k < 3; ++k)
                        d[k] = uint8_t((s[k] * a + d[k] * b) / out);
                    d[3] = uint8_t(out);
                }
            }
        }
        keptBytes += canvas.pixels.size();
        if (keptBytes > cximage::kMaxFrameBytes)
            break;
        decoded.push_back(cximage::ToImage(canvas));
        // The first frame has nothing before it to restore, so dispose 2 clears its rectangle as 1
        // does. The frame is already stored, and only the next one sees the change.
        if (f.dispose == 1 || (f.dispose == 2 && i == 0))
        {
            for (uint32_t y = 0; y < f.height; ++y)
                std::memset(canvas.At(f.x, f.y + y), 0, size_t(f.width) * 4);
        }
        else if (f.dispose == 2)
        {
            canvas = saved;
        }
    }
    if (decoded.empty())
    {
        decoded.push_back(cximage::ToImage(picture));
    }
    else if (!retrieveAllFrames)
    {
        // Every entry points to the one still picture: the count is right and no frame was decoded
        // for it.
        decoded[0] = cximage::ToImage(picture);
        for (auto& d : decoded)
            d = decoded[0];
    }
    AdoptFrames(decoded);
    return true;
}

bool CxImage::EncodePng(std::vector<uint8_t>& out)
{
    cximage::Canvas canvas;
    if (!cximage::FromImage(*this, canvas))
    {
        lastError = "empty image";
        return false;
    }
    PngError e;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, OnError, OnWarning);
    if (!png)
    {
        lastError = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(canvas.height);
    if (setjmp(e.jump))
    {
        png_destroy_write_struct(&png, &info);
        lastError = e.text;
        return false;
    }
    if (!info)
        png_error(png, "out of memory");
    png_set_write_fn(png, &out, WriteMemory, FlushNothing);
    // Other values, 0 among them, leave libpng's default compression level in place.
    if (pngOption >= 1 && pngOption <= 9)
        png_set_compression_level(png, int(pngOption));
    // A picture that is opaque everywhere is written as RGB: a quarter less
    // to compress, and what other tools write for it.
    bool withAlpha = false;
    if (AlphaIsValid())
        for (size_t i = 3; i < canvas.pixels.size() && !withAlpha; i += 4)
            withAlpha = canvas.pixels[i] != 255;
    // png_write_image writes every pass of an interlaced file from the rows.
    png_set_IHDR(png, info, canvas.width, canvas.height, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 pngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    // The canvas rows keep four bytes per pixel even for an RGB file; the filler makes libpng skip
    // the fourth instead of reading the rows as packed triples.
    if (!withAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (uint32_t y = 0; y < canvas.height; ++y)
        rows[y] = canvas.At(0, y);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
