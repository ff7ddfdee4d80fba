// wxWidgets' base library set up once for the whole test program, as the
// application object does in the programs (standard paths need it).
#include "tests/guiharness/TestEnvironment.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
}
