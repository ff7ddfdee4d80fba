#pragma once
// Faults of a disk that reports writes done while it loses them, and of
// another program touching a document while it is rewritten: the test
// program's own write() stands in for the C library's for the working
// files the code under test writes (names holding "/.lumivex-"), so that
// those faults can be staged exactly.
#include <functional>

namespace WriteFaults
{
// The n-th write (from 1) into a working file from now on is reported done
// and never reaches the file; 0: none.
void LoseWrite(int n);
// Runs once, before the next write into a working file.
void BeforeNextWrite(std::function<void()> action);
// Writes into working files since the last reset.
int WorkingFileWrites();
void Reset();
}
