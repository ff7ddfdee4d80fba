// The shown video's sizes and rectangles: displayed size by forced aspect,
// sample aspect and rotation, the fit index, the visible part and the
// fitted display box.
#include <gtest/gtest.h>

#include "filters/VideoEffectParameter.h"
#include "video/VideoGeometry.h"

using namespace Lumivex::Video;

namespace
{
// The shape's initialisers read as frame width, frame height, sample aspect, forced aspect and
// rotation in degrees; width and height below them are the displayed size expected.
struct ShapeCase
{
    const char* name;
    VideoShape shape;
    int width;
    int height;
};

TEST(VideoGeometryTest, DisplayedSizeByAspectSampleRatioAndRotation)
{
    // A sample aspect of 0 counts as square, and a forced aspect of 1 means none is forced: 720 x
    // 576 at 64/45 still becomes 720 * 64 / 45 = 1024 wide. A forced aspect replaces the sample
    // aspect and sets the width from the height, cut to whole pixels: 1.33 * 480 gives 638.
    // Quarter turns swap the sides after that, so the same case turned is 480 x 638.
    const std::vector<ShapeCase> cases = {
        {"own shape", {640, 480, 0.0f, 1.0f, 0}, 640, 480},
        {"square samples", {640, 480, 1.0f, 1.0f, 0}, 640, 480},
        {"anamorphic 16:9", {720, 576, 64.0f / 45.0f, 1.0f, 0}, 1024, 576},
        {"anamorphic 4:3", {720, 576, 16.0f / 15.0f, 1.0f, 0}, 768, 576},
        {"forced 1.33", {640, 480, 0.0f, 1.33f, 0}, static_cast<int>(1.33f * 480), 480},
        {"forced ignores samples", {720, 576, 64.0f / 45.0f, 2.35f, 0}, static_cast<int>(2.35f * 576), 576},
        {"half turn", {640, 480, 0.0f, 1.0f, 180}, 640, 480},
        {"quarter turn", {640, 480, 0.0f, 1.0f, 90}, 480, 640},
        {"three quarters", {640, 480, 0.0f, 1.0f, 270}, 480, 640},
        {"quarter turn forced 1.33", {640, 480, 0.0f, 1.33f, 90}, 480, static_cast<int>(1.33f * 480)},
        {"quarter turn anamorphic", {720, 576, 64.0f / 45.0f, 1.0f, 270}, 576, 1024},
        {"no frame", {0, 0, 0.0f, 1.0f, 0}, 0, 0},
    };
    for (const ShapeCase& test : cases)
    {
        EXPECT_EQ(DisplayedWidth(test.shape), test.width) << test.name;
        EXPECT_EQ(DisplayedHeight(test.shape), test.height) << test.name;
    }
}

TEST(VideoGeometryTest, FitIndexIsTheFirstLevelAboveTheFit)
{
    const std::vector<float> levels = CVideoEffectParameter().zoomLevels;
    // The indexes below hold for this table only, so the test stops here when its length changes.
    ASSERT_EQ(levels.size(), 27u);
    // The level must lie strictly above the fit: 0.9 gives 14 but 1.0 already gives 15. From 16.0
    // on no level is higher and the index falls back to 0.
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 0},  {0.005f, 0}, {0.01f, 1},  {0.5f, 12}, {0.9f, 14}, {1.0f, 15},
        {1.2f, 15}, {1.5f, 17},  {15.9f, 26}, {16.0f, 0}, {40.0f, 0},
    };
    for (const auto& [fit, index] : cases)
        EXPECT_EQ(FitZoomIndex(levels, fit), index) << "fit " << fit;
}

struct VisibleCase
{
    const char* name;
    int zw, zh, cw, ch, sx, sy;
    int width, height;
    // Its position is the scroll applied, but its size is the whole zoomed picture, not the part
    // in view: 960 wide in the fourth case although 480 show.
    wxRect source;
};

TEST(VideoGeometryTest, VisiblePartCentredOrScrolled)
{
    // A side that fits ignores its scroll, as the 50 and 70 of the first case show. The odd margin
    // 480 - 321 = 159 is halved to 79, and 480 - 2 * 79 gives the width 322, one more than the
    // picture.
    const std::vector<VisibleCase> cases = {
        {"smaller: centred, no scroll", 320, 240, 480, 360, 50, 70, 320, 240, wxRect(0, 0, 320, 240)},
        {"odd margin", 321, 241, 480, 360, 0, 0, 322, 242, wxRect(0, 0, 321, 241)},
        {"equal", 480, 360, 480, 360, 10, 10, 480, 360, wxRect(0, 0, 480, 360)},
        {"wider: scrolled across", 960, 240, 480, 360, 100, 30, 480, 240, wxRect(100, 0, 960, 240)},
        {"larger both ways", 960, 720, 480, 360, 100, 200, 480, 360, wxRect(100, 200, 960, 720)},
        {"negative scroll raised", 960, 720, 480, 360, -5, -9, 480, 360, wxRect(0, 0, 960, 720)},
    };
    for (const VisibleCase& test : cases)
    {
        const VisibleRect rect = CalculRectVideo(test.zw, test.zh, test.cw, test.ch, test.sx, test.sy);
        EXPECT_EQ(rect.width, test.width) << test.name;
        EXPECT_EQ(rect.height, test.height) << test.name;
        EXPECT_EQ(rect.source, test.source) << test.name;
    }
}

TEST(VideoGeometryTest, DisplayBoxFitsTheShapeEvenAndCentred)
{
    struct Case
    {
        wxRect box;
        float zoom;
        float ratio;
        wxRect expected;
    };
    // The box's own offset is kept: at zoom 0.5 the 800 x 600 box holds 400 x 300, so left is 10 +
    // 200 and top 20 + 150. Only the width is made even, 301 becoming 300 while the height stays
    // 301. A tenth of a pixel still yields a 1 x 1 box, not an empty one.
    const std::vector<Case> cases = {
        {wxRect(0, 0, 800, 600), 1.0f, 16.0f / 9.0f, wxRect(0, 75, 800, 450)},
        {wxRect(0, 0, 800, 600), 1.0f, 4.0f / 3.0f, wxRect(0, 0, 800, 600)},
        {wxRect(10, 20, 800, 600), 0.5f, 4.0f / 3.0f, wxRect(210, 170, 400, 300)},
        {wxRect(0, 0, 1000, 600), 1.0f, 1.0f, wxRect(200, 0, 600, 600)},
        {wxRect(0, 0, 301, 301), 1.0f, 1.0f, wxRect(0, 0, 300, 301)},
        {wxRect(0, 0, 100, 100), 0.001f, 1.0f, wxRect(50, 50, 1, 1)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FitDisplayRect(test.box, test.zoom, test.ratio), test.expected)
            << test.box.width << "x" << test.box.height << " at " << test.zoom << " ratio " << test.ratio;
}

TEST(VideoGeometryTest, ScrollLimits)
{
    EXPECT_EQ(LimitScroll(-3, 100), 0);
    EXPECT_EQ(LimitScroll(50, 100), 50);
    EXPECT_EQ(LimitScroll(130, 100), 100);
    // A negative limit must not let the scroll go below 0.
    EXPECT_EQ(LimitScroll(20, -40), 0);
}
}
