#pragma once
// The per-user folder, the Resources folder beside the executable (or, for an
// installed copy, the data folder of its prefix), and the names of what lies
// in them. Functions that name a file in a sub-folder make that sub-folder
// when it is missing.
#include <string>

#include <wx/string.h>

wxString GetDocumentFolder();
wxString GetResourcesFolder();
// The Resources folder of a program in executableFolder: "Resources" beside
// it when that folder exists (the build tree), else the installed data folder
// relative to it ("../share/lumivex" by default) when that exists, else
// "Resources" beside it all the same. Never created.
wxString ResourcesFolderOf(const wxString& executableFolder);
wxString GetExecutableFolder();
// A working file: in the program's own folder once it has opened one
// (WorkingFolder.h), else in the per-user "temp" folder.
wxString GetTempFilePath(const wxString& name, bool removeExisting);
// Whether a path (UTF-8) names one of those working files. They are the
// programs' own: opened without following a link, and only while their
// folder and the "temp" folder around it are the user's own and nobody
// else can write into them (WorkingFileFolderIsPrivate).
bool IsWorkingFilePath(const std::string& path);
bool WorkingFileFolderIsPrivate(const std::string& path);
wxString GetFilePathInFolder(const wxString& name, const wxString& folder, bool removeExisting);
wxString JoinPath(const wxString& folder, const wxString& name);
wxString GetThumbnailPath(const wxString& picturePath);
wxString GetThumbnailVideoPath(const wxString& videoPath, int number);
wxString GetFaceThumbnailPath(int faceNumber);
wxString GetFaceDataPath(int faceNumber);
wxString GetPhotoCancelPath();
wxString GetFileName(const wxString& path);
wxString GetFileExtension(const wxString& path);
wxString GetFolderOfFile(const wxString& path);
// Modification time as "%Y.%m.%d" in local time; empty when the file cannot
// be examined.
wxString GetFileDateString(const wxString& path);
