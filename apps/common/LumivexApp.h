#pragma once
// The part of the application object that both programs share: the entry
// point, the terminate handler, the audio-driver probe, the command line
// (one optional input file) and the image-handler registration. Each
// program derives its own MyApp from CLumivexApp and writes only its
// OnInit and its stop.
//
//   class MyApp : public Lumivex::App::CLumivexApp { bool OnInit() override; ... };
//   wxIMPLEMENT_APP_NO_MAIN(MyApp);
//   int main(int argc, char** argv) { return Lumivex::App::RunProgram(argc, argv); }
#include <wx/app.h>
#include <wx/string.h>

#include <string>

class wxCmdLineParser;
class wxImageHandler;

namespace Lumivex::App
{
// Program entry: no assertion dialogs, wx log level Info (debug and trace
// dropped), then wxEntry. When no display could be opened (the application
// object has then said so on standard error) the result is 1.
int RunProgram(int argc, char** argv);

// std::terminate handler: prints the pending exception on standard error
// ("caught a runtime_error. what(): ...", "caught an exception. what(): ...",
// "unknown exception occurred.") and ends the process with _Exit(1).
void TerminateHandler();

// Puts setting ("SDL_AUDIODRIVER=pulseaudio") into the environment and
// tries to open SDL's default playback device; true when it opened. SDL's
// audio part must be initialised.
bool ProbeAudioDevice(const wxString& setting);

// The command line of both programs: one optional string parameter
// "input file", switch character "-", no help or verbose switch.
void DescribeCommandLine(wxCmdLineParser& parser);
// Parameter 0 of a parsed command line, empty when there is none.
wxString InputFileOf(const wxCmdLineParser& parser);

// Registers a handler with wxImage (or deletes it when one of its name is
// registered already) and extends a file-dialog filter with
// "MIME (*.ext)|*.ext|" and an extension list with "*.ext;". Null: nothing.
void AddImageHandler(wxImageHandler* handler, wxString& dialogFilter, wxString& extensions);

// Takes "-name" (and, when defaultValue is given, the value after it) out of
// an argument vector, shifting the rest down and lowering *argc. Returns
// the value after it (with a default) or the text after the "-" (without);
// when not found, defaultValue. With a default the last argument is not
// looked at, since no value could follow it.
const char* RemoveCommandLineOption(int* argc, char** argv, const char* name, const char* defaultValue);

// Sends the sound libraries' own error lines (ALSA's "cannot find card")
// to the traces, off a normal console.
void QuietSoundLibraries();

// Audio drivers tried in turn when sound first starts.
inline constexpr const char* kAudioDriverSettings[] = {"SDL_AUDIODRIVER=pulseaudio", "SDL_AUDIODRIVER=alsa"};

// wxApp with the shared construction steps: sound left to the first playback that has some
// (video/SoundStart): SDL's audio part then starts and the audio drivers
// are probed (SDL_AUDIODRIVER of the environment when set, then
// kAudioDriverSettings). A start shows no box about sound; a playback
// without a device plays its pictures and says why on standard error.
// wx's logging stays on: wxLogError reaches the user.
class CLumivexApp : public wxApp
{
public:
    CLumivexApp();
    ~CLumivexApp() override;

    // Brings GTK up on X11 whatever GDK_BACKEND says (the picture canvas
    // draws through GLX; on a Wayland session that is XWayland) and puts
    // the environment's GDK_BACKEND back afterwards, for the programs
    // started from here. No display: "<program>: cannot open display ..."
    // on standard error, false, and RunProgram's result is 1.
    bool Initialize(int& argc, wxChar** argv) override;

    virtual bool ProbeAudioDevice(const wxString& setting);
    virtual void AddImageHandler(wxImageHandler* handler);

    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The command-line parameter, empty when none was given.
    const wxString& GetInputFile() const { return inputFile; }
    const wxString& GetImageDialogFilter() const { return imageDialogFilter; }
    const wxString& GetImageExtensions() const { return imageExtensions; }

protected:
    // Installs TerminateHandler and runs wxApp::OnInit (which parses the
    // command line); false when the command line is malformed. The first
    // step of every program's OnInit.
    bool InitApplication();

private:
    bool ProbeAudioDrivers();
    // SDL's audio part with the first driver of the probe that opens.
    static bool StartSound(std::string& reason);

    wxString inputFile;
    wxString imageDialogFilter;
    wxString imageExtensions;
};
}
