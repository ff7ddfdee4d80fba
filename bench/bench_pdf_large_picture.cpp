// A 12000 x 9000 photo (108 megapixels, a JPEG) made into a PDF page the way
// a user does it: the LumivexPDF program, its dialogs answered by the
// preloaded harness module (source chooser "File", the picture, JPEG pages
// at the default quality), against the tool a user would otherwise run on
// the same file: img2pdf when it is installed, else ImageMagick's convert.
// Whole processes with their peak resident memory, in the same run, ours and
// the peer's alternating so that a busy machine slows both alike.
//
// For ours: the time from the quality's OK until the document's working copy
// is written (the page made), the time until the program is idle again (the
// page and its thumbnail drawn), its peak resident size, and that of the
// program started without a picture (what the picture adds is the
// difference, set beside the size of the decoded picture).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bin/bench_pdf_large_picture [--jpeg=<file>]
//   LUMIVEX_BENCH_RUNS=5 ... (runs, 3 by default)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchProcess.h"
#include "bench/BenchSpawn.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 12000;
constexpr int kHeight = 9000;

std::string folder;
std::string jpeg;
std::vector<std::string> peer;  // the peer's command before the input and output
std::string peerName;

struct Figures
{
    std::vector<double> pageSeconds;   // ours: quality's OK to the working copy
    std::vector<double> idleSeconds;   // ours: quality's OK to idle
    std::vector<double> wholeSeconds;  // the peer: its whole process
    std::vector<double> peakMb;
} ours, bare, theirs;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// A photo-like picture: smooth colour areas and fine noise, so that its
// JPEG has the size of a camera's (some 40 MB at quality 92).
bool WritePhoto(const std::string& path)
{
    cv::Mat coarse(kHeight / 16, kWidth / 16, CV_8UC3);
    cv::randu(coarse, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat photo;
    cv::resize(coarse, photo, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_CUBIC);
    cv::Mat noise(kHeight, kWidth, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(24));
    photo += noise;
    return cv::imwrite(path, photo, {cv::IMWRITE_JPEG_QUALITY, 92});
}

bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string entry; std::getline(folders, entry, ':');)
        if (!entry.empty() && access((entry + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The steady-clock seconds of the first line of the harness's log that
// holds the text; 0 while there is none.
double LoggedAt(const std::string& log, const std::string& text)
{
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos)
            return std::atof(line.c_str());
    return 0.0;
}

bool WorkingCopyWritten(const std::string& home)
{
    std::error_code error;
    const fs::path temp = fs::path(home) / "Lumivex" / "temp";
    for (const auto& entry : fs::directory_iterator(temp, error))
        if (entry.path().filename().string().rfind("LumivexPDF-", 0) == 0 &&
            fs::exists(entry.path() / "local_pdf_file.pdf", error))
            return true;
    return false;
}

// One start of the program with the script; with the picture, until the
// page is made and the program idle, else until it is idle with its
// chooser answered. False when it did not get there.
bool RunProgram(bool withPicture, Figures& figures)
{
    const std::string home = folder + "/home";
    fs::remove_all(home);
    fs::create_directories(home);
    const std::string script = folder + "/dialogs.txt";
    {
        std::ofstream out(script);
        if (withPicture)
            out << "expect\tSource\nchooseindex\t1\nexpect\tfiledialog\nchoose\t" << jpeg
                << "\nexpect\tPDFOption\nclick\tID_OK\nexpect\tCompressionOption\nclick\tID_BTOK\n";
        else
            out << "expect\tSource\nreturn\tcancel\n";
    }
    const std::string log = folder + "/dialogs.log";
    fs::remove(log);
    // No sound device is needed (nor asked about) for this work.
    std::vector<std::string> environment = {"HOME=" + home, std::string("LD_PRELOAD=") + LV_SCRIPT_MODULE,
                                            "LUMIVEX_DIALOG_SCRIPT=" + script, "LUMIVEX_DIALOG_TIMES=" + log,
                                            "SDL_AUDIODRIVER=dummy"};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (strncmp(*variable, "HOME=", 5) != 0 && strncmp(*variable, "LD_PRELOAD=", 11) != 0 &&
            strncmp(*variable, "XDG_", 4) != 0 && strncmp(*variable, "SDL_AUDIODRIVER=", 16) != 0)
            environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = LUMIVEX_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
        return false;
    // With the picture, from the quality's OK; without, from the chooser.
    const std::string mark = withPicture ? " exit CompressionOption" : " enter dialog [Source]";
    double answered = 0.0;
    double made = 0.0;
    const auto limit = Clock::now() + std::chrono::minutes(3);
    while (Clock::now() < limit && (answered == 0.0 || (withPicture && made == 0.0)))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (answered == 0.0)
            answered = LoggedAt(log, mark);
        if (withPicture && answered != 0.0 && WorkingCopyWritten(home))
            made = Seconds(Clock::time_point(), Clock::now());
    }
    // Idle: no processor time used for half a second.
    long last = -1;
    double idle = 0.0;
    while (answered != 0.0 && Clock::now() < limit)
    {
        const long ticks = bench::ProcessorTicks(child);
        if (ticks == last)
            break;
        last = ticks;
        idle = Seconds(Clock::time_point(), Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const long peakKb = bench::PeakResidentKb(child);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (answered == 0.0 || (withPicture && made == 0.0) || peakKb <= 0)
        return false;
    if (withPicture)
    {
        figures.pageSeconds.push_back(made - answered);
        figures.idleSeconds.push_back(std::max(idle, made) - answered);
    }
    figures.peakMb.push_back(peakKb / 1024.0);
    return true;
}

void Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!RunProgram(true, ours))
        {
            state.SkipWithError("the program did not make the page");
            break;
        }
        state.SetIterationTime(ours.pageSeconds.back());
    }
    state.counters["idle_s"] = Median(ours.idleSeconds);
    state.counters["peak_MB"] = Median(ours.peakMb);
}

void Bare(benchmark::State& state)
{
    for (auto _ : state)
        if (!RunProgram(false, bare))
        {
            state.SkipWithError("the program did not start");
            break;
        }
    state.counters["peak_MB"] = Median(bare.peakMb);
}

void Peer(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<std::string> command = peer;
        command.push_back(jpeg);
        if (peerName == "img2pdf")
            command.push_back("-o");
        command.push_back(folder + "/peer.pdf");
        long peakKb = 0;
        const auto start = Clock::now();
        if (bench::RunMeasured(command, peakKb) != 0)
        {
            // Debian's ImageMagick policy refuses to write PDFs.
            state.SkipWithError(peerName == "convert" ? "convert failed (its security policy may refuse PDF: "
                                                        "install img2pdf)"
                                                      : "the peer tool failed");
            break;
        }
        theirs.wholeSeconds.push_back(Seconds(start, Clock::now()));
        theirs.peakMb.push_back(peakKb / 1024.0);
        state.SetIterationTime(theirs.wholeSeconds.back());
    }
    state.counters["peak_MB"] = Median(theirs.peakMb);
}
}

int main(int argc, char** argv)
{
    const std::string given = bench::TakeOption(argc, argv, "--jpeg=");
    benchmark::Initialize(&argc, argv);
    folder = MakeBenchFolder("lvbench-largepicture");
    if (folder.empty())
        return 1;
    jpeg = given.empty() ? folder + "/photo.jpg" : given;
    if (given.empty())
    {
        std::printf("writing a %d x %d photo as JPEG...\n", kWidth, kHeight);
        if (!WritePhoto(jpeg))
        {
            std::fprintf(stderr, "cannot write %s\n", jpeg.c_str());
            return 1;
        }
    }
    if (OnPath("img2pdf"))
    {
        peerName = "img2pdf";
        peer = {"img2pdf"};
    }
    else
    {
        peerName = "convert";
        peer = {"convert"};
    }
    const char* runsText = std::getenv("LUMIVEX_BENCH_RUNS");
    const int runs = runsText != nullptr && std::atoi(runsText) > 0 ? std::atoi(runsText) : 3;
    // Alternating: one of ours, one of the peer's, per round.
    benchmark::RegisterBenchmark("Bare/LumivexPDF", Bare)->Unit(benchmark::kSecond)->Iterations(1);
    for (int round = 0; round < runs; ++round)
    {
        benchmark::RegisterBenchmark("Page/LumivexPDF", Ours)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
        benchmark::RegisterBenchmark(("Page/" + peerName).c_str(), Peer)
            ->Unit(benchmark::kSecond)
            ->UseManualTime()
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();

    const double decodedMb = static_cast<double>(kWidth) * kHeight * 3 / (1024.0 * 1024.0);
    const double page = Median(ours.pageSeconds);
    const double whole = Median(theirs.wholeSeconds);
    const double peak = Median(ours.peakMb);
    const double base = Median(bare.peakMb);
    std::printf("\n%d x %d JPEG (%.0f MB decoded as RGB), medians of %zu runs:\n", kWidth, kHeight, decodedMb,
                ours.pageSeconds.size());
    std::printf("  LumivexPDF: page made %.2f s after the quality's OK (idle after %.2f s), peak %.0f MB "
                "(%.0f MB without a picture: the picture adds %.0f MB, %.2f x the decoded picture)\n",
                page, Median(ours.idleSeconds), peak, base, peak - base, (peak - base) / decodedMb);
    std::printf("  %s: whole process %.2f s, peak %.0f MB\n", peerName.c_str(), whole, Median(theirs.peakMb));
    if (whole > 0)
        std::printf("  time ratio LumivexPDF / %s = %.2f; peak memory ratio = %.2f\n", peerName.c_str(), page / whole,
                    Median(theirs.peakMb) > 0 ? peak / Median(theirs.peakMb) : 0.0);
    fs::remove_all(folder);
    return 0;
}
