#pragma once
// What the picture benchmark programs set up alike: a scratch folder that
// is also HOME (so the per-user folder is the program's own), wxWidgets
// with its image handlers, the resource database and FreeImage; all undone
// and the folder removed when it goes.
#include <cstdlib>
#include <string>

#include <wx/image.h>
#include <wx/init.h>

#include "libPicture/LibPicture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"

class PictureBenchSetup
{
public:
    PictureBenchSetup() : folder(MakeFolder())
    {
        wxInitAllImageHandlers();
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
        Lumivex::Picture::CLibPicture::InitFreeImage();
    }
    ~PictureBenchSetup()
    {
        Lumivex::Picture::CLibPicture::UninitFreeImage();
        CResourceLibrary::CloseResourceDatabase();
        PdfTestTools::Run({"rm", "-rf", folder});
    }
    PictureBenchSetup(const PictureBenchSetup&) = delete;
    PictureBenchSetup& operator=(const PictureBenchSetup&) = delete;

    const std::string& Folder() const { return folder; }

private:
    static std::string MakeFolder()
    {
        char pattern[] = "/tmp/lumivex-bench.XXXXXX";
        const std::string made = mkdtemp(pattern);
        setenv("HOME", made.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (made + "/Documents").c_str(), 1);
        return made;
    }

    // Made first: wxWidgets reads HOME when it starts.
    std::string folder;
    wxInitializer wx;
};
