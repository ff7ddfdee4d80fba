/*
 * Checks the ASCII-art writer from its brightness ramp up to the text file it saves. The
 * grey-to-character mapping is tested directly; the file tests put a picture into a CPicture, save
 * it in a scratch folder and read the lines back. Lines are 256 characters wide whatever the
 * picture's width.
 */
#include "libPicture/AsciiArt.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Picture.h"

#include <gtest/gtest.h>

#include <fstream>

using fixtures::TempDir;

namespace
{

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(AsciiArt, RampCharacters)
{
    EXPECT_EQ(CAsciiArt::Ramp().size(), 68u);
    EXPECT_EQ(CAsciiArt::Ramp()[51], '\\');
    EXPECT_EQ(CAsciiArt::Ramp()[61], '"');
    // Greys outside 0..255 take the nearest end of the ramp: -5 gives the character of 0, and 999
    // that of 255.
    struct
    {
        int grey;
        char c;
    } cases[] = {{0, '@'}, {1, '@'}, {2, 'Q'}, {128, 'u'}, {200, '?'}, {250, '`'}, {255, '`'}, {-5, '@'}, {999, '`'}};
    for (auto& c : cases)
        EXPECT_EQ(CAsciiArt::GetCharacter(c.grey), c.c) << c.grey;
}

TEST(AsciiArt, TextSize)
{
    // The line count is 256 * h / w rounded down, but at least one: 300 x 30 gives 25.6, so 25,
    // and 1000 x 3 gives 0.768, so 1.
    struct
    {
        int w, h, lines, columns;
    } cases[] = {{300, 30, 25, 256}, {64, 64, 256, 256}, {100, 50, 128, 256}, {1000, 750, 192, 256}, {1000, 3, 1, 256}};
    TempDir dir;
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.w);
        CPicture picture;
        picture.SetPicture(fixtures::MakePicture(c.w, c.h));
        std::string path = dir.file("art.txt");
        CAsciiArt::SaveToText(&picture, path);
        auto lines = Lines(path);
        ASSERT_EQ(int(lines.size()), c.lines);
        for (auto& l : lines)
            EXPECT_EQ(int(l.size()), c.columns);
    }
}

TEST(AsciiArt, BlackAndWhite)
{
    TempDir dir;
    cv::Mat m(4, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    // Left half black, right half white, so a line has to start at one end of the ramp and finish
    // at the other.
    m(cv::Rect(4, 0, 4, 4)).setTo(cv::Scalar(255, 255, 255, 255));
    CPicture picture;
    picture.SetPicture(m);
    std::string path = dir.file("bw.txt");
    CAsciiArt::SaveToText(&picture, path);
    auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(lines[0].front(), '@');
    EXPECT_EQ(lines[0].back(), '`');
}

TEST(AsciiArt, UnwritablePathIsReported)
{
    CPicture picture;
    picture.SetPicture(fixtures::MakePicture(10, 10));
    testing::internal::CaptureStderr();
    CAsciiArt::SaveToText(&picture, "/nonexistent-folder/art.txt");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("!Error opening /nonexistent-folder/art.txt"), std::string::npos);
}

}  // namespace
