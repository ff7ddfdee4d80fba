/*
 * Runs each dialog modally and turns the user's input, or an answer stored by a script, into a
 * plain return value. A ModalRun enters the dialog in a map keyed by its pointer before ShowModal,
 * which lets a hook running inside that call ask for its kind and leave an answer. Once ShowModal
 * returns, the asking function reads either that answer or the dialog's own getters. Accepted file
 * and folder dialogs also update a shared folder memory, from which later ones take their starting
 * folder.
 */
#include "platform/dialogs/CommonDialogs.h"

#include <algorithm>
#include <map>

#include <dlfcn.h>

#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/cmndata.h>
#ifdef __WXGTK__
#include <wx/gtk/print.h>
#endif
#include <wx/stdpaths.h>

namespace Lumivex::Platform
{
namespace
{
struct Shown
{
    DialogKind kind = DialogKind::None;
    // Kept apart from the answer because a script may give an empty one, which must not be
    // mistaken for no script at all.
    bool scripted = false;
    ScriptedAnswer answer;
};

// Either folder can be empty or have vanished from the disk since it was stored, so
// GetDialogStartFolder tests both before use.
struct Folders
{
    wxString document;
    wxString last;
};

Folders& DialogFolders()
{
    static Folders folders;
    return folders;
}

void RememberFolderOf(const wxString& path, bool isFolder = false)
{
    if (path.empty())
        return;
    // A path of /a/b taken as a file yields /a, so a chosen folder has to be flagged to be kept
    // whole. A bare file name has no folder part and leaves the old value in place.
    const wxString folder = isFolder ? path : wxFileName(path).GetPath();
    if (!folder.empty())
        DialogFolders().last = folder;
}

// Dialogs currently inside ShowModal through this file; UI thread only.
std::map<wxDialog*, Shown>& ShownDialogs()
{
    static std::map<wxDialog*, Shown> shown;
    return shown;
}

// Registers the dialog for the duration of one ShowModal and hands back
// either the script's answer or what the user did.
class ModalRun
{
public:
    // The entry has to exist before ShowModal, since SetScriptedAnswer ignores dialogs it cannot
    // find. Declare a ModalRun after its dialog, so that the entry goes before the dialog does.
    ModalRun(wxDialog* dialog, DialogKind kind) : dialog(dialog) { ShownDialogs()[dialog].kind = kind; }
    // The dialogs live on the stack, so a later one can have the same address; an entry left
    // behind would hand it the old answer.
    ~ModalRun() { ShownDialogs().erase(dialog); }

    int Run()
    {
        result = dialog->ShowModal();
        return result;
    }
    // The reference holds while this object lives: map entries stay put when a nested dialog adds
    // or removes its own.
    const Shown& State() const { return ShownDialogs()[dialog]; }
    bool Scripted() const { return State().scripted; }
    int Result() const { return result; }

private:
    wxDialog* dialog;
    int result = wxID_CANCEL;
};

// ShowModal returns button ids, while callers expect the wxYES family of flags. An id not listed,
// such as that of a closed window, counts as cancel.
int MessageResult(int id)
{
    switch (id)
    {
    case wxID_YES:
        return wxYES;
    case wxID_NO:
        return wxNO;
    case wxID_OK:
        return wxOK;
    case wxID_HELP:
        return wxHELP;
    default:
        return wxCANCEL;
    }
}

wxArrayString RunFileDialog(wxFileDialog& dialog, DialogKind kind)
{
    ModalRun run(&dialog, kind);
    wxArrayString paths;
    if (run.Run() != wxID_OK)
        return paths;
    // A hook can end ShowModal without the dialog ever appearing, so the script's paths are taken
    // from its answer and not from the dialog.
    if (run.Scripted())
        paths = run.State().answer.paths;
    else if (kind == DialogKind::OpenFiles)
        dialog.GetPaths(paths);
    else
        paths.Add(dialog.GetPath());
    if (!paths.IsEmpty())
        RememberFolderOf(paths[0]);
    return paths;
}

wxString StartIn(const wxString& asked, bool saving)
{
    return asked.empty() ? GetDialogStartFolder(saving) : asked;
}

// The choice list tall and wide enough for every entry (up to a screen's
// worth): wxWidgets gives it a fixed size that cuts the third entry.
void FitListToEntries(wxDialog& dialog, const wxArrayString& choices)
{
    wxListBox* list = nullptr;
    // A failed cast sets list back to null, so without a list box the loop ends with null and the
    // dialog keeps its size.
    for (wxWindow* child : dialog.GetChildren())
        if ((list = dynamic_cast<wxListBox*>(child)) != nullptr)
            break;
    if (list == nullptr || choices.IsEmpty())
        return;
    int width = 0;
    int rowHeight = 0;
    for (const wxString& choice : choices)
    {
        const wxSize text = list->GetTextExtent(choice);
        width = std::max(width, text.GetWidth());
        rowHeight = std::max(rowHeight, text.GetHeight());
    }
    // A GTK list row is its text with a few pixels above and below.
    rowHeight += list->FromDIP(8);
    // Half the usable screen height is the limit. Three entries with text 17 high, at a scale of
    // 1, give rows of 25 and a list of 3 * 25 + 6 = 81.
    const int screen = wxGetClientDisplayRect().GetHeight() / 2;
    const int height = std::min(screen, rowHeight * static_cast<int>(choices.size()) + list->FromDIP(6));
    const wxSize best = list->GetBestSize();
    // The list's own best size is the lower bound, so short entries do not shrink it.
    list->SetMinSize(wxSize(std::max(best.GetWidth(), width + list->FromDIP(40)), std::max(best.GetHeight(), height)));
    dialog.Layout();
    dialog.Fit();
    // Centring comes last because Fit changes the dialog's size.
    dialog.Centre();
}

wxString First(const wxArrayString& paths)
{
    return paths.IsEmpty() ? wxString() : paths[0];
}
}

void SetDialogDocumentFolder(const wxString& folder)
{
    DialogFolders().document = folder;
}

wxString GetDialogStartFolder(bool saving)
{
    const Folders& folders = DialogFolders();
    const wxString& first = saving ? folders.document : folders.last;
    const wxString& second = saving ? folders.last : folders.document;
    // If the document folder is /d and no longer exists, a save dialog falls through to the last
    // used folder.
    for (const wxString* folder : {&first, &second})
        if (!folder->empty() && wxFileName::DirExists(*folder))
            return *folder;
    return wxStandardPaths::Get().GetDocumentsDir();
}

wxString GetLastDialogFolder()
{
    return DialogFolders().last;
}

void ProposePrintFile(wxPrintData& data, const wxString& path)
{
    data.SetFilename(path);
#ifdef __WXGTK__
    // GTK's own setting, set through the toolkit wxWidgets has loaded (the
    // build has wxWidgets' headers, not GTK's).
    using SetSetting = void (*)(void*, const char*, const char*);
    // Looked up once and kept. When the function or GTK's print settings are absent, just the file
    // name set above applies.
    static const auto set = reinterpret_cast<SetSetting>(dlsym(RTLD_DEFAULT, "gtk_print_settings_set"));
    auto* native = dynamic_cast<wxGtkPrintNativeData*>(data.GetNativeData());
    if (set != nullptr && native != nullptr && native->GetPrintConfig() != nullptr)
        set(native->GetPrintConfig(), "output-uri", wxFileName::FileNameToURL(wxFileName(path)).utf8_str());
#endif
}

DialogKind GetDialogKind(wxDialog* dialog)
{
    // Uses find, since indexing the map would register a dialog that was merely asked about.
    auto found = ShownDialogs().find(dialog);
    return found == ShownDialogs().end() ? DialogKind::None : found->second.kind;
}

void SetScriptedAnswer(wxDialog* dialog, const ScriptedAnswer& answer)
{
    auto found = ShownDialogs().find(dialog);
    if (found == ShownDialogs().end())
        return;
    // The result field plays no part here: the hook itself returns it from Enter, and ShowModal
    // passes it on.
    found->second.scripted = true;
    found->second.answer = answer;
}

int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    // The same mapping of styles onto buttons as wxMessageBox.
    long dialogStyle = style;
    // An icon in style is kept. Otherwise wxYES_NO, which contains wxYES, gets the question mark
    // and a plain wxOK the information sign.
    if (!(style & (wxICON_MASK)))
        dialogStyle |= (style & wxYES) ? wxICON_QUESTION : wxICON_INFORMATION;
    wxMessageDialog dialog(parent, message, caption, dialogStyle);
    ModalRun run(&dialog, DialogKind::Message);
    return MessageResult(run.Run());
}

wxString AskOpenFile(wxWindow* parent, const wxString& message, const wxString& wildcard, const wxString& defaultDir,
                     const wxString& defaultFile)
{
    wxFileDialog dialog(parent, message, StartIn(defaultDir, false), defaultFile, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return First(RunFileDialog(dialog, DialogKind::OpenFile));
}

wxArrayString AskOpenFiles(wxWindow* parent, const wxString& message, const wxString& wildcard,
                           const wxString& defaultDir)
{
    wxFileDialog dialog(parent, message, StartIn(defaultDir, false), wxEmptyString, wildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    return RunFileDialog(dialog, DialogKind::OpenFiles);
}

wxString AskSaveFile(wxWindow* parent, const wxString& message, const wxString& wildcard, const wxString& defaultDir,
                     const wxString& defaultFile)
{
    wxFileDialog dialog(parent, message, StartIn(defaultDir, true), defaultFile, wildcard,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return First(RunFileDialog(dialog, DialogKind::SaveFile));
}

wxString AskSaveFileWithFilter(wxWindow* parent, const wxString& message, const wxString& wildcard,
                               const wxString& defaultDir, const wxString& defaultFile, int& filterIndex)
{
    wxFileDialog dialog(parent, message, StartIn(defaultDir, true), defaultFile, wildcard, wxFD_SAVE);
    // A negative index leaves the dialog's own first selection alone.
    if (filterIndex >= 0)
        dialog.SetFilterIndex(filterIndex);
    ModalRun run(&dialog, DialogKind::SaveFile);
    // Cancelling leaves the caller's filterIndex unchanged.
    if (run.Run() != wxID_OK)
        return wxString();
    if (run.Scripted())
    {
        const ScriptedAnswer& answer = run.State().answer;
        // A selection of -1 means the script named no file type, so the one preset in the dialog
        // stands.
        if (answer.selection >= 0)
            filterIndex = answer.selection;
        else
            filterIndex = dialog.GetFilterIndex();
        RememberFolderOf(First(answer.paths));
        return First(answer.paths);
    }
    filterIndex = dialog.GetFilterIndex();
    RememberFolderOf(dialog.GetPath());
    return dialog.GetPath();
}

wxString AskDirectory(wxWindow* parent, const wxString& message, const wxString& defaultPath)
{
    wxDirDialog dialog(parent, message, StartIn(defaultPath, false), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    ModalRun run(&dialog, DialogKind::Directory);
    if (run.Run() != wxID_OK)
        return wxString();
    const wxString folder = run.Scripted() ? First(run.State().answer.paths) : dialog.GetPath();
    // Flagged as a folder, so that the chosen folder itself is remembered and not its parent.
    RememberFolderOf(folder, true);
    return folder;
}

int AskYesNoCancel(const wxString& message, const wxString& caption, const wxString& yesLabel, const wxString& noLabel,
                   const wxString& cancelLabel, wxWindow* parent)
{
    wxMessageDialog dialog(parent, message, caption, wxYES_NO | wxCANCEL | wxYES_DEFAULT | wxICON_QUESTION | wxCENTRE);
    dialog.SetYesNoCancelLabels(yesLabel, noLabel, cancelLabel);
    ModalRun run(&dialog, DialogKind::Message);
    const int answer = MessageResult(run.Run());
    return answer == wxYES || answer == wxNO ? answer : wxCANCEL;
}

int AskChoice(wxWindow* parent, const wxString& message, const wxString& caption, const wxArrayString& choices,
              int initial)
{
    wxSingleChoiceDialog dialog(parent, message, caption, choices);
    FitListToEntries(dialog, choices);
    // An initial index out of range is ignored, and the dialog keeps its default selection.
    if (initial >= 0 && initial < static_cast<int>(choices.size()))
        dialog.SetSelection(initial);
    ModalRun run(&dialog, DialogKind::Choice);
    if (run.Run() != wxID_OK)
        return -1;
    if (!run.Scripted())
        return dialog.GetSelection();
    int selection = run.State().answer.selection;
    // A script's index is checked against the list: with three choices, 3 gives -1, the same as
    // cancelling.
    return selection >= 0 && selection < static_cast<int>(choices.size()) ? selection : -1;
}
}
