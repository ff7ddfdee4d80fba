#pragma once

// Picture thumbnails of the catalogue ("LumivexDB"): the PHOTOSTHUMBNAIL rows
// and their JPEG files "Thumbnail/<photo>.jpg" in the per-user folder.
// Without the connection every query finds nothing, so no file is touched
// on behalf of a photo that was not found.

#include "libThumbnail/SqlThumbnailRequest.h"

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CPicture;

namespace Lumivex::Sqlite
{
class CSqlThumbnail : public CSqlThumbnailRequest
{
public:
    CSqlThumbnail();
    ~CSqlThumbnail() override;

    // Removes the photo's file and its rows; true unless the statement failed.
    bool DeleteThumbnail(const int& numPhoto);
    bool DeleteThumbnail(const wxString& path);
    bool DeleteThumbnailFolder(const int& numFolder);
    // Lists the photo as waiting again and drops its row; the file stays.
    void EraseThumbnail(const int& numPhoto);
    // Every file of the folder "Thumbnail", then every row.
    bool DeleteAllThumbnail();
    std::vector<int> GetThumbnailNumbers();
    // A new picture of the stored file (its path as file name) that the
    // caller deletes; null when there is none.
    CPicture* GetPictureThumbnail(const wxString& path);
    // The stored picture; an empty one when there is none.
    wxImage GetThumbnail(const wxString& path);
    // Stores the JPEG bytes as the photo's file (replacing an older one)
    // and adds the row. False, with no row, when the photo is not in the
    // catalogue or the file could not be written.
    bool InsertThumbnail(const wxString& path, const uint8_t* data, const size_t& size, const int& width,
                         const int& height, const wxString& hash);
    // Whether a row of the path with this hash exists; a stale thumbnail
    // is removed.
    bool TestThumbnail(const wxString& path, const wxString& hash);
    bool TestThumbnail(const wxString& path);

    int ProcessResult(CSqlRowReader& reader) override;
};
}
