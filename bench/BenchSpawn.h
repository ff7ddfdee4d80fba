#pragma once
// Runs a command from an argument vector (no shell) and waits for it: the
// tools the benchmarks compare with.
#include <string>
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
