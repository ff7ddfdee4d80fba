/*
 * Writes small pictures to a temporary folder and reads them back through the factory, checking
 * premultiplied pixels, page selection, sizes and failure results. Damaged copies need only give a
 * count and a flag that agree, since some may still decode.
 */
#include "libPicture/tests/CodecFixtures.h"
#include "platform/wic/WicFactory.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using fixtures::TempDir;

namespace
{

TEST(WicFactory, ReadsFramesPremultiplied)
{
    TempDir dir;
    cv::Mat source(6, 8, CV_8UC4, cv::Scalar(200, 100, 50, 128));
    std::string png = dir.file("half.png");
    cv::imwrite(png, source);
    CWicFactory factory;
    bool failed = false;
    EXPECT_EQ(factory.GetFrameCount(png, failed), 1);
    EXPECT_FALSE(failed);
    cv::Mat frame = factory.GetFrame(png, 0);
    ASSERT_EQ(frame.type(), CV_8UC4);
    cv::Vec4b p = frame.at<cv::Vec4b>(0, 0);
    // Blue 200 x 128 / 255 is about 100.4 and green 100 x 128 / 255 about 50.2; the tolerance of 1
    // allows either rounding.
    EXPECT_NEAR(p[0], 100, 1);
    EXPECT_NEAR(p[1], 50, 1);
    EXPECT_EQ(p[3], 128);
    EXPECT_TRUE(factory.GetFrame(png, 1).empty());
    int w = 0, h = 0;
    factory.GetDimensions(png, w, h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 6);
    EXPECT_TRUE(factory.GetThumbnail(png).empty());

    // A two-page TIFF.
    std::vector<cv::Mat> pages = {cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)),
                                  cv::Mat(5, 7, CV_8UC3, cv::Scalar(9, 8, 7))};
    std::string tif = dir.file("pages.tif");
    ASSERT_TRUE(cv::imwritemulti(tif, pages));
    EXPECT_EQ(factory.GetFrameCount(tif, failed), 2);
    // Page 0 is 4 columns wide and page 1 is 7, so this width shows that the index picks the page.
    EXPECT_EQ(factory.GetFrame(tif, 1).cols, 7);
}

TEST(WicFactory, UnreadableFiles)
{
    TempDir dir;
    std::string png = dir.file("x.png");
    cv::imwrite(png, cv::Mat(10, 10, CV_8UC3, cv::Scalar(1, 2, 3)));
    CWicFactory factory;
    for (auto& d : fixtures::MakeDamagedCopies(png, dir.path()))
    {
        SCOPED_TRACE(d.name);
        bool failed = false;
        int count = factory.GetFrameCount(d.path, failed);
        EXPECT_EQ(failed, count == 0);
        // The result is ignored: the call passes as long as no exception escapes.
        factory.GetFrame(d.path, 0);
    }
    bool failed = false;
    EXPECT_EQ(factory.GetFrameCount(dir.file("missing.png"), failed), 0);
    EXPECT_TRUE(failed);
    factory.Release();
    EXPECT_FALSE(factory.IsOk());
    EXPECT_TRUE(factory.GetFrame(png, 0).empty());
}

}  // namespace
