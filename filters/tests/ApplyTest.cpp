// Applying the filters without settings to the picture a real render window
// shows: every EXIF orientation on each path (in place on the display's CPU
// or OpenCL engine, or on a CPU engine over the display's copy when OpenCL
// is hidden, FILTERS_TEST_WITHOUT_OPENCL), the parameterless preview and the
// overlays.
#include "filters/DefaultFilter.h"
#include "filters/FilterRegistry.h"
#include "filters/Selection.h"
#include "filters/tests/FilterDisplay.h"
#include "libFiltre/FilterRenderHook.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <memory>
#include <vector>

using filtertest::Bgr;
using filtertest::MaxDifference;
using filtertest::PictureDisplay;

namespace
{
#ifdef FILTERS_TEST_WITHOUT_OPENCL
// As on a machine without an OpenCL runtime: told before OpenCV first looks.
const bool openCLHidden = [] { return setenv("OPENCV_OPENCL_RUNTIME", "disabled", 1) == 0; }();
#endif

// One engine set-up the tests repeat themselves on. The name serves failure messages only; the
// flag chooses the display's engine, and with it the tolerance.
struct Path
{
    const char* name;
    bool displayOpenCL;  // the display's engine is an OpenCL one
};

// The build decides the list, because the OpenCL runtime is hidden for the whole process before
// main starts; one run cannot cover both situations.
std::vector<Path> Paths()
{
#ifdef FILTERS_TEST_WITHOUT_OPENCL
    return {{"copy of the display", false}};
#else
    return {{"in place, CPU engine", false}, {"in place, OpenCL engine", true}};
#endif
}

// Exact on the CPU; the OpenCL engine's arithmetic may differ by rounding.
int Tolerance(const Path& path)
{
    return path.displayOpenCL ? 1 : 0;
}

// The pixels as stored, not turned; the display learns the orientation the
// way the viewer tells it.
CPicture* StoredPicture(const cv::Mat& pixels)
{
    // Callers hand the pointer straight to a display and do not delete it themselves.
    auto* picture = new CPicture();
    picture->SetPicture(pixels);
    // The name is checked again on the result, which shows that applying a filter carries it over.
    picture->SetFilename("stored.jpg");
    return picture;
}

// A display of the stored pixels that has been told their EXIF orientation. The pixels themselves
// stay as they were stored.
struct OrientedDisplay
{
    OrientedDisplay(const cv::Mat& pixels, int orientation, bool openCL) : display(StoredPicture(pixels), openCL)
    {
        display.render->SetOrientation(orientation);
    }
    PictureDisplay display;
};

// The filter applied by a CPU engine to the picture turned upright.
cv::Mat ExpectedUpright(const cv::Mat& stored, int orientation, int id)
{
    // The order matters: the picture is turned first and filtered second. Filter 36 is itself a
    // quarter turn, and a quarter turn and a mirroring give different pictures when they are
    // swapped, so filtering first would be a wrong reference for the mirrored orientations.
    CPicture upright;
    upright.SetPicture(stored);
    upright.ApplyOrientation(orientation);
    const bool useOpenCL = false;
    CFiltreEffet cpu(CRgbaColor(), useOpenCL, &upright);
    cpu.RenderEffect(id, nullptr);
    cv::Mat out;
    cpu.GetBitmap(out, true);
    return Bgr(out);
}

// Prepares the filter registry once for all tests and checks before each one that OpenCL is
// present or hidden as the build expects. Without that check the tests could pass on an engine
// other than the one they name.
class ApplyDefault : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CFilterRegistry::InitOpenCLFlag();
        // Also installs the registry's render function, which the engines need for RenderEffect;
        // one test below replaces it for a while.
        CFilterRegistry::Init();
    }
    void SetUp() override
    {
#ifdef FILTERS_TEST_WITHOUT_OPENCL
        // First that the variable could be set, then that OpenCV and the filters both see no
        // OpenCL as a result.
        ASSERT_TRUE(openCLHidden);
        ASSERT_FALSE(cv::ocl::haveOpenCL());
        ASSERT_FALSE(CFilterWindowParam::IsOpenCLAvailable());
#else
        ASSERT_TRUE(cv::ocl::haveOpenCL()) << "the tests run on PoCL";
        ASSERT_TRUE(CFilterWindowParam::IsOpenCLAvailable());
#endif
    }
};
}

TEST_F(ApplyDefault, EveryOrientationGivesTheEffectOnTheUprightPicture)
{
    const cv::Mat stored = filtertest::MarkedScene(60, 40);
    for (const Path& path : Paths())
        for (const int id : {26, 36, 21})
            for (int orientation = 0; orientation <= 8; ++orientation)
            {
                SCOPED_TRACE(::testing::Message() << path.name << ", filter " << id << ", orientation " << orientation);
                // A new display for each case, because the filter may work in place on the
                // display's own engine and would leave its effect behind for the next case.
                OrientedDisplay oriented(stored, orientation, path.displayOpenCL);
                PictureDisplay& display = oriented.display;
                // These checks make sure that the case is the intended one: the orientation has
                // arrived and the engine is of the wanted kind.
                ASSERT_EQ(display.render->GetOrientation(), orientation);
                ASSERT_NE(display.render->GetFiltreEffet(), nullptr);
                ASSERT_EQ(display.render->GetFiltreEffet()->GetLib(),
                          path.displayOpenCL ? CFiltreEffet::LIBOPENCL : CFiltreEffet::LIBCPU);
                // The returned picture belongs to the caller.
                std::unique_ptr<CPicture> result(CFilterWindowParam::ApplyEffectDefault(nullptr, display.render, id));
                ASSERT_TRUE(result);
                // The pixels come out upright already. An orientation left on the result would
                // make a viewer turn them a second time.
                EXPECT_EQ(result->GetOrientation(), 0);
                EXPECT_EQ(result->GetFilename(), wxString("stored.jpg"));
                const cv::Mat expected = ExpectedUpright(stored, orientation, id);
                EXPECT_LE(MaxDifference(result->GetMatrix(), expected), Tolerance(path));
            }
}

TEST_F(ApplyDefault, ApplyEffectOfTheFilterObjectIsTheSamePath)
{
    const cv::Mat stored = filtertest::MarkedScene(50, 30);
    for (const Path& path : Paths())
    {
        SCOPED_TRACE(path.name);
        // Orientation 6 is a quarter turn, so the 50 × 30 picture comes out 30 × 50 and a path
        // that forgot to turn it would differ in size.
        OrientedDisplay oriented(stored, 6, path.displayOpenCL);
        PictureDisplay& display = oriented.display;
        Lumivex::Filter::CNegatifFilter filter;
        std::unique_ptr<CEffectParameter> record(filter.GetEffectPointer());
        std::unique_ptr<CPicture> result(filter.ApplyEffect(record.get(), display.render));
        ASSERT_TRUE(result);
        // The reference is rendered with number 26, so this also ties the filter class to that
        // number.
        EXPECT_LE(MaxDifference(result->GetMatrix(), ExpectedUpright(stored, 6, 26)), Tolerance(path));
    }
}

TEST_F(ApplyDefault, HistogramFiltersDifferQuarterTurnAndUniformPicture)
{
    for (const Path& path : Paths())
    {
        SCOPED_TRACE(path.name);
        // 28 and 29 are not offered by the OpenCL engine: a CPU copy on every path.
        cv::Mat skewed(40, 60, CV_8UC3);
        // Blue runs from 60 to 89, green from 70 to 83 and red is 80 or 120. The narrow, uneven
        // ranges give both histogram filters something to spread, each in its own way.
        for (int y = 0; y < skewed.rows; ++y)
            for (int x = 0; x < skewed.cols; ++x)
                skewed.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(60 + x / 2), static_cast<uchar>(70 + y / 3),
                                                       static_cast<uchar>(x < 30 ? 80 : 120));
        PictureDisplay display(StoredPicture(skewed), path.displayOpenCL);
        std::unique_ptr<CPicture> normalised(CFilterWindowParam::ApplyEffectDefault(nullptr, display.render, 28));
        // Starts from the skewed picture again, not from the normalised one, since the call before
        // worked on a copy.
        std::unique_ptr<CPicture> equalised(CFilterWindowParam::ApplyEffectDefault(nullptr, display.render, 29));
        ASSERT_TRUE(normalised && equalised);
        EXPECT_GT(MaxDifference(normalised->GetMatrix(), equalised->GetMatrix()), 10);
        // Rules out that 28 returned the picture unchanged, which the comparison of the two
        // results would not reveal.
        EXPECT_GT(MaxDifference(normalised->GetMatrix(), skewed), 0);

        // 300 × 200 turned a quarter counter-clockwise: the top-left block
        // goes to the bottom left.
        const cv::Mat wide = filtertest::MarkedScene(300, 200);
        PictureDisplay wideDisplay(StoredPicture(wide), path.displayOpenCL);
        std::unique_ptr<CPicture> turned(CFilterWindowParam::ApplyEffectDefault(nullptr, wideDisplay.render, 36));
        ASSERT_TRUE(turned);
        // Width and height have changed places. Asserted first, because the pixel read below
        // relies on this size.
        ASSERT_EQ(turned->GetWidth(), 200);
        ASSERT_EQ(turned->GetHeight(), 300);
        cv::Mat counterClockwise;
        cv::rotate(wide, counterClockwise, cv::ROTATE_90_COUNTERCLOCKWISE);
        // No tolerance even with OpenCL: a quarter turn moves pixels and calculates no new values.
        EXPECT_EQ(MaxDifference(turned->GetMatrix(), counterClockwise), 0);
        // Row 295, column 5. A source pixel (x, y) goes to row 299 - x, column y, so this one was
        // at x = 4, y = 5, inside the red top-left block.
        const cv::Vec3b corner = Bgr(turned->GetMatrix()).at<cv::Vec3b>(295, 5);
        EXPECT_EQ(corner, cv::Vec3b(0, 0, 255));

        // Automatic contrast of a picture of one grey keeps it.
        const cv::Mat uniform(30, 50, CV_8UC3, cv::Scalar(90, 90, 90));
        PictureDisplay uniformDisplay(StoredPicture(uniform), path.displayOpenCL);
        // The darkest and the brightest value are both 90, so there is no range to stretch.
        std::unique_ptr<CPicture> kept(CFilterWindowParam::ApplyEffectDefault(nullptr, uniformDisplay.render, 41));
        ASSERT_TRUE(kept);
        EXPECT_EQ(MaxDifference(kept->GetMatrix(), uniform), 0);
    }
}

namespace
{
// Stands in for the registry's render function: reports failure for filter 26 and success for
// other numbers, without drawing anything.
int FailingNegatif(const int& id, CFiltreEffet*, CEffectParameter*, const bool&)
{
    return id == 26 ? -1 : 0;
}
}

TEST_F(ApplyDefault, AFailedEffectGivesNoPictureAndNullsAreRefused)
{
    const cv::Mat stored = filtertest::MarkedScene(40, 30);
    for (const Path& path : Paths())
    {
        SCOPED_TRACE(path.name);
        PictureDisplay display(StoredPicture(stored), path.displayOpenCL);
        // The hook stays in force beyond this display, until another one is set.
        Lumivex::FiltreEffet::SetFilterRenderHook(FailingNegatif);
        // EXPECT and not ASSERT: after a failure here the test must still reach the Init below, or
        // later tests would render through the failing hook.
        EXPECT_EQ(CFilterWindowParam::ApplyEffectDefault(nullptr, display.render, 26), nullptr);
        CFilterRegistry::Init();  // puts the registry's render function back
        // The same display again, to show that the failure has not made it unusable.
        std::unique_ptr<CPicture> result(CFilterWindowParam::ApplyEffectDefault(nullptr, display.render, 26));
        EXPECT_TRUE(result);
    }
    EXPECT_EQ(CFilterWindowParam::ApplyEffectDefault(nullptr, nullptr, 26), nullptr);
    // A display that was never painted has no engine and no picture to give.
    filtertest::CViewRender unpainted;
    // Given a picture but not painted, as the engine is created by painting.
    unpainted.SetBitmap(StoredPicture(stored));
    EXPECT_EQ(unpainted.GetFiltreEffet(), nullptr);
    EXPECT_EQ(CFilterWindowParam::ApplyEffectDefault(nullptr, &unpainted, 26), nullptr);
    // 28 works on a CPU copy of the display's picture, so this asks for the copy where there is
    // none to take.
    EXPECT_EQ(CFilterWindowParam::ApplyEffectDefault(nullptr, &unpainted, 28), nullptr);
}

TEST_F(ApplyDefault, ParameterlessPreviewRendersThePaintedView)
{
    // Low contrast, so that equalising the histogram shows.
    cv::Mat stored;
    // Maps 0 to 255 onto 90 to 141, as 0.2 × 255 + 90 = 141.
    filtertest::MarkedScene(120, 80).convertTo(stored, CV_8UC3, 0.2, 90);
    for (const Path& path : Paths())
        for (const int id : {26, 29})
        {
            SCOPED_TRACE(::testing::Message() << path.name << ", filter " << id);
            PictureDisplay display(StoredPicture(stored), path.displayOpenCL);
            std::unique_ptr<CFilterWindowParam> filter(CFilterRegistry::CreateFilter(id));
            cv::Mat view, previewed;
            // Runs inside Paint, once the engine holds the view. It stores the view before and
            // after the preview in the two matrices above.
            display.render->onView = [&](filtertest::CViewRender& render) {
                // The first painted view only: the preview replaced the
                // engine's picture, which later paints show again.
                if (!view.empty())
                    return;
                CFiltreEffet* engine = render.GetFiltreEffet();
                // Must be read before the preview, which writes its result into the same engine.
                engine->GetBitmap(view, false);
                // As the viewer does: the view is rendered with the preview flag up.
                engine->SetPreviewFlag(true);
                // No record and no tool: these filters have no settings to pass.
                filter->ApplyPreviewEffectSource(nullptr, &render, engine, nullptr);
                engine->GetBitmap(previewed, false);
            };
            ASSERT_TRUE(display.Paint());
            // Shows that the callback ran; otherwise the comparisons below would have nothing to
            // compare.
            ASSERT_FALSE(view.empty());
            ASSERT_EQ(previewed.size(), view.size());
            // The reference starts from the captured view and not from the stored picture.
            // Painting may scale the picture, and equalising depends on the very pixels it is
            // given.
            CPicture viewPicture;
            viewPicture.SetPicture(view);
            const bool useOpenCL = false;
            CFiltreEffet cpu(CRgbaColor(), useOpenCL, &viewPicture);
            cpu.RenderEffect(id, nullptr);
            EXPECT_LE(MaxDifference(previewed, cpu.GetBitmap(true)), Tolerance(path));
            // Preview and reference would also agree if neither did anything; this demands a
            // visible effect.
            EXPECT_GT(MaxDifference(previewed, view), 10);
        }
}

TEST_F(ApplyDefault, OverlayOnTheEngineDrawsTheToolIntoItsPicture)
{
    for (const Path& path : Paths())
    {
        SCOPED_TRACE(path.name);
        const cv::Mat grey(60, 80, CV_8UC3, cv::Scalar(200, 200, 200));
        PictureDisplay display(StoredPicture(grey), path.displayOpenCL);
        CFiltreEffet* engine = display.render->GetFiltreEffet();
        ASSERT_NE(engine, nullptr);
        engine->SetPreviewFlag(false);
        Lumivex::Filter::CSoftenFilter filter;
        const cv::Mat before = Bgr(engine->GetBitmap(false));

        // Without a tool there is nothing to draw, so the picture must stay as it was.
        filter.DrawOverlayOnEngine(nullptr, display.render, engine, nullptr);
        EXPECT_EQ(MaxDifference(engine->GetBitmap(false), before), 0);
        // A null engine must simply be put up with; there is no result to check.
        filter.DrawOverlayOnEngine(nullptr, display.render, nullptr, nullptr);

        Lumivex::FiltreEffet::CSelection tool;
        // The rectangle has the picture's own size and the click uses ratio 1, no offset, so tool
        // coordinates equal picture pixels.
        tool.SetPictureRect(wxRect(0, 0, 80, 60));
        const int none = 0;
        const float one = 1.0f;
        // The marker is 8 wide and centred on the click: 20 - 4 = 16 and 30 - 4 = 26 give its
        // top-left corner.
        tool.MouseClick(20, 30, none, none, one);
        filter.DrawOverlayOnEngine(nullptr, display.render, engine, &tool);
        const cv::Mat drawn = Bgr(engine->GetBitmap(false));
        ASSERT_EQ(drawn.size(), before.size());
        // The marker square (16, 26, 8, 8) in the dark overlay colour (its
        // corners are blended).
        EXPECT_LE(cv::norm(drawn.at<cv::Vec3b>(26, 19), cv::Vec3b(30, 30, 30), cv::NORM_INF), 2);
        // Pixels are read as row, column. Row 33 is the lower edge, as 26 + 8 - 1 = 33; the reads
        // around it take the upper and the left edge.
        EXPECT_LE(cv::norm(drawn.at<cv::Vec3b>(33, 20), cv::Vec3b(30, 30, 30), cv::NORM_INF), 2);
        EXPECT_LE(cv::norm(drawn.at<cv::Vec3b>(30, 16), cv::Vec3b(30, 30, 30), cv::NORM_INF), 2);
        // The clicked point itself keeps its grey, so the marker is an outline and not a filled
        // square.
        EXPECT_EQ(drawn.at<cv::Vec3b>(30, 20), cv::Vec3b(200, 200, 200));
        EXPECT_EQ(drawn.at<cv::Vec3b>(5, 70), cv::Vec3b(200, 200, 200));
    }
    // An engine without a picture is left alone.
    CPicture empty;
    const bool useOpenCL = false;
    CFiltreEffet bare(CRgbaColor(), useOpenCL, &empty);
    Lumivex::FiltreEffet::CSelection tool;
    Lumivex::Filter::CSoftenFilter filter;
    // The display is null here as well, so the empty engine has to be noticed without its help.
    filter.DrawOverlayOnEngine(nullptr, nullptr, &bare, &tool);
    EXPECT_TRUE(bare.GetBitmap(true).empty());
}

// 0 and 9 lie outside the EXIF range of 1 to 8. They are included so that the engine and the
// picture class have to agree on them too.
TEST_F(ApplyDefault, FixUpOnEachEngineMatchesTurningThePictureUpright)
{
    const cv::Mat stored = filtertest::MarkedScene(36, 20);
    for (const Path& path : Paths())
        for (int orientation = 0; orientation <= 9; ++orientation)
        {
            SCOPED_TRACE(::testing::Message() << path.name << ", orientation " << orientation);
            CPicture holder;
            holder.SetPicture(stored);
            const bool useOpenCL = path.displayOpenCL;
            CFiltreEffet engine(CRgbaColor(), useOpenCL, &holder);
            CFilterWindowParam::ApplyExifOrientation(orientation, &engine);
            CPicture upright;
            upright.SetPicture(stored);
            upright.RotateExif(orientation);
            // Exact on both engines, since turning and mirroring only move pixels.
            EXPECT_EQ(MaxDifference(engine.GetBitmap(true), upright.GetMatrix()), 0);
        }
    CFilterWindowParam::ApplyExifOrientation(6, nullptr);
}

TEST(FilterFrame, APointOfTheUprightPictureMapsIntoTheStoredOne)
{
    // Stored 40 × 30; a point of the upright picture and where it lies in the
    // stored pixels.
    const int w = 40, h = 30;
    struct Case
    {
        int orientation, x, y, expectedX, expectedY;
    };
    // A mirrored coordinate is the side minus the value, not one less: orientation 3 gives 40 - 5
    // = 35 and 30 - 7 = 23. From 5 to 8 the axes are swapped as well, so 6 gives x = 7 and y = 30
    // - 5 = 25. The values 0 and 9 leave the point alone.
    const Case cases[] = {{0, 5, 7, 5, 7}, {1, 5, 7, 5, 7},  {2, 5, 7, 35, 7},  {3, 5, 7, 35, 23}, {4, 5, 7, 5, 23},
                          {5, 5, 7, 7, 5}, {6, 5, 7, 7, 25}, {7, 5, 7, 33, 25}, {8, 5, 7, 33, 5},  {9, 5, 7, 5, 7}};
    for (const Case& c : cases)
    {
        // Copies, because the function overwrites the coordinates it is given.
        int x = c.x, y = c.y;
        MapUprightPointToStored(x, y, c.orientation, w, h);
        EXPECT_EQ(x, c.expectedX) << c.orientation;
        EXPECT_EQ(y, c.expectedY) << c.orientation;
    }
}
