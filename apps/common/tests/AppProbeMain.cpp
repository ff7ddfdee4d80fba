// A program made of the shared application object only. Its OnInit prints
// the input file it was given and ends without an event loop; the input
// "throw" makes a worker thread throw, to reach the terminate handler; the
// input "services" brings up the locale, SQLite and the OpenCL probe, and
// "backend" prints the GDK_BACKEND that programs started from here get, and
// "sound" starts sound as a first playback does and prints its driver.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <wx/log.h>

#include "apps/common/AppServices.h"
#include "apps/common/LumivexApp.h"
#include "settings/LumivexConfigParam.h"
#include "video/SoundStart.h"

#include <SDL.h>
#include <string>

// Outside an unnamed namespace, so that the wxGetApp the macro below
// defines is not an unused function of this file.
class ProbeApp : public Lumivex::App::CLumivexApp
{
public:
    bool OnInit() override
    {
        if (!InitApplication())
        {
            std::printf("command line refused\n");
            std::fflush(stdout);
            return false;
        }
        std::printf("input=[%s]\n", GetInputFile().utf8_str().data());
        std::fflush(stdout);
        if (GetInputFile() == "backend")
        {
            const char* backend = std::getenv("GDK_BACKEND");
            std::printf("GDK_BACKEND=[%s]\n", backend != nullptr ? backend : "(unset)");
            std::fflush(stdout);
        }
        if (GetInputFile() == "throw")
        {
            std::thread worker([] { throw std::runtime_error("worker gave up"); });
            worker.join();
        }
        if (GetInputFile() == "sound")
        {
            // What a first playback gets: the program's probe of drivers.
            std::string reason;
            const bool started = Lumivex::Video::StartSound(&reason);
            std::printf("sound=[%s]\n", started ? SDL_GetCurrentAudioDriver() : "none");
            std::fflush(stdout);
        }
        if (GetInputFile() == "logerror")
        {
            wxLogError("The probe could not do its work.");
            wxLog::FlushActive();
        }
        if (GetInputFile() == "services")
        {
            Lumivex::App::InitDatabaseAndLocale();
            CLumivexConfigParam settings;
            settings.SetOpenCLSupport(1);
            Lumivex::App::ProbeOpenCL(&settings);
        }
        return false;
    }
};

wxIMPLEMENT_APP_NO_MAIN(ProbeApp);

int main(int argc, char** argv)
{
    return Lumivex::App::RunProgram(argc, argv);
}
