#include "libPicture/RawPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Picture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using fixtures::TempDir;

namespace {

constexpr int kRawWidth = 64, kRawHeight = 48, kThumbWidth = 16, kThumbHeight = 12;

// A minimal DNG: IFD 0 holds an 8-bit RGB preview, its sub-IFD the raw
// 16-bit RGGB mosaic of a scene that is red on the left, blue on the right.
bool WriteDng(const std::string& path, int orientation = 1) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    static const uint8_t version[4] = {1, 4, 0, 0};
    static const float colorMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float neutral[3] = {1, 1, 1};
    toff_t subIfd = 0;
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kThumbWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kThumbHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(tif, TIFFTAG_MAKE, "Lumivex");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Lumivex Test Camera");
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colorMatrix);
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    TIFFSetField(tif, TIFFTAG_SUBIFD, 1, &subIfd);
    std::vector<uint8_t> row(kThumbWidth * 3);
    for (int y = 0; y < kThumbHeight; ++y) {
        for (int x = 0; x < kThumbWidth; ++x) {
            bool left = x < kThumbWidth / 2;
            row[3 * x] = left ? 220 : 20;
            row[3 * x + 1] = 30;
            row[3 * x + 2] = left ? 20 : 220;
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);

    static const uint16_t repeat[2] = {2, 2};
    static const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kRawWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRawHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    uint32_t white = 65535;
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<uint16_t> raw(kRawWidth);
    for (int y = 0; y < kRawHeight; ++y) {
        for (int x = 0; x < kRawWidth; ++x) {
            int colour = pattern[(y % 2) * 2 + (x % 2)];  // 0 red, 1 green, 2 blue
            bool left = x < kRawWidth / 2;
            int value = colour == 1 ? 8000 : (colour == 0) == left ? 50000 : 3000;
            raw[x] = uint16_t(value);
        }
        TIFFWriteScanline(tif, raw.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return true;
}

TEST(RawPicture, DimensionsAndFlip) {
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    int w = 0, h = 0;
    CRawPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, kRawWidth);
    EXPECT_EQ(h, kRawHeight);
    EXPECT_EQ(CRawPicture::GetFlip(path), 0);
    std::string turned = dir.file("turned.dng");
    ASSERT_TRUE(WriteDng(turned, 6));
    EXPECT_EQ(CRawPicture::GetFlip(turned), 6);
}

TEST(RawPicture, FullDevelopmentIsUprightAndKeepsItsColours) {
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    CPicture picture;
    ASSERT_TRUE(CRawPicture::LoadPicture(path, &picture));
    ASSERT_EQ(picture.GetWidth(), kRawWidth);
    ASSERT_EQ(picture.GetHeight(), kRawHeight);
    CRgbaColor left = picture.GetPixelColor(8, 24), right = picture.GetPixelColor(56, 24);
    EXPECT_GT(left.GetRed(), left.GetBlue());
    EXPECT_GT(right.GetBlue(), right.GetRed());
}

TEST(RawPicture, EmbeddedBitmapThumbnail) {
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    CRawThumbnailData data = CRawPicture::GetEmbeddedThumbnail(path);
    EXPECT_EQ(data.kind, 2);
    ASSERT_GT(data.data.size(), 11u);
    EXPECT_EQ(std::string(data.data.begin(), data.data.begin() + 13), "P6\n16 12\n255\n");
    bool isJpeg = false;
    std::unique_ptr<CPicture> thumb(CRawPicture::LoadThumbnail(path, isJpeg));
    ASSERT_TRUE(thumb->IsOk());
    EXPECT_FALSE(isJpeg);
    EXPECT_EQ(thumb->GetFilename(), wxString(path));
    // LibRaw stores the bitmap bottom-up for this flip; RotateRawExif brings
    // it back, and the left half stays red.
    CRgbaColor left = thumb->GetPixelColor(2, 6), right = thumb->GetPixelColor(13, 6);
    EXPECT_GT(left.GetRed(), 150);
    EXPECT_GT(right.GetBlue(), 150);
}

TEST(RawPicture, SixteenBitBitmapBecomesBigEndianPpm) {
    const int w = 160, h = 120;
    size_t bytes = size_t(w) * h * 3 * 2;
    auto* image = static_cast<libraw_processed_image_t*>(calloc(1, sizeof(libraw_processed_image_t) + bytes));
    image->type = LIBRAW_IMAGE_BITMAP;
    image->width = w;
    image->height = h;
    image->colors = 3;
    image->bits = 16;
    image->data_size = unsigned(bytes);
    uint16_t first = 0x1234;
    std::memcpy(image->data, &first, 2);
    std::vector<uint8_t> ppm;
    CRawPicture::WriteBitmapThumbnailAsPpm(image, ppm);
    free(image);
    const std::string header = "P6\n160 120\n65535\n";
    ASSERT_EQ(ppm.size(), header.size() + bytes);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + header.size()), header);
    EXPECT_EQ(ppm[header.size()], 0x12);
    EXPECT_EQ(ppm[header.size() + 1], 0x34);
}

TEST(RawPicture, DecoderDevelopsAgainWithDefaults) {
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    CRawDecoder decoder(path);
    std::unique_ptr<CPicture> first(decoder.DevelopPicture());
    ASSERT_TRUE(first);
    CRawDevelopOptions options;
    options.brightness = 3.0f;
    options.halfSize = 1;
    std::unique_ptr<CPicture> changed(decoder.DevelopPicture(&options));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->GetWidth(), kRawWidth / 2);
    std::unique_ptr<CPicture> again(decoder.DevelopPicture());
    ASSERT_TRUE(again);
    ASSERT_EQ(again->GetWidth(), first->GetWidth());
    EXPECT_EQ(cv::norm(again->GetMatrix(), first->GetMatrix(), cv::NORM_INF), 0.0);
}

TEST(RawPicture, DamagedFilesFailCleanly) {
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    for (auto& d : fixtures::MakeDamagedCopies(path, dir.path())) {
        SCOPED_TRACE(d.name);
        testing::internal::CaptureStderr();
        CPicture picture;
        bool loaded = CRawPicture::LoadPicture(d.path, &picture);
        bool isJpeg = false;
        std::unique_ptr<CPicture> thumb(CRawPicture::LoadThumbnail(d.path, isJpeg));
        int w = -1, h = -1;
        CRawPicture::GetDimensions(d.path, w, h);
        CRawDecoder decoder(d.path);
        std::unique_ptr<CPicture> developed(decoder.DevelopPicture());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(thumb->GetFilename(), wxString(d.path));
        if (!loaded) {
            EXPECT_FALSE(picture.IsOk());
            EXPECT_FALSE(err.empty());
        }
    }
}

}  // namespace
