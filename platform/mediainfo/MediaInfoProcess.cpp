/*
 * Asks a helper process about a media file and turns what it prints, and how it ends, into an
 * Answer. Report, VideoValues and Available differ only in the request words they hand to Run,
 * which finds the helper, spawns it, gathers its output through a pipe and reaps it before
 * returning. The limits are shared between threads behind a mutex; Run copies them once at its
 * start, so a later SetLimits affects only later runs. Calls block until the helper answers, fails
 * or is stopped.
 */
#include "platform/mediainfo/MediaInfoProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

extern char** environ;

namespace Lumivex::Platform::MediaInfo
{
namespace
{
constexpr const char* kHelperName = "lumivex-mediainfo";
// More than any report of a real file; a helper that writes more is stopped.
constexpr size_t kMostAnswerBytes = size_t(64) << 20;

std::mutex limitsMutex;
Limits limits;

// The folder of the running executable, from the kernel's link to it: "/opt/app/bin/viewer" gives
// "/opt/app/bin". Empty when the link cannot be read.
std::string ExecutableFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return std::string();
    *slash = '\0';
    return path;
}

bool IsProgram(const std::string& path)
{
    struct stat info;
    // Folders carry the execute bit too, hence the test for a regular file before access().
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Monotonic time, so that setting the system clock cannot stretch or shorten a run's deadline.
int64_t Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The program's environment for the helper, less what is preloaded into
// the program (a test layer, a sanitizer's module): the helper runs only
// the library.
std::vector<std::string> HelperEnvironment()
{
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0)
            variables.emplace_back(*entry);
    return variables;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The closing null is the end mark that argv and envp need.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string Describe(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return "it took more than its processor time";
        return std::string("it ended on signal ") + std::to_string(signal) + " (" + strsignal(signal) +
               "; its memory limit is reached this way too)";
    }
    return "it ended with status " + std::to_string(WEXITSTATUS(status));
}

Answer Run(const std::string& file, const std::vector<std::string>& request)
{
    Answer answer;
    const std::string helper = HelperPath();
    if (helper.empty())
    {
        answer.outcome = Answer::Outcome::Missing;
        answer.why = std::string("its helper ") + kHelperName + " is not installed";
        return answer;
    }
    const Limits chosen = GetLimits();
    // The helper reads these by position. It compares the process id with its own parent's and
    // exits if they differ, which covers a program that died before the helper asked to be ended
    // with it.
    std::vector<std::string> arguments = {helper, std::to_string(getpid()), std::to_string(chosen.bytes),
                                          std::to_string(chosen.seconds), file};
    arguments.insert(arguments.end(), request.begin(), request.end());
    std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    int channel[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would hold back the end of the output. The copy that dup2 makes as descriptor 1
    // does not carry the flag, so the helper keeps that one.
    if (pipe2(channel, O_CLOEXEC) != 0)
    {
        answer.why = std::strerror(errno);
        return answer;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A clean start whatever the calling thread blocks or the program
    // ignores (it ignores SIGXFSZ).
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, helper.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With this copy left open, read() would never report the end of the output.
    close(channel[1]);
    if (spawned != 0)
    {
        close(channel[0]);
        // posix_spawn returns its error number, so the text comes from `spawned`, not errno.
        answer.why = std::string("its helper could not start: ") + std::strerror(spawned);
        return answer;
    }

    // Its answer, until it closes its output or the time is up.
    std::string output;
    bool complete = false;
    bool timedOut = false;
    bool tooLong = false;
    // The same seconds bound elapsed time here and processor time in the helper: one waiting on a
    // slow disk uses hardly any processor time and is caught only by this deadline.
    const int64_t deadline = Milliseconds() + int64_t(chosen.seconds) * 1000;
    char buffer[65536];
    while (!complete)
    {
        const int64_t left = deadline - Milliseconds();
        if (left <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd wait{channel[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
        {
            timedOut = ready == 0;
            break;
        }
        const ssize_t got = read(channel[0], buffer, sizeof(buffer));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
        {
            complete = got == 0;
            break;
        }
        output.append(buffer, static_cast<size_t>(got));
        // Tested after the append, so the output can pass the limit by at most one buffer of 64
        // KiB.
        if (output.size() > kMostAnswerBytes)
        {
            tooLong = true;
            break;
        }
    }
    close(channel[0]);
    // After a complete answer the helper is left to exit by itself, so that its own status can be
    // read below.
    if (!complete)
        kill(child, SIGKILL);
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }

    if (timedOut)
    {
        answer.outcome = Answer::Outcome::Stopped;
        answer.why = "no answer within " + std::to_string(chosen.seconds) + " s";
        return answer;
    }
    if (tooLong)
    {
        answer.why = "its answer is longer than any file's";
        return answer;
    }
    // Without the child's status (a program that reaps every child), a
    // whole answer is taken as it is.
    const bool exited = reaped == child && WIFEXITED(status);
    // An empty answer counts only with a known exit status of 0; when the status is lost, some
    // output is needed as proof.
    if (complete && ((exited && WEXITSTATUS(status) == 0) || (reaped < 0 && !output.empty())))
    {
        answer.outcome = Answer::Outcome::Answered;
        answer.report = std::move(output);
        return answer;
    }
    // The helper exits with 2 when the library, one of its functions or a handle cannot be had.
    if (exited && WEXITSTATUS(status) == 2)
    {
        answer.outcome = Answer::Outcome::Missing;
        answer.why = "libmediainfo.so.0 cannot be loaded";
        return answer;
    }
    answer.outcome = reaped == child && WIFSIGNALED(status) ? Answer::Outcome::Stopped : Answer::Outcome::Failed;
    answer.why = reaped == child ? Describe(status) : std::string("its helper vanished");
    return answer;
}
}

void SetLimits(const Limits& chosen)
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    limits = chosen;
}

Limits GetLimits()
{
    std::lock_guard<std::mutex> lock(limitsMutex);
    return limits;
}

std::string HelperPath()
{
    const std::string folder = ExecutableFolder();
    if (folder.empty())
        return std::string();
    // A helper beside the executable wins over one in the helpers' folder, whose path is relative
    // to the executable's.
    for (const std::string& candidate :
         {folder + "/" + kHelperName, folder + "/" + LUMIVEX_HELPERS_FROM_BINDIR + "/" + kHelperName})
        if (IsProgram(candidate))
            return candidate;
    return std::string();
}

Answer Report(const std::string& file)
{
    return Run(file, {"report"});
}

Answer VideoValues(const std::string& file, const std::vector<std::string>& parameters)
{
    std::vector<std::string> request = {"video"};
    request.insert(request.end(), parameters.begin(), parameters.end());
    Answer answer = Run(file, request);
    if (answer.outcome != Answer::Outcome::Answered)
        return answer;
    // Each value ends with a NUL.
    size_t start = 0;
    // "1920\0\0" gives two values, "1920" and an empty one, so an unknown parameter keeps its
    // place. Text after the last NUL is dropped, and the count below then falls short.
    for (size_t end; (end = answer.report.find('\0', start)) != std::string::npos; start = end + 1)
        answer.values.push_back(answer.report.substr(start, end - start));
    answer.report.clear();
    if (answer.values.size() != parameters.size())
    {
        answer.outcome = Answer::Outcome::Failed;
        answer.why = "its answer is cut short";
        answer.values.clear();
    }
    return answer;
}

// Starts a real run, so it proves that the helper starts and the library loads, at the price of a
// process for each call. The "-" only fills the file's place: a version request opens no file.
bool Available()
{
    return Run("-", {"version"}).outcome == Answer::Outcome::Answered;
}
}
