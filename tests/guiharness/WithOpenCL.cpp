// For tests on a real OpenCL device (PoCL on the test machines): the base
// library, the device chosen as the programs choose it, and the resource
// database that holds the kernels' program texts.
#include "libFiltre/OpenCLFilter.h"
#include "tests/guiharness/TestResources.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
const bool device [[maybe_unused]] =
    Lumivex::Test::AskStep("OpenCL device", [] { Lumivex::OpenCL::PreferOpenCLDevice(); }, {});
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
}
