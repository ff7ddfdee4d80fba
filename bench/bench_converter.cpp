// LumivexVideoConverter as a user runs it, beside the ffmpeg command with the
// same encoder choices, whole processes, in the same run: the real program,
// its dialogs answered by the preloaded harness module (save dialog, options
// with OK, the final message), against `ffmpeg -i <clip> <same options>`.
// Four clips (10 s 640x360, 60 s 1280x720, 5 s 3840x2160, a 720p MKV with
// two audio tracks), the first again with denoising against hqdn3d, the 4K
// clip with both streams copied against `ffmpeg -c copy` (its peak memory
// aimed under 300 MB), and the options dialog's one-frame preview against
// `ffmpeg -frames:v 1`.
//
// For each conversion: the time from OK to the final message (what the user
// waits for; the start-up and dialogs before OK are reported apart), the
// whole process, and the peak resident memory of both processes. Ours and
// ffmpeg alternate within each run, so that a busy machine slows both
// alike. The table at the end gives the median of the runs' ratios.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24 +extension GLX" build/bin/bench_converter
//   LUMIVEX_BENCH_RUNS=5 ... (runs per case, 3 by default)
//   --benchmark_filter=Convert/c720 (one case)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchProcess.h"
#include "bench/BenchSpawn.h"
#include "bench/DialogSettings.h"
#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "libPicture/VideoThumbnailReader.h"

extern "C" {
#include <libavutil/log.h>
}

extern char** environ;

namespace fs = std::filesystem;

namespace
{
std::string folder;

struct Clip
{
    const char* name;
    const char* file;
    std::vector<std::string> make;  // ffmpeg arguments before the file name
    int rate;                       // frames a second (the encoders' GOP)
};

const std::vector<Clip>& Clips()
{
    static const std::vector<Clip> clips = {
        {"c360",
         "c360.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=10", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
          "yuv420p", "-c:a", "aac"},
         25},
        {"c720",
         "c720.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=60", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
          "yuv420p", "-c:a", "aac"},
         30},
        {"c4k",
         "c4k.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=25:duration=5", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000:duration=5", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
          "yuv420p", "-c:a", "aac"},
         25},
        {"two_audio",
         "two_audio.mkv",
         {"-f",      "lavfi",    "-i",       "testsrc2=size=1280x720:rate=25:duration=10",
          "-f",      "lavfi",    "-i",       "sine=frequency=440:sample_rate=48000:duration=10",
          "-f",      "lavfi",    "-i",       "sine=frequency=660:sample_rate=44100:duration=10",
          "-map",    "0",        "-map",     "1",
          "-map",    "2",        "-c:v",     "libx264",
          "-preset", "veryfast", "-pix_fmt", "yuv420p",
          "-c:a",    "aac"},
         25},
    };
    return clips;
}

const Clip& ClipNamed(const std::string& name)
{
    for (const Clip& clip : Clips())
        if (name == clip.name)
            return clip;
    return Clips().front();
}

std::string ClipPath(const Clip& clip)
{
    return folder + "/" + clip.file;
}

// What the options dialog gives an MP4 output when only OK is pressed
// (H.264 "Medium", profile "Main", quality 23, AAC at 128 kbit/s), as the
// transcoder sets it on the encoders, written as options of the command:
// the zerolatency tune, 16 B-frames, a GOP of one second, the quality as a
// fixed-quality flag and global quality, every stream, time stamps passed
// through. The outputs of both then come out byte for byte the same.
std::vector<std::string> EncoderOptions(const Clip& clip)
{
    return {"-map",       "0:v",       "-map",
            "0:a",        "-fps_mode", "passthrough",
            "-c:v",       "libx264",   "-preset",
            "medium",     "-tune",     "zerolatency",
            "-profile:v", "main",      "-bf",
            "16",         "-g",        std::to_string(clip.rate),
            "-flags:v",   "+qscale",   "-global_quality:v",
            "23",         "-c:a",      "aac",
            "-b:a",       "128k"};
}

// The denoiser's strengths on the luma (spatial 4, temporal 6 x 4 / 4),
// none on the chroma, which ours leaves alone.
const char* const DenoiseFilter = "hqdn3d=4:0:6:0";

struct Measure
{
    bool ok = false;
    double wall = 0;        // whole process, seconds
    double converting = 0;  // OK to the final message (ours), seconds
    double beforeOk = 0;    // start to OK (ours), seconds
    double peakMB = 0;
    std::string problem;
};

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program with its own environment and working folder, its output
// into a log; wall time and peak resident memory from wait4.
Measure Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
              const std::string& log)
{
    Measure measure;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const double start = Now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        measure.problem = "could not start " + arguments[0];
        return measure;
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    measure.wall = Now() - start;
    measure.peakMB = usage.ru_maxrss / 1024.0;
    measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!measure.ok)
        measure.problem = arguments[0] + " failed, see " + log;
    return measure;
}

std::vector<std::string> InheritedEnvironment()
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("LD_PRELOAD=", 0) != 0 &&
            entry.rfind("LUMIVEX_DIALOG_", 0) != 0 && entry.rfind("XDG_", 0) != 0)
            environment.push_back(entry);
    }
    return environment;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The converter with a fresh home (a first run, as on a new machine) and
// the dialog script: save as `output`, the options' own values plus
// `options`, OK, then the final message.
Measure RunConverter(const std::string& input, const std::string& output, const std::vector<std::string>& options,
                     const std::string& tag)
{
    const std::string run = folder + "/run_" + tag;
    fs::remove_all(run);
    fs::create_directories(run + "/home/Documents");
    fs::remove(output);
    {
        std::ofstream script(run + "/script.txt");
        script << "expect\tSave video file\n"
               << "choose\t" << output << "\t0\n"
               << "expect\tCompressionAudioVideoOption\n";
        for (const std::string& line : options)
            script << line << "\n";
        script << "click\tID_BTOK\n"
               << "message\n"
               << "contains\thas been converted\n"
               << "return\tok\n";
    }
    std::vector<std::string> environment = InheritedEnvironment();
    for (const std::string& entry :
         {"HOME=" + run + "/home", "XDG_DOCUMENTS_DIR=" + run + "/home/Documents", std::string("SDL_AUDIODRIVER=dummy"),
          std::string("LIBGL_ALWAYS_SOFTWARE=1"), std::string("NO_AT_BRIDGE=1"),
          std::string("LD_PRELOAD=") + LV_SCRIPT_MODULE, "LUMIVEX_DIALOG_SCRIPT=" + run + "/script.txt",
          "LUMIVEX_DIALOG_REPORT=" + run + "/report.txt", "LUMIVEX_DIALOG_TIMES=" + run + "/times.txt"})
        environment.push_back(entry);
    const double start = Now();
    Measure measure = Spawn({LV_CONVERTER, input}, environment, run + "/program.log");
    if (!measure.ok)
        return measure;
    if (ReadFile(run + "/report.txt").rfind("finished\n", 0) != 0)
    {
        measure.ok = false;
        measure.problem = "the dialogs went otherwise: " + run + "/report.txt";
        return measure;
    }
    // "<seconds> exit CompressionAudioVideoOption" is the OK; the final
    // message is the last dialog entered.
    double ok = 0;
    double message = 0;
    std::istringstream times(ReadFile(run + "/times.txt"));
    std::string line;
    while (std::getline(times, line))
    {
        std::istringstream fields(line);
        double seconds = 0;
        std::string what;
        std::string name;
        fields >> seconds >> what >> name;
        if (what == "exit" && name == "CompressionAudioVideoOption")
            ok = seconds;
        else if (what == "enter")
            message = seconds;
    }
    if (ok <= 0 || message <= ok)
    {
        measure.ok = false;
        measure.problem = "no OK and final message in " + run + "/times.txt";
        return measure;
    }
    measure.converting = message - ok;
    measure.beforeOk = ok - start;
    fs::remove_all(run);
    return measure;
}

Measure RunFfmpeg(const std::vector<std::string>& arguments, const std::string& tag)
{
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Spawn(command, InheritedEnvironment(), folder + "/ffmpeg_" + tag + ".log");
}

// Stream kinds, codecs and packet counts of a file, as ffprobe lists them.
std::string StreamSummary(const std::string& path)
{
    const std::string listing = folder + "/probe.txt";
    Spawn({"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=codec_type,codec_name,nb_read_packets",
           "-of", "csv=p=0", path},
          InheritedEnvironment(), listing);
    return ReadFile(listing);
}

struct Result
{
    std::vector<double> ratio;   // converting (ours) / ffmpeg wall
    std::vector<double> whole;   // ours whole process / ffmpeg wall
    std::vector<double> memory;  // peak ours / peak ffmpeg
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> oursMB;
    std::vector<double> theirsMB;
    std::vector<double> beforeOk;
    std::string outputs;  // how the two outputs compare
};
std::map<std::string, Result> results;

int Runs()
{
    const char* text = std::getenv("LUMIVEX_BENCH_RUNS");
    const int runs = text != nullptr ? std::atoi(text) : 0;
    return runs > 0 ? runs : 3;
}

enum class Kind
{
    Encode,
    Denoise,
    Copy  // both streams copied
};

// One case: a conversion by both, alternating which goes first.
void Conversion(benchmark::State& state, const std::string& clipName, Kind kind)
{
    const Clip& clip = ClipNamed(clipName);
    const std::string key = clipName + (kind == Kind::Denoise ? "_denoise" : kind == Kind::Copy ? "_copy" : "");
    const std::string ours = folder + "/" + key + "_ours.mp4";
    const std::string theirs = folder + "/" + key + "_ffmpeg.mp4";
    std::vector<std::string> options;
    std::vector<std::string> command = {"-i", ClipPath(clip)};
    if (kind == Kind::Denoise)
    {
        options = {"check\tID_CKENABLEFILTER\t1", "check\tID_CKDENOISEFILTER\t1"};
        command.insert(command.end(), {"-vf", DenoiseFilter});
    }
    if (kind == Kind::Copy)
    {
        options = {"select\tID_RBVIDEOCOMPRESSION\t1", "select\tID_RBAUDIOCOMPRESSION\t1"};
        command.insert(command.end(), {"-map", "0", "-c", "copy"});
    }
    else
    {
        const std::vector<std::string> encoders = EncoderOptions(clip);
        command.insert(command.end(), encoders.begin(), encoders.end());
    }
    command.push_back(theirs);
    Result& result = results[key];
    int run = 0;
    for (auto _ : state)
    {
        Measure mine;
        Measure other;
        if (run++ % 2 == 0)
        {
            mine = RunConverter(ClipPath(clip), ours, options, key);
            other = RunFfmpeg(command, key);
        }
        else
        {
            other = RunFfmpeg(command, key);
            mine = RunConverter(ClipPath(clip), ours, options, key);
        }
        if (!mine.ok || !other.ok)
        {
            state.SkipWithError((!mine.ok ? mine.problem : other.problem).c_str());
            break;
        }
        state.SetIterationTime(mine.converting);
        result.ours.push_back(mine.converting);
        result.theirs.push_back(other.wall);
        result.ratio.push_back(mine.converting / other.wall);
        result.whole.push_back(mine.wall / other.wall);
        result.memory.push_back(mine.peakMB / other.peakMB);
        result.oursMB.push_back(mine.peakMB);
        result.theirsMB.push_back(other.peakMB);
        result.beforeOk.push_back(mine.beforeOk);
    }
    if (result.ours.empty())
        return;
    state.counters["ffmpeg_s"] = result.theirs.back();
    state.counters["peak_MB"] = result.oursMB.back();
    state.counters["ffmpeg_MB"] = result.theirsMB.back();
    const std::string a = StreamSummary(ours);
    const std::string b = StreamSummary(theirs);
    if (ReadFile(ours) == ReadFile(theirs))
        result.outputs = "identical files";
    else if (a == b)
        result.outputs = "same streams and packet counts";
    else
        result.outputs = "streams differ: ours [" + a + "] ffmpeg [" + b + "]";
}

// The options dialog's preview at 4 s (1 s for the 5 s clip): what its
// worker runs (CCompressionJob::CompressFrame and the read-back of the
// encoded frame), against the command encoding that one frame.
struct PreviewResult
{
    std::vector<double> ratio;
    std::vector<double> ours;
    std::vector<double> theirs;
};
std::map<std::string, PreviewResult> previews;

int PreviewPosition(const Clip& clip)
{
    return std::string(clip.name) == "c4k" ? 1 : 4;
}

double PreviewOnce(const Clip& clip)
{
    const std::string output = folder + "/preview_" + clip.name + ".mp4";
    CCompressionParameter settings = bench::DialogDefaultSettings();
    // The engine's own reports would drown the table.
    bench::QuietStdout quiet;
    const double start = Now();
    CCompressionJob job;
    if (job.CompressFrame(ClipPath(clip), output, PreviewPosition(clip), &settings) != 0)
        return -1;
    CVideoThumbnailReader reader(output);
    const cv::Mat frame = reader.GetVideoFrameTime(0, 0, 0);
    if (frame.empty())
        return -1;
    return Now() - start;
}

void Preview(benchmark::State& state, const std::string& clipName)
{
    const Clip& clip = ClipNamed(clipName);
    PreviewResult& result = previews[clipName];
    const std::vector<std::string> command = {"-ss",         std::to_string(PreviewPosition(clip)),
                                              "-i",          ClipPath(clip),
                                              "-frames:v",   "1",
                                              "-an",         "-c:v",
                                              "libx264",     "-preset",
                                              "medium",      "-tune",
                                              "zerolatency", "-profile:v",
                                              "main",        "-flags:v",
                                              "+qscale",     "-global_quality:v",
                                              "23",          folder + "/preview_" + clipName + "_ffmpeg.mp4"};
    int run = 0;
    for (auto _ : state)
    {
        double mine = 0;
        Measure other;
        if (run++ % 2 == 0)
        {
            mine = PreviewOnce(clip);
            other = RunFfmpeg(command, std::string("preview_") + clip.name);
        }
        else
        {
            other = RunFfmpeg(command, std::string("preview_") + clip.name);
            mine = PreviewOnce(clip);
        }
        if (mine < 0 || !other.ok)
        {
            state.SkipWithError(mine < 0 ? "the preview failed" : other.problem.c_str());
            break;
        }
        state.SetIterationTime(mine);
        result.ours.push_back(mine);
        result.theirs.push_back(other.wall);
        result.ratio.push_back(mine / other.wall);
    }
    if (!result.theirs.empty())
        state.counters["ffmpeg_s"] = result.theirs.back();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string List(const std::vector<double>& values)
{
    std::string text;
    char number[32];
    for (double v : values)
    {
        std::snprintf(number, sizeof(number), "%s%.2f", text.empty() ? "" : " ", v);
        text += number;
    }
    return text;
}

const char* Verdict(double value, double aim)
{
    return value <= aim ? "within" : "ABOVE";
}

void PrintSummary()
{
    std::printf("\nLumivexVideoConverter against the ffmpeg command (median of the runs; each run's ratio in []):\n");
    for (const auto& [key, r] : results)
    {
        if (r.ratio.empty())
            continue;
        const bool denoise = key.find("_denoise") != std::string::npos;
        const bool copy = key.find("_copy") != std::string::npos;
        const double aim = denoise ? 1.5 : 1.15;
        std::printf("%-16s OK->message %6.2f s, ffmpeg %6.2f s: %.2f [%s] (aim %.2f: %s)\n", key.c_str(),
                    Median(r.ours), Median(r.theirs), Median(r.ratio), List(r.ratio).c_str(), aim,
                    Verdict(Median(r.ratio), aim));
        std::printf("%-16s whole process / ffmpeg %.2f [%s], start-up and dialogs before OK %.2f s\n", "",
                    Median(r.whole), List(r.whole).c_str(), Median(r.beforeOk));
        if (copy)
            std::printf("%-16s peak memory %6.0f MB [%s] (aim under 300 MB: %s), ffmpeg -c copy %6.0f MB: %.2f; "
                        "outputs: %s\n",
                        "", Median(r.oursMB), List(r.oursMB).c_str(), Verdict(Median(r.oursMB), 300.0),
                        Median(r.theirsMB), Median(r.memory), r.outputs.c_str());
        else
            std::printf("%-16s peak memory %6.0f MB, ffmpeg %6.0f MB: %.2f [%s] (aim 1.50: %s); outputs: %s\n", "",
                        Median(r.oursMB), Median(r.theirsMB), Median(r.memory), List(r.memory).c_str(),
                        Verdict(Median(r.memory), 1.5), r.outputs.c_str());
    }
    for (const auto& [key, r] : previews)
    {
        if (r.ratio.empty())
            continue;
        std::printf("preview %-8s %6.3f s, ffmpeg -frames:v 1 %6.3f s: %.2f [%s] (aim 1.10: %s)\n", key.c_str(),
                    Median(r.ours), Median(r.theirs), Median(r.ratio), List(r.ratio).c_str(),
                    Verdict(Median(r.ratio), 1.1));
    }
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (std::getenv("DISPLAY") == nullptr)
    {
        std::fprintf(stderr, "No display: run under xvfb-run -a -s \"-screen 0 1920x1080x24 +extension GLX\"\n");
        return 1;
    }
    folder = MakeBenchFolder("lumivex-converter-bench");
    if (folder.empty())
        return 1;
    for (const Clip& clip : Clips())
    {
        std::vector<std::string> make = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        make.insert(make.end(), clip.make.begin(), clip.make.end());
        make.push_back(ClipPath(clip));
        if (bench::Run(make) != 0)
        {
            std::fprintf(stderr, "could not make %s\n", clip.file);
            return 1;
        }
    }
    av_log_set_level(AV_LOG_QUIET);
    const int runs = Runs();
    for (const Clip& clip : Clips())
    {
        const std::string name = clip.name;
        benchmark::RegisterBenchmark(("Convert/" + name).c_str(),
                                     [name](benchmark::State& s) { Conversion(s, name, Kind::Encode); })
            ->Iterations(runs)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark("Denoise/c360", [](benchmark::State& s) { Conversion(s, "c360", Kind::Denoise); })
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("Copy/c4k", [](benchmark::State& s) { Conversion(s, "c4k", Kind::Copy); })
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    for (const Clip& clip : Clips())
    {
        const std::string name = clip.name;
        benchmark::RegisterBenchmark(("Preview/" + name).c_str(), [name](benchmark::State& s) { Preview(s, name); })
            ->Iterations(std::max(runs, 5))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::ConsoleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
