#pragma once
// A start-up step of the test environment (TestEnvironment.h) for tests that
// link the settings library: the settings published as the programs do, read
// from the per-user folder (found through wx, so after it). Header only,
// compiled by the test that links the library.
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/TestEnvironment.h"

namespace Lumivex::Test
{
inline bool AskSettings()
{
    return AskStep("settings", [] { CConfigParamInit::Initialize(new CLumivexConfigParam()); }, {});
}
}
