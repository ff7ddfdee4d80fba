// The view the screen shows (visible part, turn, mirrors, scale), the
// super-resolution step without its model files, and the file turns.
#include <gtest/gtest.h>

#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "settings/LumivexConfigParam.h"

using namespace filtre_test;

namespace
{
// Four different colours, so that a single pixel tells which quadrant it came from.
const cv::Vec3b kTL(10, 0, 0), kTR(0, 10, 0), kBL(0, 0, 10), kBR(10, 10, 10);

// Four flat quadrants, 40 columns by 20 rows.
cv::Mat Quadrants()
{
    cv::Mat m(20, 40, CV_8UC3);
    m(cv::Rect(0, 0, 20, 10)).setTo(cv::Scalar(kTL[0], kTL[1], kTL[2]));
    m(cv::Rect(20, 0, 20, 10)).setTo(cv::Scalar(kTR[0], kTR[1], kTR[2]));
    m(cv::Rect(0, 10, 20, 10)).setTo(cv::Scalar(kBL[0], kBL[1], kBL[2]));
    m(cv::Rect(20, 10, 20, 10)).setTo(cv::Scalar(kBR[0], kBR[1], kBR[2]));
    return m;
}

struct Corners
{
    cv::Vec3b tl, tr, bl, br;
};

// Samples one pixel inside each corner, for 40 x 20 at columns 1 and 38 and rows 1 and 18, away
// from the outermost pixels where resampling could blend. The view must be CV_8UC3 and at least 2
// x 2.
Corners CornersOf(const cv::Mat& view)
{
    const int c = view.cols - 2, r = view.rows - 2;
    return {view.at<cv::Vec3b>(1, 1), view.at<cv::Vec3b>(1, c), view.at<cv::Vec3b>(r, 1), view.at<cv::Vec3b>(r, c)};
}

// Creates the settings on the first call and returns the same ones afterwards. They belong to the
// whole process, so a value changed by one test is seen by the tests that follow.
CLumivexConfigParam* Settings()
{
    if (CConfigParamInit::GetConfigParam() == nullptr)
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    return CConfigParamInit::GetConfigParam();
}

// One row of the turn table: the view's angle and mirrors, and the quadrant expected in each
// corner of the result.
struct TurnCase
{
    const char* name;
    int angle, flipH, flipV;
    Corners expected;
};
}

// Runs before the settings exist: the view then never asks for a model.
TEST(ViewWithoutSettings, ScalesBilinearly)
{
    // GoogleTest runs the suites in order of definition unless told to shuffle, so this test has
    // to stay ahead of the first call of Settings().
    ASSERT_EQ(CConfigParamInit::GetConfigParam(), nullptr);
    // The arguments are the source, the screen width and height, the rectangle of the drawing,
    // then after one more value the horizontal and vertical mirror, the angle and the scale in
    // percent. Here 40 x 20 at 250 % gives 100 x 50.
    const cv::Mat view = CFiltreEffetCPU::Interpolation(Quadrants(), 100, 50, cv::Rect(0, 0, 100, 50), 0, 0, 0, 0, 250);
    EXPECT_EQ(view.size(), cv::Size(100, 50));
}

TEST(View, IdentityEqualsTheSource)
{
    // Random pixels make the slightest resampling or shift visible, which flat quadrants would
    // hide.
    const cv::Mat source = Random(40, 20);
    const cv::Mat view = CFiltreEffetCPU::Interpolation(source, 40, 20, cv::Rect(0, 0, 40, 20), 0, 0, 0, 0, 100);
    EXPECT_EQ(MaxDifference(view, source), 0);
}

TEST(View, OutMatrixFormGivesTheSameView)
{
    const cv::Mat source = Quadrants();
    // Starts with the wrong size and type on purpose: the call must reallocate the matrix, not
    // draw into what it finds.
    cv::Mat out(3, 3, CV_8UC1, cv::Scalar(7));
    CFiltreEffetCPU::Interpolation(out, source, 20, 40, cv::Rect(0, 0, 20, 40), 0, 1, 0, 90, 100);
    ASSERT_EQ(out.size(), cv::Size(20, 40));
    ASSERT_EQ(out.type(), CV_8UC3);
    // Mirrored quarter turn: the bottom-right quadrant comes to the top left.
    EXPECT_EQ(out.at<cv::Vec3b>(1, 1), kBR);
    // Row 38, column 18 is the bottom-right corner of the 20 x 40 view.
    EXPECT_EQ(out.at<cv::Vec3b>(38, 18), kTL);
    // Given an empty source, the call must also empty the destination, so that no earlier picture
    // passes for the result.
    cv::Mat empty(2, 2, CV_8UC3);
    testing::internal::CaptureStdout();
    CFiltreEffetCPU::Interpolation(empty, cv::Mat(), 10, 10, cv::Rect(0, 0, 10, 10), 0, 0, 0, 0, 100);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(empty.empty());
}

class ViewTurns : public ::testing::TestWithParam<TurnCase>
{
};

TEST_P(ViewTurns, PlaceTheQuadrants)
{
    const TurnCase& c = GetParam();
    // A quarter turn swaps the sides, 40 x 20 becoming 20 x 40. The screen is as large as the
    // drawing, so all four quadrants are visible.
    const bool quarter = c.angle == 90 || c.angle == 270;
    const int w = quarter ? 20 : 40, h = quarter ? 40 : 20;
    const cv::Mat view =
        CFiltreEffetCPU::Interpolation(Quadrants(), w, h, cv::Rect(0, 0, w, h), 0, c.flipH, c.flipV, c.angle, 100);
    ASSERT_EQ(view.size(), cv::Size(w, h));
    const Corners got = CornersOf(view);
    EXPECT_EQ(got.tl, c.expected.tl);
    EXPECT_EQ(got.tr, c.expected.tr);
    EXPECT_EQ(got.bl, c.expected.bl);
    EXPECT_EQ(got.br, c.expected.br);
}

// Angles count counter-clockwise, and the mirror acts on the turned picture. At 90 the top row
// reads kTR, kBR; mirrored it reads kBR, kTR. Mirroring before the turn would give kTL, kBL
// instead. The names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(View, ViewTurns,
                         ::testing::Values(TurnCase{"Upright", 0, 0, 0, {kTL, kTR, kBL, kBR}},
                                           TurnCase{"Mirror", 0, 1, 0, {kTR, kTL, kBR, kBL}},
                                           TurnCase{"UpsideDown", 0, 0, 1, {kBL, kBR, kTL, kTR}},
                                           TurnCase{"Half", 180, 0, 0, {kBR, kBL, kTR, kTL}},
                                           TurnCase{"QuarterLeft", 90, 0, 0, {kTR, kBR, kTL, kBL}},
                                           TurnCase{"QuarterLeftMirrored", 90, 1, 0, {kBR, kTR, kBL, kTL}},
                                           TurnCase{"QuarterRight", 270, 0, 0, {kBL, kTL, kBR, kTR}},
                                           TurnCase{"QuarterRightMirrored", 270, 1, 0, {kTL, kBL, kTR, kBR}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(View, ZoomShowsTheVisiblePart)
{
    // At 200 % the screen rectangle (0, 0, 40, 20) of an 80 x 40 drawing is the
    // top-left quarter of the picture.
    const cv::Mat view = CFiltreEffetCPU::Interpolation(Quadrants(), 40, 20, cv::Rect(0, 0, 80, 40), 0, 0, 0, 0, 200);
    ASSERT_EQ(view.size(), cv::Size(40, 20));
    // Row 10, column 20 of the view is row 5, column 10 of the source at 200 %, well inside the
    // top-left quadrant.
    EXPECT_EQ(view.at<cv::Vec3b>(10, 20), kTL);
    // The rectangle's origin is the scroll offset and its size that of the whole drawing. The same
    // view pixel is now drawing pixel (60, 30), source pixel (30, 15), in the bottom-right
    // quadrant.
    const cv::Mat scrolled =
        CFiltreEffetCPU::Interpolation(Quadrants(), 40, 20, cv::Rect(40, 20, 80, 40), 0, 0, 0, 0, 200);
    EXPECT_EQ(scrolled.at<cv::Vec3b>(10, 20), kBR);
}

TEST(View, BadViewsGiveAnEmptyPicture)
{
    // The capture keeps whatever these calls print out of the test log.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CFiltreEffetCPU::Interpolation(cv::Mat(), 10, 10, cv::Rect(0, 0, 10, 10), 0, 0, 0, 0, 100).empty());
    // A drawing of zero width, then a screen of zero width: either must give an empty picture
    // rather than a division by zero or an exception.
    EXPECT_TRUE(CFiltreEffetCPU::Interpolation(Quadrants(), 10, 10, cv::Rect(0, 0, 0, 10), 0, 0, 0, 0, 100).empty());
    EXPECT_TRUE(CFiltreEffetCPU::Interpolation(Quadrants(), 0, 10, cv::Rect(0, 0, 40, 20), 0, 0, 0, 0, 100).empty());
    // Scrolled past the picture: no region is left.
    EXPECT_TRUE(CFiltreEffetCPU::Interpolation(Quadrants(), 40, 20, cv::Rect(500, 0, 40, 20), 0, 0, 0, 0, 100).empty());
    testing::internal::GetCapturedStdout();
}

TEST(View, EngineKeepsTheViewAsPreview)
{
    auto engine = MakeEngine(Quadrants());
    engine->Interpolation(20, 10, cv::Rect(0, 0, 20, 10), 0, 0, 0, 0, 50);
    // The width now follows the preview, while the source keeps its 40 columns.
    EXPECT_EQ(engine->GetWidth(), 20);
    EXPECT_EQ(engine->GetBitmap(true).cols, 40);
    // Height comes first here, unlike in Interpolation: 5 rows by 7 columns.
    engine->ResizeSourceToPreview(5, 7);
    EXPECT_EQ(engine->GetWidth(), 7);
    EXPECT_EQ(engine->GetHeight(), 5);
}

TEST(SuperResolution, ModelPathsAndScales)
{
    const std::string path = CFiltreEffetCPU::SuperResolutionModelPath("ESPCN", 2);
    const std::string tail = "/Resources/model/ESPCN_x2.pb";
    // Guards the subtraction below, which is unsigned: for a shorter path it would wrap and substr
    // would throw. Only the end is compared, as the folder in front depends on the installation.
    ASSERT_GE(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    // Methods 0 to 2 take a factor of 3 but not 8, method 3 the reverse. Method 4 does not exist,
    // so even a factor of 2 is refused.
    for (int method = 0; method < 3; ++method)
    {
        EXPECT_TRUE(CFiltreEffetCPU::IsSuperResolutionScaleValid(method, 3));
        EXPECT_FALSE(CFiltreEffetCPU::IsSuperResolutionScaleValid(method, 8));
    }
    EXPECT_TRUE(CFiltreEffetCPU::IsSuperResolutionScaleValid(3, 8));
    EXPECT_FALSE(CFiltreEffetCPU::IsSuperResolutionScaleValid(3, 3));
    EXPECT_FALSE(CFiltreEffetCPU::IsSuperResolutionScaleValid(4, 2));
}

TEST(SuperResolution, MissingModelGivesAnEmptyPicture)
{
    // The test relies on the model files being absent; with one installed it stops here.
    ASSERT_FALSE(wxFileExists(wxString::FromUTF8(CFiltreEffetCPU::SuperResolutionModelPath("EDSR", 2))));
    // 7 and -1 are no methods at all. They must end like a missing model, with a message and an
    // empty picture, and no exception may reach the caller.
    for (int method : {0, 1, 2, 3, 7, -1})
    {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(CFiltreEffetCPU::SuperResolution(Quadrants(), method, 2).empty()) << method;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("The effect failed: "), std::string::npos) << method;
    }
}

TEST(SuperResolution, ViewFallsBackToScalingWithoutTheModel)
{
    CLumivexConfigParam* settings = Settings();
    settings->SetUseSuperResolution(1);
    settings->SetNumSuperResolution(1);
    testing::internal::CaptureStderr();
    const cv::Mat view = CFiltreEffetCPU::Interpolation(Quadrants(), 100, 50, cv::Rect(0, 0, 100, 50), 0, 0, 0, 0, 250);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("The effect failed: "), std::string::npos);
    // 250 % asks the ESPCN model for a factor of 2.
    EXPECT_NE(printed.find("ESPCN_x2.pb"), std::string::npos) << printed;
    // The failed model must not cost the view: it still comes out at full size through plain
    // scaling.
    ASSERT_EQ(view.size(), cv::Size(100, 50));
    EXPECT_EQ(view.at<cv::Vec3b>(5, 5), kTL);

    // 300 % is no scale of the LapSRN models: no model is asked for.
    settings->SetNumSuperResolution(3);
    testing::internal::CaptureStderr();
    const cv::Mat other =
        CFiltreEffetCPU::Interpolation(Quadrants(), 120, 60, cv::Rect(0, 0, 120, 60), 0, 0, 0, 0, 300);
    // Nothing printed means the scale was refused before any file was opened, as
    // IsSuperResolutionScaleValid(3, 3) is false.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(other.size(), cv::Size(120, 60));
    // The settings outlive this test; left on, later views would ask for a model too.
    settings->SetUseSuperResolution(0);
}

TEST(RotateMatrix, TurnsByQuarters)
{
    cv::Mat m(2, 3, CV_8UC1);
    // Numbers the pixels 0 1 2 over 3 4 5, so the first pixel after a turn names the corner that
    // came there: 2 the top right, 3 the bottom left, 5 the bottom right.
    for (int i = 0; i < 6; ++i)
        m.at<uchar>(i / 3, i % 3) = static_cast<uchar>(i);
    cv::Mat left = m.clone(), right = m.clone(), half = m.clone(), other = m.clone();
    CFiltreEffetCPU::RotateMatrix(90, left);
    CFiltreEffetCPU::RotateMatrix(270, right);
    CFiltreEffetCPU::RotateMatrix(180, half);
    CFiltreEffetCPU::RotateMatrix(45, other);
    EXPECT_EQ(left.at<uchar>(0, 0), 2);   // counter-clockwise
    EXPECT_EQ(right.at<uchar>(0, 0), 3);  // clockwise
    EXPECT_EQ(half.at<uchar>(0, 0), 5);
    // An angle that is no quarter turn leaves the matrix alone. The norm also needs equal sizes,
    // so a changed shape would fail as well.
    EXPECT_EQ(cv::norm(other, m, cv::NORM_INF), 0);
}

TEST(RotateFile, TurnsAPictureOnDisk)
{
    // PNG is lossless, so the colours can be compared exactly after the file has been written
    // twice.
    const std::string path = testing::TempDir() + "lumivex_rotate.png";
    cv::Mat m = Quadrants();
    ASSERT_TRUE(cv::imwrite(path, m));
    CFiltreEffetCPU::RotateFile(wxString::FromUTF8(path), 90);
    const cv::Mat back = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(back.size(), cv::Size(20, 40));
    EXPECT_EQ(back.at<cv::Vec3b>(1, 1), kTR);
    std::remove(path.c_str());
    CFiltreEffetCPU::RotateFile(wxString::FromUTF8(path), 90);  // missing file: nothing
    // The call must not create the missing file either.
    EXPECT_TRUE(cv::imread(path).empty());
}

TEST(MapViewPoint, ScalesAndMirrors)
{
    cv::Point p;
    CFiltreEffetCPU::MapViewPoint(p, 100, 50, 0, 0, 0, 10, 5, 2.0f, 2.0f, 0.0f, 1.0f);
    // The offset is added before scaling: x = (10 + 0) * 2 = 20 and y = (5 + 1) * 2 = 12. Added
    // afterwards it would give y = 11.
    EXPECT_EQ(p, cv::Point(20, 12));
    CFiltreEffetCPU::MapViewPoint(p, 100, 50, 1, 0, 0, 10, 5, 1.0f, 1.0f, 0.0f, 0.0f);
    // Columns run from 0 to 99, so the mirror of 10 is 100 - 1 - 10 = 89.
    EXPECT_EQ(p, cv::Point(89, 5));
}
