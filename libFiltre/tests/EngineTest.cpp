// The CPU engine on small pictures: the values each effect gives, the images
// it holds, and what every effect leaves for CPicture.
#include <gtest/gtest.h>

#include <type_traits>

#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/VideoStabilization.h"

using namespace filtre_test;

namespace
{
// One effect on one small picture: run applies the effect and returns its code. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct PixelCase
{
    const char* name;
    cv::Mat input;
    std::function<int(IFiltreEffet&)> run;
    cv::Point where;  // pixel (column, row) to check
    cv::Vec3b expected;
};

cv::Mat Greys(std::initializer_list<int> values)
{
    cv::Mat m(1, static_cast<int>(values.size()), CV_8UC3);
    int i = 0;
    for (int v : values)
        m.at<cv::Vec3b>(0, i++) = cv::Vec3b(v, v, v);
    return m;
}

// The parts come blue first, as OpenCV stores them, while CRgbaColor takes red first.
cv::Mat Pixel(int b, int g, int r)
{
    return Uniform(1, 1, cv::Vec3b(b, g, r));
}

// Grey ramp from 50 to 200 in 16 columns.
cv::Mat Ramp()
{
    // Column x holds 50 + 10 x, up to 200. A full stretch takes column 5, grey 100, to (100 - 50)
    // x 255 / 150 = 85, the AutoStretchMid case.
    cv::Mat m(4, 16, CV_8UC3);
    for (int x = 0; x < 16; ++x)
        m.col(x).setTo(cv::Scalar::all(50 + x * 10));
    return m;
}

// The expected values can be worked out by hand. The grey of blue 10, green 20, red 200 is 1.14 +
// 11.74 + 59.8 = 72.7, so 73. Contrast 200 doubles a value: 100 gives 200, and 200 is held at 255.
// RgbFilter takes red, green, blue, so its 10 lifts red from 250 to the limit and its 30 lifts
// blue from 100 to 130. Noise at the origin takes 71.86 from 128 and leaves 56.
std::vector<PixelCase> PixelCases()
{
    // The lambdas capture red by value because they are stored in the returned cases and run after
    // this function has ended. At 50 % the red part is (100 + 255) / 2 = 177.5, so 178, and the
    // others are (100 + 0) / 2 = 50.
    const CRgbaColor red(255, 0, 0, 255);
    // Posterize cuts down to multiples of 256 / levels: for 3 the step is 85, so 200 gives 170.
    // Level 0 acts as 2 (step 128) and 40 as 16 (step 16, 200 gives 192). Solarize inverts values
    // above the threshold: at 100, 101 turns into 154 and 100 stays. Soften's 110, 130 and 160 are
    // 11, 13 and 16 sixteenths of 160, as weights outside the picture are lost. A mosaic tile
    // shows its top left pixel, so column 3, row 1 reads column 2, row 0.
    return {
        {"GreyOfColour", Pixel(10, 20, 200), [](IFiltreEffet& e) { return e.GrayLevel(); }, {0, 0}, {73, 73, 73}},
        {"BlackWhite127", Greys({127, 128}), [](IFiltreEffet& e) { return e.NoirEtBlanc(); }, {0, 0}, {0, 0, 0}},
        {"BlackWhite128", Greys({127, 128}), [](IFiltreEffet& e) { return e.NoirEtBlanc(); }, {1, 0}, {255, 255, 255}},
        {"Sepia", Pixel(100, 100, 100), [](IFiltreEffet& e) { return e.Sepia(); }, {0, 0}, {94, 120, 135}},
        {"SepiaSaturates", Pixel(255, 255, 255), [](IFiltreEffet& e) { return e.Sepia(); }, {0, 0}, {239, 255, 255}},
        {"Negative", Pixel(10, 20, 30), [](IFiltreEffet& e) { return e.Negatif(); }, {0, 0}, {245, 235, 225}},
        {"BrightnessDown",
         Pixel(10, 10, 10),
         [](IFiltreEffet& e) { return e.BrightnessAndContrast(-50, 100); },
         {0, 0},
         {0, 0, 0}},
        {"BrightnessUp",
         Pixel(10, 250, 100),
         [](IFiltreEffet& e) { return e.BrightnessAndContrast(20, 100); },
         {0, 0},
         {30, 255, 120}},
        {"Contrast",
         Pixel(100, 50, 200),
         [](IFiltreEffet& e) { return e.BrightnessAndContrast(0, 200); },
         {0, 0},
         {200, 100, 255}},
        {"AutoStretchLow", Ramp(), [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(0); }, {0, 0}, {0, 0, 0}},
        {"AutoStretchMid",
         Ramp(),
         [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(0); },
         {5, 0},
         {85, 85, 85}},
        {"AutoStretchHigh",
         Ramp(),
         [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(0); },
         {15, 0},
         {255, 255, 255}},
        {"EqualizeLow",
         Greys({50, 50, 100, 100}),
         [](IFiltreEffet& e) { return e.HistogramEqualize(); },
         {0, 0},
         {0, 0, 0}},
        {"EqualizeHigh",
         Greys({50, 50, 100, 100}),
         [](IFiltreEffet& e) { return e.HistogramEqualize(); },
         {3, 0},
         {255, 255, 255}},
        {"RgbOffsets",
         Pixel(100, 100, 250),
         [](IFiltreEffet& e) { return e.RgbFilter(10, 20, 30); },
         {0, 0},
         {130, 120, 255}},
        {"RgbNegativeOffset",
         Pixel(5, 100, 100),
         [](IFiltreEffet& e) { return e.RgbFilter(0, 0, -10); },
         {0, 0},
         {0, 100, 100}},
        {"PhotoFilterNone",
         Pixel(10, 20, 30),
         [red](IFiltreEffet& e) { return e.PhotoFiltre(red, 0); },
         {0, 0},
         {10, 20, 30}},
        {"PhotoFilterFull",
         Pixel(10, 20, 30),
         [red](IFiltreEffet& e) { return e.PhotoFiltre(red, 100); },
         {0, 0},
         {0, 0, 255}},
        {"PhotoFilterHalf",
         Pixel(100, 100, 100),
         [red](IFiltreEffet& e) { return e.PhotoFiltre(red, 50); },
         {0, 0},
         {50, 50, 178}},
        {"Posterize3",
         Greys({0, 100, 200, 255}),
         [](IFiltreEffet& e) { return e.Posterize(3, 0); },
         {1, 0},
         {85, 85, 85}},
        {"Posterize3Top",
         Greys({0, 100, 200, 255}),
         [](IFiltreEffet& e) { return e.Posterize(3, 0); },
         {3, 0},
         {255, 255, 255}},
        {"Posterize3High",
         Greys({0, 100, 200, 255}),
         [](IFiltreEffet& e) { return e.Posterize(3, 0); },
         {2, 0},
         {170, 170, 170}},
        {"PosterizeBelow2", Greys({200}), [](IFiltreEffet& e) { return e.Posterize(0, 0); }, {0, 0}, {128, 128, 128}},
        {"PosterizeAbove16", Greys({200}), [](IFiltreEffet& e) { return e.Posterize(40, 0); }, {0, 0}, {192, 192, 192}},
        {"Solarize255", Greys({250}), [](IFiltreEffet& e) { return e.Solarize(255); }, {0, 0}, {250, 250, 250}},
        {"Solarize0", Pixel(0, 1, 200), [](IFiltreEffet& e) { return e.Solarize(0); }, {0, 0}, {0, 254, 55}},
        {"SolarizeAt", Pixel(100, 101, 99), [](IFiltreEffet& e) { return e.Solarize(100); }, {0, 0}, {100, 154, 99}},
        {"SoftenCorner",
         Uniform(4, 4, {160, 160, 160}),
         [](IFiltreEffet& e) { return e.Soften(); },
         {0, 0},
         {110, 110, 110}},
        {"SoftenEdge",
         Uniform(4, 4, {160, 160, 160}),
         [](IFiltreEffet& e) { return e.Soften(); },
         {1, 0},
         {130, 130, 130}},
        {"SoftenInside",
         Uniform(4, 4, {160, 160, 160}),
         [](IFiltreEffet& e) { return e.Soften(); },
         {1, 1},
         {160, 160, 160}},
        {"SharpenUniform",
         Uniform(4, 4, {77, 77, 77}),
         [](IFiltreEffet& e) { return e.Sharpen(); },
         {0, 0},
         {77, 77, 77}},
        {"SharpenStrongUniform",
         Uniform(4, 4, {77, 78, 79}),
         [](IFiltreEffet& e) { return e.SharpenStrong(); },
         {2, 2},
         {77, 78, 79}},
        {"EmbossUniform", Uniform(4, 4, {77, 77, 77}), [](IFiltreEffet& e) { return e.Emboss(); }, {1, 1}, {0, 0, 0}},
        {"EdgeUniform", Uniform(8, 8, {90, 90, 90}), [](IFiltreEffet& e) { return e.Edge(); }, {4, 4}, {0, 0, 0}},
        {"NoiseOrigin",
         Uniform(2, 2, {128, 128, 128}),
         [](IFiltreEffet& e) { return e.Noise(); },
         {0, 0},
         {56, 56, 56}},
        {"BlurEvenBox", Uniform(4, 4, {60, 60, 60}), [](IFiltreEffet& e) { return e.Blur(2); }, {1, 1}, {60, 60, 60}},
        {"GaussianUniform",
         Uniform(5, 5, {60, 70, 80}),
         [](IFiltreEffet& e) { return e.GaussianBlur(1, 3); },
         {2, 2},
         {60, 70, 80}},
        {"BilateralUniform",
         Uniform(5, 5, {60, 70, 80}),
         [](IFiltreEffet& e) { return e.Bilateral(5, 50, 50); },
         {2, 2},
         {60, 70, 80}},
        {"NlMeansUniform",
         Uniform(8, 8, {60, 70, 80}),
         [](IFiltreEffet& e) { return e.NlMeans(3, 3, 7, 21); },
         {2, 2},
         {60, 70, 80}},
        {"MaskingNoSharpness",
         Greys({10, 200, 10, 200}),
         [](IFiltreEffet& e) { return e.SharpenMasking(0); },
         {1, 0},
         {200, 200, 200}},
        {"MaskingLowContrastKept",
         Greys({100, 102, 100, 102}),
         [](IFiltreEffet& e) { return e.SharpenMasking(10); },
         {1, 0},
         {102, 102, 102}},
        {"LensDistortionNone",
         Random(5, 5),
         [](IFiltreEffet& e) { return e.LensDistortion(0); },
         {4, 4},
         Random(5, 5).at<cv::Vec3b>(4, 4)},
        {"MosaicOne",
         Random(4, 4),
         [](IFiltreEffet& e) { return e.Mosaic(1); },
         {3, 2},
         Random(4, 4).at<cv::Vec3b>(2, 3)},
        {"MosaicLarge",
         Random(4, 4),
         [](IFiltreEffet& e) { return e.Mosaic(100); },
         {3, 3},
         Random(4, 4).at<cv::Vec3b>(0, 0)},
        {"MosaicTile",
         Random(4, 4),
         [](IFiltreEffet& e) { return e.Mosaic(2); },
         {3, 1},
         Random(4, 4).at<cv::Vec3b>(0, 2)},
        {"MosaicZeroTile",
         Random(4, 4),
         [](IFiltreEffet& e) { return e.Mosaic(0); },
         {3, 1},
         Random(4, 4).at<cv::Vec3b>(1, 3)},
    };
}

// TEST_P needs a fixture that carries the parameter type, through which GetParam returns the
// current case.
class PixelValues : public ::testing::TestWithParam<PixelCase>
{
};
}

TEST_P(PixelValues, GiveTheExpectedPixel)
{
    const PixelCase& c = GetParam();
    auto engine = MakeEngine(c.input);
    EXPECT_EQ(c.run(*engine), 0);
    const cv::Mat out = Result(*engine);
    // The size is asserted first, so that a smaller result is not read outside its bounds. The
    // point holds the column first, and at() turns it into row and column.
    ASSERT_EQ(out.size(), c.input.size());
    EXPECT_EQ(out.at<cv::Vec3b>(c.where), c.expected);
}

// Without the name function the tests would be numbered; with it a failure shows the effect.
INSTANTIATE_TEST_SUITE_P(Effects, PixelValues, ::testing::ValuesIn(PixelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct SizeCase
{
    const char* name;
    cv::Size input;
    std::function<int(IFiltreEffet&)> run;
    cv::Size expected;
};

class ResultSizes : public ::testing::TestWithParam<SizeCase>
{
};
}

// The pixels do not matter here. The engine must report the size of the turned picture and not
// that of the one it was given.
TEST_P(ResultSizes, TakeTheTurnedSize)
{
    const SizeCase& c = GetParam();
    auto engine = MakeEngine(Random(c.input.width, c.input.height));
    EXPECT_EQ(c.run(*engine), 0);
    EXPECT_EQ(engine->GetWidth(), c.expected.width);
    EXPECT_EQ(engine->GetHeight(), c.expected.height);
}

// A free turn takes the bounding box of the turned picture: at 45 degrees 200 x 100 needs (200 +
// 100) x 0.7071 = 212 each way, and at 90 the sides swap. At 0 degrees and for a single pixel,
// rounding must not add a row or column.
INSTANTIATE_TEST_SUITE_P(
    Geometry, ResultSizes,
    ::testing::Values(
        SizeCase{"Rotate90", {3, 2}, [](IFiltreEffet& e) { return e.Rotate90(); }, {2, 3}},
        SizeCase{"Rotate270", {3, 2}, [](IFiltreEffet& e) { return e.Rotate270(); }, {2, 3}},
        SizeCase{"Rotate180", {3, 2}, [](IFiltreEffet& e) { return e.Rotate180(); }, {3, 2}},
        SizeCase{"RotateFree90", {200, 100}, [](IFiltreEffet& e) { return e.RotateFree(90, 0, 0); }, {100, 200}},
        SizeCase{"RotateFree45", {200, 100}, [](IFiltreEffet& e) { return e.RotateFree(45, 0, 0); }, {212, 212}},
        SizeCase{"RotateFree0", {7, 5}, [](IFiltreEffet& e) { return e.RotateFree(0, 0, 0); }, {7, 5}},
        SizeCase{"RotateFreeOnePixel", {1, 1}, [](IFiltreEffet& e) { return e.RotateFree(33, 0, 0); }, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Turns, GoTheRightWay)
{
    // 3 x 2: a b c / d e f
    cv::Mat m(2, 3, CV_8UC3);
    // Blue carries 0, 10, 20 in the top row and 30, 40, 50 below, so the value in the top left
    // corner tells which pixel arrived there.
    for (int i = 0; i < 6; ++i)
        m.at<cv::Vec3b>(i / 3, i % 3) = cv::Vec3b(i * 10, 0, 0);
    auto ccw = MakeEngine(m);
    ccw->Rotate90();
    EXPECT_EQ(Result(*ccw).at<cv::Vec3b>(0, 0)[0], 20);  // c goes to the top left
    auto cw = MakeEngine(m);
    cw->Rotate270();
    EXPECT_EQ(Result(*cw).at<cv::Vec3b>(0, 0)[0], 30);  // d goes to the top left
    // The counter-clockwise turn undoes the clockwise one, which checks all six pixels and not the
    // corner alone.
    cw->Rotate90();
    EXPECT_EQ(MaxDifference(Result(*cw), m), 0);
    auto flipV = MakeEngine(m);
    flipV->FlipVertical();
    EXPECT_EQ(Result(*flipV).at<cv::Vec3b>(0, 0)[0], 30);
    auto flipH = MakeEngine(m);
    flipH->FlipHorizontal();
    EXPECT_EQ(Result(*flipH).at<cv::Vec3b>(0, 0)[0], 20);
    auto half = MakeEngine(m);
    half->Rotate180();
    EXPECT_EQ(Result(*half).at<cv::Vec3b>(0, 0)[0], 50);
}

// The result is 212 x 212, so (106, 106) is its centre and shows the picture, while the corners
// have no source pixel.
TEST(RotateFree, LeavesBlackCorners)
{
    auto engine = MakeEngine(Uniform(200, 100, {200, 200, 200}));
    engine->RotateFree(45, 0, 0);
    const cv::Mat out = Result(*engine);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(106, 106), cv::Vec3b(200, 200, 200));
}

TEST(LensDistortion, KeepsTheCentreAndPullsCornersIn)
{
    cv::Mat m = Random(21, 21);
    auto engine = MakeEngine(m);
    engine->LensDistortion(100);
    const cv::Mat out = Result(*engine);
    EXPECT_EQ(out.at<cv::Vec3b>(10, 10), m.at<cv::Vec3b>(10, 10));
    // Corner: r = 14.14 / 29.70, f = atan(r) / r = 0.93, so it reads (1, 1).
    const double r = std::sqrt(200.0) / std::sqrt(882.0);
    // The factor is atan(0.476) / 0.476 = 0.933, so the source is round(-9.33 + 10) = 1. One
    // number serves for row and column because the picture is square. Asking for more than 0 makes
    // sure that the expected pixel is not the corner itself.
    const int source = static_cast<int>(std::round(-10 * std::atan(r) / r + 10));
    EXPECT_GT(source, 0);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), m.at<cv::Vec3b>(source, source));
}

TEST(Morphology, ErodeRemovesAndDilateGrowsALonePixel)
{
    cv::Mat m = Uniform(7, 7, {0, 0, 0});
    m.at<cv::Vec3b>(3, 3) = cv::Vec3b(255, 255, 255);
    auto eroded = MakeEngine(m);
    eroded->Erode();
    EXPECT_EQ(cv::countNonZero(Result(*eroded).reshape(1)), 0);
    auto dilated = MakeEngine(m);
    dilated->Dilate();
    const cv::Mat out = Result(*dilated);
    // The pixel grows to a 3 x 3 square: 9 pixels x 3 channels = 27 values. A cross-shaped element
    // would give 15 and leave (2, 2) black.
    EXPECT_EQ(cv::countNonZero(out.reshape(1)), 27);
    EXPECT_EQ(out.at<cv::Vec3b>(2, 2), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(4, 4), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));
    auto median = MakeEngine(m);
    median->Median();
    EXPECT_EQ(cv::countNonZero(Result(*median).reshape(1)), 0);
}

// OpenCV demands odd kernel sides, and the engine lets its exception through instead of turning it
// into a return code.
TEST(GaussianBlur, RejectsAnEvenBox)
{
    auto engine = MakeEngine(Random(5, 5));
    EXPECT_THROW(engine->GaussianBlur(1, 4), cv::Exception);
}

// These three effects answer a missing picture with -1 and a message on stderr, unlike
// GaussianBlur, which lets OpenCV's exception out. Callers have to be ready for both.
TEST(Denoisers, ReportFailureOnAnEmptyPicture)
{
    CFiltreEffetCPU engine(CRgbaColor(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine.Bilateral(5, 30, 30), -1);
    EXPECT_EQ(engine.NlMeans(3, 3, 7, 21), -1);
    EXPECT_EQ(engine.SharpenMasking(1), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("The effect failed: "), std::string::npos);
    EXPECT_EQ(printed.find("please input the name of an IMAGE file"), std::string::npos);
}

// A grey picture has its whole content in the luma, the one part the denoiser changes, so the
// spread of the first channel measures the effect. The effect replaces the engine's picture, and
// the second run starts from the first result.
TEST(HQDn3D, SmoothsNoiseAndKeepsItsHistory)
{
    cv::Mat grey(16, 16, CV_8UC1);
    cv::RNG(3).fill(grey, cv::RNG::UNIFORM, 100, 140);
    cv::Mat noisy;
    cv::cvtColor(grey, noisy, cv::COLOR_GRAY2BGR);
    auto engine = MakeEngine(noisy);
    engine->HQDn3D(4, 6, 4);
    cv::Scalar mean, before, after;
    cv::meanStdDev(noisy, mean, before);
    const cv::Mat first = Result(*engine);
    cv::meanStdDev(first, mean, after);
    EXPECT_LT(after[0], before[0]);
    // The same frame again is filtered against the first result.
    engine->HQDn3D(4, 6, 4);
    cv::Scalar second;
    cv::meanStdDev(Result(*engine), mean, second);
    EXPECT_LT(second[0], after[0]);
}

// CHqdn3d::UpdateParameter keeps the previous frame when strengths change, but HQDn3D must not:
// after new strengths its result may show no trace of the earlier run.
TEST(HQDn3D, NewStrengthStartsAFreshDenoiser)
{
    cv::Mat grey(16, 16, CV_8UC1);
    cv::RNG(7).fill(grey, cv::RNG::UNIFORM, 60, 200);
    cv::Mat noisy;
    cv::cvtColor(grey, noisy, cv::COLOR_GRAY2BGR);
    // Each strength change, spatial or temporal, gives what a first run at
    // the new strengths gives on the same frame.
    const double changes[][3] = {{4, 6, 4}, {8, 12, 4}};
    // Before the change the spatial strength is 8 and the temporal one 6 x 8 / 4 = 12. The first
    // entry makes them 4 and 6. The second leaves 8 and raises the temporal one to 12 x 8 / 4 =
    // 24, so comparing the spatial value alone would miss it.
    for (const auto& to : changes)
    {
        auto engine = MakeEngine(noisy);
        engine->HQDn3D(8, 6, 4);
        const cv::Mat first = Result(*engine);
        engine->HQDn3D(to[0], to[1], to[2]);
        auto fresh = MakeEngine(first);
        fresh->HQDn3D(to[0], to[1], to[2]);
        EXPECT_EQ(MaxDifference(Result(*engine), Result(*fresh)), 0) << to[0] << " " << to[1];
    }
}

// The engine owns its denoiser and cannot be copied.
static_assert(!std::is_copy_constructible_v<CFiltreEffetCPU>);
// Copy construction and assignment are separate functions, so each needs its own check.
static_assert(!std::is_copy_assignable_v<CFiltreEffetCPU>);

// With a spatial reference of 0 the temporal strength 0 x 0 / 0 has no value and must count as 0.
// The picture is grey because equal channels survive the trip through luma and chroma, which
// colours need not do exactly.
TEST(HQDn3D, ZeroStrengthsChangeNothing)
{
    cv::Mat grey(9, 11, CV_8UC1);
    cv::RNG(5).fill(grey, cv::RNG::UNIFORM, 0, 256);
    cv::Mat picture;
    cv::cvtColor(grey, picture, cv::COLOR_GRAY2BGR);
    auto engine = MakeEngine(picture);
    engine->HQDn3D(0, 0, 0);
    EXPECT_EQ(MaxDifference(Result(*engine), picture), 0);
}

// The source comes in with alpha 0 and must leave with 255. The engine holds three channels
// inside, so GetBitmap has to make the alpha anew.
TEST(Images, BitmapCarriesOpaqueAlpha)
{
    cv::Mat bgra(3, 4, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    CPicture picture;
    picture.SetMatrix(bgra);
    CFiltreEffetCPU engine(CRgbaColor(), &picture);
    const cv::Mat out = engine.GetBitmap(true);
    ASSERT_EQ(out.type(), CV_8UC4);
    std::vector<cv::Mat> planes;
    cv::split(out, planes);
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
    EXPECT_EQ(out.at<cv::Vec4b>(1, 1), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(engine.GetMat().type(), CV_8UC3);
}

// Uniform gives pure blue in OpenCV's order, so it must land in wxImage's third channel. Pixel (2,
// 1) is the last of the 3 x 2 picture and would expose rows that are out of step.
TEST(Images, WxImageIsRedGreenBlue)
{
    auto engine = MakeEngine(Uniform(3, 2, {255, 0, 0}));
    const wxImage image = engine->GetwxImage();
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(image.GetRed(2, 1), 0);
    EXPECT_EQ(image.GetGreen(2, 1), 0);
    EXPECT_EQ(image.GetBlue(2, 1), 255);
}

// GetMat returns a header on the engine's own pixels, so writing to it changes the engine. GetUMat
// returns separate data: it is fetched before the write and must still show the old colour.
TEST(Images, GetMatSharesAndGetUMatCopies)
{
    auto engine = MakeEngine(Uniform(2, 2, {1, 2, 3}));
    cv::Mat shared = engine->GetMat();
    cv::UMat copy = engine->GetUMat();
    shared.setTo(cv::Scalar(9, 9, 9));
    EXPECT_EQ(Result(*engine).at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    EXPECT_EQ(copy.getMat(cv::ACCESS_READ).at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
}

TEST(Images, SetBitmapIgnoresEmptyPicturesAndClearsThePreview)
{
    auto engine = MakeEngine(Uniform(4, 4, {5, 5, 5}));
    CPicture empty;
    // An empty or null picture must leave the present one in place instead of clearing it.
    engine->SetBitmap(&empty);
    engine->SetBitmap(nullptr);
    EXPECT_EQ(engine->GetWidth(), 4);

    // Interpolation builds a 2 x 2 preview, and GetWidth then answers for the preview. A new
    // picture has to drop it, or the width would still be 2 after SetBitmap.
    engine->Interpolation(2, 2, cv::Rect(0, 0, 4, 4), 0, 0, 0, 0, 50);
    EXPECT_EQ(engine->GetWidth(), 2);
    CPicture other;
    other.SetPicture(Uniform(6, 3, {7, 7, 7}));
    engine->SetBitmap(&other);
    EXPECT_EQ(engine->GetWidth(), 6);
    EXPECT_EQ(engine->GetHeight(), 3);
}

// The flag alone has no effect until Interpolation has made a view. Without one, Negatif works on
// the source: 255 - 10 = 245.
TEST(Preview, FlagWithoutAViewChangesTheSource)
{
    auto engine = MakeEngine(Uniform(4, 4, {10, 10, 10}));
    engine->SetPreview(true);
    engine->Negatif();
    EXPECT_EQ(engine->GetBitmap(true).at<cv::Vec4b>(0, 0), cv::Vec4b(245, 245, 245, 255));
}

// GetBitmap(true) returns the source and GetBitmap(false) the view. Negatif must turn the view to
// 245 and leave the source at 10.
TEST(Preview, EffectsChangeTheViewAndLeaveTheSource)
{
    auto engine = MakeEngine(Uniform(8, 8, {10, 10, 10}));
    engine->Interpolation(4, 4, cv::Rect(0, 0, 8, 8), 0, 0, 0, 0, 50);
    engine->Negatif();
    EXPECT_EQ(engine->GetBitmap(true).at<cv::Vec4b>(0, 0), cv::Vec4b(10, 10, 10, 255));
    EXPECT_EQ(engine->GetBitmap(false).at<cv::Vec4b>(0, 0), cv::Vec4b(245, 245, 245, 255));
    EXPECT_EQ(engine->GetWidth(), 4);
    // Leaving the preview makes the engine answer for its source again.
    engine->SetPreview(false);
    EXPECT_EQ(engine->GetWidth(), 8);
}

// A negative clip share and 16-bit channels are errors of the caller and raise OpenCV's exception;
// neither is silently corrected.
TEST(AutoContrast, RejectsNegativePercentAndWrongTypes)
{
    cv::Mat grey(4, 4, CV_8UC1, cv::Scalar(3));
    EXPECT_THROW(CFiltreEffetCPU::BrightnessAndContrastAuto(grey, -1), cv::Exception);
    cv::Mat wide(4, 4, CV_16UC3, cv::Scalar::all(3));
    EXPECT_THROW(CFiltreEffetCPU::BrightnessAndContrastAuto(wide, 1), cv::Exception);
}

// With a single level per channel a stretch would divide by max - min = 0. The picture must come
// back unchanged, alpha included, both with and without clipping.
TEST(AutoContrast, LeavesAFlatPictureAlone)
{
    for (float clip : {0.0f, 1.0f})
    {
        cv::Mat flat(5, 5, CV_8UC4, cv::Scalar(40, 50, 60, 255));
        const cv::Mat before = flat.clone();
        CFiltreEffetCPU::BrightnessAndContrastAuto(flat, clip);
        EXPECT_EQ(cv::norm(flat, before, cv::NORM_INF), 0) << clip;
    }
}

TEST(AutoContrast, ClipsTheTails)
{
    // 100 pixels: one at 0, one at 255, the rest between 100 and 149.
    cv::Mat grey(10, 10, CV_8UC1);
    for (int i = 0; i < 100; ++i)
        grey.at<uchar>(i / 10, i % 10) = static_cast<uchar>(100 + i / 2);
    grey.at<uchar>(0, 0) = 0;
    grey.at<uchar>(9, 9) = 255;
    // The picture already spans 0 to 255, so a plain stretch would change nothing. Clipping 4 %
    // discards the two outliers, and row 2, column 0, which holds 110, moves to about (110 - 100)
    // x 255 / 49 = 52.
    CFiltreEffetCPU::BrightnessAndContrastAuto(grey, 4);
    double lo, hi;
    cv::minMaxLoc(grey, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
    // Without the clip the outliers would keep the middle values in place.
    EXPECT_LT(grey.at<uchar>(2, 0), 60);
}

TEST(Histogram, NormalizeWidensALowContrastPicture)
{
    cv::Mat m(32, 32, CV_8UC3);
    // The columns run from 100 to 100 + 31 / 4 = 107, a span of 7, which normalising has to widen.
    for (int x = 0; x < 32; ++x)
        m.col(x).setTo(cv::Scalar::all(100 + x / 4));
    auto engine = MakeEngine(m);
    engine->HistogramNormalize();
    double lo, hi;
    cv::minMaxLoc(Result(*engine).reshape(1), &lo, &hi);
    EXPECT_GT(hi - lo, 7);
}

TEST(Fusion, BlendsBySizeAndFactor)
{
    const cv::Mat first = Uniform(4, 3, {100, 100, 100});
    // cv::Mat takes rows first, so this is 4 wide and 3 high, like the first picture.
    cv::Mat second(3, 4, CV_8UC4, cv::Scalar(200, 0, 50, 7));
    auto keep = MakeEngine(first);
    EXPECT_EQ(keep->Fusion(second, 1.0f), 0);
    EXPECT_EQ(MaxDifference(Result(*keep), first), 0);
    auto take = MakeEngine(first);
    take->Fusion(second, 0.0f);
    EXPECT_EQ(Result(*take).at<cv::Vec3b>(2, 3), cv::Vec3b(200, 0, 50));
    auto half = MakeEngine(first);
    half->Fusion(second, 0.5f);
    EXPECT_EQ(Result(*half).at<cv::Vec3b>(0, 0), cv::Vec3b(150, 50, 75));
    // One column more makes the sizes differ. Fusion does not scale to fit, so this has to raise
    // an exception.
    auto mismatch = MakeEngine(Uniform(5, 3, {1, 1, 1}));
    EXPECT_THROW(mismatch->Fusion(second, 0.5f), cv::Exception);
}

// The last argument is the picture's share in percent: 100 keeps the picture, 0 shows the texture.
// Both cloud colours are the same green, so the texture is flat whatever the noise.
TEST(Clouds, IntensityChoosesBetweenPictureAndTexture)
{
    const cv::Mat picture = Random(30, 20);
    const CRgbaColor green(0, 200, 0, 255);
    auto keep = MakeEngine(picture);
    keep->Clouds(green, green, 2, 50, 8, 100);
    EXPECT_EQ(MaxDifference(Result(*keep), picture), 0);
    auto texture = MakeEngine(picture);
    texture->Clouds(green, green, 2, 50, 8, 0);
    EXPECT_EQ(MaxDifference(Result(*texture), Uniform(30, 20, {0, 200, 0})), 0);
}

// At 100 and 100 the picture may lose one level to rounding. With power 0 the corner is black, the
// centre in column 4, row 3 keeps its value, and two columns to the right the darkening has begun.
TEST(Vignette, FullRadiusAndPowerKeepThePicture)
{
    const cv::Mat picture = Uniform(9, 7, {128, 128, 128});
    auto engine = MakeEngine(picture);
    engine->Vignette(100, 100);
    EXPECT_LE(MaxDifference(Result(*engine), picture), 1);
    auto dark = MakeEngine(picture);
    dark->Vignette(50, 0);
    const cv::Mat out = Result(*dark);
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_LE(MaxDifference(out.row(3).col(4), picture.row(3).col(4)), 1);
    EXPECT_LT(out.at<cv::Vec3b>(3, 6)[0], 120);
}

// The effect works in Lab, and the conversion there and back can change a byte. The expected
// picture takes the same trip, so the comparison shows the mean shift alone.
TEST(MeanShift, KeepsAUniformPicture)
{
    const cv::Mat picture = Uniform(6, 5, {40, 90, 160});
    auto engine = MakeEngine(picture);
    engine->MeanShift(3, 10);
    cv::Mat lab, back;
    cv::cvtColor(picture, lab, cv::COLOR_BGR2Lab);
    cv::cvtColor(lab, back, cv::COLOR_Lab2BGR);
    EXPECT_EQ(MaxDifference(Result(*engine), back), 0);
}

// Sketch mode returns -1 although it has drawn its result: a flat picture has no lines and turns
// white. A caller cannot take -1 here as a sign of an unchanged picture.
TEST(Cartoon, SketchReturnsFailureCodeAndPlainKeepsFlatColour)
{
    const cv::Mat flat = Uniform(16, 12, {30, 140, 220});
    auto sketch = MakeEngine(flat);
    EXPECT_EQ(sketch->Cartoon(1), -1);
    EXPECT_EQ(Result(*sketch).at<cv::Vec3b>(5, 5), cv::Vec3b(255, 255, 255));
    auto plain = MakeEngine(flat);
    EXPECT_EQ(plain->Cartoon(0), 0);
    EXPECT_EQ(MaxDifference(Result(*plain), flat), 0);
}

TEST(Cartoon, RemoveSpecksFillsALoneBlackPixel)
{
    cv::Mat mask(9, 9, CV_8UC1, cv::Scalar(255));
    mask.at<uchar>(4, 4) = 0;
    CFiltreEffetCPU::CartoonRemoveSpecks(mask);
    EXPECT_EQ(cv::countNonZero(mask), 81);
    // A black pixel with a black neighbour on its ring stays.
    mask.at<uchar>(4, 4) = 0;
    // This pixel lies two rows above the first, so the ring that is tested has a distance of 2.
    // The earlier call left the mask all white, so these two are its black pixels.
    mask.at<uchar>(2, 4) = 0;
    CFiltreEffetCPU::CartoonRemoveSpecks(mask);
    EXPECT_EQ(mask.at<uchar>(4, 4), 0);
}

// The sharp band is the face widened by half its width on each side. For the second face it starts
// at 1 - 6 / 2 = -2, left of the picture, so Bokeh returns -1 and changes nothing. Having no face
// is no failure and returns 0.
TEST(Bokeh, NoFaceOrABandOutsideLeavesThePicture)
{
    const cv::Mat picture = Random(20, 10);
    auto none = MakeEngine(picture);
    EXPECT_EQ(none->Bokeh(5, 5, 0, cv::Rect(8, 2, 4, 4)), 0);
    EXPECT_EQ(MaxDifference(Result(*none), picture), 0);
    auto outside = MakeEngine(picture);
    testing::internal::CaptureStdout();
    EXPECT_EQ(outside->Bokeh(5, 5, 1, cv::Rect(1, 2, 6, 4)), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MaxDifference(Result(*outside), picture), 0);
}

// The face spans columns 16 to 23. Half its width, 4, is added on each side, which gives columns
// 12 to 27. The picture is random, so a blur is bound to show.
TEST(Bokeh, BlursAroundTheFaceBand)
{
    const cv::Mat picture = Random(40, 20);
    auto engine = MakeEngine(picture);
    EXPECT_EQ(engine->Bokeh(3, 5, 1, cv::Rect(16, 2, 8, 6)), 0);
    const cv::Mat out = Result(*engine);
    // Outside the band [12, 28) the picture is blurred.
    EXPECT_GT(MaxDifference(out.colRange(0, 12), picture.colRange(0, 12)), 0);
    // The lower half of the band is kept sharp.
    EXPECT_EQ(MaxDifference(out(cv::Rect(12, 10, 16, 10)), picture(cv::Rect(12, 10, 16, 10))), 0);
}

// Each entry is a setting at which its effect has nothing to change, for instance contrast 100,
// which is a factor of 1. The tolerance is zero, so none of them may send the picture through a
// lossy conversion.
TEST(SmallEffects, NeutralParametersLeaveThePicture)
{
    const cv::Mat picture = Random(12, 9);
    const std::vector<NamedOperation> neutral = {
        {"SwirlAngle0", [](IFiltreEffet& e) { return e.Swirl(20, 0); }},
        {"SwirlRadius0", [](IFiltreEffet& e) { return e.Swirl(0, 90); }},
        {"MotionBlurSigma0", [](IFiltreEffet& e) { return e.MotionBlur(3, 0, 30); }},
        {"WaveStill", [](IFiltreEffet& e) { return e.Wave(5, 5, 300, 0, 0); }},
        {"RedEye", [](IFiltreEffet& e) { return e.RedEye(); }},
        {"LensDistortion0", [](IFiltreEffet& e) { return e.LensDistortion(0); }},
        {"Brightness0Contrast100", [](IFiltreEffet& e) { return e.BrightnessAndContrast(0, 100); }},
        {"MaskingZero", [](IFiltreEffet& e) { return e.SharpenMasking(0); }},
    };
    for (const NamedOperation& op : neutral)
    {
        auto engine = MakeEngine(picture);
        EXPECT_EQ(op.run(*engine), 0) << op.name;
        EXPECT_EQ(MaxDifference(Result(*engine), picture), 0) << op.name;
    }
}

// A missing stabiliser is a valid call: it returns false, meaning that no frame was corrected.
TEST(Stabilize, WithoutStabiliserChangesNothing)
{
    const cv::Mat picture = Random(8, 8);
    auto engine = MakeEngine(picture);
    EXPECT_FALSE(engine->StabilizeVideo(nullptr));
    EXPECT_EQ(MaxDifference(Result(*engine), picture), 0);
}

// Motion is measured between two frames, so the first call can do no more than store its frame: it
// returns false and keeps the picture. The second call has a predecessor and returns true.
TEST(Stabilize, FirstFrameIsBufferedThenFramesAreCorrected)
{
    const cv::Mat picture = Random(64, 48);
    CVideoStabilization stabiliser(5);
    auto engine = MakeEngine(picture);
    EXPECT_FALSE(engine->StabilizeVideo(&stabiliser));
    EXPECT_EQ(stabiliser.GetNbFrameBuffered(), 1);
    EXPECT_EQ(MaxDifference(Result(*engine), picture), 0);
    EXPECT_TRUE(engine->StabilizeVideo(&stabiliser));
}

// A pixel takes its new value from within the given distance below and to the right. The last 3
// rows and columns lack that range and stay. Zero and negative spreads leave no range at all.
TEST(Scatter, ZeroSpreadKeepsAndSpreadMovesPixelsFromBelowRight)
{
    const cv::Mat picture = Random(10, 10);
    auto none = MakeEngine(picture);
    none->Scatter(0);
    EXPECT_EQ(MaxDifference(Result(*none), picture), 0);
    auto negative = MakeEngine(picture);
    negative->Scatter(-4);
    EXPECT_EQ(MaxDifference(Result(*negative), picture), 0);
    auto spread = MakeEngine(picture);
    spread->Scatter(3);
    const cv::Mat out = Result(*spread);
    // The last three rows and columns are not touched.
    EXPECT_EQ(MaxDifference(out.rowRange(7, 10), picture.rowRange(7, 10)), 0);
    EXPECT_GT(MaxDifference(out, picture), 0);
}

// The mask is 1 at the centre and falls towards the corners without reaching 0 at these settings.
// The two distances are right triangles, 6-8-10 and 3-4-5. FastCos is an approximation, held to
// 0.06 at the four points tried.
TEST(VignetteHelpers, MaskDistancesAndFastCos)
{
    cv::Mat mask(11, 11, CV_64FC1);
    CFiltreEffetCPU::VignetteMask(mask, 100, 50);
    EXPECT_DOUBLE_EQ(mask.at<double>(5, 5), 1.0);
    EXPECT_GT(mask.at<double>(0, 0), 0.0);
    EXPECT_LT(mask.at<double>(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(CFiltreEffetCPU::MaxCornerDistance(cv::Size(6, 8), cv::Point(0, 0)), 10.0);
    EXPECT_DOUBLE_EQ(CFiltreEffetCPU::Distance(cv::Point(1, 1), cv::Point(4, 5)), 5.0);
    for (double x : {0.0, 1.0, 2.5, 4.0})
        EXPECT_NEAR(CFiltreEffetCPU::FastCos(x), std::cos(x), 0.06) << x;
}

// Every effect leaves a picture that CPicture::SetPicture stores as BGRA.
TEST(AllEffects, LeaveAFourChannelPicture)
{
    // Each effect gets an engine of its own, so that none works on what another left behind. The
    // return code is ignored here, because a negative one can come with a finished picture, as in
    // Cartoon's sketch mode.
    for (const NamedOperation& op : AllOperations())
    {
        auto engine = MakeEngine(Random(24, 18));
        op.run(*engine);
        const cv::Mat out = engine->GetBitmap(false);
        ASSERT_EQ(out.type(), CV_8UC4) << op.name;
        EXPECT_EQ(engine->GetMat().type(), CV_8UC3) << op.name;
        CPicture picture;
        picture.SetPicture(out);
        EXPECT_TRUE(picture.IsOk()) << op.name;
        EXPECT_EQ(picture.GetMatrix().type(), CV_8UC4) << op.name;
        EXPECT_EQ(picture.GetWidth(), engine->GetWidth()) << op.name;
    }
}

// A one-pixel picture goes through every effect and stays one pixel
// (the turns aside, which keep it one pixel as well).
TEST(AllEffects, HandleAOnePixelPicture)
{
    for (const NamedOperation& op : AllOperations())
    {
        // One pixel has no neighbours and no range of greys, so a division by width - 1 or by max
        // - min would show up here.
        auto engine = MakeEngine(Uniform(1, 1, {90, 100, 110}));
        // An uncaught exception would end the loop. Caught here, it is reported with the effect's
        // name and the remaining effects still run.
        try
        {
            op.run(*engine);
        }
        catch (const cv::Exception& e)
        {
            ADD_FAILURE() << op.name << ": " << e.what();
        }
        EXPECT_EQ(engine->GetWidth(), 1) << op.name;
        EXPECT_EQ(engine->GetHeight(), 1) << op.name;
        EXPECT_EQ(engine->GetBitmap(false).type(), CV_8UC4) << op.name;
    }
}

// An engine without a picture never crashes: an effect either does nothing
// or reports OpenCV's rejection, and the engine stays empty.
TEST(AllEffects, OnAnEmptyEngineNeverCrash)
{
    // The capture spans the whole loop and is closed after it. The checks inside are EXPECT and
    // not ASSERT, since an early return would leave stdout captured.
    testing::internal::CaptureStdout();
    for (const NamedOperation& op : AllOperations())
    {
        CFiltreEffetCPU engine(CRgbaColor(), nullptr);
        try
        {
            op.run(engine);
        }
        catch (const cv::Exception&)
        {
        }
        EXPECT_EQ(engine.GetWidth(), 0) << op.name;
        EXPECT_TRUE(engine.GetBitmap(false).empty()) << op.name;
        EXPECT_FALSE(engine.GetwxImage().IsOk()) << op.name;
    }
    testing::internal::GetCapturedStdout();
}

namespace
{
struct ExtremeCase
{
    const char* name;
    std::function<int(IFiltreEffet&)> run;
    int expected;  // result code; 99: OpenCV rejects the parameters
};

class ExtremeParameters : public ::testing::TestWithParam<ExtremeCase>
{
};
}

// Parameters at or beyond their range either run, report failure, or raise
// OpenCV's error for the effect front to catch; the picture keeps its size.
TEST_P(ExtremeParameters, RunOrFailCleanly)
{
    const ExtremeCase& c = GetParam();
    auto engine = MakeEngine(Random(16, 12));
    // This start value survives if run throws, which is how the marker 99 comes to stand for a
    // rejection by OpenCV.
    int result = 99;
    testing::internal::CaptureStdout();
    try
    {
        result = c.run(*engine);
    }
    catch (const cv::Exception&)
    {
    }
    // Both ways out of the try block pass here, so stdout is released in either case.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(engine->GetWidth(), 16);
    EXPECT_EQ(engine->GetHeight(), 12);
    EXPECT_EQ(engine->GetBitmap(false).type(), CV_8UC4);
}

// The outcome depends on the effect as well as on the value. GaussianBlur(2, -3) lets OpenCV
// derive the box from sigma, but (0, 0) gives it nothing to derive from and throws. An even box
// throws in GaussianBlur and gives -1 in Bokeh. The huge face gives -1 too, as its band would
// start at 10 - 400 / 2 = -190.
INSTANTIATE_TEST_SUITE_P(
    Effects, ExtremeParameters,
    ::testing::Values(
        ExtremeCase{"BlurZero", [](IFiltreEffet& e) { return e.Blur(0); }, 99},
        ExtremeCase{"BlurHuge", [](IFiltreEffet& e) { return e.Blur(500); }, 0},
        ExtremeCase{"GaussianBoxFromSigma", [](IFiltreEffet& e) { return e.GaussianBlur(2, -3); }, 0},
        ExtremeCase{"GaussianNothing", [](IFiltreEffet& e) { return e.GaussianBlur(0, 0); }, 99},
        ExtremeCase{"NlMeansNoTemplate", [](IFiltreEffet& e) { return e.NlMeans(3, 3, 0, 0); }, 0},
        ExtremeCase{"BilateralHugeDiameter", [](IFiltreEffet& e) { return e.Bilateral(61, 500, 500); }, 0},
        ExtremeCase{"MaskingHuge", [](IFiltreEffet& e) { return e.SharpenMasking(1000); }, 0},
        ExtremeCase{"HQDn3DHuge", [](IFiltreEffet& e) { return e.HQDn3D(10000, 10000, 1); }, 0},
        ExtremeCase{"BrightnessHuge", [](IFiltreEffet& e) { return e.BrightnessAndContrast(1e6, -1e6); }, 0},
        ExtremeCase{"PosterizeHuge", [](IFiltreEffet& e) { return e.Posterize(1e9f, 0); }, 0},
        ExtremeCase{"SolarizeNegative", [](IFiltreEffet& e) { return e.Solarize(-300); }, 0},
        ExtremeCase{"MosaicNegative", [](IFiltreEffet& e) { return e.Mosaic(-4); }, 0},
        ExtremeCase{"SwirlHuge", [](IFiltreEffet& e) { return e.Swirl(1e6f, 1e4f); }, 0},
        ExtremeCase{"LensDistortionNegative", [](IFiltreEffet& e) { return e.LensDistortion(-400); }, 0},
        ExtremeCase{"MotionBlurLong", [](IFiltreEffet& e) { return e.MotionBlur(40, 8, 123); }, 0},
        ExtremeCase{"MotionBlurAutomatic", [](IFiltreEffet& e) { return e.MotionBlur(0, 2, -45); }, 0},
        ExtremeCase{"WaveHighAndWide", [](IFiltreEffet& e) { return e.Wave(-40, 900, 32767, 50, 20); }, 0},
        ExtremeCase{"VignetteZero", [](IFiltreEffet& e) { return e.Vignette(0, 0); }, 0},
        ExtremeCase{
            "CloudsNoOctave",
            [](IFiltreEffet& e) { return e.Clouds(CRgbaColor(), CRgbaColor(255, 255, 255, 255), 500, 500, 0, 50); }, 0},
        ExtremeCase{"LensFlareFarAway", [](IFiltreEffet& e) { return e.LensFlare(-900, 900, 30, 0, 5, 720, 300); }, 0},
        ExtremeCase{"MeanShiftZero", [](IFiltreEffet& e) { return e.MeanShift(0, 0); }, 0},
        ExtremeCase{"BokehHugeFace", [](IFiltreEffet& e) { return e.Bokeh(3, 3, 1, cv::Rect(10, 0, 400, 400)); }, -1},
        ExtremeCase{"BokehEvenBox", [](IFiltreEffet& e) { return e.Bokeh(3, 4, 1, cv::Rect(8, 0, 4, 4)); }, -1}),
    [](const auto& info) { return std::string(info.param.name); });
