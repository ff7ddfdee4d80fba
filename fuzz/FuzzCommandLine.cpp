// The in-process tool's command-line parsing. The input is split at NUL
// bytes into an argument vector. The run works in the scratch folder and a
// missing input file always comes last, so that every run ends where the
// inputs are opened, before any output is made; an argument that could name
// something outside the scratch folder (a path, a URL, standard input, a
// device) sends the vector back unrun.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "Otherlib/libffmpeg/ffmpeg_tool.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/Harnesses.h"

namespace lumivexfuzz
{
namespace
{
bool Harmless(const std::string& argument)
{
    if (argument.find('/') != std::string::npos || argument == "-")
        return false;
    // Protocols that read standard input or a descriptor, and devices.
    static const char* const refused[] = {"pipe:", "fd:",          "alsa",    "oss",   "pulse",
                                          "v4l2",  "video4linux2", "x11grab", "fbdev", "xcbgrab",
                                          "sndio", "kmsgrab",      "lavfi",   "dshow", "jack"};
    for (const char* word : refused)
        if (argument.find(word) != std::string::npos)
            return false;
    return true;
}
}

void FuzzCommandLine(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return;
    std::vector<std::string> arguments = {"ffmpeg"};
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current.push_back(static_cast<char>(data[i]));
    }
    if (!current.empty())
        arguments.push_back(current);
    if (arguments.size() > 64)
        return;
    for (size_t i = 1; i < arguments.size(); ++i)
        if (!Harmless(arguments[i]))
            return;
    arguments.push_back("-i");
    arguments.push_back("lumivex-fuzz-missing-input");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    static const bool quiet = [] {
        if (std::getenv("LUMIVEX_FUZZ_VERBOSE") == nullptr)
            av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    // The run's own folder: whatever it makes stays there.
    char previous[4096];
    if (getcwd(previous, sizeof(previous)) == nullptr || chdir(ScratchFolder().c_str()) != 0)
        abort();
    const int code = ffmpeg_tool_main(static_cast<int>(argv.size() - 1), argv.data(), nullptr, nullptr, nullptr);
    tool_cleanup(code);
    ClearScratch();
    if (chdir(previous) != 0)
        abort();
}
}
