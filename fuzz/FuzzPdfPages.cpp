#include <vector>

#include <wx/filefn.h>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libPicture/LibPicture.h"

using Lumivex::Picture::CLibPicture;

namespace lumivexfuzz
{
void FuzzPdfPages(const uint8_t* data, size_t size)
{
    StartLibraries();
    ClearScratch();
    const std::string path = WriteInput("input.pdf", data, size);
    const wxString input = wxString::FromUTF8(path.c_str());
    bool failed = false;
    const int count = CLibPicture::GetPdfPageCount(input, failed);
    const std::vector<int> pages = {0, count > 1 ? count - 1 : 0, count + 3, -1};
    const wxString extracted = CLibPicture::ExtractPdfPages(input, pages);
    // Adding to the input itself, then deleting from it: both read the
    // damaged document as their target.
    CLibPicture::AddPdfPages(input, input, {0}, 0);
    CLibPicture::DeletePdfPages(input, {0});
    if (!extracted.empty())
        wxRemoveFile(extracted);
}
}
