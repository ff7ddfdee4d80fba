/*
 * Checks that each attachment is a regular file, starts xdg-email as a child process and waits for
 * its exit code, turning each failure on the way into false and a line on standard error.
 */
#include "viewer/Mapi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>

extern char** environ;

// A note "Hi" and one file a.pdf give: xdg-email --utf8 --body Hi --attach a.pdf. Each value is a
// word of its own, so spaces in it need no quoting.
std::vector<std::string> CMapi::BuildArguments(const std::string& noteText, const std::vector<std::string>& files)
{
    std::vector<std::string> arguments{"xdg-email", "--utf8"};
    if (!noteText.empty())
    {
        arguments.push_back("--body");
        arguments.push_back(noteText);
    }
    for (const std::string& file : files)
    {
        // xdg-email takes the word after --attach as the file, whatever it
        // starts with.
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    return arguments;
}

bool CMapi::SendMail(const std::string& noteText, const std::vector<std::string>& files)
{
    for (const std::string& file : files)
    {
        struct stat info;
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        {
            fprintf(stderr, "ERROR: attachment not found: %s\n", file.c_str());
            return false;
        }
    }
    const std::vector<std::string> arguments = BuildArguments(noteText, files);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The pointers lead into the strings of arguments, which must stay unchanged until the spawn;
    // the null marks the end of the vector.
    argv.push_back(nullptr);

    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns its error number instead of setting errno.
    if (started != 0)
    {
        fprintf(stderr, "ERROR: Unable to start xdg-email: %s\n", strerror(started));
        return false;
    }
    int status = 0;
    pid_t waited;
    // A signal can interrupt the wait while the child still runs, so it is repeated.
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
    {
        fprintf(stderr, "ERROR: xdg-email could not be waited for: %s\n", strerror(errno));
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        if (WIFEXITED(status))
            fprintf(stderr, "ERROR: xdg-email ended with code %d\n", WEXITSTATUS(status));
        else
            fprintf(stderr, "ERROR: xdg-email was stopped by a signal\n");
        return false;
    }
    return true;
}
