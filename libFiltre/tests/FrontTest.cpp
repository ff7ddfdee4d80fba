// The effect front: the choice of engine and what it adds to forwarding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include <opencv2/core/ocl.hpp>

#include "OpenCLTestSupport.h"
#include "libFiltre/FiltreEffet.h"
#include "libFiltre/VideoStabilization.h"

using namespace filtre_test;

namespace
{
// Every front in these tests gets the address of such a holder, so the holder has to be kept in a
// variable that outlives the front.
CPicture Holder(const cv::Mat& picture)
{
    CPicture holder;
    holder.SetPicture(picture);
    holder.SetFilename("front.png");
    return holder;
}

class FrontTest : public OpenCLTest
{
};
}

// First in this program, so that no effect before it has built OpenCV's
// Lab tables: effects through Lab started together on several threads,
// each on its own front, give what one of them gives alone afterwards.
TEST_F(FrontTest, LabEffectsStartedTogetherAgreeWithOneAlone)
{
    const cv::Mat source = TestPicture(96, 64);
    // Builds its own holder and front on each call, so threads share only the source, which they
    // read. Both effects run one after the other on the same front, and the result is copied out
    // before the front goes.
    const auto run = [&source](cv::Mat& out) {
        CPicture picture = Holder(source);
        CFiltreEffet front(CRgbaColor(), false, &picture);
        front.Vignette(80, 30);
        front.MeanShift(3, 10);
        out = Bgr(front.GetBitmap(false));
    };
    // Sized before the first thread starts and never resized, so the references handed to the
    // threads stay valid, and each thread writes to an element of its own.
    std::vector<cv::Mat> results(6);
    std::vector<std::thread> threads;
    for (cv::Mat& result : results)
        threads.emplace_back(run, std::ref(result));
    // All threads must have ended before any result is read, and before the single run below
    // starts.
    for (std::thread& thread : threads)
        thread.join();
    // Run last on purpose. Run first, it would build the shared tables on one thread, and the
    // simultaneous start above would no longer test anything.
    cv::Mat alone;
    run(alone);
    // No tolerance: the same code on the same input has to give identical pixels, whichever thread
    // ran it.
    for (const cv::Mat& result : results)
        EXPECT_EQ(MaxDifference(result, alone), 0);
    // The effects did change the picture.
    EXPECT_GT(MaxDifference(alone, Bgr(source)), 10);
}

TEST_F(FrontTest, PicksOpenCLWhenAskedAndAvailable)
{
    CPicture picture = Holder(TestPicture(20, 10));
    CFiltreEffet withOpenCL(CRgbaColor(), true, &picture);
    EXPECT_EQ(withOpenCL.GetLib(), CFiltreEffet::LIBOPENCL);
    // The OpenCL engine hands pictures out with three channels.
    EXPECT_EQ(withOpenCL.GetBitmap(true).channels(), 3);

    CFiltreEffet withoutOpenCL(CRgbaColor(), false, &picture);
    EXPECT_EQ(withoutOpenCL.GetLib(), CFiltreEffet::LIBCPU);
    EXPECT_EQ(withoutOpenCL.GetBitmap(true).channels(), 4);
    EXPECT_EQ(withoutOpenCL.Clouds(CRgbaColor(255, 0, 0, 255), CRgbaColor(0, 0, 255, 255), 2, 60, 8, 50), 0);

    // OpenCL switched off in OpenCV: the CPU engine, even when asked for
    // OpenCL.
    cv::ocl::setUseOpenCL(false);
    // The engine is settled during construction. OpenCL is already back on when GetLib is asked
    // below, and the front still reports the CPU engine.
    CFiltreEffet switchedOff(CRgbaColor(), true, &picture);
    // Switched back on at once, since later tests need fronts that can pick OpenCL.
    cv::ocl::setUseOpenCL(true);
    EXPECT_EQ(switchedOff.GetLib(), CFiltreEffet::LIBCPU);

    // A holder that was never given a picture: asking for OpenCL must still build a usable front,
    // which reports a width of 0.
    CPicture empty;
    CFiltreEffet onEmpty(CRgbaColor(), true, &empty);
    EXPECT_EQ(onEmpty.GetWidth(), 0);
}

TEST_F(FrontTest, BothEnginesGiveTheSameResultThroughTheFront)
{
    const cv::Mat source = TestPicture(40, 30);
    CPicture picture = Holder(source);
    CFiltreEffet cpu(CRgbaColor(), false, &picture);
    CFiltreEffet gpu(CRgbaColor(), true, &picture);
    // The three effects pile up on each front, so the comparison below covers a chain and not just
    // single steps. Small rounding differences between the engines may add up along it, hence the
    // tolerance of 2 levels.
    for (CFiltreEffet* front : {&cpu, &gpu})
    {
        EXPECT_EQ(front->Sepia(), 0);
        EXPECT_EQ(front->Posterize(5, 1), 0);
        EXPECT_EQ(front->RotateFree(30), 0);
    }
    // Rotation can change the size of the picture, so the widths are compared before the pixels.
    EXPECT_EQ(cpu.GetWidth(), gpu.GetWidth());
    EXPECT_LE(MaxDifference(Bgr(cpu.GetBitmap(false)), Bgr(gpu.GetBitmap(false))), 2);
}

// What the OpenCL engine lacks runs on the CPU engine for that call: the
// OpenCL front gives what the CPU front gives, on the source or on the
// preview, and its image goes on in OpenCL afterwards.
TEST_F(FrontTest, OperationsMissingOnOpenCLRunOnTheCpuEngine)
{
    // One operation, kept as a function so that exactly the same call runs on both fronts. The
    // changes flag says whether the picture must differ from the source afterwards; without that
    // check, two fronts that both did nothing would pass as equal.
    struct Row
    {
        const char* name;
        std::function<int(CFiltreEffet&)> run;
        bool changes;
    };
    const CRgbaColor red(255, 0, 0, 255);
    const CRgbaColor blue(0, 0, 255, 255);
    const std::vector<Row> rows = {
        {"Bokeh", [](CFiltreEffet& f) { return f.Bokeh(5, 7, 1, cv::Rect(10, 8, 12, 10)); }, true},
        {"OilPainting", [](CFiltreEffet& f) { return f.OilPainting(3, 1); }, true},
        {"Wave", [](CFiltreEffet& f) { return f.Wave(20, 15, 300, 6, 3); }, true},
        {"HistogramEqualize", [](CFiltreEffet& f) { return f.HistogramEqualize(); }, true},
        {"HistogramNormalize", [](CFiltreEffet& f) { return f.HistogramNormalize(); }, true},
        {"Cartoon", [](CFiltreEffet& f) { return f.Cartoon(1); }, true},
        {"Vignette", [](CFiltreEffet& f) { return f.Vignette(60, 30); }, true},
        {"MeanShift", [](CFiltreEffet& f) { return f.MeanShift(6, 12); }, true},
        {"Clouds", [&](CFiltreEffet& f) { return f.Clouds(red, blue, 2, 60, 8, 50); }, true},
        {"LensFlare", [](CFiltreEffet& f) { return f.LensFlare(20, 15, 10, 0, 40, 30, 50); }, true},
        // No face is found here: the picture stays.
        {"RedEye", [](CFiltreEffet& f) { return f.RedEye(); }, false},
        {"StabilizeVideo",
         [](CFiltreEffet& f) {
             // Each run has a fresh stabiliser, so both fronts start from the same state. It is
             // fed twice and only the second answer counts, with true turned into 0 to fit the int
             // answers of the other rows.
             CVideoStabilization stabiliser(3);
             f.StabilizeVideo(&stabiliser);
             return f.StabilizeVideo(&stabiliser) ? 0 : 1;
         },
         false},
    };
    const cv::Mat source = TestPicture(40, 30);
    CPicture picture = Holder(source);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        // New fronts for each row, so no effect works on the result of the row before.
        CFiltreEffet cpu(CRgbaColor(), false, &picture);
        CFiltreEffet gpu(CRgbaColor(), true, &picture);
        ASSERT_EQ(gpu.GetLib(), CFiltreEffet::LIBOPENCL);
        EXPECT_EQ(r.run(gpu), r.run(cpu));
        const cv::Mat expected = Bgr(cpu.GetBitmap(false));
        if (r.changes)
        {
            EXPECT_GT(MaxDifference(expected, source), 0) << "changes nothing here";
        }
        // An exact match is expected, because the effect itself ran on the CPU engine for both
        // fronts. After Negatif below, which each front runs on its own engine, a difference of 1
        // is allowed.
        EXPECT_EQ(MaxDifference(Bgr(gpu.GetBitmap(false)), expected), 0);
        // The source stays as it was on both.
        EXPECT_EQ(MaxDifference(Bgr(gpu.GetBitmap(true)), Bgr(cpu.GetBitmap(true))), 0);
        // The next effect runs on OpenCL over the result.
        EXPECT_EQ(gpu.Negatif(), 0);
        // The CPU front is negated as well, only to keep the two pictures comparable.
        EXPECT_EQ(cpu.Negatif(), 0);
        EXPECT_LE(MaxDifference(Bgr(gpu.GetBitmap(false)), Bgr(cpu.GetBitmap(false))), 1);
    }

    // On a view (the viewer's preview), the view is what changes.
    CFiltreEffet cpu(CRgbaColor(), false, &picture);
    // Fresh fronts again, because those of the loop have already been changed.
    CFiltreEffet gpu(CRgbaColor(), true, &picture);
    for (CFiltreEffet* front : {&cpu, &gpu})
    {
        // Renders the whole 40 by 30 source into a 20 by 15 view. The width of 20 checked after
        // the flare shows that the view is still the current picture.
        front->Interpolation(20, 15, cv::Rect(0, 0, 40, 30), 0, 0, 0, 0, 50);
        front->SetPreview(true);
        EXPECT_EQ(front->LensFlare(10, 7, 10, 0, 40, 30, 50), 0);
        EXPECT_EQ(front->GetWidth(), 20);
    }
    EXPECT_LE(MaxDifference(Bgr(gpu.GetBitmap(false)), Bgr(cpu.GetBitmap(false))), 2);
    // The flare went into the view alone, so the full-size source must match exactly, even after
    // its way through OpenCL.
    EXPECT_EQ(MaxDifference(Bgr(gpu.GetBitmap(true)), source), 0);
}

// Each front operation runs the engine operation of its name with the same
// values: the front on the CPU engine gives what that engine gives alone.
TEST_F(FrontTest, EveryOperationReachesTheEngineOperationOfItsName)
{
    // The same operation twice, once typed for the front and once for the bare engine. The changes
    // flag keeps a row from passing merely because neither side did anything.
    struct Row
    {
        const char* name;
        std::function<int(CFiltreEffet&)> front;
        std::function<int(IFiltreEffet&)> engine;
        bool changes;
    };
    // The operation is a generic lambda, so one body converts to both function types. The method
    // name and the values are written once per row and cannot drift apart between front and
    // engine.
    auto row = [](const char* name, auto operation, bool changes = true) {
        return Row{name, operation, operation, changes};
    };
    const CRgbaColor red(255, 0, 0, 255);
    const CRgbaColor blue(0, 0, 255, 255);
    // Has the same 40 by 30 size as the source it is blended with.
    const cv::Mat second = Random(40, 30, 5);
    // Unequal values, such as the 10, -20 and 30 of RgbFilter, make swapped arguments visible in
    // the result. The lambdas that capture by reference use the colours and the second picture
    // above, so the table must not outlive this test.
    const std::vector<Row> rows = {
        row("Bilateral", [](auto& e) { return e.Bilateral(5, 30, 30); }),
        row("Bokeh", [](auto& e) { return e.Bokeh(5, 7, 1, cv::Rect(10, 8, 12, 10)); }),
        row("BrightnessAndContrast", [](auto& e) { return e.BrightnessAndContrast(20, 120); }),
        row("Cartoon", [](auto& e) { return e.Cartoon(1); }),
        row("Clouds", [&](auto& e) { return e.Clouds(red, blue, 2, 60, 8, 50); }),
        row("Mosaic", [](auto& e) { return e.Mosaic(5); }),
        row("FlipHorizontal", [](auto& e) { return e.FlipHorizontal(); }),
        row("FlipVertical", [](auto& e) { return e.FlipVertical(); }),
        row("Fusion", [&](auto& e) { return e.Fusion(second, 0.3f); }),
        row("HQDn3D", [](auto& e) { return e.HQDn3D(4, 6, 4); }),
        row("HistogramEqualize", [](auto& e) { return e.HistogramEqualize(); }),
        row("HistogramNormalize", [](auto& e) { return e.HistogramNormalize(); }),
        row("LensDistortion", [](auto& e) { return e.LensDistortion(400); }),
        row("LensFlare", [](auto& e) { return e.LensFlare(20, 15, 10, 0, 40, 30, 50); }),
        row("MeanShift", [](auto& e) { return e.MeanShift(6, 12); }),
        row("NlMeans", [](auto& e) { return e.NlMeans(3, 3, 7, 21); }),
        row("OilPainting", [](auto& e) { return e.OilPainting(3, 1); }),
        row("PhotoFiltre", [&](auto& e) { return e.PhotoFiltre(red, 30); }),
        row("Posterize", [](auto& e) { return e.Posterize(4, 1); }),
        row("RgbFilter", [](auto& e) { return e.RgbFilter(10, -20, 30); }),
        // No face is found here: the picture stays.
        row(
            "RedEye", [](auto& e) { return e.RedEye(); }, false),
        row("Rotate90", [](auto& e) { return e.Rotate90(); }),
        row("Rotate270", [](auto& e) { return e.Rotate270(); }),
        row("SharpenMasking", [](auto& e) { return e.SharpenMasking(1.5f); }),
        row("Solarize", [](auto& e) { return e.Solarize(128); }),
        row("Swirl", [](auto& e) { return e.Swirl(12, 40); }),
        row("Wave", [](auto& e) { return e.Wave(20, 15, 300, 6, 3); }),
        row("Dilate", [](auto& e) { return e.Dilate(); }),
        row("Edge", [](auto& e) { return e.Edge(); }),
        row("Median", [](auto& e) { return e.Median(); }),
        row("Noise", [](auto& e) { return e.Noise(); }),
        row("Negatif", [](auto& e) { return e.Negatif(); }),
        row("AutoBrightnessAndContrast", [](auto& e) { return e.AutoBrightnessAndContrast(1.0f); }),
        row("Blur", [](auto& e) { return e.Blur(3); }),
        row("Emboss", [](auto& e) { return e.Emboss(); }),
        row("Erode", [](auto& e) { return e.Erode(); }),
        row("GaussianBlur", [](auto& e) { return e.GaussianBlur(2, 5); }),
        row("GrayLevel", [](auto& e) { return e.GrayLevel(); }),
        row("NoirEtBlanc", [](auto& e) { return e.NoirEtBlanc(); }),
        row("Sepia", [](auto& e) { return e.Sepia(); }),
        row("Sharpen", [](auto& e) { return e.Sharpen(); }),
        row("SharpenStrong", [](auto& e) { return e.SharpenStrong(); }),
        row("Soften", [](auto& e) { return e.Soften(); }),
        row("Vignette", [](auto& e) { return e.Vignette(60, 30); }),
    };
    const cv::Mat source = TestPicture(40, 30);
    CPicture picture = Holder(source);
    for (const Row& r : rows)
    {
        // The front is told not to use OpenCL, so both sides run the same engine code and any
        // difference comes from the forwarding.
        CFiltreEffet front(CRgbaColor(), false, &picture);
        auto engine = MakeEngine(source);
        EXPECT_EQ(r.front(front), r.engine(*engine)) << r.name;
        const cv::Mat expected = Result(*engine);
        if (r.changes)
        {
            EXPECT_GT(MaxDifference(expected, source), 0) << r.name << " changes nothing here";
        }
        // Compared without tolerance, Noise and Clouds included, so those two have to give the
        // same picture each time they run on the same input.
        EXPECT_EQ(MaxDifference(Bgr(front.GetBitmap(false)), expected), 0) << r.name;
    }
}

TEST_F(FrontTest, OutPicturesComeWithAlphaFromEitherEngine)
{
    const cv::Mat source = TestPicture(40, 30);
    CPicture picture = Holder(source);
    for (bool openCL : {false, true})
    {
        CFiltreEffet front(CRgbaColor(), openCL, &picture);
        // Makes a view from the top left 20 by 15 pixels, which gives the front two pictures of
        // different sizes to hand out.
        front.Interpolation(20, 15, cv::Rect(0, 0, 20, 15), 0, 0, 0, 0, 50);
        cv::Mat expectedView;
        // Has to be computed before Negatif, which overwrites the view. It works on three
        // channels, so that alpha is not inverted along with the colours.
        cv::bitwise_not(Bgr(front.GetBitmap(false)), expectedView);
        front.Negatif();
        for (bool fromSource : {true, false})
        {
            // A new, empty matrix on each pass, so the type checked below is the one GetBitmap
            // chose.
            cv::Mat out;
            front.GetBitmap(out, fromSource);
            ASSERT_EQ(out.type(), CV_8UC4) << openCL << fromSource;
            // One pixel, at row 3 and column 4, stands for the opaque alpha.
            EXPECT_EQ(out.at<cv::Vec4b>(3, 4)[3], 255) << openCL << fromSource;
            EXPECT_EQ(MaxDifference(Bgr(out), fromSource ? source : expectedView), 0) << openCL << fromSource;
        }
        cv::Mat mat;
        front.GetMat(mat);
        EXPECT_EQ(MaxDifference(mat, front.GetMat()), 0) << openCL;
        // The size tells the view apart from the 40 by 30 source.
        EXPECT_EQ(mat.size(), cv::Size(20, 15)) << openCL;
        cv::UMat umat;
        front.GetUMat(umat);
        // The mapped matrix is a temporary that ends with this statement, which gives the UMat
        // back before it is destroyed.
        EXPECT_EQ(MaxDifference(umat.getMat(cv::ACCESS_READ), mat), 0) << openCL;
    }
}

// OpenCV accepts a box of 4 for a plain blur but throws for an even Gaussian kernel, which has no
// centre pixel. The front must turn that exception into -1 with either engine.
TEST_F(FrontTest, GaussianBlurOfAnEvenBoxIsCaughtBlurIsNot)
{
    CPicture picture = Holder(TestPicture(20, 10));
    for (bool openCL : {false, true})
    {
        CFiltreEffet front(CRgbaColor(), openCL, &picture);
        EXPECT_EQ(front.Blur(4), 0) << openCL;
        // OpenCV reports the error on stderr before throwing. The text is captured and dropped to
        // keep the test log readable. Each capture has to be ended before the next pass begins
        // one.
        testing::internal::CaptureStderr();
        EXPECT_EQ(front.GaussianBlur(2, 4), -1) << openCL;
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(FrontTest, MotionBlurSigmaIsAShareOfHalfTheWidth)
{
    // The odd width makes the integer division count.
    const cv::Mat source = TestPicture(1001, 20);
    CPicture picture = Holder(source);
    CFiltreEffet front(CRgbaColor(), false, &picture);
    // 1 % of 1001 div 2 = 500 is 5; of the whole width it would be 10.
    EXPECT_EQ(front.MotionBlur(6, 1, 20), 0);
    auto direct = MakeEngine(source);
    // The engine takes the sigma itself, 5, where the front was given a share of 1 %.
    direct->MotionBlur(6, 5, 20);
    EXPECT_EQ(MaxDifference(Bgr(front.GetBitmap(false)), Result(*direct)), 0);
    // A counter-check with the sigma that the full width would give. It proves that this picture
    // reacts to the difference between 5 and 10, so the match above means something.
    auto other = MakeEngine(source);
    other->MotionBlur(6, 10, 20);
    EXPECT_GT(MaxDifference(Bgr(front.GetBitmap(false)), Result(*other)), 0);
}

TEST(FrontRotatedSize, Boxes)
{
    // The size expected for a 200 by 100 picture turned by the angle in degrees.
    struct Case
    {
        double angle;
        int width;
        int height;
    };
    // For 30 degrees the width is 200 cos 30 + 100 sin 30 = 223.2 and the height 200 sin 30 + 100
    // cos 30 = 186.6; both are cut, not rounded, to 223 and 186. The angles 150, 210 and 330 have
    // the same sines and cosines apart from the sign, so the box is the same. Quarter turns must
    // come out exact, with the sides swapped at 90 and 270.
    const Case cases[] = {{90, 100, 200}, {270, 100, 200}, {180, 200, 100}, {0, 200, 100},  {360, 200, 100},
                          {30, 223, 186}, {150, 223, 186}, {210, 223, 186}, {330, 223, 186}};
    for (const Case& c : cases)
    {
        // No case expects 0, so a size that was never written would fail.
        int w = 0;
        int h = 0;
        CFiltreEffet::GetRotatedSize(200, 100, c.angle, w, h);
        EXPECT_EQ(w, c.width) << c.angle;
        EXPECT_EQ(h, c.height) << c.angle;
    }
}
