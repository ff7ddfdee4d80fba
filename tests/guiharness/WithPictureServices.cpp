// For tests of pictures: the toolkit (GTK when the test runs under Xvfb,
// the base library otherwise), logging to standard error, the resource
// database and the codecs, as the programs start them.
#include "tests/guiharness/TestPictureCodecs.h"
#include "tests/guiharness/TestResources.h"

namespace
{
LUMIVEX_TEST_WX(IfPresent, Stderr);
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();
const bool codecs [[maybe_unused]] = Lumivex::Test::AskPictureCodecs();
}
