// The picture render window drawing on a real canvas (Mesa llvmpipe), on the
// CPU engine and on the OpenCL engine (PoCL): fit, 100 % from the scroll
// position, rotation and flips, pictures with no visible extent, the
// engine's binding and preview, and drawing into a device context.
#include "libRender/tests/RenderTestUtil.h"

#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <wx/dcbuffer.h>

using namespace LumivexTest;
using Lumivex::Window::CBitmapWndRender;

namespace
{
// The path a paint took is told by its debugging trace: traces are on
// before anything asks whether they are.
const bool traced = setenv("LUMIVEX_TRACE", "1", 1) == 0;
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

// Both engine paths: false the CPU engine, true OpenCL.
class RenderPaintTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam() && !cv::ocl::haveOpenCL())
            GTEST_SKIP() << "no OpenCL device";
        TestSettings()->SetOpenCLSupport(GetParam() ? 1 : 0);
        rig = std::make_unique<RenderRig>(1000, 600);
    }
    void TearDown() override
    {
        rig.reset();
        TestSettings()->SetOpenCLSupport(0);
    }
    std::unique_ptr<RenderRig> rig;
};
}

TEST_P(RenderPaintTest, QuadrantsAtFitAreDrawnUprightAtOneHundredWithTheBackgroundBeside)
{
    CaptureRender& render = *rig->render;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(traced && Lumivex::Trace::Enabled());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig->Paint());
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a sound paint prints nothing";
    EXPECT_NE(printed.find(GetParam() ? "RenderToScreenWithOpenCLSupport" : "RenderToScreenWithoutOpenCLSupport"),
              std::string::npos)
        << printed;
    EXPECT_FLOAT_EQ(render.GetRatio(), 0.2f);
    EXPECT_EQ(render.GetZoomIndex(), 9);
    EXPECT_TRUE(render.IsShrink());
    EXPECT_EQ(render.GetLastDrawPosition(), wxPoint(100, 0));
    const cv::Mat& f = render.frame;
    ASSERT_EQ(f.cols, 1000);
    EXPECT_TRUE(Is(f, 300, 150, kRed)) << At(f, 300, 150);
    EXPECT_TRUE(Is(f, 700, 150, kGreen)) << At(f, 700, 150);
    EXPECT_TRUE(Is(f, 300, 450, kBlue)) << At(f, 300, 450);
    EXPECT_TRUE(Is(f, 700, 450, kYellow)) << At(f, 700, 450);
    // The picture spans x 100 to 899, the background lies beside it.
    EXPECT_TRUE(Is(f, 50, 300, kBack)) << At(f, 50, 300);
    EXPECT_TRUE(Is(f, 99, 10, kBack)) << At(f, 99, 10);
    EXPECT_TRUE(Is(f, 100, 10, kRed)) << At(f, 100, 10);
    EXPECT_TRUE(Is(f, 899, 590, kYellow)) << At(f, 899, 590);
    EXPECT_TRUE(Is(f, 900, 590, kBack)) << At(f, 900, 590);
    EXPECT_TRUE(Is(f, 950, 300, kBack));
}

TEST_P(RenderPaintTest, AtOneHundredPercentTheViewStartsAtTheScrollPosition)
{
    CaptureRender& render = *rig->render;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    render.SetZoomPosition(14);
    EXPECT_FLOAT_EQ(render.GetRatio(), 1.0f);
    EXPECT_FALSE(render.IsShrink());
    // Centred on the picture's middle: the four quadrants meet at (500, 300).
    EXPECT_EQ(render.GetPosX(), 1500);
    EXPECT_EQ(render.GetPosY(), 1200);
    ASSERT_TRUE(rig->Paint());
    const cv::Mat& f = render.frame;
    EXPECT_EQ(render.GetLastDrawPosition(), wxPoint(0, 0));
    EXPECT_TRUE(Is(f, 498, 298, kRed)) << At(f, 498, 298);
    EXPECT_TRUE(Is(f, 502, 298, kGreen)) << At(f, 502, 298);
    EXPECT_TRUE(Is(f, 498, 302, kBlue)) << At(f, 498, 302);
    EXPECT_TRUE(Is(f, 502, 302, kYellow)) << At(f, 502, 302);
    EXPECT_TRUE(Is(f, 0, 0, kRed));
    EXPECT_TRUE(Is(f, 999, 599, kYellow));

    // The scroll protocol answers with a position: the view follows it at the
    // next idle pass, without bounding.
    wxCommandEvent moveX(wxEVENT_SETPOSITIONX);
    moveX.SetInt(1990);
    render.OnCommand(moveX);
    wxCommandEvent moveY(wxEVENT_SETPOSITIONY);
    moveY.SetInt(2800);
    render.OnCommand(moveY);
    EXPECT_EQ(render.GetPosX(), 1990);
    EXPECT_EQ(render.GetPosY(), 2800);
    ASSERT_TRUE(rig->WaitForRepaint());
    // Picture column 2000 is at screen x 10; rows run out after 200 lines.
    EXPECT_TRUE(Is(f, 5, 100, kBlue)) << At(f, 5, 100);
    EXPECT_TRUE(Is(f, 15, 100, kYellow)) << At(f, 15, 100);
}

TEST_P(RenderPaintTest, RotationAndFlipsTurnTheDrawnPicture)
{
    CaptureRender& render = *rig->render;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    render.Rotate90();
    EXPECT_EQ(render.GetBitmapWidth(), 3000);
    EXPECT_EQ(render.GetBitmapHeight(), 4000);
    EXPECT_FLOAT_EQ(render.GetRatio(), 0.15f) << "the fit follows the turned size";
    ASSERT_TRUE(rig->Paint());
    // 450 x 600 at x 275, turned a quarter counter-clockwise as the engines
    // turn for 90 degrees: the red corner goes to the bottom left.
    const cv::Mat& f = render.frame;
    EXPECT_EQ(render.GetLastDrawPosition(), wxPoint(275, 0));
    EXPECT_TRUE(Is(f, 400, 450, kRed)) << At(f, 400, 450);
    EXPECT_TRUE(Is(f, 400, 150, kGreen)) << At(f, 400, 150);
    EXPECT_TRUE(Is(f, 600, 450, kBlue)) << At(f, 600, 450);
    EXPECT_TRUE(Is(f, 600, 150, kYellow)) << At(f, 600, 150);
    EXPECT_TRUE(Is(f, 200, 300, kBack));

    render.Rotate270();
    render.FlipHorizontal();
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(Is(f, 300, 150, kGreen)) << At(f, 300, 150);
    EXPECT_TRUE(Is(f, 700, 150, kRed)) << At(f, 700, 150);
    render.FlipHorizontal();
    render.FlipVertical();
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(Is(f, 300, 150, kBlue)) << At(f, 300, 150);
    EXPECT_TRUE(Is(f, 700, 450, kGreen)) << At(f, 700, 450);
}

TEST_P(RenderPaintTest, PictureWithNoVisibleExtentDrawsTheBackgroundOnly)
{
    CaptureRender& render = *rig->render;
    // A 1 x 10000 strip at fit is 0.06 pixels wide.
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    auto* strip = new CPicture();
    strip->SetPicture(cv::Mat(10000, 1, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
    ASSERT_TRUE(render.SetBitmap(strip));
    ASSERT_TRUE(rig->Paint());
    const cv::Mat& f = render.frame;
    cv::Mat back;
    cv::inRange(f, cv::Scalar(126, 126, 126), cv::Scalar(130, 130, 130), back);
    EXPECT_EQ(cv::countNonZero(back), f.cols * f.rows) << "no earlier picture is left on screen";
    // 0.06 lies below the 8 % step.
    EXPECT_EQ(render.GetZoomIndex(), 6) << "the zoom index stays in the table";
}

TEST_P(RenderPaintTest, CanvasSharesTheDisplayTextureBetweenRenderersWithoutStalePointers)
{
    CaptureRender& render = *rig->render;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    // Another renderer of the same canvas (the video control) replaces the
    // screen texture; the picture's next frame draws the texture it is given.
    CaptureRender other(nullptr, wxID_ANY);
    rig->canvas->UpdateRenderInterface(&other);
    other.SetBitmap(MakeQuadrants(200, 100));
    ASSERT_TRUE(RunUntil(
        [&] {
            rig->canvas->Refresh(false);
            rig->canvas->Update();
            return other.paints > 0;
        },
        3000));
    rig->canvas->UpdateRenderInterface(&render);
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(Is(render.frame, 300, 150, kRed)) << At(render.frame, 300, 150);
    EXPECT_TRUE(Is(render.frame, 700, 450, kYellow));
}

TEST_P(RenderPaintTest, EngineIsBoundOnceAndAgainOnlyForAPreviewOrANewPicture)
{
    CaptureRender& render = *rig->render;
    render.negateOnPreview = true;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    CFiltreEffet* engine = render.GetFiltreEffet();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(Is(render.frame, 300, 150, kRed));

    render.RequestPreview();
    ASSERT_TRUE(rig->WaitForRepaint());
    EXPECT_EQ(render.previews, 1);
    EXPECT_TRUE(NearRGB(render.frame.at<cv::Vec3b>(150, 300), 0, 255, 255)) << At(render.frame, 300, 150);
    // A plain repaint keeps the preview: the engine is not bound again.
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(NearRGB(render.frame.at<cv::Vec3b>(150, 300), 0, 255, 255)) << At(render.frame, 300, 150);
    // A second preview starts from the picture, not from the first preview.
    render.RequestPreview();
    ASSERT_TRUE(rig->WaitForRepaint());
    EXPECT_TRUE(NearRGB(render.frame.at<cv::Vec3b>(150, 300), 0, 255, 255)) << At(render.frame, 300, 150);
    EXPECT_EQ(render.GetFiltreEffet(), engine);

    // A new picture is bound to the same engine.
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(400, 300)));
    ASSERT_TRUE(rig->Paint());
    EXPECT_EQ(render.GetFiltreEffet(), engine);
    EXPECT_TRUE(Is(render.frame, 300, 150, kRed)) << At(render.frame, 300, 150);
}

TEST_P(RenderPaintTest, OpenCVErrorWhileRenderingIsPrintedAndTheFrameGoesOn)
{
    CaptureRender& render = *rig->render;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(4000, 3000)));
    ASSERT_TRUE(rig->Paint());
    render.failAfterInterpolation = true;
    testing::internal::CaptureStderr();
    const bool painted = rig->Paint();
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(painted) << "the frame was finished";
    EXPECT_NE(printed.find("The picture was not drawn: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("view refused by the test"), std::string::npos);
    EXPECT_TRUE(Is(render.frame, 300, 150, kBack)) << At(render.frame, 300, 150);
    render.failAfterInterpolation = false;
    ASSERT_TRUE(rig->Paint());
    EXPECT_TRUE(Is(render.frame, 300, 150, kRed)) << "the next frame draws again";
}

INSTANTIATE_TEST_SUITE_P(BothEngines, RenderPaintTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OpenCL" : "CPU"; });

TEST(RenderPaintPlain, CanvasWithoutPictureShowsTheBackground)
{
    TestSettings()->SetOpenCLSupport(0);
    RenderRig rig(300, 200);
    ASSERT_TRUE(rig.Paint());
    cv::Mat back;
    cv::inRange(rig.render->frame, cv::Scalar(126, 126, 126), cv::Scalar(130, 130, 130), back);
    EXPECT_EQ(cv::countNonZero(back), 300 * 200);
    EXPECT_EQ(rig.render->GetFiltreEffet(), nullptr);
    EXPECT_EQ(rig.render->GetBitmap(true), nullptr);
}

// On a first run OpenCL is decided when something needs it: a picture drawn
// with no effect leaves the decision (and the OpenCL runtime) alone; the
// first paint that shows an effect makes it, and draws on the engine
// decided, the effect applied.
TEST(RenderPaintPlain, OnlyAPaintWithAnEffectDecidesOnOpenCL)
{
    int decisions = 0;
    const int decided = cv::ocl::haveOpenCL() ? 1 : 0;
    TestSettings()->DecideOpenCLSupportWhenRead([&decisions, decided] {
        ++decisions;
        return decided;
    });
    RenderRig rig(1000, 600);
    CaptureRender& render = *rig.render;
    render.negateOnPreview = true;
    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(400, 300)));
    ASSERT_TRUE(traced && Lumivex::Trace::Enabled());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rig.Paint());
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("RenderToScreenWithoutOpenCLSupport"), std::string::npos) << printed;
    EXPECT_EQ(decisions, 0);
    EXPECT_FALSE(TestSettings()->GetOpenCLSupportIfDecided());
    EXPECT_TRUE(Is(render.frame, 300, 150, kRed)) << At(render.frame, 300, 150);

    render.showsEffect = true;
    testing::internal::CaptureStderr();
    render.RequestPreview();
    ASSERT_TRUE(rig.WaitForRepaint());
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(TestSettings()->GetOpenCLSupportIfDecided(), decided == 1);
    EXPECT_NE(printed.find(decided == 1 ? "RenderToScreenWithOpenCLSupport" : "RenderToScreenWithoutOpenCLSupport"),
              std::string::npos)
        << printed;
    EXPECT_EQ(render.previews, 1);
    EXPECT_TRUE(NearRGB(render.frame.at<cv::Vec3b>(150, 300), 0, 255, 255)) << At(render.frame, 300, 150);
    TestSettings()->SetOpenCLSupport(0);
}

TEST(RenderPaintPlain, ScreenShowsWhatTheFrameHeld)
{
    TestSettings()->SetOpenCLSupport(0);
    RenderRig rig(400, 300);
    ASSERT_TRUE(rig.render->SetBitmap(MakeQuadrants(800, 600)));
    ASSERT_TRUE(rig.Paint());
    RunFor(100);
    const wxImage shot = CaptureWindow(rig.canvas);
    ASSERT_TRUE(shot.IsOk());
    SaveCapture(shot, "render_quadrants");
    EXPECT_TRUE(Near(PixelAt(shot, 100, 75), wxColour(255, 0, 0)));
    EXPECT_TRUE(Near(PixelAt(shot, 300, 75), wxColour(0, 255, 0)));
    EXPECT_TRUE(Near(PixelAt(shot, 100, 225), wxColour(0, 0, 255)));
    EXPECT_TRUE(Near(PixelAt(shot, 300, 225), wxColour(255, 255, 0)));
}

TEST(RenderPaintPlain, GetBitmapIsTheShownPictureTurnedUprightWithItsName)
{
    TestSettings()->SetOpenCLSupport(0);
    RenderRig rig(300, 200);
    CPicture* picture = MakeQuadrants(40, 20);
    picture->SetFilename("turned.jpg");
    ASSERT_TRUE(rig.render->SetBitmap(picture));
    // Orientation 6: the stored pixels still need a quarter turn clockwise.
    rig.render->SetOrientation(6);
    EXPECT_EQ(rig.render->GetBitmap(true), nullptr) << "no engine before the first paint";
    ASSERT_TRUE(rig.Paint());
    std::unique_ptr<CPicture> upright(rig.render->GetBitmap(true));
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->GetFilename(), "turned.jpg");
    EXPECT_EQ(upright->GetWidth(), 20);
    EXPECT_EQ(upright->GetHeight(), 40);
    EXPECT_EQ(upright->GetOrientation(), 0);
    EXPECT_EQ(rig.render->GetOrientation(), 6);
    // The top left (red) corner of the stored pixels is now top right.
    const cv::Mat m = upright->GetMatrix();
    EXPECT_EQ(m.at<cv::Vec4b>(0, 19), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(m.at<cv::Vec4b>(39, 0), cv::Vec4b(0, 255, 255, 255));
}

namespace
{
// A plain window that paints through the renderer's device-context path.
class PlainPictureWindow : public wxWindow
{
public:
    PlainPictureWindow(wxWindow* parent, CBitmapWndRender* r, const wxSize& size)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size), render(r)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            if (render != nullptr)
                render->OnPaint2D(this);
            else
                wxPaintDC dc(this);
        });
    }
    CBitmapWndRender* render;
};
}

TEST(RenderPaintPlain, DeviceContextPathDrawsThePictureUnmirroredAndCentred)
{
    TestSettings()->SetOpenCLSupport(0);
    wxFrame* frame = MakeFrame(400, 300, "plain render");
    CaptureRender render(nullptr, wxID_ANY);
    auto* window = new PlainPictureWindow(frame, &render, wxSize(400, 300));
    render.SetParent(window);
    window->Refresh();
    window->Update();
    RunFor(100);
    wxImage shot = CaptureWindow(window);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(Near(PixelAt(shot, 200, 150), wxColour(128, 128, 128))) << "no picture: the background";

    ASSERT_TRUE(render.SetBitmap(MakeQuadrants(400, 200)));
    window->Refresh();
    window->Update();
    RunFor(100);
    shot = CaptureWindow(window);
    ASSERT_TRUE(shot.IsOk());
    SaveCapture(shot, "render_plain_dc");
    // 400 x 200 at fit, 50 pixels of background above and below.
    EXPECT_TRUE(Near(PixelAt(shot, 100, 100), wxColour(255, 0, 0)));
    EXPECT_TRUE(Near(PixelAt(shot, 300, 100), wxColour(0, 255, 0)));
    EXPECT_TRUE(Near(PixelAt(shot, 100, 200), wxColour(0, 0, 255)));
    EXPECT_TRUE(Near(PixelAt(shot, 300, 200), wxColour(255, 255, 0)));
    EXPECT_TRUE(Near(PixelAt(shot, 200, 20), wxColour(128, 128, 128)));
    EXPECT_TRUE(Near(PixelAt(shot, 200, 280), wxColour(128, 128, 128)));
    window->render = nullptr;
    frame->Destroy();
    RunFor(20);
}
