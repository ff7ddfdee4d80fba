/*
 * Checks WebP reading and writing through real files in a temporary folder that each test makes
 * for itself. Still and animated files are written first, then read back through the picture,
 * size, frame list and frame count calls, which must agree with each other. The later tests feed
 * the same calls a file of another format and damaged copies.
 */
#include "libPicture/WebpPicture.h"
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using fixtures::TempDir;

namespace
{

// Flat, opaque frames of 32x24 whose blue rises 40, 120, 200 while green falls 200, 140, 80, so a
// swapped or repeated frame shows up as a large mean difference.
std::vector<cv::Mat> ThreeFrames()
{
    std::vector<cv::Mat> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(cv::Mat(24, 32, CV_8UC4, cv::Scalar(40 + 80 * i, 200 - 60 * i, 90, 255)));
    return frames;
}

TEST(WebpPicture, WritesAndReadsBack)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    std::string path = dir.file("still.webp");
    CWebpPicture::SavePicture(path, source, 90);
    cv::Mat back = CWebpPicture::GetPicture(path);
    ASSERT_EQ(back.size(), source.size());
    // Quality 90 is lossy, so the pixels are compared with a tolerance and not for equality.
    EXPECT_LT(fixtures::MeanDifference(back, source), 4.0);
    int w = 0, h = 0;
    CWebpPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    int delay = -1;
    std::vector<cv::Mat> frames = CWebpPicture::GetAllFrames(path, delay);
    // A still picture counts as an animation of one frame.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_LT(fixtures::MeanDifference(frames[0], source), 4.0);
    EXPECT_EQ(CWebpPicture::GetFrameCount(path), 1);
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    EXPECT_TRUE(CWebpPicture::IsWebp(bytes.data(), bytes.size()));
}

TEST(WebpPicture, AnimationFramesAndDelay)
{
    TempDir dir;
    std::string path = dir.file("anim.webp");
    std::vector<cv::Mat> source = ThreeFrames();
    ASSERT_TRUE(fixtures::WriteAnimatedWebp(path, source, {100, 100, 250}));
    EXPECT_EQ(CWebpPicture::GetFrameCount(path), 3);
    int delay = -1;
    std::vector<cv::Mat> frames = CWebpPicture::GetAllFrames(path, delay);
    ASSERT_EQ(frames.size(), 3u);
    // The one delay reported for the file is the last of the three values; 100 or the total of 450
    // would fail.
    EXPECT_EQ(delay, 250);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(frames[i].size(), source[i].size());
        EXPECT_LT(fixtures::MeanDifference(frames[i], source[i]), 1.0) << i;
    }
}

TEST(WebpPicture, OtherFormatUnderWebpName)
{
    TempDir dir;
    std::string path = dir.file("fake.webp");
    cv::imwrite(dir.file("fake.png"), fixtures::MakePicture(8, 8));
    fixtures::WriteAll(path, fixtures::ReadAll(dir.file("fake.png")));
    // Odd starting values show that a refused file leaves the caller's variables untouched. The
    // PNG content decides here, not the .webp name.
    int delay = 7, w = 3, h = 4;
    EXPECT_TRUE(CWebpPicture::GetAllFrames(path, delay).empty());
    EXPECT_EQ(delay, 7);
    EXPECT_EQ(CWebpPicture::GetFrameCount(path), 0);
    CWebpPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
}

TEST(WebpPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    std::string still = dir.file("still.webp"), anim = dir.file("anim.webp");
    CWebpPicture::SavePicture(still, fixtures::MakePicture(64, 48), 80);
    ASSERT_TRUE(fixtures::WriteAnimatedWebp(anim, ThreeFrames(), {100, 100, 250}));
    for (const std::string& original : {still, anim})
    {
        for (auto& d : fixtures::MakeDamagedCopies(original, dir.path()))
        {
            SCOPED_TRACE(d.path);
            int delay = 0, w = -1, h = -1;
            // The capture must start before the four calls and be read before the checks, so that
            // it holds only what the decoder calls print.
            testing::internal::CaptureStderr();
            std::vector<cv::Mat> frames = CWebpPicture::GetAllFrames(d.path, delay);
            int count = CWebpPicture::GetFrameCount(d.path);
            cv::Mat picture = CWebpPicture::GetPicture(d.path);
            CWebpPicture::GetDimensions(d.path, w, h);
            std::string err = testing::internal::GetCapturedStderr();
            // Damage may cost frames but must not invent any: 3 is the count in the intact
            // animation.
            EXPECT_LE(frames.size(), 3u);
            EXPECT_LE(count, 3);
            // A partial result is accepted, but when the picture or the frame list comes back
            // empty, something must have been reported on stderr.
            if (picture.empty() || frames.empty())
            {
                EXPECT_FALSE(err.empty());
            }
        }
    }
}

}  // namespace
