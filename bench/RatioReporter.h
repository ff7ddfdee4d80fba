#pragma once
// Console reporter of the benchmark programs that keeps each run's real
// time, so that a program can print how the project's work compares with
// the tool a user would otherwise run.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // "<what>: <ourName> / <tool> = <ratio>" when both runs succeeded.
    void PrintRatio(const char* what, const char* tool, const std::string& ours, const std::string& theirs,
                    const char* ourName = "CLibPicture")
    {
        if (seconds.count(ours) && seconds.count(theirs) && seconds[theirs] > 0)
            std::printf("%s: %s / %s = %.2f\n", what, ourName, tool, seconds[ours] / seconds[theirs]);
    }

private:
    std::map<std::string, double> seconds;
};
