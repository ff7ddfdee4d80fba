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
    // "<what>: CLibPicture / <tool> = <ratio>" when both runs succeeded.
    void PrintRatio(const char* what, const char* tool, const std::string& ours, const std::string& theirs)
    {
        PrintRatioAs(what, "CLibPicture", tool, ours, theirs);
    }
    // "<what>: <who> / <tool> = <ratio>" when both runs succeeded.
    void PrintRatioAs(const char* what, const char* who, const char* tool, const std::string& ours,
                      const std::string& theirs)
    {
        if (seconds.count(ours) && seconds.count(theirs) && seconds[theirs] > 0)
            std::printf("%s: %s / %s = %.2f\n", what, who, tool, seconds[ours] / seconds[theirs]);
    }

    // Real time of a run in seconds; 0 when it did not run or failed.
    double GetSeconds(const std::string& name) const
    {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> seconds;
};
