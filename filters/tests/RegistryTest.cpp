// The filter registry: every registered id's answers, the neutral answers of
// ids it does not hold, and rendering by id, also from many threads at once.
#include "filters/Crop.h"
#include "filters/DecodeRawParameter.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "filters/Selection.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/TestResources.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include <functional>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
// This constant and the next exist for the call in their initialiser, which runs before main;
// nothing reads their values. Within this file they are initialised from top to bottom, so the
// resource database is asked for before the registry step.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
const bool registry [[maybe_unused]] = Lumivex::Test::AskStep(
    "filter registry",
    [] {
        // The OpenCL flag is set before the filters are registered; keep this order when adding to
        // the step.
        CFilterRegistry::InitOpenCLFlag();
        CFilterRegistry::Init();
    },
    nullptr);

// One row of expected answers for a registered filter. The trailing members have defaults, so a
// table row can stop after its operation when it has no preview, tool or literal label.
struct Expected
{
    int id;
    // A translation key; the label itself when literal; none for an empty label.
    const char* labelKey;
    // Most rows share a category from 1 to 5, while 11, 31, 40, 100, 200 and 201 have their own id
    // as category.
    int category;
    // In this table mode 2 goes with filters that have parameters and mode 3 with those that have
    // none.
    int mode;
    bool parameters;
    bool openCL;
    // The front's operation the filter stands for with its effect-list
    // record; null when rendering by id leaves the picture as it is.
    std::function<int(CFiltreEffet&)> operation;
    // Expected answer of NeedPreview. Having parameters does not imply it: 31 and 100 have
    // parameters but no preview.
    bool preview = false;
    // 1 the point tool, 2 the crop tool.
    int tool = 0;
    bool literal = false;
};

// The order of the rows matters, because the ids are compared with GetFilterIds as a sequence. The
// arguments in each operation must equal the settings in the record GetEffectParameter returns for
// that id: if the record for id 8 no longer meant 20 and 20, the pixel comparison with
// BrightnessAndContrast(20, 20) would fail. A new filter needs a row here and a new total in the
// first test.
const std::vector<Expected>& Catalogue()
{
    // Converts to an empty std::function, which the rendering test checks for before calling.
    const auto none = nullptr;
    static const std::vector<Expected> table = {
        {1, "LBLfilterSoften", 3, 3, false, true, [](CFiltreEffet& e) { return e.Soften(); }},
        {2, "LBLfilterBlur", 3, 2, true, true, [](CFiltreEffet& e) { return e.Blur(3); }, true},
        {3, "LBLfilterSolarize", 1, 2, true, true, [](CFiltreEffet& e) { return e.Solarize(50); }, true},
        {4, "LBLfilterGaussian", 3, 2, true, true, [](CFiltreEffet& e) { return e.GaussianBlur(5, 3); }, true},
        {5, "LBLfilterMedian", 3, 3, false, true, [](CFiltreEffet& e) { return e.Median(); }},
        {6, "LBLfilterMotion", 3, 2, true, true, [](CFiltreEffet& e) { return e.MotionBlur(20, 5, 40); }, true},
        {7, "LBLfilterRotate", 5, 2, true, true, [](CFiltreEffet& e) { return e.RotateFree(50); }, true},
        {8, "LBLfilterLight", 2, 2, true, true, [](CFiltreEffet& e) { return e.BrightnessAndContrast(20, 20); }, true},
        {9, "LBLfilterPhoto", 2, 2, true, true,
         [](CFiltreEffet& e) { return e.PhotoFiltre(CRgbaColor(255, 0, 0, 0), 30); }, true},
        {10, "LBLfilterPosterisation", 1, 2, true, true, [](CFiltreEffet& e) { return e.Posterize(20, 20); }, true},
        {11, "LBLfilterLensFlare", 11, 2, true, false, none, true, 1},
        {12, "LBLfilterColor", 2, 2, true, true, [](CFiltreEffet& e) { return e.RgbFilter(120, 120, 120); }, true},
        {13, "LBLfilterSwirl", 1, 2, true, true, [](CFiltreEffet& e) { return e.Swirl(20, 20); }, true},
        {14, "LBLSharpenMasking", 3, 2, true, true, [](CFiltreEffet& e) { return e.SharpenMasking(1.0f); }, true},
        {15, "LBLfilterErode", 1, 3, false, true, [](CFiltreEffet& e) { return e.Erode(); }},
        {16, "LBLfilterDilate", 1, 3, false, true, [](CFiltreEffet& e) { return e.Dilate(); }},
        {17, "LBLfilterSharpen", 3, 3, false, true, [](CFiltreEffet& e) { return e.Sharpen(); }},
        {18, "LBLfilterSharpenStrong", 3, 3, false, true, [](CFiltreEffet& e) { return e.SharpenStrong(); }},
        {19, "LBLfilterNoise", 1, 3, false, true, [](CFiltreEffet& e) { return e.Noise(); }},
        {20, "LBLfilterMosaic", 1, 2, true, true, [](CFiltreEffet& e) { return e.Mosaic(5); }, true},
        {21, "LBLfilterEmboss", 1, 3, false, true, [](CFiltreEffet& e) { return e.Emboss(); }},
        {22, "LBLfilterGrey", 2, 3, false, true, [](CFiltreEffet& e) { return e.GrayLevel(); }},
        {23, "LBLfilterSepia", 2, 3, false, true, [](CFiltreEffet& e) { return e.Sepia(); }},
        {24, "LBLfilterBlack", 2, 3, false, true, [](CFiltreEffet& e) { return e.NoirEtBlanc(); }},
        {25, "LBLfilterEdge", 1, 3, false, true, [](CFiltreEffet& e) { return e.Edge(); }},
        {26, "LBLfilterNegatif", 2, 3, false, true, [](CFiltreEffet& e) { return e.Negatif(); }},
        {27, "LBLfilterRedEye", 3, 3, false, false, [](CFiltreEffet& e) { return e.RedEye(); }},
        {28, "LBLHistogramNormalize", 4, 3, false, false, [](CFiltreEffet& e) { return e.HistogramNormalize(); }},
        {29, "LBLHistogramEqualize", 4, 3, false, false, [](CFiltreEffet& e) { return e.HistogramEqualize(); }},
        {30, "LBLFILTRECARTOON", 1, 2, true, true, [](CFiltreEffet& e) { return e.Cartoon(0); }, true},
        {31, "LBLCROP", 31, 2, true, false, none, false, 2},
        {32, "LBLfilterClouds", 1, 2, true, false,
         [](CFiltreEffet& e) { return e.Clouds(CRgbaColor(0, 0, 0, 0), CRgbaColor(255, 255, 255, 0), 1, 65, 8, 50); },
         true},
        {33, "LBLBILATERALDENOISING", 3, 2, true, true, [](CFiltreEffet& e) { return e.Bilateral(15, 80, 80); }, true},
        {34, "LBLNLMEANS", 3, 2, true, true, [](CFiltreEffet& e) { return e.NlMeans(3, 3, 7, 15); }, true},
        {35, "LBLfilterOilPainting", 1, 2, true, true, [](CFiltreEffet& e) { return e.OilPainting(10, 1); }, true},
        {36, "LBLROTATE90", 5, 3, false, true, [](CFiltreEffet& e) { return e.Rotate90(); }},
        {37, "LBLROTATE270", 5, 3, false, true, [](CFiltreEffet& e) { return e.Rotate270(); }},
        {38, "LBLFLIPV", 5, 3, false, true, [](CFiltreEffet& e) { return e.FlipVertical(); }},
        {39, "LBLFLIPH", 5, 3, false, true, [](CFiltreEffet& e) { return e.FlipHorizontal(); }},
        {40, "LBLWAVEFILTER", 40, 2, true, false, none, true, 1},
        {41, "LBLBRIGHTNESSCONTRASTAUTO", 4, 3, false, true,
         [](CFiltreEffet& e) { return e.AutoBrightnessAndContrast(0.0f); }},
        {42, "LBLFILTREHQDN3D", 3, 2, true, true, [](CFiltreEffet& e) { return e.HQDn3D(4.0, 6.0, 4.0); }, true},
        {43, "LBLFILTREVIGNETTE", 1, 2, true, true, [](CFiltreEffet& e) { return e.Vignette(50, 50); }, true},
        // No face on the registered object's (absent) picture: nothing changes.
        {44, "Bokeh Effect", 1, 2, true, true, none, true, 0, true},
        {45, "LBLLENSDISTORTION", 1, 2, true, true, [](CFiltreEffet& e) { return e.LensDistortion(10); }, true},
        {100, "LBLBLACKROOM", 100, 2, true, false, none},
        {200, nullptr, 200, 3, false, true, none},
        {201, nullptr, 201, 3, false, true, none},
    };
    return table;
}

// Gives the label a row should show: empty for a null key (200 and 201), the text itself for a
// literal (44), otherwise the translation. The null check must come first, since the other two
// branches use the key as text.
wxString LabelOf(const Expected& e)
{
    if (e.labelKey == nullptr)
        return wxString();
    return e.literal ? wxString(e.labelKey) : CResourceLibrary::GetTranslation(e.labelKey, 1);
}

// A non-square picture with strong structure, so that every effect shows.
cv::Mat Scene(int width = 48, int height = 32)
{
    // cv::Mat takes rows before columns, so the default is 32 rows of 48 pixels. Unequal sides
    // make a quarter turn visible in the size as well as in the pixels.
    cv::Mat bgr(height, width, CV_8UC3);
    // The fixed seed gives the same pixels on every call with the same size, so a failure can be
    // reproduced.
    cv::RNG rng(11);
    // The upper bound is exclusive, so the bytes run from 0 to 255.
    rng.fill(bgr, cv::RNG::UNIFORM, 0, 256);
    // A flat red block in BGR order at the top left, 16 by 10 pixels for the default size. It
    // gives the noise a solid area with hard edges and makes flips and turns asymmetrical.
    cv::rectangle(bgr, cv::Rect(0, 0, width / 3, height / 3), cv::Scalar(0, 0, 255), cv::FILLED);
    return bgr;
}

// Builds an engine on the CPU, so that its pixels do not depend on an OpenCL device. The engine is
// given the holder's address, so callers declare the holder first and it is destroyed last.
std::unique_ptr<CFiltreEffet> CpuFront(const cv::Mat& bgr, CPicture& holder)
{
    holder.SetPicture(bgr);
    const bool useOpenCL = false;
    return std::make_unique<CFiltreEffet>(CRgbaColor(), useOpenCL, &holder);
}

// Reads an engine's picture back for comparison. Every picture compared in these tests is fetched
// with the same flag, apart from the preview image.
cv::Mat SourceOf(CFiltreEffet& front)
{
    cv::Mat out;
    front.GetBitmap(out, true);
    return out;
}

// Exact equality, with no tolerance. Size and type are tested first because cv::norm raises an
// error on mismatched matrices; the infinity norm is the largest single difference, so 0.0 means
// that each channel of each pixel agrees.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}
}

TEST(FilterRegistry, EveryRegisteredIdAnswersAsItsFilter)
{
    std::vector<int> expectedIds;
    for (const Expected& e : Catalogue())
        expectedIds.push_back(e.id);
    EXPECT_EQ(CFilterRegistry::GetFilterIds(), expectedIds);

    // Ids 1 to 45 plus 100, 200 and 201 make 48. This stops the test if a row was dropped from the
    // table and the registry alike, which the comparison above would accept.
    ASSERT_EQ(expectedIds.size(), 48u);
    for (const Expected& e : Catalogue())
    {
        SCOPED_TRACE(e.id);
        const wxString label = LabelOf(e);
        // Catches a missing translation: the next check would pass if both sides came back empty.
        EXPECT_EQ(label.empty(), e.labelKey == nullptr) << e.labelKey;
        EXPECT_EQ(CFilterRegistry::GetFilterLabel(e.id), label);
        EXPECT_EQ(CFilterRegistry::GetFilterCategory(e.id), e.category);
        EXPECT_EQ(CFilterRegistry::GetFilterMode(e.id), e.mode);
        EXPECT_EQ(CFilterRegistry::HasParameters(e.id), e.parameters);
        EXPECT_EQ(CFilterRegistry::IsOpenCLCompatible(e.id), e.openCL);
        // Both tools use the mouse, but only the crop tool follows it while hovering.
        EXPECT_EQ(CFilterRegistry::UseMouseTool(e.id), e.tool != 0);
        EXPECT_EQ(CFilterRegistry::TrackMouseHover(e.id), e.tool == 2);
        // The caller owns the returned tool. A dynamic_cast of null is null, so a filter without a
        // tool passes both checks below.
        std::unique_ptr<Lumivex::FiltreEffet::CDraw> tool(CFilterRegistry::CreateDrawTool(e.id));
        EXPECT_EQ(dynamic_cast<Lumivex::FiltreEffet::CSelection*>(tool.get()) != nullptr, e.tool == 1);
        EXPECT_EQ(dynamic_cast<Lumivex::FiltreEffet::CCrop*>(tool.get()) != nullptr, e.tool == 2);
        // No result is checked here; the call only has to return for each id.
        CFilterRegistry::SetCursor(e.id);

        // Fresh records each time, every factory's base flag lowered.
        std::unique_ptr<CEffectParameter> a(CFilterRegistry::GetEffectParameter(e.id));
        std::unique_ptr<CEffectParameter> b(CFilterRegistry::GetEffectParameter(e.id));
        std::unique_ptr<CEffectParameter> start(CFilterRegistry::GetEffectPointer(e.id));
        // Fatal, because the lines below dereference all three records.
        ASSERT_TRUE(a && b && start);
        // Both records are alive at this point, so different addresses prove that they are
        // separate objects and not one shared record.
        EXPECT_NE(a.get(), b.get());
        EXPECT_FALSE(a->changed);
        EXPECT_FALSE(start->CEffectParameter::changed);
        EXPECT_EQ(dynamic_cast<CDecodeRawParameter*>(start.get()) != nullptr, e.id == 100);
        // The two factories' records are of one kind (the RAW filter's
        // thumbnail is no development).
        if (e.id != 100)
        {
            // Applied to a reference to a polymorphic object, typeid gives the dynamic type.
            // Applied to the pointers it would compare the declared types and always agree.
            const CEffectParameter& looked = *a;
            const CEffectParameter& started = *start;
            EXPECT_EQ(typeid(looked), typeid(started));
        }

        std::unique_ptr<CFilterWindowParam> made(CFilterRegistry::CreateFilter(e.id));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->GetFilterId(), e.id);
        EXPECT_EQ(made->GetFilterLabel(), label);
        EXPECT_EQ(made->NeedPreview(), e.preview);
        // Only the free rotation is fitted again after its preview, and only
        // the crop previews at every paint.
        EXPECT_EQ(made->NeedResize(), e.id == 7);
        EXPECT_EQ(made->NeedRefresh(), e.id == 31);
        EXPECT_EQ(made->GetUpdateObject(), nullptr);
        // A new filter object before its tree is built.
        EXPECT_EQ(made->GetOrientation(), 0);
        EXPECT_TRUE(made->GetSource().empty());
        EXPECT_TRUE(made->GetFilename().empty());
    }
}

TEST(FilterRegistry, IdsItDoesNotHoldAnswerNeutrallyAndChangeNothing)
{
    // Taken before the lookups, so that the comparison after the loop shows whether asking for an
    // unknown id added an entry.
    const std::vector<int> before = CFilterRegistry::GetFilterIds();
    // The values sit around the registered ranges: -1 and 0 below the first id, 46 just after 45,
    // 99 just before 100, 150 inside the gap and 202 just after 201.
    for (const int id : {0, 46, 99, 150, 202, -1})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(CFilterRegistry::GetFilterLabel(id).empty());
        // Mode 3 is also the answer of registered filters without parameters, so the mode alone
        // cannot tell whether an id is registered.
        EXPECT_EQ(CFilterRegistry::GetFilterMode(id), 3);
        EXPECT_EQ(CFilterRegistry::GetFilterCategory(id), 0);
        EXPECT_FALSE(CFilterRegistry::HasParameters(id));
        EXPECT_FALSE(CFilterRegistry::IsOpenCLCompatible(id));
        EXPECT_FALSE(CFilterRegistry::UseMouseTool(id));
        EXPECT_FALSE(CFilterRegistry::TrackMouseHover(id));
        EXPECT_EQ(CFilterRegistry::GetEffectParameter(id), nullptr);
        EXPECT_EQ(CFilterRegistry::GetEffectPointer(id), nullptr);
        EXPECT_EQ(CFilterRegistry::CreateDrawTool(id), nullptr);
        EXPECT_EQ(CFilterRegistry::CreateFilter(id), nullptr);
        CFilterRegistry::SetCursor(id);
        CPicture holder;
        const cv::Mat scene = Scene();
        auto front = CpuFront(scene, holder);
        // Read back from the engine rather than taken from the scene, so both sides of the later
        // comparison have the engine's own pixel format.
        const cv::Mat original = SourceOf(*front);
        // An unknown id answers 0, the same as an effect that ran, so the pixel comparison below
        // is needed to show that nothing was rendered.
        EXPECT_EQ(CFilterRegistry::RenderEffect(id, front.get(), nullptr, false), 0);
        EXPECT_EQ(front->RenderEffect(id, nullptr), 0);
        EXPECT_TRUE(Same(SourceOf(*front), original));
    }
    EXPECT_EQ(CFilterRegistry::GetFilterIds(), before);
    // A second Init registers nothing new.
    CFilterRegistry::Init();
    EXPECT_EQ(CFilterRegistry::GetFilterIds(), before);
}

TEST(FilterRegistry, RenderingByIdIsTheFiltersOwnOperation)
{
    const cv::Mat scene = Scene();
    for (const Expected& e : Catalogue())
    {
        SCOPED_TRACE(e.id);
        // The effect list's record: the filters without settings ignore it.
        std::unique_ptr<CEffectParameter> record(CFilterRegistry::GetEffectParameter(e.id));
        // Each engine gets its own holder, so that one rendering cannot reach the other's picture.
        // The holders are declared before the engines that point to them.
        CPicture byIdHolder, directHolder;
        auto byId = CpuFront(scene, byIdHolder);
        auto direct = CpuFront(scene, directHolder);
        // Without an operation the direct engine stays untouched, so the comparisons below then
        // require that rendering by id leaves the picture alone and answers 0.
        const int expectedAnswer = e.operation ? e.operation(*direct) : 0;
        // Through the registry, through the front, and through the front's
        // preview form (no preview picture here: the source is rendered).
        EXPECT_EQ(CFilterRegistry::RenderEffect(e.id, byId.get(), record.get(), false), expectedAnswer);
        EXPECT_TRUE(Same(SourceOf(*byId), SourceOf(*direct)));
        // A fresh engine, because the one above already carries the effect and a second pass would
        // apply it twice.
        CPicture frontHolder;
        auto front = CpuFront(scene, frontHolder);
        EXPECT_EQ(front->RenderEffect(e.id, record.get()), expectedAnswer);
        EXPECT_TRUE(Same(SourceOf(*front), SourceOf(*direct)));
        CPicture previewHolder;
        auto preview = CpuFront(scene, previewHolder);
        const wxImage image = preview->GetEffectPreview(e.id, record.get());
        // Fatal, since the pixel data of an invalid image cannot be read below.
        ASSERT_TRUE(image.IsOk());
        // The matrix wraps the image's packed RGB bytes without copying them, so the image must
        // outlive it. The dimensions come from the image, not the scene, because turns by 90
        // degrees swap them.
        cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData()), bgra;
        // The preview has three channels and the engine's picture four. The conversion reorders
        // the colours and fills alpha with 255, so the comparison also requires the directly
        // rendered picture to be fully opaque.
        cv::cvtColor(rgb, bgra, cv::COLOR_RGB2BGRA);
        EXPECT_TRUE(Same(bgra, SourceOf(*direct)));
        // A null engine does nothing.
        EXPECT_EQ(CFilterRegistry::RenderEffect(e.id, nullptr, nullptr, false), 0);
    }
}

TEST(FilterRegistry, ThreadsRenderingByIdAtOnceGiveTheSinglyRenderedPixels)
{
    // Another size than the default, 40 rows of 64 pixels. The threads share this matrix as their
    // input, so nothing may write to it while they run.
    const cv::Mat scene = Scene(64, 40);
    std::vector<int> ids;
    std::vector<cv::Mat> expected;
    // The reference pictures are rendered one at a time before any thread starts, so they cannot
    // be affected by concurrent work.
    for (const Expected& e : Catalogue())
    {
        ids.push_back(e.id);
        CPicture holder;
        auto front = CpuFront(scene, holder);
        std::unique_ptr<CEffectParameter> record(CFilterRegistry::GetEffectParameter(e.id));
        front->RenderEffect(e.id, record.get());
        expected.push_back(SourceOf(*front));
    }

    const int threadCount = 8;
    const int rounds = 4;
    // Sized in full beforehand: with 48 ids and 4 rounds each thread has 192 slots of its own. No
    // vector grows while the threads run and no two threads write the same element, so no lock is
    // needed.
    std::vector<std::vector<cv::Mat>> results(threadCount, std::vector<cv::Mat>(ids.size() * rounds));
    std::vector<std::vector<wxString>> labels(threadCount, std::vector<wxString>(ids.size() * rounds));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // The thread number is captured by value because the loop changes it while earlier threads
        // are still running. Everything else is captured by reference and must stay alive until
        // the joins.
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < ids.size(); ++i)
                {
                    // Each thread starts its walk elsewhere, so that different
                    // filters run at the same moment as well as the same one.
                    const size_t k = (i + static_cast<size_t>(t) * 3) % ids.size();
                    // Holder, engine and record are created inside the loop, so the threads share
                    // only the scene, the id list and whatever the registry itself holds.
                    CPicture holder;
                    holder.SetPicture(scene);
                    const bool useOpenCL = false;
                    CFiltreEffet front(CRgbaColor(), useOpenCL, &holder);
                    std::unique_ptr<CEffectParameter> record(CFilterRegistry::GetEffectParameter(ids[k]));
                    // Stored under k, the filter's place in the catalogue, not under the walking
                    // index. Thread 2 starts at k = 6, and in round 1 writes that result to slot 1
                    // * 48 + 6 = 54, where the check below looks for it.
                    labels[t][r * ids.size() + k] = CFilterRegistry::GetFilterLabel(ids[k]);
                    front.RenderEffect(ids[k], record.get());
                    front.GetBitmap(results[t][r * ids.size() + k], true);
                }
        });
    }
    // Joining makes the threads' writes visible here, so the results may be read only after this
    // loop. The checks are left to the main thread for the same reason.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < ids.size(); ++i)
            {
                EXPECT_TRUE(Same(results[t][r * ids.size() + i], expected[i])) << "thread " << t << " id " << ids[i];
                EXPECT_EQ(labels[t][r * ids.size() + i], CFilterRegistry::GetFilterLabel(ids[i]));
            }
}

TEST(FilterRegistry, EffectsTheOpenCLEngineLacksAnswerAsOnTheCpu)
{
    // The histogram and red-eye effects have no OpenCL form: the front runs
    // them on a CPU engine for the call, so their answer and picture are the
    // CPU engine's.
    CPicture holder;
    holder.SetPicture(Scene());
    CFiltreEffet front(CRgbaColor(), true, &holder);
    // If the engine had fallen back to the CPU, the comparisons below would set one CPU result
    // against another and prove nothing, so the test stops here.
    ASSERT_EQ(front.GetLib(), CFiltreEffet::LIBOPENCL) << "the tests run on PoCL";
    for (const int id : {27, 28, 29})
    {
        SCOPED_TRACE(id);
        // New engines for each id keep the effect of one filter out of the comparison for the
        // next.
        CFiltreEffet cpu(CRgbaColor(), false, &holder);
        ASSERT_EQ(cpu.GetLib(), CFiltreEffet::LIBCPU);
        const int expected = CFilterRegistry::RenderEffect(id, &cpu, nullptr, false);
        // Pins the answer to 0; otherwise two engines failing with the same code would pass the
        // next comparison.
        EXPECT_EQ(expected, 0);
        CFiltreEffet opencl(CRgbaColor(), true, &holder);
        EXPECT_EQ(CFilterRegistry::RenderEffect(id, &opencl, nullptr, false), expected);
        cv::Mat fromCpu;
        cv::Mat fromOpenCL;
        cpu.GetBitmap(fromCpu, true);
        opencl.GetBitmap(fromOpenCL, true);
        EXPECT_TRUE(Same(fromOpenCL, fromCpu));
        // This engine is kept across the ids, and so also covers repeated previews on one OpenCL
        // engine.
        EXPECT_EQ(front.RenderEffectPreview(id, nullptr), expected);
        // A valid preview image is expected exactly when the effect answered 0. The earlier check
        // on the answer is not fatal, so this one still has meaning if it failed.
        EXPECT_EQ(front.GetEffectPreview(id, nullptr).IsOk(), expected == 0);
    }
}

TEST(FilterRegistry, OpenCLFlagIsTheMachinesAnswer)
{
    // InitOpenCLFlag comes first, so that the flag read on the next line is up to date even when
    // this test runs alone.
    EXPECT_EQ(CFilterRegistry::InitOpenCLFlag(), cv::ocl::haveOpenCL());
    EXPECT_EQ(CFilterWindowParam::IsOpenCLAvailable(), cv::ocl::haveOpenCL());
    // The test machines run PoCL.
    EXPECT_TRUE(CFilterWindowParam::IsOpenCLAvailable());
}
