/*
 * Fixes the behaviour of the four-byte colour with worked values: byte order, reading from a
 * matrix, text parsing, channel arithmetic, blending and comparison. Most tests build a colour,
 * apply one operation and pass the result to ExpectRgba, which checks all four channels. The
 * arithmetic cases use alpha 7 throughout, so an operation that touched alpha would show.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "libUtility/RgbaColor.h"

namespace
{
// Takes red, green, blue, alpha, unlike the order in memory. EXPECT rather than ASSERT reports
// every wrong channel, not just the first.
void ExpectRgba(const CRgbaColor& c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.GetRed(), r);
    EXPECT_EQ(c.GetGreen(), g);
    EXPECT_EQ(c.GetBlue(), b);
    EXPECT_EQ(c.GetAlpha(), a);
}

TEST(RgbaColor, MemoryLayoutIsOneBgraPixel)
{
    const CRgbaColor c(1, 2, 3, 4);
    uint8_t bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 4);
    ExpectRgba(CRgbaColor(), 0, 0, 0, 0);
}

TEST(RgbaColor, FromMatrixPixel)
{
    cv::Mat m(2, 3, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // OpenCV takes row then column, the constructor x then y: (1, 2) here is x = 2, y = 1 below.
    // The vector is in memory order, so 10 is blue and 30 is red.
    m.at<cv::Vec4b>(1, 2) = cv::Vec4b(10, 20, 30, 40);
    ExpectRgba(CRgbaColor(m, 2, 1), 30, 20, 10, 40);
    // Column 3 is one past the last of three; outside the matrix the colour stays all zero.
    ExpectRgba(CRgbaColor(m, 3, 1), 0, 0, 0, 0);
    ExpectRgba(CRgbaColor(m, -1, 0), 0, 0, 0, 0);
    ExpectRgba(CRgbaColor(cv::Mat(), 0, 0), 0, 0, 0, 0);
}

TEST(RgbaColor, TextForm)
{
    EXPECT_EQ(CRgbaColor(1, 2, 3, 4).ToString(), "1;2;3");

    struct Case
    {
        const char* text;
        int r, g, b;
    };
    // Starting colour (7, 8, 9, 99): texts without exactly three parts leave it.
    const Case cases[] = {
        {"10;20;30", 10, 20, 30},
        {"300;-1;x", 44, 255, 0},   // out of range wraps, no digits read as 0
        {" 12;+5;7abc", 12, 5, 7},  // atoi stops at the first other character
        {"256;512;-256", 0, 0, 0},
        {";;", 0, 0, 0},
        {"10;20", 7, 8, 9},   // two parts
        {"1;2;3;", 7, 8, 9},  // four parts, the last one empty
        {"", 7, 8, 9},
        {"garbage", 7, 8, 9},
    };
    // Wrapping keeps the low 8 bits: 300 - 256 = 44, -1 gives 255, and 256, 512 and -256 all give
    // 0. Alpha must stay 99 in each case, parsed or not.
    for (const auto& c : cases)
    {
        CRgbaColor colour(7, 8, 9, 99);
        colour.FromString(c.text);
        EXPECT_EQ(colour.GetRed(), c.r) << c.text;
        EXPECT_EQ(colour.GetGreen(), c.g) << c.text;
        EXPECT_EQ(colour.GetBlue(), c.b) << c.text;
        EXPECT_EQ(colour.GetAlpha(), 99) << c.text;
    }
    ExpectRgba(CRgbaColor(wxString("5;6;7")), 5, 6, 7, 0);
    // The empty text after the last separator counts as a part, which is why "1;2;3;" above has
    // four.
    EXPECT_EQ(CRgbaColor::Split("a;b;", ';').size(), 3u);
}

TEST(RgbaColor, ArithmeticWrapsAndKeepsAlpha)
{
    // 250 + 10 = 260 wraps to 4, and 128 + 128 = 256 to 0.
    ExpectRgba(CRgbaColor(250, 0, 128, 7).AddColor(CRgbaColor(10, 5, 128, 200)), 4, 5, 0, 7);
    ExpectRgba(CRgbaColor(5, 0, 200, 7).SubtractColor(CRgbaColor(10, 1, 100, 0)), 251, 255, 100, 7);
    // The channel is taken from the value, not the reverse: 100 - 5 = 95, and 100 - 200 = -100
    // wraps to 156.
    ExpectRgba(CRgbaColor(5, 0, 200, 7).SubtractFromScalar(100), 95, 100, 156, 7);
    // The fraction is dropped before adding: 1 + 10 = 11. A negative value, as in the next case,
    // adds nothing.
    ExpectRgba(CRgbaColor(250, 1, 2, 7).AddScalar(10.9f), 4, 11, 12, 7);
    ExpectRgba(CRgbaColor(250, 1, 2, 7).AddScalar(-3.0f), 250, 1, 2, 7);
    // 200 * 2 = 400 wraps to 144, while a negative factor gives 0 in all three channels.
    ExpectRgba(CRgbaColor(200, 100, 1, 7).MultiplyRgb(2.0f), 144, 200, 2, 7);
    ExpectRgba(CRgbaColor(200, 100, 1, 7).MultiplyRgb(-1.0f), 0, 0, 0, 7);
    ExpectRgba(CRgbaColor(200, 100, 1, 7).MultiplyRgb(0.5f), 100, 50, 0, 7);
    ExpectRgba(CRgbaColor(200, 99, 1, 7).DivideRgb(2.0f), 100, 49, 0, 7);
    // Division by zero gives 255 for a channel above zero and 0 for a zero one.
    ExpectRgba(CRgbaColor(200, 99, 0, 7).DivideRgb(0.0f), 255, 255, 0, 7);
    ExpectRgba(CRgbaColor(20, 3, 0, 7).MultiplyScalar(13), 4, 39, 0, 7);
    ExpectRgba(CRgbaColor(20, 100, 0, 7).MaxScalar(50), 50, 100, 50, 7);
    ExpectRgba(CRgbaColor(20, 100, 0, 7).MinScalar(50), 20, 50, 0, 7);
    ExpectRgba(CRgbaColor(20, 100, 0, 7).MaxColor(CRgbaColor(30, 10, 5, 0)), 30, 100, 5, 7);
    ExpectRgba(CRgbaColor(20, 100, 0, 7).MinColor(CRgbaColor(30, 10, 5, 0)), 20, 10, 0, 7);
}

TEST(RgbaColor, BlendOver)
{
    ExpectRgba(CRgbaColor(100, 100, 100, 255).BlendOver(CRgbaColor(200, 0, 50, 0)), 100, 100, 100, 255);
    ExpectRgba(CRgbaColor(100, 100, 100, 255).BlendOver(CRgbaColor(200, 0, 50, 255)), 200, 0, 50, 255);
    CRgbaColor half(100, 100, 100, 0);
    // 51 / 255 = 0.2, so red is 100 * 0.8 + 200 * 0.2 = 120, green 80 and blue 80 + 10 = 90. The
    // tolerance of 1 leaves room for rounding.
    half.BlendOver(CRgbaColor(200, 0, 50, 51));  // a = 0.2
    EXPECT_NEAR(half.GetRed(), 120, 1);
    EXPECT_NEAR(half.GetGreen(), 80, 1);
    EXPECT_NEAR(half.GetBlue(), 90, 1);
    EXPECT_EQ(half.GetAlpha(), 51);
}

TEST(RgbaColor, MeasuresAndComparison)
{
    // Pure red weighs 0.299, and 0.299 * 255 = 76.245.
    EXPECT_NEAR(CRgbaColor(255, 0, 0, 0).GetIntensity(), 76.245f, 1e-4);
    // 61 / 3 is cut to 20.
    EXPECT_EQ(CRgbaColor(10, 20, 31, 0).GetAverage(), 20);
    EXPECT_TRUE(CRgbaColor(1, 2, 3, 0) == CRgbaColor(1, 2, 3, 255));
    EXPECT_FALSE(CRgbaColor(1, 2, 3, 0) == CRgbaColor(1, 2, 4, 0));
    EXPECT_EQ(CRgbaColor::Clamp(300, 0, 255), 255);
    EXPECT_EQ(CRgbaColor::Clamp(-3, 0, 255), 0);
    EXPECT_EQ(CRgbaColor::Clamp(17, 0, 255), 17);

    CRgbaColor grey(1, 2, 3, 4);
    grey.SetGrey(128);
    ExpectRgba(grey, 128, 128, 128, 0);
    for (int v : {0, 1, 127, 255})
    {
        const CRgbaColor c(static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v),
                           static_cast<uint8_t>(v));
        EXPECT_EQ(c.GetFRed(), static_cast<float>(v));
        EXPECT_EQ(c.GetFGreen(), static_cast<float>(v));
        EXPECT_EQ(c.GetFBlue(), static_cast<float>(v));
        EXPECT_EQ(c.GetFAlpha(), static_cast<float>(v));
    }
}

TEST(RgbaColor, MatrixPixelAccess)
{
    cv::Mat m(2, 3, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    EXPECT_EQ(CRgbaColor::GetMatPixelPtr(m, 2, 1), m.data + CRgbaColor::GetPixelOffset(m, 2, 1));
    // One full row of three 4-byte pixels, then two pixels: 12 + 8 = 20 bytes.
    EXPECT_EQ(CRgbaColor::GetPixelOffset(m, 2, 1), 4 * 3 * 1 + 4 * 2);
    // x = 3 and y = 2 are each the first index outside the matrix of three columns and two rows.
    EXPECT_EQ(CRgbaColor::GetMatPixelPtr(m, 3, 0), nullptr);
    EXPECT_EQ(CRgbaColor::GetMatPixelPtr(m, 0, 2), nullptr);
    cv::Mat empty;
    EXPECT_EQ(CRgbaColor::GetMatPixelPtr(empty, 0, 0), nullptr);
}
}
