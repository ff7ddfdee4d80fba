#pragma once
// The lines the CPU engine prints when it caught an error of OpenCV or the
// standard library.
#include <cstdio>
#include <exception>

inline void PrintCaughtException(const std::exception& e)
{
    fprintf(stderr, "The effect failed: %s\n", e.what());
}
