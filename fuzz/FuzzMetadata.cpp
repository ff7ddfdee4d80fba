/*
 * Stores the input, minus its first byte, as a picture or video file and queries one metadata
 * object for orientation, thumbnail, dates, GPS and the Exif block.
 */
#include <memory>
#include <string>

#include <wx/mstream.h>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libPicture/PictureMetadata.h"

namespace lumivexfuzz
{
void FuzzMetadata(const uint8_t* data, size_t size)
{
    static const char* const extensions[] = {"jpg", "tif", "png", "webp", "heic", "avif", "jxl", "dng", "mp4"};
    // Without a first byte there is no extension to pick, and size - 1 would wrap around.
    if (size < 1)
        return;
    StartLibraries();
    // The remainder stays within the nine names: a first byte of 13 gives 13 % 9 = 4, heic.
    const char* extension = extensions[data[0] % (sizeof(extensions) / sizeof(extensions[0]))];
    const std::string path = WriteInput(std::string("input.") + extension, data + 1, size - 1);
    CPictureMetadata metadata(wxString::FromUTF8(path.c_str()));
    metadata.GetOrientation();
    metadata.HasExif();
    metadata.HasThumbnail();
    wxString thumbnailExtension;
    int orientation = 0;
    const std::unique_ptr<wxMemoryInputStream> thumbnail = metadata.GetExifThumbnail(thumbnailExtension, orientation);
    metadata.GetCreationDate();
    bool hasGps = false;
    bool hasDate = false;
    wxString date;
    wxString latitude;
    wxString longitude;
    metadata.GetGpsInfo(hasGps, hasDate, date, latitude, longitude);
    metadata.GetMetadataList();
    uint8_t* block = nullptr;
    unsigned int blockSize = 0;
    metadata.GetExifBlock(block, blockSize);
}
}
