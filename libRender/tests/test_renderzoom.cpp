// Zoom, fit and position rules of the picture render window in a
// 1000 x 600 canvas, with the mended edges: the zoom index stays in the
// table, zooming never goes the wrong way, the slider never hears -1.
#include "libRender/tests/RenderTestUtil.h"

#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/RenderEvents.h"
#include "libWindow/SliderInterface.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LumivexTest;
using Lumivex::Window::CBitmapWndRender;

namespace
{
// Stands in for the slider and keeps the positions it is sent in order, so a test can check the
// latest one as well as look for a forbidden value among them all. The other callbacks do nothing.
struct RecordingSlider : Lumivex::Window::CSliderInterface
{
    void SlidePosChange(const int&) override {}
    void ZoomPos(const int&, const wxString&) override {}
    void MoveSlider(const int64_t&) override {}
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int& position) override { positions.push_back(position); }
    std::vector<int> positions;
};

// The raw pointer is handed straight to SetBitmap or UpdateBitmap and not deleted here, so the
// tests count on the render owning a picture it accepts. cv::Mat takes rows before columns, hence
// height first.
CPicture* Plain(int width, int height)
{
    auto* picture = new CPicture();
    picture->SetPicture(cv::Mat(height, width, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
    return picture;
}

// The slider is declared before the rig because the render holds its address: it is built first
// and outlives the rig.
class RenderZoomTest : public ::testing::Test
{
protected:
    void SetUp() override { rig = std::make_unique<RenderRig>(1000, 600, wxID_ANY, &slider); }
    void TearDown() override { rig.reset(); }
    CBitmapWndRender& Render() { return *rig->render; }
    RecordingSlider slider;
    std::unique_ptr<RenderRig> rig;
};
}

TEST_F(RenderZoomTest, FitRatioOfPictureSizes)
{
    struct Case
    {
        int width;
        int height;
        float ratio;
    };
    // The fit is the smaller of 1000 / width and 600 / height: 4000 x 3000 gives min(0.25, 0.2) =
    // 0.2, and 10 x 10 gives min(100, 60) = 60, so small pictures are enlarged. An empty size
    // gives 1 instead of a division by zero.
    const Case cases[] = {{4000, 3000, 0.2f}, {3000, 4000, 0.15f}, {0, 0, 1.0f},    {1, 10000, 0.06f},
                          {10, 10, 60.0f},    {2000, 600, 0.5f},   {500, 300, 2.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Render().CalculRatio(c.width, c.height), c.ratio) << c.width << "x" << c.height;
}

TEST_F(RenderZoomTest, ShrinkChoosesTheFirstStepAboveTheFitAndKeepsTheExactRatio)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(4000, 3000)));
    EXPECT_TRUE(Render().IsShrink());
    // At fit the index and the ratio disagree on purpose: the ratio stays at the exact 0.2, while
    // the index names a step above it. Zooming in goes on to step 10 (0.33), zooming out to step 8
    // (0.16).
    EXPECT_EQ(Render().GetZoomIndex(), 9);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.2f);
    EXPECT_EQ(Render().GetTool(), 2);
    ASSERT_FALSE(slider.positions.empty());
    EXPECT_EQ(slider.positions.back(), 9);

    Render().ZoomOn();
    EXPECT_EQ(Render().GetZoomIndex(), 10);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.33f);
    EXPECT_FALSE(Render().IsShrink());

    // Back to the fit, so that the zoom out below starts from 0.2 at index 9 and not from step 10,
    // where one step down would end at 9.
    Render().ShrinkImage();
    EXPECT_EQ(Render().GetPosX(), 0);
    Render().ZoomOut();
    EXPECT_EQ(Render().GetZoomIndex(), 8);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.16f);
}

TEST_F(RenderZoomTest, SmallPictureAboveEveryStepKeepsAnIndexInTheTableAndNeverZoomsTheWrongWay)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(10, 10)));
    EXPECT_FLOAT_EQ(Render().GetRatio(), 60.0f);
    EXPECT_EQ(Render().GetZoomIndex(), 26) << "the last step when none lies above the fit";
    for (const int position : slider.positions)
        EXPECT_GE(position, 0);

    Render().ZoomOn();
    EXPECT_FLOAT_EQ(Render().GetRatio(), 60.0f) << "zooming in never shrinks the picture";
    EXPECT_EQ(Render().GetZoomIndex(), 26);

    // From 60 the first zoom out changes only the ratio, down to the 16 of step 26, which the
    // index already names. Only the second one moves the index.
    Render().ZoomOut();
    EXPECT_FLOAT_EQ(Render().GetRatio(), 16.0f) << "the largest step below the fit";
    EXPECT_EQ(Render().GetZoomIndex(), 26);
    Render().ZoomOut();
    EXPECT_EQ(Render().GetZoomIndex(), 25);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 12.0f);
}

TEST_F(RenderZoomTest, HugePictureBelowTheFirstStepNeverZoomsOutToALargerSize)
{
    // The width decides: 1000 / 200000 = 0.005, below the ratio of step 0. Index 0 is therefore
    // held without its ratio, and going to that step on a zoom out would enlarge the picture.
    ASSERT_TRUE(Render().SetBitmap(Plain(200000, 4)));
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.005f);
    EXPECT_EQ(Render().GetZoomIndex(), 0);
    Render().ZoomOut();
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.005f) << "zooming out never enlarges the picture";
    Render().ZoomOn();
    EXPECT_EQ(Render().GetZoomIndex(), 1);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.02f);
}

TEST_F(RenderZoomTest, SliderNeverHearsMinusOne)
{
    // A render without a picture has index -1, and both resize calls must keep that from the
    // slider. The rig's own render shares this slider but gets no picture in this test.
    CBitmapWndRender fresh(&slider, wxID_ANY, CThemeBitmapWindow());
    fresh.SetParent(rig->canvas);
    EXPECT_EQ(fresh.GetZoomIndex(), -1);
    fresh.Resize();
    fresh.UpdateResized();
    EXPECT_TRUE(slider.positions.empty());
    ASSERT_TRUE(fresh.SetBitmap(Plain(640, 480)));
    fresh.Resize();
    ASSERT_FALSE(slider.positions.empty());
    for (const int position : slider.positions)
        EXPECT_GE(position, 0);
}

TEST_F(RenderZoomTest, StepsAndPositionsFollowTheTable)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(4000, 3000)));
    Render().SetZoomPosition(100);
    EXPECT_EQ(Render().GetZoomIndex(), 26) << "beyond the table: the last step";
    EXPECT_FLOAT_EQ(Render().GetRatio(), 16.0f);
    Render().SetZoomPosition(14);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 1.0f);
    EXPECT_TRUE(Render().IsRefreshRequested());

    // Zooming out while the view touches the right edge.
    wxCommandEvent right(wxEVENT_RIGHTPOSITION);
    // At 100% the furthest left edge is 4000 - 1000 = 3000. One step down, at 0.75, the picture is
    // 3000 wide and the limit is 2000, so the old position has to be pulled back.
    right.SetInt(3000);
    Render().OnCommand(right);
    EXPECT_EQ(Render().GetPosX(), 3000);
    Render().ZoomOut();
    EXPECT_EQ(Render().GetZoomIndex(), 13);
    EXPECT_LE(Render().GetPosX(), static_cast<int>(Render().GetBitmapWidthWithRatio()) - 1000);
    EXPECT_GE(Render().GetPosX(), 0);

    int px = 0;
    int py = 0;
    // The expected numbers come from the ratio alone: 75 / 0.75 = 100 and 150 / 0.75 = 200, and
    // the way back multiplies.
    Render().ScreenToPicture(75, 150, px, py);
    EXPECT_EQ(px, 100);
    EXPECT_EQ(py, 200);
    Render().PictureToScreen(100, 200, px, py);
    EXPECT_EQ(px, 75);
    EXPECT_EQ(py, 150);
}

TEST_F(RenderZoomTest, ScrollBoundsKeepTheViewInsideTheZoomedPicture)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(4000, 3000)));
    Render().SetZoomPosition(14);
    struct Case
    {
        int x;
        int y;
        int boundedX;
        int boundedY;
    };
    // The limits at 100% are 4000 - 1000 = 3000 and 3000 - 600 = 2400. The cases lie below, beyond
    // and inside them; the last must come through unchanged.
    for (const Case c : {Case{-50, -3, 0, 0}, Case{5000, 5000, 3000, 2400}, Case{123, 456, 123, 456}})
    {
        wxCommandEvent ex(wxEVENT_SETPOSITIONX);
        ex.SetInt(c.x);
        Render().OnCommand(ex);
        wxCommandEvent ey(wxEVENT_SETPOSITIONY);
        ey.SetInt(c.y);
        Render().OnCommand(ey);
        EXPECT_EQ(Render().GetPosX(), c.x) << "positions from the scroll protocol are taken as they come";
        // The scroll events store the raw value; the bounds are applied only by this call.
        Render().TestMaxPosition();
        EXPECT_EQ(Render().GetPosX(), c.boundedX);
        EXPECT_EQ(Render().GetPosY(), c.boundedY);
    }
}

TEST_F(RenderZoomTest, ScrollBarIsToldTheZoomedSizeThenThePosition)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(4000, 3000)));
    // Lets the messages posted by SetBitmap arrive before the list is cleared, so that they are
    // not mistaken for those of the zoom step.
    RunFor(50);
    rig->host->events.clear();
    Render().SetZoomPositionWithScroll(14);
    RunFor(50);
    // Size changes of the canvas may still post the fit's messages: the
    // step's pair comes last, the size first.
    const auto& events = rig->host->events;
    // Must stop the test here: with fewer than two events the unsigned size() - 2 below would wrap
    // round.
    ASSERT_GE(events.size(), 2u);
    const PostedEvent& size = events[events.size() - 2];
    const PostedEvent& position = events.back();
    EXPECT_EQ(size.type, wxEVENT_SETCONTROLSIZE);
    EXPECT_EQ(size.value, 4000);
    EXPECT_EQ(size.second, 3000);
    EXPECT_EQ(position.type, wxEVENT_SETPOSITION);
    // The step centres the view: (4000 - 1000) / 2 = 1500 and (3000 - 600) / 2 = 1200.
    EXPECT_EQ(position.value, 1500);
    EXPECT_EQ(position.second, 1200);
}

TEST_F(RenderZoomTest, UpdateBitmapKeepsTheZoomUnlessReset)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(4000, 3000)));
    Render().SetZoomPosition(14);
    Render().Rotate90();
    Render().FlipHorizontal();
    // Read after the turn and the flip, since only the update itself has to leave the position
    // alone.
    const int x = Render().GetPosX();
    Render().UpdateBitmap(Plain(4000, 3000), false);
    EXPECT_EQ(Render().GetZoomIndex(), 14);
    EXPECT_FLOAT_EQ(Render().GetRatio(), 1.0f);
    EXPECT_EQ(Render().GetPosX(), x);
    EXPECT_EQ(Render().GetAngle(), 90);

    Render().UpdateBitmap(Plain(4000, 3000), true);
    EXPECT_TRUE(Render().IsShrink());
    EXPECT_EQ(Render().GetAngle(), 0);
    EXPECT_EQ(Render().GetFlipHorizontal(), 0);
    // The ratio also shows that the turn is gone: a picture still lying at 90 degrees would fit as
    // 3000 x 4000, at 0.15.
    EXPECT_FLOAT_EQ(Render().GetRatio(), 0.2f);
}

TEST_F(RenderZoomTest, RefusedPicturesChangeNothingAndStayWithTheCaller)
{
    ASSERT_TRUE(Render().SetBitmap(Plain(400, 300)));
    EXPECT_FALSE(Render().SetBitmap(nullptr));
    // Stays owned by the unique_ptr: a render that kept a refused picture would lead to a second
    // delete.
    auto empty = std::make_unique<CPicture>();
    EXPECT_FALSE(Render().SetBitmap(empty.get()));
    Render().UpdateBitmap(empty.get(), true);
    Render().UpdateBitmap(nullptr, false);
    EXPECT_EQ(Render().GetBitmapWidth(), 400);
    // Without client data the event carries a null pointer, which must leave the present picture
    // in place.
    wxCommandEvent noPicture(wxEVENT_SETBITMAP);
    Render().OnCommand(noPicture);
    EXPECT_EQ(Render().GetBitmapWidth(), 400);
    // Event 223 hands a picture over.
    wxCommandEvent withPicture(wxEVENT_SETBITMAP);
    withPicture.SetClientData(Plain(800, 100));
    Render().OnCommand(withPicture);
    EXPECT_EQ(Render().GetBitmapWidth(), 800);
}

TEST_F(RenderZoomTest, WithoutACanvasSizeNothingDividesByZero)
{
    // No parent is set, so the width is 0 and a plain fit would give a ratio of 0.
    CBitmapWndRender alone(&slider, wxID_ANY, CThemeBitmapWindow());
    EXPECT_EQ(alone.GetWidth(), 0);
    ASSERT_TRUE(alone.SetBitmap(Plain(400, 300)));
    EXPECT_GT(alone.GetRatio(), 0.0f) << "no zero ratio";
    alone.ZoomOn();
    alone.ZoomOut();
    alone.SetZoomPosition(3);
    alone.Resize();
    // Starting at -1 lets the check below show that the call wrote a result.
    int px = -1;
    int py = -1;
    alone.ScreenToPicture(10, 10, px, py);
    EXPECT_GE(px, 0);
    EXPECT_TRUE(std::isfinite(alone.GetBitmapWidthWithRatio()));
    for (const int position : slider.positions)
        EXPECT_GE(position, 0);
}

TEST_F(RenderZoomTest, OrientationAnglesAndCodes)
{
    // Indexed by orientation code. Codes 1-2, 3-4, 5-6 and 7-8 share an angle, so the angle alone
    // does not tell a pair apart; 0 and codes beyond 8, such as 12, count as not turned.
    const int angles[9] = {0, 0, 0, 180, 180, 90, 90, 270, 270};
    for (int code = 0; code <= 8; ++code)
        EXPECT_EQ(GetOrientationAngle(code), angles[code]) << code;
    EXPECT_EQ(GetOrientationAngle(12), 0);
    ASSERT_TRUE(Render().SetBitmap(Plain(400, 300)));
    for (int i = 1; i <= 4; ++i)
    {
        Render().Rotate90();
        EXPECT_EQ(Render().GetAngle(), (90 * i) % 360);
    }
    // The fourth turn came back to 0, so this gives 270. The picture then lies on its side and the
    // 400 x 300 bitmap reports a width of 300.
    Render().Rotate270();
    EXPECT_EQ(Render().GetAngle(), 270);
    EXPECT_EQ(Render().GetBitmapWidth(), 300);
    EXPECT_TRUE(Render().SaveOrientation());
}
