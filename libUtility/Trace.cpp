#include "libUtility/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Lumivex::Trace
{
bool Enabled()
{
    // Read once: the environment does not change under a running program.
    static const bool enabled = [] {
        const char* value = std::getenv("LUMIVEX_TRACE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

void Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}
}
