/*
 * Keeps a JPEG file on disk and a database row together for a picture thumbnail. The photo number
 * names the file, so a path is first turned into a number: reading and deleting look it up in
 * PHOTOSTHUMBNAIL, where a file without a row counts as absent, while storing asks PHOTOS because
 * no row need exist yet. The delete calls remove files before rows, and insertion writes the file
 * before its row. The lookups share the inherited mode, number and list, so one request must
 * finish before another starts.
 */
#include "libThumbnail/SqlThumbnail.h"

#include "libThumbnail/ThumbnailFiles.h"
#include "libPicture/CachedJpeg.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <cstdio>

namespace Lumivex::Sqlite
{
CSqlThumbnail::CSqlThumbnail() = default;

CSqlThumbnail::~CSqlThumbnail() = default;

bool CSqlThumbnail::DeleteThumbnail(const int& number)
{
    RemoveThumbnailFile(PhotoThumbnailFile(number));
    return ExecuteRequestWithNoResult(
               "DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)",
               {number}) != -1;
}

bool CSqlThumbnail::DeleteThumbnail(const wxString& path)
{
    // The number is read from the row deleted below, so the file has to go first; afterwards the
    // path would no longer lead to it.
    if (FindPhoto(path, "PHOTOSTHUMBNAIL"))
        RemoveThumbnailFile(PhotoThumbnailFile(numPhoto));
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath = ?", {path}) != -1;
}

bool CSqlThumbnail::DeleteThumbnailFolder(const int& numFolder)
{
    ListFolderPhotos(numFolder);
    for (const int number : listPhoto)
        RemoveThumbnailFile(PhotoThumbnailFile(number));
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS "
                                      "WHERE NumFolderCatalog = ?)",
                                      {numFolder}) != -1;
}

void CSqlThumbnail::EraseThumbnail(const int& number)
{
    // The waiting row is added first: if the second statement fails the photo is still queued,
    // whereas the reverse order could leave it with neither a waiting row nor a thumbnail row.
    ExecuteRequestWithNoResult("INSERT INTO PHOTOSWIHOUTTHUMBNAIL (FullPath, Priority, ProcessStart) SELECT "
                               "FullPath, 1, 0 FROM PHOTOS WHERE NumPhoto = ?",
                               {number});
    ExecuteRequestWithNoResult(
        "DELETE FROM PHOTOSTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)", {number});
}

bool CSqlThumbnail::DeleteAllThumbnail()
{
    RemoveFolderFiles(ThumbnailFolder());
    return ExecuteRequestWithNoResult("DELETE FROM PHOTOSTHUMBNAIL") != -1;
}

std::vector<int> CSqlThumbnail::GetThumbnailNumbers()
{
    listPhoto.clear();
    mode = NumberList;
    ExecuteRequest("SELECT NumPhoto FROM PHOTOSTHUMBNAIL");
    return listPhoto;
}

CPicture* CSqlThumbnail::GetPictureThumbnail(const wxString& path)
{
    if (!FindPhoto(path, "PHOTOSTHUMBNAIL"))
        return nullptr;
    const wxString file = PhotoThumbnailFile(numPhoto);
    if (!wxFileExists(file))
        return nullptr;
    auto* picture = new CPicture();
    picture->SetwxImage(LoadCachedJpeg(file));
    picture->SetFilename(file);
    return picture;
}

wxImage CSqlThumbnail::GetThumbnail(const wxString& path)
{
    wxLogNull quiet;
    if (FindPhoto(path, "PHOTOSTHUMBNAIL"))
    {
        const wxString file = PhotoThumbnailFile(numPhoto);
        if (wxFileExists(file))
            return LoadCachedJpeg(file);
    }
    // Not in the store yet: the caller makes it.
    LUMIVEX_TRACE("no stored thumbnail for %s\n", static_cast<const char*>(path.utf8_str()));
    return wxImage();
}

bool CSqlThumbnail::InsertThumbnail(const wxString& path, const uint8_t* data, const size_t& size, const int& width,
                                    const int& height, const wxString& hash)
{
    if (!FindPhoto(path))
        return false;
    // The next lookup overwrites numPhoto, so the number is kept here for both file and row. The
    // file is written first: a failed write then leaves no row pointing at a missing file.
    const int number = numPhoto;
    if (!WriteThumbnailFile(PhotoThumbnailFile(number), data, size, true))
        return false;
    return ExecuteRequestWithNoResult(
               "INSERT INTO PHOTOSTHUMBNAIL (NumPhoto, FullPath, width, height, hash) VALUES(?, ?, ?, ?, ?)",
               {number, path, width, height, hash}) > 0;
}

bool CSqlThumbnail::TestThumbnail(const wxString& path, const wxString& hash)
{
    // A row stored under hash a1 and asked for with b2 is not found, so its file and row are
    // removed and the caller gets false, as for a path that was never stored.
    const bool found = Exists("SELECT NumPhoto FROM PHOTOSTHUMBNAIL WHERE FullPath = ? and hash = ?", {path, hash});
    if (!found)
        DeleteThumbnail(path);
    return found;
}

bool CSqlThumbnail::TestThumbnail(const wxString& path)
{
    const bool found = Exists("SELECT NumPhoto FROM PHOTOSTHUMBNAIL WHERE FullPath = ?", {path});
    if (!found)
        DeleteThumbnail(path);
    return found;
}

int CSqlThumbnail::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        ReadSharedRow(reader);
        ++rows;
    }
    return rows;
}
}
