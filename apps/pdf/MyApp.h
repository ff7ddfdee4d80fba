#pragma once
// The application object of LumivexPDF: brings the process-wide services
// up in order, makes the main frame and opens the source chooser; stops
// once, when a window asks it to close, releasing the services only after
// the windows and their workers are gone.
#include "apps/common/LumivexApp.h"
#include "libScanner/ScannerInterface.h"

#include <wx/timer.h>

#include <atomic>
#include <thread>

class CLumivexConfigParam;
class CScannerFrame;

namespace Lumivex::Introduction
{
class MyFrameIntro;
}

class MyApp : public Lumivex::App::CLumivexApp, public ISCannerInterface
{
public:
    MyApp() = default;
    ~MyApp() override;

    bool OnInit() override;
    int OnExit() override;

    int Close() override;
    void ShowAbout() override;
    void HideAbout() override;
    void OnAboutTimer() override {}

    // The folder of that name in the per-user folder, made when missing.
    static bool MakeDocumentSubFolder(const wxString& name);
    // Exit code of a start-up that stopped before the event loop (0: none).
    static int GetStartupExitCode() { return startupExitCode; }

    Lumivex::Introduction::MyFrameIntro* GetAbout() const { return about; }

private:
    // SIGTERM (a logout), SIGINT and SIGHUP end the program cleanly, without
    // a question, its unsaved changes kept for the next start.
    void CatchStopSignals();
    void StopForSignal();
    // Ends the modal dialogs shown, as cancelled.
    static void EndShownDialogs();

    CLumivexConfigParam* settings = nullptr;
    CScannerFrame* frame = nullptr;
    Lumivex::Introduction::MyFrameIntro* about = nullptr;
    bool closing = false;
    bool servicesUp = false;
    bool stoppedBySignal = false;
    // While a stop is carried out: a dialog that came up after the stop was
    // taken (its show was under way) is ended too.
    wxTimer stopTimer;
    std::atomic<bool> ended{false};
    std::thread stopWatcher;
    static inline int startupExitCode = 0;
};

wxDECLARE_APP(MyApp);
