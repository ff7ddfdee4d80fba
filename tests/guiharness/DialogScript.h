#pragma once
// A script that answers the dialogs of a test: modal dialogs through
// wxModalDialogHook, modeless ones (the compression progress) by watching
// the open top-level windows. Used in process by the GUI tests and, loaded
// by the preload module, inside the real programs.
//
//   Lumivex::Test::DialogScript script;              // hooks itself in
//   script.Expect("PngOption").Select("ID_RBINTERLACE", 1).Click("ID_OK");
//   script.Expect("Save as").ChooseFile("/tmp/x.png"); // a wrapped file dialog
//   script.ExpectMessage().Return(wxID_YES);          // any wxMessageDialog
//   script.CancelModeless("CompressVideo", "ID_GAUGEPRG", 30, "ID_BUTTON1");
//   script.Expect("Select Page To Add").Tick({0, 2}).ConfirmTicks();
//   ... code under test ...
//   EXPECT_TRUE(script.Finished()) << script.Report();
//
// A step matches a dialog by its window name (the XRC resource name for
// dialogs loaded from XRC) or its title. Steps ending in Click, CloseBox or
// Done let the dialog really show and act on it inside its modal loop; steps
// ending in ConfirmTicks also; steps
// ending in Return, ChooseFile(s), ChooseFolder or ChooseIndex answer it
// without showing it (native message boxes and the dialogs of
// platform/dialogs/CommonDialogs.h). A dialog nobody expected is cancelled
// and reported.
#include <functional>
#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class wxFileDialog;

namespace Lumivex::Test
{
// Loads every .xrc file of a folder into the global XRC resource; false
// when the folder has none or one fails to load.
bool LoadXrcFolder(const wxString& folder);

class DialogScript : public wxModalDialogHook
{
public:
    DialogScript();
    ~DialogScript() override;
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Starting a step: which dialog comes next.
    DialogScript& Expect(const wxString& nameOrTitle);
    DialogScript& ExpectMessage();  // any wxMessageDialog
    DialogScript& ExpectAny();

    // Actions run on the dialog, by XRC id of the control.
    DialogScript& Select(const char* xrcId, int entry);  // radio box, choice, combo, list box
    // The entry with exactly this text (combo box, choice, list box, radio box).
    DialogScript& SelectText(const char* xrcId, const wxString& text);
    DialogScript& SetValue(const char* xrcId, int value);  // slider, spin control
    DialogScript& SetText(const char* xrcId, const wxString& text);
    DialogScript& Check(const char* xrcId, bool checked);
    // A time picker set as the user does it: the value, then its event.
    DialogScript& SetTime(const char* xrcId, int hours, int minutes, int seconds);
    // The time a picker shows (a check).
    DialogScript& ExpectTime(const char* xrcId, int hours, int minutes, int seconds);
    // The file name a file dialog offers (a check; the step's ending answers).
    DialogScript& ExpectDefaultFile(const wxString& name);
    // A part of a file dialog's list of types (a check).
    DialogScript& ExpectFileType(const wxString& part);
    // The folder a file dialog starts in (a check).
    DialogScript& ExpectDefaultFolder(const wxString& folder);
    // Whether a file exists while the dialog is there (a check).
    DialogScript& ExpectFile(const wxString& path, bool exists);
    // A message box whose text contains this.
    DialogScript& ExpectText(const wxString& part);
    // Exactly these entries of a dialog of ticked entries (the page
    // choice) ticked, the others not.
    DialogScript& Tick(const std::vector<int>& entries);
    DialogScript& TickAll();
    DialogScript& Do(std::function<void(wxDialog*)> action);
    // The dialog as it is on screen, saved as a PNG file (after waiting
    // for it to draw).
    DialogScript& Screenshot(const wxString& path);

    // Ending a step on a shown dialog.
    DialogScript& Click(const char* xrcId);  // the dialog's own handler must close it
    DialogScript& CloseBox();                // as the window's close box
    DialogScript& Done();                    // the actions themselves close it
    DialogScript& AwaitClose();              // the dialog closes by itself (an error it reports)
    DialogScript& ConfirmTicks();            // the OK of a dialog of ticked entries

    // Ending a step without showing the dialog.
    DialogScript& Return(int id);
    DialogScript& ChooseFile(const wxString& path);
    // With the file-type filter of that index chosen.
    DialogScript& ChooseFile(const wxString& path, int filterIndex);
    DialogScript& ChooseFiles(const wxArrayString& paths);
    DialogScript& ChooseFolder(const wxString& path);
    DialogScript& ChooseIndex(int entry);

    // A modeless dialog (no modal hook sees it): once a window of that name
    // or title is shown and its gauge has reached atValue, the button is
    // pressed. Independent of the modal steps; it must happen for Finished.
    DialogScript& CancelModeless(const wxString& nameOrTitle, const char* gaugeId, int atValue, const char* buttonId);

    // Every step was used, every modeless cancel happened, and no dialog
    // went wrong.
    bool Finished() const;
    // Dialogs seen, in order, as "name [title]".
    const std::vector<wxString>& Seen() const { return seen; }
    // When each dialog came and went, one line each: "<seconds> enter
    // name [title]" or "<seconds> exit name" (a message box's title is
    // "caption: message", its line breaks as blanks), in seconds of the monotonic
    // clock (the clock of std::chrono::steady_clock), so that a benchmark
    // can time a program's steps from outside.
    const std::vector<wxString>& Timeline() const { return timeline; }
    // What went wrong, one line each.
    wxString Report() const;
    // Called after every dialog the script met or acted on.
    void SetOnChange(std::function<void()> callback) { onChange = std::move(callback); }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    enum class Match
    {
        Name,
        Message,
        Any
    };
    enum class Ending
    {
        None,
        Shown,
        Answer
    };
    struct Step
    {
        Match match = Match::Any;
        wxString nameOrTitle;
        std::vector<std::function<bool(wxDialog*, wxString&)>> actions;
        Ending ending = Ending::None;
        int result = wxID_OK;
        wxArrayString paths;
        int selection = -1;
        bool closesItself = false;
    };
    struct Watch
    {
        wxString nameOrTitle;
        const char* gaugeId;
        int atValue;
        const char* buttonId;
        bool seen = false;
        bool fired = false;
    };
    class Poller;

    Step& Current();
    DialogScript& Action(std::function<bool(wxDialog*, wxString&)> action);
    DialogScript& TickEntries(const std::vector<int>& entries, bool all);
    DialogScript& FileDialogCheck(const char* what, std::function<wxString(wxFileDialog&)> offered,
                                  const wxString& expected);
    DialogScript& Answer(int result, const wxArrayString& paths, int selection);
    bool Matches(const Step& step, wxDialog* dialog) const;
    void RunShown(wxDialog* dialog, size_t index);
    void StartPolling();
    void Poll();
    void Changed();
    void Note(const wxString& what);

    std::vector<Step> steps;
    size_t next = 0;
    std::vector<Watch> watches;
    std::unique_ptr<Poller> poller;
    std::vector<wxString> seen;
    std::vector<wxString> timeline;
    std::vector<wxString> errors;
    std::function<void()> onChange;
};
}
