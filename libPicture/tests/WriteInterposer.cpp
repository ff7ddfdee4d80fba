/*
 * Defines the program's own write(), which counts writes to descriptors whose path holds
 * "/.lumivex-", runs a stored action before the next one and can report a chosen one as done
 * without doing it. Other writes go straight to the kernel.
 */
#include "libPicture/tests/WriteInterposer.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
int loseAt = 0;
int seen = 0;
std::function<void()> beforeNext;

bool IsWorkingFile(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    return std::strstr(target, "/.lumivex-") != nullptr;
}
}

namespace WriteFaults
{
void LoseWrite(int n)
{
    loseAt = n;
    seen = 0;
}

void BeforeNextWrite(std::function<void()> action)
{
    beforeNext = std::move(action);
}

int WorkingFileWrites()
{
    return seen;
}

void Reset()
{
    loseAt = 0;
    seen = 0;
    beforeNext = nullptr;
}
}

extern "C" ssize_t write(int fd, const void* data, size_t count)
{
    if (IsWorkingFile(fd))
    {
        ++seen;
        if (beforeNext)
        {
            // Moved out and cleared before the call, so that a working-file write made by the
            // action does not start it again.
            std::function<void()> action = std::move(beforeNext);
            beforeNext = nullptr;
            action();
        }
        if (seen == loseAt)
            return static_cast<ssize_t>(count);
    }
    return syscall(SYS_write, fd, data, count);
}
