// The playback engine and the OpenCL frame conversion beside what a user
// would otherwise run, on a 1080p H.264 clip made at start:
// - opening a file until the first picture reaches the control, and a seek
//   until the first picture of the new place, against
//   `ffmpeg -ss <t> -i <clip> -frames:v 1 -f null -`;
// - the NV12 and 4:2:0 conversion kernels on the OpenCL device against
//   sws_scale to BGRA.
// The engine is driven through its core, as the player window's SetFile
// and SetTimePosition do. The ratios are printed last.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <SDL.h>
#include <opencv2/core/ocl.hpp>
#include <wx/init.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "bench/BenchProcess.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "video/FFmfcPlayer.h"
#include "video/OpenCLEffectVideo.h"
#include "video/VideoControlInterface.h"

namespace
{
using bench::Run;
// Both strings are filled in by main before the benchmarks start; the benchmarks only read them.
std::string workFolder;
std::string clip;
// Every seek target has to lie below this length; the furthest is at 16 s.
constexpr double kClipSeconds = 20.0;

// A control that only notes when a picture of at least a given time came.
class FirstFrameControl : public CVideoControlInterface
{
public:
    void SetCurrentClock(const int64_t&) override {}
    // Called by the player while the benchmark thread sleeps in Wait. Pictures before the wanted
    // time are ignored, so one left over from the old place does not end the wait for a seek.
    void SetData(AVFrame* frame, const float&) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const double seconds = static_cast<double>(frame->pts) * timeBase;
        if (seconds >= wantedFrom)
        {
            arrived = true;
            changed.notify_all();
        }
    }
    int GetWidth() override { return 1920; }
    int GetHeight() override { return 1080; }
    void OnHardwareDecodingFailed() override {}
    wxString GetAcceleratorHardware() override { return "none"; }
    void SetSubtitulePicture(cv::Mat&) override {}
    void DeleteSubtitulePicture() override {}
    void ChangeAudioStream(const int&) override {}
    int GetVolume() override { return 100; }
    void SetRotation(const int&) override {}
    void SetVideoDuration(const int64_t&, const int64_t&) override {}

    // Has to be called before the open or seek it belongs to. Called afterwards, it could erase an
    // arrival that was already noted, and Wait would then miss it.
    void Expect(double from)
    {
        std::lock_guard<std::mutex> hold(lock);
        wantedFrom = from;
        arrived = false;
    }
    // Returns at once if the picture came before the call, since the flag is tested before
    // sleeping. Returns false when 20 s pass without one, so a stuck player cannot hang the
    // benchmark.
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [this] { return arrived; });
    }
    // Seconds per unit of a frame's pts, here a millisecond: a pts of 4500 counts as 4.5 s.
    double timeBase = 1.0 / 1000;

private:
    // Guards arrived and wantedFrom, which the player's callback and the benchmark thread share.
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false;
    double wantedFrom = 0;
};

// Shared by both player benchmarks, each of which registers it before opening the clip and takes
// it away at its end.
FirstFrameControl control;

void BM_PlayerOpenToFirstFrame(benchmark::State& state)
{
    CFFmfcPlayer player;
    player.hardwareDecoderName = "none";
    player.exitAtEnd = 1;
    RegisterVideoControl(&control);
    for (auto _ : state)
    {
        // Any picture from time 0 onwards will do, so the first one that is delivered stops the
        // clock.
        control.Expect(0.0);
        PlayerState* opened = player.OpenFile(clip.c_str(), nullptr);
        if (opened == nullptr || !control.Wait())
        {
            state.SkipWithError("no picture");
            break;
        }
        // Closing is not part of the opening time, so the clock stands still meanwhile.
        state.PauseTiming();
        player.CloseFile(opened, false);
        state.ResumeTiming();
    }
    RegisterVideoControl(nullptr);
}

// Each iteration is a complete process, so program start, opening, decoding one picture and exit
// all count in the time.
void BM_FfmpegFirstFrame(benchmark::State& state)
{
    for (auto _ : state)
        if (Run({"ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-frames:v", "1", "-f", "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
}

// Seek targets on key frames and between them, visited in turn.
const double kSeekTargets[] = {12.0, 4.5, 16.0, 8.3};

void BM_PlayerSeekToFirstFrame(benchmark::State& state)
{
    CFFmfcPlayer player;
    player.hardwareDecoderName = "none";
    RegisterVideoControl(&control);
    // The clip is opened once, outside the timed loop. Waiting for its first picture makes sure
    // that the first seek meets a player that is already running.
    control.Expect(0.0);
    PlayerState* opened = player.OpenFile(clip.c_str(), nullptr);
    if (opened == nullptr || !control.Wait())
    {
        state.SkipWithError("no picture");
        return;
    }
    size_t next = 0;
    for (auto _ : state)
    {
        // The index wraps around after the four targets. For 4.5 s the threshold below becomes 2.4
        // s: the key frame near 4 s passes, while pictures from the start do not. This is the
        // lowest threshold of the four.
        const double target = kSeekTargets[next++ % 4];
        // The first picture of the new place: the key frame before the
        // target (every 2 s, a little after the even second), while the
        // player stood near the start.
        control.Expect(target - 2.1);
        // The position is given in microseconds, so 4.5 s becomes 4500000.
        player.RequestSeek(opened, static_cast<int64_t>(target * 1000000), 0, false);
        if (!control.Wait())
        {
            state.SkipWithError("no picture after the seek");
            break;
        }
        state.PauseTiming();
        // Back to the start, so that the next seek finds the player as the
        // first one did.
        control.Expect(0.0);
        player.RequestSeek(opened, 0, 0, false);
        control.Wait();
        state.ResumeTiming();
    }
    player.CloseFile(opened, false);
    RegisterVideoControl(nullptr);
}

// Visits the same targets in the same order as the player's benchmark. With -ss before -i, ffmpeg
// seeks in the input instead of decoding everything up to the target.
void BM_FfmpegSeekFirstFrame(benchmark::State& state)
{
    size_t next = 0;
    for (auto _ : state)
    {
        const double target = kSeekTargets[next++ % 4];
        if (Run({"ffmpeg", "-v", "error", "-nostdin", "-ss", std::to_string(target), "-i", clip, "-frames:v", "1", "-f",
                 "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
    }
}

// A 1080p frame (1916 wide, as decoders pad it) of the format.
AVFrame* MakeFrame(AVPixelFormat format)
{
    // The caller owns the frame and has to release it with av_frame_free.
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = 1916;
    frame->height = 1080;
    // Rows are aligned to 64 bytes, so the 1916 luma bytes get a row of 1920. Code that walks the
    // planes must therefore step by linesize and not by width.
    av_frame_get_buffer(frame, 64);
    // Stops at the first absent plane: NV12 has two, with both chroma parts interleaved in the
    // second, and YUV420P has three.
    for (int plane = 0; plane < 3 && frame->data[plane] != nullptr; ++plane)
    {
        // 4:2:0 chroma has half the rows of the luma plane, hence 540.
        const int rows = plane == 0 ? 1080 : 540;
        // Fills the padding too, with a slanted gradient that differs per plane. For plane 1, row
        // 2, column 10 the value is 10 + 6 + 40 = 56; the mask wraps larger sums into a byte.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < frame->linesize[plane]; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] =
                    static_cast<uint8_t>((x + 3 * y + 40 * plane) & 0xFF);
    }
    return frame;
}

void BM_OpenCLConvert(benchmark::State& state, AVPixelFormat format)
{
    if (!cv::ocl::haveOpenCL())
    {
        state.SkipWithError("no OpenCL");
        return;
    }
    AVFrame* frame = MakeFrame(format);
    Lumivex::OpenCL::COpenCLEffectVideo video;
    // The luma row length in bytes, padding included. It gives the plane sizes passed below: 1920
    // * 1080 bytes of luma, and 1920 * 540 bytes of chroma for NV12.
    const int line = frame->linesize[0];
    for (auto _ : state)
    {
        bool converted = false;
        // NV12 passes one interleaved chroma plane, the other format two separate ones, each with
        // its size as row length times 540 rows.
        if (format == AV_PIX_FMT_NV12)
            converted = video.ConvertNV12(frame->data[0], static_cast<size_t>(line) * 1080, frame->data[1],
                                          static_cast<size_t>(frame->linesize[1]) * 540, line, 1080, line, 1916, 1080,
                                          1, 2, frame->linesize[1]);
        else
            converted = video.ConvertYUV420(frame->data[0], static_cast<size_t>(line) * 1080, frame->data[1],
                                            static_cast<size_t>(frame->linesize[1]) * 540, frame->data[2],
                                            static_cast<size_t>(frame->linesize[2]) * 540, line, 1080, line, 1916, 1080,
                                            1, 2, frame->linesize[1]);
        if (!converted)
        {
            // The break leads to the av_frame_free after the loop, so the frame is released in
            // this case too.
            state.SkipWithError("conversion failed");
            break;
        }
        // The picture handed on, as the player's paint step takes it.
        benchmark::DoNotOptimize(video.GetUMat(true));
        // Waits for the device inside the timed part, because sws_scale on the other side returns
        // only when its picture is complete.
        cv::ocl::finish();
    }
    av_frame_free(&frame);
}

void BM_SwsScaleToBgra(benchmark::State& state, AVPixelFormat format)
{
    AVFrame* frame = MakeFrame(format);
    // Input and output have the same size, so the work is the format conversion alone. The context
    // is made once, outside the timed loop.
    SwsContext* sws =
        sws_getContext(1916, 1080, format, 1916, 1080, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    // Rows 64-byte aligned with room after the last: the scaler's vector
    // code writes whole blocks.
    const int line = (1916 * 4 + 63) / 64 * 64;
    // A row of 1916 * 4 = 7664 bytes rounds up to 7680, and the 1081st row is the spare room after
    // the picture.
    std::vector<uint8_t> out(static_cast<size_t>(line) * 1081);
    uint8_t* planes[1] = {out.data()};
    const int lines[1] = {line};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, frame->data, frame->linesize, 0, 1080, planes, lines));
    sws_freeContext(sws);
    av_frame_free(&frame);
}

// The minimum time becomes part of the benchmark's name, as "min_time:3.000". Changing it here
// means changing the names that main passes to Ratio.
BENCHMARK(BM_PlayerOpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_PlayerSeekToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegSeekFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// The second argument is the suffix of the name, giving "BM_OpenCLConvert/NV12", and the third is
// passed to the function as its format.
BENCHMARK_CAPTURE(BM_OpenCLConvert, NV12, AV_PIX_FMT_NV12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SwsScaleToBgra, NV12, AV_PIX_FMT_NV12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenCLConvert, YUV420, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SwsScaleToBgra, YUV420, AV_PIX_FMT_YUV420P)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter
{
public:
    // Within the class, Run is the library's run record and not bench::Run. There are no
    // repetitions by default, so a plain assignment per name is enough.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Below 1 the project's side is faster. Prints nothing when a side was filtered out or failed;
    // testing count first also keeps the lookups from adding empty entries.
    void Ratio(const char* what, const std::string& ours, const std::string& theirs)
    {
        if (seconds.count(ours) && seconds.count(theirs) && seconds[theirs] > 0)
            std::printf("%s: ours / theirs = %.2f\n", what, seconds[ours] / seconds[theirs]);
    }

private:
    // The values are in the unit of each benchmark, here milliseconds; the unit cancels out in the
    // ratio.
    std::map<std::string, double> seconds;
};
}

int main(int argc, char** argv)
{
    // The last argument 0 keeps a driver that is already set in the environment; otherwise SDL's
    // dummy driver takes the sound without a device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO) != 0)
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
    wxInitialize();
    Lumivex::OpenCL::PreferOpenCLDevice();
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());

    // A writable array, because mkdtemp replaces the X characters in place with the name it has
    // created.
    char folder[] = "/tmp/lumivex-bench-video.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    workFolder = folder;
    clip = workFolder + "/clip1080.mkv";
    const std::string length = std::to_string(kClipSeconds);
    // At 25 pictures per second, -g 50 puts key frames at most 2 s apart, which the threshold in
    // the seek benchmark relies on. The clip must be complete before the first benchmark opens it.
    if (Run({"ffmpeg",
             "-v",
             "error",
             "-y",
             "-nostdin",
             "-f",
             "lavfi",
             "-i",
             "testsrc2=size=1920x1080:rate=25:duration=" + length,
             "-f",
             "lavfi",
             "-i",
             "sine=frequency=440:sample_rate=48000:duration=" + length,
             "-c:v",
             "libx264",
             "-preset",
             "veryfast",
             "-g",
             "50",
             "-pix_fmt",
             "yuv420p",
             "-c:a",
             "aac",
             clip}) != 0)
    {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These have to be the full names as the library builds them, settings included; with any
    // difference Ratio finds no entry and prints nothing.
    reporter.Ratio("open to first frame: player / ffmpeg", "BM_PlayerOpenToFirstFrame/min_time:3.000/real_time",
                   "BM_FfmpegFirstFrame/min_time:3.000/real_time");
    reporter.Ratio("seek to first frame: player / ffmpeg -ss", "BM_PlayerSeekToFirstFrame/min_time:3.000/real_time",
                   "BM_FfmpegSeekFirstFrame/min_time:3.000/real_time");
    reporter.Ratio("NV12 1080p: OpenCL kernel / sws_scale", "BM_OpenCLConvert/NV12/real_time",
                   "BM_SwsScaleToBgra/NV12/real_time");
    reporter.Ratio("4:2:0 1080p: OpenCL kernel / sws_scale", "BM_OpenCLConvert/YUV420/real_time",
                   "BM_SwsScaleToBgra/YUV420/real_time");

    CResourceLibrary::CloseResourceDatabase();
    wxUninitialize();
    SDL_Quit();
    Run({"rm", "-rf", workFolder});
    return 0;
}
