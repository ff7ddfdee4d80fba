#pragma once
// Runs a command from an argument vector (no shell) and waits for it: the
// tools the benchmarks compare with, also timed as a benchmark.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchProcess.h"

// Runs the command once per iteration; a failure ends the benchmark with
// an error.
inline void TimeCommand(benchmark::State& state, const std::vector<std::string>& command)
{
    for (auto _ : state)
        if (bench::Run(command) != 0)
        {
            state.SkipWithError("the command failed");
            break;
        }
}

// A fresh folder for a benchmark's files in the temporary folder; empty
// when it cannot be made.
inline std::string MakeBenchFolder(const std::string& name)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    return pattern;
}
