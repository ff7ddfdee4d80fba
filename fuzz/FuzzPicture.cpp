#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libPicture/LibPicture.h"
#include "libUtility/Picture.h"

namespace lumivexfuzz
{
void FuzzPicture(const char* extension, const uint8_t* data, size_t size)
{
    StartLibraries();
    const std::string path = WriteInput(std::string("input.") + extension, data, size);
    const wxString fileName = wxString::FromUTF8(path.c_str());
    Lumivex::Picture::CLibPicture library;
    {
        CPicture picture;
        library.ReadPicture(fileName, false, 0, &picture);
    }
    std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(fileName, false));
    int width = 0;
    int height = 0;
    int extra = 0;
    library.GetPictureDimensions(fileName, width, height, extra);
    library.GetPageCount(fileName);
}
}
