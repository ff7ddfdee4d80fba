/*
 * Drives the AVIF codec through real files: stills it writes itself, and sequences made by the
 * avifenc program, which has to be on the path. The file tests save into a scratch folder and read
 * back, comparing pixels by mean difference because the coding is lossy. EXIF goes in as a raw
 * block and comes out wrapped in a small JPEG, fetched by one call for the size and a second for
 * the bytes. The last test feeds damaged copies of a still and of a sequence to the readers.
 */
#include "libPicture/AvifPicture.h"
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

using fixtures::TempDir;

namespace
{

// A sequence of `count` frames, each `seconds` long, made by avifenc.
std::string MakeSequence(const TempDir& dir, int count, int seconds)
{
    // With a timescale of 1 the duration counts whole seconds. The empty string returned when
    // avifenc fails is what callers test before they use the path.
    std::vector<std::string> argv = {"avifenc", "--timescale", "1", "--duration", std::to_string(seconds), "-s", "10"};
    for (int i = 0; i < count; ++i)
    {
        std::string png = dir.file("f" + std::to_string(i) + ".png");
        // Blue rises by 50 and green falls by 40 from frame to frame, so a test can tell frames
        // apart by colour: frame 2 has blue 30 + 100 = 130.
        cv::Mat frame(32, 48, CV_8UC3, cv::Scalar(30 + 50 * i, 200 - 40 * i, 100));
        cv::imwrite(png, frame);
        argv.push_back(png);
    }
    std::string out = dir.file("seq.avif");
    argv.push_back(out);
    return fixtures::Run(argv) == 0 ? out : std::string();
}

TEST(AvifPicture, QuantizerStaysInTheCodecRange)
{
    // The quantizer is 100 - quality held within 0..63: 70 gives 30, while 20 would give 80 and
    // stops at 63. The argument is unsigned, so 500 must not wrap round to a huge difference; it
    // gives 0.
    struct
    {
        unsigned quality;
        int q;
    } cases[] = {{70, 30}, {100, 0}, {40, 60}, {37, 63}, {20, 63}, {0, 63}, {500, 0}};
    for (auto& c : cases)
        EXPECT_EQ(CAvifPicture::QuantizerForQuality(c.quality), c.q) << c.quality;
}

TEST(AvifPicture, WritesAndReadsBackAtEveryQuality)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    for (unsigned quality : {90u, 50u, 10u, 0u})
    {
        SCOPED_TRACE(quality);
        std::string path = dir.file("q" + std::to_string(quality) + ".avif");
        CAvifPicture::SavePicture(path, source, nullptr, 0, quality, false);
        cv::Mat back = CAvifPicture::GetPicture(path);
        ASSERT_EQ(back.size(), source.size());
        // Low qualities may drift much further from the source, hence the wider limit below 50.
        EXPECT_LT(fixtures::MeanDifference(back, source), quality >= 50 ? 5.0 : 25.0);
        int w = 0, h = 0;
        CAvifPicture::GetDimensions(path, w, h);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        EXPECT_EQ(CAvifPicture::GetFrameCount(path), 1);
    }
}

TEST(AvifPicture, SequenceFramesAndDelay)
{
    TempDir dir;
    std::string path = MakeSequence(dir, 4, 2);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(CAvifPicture::GetFrameCount(path), 4);
    EXPECT_EQ(CAvifPicture::GetFrameDelay(path), 2);  // 8 seconds over 4 frames
    int delay = -1;
    std::vector<cv::Mat> frames = CAvifPicture::GetAllFrames(path, delay);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(delay, 2);
    cv::Mat third = CAvifPicture::GetFrame(path, delay, 2);
    ASSERT_FALSE(third.empty());
    // GetFrame and GetAllFrames have to agree on the same frame, while frames 0 and 2 must be far
    // apart: their blue differs by 100 and green by 80, a mean of 60 over three channels. Without
    // the second check, a reader that repeats one frame would pass.
    EXPECT_LT(fixtures::MeanDifference(third, frames[2]), 0.01);
    EXPECT_GT(fixtures::MeanDifference(frames[0], frames[2]), 20.0);
    cv::Vec4b p = third.at<cv::Vec4b>(16, 24);
    EXPECT_NEAR(p[0], 130, 8);  // blue of frame 2
    EXPECT_TRUE(CAvifPicture::GetFrame(path, delay, 7).empty());
}

TEST(AvifPicture, ExifBlockComesBackAsJpeg)
{
    TempDir dir;
    std::string path = dir.file("exif.avif");
    std::vector<uint8_t> exif = fixtures::MakeExif(1000);
    CAvifPicture::SavePicture(path, fixtures::MakePicture(32, 32), exif.data(), int(exif.size()), 80, true);
    unsigned size = 0;
    // A null buffer asks for the size alone; the caller then allocates that much and calls again
    // to have it filled.
    CAvifPicture::GetExif(path, nullptr, size);
    ASSERT_EQ(size, 1512u);
    std::vector<uint8_t> buffer(size);
    CAvifPicture::GetExif(path, buffer.data(), size);
    EXPECT_EQ(size, 1512u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xD8);
    EXPECT_EQ(buffer[2], 0xFF);
    EXPECT_EQ(buffer[3], 0xE1);
    // The segment length is big-endian and counts its own two bytes, so 1000 bytes of EXIF give
    // 1002. The block itself starts at offset 6, after the two markers and this length.
    EXPECT_EQ((buffer[4] << 8) | buffer[5], 1002);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 6, exif.data(), exif.size()));
    cv::Mat jpeg = cv::imdecode(buffer, cv::IMREAD_GRAYSCALE);
    EXPECT_EQ(jpeg.cols, 64);

    // Without EXIF the size stays 0; a block too long for a segment is refused.
    std::string plain = dir.file("plain.avif");
    CAvifPicture::SavePicture(plain, fixtures::MakePicture(32, 32), nullptr, 0, 80, false);
    // Cleared because it still holds 1512 from the first file, which would hide whether this call
    // found anything.
    size = 0;
    CAvifPicture::GetExif(plain, nullptr, size);
    EXPECT_EQ(size, 0u);
    std::string big = dir.file("big.avif");
    // A JPEG segment length has 16 bits, so 65535 is the most it can hold, and 70000 bytes cannot
    // fit.
    std::vector<uint8_t> long_exif = fixtures::MakeExif(70000);
    CAvifPicture::SavePicture(big, fixtures::MakePicture(32, 32), long_exif.data(), int(long_exif.size()), 80, true);
    testing::internal::CaptureStderr();
    CAvifPicture::GetExif(big, nullptr, size);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(size, 0u);
    EXPECT_NE(err.find("too long"), std::string::npos);
}

TEST(AvifPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    std::string still = dir.file("still.avif");
    std::vector<uint8_t> exif = fixtures::MakeExif(200);
    CAvifPicture::SavePicture(still, fixtures::MakePicture(64, 48), exif.data(), int(exif.size()), 80, true);
    std::string seq = MakeSequence(dir, 3, 1);
    ASSERT_FALSE(seq.empty());
    for (const std::string& original : {still, seq})
    {
        for (auto& d : fixtures::MakeDamagedCopies(original, dir.path()))
        {
            SCOPED_TRACE(d.path);
            int delay = 0, w = -1, h = -1;
            // Both streams are captured afresh for each copy and released below, since googletest
            // allows one capture of a stream at a time.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            cv::Mat picture = CAvifPicture::GetPicture(d.path);
            std::vector<cv::Mat> frames = CAvifPicture::GetAllFrames(d.path, delay);
            CAvifPicture::GetFrame(d.path, delay, 1);
            int count = CAvifPicture::GetFrameCount(d.path);
            CAvifPicture::GetDimensions(d.path, w, h);
            unsigned size = 0;
            CAvifPicture::GetExif(d.path, nullptr, size);
            if (size > 0)
            {
                std::vector<uint8_t> buffer(size);
                CAvifPicture::GetExif(d.path, buffer.data(), size);
            }
            testing::internal::GetCapturedStdout();
            std::string err = testing::internal::GetCapturedStderr();
            // Damage may lose frames but must not invent them: the longer original has 3. An empty
            // picture has to come with a message on the error stream.
            EXPECT_LE(count, 3);
            EXPECT_LE(frames.size(), 3u);
            if (picture.empty())
            {
                EXPECT_FALSE(err.empty());
            }
        }
    }
}

}  // namespace
