#pragma once
// The lines the CPU engine prints when it caught an error of OpenCV or the
// standard library.
#include <cstdio>
#include <exception>

inline void PrintCaughtException(const std::exception& e)
{
    printf("exception caught: %s\n", e.what());
    printf("wrong file format, please input the name of an IMAGE file\n");
}
