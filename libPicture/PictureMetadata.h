#pragma once
// The metadata of one picture file: orientation, EXIF thumbnail, date, GPS,
// the key/value list of the information panel, the raw EXIF block, the copy
// into a saved file and the orientation write. Made on the stack per task.
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/mstream.h>
#include <wx/string.h>

#include "libPicture/Metadata.h"

class CPictureMetadataExiv;

class CPictureMetadata
{
public:
    explicit CPictureMetadata(const wxString& fileName);
    ~CPictureMetadata();
    CPictureMetadata(const CPictureMetadata&) = delete;
    CPictureMetadata& operator=(const CPictureMetadata&) = delete;

    // EXIF orientation; -1 when the metadata were not read or hold none, 0
    // without a metadata source.
    int GetOrientation();
    bool HasExif();
    bool HasThumbnail();
    // A stream of the thumbnail's own bytes, or null.
    std::unique_ptr<wxMemoryInputStream> GetExifThumbnail(wxString& extension, int& orientation);
    wxString GetCreationDate();
    void GetGpsInfo(bool& hasGps, bool& hasDate, wxString& date, wxString& latitude, wxString& longitude);
    bool CopyMetadata(const wxString& targetFile);
    // The writers report a failure on standard output and change nothing.
    void SetOrientation(const int& orientation);
    void SetCreationDate(const wxString& date);
    void SetGps(const wxString& latitudeRef, const wxString& longitudeRef, const wxString& latitude,
                const wxString& longitude);
    std::vector<CMetadata> GetMetadataList();
    void GetExifBlock(uint8_t*& data, unsigned int& size);

    static void ConvertToRgba(cv::Mat& matrix);

private:
    std::unique_ptr<CPictureMetadataExiv> wrapper;
    wxString fileName;
    std::unique_ptr<uint8_t[]> exifBlock;
};
