/*
 * Stores the frames of a video, or the pages of a document, as one file per frame plus a
 * VIDEOTHUMBNAIL row, both keyed by photo number and frame number. When a call starts from a path,
 * the number for the file name comes from PHOTOS, whether or not a frame is stored yet. The delete
 * calls remove files before rows, and insertion writes the file before its row. ProcessResult
 * offers each row to the shared handler first, then fills the frame record or the count according
 * to the mode set by the request.
 */
#include "libThumbnail/SqlThumbnailVideo.h"

#include "libThumbnail/ThumbnailFiles.h"
#include "libPicture/CachedJpeg.h"
#include "libPicture/FrameThumbnail.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"

#include <wx/filefn.h>
#include <wx/log.h>

#include <cstdio>

namespace Lumivex::Sqlite
{
CSqlThumbnailVideo::CSqlThumbnailVideo() = default;

CSqlThumbnailVideo::~CSqlThumbnailVideo() = default;

// The first ThumbnailVideoFrames numbers are tried even across gaps; beyond them the loop goes on
// until a file is missing. With files 0 to 24 it removes all 25 and stops at number 25.
void CSqlThumbnailVideo::RemoveFrameFiles(int number)
{
    // Pages beyond the twentieth of a long document have files too.
    for (int frame = 0; frame < ThumbnailVideoFrames || wxFileExists(PhotoFrameFile(number, frame)); ++frame)
        RemoveThumbnailFile(PhotoFrameFile(number, frame));
}

bool CSqlThumbnailVideo::DeleteThumbnailVideo(const int& number)
{
    RemoveFrameFiles(number);
    return ExecuteRequestWithNoResult(
               "DELETE FROM VIDEOTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)",
               {number}) != -1;
}

bool CSqlThumbnailVideo::DeleteThumbnailVideo(const wxString& path)
{
    if (FindPhoto(path))
        RemoveFrameFiles(numPhoto);
    return ExecuteRequestWithNoResult("DELETE FROM VIDEOTHUMBNAIL WHERE FullPath = ?", {path}) != -1;
}

bool CSqlThumbnailVideo::DeleteThumbnailVideoFolder(const int& numFolder)
{
    ListFolderPhotos(numFolder);
    for (const int number : listPhoto)
        RemoveFrameFiles(number);
    return ExecuteRequestWithNoResult("DELETE FROM VIDEOTHUMBNAIL WHERE FullPath in (SELECT FullPath FROM PHOTOS "
                                      "WHERE NumFolderCatalog = ?)",
                                      {numFolder}) != -1;
}

bool CSqlThumbnailVideo::DeleteAllThumbnailVideo()
{
    RemoveFolderFiles(ThumbnailVideoFolder());
    return ExecuteRequestWithNoResult("DELETE FROM VIDEOTHUMBNAIL") != -1;
}

int CSqlThumbnailVideo::GetNbThumbnailVideo(const wxString& path)
{
    count = 0;
    mode = Count;
    ExecuteRequest("SELECT count(*) as nbResult FROM VIDEOTHUMBNAIL WHERE FullPath = ?", {path});
    return count;
}

void CSqlThumbnailVideo::GetVideoThumbnail(const wxString& path, const int& numFrame, CFrameThumbnail* frame)
{
    if (frame == nullptr || !FindPhoto(path))
        return;
    const int number = numPhoto;
    // The row handler writes straight into the caller's frame, so the pointer is set only while
    // the request runs. Without a row the frame keeps its earlier values, and the file is still
    // loaded if it exists.
    frameRecord = frame;
    mode = FrameRow;
    ExecuteRequest("SELECT rotation, percent, timePosition FROM VIDEOTHUMBNAIL WHERE NumPhoto = ? and numVideo = ?",
                   {number, numFrame});
    frameRecord = nullptr;
    const wxString file = PhotoFrameFile(number, numFrame);
    if (!wxFileExists(file))
        return;
    wxLogNull quiet;
    // A file that fails to load gives way to the picture at GetPhotoCancelPath, while filename
    // still names the frame's own file.
    if (!frame->image.LoadFile(file, wxBITMAP_TYPE_ANY))
        frame->image.LoadFile(GetPhotoCancelPath(), wxBITMAP_TYPE_ANY);
    frame->filename = file;
}

wxImage CSqlThumbnailVideo::GetThumbnailVideo(const wxString& path, const int& numFrame)
{
    wxLogNull quiet;
    if (FindPhoto(path))
    {
        const wxString file = PhotoFrameFile(numPhoto, numFrame);
        if (wxFileExists(file))
            return LoadCachedJpeg(file);
    }
    // Not in the store yet: the caller makes it.
    LUMIVEX_TRACE("no stored thumbnail for %s\n", static_cast<const char*>(path.utf8_str()));
    return wxImage();
}

bool CSqlThumbnailVideo::InsertThumbnailVideo(const wxString& path, const uint8_t* data, const size_t& size,
                                              const int& width, const int& height, const int& numFrame,
                                              const int& rotation, const int& percent, const int& timePosition)
{
    if (!FindPhoto(path))
        return false;
    const int number = numPhoto;
    const wxString file = PhotoFrameFile(number, numFrame);
    // An existing file is kept and ends the call with no new row, in contrast to the picture
    // store, which replaces its file.
    if (wxFileExists(file) || !WriteThumbnailFile(file, data, size, false))
        return false;
    return ExecuteRequestWithNoResult("INSERT INTO VIDEOTHUMBNAIL (NumPhoto, FullPath, numVideo, rotation, percent, "
                                      "timePosition, width, height) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                                      {number, path, numFrame, rotation, percent, timePosition, width, height}) > 0;
}

bool CSqlThumbnailVideo::TestThumbnailVideo(const int& number, const int& numFrame)
{
    // Asks for the row alone; whether the frame's file exists is not checked.
    return Exists("SELECT NumPhoto FROM VIDEOTHUMBNAIL WHERE numPhoto = ? and numVideo = ?", {number, numFrame});
}

int CSqlThumbnailVideo::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        // False means the mode belongs to this class, so the row is still unread.
        if (!ReadSharedRow(reader))
        {
            if (mode == FrameRow && frameRecord != nullptr)
            {
                frameRecord->delay = reader.GetIntValue(0);
                frameRecord->percent = reader.GetIntValue(1);
                frameRecord->index = reader.GetIntValue(2);
            }
            else if (mode == Count)
                count = reader.GetIntValue(0);
        }
        ++rows;
    }
    return rows;
}
}
