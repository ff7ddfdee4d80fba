// The options dialog in process: what its controls put into the record,
// its time pickers against the selection slider, and the preview pane's
// frames, buttons, temporary file and drawing.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dateevt.h>
#include <wx/filename.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "converter/CompressionAudioVideoOption.h"
#include "converter/CompressionParameter.h"
#include "converter/EncoderSettings.h"
#include "converter/PreviewToolbar.h"
#include "converter/ShowPreview.h"
#include "converter/SliderVideoSelection.h"
#include "converter/tests/ConverterTestSupport.h"
#include "libUtility/FileUtility.h"
#include "libRender/BitmapWnd3D.h"
#include "libWindow/ToolbarSlide.h"
#include "libRender/BitmapWndRender.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"

using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
// Makes the clip most tests open. Both lavfi inputs run without end, so "-t 6" sets the length;
// the tests count on 6 s, on 320 x 240 pixels and on an audio stream. With 25 frames a second and
// "-g 25", key frames are at most one second apart.
std::string Clip6()
{
    return convtest::Clip("options6.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                           "sine=frequency=440:sample_rate=44100", "-t", "6", "-c:v", "libx264", "-g",
                                           "25", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Looks a control up by its layout name. The result is null if the dialog has no such window or if
// it is of another class, so T must be the control's class or a base of it.
template <class T>
T* Control(wxWindow* dialog, const char* id)
{
    return dynamic_cast<T*>(dialog->FindWindow(XRCID(id)));
}

// Ticks a box as a user would. SetValue sends no event, so the event is built and handled here;
// its integer is what IsChecked() reads. The dialog's handlers have run when this returns.
void Tick(wxWindow* dialog, const char* id, bool value)
{
    auto* box = Control<wxCheckBox>(dialog, id);
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetInt(value ? 1 : 0);
    event.SetEventObject(box);
    box->HandleWindowEvent(event);
}

// Selects a codec by its exact name, upper and lower case distinguished, and sends the event that
// SetSelection does not. A name that is not in the list clears the selection, and the event is
// still sent.
void PickCodec(wxWindow* dialog, const wxString& codec)
{
    auto* box = Control<wxComboBox>(dialog, "ID_CBVIDEOCODEC");
    box->SetSelection(box->FindString(codec, true));
    wxCommandEvent event(wxEVT_COMBOBOX, box->GetId());
    event.SetEventObject(box);
    box->HandleWindowEvent(event);
}

// Sets a picker to a number of seconds after midnight and reports the change at once: 23 * 3600 +
// 5 becomes 23:00:05. The handler has run on return, but a time that needs correcting is put back
// only later, see Settle.
void SetTime(wxWindow* dialog, const char* id, int seconds)
{
    auto* picker = Control<wxTimePickerCtrl>(dialog, id);
    picker->SetTime(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    wxDateEvent event(picker, picker->GetValue(), wxEVT_TIME_CHANGED);
    picker->HandleWindowEvent(event);
}

// Runs the event loop past the moment a time that makes no span settles.
void Settle()
{
    // This has to outlast the dialog's own delay; a shorter wait would let the tests read the
    // pickers before the correction.
    RunFor(1200);
}

// The reverse of SetTime. It reads the picker itself, so that the tests can compare it with the
// slider, which is a separate control.
int PickerSeconds(wxWindow* dialog, const char* id)
{
    int h = 0, m = 0, s = 0;
    Control<wxTimePickerCtrl>(dialog, id)->GetTime(&h, &m, &s);
    return h * 3600 + m * 60 + s;
}

// Owns one dialog per test. A test calls Open first, works on the controls and the preview, and
// reads the outcome through Record; TearDown removes whatever dialog is left.
class OptionsDialogTest : public ::testing::Test
{
protected:
    // The layouts must be loaded before the first dialog is made. The suites derived from this
    // fixture inherit the step, and it runs once for each of them.
    static void SetUpTestSuite() { ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw")); }

    // Shows a new dialog and waits for its first preview, so tests start at a preview count of at
    // least 1 and wait for 2 and more afterwards. The pointer is overwritten without destroying an
    // earlier dialog: use Reopen to replace one, or keep the old pointer.
    void Open(const std::string& input, const wxString& output)
    {
        dialog = new CompressionAudioVideoOption(nullptr);
        dialog->SetFiles(input, output);
        dialog->Show();
        ASSERT_TRUE(RunUntil([this] { return dialog->GetPreview()->GetPreviewCount() >= 1; }, 30000));
    }
    // A new dialog in place of the one open.
    void Reopen(const wxString& output)
    {
        // Destroy only queues a top-level window for deletion. The short run of the event loop
        // below lets that happen before the next dialog opens.
        if (dialog != nullptr)
            dialog->Destroy();
        dialog = nullptr;
        RunFor(50);
        Open(Clip6(), output);
    }
    void TearDown() override
    {
        // A test that has destroyed its dialog itself sets the pointer to null, so nothing is
        // destroyed twice. The loop then runs so that the deletion falls into this test and not
        // into the next.
        if (dialog != nullptr)
            dialog->Destroy();
        RunFor(50);
    }
    // Reads the controls into a fresh record on each call. A record taken earlier does not follow
    // later changes, so tests call this again after each step.
    CCompressionParameter Record()
    {
        CCompressionParameter record;
        dialog->GetCompressionParameter(&record);
        return record;
    }

    // Null before Open and after a test has deleted the dialog itself.
    CompressionAudioVideoOption* dialog = nullptr;
};

// An output name and what the dialog should make of it: the default codecs and profile, and the
// length of the video codec list.
struct ExtensionCase
{
    const char* output;
    const char* videoCodec;
    const char* audioCodec;
    const char* profile;
    unsigned videoEntries;
};

class OptionsByExtension : public OptionsDialogTest, public ::testing::WithParamInterface<ExtensionCase>
{
};

// Nothing is touched between opening and reading, so the record holds pure defaults.
TEST_P(OptionsByExtension, ListsAndDefaultsFollowTheOutput)
{
    const ExtensionCase& c = GetParam();
    Open(Clip6(), wxString("/tmp/x/") + c.output);
    EXPECT_EQ(Control<wxComboBox>(dialog, "ID_CBVIDEOCODEC")->GetCount(), c.videoEntries);
    const CCompressionParameter record = Record();
    EXPECT_EQ(record.videoCodec, c.videoCodec);
    EXPECT_EQ(record.audioCodec, c.audioCodec);
    EXPECT_EQ(record.videoProfile, c.profile);
    EXPECT_EQ(record.videoPreset, "Medium");
    EXPECT_EQ(record.startTime, 0);
    // An untouched end is recorded as 0, while the duration still carries the clip's 6 s. An end
    // picked by hand at 6 is recorded as 6, as TimePickersStayInsideTheSelection checks.
    EXPECT_EQ(record.endTime, 0) << "the whole file";
    EXPECT_EQ(record.duration, 6);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OptionsByExtension,
                         ::testing::Values(ExtensionCase{"a.mp4", "H264", "AAC", "Main", 4},
                                           ExtensionCase{"a.webm", "VP9", "VORBIS", "Auto", 2},
                                           ExtensionCase{"a.mov", "H264", "AAC", "Main", 2},
                                           // Layout's lists kept; upper case matches no row.
                                           ExtensionCase{"a.mkv", "H264", "AAC", "Main", 5},
                                           ExtensionCase{"a.MPEG", "H264", "AAC", "Main", 5}));

// Clearing a selection in code sends no event, so the dialog cannot react to it and the fallbacks
// have to come from reading the record. The fallback profile is "main" in lower case, unlike the
// list's "Main", and the comparison tells them apart.
TEST_F(OptionsDialogTest, NoSelectionGivesTheFallbacks)
{
    Open(Clip6(), "/tmp/x/a.mkv");
    for (const char* id : {"ID_CBAUDIOCODEC", "ID_CBAUDIOBITRATE", "ID_CBAUDIOQUALITY", "ID_CBVIDEOCODEC",
                           "ID_CBVIDEOPRESET", "ID_CBVIDEOPROFILE"})
        Control<wxComboBox>(dialog, id)->SetSelection(wxNOT_FOUND);
    const CCompressionParameter record = Record();
    EXPECT_EQ(record.audioBitrate, 128);
    EXPECT_EQ(record.audioQuality, 5);
    EXPECT_EQ(record.audioCodec, "AAC");
    EXPECT_EQ(record.videoCodec, "H264");
    EXPECT_EQ(record.videoPreset, "Medium");
    EXPECT_EQ(record.videoProfile, "main");
}

// The preset box can show a text that is no selected entry. The record then takes the fallback:
// the box reads "None" and the record says "Medium".
TEST_F(OptionsDialogTest, ANewCodecShowsItsPresetWithoutSelectingIt)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    PickCodec(dialog, "H265");
    EXPECT_EQ(Control<wxComboBox>(dialog, "ID_CBVIDEOPRESET")->GetValue(), "None");
    EXPECT_EQ(Control<wxComboBox>(dialog, "ID_CBVIDEOPROFILE")->GetCount(), 3u);
    const CCompressionParameter record = Record();
    EXPECT_EQ(record.videoCodec, "H265");
    EXPECT_EQ(record.videoPreset, "Medium");
}

// Returns the entries in the order shown, so comparing two results checks the order as well as the
// names.
std::vector<wxString> Entries(wxWindow* dialog, const char* id)
{
    auto* box = Control<wxComboBox>(dialog, id);
    std::vector<wxString> entries;
    for (unsigned i = 0; i < box->GetCount(); ++i)
        entries.push_back(box->GetString(i));
    return entries;
}

// Each codec offers its encoder's own presets, also the codec a container
// starts with, or none where its encoder has none; the quality scales
// only where the encoder has both.
TEST_F(OptionsDialogTest, PresetsAndScalesAreTheEncodersOwn)
{
    // The expected names come from the encoder's own table, so a preset added there needs no
    // change in this test.
    std::vector<wxString> vpx;
    for (const Lumivex::Converter::VpxPreset& preset : Lumivex::Converter::VpxPresets())
        vpx.push_back(preset.name);
    Open(Clip6(), "/tmp/x/a.webm");
    EXPECT_EQ(Entries(dialog, "ID_CBVIDEOPRESET"), vpx);
    EXPECT_EQ(Record().videoPreset, "Medium");
    EXPECT_TRUE(Control<wxComboBox>(dialog, "ID_CBVIDEOPRESET")->IsEnabled());
    PickCodec(dialog, "VP8");
    EXPECT_EQ(Entries(dialog, "ID_CBVIDEOPRESET"), vpx);

    Reopen("/tmp/x/a.mp4");
    EXPECT_EQ(Entries(dialog, "ID_CBVIDEOPRESET").size(), 10u);
    EXPECT_EQ(Entries(dialog, "ID_CBVIDEOPRESET").front(), "UltraFast");
    EXPECT_TRUE(Control<wxRadioBox>(dialog, "ID_RBQUALITY")->IsEnabled());
    // All three codecs lose the preset list, but only MPEG4 loses the choice of quality scale as
    // well. The conversion to wxString makes the comparison one of text; two plain literals would
    // compare by address.
    for (const char* codec : {"H265", "AV1", "MPEG4"})
    {
        SCOPED_TRACE(codec);
        PickCodec(dialog, codec);
        EXPECT_FALSE(Control<wxComboBox>(dialog, "ID_CBVIDEOPRESET")->IsEnabled());
        EXPECT_EQ(Control<wxRadioBox>(dialog, "ID_RBQUALITY")->IsEnabled(), wxString(codec) != "MPEG4");
    }
    // Coming from MPEG4, where both controls are off, this shows that they are switched on again.
    PickCodec(dialog, "H264");
    EXPECT_TRUE(Control<wxComboBox>(dialog, "ID_CBVIDEOPRESET")->IsEnabled());
    EXPECT_TRUE(Control<wxRadioBox>(dialog, "ID_RBQUALITY")->IsEnabled());
    // No event is sent for this selection; the record reads the radio box directly, and its second
    // entry is the quantizer scale.
    Control<wxRadioBox>(dialog, "ID_RBQUALITY")->SetSelection(1);
    EXPECT_EQ(Record().qualityChoice, Lumivex::Converter::kQuantizerScale);
}

// The dialog says what the output will not have as asked: subtitles its
// container cannot hold, and hardware encoding where no hardware encoder
// works (none does on the test machines).
TEST_F(OptionsDialogTest, NotesSayWhatTheOutputLacks)
{
    // The video is mapped first and the subtitles second, which makes the subtitles stream 1, the
    // number the note must name. They are copied, so they stay dvd_subtitle.
    const std::string subtitled =
        convtest::Clip("options-dvdsub.mkv",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-i", convtest::DvdSubtitles(),
                        "-map", "0:v", "-map", "1:s", "-c:v", "libx264", "-c:s", "copy"});
    Open(subtitled, "/tmp/x/a.webm");
    auto* notes = Control<wxStaticText>(dialog, "ID_STNOTES");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->IsShown());
    EXPECT_EQ(notes->GetLabel(), "WebM cannot hold the subtitle stream #1 (dvd_subtitle): it is left out.");

    Reopen("/tmp/x/a.mkv");
    // The earlier pointer belonged to the dialog that Reopen destroyed, so the control is looked
    // up again.
    notes = Control<wxStaticText>(dialog, "ID_STNOTES");
    EXPECT_FALSE(notes->IsShown());
    Tick(dialog, "ID_CKVIDEOHARDWARE", true);
    EXPECT_TRUE(notes->IsShown());
    EXPECT_EQ(notes->GetLabel(),
              "No hardware encoder for H264 works on this computer: the video is encoded in software.");
    // The box is still ticked, so a change of codec alone has to rewrite the note.
    PickCodec(dialog, "H265");
    EXPECT_TRUE(notes->GetLabel().Contains("for H265")) << notes->GetLabel();
    Tick(dialog, "ID_CKVIDEOHARDWARE", false);
    EXPECT_FALSE(notes->IsShown());
}

// Copying turns off only the main filter switch. The sepia choice stays in the record, so
// effectEnable is what decides whether filters apply. A bit rate that is no number becomes 0.
TEST_F(OptionsDialogTest, CopiedVideoSwitchesTheFiltersOffAndTextsBecomeNumbers)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    Tick(dialog, "ID_CKENABLEFILTER", true);
    Tick(dialog, "ID_CKSEPIAFILTER", true);
    EXPECT_EQ(Record().videoEffect.effectEnable, 1);
    Control<wxRadioBox>(dialog, "ID_RBVIDEOCOMPRESSION")->SetSelection(1);
    Control<wxTextCtrl>(dialog, "ID_TXTBITRATE")->SetValue("fast");
    const CCompressionParameter record = Record();
    EXPECT_TRUE(record.copyVideo);
    EXPECT_EQ(record.videoEffect.effectEnable, 0);
    EXPECT_EQ(record.videoEffect.enableSepia, 1);
    EXPECT_EQ(record.videoBitrate, 0);
    // The default contrast keeps the picture as it is.
    EXPECT_FLOAT_EQ(record.videoEffect.contrast, 100.0f);
}

// The pairs are not radio buttons: ticking one box clears the other, but clearing a box does not
// tick its partner, so both may be off.
TEST_F(OptionsDialogTest, CheckBoxPairsExcludeEachOther)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    Tick(dialog, "ID_CKAUDIOBITRATE", true);
    Tick(dialog, "ID_CKAUDIOQUALITY", true);
    EXPECT_FALSE(Control<wxCheckBox>(dialog, "ID_CKAUDIOBITRATE")->GetValue());
    Tick(dialog, "ID_CKAUDIOQUALITY", false);
    EXPECT_FALSE(Control<wxCheckBox>(dialog, "ID_CKAUDIOBITRATE")->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(dialog, "ID_CKAUDIOQUALITY")->GetValue());
    Tick(dialog, "ID_CKVIDEOBITRATE", true);
    EXPECT_FALSE(Control<wxCheckBox>(dialog, "ID_CKVIDEOQUALITY")->GetValue());
    EXPECT_FALSE(Record().useVideoQuality);
}

// Each step starts from the span the last one left, so the order matters. A correction keeps the
// two ends at least one second apart and the end within the clip's 6 s.
TEST_F(OptionsDialogTest, TimePickersStayInsideTheSelection)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    CSliderVideoSelection* slider = dialog->GetSelectionSlider();
    SetTime(dialog, "ID_STSTARTMOVIE", 2);
    SetTime(dialog, "ID_STENDMOVIE", 5);
    EXPECT_EQ(slider->GetStartPosition(), 2);
    EXPECT_EQ(slider->GetEndPosition(), 5);
    CCompressionParameter record = Record();
    EXPECT_EQ(record.startTime, 2);
    EXPECT_EQ(record.endTime, 5);
    // A time that makes no span with the other end may be a step of
    // typing: nothing changes at once ...
    SetTime(dialog, "ID_STSTARTMOVIE", 5);
    EXPECT_EQ(slider->GetStartPosition(), 2);
    // ... and then it is put back into the range, the slider following:
    // both show one span, the start below the end.
    Settle();
    // A start of 5 meets the end at 5, so it goes to one second before it: 5 - 1 = 4.
    EXPECT_EQ(PickerSeconds(dialog, "ID_STSTARTMOVIE"), 4);
    EXPECT_EQ(slider->GetStartPosition(), 4);
    SetTime(dialog, "ID_STENDMOVIE", 9);
    Settle();
    // 9 lies past the end of the clip and comes down to its 6 s.
    EXPECT_EQ(PickerSeconds(dialog, "ID_STENDMOVIE"), 6);
    EXPECT_EQ(slider->GetEndPosition(), 6);
    SetTime(dialog, "ID_STENDMOVIE", 1);
    Settle();
    // 1 lies before the start at 4, so the end goes to one second after it: 4 + 1 = 5.
    EXPECT_EQ(PickerSeconds(dialog, "ID_STENDMOVIE"), 5);
    EXPECT_EQ(slider->GetEndPosition(), 5);
    // The spin button on the hours wraps to 23: the end stays in the file.
    SetTime(dialog, "ID_STENDMOVIE", 23 * 3600 + 5);
    Settle();
    EXPECT_EQ(PickerSeconds(dialog, "ID_STENDMOVIE"), 6);
    EXPECT_EQ(slider->GetEndPosition(), 6);
    // Typed digit by digit, through a time before the start: the typed
    // time is kept.
    SetTime(dialog, "ID_STENDMOVIE", 0);
    // This follows with no run of the event loop in between, so the 0 is never settled. If its
    // correction still took effect later, it would overwrite what was typed; the checks after
    // Settle would not catch that here, as 4 + 1 is also 5.
    SetTime(dialog, "ID_STENDMOVIE", 5);
    Settle();
    EXPECT_EQ(PickerSeconds(dialog, "ID_STENDMOVIE"), 5);
    EXPECT_EQ(slider->GetEndPosition(), 5);
    record = Record();
    EXPECT_EQ(record.startTime, 4);
    EXPECT_EQ(record.endTime, 5);
    // To the end of the file from a later start: the duration itself.
    SetTime(dialog, "ID_STENDMOVIE", 6);
    // No Settle is needed: 4 to 6 is a valid span and is taken at once.
    record = Record();
    EXPECT_EQ(record.endTime, 6);
}

// Follows one preview pane through its buttons, its slider and a change of container. The preview
// count runs on through the test: 1 from Open, then 2, 3 and 4, and each wait relies on the steps
// before it.
TEST_F(OptionsDialogTest, TheFirstPreviewIsTheConvertedFrameAtZeroFitted)
{
    Open(Clip6(), "/tmp/x/a.webm");
    Lumivex::Control::CShowPreview* preview = dialog->GetPreview();
    const wxString temp = preview->GetTemporaryPath();
    // The name is built from the process id, so every pane of this process with the same extension
    // uses the same file.
    EXPECT_EQ(wxFileName(temp).GetFullName(), wxString::Format("video_temp_%lu.webm", wxGetProcessId()))
        << "encoded as the output will be, in the output's container";
    EXPECT_FALSE(preview->IsShowingSource());
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STPREVIEWPICTURE")->GetLabel(), "Export Video");
    const cv::Mat shown = preview->GetShownFrame();
    EXPECT_EQ(shown.cols, 320);
    EXPECT_EQ(shown.rows, 240);

    // Buttons 9 and 10 switch, and the choice holds for later previews.
    preview->GetToolbar()->EventManager(Lumivex::Control::CPreviewToolbar::kShowSource);
    // The result of this wait is not checked itself; the label check that follows fails if the
    // switch did not happen.
    RunUntil([preview] { return preview->IsShowingSource(); }, 2000);
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STPREVIEWPICTURE")->GetLabel(), "Original Video");
    preview->MoveSlider(3);
    ASSERT_TRUE(RunUntil([preview] { return preview->GetPreviewCount() >= 2; }, 30000));
    EXPECT_TRUE(preview->IsShowingSource());
    preview->GetToolbar()->EventManager(Lumivex::Control::CPreviewToolbar::kShowConverted);
    RunUntil([preview] { return !preview->IsShowingSource(); }, 2000);
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STPREVIEWPICTURE")->GetLabel(), "Export Video");

    // The Preview button keeps the output's format; another extension
    // replaces the temporary file.
    wxCommandEvent click(wxEVT_BUTTON, XRCID("ID_BTPREVIEW"));
    // The event goes straight to the dialog, where a click on the button would arrive by
    // propagation.
    dialog->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(RunUntil([preview] { return preview->GetPreviewCount() >= 3; }, 30000));
    EXPECT_EQ(preview->GetTemporaryPath(), temp);
    CCompressionParameter record = Record();
    // The extension passed here decides the temporary file's name, so the path changes from .webm
    // to .mkv although the dialog's output stays the same.
    preview->UpdatePreview(&record, "mkv");
    ASSERT_TRUE(RunUntil([preview] { return preview->GetPreviewCount() >= 4; }, 30000));
    EXPECT_EQ(wxFileName(preview->GetTemporaryPath()).GetExt(), "mkv");
    EXPECT_FALSE(wxFileExists(temp)) << "the previous temporary file is removed";

    // Copied now, because the pane that knows the path goes with the dialog.
    const wxString last = preview->GetTemporaryPath();
    dialog->Destroy();
    dialog = nullptr;
    // The dialog goes at idle time, which on a busy machine comes late.
    EXPECT_TRUE(RunUntil([&last] { return !wxFileExists(last); }, 10000)) << "removed with the pane";
}

TEST_F(OptionsDialogTest, AClosedDialogDeletedLateLeavesTheNewerPreviewsFile)
{
    // The name is one per process: the closed dialog's pane must not take
    // the file the newer pane wrote since, nor keep it once that one goes.
    Open(Clip6(), "/tmp/x/a.mp4");
    // Open replaces the member without destroying the dialog it pointed to, so from here both
    // dialogs are alive and only this pointer reaches the first.
    auto* closed = dialog;
    Open(Clip6(), "/tmp/x/a.mp4");
    const wxString temp = dialog->GetPreview()->GetTemporaryPath();
    ASSERT_EQ(closed->GetPreview()->GetTemporaryPath(), temp);
    ASSERT_TRUE(wxFileExists(temp));
    // A plain delete runs the destructor at once, where Destroy would wait for idle time; the file
    // can be checked on the next line.
    delete closed;
    EXPECT_TRUE(wxFileExists(temp));
    EXPECT_EQ(dialog->GetPreview()->GetShownFrame().cols, 320);
    // The pane that wrote the file last is the one that removes it.
    delete dialog;
    dialog = nullptr;
    EXPECT_FALSE(wxFileExists(temp));
}

// Hands the key event directly to the dialog, without depending on focus or the X server.
// OptionsKeyboard covers the way through both.
TEST_F(OptionsDialogTest, EscapeCancelsLikeTheCancelButton)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    ASSERT_TRUE(dialog->IsShown());
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(dialog);
    dialog->HandleWindowEvent(escape);
    RunFor(50);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsOk());
}

// One key press: where the focus is, what is typed and how the dialog should end.
struct KeyCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* focus;  // the control that has the focus
    int key;
    int modifiers;
    bool ok;  // the dialog ends as with OK, else as with Cancel
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of KeyCase.
// Without it a failure prints the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class OptionsKeyboard : public OptionsDialogTest, public ::testing::WithParamInterface<KeyCase>
{
};

// Keys typed as a user types them, through the X server: Return is OK
// from the controls, Escape is Cancel, a focused button answers Return
// itself, and the buttons' mnemonics press them.
TEST_P(OptionsKeyboard, EndsTheDialog)
{
    const KeyCase& c = GetParam();
    Open(Clip6(), "/tmp/x/a.mp4");
    // The ampersand stands before the first letter, which makes that letter the mnemonic; the
    // cases alt_o and alt_c depend on it.
    for (const char* id : {"ID_BTOK", "ID_BTCANCEL", "ID_BTPREVIEW"})
        EXPECT_TRUE(Control<wxButton>(dialog, id)->GetLabel().StartsWith("&")) << id << " has a mnemonic";
    dialog->Raise();
    wxWindow* focus = dialog->FindWindow(XRCID(c.focus));
    ASSERT_NE(focus, nullptr);
    LumivexTest::MouseMoveTo(dialog, 10, 10);
    focus->SetFocus();
    // The focus is in the control, or in the text of a composed one.
    ASSERT_TRUE(RunUntil(
        [focus] {
            wxWindow* has = wxWindow::FindFocus();
            return has != nullptr && (has == focus || focus->IsDescendant(has));
        },
        5000));
    // The simulator's keys go to whatever window has the focus, which is why the wait above must
    // succeed first.
    wxUIActionSimulator sim;
    sim.Char(c.key, c.modifiers);
    EXPECT_TRUE(RunUntil([this] { return !dialog->IsShown(); }, 5000)) << "the key did nothing";
    EXPECT_EQ(dialog->IsOk(), c.ok);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OptionsKeyboard,
    ::testing::Values(KeyCase{"return_in_a_check_box", "ID_CKVIDEOQUALITY", WXK_RETURN, wxMOD_NONE, true},
                      KeyCase{"return_in_the_bit_rate", "ID_TXTBITRATE", WXK_RETURN, wxMOD_NONE, true},
                      KeyCase{"return_in_a_list", "ID_CBVIDEOCODEC", WXK_RETURN, wxMOD_NONE, true},
                      KeyCase{"return_in_a_time", "ID_STSTARTMOVIE", WXK_RETURN, wxMOD_NONE, true},
                      KeyCase{"return_on_cancel", "ID_BTCANCEL", WXK_RETURN, wxMOD_NONE, false},
                      KeyCase{"escape", "ID_CKVIDEOQUALITY", WXK_ESCAPE, wxMOD_NONE, false},
                      KeyCase{"alt_o", "ID_CKVIDEOQUALITY", 'o', wxMOD_ALT, true},
                      KeyCase{"alt_c", "ID_CKVIDEOQUALITY", 'c', wxMOD_ALT, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The temporary file is deleted first, so that finding it again proves an encode. Two drag steps
// raise the preview count from 1 to 3 and leave no file; MoveSlider then encodes, writes the file
// and returns to the converted picture.
TEST_F(OptionsDialogTest, DraggingShowsTheKeptSourceFrameWithoutWritingAFile)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    Lumivex::Control::CShowPreview* preview = dialog->GetPreview();
    const wxString temp = preview->GetTemporaryPath();
    ASSERT_TRUE(wxRemoveFile(temp));
    preview->ZoomPos(2, "Move");
    preview->ZoomPos(3, "Move");
    ASSERT_TRUE(RunUntil([preview] { return preview->GetPreviewCount() >= 3; }, 30000));
    EXPECT_TRUE(preview->IsShowingSource());
    EXPECT_FALSE(wxFileExists(temp)) << "no encode during a drag";
    preview->MoveSlider(3);
    ASSERT_TRUE(RunUntil([preview] { return preview->GetPreviewCount() >= 4; }, 30000));
    EXPECT_TRUE(wxFileExists(temp));
    EXPECT_FALSE(preview->IsShowingSource());
}

// One quarter turn makes 240 x 320 of 320 x 240. A second one would give 320 x 240 again, so the
// size shows whether the rotation was applied twice. The converted and the source picture are both
// checked.
TEST_F(OptionsDialogTest, ARotatedClipIsPreviewedUprightOnce)
{
    const std::string plain = Clip6();
    const std::string rotated =
        convtest::Clip("options-rotated.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    Open(rotated, "/tmp/x/a.mp4");
    const cv::Mat converted = dialog->GetPreview()->GetShownFrame();
    EXPECT_EQ(converted.cols, 240);
    EXPECT_EQ(converted.rows, 320);
    dialog->GetPreview()->GetToolbar()->EventManager(Lumivex::Control::CPreviewToolbar::kShowSource);
    RunUntil([this] { return dialog->GetPreview()->IsShowingSource(); }, 2000);
    const cv::Mat source = dialog->GetPreview()->GetShownFrame();
    EXPECT_EQ(source.cols, 240);
    EXPECT_EQ(source.rows, 320);
}

// A copied picture keeps its display matrix only where the container
// stores one; elsewhere the dialog says it will play turned.
TEST_F(OptionsDialogTest, ACopiedRotatedPictureIsToldWhereItsTurnIsLost)
{
    const std::string rotated =
        convtest::Clip("options-rotated.mp4", {"-i", Clip6(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    for (const char* output : {"/tmp/x/a.mkv", "/tmp/x/a.mp4"})
    {
        SCOPED_TRACE(output);
        // Reopen cannot be used here, as it always opens the plain clip.
        if (dialog != nullptr)
            dialog->Destroy();
        dialog = nullptr;
        RunFor(50);
        Open(rotated, output);
        auto* notes = Control<wxStaticText>(dialog, "ID_STNOTES");
        EXPECT_FALSE(notes->IsShown()) << "an encoded picture is turned upright";
        auto* video = Control<wxRadioBox>(dialog, "ID_RBVIDEOCOMPRESSION");
        // Choosing the copy entry sends no event by itself. The one built below lets the dialog
        // update its note before the checks.
        video->SetSelection(1);
        wxCommandEvent event(wxEVT_RADIOBOX, video->GetId());
        event.SetInt(1);
        event.SetEventObject(video);
        video->HandleWindowEvent(event);
        if (wxString(output).EndsWith(".mkv"))
        {
            // The text is compared only for Matroska; for MP4 it matters only that the note is
            // hidden.
            EXPECT_EQ(notes->GetLabel(),
                      "Matroska cannot store the rotation of a copied picture: the video will play turned.");
        }
        EXPECT_EQ(notes->IsShown(), wxString(output).EndsWith(".mkv"));
    }
}

// Looks at the pixels on the screen, where the other preview tests ask the pane for its frame. The
// event loop runs for a while first so that the raised dialog can be drawn.
TEST_F(OptionsDialogTest, TheDialogDrawsItsPreviewOnScreen)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    dialog->Raise();
    RunFor(500);
    wxWindow* canvas = dialog->GetPreview()->GetCanvas();
    const wxImage capture = LumivexTest::CaptureWindow(canvas);
    LumivexTest::SaveCapture(LumivexTest::CaptureWindow(dialog), "options_dialog");
    ASSERT_TRUE(capture.IsOk());
    // The test pattern's colours, not a uniform or black area.
    int coloured = 0;
    int samples = 0;
    // Every fourth pixel in each direction is enough, one in sixteen.
    for (int y = 0; y < capture.GetHeight(); y += 4)
        for (int x = 0; x < capture.GetWidth(); x += 4)
        {
            const int r = capture.GetRed(x, y);
            const int g = capture.GetGreen(x, y);
            const int b = capture.GetBlue(x, y);
            ++samples;
            // The spread between the strongest and the weakest channel measures colour: any grey,
            // black or white gives 0, pure red gives 255.
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                ++coloured;
        }
    // An empty capture fails too, since 0 is not greater than 0.
    EXPECT_GT(coloured, samples / 10) << "the preview shows no picture";
}

// The quality slider's range is the codec's own quality scale.
TEST_F(OptionsDialogTest, TheQualityRangeFollowsTheCodec)
{
    // An output, a codec to pick in it and the slider limits that codec should give.
    struct Range
    {
        const char* output;
        const char* codec;
        int low;
        int high;
    };
    const Range ranges[] = {{"/tmp/x/a.mp4", "H264", 0, 51}, {"/tmp/x/a.mp4", "H265", 0, 51},
                            {"/tmp/x/a.mp4", "AV1", 0, 63},  {"/tmp/x/a.mp4", "MPEG4", 1, 31},
                            {"/tmp/x/a.webm", "VP9", 0, 63}, {"/tmp/x/a.webm", "VP8", 0, 63},
                            {"/tmp/x/a.mp4", "H264", 0, 51}};
    for (const Range& range : ranges)
    {
        SCOPED_TRACE(range.codec);
        Reopen(range.output);
        auto* slider = Control<wxSlider>(dialog, "ID_SLCOMPRESSIONQUALITY");
        // Another codec is picked first, so that the range has to change on the way back. For
        // MPEG4 that is AV1, whose maximum of 63 must then come down to at most 31. The WebM list
        // has no MPEG4, so there the selection is only cleared.
        PickCodec(dialog, "MPEG4" == wxString(range.codec) ? "AV1" : "MPEG4");
        slider->SetValue(slider->GetMax());
        PickCodec(dialog, range.codec);
        EXPECT_EQ(slider->GetMin(), range.low);
        EXPECT_EQ(slider->GetMax(), range.high);
        // A value beyond the new range comes into it.
        EXPECT_GE(slider->GetValue(), range.low);
        EXPECT_LE(slider->GetValue(), range.high);
        // The top of the range must reach the record as it is, neither scaled nor cut.
        slider->SetValue(range.high);
        EXPECT_EQ(Record().videoQuality, range.high);
    }
}

// The dialog tells which container will be written, and where.
TEST_F(OptionsDialogTest, TheContainerIsShown)
{
    const std::pair<const char*, const char*> outputs[] = {{"/tmp/x/a.mp4", "MP4"},
                                                           {"/tmp/x/a.webm", "WebM"},
                                                           {"/tmp/x/a.mov", "QuickTime"},
                                                           {"/tmp/x/a.mkv", "Matroska"}};
    for (const auto& [output, container] : outputs)
    {
        // A new dialog for each output, as the container is settled by the file name given to
        // SetFiles.
        Reopen(output);
        const wxString label = Control<wxStaticText>(dialog, "ID_STCONTAINER")->GetLabel();
        EXPECT_EQ(label, wxString::Format("Written as %s: %s", container, output));
    }
}

// It fits a 1366 x 768 laptop screen with a panel of 40 pixels, and lies
// inside the screen it is on.
TEST_F(OptionsDialogTest, FitsTheScreen)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    // The suffix matters: a plain 0 could also mean a null window pointer, which wxDisplay accepts
    // as well.
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxRect rect = dialog->GetRect();
    EXPECT_LE(rect.width, 1366);
    // 768 less the panel's 40 leaves 728.
    EXPECT_LE(rect.height, 728);
    EXPECT_LE(rect.width, screen.width);
    EXPECT_LE(rect.height, screen.height);
    // Size alone is not enough: a dialog that would fit may still hang over an edge.
    EXPECT_TRUE(screen.Contains(rect)) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// The zoom label shows the scale the picture is drawn at, also at fit,
// where the zoom table's step is the one above it.
TEST_F(OptionsDialogTest, TheZoomLabelShowsTheScaleDrawn)
{
    Open(Clip6(), "/tmp/x/a.mp4");
    Lumivex::Control::CShowPreview* preview = dialog->GetPreview();
    Lumivex::Control::CPreviewToolbar* toolbar = preview->GetToolbar();
    Lumivex::Window::CBitmapWndRender* renderer = preview->GetRenderer();
    // The expected text, worked out from the renderer: a picture 320 wide drawn 240 wide gives 100
    // * 240 / 320 = "75", with no percent sign.
    auto drawn = [&] {
        return wxString::Format("%d", static_cast<int>(std::lround(100.0f * renderer->GetBitmapWidthWithRatio() /
                                                                   renderer->GetBitmapWidth())));
    };
    // Must hold before drawn() is called, which divides by the picture's width.
    ASSERT_TRUE(renderer->IsPictureLoaded());
    EXPECT_EQ(toolbar->GetZoomSlider()->GetShownText(), drawn());
    toolbar->EventManager(Lumivex::Control::CPreviewToolbar::kZoomIn);
    EXPECT_EQ(toolbar->GetZoomSlider()->GetShownText(), drawn());
    // Two steps down after one up, so the label is also checked below the scale it began with.
    toolbar->EventManager(Lumivex::Control::CPreviewToolbar::kZoomOut);
    toolbar->EventManager(Lumivex::Control::CPreviewToolbar::kZoomOut);
    EXPECT_EQ(toolbar->GetZoomSlider()->GetShownText(), drawn());
    toolbar->EventManager(Lumivex::Control::CPreviewToolbar::kShrink);
    EXPECT_EQ(toolbar->GetZoomSlider()->GetShownText(), drawn());

    // Before anything is drawn there is no scale to show.
    Lumivex::Control::CPreviewToolbar empty(dialog, wxID_ANY, wxID_ANY, CThemeToolbar());
    // This toolbar is a child of the dialog but lives on the stack. It goes at the end of the
    // test, before TearDown destroys the dialog, so its parent does not delete it.
    EXPECT_EQ(empty.GetZoomSlider()->GetShownText(), "");
}
}
