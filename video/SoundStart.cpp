#include "video/SoundStart.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace Lumivex::Video
{
namespace
{
std::atomic<SoundStarter> programStarter{nullptr};

bool StartWithSdlChoice(std::string& reason)
{
    // SDL would turn SIGINT and SIGTERM into quit events that nothing here
    // reads: Ctrl+C and a plain kill would then do nothing at all.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        return true;
    reason = SDL_GetError();
    return false;
}
}

void SetSoundStarter(SoundStarter starter)
{
    programStarter = starter;
}

bool StartSound(std::string* reason)
{
    static std::once_flag once;
    static bool started = false;
    static std::string why;
    std::call_once(once, [] {
        const SoundStarter starter = programStarter.load();
        started = starter != nullptr ? starter(why) : StartWithSdlChoice(why);
        if (!started && why.empty())
            why = "no audio driver";
    });
    if (!started && reason != nullptr)
        *reason = why;
    return started;
}
}
