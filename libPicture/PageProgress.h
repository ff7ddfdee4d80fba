#pragma once
#include <functional>

namespace Lumivex::Picture
{
// Reported on the asking thread, about ten times a second, while the pages
// of a document are read: pages done, page count.
using PageProgress = std::function<void(int done, int total)>;
}
