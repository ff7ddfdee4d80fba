/*
 * Tests the harness that answers modal dialogs for a test, against message boxes, file, folder and
 * choice dialogs, and two small dialogs defined here. A test first queues what it expects in a
 * DialogScript, through chained calls or ParseScript(), and then opens the dialogs in the same
 * order; ShowModal() blocks, so the steps have to be queued before it. Afterwards Finished() tells
 * whether the run matched the script, and Report() holds the text that explains a mismatch. Some
 * tests give a wrong script on purpose and check that the dialog still ends and that the report
 * names the cause. The fixture loads the XRC layout once, before any ProbeDialog is built.
 */
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/TickedEntries.h"
#include "tests/guiharness/GuiHarness.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/ScriptFile.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Test::DialogScript;
namespace Dialogs = Lumivex::Platform;

namespace
{
// The scripts address the dialog by its name HarnessProbe or its title Probe, and the controls by
// their names, so a rename here has to be made in the tests too. The starting values differ from
// what the tests set: the slider starts at 10 and the scripts set 42 or 7, the combo box starts at
// H264 and the script picks VP9.
const char* probeXrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="HarnessProbe">
    <title>Probe</title>
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <object class="wxRadioBox" name="ID_RBMODE">
          <label>Mode</label>
          <content><item>a</item><item>b</item><item>c</item></content>
        </object>
      </object>
      <object class="sizeritem">
        <object class="wxSlider" name="ID_SLLEVEL">
          <value>10</value><min>0</min><max>100</max>
        </object>
      </object>
      <object class="sizeritem">
        <object class="wxButton" name="ID_OK"><label>OK</label></object>
      </object>
      <object class="sizeritem">
        <object class="wxComboBox" name="ID_CBCODEC">
          <content><item>H264</item><item>VP9</item></content>
          <selection>0</selection><style>wxCB_READONLY</style>
        </object>
      </object>
    </object>
  </object>
</resource>
)";

// A dialog built like the program's own: XRC layout, handler that reads the
// controls and closes the dialog itself.
class ProbeDialog : public wxDialog
{
public:
    ProbeDialog()
    {
        // Fills this object from the loaded layout instead of creating a new one. It needs the
        // resource from SetUpTestSuite(), and it has to come before any XRCCTRL lookup, which
        // searches the children it creates.
        wxXmlResource::Get()->LoadObject(this, nullptr, "HarnessProbe", "wxDialog");
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // The flag is needed because Close() ends a modal wxDialog as a cancel does, so
                // the result of ShowModal() cannot tell OK from the close box. The handler is
                // bound to ID_OK alone, so closing the dialog another way leaves all four members
                // at their initial values.
                confirmed = true;
                mode = XRCCTRL(*this, "ID_RBMODE", wxRadioBox)->GetSelection();
                level = XRCCTRL(*this, "ID_SLLEVEL", wxSlider)->GetValue();
                codec = XRCCTRL(*this, "ID_CBCODEC", wxComboBox)->GetStringSelection();
                Close();
            },
            XRCID("ID_OK"));
    }
    bool confirmed = false;
    // Neither -1 can come from a choice made in the controls: the radio box counts from 0 to 2 and
    // the slider runs from 0 to 100. A value that was never read therefore shows in the
    // comparison.
    int mode = -1;
    int level = -1;
    wxString codec;
};

// A dialog of ticked entries as the page choice is one: OK ends it with
// its own code, and what was ticked is read afterwards.
class TicksDialog : public wxDialog, public Dialogs::TickedEntries
{
public:
    // Returned by ShowModal() when ConfirmTicks() ran, so a test can tell a confirmed dialog from
    // one ended with wxID_CANCEL.
    static constexpr int confirmedCode = 5100;
    explicit TicksDialog(int count) : wxDialog(nullptr, wxID_ANY, "Ticks"), ticks(count, false) {}
    int GetEntryCount() const override { return static_cast<int>(ticks.size()); }
    // The vector is indexed directly, so entry must lie between 0 and GetEntryCount() - 1.
    // TicksADialogCannotTakeAreReported covers the numbers just outside that range.
    void SetEntryTicked(int entry, bool ticked) override { ticks[entry] = ticked; }
    // EndModal() is valid only while the dialog is shown modally, so this has to be called from
    // within ShowModal(). The ticks stay readable afterwards, since the dialog object outlives its
    // modal loop.
    void ConfirmTicks() override { EndModal(confirmedCode); }
    std::vector<bool> ticks;
};

class GuiHarness : public ::testing::Test
{
protected:
    // gtest runs this once before the first test of the suite, so the layout is registered a
    // single time and shared by all of them.
    static void SetUpTestSuite()
    {
        wxString path = wxFileName::CreateTempFileName("probe") + ".xrc";
        wxFFile file(path, "w");
        file.Write(probeXrc);
        // Closed before loading, so that buffered text has reached the file when the resource
        // system reads it.
        file.Close();
        ASSERT_TRUE(wxXmlResource::Get()->LoadFile(wxFileName(path)));
    }
};
}

TEST_F(GuiHarness, AnswersMessageBoxesThroughTheWrapperAndDirectly)
{
    DialogScript script;
    // The first expectation takes a message box whatever its title, the second is matched by the
    // title. The order matters: the wrapper's box comes first and uses up the first one.
    script.ExpectMessage().Return(wxID_NO);
    script.Expect("Question").Return(wxID_YES);
    // The script answers with a wxID_ code, but the wrapper returns the flag form, so wxID_NO
    // comes back as wxNO. The direct dialog below has no such translation and gives wxID_YES
    // itself.
    EXPECT_EQ(Dialogs::ShowMessage("Keep it?", "Question", wxYES_NO), wxNO);
    wxMessageDialog direct(nullptr, "Again?", "Question", wxYES_NO);
    EXPECT_EQ(direct.ShowModal(), wxID_YES);
    EXPECT_TRUE(script.Finished()) << script.Report();
}

TEST_F(GuiHarness, DrivesAShownXrcDialog)
{
    DialogScript script;
    // Found by the XRC name here; the next test finds the same dialog by its title. The click has
    // to be last, because the handler reads the controls at that moment and closes the dialog.
    script.Expect("HarnessProbe").Select("ID_RBMODE", 2).SetValue("ID_SLLEVEL", 42).Click("ID_OK");
    ProbeDialog dialog;
    dialog.ShowModal();
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_TRUE(dialog.confirmed);
    EXPECT_EQ(dialog.mode, 2);
    EXPECT_EQ(dialog.level, 42);
}

TEST_F(GuiHarness, CloseBoxLeavesTheDialogUnconfirmed)
{
    DialogScript script;
    // A control is changed before the close box is used, so the test shows that a changed but
    // unconfirmed dialog does not run the OK handler.
    script.Expect("Probe").Select("ID_RBMODE", 1).CloseBox();
    ProbeDialog dialog;
    dialog.ShowModal();
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_FALSE(dialog.confirmed);
}

TEST_F(GuiHarness, AnswersFileFolderAndChoiceDialogs)
{
    DialogScript script;
    script.ExpectAny().ChooseFile("/tmp/out.png");
    // The count has to match the array's length, because wxArrayString reads that many pointers.
    // The temporary array lives until the end of the statement, long enough for the strings to be
    // copied.
    script.ExpectAny().ChooseFiles(wxArrayString{2, std::array<const char*, 2>{"/a.pdf", "/b.pdf"}.data()});
    script.ExpectAny().ChooseFolder("/tmp");
    script.Expect("Pick").ChooseIndex(1);
    // ExpectAny() takes whichever dialog comes next, so the calls below have to keep the order of
    // these five expectations.
    script.ExpectAny().Return(wxID_CANCEL);

    EXPECT_EQ(Dialogs::AskSaveFile(nullptr, "Save as", "*.png"), "/tmp/out.png");
    wxArrayString files = Dialogs::AskOpenFiles(nullptr, "Open", "*.pdf");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[1], "/b.pdf");
    EXPECT_EQ(Dialogs::AskDirectory(nullptr, "Folder"), "/tmp");
    // Choices count from 0, so index 1 is "y".
    EXPECT_EQ(Dialogs::AskChoice(nullptr, "Which?", "Pick",
                                 wxArrayString{3, std::array<const char*, 3>{"x", "y", "z"}.data()}),
              1);
    // A cancelled file dialog is seen by the caller as an empty path.
    EXPECT_EQ(Dialogs::AskOpenFile(nullptr, "Open", "*.pdf"), "");
    EXPECT_TRUE(script.Finished()) << script.Report();
}

TEST_F(GuiHarness, ReportsWrongAndUnexpectedDialogs)
{
    DialogScript script;
    // Matches neither the name nor the title of the dialog opened next. The harness has to end
    // that dialog itself, or ShowModal() would never return and the test would hang.
    script.Expect("Something else").Click("ID_OK");
    ProbeDialog first;
    EXPECT_EQ(first.ShowModal(), wxID_CANCEL);
    // Nothing is left in the script that fits this box, so it is answered with cancel. Both
    // dialogs still count in Seen(), which is why two are expected below.
    EXPECT_EQ(Dialogs::ShowMessage("Surprise", "Info"), wxCANCEL);
    EXPECT_FALSE(script.Finished());
    ASSERT_EQ(script.Seen().size(), 2u);
    EXPECT_TRUE(script.Report().Contains("unexpected dialog"));
    EXPECT_FALSE(first.confirmed);
}

TEST_F(GuiHarness, ReportsAMissingControlAndEndsTheDialog)
{
    DialogScript script;
    // The first step fails because the layout has no such control. Reaching the checks after
    // ShowModal() already proves that the dialog was ended; the report must then name the control.
    script.Expect("HarnessProbe").Select("ID_NOSUCH", 0).Click("ID_OK");
    ProbeDialog dialog;
    dialog.ShowModal();
    EXPECT_FALSE(script.Finished());
    EXPECT_TRUE(script.Report().Contains("ID_NOSUCH"));
}

TEST_F(GuiHarness, AScriptFileDrivesTheSameSteps)
{
    DialogScript script;
    wxString error;
    // Fields are separated by tabs, so the path "/tmp/a b.mkv" keeps its space. Comment lines and
    // blank lines are skipped, and each expect or message line opens a new expectation that the
    // lines after it fill in.
    ASSERT_TRUE(Lumivex::Test::ParseScript("# a comment\n\n"
                                           "expect\tHarnessProbe\n"
                                           "selecttext\tID_CBCODEC\tVP9\n"
                                           "value\tID_SLLEVEL\t7\n"
                                           "click\tID_OK\n"
                                           "message\ncontains\tfinished\nreturn\tyes\n"
                                           "expect\tSave as\nchoose\t/tmp/a b.mkv\t3\n",
                                           script, error))
        << error;
    ProbeDialog dialog;
    dialog.ShowModal();
    EXPECT_EQ(dialog.codec, "VP9");
    EXPECT_EQ(dialog.level, 7);
    EXPECT_EQ(Dialogs::ShowMessage("All finished?", "Done", wxYES_NO), wxYES);
    // Starts at 0 so that the 3 checked below can only come from the script's last field. The
    // wildcard has four pairs counted from 0, so 3 selects "*.d".
    int filter = 0;
    EXPECT_EQ(Dialogs::AskSaveFileWithFilter(nullptr, "Save as", "a|*.a|b|*.b|c|*.c|d|*.d", "", "", filter),
              "/tmp/a b.mkv");
    EXPECT_EQ(filter, 3);
    EXPECT_TRUE(script.Finished()) << script.Report();
}

TEST_F(GuiHarness, AScriptFileLineItCannotReadIsNamed)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // Lines count from 1. The cases cover an unknown word, a text where a number belongs, a time
    // with two numbers, a list with a bad item and a missing argument. The error is compared by
    // its beginning only, which leaves the rest of its wording free.
    for (const Case& c : {Case{"expect\tX\nfrobnicate\n", "line 2"}, Case{"select\tID_A\tmany\n", "line 1"},
                          Case{"time\tID_T\t1\t2\n", "line 1"}, Case{"any\ntick\t1,x\n", "line 2"},
                          Case{"any\nchooseindex\n", "line 2"}, Case{"choosefiles\n", "line 1"}})
    {
        // A fresh script and error for each case, so nothing read before the bad line carries over
        // to the next one.
        DialogScript script;
        wxString error;
        EXPECT_FALSE(Lumivex::Test::ParseScript(c.text, script, error)) << c.text;
        EXPECT_TRUE(error.StartsWith(c.error)) << error;
    }
}

TEST_F(GuiHarness, AMessageWithoutTheExpectedTextIsReported)
{
    DialogScript script;
    // The message below has "conversion" in it but not "converted", so a near match has to be
    // refused and the missing text named in the report.
    script.ExpectMessage().ExpectText("converted").Return(wxID_OK);
    Dialogs::ShowMessage("The conversion was cancelled", "Info");
    EXPECT_FALSE(script.Finished());
    EXPECT_TRUE(script.Report().Contains("converted")) << script.Report();
}

TEST_F(GuiHarness, AScriptFileChoosesEntriesFilesAndTicks)
{
    DialogScript script;
    wxString error;
    ASSERT_TRUE(Lumivex::Test::ParseScript("expect\tPick\nchooseindex\t2\n"
                                           "expect\tOpen\nchoosefiles\t/a b.pdf\t/c.pdf\n"
                                           "expect\tTicks\ntick\t0,2\nconfirm\n"
                                           "expect\tTicks\ntick\tall\nconfirm\n"
                                           "expect\tTicks\ntick\tnone\nconfirm\n",
                                           script, error))
        << error;
    EXPECT_EQ(Dialogs::AskChoice(nullptr, "Which?", "Pick",
                                 wxArrayString{3, std::array<const char*, 3>{"x", "y", "z"}.data()}),
              2);
    const wxArrayString files = Dialogs::AskOpenFiles(nullptr, "Open", "*.pdf");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "/a b.pdf");
    EXPECT_EQ(files[1], "/c.pdf");
    // One row for each of the three Ticks blocks of the script, in its order: "0,2", "all" and
    // "none".
    const std::vector<std::vector<bool>> wanted = {
        {true, false, true, false}, {true, true, true, true}, {false, false, false, false}};
    for (const std::vector<bool>& ticks : wanted)
    {
        TicksDialog dialog(4);
        // The start is the exact opposite of the first wanted row. For "0,2" the harness therefore
        // has to clear 1 and 3 as well as set 0 and 2; merely adding ticks would leave all four
        // set.
        dialog.ticks = {false, true, false, true};
        EXPECT_EQ(dialog.ShowModal(), TicksDialog::confirmedCode);
        EXPECT_EQ(dialog.ticks, ticks);
    }
    EXPECT_TRUE(script.Finished()) << script.Report();
}

TEST_F(GuiHarness, TicksADialogCannotTakeAreReported)
{
    struct Case
    {
        int count;
        std::vector<int> entries;
        const char* error;
    };
    // With three entries the valid numbers are 0 to 2, so 3 and -1 are the nearest ones outside on
    // either side.
    for (const Case& c : {Case{3, {3}, "no entry 3"}, Case{3, {-1}, "no entry -1"}})
    {
        DialogScript script;
        script.Expect("Ticks").Tick(c.entries).ConfirmTicks();
        TicksDialog dialog(c.count);
        dialog.ShowModal();
        EXPECT_FALSE(script.Finished());
        EXPECT_TRUE(script.Report().Contains(c.error)) << script.Report();
    }
    // A dialog without entries to tick.
    DialogScript script;
    // ProbeDialog does not derive from TickedEntries, so the tick step cannot apply; the dialog
    // has to end as cancelled with its OK handler not run.
    script.Expect("HarnessProbe").TickAll().ConfirmTicks();
    ProbeDialog dialog;
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_FALSE(dialog.confirmed);
    EXPECT_TRUE(script.Report().Contains("no entries to tick")) << script.Report();
}

// The cut-text check names each text a user could not read in full, and
// nothing in a dialog laid out by its sizer.
TEST_F(GuiHarness, CutTextsNamesWhatDoesNotShowInFull)
{
    // Filled by the callbacks while the dialogs are shown, and checked after the dialogs are gone.
    std::vector<std::string> whole, cut;
    {
        wxDialog dialog(nullptr, wxID_ANY, "Laid out", wxDefaultPosition, wxDefaultSize);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(&dialog, wxID_ANY, "A label of some length"), 0, wxALL, 5);
        sizer->Add(new wxCheckBox(&dialog, wxID_ANY, "Keep the pages"), 0, wxALL, 5);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALL, 5);
        buttons->Add(new wxButton(&dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
        sizer->Add(buttons);
        dialog.SetSizerAndFit(sizer);
        // Fitting to the sizer takes account of the controls but not of the title, so the width is
        // raised to at least 200 DIP to give the title room as well.
        dialog.SetSize(std::max(dialog.GetSize().GetWidth(), dialog.FromDIP(200)), dialog.GetSize().GetHeight());
        DialogScript script;
        script.Expect("Laid out")
            .Do([&](wxDialog* shown) {
                LumivexTest::RunFor(100);
                whole = Lumivex::Test::CutTexts(shown);
            })
            .CloseBox();
        dialog.ShowModal();
        // Without this check a callback that never ran would leave the list empty, and the loop
        // below would pass having tested nothing.
        ASSERT_TRUE(script.Finished()) << script.Report();
    }
    for (const std::string& line : whole)
        ADD_FAILURE() << "laid out, yet: " << line;

    {
        const wxString title = "A title far wider than its small dialog can hold";
        wxDialog dialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(100, 200));
        // The controls are placed by hand, without a sizer, so nothing enlarges them: 20 and 15
        // pixels are too narrow for their texts. The dialog owns them and deletes them with
        // itself.
        new wxButton(&dialog, wxID_CANCEL, "Cancel", wxPoint(0, 0), wxSize(20, 30));
        new wxStaticText(&dialog, wxID_ANY, "A label cut short", wxPoint(0, 40), wxSize(15, 20));
        // Wide enough for its text but out of place: at a scale of 1 it runs from 60 to 210, past
        // the dialog's width of 100.
        new wxCheckBox(&dialog, wxID_ANY, "Beyond", wxPoint(dialog.FromDIP(60), 80), wxSize(dialog.FromDIP(150), 25));
        DialogScript script;
        script.Expect(title)
            .Do([&](wxDialog* shown) {
                LumivexTest::RunFor(100);
                // Past any fitting done as it was shown.
                shown->SetSize(100, 200);
                LumivexTest::RunFor(100);
                cut = Lumivex::Test::CutTexts(shown);
            })
            .CloseBox();
        dialog.ShowModal();
        ASSERT_TRUE(script.Finished()) << script.Report();
    }
    // Counts the reported lines with this text in them, so that a check for 1 catches a missing
    // report and a doubled one alike.
    auto names = [&](const std::string& part) {
        return std::count_if(cut.begin(), cut.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    std::string all;
    for (const std::string& line : cut)
        all += "\n" + line;
    EXPECT_EQ(names("title '"), 1) << all;
    // The word after the name tells the two kinds of report apart: "is" for a control too small
    // for its text, "at" for one that lies outside the dialog.
    EXPECT_EQ(names("button 'Cancel' is"), 1) << all;
    EXPECT_EQ(names("label 'A label cut short' is"), 1) << all;
    EXPECT_EQ(names("check box 'Beyond' at"), 1) << all;
}
