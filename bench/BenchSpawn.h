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

// The exit status; -1 when the command could not be run.
inline int Spawn(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command once per iteration; a failure ends the benchmark with
// an error.
inline void TimeCommand(benchmark::State& state, const std::vector<std::string>& command)
{
    for (auto _ : state)
        if (Spawn(command) != 0)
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
