// The effect algorithms on their own: per-pixel filters, clouds, motion blur,
// water wave, mean shift, colour conversions and the hqdn3d denoiser.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/Clouds.h"
#include "libFiltre/Color.h"
#include "libFiltre/Filtre.h"
#include "libFiltre/MeanShift.h"
#include "libFiltre/MotionBlurKernel.h"
#include "libFiltre/WaterWave.h"
#include "libFiltre/hqdn3d.h"

using namespace filtre_test;
using Lumivex::FiltreEffet::CColor;

// Noise must depend on the picture alone: two filter objects on equal pictures give equal bytes,
// so no seed or state held in an object may enter the result.
TEST(PixelFilters, NoiseIsDeterministicAndMatchesTheLattice)
{
    EXPECT_NEAR(Lumivex::FiltreEffet::CFiltre::NoiseValue(0, 0), -71.86, 0.01);
    cv::Mat a = Random(9, 7);
    cv::Mat b = a.clone();
    Lumivex::FiltreEffet::CNoise first, second;
    first.SetParameter(a, CRgbaColor());
    first.Compute();
    second.SetParameter(b, CRgbaColor());
    second.Compute();
    EXPECT_EQ(MaxDifference(a, b), 0);
    // Random repeats itself for the same size, so this compares the filtered picture with its
    // starting point. Without it, a Compute that did nothing would pass the check above.
    EXPECT_GT(MaxDifference(a, Random(9, 7)), 0);
}

// The corner lies on the diagonal, 14.1 pixels from the centre (10, 10), so a turn of up to 45
// degrees pushes one of its source coordinates off the picture. Such a pixel has nothing to read
// and takes the background.
TEST(PixelFilters, SwirlFillsOutsidePointsWithTheBackground)
{
    cv::Mat picture = Uniform(20, 20, {200, 200, 200});
    const CRgbaColor background(3, 2, 1, 255);  // red 3, green 2, blue 1
    Lumivex::FiltreEffet::CSwirl swirl(45, 100);
    swirl.SetParameter(picture, background);
    swirl.Compute();
    // reshape(1) lays the channels side by side because countNonZero takes a single channel. The
    // picture held 200 everywhere, so a byte of 1 must be the background's blue.
    EXPECT_GT(cv::countNonZero(picture.reshape(1) == 1), 0);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    // The centre turns onto itself.
    EXPECT_EQ(picture.at<cv::Vec3b>(10, 10), cv::Vec3b(200, 200, 200));
}

// Here the angle is 90 and the radius 5. The two pixels checked lie 14.1 and 11.4 from the centre
// and must stay as they are. The original is cloned because Compute writes into the picture it was
// given.
TEST(PixelFilters, SwirlKeepsPixelsBeyondTheRadius)
{
    const cv::Mat original = Random(20, 20);
    cv::Mat picture = original.clone();
    Lumivex::FiltreEffet::CSwirl swirl(90, 5);
    swirl.SetParameter(picture, CRgbaColor());
    swirl.Compute();
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), original.at<cv::Vec3b>(0, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(19, 3), original.at<cv::Vec3b>(19, 3));
    EXPECT_GT(MaxDifference(picture, original), 0);
}

TEST(PixelFilters, SwirlPointOfTheCentreIsTheCentre)
{
    EXPECT_EQ(Lumivex::FiltreEffet::CFiltre::SwirlPoint(10, 10, 20, 20, 50, 90), cv::Point(10, 10));
    // The offset from the centre is (-7, -6), a distance of 9.2. That exceeds the radius 2, so the
    // point is returned as given.
    EXPECT_EQ(Lumivex::FiltreEffet::CFiltre::SwirlPoint(3, 4, 20, 20, 2, 90), cv::Point(3, 4));
}

TEST(PixelFilters, ConvolutionOnEmptyPictureDoesNothing)
{
    cv::Mat empty;
    const short weights[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    Lumivex::FiltreEffet::CMatrixConvolution filter(weights, 3, 16, 0);
    filter.SetParameter(empty, CRgbaColor());
    filter.Compute();
    EXPECT_TRUE(empty.empty());
}

TEST(Clouds, OriginPixelFollowsTheLatticeNoise)
{
    EXPECT_NEAR(CClouds::Noise(0, 0), -0.28179097f, 1e-6);
    EXPECT_NEAR(CClouds::Noise(1, 0), -0.22637307f, 1e-6);
    EXPECT_NEAR(CClouds::Noise(0, 1), 0.46877521f, 1e-6);
    EXPECT_NEAR(CClouds::Noise(1, 1), 0.86723208f, 1e-6);
    cv::Mat texture(4, 4, CV_8UC4);
    // The factor 0.0f leaves the later octaves without weight, so the first one alone decides the
    // pixel. White's share gives 0.359 x 255 = 91.6, cut to 91. The texture's alpha is 0 although
    // both colours carry 255.
    CClouds().Render(texture, CRgbaColor(255, 255, 255, 255), CRgbaColor(0, 0, 0, 255), 0.02f, 0.0f, 8);
    // V = (1 - 0.28179097) / 2 = 0.359 of white.
    EXPECT_EQ(texture.at<cv::Vec4b>(0, 0), cv::Vec4b(91, 91, 91, 0));
}

// A colour blended with itself must give that colour whatever the noise is. The tolerance is zero,
// so a rounding loss in the blend would fail.
TEST(Clouds, SameColoursAndSameParametersRepeat)
{
    cv::Mat one(30, 30, CV_8UC4), two(30, 30, CV_8UC4);
    const CRgbaColor c(10, 120, 250, 255);
    CClouds().Render(one, c, c, 0.05f, 0.6f, 8);
    EXPECT_EQ(cv::norm(one, cv::Mat(30, 30, CV_8UC4, cv::Scalar(250, 120, 10, 0)), cv::NORM_INF), 0);
    CClouds().Render(one, CRgbaColor(255, 0, 0, 0), CRgbaColor(0, 0, 255, 0), 0.05f, 0.6f, 8);
    CClouds().Render(two, CRgbaColor(255, 0, 0, 0), CRgbaColor(0, 0, 255, 0), 0.05f, 0.6f, 8);
    EXPECT_EQ(cv::norm(one, two, cv::NORM_INF), 0);
}

// The octave count is the last argument. With none, 0.5 x 255 = 127.5 is cut to 127, and a
// negative count must end in the same picture.
TEST(Clouds, FewerOctavesSumOnlyThose)
{
    cv::Mat eight(20, 20, CV_8UC4), three(20, 20, CV_8UC4), none(20, 20, CV_8UC4), negative(20, 20, CV_8UC4);
    const CRgbaColor white(255, 255, 255, 0), black(0, 0, 0, 0);
    CClouds().Render(eight, white, black, 0.1f, 0.7f, 8);
    CClouds().Render(three, white, black, 0.1f, 0.7f, 3);
    CClouds().Render(none, white, black, 0.1f, 0.7f, 0);
    CClouds().Render(negative, white, black, 0.1f, 0.7f, -5);
    EXPECT_GT(cv::norm(eight, three, cv::NORM_INF), 0);
    // No octave: s = 0, V = 0.5.
    EXPECT_EQ(none.at<cv::Vec4b>(7, 7), cv::Vec4b(127, 127, 127, 0));
    EXPECT_EQ(cv::norm(none, negative, cv::NORM_INF), 0);
}

TEST(Clouds, EmptyOrWrongTextureStaysUnchanged)
{
    cv::Mat empty;
    CClouds().Render(empty, CRgbaColor(), CRgbaColor(), 1, 1, 8);
    EXPECT_TRUE(empty.empty());
    // Writing four bytes per pixel into three-channel rows would run past their end, so this type
    // has to be refused before the first write.
    cv::Mat bgr(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
    CClouds().Render(bgr, CRgbaColor(), CRgbaColor(), 1, 1, 8);
    EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

// Radius r means 2r + 1 weights, here 5. They must add up to 1, or a flat area would change its
// brightness.
TEST(MotionBlurKernel, RadiusTwoGivesFiveWeightsAlongTheAngle)
{
    const std::vector<double> kernel = CMotionBlurKernel::GetKernel(2, 1.5);
    ASSERT_EQ(kernel.size(), 5u);
    double sum = 0;
    for (double w : kernel)
        sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(kernel[0], kernel[4]);

    // Offsets are (x, y) pairs with y growing downwards: angle 0 steps down a column, angle 90
    // steps right along a row. The first pair is the pixel itself.
    const CMotionBlurKernel::Offsets down = CMotionBlurKernel::GetOffsets(5, 0);
    const CMotionBlurKernel::Offsets right = CMotionBlurKernel::GetOffsets(5, 90);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(down[i], std::make_pair(0, i));
        EXPECT_EQ(right[i], std::make_pair(i, 0));
    }
}

TEST(MotionBlurKernel, SizeBelowOneBecomesThree)
{
    std::vector<double> kernel;
    EXPECT_EQ(CMotionBlurKernel::MakeGaussianKernel(0, kernel, 1.0), 3);
    EXPECT_EQ(kernel.size(), 3u);
}

// Radius 0 asks for a size derived from sigma. It stays odd and stops at the last size whose end
// weight times 255 is above zero, so the next odd size must end in exactly zero.
TEST(MotionBlurKernel, AutomaticSizeKeepsTheLastNonZeroWeight)
{
    const std::vector<double> kernel = CMotionBlurKernel::GetKernel(0, 1.0);
    ASSERT_GE(kernel.size(), 3u);
    EXPECT_EQ(kernel.size() % 2, 1u);
    EXPECT_GT(kernel.back() * 255, 0);
    std::vector<double> bigger;
    CMotionBlurKernel::MakeGaussianKernel(static_cast<int>(kernel.size()) + 2, bigger, 1.0);
    EXPECT_EQ(bigger.back() * 255, 0);
}

TEST(MotionBlurKernel, AutomaticSizeStopsAtRadiusNinetyNinesWeights)
{
    // Sigma 100 (5 % of a 4000-pixel picture) would grow to thousands.
    for (const double sigma : {30.0, 100.0, 2000.0})
    {
        SCOPED_TRACE(sigma);
        const std::vector<double> automatic = CMotionBlurKernel::GetKernel(0, sigma);
        EXPECT_EQ(automatic, CMotionBlurKernel::GetKernel(99, sigma));
        // The end weight is still above zero, so the cap of 2 x 99 + 1 = 199 weights ended the
        // growth, and not a vanishing weight.
        EXPECT_GT(automatic.back() * 255, 0);
    }
    // Below the cap the size is still the natural one.
    const std::vector<double> small = CMotionBlurKernel::GetKernel(0, 5.0);
    EXPECT_LT(small.size(), 199u);
    std::vector<double> bigger;
    CMotionBlurKernel::MakeGaussianKernel(static_cast<int>(small.size()) + 2, bigger, 5.0);
    EXPECT_EQ(bigger.back() * 255, 0);
}

TEST(MotionBlurKernel, SigmaZeroLeavesAndEdgesDarken)
{
    cv::Mat picture = Uniform(10, 10, {100, 100, 100});
    EXPECT_FALSE(CMotionBlurKernel::Apply(picture, 2, 0, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(9, 9), cv::Vec3b(100, 100, 100));
    // From row 2 the five offsets reach rows 2 to 6, all inside, so 100 may lose a few levels to
    // rounding and no more. From row 9 four offsets fall below the picture; their weight is
    // dropped and not shared out.
    EXPECT_TRUE(CMotionBlurKernel::Apply(picture, 2, 1.5, 0));
    EXPECT_LE(picture.at<cv::Vec3b>(2, 5)[0], 100);
    EXPECT_GE(picture.at<cv::Vec3b>(2, 5)[0], 96);
    // Downwards blur: the last row sees only itself.
    EXPECT_LT(picture.at<cv::Vec3b>(9, 5)[0], 60);
}

// Height 0 and no steps leave the water flat. Pixels move with the slope of the surface, so each
// one must come back exactly.
TEST(WaterWave, StillWaterKeepsThePicture)
{
    const cv::Mat original = Random(40, 32);
    cv::Mat picture = original.clone();
    CWaterWave().Apply(picture, 20, 16, 500, 0, 0);
    EXPECT_EQ(MaxDifference(picture, original), 0);
}

TEST(WaterWave, ADropMovesItsSlopesAndNotTheBorder)
{
    const cv::Mat original = Random(64, 64);
    cv::Mat picture = original.clone();
    CWaterWave().Apply(picture, 32, 32, 800, 4, 0);
    EXPECT_GT(MaxDifference(picture, original), 0);
    EXPECT_EQ(MaxDifference(picture.row(0), original.row(0)), 0);
    EXPECT_EQ(MaxDifference(picture.row(63), original.row(63)), 0);
    EXPECT_EQ(MaxDifference(picture.col(0), original.col(0)), 0);
    EXPECT_EQ(MaxDifference(picture.col(63), original.col(63)), 0);
    // Far from the drop nothing moves.
    EXPECT_EQ(MaxDifference(picture(cv::Rect(1, 1, 10, 10)), original(cv::Rect(1, 1, 10, 10))), 0);
}

// A side of 32 pixels gives 8 cells of 4, so the drop at (31, 31) falls in cell 31 / 4 = 7, the
// last one. It has to be cut off there and still reach cell (6, 6).
TEST(WaterWave, DropStaysInsideTheGrid)
{
    CWaterWave wave;
    cv::Mat picture = Random(32, 32);
    wave.Apply(picture, 31, 31, 300, 3, 0);
    // The grid is 8 x 8; its last row and column are never set.
    EXPECT_EQ(wave.GetHeight(7, 7, 0), 0);
    EXPECT_NE(wave.GetHeight(6, 6, 0), 0);
    EXPECT_EQ(wave.GetHeight(-1, 3, 0), 0);
    EXPECT_EQ(wave.GetHeight(100, 3, 0), 0);
}

TEST(WaterWave, StepsSpreadAndDampTheRipple)
{
    CWaterWave wave;
    cv::Mat picture = Random(64, 64);
    wave.Apply(picture, 32, 32, 400, 2, 6);
    int nonZero = 0;
    for (int page = 0; page < 2; ++page)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                nonZero += wave.GetHeight(x, y, page) != 0;
    EXPECT_GT(nonZero, 9);
}

// With 4 pixels to a cell, sides of 1 to 3 hold no whole cell and 9 holds two, so there is little
// or no grid for the drop. The loops over it must stay in bounds.
TEST(WaterWave, TinyPicturesDoNotCrash)
{
    for (cv::Size size : {cv::Size(1, 1), cv::Size(3, 3), cv::Size(7, 2), cv::Size(9, 9)})
    {
        cv::Mat picture = Random(size.width, size.height);
        const cv::Mat original = picture.clone();
        CWaterWave().Apply(picture, size.width - 1, 0, 1000, 5, 4);
        EXPECT_EQ(picture.size(), original.size());
    }
}

// One byte step is 100 / 255 = 0.39 in L and 1 in a or b, far above the colour radius 0.01. A
// pixel can be averaged with equal colours alone.
TEST(MeanShift, SmallColourRadiusKeepsEveryPixel)
{
    cv::Mat lab = Random(8, 8);
    const cv::Mat original = lab.clone();
    CMeanShift(3, 0.01f).FilterLab(lab);
    EXPECT_EQ(MaxDifference(lab, original), 0);
}

TEST(MeanShift, SmoothsNoiseWithinARegion)
{
    cv::Mat lab(12, 12, CV_8UC3);
    // The upper bound is exclusive, so the bytes run from 118 to 122. Colours are then at most
    // about 5.9 apart, within the radius 20, and the neighbours in the spatial window all count.
    cv::RNG(9).fill(lab, cv::RNG::UNIFORM, cv::Scalar(118, 118, 118), cv::Scalar(123, 123, 123));
    const cv::Mat original = lab.clone();
    CMeanShift(3, 20).FilterLab(lab);
    cv::Scalar mean, before, after;
    cv::meanStdDev(original, mean, before);
    cv::meanStdDev(lab, mean, after);
    EXPECT_LT(after[0], before[0]);
}

// The odd pixel is 1.6 away from its half in scaled Lab, below the radius 8, so it joins that
// region. The two halves are about 48 apart and must stay separate.
TEST(MeanShift, SegmentGivesOneColourPerRegion)
{
    cv::Mat lab(10, 10, CV_8UC3, cv::Scalar(100, 128, 128));
    lab(cv::Rect(5, 0, 5, 10)).setTo(cv::Scalar(200, 150, 110));
    lab.at<cv::Vec3b>(2, 2) = cv::Vec3b(102, 129, 127);
    CMeanShift(2, 8).Segment(lab);
    EXPECT_EQ(lab.at<cv::Vec3b>(2, 2), lab.at<cv::Vec3b>(8, 0));
    EXPECT_EQ(lab.at<cv::Vec3b>(0, 9), cv::Vec3b(200, 150, 110));
}

TEST(MeanShiftSample, ScalesLabBytes)
{
    CMeanShiftSample s;
    s.ToScaled(255, 0, 255);
    EXPECT_NEAR(s.l, 100.0f, 1e-3);
    EXPECT_EQ(s.a, -128.0f);
    EXPECT_EQ(s.b, 127.0f);
    uchar l, a, b;
    s.ToBytes(l, a, b);
    EXPECT_EQ(l, 255);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 255);
    CMeanShiftSample t;
    // One sample has a position and no colour, the other a colour and no position. A distance that
    // mixed the two parts would give 7.1 instead of 5.
    t.Set(3, 4, 0, 0, 0);
    CMeanShiftSample o;
    o.Set(0, 0, 3, 4, 0);
    EXPECT_FLOAT_EQ(t.SpatialDistance(o), 5.0f);
    EXPECT_FLOAT_EQ(t.ColourDistance(o), 5.0f);
}

namespace
{
struct HsbCase
{
    int hue, saturation, brightness;
    int red, green, blue;
};
}

TEST(Color, HsbToRgbCases)
{
    // Hue 360 must wrap to the red of hue 0. Saturation 0 gives grey: 50 % of 255 is 127.5, cut to
    // 127. At hue 300 with half saturation, green drops to 255 x 0.5, again 127.
    const HsbCase cases[] = {
        {0, 100, 100, 255, 0, 0},      {120, 100, 100, 0, 255, 0}, {240, 100, 100, 0, 0, 255},
        {360, 100, 100, 255, 0, 0},    {0, 0, 50, 127, 127, 127},  {60, 100, 100, 255, 255, 0},
        {300, 50, 100, 255, 127, 255},
    };
    for (const HsbCase& c : cases)
    {
        CRgbaColor out(1, 1, 1, 9);
        EXPECT_EQ(CColor(c.hue, c.saturation, c.brightness).HsbToRgb(out), 0);
        EXPECT_EQ(out.GetRed(), c.red) << c.hue << " " << c.saturation;
        EXPECT_EQ(out.GetGreen(), c.green) << c.hue << " " << c.saturation;
        EXPECT_EQ(out.GetBlue(), c.blue) << c.hue << " " << c.saturation;
        EXPECT_EQ(out.GetAlpha(), 0);
    }
}

TEST(Color, RgbToHsb)
{
    CColor c(11, 22, 33);
    c.RgbToHsb(CRgbaColor(255, 0, 0, 255));
    EXPECT_EQ(c.hue, 0);
    EXPECT_EQ(c.saturation, 100);
    EXPECT_EQ(c.brightness, 100);
    c.RgbToHsb(CRgbaColor(0, 0, 255, 255));
    EXPECT_EQ(c.hue, 240);
    c.RgbToHsb(CRgbaColor(255, 0, 128, 255));
    EXPECT_EQ(c.hue, 330);
    // Black has no hue or saturation to derive. RgbToHsb then writes the brightness and keeps the
    // values the object had before, here 11 and 22.
    CColor black(11, 22, 33);
    black.RgbToHsb(CRgbaColor(0, 0, 0, 255));
    EXPECT_EQ(black.brightness, 0);
    EXPECT_EQ(black.hue, 11);
    EXPECT_EQ(black.saturation, 22);
}

TEST(Color, LumaChromaRoundTrip)
{
    const CRgbaColor white = CColor::RgbToYCbCr(CRgbaColor(255, 255, 255, 255));
    EXPECT_EQ(white.GetRed(), 255);
    EXPECT_NEAR(white.GetGreen(), 128, 1);
    EXPECT_NEAR(white.GetBlue(), 128, 1);
    EXPECT_EQ(white.GetAlpha(), 0);
    const CRgbaColor colour(200, 100, 50, 255);
    const CRgbaColor back = CColor::YCbCrToRgb(CColor::RgbToYCbCr(colour));
    EXPECT_NEAR(back.GetRed(), 200, 3);
    EXPECT_NEAR(back.GetGreen(), 100, 3);
    EXPECT_NEAR(back.GetBlue(), 50, 3);
}

// A table maps the difference of two values to a correction in 8.8 fixed point. It is indexed from
// its middle, 4096, in steps of 1/16 grey level, so 255 levels take 4080 entries each way. A
// difference of one level, index 16, is corrected by 185 of 256; index 100, over six levels, gets
// 181. Large differences are thus pulled far less in proportion, which keeps edges.
TEST(Hqdn3d, TablesMatchTheLowPassCurve)
{
    std::vector<int16_t> table(8192);
    CHqdn3d::BuildTable(table.data(), 4);
    const int16_t* t = table.data() + 4096;
    EXPECT_EQ(t[-16], -178);
    EXPECT_EQ(t[-1], -8);
    EXPECT_EQ(t[0], 7);
    EXPECT_EQ(t[1], 23);
    EXPECT_EQ(t[16], 185);
    EXPECT_EQ(t[100], 181);
    CHqdn3d::BuildTable(table.data(), 252);
    EXPECT_EQ(t[-4080], -3851);
    EXPECT_EQ(t[4079], 4005);
    EXPECT_EQ(t[4080], 0);
    std::vector<int16_t> above(8192);
    // Strength 400 must give the table of 252, so strengths are capped. Since table held the
    // values for strength 4 before and above did not, leftovers of an earlier build would show
    // too.
    CHqdn3d::BuildTable(above.data(), 400);
    EXPECT_EQ(above, table);
    CHqdn3d::BuildTable(table.data(), 0);
    for (int i = -4080; i <= 4080; ++i)
        ASSERT_EQ(t[i], 0) << i;
}

namespace
{
// The plane is taken by value because ApplyDenoisePlane wants a writable pointer and callers reuse
// their input. The result is copied out because the denoiser owns the returned plane and the next
// call invalidates it.
std::vector<uchar> Denoise(CHqdn3d& d, std::vector<uchar> plane, int w, int h)
{
    const uchar* out = d.ApplyDenoisePlane(plane.data(), w, h);
    return std::vector<uchar>(out, out + plane.size());
}
}

TEST(Hqdn3d, ZeroStrengthReturnsThePlane)
{
    std::vector<uchar> plane(6 * 5);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uchar>(i * 37);
    CHqdn3d d(6, 5, 0, 0, 4);
    EXPECT_EQ(Denoise(d, plane, 6, 5), plane);
    EXPECT_EQ(Denoise(d, plane, 6, 5), plane);
}

// The temporal strength is 6 x 10 / 4 = 15. The first pixel has no neighbour before it, and the
// last follows a jump of 200, so both keep their value.
TEST(Hqdn3d, OneColumnIsFilteredDownAndOneRowAcross)
{
    // A small step is smoothed; a large one is an edge and kept.
    const std::vector<uchar> step = {100, 100, 100, 108, 108, 108, 0, 0, 200};
    CHqdn3d column(1, 9, 10, 6, 4);
    const std::vector<uchar> down = Denoise(column, step, 1, 9);
    EXPECT_LT(down[3], 108);
    EXPECT_EQ(down[0], 100);
    EXPECT_EQ(down[8], 200);
    CHqdn3d row(9, 1, 10, 6, 4);
    const std::vector<uchar> across = Denoise(row, step, 9, 1);
    EXPECT_EQ(across, down);
}

TEST(Hqdn3d, HistoryFollowsUpdates)
{
    std::vector<uchar> a(8 * 8), b(8 * 8), c(4 * 4);
    cv::RNG rng(1);
    for (auto& v : a)
        v = static_cast<uchar>(rng.uniform(50, 200));
    for (auto& v : b)
        v = static_cast<uchar>(rng.uniform(50, 200));
    for (auto& v : c)
        v = static_cast<uchar>(rng.uniform(50, 200));

    CHqdn3d kept(8, 8, 4, 6, 4);
    Denoise(kept, a, 8, 8);
    kept.UpdateParameter(8, 8, 4, 6, 4);
    const std::vector<uchar> continued = Denoise(kept, b, 8, 8);
    CHqdn3d fresh(8, 8, 4, 6, 4);
    EXPECT_NE(continued, Denoise(fresh, b, 8, 8));

    CHqdn3d resized(8, 8, 4, 6, 4);
    Denoise(resized, a, 8, 8);
    // A history of 8 x 8 cannot be laid over a 4 x 4 plane, so the object must now behave like a
    // new one.
    resized.UpdateParameter(4, 4, 4, 6, 4);
    CHqdn3d small(4, 4, 4, 6, 4);
    EXPECT_EQ(Denoise(resized, c, 4, 4), Denoise(small, c, 4, 4));
}

// The update moves the spatial strength from 4 to 8 and the temporal one from 6 x 4 / 4 = 6 to 12.
// Values stay within 100 to 129, small differences that the filter acts on.
TEST(Hqdn3d, NewStrengthsKeepTheHistory)
{
    std::vector<uchar> a(8 * 8), b(8 * 8);
    cv::RNG rng(8);
    for (auto& v : a)
        v = static_cast<uchar>(rng.uniform(100, 130));
    for (auto& v : b)
        v = static_cast<uchar>(rng.uniform(100, 130));
    CHqdn3d updated(8, 8, 4, 6, 4);
    Denoise(updated, a, 8, 8);
    updated.UpdateParameter(8, 8, 8, 6, 4);
    const std::vector<uchar> result = Denoise(updated, b, 8, 8);
    CHqdn3d fresh(8, 8, 8, 6, 4);
    EXPECT_NE(result, Denoise(fresh, b, 8, 8));  // the history of a is kept
    CHqdn3d unchanged(8, 8, 4, 6, 4);
    Denoise(unchanged, a, 8, 8);
    EXPECT_NE(result, Denoise(unchanged, b, 8, 8));  // the tables are new
}

// The temporal stage draws the smoothed value back towards the history, which is the input itself
// in the first call. With temporal strength 6 x 6 / 4 = 9 the output must therefore lie closer to
// the input than with 0.
TEST(Hqdn3d, FirstCallIsHeldBackByTheInputAsHistory)
{
    std::vector<uchar> plane(16 * 16);
    cv::RNG rng(2);
    for (auto& v : plane)
        v = static_cast<uchar>(rng.uniform(100, 140));
    CHqdn3d spatialOnly(16, 16, 6, 0, 4);
    CHqdn3d withTime(16, 16, 6, 6, 4);
    const std::vector<uchar> s = Denoise(spatialOnly, plane, 16, 16);
    const std::vector<uchar> t = Denoise(withTime, plane, 16, 16);
    auto distance = [&](const std::vector<uchar>& out) {
        int sum = 0;
        for (size_t i = 0; i < out.size(); ++i)
            sum += std::abs(out[i] - plane[i]);
        return sum;
    };
    EXPECT_LT(distance(t), distance(s));
}

// The plane's size may change without a call of UpdateParameter. The 8 x 8 history must then be
// dropped, as if the object had been made for 3 x 2.
TEST(Hqdn3d, PlaneOfAnotherSizeStartsAFreshHistory)
{
    std::vector<uchar> small(3 * 2);
    for (size_t i = 0; i < small.size(); ++i)
        small[i] = static_cast<uchar>(90 + 3 * i);
    CHqdn3d resized(8, 8, 4, 6, 4);
    std::vector<uchar> big(64, 100);
    Denoise(resized, big, 8, 8);
    CHqdn3d fresh(3, 2, 4, 6, 4);
    EXPECT_EQ(Denoise(resized, small, 3, 2), Denoise(fresh, small, 3, 2));
    // A zero spatial reference gives no temporal filtering instead of an
    // undefined strength.
    CHqdn3d zeroReference(4, 4, 0, 6, 0);
    std::vector<uchar> plane(16);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = static_cast<uchar>(i * 13);
    EXPECT_EQ(Denoise(zeroReference, plane, 4, 4), plane);
}

TEST(Hqdn3d, DarkNoiseStaysInRange)
{
    // Values near 0 drive the running sums below zero; the history wraps and
    // must neither read past the tables nor leave the byte range.
    std::vector<uchar> plane(32 * 32);
    cv::RNG rng(4);
    for (auto& v : plane)
        v = static_cast<uchar>(rng.uniform(0, 3));
    CHqdn3d d(32, 32, 252, 252, 252);
    for (int i = 0; i < 5; ++i)
    {
        const std::vector<uchar> out = Denoise(d, plane, 32, 32);
        // The input holds 0 to 2, so a value that wrapped below zero would come out near 255 and
        // break the limit of 10.
        for (uchar v : out)
            ASSERT_LE(v, 10);
    }
}
