#pragma once

// Frame thumbnails of videos and multi-page files in the catalogue
// ("LumivexDB"): the VIDEOTHUMBNAIL rows and their JPEG files
// "ThumbnailVideo/<photo>_<frame>.jpg" in the per-user folder (frames 0 to
// 19). Without the connection no photo is found and no file is touched on
// behalf of one.

#include "libThumbnail/SqlThumbnailRequest.h"

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CFrameThumbnail;

namespace Lumivex::Sqlite
{
class CSqlThumbnailVideo : public CSqlThumbnailRequest
{
public:
    CSqlThumbnailVideo();
    ~CSqlThumbnailVideo() override;

    // Removes the photo's 20 frame files and its rows; true unless the
    // statement failed.
    bool DeleteThumbnailVideo(const int& numPhoto);
    bool DeleteThumbnailVideo(const wxString& path);
    bool DeleteThumbnailVideoFolder(const int& numFolder);
    // Every file of the folder "ThumbnailVideo", then every row.
    bool DeleteAllThumbnailVideo();
    int GetNbThumbnailVideo(const wxString& path);
    // Fills the frame record from the row and the file of frame
    // numFrame: its delay takes the stored rotation, its index the time
    // position. Nothing for a null record or a photo not in the catalogue.
    void GetVideoThumbnail(const wxString& path, const int& numFrame, CFrameThumbnail* frame);
    // The stored frame picture; an empty one when there is none.
    wxImage GetThumbnailVideo(const wxString& path, const int& numFrame);
    // Stores frame numFrame's JPEG bytes and its row. An existing frame
    // file is left as it is (false), as is a photo not in the catalogue.
    bool InsertThumbnailVideo(const wxString& path, const uint8_t* data, const size_t& size, const int& width,
                              const int& height, const int& numFrame, const int& rotation, const int& percent,
                              const int& timePosition);
    bool TestThumbnailVideo(const int& numPhoto, const int& numFrame);

    int ProcessResult(CSqlRowReader& reader) override;

private:
    void RemoveFrameFiles(int number);

    enum Mode : int
    {
        FrameRow = 0,
        Count = 3
    };

    CFrameThumbnail* frameRecord = nullptr;
    int count = 0;
};
}
