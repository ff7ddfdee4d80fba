/*
 * Plays a prepared list of reactions to the dialogs a test opens. The chained methods only record:
 * a step holds what it matches, its actions and its ending, and later calls add to the newest
 * step. When a modal dialog is about to open, wxWidgets calls Enter, which uses up the next step
 * and either answers at once or lets the dialog show and queues RunShown. Modeless dialogs are
 * found by a timer that calls Poll. Problems are collected in errors rather than thrown, so a test
 * has to ask Finished at the end.
 */
#include "tests/guiharness/DialogScript.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/combobox.h>
#include <wx/dateevt.h>
#include <wx/datetime.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dir.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textentry.h>
#include <wx/timectrl.h>
#include <wx/timer.h>
#include <wx/time.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "libUtility/XrcFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/TickedEntries.h"

namespace Lumivex::Test
{
namespace
{
// Fills error only when the control is missing. Callers that then fail a cast use an empty error
// to tell a control of the wrong type from one that was not found, which works because error is a
// fresh string for every action.
wxWindow* FindControl(wxWindow* dialog, const char* xrcId, wxString& error)
{
    wxWindow* control = dialog->FindWindow(wxXmlResource::GetXRCID(xrcId));
    if (!control)
        error = wxString::Format("no control %s in %s", xrcId, dialog->GetName());
    return control;
}

// Changing a control from code mostly sends no event, so this imitates the one a user would cause.
// It is handled before the call returns, and as a command event it can travel up from the control
// to the dialog's own handlers.
void SendCommand(wxWindow* control, wxEventType type, int value)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->HandleWindowEvent(event);
}

// Selects the entry that which() finds in a control with entries, with the
// event the control itself sends.
bool SelectEntry(wxDialog* dialog, const char* xrcId, wxString& error,
                 const std::function<int(wxItemContainerImmutable&)>& which, const wxString& wanted)
{
    wxWindow* control = FindControl(dialog, xrcId, error);
    auto* items = dynamic_cast<wxItemContainerImmutable*>(control);
    if (!items)
    {
        if (control)
            error = wxString::Format("%s is not a control with entries", xrcId);
        return false;
    }
    // The result may be wxNOT_FOUND, which is -1 and is caught by the range check. With three
    // entries, 0 to 2 pass and 3 is refused.
    const int entry = which(*items);
    if (entry < 0 || entry >= static_cast<int>(items->GetCount()))
    {
        error = wxString::Format("%s has no entry %s", xrcId, wanted);
        return false;
    }
    // This changes the control silently; the dialog's handlers learn of it through the event sent
    // next.
    items->SetSelection(entry);
    if (dynamic_cast<wxRadioBox*>(control))
        SendCommand(control, wxEVT_RADIOBOX, entry);
    else if (dynamic_cast<wxComboBox*>(control))
        SendCommand(control, wxEVT_COMBOBOX, entry);
    else
        SendCommand(control, wxEVT_CHOICE, entry);
    return true;
}
}

bool LoadXrcFolder(const wxString& folder)
{
    // The leading :: picks the global function. Without it the call would find this one and
    // recurse without end.
    return ::LoadXrcFolder(folder);
}

// Watches the top-level windows for the modeless dialogs of the script.
class DialogScript::Poller : public wxTimer
{
public:
    explicit Poller(DialogScript* owner) : script(owner) {}
    void Notify() override { script->Poll(); }

private:
    // Not owned: the script owns the poller, and its destructor stops the timer.
    DialogScript* script;
};

// From here on wxWidgets calls Enter and Exit for modal dialogs, so the script must exist before
// the code under test opens one.
DialogScript::DialogScript()
{
    Register();
}

// Defined here because Poller is incomplete in the header, and the unique_ptr needs the full type
// to delete it.
DialogScript::~DialogScript()
{
    if (poller)
        poller->Stop();
    Unregister();
}

// The newest step, or a new one that matches any dialog if there is none, so a script may begin
// with Return or Click alone. The reference is good only until another step is added.
DialogScript::Step& DialogScript::Current()
{
    if (steps.empty())
        ExpectAny();
    return steps.back();
}

DialogScript& DialogScript::Expect(const wxString& nameOrTitle)
{
    Step step;
    step.match = Match::Name;
    step.nameOrTitle = nameOrTitle;
    steps.push_back(step);
    return *this;
}

DialogScript& DialogScript::ExpectMessage()
{
    steps.push_back(Step{});
    steps.back().match = Match::Message;
    return *this;
}

DialogScript& DialogScript::ExpectAny()
{
    // A default Step matches any dialog and has no ending; Enter treats that like Done.
    steps.push_back(Step{});
    return *this;
}

// Actions run in the order they were added. One that returns false should have set its error text,
// which goes into the report.
DialogScript& DialogScript::Action(std::function<bool(wxDialog*, wxString&)> action)
{
    Current().actions.push_back(std::move(action));
    return *this;
}

DialogScript& DialogScript::Select(const char* xrcId, int entry)
{
    // The lambda keeps the bare pointer xrcId and runs later, so the text must outlive the script,
    // as a string literal does. This goes for the other methods that take an id too.
    return Action([xrcId, entry](wxDialog* dialog, wxString& error) {
        return SelectEntry(
            dialog, xrcId, error, [entry](wxItemContainerImmutable&) { return entry; }, wxString::Format("%d", entry));
    });
}

DialogScript& DialogScript::SelectText(const char* xrcId, const wxString& text)
{
    return Action([xrcId, text](wxDialog* dialog, wxString& error) {
        // The true asks for a match of upper and lower case as well; a text that is not found
        // gives -1 and ends as "has no entry".
        return SelectEntry(
            dialog, xrcId, error, [text](wxItemContainerImmutable& items) { return items.FindString(text, true); },
            "\"" + text + "\"");
    });
}

DialogScript& DialogScript::SetTime(const char* xrcId, int hours, int minutes, int seconds)
{
    return Action([xrcId, hours, minutes, seconds](wxDialog* dialog, wxString& error) {
        auto* picker = dynamic_cast<wxTimePickerCtrl*>(FindControl(dialog, xrcId, error));
        if (!picker)
        {
            if (error.empty())
                error = wxString::Format("%s is not a time picker", xrcId);
            return false;
        }
        picker->SetTime(hours, minutes, seconds);
        // The event carries the value read back from the picker, so handlers see what the control
        // really holds.
        wxDateEvent event(picker, picker->GetValue(), wxEVT_TIME_CHANGED);
        picker->HandleWindowEvent(event);
        return true;
    });
}

// Compares to the second: a picker at 01:02:03 fails against 1, 2, 4 and the error quotes both
// times.
DialogScript& DialogScript::ExpectTime(const char* xrcId, int hours, int minutes, int seconds)
{
    return Action([xrcId, hours, minutes, seconds](wxDialog* dialog, wxString& error) {
        auto* picker = dynamic_cast<wxTimePickerCtrl*>(FindControl(dialog, xrcId, error));
        if (!picker)
        {
            if (error.empty())
                error = wxString::Format("%s is not a time picker", xrcId);
            return false;
        }
        int h = 0;
        int m = 0;
        int s = 0;
        picker->GetTime(&h, &m, &s);
        if (h != hours || m != minutes || s != seconds)
        {
            error = wxString::Format("%s shows %02d:%02d:%02d, expected %02d:%02d:%02d", xrcId, h, m, s, hours, minutes,
                                     seconds);
            return false;
        }
        return true;
    });
}

// A check of a file dialog: what it offers, against what is expected.
DialogScript& DialogScript::FileDialogCheck(const char* what, std::function<wxString(wxFileDialog&)> offered,
                                            const wxString& expected)
{
    // A step for another kind of dialog fails here with its own message, so the getter can rely on
    // a real file dialog.
    return Action([what, offered, expected](wxDialog* dialog, wxString& error) {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        if (!files)
        {
            error = "not a file dialog";
            return false;
        }
        const wxString value = offered(*files);
        if (value != expected)
        {
            error = wxString::Format("%s \"%s\", expected \"%s\"", what, value, expected);
            return false;
        }
        return true;
    });
}

DialogScript& DialogScript::ExpectDefaultFile(const wxString& name)
{
    return FileDialogCheck(
        "default file", [](wxFileDialog& files) { return files.GetFilename(); }, name);
}

// Compares the strings exactly, so a trailing path separator makes a difference.
DialogScript& DialogScript::ExpectDefaultFolder(const wxString& folder)
{
    return FileDialogCheck(
        "default folder", [](wxFileDialog& files) { return files.GetDirectory(); }, folder);
}

DialogScript& DialogScript::ExpectFileType(const wxString& part)
{
    return Action([part](wxDialog* dialog, wxString& error) {
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        if (!files || !files->GetWildcard().Contains(part))
        {
            // Also reached when the dialog is not a file dialog; files is then null and the
            // message quotes an empty list.
            error = wxString::Format("no file type \"%s\" in \"%s\"", part, files ? files->GetWildcard() : wxString());
            return false;
        }
        return true;
    });
}

// Looks at the disk when the step runs, not when the script is written. A folder at that path does
// not count as a file.
DialogScript& DialogScript::ExpectFile(const wxString& path, bool exists)
{
    return Action([path, exists](wxDialog*, wxString& error) {
        if (wxFileExists(path) != exists)
        {
            error = wxString::Format("%s %s", path, exists ? "is missing" : "exists");
            return false;
        }
        return true;
    });
}

DialogScript& DialogScript::ExpectText(const wxString& part)
{
    return Action([part](wxDialog* dialog, wxString& error) {
        auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!message || !message->GetMessage().Contains(part))
        {
            error = wxString::Format("no message containing \"%s\"", part);
            return false;
        }
        return true;
    });
}

DialogScript& DialogScript::CancelModeless(const wxString& nameOrTitle, const char* gaugeId, int atValue,
                                           const char* buttonId)
{
    // Watches stand apart from the steps and may fire in any order. The two ids are kept as bare
    // pointers, so they must stay alive as long as the script.
    watches.push_back(Watch{nameOrTitle, gaugeId, atValue, buttonId});
    return *this;
}

// Called from Enter, so watching begins with the first modal dialog met once a watch exists. Later
// calls return at once because the poller is there. The timer needs an application object.
void DialogScript::StartPolling()
{
    if (poller || watches.empty() || !wxTheApp)
        return;
    poller = std::make_unique<Poller>(this);
    poller->Start(50);
}

// Each pass looks, for each watch still waiting, for the first shown window with its name or
// title.
void DialogScript::Poll()
{
    for (Watch& watch : watches)
    {
        if (watch.fired)
            continue;
        for (wxWindow* window : wxTopLevelWindows)
        {
            auto* top = dynamic_cast<wxTopLevelWindow*>(window);
            if (!top || !top->IsShown() ||
                (top->GetName() != watch.nameOrTitle && top->GetTitle() != watch.nameOrTitle))
                continue;
            // Listed once, although the timer comes by about twenty times a second.
            if (!watch.seen)
            {
                watch.seen = true;
                seen.push_back(top->GetName() + " [" + top->GetTitle() + "] (modeless)");
            }
            auto* gauge = dynamic_cast<wxGauge*>(top->FindWindow(wxXmlResource::GetXRCID(watch.gaugeId)));
            wxWindow* button = top->FindWindow(wxXmlResource::GetXRCID(watch.buttonId));
            if (!gauge || !button)
            {
                errors.push_back(
                    wxString::Format("%s lacks %s or %s", watch.nameOrTitle, watch.gaugeId, watch.buttonId));
                // Counts as done so that the same error is not added at every tick; the entry in
                // errors still keeps Finished false.
                watch.fired = true;
                break;
            }
            // Not a test for equality, since the gauge may jump between two looks, say from 28 to
            // 33 when 30 is asked for.
            if (gauge->GetValue() >= watch.atValue)
            {
                // Set before the button is pressed: its handler may run an event loop of its own,
                // in which the timer could call Poll again and press twice.
                watch.fired = true;
                SendCommand(button, wxEVT_BUTTON, 0);
                Changed();
            }
            // The handler may have closed the window and so changed the list being walked; leaving
            // the loop avoids going on with it.
            break;
        }
    }
}

void DialogScript::Note(const wxString& what)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    wxString line = wxString::Format("%.6f %s", seconds, what);
    line.Replace("\n", " ");
    timeline.push_back(line);
}

void DialogScript::Changed()
{
    // Calling an empty std::function throws, so a script without a callback skips it.
    if (onChange)
        onChange();
}

DialogScript& DialogScript::SetValue(const char* xrcId, int value)
{
    return Action([xrcId, value](wxDialog* dialog, wxString& error) {
        wxWindow* control = FindControl(dialog, xrcId, error);
        if (auto* slider = dynamic_cast<wxSlider*>(control))
        {
            slider->SetValue(value);
            // Sends the value read back, because the slider keeps to its range: 150 on a slider
            // from 0 to 100 is reported as 100.
            SendCommand(control, wxEVT_SLIDER, slider->GetValue());
            return true;
        }
        if (auto* spin = dynamic_cast<wxSpinCtrl*>(control))
        {
            spin->SetValue(value);
            return true;
        }
        if (control)
            error = wxString::Format("%s takes no number", xrcId);
        return false;
    });
}

DialogScript& DialogScript::SetText(const char* xrcId, const wxString& text)
{
    return Action([xrcId, text](wxDialog* dialog, wxString& error) {
        // wxTextEntry is a separate base class beside wxWindow, hence the dynamic cast across. Its
        // SetValue sends the text event itself, so no SendCommand follows.
        auto* entry = dynamic_cast<wxTextEntry*>(FindControl(dialog, xrcId, error));
        if (entry)
            entry->SetValue(text);
        else if (error.empty())
            error = wxString::Format("%s takes no text", xrcId);
        return entry != nullptr;
    });
}

DialogScript& DialogScript::Check(const char* xrcId, bool checked)
{
    return Action([xrcId, checked](wxDialog* dialog, wxString& error) {
        auto* box = dynamic_cast<wxCheckBox*>(FindControl(dialog, xrcId, error));
        if (!box)
        {
            if (error.empty())
                error = wxString::Format("%s is not a check box", xrcId);
            return false;
        }
        box->SetValue(checked);
        SendCommand(box, wxEVT_CHECKBOX, checked ? 1 : 0);
        return true;
    });
}

DialogScript& DialogScript::TickEntries(const std::vector<int>& entries, bool all)
{
    return Action([entries, all](wxDialog* dialog, wxString& error) {
        auto* ticked = dynamic_cast<Platform::TickedEntries*>(dialog);
        if (!ticked)
        {
            error = dialog->GetName() + " has no entries to tick";
            return false;
        }
        const int count = ticked->GetEntryCount();
        // All numbers are checked before anything is ticked, so a wrong one leaves the dialog as
        // it was.
        for (int entry : entries)
            if (entry < 0 || entry >= count)
            {
                error = wxString::Format("%s has no entry %d (%d entries)", dialog->GetName(), entry, count);
                return false;
            }
        // Sets every entry, not just the listed ones: with five entries and {0, 2}, entries 1, 3
        // and 4 are cleared. Doing so makes the result independent of what was ticked before, and
        // a number given twice does no harm.
        for (int entry = 0; entry < count; ++entry)
            ticked->SetEntryTicked(entry, all || std::find(entries.begin(), entries.end(), entry) != entries.end());
        return true;
    });
}

DialogScript& DialogScript::Tick(const std::vector<int>& entries)
{
    return TickEntries(entries, false);
}

DialogScript& DialogScript::TickAll()
{
    // The empty list passes the range check, and the flag then ticks whatever number of entries
    // the dialog has.
    return TickEntries({}, true);
}

// The action has no way to report failure, so this step part always counts as done.
DialogScript& DialogScript::Do(std::function<void(wxDialog*)> action)
{
    return Action([action](wxDialog* dialog, wxString&) {
        action(dialog);
        return true;
    });
}

DialogScript& DialogScript::Screenshot(const wxString& path)
{
    return Action([path](wxDialog* dialog, wxString& error) {
        // Let it lay out and paint, the preview's worker included.
        const wxLongLong until = wxGetLocalTimeMillis() + 1500;
        while (wxGetLocalTimeMillis() < until)
        {
            // Handles pending events while this action is still running, for 1.5 seconds in all;
            // the short sleep keeps the loop from using a full processor.
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
        const wxRect rect = dialog->GetScreenRect();
        wxBitmap shot(rect.width, rect.height);
        {
            // The block ends the memory DC before the bitmap is converted, because a bitmap should
            // not be read while a DC still has it selected. The picture is copied from the screen,
            // so a window lying over the dialog appears in it.
            wxScreenDC screen;
            wxMemoryDC memory(shot);
            memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
        }
        if (!shot.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG))
        {
            error = "cannot save " + path;
            return false;
        }
        return true;
    });
}

DialogScript& DialogScript::Click(const char* xrcId)
{
    Action([xrcId](wxDialog* dialog, wxString& error) {
        wxWindow* button = FindControl(dialog, xrcId, error);
        if (button)
            SendCommand(button, wxEVT_BUTTON, 0);
        return button != nullptr;
    });
    // Action has already made sure that there is a step, so this marks the one that holds the
    // click. If the click does not end the dialog, RunShown reports it and cancels.
    Current().ending = Ending::Shown;
    return *this;
}

DialogScript& DialogScript::ConfirmTicks()
{
    Action([](wxDialog* dialog, wxString& error) {
        auto* ticked = dynamic_cast<Platform::TickedEntries*>(dialog);
        if (ticked)
            ticked->ConfirmTicks();
        else
            error = dialog->GetName() + " has no entries to confirm";
        return ticked != nullptr;
    });
    Current().ending = Ending::Shown;
    return *this;
}

DialogScript& DialogScript::CloseBox()
{
    Action([](wxDialog* dialog, wxString&) {
        // A handler may veto the close; the dialog is then still modal and RunShown reports that
        // it stayed open.
        dialog->Close();
        return true;
    });
    Current().ending = Ending::Shown;
    return *this;
}

DialogScript& DialogScript::Done()
{
    Current().ending = Ending::Shown;
    return *this;
}

DialogScript& DialogScript::AwaitClose()
{
    Current().ending = Ending::Shown;
    // Switches off the check in RunShown that would cancel a dialog still open after the actions.
    // Nothing here ends it then, so a dialog that never closes keeps its modal loop running.
    Current().closesItself = true;
    return *this;
}

// The common end of the steps that do not show their dialog. A selection of -1 means none;
// otherwise it is a filter for ChooseFile and an entry for ChooseIndex.
DialogScript& DialogScript::Answer(int result, const wxArrayString& paths, int selection)
{
    Step& step = Current();
    step.ending = Ending::Answer;
    step.result = result;
    step.paths = paths;
    step.selection = selection;
    return *this;
}

DialogScript& DialogScript::Return(int id)
{
    return Answer(id, {}, -1);
}

DialogScript& DialogScript::ChooseFile(const wxString& path)
{
    wxArrayString paths;
    paths.Add(path);
    return Answer(wxID_OK, paths, -1);
}

DialogScript& DialogScript::ChooseFile(const wxString& path, int filterIndex)
{
    wxArrayString paths;
    paths.Add(path);
    return Answer(wxID_OK, paths, filterIndex);
}

DialogScript& DialogScript::ChooseFiles(const wxArrayString& paths)
{
    return Answer(wxID_OK, paths, -1);
}

DialogScript& DialogScript::ChooseFolder(const wxString& path)
{
    // A folder travels as the single path of the answer, just as a file does.
    return ChooseFile(path);
}

DialogScript& DialogScript::ChooseIndex(int entry)
{
    return Answer(wxID_OK, {}, entry);
}

bool DialogScript::Finished() const
{
    // Checked apart from the steps, so a script whose modal steps all passed is still unfinished
    // while a modeless cancel is outstanding.
    for (const Watch& watch : watches)
        if (!watch.fired)
            return false;
    return next == steps.size() && errors.empty();
}

wxString DialogScript::Report() const
{
    wxString report = wxString::Format("%zu of %zu steps used; dialogs seen:", next, steps.size());
    for (const wxString& name : seen)
        report += " " + name + ";";
    for (const wxString& error : errors)
        report += "\n  " + error;
    return report;
}

bool DialogScript::Matches(const Step& step, wxDialog* dialog) const
{
    // Null for other dialogs, which is why the caption is looked at only after a test of the
    // pointer.
    auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
    switch (step.match)
    {
    case Match::Any:
        return true;
    case Match::Message:
        return message != nullptr;
    case Match::Name:
    {
        // A native file dialog keeps its title as its message.
        auto* files = dynamic_cast<wxFileDialogBase*>(dialog);
        return dialog->GetName() == step.nameOrTitle || dialog->GetTitle() == step.nameOrTitle ||
               (message && message->GetCaption() == step.nameOrTitle) ||
               (files && files->GetMessage() == step.nameOrTitle);
    }
    }
    return false;
}

// The return value decides what happens: wxID_NONE lets the dialog show, anything else becomes the
// result of ShowModal without showing it.
int DialogScript::Enter(wxDialog* dialog)
{
    wxString name = dialog->GetName();
    wxString title = dialog->GetTitle();
    if (auto* files = dynamic_cast<wxFileDialogBase*>(dialog))
        title = files->GetMessage();
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
    {
        // A native message box has no window name of its own.
        name = "message";
        title = message->GetCaption() + ": " + message->GetMessage();
    }
    const wxString label = name + " [" + title + "]";
    seen.push_back(label);
    Note("enter " + label);
    StartPolling();

    if (next >= steps.size())
    {
        errors.push_back("unexpected dialog " + label);
        Changed();
        return wxID_CANCEL;
    }
    // Advanced before the match is checked and before any action runs. A wrong dialog thus uses up
    // its step, and a dialog opened from within an action meets the step after this one.
    const size_t index = next++;
    const Step& step = steps[index];
    if (!Matches(step, dialog))
    {
        errors.push_back(wxString::Format("step %zu expected \"%s\", got %s", index + 1, step.nameOrTitle, label));
        Changed();
        return wxID_CANCEL;
    }
    if (step.ending == Ending::Answer)
    {
        // Goes on after a failed action, unlike RunShown, so one run reports all failed checks of
        // a step, and the answer is given regardless.
        for (const auto& action : step.actions)
        {
            wxString error;
            if (!action(dialog, error))
                errors.push_back(wxString::Format("step %zu: %s", index + 1, error));
        }
        Platform::ScriptedAnswer answer;
        answer.result = step.result;
        answer.paths = step.paths;
        answer.selection = step.selection;
        // The return value can carry only the result, so paths and selection are handed over here,
        // before Enter returns.
        Platform::SetScriptedAnswer(dialog, answer);
        Changed();
        return step.result;
    }
    // Let it show; the actions run from inside its modal loop.
    dialog->CallAfter([this, dialog, index] { RunShown(dialog, index); });
    return wxID_NONE;
}

// Comes only for dialogs that were shown; one answered or cancelled in Enter has no exit line in
// the timeline.
void DialogScript::Exit(wxDialog* dialog)
{
    Note("exit " + dialog->GetName());
    Changed();
}

void DialogScript::RunShown(wxDialog* dialog, size_t index)
{
    // Looked up again by index, because a reference taken in Enter would dangle if steps had grown
    // in the meantime.
    const Step& step = steps[index];
    for (const auto& action : step.actions)
    {
        wxString error;
        if (!action(dialog, error))
        {
            errors.push_back(wxString::Format("step %zu: %s", index + 1, error));
            // Later actions may build on the failed one, so they are skipped; the dialog is then
            // cancelled below unless it closes by itself.
            break;
        }
        // The action ended the dialog, so the remaining ones have nothing to work on.
        if (!dialog->IsModal())
            break;
    }
    // Without this a dialog that nobody closes would hold the test in its modal loop. The error is
    // recorded first, so the forced cancel does not pass unnoticed.
    if (dialog->IsModal() && !step.closesItself)
    {
        errors.push_back(wxString::Format("step %zu: %s stayed open", index + 1, dialog->GetName()));
        dialog->EndModal(wxID_CANCEL);
    }
}
}
