// The filters with a mouse tool on the real picture render window, with the
// real pointer forwarded to their tools as the viewer forwards it: the lens
// flare and the wave land where the user clicked, in the preview and in the
// result; the crop cuts what the user drew.
#include "filters/Crop.h"
#include "filters/CropFilter.h"
#include "filters/FilterRegistry.h"
#include "filters/LensFlareFilter.h"
#include "filters/Selection.h"
#include "filters/WaveFilter.h"
#include "filters/tests/FilterDisplay.h"
#include "filters/tests/RecordingTree.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using filtertest::Direct;
using filtertest::MaxDifference;
using filtertest::Named;
using filtertest::PictureDisplay;
using filtertest::RecordingTree;
using Lumivex::FiltreEffet::CCrop;
using Lumivex::FiltreEffet::CSelection;
using Lumivex::Window::CTreeElementValueInt;

namespace
{
// One way of running each test: the name goes into failure traces and the flag goes to the
// display. Tests that loop over both entries expect the same pixels from each.
struct Path
{
    const char* name;
    bool openCL;
};
const Path paths[] = {{"CPU engine", false}, {"OpenCL engine", true}};

// The canvas position whose picture position is (x, y).
wxPoint CanvasPointOf(filtertest::CViewRender& render, int x, int y)
{
    const wxPoint origin = render.PictureOrigin();
    const float ratio = render.GetRatio();
    // The scaled position is pushed past its half pixel and rounded up, then shifted by the
    // picture's origin and back by the scroll. At ratio 2, x = 30 gives ceil(60.5) = 61, the
    // second of the two screen pixels 60 and 61 that show column 30, so the hit stays inside the
    // wanted picture pixel.
    return wxPoint(origin.x + static_cast<int>(std::ceil(x * ratio + 0.5f)) - render.GetHPos(),
                   origin.y + static_cast<int>(std::ceil(y * ratio + 0.5f)) - render.GetVPos());
}

void ClickPicture(PictureDisplay& display, int x, int y)
{
    // Converted at the moment of the click, so the current zoom, origin and scroll apply; a point
    // computed before any of them changed would land elsewhere.
    const wxPoint at = CanvasPointOf(*display.render, x, y);
    LumivexTest::ClickAt(display.canvas, at.x, at.y);
}

// Press at the first point, drag to the second with the button held, release.
void DragPicture(PictureDisplay& display, wxPoint from, wxPoint to)
{
    const wxPoint a = CanvasPointOf(*display.render, from.x, from.y);
    const wxPoint b = CanvasPointOf(*display.render, to.x, to.y);
    LumivexTest::MouseDownAt(display.canvas, a.x, a.y);
    // A stop halfway gives the tool an intermediate move with the button down, as a real drag
    // does, before the final position. The release is at the same point as the last move, so the
    // end of the drag is unambiguous.
    LumivexTest::MouseMoveTo(display.canvas, (a.x + b.x) / 2, (a.y + b.y) / 2);
    LumivexTest::MouseMoveTo(display.canvas, b.x, b.y);
    LumivexTest::MouseUpAt(display.canvas, b.x, b.y);
}

// One point filter opened on a display, its record edited by row label.
struct OpenedFilter
{
    // Order matters: the record comes from the filter, the tree is built from both and the pixels,
    // and only then does the display open the pair. The display receives raw pointers, while this
    // object keeps ownership.
    OpenedFilter(int id, const cv::Mat& pixels, PictureDisplay& shown) : display(shown)
    {
        filter.reset(CFilterRegistry::CreateFilter(id));
        record.reset(filter->GetEffectPointer());
        CPicture picture;
        picture.SetPicture(pixels);
        filter->BuildParameterTree(record.get(), picture.GetMatrix(), "scene.png", &tree);
        display.render->OpenFilter(filter.get(), record.get());
    }
    // Runs before the members are destroyed, so the display lets go of the filter and record while
    // both still exist.
    ~OpenedFilter() { display.render->CloseFilter(); }

    // Rows are addressed by their translated label, not by the resource key, so the key is looked
    // up first. The new value reaches the record through the filter's own UpdateParameter, as an
    // edit in the parameter list would.
    void Set(const char* key, int value)
    {
        CTreeElementValueInt number(value);
        filter->UpdateParameter(record.get(), &number, CResourceLibrary::GetTranslation(key, 1));
        display.render->RequestPreview();
    }
    // Paints with a preview due; the preview's picture.
    cv::Mat Preview()
    {
        display.render->RequestPreview();
        // The counter is read after the request and before the paint, so exactly one preview must
        // come from this paint: none means the request was lost, two means the work was done
        // twice. The checks are non-fatal because a fatal one cannot be used in a function that
        // returns a value.
        const int before = display.render->previews;
        EXPECT_TRUE(display.Paint());
        EXPECT_EQ(display.render->previews, before + 1);
        // Cloned so that the returned picture keeps its pixels when later paints produce other
        // previews.
        return display.render->previewed.clone();
    }
    // Takes ownership of the filter's result. An empty pointer is a valid outcome and means that
    // the filter produced no picture, which several tests expect.
    std::unique_ptr<CPicture> Apply()
    {
        return std::unique_ptr<CPicture>(filter->ApplyEffect(record.get(), display.render));
    }
    wxPoint Point()
    {
        // Starts at -1, outside any picture, so a tool that leaves the outputs untouched cannot be
        // mistaken for one reporting a point. A tool must be present, since it is dereferenced
        // without a check.
        int x = -1;
        int y = -1;
        display.render->GetDrawTool()->GetSelectedPoint(x, y);
        return wxPoint(x, y);
    }

    // Held by reference: the display must be declared before this object in the same scope, so
    // that it is destroyed after it.
    PictureDisplay& display;
    std::unique_ptr<CFilterWindowParam> filter;
    std::unique_ptr<CEffectParameter> record;
    RecordingTree tree;
};

// The registry is filled once for the whole suite, after the OpenCL flag is set. The check before
// each test is fatal, so without OpenCL the test body is not run, even for tests that use only the
// CPU engine.
class ToolFilters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CFilterRegistry::InitOpenCLFlag();
        CFilterRegistry::Init();
    }
    void SetUp() override { ASSERT_TRUE(cv::ocl::haveOpenCL()) << "the tests run on PoCL"; }
};

// The effect of a point filter at a point of the picture, with its rows at
// the record's values.
using PointEffect = std::function<int(CFiltreEffet&, int x, int y, const cv::Mat& picture)>;

// Ties a filter id to the engine call it must be equivalent to. The first call uses the values a
// fresh record holds, the second the same values with the radius row at 0; the key names that row
// for OpenedFilter::Set.
struct PointFilter
{
    int id;
    const char* radiusKey;
    PointEffect at;
    PointEffect atRadiusZero;
};

const PointFilter pointFilters[] = {
    {11, "LBLEFFECTRADIUS",
     [](CFiltreEffet& e, int x, int y, const cv::Mat& p) {
         // The radius is 10 percent of a quarter of the width, with both steps truncated. For 96
         // columns, 96 / 4 = 24 and 24 * 10 * 0.01 = 2.4, so 2; for 64 columns it is 1.6, so 1.
         return e.LensFlare(x, y, static_cast<int>((p.cols / 4) * 10 * 0.01f), 0, 25, 20, 10);
     },
     [](CFiltreEffet& e, int x, int y, const cv::Mat&) { return e.LensFlare(x, y, 0, 0, 25, 20, 10); }},
    {40, "LBLEFFECTRADIUS",
     [](CFiltreEffet& e, int x, int y, const cv::Mat& p) { return e.Wave(x, y, static_cast<short>(p.rows), 20, 2); },
     [](CFiltreEffet& e, int x, int y, const cv::Mat& p) { return e.Wave(x, y, static_cast<short>(p.rows), 0, 2); }},
};
}

// Each expected picture comes from calling the engine directly with known coordinates, and is
// compared exactly with what the preview and the final result give after real pointer input. Any
// error in the point, the scale or the parameters therefore shows as a pixel difference.
TEST_F(ToolFilters, LensFlareAndWaveLandWhereTheUserClickedInPreviewAndResult)
{
    const cv::Mat scene = filtertest::MarkedScene(96, 72);
    // A picture 3 pixels wide, where a flare has radius 0 whatever its row.
    const cv::Mat narrow = filtertest::MarkedScene(3, 40);
    for (const Path& path : paths)
        for (const PointFilter& point : pointFilters)
        {
            SCOPED_TRACE(::testing::Message() << path.name << ", filter " << point.id);
            {
                // The inner block limits the lifetimes: the opened filter is closed first, then
                // its display goes, before the narrow picture gets its own pair. The window is
                // twice the picture's size in both directions.
                PictureDisplay display(Named(scene), path.openCL, wxSize(192, 144));
                OpenedFilter opened(point.id, scene, display);
                ClickPicture(display, 30, 50);
                // Fatal, because with a wrong point all the comparisons below would fail without
                // telling anything about the effect.
                ASSERT_EQ(opened.Point(), wxPoint(30, 50));
                const cv::Mat expected = Direct(scene, [&](CFiltreEffet& e) { return point.at(e, 30, 50, scene); });
                // Guards against an empty pass: if the effect changed nothing at this point, an
                // idle filter would match the expected picture too.
                EXPECT_GT(MaxDifference(expected, scene), 0);
                EXPECT_EQ(MaxDifference(opened.Preview(), expected), 0);
                std::unique_ptr<CPicture> applied = opened.Apply();
                ASSERT_TRUE(applied);
                EXPECT_EQ(MaxDifference(applied->GetMatrix(), expected), 0);
                // Not mirrored: the same point far from the middle row shows.
                EXPECT_GT(MaxDifference(
                              expected,
                              Direct(scene, [&](CFiltreEffet& e) { return point.at(e, 30, scene.rows - 50, scene); })),
                          0);

                // Dragged elsewhere: the point follows the pointer.
                DragPicture(display, wxPoint(10, 10), wxPoint(70, 20));
                // The point is where the button was released, not where it was pressed at (10,
                // 10).
                ASSERT_EQ(opened.Point(), wxPoint(70, 20));
                const cv::Mat moved = Direct(scene, [&](CFiltreEffet& e) { return point.at(e, 70, 20, scene); });
                EXPECT_EQ(MaxDifference(opened.Preview(), moved), 0);
                applied = opened.Apply();
                ASSERT_TRUE(applied);
                EXPECT_EQ(MaxDifference(applied->GetMatrix(), moved), 0);

                // Radius 0.
                opened.Set(point.radiusKey, 0);
                // The point stays at (70, 20) from the drag, so only the radius differs from the
                // comparison before.
                const cv::Mat zero =
                    Direct(scene, [&](CFiltreEffet& e) { return point.atRadiusZero(e, 70, 20, scene); });
                EXPECT_EQ(MaxDifference(opened.Preview(), zero), 0);
                applied = opened.Apply();
                ASSERT_TRUE(applied);
                EXPECT_EQ(MaxDifference(applied->GetMatrix(), zero), 0);
                // The result must keep four channels even when the radius leaves the effect little
                // or nothing to do.
                EXPECT_EQ(applied->GetMatrix().channels(), 4);
            }
            {
                PictureDisplay display(Named(narrow), path.openCL, wxSize(192, 144));
                OpenedFilter opened(point.id, narrow, display);
                ClickPicture(display, 1, 30);
                ASSERT_EQ(opened.Point(), wxPoint(1, 30));
                // No check here that the effect is visible, unlike on the large scene: with 3
                // columns the flare's radius is 3 / 4 = 0. What matters is that the filter and the
                // direct call agree on so small a picture.
                const cv::Mat expected = Direct(narrow, [&](CFiltreEffet& e) { return point.at(e, 1, 30, narrow); });
                EXPECT_EQ(MaxDifference(opened.Preview(), expected), 0);
                std::unique_ptr<CPicture> applied = opened.Apply();
                ASSERT_TRUE(applied);
                EXPECT_EQ(MaxDifference(applied->GetMatrix(), expected), 0);
            }
        }
}

// Covers what a point filter needs from the display: a selection tool with a usable scale factor.
// When either is lacking, the preview must equal the source and the final result must be null.
TEST_F(ToolFilters, PointFiltersWithoutTheirToolOrScaleDoNothing)
{
    const cv::Mat scene = filtertest::MarkedScene(64, 48);
    for (const PointFilter& point : pointFilters)
    {
        SCOPED_TRACE(point.id);
        PictureDisplay display(Named(scene), false, wxSize(128, 96));
        OpenedFilter opened(point.id, scene, display);
        ClickPicture(display, 20, 20);
        ASSERT_EQ(opened.Point(), wxPoint(20, 20));

        // The viewer's scale factor brings the point to the picture's scale.
        display.render->GetDrawTool()->SetScaleFactor(2.0);
        // The clicked (20, 20) divided by the factor 2 is (10, 10), while the tool itself still
        // holds the clicked position.
        const cv::Mat halved = Direct(scene, [&](CFiltreEffet& e) { return point.at(e, 10, 10, scene); });
        EXPECT_EQ(MaxDifference(opened.Preview(), halved), 0);
        std::unique_ptr<CPicture> applied = opened.Apply();
        ASSERT_TRUE(applied);
        EXPECT_EQ(MaxDifference(applied->GetMatrix(), halved), 0);

        // Dividing by any of these gives no usable position. NaN needs its own case because it
        // compares false with everything, so a plain "less than or equal to zero" test lets it
        // through.
        for (const double scale : {0.0, -1.0, std::nan("")})
        {
            SCOPED_TRACE(scale);
            display.render->GetDrawTool()->SetScaleFactor(scale);
            EXPECT_EQ(MaxDifference(opened.Preview(), scene), 0);
            EXPECT_FALSE(opened.Apply());
        }
        // A tool of the wrong type, then no tool at all. From here on OpenedFilter::Point must not
        // be called, as it needs a tool.
        display.render->ReplaceTool(new CCrop());
        EXPECT_EQ(MaxDifference(opened.Preview(), scene), 0);
        EXPECT_FALSE(opened.Apply());
        display.render->ReplaceTool(nullptr);
        EXPECT_EQ(MaxDifference(opened.Preview(), scene), 0);
        EXPECT_FALSE(opened.Apply());
        // Rendered by id (the effect list draws these itself): nothing.
        CPicture holder;
        holder.SetPicture(scene);
        const bool useOpenCL = false;
        CFiltreEffet engine(CRgbaColor(), useOpenCL, &holder);
        // This entry has no display and so no clicked point. It must return 0 and leave the
        // engine's picture as loaded, which is read back below and compared with the source.
        EXPECT_EQ(opened.filter->RenderEffect(&engine, opened.record.get(), false), 0);
        cv::Mat kept;
        engine.GetBitmap(kept, true);
        EXPECT_EQ(MaxDifference(kept, scene), 0);
    }
}

TEST_F(ToolFilters, WaveDropHeightFollowsTheRowsUpTo32767)
{
    // More rows than a 16-bit height holds: the drop saturates, never wraps.
    const cv::Mat tall = filtertest::MarkedScene(64, 33000);
    // The filter is not opened on this display; the display only carries the tool that ApplyEffect
    // reads the point from. That allows a point to be set without scrolling a 33000-row picture
    // under the pointer.
    PictureDisplay display(Named(tall), false, wxSize(128, 96));
    Lumivex::Filter::CWaveFilter wave;
    std::unique_ptr<CEffectParameter> record(wave.GetEffectPointer());
    RecordingTree tree;
    CPicture picture;
    picture.SetPicture(tall);
    wave.BuildParameterTree(record.get(), picture.GetMatrix(), "tall.png", &tree);
    auto* tool = new CSelection();
    tool->SetPictureRect(wxRect(0, 0, 64, 33000));
    const float one = 1.0f;
    const int none = 0;
    // With no scroll and a ratio of 1, the click position is the picture position, so the point is
    // exactly (32, 16000).
    tool->MouseClick(32, 16000, none, none, one);
    display.render->ReplaceTool(tool);
    std::unique_ptr<CPicture> applied(wave.ApplyEffect(record.get(), display.render));
    ASSERT_TRUE(applied);
    const cv::Mat saturated = Direct(tall, [](CFiltreEffet& e) { return e.Wave(32, 16000, 32767, 20, 2); });
    // What a bare 16-bit conversion would give: 33000 - 65536 = -32536. It is computed only to
    // prove below that such a height gives a visibly different picture.
    const cv::Mat wrapped =
        Direct(tall, [](CFiltreEffet& e) { return e.Wave(32, 16000, static_cast<short>(33000 - 65536), 20, 2); });
    // The first check is the real one. The other two show that it means something: the wave does
    // change the picture, and a wrapped height would not pass for a saturated one.
    EXPECT_EQ(MaxDifference(applied->GetMatrix(), saturated), 0);
    EXPECT_GT(MaxDifference(saturated, tall), 0);
    EXPECT_GT(MaxDifference(saturated, wrapped), 0);
}

TEST_F(ToolFilters, PointFiltersDrawTheirMarkerAtTheDisplaysZoom)
{
    const cv::Mat scene = filtertest::MarkedScene(64, 48);
    PictureDisplay display(Named(scene), false, wxSize(128, 96));
    // The pixel positions below are worked out for zoom 2, so any other ratio stops the test here.
    ASSERT_FLOAT_EQ(display.render->GetRatio(), 2.0f);
    for (const int id : {11, 40})
    {
        SCOPED_TRACE(id);
        // Opened anew in each pass on the shared display and closed at the end of the pass, before
        // the next filter is opened.
        OpenedFilter opened(id, scene, display);
        ClickPicture(display, 20, 10);
        wxBitmap bitmap(128, 96, 24);
        {
            // The device context lives in its own block and gives the bitmap back before it is
            // converted, since a bitmap should not be read while still selected into a context.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            opened.filter->DrawOverlay(&dc, display.render, display.render->GetDrawTool());
            // A null tool must be accepted and add no marks; the pixel checks below are made after
            // both calls.
            opened.filter->DrawOverlay(&dc, display.render, nullptr);
            dc.SelectObject(wxNullBitmap);
        }
        const wxImage drawn = bitmap.ConvertToImage();
        // The 8 × 8 square around (40, 20) on screen, in black.
        EXPECT_TRUE(LumivexTest::Near(LumivexTest::PixelAt(drawn, 36, 20), *wxBLACK, 40));
        EXPECT_TRUE(LumivexTest::Near(LumivexTest::PixelAt(drawn, 40, 16), *wxBLACK, 40));
        // The centre stays white because the square is an outline. The next check, at (20, 10),
        // would find ink if the marker were drawn at picture coordinates without the zoom.
        EXPECT_TRUE(LumivexTest::Near(LumivexTest::PixelAt(drawn, 40, 20), *wxWHITE, 40));
        EXPECT_TRUE(LumivexTest::Near(LumivexTest::PixelAt(drawn, 20, 10), *wxWHITE, 40));
    }
}

namespace
{
// The crop filter opened on a display, without record or parameter tree: null is passed for both
// throughout. Member order counts, since the display is built from the scene, and the filter is
// destroyed before the display, which is why the destructor closes it first.
struct CropScene
{
    explicit CropScene(bool openCL)
        : scene(filtertest::MarkedScene(64, 48)), display(Named(scene), openCL, wxSize(128, 96))
    {
        CPicture picture;
        picture.SetPicture(scene);
        crop.BuildParameterTree(nullptr, picture.GetMatrix(), "scene.png", nullptr);
        display.render->OpenFilter(&crop, nullptr);
    }
    ~CropScene() { display.render->CloseFilter(); }

    wxRect Selection()
    {
        // Starts as an empty rectangle, so a tool that reports nothing reads as width 0.
        wxRect rect;
        display.render->GetDrawTool()->GetSelectionRect(rect);
        return rect;
    }
    std::unique_ptr<CPicture> Apply() { return std::unique_ptr<CPicture>(crop.ApplyEffect(nullptr, display.render)); }

    cv::Mat scene;
    PictureDisplay display;
    Lumivex::Filter::CCropFilter crop;
};
}

TEST_F(ToolFilters, CropCutsWhatTheUserDrewAndMovedByItsHandle)
{
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        CropScene s(path.openCL);
        ASSERT_FLOAT_EQ(s.display.render->GetRatio(), 2.0f);
        ASSERT_NE(dynamic_cast<CCrop*>(s.display.render->GetDrawTool()), nullptr);
        DragPicture(s.display, wxPoint(10, 8), wxPoint(40, 30));
        // The end point is exclusive: 40 - 10 = 30 columns and 30 - 8 = 22 rows.
        ASSERT_EQ(s.Selection(), wxRect(10, 8, 30, 22));
        std::unique_ptr<CPicture> cut = s.Apply();
        ASSERT_TRUE(cut);
        EXPECT_EQ(MaxDifference(cut->GetMatrix(), s.scene(cv::Rect(10, 8, 30, 22))), 0);
        // The name given to BuildParameterTree must travel with the cut picture.
        EXPECT_EQ(cut->GetFilename(), wxString("scene.png"));

        // Hovering the bottom-right handle, then dragging it.
        const wxPoint corner = CanvasPointOf(*s.display.render, 40, 30);
        // One pixel back from the converted point is (80, 60) relative to the picture's origin,
        // exactly the corner (40, 30) at zoom 2. The hover alone must select the handle, so that
        // the following press resizes the rectangle instead of starting a new one.
        LumivexTest::MouseMoveTo(s.display.canvas, corner.x - 1, corner.y - 1);
        ASSERT_EQ(static_cast<CCrop*>(s.display.render->GetDrawTool())->GetDragMode(), CCrop::BOTTOM_RIGHT);
        DragPicture(s.display, wxPoint(40, 30), wxPoint(50, 40));
        // Only the dragged corner moves: the origin stays at (10, 8) and the size becomes 50 - 10
        // = 40 by 40 - 8 = 32.
        ASSERT_EQ(s.Selection(), wxRect(10, 8, 40, 32));
        cut = s.Apply();
        ASSERT_TRUE(cut);
        EXPECT_EQ(MaxDifference(cut->GetMatrix(), s.scene(cv::Rect(10, 8, 40, 32))), 0);

        // On a display of two pixels per window unit (GDK_SCALE=2) the
        // tool's rectangle is in those pixels: the picture's is half of it.
        s.display.render->GetDrawTool()->SetScaleFactor(2.0);
        cut = s.Apply();
        ASSERT_TRUE(cut);
        // Position and size are both divided by 2: (10, 8, 40, 32) becomes (5, 4, 20, 16).
        EXPECT_EQ(MaxDifference(cut->GetMatrix(), s.scene(cv::Rect(5, 4, 20, 16))), 0);
        s.display.render->GetDrawTool()->SetScaleFactor(0.0);
        EXPECT_FALSE(s.Apply());
        // Back to 1, so that the empty result expected after the click comes from the empty
        // selection and not from the factor 0.
        s.display.render->GetDrawTool()->SetScaleFactor(1.0);

        // A click without a drag leaves nothing to cut.
        ClickPicture(s.display, 20, 20);
        ASSERT_EQ(s.Selection().GetWidth(), 0);
        EXPECT_FALSE(s.Apply());
    }
}

// Feeds the tool directly with scroll offsets, since the real pointer cannot draw a rectangle
// beyond the picture on this display.
TEST_F(ToolFilters, CropRectanglesOffThePictureAreClippedOrGiveNothing)
{
    CropScene s(false);
    CCrop* tool = static_cast<CCrop*>(s.display.render->GetDrawTool());
    const float one = 1.0f;
    const float two = 2.0f;
    // Scrolled far right, the picture positions lie past the picture's width.
    const auto drawAt = [&](int hpos, int vpos, wxPoint from, wxPoint to) {
        // Scrolled cases use ratio 1, so a picture position is simply scroll plus pointer: 40 + 50
        // = 90. The unscrolled case uses 2, the display's zoom, so that 128 by 96 screen pixels
        // cover 64 by 48.
        const float& ratio = hpos == 0 && vpos == 0 ? two : one;
        // The move comes before the press, as with a real pointer, because the tool's drag mode
        // follows the hover.
        tool->MouseMove(from.x, from.y, hpos, vpos, ratio);
        tool->MouseClick(from.x, from.y, hpos, vpos, ratio);
        tool->MouseDrag(to.x, to.y, hpos, vpos, ratio);
    };
    drawAt(40, 30, wxPoint(0, 0), wxPoint(50, 40));
    ASSERT_EQ(s.Selection(), wxRect(40, 30, 50, 40));
    std::unique_ptr<CPicture> cut = s.Apply();
    ASSERT_TRUE(cut);
    // The right and bottom edges, 90 and 70, are cut back to the picture's 64 and 48, which leaves
    // 64 - 40 = 24 columns and 48 - 30 = 18 rows.
    EXPECT_EQ(MaxDifference(cut->GetMatrix(), s.scene(cv::Rect(40, 30, 24, 18))), 0);

    // The whole picture, its far edges on the picture's last screen pixel
    // (the pointer cannot reach past the canvas): a copy.
    drawAt(0, 0, wxPoint(0, 0), wxPoint(128, 96));
    ASSERT_EQ(s.Selection(), wxRect(0, 0, 64, 48));
    std::unique_ptr<CPicture> whole = s.Apply();
    ASSERT_TRUE(whole);
    EXPECT_EQ(MaxDifference(whole->GetMatrix(), s.scene), 0);

    drawAt(100, 100, wxPoint(0, 0), wxPoint(30, 30));
    EXPECT_EQ(s.Selection(), wxRect(100, 100, 30, 30));
    ::testing::internal::CaptureStdout();
    // Reduced to a bool within the capture, so that everything Apply prints is collected. A
    // rectangle wholly outside must be refused quietly, without the message of a failed image
    // load.
    const bool outside = s.Apply() != nullptr;
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(outside);
    EXPECT_EQ(printed.find("wrong file format"), std::string::npos);

    // Without a crop tool, or with another kind, nothing is cut or drawn.
    s.display.render->ReplaceTool(new CSelection());
    // The local tool pointer is not used from here on, since the display has been given other
    // tools.
    EXPECT_FALSE(s.Apply());
    s.display.render->ReplaceTool(nullptr);
    EXPECT_FALSE(s.Apply());
    ASSERT_TRUE(s.display.Paint());
    ASSERT_TRUE(s.display.Paint());
    const cv::Mat plain = s.display.render->shownView.clone();
    s.display.render->ReplaceTool(new CSelection());
    ASSERT_TRUE(s.display.Paint());
    // A selection tool under the crop filter must leave the view exactly as it is with no tool.
    EXPECT_EQ(MaxDifference(s.display.render->shownView, plain), 0);
    // Without a working picture.
    Lumivex::Filter::CCropFilter empty;
    s.display.render->ReplaceTool(new CCrop());
    // This filter never had BuildParameterTree called, so it has no source to cut, even though a
    // crop tool is in place.
    EXPECT_EQ(empty.ApplyEffect(nullptr, s.display.render), nullptr);
}

TEST_F(ToolFilters, CropOverlayIsDrawnOnceIntoEachPaintsView)
{
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        CropScene s(path.openCL);
        // The scene opens its filter on construction. Closing it gives a view without overlay as
        // the baseline; reopening it below restores the pairing that the destructor closes.
        s.display.render->CloseFilter();
        ASSERT_TRUE(s.display.Paint());
        const cv::Mat plain = s.display.render->shownView.clone();
        s.display.render->OpenFilter(&s.crop, nullptr);
        DragPicture(s.display, wxPoint(10, 8), wxPoint(40, 30));
        ASSERT_TRUE(s.display.Paint());
        const cv::Mat first = s.display.render->shownView.clone();
        for (int again = 0; again < 3; ++again)
        {
            ASSERT_TRUE(s.display.Paint());
            // If the overlay were drawn into a picture kept between paints, ink would build up or
            // shift, and a repeated paint would differ from the first.
            EXPECT_EQ(MaxDifference(s.display.render->shownView, first), 0) << "paint " << again;
        }
        ASSERT_EQ(first.size(), plain.size());
        ASSERT_EQ(first.size(), cv::Size(128, 96));
        // The rectangle (10, 8, 30, 22) at zoom 2 is (20, 16, 60, 44) on the
        // view: its dot-dash top edge between two handles is black in part,
        // the inside is the picture.
        const auto dark = [](const cv::Vec4b& p) { return p[0] + p[1] + p[2] < 3 * 40; };
        int inked = 0;
        // Row 16 is the top edge, and columns 25 to 45 lie between the corner at 20 and the middle
        // at 50. A pixel counts only if it was not already dark in the plain view, and 5 of the 21
        // suffice because the line has gaps.
        for (int x = 25; x <= 45; ++x)
            inked += dark(first.at<cv::Vec4b>(16, x)) && !dark(plain.at<cv::Vec4b>(16, x)) ? 1 : 0;
        EXPECT_GE(inked, 5);
        // Indexed by row, then column: the rectangle's centre, 16 + 22 = 38 and 20 + 30 = 50, must
        // carry no mark.
        EXPECT_EQ(first.at<cv::Vec4b>(38, 50), plain.at<cv::Vec4b>(38, 50));
        // This area keeps 10 pixels away from each edge of the rectangle, clear of the lines and
        // handles.
        EXPECT_EQ(MaxDifference(first(cv::Rect(30, 26, 40, 24)), plain(cv::Rect(30, 26, 40, 24))), 0);

        // And on screen: the top-left handle's outline at (17, 13).
        const wxImage screen = LumivexTest::CaptureWindow(s.display.canvas);
        LumivexTest::SaveCapture(screen, wxString::Format("crop_overlay_%s", path.openCL ? "opencl" : "cpu"));
        int outline = 0;
        // The outline starts 3 pixels left of and above the corner (20, 16). Six pixels down its
        // left side are sampled and 4 must be near black, with a wider tolerance since these come
        // from a window capture.
        for (int y = 13; y <= 18; ++y)
            outline += LumivexTest::Near(LumivexTest::PixelAt(screen, 17, y), *wxBLACK, 60) ? 1 : 0;
        EXPECT_GE(outline, 4);
    }
}
