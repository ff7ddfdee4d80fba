// The same transcode and the same stream copy through the in-process tool
// and through the ffmpeg command, in one run; the ratios are printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Otherlib/libffmpeg/ffmpeg_tool.h"

// Times one transcode and one stream copy of a generated clip, each run through the tool's entry
// function inside this process and as a spawned ffmpeg command. main fills work_dir and clip
// before the benchmarks start, because run_case builds its paths and arguments from them. Both
// ways of running report an exit code, so run_case can treat them alike. The reporter stores mean
// times while the cases run, and main divides them afterwards.
extern char** environ;

namespace
{

std::string work_dir;
std::string clip;

// Returns the child's exit status, or -1 when it could not be started or was ended by a signal, so
// anything but 0 counts as a failure.
int spawn_wait(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int throwing_exit(int code)
{
    // The int thrown here is caught in run_in_process and becomes the run's result, so a tool that
    // ends through this callback leaves the benchmark process alive.
    throw code;
}

int run_in_process(std::vector<std::string> args)
{
    // The insertion comes before any pointer is taken: it can move the strings, which would leave
    // earlier c_str pointers dangling. args is a by-value copy, so the caller's list stays
    // unchanged for the next iteration.
    args.insert(args.begin(), "ffmpeg");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The closing null is not part of the count: the eight copy arguments plus the program name
    // give argc 9 and ten entries in argv.
    argv.push_back(nullptr);
    int code;
    try
    {
        code = ffmpeg_tool_main((int)args.size(), argv.data(), throwing_exit, nullptr, nullptr);
    }
    catch (int c)
    {
        code = c;
    }
    tool_cleanup(code);
    return code;
}

// The tool gives an audio encoder 128 kb/s unless told otherwise, the ffmpeg
// command of FFmpeg 5.1 leaves the encoder its own default; the rate is
// named so that both do the same work.
std::vector<std::string> transcode_args(const std::string& out)
{
    return {"-loglevel", "error", "-y",   "-i",  clip,   "-c:v", "libx264",
            "-preset",   "fast",  "-c:a", "aac", "-b:a", "128k", out};
}

std::vector<std::string> copy_args(const std::string& out)
{
    return {"-loglevel", "error", "-y", "-i", clip, "-c", "copy", out};
}

void run_case(benchmark::State& state, bool in_process, bool transcode)
{
    std::string out =
        work_dir + (in_process ? "/in_process" : "/command") + (transcode ? "_transcode.mp4" : "_copy.mp4");
    auto args = transcode ? transcode_args(out) : copy_args(out);
    for (auto _ : state)
    {
        int code;
        if (in_process)
        {
            code = run_in_process(args);
        }
        else
        {
            std::vector<std::string> cmd = {"ffmpeg", "-nostdin"};
            cmd.insert(cmd.end(), args.begin(), args.end());
            code = spawn_wait(cmd);
        }
        if (code != 0)
        {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("run failed");
            break;
        }
    }
}

void BM_Transcode_InProcess(benchmark::State& s)
{
    run_case(s, true, true);
}
void BM_Transcode_Command(benchmark::State& s)
{
    run_case(s, false, true);
}
void BM_Copy_InProcess(benchmark::State& s)
{
    run_case(s, true, false);
}
void BM_Copy_Command(benchmark::State& s)
{
    run_case(s, false, false);
}

// Wall time is compared because a spawned command uses the CPU time of another process, which this
// one's CPU clock does not count.
BENCHMARK(BM_Transcode_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Transcode_Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Copy_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Copy_Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Keeps each benchmark's mean wall time for the ratio lines.
class ratio_reporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // real_accumulated_time covers all iterations: 4.0 s over 5 iterations is stored as 0.8.
        // Failed or empty runs leave no entry, and the key is the bare function name without the
        // iteration suffix.
        for (const auto& r : runs)
            if (!r.error_occurred && r.iterations)
                seconds[r.run_name.function_name] = r.real_accumulated_time / (double)r.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the directory name over the X's, so this has to be a writable array; d points
    // into it.
    char tmpl[] = "/tmp/lvffmpeg-bench.XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (!d)
        return 1;
    work_dir = d;
    clip = work_dir + "/clip.mp4";
    if (spawn_wait({"ffmpeg",
                    "-nostdin",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=640x480:rate=25:duration=10",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=duration=10",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    "-shortest",
                    clip}) != 0)
    {
        fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints nothing when either run is absent, as after a failure or with a benchmark filter. a +
    // 3 drops the BM_ prefix; aim is only printed, not enforced.
    auto ratio = [&](const char* a, const char* b, double aim) {
        if (reporter.seconds.count(a) && reporter.seconds.count(b))
            printf("%-10s in process / command = %.3f (aim: within %.2fx)\n", a + 3,
                   reporter.seconds[a] / reporter.seconds[b], aim);
    };
    ratio("BM_Transcode_InProcess", "BM_Transcode_Command", 1.03);
    ratio("BM_Copy_InProcess", "BM_Copy_Command", 1.05);
    spawn_wait({"rm", "-rf", work_dir});
    return 0;
}
