// The viewer on a screen of two pixels per window unit (GDK_SCALE=2): the
// page fills the canvas and its zoom number is the scale it is drawn at
// through every way of zooming, and a crop drawn with the real pointer
// cuts the part of the picture that lay under the pointer.
#include "viewer/tests/ViewerTestSupport.h"
#include "viewer/tests/ZoomSession.h"

#include "filters/CropFilter.h"
#include "filters/Draw.h"
#include "filters/FilterId.h"
#include "filters/FilterRegistry.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/GuiHarness.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "theme/MainThemeInit.h"
#include "viewer/ShowElement.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using namespace LumivexTest;
using Lumivex::Control::CShowElement;

namespace
{
// Before GTK starts, which reads it when it opens the display.
const bool scaled = setenv("GDK_SCALE", "2", 1) == 0;
}

TEST(ScaledViewer, ThePageFillsTheCanvasAndItsZoomNumberIsTheScaleItIsDrawnAt)
{
    ASSERT_TRUE(scaled);
    SetUpProcess();
    CConfigParamInit::GetConfigParam()->SetNumEffect(0);
    wxFrame* frame = MakeFrame(600, 400, "scaled show element");
    RecordingOwner owner;
    auto* element = new CShowElement(frame, wxID_ANY, wxWindow::NewControlId(), 58, &owner,
                                     Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
    element->SetSize(0, 0, 600, 400);
    ASSERT_TRUE(RunUntil([&] { return element->GetCanvas()->IsShownOnScreen(); }, 2000));
    ASSERT_EQ(element->GetCanvas()->GetContentScaleFactor(), 2.0) << "GTK did not take GDK_SCALE=2";
    RunFor(100);
    ASSERT_TRUE(element->SetBitmap(
        MakeBands(500, 375, 25), false, [] { return MakeBands(2000, 1500, 100); }, wxSize(2000, 1500)));
    RunFor(500);

    // Fitted by its height: the bands from the canvas's top pixel row to
    // its bottom one, beside the middle column (where two bands meet).
    const wxImage fitted = CaptureWindow(element->GetCanvas());
    const int units = element->GetCanvas()->GetClientSize().GetHeight();
    ASSERT_EQ(fitted.GetHeight(), 2 * units);
    const int middle = fitted.GetWidth() / 2 + 10;
    for (const int y : {1, fitted.GetHeight() / 4, fitted.GetHeight() - 2})
    {
        EXPECT_LT(fitted.GetGreen(middle, y), 30) << "no page at pixel row " << y;
        EXPECT_GT(std::max(fitted.GetRed(middle, y), fitted.GetBlue(middle, y)), 200) << "no page at pixel row " << y;
    }
    EXPECT_EQ(ShownZoomNumber(element), std::to_string(static_cast<int>(std::lround(100.0 * units / 1500.0))));
    RunZoomSteps(element, {2000, 100}, ZoomSessionSteps(element), "scaled_showelement_zoom");
    frame->Destroy();
    RunFor(50);
}

TEST(ScaledViewer, ACropDrawnWithThePointerCutsWhatLayUnderIt)
{
    ASSERT_TRUE(scaled);
    SetUpProcess();
    CFilterRegistry::Init();
    ViewerRig rig(400, 300);
    ASSERT_EQ(rig.canvas->GetContentScaleFactor(), 2.0);
    CPicture* quadrants = MakeQuadrants(800, 600);
    const cv::Mat pixels = quadrants->GetMatrix().clone();
    ASSERT_TRUE(rig.viewer->SetBitmap(quadrants));
    ASSERT_TRUE(rig.Paint());
    // Fitted at half size on the 400 x 300 units: a unit is two picture
    // pixels.
    ASSERT_FLOAT_EQ(rig.viewer->GetRatio(), 0.5f);
    rig.viewer->SetTool(Lumivex::Filter::FilterId::Crop);
    ASSERT_NE(rig.viewer->GetDrawTool(), nullptr);

    MouseDownAt(rig.canvas, 100, 75);
    MouseMoveTo(rig.canvas, 200, 150);
    MouseMoveTo(rig.canvas, 300, 225);
    MouseUpAt(rig.canvas, 300, 225);
    RunFor(100);

    Lumivex::Filter::CCropFilter crop;
    crop.BuildParameterTree(nullptr, pixels, "quadrants.png", nullptr);
    std::unique_ptr<CPicture> cut(crop.ApplyEffect(nullptr, rig.viewer.get()));
    ASSERT_TRUE(cut);
    // Units 100..300 across, 75..225 down: picture pixels 200..600 and
    // 150..450, the middle half of each quadrant's share.
    EXPECT_NEAR(cut->GetWidth(), 400, 2);
    EXPECT_NEAR(cut->GetHeight(), 300, 2);
    const cv::Mat& got = cut->GetMatrix();
    const cv::Rect wanted(200, 150, cut->GetWidth(), cut->GetHeight());
    ASSERT_TRUE((wanted & cv::Rect(0, 0, 800, 600)) == wanted);
    double differing = cv::norm(got, pixels(wanted), cv::NORM_L1) / (255.0 * got.total() * got.channels());
    EXPECT_LT(differing, 0.02) << "the cut is not the part under the pointer";
}
