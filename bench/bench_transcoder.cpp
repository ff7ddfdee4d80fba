// A 1280x720 H.264 and AAC clip converted by CVideoTranscoder::Run and by the
// ffmpeg command with the same encoder options, then both with denoising;
// frames per second and the ratios are printed last.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSpawn.h"
#include "bench/RatioReporter.h"
#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"

extern "C" {
#include <libavutil/log.h>
}

namespace
{
// Must equal rate times duration of the clip made in main, 25 x 10, because each frames-per-second
// figure is worked out from it and not from the file.
constexpr int Frames = 250;  // 10 s at 25 frames a second
// Used by both Settings and CommandFor, so the transcoder and the command aim at the same video
// bitrate.
constexpr int VideoKbits = 3000;
constexpr int DenoiseStrength = 4;

// Set in main before the runs start; it holds the clip and the outputs and is removed at the end.
std::string folder;
std::string clip;

// The transcoder's half of the comparison. CommandFor repeats codec, preset, profile and audio
// bitrate as literal options, so a value changed here has to be changed there too or the ratio
// compares different work.
CCompressionParameter Settings(bool denoise)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.audioCodec = "AAC";
    settings.videoBitrate = VideoKbits;
    settings.audioBitrate = 128;
    settings.videoPreset = "Medium";
    settings.videoProfile = "main";
    CVideoEffectParameter& effect = settings.videoEffect;
    // Denoising takes both flags here, the general one and its own. The other effects stay at 0,
    // so the filter has hqdn3d alone as its counterpart in the command.
    effect.effectEnable = denoise ? 1 : 0;
    effect.enableDenoise = denoise ? 1 : 0;
    effect.denoiseStrength = DenoiseStrength;
    effect.enableSharpen = 0;
    effect.enableColorBoost = 0;
    effect.enableTone = 0;
    return settings;
}

// What the transcoder asks of the encoders, as options of the command.
std::vector<std::string> CommandFor(bool denoise, const std::string& output)
{
    // The output name is the same in every iteration, so -y is needed: without it, and with
    // -nostdin leaving nobody to ask, ffmpeg would stop at the existing file from the second pass
    // on.
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip};
    // Gives "-vf hqdn3d=4:6:4" for strength 4. It goes in after the input and before the output
    // name, because ffmpeg applies options to the file that follows them.
    if (denoise)
        command.insert(command.end(), {"-vf", "hqdn3d=" + std::to_string(DenoiseStrength) + ":6:4"});
    // With 3000 kbit/s, -b:v becomes "3000k" and -bt becomes 25 * 3000 + 1 = 75001. ffmpeg applies
    // preset and tune to libx264 before the single options, so -bf 16 overrides the zero B-frames
    // of zerolatency. With -g 25 a keyframe comes at least once a second at this frame rate. The
    // output name has to stay last.
    const std::vector<std::string> encoders = {"-c:v",
                                               "libx264",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-preset",
                                               "Medium",
                                               "-tune",
                                               "zerolatency",
                                               "-profile:v",
                                               "main",
                                               "-bf",
                                               "16",
                                               "-g",
                                               "25",
                                               "-b:v",
                                               std::to_string(VideoKbits) + "k",
                                               "-bt",
                                               std::to_string(25 * VideoKbits + 1),
                                               "-compression_level",
                                               "0",
                                               "-c:a",
                                               "aac",
                                               "-b:a",
                                               "128k",
                                               output};
    command.insert(command.end(), encoders.begin(), encoders.end());
    return command;
}

// Settings and transcoder are made afresh inside the loop, so nothing in these objects carries
// over from one conversion to the next; their construction is part of the measured time. A result
// other than 0 ends the run with an error.
void Transcoder(benchmark::State& state, bool denoise)
{
    const std::string output = folder + (denoise ? "/ours_denoise.mp4" : "/ours.mp4");
    for (auto _ : state)
    {
        CCompressionParameter settings = Settings(denoise);
        CVideoTranscoder transcoder;
        if (transcoder.Run(clip, output, nullptr, &settings) != 0)
        {
            state.SkipWithError("the transcoder failed");
            break;
        }
    }
    // kIsRate divides by the elapsed time: 3 iterations taking 6 s in all would show 3 * 250 / 6 =
    // 125.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(Frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// Same counter as in Transcoder, so the fps columns can be compared. The output names differ from
// the transcoder's, so neither side overwrites the other's file.
void Command(benchmark::State& state, bool denoise)
{
    TimeCommand(state, CommandFor(denoise, folder + (denoise ? "/cmd_denoise.mp4" : "/cmd.mp4")));
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(Frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// BENCHMARK takes a plain function and reports its name, so each case has its own wrapper. Main
// looks the results up by these names and reads the iteration count from the first letter, T or D.
void TranscodeLumivex(benchmark::State& state)
{
    Transcoder(state, false);
}
void TranscodeFfmpeg(benchmark::State& state)
{
    Command(state, false);
}
void DenoiseLumivex(benchmark::State& state)
{
    Transcoder(state, true);
}
void DenoiseFfmpeg(benchmark::State& state)
{
    Command(state, true);
}

// Wall-clock time is needed because the command works in a child process, whose CPU time is not
// the benchmark's own. The fixed iteration count becomes part of the reported name, as in
// "TranscodeLumivex/iterations:3/real_time"; changing it means changing the lookups in main.
BENCHMARK(TranscodeLumivex)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(TranscodeFfmpeg)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(DenoiseLumivex)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(DenoiseFfmpeg)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
}

int main(int argc, char** argv)
{
    folder = MakeBenchFolder("lumivex-transcoder-bench");
    if (folder.empty())
        return 1;
    clip = folder + "/clip720.mp4";
    // Encoded once, before any timing, and read by all four runs: 25 frames a second for 10 s give
    // the 250 of Frames.
    if (bench::Run({"ffmpeg",
                    "-nostdin",
                    "-loglevel",
                    "error",
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=1280x720:rate=25:duration=10",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=440:sample_rate=48000:duration=10",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "veryfast",
                    "-pix_fmt",
                    "yuv420p",
                    "-c:a",
                    "aac",
                    clip}) != 0)
    {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    // The libraries' reports would drown the table.
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"TranscodeLumivex", "TranscodeFfmpeg", "DenoiseLumivex", "DenoiseFfmpeg"})
    {
        // Rebuilds the name under which the run was reported: "DenoiseFfmpeg" starts with D and
        // becomes "DenoiseFfmpeg/iterations:2/real_time".
        const double seconds =
            reporter.GetSeconds(std::string(name) + "/iterations:" + (name[0] == 'T' ? "3" : "2") + "/real_time");
        // Guards the division and leaves out a run without a time. The time is taken as that of
        // one conversion, so 2.5 s prints 100.0 frames/s.
        if (seconds > 0)
            std::printf("%-17s %7.1f frames/s\n", name, Frames / seconds);
    }
    reporter.PrintRatioAs("720p H.264+AAC (aim: within 1.10)", "CVideoTranscoder", "ffmpeg command",
                          "TranscodeLumivex/iterations:3/real_time", "TranscodeFfmpeg/iterations:3/real_time");
    reporter.PrintRatioAs("720p with hqdn3d denoise", "CVideoTranscoder", "ffmpeg command",
                          "DenoiseLumivex/iterations:2/real_time", "DenoiseFfmpeg/iterations:2/real_time");
    // With an error code the removal does not throw, so a leftover file cannot turn finished
    // measurements into a failed program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
