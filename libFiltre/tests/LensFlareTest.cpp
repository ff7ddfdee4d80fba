// The lens flare: rays, blended lines, and pictures that leave the flare's
// elements no room.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/LensFlare.h"
#include "tests/guiharness/TestResources.h"

using namespace filtre_test;

namespace
{
// Every flare draws its elements from the circle icon of the resource
// database (wx's base library comes with the test's sources); the icons it
// cached go before the database and wx do.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
// Has to stay below the constant above: constants of one file are initialised in the order they
// are written.
const bool iconCache [[maybe_unused]] =
    Lumivex::Test::AskStep("lens flare icons", {}, [] { ClearLensFlareBitmapCache(); });

// Takes the width first, as the drawing functions do, whereas the matrix constructor wants the
// rows first.
cv::Mat Bgra(int cols, int rows, const cv::Scalar& colour)
{
    return cv::Mat(rows, cols, CV_8UC4, colour);
}
}

TEST(DrawBlendedLine, BlendsEachPointOfTheLine)
{
    // The unusual alpha of 7 shows whether blending leaves that channel alone.
    cv::Mat target = Bgra(10, 6, cv::Scalar(0, 0, 0, 7));
    // The last argument is the share of the old pixel that stays: 0 x 0.5 + 255 x 0.5 = 127.5, cut
    // to 127. The height is cut as well, so x = 2 gives 1.5 and lands in row 1.
    DrawBlendedLine(10, 6, target, 1, 1, 7, 4, CRgbaColor(255, 255, 255, 255), 0.5f);
    // Slope 0.5: (1,1) (2,1) (3,2) (4,2) (5,3) (6,3) (7,4).
    const cv::Point points[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}};
    for (const cv::Point& p : points)
        EXPECT_EQ(target.at<cv::Vec4b>(p), cv::Vec4b(127, 127, 127, 7)) << p;
    // Seen as single bytes, 7 points with 3 colour bytes each make 21. A larger count would mean
    // that pixels off the line were touched.
    EXPECT_EQ(cv::countNonZero(target.reshape(1) == 127), 7 * 3);
}

TEST(DrawBlendedLine, BackwardsDrawsTheStartAndOutsideIsSkipped)
{
    cv::Mat target = Bgra(5, 5, cv::Scalar(100, 100, 100, 255));
    // The end lies left of the start, so the line stops after its first pixel. With a share of 0
    // that pixel takes the full colour, and the 3 zero bytes counted below are its colours.
    DrawBlendedLine(5, 5, target, 3, 3, 1, 1, CRgbaColor(0, 0, 0, 255), 0.0f);
    EXPECT_EQ(target.at<cv::Vec4b>(3, 3), cv::Vec4b(0, 0, 0, 255));
    EXPECT_EQ(cv::countNonZero(target.reshape(1) == 0), 3);
    cv::Mat other = Bgra(5, 5, cv::Scalar(100, 100, 100, 255));
    // The slope is 12 / 60 = 0.2, so at x = 0 the line has reached y = -3 + 20 x 0.2 = 1 and
    // crosses the picture, although both ends are outside.
    DrawBlendedLine(5, 5, other, -20, -3, 40, 9, CRgbaColor(0, 0, 0, 255), 0.0f);
    EXPECT_GT(cv::countNonZero(other.reshape(1) == 0), 0);
    // No point of this line is inside. The call only has to return without writing outside the
    // picture.
    DrawBlendedLine(5, 5, other, 100, 100, 200, 200, CRgbaColor(0, 0, 0, 255), 0.0f);
}

TEST(DrawBlendedPoint, NeedsBothPointsInside)
{
    cv::Mat target = Bgra(5, 5, cv::Scalar(100, 100, 100, 255));
    // Index 9 is outside the 5 by 5 picture, so (1, 1) stays as it was although it is inside
    // itself. The call below uses 4, the last valid index, and (1, 1) is painted.
    DrawBlendedPoint(5, 5, 1, 1, 9, 9, 0.0f, CRgbaColor(0, 0, 0, 255), target);
    EXPECT_EQ(target.at<cv::Vec4b>(1, 1), cv::Vec4b(100, 100, 100, 255));
    DrawBlendedPoint(5, 5, 1, 1, 4, 4, 0.0f, CRgbaColor(0, 0, 0, 255), target);
    EXPECT_EQ(target.at<cv::Vec4b>(1, 1), cv::Vec4b(0, 0, 0, 255));
}

TEST(LensFlare, PowerZeroBlendsOnlyTheSource)
{
    const cv::Mat original = Bgra(40, 30, cv::Scalar(20, 40, 60, 255));
    cv::Mat target = original.clone();
    CLensFlare().Render(target, 12, 9, 0, 0, 50, 30, 80);
    cv::Mat diff;
    cv::absdiff(target, original, diff);
    cv::Mat changed;
    // Counting needs a single channel. The grey conversion ignores alpha, which is why alpha has
    // its own check at the end.
    cv::cvtColor(diff, changed, cv::COLOR_BGRA2GRAY);
    EXPECT_EQ(cv::countNonZero(changed), 1);
    // Matrix access takes the row first, so the source at x = 12, y = 9 is read as (9, 12).
    const cv::Vec4b source = target.at<cv::Vec4b>(9, 12);
    EXPECT_GT(source[0], 200);
    EXPECT_EQ(source[3], 255);
}

TEST(LensFlare, RaysAreTheSameOnEveryRun)
{
    cv::Mat a = Bgra(64, 48, cv::Scalar(0, 0, 0, 255));
    cv::Mat b = a.clone();
    CLensFlare().Render(a, 20, 20, 10, 0, 40, 0, 50);
    CLensFlare().Render(b, 20, 20, 10, 0, 40, 0, 50);
    // The largest difference over all channels is 0, so the two pictures are identical. Anything
    // random in the rays must therefore start the same way for each new flare.
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0);
}

TEST(LensFlare, AwkwardPicturesAndPointsDoNotCrash)
{
    struct Case
    {
        cv::Size size;
        cv::Point source;
        int power;
    };
    const Case cases[] = {
        {{10, 40}, {2, 5}, 60},       // narrower than the rainbow ring needs
        {{1, 1}, {0, 0}, 100},        // one pixel
        {{40, 30}, {20, 5}, 50},      // on the vertical centre line
        {{40, 30}, {-500, 900}, 80},  // far outside
        {{40, 30}, {10, 10}, -30},    // negative power
    };
    for (const Case& c : cases)
    {
        cv::Mat target = Bgra(c.size.width, c.size.height, cv::Scalar(10, 10, 10, 255));
        CLensFlare().Render(target, c.source.x, c.source.y, c.power, 0, 100, 200, 100);
        // Render draws into the matrix it is given, so size and type must survive even where some
        // elements find no room.
        EXPECT_EQ(target.size(), c.size);
        EXPECT_EQ(target.type(), CV_8UC4);
    }
    cv::Mat empty;
    CLensFlare().Render(empty, 0, 0, 50, 0, 50, 0, 50);
    // An empty picture must be left empty, not replaced by a new one.
    EXPECT_TRUE(empty.empty());
}

TEST(LensFlare, EngineKeepsThreeChannels)
{
    auto engine = MakeEngine(Uniform(16, 10, {0, 0, 0}));
    // With power 0 only the source pixel is lit, so the black picture must turn bright at (3, 3),
    // while the engine's picture keeps its three channels.
    EXPECT_EQ(engine->LensFlare(3, 3, 0, 0, 10, 0, 0), 0);
    EXPECT_EQ(engine->GetMat().type(), CV_8UC3);
    EXPECT_GT(Result(*engine).at<cv::Vec3b>(3, 3)[0], 200);
}

namespace
{
// The elements are made from the circle icon of the resource database.
class LensFlareElements : public ::testing::Test
{
protected:
    // The cache test starts empty, whatever the flares before it drew.
    static void SetUpTestSuite() { ClearLensFlareBitmapCache(); }
};

// Widened to int, so values compare with plain numbers. The image must have an alpha channel.
int AlphaAt(const wxImage& image, int x, int y)
{
    return image.GetAlpha(x, y);
}
}

TEST_F(LensFlareElements, CircleIconIsCachedBySize)
{
    const wxImage first = GetLensFlareCircleBitmap(32);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(first.GetWidth(), 32);
    EXPECT_TRUE(first.HasAlpha());
    wxImage copy = GetLensFlareCircleBitmap(32);
    // wxImage shares its pixels between copies until one is written to. Painting this copy must
    // not reach the cached icon, which is fetched again below to check.
    copy.SetRGB(16, 16, 1, 2, 3);
    EXPECT_EQ(GetLensFlareCircleBitmap(32).GetRed(16, 16), first.GetRed(16, 16));
    // After clearing, the icon has to be made anew from the resource, while a size of 0 gives an
    // invalid image.
    ClearLensFlareBitmapCache();
    EXPECT_TRUE(GetLensFlareCircleBitmap(32).IsOk());
    EXPECT_FALSE(GetLensFlareCircleBitmap(0).IsOk());
}

TEST_F(LensFlareElements, PlainDiscFadesFromTheCentre)
{
    const wxImage disc = CLensFlare::CreatePlainDisc(CRgbaColor(200, 10, 20, 255), 20, 0);
    ASSERT_TRUE(disc.IsOk());
    EXPECT_EQ(disc.GetRed(10, 10), 200);
    EXPECT_EQ(disc.GetGreen(10, 10), 10);
    EXPECT_EQ(disc.GetBlue(10, 10), 20);
    EXPECT_EQ(AlphaAt(disc, 10, 10), 255);
    // d = 5 of c = 10: 255 - trunc(127.5)
    EXPECT_EQ(AlphaAt(disc, 15, 10), 128);
    // The corner is about 14.1 away from the centre, beyond the radius of 10, so it is fully
    // transparent.
    EXPECT_EQ(AlphaAt(disc, 0, 0), 0);
}

TEST_F(LensFlareElements, GradientDiscIsWhiteInTheMiddle)
{
    const wxImage disc = CLensFlare::CreateGradientDisc(40, 0, 0, 100);
    ASSERT_TRUE(disc.IsOk());
    EXPECT_EQ(disc.GetRed(20, 20), 255);
    EXPECT_EQ(disc.GetGreen(20, 20), 255);
    EXPECT_EQ(AlphaAt(disc, 20, 20), 255);
    // Towards the rim the saturation of hue 0 (red) rises.
    EXPECT_EQ(disc.GetRed(38, 20), 255);
    EXPECT_LT(disc.GetGreen(38, 20), 255);
}

TEST_F(LensFlareElements, TintedCircleKeepsAFifthOfTheIcon)
{
    // The size is a radius here: 10 gives an image 20 wide. In single precision 0.8 is slightly
    // too large, so the product stays just under 51 and is cut to 50.
    const wxImage circle = CLensFlare::CreateTintedCircle(CRgbaColor(0, 255, 0, 255), 10, 0.8f);
    ASSERT_TRUE(circle.IsOk());
    EXPECT_EQ(circle.GetWidth(), 20);
    EXPECT_EQ(circle.GetGreen(10, 10), 255);
    // trunc((1 - 0.8f) x 255) in single precision
    EXPECT_EQ(AlphaAt(circle, 10, 10), 50);
}

TEST_F(LensFlareElements, RingsColourOnlyTheirBand)
{
    const wxImage rainbow = CLensFlare::CreateRainbowRing(40, 4, 0.7f);
    ASSERT_TRUE(rainbow.IsOk());
    // The point 18 right of the centre lies in the 4 wide band at the rim of radius 20. Its alpha
    // is 0.3 x 255 = 76.5, cut to 76.
    EXPECT_EQ(AlphaAt(rainbow, 20 + 18, 20), 76);
    EXPECT_EQ(AlphaAt(rainbow, 20, 20), 0);
    // A band of width 0 colours nothing but must still give a valid image.
    EXPECT_TRUE(CLensFlare::CreateRainbowRing(40, 0, 0.7f).IsOk());

    CLensFlare flare;
    const wxImage ring = CLensFlare::CreateRing(120, flare, 40, 8, 0.7f, false);
    ASSERT_TRUE(ring.IsOk());
    EXPECT_EQ(AlphaAt(ring, 20 + 15, 20), 76);
    EXPECT_EQ(AlphaAt(ring, 20, 20), 0);
    // Same ring with the last argument true: the centre, transparent before, now has the alpha of
    // the band.
    const wxImage filled = CLensFlare::CreateRing(120, flare, 40, 8, 0.7f, true);
    EXPECT_EQ(AlphaAt(filled, 20, 20), 76);
}

TEST_F(LensFlareElements, RenderPaintsAlongTheLine)
{
    const cv::Mat original = Bgra(200, 150, cv::Scalar(30, 30, 30, 255));
    cv::Mat target = original.clone();
    CLensFlare().Render(target, 40, 30, 40, 0, 20, 30, 70);
    cv::Mat diff, grey;
    cv::absdiff(target, original, diff);
    cv::cvtColor(diff, grey, cv::COLOR_BGRA2GRAY);
    // The gradient disc at the centre and the glow at the source.
    EXPECT_GT(grey.at<uchar>(75, 100), 0);
    EXPECT_GT(grey.at<uchar>(30, 40), 0);
    EXPECT_GT(cv::countNonZero(grey), 2000);
    std::vector<cv::Mat> planes;
    cv::split(target, planes);
    // Counts the pixels whose alpha is no longer 255. Drawing the elements must leave the picture
    // opaque.
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
}

TEST_F(LensFlareElements, NarrowPictureAndEdgeSourcesDoNotCrash)
{
    // One picture too narrow, one small square and one only 3 rows high.
    for (const cv::Size size : {cv::Size(10, 80), cv::Size(19, 19), cv::Size(300, 3)})
    {
        cv::Mat target = Bgra(size.width, size.height, cv::Scalar(5, 5, 5, 255));
        CLensFlare().Render(target, 0, 0, 60, 0, 60, 320, 100);
        // The source is in the middle column, for example x = 5 of 10, so the line to the centre
        // is vertical and has no finite slope. It is drawn over the first flare.
        CLensFlare().Render(target, size.width / 2, size.height - 1, 60, 0, 60, 320, 100);
        EXPECT_EQ(target.size(), size);
    }
}
