// The video frame reader and the thumbnail reader over OpenCV's video input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libPicture/FrameThumbnail.h"
#include "libPicture/VideoPlayer.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/VideoFixtures.h"

using Lumivex::Video::COpenCVVideoPlayer;

namespace
{
// The clips are encoded once for the whole suite and shared through the static folder, because
// running ffmpeg for each test would be slow. Tests must leave the clips unchanged; extra files
// need names of their own.
class VideoReaderTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<fixtures::TempDir>();
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("12s.mp4"), 12, 2, 64, 48));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("300s.mp4"), 300, 1, 64, 48));
        // Half a second at 4 fps holds two frames, so the clip has pictures but a duration below
        // one whole second.
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("short.mp4"), 0.5, 4, 64, 48));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("turned90.mp4"), 2, 2, 64, 48, 90));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("turned270.mp4"), 2, 2, 64, 48, 270));
        ASSERT_TRUE(videofixtures::MakeClip(folder->file("turned180.mp4"), 2, 2, 64, 48, 180));
    }
    static void TearDownTestSuite() { folder.reset(); }
    static std::string Clip(const std::string& name) { return folder->file(name); }
    static std::unique_ptr<fixtures::TempDir> folder;
};
std::unique_ptr<fixtures::TempDir> VideoReaderTest::folder;

// Centre of the bright pixels, as fractions of the frame's sides.
cv::Point2f BrightCentre(const cv::Mat& frame)
{
    cv::Mat grey;
    // Player frames have four channels while cv::imread returns three by default, and both kinds
    // are measured here.
    cv::cvtColor(frame, grey, frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    // With the binary flag each bright pixel weighs 1, so m10 / m00 is the mean x and m01 / m00
    // the mean y. A frame with no bright pixel would give 0 / 0, so callers need the white block
    // in view.
    const cv::Moments m = cv::moments(grey > 128, true);
    return {static_cast<float>(m.m10 / m.m00 / frame.cols), static_cast<float>(m.m01 / m.m00 / frame.rows)};
}
}

TEST_F(VideoReaderTest, FrameListOfShortAndLongClips)
{
    struct Case
    {
        const char* clip;
        size_t count;
        int lastIndex;
        int lastPercent;
    };
    // The 12 s clip gives one entry a second, the last at index 11. The 300 s clip is capped at 20
    // entries, 15 s apart: the last is 19 * 15 = 285, which is 95 percent of 300. The clip shorter
    // than a second gives an empty list.
    for (const Case& c : {Case{"12s.mp4", 12, 11, 0}, Case{"300s.mp4", 20, 285, 95}, Case{"short.mp4", 0, 0, 0}})
    {
        SCOPED_TRACE(c.clip);
        CVideoThumbnailReader reader(Clip(c.clip));
        ASSERT_TRUE(reader.IsOk());
        std::vector<CFrameThumbnail*> list = reader.GetVideoListFrame(32, 32);
        ASSERT_EQ(list.size(), c.count);
        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_TRUE(list[i]->image.IsOk());
            EXPECT_EQ(list[i]->image.GetWidth(), 32);
            // The 4:3 shape is kept inside the square box: 32 * 48 / 64 = 24.
            EXPECT_EQ(list[i]->image.GetHeight(), 24);
            EXPECT_EQ(list[i]->delay, 50);
            EXPECT_EQ(list[i]->filename, wxString(Clip(c.clip)));
        }
        if (!list.empty())
        {
            EXPECT_EQ(list.back()->index, c.lastIndex);
            EXPECT_EQ(list.back()->percent, c.lastPercent);
            EXPECT_EQ(list.front()->index, 0);
        }
        // The list holds plain pointers that the caller owns, so they are deleted once the checks
        // are done.
        for (CFrameThumbnail* entry : list)
            delete entry;
    }
}

TEST_F(VideoReaderTest, PlayerReportsTheStream)
{
    COpenCVVideoPlayer player(Clip("12s.mp4"));
    ASSERT_TRUE(player.IsOpened());
    EXPECT_EQ(player.GetDuration(), 12);
    EXPECT_EQ(player.GetFps(), 2);
    EXPECT_EQ(player.GetFrameRate(), 2);
    EXPECT_EQ(player.GetWidth(), 64);
    EXPECT_EQ(player.GetHeight(), 48);
    EXPECT_EQ(player.GetOrientation(), 0);
    int zero = 0;
    EXPECT_EQ(player.SeekToTimePosition(zero), 0);
    cv::Mat frame = player.GetVideoFrame(true);
    // Frames come with a fourth channel although the yuv420p clip stores no alpha.
    EXPECT_EQ(frame.type(), CV_8UC4);
    EXPECT_EQ(frame.size(), cv::Size(64, 48));
}

TEST_F(VideoReaderTest, MissingFileGivesAnEmptyReader)
{
    COpenCVVideoPlayer player(Clip("missing.mp4"));
    EXPECT_FALSE(player.IsOpened());
    int seconds = 3;
    EXPECT_EQ(player.SeekToTimePosition(seconds), -1);
    // Starting from 7 shows that the call really writes 0 to both values when no stream is open.
    int numerator = 7;
    int denominator = 7;
    player.GetAspectRatio(numerator, denominator);
    EXPECT_EQ(numerator, 0);
    EXPECT_EQ(denominator, 0);
    CVideoThumbnailReader reader(Clip("missing.mp4"));
    EXPECT_FALSE(reader.IsOk());
    EXPECT_EQ(reader.GetMovieDuration(), 0);
    EXPECT_TRUE(reader.GetVideoListFrame(32, 32).empty());
    // No frame to read: an empty matrix, never an exception into the caller.
    EXPECT_TRUE(reader.GetVideoFramePercent(0, 0, 0).empty());
    EXPECT_TRUE(reader.GetVideoFrameTime(2, 100, 100).empty());
}

TEST_F(VideoReaderTest, PastTheEndGivesAnEmptyFrame)
{
    CVideoThumbnailReader reader(Clip("12s.mp4"));
    // The clip ends at 12 s. Both forms are tried because a box of 0 by 0 asks for the full size,
    // while 32 by 32 asks for scaling, and cv::resize throws on an empty matrix.
    EXPECT_TRUE(reader.GetVideoFrameTime(500, 0, 0).empty());
    EXPECT_TRUE(reader.GetVideoFrameTime(500, 32, 32).empty());
    // The reader still serves frames inside the clip afterwards.
    EXPECT_EQ(reader.GetVideoFrameTime(3, 32, 32).size(), cv::Size(32, 24));
}

TEST_F(VideoReaderTest, PositionZeroIsTheFirstFrame)
{
    CVideoThumbnailReader reader(Clip("12s.mp4"));
    // Reading at 5 s first moves the reader forward, so the two reads that follow must go back to
    // the start rather than return the next frame.
    const cv::Mat later = reader.GetVideoFrameTime(5, 0, 0);
    const cv::Mat first = reader.GetVideoFirstFrame(0, 0);
    const cv::Mat again = reader.GetVideoFramePercent(0, 0, 0);
    ASSERT_FALSE(later.empty());
    // Frame 0 has its block at the left edge; at 5 s it has moved on.
    EXPECT_LT(BrightCentre(first).x, 0.2f);
    // At 5 s the 16-pixel block starts at x = 20, so its centre is near 27.5 / 64 = 0.43; in frame
    // 0 it is near 7.5 / 64 = 0.12. The two limits lie between these.
    EXPECT_GT(BrightCentre(later).x, 0.3f);
    EXPECT_LT(fixtures::MeanDifference(first, again), 1.0);
}

TEST_F(VideoReaderTest, RotatedFramesComeUprightAndKeepTheirShape)
{
    struct Case
    {
        const char* clip;
        int orientation;
        cv::Size full;
        cv::Size fitted;
    };
    // A quarter turn swaps the sides, so 64x48 comes out as 48x64. Fitted into 100x50, the longer
    // side becomes 100 and the other 48 * 100 / 64 = 75, which means the result may be taller than
    // the box.
    for (const Case& c :
         {Case{"turned90.mp4", 90, {48, 64}, {75, 100}}, Case{"turned270.mp4", 270, {48, 64}, {75, 100}},
          Case{"turned180.mp4", 180, {64, 48}, {100, 75}}})
    {
        SCOPED_TRACE(c.clip);
        CVideoThumbnailReader reader(Clip(c.clip));
        EXPECT_EQ(reader.GetOrientation(), c.orientation);
        int width = 0;
        int height = 0;
        // The movie size is that of the stored stream, before rotation, so it stays 64x48 in all
        // three cases.
        reader.GetMovieSize(width, height);
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 48);
        const cv::Mat frame = reader.GetVideoFirstFrame(0, 0);
        ASSERT_EQ(frame.size(), c.full);
        // ffmpeg shows the same frame turned the same way.
        const std::string png = Clip(std::string(c.clip) + ".png");
        ASSERT_TRUE(videofixtures::ExtractFirstFrame(Clip(c.clip), png));
        const cv::Mat shown = cv::imread(png);
        ASSERT_EQ(shown.size(), c.full);
        // Size alone can't tell 90 from 270 degrees, as both give 48x64. The block can: the two
        // turns put it in opposite corners, far more than the 0.05 tolerance apart. That margin
        // absorbs small differences in decoding and colour conversion.
        const cv::Point2f ours = BrightCentre(frame);
        const cv::Point2f theirs = BrightCentre(shown);
        EXPECT_NEAR(ours.x, theirs.x, 0.05);
        EXPECT_NEAR(ours.y, theirs.y, 0.05);
        EXPECT_EQ(reader.GetVideoFirstFrame(100, 50).size(), c.fitted);
    }
}

TEST(VideoFrameFit, TargetSizes)
{
    struct Case
    {
        int width, height, orientation, boxWidth, boxHeight;
        cv::Size expected;
    };
    // The longer side after turning takes the 200 of the box and the other follows the shape: 200
    // * 1080 / 1920 = 112.5, which ends as 112. Turns of 90 and -90 swap the sides first; 180
    // leaves them. The height of 100 does not limit the result.
    const Case cases[] = {
        {1920, 1080, 0, 200, 100, {200, 112}},
        {1080, 1920, 0, 200, 100, {112, 200}},
        {1920, 1080, 90, 200, 100, {112, 200}},
        {1920, 1080, -90, 200, 100, {112, 200}},
        {1920, 1080, 180, 200, 100, {200, 112}},
        // A 720-wide stream with pixel aspect 4/3 is fitted as 960 wide.
        {960, 720, 0, 480, 480, {480, 360}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVideoThumbnailReader::FitFrameSize(c.width, c.height, c.orientation, c.boxWidth, c.boxHeight),
                  c.expected)
            << c.width << "x" << c.height << " turned " << c.orientation;
}

TEST(VideoRotation, Normalised)
{
    // Full turns are added or removed until the angle is in 0 to 359: -90 + 360 = 270 and 450 -
    // 360 = 90. An angle that is not a quarter turn, such as 45, counts as no rotation.
    const std::pair<int, int> cases[] = {{0, 0},     {90, 90},    {-90, 270}, {-270, 90},
                                         {180, 180}, {-180, 180}, {450, 90},  {45, 0}};
    for (const auto& [degrees, expected] : cases)
        EXPECT_EQ(Lumivex::Video::NormalizeRotation(degrees), expected) << degrees;
}
