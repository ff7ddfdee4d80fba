// The OpenCL engine on PoCL, checked against the CPU engine, and its own
// edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "OpenCLTestSupport.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/VideoStabilization.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
#include "resources/ResourceLibrary.h"
#include <wx/filefn.h>
#include "settings/LumivexConfigParam.h"

using namespace filtre_test;
using Lumivex::FiltreEffet::COpenCLEffect;
using Lumivex::OpenCL::COpenCLFilter;

namespace
{
// Largest and mean absolute difference per channel value (0 ... 255) that the
// OpenCL engine may show against the CPU engine. Exact ports are held to 0 or
// 1; OpenCV's OpenCL paths round in their own way (1 or 2); the two NL-means
// variants (the CPU denoises in Lab, the OpenCL engine its luma only) differ
// in a few pixels. Float geometry on the device may land a sample on the
// neighbouring pixel, and Canny's hysteresis may move an edge by a pixel: for
// those rows (nearby) the largest difference is measured against the range of
// the CPU result's 3 x 3 neighbourhood instead of its pixel.
struct Tolerance
{
    // Goes into the printed report and into each assertion message, so a failing row can be told
    // from the others.
    const char* name;
    // Applies one operation to whichever engine it is given and returns its status. Both engines
    // run the same callable, so their parameters cannot drift apart.
    std::function<int(IFiltreEffet&)> run;
    // For a nearby row this is the distance outside the neighbourhood's range, so 0 there still
    // lets a value lie anywhere between the smallest and the largest of the nine pixels.
    int maxDifference;
    // Measured pixel against pixel in nearby rows too, so a result that is displaced over large
    // areas still fails on this bound.
    double meanDifference;
    bool nearby = false;
    // The picture of the row when the common one will not do.
    cv::Mat picture = cv::Mat();
};

// Steps of every contrast from 10 to 250, across and down: an edge detector
// with other thresholds keeps or drops some of them.
cv::Mat Steps()
{
    // The size leaves room for twelve bars in the upper half and twelve lines in the lower half.
    // Everything else stays black, so a step's contrast equals its level.
    cv::Mat picture(72, 96, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int i = 0; i < 12; ++i)
    {
        // The division is done in integers before the result becomes a double: i = 1 gives 10 + 21
        // = 31 and i = 11 gives 10 + 240 = 250.
        const double level = 10 + i * 240 / 11;
        // Bars are 4 pixels wide with gaps of 4. The last one starts at 11 * 8 + 4 = 92 and ends
        // at column 95, the last of the picture.
        cv::rectangle(picture, cv::Rect(i * 8 + 4, 6, 4, 24), cv::Scalar::all(level), cv::FILLED);
        // Lines one pixel high on every third row, from row 36 to row 69. They start below the
        // bars, which end at row 29, so the two patterns do not overlap.
        cv::rectangle(picture, cv::Rect(6, 36 + i * 3, 80, 1), cv::Scalar::all(level), cv::FILLED);
    }
    return picture;
}

// How far each value of actual lies outside the range of expected's 3 x 3
// neighbourhood, at the most.
int DistanceFromNeighbourhood(const cv::Mat& expected, const cv::Mat& actual)
{
    // 256 is more than two 8-bit values can differ by, so a wrong size or type exceeds every
    // tolerance in the table instead of making the subtractions below throw.
    if (expected.size() != actual.size() || expected.type() != actual.type())
        return 256;
    cv::Mat low, high, below, above;
    // An empty kernel makes OpenCV use a 3 x 3 rectangle. Erosion then yields the smallest value
    // of the neighbourhood and dilation the largest, for each channel on its own.
    cv::erode(expected, low, cv::Mat());
    cv::dilate(expected, high, cv::Mat());
    // Subtraction of 8-bit pictures stops at 0, so a value inside the range counts nothing on
    // either side. With a range of 40 to 60, an actual value of 65 gives 0 below and 5 above, and
    // 50 gives 0 for both.
    cv::subtract(low, actual, below);
    cv::subtract(actual, high, above);
    double worstBelow = 0, worstAbove = 0;
    // minMaxLoc with several channels is refused by OpenCV, so the channels are laid out as one
    // wide single-channel picture first.
    cv::minMaxLoc(below.reshape(1), nullptr, &worstBelow);
    cv::minMaxLoc(above.reshape(1), nullptr, &worstAbove);
    return static_cast<int>(std::max(worstBelow, worstAbove));
}

const CRgbaColor kRed(255, 0, 0, 255);

// Builds the rows afresh for the caller. A row without a picture of its own keeps the empty
// default, which the test replaces with the common picture.
std::vector<Tolerance> ToleranceTable()
{
    // The Fusion row captures this by value. The copied cv::Mat header shares the
    // reference-counted pixels and keeps them alive after this function has returned.
    const cv::Mat second = Random(96, 72, 5);
    return {
        {"GrayLevel", [](IFiltreEffet& e) { return e.GrayLevel(); }, 1, 0.05},
        {"NoirEtBlanc", [](IFiltreEffet& e) { return e.NoirEtBlanc(); }, 0, 0},
        {"Sepia", [](IFiltreEffet& e) { return e.Sepia(); }, 1, 0.05},
        {"Negatif", [](IFiltreEffet& e) { return e.Negatif(); }, 0, 0},
        {"BrightnessAndContrast", [](IFiltreEffet& e) { return e.BrightnessAndContrast(20, 120); }, 1, 0.05},
        {"AutoBrightnessAndContrast", [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(1.0f); }, 1, 0.05},
        {"AutoBrightnessAndContrast0", [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(0.0f); }, 1, 0.05},
        {"RgbFilter", [](IFiltreEffet& e) { return e.RgbFilter(10, -20, 30); }, 0, 0},
        {"PhotoFiltre", [](IFiltreEffet& e) { return e.PhotoFiltre(kRed, 30); }, 1, 0.05},
        {"Posterize", [](IFiltreEffet& e) { return e.Posterize(4, 1); }, 0, 0},
        // Levels below 2 and above 16 are held to those bounds.
        {"Posterize1", [](IFiltreEffet& e) { return e.Posterize(1, 1); }, 0, 0},
        {"Posterize20", [](IFiltreEffet& e) { return e.Posterize(20, 1); }, 0, 0},
        {"Solarize", [](IFiltreEffet& e) { return e.Solarize(128); }, 0, 0},
        {"Soften", [](IFiltreEffet& e) { return e.Soften(); }, 1, 0.05},
        {"Blur", [](IFiltreEffet& e) { return e.Blur(3); }, 8, 0.05},
        {"GaussianBlur", [](IFiltreEffet& e) { return e.GaussianBlur(2, 5); }, 1, 0.05},
        {"Emboss", [](IFiltreEffet& e) { return e.Emboss(); }, 1, 0.05},
        {"Sharpen", [](IFiltreEffet& e) { return e.Sharpen(); }, 1, 0.05},
        {"SharpenStrong", [](IFiltreEffet& e) { return e.SharpenStrong(); }, 1, 0.05},
        {"SharpenMasking", [](IFiltreEffet& e) { return e.SharpenMasking(1.5f); }, 2, 0.1},
        {"Erode", [](IFiltreEffet& e) { return e.Erode(); }, 0, 0},
        {"Dilate", [](IFiltreEffet& e) { return e.Dilate(); }, 0, 0},
        {"Median", [](IFiltreEffet& e) { return e.Median(); }, 4, 0.02},
        {"Edge", [](IFiltreEffet& e) { return e.Edge(); }, 0, 0.5, true},
        // Mostly edges, each of which may move by a pixel: a larger mean.
        {"EdgeOfSteps", [](IFiltreEffet& e) { return e.Edge(); }, 0, 5.0, true, Steps()},
        {"Noise", [](IFiltreEffet& e) { return e.Noise(); }, 1, 0.01},
        {"Bilateral", [](IFiltreEffet& e) { return e.Bilateral(5, 30, 30); }, 2, 0.1},
        {"NlMeans", [](IFiltreEffet& e) { return e.NlMeans(3, 3, 7, 21); }, 16, 2.0},
        {"HQDn3D", [](IFiltreEffet& e) { return e.HQDn3D(4, 6, 4); }, 0, 0},
        {"HQDn3DTwice",
         [](IFiltreEffet& e) {
             // The first call leaves its history in the engine's denoiser, and the second filters
             // the already filtered picture against it. Only the second status is returned, but an
             // engine that lost the history would differ in the pixels.
             e.HQDn3D(4, 6, 4);
             return e.HQDn3D(4, 6, 4);
         },
         0, 0},
        // Other chroma and temporal strengths at the same luma strength start
        // a new denoiser, as on the CPU engine.
        {"HQDn3DNewStrengths",
         [](IFiltreEffet& e) {
             // Only the first strength, 4, is the same in both calls; 6 becomes 2 and 4 becomes 9.
             // A denoiser reused on the strength of the first value alone would go on with the old
             // settings and miss the exact match.
             e.HQDn3D(4, 6, 4);
             return e.HQDn3D(4, 2, 9);
         },
         0, 0},
        {"FlipVertical", [](IFiltreEffet& e) { return e.FlipVertical(); }, 0, 0},
        {"FlipHorizontal", [](IFiltreEffet& e) { return e.FlipHorizontal(); }, 0, 0},
        {"Rotate90", [](IFiltreEffet& e) { return e.Rotate90(); }, 0, 0},
        {"Rotate270", [](IFiltreEffet& e) { return e.Rotate270(); }, 0, 0},
        {"Rotate180", [](IFiltreEffet& e) { return e.Rotate180(); }, 0, 0},
        {"RotateFree", [](IFiltreEffet& e) { return e.RotateFree(30, 0, 0); }, 2, 0.1},
        {"LensDistortion", [](IFiltreEffet& e) { return e.LensDistortion(50); }, 0, 0.05, true},
        {"Mosaic", [](IFiltreEffet& e) { return e.Mosaic(7); }, 0, 0},
        // The mosaic filter's slider reaches 0.
        {"Mosaic0", [](IFiltreEffet& e) { return e.Mosaic(0); }, 0, 0},
        {"Swirl", [](IFiltreEffet& e) { return e.Swirl(30, 40); }, 0, 0.05, true},
        {"SwirlRadius0", [](IFiltreEffet& e) { return e.Swirl(0, 40); }, 0, 0},
        {"MotionBlur", [](IFiltreEffet& e) { return e.MotionBlur(4, 2, 30); }, 2, 0.2},
        {"Fusion", [second](IFiltreEffet& e) { return e.Fusion(second, 0.3f); }, 1, 0.05},
        {"Interpolation",
         [](IFiltreEffet& e) {
             // The row supplies its own 0 after making the view, so the status check says nothing
             // here and the size and pixel comparisons carry the row.
             e.Interpolation(150, 110, cv::Rect(0, 0, 150, 110), 0, 0, 0, 0, 156);
             return 0;
         },
         2, 0.25},
        {"InterpolationTurned",
         [](IFiltreEffet& e) {
             // The rectangle is larger than the 60 x 50 view and starts at 20, 10, so this row
             // covers a cut-out, a horizontal flip, a quarter turn and an enlargement together.
             e.Interpolation(60, 50, cv::Rect(20, 10, 144, 192), 0, 1, 0, 90, 200);
             return 0;
         },
         2, 0.25},
        {"InterpolationThenSepia",
         [](IFiltreEffet& e) {
             // Once a view exists, effects work on it and not on the source. The row compares the
             // toned view, here flipped vertically, turned by 180 degrees and halved.
             e.Interpolation(48, 36, cv::Rect(0, 0, 48, 36), 0, 0, 1, 180, 50);
             return e.Sepia();
         },
         2, 0.1},
    };
}
}

// Runs each row on a new pair of engines and compares their current pictures. The measured values
// are printed beside the bounds, so a change that stays within tolerance can still be seen.
TEST_F(OpenCLTest, EveryOfferedOperationMatchesTheCpuEngine)
{
    const cv::Mat common = TestPicture();
    printf("%-28s %5s %8s   (tolerance)\n", "operation", "max", "mean");
    for (const Tolerance& row : ToleranceTable())
    {
        const cv::Mat& picture = row.picture.empty() ? common : row.picture;
        // New engines for every row: a view, a changed picture or a denoiser history from one row
        // would otherwise reach the next.
        auto cpu = MakeEngine(picture);
        auto gpu = MakeOpenCLEngine(picture);
        // A failed status ends the whole test, because there would be no result worth comparing.
        // The tolerance checks further down only record a failure and let the remaining rows run.
        ASSERT_EQ(row.run(*cpu), 0) << row.name;
        ASSERT_EQ(row.run(*gpu), 0) << row.name;
        const cv::Mat expected = CurrentOf(*cpu);
        const cv::Mat actual = CurrentOf(*gpu);
        // Rotations and views change the size, and the difference of two pictures has a meaning
        // only when their sizes agree.
        ASSERT_EQ(actual.size(), expected.size()) << row.name;
        const int maxDiff = row.nearby ? DistanceFromNeighbourhood(expected, actual) : MaxDifference(expected, actual);
        const double meanDiff = MeanDifference(expected, actual);
        printf("%-28s %5d %8.4f   (%d, %.2f)\n", row.name, maxDiff, meanDiff, row.maxDifference, row.meanDifference);
        EXPECT_LE(maxDiff, row.maxDifference) << row.name;
        EXPECT_LE(meanDiff, row.meanDifference) << row.name;
    }
}

// Repeats one blur on 30 new engines. A dependence on the order of the work items shows up as a
// difference between runs, even when each run is close to the CPU result.
TEST_F(OpenCLTest, BoxBlurGivesTheSamePixelsOnEveryRun)
{
    // Blurred in place, work items read neighbours others had already
    // written: runs differed by a few levels.
    const cv::Mat picture = TestPicture();
    auto cpu = MakeEngine(picture);
    ASSERT_EQ(cpu->Blur(3), 0);
    const cv::Mat expected = CurrentOf(*cpu);
    cv::Mat first;
    for (int run = 0; run < 30; ++run)
    {
        SCOPED_TRACE(run);
        auto gpu = MakeOpenCLEngine(picture);
        ASSERT_EQ(gpu->Blur(3), 0);
        const cv::Mat actual = CurrentOf(*gpu);
        // The first run becomes the reference. Later runs must equal it exactly, while the CPU
        // result is only approached within one level.
        if (first.empty())
            first = actual;
        EXPECT_EQ(MaxDifference(first, actual), 0);
        EXPECT_LE(MaxDifference(expected, actual), 1);
    }
}

// Checks that a refused operation reports -1 and leaves both the source and an existing view
// untouched, so a caller can go on with the picture it had.
TEST_F(OpenCLTest, OperationsNotOfferedReturnMinusOneAndChangeNothing)
{
    const cv::Mat picture = TestPicture(40, 30);
    const std::set<std::string> notOffered = {
        "HistogramNormalize", "HistogramEqualize", "Bokeh",  "OilPainting", "Cartoon", "CartoonSkin", "CartoonStrong",
        "Vignette",           "MeanShift",         "Clouds", "LensFlare",   "Wave",    "RedEye"};
    int seen = 0;
    // The operations come from the shared list and are filtered by name; those the OpenCL engine
    // does offer are skipped.
    for (const NamedOperation& op : AllOperations())
    {
        if (notOffered.count(op.name) == 0)
            continue;
        ++seen;
        for (bool withPreview : {false, true})
        {
            auto engine = MakeOpenCLEngine(picture);
            // The view is half the 40 x 30 source. With it in place the current picture and the
            // source are different pictures, and both have to stay as they were.
            if (withPreview)
                engine->Interpolation(20, 15, cv::Rect(0, 0, 20, 15), 0, 0, 0, 0, 50);
            const cv::Mat before = CurrentOf(*engine);
            EXPECT_EQ(op.run(*engine), -1) << op.name;
            EXPECT_EQ(MaxDifference(CurrentOf(*engine), before), 0) << op.name;
            EXPECT_EQ(MaxDifference(SourceOf(*engine), picture), 0) << op.name;
        }
    }
    // A name in the set that the shared list does not contain would otherwise be passed over in
    // silence and its operation never tried.
    EXPECT_EQ(seen, static_cast<int>(notOffered.size()));

    auto engine = MakeOpenCLEngine(picture);
    CVideoStabilization stabiliser(3);
    // Stabilisation answers true yet hands no frame to the stabiliser, as its count of 0 shows.
    // The null pointer on the next line must therefore be accepted as well.
    EXPECT_TRUE(engine->StabilizeVideo(&stabiliser));
    EXPECT_TRUE(engine->StabilizeVideo(nullptr));
    EXPECT_EQ(stabiliser.GetNbFrameBuffered(), 0);
    EXPECT_EQ(MaxDifference(CurrentOf(*engine), picture), 0);
}

// Covers failure at three levels: no resource database, an unknown program key, and a known
// program without the kernel. Each must print one message and leave the pixels alone.
TEST_F(OpenCLTest, AMissingProgramPrintsTheMessageAndKeepsThePicture)
{
    const cv::Mat picture = TestPicture(40, 30);
    struct Case
    {
        const char* name;
        std::function<int(IFiltreEffet&)> run;
    };
    const std::vector<Case> cases = {
        {"Soften", [](IFiltreEffet& e) { return e.Soften(); }},
        {"Mosaic", [](IFiltreEffet& e) { return e.Mosaic(4); }},
        {"LensDistortion", [](IFiltreEffet& e) { return e.LensDistortion(50); }},
        {"MotionBlur", [](IFiltreEffet& e) { return e.MotionBlur(4, 2, 30); }},
        {"Noise", [](IFiltreEffet& e) { return e.Noise(); }},
        {"Posterize", [](IFiltreEffet& e) { return e.Posterize(4, 1); }},
        {"Solarize", [](IFiltreEffet& e) { return e.Solarize(100); }},
        {"Swirl", [](IFiltreEffet& e) { return e.Swirl(20, 40); }},
        {"SharpenMasking", [](IFiltreEffet& e) { return e.SharpenMasking(1.5f); }},
    };
    // Without the resource database no program file can be found.
    CResourceLibrary::CloseResourceDatabase();
    // Only non-fatal checks are used while the database is closed. A fatal one would leave the
    // test before the line that opens it again.
    for (const Case& c : cases)
    {
        auto engine = MakeOpenCLEngine(picture);
        testing::internal::CaptureStderr();
        const int result = c.run(*engine);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << c.name;
        // The text is compared as a whole, so an effect that printed the message twice or added
        // other output would fail.
        EXPECT_EQ(out, "OpenCL: the kernel did not run\n") << c.name;
        EXPECT_EQ(MaxDifference(CurrentOf(*engine), picture), 0) << c.name;
    }

    // A key the database does not name, and a kernel its program lacks.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    COpenCLFilter filter;
    cv::UMat image;
    picture.copyTo(image);
    testing::internal::CaptureStderr();
    // The filter reports failure as false, where the engine turns it into -1. Both failing calls
    // share one capture, hence the message twice in the expected text.
    EXPECT_FALSE(filter.Soften("IDR_OPENCL_NOSUCHPROGRAM", "Soften", image));
    EXPECT_FALSE(filter.Soften("IDR_OPENCL_SOFTEN", "NoSuchKernel", image));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "OpenCL: the kernel did not run\nOpenCL: the kernel did not run\n");
    EXPECT_EQ(MaxDifference(image.getMat(cv::ACCESS_READ), picture), 0);
    // The same filter object must still work with a correct key and kernel: the two failures
    // before it may not leave a lasting state.
    EXPECT_TRUE(filter.Soften("IDR_OPENCL_SOFTEN", "Soften", image));
}

// In a uniform picture the darkest and the brightest grey are equal, so there is no range to
// stretch. Black, middle grey and white are each tried with every clip value.
TEST_F(OpenCLTest, AutoContrastStopsOnAUniformPicture)
{
    for (int value : {0, 77, 255})
        for (float clip : {0.0f, 1.0f, 50.0f, 250.0f})
        {
            const cv::Mat picture = Uniform(32, 24, cv::Vec3b(value, value, value));
            auto engine = MakeOpenCLEngine(picture);
            // The engine reports success even though nothing was changed; the filter below tells
            // the same case apart by returning false.
            EXPECT_EQ(engine->AutoBrightnessAndContrast(clip), 0) << value << " " << clip;
            EXPECT_EQ(MaxDifference(CurrentOf(*engine), picture), 0) << value << " " << clip;

            COpenCLFilter filter;
            cv::UMat image;
            picture.copyTo(image);
            EXPECT_FALSE(filter.BrightnessAndContrastAuto(image, clip));
        }
}

// Each column holds one grey level, so with a clip of 0 the ends of the range are known exactly.
// The darkest, 50, has to become 0 and the brightest, 200, has to become 255, a gain of 255 / 150
// = 1.7.
TEST_F(OpenCLTest, AutoContrastStretchesTheGreyRange)
{
    cv::Mat picture(10, 16, CV_8UC3);
    for (int x = 0; x < 16; ++x)
    {
        const int grey = 50 + x * 10;  // 50 ... 200
        picture.col(x).setTo(cv::Scalar(grey, grey, grey));
    }
    COpenCLFilter filter;
    cv::UMat image;
    picture.copyTo(image);
    EXPECT_TRUE(filter.BrightnessAndContrastAuto(image, 0));
    // The clone owns its pixels, so the checks do not depend on the mapping of the device buffer
    // staying open.
    const cv::Mat out = image.getMat(cv::ACCESS_READ).clone();
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(0, 15), cv::Vec3b(255, 255, 255));
}

// The CPU engine denoises in colour, so the table above can hold NL-means
// only loosely; against the luma-only denoising on the host it is held to
// one step, which a wrong strength or window would not pass.
TEST_F(OpenCLTest, NlMeansDenoisesTheLumaOnly)
{
    // A smooth picture with mild noise, which the strength decides about.
    cv::Mat picture = TestPicture(48, 36);
    // Signed 16-bit values keep the negative half of the noise, which an 8-bit picture would cut
    // off at 0. The sum is limited to 0 ... 255 only when it is converted back.
    cv::Mat noise(picture.size(), CV_16SC3);
    // A fixed seed gives the same noise on every run, so the bounds below are always tested on the
    // same picture.
    cv::RNG(3).fill(noise, cv::RNG::NORMAL, 0, 8);
    picture.convertTo(picture, CV_16SC3);
    picture += noise;
    picture.convertTo(picture, CV_8UC3);
    cv::Mat ycrcb;
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    // Only plane 0, the luma, is filtered; the two chroma planes are merged back as they were. The
    // input is cloned because the result goes into the same plane.
    cv::fastNlMeansDenoising(planes[0].clone(), planes[0], 9.0f, 7, 21);
    cv::merge(planes, ycrcb);
    cv::Mat expected;
    cv::cvtColor(ycrcb, expected, cv::COLOR_YCrCb2BGR);

    auto engine = MakeOpenCLEngine(picture);
    // The first, third and fourth values match the 9, 7 and 21 of the host call. The second, 3,
    // has no counterpart there and must not show in the result.
    EXPECT_EQ(engine->NlMeans(9, 3, 7, 21), 0);
    const cv::Mat actual = CurrentOf(*engine);
    // OpenCV's OpenCL denoiser rounds by one now and then.
    EXPECT_LE(MaxDifference(expected, actual), 1);
    // With no difference larger than 1, the mean is the share of channel values that are off by
    // one: at most 55 percent of them.
    EXPECT_LE(MeanDifference(expected, actual), 0.55);
}

// Exercises the filter directly, without an engine around it: the exact black and white threshold,
// and effect names it does not know.
TEST_F(OpenCLTest, ColourEffectEdgeCases)
{
    COpenCLFilter filter;
    // Grey 127 is not above the threshold, 128 is.
    cv::Mat picture(2, 2, CV_8UC3, cv::Scalar(127, 127, 127));
    picture.at<cv::Vec3b>(1, 1) = cv::Vec3b(128, 128, 128);
    cv::UMat image;
    picture.copyTo(image);
    filter.ColorEffect("NoirEtBlanc", image);
    const cv::Mat out = image.getMat(cv::ACCESS_READ).clone();
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), cv::Vec3b(255, 255, 255));

    const cv::Mat test = TestPicture(20, 10);
    test.copyTo(image);
    // An unknown name is no error: both calls return without a status to look at, and the picture
    // must come out unchanged.
    filter.ColorEffect("Unknown", image);
    filter.ErodeDilate("Unknown", image);
    EXPECT_EQ(MaxDifference(image.getMat(cv::ACCESS_READ), test), 0);
}

// The level is a float but only its whole part counts, so 3.9 has to give the same picture as 3.0.
TEST_F(OpenCLTest, PosterizeTruncatesTheLevel)
{
    const cv::Mat picture = TestPicture(30, 20);
    auto run = [&](float level) {
        auto engine = MakeOpenCLEngine(picture);
        EXPECT_EQ(engine->Posterize(level, 1), 0);
        return CurrentOf(*engine);
    };
    const cv::Mat three = run(3.0f);
    EXPECT_EQ(MaxDifference(run(3.9f), three), 0);
    // Shows that the level matters for this picture at all; without it the equality above would
    // also hold for an effect that ignored its level.
    EXPECT_GT(MaxDifference(run(4.0f), three), 0);
}

// The two ends of the intensity: 0 must leave each pixel as it was, and 100 must replace it
// completely with the colour.
TEST_F(OpenCLTest, PhotoFiltreIntensityBounds)
{
    const cv::Mat picture = TestPicture(30, 20);
    const CRgbaColor colour(200, 100, 50, 255);
    auto none = MakeOpenCLEngine(picture);
    none->PhotoFiltre(colour, 0);
    EXPECT_EQ(MaxDifference(CurrentOf(*none), picture), 0);
    auto full = MakeOpenCLEngine(picture);
    full->PhotoFiltre(colour, 100);
    // The colour is given as red, green, blue and the picture stores blue first, so 200, 100, 50
    // is expected as 50, 100, 200.
    EXPECT_EQ(MaxDifference(CurrentOf(*full), Uniform(30, 20, cv::Vec3b(50, 100, 200))), 0);
}

// A quarter turn must swap the sides exactly, 200 x 100 becoming 100 x 200 without an extra row or
// column from rounding. An angle of 0 must not blur the picture by resampling it.
TEST_F(OpenCLTest, RotateFreeSizes)
{
    const cv::Mat picture = TestPicture(200, 100);
    auto quarter = MakeOpenCLEngine(picture);
    quarter->RotateFree(90, 0, 0);
    EXPECT_EQ(quarter->GetWidth(), 100);
    EXPECT_EQ(quarter->GetHeight(), 200);
    auto none = MakeOpenCLEngine(picture);
    none->RotateFree(0, 0, 0);
    EXPECT_EQ(MaxDifference(CurrentOf(*none), picture), 0);
}

TEST_F(OpenCLTest, PicturesComeInWithoutAlphaAndGoOutAsAsked)
{
    // An engine may be built from a picture without pixels or from a null pointer. Both report a
    // size of 0 and hand out empty pictures.
    CPicture nothing;
    COpenCLEffect empty(CRgbaColor(), &nothing);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 0);
    EXPECT_TRUE(empty.GetMat().empty());
    COpenCLEffect none(CRgbaColor(), nullptr);
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_TRUE(none.GetBitmap(true).empty());

    // The incoming alpha of 40 is dropped: the four-channel result carries 255 in its place, while
    // blue, green and red pass through.
    cv::Mat bgra(12, 16, CV_8UC4, cv::Scalar(10, 20, 30, 40));
    auto engine = MakeOpenCLEngine(bgra);
    const cv::Mat mat = engine->GetMat();
    ASSERT_EQ(mat.type(), CV_8UC4);
    EXPECT_EQ(mat.at<cv::Vec4b>(5, 5), cv::Vec4b(10, 20, 30, 255));
    EXPECT_EQ(engine->GetUMat().type(), CV_8UC4);
    EXPECT_EQ(engine->GetBitmap(true).type(), CV_8UC3);
    const wxImage image = engine->GetwxImage();
    ASSERT_TRUE(image.IsOk());
    // wxImage names its channels, so red is the third value of the blue-first pixel, 30, and blue
    // is the first, 10.
    EXPECT_EQ(image.GetRed(3, 3), 30);
    EXPECT_EQ(image.GetBlue(3, 3), 10);
    EXPECT_FALSE(image.HasAlpha());

    // A single-channel picture is spread over all three colour channels, here 90 in each.
    cv::Mat grey(12, 16, CV_8UC1, cv::Scalar(90));
    auto fromGrey = MakeOpenCLEngine(grey);
    EXPECT_EQ(CurrentOf(*fromGrey).at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
}

TEST_F(OpenCLTest, EffectsChangeThePreviewOnceThereIsOne)
{
    const cv::Mat picture = TestPicture(40, 30);
    auto engine = MakeOpenCLEngine(picture);
    // The flag alone, without a preview: effects work on the source.
    engine->SetPreview(true);
    // Inverting the source here makes it differ from the original picture, so the later checks can
    // tell whether the source or the view was changed.
    engine->Negatif();
    cv::Mat negative;
    cv::bitwise_not(picture, negative);
    EXPECT_EQ(MaxDifference(SourceOf(*engine), negative), 0);

    engine->Interpolation(20, 15, cv::Rect(0, 0, 20, 15), 0, 0, 0, 0, 50);
    EXPECT_EQ(engine->GetWidth(), 20);
    // Taken before the effect, as the expected result is the inverse of this view and not a scaled
    // copy of something computed separately.
    const cv::Mat view = CurrentOf(*engine);
    engine->Negatif();
    cv::Mat viewNegative;
    cv::bitwise_not(view, viewNegative);
    EXPECT_EQ(MaxDifference(CurrentOf(*engine), viewNegative), 0);
    // The source still holds the first inversion. Had the second one reached it as well, it would
    // be back at the original picture.
    EXPECT_EQ(MaxDifference(SourceOf(*engine), negative), 0);

    // A new picture makes the source current again.
    CPicture next;
    next.SetPicture(picture);
    // The width goes from the view's 20 back to the picture's 40, so the old view must be dropped
    // when a new picture is set.
    engine->SetBitmap(&next);
    EXPECT_EQ(engine->GetWidth(), 40);
    EXPECT_EQ(MaxDifference(CurrentOf(*engine), picture), 0);
}

// A sigma of 0 describes no blur. The call has to succeed with 0 and not report an error, and the
// pixels must be exactly the same.
TEST_F(OpenCLTest, MotionBlurWithoutSigmaChangesNothing)
{
    const cv::Mat picture = TestPicture(30, 20);
    auto engine = MakeOpenCLEngine(picture);
    EXPECT_EQ(engine->MotionBlur(5, 0, 30), 0);
    EXPECT_EQ(MaxDifference(CurrentOf(*engine), picture), 0);
}

TEST_F(OpenCLTest, ViewOfTheWholePictureIsACopy)
{
    const cv::Mat picture = TestPicture(40, 30);
    COpenCLFilter filter;
    cv::UMat source;
    picture.copyTo(source);
    cv::UMat view = filter.Interpolation(40, 30, cv::Rect(0, 0, 40, 30), 0, source, 0, 0, 0, 100);
    EXPECT_EQ(MaxDifference(view.getMat(cv::ACCESS_READ), picture), 0);
    // Equal pixels are not enough: the view needs a device buffer of its own, or an effect applied
    // to it would write into the source.
    EXPECT_NE(view.handle(cv::ACCESS_READ), source.handle(cv::ACCESS_READ));
    // A rectangle without width and an empty source both give an empty view.
    EXPECT_TRUE(filter.Interpolation(40, 30, cv::Rect(0, 0, 0, 30), 0, source, 0, 0, 0, 100).empty());
    EXPECT_TRUE(filter.Interpolation(40, 30, cv::Rect(0, 0, 40, 30), 0, cv::UMat(), 0, 0, 0, 100).empty());
    // Into an out picture, the source itself included.
    cv::UMat turned;
    filter.Interpolation(turned, 30, 40, cv::Rect(0, 0, 30, 40), 0, source, 1, 0, 90, 100);
    const cv::UMat expected = filter.Interpolation(30, 40, cv::Rect(0, 0, 30, 40), 0, source, 1, 0, 90, 100);
    ASSERT_EQ(turned.size(), cv::Size(30, 40));
    EXPECT_EQ(MaxDifference(turned.getMat(cv::ACCESS_READ), expected.getMat(cv::ACCESS_READ)), 0);
    cv::UMat same = source.clone();
    // Source and destination are the same object, and its size changes from 40 x 30 to 30 x 40.
    // The pixels have to be read before the destination is replaced, or the result would differ
    // from the one above.
    filter.Interpolation(same, 30, 40, cv::Rect(0, 0, 30, 40), 0, same, 1, 0, 90, 100);
    EXPECT_EQ(MaxDifference(same.getMat(cv::ACCESS_READ), expected.getMat(cv::ACCESS_READ)), 0);

    // With the horizontal flip on and no turn, column 5 of a 40 pixel wide view maps to 40 - 1 - 5
    // = 34, while row 7 stays.
    const cv::Rect point = COpenCLFilter::MapViewPoint(40, 30, 0, 0, 1, 0, 1.0f, 1.0f, 0, 0, 0, 5, 7);
    EXPECT_EQ(point, cv::Rect(34, 7, 0, 0));
}

TEST_F(OpenCLTest, SuperResolutionBandsAndMissingModels)
{
    // The first argument is the method and the second the scale. Whether a scale is valid depends
    // on the method: 3 is refused for method 3 but accepted for method 0.
    EXPECT_FALSE(Lumivex::OpenCL::IsSuperResolutionScaleValid(3, 3));
    EXPECT_TRUE(Lumivex::OpenCL::IsSuperResolutionScaleValid(3, 8));
    EXPECT_FALSE(Lumivex::OpenCL::IsSuperResolutionScaleValid(1, 8));
    EXPECT_TRUE(Lumivex::OpenCL::IsSuperResolutionScaleValid(0, 3));
    EXPECT_EQ(COpenCLFilter::SuperResolutionModelPath("LapSRN", 8),
              ConvertToStdString(GetResourcesFolder() + "/model/LapSRN_x8.pb"));

    // The settings object is shared by the whole process, so it is created only when no earlier
    // test has done so.
    if (CConfigParamInit::GetConfigParam() == nullptr)
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    settings->SetUseSuperResolution(1);
    settings->SetNumSuperResolution(3);
    const cv::Mat picture = TestPicture(20, 15);
    cv::UMat source;
    picture.copyTo(source);
    COpenCLFilter filter;
    // 350 lies in no band of method 3: a plain resize, nothing printed.
    testing::internal::CaptureStderr();
    // At 350 percent the 20 x 15 source becomes 70 x 52, the 52.5 rows being cut to 52.
    cv::UMat plain = filter.Interpolation(70, 52, cv::Rect(0, 0, 70, 52), 0, source, 0, 0, 0, 350);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(plain.size(), cv::Size(70, 52));
    // 800 asks for the x8 model, which is not installed: the error is printed
    // and the view is scaled instead of left empty.
    ASSERT_FALSE(wxFileExists(wxString::FromUTF8(COpenCLFilter::SuperResolutionModelPath("LapSRN", 8))));
    testing::internal::CaptureStderr();
    cv::UMat upsampled = filter.Interpolation(160, 120, cv::Rect(0, 0, 160, 120), 0, source, 0, 0, 0, 800);
    const std::string out = testing::internal::GetCapturedStderr();
    // Only the beginning of the message is looked for, since the text after it depends on the
    // library that raised the error.
    EXPECT_NE(out.find("The effect failed: "), std::string::npos);
    EXPECT_EQ(out.find("please input the name of an IMAGE file"), std::string::npos);
    EXPECT_EQ(upsampled.size(), cv::Size(160, 120));
    // Called directly, the upscaler has nothing to fall back on and returns an empty picture. The
    // plain scaling seen above is added by Interpolation.
    EXPECT_TRUE(filter.SuperResolution(source, 3, 8).empty());
    // The switch lives in the shared settings, so it is turned off again to keep later views from
    // asking for a model.
    settings->SetUseSuperResolution(0);
}

TEST_F(OpenCLTest, DenoiserHistoryCarriesOverAtTheSameStrengthAndSize)
{
    const cv::Mat first = TestPicture(40, 30);
    const cv::Mat second = Random(40, 30, 3);
    COpenCLFilter filter;
    cv::UMat a, b;
    first.copyTo(a);
    second.copyTo(b);
    filter.HQDn3D(4, 3, 6, a);
    // Same strengths and same size as the call before, so the second picture is filtered against
    // the history of the first.
    filter.HQDn3D(4, 3, 6, b);
    const cv::Mat withHistory = b.getMat(cv::ACCESS_READ).clone();
    COpenCLFilter fresh;
    second.copyTo(b);
    fresh.HQDn3D(4, 3, 6, b);
    // Same picture and strengths, but a filter that has seen no earlier frame. Equal results would
    // mean that the history had not been used.
    EXPECT_GT(MaxDifference(withHistory, b.getMat(cv::ACCESS_READ)), 0);

    // cv::Mat takes rows first, so this plane is 40 wide and 30 high like the pictures before it.
    cv::Mat plane(30, 40, CV_8UC1, cv::Scalar(80));
    const uchar* out = fresh.HQDn3DPlane(4, 3, 6, plane);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 80);
}

TEST_F(OpenCLTest, ViewsLeaveTheSourceAlone)
{
    const cv::Mat picture = TestPicture(40, 30);
    struct Case
    {
        // Quarter turns swap width and height, which is why the cases with 90 and 270 degrees ask
        // for 30 x 40.
        int width, height, angle, flipH, flipV, ratio;
    };
    // Views of the picture's own size are made in place of a crop when no
    // step needs a new picture: none of them may write into the source.
    const Case cases[] = {{40, 30, 180, 0, 0, 100}, {40, 30, 0, 1, 0, 100},  {40, 30, 0, 0, 1, 100},
                          {40, 30, 0, 0, 0, 100},   {30, 40, 90, 0, 0, 100}, {30, 40, 270, 1, 1, 100}};
    for (const Case& c : cases)
    {
        auto cpu = MakeEngine(picture);
        auto gpu = MakeOpenCLEngine(picture);
        // The two owners may point to different classes, so both are cast to the common interface
        // to fit in one list.
        for (IFiltreEffet* engine : {static_cast<IFiltreEffet*>(cpu.get()), static_cast<IFiltreEffet*>(gpu.get())})
        {
            engine->Interpolation(c.width, c.height, cv::Rect(0, 0, c.width, c.height), 0, c.flipH, c.flipV, c.angle,
                                  c.ratio);
            EXPECT_EQ(MaxDifference(SourceOf(*engine), picture), 0) << c.angle << " " << c.flipH << c.flipV;
            // Inverting the view would show in the source if both still shared their pixels;
            // checking straight after making the view would not reveal that.
            engine->Negatif();
            EXPECT_EQ(MaxDifference(SourceOf(*engine), picture), 0) << c.angle << " " << c.flipH << c.flipV;
        }
        // Within the tolerance of the views in the table above.
        EXPECT_LE(MaxDifference(CurrentOf(*cpu), CurrentOf(*gpu)), 2) << c.angle;
    }
}
