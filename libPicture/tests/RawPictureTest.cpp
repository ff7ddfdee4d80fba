/*
 * Small DNG files, written into a temporary folder by each test that reads a file, go through the
 * static functions of CRawPicture and through CRawDecoder. The tests compare sizes, flip codes and
 * the colours of a few pixels, because the left half of the picture is redder and the right half
 * bluer. One test skips the file and hands a LibRaw bitmap built in memory straight to the PPM
 * writer. The last one runs damaged copies through the same calls.
 */
#include "libPicture/RawPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/DngFixture.h"
#include "libUtility/Picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using fixtures::TempDir;

namespace
{

constexpr int kRawWidth = 64, kRawHeight = 48;

bool WriteDng(const std::string& path, int orientation = 1)
{
    return fixtures::WriteTestDng(path, kRawWidth, kRawHeight, orientation);
}

TEST(RawPicture, DimensionsAndFlip)
{
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    int w = 0, h = 0;
    CRawPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, kRawWidth);
    EXPECT_EQ(h, kRawHeight);
    // The code is LibRaw's flip, not the EXIF value: orientation 1 gives 0, while orientation 6
    // happens to give 6 in both numberings.
    EXPECT_EQ(CRawPicture::GetFlip(path), 0);
    std::string turned = dir.file("turned.dng");
    ASSERT_TRUE(WriteDng(turned, 6));
    EXPECT_EQ(CRawPicture::GetFlip(turned), 6);
}

TEST(RawPicture, FullDevelopmentIsUprightAndKeepsItsColours)
{
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    CPicture picture;
    ASSERT_TRUE(CRawPicture::LoadPicture(path, &picture));
    ASSERT_EQ(picture.GetWidth(), kRawWidth);
    ASSERT_EQ(picture.GetHeight(), kRawHeight);
    // Both samples lie on the middle row, 8 pixels in from either side, so demosaicing at the
    // border between the colours or at the edges does not reach them.
    CRgbaColor left = picture.GetPixelColor(8, 24), right = picture.GetPixelColor(56, 24);
    EXPECT_GT(left.GetRed(), left.GetBlue());
    EXPECT_GT(right.GetBlue(), right.GetRed());
}

TEST(RawPicture, EmbeddedBitmapThumbnail)
{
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

TEST(RawPicture, SixteenBitBitmapBecomesBigEndianPpm)
{
    const int w = 160, h = 120;
    size_t bytes = size_t(w) * h * 3 * 2;
    // LibRaw's struct ends in a short data array, so the samples need room behind it in the same
    // block. calloc leaves the samples zero except for the one set below.
    auto* image = static_cast<libraw_processed_image_t*>(calloc(1, sizeof(libraw_processed_image_t) + bytes));
    image->type = LIBRAW_IMAGE_BITMAP;
    image->width = w;
    image->height = h;
    image->colors = 3;
    image->bits = 16;
    image->data_size = unsigned(bytes);
    // The sample is stored in the machine's byte order, 34 12 on a little-endian one. A PPM with
    // maximum 65535 wants the high byte first, hence 0x12 and then 0x34 after the header.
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

TEST(RawPicture, DecoderDevelopsAgainWithDefaults)
{
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    CRawDecoder decoder(path);
    std::unique_ptr<CPicture> first(decoder.DevelopPicture());
    ASSERT_TRUE(first);
    // Options given to one development must not linger in the decoder. Half size turns 64 columns
    // into 32, and the next call without options has to match the first result in every channel
    // value.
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

TEST(RawPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    std::string path = dir.file("shot.dng");
    ASSERT_TRUE(WriteDng(path));
    for (auto& d : fixtures::MakeDamagedCopies(path, dir.path()))
    {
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
        // Some damage may still leave a readable picture, so success is accepted. Failure must
        // leave the picture empty and say something on stderr.
        if (!loaded)
        {
            EXPECT_FALSE(picture.IsOk());
            EXPECT_FALSE(err.empty());
        }
    }
}

}  // namespace
