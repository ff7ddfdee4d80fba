// The RAW development filter: its rows as a recording tree receives them,
// the values coming back, the LibRaw options a record stands for, and
// developing a DNG the test writes on the real render window.
#include "filters/DecodeRaw.h"
#include "filters/FiltreEffectInterface.h"
#include "filters/tests/FilterDisplay.h"
#include "filters/tests/RecordingTree.h"
#include "libPicture/RawPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/DngFixture.h"
#include "libUtility/Picture.h"
#include "libWindow/TreeElementListBox.h"
#include "libWindow/TreeElementSlide.h"
#include "libWindow/TreeElementValue.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"

#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using filtertest::RecordingTree;
using filtertest::SliderStartsOnItsValue;
using Lumivex::Filter::CDecodeRaw;
using Lumivex::Window::CListBoxValue;
using Lumivex::Window::CTreeElementValue;
using Lumivex::Window::CTreeElementValueBool;
using Lumivex::Window::CTreeElementValueFloat;
using Lumivex::Window::CTreeElementValueInt;

namespace
{
// Counts developments, failed ones included.
class CountingDecodeRaw : public CDecodeRaw
{
public:
    int developments = 0;

protected:
    // Preview and OK both develop through this virtual method, so the count covers both. The base
    // class does the work and its result is passed on untouched.
    CPicture* Develop(const CDecodeRawParameter* record) override
    {
        ++developments;
        return CDecodeRaw::Develop(record);
    }
};

// A new record with the starting values, made by the filter itself and owned by the caller. The
// cast relies on GetEffectPointer creating this class; the filter may go away before the record
// does.
std::unique_ptr<CDecodeRawParameter> Defaults()
{
    CDecodeRaw filter;
    return std::unique_ptr<CDecodeRawParameter>(static_cast<CDecodeRawParameter*>(filter.GetEffectPointer()));
}

// Counts how often this process has the file open, by following the links in /proc/self/fd, so it
// works on Linux only. The tests use it to see whether a decoder is still alive.
int OpenDescriptorsOf(const std::string& path)
{
    int count = 0;
    // The links show resolved paths, so the wanted path is resolved too before the two are
    // compared.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        std::error_code error;
        // With an error code, a descriptor that cannot be read is passed over instead of ending
        // the test with an exception.
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == wanted)
            ++count;
    }
    return count;
}

// Writes a new DNG for each test and keeps its path both as UTF-8 bytes for the file functions and
// as a wxString for the filter.
class RawFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name a byte-per-character conversion would break.
        path = dir.file("développé ñ.dng");
        ASSERT_TRUE(fixtures::WriteTestDng(path));
        name = wxString::FromUTF8(path.c_str());
    }

    // The file developed directly with a record's options.
    cv::Mat Developed(const CDecodeRawParameter& record)
    {
        // A decoder of its own, so that the expected pixels do not depend on any state the filter
        // keeps.
        CRawDecoder decoder(path);
        const CRawDevelopOptions options = CDecodeRaw::ToDevelopOptions(record);
        std::unique_ptr<CPicture> picture(decoder.DevelopPicture(&options));
        // Empty when developing fails. Tests that rely on the pixels have to check for that, as
        // two empty pictures say nothing.
        return picture ? picture->GetMatrix().clone() : cv::Mat();
    }

    fixtures::TempDir dir;
    std::string path;
    wxString name;
};
}

TEST_F(RawFilter, AnswersAndRecordDefaults)
{
    CDecodeRaw filter;
    EXPECT_EQ(filter.GetFilterLabel(), CResourceLibrary::GetTranslation("LBLBLACKROOM", 1));
    EXPECT_EQ(filter.GetFilterMode(), 2);
    EXPECT_EQ(filter.GetFilterId(), 100);
    EXPECT_EQ(filter.GetFilterCategory(), 100);
    EXPECT_TRUE(filter.HasParameters());
    EXPECT_FALSE(filter.IsOpenCLCompatible());
    EXPECT_FALSE(filter.NeedPreview());
    EXPECT_EQ(filter.CreateDrawTool(), nullptr);
    // GetEffectParameter and GetEffectPointer differ for this filter: only the second one has to
    // give the RAW record.
    std::unique_ptr<CEffectParameter> thumbnail(filter.GetEffectParameter());
    EXPECT_EQ(dynamic_cast<CDecodeRawParameter*>(thumbnail.get()), nullptr);

    const auto record = Defaults();
    // The RAW record has a changed field of its own that hides the one in the base class. Its own
    // starts raised, which makes the first paint develop; the inherited one plays no part in that.
    EXPECT_TRUE(record->changed);
    EXPECT_FALSE(record->CEffectParameter::changed);
    EXPECT_EQ(record->bright, 1.0f);
    EXPECT_EQ(record->useAutoWb, 1);
    EXPECT_EQ(record->useCameraWb, 1);
    EXPECT_EQ(record->useCameraMatrix, 1);
    EXPECT_EQ(record->adjustMaximumThr, 0.75f);
    EXPECT_EQ(record->expShift, 1.0f);
    // In LibRaw, -1 means that the flip is taken from the file.
    EXPECT_EQ(record->userFlip, -1);
    EXPECT_EQ(record->dcbIterations, -1);

    // Without a tree, nothing develops, shows or applies.
    EXPECT_EQ(filter.ApplyEffect(record.get(), nullptr), nullptr);
    filter.ApplyPreviewEffectSource(record.get(), nullptr, nullptr, nullptr);
    filter.RestoreSource(nullptr);
    // Still raised: a preview that could not develop for want of a tree must not use up the
    // request.
    EXPECT_TRUE(record->changed);
}

TEST_F(RawFilter, TreeRowsInOrderEachStartingOnItsValue)
{
    // One row as the recording tree should receive it. Widget 1 is a slider, 2 a check box and 3 a
    // list box, as the switch below reads them.
    struct Expected
    {
        const char* key;
        int widget;
        size_t offered;  // values or choices; 0 for check boxes
    };
    // The sliders with 201 values include the threshold with its whole numbers from -100 to 100;
    // the 99 values of the maximum threshold run from 0.01 to 0.99.
    const Expected expected[] = {
        {"LBLEFFECTBRIGHTNESS", 1, 90},
        {"LBLEFFECTHIGHLIGHT", 1, 10},
        {"LBLEFFECTTHRESHOLD", 1, 201},
        {"LBLEFFECTAUTOWB", 2, 0},
        {"LBLEFFECTCAMERAWB", 2, 0},
        {"LBLEFFECTHALFSIZE", 2, 0},
        {"LBLEFFECTUSECAMERAMATRIX", 2, 0},
        {"LBLEFFECTENABLEREDMULTIPLIER", 2, 0},
        {"LBLEFFECTREDMULTIPLIER", 1, 201},
        {"LBLEFFECTENABLEGREENMULTIPLIER", 2, 0},
        {"LBLEFFECTGREENMULTIPLIER", 1, 201},
        {"LBLEFFECTUSERMULTIPLIERRED", 1, 201},
        {"LBLEFFECTUSERMULTIPLIERGREEN", 1, 201},
        {"LBLEFFECTUSERMULTIPLIERBLUE", 1, 201},
        {"LBLUserMultiOther", 1, 201},
        {"LBLUserInterpolation", 3, 11},
        {"LBLUserBlack", 1, 201},
        {"LBLUserBlackChannelRed", 1, 201},
        {"LBLUserBlackChannelGreen", 1, 201},
        {"LBLUserBlackChannelBlue", 1, 201},
        {"LBLUserBlackChannelOther", 1, 201},
        {"LBLUserSaturation", 1, 101},
        {"LBLmed_passes", 1, 201},
        {"LBLnoautobright", 2, 0},
        {"LBLauto_bright_thr", 1, 201},
        {"LBLadjust_maximum_thr", 1, 99},
        {"LBLfuji_rotate", 2, 0},
        {"LBLgreen_matching", 2, 0},
        {"LBLdcb_iterations", 1, 201},
        {"LBLdcb_enhance_fl", 1, 201},
        {"LBLfbdd_noiserd", 3, 3},
        {"LBLes_med_passes", 1, 201},
        {"LBLexp_correc", 2, 0},
        {"LBLexp_shift", 1, 31},
        {"LBLexp_preser", 1, 10},  // 0.1 … 0.9 and the starting 0.0
    };
    CDecodeRaw filter;
    auto record = Defaults();
    RecordingTree tree;
    // The picture is empty and the rows still have to come: this filter works from the file name.
    filter.BuildParameterTree(record.get(), cv::Mat(), name, &tree);
    EXPECT_EQ(filter.GetFilename(), name);
    // Asserted, because the loop uses one index for both lists.
    ASSERT_EQ(tree.rows.size(), std::size(expected));
    for (size_t i = 0; i < tree.rows.size(); ++i)
    {
        const RecordingTree::Row& row = tree.rows[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(row.label, CResourceLibrary::GetTranslation(e.key, 1));
        EXPECT_FALSE(row.label.empty());
        EXPECT_EQ(row.widget, e.widget);
        ASSERT_TRUE(row.value);
        switch (e.widget)
        {
        case 1:
            // Kind 1 offers whole numbers and kind 4 fractions. The list that is not in use is
            // empty and passes the sorting checks below anyway.
            EXPECT_TRUE(row.kind == 1 || row.kind == 4);
            EXPECT_EQ(row.kind == 1 ? row.ints.size() : row.floats.size(), e.offered);
            EXPECT_TRUE(std::is_sorted(row.ints.begin(), row.ints.end()));
            EXPECT_TRUE(std::is_sorted(row.floats.begin(), row.floats.end()));
            EXPECT_TRUE(SliderStartsOnItsValue(row));
            break;
        case 2:
        {
            EXPECT_EQ(row.kind, 2);
            // Asserted before the cast that depends on it: a check box gets its starting state as
            // an int of 0 or 1.
            ASSERT_EQ(row.value->GetType(), 1);
            EXPECT_EQ(static_cast<CTreeElementValueInt*>(row.value.get())->value, row.checked ? 1 : 0);
            break;
        }
        case 3:
        {
            EXPECT_EQ(row.kind, 3);
            ASSERT_EQ(row.choices.size(), e.offered);
            Lumivex::Window::CTreeElementListBox list(nullptr);
            // A real list box shows which entry it would select for the row's value; here that has
            // to be the one with value 0.
            list.SetValues(row.choices, static_cast<CTreeElementValueInt*>(row.value.get())->value);
            EXPECT_EQ(list.GetValues()[static_cast<size_t>(list.GetIndex())].value, 0);
            for (size_t c = 0; c < row.choices.size(); ++c)
            {
                // Each choice has its position as its value, so the number stored in the record is
                // also the index in the list.
                EXPECT_EQ(row.choices[c].value, static_cast<int>(c));
                EXPECT_TRUE(row.choices[c].label.empty());
                EXPECT_FALSE(row.choices[c].text.empty());
            }
            break;
        }
        }
    }
    // The defaults as the rows show them.
    EXPECT_EQ(static_cast<CTreeElementValueInt*>(tree.Of("LBLEFFECTTHRESHOLD").value.get())->value, 10);
    EXPECT_EQ(static_cast<CTreeElementValueFloat*>(tree.Of("LBLadjust_maximum_thr").value.get())->value, 0.75f);
    // Two decimals are needed for steps of 0.01; with a single one, 0.75 could not be shown.
    EXPECT_EQ(static_cast<CTreeElementValueFloat*>(tree.Of("LBLadjust_maximum_thr").value.get())->precision, 2);
    EXPECT_EQ(static_cast<CTreeElementValueFloat*>(tree.Of("LBLEFFECTBRIGHTNESS").value.get())->precision, 1);
    // 0.0 is not one of the regular steps and is put in front, so that the slider can start on the
    // record's value.
    EXPECT_EQ(tree.Of("LBLexp_preser").floats.front(), 0.0f);
    EXPECT_TRUE(tree.Of("LBLEFFECTCAMERAWB").checked);
    EXPECT_FALSE(tree.Of("LBLnoautobright").checked);
    EXPECT_EQ(tree.Of("LBLUserInterpolation").choices[10].text, wxString("AMaZE intepolation"));
    EXPECT_EQ(tree.Of("LBLfbdd_noiserd").choices[1].text, wxString("light FBDD reduction"));
    const std::vector<float>& e = tree.Of("LBLadjust_maximum_thr").floats;
    EXPECT_EQ(e.front(), 0.01f);
    EXPECT_EQ(e.back(), 0.99f);
}

TEST_F(RawFilter, EveryTenfoldThresholdReopensUnchanged)
{
    CDecodeRaw filter;
    auto record = Defaults();
    const wxString thresholdLabel = CResourceLibrary::GetTranslation("LBLEFFECTTHRESHOLD", 1);
    // Tenths are mostly not exact as floats: 0.7 is kept as about 0.69999999, and ten times that
    // cut down to an int would be 6. Going through all 201 values shows that each one comes back
    // as itself.
    for (int v = -100; v <= 100; ++v)
    {
        CTreeElementValueInt value(v);
        // Rows are found by their translated label and not by the key, so the test passes the
        // translation.
        filter.UpdateParameter(record.get(), &value, thresholdLabel);
        RecordingTree tree;
        filter.BuildParameterTree(record.get(), cv::Mat(), name, &tree);
        const RecordingTree::Row& row = tree.Of("LBLEFFECTTHRESHOLD");
        // On failure the message prints the stored fraction, which shows on which side of the
        // whole number it lies.
        ASSERT_EQ(static_cast<CTreeElementValueInt*>(row.value.get())->value, v) << record->threshold;
        ASSERT_TRUE(SliderStartsOnItsValue(row)) << v;
    }
    CTreeElementValueInt thirty(30);
    filter.UpdateParameter(record.get(), &thirty, thresholdLabel);
    EXPECT_NEAR(record->threshold, 3.0f, 1e-6);
}

TEST_F(RawFilter, ValuesComeBackIntoTheirFields)
{
    CDecodeRaw filter;
    auto record = Defaults();
    // Lowers the flag before each update, so that every single value has to raise it again. The
    // value is a temporary that ends with the call.
    auto update = [&](const char* key, CTreeElementValue&& value) {
        record->changed = false;
        filter.UpdateParameter(record.get(), &value, CResourceLibrary::GetTranslation(key, 1));
        EXPECT_TRUE(record->changed) << key;
    };
    update("LBLEFFECTCAMERAWB", CTreeElementValueBool(false));
    EXPECT_EQ(record->useCameraWb, 0);
    // Back to true after false, so that both directions are seen; the field is an int and must
    // hold exactly 1.
    update("LBLEFFECTCAMERAWB", CTreeElementValueBool(true));
    EXPECT_EQ(record->useCameraWb, 1);
    update("LBLnoautobright", CTreeElementValueBool(true));
    EXPECT_TRUE(record->noAutoBright);
    update("LBLEFFECTENABLEREDMULTIPLIER", CTreeElementValueBool(true));
    EXPECT_TRUE(record->enableRedMultiplier);
    update("LBLEFFECTGREENMULTIPLIER", CTreeElementValueInt(-7));
    EXPECT_EQ(record->greenMultiplier, -7);
    update("LBLmed_passes", CTreeElementValueInt(5));
    EXPECT_EQ(record->medPasses, 5);
    // Two rows write medPasses, and the later update wins: the 5 from above becomes 8.
    update("LBLes_med_passes", CTreeElementValueInt(8));  // the same field
    EXPECT_EQ(record->medPasses, 8);
    // A whole-number slider over a float field, without the factor of ten: 3 is stored as 3.0.
    update("LBLauto_bright_thr", CTreeElementValueInt(3));
    EXPECT_EQ(record->autoBrightThr, 3.0f);
    update("LBLadjust_maximum_thr", CTreeElementValueFloat(0.5f, 2));
    EXPECT_EQ(record->adjustMaximumThr, 0.5f);
    update("LBLEFFECTBRIGHTNESS", CTreeElementValueFloat(2.5f, 1));
    EXPECT_EQ(record->bright, 2.5f);
    update("LBLUserInterpolation", CTreeElementValueInt(4));
    EXPECT_EQ(record->userQual, 4);
    update("LBLfbdd_noiserd", CTreeElementValueInt(2));
    EXPECT_EQ(record->fbddNoiserd, 2);
    // This key is not among the rows of the tree, yet its value is accepted.
    update("LBLUserFlip", CTreeElementValueInt(3));
    EXPECT_EQ(record->userFlip, 3);
    // The "other" rows write the fourth element, index 3, after red, green and blue.
    update("LBLUserBlackChannelOther", CTreeElementValueInt(-4));
    EXPECT_EQ(record->userCblack[3], -4);
    update("LBLUserMultiOther", CTreeElementValueInt(9));
    EXPECT_EQ(record->userMul[3], 9);
    update("LBLexp_preser", CTreeElementValueFloat(0.3f, 1));
    EXPECT_EQ(record->expPreser, 0.3f);

    // A key no row has still asks for a development, and changes nothing.
    const CDecodeRawParameter before = *record;
    update("no such row", CTreeElementValueInt(1));
    EXPECT_EQ(record->medPasses, before.medPasses);
    EXPECT_EQ(record->bright, before.bright);
    EXPECT_EQ(record->userFlip, before.userFlip);
}

TEST_F(RawFilter, RecordStandsForTheLibRawOptions)
{
    // The values differ from the starting ones checked above, so an option that is not copied
    // shows up.
    CDecodeRawParameter r;
    r.bright = 2.5f;
    r.highlight = 3;
    r.threshold = 0.7f;
    r.useAutoWb = 0;
    r.useCameraWb = 0;
    r.halfSize = 1;
    r.useCameraMatrix = 0;
    for (int i = 0; i < 4; ++i)
    {
        // 10 to 13 and 20 to 23: separate ranges with a different number for each channel, so that
        // mixed-up arrays or shifted indices are noticed.
        r.userMul[i] = 10 + i;
        r.userCblack[i] = 20 + i;
    }
    r.userFlip = 5;
    r.userQual = 3;
    r.userBlack = 7;
    r.userSat = -40;
    r.medPasses = 2;
    r.noAutoBright = true;
    r.autoBrightThr = 4.0f;
    r.adjustMaximumThr = 0.3f;
    r.fujiRotate = true;
    r.greenMatching = 1;
    r.dcbIterations = 6;
    r.dcbEnhanceFl = 1;
    r.fbddNoiserd = 2;
    r.expCorrec = true;
    r.expShift = 2.25f;
    r.expPreser = 0.4f;
    const CRawDevelopOptions o = CDecodeRaw::ToDevelopOptions(r);
    EXPECT_EQ(o.brightness, 2.5f);
    EXPECT_EQ(o.highlightMode, 3);
    EXPECT_EQ(o.noiseThreshold, 0.7f);
    EXPECT_EQ(o.autoWhiteBalance, 0);
    EXPECT_EQ(o.cameraWhiteBalance, 0);
    EXPECT_EQ(o.halfSize, 1);
    EXPECT_EQ(o.cameraMatrix, 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(o.userMultipliers[i], 10 + i);
        EXPECT_EQ(o.channelBlack[i], 20 + i);
    }
    EXPECT_EQ(o.flip, 5);
    EXPECT_EQ(o.demosaicQuality, 3);
    EXPECT_EQ(o.blackLevel, 7);
    EXPECT_EQ(o.saturationLevel, -40);
    EXPECT_EQ(o.medianPasses, 2);
    EXPECT_TRUE(o.noAutoBrightness);
    EXPECT_EQ(o.autoBrightnessThreshold, 4.0f);
    EXPECT_EQ(o.adjustMaximumThreshold, 0.3f);
    EXPECT_TRUE(o.fujiRotate);
    EXPECT_EQ(o.greenMatching, 1);
    EXPECT_EQ(o.dcbIterations, 6);
    EXPECT_EQ(o.dcbEnhance, 1);
    EXPECT_EQ(o.fbddNoiseReduction, 2);
    EXPECT_TRUE(o.exposureCorrection);
    EXPECT_EQ(o.exposureShift, 2.25f);
    EXPECT_EQ(o.exposurePreservation, 0.4f);

    // The aberration factors: red to aber[0], the "green" row to aber[2];
    // always set, neutral unless ticked with a factor above 0.
    struct Case
    {
        bool enabled;
        int factor;
        int expected;
    };
    for (const Case& c : {Case{false, 0, 1}, Case{false, 5, 1}, Case{true, 0, 1}, Case{true, -3, 1}, Case{true, 5, 5}})
    {
        CDecodeRawParameter m;
        m.enableRedMultiplier = m.enableGreenMultiplier = c.enabled;
        m.redMultiplier = c.factor;
        // One more than red when the factor is positive, so that swapped channels would show: 5
        // for red goes with 6 for the other. For 0 and -3 both stay the same and have to end up
        // neutral.
        m.greenMultiplier = c.factor + (c.factor > 0 ? 1 : 0);
        const CRawDevelopOptions a = CDecodeRaw::ToDevelopOptions(m);
        // Both are on even when nothing is ticked. That way the neutral factor is written each
        // time and replaces one left from an earlier development by the same decoder.
        EXPECT_TRUE(a.redAberrationOn && a.blueAberrationOn);
        EXPECT_EQ(a.redAberration, c.expected) << c.enabled << " " << c.factor;
        // Turns the expected 5 into 6 and leaves the neutral 1 as it is.
        EXPECT_EQ(a.blueAberration, c.expected + (c.expected > 1 ? 1 : 0)) << c.enabled << " " << c.factor;
    }
    // LibRaw's own factor after opening a file is the neutral one.
    LibRaw raw;
    // Checks the assumption behind the cases above, that 1 is the factor which changes nothing.
    ASSERT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.imgdata.params.aber[0], 1.0);
    EXPECT_EQ(raw.imgdata.params.aber[2], 1.0);
}

TEST_F(RawFilter, ASecondTreeFreesTheFirstDecoder)
{
    const std::string other = dir.file("other.dng");
    ASSERT_TRUE(fixtures::WriteTestDng(other));
    CDecodeRaw filter;
    auto record = Defaults();
    RecordingTree tree;
    filter.BuildParameterTree(record.get(), cv::Mat(), name, &tree);
    // The decoder keeps its file open while it lives.
    ASSERT_GE(OpenDescriptorsOf(path), 1);
    RecordingTree again;
    filter.BuildParameterTree(record.get(), cv::Mat(), wxString::FromUTF8(other.c_str()), &again);
    // The same filter now has another file, and its first decoder must have let go of the old one.
    EXPECT_EQ(OpenDescriptorsOf(path), 0);
    EXPECT_GE(OpenDescriptorsOf(other), 1);
    EXPECT_EQ(again.rows.size(), 35u);
}

namespace
{
// The display as the viewer leaves it when it opens the RAW filter: the
// picture it loaded, zoomed in so that a fit shows.
struct RawViewer
{
    // The lambda builds the picture inside the initialiser, since the display wants it when it is
    // constructed. Its plain green differs from what the DNG develops to, so a replaced picture is
    // easy to tell.
    RawViewer(const wxString& name)
        : display(
              [&] {
                  auto* shown = new CPicture();
                  shown->SetPicture(cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 200, 10)));
                  shown->SetFilename(name);
                  return shown;
              }(),
              false)
    {
        display.render->SetZoomPosition(20);
    }

    // Opens the filter as the panel does and paints once: the viewer runs the
    // preview on every paint.
    void Open(CDecodeRaw& raw, CDecodeRawParameter& record, const wxString& name)
    {
        tree = std::make_unique<RecordingTree>();
        // Creates the decoder for the file, so it has to come before the first paint.
        raw.BuildParameterTree(&record, cv::Mat(), name, tree.get());
        // The callback holds references, so filter and record must live for as long as the display
        // is painted.
        display.render->onView = [&raw, &record](filtertest::CViewRender& render) {
            raw.ApplyPreviewEffectSource(&record, &render, render.GetFiltreEffet(), nullptr);
        };
    }

    cv::Mat Shown()
    {
        // The display gives out a picture that the caller has to delete. Its pixels are cloned
        // because it goes away at the end of this function.
        std::unique_ptr<CPicture> picture(display.render->GetBitmap(true));
        return picture ? picture->GetMatrix().clone() : cv::Mat();
    }

    filtertest::PictureDisplay display;
    std::unique_ptr<RecordingTree> tree;
};
}

TEST_F(RawFilter, FirstPaintDevelopsTheDefaultsAndFitsLaterOnesOnlyAfterAChange)
{
    RawViewer viewer(name);
    // The view must not be fitted beforehand, or the check after the first paint would hold
    // without any fitting.
    ASSERT_FALSE(viewer.display.render->IsShrink());
    CountingDecodeRaw raw;
    auto record = Defaults();
    viewer.Open(raw, *record, name);
    ASSERT_TRUE(viewer.display.Paint());
    EXPECT_EQ(raw.developments, 1);
    // Lowered by the preview; this is what keeps the next paints from developing again.
    EXPECT_FALSE(record->changed);
    // Made from a new record and not from the one in use, so it stands for the untouched defaults.
    const cv::Mat expected = Developed(*Defaults());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), expected), 0);
    EXPECT_TRUE(viewer.display.render->IsShrink());
    EXPECT_EQ(viewer.display.render->GetFilename(), name);

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(viewer.display.Paint());
    EXPECT_EQ(raw.developments, 1);

    // A change develops on the next paint and keeps the view.
    viewer.display.render->SetZoomPosition(18);
    const float zoomed = viewer.display.render->GetRatio();
    CTreeElementValueFloat brighter(2.0f, 1);
    raw.UpdateParameter(record.get(), &brighter, CResourceLibrary::GetTranslation("LBLEFFECTBRIGHTNESS", 1));
    ASSERT_TRUE(viewer.display.Paint());
    // A second paint without another change: the count below has to be 2 and not 3.
    ASSERT_TRUE(viewer.display.Paint());
    EXPECT_EQ(raw.developments, 2);
    EXPECT_FALSE(viewer.display.render->IsShrink());
    EXPECT_EQ(viewer.display.render->GetRatio(), zoomed);
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), Developed(*record)), 0);
    // Makes sure that the brighter setting really shows, so that the comparison before it means
    // something.
    EXPECT_GT(filtertest::MaxDifference(viewer.Shown(), expected), 20);
    EXPECT_EQ(viewer.display.render->GetFilename(), name);

    // Closing: the file as it was opened, fitted.
    raw.RestoreSource(viewer.display.render);
    EXPECT_TRUE(viewer.display.render->IsShrink());
    CRawDecoder decoder(path);
    // Without options, the way a plain opening of the file develops it, and not with the defaults
    // of the filter's record.
    std::unique_ptr<CPicture> asOpened(decoder.DevelopPicture());
    ASSERT_TRUE(asOpened);
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), asOpened->GetMatrix()), 0);
    EXPECT_EQ(viewer.display.render->GetFilename(), name);
}

TEST_F(RawFilter, MultiplierTickedAtZeroAndTickMoveUntickDevelopAsTheDefaults)
{
    // The red-blue border off the middle, so that scaling red about the
    // centre moves it.
    ASSERT_TRUE(fixtures::WriteTestDng(path, 64, 48, 1, 16));
    RawViewer viewer(name);
    CDecodeRaw raw;
    auto record = Defaults();
    viewer.Open(raw, *record, name);
    ASSERT_TRUE(viewer.display.Paint());
    const cv::Mat defaults = viewer.Shown();
    ASSERT_FALSE(defaults.empty());

    const wxString tick = CResourceLibrary::GetTranslation("LBLEFFECTENABLEREDMULTIPLIER", 1);
    const wxString factor = CResourceLibrary::GetTranslation("LBLEFFECTREDMULTIPLIER", 1);
    CTreeElementValueBool on(true), off(false);
    raw.UpdateParameter(record.get(), &on, tick);
    ASSERT_TRUE(viewer.display.Paint());
    // The tick is set but the factor is still 0, which counts as neutral 1, so nothing may move.
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), defaults), 0);

    CTreeElementValueInt two(2);
    raw.UpdateParameter(record.get(), &two, factor);
    ASSERT_TRUE(viewer.display.Paint());
    // Shows that a factor of 2 does move red in this picture; without that, the last comparison
    // would pass for nothing.
    EXPECT_GT(filtertest::MaxDifference(viewer.Shown(), defaults), 20);

    // The record keeps its factor of 2; taking the tick away alone has to bring back the neutral
    // 1.
    raw.UpdateParameter(record.get(), &off, tick);
    ASSERT_TRUE(viewer.display.Paint());
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), defaults), 0);
}

TEST_F(RawFilter, ADamagedFileKeepsThePictureAndIsNotTriedAgain)
{
    const std::string damaged = dir.file("damaged é.dng");
    {
        const std::vector<unsigned char> bytes = fixtures::ReadAll(path);
        // The first 200 bytes only, so the file exists and can be read but cannot be developed.
        fixtures::WriteAll(damaged, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 200));
    }
    RawViewer viewer(name);
    const cv::Mat before = viewer.Shown();
    CountingDecodeRaw raw;
    auto record = Defaults();
    // The display keeps showing its green picture while the filter is given the damaged file.
    viewer.Open(raw, *record, wxString::FromUTF8(damaged.c_str()));
    ASSERT_TRUE(viewer.display.Paint());
    ASSERT_TRUE(viewer.display.Paint());
    // Two paints and one attempt: the request is used up by a failure too, otherwise each paint
    // would try the file again.
    EXPECT_EQ(raw.developments, 1);
    EXPECT_FALSE(record->changed);
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), before), 0);
    raw.RestoreSource(viewer.display.render);
    // Restoring cannot develop the file either and must leave the shown picture in place.
    EXPECT_EQ(filtertest::MaxDifference(viewer.Shown(), before), 0);
    EXPECT_EQ(raw.ApplyEffect(record.get(), viewer.display.render), nullptr);
}

TEST_F(RawFilter, OkUnderTheBusyMessageReturnsTheDevelopedPicture)
{
    RawViewer viewer(name);
    CDecodeRaw raw;
    auto record = Defaults();
    viewer.Open(raw, *record, name);
    // Set directly in the record and followed by no paint, so OK itself has to develop with the
    // current values and cannot reuse a preview.
    record->halfSize = 1;
    std::unique_ptr<CPicture> applied(raw.ApplyEffect(record.get(), viewer.display.render));
    ASSERT_TRUE(applied);
    // Half size makes one pixel out of each block of 2 × 2, so 64 columns become 32.
    EXPECT_EQ(applied->GetWidth(), 32);
    EXPECT_EQ(applied->GetFilename(), name);
    EXPECT_EQ(filtertest::MaxDifference(applied->GetMatrix(), Developed(*record)), 0);
    // Without a record or without a display there is no picture, even though the decoder is ready.
    EXPECT_EQ(raw.ApplyEffect(nullptr, viewer.display.render), nullptr);
    EXPECT_EQ(raw.ApplyEffect(record.get(), nullptr), nullptr);
}
