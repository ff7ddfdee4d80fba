#pragma once

// Debugging traces of the programs. They go to standard error, and only when
// the environment variable LUMIVEX_TRACE is set (to anything but "0"), so a
// normal run prints warnings and errors alone.
namespace Lumivex::Trace
{
bool Enabled();
void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
}

// Formats nothing unless tracing is on.
#define LUMIVEX_TRACE(...)                      \
    do                                          \
    {                                           \
        if (Lumivex::Trace::Enabled())          \
            Lumivex::Trace::Print(__VA_ARGS__); \
    } while (0)
