/*
 * Tests how CPfmPicture reads, measures and writes portable float maps. Header and AppendFloat
 * assemble files byte by byte, so that a test controls the byte order and can promise more samples
 * than it supplies. AsLoaded turns the float result back into 8-bit pixels for comparison with a
 * source picture. A refused file must give an empty matrix and a message on standard error, which
 * the tests capture around the call.
 */
#include "libPicture/PfmPicture.h"
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using fixtures::TempDir;

namespace
{

std::vector<unsigned char> Header(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Appends the four bytes of v, reversed for big-endian: 1.0f is 00 00 80 3F in memory and is
// written as 3F 80 00 00.
void AppendFloat(std::vector<unsigned char>& out, float v, bool bigEndian)
{
    unsigned char b[4];
    std::memcpy(b, &v, 4);  // little-endian host
    if (bigEndian)
        std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    out.insert(out.end(), b, b + 4);
}

// What the picture loader does with the float map.
cv::Mat AsLoaded(const cv::Mat& floats)
{
    cv::Mat bytes;
    // The factor 255 maps 0..1 to 0..255 with rounding, alpha included. The flip is needed because
    // ReadPicture returns the rows upside down compared with the matrix given to WritePicture.
    floats.convertTo(bytes, CV_8UC4, 255.0);
    cv::flip(bytes, bytes, 0);
    return bytes;
}

TEST(PfmPicture, GreyMapInBothByteOrders)
{
    TempDir dir;
    for (bool big : {false, true})
    {
        // The sign of the scale line gives the byte order: negative for little-endian, positive
        // for big-endian.
        std::vector<unsigned char> file = Header(big ? "Pf\n2 1\n1.0\n" : "Pf\n2 1\n-1.0\n");
        AppendFloat(file, 0.0f, big);
        AppendFloat(file, 1.0f, big);
        std::string path = dir.file(big ? "big.pfm" : "little.pfm");
        fixtures::WriteAll(path, file);
        cv::Mat m = CPfmPicture::ReadPicture(path, false);
        ASSERT_EQ(m.type(), CV_32FC4);
        ASSERT_EQ(m.cols, 2);
        // The single grey sample is spread over three colours and alpha is set to 1. Read in the
        // wrong byte order, 1.0 would become a number near zero and fail the next check.
        EXPECT_EQ(m.at<cv::Vec4f>(0, 0), cv::Vec4f(0, 0, 0, 1));
        EXPECT_EQ(m.at<cv::Vec4f>(0, 1), cv::Vec4f(1, 1, 1, 1));
    }
}

TEST(PfmPicture, HeaderErrors)
{
    // Each header fails at a different point: a space before the last newline, a lower-case band
    // name, a letter right after the scale, and no header at all. In the last case the sample
    // bytes 00 00 00 3F contain no whitespace that could end the first word.
    struct Case
    {
        const char* header;
        const char* errorText;
    } cases[] = {{"PF\n1 1\n-1.0 \n", "newline expected"},
                 {"pf\n1 1\n-1.0\n", "unknown bands \"pf\""},
                 {"PF\n1 1\n-1.0x", "whitespace expected"},
                 {"", "whitespace expected"}};
    TempDir dir;
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.header);
        std::vector<unsigned char> file = Header(c.header);
        // Three floats are exactly the samples of a 1 x 1 colour map, so too little data cannot be
        // the cause of the refusal.
        for (int i = 0; i < 3; ++i)
            AppendFloat(file, 0.5f, false);
        std::string path = dir.file("bad.pfm");
        fixtures::WriteAll(path, file);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        cv::Mat m = CPfmPicture::ReadPicture(path, false);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(m.empty());
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
    }
}

TEST(PfmPicture, HeaderLargerThanTheFileIsRefused)
{
    TempDir dir;
    // In turn: 100000 x 100000 colour pixels, which would need 120 GB, a negative width, a zero
    // width, and a grey map that needs 9 samples but gets 6.
    const char* headers[] = {"PF\n100000 100000\n-1\n", "PF\n-4 2\n-1\n", "PF\n0 5\n-1\n", "Pf\n3 3\n-1\n"};
    for (const char* h : headers)
    {
        SCOPED_TRACE(h);
        std::vector<unsigned char> file = Header(h);
        for (int i = 0; i < 6; ++i)
            AppendFloat(file, 0.25f, false);  // fewer samples than promised
        std::string path = dir.file("short.pfm");
        fixtures::WriteAll(path, file);
        testing::internal::CaptureStderr();
        cv::Mat m = CPfmPicture::ReadPicture(path, false);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(m.empty());
        EXPECT_NE(err.find("PFM"), std::string::npos);
    }
}

TEST(PfmPicture, WriteThenLoadGivesTheSamePictureInTrueColours)
{
    TempDir dir;
    cv::Mat source(2, 3, CV_8UC4);
    // Blue changes with x (10, 50, 90), green with y (100, 150) and red stays 250, so swapped
    // channels, mirrored columns or flipped rows all show up.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.at<cv::Vec4b>(y, x) = cv::Vec4b(uint8_t(10 + 40 * x), uint8_t(100 + 50 * y), 250, 255);
    cv::Mat floats;
    source.convertTo(floats, CV_32FC4, 1.0 / 255);
    std::string path = dir.file("rt.pfm");
    CPfmPicture::WritePicture(floats, path, 1.0f);
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    // Width and height stand on lines of their own, and the scale -1 marks little-endian samples.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 10), "PF\n3\n2\n-1\n");
    int w = 0, h = 0;
    CPfmPicture::GetDimensions(path, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Picture and thumbnail mode both give blue, green, red.
    for (bool thumbnailMode : {false, true})
    {
        cv::Mat back = AsLoaded(CPfmPicture::ReadPicture(path, thumbnailMode));
        ASSERT_EQ(back.size(), source.size());
        // NORM_INF is the largest single difference, so 0 demands that every byte survives.
        // Dividing by 255 and multiplying back rounds to the same value.
        EXPECT_EQ(cv::norm(back, source, cv::NORM_INF), 0.0) << "thumbnail mode " << thumbnailMode;
    }
}

TEST(PfmPicture, DamagedFilesFailCleanly)
{
    TempDir dir;
    cv::Mat floats(20, 30, CV_32FC4, cv::Scalar(0.2, 0.4, 0.6, 1));
    std::string path = dir.file("src.pfm");
    CPfmPicture::WritePicture(floats, path, 1.0f);
    for (auto& d : fixtures::MakeDamagedCopies(path, dir.path()))
    {
        SCOPED_TRACE(d.name);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        cv::Mat m = CPfmPicture::ReadPicture(d.path, false);
        int w = -1, h = -1;
        CPfmPicture::GetDimensions(d.path, w, h);
        // The text is not used, but fetching it ends the capture; googletest allows only one
        // capture of a stream at a time, and the next round starts another.
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        if (d.name == "random_body" || d.name == "huge_fields")
        {
            // The header survives; random samples are still a float map.
            EXPECT_EQ(m.cols, 30);
            EXPECT_EQ(m.rows, 20);
        }
        else
        {
            EXPECT_TRUE(m.empty());
            EXPECT_FALSE(err.empty());
        }
    }
}

}  // namespace
