#pragma once
// The MediaInfo library ("MediaInfo.dll" of the original design) asked in a
// helper process of its own (lumivex-mediainfo), with a memory and a time
// limit: a file that would hold the library for minutes or make it take
// gigabytes ends the helper, never the program. Callable from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Lumivex::Platform::MediaInfo
{
struct Limits
{
    // Address space of the helper: the library and what it reads.
    int64_t bytes = int64_t(1) << 30;
    // Wall-clock time for an answer, and the helper's processor time.
    int seconds = 10;
};

struct Answer
{
    enum class Outcome
    {
        Answered,
        // The library (or the helper) is not installed.
        Missing,
        // Stopped by a limit, or ended by a signal, with no whole answer.
        Stopped,
        Failed
    };
    Outcome outcome = Outcome::Failed;
    // UTF-8: the report, or the values asked for, in order.
    std::string report;
    std::vector<std::string> values;
    // For a message: why there is no answer.
    std::string why;
};

// The limits of every query from now on; the defaults at start.
void SetLimits(const Limits& limits);
Limits GetLimits();

// MediaInfo's text report of the file (its lines end with "\r\n").
Answer Report(const std::string& file);
// Values of the file's first video stream, by MediaInfo's parameter names.
Answer VideoValues(const std::string& file, const std::vector<std::string>& parameters);
// Whether the helper runs and finds the library.
bool Available();
// Where the helper is looked for: beside the running program (a build
// tree), then in the install's helper folder; empty when neither has it.
std::string HelperPath();
}
