// The filters with parameter rows, on the real picture render window with a
// CPU and an OpenCL (PoCL) engine: every row at both ends and each filter at
// its identity, previews against results, the rows as the tree receives
// them, and what each filter does of its own.
#include "filters/ArtFilters.h"
#include "filters/ColorToneFilters.h"
#include "filters/FilterRegistry.h"
#include "filters/MoveFilters.h"
#include "filters/tests/FilterDisplay.h"
#include "filters/tests/RecordingTree.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libWindow/tests/GuiTest.h"
#include "resources/ResourceLibrary.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

using filtertest::Bgr;
using filtertest::MaxDifference;
using filtertest::PictureDisplay;
using filtertest::RecordingTree;
using Lumivex::Window::CTreeElementValueBool;
using Lumivex::Window::CTreeElementValueFloat;
using Lumivex::Window::CTreeElementValueInt;

namespace
{
struct Path
{
    const char* name;
    bool openCL;
};
const Path paths[] = {{"CPU engine", false}, {"OpenCL engine", true}};

// Row values by translation key (or literal label).
using Settings = std::vector<std::pair<const char*, int>>;

struct Case
{
    int id;
    // Settings that leave the picture as it is; none when the filter has no
    // such values.
    Settings identity;
    // The effect at the editing start, on a CPU engine.
    std::function<int(CFiltreEffet&)> editing;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {2, {}, [](CFiltreEffet& e) { return e.Blur(3); }},
        {3, {{"LBLEFFECTTHRESHOLD", 255}}, [](CFiltreEffet& e) { return e.Solarize(50); }},
        {4, {}, [](CFiltreEffet& e) { return e.GaussianBlur(5, 3); }},
        {6, {}, [](CFiltreEffet& e) { return e.MotionBlur(20, 5, 40); }},
        {7, {{"LBLROTATIONANGLE", 0}}, [](CFiltreEffet& e) { return e.RotateFree(0); }},
        {8, {{"LBLEFFECTCONTRAST", 100}, {"LBLEFFECTBRIGHTNESS", 0}},
         [](CFiltreEffet& e) { return e.BrightnessAndContrast(20, 15); }},
        {9, {{"LBLEFFECTINTENSITY", 0}, {"LBLEFFECTCOLORRED", 255}},
         [](CFiltreEffet& e) { return e.PhotoFiltre(CRgbaColor(0, 0, 0, 0), 0); }},
        {10, {}, [](CFiltreEffet& e) { return e.Posterize(4, 0.6f); }},
        {12, {}, [](CFiltreEffet& e) { return e.RgbFilter(120, 120, 120); }},
        {13, {{"LBLEFFECTRADIUS", 0}}, [](CFiltreEffet& e) { return e.Swirl(20, 20); }},
        {14, {}, [](CFiltreEffet& e) { return e.SharpenMasking(1.0f); }},
        {20, {{"LBLEFFECTSIZE", 0}}, [](CFiltreEffet& e) { return e.Mosaic(5); }},
        {32, {{"LBLEFFECTINTENSITY", 100}},
         [](CFiltreEffet& e) { return e.Clouds(CRgbaColor(0, 0, 0, 0), CRgbaColor(255, 255, 255, 0), 1, 65, 8, 50); }},
        {33, {}, [](CFiltreEffet& e) { return e.Bilateral(15, 80, 80); }},
        {34, {}, [](CFiltreEffet& e) { return e.NlMeans(3, 3, 7, 15); }},
        {43, {}, [](CFiltreEffet& e) { return e.Vignette(50, 50); }},
        {11, {}, [](CFiltreEffet& e) { return e.LensFlare(0, 0, 1, 0, 25, 20, 10); }},
        {30, {}, [](CFiltreEffet& e) { return e.Cartoon(0); }},
        {35, {}, [](CFiltreEffet& e) { return e.OilPainting(10, 1); }},
        {40, {}, [](CFiltreEffet& e) { return e.Wave(0, 0, 48, 20, 2); }},
        {42, {}, [](CFiltreEffet& e) { return e.HQDn3D(4, 6, 4); }},
        {44, {}, nullptr},
        {45, {}, [](CFiltreEffet& e) { return e.LensDistortion(10); }},
    };
    return cases;
}

wxString LabelOf(const char* key)
{
    const wxString translated = CResourceLibrary::GetTranslation(key, 1);
    return translated.empty() ? wxString(key) : translated;
}

// Each row's first and last offered value, one setting at a time.
std::vector<Settings> RowEnds(const RecordingTree& tree, std::vector<std::unique_ptr<char[]>>& keep)
{
    std::vector<Settings> ends;
    for (const RecordingTree::Row& row : tree.rows)
    {
        std::vector<int> offered = row.ints;
        if (row.kind == IFiltreEffectInterface::VALUE_CHOICE_LIST)
            for (const auto& choice : row.choices)
                offered.push_back(choice.value);
        if (offered.empty())
            continue;
        const wxScopedCharBuffer utf8 = row.label.utf8_str();
        keep.emplace_back(new char[utf8.length() + 1]);
        std::copy(utf8.data(), utf8.data() + utf8.length() + 1, keep.back().get());
        ends.push_back({{keep.back().get(), offered.front()}});
        ends.push_back({{keep.back().get(), offered.back()}});
    }
    return ends;
}

// A new editing record of the filter with the settings applied through its rows.
std::unique_ptr<CEffectParameter> Edited(CFilterWindowParam& filter, const Settings& settings)
{
    std::unique_ptr<CEffectParameter> record(filter.GetEffectPointer());
    for (const auto& [key, value] : settings)
    {
        CTreeElementValueInt number(value);
        filter.UpdateParameter(record.get(), &number, LabelOf(key));
    }
    return record;
}

std::unique_ptr<CFilterWindowParam> Opened(int id, const cv::Mat& picture, RecordingTree& tree,
                                           std::unique_ptr<CEffectParameter>& record)
{
    std::unique_ptr<CFilterWindowParam> filter(CFilterRegistry::CreateFilter(id));
    if (!filter)
        return filter;
    record.reset(filter->GetEffectPointer());
    filter->BuildParameterTree(record.get(), picture, "scene.png", &tree);
    return filter;
}

CPicture* Named(const cv::Mat& pixels)
{
    auto* picture = new CPicture();
    picture->SetPicture(pixels);
    picture->SetFilename("scene.png");
    return picture;
}

cv::Mat Direct(const cv::Mat& pixels, const std::function<int(CFiltreEffet&)>& operation)
{
    CPicture holder;
    holder.SetPicture(pixels);
    const bool useOpenCL = false;
    CFiltreEffet cpu(CRgbaColor(), useOpenCL, &holder);
    operation(cpu);
    cv::Mat out;
    cpu.GetBitmap(out, true);
    return out;
}

class ParametricFilters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CFilterRegistry::InitOpenCLFlag();
        CFilterRegistry::Init();
    }
    void SetUp() override { ASSERT_TRUE(cv::ocl::haveOpenCL()) << "the tests run on PoCL"; }

    const cv::Mat scene = filtertest::MarkedScene(64, 48);
};
}

TEST_F(ParametricFilters, EveryRowAtBothEndsAndEachIdentityPreviewAsTheyApply)
{
    for (const Path& path : paths)
    {
        PictureDisplay display(Named(scene), path.openCL, wxSize(128, 96));
        ASSERT_EQ(display.render->GetFiltreEffet()->GetLib(),
                  path.openCL ? CFiltreEffet::LIBOPENCL : CFiltreEffet::LIBCPU);
        for (const Case& c : Cases())
        {
            SCOPED_TRACE(::testing::Message() << path.name << ", filter " << c.id);
            RecordingTree tree;
            std::unique_ptr<CEffectParameter> start;
            CPicture shown;
            shown.SetPicture(scene);
            const cv::Mat working = shown.GetMatrix().clone();
            std::unique_ptr<CFilterWindowParam> filter = Opened(c.id, working, tree, start);
            ASSERT_TRUE(filter);
            ASSERT_FALSE(tree.rows.empty());
            std::vector<std::unique_ptr<char[]>> keep;
            std::vector<Settings> settings = RowEnds(tree, keep);
            settings.insert(settings.begin(), Settings{});
            if (!c.identity.empty())
                settings.push_back(c.identity);
            for (const Settings& s : settings)
            {
                SCOPED_TRACE(::testing::Message() << (s.empty() ? "editing start" : s.front().first) << " = "
                                                  << (s.empty() ? 0 : s.front().second));
                const bool identity = &s == &settings.back() && !c.identity.empty();
                std::unique_ptr<CEffectParameter> record = Edited(*filter, s);
                display.render->OpenFilter(filter.get(), record.get());
                display.render->RequestPreview();
                const int previews = display.render->previews;
                std::unique_ptr<CPicture> applied;
                ASSERT_NO_THROW({
                    ASSERT_TRUE(display.Paint());
                    applied.reset(filter->ApplyEffect(record.get(), display.render));
                });
                ASSERT_EQ(display.render->previews, previews + 1);
                // An oil painting of size or ratio 0 is refused: nothing applies.
                const bool refused = c.id == 35 && !s.empty() && s.front().second == 0;
                if (refused)
                {
                    EXPECT_FALSE(applied);
                    EXPECT_EQ(MaxDifference(display.render->previewed, scene), 0);
                    continue;
                }
                ASSERT_TRUE(applied);
                EXPECT_EQ(applied->GetMatrix().channels(), 4);
                EXPECT_EQ(applied->GetFilename(), wxString("scene.png"));
                EXPECT_EQ(applied->GetOrientation(), 0);
                // The rotation previews on the view at each paint instead.
                if (c.id != 7)
                {
                    EXPECT_LE(MaxDifference(display.render->previewed, applied->GetMatrix()), 0);
                }
                if (identity)
                {
                    EXPECT_EQ(MaxDifference(applied->GetMatrix(), scene), 0);
                }
                if (s.empty() && c.editing && !path.openCL)
                {
                    EXPECT_EQ(MaxDifference(applied->GetMatrix(), Direct(scene, c.editing)), 0);
                }
            }
            display.render->CloseFilter();
        }
    }
}
