// For tests that need GTK on the display and nothing more of the layer.
#include "tests/guiharness/TestEnvironment.h"

namespace
{
LUMIVEX_TEST_WX(Required, Toolkit);
}
