// The filters with parameter rows, on the real picture render window with a
// CPU and an OpenCL (PoCL) engine: every row at both ends and each filter at
// its identity, previews against results, the rows as the tree receives
// them, and what each filter does of its own.
#include "filters/ArtFilters.h"
#include "filters/BlurFilters.h"
#include "filters/CloudsFilter.h"
#include "filters/ColorToneFilters.h"
#include "filters/FilterRegistry.h"
#include "filters/MoveFilters.h"
#include "filters/tests/EditingCases.h"
#include "filters/tests/FilterDisplay.h"
#include "filters/tests/RecordingTree.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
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
using filtertest::Case;
using filtertest::Cases;
using Settings = filtertest::RowValues;
using filtertest::Direct;
using filtertest::MaxDifference;
using filtertest::Named;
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

// Falls back to the key when there is no translation. That covers literal labels such as
// "Effect.Search Size", and also the finished labels that RowEnds puts into its settings, which go
// through this lookup in Edited and must come back as they are.
wxString LabelOf(const char* key)
{
    const wxString translated = CResourceLibrary::GetTranslation(key, 1);
    return translated.empty() ? wxString(key) : translated;
}

// Each row's first and last offered value, one setting at a time.
std::vector<Settings> RowEnds(const RecordingTree& tree, std::vector<std::unique_ptr<char[]>>& keep)
{
    // Settings hold bare character pointers, so the label texts have to live somewhere: keep owns
    // a copy of each and must outlive the settings returned. When keep grows, only the owning
    // pointers move, so the addresses already handed out stay valid.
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
        // Two settings per row, each changing that row alone: a filter with two rows from 1 to 25
        // yields four, and the other row stays at its starting value in each.
        ends.push_back({{keep.back().get(), offered.front()}});
        ends.push_back({{keep.back().get(), offered.back()}});
    }
    return ends;
}

// A new editing record of the filter with the settings applied through its rows.
std::unique_ptr<CEffectParameter> Edited(CFilterWindowParam& filter, const Settings& settings)
{
    // Starts from a new record each time, so settings do not add up from one round to the next;
    // rows not named keep the filter's starting values.
    std::unique_ptr<CEffectParameter> record(filter.GetEffectPointer());
    for (const auto& [key, value] : settings)
    {
        CTreeElementValueInt number(value);
        filter.UpdateParameter(record.get(), &number, LabelOf(key));
    }
    return record;
}

// Creates the filter by number, then its editing record, then the tree, which also hands the
// filter its source picture: ApplyEffect returns null before that. An unknown number gives a null
// filter and leaves record and tree as they were, so callers check the result first.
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

// Registers the filters once for the whole suite; each test gets its own scene. Tests that need a
// display build it themselves, since the engine is chosen at construction.
class ParametricFilters : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        CFilterRegistry::InitOpenCLFlag();
        CFilterRegistry::Init();
    }
    // A fatal failure in SetUp keeps the test body from running, so a machine without OpenCL fails
    // here instead of quietly testing the CPU engine twice.
    void SetUp() override { ASSERT_TRUE(cv::ocl::haveOpenCL()) << "the tests run on PoCL"; }

    // The expected rows in Trees() depend on this size: the swirl's radius runs from 0 to 63
    // because the picture is 64 wide.
    const cv::Mat scene = filtertest::MarkedScene(64, 48);
};
}

// For both engines and each case, collects the settings from the filter's own tree, then previews
// each one through a paint and applies it through ApplyEffect. Apart from the rotation and the
// refused settings, both results have to agree to the pixel; where a reference exists, the applied
// picture is held against it as well.
TEST_F(ParametricFilters, EveryRowAtBothEndsAndEachIdentityPreviewAsTheyApply)
{
    for (const Path& path : paths)
    {
        // One display serves all the cases of an engine, so a preview has to start from the
        // untouched picture again; work left over from the filter before would show as a
        // difference.
        PictureDisplay display(Named(scene), path.openCL, wxSize(128, 96));
        // Makes sure the switch took effect; otherwise both rounds could run on the same engine
        // unnoticed.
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
                // Recognised by its address, not its values, because a row end can hold the same
                // numbers: threshold 255 is both the upper end of filter 3 and its identity. The
                // vector must therefore not change during the loop, and the identity must stay
                // last.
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
                    // The preview did run, and has to leave the engine with the plain picture and
                    // not with the result of the setting before.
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
                    // The difference is never negative, so this leaves no tolerance, on the OpenCL
                    // engine either.
                    EXPECT_LE(MaxDifference(display.render->previewed, applied->GetMatrix()), 0);
                }
                if (identity)
                {
                    EXPECT_EQ(MaxDifference(applied->GetMatrix(), scene), 0);
                }
                // Direct runs on a CPU engine, so only that path is held against it. Filter 44 has
                // no reference call and is left out.
                if (s.empty() && c.editing && !path.openCL)
                {
                    EXPECT_EQ(MaxDifference(applied->GetMatrix(), Direct(scene, c.editing)), 0);
                }
            }
            // The render keeps plain pointers to the filter and record, and the filter ends with
            // this round.
            display.render->CloseFilter();
        }
    }
}

namespace
{
// The count tells the step as well: 1 to 25 with 13 values means every second number, while 0 to
// 99 with 100 values leaves no gap.
struct ExpectedRow
{
    const char* key;
    size_t count;  // values offered, the record's own value included when no end holds it
    int first;
    int last;
};

struct ExpectedTree
{
    int id;
    std::vector<ExpectedRow> rows;
};

// The rows of each tree over a 64 × 48 working picture, in order.
const std::vector<ExpectedTree>& Trees()
{
    // Where the record's own value falls between steps, it is counted too: the odd values 1 to 25
    // are 13, and 4 makes 14; the steps of ten from 1 to 991 are 100, and 10 makes 101.
    static const std::vector<ExpectedTree> trees = {
        {2, {{"LBLEFFECTRADIUSSIZE", 50, 1, 99}}},
        {3, {{"LBLEFFECTTHRESHOLD", 256, 0, 255}}},
        {4, {{"LBLEFFECTRADIUS", 13, 1, 25}, {"LBLEFFECTBOXSIZE", 13, 1, 25}}},
        {6, {{"LBLEFFECTRADIUS", 100, 0, 99}, {"LBLEFFECTSIGMA", 101, 0, 100}, {"LBLEFFECTANGLE", 361, 0, 360}}},
        {7, {{"LBLROTATIONANGLE", 361, 0, 360}}},
        {8, {{"LBLEFFECTCONTRAST", 200, 0, 199}, {"LBLEFFECTBRIGHTNESS", 201, -100, 100}}},
        {9,
         {{"LBLEFFECTINTENSITY", 101, 0, 100},
          {"LBLEFFECTCOLORRED", 256, 0, 255},
          {"LBLEFFECTCOLORGREEN", 256, 0, 255},
          {"LBLEFFECTCOLORBLUE", 256, 0, 255}}},
        {10, {{"LBLEFFECTLEVEL", 256, 0, 255}, {"LBLEFFECTGAMMA", 11, 0, 10}}},
        {11,
         {{"LBLEFFECTBRIGHTNESS", 101, 0, 100},
          {"LBLEFFECTINTENSITY", 101, 0, 100},
          {"LBLEFFECTRADIUS", 101, 0, 100},
          {"LBLCOLOREFFECT", 361, 0, 360}}},
        {12,
         {{"LBLEFFECTCOLORRED", 511, -255, 255},
          {"LBLEFFECTCOLORGREEN", 511, -255, 255},
          {"LBLEFFECTCOLORBLUE", 511, -255, 255}}},
        {13, {{"LBLEFFECTRADIUS", 64, 0, 63}, {"LBLEFFECTANGLE", 360, 0, 359}}},
        {14, {{"LBLSHARPNESS", 100, 0, 99}}},
        {20, {{"LBLEFFECTSIZE", 100, 0, 99}}},
        {32,
         {{"LBLEFFECTINTENSITY", 101, 0, 100},
          {"LBLCLOUDSFREQUENCY", 101, 0, 100},
          {"LBLCLOUDSAMPLITUDE", 101, 0, 100},
          {"LBLCLOUDSCOLORFRONTRED", 256, 0, 255},
          {"LBLCLOUDSCOLORFRONTGREEN", 256, 0, 255},
          {"LBLCLOUDSCOLORFRONTBLUE", 256, 0, 255},
          {"LBLCLOUDSCOLORBACKRED", 256, 0, 255},
          {"LBLCLOUDSCOLORBACKGREEN", 256, 0, 255},
          {"LBLCLOUDSCOLORBACKBLUE", 256, 0, 255}}},
        // Sigmas of 80 join the odd values 1 … 19.
        {33, {{"LBLEFFECTSIZE", 10, 1, 19}, {"LBLEFFECTSIGMAX", 11, 1, 80}, {"LBLEFFECTSIGMAP", 11, 1, 80}}},
        {34,
         {{"Effect.Filter Strengh", 25, 1, 25},
          {"Effect.Filter Color Strengh", 25, 1, 25},
          {"Effect.Template Size", 13, 1, 25},
          {"Effect.Search Size", 13, 1, 25}}},
        {43, {{"LBLEFFECTRADIUS", 100, 0, 99}, {"LBLEFFECTPOWER", 100, 0, 99}}},
        {30, {{"LBLEFFECTMODE", 4, 0, 3}}},
        {35, {{"LBLEFFECTSIZE", 50, 0, 49}, {"LBLDYNAMICRATIO", 10, 0, 9}}},
        {40, {{"LBLEFFECTHEIGHT", 255, 0, 254}, {"LBLEFFECTSCALE", 255, 0, 254}, {"LBLEFFECTRADIUS", 255, 0, 254}}},
        // 4 joins the odd values.
        {42, {{"LBLEFFECTSIZE", 14, 1, 25}}},
        {44, {{"LBLEFFECTRADIUS", 50, 1, 99}, {"LBLEFFECTBOXSIZE", 50, 1, 99}}},
        // 10 joins 1, 11, … 991.
        {45, {{"LBLFILTERSTRENGTH", 101, 1, 991}}},
    };
    return trees;
}

// The numbers every row of a new tree shows for the record.
std::vector<double> Shown(CFilterWindowParam& filter, CEffectParameter* record, const cv::Mat& picture)
{
    // Builds a whole new tree for the record, as when the filter is opened again, so the numbers
    // come from the stored values and not from an earlier tree. Building it also gives the filter
    // this picture as its source.
    RecordingTree tree;
    filter.BuildParameterTree(record, picture, "scene.png", &tree);
    return tree.Numbers();
}
}

// Checks each tree against the table, then sends each number a slider row offers through
// UpdateParameter and reads it back from a newly built tree. A value that is rounded, clamped or
// stored in the wrong row fails there.
TEST_F(ParametricFilters, TreesOfferTheirValuesStartOnTheRecordAndReopenEveryValue)
{
    CPicture shown;
    shown.SetPicture(scene);
    const cv::Mat working = shown.GetMatrix();
    for (const ExpectedTree& expected : Trees())
    {
        SCOPED_TRACE(expected.id);
        RecordingTree tree;
        std::unique_ptr<CEffectParameter> record;
        std::unique_ptr<CFilterWindowParam> filter = Opened(expected.id, working, tree, record);
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->GetSource().data, working.data) << "the working picture is shared, not copied";
        ASSERT_EQ(tree.rows.size(), expected.rows.size());
        // UpdateParameter finds a row by its label, so two rows with the same text could not be
        // told apart.
        std::set<wxString> labels;
        for (size_t i = 0; i < tree.rows.size(); ++i)
        {
            const RecordingTree::Row& row = tree.rows[i];
            const ExpectedRow& e = expected.rows[i];
            SCOPED_TRACE(e.key);
            EXPECT_EQ(row.label, LabelOf(e.key));
            EXPECT_FALSE(row.label.empty());
            labels.insert(row.label);
            // Only the non-local means nest their rows, under "Effect".
            EXPECT_EQ(row.label.Contains("."), expected.id == 34);
            ASSERT_TRUE(row.value);
            // A list box has choices and no numbers, so the slider checks and the round trip do
            // not apply. The cartoon's mode is set and read back in the next test instead.
            if (row.kind == IFiltreEffectInterface::VALUE_CHOICE_LIST)
            {
                EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_LISTBOX);
                ASSERT_EQ(row.choices.size(), e.count);
                EXPECT_EQ(row.choices.front().value, e.first);
                EXPECT_EQ(row.choices.back().value, e.last);
                continue;
            }
            EXPECT_EQ(row.kind, IFiltreEffectInterface::VALUE_INT_LIST);
            EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_SLIDER);
            EXPECT_EQ(row.value->GetType(), 1);
            ASSERT_EQ(row.ints.size(), e.count);
            EXPECT_EQ(row.ints.front(), e.first);
            EXPECT_EQ(row.ints.back(), e.last);
            // The record's own value has to be sorted in, not appended: 10 belongs between 1 and
            // 11 for filter 45.
            EXPECT_TRUE(std::is_sorted(row.ints.begin(), row.ints.end()));
            EXPECT_TRUE(filtertest::SliderStartsOnItsValue(row));

            // Every value offered comes back as the row's value.
            std::unique_ptr<CEffectParameter> edited(filter->GetEffectPointer());
            for (const int v : row.ints)
            {
                CTreeElementValueInt value(v);
                filter->UpdateParameter(edited.get(), &value, row.label);
                const std::vector<double> numbers = Shown(*filter, edited.get(), working);
                ASSERT_EQ(numbers.size(), tree.rows.size());
                // Stops at the first value that does not come back; a row may offer up to 511, and
                // each could fail in turn.
                ASSERT_EQ(numbers[i], v);
            }
        }
        EXPECT_EQ(labels.size(), tree.rows.size()) << "labels are distinct";

        // Keys that are no label change nothing.
        const std::vector<double> before = Shown(*filter, record.get(), working);
        // Near misses next to plain nonsense: a changed case with a letter added, a trailing space
        // and an empty key. Matching by prefix or after trimming could let one of them through.
        for (const wxString& key : {wxString("no such row"), tree.rows.front().label.Upper() + "x",
                                    tree.rows.front().label + " ", wxString()})
        {
            CTreeElementValueInt value(7);
            filter->UpdateParameter(record.get(), &value, key);
        }
        filter->UpdateParameter(record.get(), nullptr, tree.rows.front().label);
        // Compares the shown numbers only; the rotation's changed flag is raised even by an
        // unknown key.
        EXPECT_EQ(Shown(*filter, record.get(), working), before);
    }
}

TEST_F(ParametricFilters, RecordsTakeTheirRowsAsTheFiltersSay)
{
    const cv::Mat working = filtertest::MarkedScene(64, 48);
    const auto set = [](CFilterWindowParam& filter, CEffectParameter* record, const char* key,
                        const Lumivex::Window::CTreeElementValue& value) {
        filter.UpdateParameter(record, const_cast<Lumivex::Window::CTreeElementValue*>(&value), LabelOf(key));
    };

    // Tenfold rows: 0.6 shows 6; 7 stores 0.7 and shows 7 again.
    Lumivex::Filter::CPosterisationFilter posterisation;
    std::unique_ptr<CEffectParameter> poster(posterisation.GetEffectPointer());
    EXPECT_EQ(Shown(posterisation, poster.get(), working)[1], 6);
    set(posterisation, poster.get(), "LBLEFFECTGAMMA", CTreeElementValueInt(7));
    EXPECT_FLOAT_EQ(static_cast<CPosterisationEffectParameter*>(poster.get())->gamma, 0.7f);
    EXPECT_EQ(static_cast<CPosterisationEffectParameter*>(poster.get())->level, 4);

    // Another tenfold row: the starting sharpness 1.0 shows as 10, and 15 stores 1.5.
    std::unique_ptr<CFilterWindowParam> sharpen(CFilterRegistry::CreateFilter(14));
    std::unique_ptr<CEffectParameter> sharp(sharpen->GetEffectPointer());
    EXPECT_EQ(Shown(*sharpen, sharp.get(), working)[0], 10);
    set(*sharpen, sharp.get(), "LBLSHARPNESS", CTreeElementValueInt(15));
    EXPECT_FLOAT_EQ(static_cast<CSharpenMaskingEffectParameter*>(sharp.get())->sharpness, 1.5f);

    // The denoisers take a row value of any kind.
    std::unique_ptr<CFilterWindowParam> nlmeans(CFilterRegistry::CreateFilter(34));
    std::unique_ptr<CEffectParameter> means(nlmeans->GetEffectPointer());
    set(*nlmeans, means.get(), "Effect.Search Size", CTreeElementValueFloat(9.8f));
    set(*nlmeans, means.get(), "Effect.Filter Color Strengh", CTreeElementValueBool(true));
    // 9.8 is cut to 9, not rounded to 10, and true counts as 1. The strength h keeps its 3, so the
    // two similar labels do not get mixed up.
    EXPECT_EQ(static_cast<CNlmeansEffectParameter*>(means.get())->searchWindowSize, 9);
    EXPECT_EQ(static_cast<CNlmeansEffectParameter*>(means.get())->hColor, 1);
    EXPECT_EQ(static_cast<CNlmeansEffectParameter*>(means.get())->h, 3);

    // hqdn3d: 4.0 shows as 4; 7 stores 7.0 and leaves the other strengths.
    Lumivex::Filter::Chqdn3dFilter hqdn3d;
    std::unique_ptr<CEffectParameter> denoise(hqdn3d.GetEffectPointer());
    EXPECT_EQ(Shown(hqdn3d, denoise.get(), working)[0], 4);
    set(hqdn3d, denoise.get(), "LBLEFFECTSIZE", CTreeElementValueInt(7));
    const auto& strengths = *static_cast<Chqdn3dEffectParameter*>(denoise.get());
    EXPECT_EQ(strengths.lumaSpatial, 7.0);
    EXPECT_EQ(strengths.chromaSpatial, 6.0);
    EXPECT_EQ(strengths.lumaTemporal, 4.0);

    // The cartoon's list box: four modes, starting on "Default".
    Lumivex::Filter::CCartoonFilter cartoon;
    std::unique_ptr<CEffectParameter> mode(cartoon.GetEffectPointer());
    RecordingTree modes;
    cartoon.BuildParameterTree(mode.get(), working, "scene.png", &modes);
    ASSERT_EQ(modes.rows.size(), 1u);
    std::vector<wxString> texts;
    for (const auto& choice : modes.rows[0].choices)
        texts.push_back(choice.text);
    EXPECT_EQ(texts, (std::vector<wxString>{"Default", "Sketch Mode", "Alien Mode", "Evil Mode"}));
    EXPECT_EQ(modes.rows[0].Number(), 0);
    set(cartoon, mode.get(), "LBLEFFECTMODE", CTreeElementValueInt(3));
    EXPECT_EQ(static_cast<CCartoonEffectParameter*>(mode.get())->mode, 3);
    EXPECT_EQ(Shown(cartoon, mode.get(), working)[0], 3);

    // Clouds: a colour row changes its channel alone, alpha 0; the octaves
    // have no row but take their key.
    std::unique_ptr<CFilterWindowParam> clouds(CFilterRegistry::CreateFilter(32));
    std::unique_ptr<CEffectParameter> sky(clouds->GetEffectPointer());
    auto& colours = *static_cast<CCloudsEffectParameter*>(sky.get());
    // Starts with an alpha of 200, so that the row's reset to 0 can be seen.
    colours.frontColour = CRgbaColor(10, 20, 30, 200);
    set(*clouds, sky.get(), "LBLCLOUDSCOLORFRONTGREEN", CTreeElementValueInt(99));
    EXPECT_EQ(colours.frontColour.GetRed(), 10);
    EXPECT_EQ(colours.frontColour.GetGreen(), 99);
    EXPECT_EQ(colours.frontColour.GetBlue(), 30);
    EXPECT_EQ(colours.frontColour.GetAlpha(), 0);
    EXPECT_EQ(colours.backColour.GetRed(), 255);
    clouds->UpdateParameter(sky.get(), std::make_unique<CTreeElementValueInt>(12).get(), "Clouds.Octaves");
    EXPECT_EQ(colours.octaves, 12);

    // The rotation raises its record's flag on every change, whatever the key.
    Lumivex::Filter::CRotateFreeFilter rotation;
    std::unique_ptr<CEffectParameter> turn(rotation.GetEffectPointer());
    EXPECT_FALSE(turn->changed);
    rotation.UpdateParameter(turn.get(), std::make_unique<CTreeElementValueInt>(5).get(), "no such row");
    EXPECT_TRUE(turn->changed);
    EXPECT_EQ(static_cast<CFreeRotateEffectParameter*>(turn.get())->angle, 0);

    // Vignette and swirl write the working picture's size.
    for (const int id : {43, 13})
    {
        SCOPED_TRACE(id);
        std::unique_ptr<CFilterWindowParam> filter(CFilterRegistry::CreateFilter(id));
        std::unique_ptr<CEffectParameter> list(filter->GetEffectParameter());
        std::unique_ptr<CEffectParameter> edit(filter->GetEffectPointer());
        // Each of the two filters has its own record type, so the cast follows the filter number;
        // a wrong pairing would read a foreign object.
        const auto size = [id](CEffectParameter* r) {
            return id == 43 ? std::make_pair(static_cast<CVignetteEffectParameter*>(r)->pictureWidth,
                                             static_cast<CVignetteEffectParameter*>(r)->pictureHeight)
                            : std::make_pair(static_cast<CSwirlEffectParameter*>(r)->pictureWidth,
                                             static_cast<CSwirlEffectParameter*>(r)->pictureHeight);
        };
        EXPECT_EQ(size(list.get()), std::make_pair(0, 0));
        EXPECT_EQ(size(edit.get()), std::make_pair(0, 0));
        RecordingTree tree;
        // cv::Mat takes rows first, so this is 640 wide and 480 high. Unequal sides reveal width
        // and height being swapped.
        filter->BuildParameterTree(edit.get(), cv::Mat(480, 640, CV_8UC4, cv::Scalar::all(9)), "big.png", &tree);
        EXPECT_EQ(size(edit.get()), std::make_pair(640, 480));
        if (id == 13)
        {
            EXPECT_EQ(tree.rows[0].ints.size(), 640u);
            EXPECT_EQ(tree.rows[0].ints.back(), 639);
        }
    }
}

TEST_F(ParametricFilters, SwirlRenderedForAPreviewFollowsTheSmallerPicture)
{
    Lumivex::Filter::CSwirlFilter swirl;
    CSwirlEffectParameter record;
    record.radius = 40;
    record.angle = 90;
    const cv::Mat small = filtertest::MarkedScene(100, 60);
    const auto rendered = [&](const bool preview) {
        CPicture holder;
        holder.SetPicture(small);
        const bool useOpenCL = false;
        CFiltreEffet engine(CRgbaColor(), useOpenCL, &holder);
        EXPECT_EQ(swirl.RenderEffect(&engine, &record, preview), 0);
        cv::Mat out;
        engine.GetBitmap(out, true);
        return out;
    };
    const auto swirled = [&](float radius) {
        return Direct(small, [radius](CFiltreEffet& e) { return e.Swirl(radius, 90); });
    };
    // Built for a picture 200 wide, previewed on one 100 wide: half the radius.
    record.pictureWidth = 200;
    EXPECT_EQ(MaxDifference(rendered(true), swirled(20)), 0);
    // The final result keeps the stored 40 whatever the widths are; the preview above takes 40 ×
    // 100 / 200 = 20.
    EXPECT_EQ(MaxDifference(rendered(false), swirled(40)), 0);
    // Guards the comparisons around it: if both radii gave the same picture, they would prove
    // nothing.
    EXPECT_GT(MaxDifference(swirled(20), swirled(40)), 0);
    // No tree built yet: the stored radius.
    record.pictureWidth = 0;
    // A width of 0 cannot serve as a divisor, so the radius goes in unscaled.
    EXPECT_EQ(MaxDifference(rendered(true), swirled(40)), 0);
}

// The rotation works on the view at each paint, so the danger is turning an already turned view
// again. Three paints in a row have to end on the picture of the first.
TEST_F(ParametricFilters, RotationIsRedoneFromTheViewOnEveryPaint)
{
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        PictureDisplay display(Named(scene), path.openCL, wxSize(128, 96));
        ASSERT_TRUE(display.Paint());
        // Cloned because shownView is filled again on each paint; it is also the input of the
        // reference rotation at the end.
        const cv::Mat unturned = display.render->shownView.clone();
        Lumivex::Filter::CRotateFreeFilter rotation;
        std::unique_ptr<CEffectParameter> record(rotation.GetEffectPointer());
        RecordingTree tree;
        rotation.BuildParameterTree(record.get(), scene, "scene.png", &tree);
        CTreeElementValueInt angle(30);
        rotation.UpdateParameter(record.get(), &angle, tree.rows[0].label);
        display.render->OpenFilter(&rotation, record.get());
        EXPECT_TRUE(rotation.NeedResize());
        ASSERT_TRUE(display.Paint());
        const cv::Mat first = display.render->shownView.clone();
        ASSERT_TRUE(display.Paint());
        ASSERT_TRUE(display.Paint());
        // Turned once, not once per paint.
        EXPECT_EQ(MaxDifference(display.render->shownView, first), 0);
        // Shows that the angle had an effect. The reference after it runs on the CPU engine; the
        // largest difference is expected to be exactly 1 for OpenCL and 0 for the CPU.
        EXPECT_GT(MaxDifference(first, unturned), 0);
        // The turned view is the unturned one turned by the angle.
        EXPECT_EQ(MaxDifference(first, Direct(unturned, [](CFiltreEffet& e) { return e.RotateFree(30); })),
                  path.openCL ? 1 : 0);
    }
}

// The denoiser has temporal strengths too, so state kept from one run to the next could give a
// still picture a different result on each repeat.
TEST_F(ParametricFilters, StillPictureDenoisingKeepsNoHistory)
{
    for (const Path& path : paths)
    {
        SCOPED_TRACE(path.name);
        PictureDisplay display(Named(scene), path.openCL, wxSize(128, 96));
        Lumivex::Filter::Chqdn3dFilter hqdn3d;
        std::unique_ptr<CEffectParameter> record(hqdn3d.GetEffectPointer());
        RecordingTree tree;
        hqdn3d.BuildParameterTree(record.get(), scene, "scene.png", &tree);
        display.render->OpenFilter(&hqdn3d, record.get());
        ASSERT_TRUE(display.Paint());
        const cv::Mat first = display.render->previewed.clone();
        for (int again = 0; again < 2; ++again)
        {
            // Nothing has changed, but without this request the next paint might run no preview,
            // and the check would compare the old picture with itself.
            display.render->RequestPreview();
            ASSERT_TRUE(display.Paint());
            EXPECT_EQ(MaxDifference(display.render->previewed, first), 0);
        }
        std::unique_ptr<CPicture> applied(hqdn3d.ApplyEffect(record.get(), display.render));
        ASSERT_TRUE(applied);
        EXPECT_EQ(MaxDifference(applied->GetMatrix(), first), 0);
        // One frame through a new denoiser.
        EXPECT_EQ(MaxDifference(first, Direct(scene, [](CFiltreEffet& e) { return e.HQDn3D(4, 6, 4); })), 0);
        EXPECT_GT(MaxDifference(first, scene), 0);
    }
}

// Sets one of the two rows to 0 at a time and runs both ways in: ApplyEffect answers with null,
// RenderEffect with -1, and neither may let an exception out.
TEST_F(ParametricFilters, OilPaintingOfSizeOrRatioZeroPrintsTheErrorAndKeepsThePicture)
{
    PictureDisplay display(Named(scene), false, wxSize(128, 96));
    Lumivex::Filter::COilPaintingFilter oil;
    for (const char* key : {"LBLEFFECTSIZE", "LBLDYNAMICRATIO"})
    {
        SCOPED_TRACE(key);
        std::unique_ptr<CEffectParameter> record = Edited(oil, {{key, 0}});
        RecordingTree tree;
        // Without a tree, ApplyEffect would return null for lack of a picture and the refusal
        // would go untested.
        oil.BuildParameterTree(record.get(), scene, "scene.png", &tree);
        ::testing::internal::CaptureStderr();
        std::unique_ptr<CPicture> applied;
        int rendered = 0;
        CPicture holder;
        holder.SetPicture(scene);
        const bool useOpenCL = false;
        CFiltreEffet engine(CRgbaColor(), useOpenCL, &holder);
        EXPECT_NO_THROW({
            applied.reset(oil.ApplyEffect(record.get(), display.render));
            rendered = oil.RenderEffect(&engine, record.get(), false);
        });
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(applied);
        EXPECT_EQ(rendered, -1);
        EXPECT_NE(printed.find("The filter failed: "), std::string::npos) << printed;
        EXPECT_EQ(printed.find("please input the name of an IMAGE file"), std::string::npos);
        cv::Mat kept;
        engine.GetBitmap(kept, true);
        EXPECT_EQ(MaxDifference(kept, scene), 0);
    }
}

namespace
{
// The bokeh filter with the faces a test chooses.
class BokehWithFaces : public Lumivex::Filter::CBokehFilter
{
public:
    std::vector<cv::Rect> faces;
    int searches = 0;

protected:
    // Takes the place of the real search, so the result depends on neither a detector nor the
    // picture, and counts how often it is called.
    std::vector<cv::Rect> FindFaces(const cv::Mat&) override
    {
        ++searches;
        return faces;
    }
};
}

TEST_F(ParametricFilters, BokehKeepsTheFirstFaceSharpAndWithoutOneThePicture)
{
    // Noise has detail all over, so a blur changes it visibly, which it would hardly do in flat
    // areas. The fixed seed gives the same picture on each run.
    const cv::Mat noisy = [] {
        cv::Mat m(48, 64, CV_8UC3);
        cv::RNG(5).fill(m, cv::RNG::UNIFORM, 0, 256);
        return m;
    }();
    PictureDisplay display(Named(noisy), false, wxSize(128, 96));
    BokehWithFaces bokeh;
    const cv::Rect face(20, 10, 16, 16);
    bokeh.faces = {face, cv::Rect(0, 0, 8, 8)};
    std::unique_ptr<CEffectParameter> record(bokeh.GetEffectPointer());
    RecordingTree tree;
    bokeh.BuildParameterTree(record.get(), noisy, "scene.png", &tree);
    // The search runs while the tree is built, once, and the filter keeps the result for
    // ApplyEffect.
    EXPECT_EQ(bokeh.searches, 1);
    EXPECT_EQ(bokeh.GetFaceCount(), 2);
    EXPECT_EQ(bokeh.GetFaceRect(), face);
    std::unique_ptr<CPicture> blurred(bokeh.ApplyEffect(record.get(), display.render));
    ASSERT_TRUE(blurred);
    const cv::Mat expected = Direct(noisy, [&](CFiltreEffet& e) { return e.Bokeh(11, 5, 2, face); });
    EXPECT_EQ(MaxDifference(blurred->GetMatrix(), expected), 0);
    EXPECT_GT(MaxDifference(blurred->GetMatrix(), noisy), 0);

    // A picture without faces: the count drops, the rectangle stays, nothing changes.
    bokeh.faces.clear();
    // Emptying the list has no effect until the tree is built again, since that is when faces are
    // looked for.
    bokeh.BuildParameterTree(record.get(), noisy, "scene.png", &tree);
    EXPECT_EQ(bokeh.GetFaceCount(), 0);
    EXPECT_EQ(bokeh.GetFaceRect(), face);
    // No face is not a refusal: a picture comes back, unlike the null of the oil painting, with
    // its pixels unchanged. The rectangle left over has to be ignored, so the count decides.
    std::unique_ptr<CPicture> kept(bokeh.ApplyEffect(record.get(), display.render));
    ASSERT_TRUE(kept);
    EXPECT_EQ(MaxDifference(kept->GetMatrix(), noisy), 0);
    EXPECT_EQ(bokeh.GetFilterLabel(), wxString("Bokeh Effect"));
}

// Walks the cases through missing pieces one at a time. The calls that return something are mostly
// checked at once; what the others might do to the engine's source shows in the comparison after
// the loop.
TEST_F(ParametricFilters, NothingWithoutPictureRecordDisplayOrEngine)
{
    PictureDisplay display(Named(scene), false, wxSize(128, 96));
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.id);
        std::unique_ptr<CFilterWindowParam> filter(CFilterRegistry::CreateFilter(c.id));
        std::unique_ptr<CEffectParameter> record(filter->GetEffectPointer());
        EXPECT_FALSE(record->changed);
        // Before any tree.
        EXPECT_EQ(filter->ApplyEffect(record.get(), display.render), nullptr);
        RecordingTree tree;
        filter->BuildParameterTree(record.get(), scene, "scene.png", &tree);
        EXPECT_EQ(filter->ApplyEffect(nullptr, display.render), nullptr);
        EXPECT_EQ(filter->ApplyEffect(record.get(), nullptr), nullptr);
        // A record of another filter.
        CEffectParameter plain;
        // The plain base record has none of the filter's own fields, so it has to be refused, not
        // cast.
        EXPECT_EQ(filter->ApplyEffect(&plain, display.render), nullptr);
        filter->ApplyPreviewEffect(nullptr, display.render, display.render->GetFiltreEffet(), nullptr);
        filter->ApplyPreviewEffect(record.get(), display.render, nullptr, nullptr);
        filter->ApplyPreviewEffectSource(record.get(), display.render, nullptr, nullptr);
        // 0 here means that there was nothing to do, as opposed to the -1 of a run that failed.
        EXPECT_EQ(filter->RenderEffect(nullptr, record.get(), false), 0);
        EXPECT_EQ(filter->RenderEffect(display.render->GetFiltreEffet(), nullptr, false), 0);
        filter->BuildParameterTreeFromFile(record.get(), "scene.png", &tree);
        // The effect-list record and the editing record are apart.
        std::unique_ptr<CEffectParameter> list(filter->GetEffectParameter());
        EXPECT_NE(list.get(), record.get());
    }
    cv::Mat source;
    display.render->GetFiltreEffet()->GetBitmap(source, true);
    EXPECT_EQ(MaxDifference(source, scene), 0);
}
