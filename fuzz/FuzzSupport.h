#pragma once
// What every harness shares: a scratch folder of the process, the input
// written there as a file, and the libraries started the way the programs
// start them (without a display).
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumivexfuzz
{
// Starts wxWidgets (no display), the image handlers, the resource database
// and the codecs once; the libraries' own printf lines go to /dev/null
// unless LUMIVEX_FUZZ_VERBOSE is set.
void StartLibraries();
// Sends standard output to /dev/null unless LUMIVEX_FUZZ_VERBOSE is set.
void SilenceStandardOutput();
// The process's own empty folder under the temporary folder (removed at exit).
const std::string& ScratchFolder();
// Writes the bytes to ScratchFolder()/name and returns the path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);
// Removes everything in the scratch folder.
void ClearScratch();
}
