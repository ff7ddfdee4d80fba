#include "apps/converter/ConverterApp.h"

#include <wx/display.h>

#include <cstdio>
#include <string>
extern "C" {
#include <libavutil/log.h>
}

#include "apps/common/AppServices.h"
#include "libUtility/Trace.h"
#include "converter/ConversionFiles.h"
#include "converter/VideoConverterFrame.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/ondemand/OnDemand.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

bool MyApp::OnInit()
{
    if (!InitApplication())
        return false;
    // A stop signal ends the conversion cleanly (its work files removed)
    // instead of killing the process in the middle of a write.
    Lumivex::Converter::CatchStopSignals();
    // The FFmpeg libraries' console says what went wrong, not what they
    // do (every encoder's settings, every input's streams), unless traces
    // are asked for.
    if (!Lumivex::Trace::Enabled())
        av_log_set_level(AV_LOG_ERROR);
    Lumivex::App::InitDatabaseAndLocale();
    Lumivex::App::InitPictureServices();
    Lumivex::App::InitFolders();
    bool firstRun = false;
    settings = Lumivex::App::CreateSettings(firstRun);
    Lumivex::App::InitResourcesAndFilters(settings, firstRun);
    Lumivex::App::LoadDialogLayouts(settings->GetLanguage());
    // The FFmpeg libraries are opened when first needed: without those that
    // read the input nothing can be converted, which is said before any
    // dialog (the others, when missing, end the run at their first call
    // with their name on standard error).
    const std::string missing = Lumivex::OnDemand::MissingLibrary({"avformat", "avcodec", "avutil"});
    if (!missing.empty())
    {
        const wxString text = "No video can be converted: " + wxString::FromUTF8(missing) + ".";
        std::fprintf(stderr, "LumivexVideoConverter: %s\n", static_cast<const char*>(text.utf8_str()));
        Lumivex::Platform::ShowMessage(text, CResourceLibrary::GetTranslation("informationserror", 1),
                                       wxOK | wxICON_ERROR, nullptr);
        return false;
    }

    const wxRect area = wxDisplay(0u).GetClientArea();
    // Every dialog of the job runs inside the frame's constructor, before
    // the event loop; a quit asked for meanwhile is carried out by OnRun.
    inInit = true;
    frame = new CVideoConverterFrame("LumivexVideoConverter", wxDefaultPosition, area.GetSize(), this, GetInputFile());
    inInit = false;
    frame->Centre(wxBOTH);
    frame->Show(false);
    return true;
}

int MyApp::OnRun()
{
    if (!quitRequested)
        wxApp::OnRun();
    Stop();
    exitCode = frame != nullptr && frame->IsOutputWritten() ? 0 : 1;
    // Windows still open (the hidden frame) go with the application.
    if (frame != nullptr)
        frame->Destroy();
    return exitCode;
}

int MyApp::QuitApplication()
{
    if (quitRequested)
        return 0;
    quitRequested = true;
    // The frame is still being built while OnInit runs; OnRun then skips
    // the event loop.
    if (!inInit)
        ExitMainLoop();
    return 0;
}

void MyApp::Stop()
{
    if (stopped)
        return;
    stopped = true;
    CResourceLibrary::CloseResourceDatabase();
    Lumivex::App::ReleasePictureServices();
}
