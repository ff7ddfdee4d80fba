#pragma once
// The file dialogs of the programs: open one or more pictures, choose a
// target name whose type the chosen file type entry decides, choose pages
// of a multi-page file, and save or export the shown picture or file. Each
// call runs its dialog modally on the UI thread and keeps no state.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <vector>

class CPicture;
class wxWindow;

// The wildcard of every picture file dialog: 20 types, PDF first; each
// entry matches its extension in lower and in upper case.
wxString GetPictureFileFilter();
// The wildcard of the open dialogs: first one entry for every file they
// can take (PDFs and every picture format read), then the 20 above.
wxString GetPictureOpenFilter();
// Empty when cancelled.
wxArrayString SelectPictureFiles();
wxString SelectPictureFile();
// The chosen folder and name with the save extension of the chosen file
// type entry; empty for an empty proposal, a cancel, an entry past the save
// table, or a "no" to replacing an existing file.
// proposedName, when given, is the name proposed instead of the proposed
// path's (a document known by another name than its working file's).
wxString ChooseSaveFileName(wxWindow* parent, const wxString& proposedPath,
                            const wxString& proposedName = wxEmptyString);
// Ticked page indices in ascending order, from 0; empty when the path is
// empty or the dialog was not confirmed.
std::vector<int> SelectPagesToExtract(wxWindow* parent, const wxString& path);
// The picture (stays the caller's) or, without one, the shown file under a
// new name; the completion message only when something was written.
void SavePictureFileAs(wxWindow* parent, CPicture* picture, const wxString& shownPath,
                       const wxString& proposedName = wxEmptyString);
// The shown file in the chosen format, the chosen pages of a multi-page
// file as separate files name_<page>.ext.
void ExportPicturePages(wxWindow* parent, const wxString& shownPath);

// The page file ExportPicturePages writes for one page of a target.
wxString GetExportPageFileName(const wxString& target, const int& page);
