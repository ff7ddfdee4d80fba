/*
 * Round-trips pictures through CJxlPicture and checks what it gives for files of the cjxl tool,
 * missing files, another format and damaged copies. The fixture pictures are 8-bit BGRA while the
 * codec works in floats with 1.0 as full intensity, so decoded pictures pass through AsLoaded
 * before they are compared with their source. A failed read shows as an empty matrix and as text
 * on stderr, which is why the failure tests capture the streams around the calls.
 */
#include "libPicture/JxlPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Trace.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using fixtures::TempDir;

namespace
{

// What the picture loader does with a decoded JPEG XL picture.
cv::Mat AsLoaded(const cv::Mat& rgbaFloat)
{
    // SavePicture is given floats in BGRA order, but GetPicture returns RGBA, so without the swap
    // red and blue would change places in the comparisons. convertTo rounds and saturates: 0.5
    // becomes 128, and a decoded 1.02 becomes 255 instead of wrapping round.
    cv::Mat bytes;
    rgbaFloat.convertTo(bytes, CV_8UC4, 255.0);
    cv::cvtColor(bytes, bytes, cv::COLOR_RGBA2BGRA);
    return bytes;
}

TEST(JxlPicture, WritesAndReadsBackInTrueColours)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    cv::Mat floats;
    source.convertTo(floats, CV_32FC4, 1.0 / 255);
    std::string path = dir.file("rt.jxl");
    CJxlPicture::SavePicture(floats, path);
    cv::Mat decoded = CJxlPicture::GetPicture(path);
    ASSERT_EQ(decoded.type(), CV_32FC4);
    ASSERT_EQ(decoded.cols, 64);
    ASSERT_EQ(decoded.rows, 48);
    cv::Mat back = AsLoaded(decoded);
    EXPECT_LT(fixtures::MeanDifference(back, source), 3.0);
    // A pure red block stays red.
    cv::Vec4b p = back.at<cv::Vec4b>(10, 5);
    cv::Vec4b q = source.at<cv::Vec4b>(10, 5);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], q[c], 6) << c;
    int w = 0, h = 0;
    // Googletest allows one capture per stream at a time, so each Capture call needs its Get call
    // before the next capture.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CJxlPicture::GetDimensions(path, w, h);
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // The header's report is a trace: only when traces are asked for.
    EXPECT_EQ(report.find("dimensions: 64x48") != std::string::npos, Lumivex::Trace::Enabled()) << report;
}

TEST(JxlPicture, ReadsFilesOfCjxl)
{
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(40, 30);
    std::string png = dir.file("src.png"), path = dir.file("cjxl.jxl");
    cv::imwrite(png, source);
    // Distance 0 is lossless in cjxl, so the bound below is tighter than the 3.0 allowed after
    // SavePicture.
    ASSERT_EQ(fixtures::Run({"cjxl", "-d", "0", png, path}), 0);
    cv::Mat back = AsLoaded(CJxlPicture::GetPicture(path));
    ASSERT_EQ(back.cols, 40);
    EXPECT_LT(fixtures::MeanDifference(back, source), 1.0);
}

TEST(JxlPicture, MissingAndOtherFiles)
{
    TempDir dir;
    // Recognisable start values: a file that cannot be read leaves the width at 5, while one that
    // is read but not decoded sets both sizes to 0.
    int w = 5, h = 6;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CJxlPicture::GetPicture(dir.file("missing.jxl")).empty());
    CJxlPicture::GetDimensions(dir.file("missing.jxl"), w, h);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(w, 5);
    EXPECT_NE(err.find("Failed to read file"), std::string::npos);
    std::string png = dir.file("other.png");
    cv::imwrite(png, fixtures::MakePicture(8, 8));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CJxlPicture::GetPicture(png).empty());
    CJxlPicture::GetDimensions(png, w, h);
    testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Decoder error"), std::string::npos);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(JxlPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    cv::Mat floats;
    fixtures::MakePicture(64, 48).convertTo(floats, CV_32FC4, 1.0 / 255);
    std::string path = dir.file("src.jxl");
    CJxlPicture::SavePicture(floats, path);
    for (auto& d : fixtures::MakeDamagedCopies(path, dir.path()))
    {
        SCOPED_TRACE(d.name);
        int w = -1, h = -1;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        cv::Mat picture = CJxlPicture::GetPicture(d.path);
        CJxlPicture::GetDimensions(d.path, w, h);
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // A damaged copy may still decode, so a message is demanded only when no picture came
        // back. The text may stem from either call, as both run under one capture.
        if (picture.empty())
        {
            EXPECT_FALSE(err.empty());
        }
        EXPECT_LE(w, 64);
    }
}

}  // namespace
