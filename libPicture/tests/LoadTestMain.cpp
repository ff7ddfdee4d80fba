// Entry of the loader tests: the toolkit (with a display when the test runs
// under Xvfb), every image handler, the resource database and the codecs,
// as the programs start them.
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (display)
    {
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return 1;
    }
    else if (!wxInitialize())
        return 1;
    // Logged errors go to standard error, never to a dialog at exit.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxInitAllImageHandlers();
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    Lumivex::Picture::CLibPicture::InitFreeImage();
    Lumivex::Picture::CLibPicture::InitDe265();
    const int result = RUN_ALL_TESTS();
    Lumivex::Picture::CLibPicture::UninitDe265();
    Lumivex::Picture::CLibPicture::UninitFreeImage();
    CResourceLibrary::CloseResourceDatabase();
    if (display)
        wxEntryCleanup();
    else
        wxUninitialize();
    return result;
}
