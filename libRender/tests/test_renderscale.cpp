// The picture render window on a screen of two pixels per window unit
// (GDK_SCALE=2, a 1920 x 1080 screen of 960 x 540 units): the picture fills
// the canvas's OpenGL surface, which has twice as many pixels each way as
// the canvas has units, at fit and at a zoom step, and a drag with the real
// pointer moves the view by what the pointer moved in units.
#include "libRender/tests/RenderTestUtil.h"

#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace LumivexTest;

namespace
{
// Before GTK starts, which reads it when it opens the display.
const bool scaled = setenv("GDK_SCALE", "2", 1) == 0;
const int kRed[3] = {255, 0, 0};
const int kGreen[3] = {0, 255, 0};
const int kBlue[3] = {0, 0, 255};
const int kYellow[3] = {255, 255, 0};
const int kBack[3] = {128, 128, 128};

bool Is(const cv::Mat& frame, int x, int y, const int colour[3])
{
    return NearRGB(frame.at<cv::Vec3b>(y, x), colour[0], colour[1], colour[2]);
}

std::string At(const cv::Mat& frame, int x, int y)
{
    const cv::Vec3b p = frame.at<cv::Vec3b>(y, x);
    return "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ") at " +
           std::to_string(x) + "," + std::to_string(y);
}

class RenderScaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scaled);
        TestSettings()->SetOpenCLSupport(0);
        rig = std::make_unique<RenderRig>(400, 300);
        ASSERT_EQ(rig->canvas->GetContentScaleFactor(), 2.0) << "GTK did not take GDK_SCALE=2";
    }
    void TearDown() override { rig.reset(); }
    CaptureRender& Render() { return *rig->render; }
    std::unique_ptr<RenderRig> rig;
};
}

TEST_F(RenderScaleTest, AFittedPictureFillsTheWholeCanvas)
{
    ASSERT_TRUE(Render().SetBitmap(MakeQuadrants(800, 600)));
    ASSERT_TRUE(rig->Paint());
    // The fit counts in the canvas's 400 x 300 units; the picture is drawn
    // on all 800 x 600 of its pixels.
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.5f);
    EXPECT_EQ(Render().GetScaleFactor(), 2.0);
    const cv::Mat& f = Render().frame;
    ASSERT_EQ(f.cols, 800);
    ASSERT_EQ(f.rows, 600);
    EXPECT_EQ(Render().GetLastDrawPosition(), wxPoint(0, 0));
    EXPECT_TRUE(Is(f, 200, 150, kRed)) << At(f, 200, 150);
    EXPECT_TRUE(Is(f, 600, 150, kGreen)) << At(f, 600, 150);
    EXPECT_TRUE(Is(f, 200, 450, kBlue)) << At(f, 200, 450);
    EXPECT_TRUE(Is(f, 600, 450, kYellow)) << At(f, 600, 450);
    EXPECT_TRUE(Is(f, 2, 2, kRed)) << At(f, 2, 2);
    EXPECT_TRUE(Is(f, 797, 597, kYellow)) << At(f, 797, 597);
}

TEST_F(RenderScaleTest, OneHundredPercentIsOnePicturePixelPerUnit)
{
    ASSERT_TRUE(Render().SetBitmap(MakeQuadrants(100, 80)));
    ASSERT_TRUE(rig->Paint());
    Render().SetZoomPosition(14);
    ASSERT_FLOAT_EQ(Render().GetRatio(), 1.0f);
    ASSERT_TRUE(rig->Paint());
    // 100 x 80 units, 200 x 160 pixels, in the middle of 800 x 600.
    const cv::Mat& f = Render().frame;
    EXPECT_EQ(Render().GetLastDrawPosition(), wxPoint(300, 220));
    EXPECT_TRUE(Is(f, 302, 222, kRed)) << At(f, 302, 222);
    EXPECT_TRUE(Is(f, 497, 222, kGreen)) << At(f, 497, 222);
    EXPECT_TRUE(Is(f, 302, 377, kBlue)) << At(f, 302, 377);
    EXPECT_TRUE(Is(f, 497, 377, kYellow)) << At(f, 497, 377);
    EXPECT_TRUE(Is(f, 297, 300, kBack)) << At(f, 297, 300);
    EXPECT_TRUE(Is(f, 502, 300, kBack)) << At(f, 502, 300);
    EXPECT_TRUE(Is(f, 400, 217, kBack)) << At(f, 400, 217);
    EXPECT_TRUE(Is(f, 400, 382, kBack)) << At(f, 400, 382);
}

TEST_F(RenderScaleTest, ADragWithThePointerMovesTheViewByWhatThePointerMoved)
{
    ASSERT_TRUE(Render().SetBitmap(MakeQuadrants(800, 600)));
    ASSERT_TRUE(rig->Paint());
    Render().SetZoomPosition(18);
    ASSERT_FLOAT_EQ(Render().GetRatio(), 2.0f);
    ASSERT_TRUE(rig->Paint());
    // 1600 x 1200 units, centred: the quadrants meet at the canvas's
    // middle, (200, 150) units, (400, 300) pixels.
    ASSERT_EQ(Render().GetPosX(), 600);
    const cv::Mat& f = Render().frame;
    EXPECT_TRUE(Is(f, 396, 100, kRed)) << At(f, 396, 100);
    EXPECT_TRUE(Is(f, 404, 100, kGreen)) << At(f, 404, 100);

    MouseDownAt(rig->canvas, 200, 150);
    MouseMoveTo(rig->canvas, 175, 150);
    MouseMoveTo(rig->canvas, 150, 150);
    MouseUpAt(rig->canvas, 150, 150);
    ASSERT_TRUE(rig->Paint());
    // Dragged 50 units to the left: the view went 50 units right, the
    // edge 100 pixels left.
    EXPECT_EQ(Render().GetPosX(), 650);
    EXPECT_TRUE(Is(f, 296, 100, kRed)) << At(f, 296, 100);
    EXPECT_TRUE(Is(f, 304, 100, kGreen)) << At(f, 304, 100);
}
