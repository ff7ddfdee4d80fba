/*
 * Reads and writes HEIF pictures by two routes. Still pictures, thumbnails, sizes, EXIF blocks and
 * saving go through libheif, which applies the file's rotation and crop itself. Frames of image
 * sequences are fetched as coded samples by HEIF::Reader, decoded by libde265 and converted from
 * luma and chroma planes to colour here. The converters produce red first, and the HEVC path swaps
 * red and blue at its end, so decoded pictures leave in blue, green, red, alpha order. Each call
 * opens its file anew; the only shared state is the constant conversion tables.
 */
#include "libPicture/HeifPicture.h"

#include "libPicture/ExifJpeg.h"
#include "libPicture/LibPictureInternal.h"
#include "libUtility/Trace.h"
#include "platform/heif/HeifReader.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Capacity for the coded data of one sequence sample.
constexpr uint64_t kSampleCapacity = 1048576;

// Readers come from HEIF::Reader::Create and have to go back through Destroy, not through delete.
struct ReaderDeleter
{
    void operator()(HEIF::Reader* r) const { HEIF::Reader::Destroy(r); }
};
using ReaderPtr = std::unique_ptr<HEIF::Reader, ReaderDeleter>;

// Opens the file for its image sequences; prints the usual hint when it
// cannot be read.
ReaderPtr OpenReader(const std::string& fileName, bool report)
{
    // The pointer owns the reader at once, so the failing path below destroys it too.
    ReaderPtr reader(HEIF::Reader::Create());
    if (reader->initialize(fileName) != HEIF::OK)
    {
        if (report)
            LUMIVEX_TRACE(
                "Can't find input file: %s. Sample HEIF files can be made with heif-enc from libheif-examples.\n",
                fileName.c_str());
        // Damaged files are reported on standard error too, so that callers
        // that only watch errors see why nothing came back.
        fprintf(stderr, "HEIF: cannot read %s\n", fileName.c_str());
        return nullptr;
    }
    return reader;
}

// Still pictures, their thumbnails and their EXIF block come through
// libheif; these release its objects.
struct HeifRelease
{
    // One overload for each libheif type lets HeifPtr serve them all. A unique_ptr does not call
    // its deleter for null, so an object that was never created needs no test here.
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
template <typename T>
using HeifPtr = std::unique_ptr<T, HeifRelease>;

// The file's primary picture; null (and said why) when libheif cannot read
// the file. The hint is a trace when `report`, as for the
// sequence reader.
HeifPtr<heif_image_handle> OpenPrimary(const std::string& fileName, bool report, HeifPtr<heif_context>& context)
{
    // The context goes out through the parameter because the caller needs it again for decoding.
    // It is filled even when the function then returns null.
    context.reset(heif_context_alloc());
    if (!context)
        return nullptr;
    heif_error error = heif_context_read_from_file(context.get(), fileName.c_str(), nullptr);
    if (error.code != heif_error_Ok)
    {
        if (report)
            LUMIVEX_TRACE(
                "Can't find input file: %s. Sample HEIF files can be made with heif-enc from libheif-examples.\n",
                fileName.c_str());
        fprintf(stderr, "HEIF: cannot read %s: %s\n", fileName.c_str(), error.message);
        return nullptr;
    }
    // A file can be read and still have no usable primary picture, so this failure has a message
    // of its own and does not depend on `report`.
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    if (error.code != heif_error_Ok || !primary)
    {
        fprintf(stderr, "HEIF: no primary picture in %s: %s\n", fileName.c_str(), error.message);
        return nullptr;
    }
    return HeifPtr<heif_image_handle>(primary);
}

// One picture item decoded by libheif, with the rotation, mirroring and crop
// its file gives it applied, as blue, green, red and 255 (8 bits a sample
// whatever the coded depth). Grids come assembled.
cv::Mat DecodeItem(heif_context* context, const heif_image_handle* handle, const std::string& fileName,
                   const char* what)
{
    // These sizes already have the file's rotation and crop applied, while the ispe sizes used
    // below are those stored with the item. The larger of them sets the limit, so a quarter turn
    // does not matter.
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    // libheif's planes (and tiles), its RGB picture, ours and the caller's copy.
    if (!Lumivex::Picture::PictureFitsBudget(width, height, 16))
    {
        fprintf(stderr, "HEIF: the %s of %s has no usable size\n", what, fileName.c_str());
        return cv::Mat();
    }
    // The coded stream gives its own size, which libheif decodes whatever
    // the item says: a 64 x 42 thumbnail coded as 19561 x 27759 took 3 GB.
    // libheif refuses a coded picture larger than its limit before it
    // allocates; the limit is the item's own size (a little more for the
    // coder's padding), or what the budget allows of a square picture.
    int side =
        std::max({width, height, heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle)});
    // The budget is shared out at 16 bytes a pixel: 1 GiB would allow 67,108,864 pixels, a square
    // with sides of 8192.
    if (side <= 0)
        side = static_cast<int>(std::sqrt(double(Lumivex::Picture::PictureMemoryBudget() / 16)));
    // The limit belongs to the context and has to be set before the decode. It is set anew for
    // each item: a picture of 1600 x 1200 gets 1664, and its thumbnail a much smaller one.
    heif_context_set_maximum_image_size_limit(context, side + 64);
    HeifPtr<heif_decoding_options> options(heif_decoding_options_alloc());
    // The matrices below wrap the plane as 8-bit samples, so deeper pictures have to be brought
    // down by libheif.
    if (options)
        options->convert_hdr_to_8bit = 1;
    // A picture with alpha keeps it: a page made of it is laid on white
    // paper by it, as a PNG's is.
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // Has to agree with the chroma format asked for below, since the row check and the matrix type
    // are built on it.
    const int channels = alpha ? 4 : 3;
    heif_image* decoded = nullptr;
    const heif_error error =
        heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    // Owned before the error is looked at, so that each return below releases it.
    HeifPtr<heif_image> image(decoded);
    if (error.code != heif_error_Ok || !image)
    {
        fprintf(stderr, "HEIF: the %s of %s cannot be decoded: %s\n", what, fileName.c_str(), error.message);
        return cv::Mat();
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // From here on the decoded picture's own size counts, not the one the handle gave.
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    // Rows may be padded, so the stride may exceed the pixels but not fall short of them: 100
    // pixels of three channels need at least 300 bytes.
    if (!plane || w <= 0 || h <= 0 || stride < w * channels)
    {
        fprintf(stderr, "HEIF: the %s of %s decodes to no picture\n", what, fileName.c_str());
        return cv::Mat();
    }
    cv::Mat picture;
    if (!alpha)
    {
        // The matrix only wraps libheif's plane, without copying, and is used as a source alone,
        // which makes the const_cast harmless. cvtColor writes into memory of its own, so the
        // result outlives the image released on return. The added alpha is 255.
        cv::cvtColor(cv::Mat(h, w, CV_8UC3, const_cast<uint8_t*>(plane), size_t(stride)), picture, cv::COLOR_RGB2BGRA);
        return picture;
    }
    cv::cvtColor(cv::Mat(h, w, CV_8UC4, const_cast<uint8_t*>(plane), size_t(stride)), picture, cv::COLOR_RGBA2BGRA);
    // Colours stored multiplied by their alpha come back as they are.
    if (heif_image_is_premultiplied_alpha(image.get()))
        for (int y = 0; y < picture.rows; ++y)
        {
            cv::Vec4b* row = picture.ptr<cv::Vec4b>(y);
            for (int x = 0; x < picture.cols; ++x)
            {
                // Divides the alpha out again, rounded to nearest: 64 at alpha 128 becomes (64 *
                // 255 + 64) / 128 = 128. A colour larger than its alpha would pass 255 and is
                // capped; alpha 0 has no colour to recover and would divide by zero.
                const int a = row[x][3];
                for (int c = 0; c < 3; ++c)
                    row[x][c] = a == 0 ? 0 : static_cast<uchar>(std::min(255, (row[x][c] * 255 + a / 2) / a));
            }
        }
    return picture;
}

// BT.601 lookup tables in 16-bit fixed point, for limited-range samples
// (the usual case) and for streams that flag full range.
struct Yuv420Tables
{
    // Indexed by the sample: yv by luma, rv and gv by V, gu and bu by U. Offsets are already taken
    // off, so a pixel costs only additions and a shift.
    int yv[256], rv[256], gv[256], gu[256], bu[256];
    explicit Yuv420Tables(bool fullRange)
    {
        for (int i = 0; i < 256; ++i)
        {
            if (fullRange)
            {
                // Factors are multiplied by 65536, so 91881 stands for about 1.402. Luma 100 with
                // V 228 gives (6553600 + 9188100) >> 16 = 240 for red.
                yv[i] = i * 65536;
                rv[i] = (i - 128) * 91881;
                gv[i] = (i - 128) * 46802;
                gu[i] = (i - 128) * 22554;
                bu[i] = (i - 128) * 116130;
            }
            else
            {
                // Limited range starts luma at 16 and stretches it by 76309 / 65536, about 1.164:
                // luma 126 gives 110 * 76309 >> 16 = 128.
                yv[i] = (i - 16) * 76309;
                rv[i] = (i - 128) * 104597;
                gv[i] = (i - 128) * 53279;
                gu[i] = (i - 128) * 25675;
                bu[i] = (i - 128) * 132201;
            }
        }
    }
};

// Both tables are built on the first call and only read afterwards, so the references stay valid
// and can be used by several threads.
const Yuv420Tables& Tables420(bool fullRange)
{
    static const Yuv420Tables limited(false), full(true);  // thread-safe first use
    return fullRange ? full : limited;
}

// Any chroma layout: chroma sample (x >> xShift, y >> yShift), clamped to
// the chroma plane, so odd sizes never read or write past a plane.
void ConvertPlanes(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                   int height, int uvWidth, int uvHeight, int xShift, int yShift, bool fullRange, cv::Mat& out)
{
    // U and V share one stride and one size. The caller has to make sure of both, and that neither
    // chroma size is 0, as the clamp would then give index -1.
    const Yuv420Tables& t = Tables420(fullRange);
    out.create(height, width, CV_8UC4);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* ySrc = y + size_t(row) * yStride;
        size_t cRow = size_t(std::min(row >> yShift, uvHeight - 1)) * uvStride;
        uint8_t* p = out.ptr<uint8_t>(row);
        for (int col = 0; col < width; ++col, p += 4)
        {
            // With 5 columns and a shift of 1, the last column asks for chroma sample 2. If the
            // plane has just 2 samples, it takes sample 1 instead.
            int cx = std::min(col >> xShift, uvWidth - 1);
            int U = u[cRow + cx], V = v[cRow + cx];
            int yv = t.yv[ySrc[col]];
            // Sums can leave the byte range in both directions, as with dark luma and strong
            // chroma, so they are clamped before narrowing. Red is written first; callers that
            // want blue first swap afterwards.
            p[0] = uint8_t(std::clamp((yv + t.rv[V]) >> 16, 0, 255));
            p[1] = uint8_t(std::clamp((yv - t.gv[V] - t.gu[U]) >> 16, 0, 255));
            p[2] = uint8_t(std::clamp((yv + t.bu[U]) >> 16, 0, 255));
            p[3] = 255;
        }
    }
}

// Tables for the packed 4:2:2 form, scaled by 10000 instead of 65536. The entries keep the sample
// offsets in them; ConvertYuyvToRgbx takes these off as one constant for each colour.
struct YuyvTables
{
    int y[256], rv[256], bu[256];
    YuyvTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            y[i] = 11644 * i;
            rv[i] = 15938 * i;
            bu[i] = 20238 * i;
        }
    }
};

// Built once on first use, as the 4:2:0 tables are.
const YuyvTables& Tables422()
{
    static const YuyvTables tables;
    return tables;
}

// An 8-bit view of one decoded plane; deeper planes are shifted into a copy.
struct Plane8
{
    // Points either into the decoder's image or into `reduced` below. A Plane8 must therefore not
    // outlive the image, and a copy of one would still point at the first one's buffer.
    const uint8_t* data = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> reduced;
};

// Fills `plane` for channel 0, 1 or 2. On false its fields may be half set, and callers drop it.
bool ReduceTo8Bits(const de265_image* image, int channel, Plane8& plane)
{
    int stride = 0;
    const uint8_t* data = de265_get_image_plane(image, channel, &stride);
    plane.width = de265_get_image_width(image, channel);
    plane.height = de265_get_image_height(image, channel);
    int depth = de265_get_bits_per_pixel(image, channel);
    // A missing plane, as for the chroma of a grey picture, and depths outside 8 to 16 bits are
    // refused, which also keeps the shift below from being negative.
    if (!data || plane.width <= 0 || plane.height <= 0 || depth < 8 || depth > 16)
        return false;
    if (depth == 8)
    {
        plane.data = data;
        plane.stride = stride;
        // The usual 8-bit case copies nothing. A stride shorter than the row would let rows run
        // into each other.
        return stride >= plane.width;
    }
    // Deeper samples take two bytes each, and the stride counts bytes.
    if (stride < plane.width * 2)
        return false;
    plane.reduced.resize(size_t(plane.width) * plane.height);
    for (int y = 0; y < plane.height; ++y)
    {
        // At 10 bits the shift is 2: 512 becomes 128 and 1023 becomes 255. A stored value beyond
        // its depth, such as 1100, would give 275 and is capped at 255.
        const uint16_t* src = reinterpret_cast<const uint16_t*>(data + size_t(y) * stride);
        uint8_t* dst = plane.reduced.data() + size_t(y) * plane.width;
        for (int x = 0; x < plane.width; ++x)
            dst[x] = uint8_t(std::min(255, src[x] >> (depth - 8)));
    }
    plane.data = plane.reduced.data();
    plane.stride = plane.width;
    return true;
}

// Swapping the two channels is its own inverse, so one conversion code serves both directions and
// works in place. An empty matrix is passed over because cvtColor throws on one.
void SwapRedBlue(cv::Mat& picture)
{
    if (!picture.empty())
        cv::cvtColor(picture, picture, cv::COLOR_RGBA2BGRA);
}

}  // namespace

void CHeifPicture::ConvertYuv420ToRgbx(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride,
                                       int width, int height, int uvWidth, int uvHeight, cv::Mat& out, bool fullRange)
{
    // Pairs of rows and columns share one chroma sample; an odd last row or
    // column uses the chroma of its pair.
    ConvertPlanes(y, yStride, u, v, uvStride, width, height, uvWidth, uvHeight, 1, 1, fullRange, out);
}

// Each row has to hold whole pairs of pixels, even for an odd width: 5 columns need 3 pairs, 12
// bytes. Handles limited range only.
void CHeifPicture::ConvertYuyvToRgbx(const uint8_t* yuyv, int rowBytes, int width, int height, cv::Mat& out)
{
    const YuyvTables& t = Tables422();
    out.create(height, width, CV_8UC4);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* src = yuyv + size_t(row) * rowBytes;
        uint8_t* dst = out.ptr<uint8_t>(row);
        for (int col = 0; col < width; col += 2)
        {
            // A pair takes 4 bytes, so column 4 starts at byte 8. Both pixels of the pair use the
            // same U and V.
            const uint8_t* g = src + 2 * col;  // Y0 U Y1 V
            int U = g[1], V = g[3];
            // Stops at the width, so the filler luma of an odd last pair is read by nobody and
            // nothing is written past the row.
            for (int k = 0; k < 2 && col + k < width; ++k)
            {
                int Y = g[k * 2];
                // Green is worked out from the finished red and blue, so those two have to come
                // first, already clamped. Luma 126 with U and V at 128 gives 1285908 / 10000 = 128
                // for red, and 128 for blue and green as well.
                int r = std::clamp((t.y[Y] + t.rv[V] - 2221300) / 10000, 0, 255);
                int b = std::clamp((t.y[Y] + t.bu[U] - 2771300) / 10000, 0, 255);
                int gr = std::clamp((19837 * Y - 311710 - 5094 * r - 1942 * b) / 10000, 0, 255);
                uint8_t* p = dst + 4 * (col + k);
                p[0] = uint8_t(r);
                p[1] = uint8_t(gr);
                p[2] = uint8_t(b);
                p[3] = 255;
            }
        }
    }
}

// Returns red, green, blue, 255; an empty matrix stands for a missing image, an unusable plane or
// a layout not handled. Luma is taken first because its size decides the budget test and the
// chroma sizes each layout needs.
cv::Mat CHeifPicture::ConvertDecodedImage(const de265_image* image)
{
    cv::Mat out;
    if (!image)
        return out;
    de265_chroma chroma = de265_get_chroma_format(image);
    const bool full = de265_get_image_full_range_flag(image) != 0;
    Plane8 planeY, planeU, planeV;
    if (!ReduceTo8Bits(image, 0, planeY))
        return out;
    const int w = planeY.width, h = planeY.height;
    // The decoder's planes, their 8-bit copies, the result and the picture's own.
    if (!Lumivex::Picture::PictureFitsBudget(w, h, 16))
        return out;

    if (chroma == de265_chroma_mono)
    {
        // A grey picture gets one plane of neutral chroma, used for both U and V. At 128 the
        // chroma tables give 0, so red, green and blue all equal the scaled luma.
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> grey(size_t(cw) * ch, 128);
        ConvertYuv420ToRgbx(planeY.data, planeY.stride, grey.data(), grey.data(), cw, w, h, cw, ch, out, full);
        return out;
    }
    if (!ReduceTo8Bits(image, 1, planeU) || !ReduceTo8Bits(image, 2, planeV))
        return out;
    // The converters take a single chroma stride, but one plane may be the decoder's padded one
    // and the other a reduced copy, for example when their depths differ.
    if (planeU.width != planeV.width || planeU.height != planeV.height || planeU.stride != planeV.stride)
    {
        // Different chroma layouts: copy V to U's stride.
        if (planeU.width != planeV.width || planeU.height != planeV.height)
            return out;
        std::vector<uint8_t> copy(size_t(planeU.stride) * planeU.height);
        for (int r = 0; r < planeV.height; ++r)
            std::memcpy(copy.data() + size_t(r) * planeU.stride, planeV.data + size_t(r) * planeV.stride, planeV.width);
        // The rows are copied before the swap, since V's data may lie in the very buffer that is
        // swapped out. The pointer has to be set again for the same reason.
        planeV.reduced.swap(copy);
        planeV.data = planeV.reduced.data();
        planeV.stride = planeU.stride;
    }

    switch (chroma)
    {
    case de265_chroma_420:
    {
        // An odd size needs its chroma rounded up: 5 columns take 3 samples. A smaller plane is
        // not stretched but refused.
        if (planeU.width < (w + 1) / 2 || planeU.height < (h + 1) / 2)
            return out;
        // OpenCV's conversion expects limited range, even sizes and planes without padding between
        // rows. If one of these fails, the table conversion below does the work.
        if (!full && w % 2 == 0 && h % 2 == 0 && planeY.stride == w && planeU.stride == w / 2)
        {
            // Packed planes: one I420 buffer and one OpenCV call.
            std::vector<uint8_t> i420(size_t(w) * h * 3 / 2);
            // For 640 x 480 this is 307200 bytes of luma and 76800 for each chroma plane, 460800
            // together, which OpenCV sees as 720 rows of 640 bytes.
            size_t ySize = size_t(w) * h, cSize = ySize / 4;
            std::memcpy(i420.data(), planeY.data, ySize);
            std::memcpy(i420.data() + ySize, planeU.data, cSize);
            std::memcpy(i420.data() + ySize + cSize, planeV.data, cSize);
            cv::Mat yuv(h * 3 / 2, w, CV_8UC1, i420.data());
            cv::cvtColor(yuv, out, cv::COLOR_YUV2RGBA_I420);
        }
        else
        {
            ConvertYuv420ToRgbx(planeY.data, planeY.stride, planeU.data, planeV.data, planeU.stride, w, h, planeU.width,
                                planeU.height, out, full);
        }
        return out;
    }
    case de265_chroma_444:
    {
        if (planeU.width < w || planeU.height < h)
            return out;
        // Full chroma is averaged down to one sample for each 2 x 2 block, so that the 4:2:0
        // converter can be used. Fine colour detail is lost here, luma detail is not.
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> u(size_t(cw) * ch), v(size_t(cw) * ch);
        for (int r = 0; r < ch; ++r)
        {
            for (int c = 0; c < cw; ++c)
            {
                // Blocks at an odd edge hold two samples or one, so the divisor is counted. It is
                // at least 1, since each block starts inside the picture. Samples 10, 20, 30 and
                // 41 give 101 / 4 = 25.
                int su = 0, sv = 0, n = 0;
                for (int dy = 0; dy < 2 && 2 * r + dy < h; ++dy)
                    for (int dx = 0; dx < 2 && 2 * c + dx < w; ++dx)
                    {
                        size_t at = size_t(2 * r + dy) * planeU.stride + 2 * c + dx;
                        su += planeU.data[at];
                        sv += planeV.data[at];
                        ++n;
                    }
                u[size_t(r) * cw + c] = uint8_t(su / n);
                v[size_t(r) * cw + c] = uint8_t(sv / n);
            }
        }
        ConvertYuv420ToRgbx(planeY.data, planeY.stride, u.data(), v.data(), cw, w, h, cw, ch, out, full);
        return out;
    }
    case de265_chroma_422:
    {
        // Luma, Cb, luma, Cr for each pixel pair, the form the 4:2:2
        // conversion reads; an odd last pixel repeats its luma.
        int pairs = (w + 1) / 2;
        if (planeU.width < pairs || planeU.height < h)
            return out;
        // The packed converter has limited-range tables only, so full range takes the plane
        // converter, with chroma halved across but not down.
        if (full)
        {
            ConvertPlanes(planeY.data, planeY.stride, planeU.data, planeV.data, planeU.stride, w, h, planeU.width,
                          planeU.height, 1, 0, true, out);
            return out;
        }
        // For 5 columns this is 3 pairs and 12 bytes, the row form ConvertYuyvToRgbx expects.
        int rowBytes = pairs * 4;
        std::vector<uint8_t> yuyv(size_t(rowBytes) * h);
        for (int r = 0; r < h; ++r)
        {
            const uint8_t* ys = planeY.data + size_t(r) * planeY.stride;
            const uint8_t* us = planeU.data + size_t(r) * planeU.stride;
            const uint8_t* vs = planeV.data + size_t(r) * planeV.stride;
            uint8_t* d = yuyv.data() + size_t(r) * rowBytes;
            for (int p = 0; p < pairs; ++p)
            {
                d[4 * p] = ys[2 * p];
                d[4 * p + 1] = us[p];
                d[4 * p + 2] = 2 * p + 1 < w ? ys[2 * p + 1] : ys[2 * p];
                d[4 * p + 3] = vs[p];
            }
        }
        ConvertYuyvToRgbx(yuyv.data(), rowBytes, w, h, out);
        return out;
    }
    // An unknown layout gives the empty matrix.
    default:
        return out;
    }
}

// Decodes the first picture of a raw HEVC stream and ignores later ones. A new decoder is made for
// each call, so the data has to bring its own parameter sets. The length is limited because
// libde265 takes it as an int.
cv::Mat CHeifPicture::DecodeHevc(const uint8_t* data, size_t length)
{
    cv::Mat picture;
    if (!data || length == 0 || length > size_t(INT32_MAX))
        return picture;
    de265_decoder_context* ctx = de265_new_decoder();
    if (!ctx)
        return picture;
    de265_error err = de265_push_data(ctx, data, int(length), 0, nullptr);
    // Tells the decoder that no more data follows; without it the last picture could be held back
    // waiting for more.
    if (de265_isOK(err))
        err = de265_flush_data(ctx);
    if (de265_isOK(err))
    {
        // An exception from the conversion, such as a failed allocation, must not skip the release
        // of the decoder below.
        try
        {
            int more = 1;
            bool done = false;
            while (more && !done)
            {
                // Cleared before each step so that only the decoder can ask for another round; the
                // loop ends when it has no more work or a picture has come out.
                more = 0;
                err = de265_decode(ctx, &more);
                if (!de265_isOK(err))
                {
                    fprintf(stderr, "ERROR: %s\n", de265_get_error_text(err));
                    break;
                }
                const de265_image* image = de265_get_next_picture(ctx);
                if (image)
                {
                    // The image belongs to the decoder, so it is converted into a matrix of its
                    // own before the decoder is freed.
                    picture = ConvertDecodedImage(image);
                    SwapRedBlue(picture);
                    done = true;
                }
                // Warnings queue up in the decoder; each step empties the queue.
                for (de265_error w = de265_get_warning(ctx); w != DE265_OK; w = de265_get_warning(ctx))
                    fprintf(stderr, "WARNING: %s\n", de265_get_error_text(w));
            }
        }
        catch (...)
        {
        }
    }
    de265_free_decoder(ctx);
    return picture;
}

// libheif has turned the picture as its file says: no rotation is left to
// the caller.
cv::Mat CHeifPicture::GetPicture(const std::string& fileName, int& rotation)
{
    // Declared before the handle, so that the handle is released first and the context after it.
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary = OpenPrimary(fileName, true, context);
    if (!primary)
        return cv::Mat();
    cv::Mat picture = DecodeItem(context.get(), primary.get(), fileName, "picture");
    // Set on success only; after a failure the caller's value stands.
    if (!picture.empty())
        rotation = 0;
    return picture;
}

// Picks one of the primary picture's embedded thumbnails and decodes it like a picture. An empty
// result, also when the file has no thumbnail, tells the caller to use the picture itself.
cv::Mat CHeifPicture::GetThumbnail(const std::string& fileName, int& rotation)
{
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary = OpenPrimary(fileName, true, context);
    if (!primary)
        return cv::Mat();
    const int count = heif_image_handle_get_number_of_thumbnails(primary.get());
    if (count <= 0)
        return cv::Mat();
    std::vector<heif_item_id> ids(size_t(count), 0);
    // Cut to the number of ids really delivered, so no unfilled 0 is looked up. A negative answer
    // would become a huge size without the max.
    ids.resize(size_t(std::max(0, heif_image_handle_get_list_of_thumbnail_IDs(primary.get(), ids.data(), count))));
    // The smallest one (the first one on equal widths).
    HeifPtr<heif_image_handle> best;
    int bestWidth = 0;
    for (heif_item_id id : ids)
    {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(primary.get(), id, &thumbnail).code != heif_error_Ok || !thumbnail)
            continue;
        // Owned at once, so a candidate that loses is released at the end of its round.
        HeifPtr<heif_image_handle> candidate(thumbnail);
        const int width = heif_image_handle_get_ispe_width(candidate.get());
        // Widths 320, 160 and 160 choose the second: the strict comparison keeps the first of
        // equals. The stored width is used, before any rotation.
        if (!best || width < bestWidth)
        {
            bestWidth = width;
            best = std::move(candidate);
        }
    }
    if (!best)
    {
        fprintf(stderr, "HEIF: the thumbnail of %s cannot be read\n", fileName.c_str());
        return cv::Mat();
    }
    // A thumbnail is turned by its own properties. One that lies across
    // its turned picture lacks the picture's rotation: it is not used, so
    // that the caller shows the picture itself.
    const int pictureWidth = heif_image_handle_get_width(primary.get());
    const int pictureHeight = heif_image_handle_get_height(primary.get());
    const int thumbnailWidth = heif_image_handle_get_width(best.get());
    const int thumbnailHeight = heif_image_handle_get_height(best.get());
    // A 3000 x 4000 picture with a 320 x 240 thumbnail is refused. A square on either side has no
    // direction and passes.
    if ((pictureWidth > pictureHeight && thumbnailWidth < thumbnailHeight) ||
        (pictureWidth < pictureHeight && thumbnailWidth > thumbnailHeight))
    {
        fprintf(stderr, "HEIF: the thumbnail of %s is not turned as its picture\n", fileName.c_str());
        return cv::Mat();
    }
    cv::Mat picture = DecodeItem(context.get(), best.get(), fileName, "thumbnail");
    if (!picture.empty())
        rotation = 0;
    return picture;
}

namespace
{

// Walks every sample of every picture track in decoding order.
template <typename Visit>
void WalkSamples(const HEIF::Reader& reader, const HEIF::FileInformation& info, bool& isSequence, Visit visit)
{
    // Calls visit with the track, its timestamps, the sample and its number. The number starts at
    // 0 in each track and runs on across sample entries. A true from visit ends the current track
    // only; the walk then goes on with the next.
    for (auto& track : info.tracks)
    {
        // Tracks are taken in order and the last one carrying either flag decides. Without such a
        // track the caller's value is kept, so it should be set beforehand.
        if (track.features & HEIF::IsMasterImageSequence)
            isSequence = true;
        if (track.features & HEIF::IsThumbnailImageSequence)
            isSequence = false;
        std::vector<HEIF::TimestampIDPair> stamps;
        reader.getTrackTimestamps(track.trackId, stamps);
        int count = 0;
        bool stop = false;
        for (uint32_t entry : track.sampleEntries)
        {
            std::vector<HEIF::SequenceImageId> samples;
            reader.getSampleIds(track.trackId, entry, samples);
            for (HEIF::SequenceImageId sample : samples)
            {
                // The number goes up for each sample visited, whether or not it can be decoded.
                if (visit(track, stamps, sample, count++))
                {
                    stop = true;
                    break;
                }
            }
            if (stop)
                break;
        }
    }
}

// The decoder parameters are fetched together with the sample because DecodeHevc starts from
// nothing each time and could not read the sample alone.
cv::Mat DecodeSample(const HEIF::Reader& reader, uint32_t track, HEIF::SequenceImageId sample)
{
    std::vector<uint8_t> data;
    if (reader.getTrackSampleDataWithDecoderParameters(track, sample, data, kSampleCapacity) != HEIF::OK)
        return cv::Mat();
    return CHeifPicture::DecodeHevc(data.data(), data.size());
}

}  // namespace

// Counts through the samples without decoding until the index is met, so only the wanted frame
// costs a decode. An index below 0 or past the end gives an empty matrix and a message.
cv::Mat CHeifPicture::GetFrame(const std::string& fileName, bool& isSequence, int& delay, const int& index)
{
    cv::Mat result;
    ReaderPtr reader = OpenReader(fileName, true);
    if (!reader)
        return result;
    HEIF::FileInformation info;
    if (reader->getFileInformation(info) != HEIF::OK)
        return result;
    WalkSamples(*reader, info, isSequence,
                [&](const HEIF::TrackInformation& track, const std::vector<HEIF::TimestampIDPair>& stamps,
                    HEIF::SequenceImageId sample, int count) {
                    // Taken at the first sample, so the delay is set even when the index is not
                    // found. A track without timestamps leaves it unchanged.
                    if (count == 0 && !stamps.empty())
                        delay = int(stamps.front().timeStamp);
                    if (count != index)
                        return false;
                    result = DecodeSample(*reader, track.trackId, sample);
                    return true;
                });
    if (result.empty())
        fprintf(stderr, "HEIF: no frame %d in %s\n", index, fileName.c_str());
    return result;
}

std::vector<cv::Mat> CHeifPicture::GetAllFrames(const std::string& fileName, bool& isSequence, int& delay)
{
    std::vector<cv::Mat> frames;
    ReaderPtr reader = OpenReader(fileName, true);
    if (!reader)
        return frames;
    HEIF::FileInformation info;
    if (reader->getFileInformation(info) != HEIF::OK)
        return frames;
    WalkSamples(*reader, info, isSequence,
                [&](const HEIF::TrackInformation& track, const std::vector<HEIF::TimestampIDPair>& stamps,
                    HEIF::SequenceImageId sample, int) {
                    // Here the delay comes from the last timestamp of the track; GetFrame and
                    // GetFrameDelay take the first.
                    if (!stamps.empty())
                        delay = int(stamps.back().timeStamp);
                    cv::Mat frame = DecodeSample(*reader, track.trackId, sample);
                    // Samples that cannot be decoded are left out, so a position in the list can
                    // be lower than the sample's number in its track.
                    if (!frame.empty())
                        frames.push_back(frame);
                    // False keeps the walk going, so frames of all tracks end up in one list.
                    return false;
                });
    return frames;
}

// Gives the number of timestamps of the last track, at least 1, without decoding. A file the
// sequence reader refuses, or one without tracks, counts as 1 if libheif finds a primary picture
// and as 0 if not.
int CHeifPicture::GetFrameCount(const std::string& fileName)
{
    ReaderPtr reader = OpenReader(fileName, false);
    HEIF::FileInformation info;
    if (reader && reader->getFileInformation(info) == HEIF::OK && !info.tracks.empty())
    {
        std::vector<HEIF::TimestampIDPair> stamps;
        reader->getTrackTimestamps(info.tracks.back().trackId, stamps);
        return stamps.empty() ? 1 : int(stamps.size());
    }
    // No sequence: one picture when libheif reads the file.
    HeifPtr<heif_context> context;
    return OpenPrimary(fileName, false, context) ? 1 : 0;
}

// Each track with timestamps overwrites the value, so the last such track decides. The result is 0
// when there is none or the file cannot be read.
int CHeifPicture::GetFrameDelay(const std::string& fileName)
{
    ReaderPtr reader = OpenReader(fileName, true);
    if (!reader)
        return 0;
    HEIF::FileInformation info;
    if (reader->getFileInformation(info) != HEIF::OK)
        return 0;
    int delay = 0;
    for (auto& track : info.tracks)
    {
        std::vector<HEIF::TimestampIDPair> stamps;
        reader->getTrackTimestamps(track.trackId, stamps);
        if (!stamps.empty())
            delay = int(stamps.front().timeStamp);
    }
    return delay;
}

// Costs a full decode of the picture, so it is no cheap question to ask of many files. An
// unreadable file gives 0 x 0.
void CHeifPicture::GetDimensions(const std::string& fileName, int& width, int& height)
{
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary = OpenPrimary(fileName, false, context);
    if (!primary)
    {
        width = 0;
        height = 0;
        return;
    }
    // The size the picture decodes to: the item's ispe box is only what the
    // file claims (9000 x 9000 over a coded 1024 x 768 picture, read as the
    // latter). The claim stays the answer when the picture cannot be decoded.
    const cv::Mat decoded = DecodeItem(context.get(), primary.get(), fileName, "picture");
    if (!decoded.empty())
    {
        width = decoded.cols;
        height = decoded.rows;
        return;
    }
    // The stored size, before rotation. If it is not positive either, width and height keep the
    // values the caller passed in.
    const int w = heif_image_handle_get_ispe_width(primary.get());
    const int h = heif_image_handle_get_ispe_height(primary.get());
    if (w > 0 && h > 0)
    {
        width = w;
        height = h;
    }
}

// Called twice: with size 0 it only sets size to the room needed, and with a buffer of that size
// it writes the JPEG. Size is not changed to the bytes written, and it stays 0 when the first call
// finds no usable block.
void CHeifPicture::GetExif(const std::string& fileName, uint8_t* data, unsigned int& size)
{
    HeifPtr<heif_context> context;
    HeifPtr<heif_image_handle> primary = OpenPrimary(fileName, true, context);
    if (!primary)
        return;
    // Room for one id, so the first EXIF block is used and further ones are ignored.
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(primary.get(), "Exif", &id, 1) < 1)
        return;
    // The block as stored: a 4-byte offset to the TIFF header, then the block.
    const uint64_t itemSize = heif_image_handle_get_metadata_size(primary.get(), id);
    // An item of 4 bytes or fewer has nothing after the offset; this also keeps the subtractions
    // below from wrapping.
    if (itemSize <= 4)
        return;
    if (itemSize - 4 > ExifJpeg::kMaxPayload)
    {
        // One APP1 segment cannot carry it; handing out a cut block would
        // corrupt the metadata of every file it is copied into.
        fprintf(stderr, "HEIF: the EXIF block of %s is too long for a JPEG segment (%llu bytes)\n", fileName.c_str(),
                (unsigned long long)(itemSize - 4));
        return;
    }
    if (size == 0)
    {
        // Computed from the item with its 4 offset bytes, so slightly generous: an item of 1004
        // bytes asks for 1516, while a block of 1000 bytes without the Exif header makes a file of
        // 1164.
        size = ExifJpeg::CapacityFor(size_t(itemSize));
        return;
    }
    // libheif writes the whole item, offset included, so the buffer has its full size and the
    // first 4 bytes are skipped afterwards.
    std::vector<uint8_t> exif(static_cast<size_t>(itemSize));
    if (heif_image_handle_get_metadata(primary.get(), id, exif.data()).code != heif_error_Ok)
    {
        fprintf(stderr, "HEIF: the EXIF block of %s cannot be read\n", fileName.c_str());
        return;
    }
    if (!ExifJpeg::WriteJpeg(exif.data() + 4, exif.size() - 4, data, size))
        fprintf(stderr, "HEIF: the EXIF block of %s does not fit the buffer\n", fileName.c_str());
}

// Takes blue, green, red, alpha of 8 bits; any other matrix is ignored without a message. The
// libheif objects are plain pointers here, so each early return has to free what exists by then.
void CHeifPicture::SavePicture(const std::string& fileName, cv::Mat picture, uint8_t* exifData,
                               const unsigned int& exifSize, const int& quality, const bool& hasExif)
{
    if (picture.empty() || picture.type() != CV_8UC4)
        return;
    heif_context* ctx = heif_context_alloc();
    if (!ctx)
        return;
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
    // The pointer stays null when libheif was built without an HEVC encoder, so it is tested
    // instead of the returned error.
    if (!encoder)
    {
        fprintf(stderr, "HEIF: no HEVC encoder\n");
        heif_context_free(ctx);
        return;
    }
    heif_encoder_set_lossy_quality(encoder, std::clamp(quality, 0, 100));
    heif_image* image = nullptr;
    heif_image_create(picture.cols, picture.rows, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image);
    bool ok = false;
    if (image)
    {
        heif_image_add_plane(image, heif_channel_interleaved, picture.cols, picture.rows, 8);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        if (plane)
        {
            cv::Mat rgba;
            cv::cvtColor(picture, rgba, cv::COLOR_BGRA2RGBA);
            // Copied row by row because libheif may pad its rows; one block copy would shift each
            // row after the first.
            for (int r = 0; r < rgba.rows; ++r)
                std::memcpy(plane + size_t(r) * stride, rgba.ptr(r), size_t(rgba.cols) * 4);
            heif_image_handle* handle = nullptr;
            // The coded picture is stored in the context, so the pixels and the encoder can be
            // released before the file is written.
            heif_error err = heif_context_encode_image(ctx, image, encoder, nullptr, &handle);
            ok = err.code == heif_error_Ok;
            if (!ok)
                fprintf(stderr, "HEIF: encoding failed: %s\n", err.message);
            if (handle)
                heif_image_handle_release(handle);
        }
        heif_image_release(image);
    }
    heif_encoder_release(encoder);
    if (ok)
    {
        heif_image_handle* primary = nullptr;
        heif_context_get_primary_image_handle(ctx, &primary);
        // EXIF data is attached to the primary picture and has to be in the context before the
        // write below, or it would not reach the file.
        if (primary && hasExif && exifData && exifSize > 0)
            heif_context_add_exif_metadata(ctx, primary, exifData, int(exifSize));
        if (primary)
            heif_image_handle_release(primary);
        // Reached only after a successful encode, so a failed one does not touch an existing file
        // of that name.
        heif_error err = heif_context_write_to_file(ctx, fileName.c_str());
        if (err.code != heif_error_Ok)
            fprintf(stderr, "HEIF: cannot write %s: %s\n", fileName.c_str(), err.message);
    }
    heif_context_free(ctx);
}
