/*
 * Reads AVIF stills and sequences into BGRA matrices and writes a single picture back, all through
 * libavif. Each reader opens and parses the file afresh, so no decoder state passes from one call
 * to the next. The readers that return pixels check the memory budget between parsing and
 * decoding, then step the decoder and convert its current image. A failed read shows as an empty
 * or zero result, or as output arguments left unchanged.
 */
#include "libPicture/AvifPicture.h"

#include "libPicture/ExifJpeg.h"
#include "libPicture/LibPictureInternal.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace
{

struct DecoderDeleter
{
    void operator()(avifDecoder* d) const { avifDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DecoderDeleter>;

// Opens and parses the file; prints why when it cannot.
DecoderPtr Open(const std::string& fileName)
{
    DecoderPtr decoder(avifDecoderCreate());
    if (!decoder)
        return decoder;
    if (avifDecoderSetIOFile(decoder.get(), fileName.c_str()) != AVIF_RESULT_OK)
    {
        fprintf(stderr, "Cannot open file for read: %s\n", fileName.c_str());
        return nullptr;
    }
    avifResult result = avifDecoderParse(decoder.get());
    if (result != AVIF_RESULT_OK)
    {
        fprintf(stderr, "Failed to decode image: %s\n", avifResultToString(result));
        return nullptr;
    }
    return decoder;
}

// Decoded planes (up to 16 bits a sample), the 8-bit copy, the result and
// the picture's own copy.
bool WithinBudget(const avifDecoder* decoder, const std::string& fileName)
{
    // 20 bytes a pixel are 8 for four 16-bit planes and 4 for each of the three 8-bit copies, so
    // 4000 x 3000 pixels count as 240 MB. Parsing already gives the size, so a refusal comes
    // before any pixel is decoded.
    if (Lumivex::Picture::PictureFitsBudget(decoder->image->width, decoder->image->height, 20))
        return true;
    fprintf(stderr, "AVIF: %s is too large a picture (%u x %u)\n", fileName.c_str(), decoder->image->width,
            decoder->image->height);
    return false;
}

// The decoder owns the image and changes it at the next step, so the pixels are copied out. An
// empty matrix means that the allocation or the conversion failed.
cv::Mat Convert(const avifImage* image)
{
    cv::Mat out;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    // Depth and format must be set before the allocation, which sizes the buffer from them.
    // Samples of 10 or 12 bits come down to 8 here.
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    avifRGBImageAllocatePixels(&rgb);
    if (rgb.pixels && avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK)
    {
        out.create(int(rgb.height), int(rgb.width), CV_8UC4);
        // Copied row by row because the two buffers may pad their rows differently.
        for (uint32_t y = 0; y < rgb.height; ++y)
            std::memcpy(out.ptr(int(y)), rgb.pixels + size_t(y) * rgb.rowBytes, size_t(rgb.width) * 4);
    }
    avifRGBImageFreePixels(&rgb);
    return out;
}

int DelayOf(const avifDecoder* decoder)
{
    // Keeps a count of zero out of the division. The result is an average, so frames of unequal
    // length share one delay.
    if (decoder->imageCount <= 0)
        return 0;
    return int(decoder->duration / decoder->imageCount);
}

}  // namespace

int CAvifPicture::QuantizerForQuality(unsigned int quality)
{
    // The quality is capped before the subtraction, so 150 counts as 100 and gives 0. 90 gives 10,
    // while 0 to 37 all end at 63, the worst quantizer.
    int q = 100 - int(std::min(quality, 100u));
    return std::clamp(q, AVIF_QUANTIZER_BEST_QUALITY, AVIF_QUANTIZER_WORST_QUALITY);
}

cv::Mat CAvifPicture::GetPicture(const std::string& fileName)
{
    DecoderPtr decoder = Open(fileName);
    if (!decoder || !WithinBudget(decoder.get(), fileName))
        return cv::Mat();
    avifResult result = avifDecoderNextImage(decoder.get());
    if (result != AVIF_RESULT_OK)
    {
        fprintf(stderr, "Failed to decode image: %s\n", avifResultToString(result));
        return cv::Mat();
    }
    return Convert(decoder->image);
}

std::vector<cv::Mat> CAvifPicture::GetAllFrames(const std::string& fileName, int& delay)
{
    std::vector<cv::Mat> frames;
    DecoderPtr decoder = Open(fileName);
    if (!decoder || !WithinBudget(decoder.get(), fileName))
        return frames;
    // Set only once the file is open and within the budget; before that the caller's value stays.
    delay = DelayOf(decoder.get());
    for (;;)
    {
        avifResult result = avifDecoderNextImage(decoder.get());
        if (result == AVIF_RESULT_NO_IMAGES_REMAINING)
            break;
        // A damaged frame ends the reading, but the frames decoded before it are still returned.
        if (result != AVIF_RESULT_OK)
        {
            fprintf(stderr, "AVIF: %s: %s\n", fileName.c_str(), avifResultToString(result));
            break;
        }
        cv::Mat frame = Convert(decoder->image);
        // A frame that cannot be converted is left out, so the list can be shorter than
        // GetFrameCount says.
        if (!frame.empty())
            frames.push_back(frame);
    }
    return frames;
}

cv::Mat CAvifPicture::GetFrame(const std::string& fileName, int& delay, const int& index)
{
    cv::Mat result;
    DecoderPtr decoder = Open(fileName);
    if (!decoder || !WithinBudget(decoder.get(), fileName))
        return result;
    delay = DelayOf(decoder.get());
    // Frames may depend on earlier ones, so the decoder steps through them from the start: index 3
    // takes four steps, and only the last is converted. A negative index takes none and ends in
    // the message below.
    for (int count = 0; count <= index; ++count)
    {
        avifResult r = avifDecoderNextImage(decoder.get());
        if (r == AVIF_RESULT_NO_IMAGES_REMAINING)
            break;
        if (r != AVIF_RESULT_OK)
        {
            fprintf(stderr, "AVIF: %s: %s\n", fileName.c_str(), avifResultToString(r));
            break;
        }
        if (count == index)
            result = Convert(decoder->image);
    }
    if (result.empty())
        fprintf(stderr, "AVIF: no frame %d in %s\n", index, fileName.c_str());
    return result;
}

int CAvifPicture::GetFrameCount(const std::string& fileName)
{
    // The count comes from parsing alone; no frame is decoded.
    DecoderPtr decoder = Open(fileName);
    return decoder ? decoder->imageCount : 0;
}

int CAvifPicture::GetFrameDelay(const std::string& fileName)
{
    DecoderPtr decoder = Open(fileName);
    return decoder ? DelayOf(decoder.get()) : 0;
}

void CAvifPicture::GetDimensions(const std::string& fileName, int& width, int& height)
{
    DecoderPtr decoder = Open(fileName);
    if (!decoder)
        return;
    if (avifDecoderNextImage(decoder.get()) == AVIF_RESULT_OK)
    {
        width = int(decoder->image->width);
        height = int(decoder->image->height);
    }
}

void CAvifPicture::GetExif(const std::string& fileName, uint8_t* data, unsigned int& size)
{
    DecoderPtr decoder = Open(fileName);
    if (!decoder)
        return;
    avifDecoderNextImage(decoder.get());
    // This refers to memory of the decoder, which must outlive every use of it.
    const avifRWData& exif = decoder->image->exif;
    if (!exif.data || exif.size == 0)
        return;
    if (exif.size > ExifJpeg::kMaxPayload)
    {
        fprintf(stderr, "AVIF: the EXIF block of %s is too long for a JPEG segment (%zu bytes)\n", fileName.c_str(),
                exif.size);
        return;
    }
    // The caller asks twice: with size 0 it learns the capacity to allocate and data is not
    // touched, then it passes a buffer of that size. A size still 0 after the first call means
    // there is nothing to fetch.
    if (size == 0)
    {
        size = ExifJpeg::CapacityFor(exif.size);
        return;
    }
    if (!ExifJpeg::WriteJpeg(exif.data, exif.size, data, size))
        fprintf(stderr, "AVIF: the EXIF block of %s does not fit the buffer\n", fileName.c_str());
}

void CAvifPicture::SavePicture(const std::string& fileName, const cv::Mat& picture, uint8_t* exifData,
                               const int& exifSize, const unsigned int& quality, const bool& hasExif)
{
    if (picture.empty() || picture.type() != CV_8UC4)
        return;
    avifImage* image = avifImageCreate(uint32_t(picture.cols), uint32_t(picture.rows), 8, AVIF_PIXEL_FORMAT_YUV420);
    if (!image)
        return;
    if (hasExif && exifData && exifSize > 0)
        avifImageSetMetadataExif(image, exifData, size_t(exifSize));
    // The conversion to YUV below reads the matrix and the range from the image, so they must be
    // set before it.
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT709;
    image->yuvRange = AVIF_RANGE_FULL;

    // The clone's rows follow each other without gaps, which the rowBytes below relies on; the
    // picture passed in may be a view into a wider one.
    cv::Mat copy = picture.clone();
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.pixels = copy.data;
    rgb.rowBytes = uint32_t(copy.cols) * 4;
    avifResult result = avifImageRGBToYUV(image, &rgb);
    // The planes now hold the picture, so this copy is freed before the encoder needs its own
    // memory.
    copy.release();
    avifEncoder* encoder = nullptr;
    avifRWData output = AVIF_DATA_EMPTY;
    if (result == AVIF_RESULT_OK)
    {
        encoder = avifEncoderCreate();
        if (encoder)
        {
            // hardware_concurrency may return 0 when the number is unknown, hence at least one
            // thread.
            encoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
            // The speed avifenc uses by default: the library's own default
            // leaves the AV1 encoder at its slowest, some fourteen times
            // slower for hardly a smaller file.
            encoder->speed = kSaveSpeed;
            encoder->minQuantizer = encoder->maxQuantizer = QuantizerForQuality(quality);
            result = avifEncoderWrite(encoder, image, &output);
        }
        else
        {
            result = AVIF_RESULT_UNKNOWN_ERROR;
        }
    }
    if (result != AVIF_RESULT_OK)
    {
        fprintf(stderr, "AVIF: cannot encode %s: %s\n", fileName.c_str(), avifResultToString(result));
    }
    else
    {
        // Opened only after the encoding succeeded, so a failed encoding leaves an existing file
        // as it was.
        FILE* f = fopen(fileName.c_str(), "wb");
        if (!f || fwrite(output.data, 1, output.size, f) != output.size)
            fprintf(stderr, "AVIF: cannot write %s\n", fileName.c_str());
        if (f)
            fclose(f);
    }
    // Reached on success and failure alike from the image's creation on; the encoder is still null
    // if the conversion failed.
    avifImageDestroy(image);
    avifRWDataFree(&output);
    if (encoder)
        avifEncoderDestroy(encoder);
}
