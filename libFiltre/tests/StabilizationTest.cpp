// The video stabiliser on short synthetic clips.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/VideoStabilization.h"

using namespace filtre_test;

namespace
{
// A textured scene: blocks of different greys that give trackable corners.
cv::Mat Scene(int shiftX = 0, int shiftY = 0)
{
    // The picture is larger than the window cut from it, so a shifted window shows real
    // neighbouring content rather than a filled border.
    cv::Mat big(240, 320, CV_8UC3, cv::Scalar(40, 40, 40));
    // The fixed seed makes each call draw the same blocks, so two scenes with different shifts are
    // two windows on one picture.
    cv::RNG rng(11);
    for (int i = 0; i < 40; ++i)
    {
        const cv::Point p(rng.uniform(20, 280), rng.uniform(20, 200));
        cv::rectangle(big, cv::Rect(p, cv::Size(18, 14)), cv::Scalar::all(rng.uniform(90, 250)), cv::FILLED);
    }
    // The 200 x 150 window must stay inside 320 x 240: shiftX may run from -40 to 80 and shiftY
    // from -40 to 50, otherwise OpenCV throws.
    return big(cv::Rect(40 + shiftX, 40 + shiftY, 200, 150)).clone();
}

// The picture expected when the measured motion is zero: an enlargement by 1.04 about the centre,
// (100, 75) for a scene. The tests allow no difference, so factor, centre, interpolation and
// border have to match the stabiliser exactly.
cv::Mat Zoomed(const cv::Mat& frame)
{
    const cv::Mat zoom = cv::getRotationMatrix2D(cv::Point2f(frame.cols / 2, frame.rows / 2), 0, 1.04);
    cv::Mat out;
    cv::warpAffine(frame, out, zoom, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    return out;
}
}

TEST(VideoStabilization, FirstFrameRecordsNothing)
{
    CVideoStabilization s(5);
    cv::Mat frame = Scene();
    const cv::Mat original = frame.clone();
    s.BufferFrame(frame);
    // The frame is counted, but a motion needs a pair of frames, so CorrectFrame has nothing to
    // apply and must not even zoom.
    EXPECT_EQ(s.GetNbFrameBuffered(), 1);
    EXPECT_TRUE(s.GetTransforms().empty());
    s.CorrectFrame(frame);
    EXPECT_EQ(MaxDifference(frame, original), 0);
}

TEST(VideoStabilization, IdenticalFramesGiveNoMotionAndTheBorderZoom)
{
    CVideoStabilization s(5);
    cv::Mat first = Scene();
    s.BufferFrame(first);
    cv::Mat second = Scene();
    s.AddFrame(second);
    ASSERT_EQ(s.GetTransforms().size(), 1u);
    EXPECT_NEAR(s.GetTransforms()[0].dx, 0, 1e-6);
    EXPECT_NEAR(s.GetTransforms()[0].dy, 0, 1e-6);
    EXPECT_NEAR(s.GetTransforms()[0].da, 0, 1e-6);
    s.CorrectFrame(second);
    // CorrectFrame has changed second in place, hence the fresh scene as reference.
    EXPECT_EQ(MaxDifference(second, Zoomed(Scene())), 0);
}

TEST(VideoStabilization, MeasuresAShift)
{
    CVideoStabilization s(5);
    cv::Mat first = Scene();
    s.BufferFrame(first);
    // The window goes from (40, 40) to (43, 38): a block seen at (100, 50) in the first frame is
    // now at (97, 52), which gives dx = -3 and dy = 2.
    cv::Mat moved = Scene(3, -2);
    s.AddFrame(moved);
    ASSERT_EQ(s.GetTransforms().size(), 1u);
    // The content moves left and down when the window moves right and up.
    EXPECT_NEAR(s.GetTransforms()[0].dx, -3, 0.3);
    EXPECT_NEAR(s.GetTransforms()[0].dy, 2, 0.3);
    EXPECT_NEAR(s.GetTransforms()[0].da, 0, 0.01);
}

TEST(VideoStabilization, HistoryIsBoundedByTheWindow)
{
    CVideoStabilization s(3);
    for (int i = 0; i < 5; ++i)
    {
        cv::Mat frame = Scene(i, 0);
        s.AddFrame(frame);
    }
    // Five frames make four pairs, and the oldest motion is dropped to keep three.
    EXPECT_EQ(s.GetTransforms().size(), 3u);
    EXPECT_EQ(s.GetWindowSize(), 3);
    // The new limit trims the history when the next frame arrives, while GetWindowSize goes on
    // reporting the 3 given at construction.
    s.SetWindowSize(1);
    cv::Mat frame = Scene();
    s.AddFrame(frame);
    EXPECT_EQ(s.GetTransforms().size(), 1u);
    EXPECT_EQ(s.GetWindowSize(), 3);
}

TEST(VideoStabilization, FramesWithoutCornersCountAsStill)
{
    // A flat picture has nothing to track: the motion cannot be estimated.
    CVideoStabilization s(4);
    for (int i = 0; i < 3; ++i)
    {
        cv::Mat flat = Uniform(64, 48, {90, 90, 90});
        s.AddFrame(flat);
    }
    // Each pair still adds an entry, so three frames give two. The zeros are compared exactly
    // because they are set, not estimated.
    ASSERT_EQ(s.GetTransforms().size(), 2u);
    EXPECT_EQ(s.GetTransforms()[1].dx, 0);
    EXPECT_EQ(s.GetTransforms()[1].da, 0);
    cv::Mat flat = Uniform(64, 48, {90, 90, 90});
    s.CorrectFrame(flat);
    EXPECT_EQ(flat.size(), cv::Size(64, 48));
}

TEST(VideoStabilization, ASizeChangeCountsAsStill)
{
    CVideoStabilization s(4);
    cv::Mat big = Scene();
    s.AddFrame(big);
    // 50 x 40 after 200 x 150: the two frames cannot be matched, yet the pair still gets its
    // entry.
    cv::Mat small = Random(50, 40);
    s.AddFrame(small);
    ASSERT_EQ(s.GetTransforms().size(), 1u);
    EXPECT_EQ(s.GetTransforms()[0].dx, 0);
}

TEST(VideoStabilization, InitRestartsTheSequence)
{
    CVideoStabilization s(4);
    cv::Mat a = Scene(), b = Scene(2, 0);
    s.BufferFrame(a);
    s.AddFrame(b);
    s.Init();
    EXPECT_EQ(s.GetNbFrameBuffered(), 0);
    EXPECT_TRUE(s.GetTransforms().empty());
    cv::Mat c = Scene(5, 0);
    s.AddFrame(c);
    // Had Init kept the last frame, c would have been measured against b and left one motion here.
    EXPECT_TRUE(s.GetTransforms().empty());
}

TEST(VideoStabilization, UMatFramesFollowTheSameSteps)
{
    CVideoStabilization s(5);
    cv::UMat first, second;
    Scene().copyTo(first);
    Scene().copyTo(second);
    s.BufferFrameUMat(first);
    s.AddFrameUMat(second);
    ASSERT_EQ(s.GetTransforms().size(), 1u);
    cv::UMat corrected = s.CorrectFrameUMat(second);
    EXPECT_EQ(MaxDifference(corrected.getMat(cv::ACCESS_READ).clone(), Zoomed(Scene())), 0);
}

TEST(VideoStabilization, UMatCorrectionIntoAnotherPicture)
{
    CVideoStabilization s(5);
    cv::UMat first, second, out;
    Scene().copyTo(first);
    Scene().copyTo(second);
    s.BufferFrameUMat(first);
    // The destination comes first, the source second.
    s.CorrectFrameUMat(out, first);
    // Nothing measured yet: the out picture is the source unchanged.
    EXPECT_EQ(MaxDifference(out.getMat(cv::ACCESS_READ).clone(), Scene()), 0);
    s.AddFrameUMat(second);
    s.CorrectFrameUMat(out, second);
    EXPECT_EQ(MaxDifference(out.getMat(cv::ACCESS_READ).clone(), Zoomed(Scene())), 0);
    // With a separate destination the source must keep its pixels.
    EXPECT_EQ(MaxDifference(second.getMat(cv::ACCESS_READ).clone(), Scene()), 0);
}

TEST(VideoStabilization, FourChannelFrames)
{
    CVideoStabilization s(5);
    cv::Mat a, b;
    cv::cvtColor(Scene(), a, cv::COLOR_BGR2BGRA);
    cv::cvtColor(Scene(1, 1), b, cv::COLOR_BGR2BGRA);
    s.BufferFrame(a);
    s.AddFrame(b);
    s.CorrectFrame(b);
    // The correction has to keep the fourth channel; the size of the motion is not checked here.
    EXPECT_EQ(b.type(), CV_8UC4);
    EXPECT_EQ(s.GetTransforms().size(), 1u);
}
