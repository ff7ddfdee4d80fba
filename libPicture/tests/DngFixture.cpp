/*
 * Writes small DNG files through libtiff. WriteTestDng builds a two-colour scene and a preview and
 * hands both to WriteDngFile, which asks the mosaic callback for each raw value. libtiff collects
 * tags in a current directory, so a directory's tags go in before its rows, and TIFFWriteDirectory
 * closes it before the next begins. With a preview the first directory carries the camera tags and
 * announces one child, which the mosaic written next becomes; without one the mosaic directory
 * carries the tags itself.
 */
#include "libPicture/tests/DngFixture.h"

#include <tiffio.h>

#include <vector>

namespace fixtures
{

namespace
{

void SetCameraTags(TIFF* tif, const std::string& model)
{
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float neutral[3] = {1, 1, 1};
    const std::string unique = "Lumivex " + model;
    TIFFSetField(tif, TIFFTAG_MAKE, "Lumivex");
    TIFFSetField(tif, TIFFTAG_MODEL, model.c_str());
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, unique.c_str());
    // This tag takes a count before the array, while the version tags above have a fixed length
    // and take the bare pointer.
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
}

void SetPlainLayout(TIFF* tif, int width, int height, int bits, int samples, int photometric)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
}

}  // namespace

bool WriteDngFile(const std::string& path, int width, int height, const DngMosaic& mosaic, int orientation,
                  const cv::Mat* previewRgb, const std::string& model)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    if (previewRgb)
    {
        toff_t subIfd = 0;
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
        SetPlainLayout(tif, previewRgb->cols, previewRgb->rows, 8, 3, PHOTOMETRIC_RGB);
        if (orientation > 0)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        SetCameraTags(tif, model);
        // Reserves one sub-directory entry with offset 0 as a placeholder. libtiff puts in the
        // real offset when the next directory is written, so this has to precede the
        // TIFFWriteDirectory below.
        TIFFSetField(tif, TIFFTAG_SUBIFD, 1, &subIfd);
        for (int y = 0; y < previewRgb->rows; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(previewRgb->ptr<uint8_t>(y)), uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    }

    static const uint16_t repeat[2] = {2, 2};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    SetPlainLayout(tif, width, height, 16, 1, PHOTOMETRIC_CFA);
    if (!previewRgb)
    {
        if (orientation > 0)
            TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
        SetCameraTags(tif, model);
    }
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    uint32_t white = 65535;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y)
    {
        // The filter repeats every two rows and columns: x = 5, y = 2 gives index 0 * 2 + 1 = 1,
        // so colour 1, green.
        for (int x = 0; x < width; ++x)
            row[size_t(x)] = mosaic(x, y, pattern[(y % 2) * 2 + (x % 2)]);
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return true;
}

bool WriteTestDng(const std::string& path, int width, int height, int orientation, int splitX)
{
    cv::Mat preview(height / 4, width / 4, CV_8UC3);
    for (int y = 0; y < preview.rows; ++y)
        for (int x = 0; x < preview.cols; ++x)
        {
            const bool left = x < preview.cols / 2;
            // Channels are in red, green, blue order here, not OpenCV's usual reverse, because the
            // rows go into the file unchanged as RGB.
            preview.at<cv::Vec3b>(y, x) = cv::Vec3b(left ? 220 : 20, 30, left ? 20 : 220);
        }
    const int split = splitX > 0 ? splitX : width / 2;
    // Green is 8000 everywhere. Left of the split red gets 50000 and blue 3000; right of it false
    // == false holds for blue, which then gets the 50000.
    const DngMosaic scene = [split](int x, int, int colour) {
        const bool left = x < split;
        return uint16_t(colour == 1 ? 8000 : (colour == 0) == left ? 50000 : 3000);
    };
    return WriteDngFile(path, width, height, scene, orientation, &preview, "Test Camera");
}

}  // namespace fixtures
