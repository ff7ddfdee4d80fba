// The kit's codecs and the picture container agree on row order: what a
// picture writes through the kit reads back upright, and a loaded frame
// stored with SetCxImage is upright too.
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Picture.h"
#include "platform/cximage/CxImage.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using fixtures::TempDir;

namespace
{

cv::Mat Marked()
{
    cv::Mat m(10, 16, CV_8UC4, cv::Scalar(90, 90, 90, 255));
    m.at<cv::Vec4b>(0, 0) = cv::Vec4b(255, 0, 0, 255);   // top left blue
    m.at<cv::Vec4b>(9, 15) = cv::Vec4b(0, 0, 255, 255);  // bottom right red
    return m;
}

TEST(CxImageKit, PictureThroughPngAndGifStaysUpright)
{
    TempDir dir;
    CPicture picture;
    picture.SetPicture(Marked());
    for (const char* type : {"png", "gif"})
    {
        SCOPED_TRACE(type);
        CxImage image = picture.GetCxImage();
        std::string path = dir.file(std::string("marked.") + type);
        ASSERT_TRUE(image.Save(path.c_str(), CxImage::GetTypeIdFromName(type)));
        {
            // OpenCV reads no GIF: ffmpeg turns it into PNG first.
            std::string check = path;
            if (std::string(type) == "gif")
            {
                check = dir.file("gif_as.png");
                ASSERT_EQ(fixtures::Run({"ffmpeg", "-y", "-loglevel", "error", "-i", path, check}), 0);
            }
            cv::Mat read = cv::imread(check, cv::IMREAD_COLOR);
            ASSERT_EQ(read.cols, 16);
            EXPECT_GT(read.at<cv::Vec3b>(0, 0)[0], 200);
            EXPECT_GT(read.at<cv::Vec3b>(9, 15)[2], 200);
        }

        CxImage loaded;
        loaded.SetRetreiveAllFrames(true);
        ASSERT_TRUE(loaded.Load(path.c_str(), CxImage::GetTypeIdFromName(type)));
        CPicture back;
        back.SetCxImage(loaded);
        ASSERT_EQ(back.GetWidth(), 16);
        EXPECT_GT(back.GetPixelColor(0, 0).GetBlue(), 200);
        EXPECT_GT(back.GetPixelColor(15, 9).GetRed(), 200);
    }
    // PNG bytes in memory, as the BPG writer takes them.
    CxImage image = picture.GetCxImage();
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(image.Encode(bytes, size, CXIMAGE_FORMAT_PNG));
    cv::Mat decoded = cv::imdecode(std::vector<uint8_t>(bytes, bytes + size), cv::IMREAD_UNCHANGED);
    CxImage::FreeMemory(bytes);
    // The picture is opaque: written as RGB.
    ASSERT_EQ(decoded.type(), CV_8UC3);
    cv::Mat expected;
    cv::cvtColor(Marked(), expected, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0.0);
}

}  // namespace
