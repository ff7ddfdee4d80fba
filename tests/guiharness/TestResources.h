#pragma once
// A start-up step of the test environment (TestEnvironment.h) for tests that
// link the resource library: its database open, as in the programs. Header
// only, compiled by the test that links the library.
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/TestEnvironment.h"

namespace Lumivex::Test
{
// The resource database of Resources/ beside the programs.
inline bool AskResourceDatabase()
{
    return AskStep(
        "resource database", [] { CResourceLibrary::OpenResourceDatabase(GetResourcesFolder()); },
        [] { CResourceLibrary::CloseResourceDatabase(); });
}
}
