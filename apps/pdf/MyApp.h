#pragma once
// The application object of LumivexPDF: brings the process-wide services
// up in order, makes the main frame and opens the source chooser; stops
// once, when a window asks it to close, releasing the services only after
// the windows and their workers are gone.
#include "apps/common/LumivexApp.h"
#include "libScanner/ScannerInterface.h"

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
    CLumivexConfigParam* settings = nullptr;
    CScannerFrame* frame = nullptr;
    Lumivex::Introduction::MyFrameIntro* about = nullptr;
    bool closing = false;
    bool servicesUp = false;
    static inline int startupExitCode = 0;
};

wxDECLARE_APP(MyApp);
