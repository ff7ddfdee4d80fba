#pragma once
// Sends standard output to /dev/null for its lifetime: the windows print
// lines while they work, which are not what a benchmark times.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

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
