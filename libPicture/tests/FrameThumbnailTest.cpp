/*
 * Checks the values a new frame record starts with and the conversion of OpenCV matrices, stored
 * blue first, into wxImage, stored red first, for four, three and one channel.
 */
#include "libPicture/FrameThumbnail.h"

#include <gtest/gtest.h>

namespace
{

TEST(FrameThumbnail, NewRecordDefaults)
{
    CFrameThumbnail record;
    EXPECT_FALSE(record.image.IsOk());
    EXPECT_TRUE(record.filename.IsEmpty());
    EXPECT_EQ(record.delay, 50);
    EXPECT_EQ(record.percent, 0);
    EXPECT_EQ(record.index, 0);
}

TEST(FrameThumbnail, MatrixToImage)
{
    // The alpha of 0 must be dropped rather than make the picture clear: the image reports no
    // alpha at all.
    cv::Mat bgra(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    wxImage image = ConvertMatToWxImage(bgra);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(image.GetRed(0, 0), 30);
    EXPECT_EQ(image.GetGreen(0, 0), 20);
    EXPECT_EQ(image.GetBlue(2, 1), 10);

    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
    wxImage fromBgr = ConvertMatToWxImage(bgr);
    EXPECT_EQ(fromBgr.GetRed(0, 0), 3);
    EXPECT_EQ(fromBgr.GetBlue(0, 0), 1);

    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
    // Returns an image on the heap that the caller owns, hence the delete below.
    wxImage* fromGrey = ConvertMatToNewWxImage(grey);
    EXPECT_EQ(fromGrey->GetRed(1, 1), 77);
    EXPECT_EQ(fromGrey->GetGreen(1, 1), 77);
    EXPECT_EQ(fromGrey->GetBlue(1, 1), 77);
    delete fromGrey;

    EXPECT_FALSE(ConvertMatToWxImage(cv::Mat()).IsOk());
}

}  // namespace
