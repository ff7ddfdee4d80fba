#pragma once
// Process helpers of the benchmark programs: a program run with an argument
// vector (no shell), and standard output silenced while the project's own
// diagnostics would mix into the benchmark's table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench
{
// The program's exit code, -1 when it could not run.
inline int Run(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A "<key> <number> kB" line of a /proc file of the process; 0 without one.
inline long ProcKb(pid_t pid, const char* file, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + strlen(key));
    return 0;
}

// The program's peak resident size in KB, read from its own /proc status
// while it runs: the rusage of a spawned child also counts the parent's
// memory it was started from.
inline long PeakResidentKb(pid_t pid)
{
    return ProcKb(pid, "status", "VmHWM:");
}

// Takes "<prefix><value>" out of the command line (before the benchmark
// library reads it); its value, or empty.
inline std::string TakeOption(int& argc, char** argv, const char* prefix)
{
    const size_t length = strlen(prefix);
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], prefix, length) == 0)
        {
            const std::string value = argv[i] + length;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return value;
        }
    return std::string();
}

// Run, with the peak resident size of the program in `peakKb`.
inline int RunMeasured(const std::vector<std::string>& arguments, long& peakKb)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    peakKb = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Until it has exited (a zombie keeps no status to read): its peak only
    // grows, so the last reading is the closest.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        const long peak = PeakResidentKb(child);
        if (peak > peakKb)
            peakKb = peak;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class QuietStdout
{
public:
    QuietStdout()
    {
        fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved = -1;
};
// The processor time the process has used so far (user and system), in
// clock ticks; -1 when it cannot be read.
inline long ProcessorTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return user + system;
}
}
