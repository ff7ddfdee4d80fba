#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PdfRenderer.h"
#include "libUtility/Picture.h"

namespace lumivexfuzz
{
namespace
{
// A PDF's pages through the renderer the loader uses, at a resolution that
// gives a few dozen pixels a page: parsing and drawing are what an input
// can break, and at the loader's 300 dpi a page takes about a second.
void RenderPdfPages(const wxString& fileName)
{
    wxPoppler document;
    if (!document.OpenFile(fileName))
        return;
    const int pages = document.GetPageCount();
    for (int page = 0; page < pages && page < 4; ++page)
        if (document.SelectPage(page))
        {
            document.SetDpi(9);
            if (document.RenderPage())
                document.GetImage();
        }
}
}

void FuzzPicture(const char* extension, const uint8_t* data, size_t size)
{
    StartLibraries();
    const std::string path = WriteInput(std::string("input.") + extension, data, size);
    const wxString fileName = wxString::FromUTF8(path.c_str());
    Lumivex::Picture::CLibPicture library;
    if (std::string(extension) == "pdf")
    {
        RenderPdfPages(fileName);
        library.GetPageCount(fileName);
        return;
    }
    // Drawings are rasterised at the size asked for: a small one here.
    library.SetSvgSize(64, 64);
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
