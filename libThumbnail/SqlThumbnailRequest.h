#pragma once

// What the catalogue's thumbnail requests share: the connection name, the
// photo number found by a lookup (-1 when none was found), the list of
// photo numbers of a folder and the found flag, and the rows that fill
// them.

#include "database/SqlExecuteRequest.h"

#include <wx/string.h>

#include <vector>

namespace Lumivex::Sqlite
{
class CSqlThumbnailRequest : public CSqlExecuteRequest
{
public:
    CSqlThumbnailRequest();
    ~CSqlThumbnailRequest() override;

protected:
    // Modes of the shared rows; the subclasses number theirs apart.
    enum SharedMode : int
    {
        Found = 2,
        Number = 6,
        NumberList = 7
    };

    // The path's number in PHOTOS (or the table named); true when found.
    bool FindPhoto(const wxString& path, const char* table = "PHOTOS");
    // The numbers of the folder's photos, into the list.
    void ListFolderPhotos(const int& numFolder);
    // Runs the query with the found flag cleared; the flag.
    bool Exists(const wxString& sql, const CSqlValues& values);
    // One row of a shared mode; false for a mode of the subclass.
    bool ReadSharedRow(CSqlRowReader& reader);

    std::vector<int> listPhoto;
    int mode = 0;
    bool find = false;
    int numPhoto = -1;
};
}
