#include "apps/pdf/MyApp.h"

#include "apps/common/AppServices.h"
#include "libScanner/CentralWindow.h"
#include "libScanner/IntroFrame.h"
#include "libScanner/ScannerFrame.h"
#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"
#include "libWindow/MasterWindow.h"
#include "platform/dialogs/DialogPlacement.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/BitmapPrintout.h"

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filename.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

wxIMPLEMENT_APP_NO_MAIN(MyApp);

namespace
{
constexpr const char* kProgram = "LumivexPDF";

// The stop signals reach the watcher thread through this pipe: a byte of
// the signal's number, or 0 when the program ends.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    errno = saved;
}

wxString TempFolder()
{
    return JoinPath(GetDocumentFolder(), "temp");
}
}

void MyApp::CatchStopSignals()
{
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        return;
    stopWatcher = std::thread([this] {
        unsigned char byte = 0;
        while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR)
        {
        }
        if (byte == 0 || ended)
            return;
        CallAfter([this] { StopForSignal(); });
        // A stop the program cannot carry out (a native dialog that does not
        // close): the working folder is put in order all the same.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ended && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!ended)
        {
            std::fprintf(stderr, "LumivexPDF: stopped by signal %d\n", byte);
            Lumivex::Utility::CloseInstanceFolder(true);
            _exit(0);
        }
    });
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

void MyApp::StopForSignal()
{
    if (stoppedBySignal)
        return;
    stoppedBySignal = true;
    // Nobody is there to answer (a logout): the dialogs shown end as
    // cancelled, nothing more is asked, and the changes are kept for the
    // next start.
    if (frame != nullptr && frame->GetCentralWindow() != nullptr)
        frame->GetCentralWindow()->StopAsking();
    EndShownDialogs();
    stopTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        EndShownDialogs();
        // Back in the main loop with the dialogs gone: it ends, also when
        // its end was asked while a dialog's loop turned.
        if (m_mainLoop != nullptr && wxEventLoopBase::GetActive() == m_mainLoop && m_mainLoop->IsRunning())
            m_mainLoop->ScheduleExit();
    });
    stopTimer.Start(100);
    if (IsMainLoopRunning())
        Close();
}

void MyApp::EndShownDialogs()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog != nullptr && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
}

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
    // Working files of this instance alone; what a killed run left goes,
    // but for work it never saved.
    CatchStopSignals();
    if (!Lumivex::Utility::OpenInstanceFolder(TempFolder(), kProgram))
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
    // once, and what opens then comes up above it, centred on it. Changes
    // an ended run never saved are offered first.
    const wxString given = GetInputFile();
    const wxString document = !given.empty() && wxFileName::FileExists(given) ? given : wxString();
    Lumivex::Platform::CallOncePlaced(frame, [this, document] {
        if (frame == nullptr || closing || stoppedBySignal)
            return;
        if (frame->GetCentralWindow() == nullptr || !frame->GetCentralWindow()->OfferLeftWork(TempFolder(), kProgram))
            frame->OpenDocument(document);
        // Painted again once the chooser's answer is shown.
        if (frame != nullptr)
            frame->Refresh();
    });
    // Stopped before the event loop ran: it ends as soon as it runs.
    if (stoppedBySignal)
        CallAfter([this] { Close(); });
    return true;
}

MyApp::~MyApp()
{
    // A start that stopped before its end: the watcher ends as well.
    if (stopWatcher.joinable())
    {
        ended = true;
        const unsigned char done = 0;
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &done, 1);
        stopWatcher.join();
    }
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
    stopTimer.Stop();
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
    // Stopped by a signal, unsaved changes stay for the next start.
    Lumivex::Utility::CloseInstanceFolder(stoppedBySignal);
    ended = true;
    if (stopWatcher.joinable())
    {
        const unsigned char done = 0;
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &done, 1);
        stopWatcher.join();
    }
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
