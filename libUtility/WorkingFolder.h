#pragma once
// A running program's own working folder inside the per-user "temp"
// folder, so that two instances never share a working file, and the
// clean-up of what a run that was killed left behind.
//
// The folder is "<program>-<pid>-XXXXXX" (made with mkdtemp, mode 0700),
// and the process holds a lock on the file ".lock" inside it for as long as
// it runs. Once a folder is open, GetTempFilePath names its files in it.
// A folder whose lock nobody holds and whose process is gone belongs to a
// run that ended without removing it: the next start removes it, together
// with the working files that run had made beside documents (noted in the
// folder's ".beside" list) and not yet put in place or removed.
//
// Work never saved is kept: while the folder holds changes the user has not
// saved, its ".unsaved" note says so (in the program's own words, which
// name the document). A run killed then, or stopped by a signal, leaves the
// folder with its note; later starts keep it and list it (FindLeftWork)
// until the program takes the work over or the user discards it
// (RemoveLeftWork).
#include <string>
#include <vector>

#include <wx/string.h>

namespace Lumivex::Utility
{
// Removes the folders that ended runs of the program left in tempFolder,
// then makes and locks this process's own one. False (GetTempFilePath then
// keeps the shared folder) when it cannot be made.
bool OpenInstanceFolder(const wxString& tempFolder, const wxString& program);
// Removes the own folder with everything in it, and the working files
// noted beside documents that are still there; GetTempFilePath goes back
// to the shared folder. With keepUnsavedWork, a folder that holds unsaved
// work stays (its note and working files, the beside files gone, the lock
// let go) for a later start to offer.
void CloseInstanceFolder(bool keepUnsavedWork = false);
// The own folder; empty when none is open.
wxString GetInstanceFolder();
// Removes what ended runs of the program left in tempFolder (folders, and
// the noted working files beside documents); the number of folders removed.
// Folders of running instances, anything not of the program's names, and
// folders holding unsaved work (of which only the beside files go) are left
// alone.
int RemoveLeftInstanceFolders(const wxString& tempFolder, const wxString& program);

// Notes in the own folder that it holds work never saved, described by
// `text` (the program's words for its document); an empty text notes that
// it holds none. The note is replaced in one step. Nothing happens without
// an open folder.
void NoteUnsavedWork(const wxString& text);

// A folder an ended run left with unsaved work.
struct LeftWork
{
    wxString folder;
    wxString text;  // as noted
};
// The folders of ended runs of the program in tempFolder that hold unsaved
// work, the last noted first.
std::vector<LeftWork> FindLeftWork(const wxString& tempFolder, const wxString& program);
// Removes such a folder once its work was taken over or discarded; false
// when it is no folder of an ended run of the program (a running instance
// holds its lock).
bool RemoveLeftWork(const wxString& folder, const wxString& program);

// Whether a folder is one the programs keep working files in: a folder
// (not a link) of this user's own that nobody else can write into, so that
// nobody else can plant a link or a file among its files.
bool IsPrivateFolder(const std::string& folder);

// The name prefix of the working files made beside documents by this
// process: ".lumivex-<pid>-".
std::string WorkingFilePrefix();
// Notes a working file made beside a document, so that a later start can
// remove it should this run be killed before it is put in place or removed.
// Nothing happens without an open folder.
void NoteWorkingFileBeside(const std::string& path);
}
