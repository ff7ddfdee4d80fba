#pragma once

// The catalogue's files still waiting for a thumbnail (view
// PHOTOSWIHOUTTHUMBNAIL_VIEW of "LumivexDB"). Without the connection the
// count is 0 and no name is listed.

#include "database/SqlExecuteRequest.h"

#include <wx/string.h>

#include <vector>

namespace Lumivex::Sqlite
{
class CSqlPhotosWithoutThumbnail : public CSqlExecuteRequest
{
public:
    CSqlPhotosWithoutThumbnail();
    ~CSqlPhotosWithoutThumbnail() override;

    int GetCount();
    // Appends at most limit distinct names to the list (a null list or a
    // limit below 1 asks nothing).
    void GetPhotoList(std::vector<wxString>* list, const int& limit);

    int ProcessResult(CSqlRowReader& reader) override;

private:
    enum Mode : int
    {
        PathList = 0,
        Count = 1
    };

    int mode = PathList;
    int count = 0;
    int limit = 0;
    std::vector<wxString>* destination = nullptr;
    wxString spareText;
};
}
