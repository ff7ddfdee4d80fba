// The entry points of saving that start from a file name: they need the
// format table and the page loaders of the picture library.
#include "libPicture/LibPicture.h"
#include "libUtility/Picture.h"

namespace Lumivex::Picture
{
bool CLibPicture::SavePicture(const wxString& fileName, CPicture* picture, const int& option, const int& quality)
{
    // Before the save, which marks the file upright: the pixels must be turned by then. The
    // caller's picture itself is changed.
    ApplyCatalogueOrientation(fileName, picture);
    return SavePictureInFormat(GetPictureFormatId(fileName, false), fileName, picture, option, quality);
}

bool CLibPicture::SavePictureWithDialog(const wxString& fileName, CPicture* picture)
{
    int option = 0;
    int quality = 0;
    // A closed dialog ends here, with the picture not yet turned.
    if (!ChooseSaveOptions(GetPictureFormatId(fileName, false), option, quality))
        return false;
    return SavePicture(fileName, picture, option, quality);
}

int CLibPicture::ExportFile(const wxString& sourceFileName, const wxString& destinationFileName)
{
    const int id = GetPictureFormatId(destinationFileName, false);
    int option = 0;
    int quality = 0;
    // Asked once, before the source is opened; the answer holds for every page.
    if (!ChooseSaveOptions(id, option, quality))
        return 0;
    CLibPicture library;
    const int count = library.GetPageCount(sourceFileName);
    ExportPages(
        count,
        [&](int index) {
            // Handed over to ExportPages, which deletes it. The lambda may hold library by
            // reference because it is called only while ExportPages runs.
            auto* page = new CPicture;
            library.LoadPicture(sourceFileName, false, index, page);
            return page;
        },
        destinationFileName, id, option, quality);
    return 0;
}
}
