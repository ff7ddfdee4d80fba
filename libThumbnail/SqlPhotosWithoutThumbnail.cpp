/*
 * Counts or lists paths through one row handler. The mode set before each request tells
 * ProcessResult whether column 0 is the count or a path. Both the mode and the destination list
 * are members, so one request must end before the next begins.
 */
#include "libThumbnail/SqlPhotosWithoutThumbnail.h"

namespace Lumivex::Sqlite
{
CSqlPhotosWithoutThumbnail::CSqlPhotosWithoutThumbnail() : CSqlExecuteRequest("LumivexDB")
{
}

CSqlPhotosWithoutThumbnail::~CSqlPhotosWithoutThumbnail() = default;

int CSqlPhotosWithoutThumbnail::GetCount()
{
    count = 0;
    mode = Count;
    ExecuteRequest("SELECT count(*) from PHOTOSWIHOUTTHUMBNAIL_VIEW");
    return count;
}

void CSqlPhotosWithoutThumbnail::GetPhotoList(std::vector<wxString>* list, const int& wanted)
{
    if (list == nullptr || wanted < 1)
        return;
    mode = PathList;
    limit = wanted;
    destination = list;
    ExecuteRequest("SELECT DISTINCT FullPath from PHOTOSWIHOUTTHUMBNAIL_VIEW LIMIT ?", {limit});
    // Dropped at once, so no later row can reach a list the caller has since destroyed.
    destination = nullptr;
}

int CSqlPhotosWithoutThumbnail::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        if (mode == Count)
            count = reader.GetIntValue(0);
        else if (destination != nullptr)
            destination->push_back(reader.GetText(0));
        ++rows;
    }
    return rows;
}
}
