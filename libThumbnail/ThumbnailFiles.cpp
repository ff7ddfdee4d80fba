#include "libThumbnail/ThumbnailFiles.h"

#include "libPicture/CachedJpeg.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

#include <wx/arrstr.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace Lumivex::Sqlite
{
namespace
{
// Looked up once: finding the documents folder reads the environment
// through a buffer of the toolkit's own that is not safe for two
// threads, and loader threads name thumbnail files all the time. The
// grid looks it up on the UI thread when it is made.
const wxString& DocumentFolderOnce()
{
    static const wxString folder = GetDocumentFolder();
    return folder;
}

wxString FolderOfDocuments(const wxString& name)
{
    const wxString folder = JoinPath(DocumentFolderOnce(), name);
    if (!wxDir::Exists(folder))
    {
        wxLogNull quiet;
        wxFileName::Mkdir(folder, 0777, wxPATH_MKDIR_FULL);
    }
    return folder;
}

// Unique within the process; the process id keeps two programs apart.
wxString TemporaryNameFor(const wxString& path)
{
    static std::atomic<unsigned> counter{0};
    return path + wxString::Format(".%d-%u.part", static_cast<int>(getpid()), counter.fetch_add(1));
}
}

void LookUpThumbnailFolders()
{
    DocumentFolderOnce();
}

wxString PhotoThumbnailFile(int photo)
{
    return JoinPath(ThumbnailFolder(), wxString::Format("%d.jpg", photo));
}

wxString PhotoFrameFile(int photo, int frame)
{
    return JoinPath(ThumbnailVideoFolder(), wxString::Format("%d_%d.jpg", photo, frame));
}

wxString ThumbnailFolder()
{
    return FolderOfDocuments("Thumbnail");
}

wxString ThumbnailVideoFolder()
{
    return FolderOfDocuments("ThumbnailVideo");
}

void RemoveThumbnailFile(const wxString& path)
{
    RemoveCachedJpeg(path);
    if (wxFileExists(path))
    {
        wxLogNull quiet;
        wxRemoveFile(path);
    }
}

void RemoveFolderFiles(const wxString& folder)
{
    if (!wxDir::Exists(folder))
        return;
    wxArrayString files;
    {
        wxLogNull quiet;
        wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES);
    }
    for (const wxString& file : files)
        RemoveThumbnailFile(file);
}

bool WriteThumbnailFile(const wxString& path, const void* data, size_t size, bool replace)
{
    if (data == nullptr || size == 0)
        return false;
    const wxString temporary = TemporaryNameFor(path);
    wxLogNull quiet;
    if (!WriteBufferToFile(temporary, data, static_cast<int64_t>(size)))
    {
        wxRemoveFile(temporary);
        return false;
    }
    const std::string from = ConvertToStdString(temporary);
    const std::string to = ConvertToStdString(path);
    bool moved = false;
    if (replace)
        moved = std::rename(from.c_str(), to.c_str()) == 0;
    else
        // A hard link fails when the name is taken: no other writer's
        // file is ever replaced.
        moved = ::link(from.c_str(), to.c_str()) == 0;
    if (!replace || !moved)
        ::unlink(from.c_str());
    if (moved)
        RemoveCachedJpeg(path);
    return moved;
}

std::vector<uint8_t> EncodeJpeg(const wxImage& picture)
{
    std::vector<uint8_t> bytes;
    if (!picture.IsOk())
        return bytes;
    wxMemoryOutputStream stream;
    {
        wxLogNull quiet;
        if (!picture.SaveFile(stream, wxBITMAP_TYPE_JPEG))
            return bytes;
    }
    bytes.resize(stream.GetSize());
    if (!bytes.empty())
        stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}
}
