// One preview of the options dialog: CCompressionJob::CompressFrame of the
// frame at 4 s of a 720p clip plus the read-back of the encoded frame,
// which the dialog's UI thread waits for, against the ffmpeg command
// encoding the same single frame with the same encoder; the ratio is
// printed last.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/BenchSpawn.h"
#include "bench/DialogSettings.h"
#include "bench/RatioReporter.h"
#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "libPicture/VideoThumbnailReader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace
{
// Seconds into the clip, shared by both benchmarks so that they encode the same frame; it must
// stay below the clip's 10 seconds.
constexpr int Position = 4;

std::string folder;
std::string clip;

void PreviewLumivex(benchmark::State& state)
{
    const std::string output = folder + "/preview.mp4";
    for (auto _ : state)
    {
        // Settings and job are made anew in each pass, so nothing carries over from the one
        // before.
        CCompressionParameter settings = bench::DialogDefaultSettings();
        CCompressionJob job;
        if (job.CompressFrame(clip, output, Position, &settings) != 0)
        {
            state.SkipWithError("the preview failed");
            break;
        }
        // The preview file holds just the encoded frame, so it is read back at time 0 and not at
        // Position.
        CVideoThumbnailReader reader(output);
        const cv::Mat frame = reader.GetVideoFrameTime(0, 0, 0);
        if (frame.empty())
        {
            state.SkipWithError("no frame read back");
            break;
        }
        // Keeps the compiler from discarding the decoded frame as unused.
        benchmark::DoNotOptimize(frame.data);
    }
}

void PreviewFfmpeg(benchmark::State& state)
{
    // With -ss ahead of -i, ffmpeg seeks in the input instead of decoding from the start;
    // -frames:v 1 then stops after one frame.
    TimeCommand(state, {"ffmpeg",  "-nostdin", "-loglevel", "error", "-y",       "-ss",     std::to_string(Position),
                        "-i",      clip,       "-frames:v", "1",     "-an",      "-c:v",    "libx264",
                        "-preset", "medium",   "-crf",      "23",    "-pix_fmt", "yuv420p", folder + "/command.mp4"});
}

// The fixed count becomes part of the run name ("/iterations:10/real_time"), so a change here must
// be repeated in main's PrintRatioAs call.
BENCHMARK(PreviewLumivex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(PreviewFfmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
}

int main(int argc, char** argv)
{
    folder = MakeBenchFolder("lumivex-preview-bench");
    if (folder.empty())
        return 1;
    clip = folder + "/clip720.mp4";
    // Made before any timing starts. With -g 50 at 25 frames per second, keyframes are at most 2
    // seconds apart, which bounds the decoding needed to reach Position.
    if (bench::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=1280x720:rate=25:duration=10", "-c:v", "libx264", "-preset", "veryfast", "-g", "50",
                    "-pix_fmt", "yuv420p", clip}) != 0)
    {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }
    // Matches the command's "-loglevel error", so neither side spends time on printing progress.
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("one 720p preview frame", "CCompressionJob::CompressFrame", "ffmpeg command",
                          "PreviewLumivex/iterations:10/real_time", "PreviewFfmpeg/iterations:10/real_time");
    // The error_code overload does not throw, so a failed clean-up leaves the results and the exit
    // code as they are.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
