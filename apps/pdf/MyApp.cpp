#include "apps/pdf/MyApp.h"

#include "apps/common/AppServices.h"
#include "libScanner/IntroFrame.h"
#include "libScanner/ScannerFrame.h"
#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"
#include "libWindow/MasterWindow.h"
#include "platform/dialogs/DialogPlacement.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/BitmapPrintout.h"

#include <wx/display.h>
#include <wx/filename.h>

#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(MyApp);

bool MyApp::MakeDocumentSubFolder(const wxString& name)
{
    const wxString folder = JoinPath(GetDocumentFolder(), name);
    if (wxFileName::DirExists(folder))
        return true;
    return wxFileName::Mkdir(folder, 0777);
}

bool MyApp::OnInit()
{
    if (!InitApplication())
        return false;
    Lumivex::App::InitDatabaseAndLocale();
    Lumivex::App::InitPictureServices();
    InitPrintData();
    Lumivex::App::InitFolders();
    for (const char* name : {"Thumbnail", "ThumbnailVideo", "temp", "Face"})
    {
        if (!MakeDocumentSubFolder(name))
        {
            std::fprintf(stderr, "Unable to make folder %s\n", name);
            startupExitCode = 1;
            DeletePrintData();
            Lumivex::App::ReleasePictureServices();
            return false;
        }
    }
    // Working files of this instance alone; what a killed run left goes.
    if (!Lumivex::Utility::OpenInstanceFolder(JoinPath(GetDocumentFolder(), "temp"), "LumivexPDF"))
        std::fprintf(stderr, "LumivexPDF: no working folder of its own could be made; working in the shared one\n");
    bool firstRun = false;
    settings = Lumivex::App::CreateSettings(firstRun);
    Lumivex::App::InitResourcesAndFilters(settings, firstRun);
    servicesUp = true;
    Lumivex::App::LoadDialogLayouts(settings->GetLanguage());

    const wxRect area = wxDisplay(0u).GetClientArea();
    frame = new CScannerFrame("LumivexPDF", this, wxDefaultPosition, area.GetSize());
    frame->Centre(wxBOTH);
    frame->Show(true);
    // A file named on the command line (the desktop's "Open with") is the
    // document; without one, or when it is not there, the source chooser.
    // Both once the window manager has placed the main window: it shows at
    // once, and what opens then comes up above it, centred on it.
    const wxString given = GetInputFile();
    const wxString document = !given.empty() && wxFileName::FileExists(given) ? given : wxString();
    Lumivex::Platform::CallOncePlaced(frame, [this, document] {
        if (frame == nullptr || closing)
            return;
        frame->OpenDocument(document);
        // Painted again once the chooser's answer is shown.
        if (frame != nullptr)
            frame->Refresh();
    });
    return true;
}

int MyApp::Close()
{
    if (closing)
        return 0;
    closing = true;
    // Workers first: their windows must not outlive the services they use.
    Lumivex::Window::CMasterWindow::StopAllProcess(20);
    ExitMainLoop();
    return 0;
}

int MyApp::OnExit()
{
    // The windows go before the services they read from.
    if (about != nullptr)
    {
        about->Destroy();
        about = nullptr;
    }
    if (frame != nullptr)
    {
        frame->Destroy();
        frame = nullptr;
    }
    DeletePendingObjects();
    if (servicesUp)
    {
        CResourceLibrary::CloseResourceDatabase();
        DeletePrintData();
        Lumivex::App::ReleasePictureServices();
        servicesUp = false;
    }
    Lumivex::Utility::CloseInstanceFolder();
    return wxApp::OnExit();
}

void MyApp::ShowAbout()
{
    if (about != nullptr)
    {
        about->Show(true);
        about->Raise();
        return;
    }
    about = new Lumivex::Introduction::MyFrameIntro("Welcome to Lumivex", Lumivex::Introduction::AboutTitle(),
                                                    wxPoint(50, 50), wxSize(450, 340), this);
    about->Centre(wxBOTH);
    about->Show(true);
}

void MyApp::HideAbout()
{
    if (about != nullptr)
        about->Show(false);
}
