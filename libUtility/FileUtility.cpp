/*
 * Builds the paths the programs use and creates missing folders along the way. Paths to user data
 * start at GetDocumentFolder, which makes the per-user folder before a sub-folder is made in it.
 * Bundled data is looked up from the executable's own location instead. Working files come from
 * GetTempFilePath, and two checks on UTF-8 paths tell whether a path lies in that area and whether
 * its folders are private. Nothing is cached, so each call looks at the disk again.
 */
#include "libUtility/FileUtility.h"

#include <sys/stat.h>

#include <ctime>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "libUtility/WorkingFolder.h"
#include "libUtility/utility.h"

namespace
{
// Makes only the last component, as the folders' parents always exist.
wxString EnsureFolder(const wxString& folder)
{
    if (!wxDir::Exists(folder))
        wxDir::Make(folder, 0777, 0);
    // The path comes back even when creation failed, so a failure first shows when the caller
    // opens a file there.
    return folder;
}

wxString SubFolder(const wxString& name)
{
    return EnsureFolder(JoinPath(GetDocumentFolder(), name));
}

// Drops the folder and the last extension: "/a/cat.tar.gz" gives "cat.tar".
wxString FileTitle(const wxString& path)
{
    wxString title;
    wxFileName::SplitPath(path, nullptr, &title, nullptr);
    return title;
}

wxString RemoveIfAsked(const wxString& path, bool removeExisting)
{
    if (removeExisting && wxFileExists(path))
        wxRemoveFile(path);
    return path;
}
}

wxString JoinPath(const wxString& folder, const wxString& name)
{
    return folder + "/" + name;
}

wxString GetDocumentFolder()
{
    return EnsureFolder(wxStandardPaths::Get().GetDocumentsDir() + "/Lumivex");
}

wxString GetExecutableFolder()
{
    // GetPath without a separator flag leaves no trailing slash, which suits JoinPath, as that
    // adds its own.
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(wxPATH_GET_VOLUME);
}

// The build sets LUMIVEX_DATA_FROM_BINDIR from the install layout: the data
// folder relative to the programs' folder.
#ifndef LUMIVEX_DATA_FROM_BINDIR
#error "LUMIVEX_DATA_FROM_BINDIR must name the installed data folder relative to bin"
#endif

wxString ResourcesFolderOf(const wxString& executableFolder)
{
    const wxString beside = JoinPath(executableFolder, "Resources");
    if (wxDir::Exists(beside))
        return beside;
    // Relative to the executable, so that a moved prefix still finds it. The
    // executable's folder has no links in it (it comes from /proc/self/exe),
    // so dropping "bin/.." by name is safe.
    wxFileName installed = wxFileName::DirName(JoinPath(executableFolder, LUMIVEX_DATA_FROM_BINDIR));
    installed.Normalize(wxPATH_NORM_DOTS);
    const wxString data = installed.GetPath(wxPATH_GET_VOLUME);
    if (wxDir::Exists(data))
        return data;
    return beside;
}

wxString GetResourcesFolder()
{
    return ResourcesFolderOf(GetExecutableFolder());
}

wxString GetTempFilePath(const wxString& name, bool removeExisting)
{
    // A program that opened its own working folder works in it alone.
    const wxString instance = Lumivex::Utility::GetInstanceFolder();
    if (!instance.empty() && !wxDir::Exists(instance))
        mkdir(instance.utf8_str(), 0700);
    return RemoveIfAsked(JoinPath(instance.empty() ? SubFolder("temp") : instance, name), removeExisting);
}

namespace
{
std::string TempFolder()
{
    return std::string(JoinPath(GetDocumentFolder(), "temp").utf8_str());
}

std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
}

bool IsWorkingFilePath(const std::string& path)
{
    // The added slash keeps a sibling such as "temp2/a.jpg" from matching.
    const std::string temp = TempFolder() + "/";
    return path.compare(0, temp.size(), temp) == 0;
}

bool WorkingFileFolderIsPrivate(const std::string& path)
{
    // Every folder from the file's up to "temp" (the instance folder, and
    // those the program makes in it).
    const std::string temp = TempFolder();
    for (std::string folder = FolderPart(path); folder != temp; folder = FolderPart(folder))
        if (folder.size() <= temp.size() || !Lumivex::Utility::IsPrivateFolder(folder))
            return false;
    return Lumivex::Utility::IsPrivateFolder(temp);
}

wxString GetFilePathInFolder(const wxString& name, const wxString& folder, bool removeExisting)
{
    return RemoveIfAsked(JoinPath(folder, name), removeExisting);
}

wxString GetThumbnailPath(const wxString& picturePath)
{
    return JoinPath(SubFolder("Thumbnail"), FileTitle(picturePath) + ".jpg");
}

wxString GetThumbnailVideoPath(const wxString& videoPath, int number)
{
    // Picture 3 of "/v/clip.mp4" becomes "ThumbnailVideo/clip_3.jpg".
    return JoinPath(SubFolder("ThumbnailVideo"), FileTitle(videoPath) + "_" + wxString::Format("%d", number) + ".jpg");
}

wxString GetFaceThumbnailPath(int faceNumber)
{
    return JoinPath(SubFolder("Face"), wxString::Format("%d", faceNumber) + ".jpg");
}

wxString GetFaceDataPath(int faceNumber)
{
    return JoinPath(SubFolder("Face"), wxString::Format("%d", faceNumber) + ".bin");
}

wxString GetPhotoCancelPath()
{
    return JoinPath(GetResourcesFolder(), "photo_cancel.png");
}

wxString GetFileName(const wxString& path)
{
    return wxFileName(path).GetFullName();
}

wxString GetFileExtension(const wxString& path)
{
    return wxFileName(path).GetExt();
}

wxString GetFolderOfFile(const wxString& path)
{
    return wxFileName(path).GetPath(wxPATH_GET_VOLUME);
}

wxString GetFileDateString(const wxString& path)
{
    struct stat info;
    if (stat(ConvertToStdString(path).c_str(), &info) != 0)
        return wxString();
    struct tm local;
    if (localtime_r(&info.st_mtime, &local) == nullptr)
        return wxString();
    char text[32];
    // A result of 0 means the text did not fit and the buffer's content is undefined, so it must
    // not be read.
    if (strftime(text, sizeof(text), "%Y.%m.%d", &local) == 0)
        return wxString();
    return wxString::FromUTF8(text);
}
