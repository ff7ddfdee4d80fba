// For tests that need wxWidgets' base library (standard paths, image
// handlers) but no display, and nothing of wx's logging.
#include "tests/guiharness/TestEnvironment.h"

namespace
{
LUMIVEX_TEST_WX(None, Off);
}
