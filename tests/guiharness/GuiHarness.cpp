#include "tests/guiharness/GuiHarness.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/ctrlsub.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/textentry.h>
#include <wx/xrc/xmlres.h>

#include "platform/dialogs/CommonDialogs.h"

namespace Lumivex::Test
{
namespace
{
int argcStore = 1;
char programName[] = "lumivex-test";
char* argvStore[] = {programName, nullptr};

wxWindow* FindControl(wxDialog* dialog, const char* xrcId, wxString& error)
{
    wxWindow* control = dialog->FindWindow(wxXmlResource::GetXRCID(xrcId));
    if (!control)
        error = wxString::Format("no control %s in %s", xrcId, dialog->GetName());
    return control;
}

void SendCommand(wxWindow* control, wxEventType type, int value)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->HandleWindowEvent(event);
}
}

void WxEnvironment::SetUp()
{
    wxApp::SetInstance(new wxApp);
    ASSERT_TRUE(wxEntryStart(argcStore, argvStore)) << "wx could not start (is DISPLAY set?)";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
}

void WxEnvironment::TearDown()
{
    if (wxTheApp)
        wxTheApp->OnExit();
    wxEntryCleanup();
}

bool LoadXrcFolder(const wxString& folder)
{
    wxArrayString files;
    if (!wxDir::Exists(folder) || wxDir::GetAllFiles(folder, &files, "*.xrc", wxDIR_FILES) == 0)
        return false;
    bool loaded = true;
    for (const wxString& file : files)
        loaded = wxXmlResource::Get()->LoadFile(wxFileName(file)) && loaded;
    return loaded;
}

bool PressProgressCancel()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window))
            if (wxWindow* cancel = progress->FindWindow(wxID_CANCEL))
            {
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                cancel->HandleWindowEvent(click);
                return true;
            }
    return false;
}

DialogScript::DialogScript()
{
    Register();
}

DialogScript::~DialogScript()
{
    Unregister();
}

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
    steps.push_back(Step{});
    return *this;
}

DialogScript& DialogScript::Action(std::function<bool(wxDialog*, wxString&)> action)
{
    Current().actions.push_back(std::move(action));
    return *this;
}

DialogScript& DialogScript::Select(const char* xrcId, int entry)
{
    return Action([xrcId, entry](wxDialog* dialog, wxString& error) {
        wxWindow* control = FindControl(dialog, xrcId, error);
        auto* items = dynamic_cast<wxItemContainerImmutable*>(control);
        if (!items)
        {
            if (control)
                error = wxString::Format("%s is not a control with entries", xrcId);
            return false;
        }
        if (entry < 0 || entry >= static_cast<int>(items->GetCount()))
        {
            error = wxString::Format("%s has no entry %d", xrcId, entry);
            return false;
        }
        items->SetSelection(entry);
        if (dynamic_cast<wxRadioBox*>(control))
            SendCommand(control, wxEVT_RADIOBOX, entry);
        else
            SendCommand(control, wxEVT_CHOICE, entry);
        return true;
    });
}

DialogScript& DialogScript::SetValue(const char* xrcId, int value)
{
    return Action([xrcId, value](wxDialog* dialog, wxString& error) {
        wxWindow* control = FindControl(dialog, xrcId, error);
        if (auto* slider = dynamic_cast<wxSlider*>(control))
        {
            slider->SetValue(value);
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

DialogScript& DialogScript::Do(std::function<void(wxDialog*)> action)
{
    return Action([action](wxDialog* dialog, wxString&) {
        action(dialog);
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
    Current().ending = Ending::Shown;
    return *this;
}

DialogScript& DialogScript::CloseBox()
{
    Action([](wxDialog* dialog, wxString&) {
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
    return ChooseFile(path);
}

DialogScript& DialogScript::ChooseIndex(int entry)
{
    return Answer(wxID_OK, {}, entry);
}

bool DialogScript::Finished() const
{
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
    auto* message = dynamic_cast<wxMessageDialogBase*>(dialog);
    switch (step.match)
    {
    case Match::Any: return true;
    case Match::Message: return message != nullptr;
    case Match::Name:
        return dialog->GetName() == step.nameOrTitle || dialog->GetTitle() == step.nameOrTitle ||
               (message && message->GetCaption() == step.nameOrTitle);
    }
    return false;
}

int DialogScript::Enter(wxDialog* dialog)
{
    wxString title = dialog->GetTitle();
    if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog))
        title = message->GetCaption() + ": " + message->GetMessage();
    const wxString label = dialog->GetName() + " [" + title + "]";
    seen.push_back(label);

    if (next >= steps.size())
    {
        errors.push_back("unexpected dialog " + label);
        return wxID_CANCEL;
    }
    const size_t index = next++;
    const Step& step = steps[index];
    if (!Matches(step, dialog))
    {
        errors.push_back(wxString::Format("step %zu expected \"%s\", got %s", index + 1, step.nameOrTitle, label));
        return wxID_CANCEL;
    }
    if (step.ending == Ending::Answer)
    {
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
        Platform::SetScriptedAnswer(dialog, answer);
        return step.result;
    }
    // Let it show; the actions run from inside its modal loop.
    dialog->CallAfter([this, dialog, index] { RunShown(dialog, index); });
    return wxID_NONE;
}

void DialogScript::Exit(wxDialog*)
{
}

void DialogScript::RunShown(wxDialog* dialog, size_t index)
{
    const Step& step = steps[index];
    for (const auto& action : step.actions)
    {
        wxString error;
        if (!action(dialog, error))
        {
            errors.push_back(wxString::Format("step %zu: %s", index + 1, error));
            break;
        }
        if (!dialog->IsModal())
            break;
    }
    if (dialog->IsModal())
    {
        errors.push_back(wxString::Format("step %zu: %s stayed open", index + 1, dialog->GetName()));
        dialog->EndModal(wxID_CANCEL);
    }
}
}
