#include "apps/common/LumivexApp.h"

#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <dlfcn.h>
#include <wx/cmdline.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "libUtility/Trace.h"
#include "platform/dialogs/CommonDialogs.h"
#include "video/SoundStart.h"
#include "platform/dialogs/DialogPlacement.h"

namespace Lumivex::App
{
namespace
{
// Set when GTK could not open a display; the exit status is then 1.
bool noDisplay = false;

wxString ProgramName(wxChar** argv)
{
    const wxString path = argv != nullptr && argv[0] != nullptr ? wxString(argv[0]) : wxString("Lumivex");
    return path.AfterLast('/');
}

// What a user needs to know about the display that was asked for.
wxString DisplayDescription()
{
    wxString display;
    if (wxGetEnv("DISPLAY", &display) && !display.empty())
        return display;
    wxString wayland;
    if (wxGetEnv("WAYLAND_DISPLAY", &wayland) && !wayland.empty())
        return "(DISPLAY is not set; the Wayland session " + wayland + " needs XWayland)";
    return "(DISPLAY is not set)";
}
}

namespace
{
// ALSA's error handler, as alsa/error.h declares it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);

// ALSA's own reasons (no card, no configuration) reach the console only
// when traces are asked for; the user gets one line of ours instead.
void AlsaToTraces(const char* file, int line, const char* function, int error, const char* format, ...)
{
    if (!Lumivex::Trace::Enabled())
        return;
    std::fprintf(stderr, "ALSA lib %s:%d:(%s) ", file != nullptr ? file : "?", line,
                 function != nullptr ? function : "?");
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    if (error != 0)
        std::fprintf(stderr, ": %s", std::strerror(error < 0 ? -error : error));
    std::fputc('\n', stderr);
}
}

void QuietSoundLibraries()
{
    // SDL brings libasound in; its handler is set through the library SDL
    // uses, without a link of our own to it.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (alsa == nullptr)
        alsa = dlopen("libasound.so.2", RTLD_NOW);
    if (alsa == nullptr)
        return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(AlsaToTraces);
    // The library stays loaded for the handler's sake.
}

int RunProgram(int argc, char** argv)
{
    // A write past a file-size limit fails with EFBIG, reported as a full
    // disk is, instead of ending the program and leaving its working files.
    std::signal(SIGXFSZ, SIG_IGN);
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    const int code = wxEntry(argc, argv);
    return noDisplay ? 1 : code;
}

void TerminateHandler()
{
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::runtime_error& error)
        {
            std::fprintf(stderr, "caught a runtime_error. what(): %s\n", error.what());
        }
        catch (const std::exception& error)
        {
            std::fprintf(stderr, "caught an exception. what(): %s\n", error.what());
        }
        catch (...)
        {
            std::fprintf(stderr, "unknown exception occurred.\n");
        }
        std::fflush(stderr);
    }
    std::_Exit(1);
}

bool ProbeAudioDevice(const wxString& setting)
{
    // The setting is "NAME=value" (a bare NAME removes the variable); setenv
    // keeps its own copy, so nothing is left behind on the heap.
    const std::string narrow = setting.ToStdString();
    const std::size_t equals = narrow.find('=');
    const std::string name = narrow.substr(0, equals);
    if (name.empty())
        return false;
    const int result =
        equals == std::string::npos ? unsetenv(name.c_str()) : setenv(name.c_str(), narrow.c_str() + equals + 1, 1);
    if (result != 0)
        return false;
    // SDL picks its driver when its audio part starts, so a new setting only
    // counts after a restart of that part.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        // One driver of the probe failing is no error: the next may open.
        LUMIVEX_TRACE("Couldn't open an audio device for playback: %s!\n", SDL_GetError());
        return false;
    }
    LUMIVEX_TRACE("Using audio driver: %s\n", SDL_GetCurrentAudioDriver());

    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_F32LSB;
    wanted.channels = 1;
    wanted.samples = 4096;
    wanted.callback = nullptr;
    LUMIVEX_TRACE("Opening default playback device...\n");
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0)
    {
        LUMIVEX_TRACE("Couldn't open an audio device for playback: %s!\n", SDL_GetError());
        return false;
    }
    SDL_PauseAudioDevice(device, 1);
    SDL_CloseAudioDevice(device);
    return true;
}

void AddImageHandler(wxImageHandler* handler, wxString& dialogFilter, wxString& extensions)
{
    if (handler == nullptr)
        return;
    const wxString ext = handler->GetExtension();
    extensions += "*." + ext + ";";
    dialogFilter += handler->GetMimeType() + " (*." + ext + ")|*." + ext + "|";
    if (wxImage::FindHandler(handler->GetName()) != nullptr)
        delete handler;
    else
        wxImage::AddHandler(handler);
}

CLumivexApp::CLumivexApp()
{
    // SDL starts with the first playback that has sound, not here: no start
    // waits for a sound server or device.
    Video::SetSoundStarter(&CLumivexApp::StartSound);
}

bool CLumivexApp::StartSound(std::string& reason)
{
    // SDL would turn SIGINT and SIGTERM into quit events that nothing here
    // reads: Ctrl+C and a plain kill would then do nothing at all.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // ALSA's own lines ("cannot find card") go to the traces, not the console.
    QuietSoundLibraries();
    auto* app = dynamic_cast<CLumivexApp*>(wxTheApp);
    if (SDL_Init(SDL_INIT_AUDIO) == 0 && app != nullptr && app->ProbeAudioDrivers())
        return true;
    reason = SDL_GetError();
    return false;
}

bool CLumivexApp::Initialize(int& argc, wxChar** argv)
{
    wxString sessionBackend;
    const bool hadBackend = wxGetEnv("GDK_BACKEND", &sessionBackend);
    wxSetEnv("GDK_BACKEND", "x11");
    bool up = false;
    {
        // A display that cannot be opened is told below, in the user's terms.
        wxLogNull quiet;
        up = wxApp::Initialize(argc, argv);
    }
    if (hadBackend)
        wxSetEnv("GDK_BACKEND", sessionBackend);
    else
        wxUnsetEnv("GDK_BACKEND");
    if (!up)
    {
        noDisplay = true;
        std::fprintf(stderr, "%s: cannot open display %s\n", static_cast<const char*>(ProgramName(argv).utf8_str()),
                     static_cast<const char*>(DisplayDescription().utf8_str()));
        return false;
    }
    // Dialogs come up centred on the window they belong to, wherever the
    // window manager has put it.
    Platform::CentreDialogsOnOwners();
    return true;
}

CLumivexApp::~CLumivexApp() = default;

bool CLumivexApp::ProbeAudioDrivers()
{
    // A driver named in the environment is the user's (or a test's) choice
    // and is tried first; then the drivers of a desktop.
    wxString chosen;
    if (wxGetEnv("SDL_AUDIODRIVER", &chosen) && !chosen.empty() && ProbeAudioDevice("SDL_AUDIODRIVER=" + chosen))
        return true;
    for (const char* setting : kAudioDriverSettings)
    {
        if (ProbeAudioDevice(setting))
            return true;
    }
    return false;
}

bool CLumivexApp::ProbeAudioDevice(const wxString& setting)
{
    return App::ProbeAudioDevice(setting);
}

void CLumivexApp::AddImageHandler(wxImageHandler* handler)
{
    App::AddImageHandler(handler, imageDialogFilter, imageExtensions);
}

void CLumivexApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    DescribeCommandLine(parser);
}

bool CLumivexApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    inputFile = InputFileOf(parser);
    return true;
}

bool CLumivexApp::InitApplication()
{
    std::set_terminate(TerminateHandler);
    return wxApp::OnInit();
}
}
