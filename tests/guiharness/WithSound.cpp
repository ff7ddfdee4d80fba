// For tests that play: SDL with its timer and audio parts as the programs
// start it, on the driver the environment names (dummy in tests). The
// toolkit comes from the test's other sources.
#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/guiharness/TestEnvironment.h"

namespace
{
const bool sound [[maybe_unused]] = Lumivex::Test::AskStep(
    "sound", [] { ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO), 0) << SDL_GetError(); }, [] { SDL_Quit(); });
}
