// The two catalogue entries of the video being played: the effect rows over
// a video effect record and what a change writes, the track rows over the
// stream listing of files the ffmpeg command makes, and the listing itself.
#include "filters/AudioVideoFilter.h"
#include "filters/MediaStreams.h"
#include "filters/VideoFilter.h"
#include "filters/tests/RecordingTree.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/TestResources.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using filtertest::RecordingTree;
using Lumivex::Filter::CAudioVideoFilter;
using Lumivex::Filter::CVideoFilter;
using Lumivex::Window::CTreeElementValue;
using Lumivex::Window::CTreeElementValueBool;
using Lumivex::Window::CTreeElementValueFloat;
using Lumivex::Window::CTreeElementValueInt;

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
// Initialised before main runs, so the request is made before the first test. Only the call
// matters; the value is not read, hence the attribute.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();

// Rows carry translated text, and UpdateParameter is given that text rather than the key. Tests
// must therefore go through this function to name a row.
wxString Label(const char* key)
{
    return CResourceLibrary::GetTranslation(key, 1);
}

// The returned tree records the rows instead of showing them. The tests make no clip.mp4: the
// effect rows are filled from the record, so the file need not exist.
std::unique_ptr<RecordingTree> VideoRows(CVideoFilter& filter, CVideoEffectParameter& record)
{
    auto tree = std::make_unique<RecordingTree>();
    filter.BuildParameterTreeFromFile(&record, "clip.mp4", tree.get());
    return tree;
}

void Change(CFilterWindowParam& filter, CVideoEffectParameter& record, const char* key, const CTreeElementValue& value)
{
    // UpdateParameter takes a pointer to a non-const value, so the const is cast away to let
    // callers pass a temporary. The temporary lives until the end of the caller's statement, which
    // covers the call.
    filter.UpdateParameter(&record, const_cast<CTreeElementValue*>(&value), Label(key));
}

// The fields no row shows.
std::vector<double> HiddenFields(const CVideoEffectParameter& r)
{
    // Everything is turned into double so that two snapshots compare with one ==. Two limits
    // matter when adding fields: the two lists are compared by size only, and a snapshot goes
    // stale once zoomIndex or geometryChanged is changed on purpose.
    return {r.spareFloat,
            static_cast<double>(r.spareFlag),
            static_cast<double>(r.bicubicInterpolation),
            static_cast<double>(r.rotation),
            static_cast<double>(r.enableSepia),
            static_cast<double>(r.enableSubtitle),
            static_cast<double>(r.audioStream),
            static_cast<double>(r.videoStream),
            static_cast<double>(r.subtitleStream),
            static_cast<double>(r.audioStreamChanged),
            static_cast<double>(r.zoomIndex),
            static_cast<double>(r.geometryChanged),
            static_cast<double>(r.nlmeansStrength),
            static_cast<double>(r.nlmeansColorStrength),
            static_cast<double>(r.aspectRatios.size()),
            static_cast<double>(r.zoomLevels.size())};
}
}

TEST(VideoFilter, AnswersOfAnEntryWithoutPictureWork)
{
    CVideoFilter filter;
    EXPECT_TRUE(filter.GetFilterLabel().empty());
    EXPECT_EQ(filter.GetFilterMode(), 3);
    EXPECT_EQ(filter.GetFilterId(), 200);
    EXPECT_EQ(filter.GetFilterCategory(), 200);
    EXPECT_FALSE(filter.HasParameters());
    EXPECT_FALSE(filter.NeedPreview());
    EXPECT_FALSE(filter.UseMouseTool());
    EXPECT_FALSE(filter.TrackMouseHover());
    // The raw pointer becomes the caller's to delete, so it goes straight into a unique_ptr. It
    // does not point to a video effect record; the tests below create their own where they need
    // one.
    std::unique_ptr<CEffectParameter> record(filter.GetEffectPointer());
    EXPECT_EQ(dynamic_cast<CVideoEffectParameter*>(record.get()), nullptr);

    std::vector<Lumivex::Window::CListBoxValue> choices;
    // The text goes into the field the list shows and the number into value, while label stays
    // empty.
    CVideoFilter::AddChoice(choices, "first", 7);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].value, 7);
    EXPECT_EQ(choices[0].text, wxString("first"));
    EXPECT_TRUE(choices[0].label.empty());
    // Six decimals are written whatever the value, as std::to_string does.
    EXPECT_EQ(CVideoFilter::FloatToString(2.5f), wxString("2.500000"));

    // An empty picture adds nothing; any other builds from the file name.
    CVideoEffectParameter video;
    RecordingTree none;
    filter.BuildParameterTree(&video, cv::Mat(), "clip.mp4", &none);
    EXPECT_TRUE(none.rows.empty());
    RecordingTree some;
    // The pixels of this 2 × 2 matrix are not set: for the rows it matters only that the matrix is
    // not empty. The 26 rows are those of the table in the next test.
    filter.BuildParameterTree(&video, cv::Mat(2, 2, CV_8UC4), "clip.mp4", &some);
    EXPECT_EQ(some.rows.size(), 26u);
    // Another record kind: no rows.
    CEffectParameter plain;
    // A plain CEffectParameter has none of the video fields, so the builder has to check the
    // record's real type before it reads them.
    RecordingTree other;
    filter.BuildParameterTreeFromFile(&plain, "clip.mp4", &other);
    EXPECT_TRUE(other.rows.empty());
}

TEST(VideoFilter, RowsOfADefaultRecordStartOnItsValues)
{
    struct Expected
    {
        const char* key;
        int kind;
        double value;
        // For a list this is the number of choices, for a slider the number of positions; first
        // and last are the ends of a slider. Tick boxes leave all three at 0 and they are not
        // compared.
        size_t offered = 0;  // values or choices
        double first = 0;
        double last = 0;
    };
    const int choice = IFiltreEffectInterface::VALUE_CHOICE_LIST;
    const int check = IFiltreEffectInterface::VALUE_BOOL;
    const int ints = IFiltreEffectInterface::VALUE_INT_LIST;
    const int floats = IFiltreEffectInterface::VALUE_FLOAT_LIST;
    // The table is in row order. The counts include both ends: −100 to 100 makes 201 values, −255
    // to 255 makes 511 and 2 to 99 makes 98. The sigma U slider has the 15 odd values from 1 to
    // 29, and sigma K has 16 because its starting value 2 is added.
    const Expected expected[] = {
        {"LBLPICTUREFORMAT", choice, 0, 5, 0, 4},
        {"LBLshowFPS", check, 0},
        {"LBLenableEffect", check, 0},
        {"LBLVideoAutoContrast", check, 0},
        {"LBLFILMGRAIN", check, 0},
        {"LBLenableGrayScale", check, 0},
        {"LBLFILTERVHS", check, 0},
        {"LBLenableBandCEffect", check, 1},
        {"LBLtoneConstrastLevel", ints, 0, 201, -100, 100},
        {"LBLtoneBrightnessLevel", ints, 0, 201, -100, 100},
        {"LBLVideoStabilize", check, 0},
        {"LBLVideoStabilizeFrame", ints, 2, 98, 2, 99},
        {"LBLenableSharpenEffect", check, 1},
        {"LBLeffectSharpenLevel", ints, 15, 100, 0, 99},
        {"LBLenableColorEffect", check, 1},
        {"LBLcolorBoostRed", ints, 0, 511, -255, 255},
        {"LBLcolorBoostGreen", ints, 0, 511, -255, 255},
        {"LBLcolorBoostBlue", ints, 0, 511, -255, 255},
        {"LBLenableDenoiseEffect", check, 0},
        {"LBLeffectDenoising", floats, 4, 29, 1, 29},
        {"LBLeffectDenoisingTemplate", floats, 6, 29, 1, 29},
        {"LBLeffectDenoisingSearchWindowSize", floats, 4, 29, 1, 29},
        {"LBLenableOpenGLDenoiseEffect", check, 0},
        {"LBLeffectDenoisingSigmaU", floats, 11, 15, 1, 29},
        {"LBLeffectDenoisingThreshold", floats, 18, 29, 1, 29},
        // 2 joins the odd values 1 … 29.
        {"LBLeffectDenoisingSigmaK", floats, 2, 16, 1, 29},
    };
    CVideoFilter filter;
    CVideoEffectParameter record;
    const auto tree = VideoRows(filter, record);
    // An ASSERT, because the loop below indexes both lists together. Rows are matched by position,
    // so a row inserted in the middle shifts all that follow and needs its place in the table.
    ASSERT_EQ(tree->rows.size(), std::size(expected));
    std::set<wxString> labels;
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const Expected& e = expected[i];
        const RecordingTree::Row& row = tree->rows[i];
        SCOPED_TRACE(e.key);
        EXPECT_EQ(row.label, Label(e.key));
        // Two empty labels would also compare equal above, so a missing translation has to be
        // caught separately.
        EXPECT_FALSE(row.label.empty());
        labels.insert(row.label);
        EXPECT_EQ(row.kind, e.kind);
        EXPECT_DOUBLE_EQ(row.Number(), e.value);
        switch (e.kind)
        {
        case IFiltreEffectInterface::VALUE_CHOICE_LIST:
        {
            EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_LISTBOX);
            ASSERT_EQ(row.choices.size(), e.offered);
            std::vector<wxString> texts;
            for (size_t c = 0; c < row.choices.size(); ++c)
            {
                // The value of each choice is its position, which is why the record can store the
                // choice as aspectIndex.
                EXPECT_EQ(row.choices[c].value, static_cast<int>(c));
                texts.push_back(row.choices[c].text);
            }
            EXPECT_EQ(texts, (std::vector<wxString>{"auto", "1.33", "1.66", "1.85", "2.35"}));
            break;
        }
        case IFiltreEffectInterface::VALUE_BOOL:
            EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_CHECKBOX);
            // The tick and the numeric value are two views of the same field and have to agree.
            EXPECT_EQ(row.checked, e.value != 0);
            EXPECT_EQ(row.value->GetType(), 1);
            break;
        case IFiltreEffectInterface::VALUE_INT_LIST:
            EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_SLIDER);
            ASSERT_EQ(row.ints.size(), e.offered);
            EXPECT_EQ(row.ints.front(), e.first);
            EXPECT_EQ(row.ints.back(), e.last);
            // The slider has to start on the position that holds the record's value, not merely
            // contain it somewhere in its range.
            EXPECT_TRUE(filtertest::SliderStartsOnItsValue(row));
            break;
        // The table uses four kinds, so what remains here is the float list.
        default:
            EXPECT_EQ(row.widget, IFiltreEffectInterface::WIDGET_SLIDER);
            ASSERT_EQ(row.floats.size(), e.offered);
            EXPECT_EQ(row.floats.front(), e.first);
            EXPECT_EQ(row.floats.back(), e.last);
            // Shows that an added value such as 2 is put in its place between 1 and 3, not at the
            // end.
            EXPECT_TRUE(std::is_sorted(row.floats.begin(), row.floats.end()));
            // This must be an ASSERT: the static_cast below is valid only for a float value, and
            // going on with another type would read a wrong object.
            ASSERT_EQ(row.value->GetType(), 2);
            EXPECT_EQ(static_cast<const CTreeElementValueFloat*>(row.value.get())->precision, 2);
            EXPECT_TRUE(filtertest::SliderStartsOnItsValue(row));
            break;
        }
    }
    // UpdateParameter has only the label to find the field by. Two keys with the same translation
    // would make one of the rows unreachable, so the number of distinct labels must equal the
    // number of rows.
    EXPECT_EQ(labels.size(), std::size(expected));
}

TEST(VideoFilter, ChangesGoIntoTheirFieldsAndReopenUnchanged)
{
    CVideoFilter filter;
    CVideoEffectParameter record;
    Change(filter, record, "LBLPICTUREFORMAT", CTreeElementValueInt(3));
    EXPECT_EQ(record.aspectIndex, 3);
    EXPECT_TRUE(record.geometryChanged);
    // Cleared by hand so that the next change has to set it again, this time for a return to
    // choice 0.
    record.geometryChanged = false;
    Change(filter, record, "LBLPICTUREFORMAT", CTreeElementValueInt(0));
    EXPECT_EQ(record.aspectIndex, 0);
    EXPECT_TRUE(record.geometryChanged);
    // Taken after the format changes, so it already holds geometryChanged as true. The later
    // comparisons expect it to stay that way.
    const std::vector<double> hidden = HiddenFields(record);

    // Every sharpen level reopens as it was chosen.
    for (int level = 0; level <= 99; ++level)
    {
        // The slider counts whole steps while the record holds tenths, so level 15 is stored as
        // 1.5. The product is rounded in single precision, so all 100 levels are tried: one that
        // read back a step lower would make the slider move each time the tree is opened.
        Change(filter, record, "LBLeffectSharpenLevel", CTreeElementValueInt(level));
        ASSERT_FLOAT_EQ(record.sharpness, level * 0.1f);
        ASSERT_EQ(VideoRows(filter, record)->Of("LBLeffectSharpenLevel").Number(), level);
    }
    Change(filter, record, "LBLeffectSharpenLevel", CTreeElementValueInt(20));
    EXPECT_FLOAT_EQ(record.sharpness, 2.0f);

    Change(filter, record, "LBLeffectDenoisingThreshold", CTreeElementValueFloat(25.0f));
    EXPECT_EQ(record.shaderThreshold, 25.0f);
    Change(filter, record, "LBLeffectDenoisingSigmaK", CTreeElementValueFloat(7.0f));
    EXPECT_EQ(record.shaderKSigma, 7.0f);
    Change(filter, record, "LBLeffectDenoisingTemplate", CTreeElementValueFloat(9.0f));
    EXPECT_EQ(record.denoiseTemplate, 9);
    Change(filter, record, "LBLeffectDenoisingSigmaU", CTreeElementValueFloat(13.0f));
    EXPECT_EQ(record.shaderSigma, 13.0f);
    Change(filter, record, "LBLeffectDenoising", CTreeElementValueFloat(8.0f));
    EXPECT_EQ(record.denoiseStrength, 8.0f);
    // The row offers integers but the field is compared as a float, so the value is converted on
    // its way in, sign included.
    Change(filter, record, "LBLtoneConstrastLevel", CTreeElementValueInt(-40));
    EXPECT_EQ(record.contrast, -40.0f);
    Change(filter, record, "LBLcolorBoostBlue", CTreeElementValueInt(200));
    EXPECT_EQ(record.colorBoostBlue, 200.0f);
    Change(filter, record, "LBLVideoStabilizeFrame", CTreeElementValueInt(30));
    EXPECT_EQ(record.stabilizeFrames, 30);
    Change(filter, record, "LBLVideoAutoContrast", CTreeElementValueBool(true));
    EXPECT_TRUE(record.autoContrast);
    // A tick box row also accepts an integer value, with 1 meaning ticked. The next change goes
    // the other way, from a bool to a field that is compared with 1.
    Change(filter, record, "LBLenableOpenGLDenoiseEffect", CTreeElementValueInt(1));
    EXPECT_TRUE(record.enableShaderDenoise);
    Change(filter, record, "LBLFILTERVHS", CTreeElementValueBool(true));
    EXPECT_EQ(record.enableVHS, 1);
    // The rows show every change when the tree is built again.
    const auto reopened = VideoRows(filter, record);
    EXPECT_EQ(reopened->Of("LBLeffectDenoisingThreshold").Number(), 25.0);
    EXPECT_EQ(reopened->Of("LBLeffectDenoisingSigmaK").Number(), 7.0);
    EXPECT_EQ(reopened->Of("LBLeffectDenoisingTemplate").Number(), 9.0);
    EXPECT_EQ(reopened->Of("LBLVideoStabilizeFrame").Number(), 30);
    EXPECT_TRUE(reopened->Of("LBLVideoAutoContrast").checked);
    EXPECT_TRUE(filtertest::SliderStartsOnItsValue(reopened->Of("LBLeffectDenoisingSigmaK")));
    // Every change above went through a visible row, so the fields without a row must be as they
    // were in the snapshot.
    EXPECT_EQ(HiddenFields(record), hidden);

    // Unticking the master switch changes it alone.
    record.effectEnable = 1;
    const std::vector<double> before = VideoRows(filter, record)->Numbers();
    Change(filter, record, "LBLenableEffect", CTreeElementValueBool(false));
    EXPECT_EQ(record.effectEnable, 0);
    std::vector<double> after = VideoRows(filter, record)->Numbers();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[2], 0);
    // Index 2 is the master switch, the third row. Putting its old value back lets the whole lists
    // be compared, so a change to any other row would show.
    after[2] = before[2];
    EXPECT_EQ(after, before);
    EXPECT_EQ(HiddenFields(record), hidden);

    // Keys without a row, and keys that are none.
    Change(filter, record, "LBLZOOMPICTURE", CTreeElementValueInt(20));
    EXPECT_EQ(record.zoomIndex, 20);
    EXPECT_TRUE(record.geometryChanged);
    Change(filter, record, "LBLEFFECTBICUBICINTERPOLATION", CTreeElementValueInt(1));
    EXPECT_EQ(record.bicubicInterpolation, 1);
    // Fresh snapshots are needed here, since the two changes just made altered hidden fields on
    // purpose.
    const std::vector<double> settled = VideoRows(filter, record)->Numbers();
    const std::vector<double> settledHidden = HiddenFields(record);
    // Nothing may match by prefix: this text is a known key with one letter more. The value object
    // is a temporary that lives until the end of the statement, so the pointer from get() holds
    // for the call.
    filter.UpdateParameter(&record, std::make_unique<CTreeElementValueInt>(5).get(), "LBLenableEffectX");
    filter.UpdateParameter(&record, std::make_unique<CTreeElementValueInt>(5).get(), wxString());
    // A null value must be ignored before it is read, even though the label is a known one.
    filter.UpdateParameter(&record, nullptr, Label("LBLcolorBoostRed"));
    CEffectParameter plain;
    // The label is known but the record is of the base type, so writing the field would go outside
    // the object.
    filter.UpdateParameter(&plain, std::make_unique<CTreeElementValueInt>(5).get(), Label("LBLcolorBoostRed"));
    EXPECT_EQ(VideoRows(filter, record)->Numbers(), settled);
    EXPECT_EQ(HiddenFields(record), settledHidden);
}

namespace
{
// Media files made with the ffmpeg command in a folder of the test's own.
class MediaFiles : public ::testing::Test
{
protected:
    // A second of 64 × 48 test pattern and of tone, with the extra arguments
    // before the output name.
    std::string Make(const std::string& name, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& output)
    {
        // With -y ffmpeg overwrites without asking, which would otherwise wait for an answer. The
        // level error keeps the test output short.
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        argv.insert(argv.end(), output.begin(), output.end());
        const std::string path = dir.file(name);
        // ffmpeg applies options to the file name that follows them, so the output path has to
        // come last.
        argv.push_back(path);
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this function
        // returns a string. After a failure the path is still returned, and the test goes on with
        // a file that may be missing.
        EXPECT_EQ(fixtures::Run(argv), 0) << name;
        return path;
    }
    // The lavfi input generates the picture, so no sample file has to be kept. One second at rate
    // 10 gives ten frames.
    static std::vector<std::string> Pattern() { return {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"}; }
    static std::vector<std::string> Tone(int frequency = 440)
    {
        return {"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(frequency) + ":duration=1"};
    }
    // The first list is taken by value, so the append works on a copy and the caller's list stays
    // as it was.
    static std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Stream 0 video without metadata, stream 1 audio in the given language.
    std::string VideoAndAudio(const std::string& name, const std::string& language)
    {
        // The order of the two -map options fixes the stream numbers. The language is set for the
        // first audio stream only, so the video stream keeps no language and falls back to a label
        // made from its kind.
        return Make(name, Join(Pattern(), Tone()),
                    {"-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-metadata:s:a:0",
                     "language=" + language});
    }

    // GoogleTest builds a new fixture object for each test, so tests do not share the folder and
    // may use the same file names.
    fixtures::TempDir dir;
};

wxString Wide(const std::string& utf8)
{
    // Converts explicitly from UTF-8, so accented names do not depend on the locale of the
    // machine.
    return wxString::FromUTF8(utf8.c_str());
}

std::string Describe(const std::vector<CMediaStreamEntry>& entries)
{
    // Each entry reads as index, label, type and "best" or "-", followed by a space. The expected
    // strings therefore end with a space. In them type 1 is audio, 2 is video and 3 is subtitle.
    std::string text;
    for (const CMediaStreamEntry& e : entries)
        text += std::to_string(e.index) + "|" + e.label + "|" + std::to_string(e.type) + "|" +
                (e.selected ? "best" : "-") + " ";
    return text;
}

// Standard input read from an empty pipe for the life of the object.
class EmptyStandardInput
{
public:
    // Keeps a second descriptor for the real standard input before descriptor 0 is replaced, so
    // that the destructor can put it back.
    EmptyStandardInput() : saved(dup(0))
    {
        int ends[2];
        if (pipe(ends) == 0)
        {
            // The write end is closed first: a pipe with no writer reports end of file at once,
            // while an open writer would make the read wait for ever.
            close(ends[1]);
            dup2(ends[0], 0);
            // Descriptor 0 now refers to the read end, so this extra descriptor is no longer
            // needed.
            close(ends[0]);
        }
    }
    ~EmptyStandardInput()
    {
        // The saved input must be copied back to 0 before its descriptor is closed.
        dup2(saved, 0);
        close(saved);
    }

private:
    int saved;
};
}

TEST_F(MediaFiles, StreamsAreListedWithTheirLanguageOrKindAndIndex)
{
    const std::string path = VideoAndAudio("video and audio.nut", "fre");
    // The audio has a language, which replaces the label made from kind and index. Each kind has
    // its own best stream, so both entries are marked.
    EXPECT_EQ(Describe(GetMediaStreams(Wide(path))), "0|Track Video : 0|2|best 1|fre|1|best ");

    // A data stream between them gives no entry; the audio keeps index 2.
    const std::string timed =
        Make("timecode.mov", Join(Pattern(), Tone()),
             {"-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "01:00:00:00"});
    // A second run reorders the streams by copying: video, data, audio. The index in the listing
    // is that of the stream in the file, not the position in the list, so the audio is entry 1
    // with index 2.
    const std::string between =
        Make("data between.mov", {"-i", timed}, {"-map", "0:v", "-map", "0:d", "-map", "0:a", "-c", "copy"});
    EXPECT_EQ(Describe(GetMediaStreams(Wide(between))), "0|Track Video : 0|2|best 2|Track Audio : 2|1|best ");

    // An attachment gives none either.
    std::ofstream(dir.file("blob.bin")) << std::string(500, 'x');
    const std::string attached = Make("attached.mkv", Join(Pattern(), Tone()),
                                      {"-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-attach",
                                       dir.file("blob.bin"), "-metadata:s:t", "mimetype=application/octet-stream"});
    EXPECT_EQ(Describe(GetMediaStreams(Wide(attached))), "0|Track Video : 0|2|best 1|Track Audio : 1|1|best ");

    // A name beyond ASCII, a language label in UTF-8.
    const std::string french = VideoAndAudio("piste été ñ.nut", "français");
    const std::vector<CMediaStreamEntry> entries = GetMediaStreams(Wide(french));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].label, "français");
}

TEST_F(MediaFiles, TrackRowsStartOnTheBestStreamsAndWriteTheChoice)
{
    // Written through a temporary stream, so the text is complete on disk before ffmpeg opens it
    // as the fourth input.
    std::ofstream(dir.file("words.srt")) << "1\n00:00:00,000 --> 00:00:00,900\nhello\n";
    // Audio at 1 and 3, the second one the default; a subtitle at 2.
    const std::string path =
        Make("two tracks.mkv", Join(Join(Join(Pattern(), Tone()), Tone(880)), {"-i", dir.file("words.srt")}),
             {"-map", "0", "-map", "1", "-map", "3", "-map", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-c:s", "srt",
              "-disposition:a:0", "0", "-disposition:a:1", "default"});
    // The inputs are pattern, tone, second tone and subtitle, mapped as 0, 1, 3, 2, which puts the
    // subtitle between the two audio streams. The default mark on the second audio stream makes 3
    // the best one instead of 1.
    EXPECT_EQ(Describe(GetMediaStreams(Wide(path))),
              "0|Track Video : 0|2|best 1|Track Audio : 1|1|- 2|Track Subtitle : 2|3|best 3|Track Audio : 3|1|best ");

    CAudioVideoFilter filter;
    EXPECT_TRUE(filter.GetFilterLabel().empty());
    EXPECT_EQ(filter.GetFilterMode(), 3);
    EXPECT_EQ(filter.GetFilterId(), 201);
    EXPECT_EQ(filter.GetFilterCategory(), 201);
    EXPECT_FALSE(filter.HasParameters());
    EXPECT_FALSE(filter.NeedPreview());
    CVideoEffectParameter record;
    // Set before the rows are built, because the tick box takes its start from the record.
    record.enableSubtitle = 1;
    RecordingTree tree;
    filter.BuildParameterTreeFromFile(&record, Wide(path), &tree);
    ASSERT_EQ(tree.rows.size(), 4u);
    // The rows have their own fixed order, with audio first, although the video is stream 0 in the
    // file.
    const char* order[] = {"LBLPARAMETERAUDIO", "LBLPARAMETERVIDEO", "LBLSHOWSUBTITLE", "LBLSUBTITLE"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(tree.rows[i].label, Label(order[i]));
    const RecordingTree::Row& audio = tree.rows[0];
    EXPECT_EQ(audio.kind, IFiltreEffectInterface::VALUE_CHOICE_LIST);
    EXPECT_EQ(audio.widget, IFiltreEffectInterface::WIDGET_LISTBOX);
    ASSERT_EQ(audio.choices.size(), 2u);
    // A choice carries the stream index as its value, so the two audio choices are 1 and 3, with
    // the subtitle's 2 missing.
    EXPECT_EQ(audio.choices[0].value, 1);
    EXPECT_EQ(audio.choices[0].text, wxString("Track Audio : 1"));
    EXPECT_EQ(audio.choices[1].value, 3);
    // The starting value of a list is a position among the choices, not a stream index: the best
    // stream 3 is the second choice, so this is 1.
    EXPECT_EQ(audio.Number(), 1) << "starts on the second choice";
    EXPECT_EQ(tree.rows[1].choices.size(), 1u);
    EXPECT_EQ(tree.rows[1].Number(), 0);
    EXPECT_EQ(tree.rows[2].kind, IFiltreEffectInterface::VALUE_BOOL);
    EXPECT_EQ(tree.rows[2].widget, IFiltreEffectInterface::WIDGET_CHECKBOX);
    EXPECT_TRUE(tree.rows[2].checked);
    ASSERT_EQ(tree.rows[3].choices.size(), 1u);
    EXPECT_EQ(tree.rows[3].choices[0].value, 2);

    // The list box reports the stream index of the choice.
    Change(filter, record, "LBLPARAMETERAUDIO", CTreeElementValueInt(1));
    // The value 1 is stored as the stream index it is, not looked up as a position, which would
    // have given stream 3.
    EXPECT_EQ(record.audioStream, 1);
    EXPECT_EQ(record.audioStreamChanged, 1);
    // Each kind of stream has its own changed flag, so choosing the audio must leave the video
    // flag alone.
    EXPECT_EQ(record.videoStreamChanged, 0);
    Change(filter, record, "LBLPARAMETERVIDEO", CTreeElementValueInt(0));
    EXPECT_EQ(record.videoStream, 0);
    EXPECT_EQ(record.videoStreamChanged, 1);
    Change(filter, record, "LBLSUBTITLE", CTreeElementValueInt(2));
    EXPECT_EQ(record.subtitleStream, 2);
    EXPECT_EQ(record.subtitleStreamChanged, 1);
    Change(filter, record, "LBLSHOWSUBTITLE", CTreeElementValueBool(false));
    EXPECT_EQ(record.enableSubtitle, 0);
    // The tick row takes a float as well; anything it is given is read as a number.
    Change(filter, record, "LBLSHOWSUBTITLE", CTreeElementValueFloat(1.0f));
    EXPECT_EQ(record.enableSubtitle, 1);
    filter.UpdateParameter(&record, std::make_unique<CTreeElementValueInt>(9).get(), "no such row");
    // The value 9 sent with an unknown label must not have reached a stream field.
    EXPECT_EQ(record.audioStream, 1);
    EXPECT_EQ(record.subtitleStream, 2);

    // Without subtitles: the audio and video rows alone.
    const std::string plain = VideoAndAudio("plain.nut", "fre");
    RecordingTree two;
    filter.BuildParameterTreeFromFile(&record, Wide(plain), &two);
    // With no subtitle stream both the subtitle list and its tick box are left out.
    ASSERT_EQ(two.rows.size(), 2u);
    EXPECT_EQ(two.rows[0].choices[0].text, wxString("fre"));
    // An empty picture adds nothing.
    RecordingTree none;
    filter.BuildParameterTree(&record, cv::Mat(), Wide(plain), &none);
    EXPECT_TRUE(none.rows.empty());
    filter.BuildParameterTree(&record, cv::Mat(2, 2, CV_8UC4), Wide(plain), &none);
    EXPECT_EQ(none.rows.size(), 2u);
}

TEST_F(MediaFiles, FilesThatCannotBeListedGiveNoRowsAndALineOnStandardError)
{
    std::ofstream(dir.file("garbage.mp4")) << std::string(4096, '\x42');
    // Three ways to fail: a path that does not exist, 4096 equal bytes that form no media
    // container, and a folder instead of a file.
    const std::vector<std::string> unreadable = {dir.file("missing.mkv"), dir.file("garbage.mp4"), dir.path()};
    CAudioVideoFilter filter;
    CVideoEffectParameter record;
    for (const std::string& path : unreadable)
    {
        SCOPED_TRACE(path);
        // Written as try and catch rather than EXPECT_THROW because the text of the error is
        // compared too. ADD_FAILURE covers the case that nothing is thrown.
        try
        {
            GetMediaStreams(Wide(path));
            ADD_FAILURE() << "no error";
        }
        catch (const std::logic_error& e)
        {
            EXPECT_EQ(std::string(e.what()), "Could not open input file: " + path);
        }
        RecordingTree tree;
        ::testing::internal::CaptureStderr();
        // GetMediaStreams throws for this path, but the filter has to catch that itself and write
        // the message to standard error, so building the tree goes on without rows.
        EXPECT_NO_THROW(filter.BuildParameterTreeFromFile(&record, Wide(path), &tree));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(tree.rows.empty());
        // Searched for rather than compared, since other lines may be written to standard error
        // during the call.
        EXPECT_NE(printed.find("Could not open input file: " + path + "\n"), std::string::npos) << printed;
    }

    // "-" is standard input: empty here.
    EmptyStandardInput empty;
    try
    {
        // A null context makes the object open the named input itself.
        CMediaStreams streams("-", nullptr);
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Could not open input file: -");
    }
    RecordingTree tree;
    ::testing::internal::CaptureStderr();
    // The pipe can be read a second time: with its writer closed it reports end of file again.
    EXPECT_NO_THROW(filter.BuildParameterTreeFromFile(&record, "-", &tree));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tree.rows.empty());
    EXPECT_NE(printed.find("Could not open input file: -"), std::string::npos) << printed;
}

TEST_F(MediaFiles, StandardInputIsReadAsAPipe)
{
    const std::string path = VideoAndAudio("piped.nut", "fre");
    const int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // The real input is kept aside while the media file takes descriptor 0. Closing file
    // afterwards is harmless, because descriptor 0 still holds the same open file.
    const int saved = dup(0);
    dup2(file, 0);
    close(file);
    std::string listed;
    try
    {
        CMediaStreams streams("-", nullptr);
        listed = Describe(streams.GetEntries());
    }
    catch (const std::exception& e)
    {
        // The error is caught so that the real input is put back in any case. Its text goes into
        // listed, so the comparison at the end fails and shows it.
        listed = e.what();
    }
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(listed, "0|Track Video : 0|2|best 1|fre|1|best ");
}

TEST_F(MediaFiles, AGivenContextIsListedAndLeftOpen)
{
    const std::string path = VideoAndAudio("given.nut", "eng");
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
    {
        // With a context given the name is not opened; no file called "ignored" is made here.
        CMediaStreams streams("ignored", context);
        EXPECT_EQ(Describe(streams.GetEntries()), "0|Track Video : 0|2|best 1|eng|1|best ");
        // Close is called and then the destructor runs at the end of the block. Neither may close
        // a context that came from the caller.
        streams.Close();
    }
    // Still the caller's, and still readable.
    ASSERT_EQ(context->nb_streams, 2u);
    AVPacket* packet = av_packet_alloc();
    // Reading a packet uses the demuxer and its input, so it shows more than the stream count
    // could: the context is still open.
    EXPECT_EQ(av_read_frame(context, packet), 0);
    av_packet_free(&packet);
    avformat_close_input(&context);
}

TEST_F(MediaFiles, CodecOptionsApplyByStreamSpecifierAndMediaPrefix)
{
    const std::string path = VideoAndAudio("options.nut", "fre");
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, path.c_str(), nullptr, nullptr), 0);
    // Probes the streams, so that the codec ids used below are filled in.
    ASSERT_EQ(avformat_find_stream_info(context, nullptr), 0);
    AVStream* video = context->streams[0];
    AVStream* audio = context->streams[1];
    // A missing option becomes the text "(none)", since building a string from a null pointer is
    // not allowed.
    const auto valueOf = [](AVDictionary* options, const char* key) {
        const AVDictionaryEntry* entry = av_dict_get(options, key, nullptr, 0);
        return entry != nullptr ? std::string(entry->value) : std::string("(none)");
    };

    AVDictionary* options = nullptr;
    // Four kinds of option: a plain one for every codec that knows it, one limited to video by the
    // specifier ":v", one with the media letter v in front of its name, and one that no codec has.
    av_dict_set(&options, "threads", "2", 0);
    av_dict_set(&options, "skip_frame:v", "nokey", 0);
    av_dict_set(&options, "vskip_loop_filter", "all", 0);
    av_dict_set(&options, "nosuchoption", "1", 0);
    AVDictionary* forVideo =
        CMediaStreams::CodecOptionsForStream(options, video->codecpar->codec_id, context, video, nullptr);
    AVDictionary* forAudio =
        CMediaStreams::CodecOptionsForStream(options, audio->codecpar->codec_id, context, audio, nullptr);
    // The suffix and the prefix are removed on the way, so the video stream gets threads,
    // skip_frame and skip_loop_filter, three in all. The audio stream keeps threads alone.
    EXPECT_EQ(valueOf(forVideo, "threads"), "2");
    EXPECT_EQ(valueOf(forVideo, "skip_frame"), "nokey");
    EXPECT_EQ(valueOf(forVideo, "skip_loop_filter"), "all");
    EXPECT_EQ(valueOf(forVideo, "nosuchoption"), "(none)");
    EXPECT_EQ(av_dict_count(forVideo), 3);
    EXPECT_EQ(valueOf(forAudio, "threads"), "2");
    EXPECT_EQ(av_dict_count(forAudio), 1);

    // Gives an array with one dictionary per stream, in the order of the context's streams.
    AVDictionary** perStream = CMediaStreams::StreamInfoOptions(context, options);
    ASSERT_NE(perStream, nullptr);
    EXPECT_EQ(av_dict_count(perStream[0]), 3);
    EXPECT_EQ(av_dict_count(perStream[1]), 1);
    // The array does not know its length, so the count has to be passed and the context must still
    // be open here. The call also sets the caller's pointer to null.
    CMediaStreams::FreeStreamInfoOptions(perStream, context->nb_streams);
    EXPECT_EQ(perStream, nullptr);

    // An invalid specifier gives no options for the stream.
    AVDictionary* invalid = nullptr;
    // The option itself is a real one; only its specifier is wrong, so the empty result comes from
    // the specifier.
    av_dict_set(&invalid, "threads:zz", "2", 0);
    EXPECT_LT(CMediaStreams::MatchStreamSpecifier(context, video, "zz"), 0);
    EXPECT_EQ(CMediaStreams::CodecOptionsForStream(invalid, video->codecpar->codec_id, context, video, nullptr),
              nullptr);
    // No codec for the id: none.
    EXPECT_EQ(CMediaStreams::CodecOptionsForStream(options, AV_CODEC_ID_NONE, context, video, nullptr), nullptr);
    // A file without streams has no per-stream options.
    AVFormatContext* emptyContext = avformat_alloc_context();
    // Null here means there is nothing to pass on, so a caller must not index the result without
    // checking.
    EXPECT_EQ(CMediaStreams::StreamInfoOptions(emptyContext, options), nullptr);
    // This context was allocated but not opened, so it is freed directly instead of being closed
    // as an input.
    avformat_free_context(emptyContext);

    // Each dictionary returned for a stream belongs to the caller and is freed apart from options,
    // which the calls left in place. The context goes last, because video and audio point into it.
    av_dict_free(&invalid);
    av_dict_free(&forVideo);
    av_dict_free(&forAudio);
    av_dict_free(&options);
    avformat_close_input(&context);
}
