#pragma once
// File, folder, message and choice dialogs of both programs. Every such
// dialog goes through these functions, so that a scripted run (the GUI test
// harness, through wxModalDialogHook) can answer it with a path or a choice
// without a person at the keyboard.
#include <wx/arrstr.h>
#include <wx/defs.h>
#include <wx/string.h>

class wxDialog;
class wxPrintData;
class wxWindow;

namespace Lumivex::Platform
{
enum class DialogKind
{
    None,
    Message,
    OpenFile,
    OpenFiles,
    SaveFile,
    Directory,
    Choice
};

// The answer a script gives to a dialog shown by one of the functions below.
struct ScriptedAnswer
{
    int result = wxID_OK;  // what ShowModal returns
    wxArrayString paths;   // chosen file(s) or folder
    int selection = -1;    // chosen entry of a choice dialog, or the
                           // file type entry of a save dialog
};

// Which of the functions below shows this dialog (None when it is not one
// of theirs). Valid from wxModalDialogHook::Enter until the function returns.
DialogKind GetDialogKind(wxDialog* dialog);

// Called from wxModalDialogHook::Enter, before returning answer.result: the
// function that shows the dialog then returns this answer.
void SetScriptedAnswer(wxDialog* dialog, const ScriptedAnswer& answer);

// Where file and folder dialogs start when their caller names no folder:
// a save dialog in the document's folder, else the last folder a dialog was
// answered in; an open dialog in the last folder used, else the document's;
// else the user's documents folder.
void SetDialogDocumentFolder(const wxString& folder);
wxString GetDialogStartFolder(bool saving);
// The folder of the last answered file or folder dialog (empty: none yet).
wxString GetLastDialogFolder();

// The file the print dialog's "Print to File" proposes (GTK otherwise
// proposes "output.pdf" in the current folder; wxWidgets does not pass its
// file name on). Copies of data share the proposal.
void ProposePrintFile(wxPrintData& data, const wxString& path);

// As wxMessageBox: wxOK, wxYES, wxNO or wxCANCEL.
int ShowMessage(const wxString& message, const wxString& caption = "Message", long style = wxOK | wxCENTRE,
                wxWindow* parent = nullptr);

// Empty when cancelled.
wxString AskOpenFile(wxWindow* parent, const wxString& message, const wxString& wildcard,
                     const wxString& defaultDir = wxEmptyString, const wxString& defaultFile = wxEmptyString);
wxArrayString AskOpenFiles(wxWindow* parent, const wxString& message, const wxString& wildcard,
                           const wxString& defaultDir = wxEmptyString);
wxString AskSaveFile(wxWindow* parent, const wxString& message, const wxString& wildcard,
                     const wxString& defaultDir = wxEmptyString, const wxString& defaultFile = wxEmptyString);
// A save dialog without its own overwrite question, which would only see
// the typed name: the caller asks once it knows the file it will write.
// filterIndex comes in as the entry selected at first and goes out as the
// entry selected when the dialog closed (a script's selection, when it
// gives one of the wildcard's entries).
wxString AskSaveFileWithFilter(wxWindow* parent, const wxString& message, const wxString& wildcard,
                               const wxString& defaultDir, const wxString& defaultFile, int& filterIndex);
wxString AskDirectory(wxWindow* parent, const wxString& message, const wxString& defaultPath = wxEmptyString);

// A question with three buttons of the given labels (the first the
// default): wxYES, wxNO or wxCANCEL (also for the close box or Escape).
int AskYesNoCancel(const wxString& message, const wxString& caption, const wxString& yesLabel, const wxString& noLabel,
                   const wxString& cancelLabel, wxWindow* parent = nullptr);

// Index of the chosen entry, -1 when cancelled.
int AskChoice(wxWindow* parent, const wxString& message, const wxString& caption, const wxArrayString& choices,
              int initial = 0);
}
