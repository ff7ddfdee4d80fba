// Start-up of the two programs as a user meets it, whole processes beside
// the tool that shows the same first window: LumivexPDF until its main
// window is mapped against mupdf-gl until its window (with page 1 of a
// 10-page document) is mapped, and LumivexVideoConverter until its save
// dialog is mapped against `zenity --file-selection --save`, the same GTK
// dialog. At the first window the benchmark reads the process's shared
// libraries (/proc/<pid>/maps), resident size and threads. Runs of ours and
// the peer's alternate (random interleaving), the medians' ratios are
// printed at the end. Every program runs with the same fresh HOME, started
// once before unmeasured (a user's second start: settings and caches made).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_startup [--pdf=<program>] [--converter=<program>]
//
// --pdf and --converter name other builds of the programs (an older one, to
// compare); they stand in the build's bin folder, beside its Resources.
// Without a window manager (the first map is the program's own window).
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchProcess.h"
#include "bench/BenchSpawn.h"
#include "bench/RatioReporter.h"
#include "libPicture/tests/DocumentFixture.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Starts of each program; the medians' names carry the count.
constexpr int kRepetitions = 7;

std::string folder;
std::string home;
std::string document;
std::string video;
std::string pdfProgram = LV_PDF_PROGRAM;
std::string converterProgram = LV_CONVERTER_PROGRAM;
Display* display = nullptr;

struct Start
{
    double seconds = 0.0;
    int libraries = 0;
    double residentMb = 0.0;
    int threads = 0;
};

// Distinct shared objects mapped into the process.
int CountLibraries(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> names;
    std::string line;
    while (std::getline(maps, line))
    {
        const size_t slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        if (path.find(".so") != std::string::npos)
            names.insert(path);
    }
    return static_cast<int>(names.size());
}

// Waits for the first top-level window mapped after the start (menus and
// tooltips are override-redirect and do not count); false after `limit`.
bool WaitForMap(Clock::time_point limit)
{
    const int fd = ConnectionNumber(display);
    while (Clock::now() < limit)
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect)
                return true;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 20);
    }
    return false;
}

void Stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 300; ++i)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// One start of the command until its first window; false when none came.
bool StartOnce(const std::vector<std::string>& command, Start& start)
{
    std::vector<std::string> environment = {"HOME=" + home, "SDL_AUDIODRIVER=dummy"};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (strncmp(*variable, "HOME=", 5) != 0 && strncmp(*variable, "SDL_AUDIODRIVER=", 16) != 0 &&
            strncmp(*variable, "LD_PRELOAD=", 11) != 0)
            environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // Events of earlier runs are not this one's.
    XSync(display, True);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto begin = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    const bool mapped = WaitForMap(begin + std::chrono::seconds(30));
    start.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (mapped)
    {
        start.libraries = CountLibraries(child);
        start.residentMb = static_cast<double>(bench::ProcKb(child, "status", "VmRSS:")) / 1024.0;
        start.threads = static_cast<int>(bench::ProcKb(child, "status", "Threads:"));
    }
    Stop(child);
    return mapped;
}

void Measure(benchmark::State& state, const std::vector<std::string>& command)
{
    Start start;
    for (auto _ : state)
    {
        if (!StartOnce(command, start))
        {
            state.SkipWithError(("no window from " + command[0]).c_str());
            break;
        }
        state.SetIterationTime(start.seconds);
    }
    state.counters["libraries"] = start.libraries;
    state.counters["rss_MB"] = start.residentMb;
    state.counters["threads"] = start.threads;
}

std::vector<std::string> PdfProgram()
{
    return {pdfProgram};
}

std::vector<std::string> Mupdf()
{
    return {"mupdf-gl", document};
}

std::vector<std::string> ConverterProgram()
{
    return {converterProgram, video};
}

std::vector<std::string> Zenity()
{
    return {"zenity", "--file-selection", "--save", "--filename=" + folder + "/out.mp4"};
}

bool MakeVideo()
{
    return bench::Run({"ffmpeg",    "-y",      "-loglevel", "error",
                       "-f",        "lavfi",   "-i",        "testsrc2=size=640x360:rate=25",
                       "-f",        "lavfi",   "-i",        "sine=frequency=440",
                       "-t",        "5",       "-c:v",      "libx264",
                       "-pix_fmt",  "yuv420p", "-c:a",      "aac",
                       "-shortest", video}) == 0;
}
}

int main(int argc, char** argv)
{
    const std::string pdf = bench::TakeOption(argc, argv, "--pdf=");
    const std::string converter = bench::TakeOption(argc, argv, "--converter=");
    if (!pdf.empty())
        pdfProgram = pdf;
    if (!converter.empty())
        converterProgram = converter;
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "No display: run under xvfb-run -a\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    folder = MakeBenchFolder("lvbench-startup");
    home = folder + "/home";
    std::filesystem::create_directories(home);
    document = folder + "/document-10.pdf";
    video = folder + "/clip.mp4";
    if (!DocumentFixture::WriteTextAndPhotoPdf(document, 10) || !MakeVideo())
    {
        std::fprintf(stderr, "cannot write the inputs into %s\n", folder.c_str());
        return 1;
    }
    // The first start of each makes its settings and caches.
    for (const auto& command : {PdfProgram(), Mupdf(), ConverterProgram(), Zenity()})
    {
        Start ignored;
        StartOnce(command, ignored);
    }

    // Ours and the peer's runs alternate.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    const struct
    {
        const char* name;
        std::vector<std::string> command;
    } programs[] = {{"FirstWindow/LumivexPDF", PdfProgram()},
                    {"FirstWindow/mupdf-gl", Mupdf()},
                    {"SaveDialog/LumivexVideoConverter", ConverterProgram()},
                    {"SaveDialog/zenity", Zenity()}};
    for (const auto& program : programs)
    {
        const std::vector<std::string> command = program.command;
        benchmark::RegisterBenchmark(program.name, [command](benchmark::State& s) { Measure(s, command); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string median = "/iterations:1/repeats:" + std::to_string(kRepetitions) + "/manual_time_median";
    reporter.PrintRatioAs("start to first window", "LumivexPDF", "mupdf-gl", "FirstWindow/LumivexPDF" + median,
                          "FirstWindow/mupdf-gl" + median);
    reporter.PrintRatioAs("start to save dialog", "LumivexVideoConverter", "zenity",
                          "SaveDialog/LumivexVideoConverter" + median, "SaveDialog/zenity" + median);
    benchmark::Shutdown();
    XCloseDisplay(display);
    std::filesystem::remove_all(folder);
    return 0;
}
