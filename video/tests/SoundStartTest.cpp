// Sound starts with the first playback that asks for it: once, from
// whichever thread asks first, with the program's own way of starting it
// when one is set. Each case runs in a process of its own (the start
// happens once per process).
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "video/SoundStart.h"

namespace
{
std::atomic<int> starts{0};

bool CountingStarter(std::string& reason)
{
    ++starts;
    reason = "the test's starter refused";
    return false;
}

// Exits 0 when every expectation of the case held.
[[noreturn]] void Finish(bool held)
{
    std::_Exit(held ? 0 : 1);
}
}

TEST(SoundStart, SdlsOwnChoiceStartsOnceAndKeepsItsAnswer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            const bool before = SDL_WasInit(SDL_INIT_AUDIO) != 0;
            const bool started = Lumivex::Video::StartSound();
            Finish(!before && started && SDL_WasInit(SDL_INIT_AUDIO) != 0 &&
                   std::string(SDL_GetCurrentAudioDriver()) == "dummy");
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            std::string reason;
            const bool first = Lumivex::Video::StartSound(&reason);
            // A driver that would open now is not tried: the answer stays.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::string again;
            const bool second = Lumivex::Video::StartSound(&again);
            Finish(!first && !reason.empty() && !second && again == reason && SDL_WasInit(SDL_INIT_AUDIO) == 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SoundStart, TheProgramsStarterRunsOnceForAllThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Lumivex::Video::SetSoundStarter(&CountingStarter);
            std::atomic<int> refused{0};
            std::vector<std::thread> players;
            for (int i = 0; i < 8; ++i)
                players.emplace_back([&refused] {
                    std::string reason;
                    if (!Lumivex::Video::StartSound(&reason) && reason == "the test's starter refused")
                        ++refused;
                });
            for (std::thread& player : players)
                player.join();
            Finish(starts == 1 && refused == 8 && SDL_WasInit(SDL_INIT_AUDIO) == 0);
        },
        ::testing::ExitedWithCode(0), "");
}
