/*
 * Routes the rows of the shared lookups into members that the callers read once the request
 * returns. Each lookup resets its result and sets the mode first, so a query without rows leaves
 * -1, an empty list or false.
 */
#include "libThumbnail/SqlThumbnailRequest.h"

namespace Lumivex::Sqlite
{
CSqlThumbnailRequest::CSqlThumbnailRequest() : CSqlExecuteRequest("LumivexDB")
{
}

CSqlThumbnailRequest::~CSqlThumbnailRequest() = default;

bool CSqlThumbnailRequest::FindPhoto(const wxString& path, const char* table)
{
    mode = Number;
    numPhoto = -1;
    ExecuteRequest(wxString("SELECT NumPhoto FROM ") + table + " WHERE FullPath = ?", {path});
    return numPhoto >= 0;
}

void CSqlThumbnailRequest::ListFolderPhotos(const int& numFolder)
{
    listPhoto.clear();
    mode = NumberList;
    ExecuteRequest("SELECT NumPhoto FROM PHOTOS WHERE NumFolderCatalog = ?", {numFolder});
}

bool CSqlThumbnailRequest::Exists(const wxString& sql, const CSqlValues& values)
{
    find = false;
    mode = Found;
    ExecuteRequest(sql, values);
    return find;
}

bool CSqlThumbnailRequest::ReadSharedRow(CSqlRowReader& reader)
{
    switch (mode)
    {
    case Found:
        if (reader.GetColumnCount() > 0)
            find = true;
        return true;
    case Number:
        // Several rows overwrite one another, so the last one read gives the number.
        numPhoto = reader.GetIntValue(0);
        return true;
    case NumberList:
        // numPhoto changes here too, so a number found earlier does not survive a listing.
        numPhoto = reader.GetIntValue(0);
        listPhoto.push_back(numPhoto);
        return true;
    default:
        return false;
    }
}
}
