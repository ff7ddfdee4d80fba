/*
 * Compresses an image's RGB pixels once, in the constructor, and decodes them anew at each Unpack.
 * Photographs go through TurboJPEG, other pictures through libpng, which also steps in when the
 * JPEG encoder fails. The stored bytes themselves decide which decoder Unpack uses, not the kind
 * that was asked for.
 */
#include "libPicture/CompactPicture.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstring>

namespace Lumivex::Picture
{
namespace
{
// High enough that no artefact shows at a thumbnail's size; chroma kept
// whole so that coloured marks keep their edges.
constexpr int kJpegQuality = 90;

std::vector<unsigned char> Png(const wxImage& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.GetWidth());
    image.height = static_cast<png_uint_32>(picture.GetHeight());
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    // The size first, then the data into a buffer of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.GetData(), 0, nullptr) || size == 0)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.GetData(), 0, nullptr))
        return {};
    // The second call reports the bytes it really wrote, and the vector is cut to that.
    bytes.resize(size);
    return bytes;
}

std::vector<unsigned char> Jpeg(const wxImage& picture)
{
    tjhandle encoder = tjInitCompress();
    if (encoder == nullptr)
        return {};
    // A null buffer lets TurboJPEG allocate the output itself, so it must go back through tjFree,
    // even after a failure.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> bytes;
    if (tjCompress2(encoder, picture.GetData(), picture.GetWidth(), 0, picture.GetHeight(), TJPF_RGB, &out, &size,
                    TJSAMP_444, kJpegQuality, TJFLAG_ACCURATEDCT) == 0)
        bytes.assign(out, out + size);
    tjFree(out);
    tjDestroy(encoder);
    return bytes;
}

bool IsPng(const std::vector<unsigned char>& bytes)
{
    // The signature check reads eight bytes, so the length is tested first.
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}
}

CCompactPicture::CCompactPicture(const wxImage& picture, Kind kind)
{
    if (!picture.IsOk() || picture.GetWidth() < 1 || picture.GetHeight() < 1)
        return;
    std::vector<unsigned char> bytes;
    if (kind == Kind::Photograph)
        bytes = Jpeg(picture);
    if (bytes.empty())
        bytes = Png(picture);
    if (bytes.empty())
        return;
    bytes.shrink_to_fit();
    // Must come before the move below, which takes the bytes away. A photograph that fell back to
    // PNG is thus marked lossless.
    lossless = IsPng(bytes);
    data = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
    width = picture.GetWidth();
    height = picture.GetHeight();
}

wxImage CCompactPicture::Unpack() const
{
    if (data == nullptr)
        return wxImage();
    // The pixels are not cleared, since the decoder overwrites them.
    wxImage picture(width, height, false);
    if (!picture.IsOk())
        return wxImage();
    if (!lossless)
    {
        tjhandle decoder = tjInitDecompress();
        const bool done =
            decoder != nullptr && tjDecompress2(decoder, data->data(), static_cast<unsigned long>(data->size()),
                                                picture.GetData(), width, 0, height, TJPF_RGB, TJFLAG_ACCURATEDCT) == 0;
        if (decoder != nullptr)
            tjDestroy(decoder);
        return done ? picture : wxImage();
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data->data(), data->size()))
        return wxImage();
    // Set after the header is read, because that step fills in the file's own format.
    image.format = PNG_FORMAT_RGB;
    // The size is compared before the pixels are read: they go into a buffer made for width x
    // height, and a larger image would run past its end.
    if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height ||
        !png_image_finish_read(&image, nullptr, picture.GetData(), 0, nullptr))
    {
        // Reading the header allocated state inside image, which a size mismatch would otherwise
        // leave behind.
        png_image_free(&image);
        return wxImage();
    }
    return picture;
}
}
