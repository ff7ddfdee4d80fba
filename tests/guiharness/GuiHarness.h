#pragma once
// GUI test harness: a wx application living for the whole gtest run, and a
// script that answers the modal dialogs a test provokes.
//
//   LUMIVEX_GUI_TEST_ENVIRONMENT();                 // once per test program
//
//   Lumivex::Test::DialogScript script;              // hooks itself in
//   script.Expect("PngOption").Select("ID_RBINTERLACE", 1).Click("ID_OK");
//   script.Expect("Save as").ChooseFile("/tmp/x.png"); // a wrapped file dialog
//   script.ExpectMessage().Return(wxID_YES);          // any wxMessageDialog
//   ... code under test ...
//   EXPECT_TRUE(script.Finished()) << script.Report();
//
// A step matches a dialog by its window name (the XRC resource name for
// dialogs loaded from XRC) or its title. Steps ending in Click, CloseBox or
// Done let the dialog really show and act on it inside its modal loop; steps
// ending in Return, ChooseFile(s), ChooseFolder or ChooseIndex answer it
// without showing it (native message boxes and the dialogs of
// platform/dialogs/CommonDialogs.h). A dialog nobody expected is cancelled
// and reported.
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>

namespace Lumivex::Test
{
// Starts wx (GTK) with XRC and image handlers before the first test and
// stops it after the last.
class WxEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;
};

// Loads every .xrc file of a folder into the global XRC resource; false
// when the folder has none or one fails to load.
bool LoadXrcFolder(const wxString& folder);

// Presses Cancel on the progress dialog being shown (wxProgressDialog, which
// runs no modal loop of its own), as the user would; false when none is.
bool PressProgressCancel();

class DialogScript : public wxModalDialogHook
{
public:
    DialogScript();
    ~DialogScript() override;

    // Starting a step: which dialog comes next.
    DialogScript& Expect(const wxString& nameOrTitle);
    DialogScript& ExpectMessage();   // any wxMessageDialog
    DialogScript& ExpectAny();

    // Actions run on the shown dialog, by XRC id of the control.
    DialogScript& Select(const char* xrcId, int entry);        // radio box, choice, list box
    DialogScript& SetValue(const char* xrcId, int value);      // slider, spin control
    DialogScript& SetText(const char* xrcId, const wxString& text);
    DialogScript& Check(const char* xrcId, bool checked);
    DialogScript& Do(std::function<void(wxDialog*)> action);

    // Ending a step on a shown dialog.
    DialogScript& Click(const char* xrcId);  // the dialog's own handler must close it
    DialogScript& CloseBox();                // as the window's close box
    DialogScript& Done();                    // the actions themselves close it

    // Ending a step without showing the dialog.
    DialogScript& Return(int id);
    DialogScript& ChooseFile(const wxString& path);
    // A save dialog's path with the file type entry selected at the end.
    DialogScript& ChooseFile(const wxString& path, int filterIndex);
    DialogScript& ChooseFiles(const wxArrayString& paths);
    DialogScript& ChooseFolder(const wxString& path);
    DialogScript& ChooseIndex(int entry);

    // Every step was used and no dialog went wrong.
    bool Finished() const;
    // Dialogs seen, in order, as "name [title]".
    const std::vector<wxString>& Seen() const { return seen; }
    // What went wrong, one line each.
    wxString Report() const;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    enum class Match { Name, Message, Any };
    enum class Ending { None, Shown, Answer };
    struct Step
    {
        Match match = Match::Any;
        wxString nameOrTitle;
        std::vector<std::function<bool(wxDialog*, wxString&)>> actions;
        Ending ending = Ending::None;
        int result = wxID_OK;
        wxArrayString paths;
        int selection = -1;
    };

    Step& Current();
    DialogScript& Action(std::function<bool(wxDialog*, wxString&)> action);
    DialogScript& Answer(int result, const wxArrayString& paths, int selection);
    bool Matches(const Step& step, wxDialog* dialog) const;
    void RunShown(wxDialog* dialog, size_t index);

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<wxString> seen;
    std::vector<wxString> errors;
};
}

#define LUMIVEX_GUI_TEST_ENVIRONMENT()                                                        \
    static ::testing::Environment* const lumivexWxEnvironment [[maybe_unused]] =              \
        ::testing::AddGlobalTestEnvironment(new ::Lumivex::Test::WxEnvironment)
