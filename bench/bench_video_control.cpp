// Frames per second of the video control on a 1280 x 720 canvas: each frame
// of a 1080p H.264 clip, decoded beforehand, handed over as the playback
// engine hands it (SetData, the conversion on the calling thread) and
// painted (OnPaint to glFinish), on the CPU way and the OpenCL way, against
// `ffmpeg -i <clip> -vf format=bgra -f null -` in the same run. Run it on a
// display (xvfb-run -a).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <opencv2/core/ocl.hpp>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "bench/BenchProcess.h"
#include "bench/RatioReporter.h"
#include "libFiltre/OpenCLFilter.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/FileUtility.h"
#include "libRender/BitmapWnd3D.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "video/VideoControlSoft.h"

namespace
{
using bench::Run;
// Passed to ffmpeg as -frames:v, which gives two seconds of video at 25 frames a second. The rates
// use the number of pictures really decoded.
constexpr int kFrames = 50;
std::string clip;
// Filled by DecodeClip and freed at the end of main. FfmpegToBgra uses its size as well, so both
// sides count the same number of pictures.
std::vector<AVFrame*> frames;
// Created in main as a child of the frame, which destroys it; the runs only borrow it.
Lumivex::Window::CBitmapWnd3D* canvas = nullptr;

// Every picture of the clip's video stream, decoded once.
bool DecodeClip()
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, clip.c_str(), nullptr, nullptr) < 0)
        return false;
    avformat_find_stream_info(input, nullptr);
    const AVCodec* codec = nullptr;
    // Also picks the decoder. Without a video stream the result is negative, decoder stays null
    // and the branch below cleans up, which works because avcodec_free_context accepts a null
    // context.
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder == nullptr || avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar) < 0 ||
        avcodec_open2(decoder, codec, nullptr) < 0)
    {
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
        return false;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no picture or several, so this takes pictures until the decoder reports
    // that it needs more input or has ended.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0)
        {
            // The clone is a new reference to the same picture buffers, not a copy of the pixels.
            // It keeps them alive while the working frame is emptied and filled again.
            frames.push_back(av_frame_clone(frame));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0)
    {
        if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so it releases the pictures it
    // held back for reordering. Without this step the last ones of the clip would be missing.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return !frames.empty();
}

// One iteration shows the whole clip, so the reported time is for all its pictures and sets it
// beside one full ffmpeg pass. The set-up before the loop and the detaching after it are not
// timed.
void ControlFrames(benchmark::State& state, bool openCL)
{
    bench::QuietStdout quiet;
    // Has to come before the first paint, which makes the OpenCL object. The setting is shared by
    // the process, so it is put back to 0 at the end and the next run starts from the same state.
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(openCL ? 1 : 0);
    CVideoControlSoft control(nullptr, nullptr, nullptr);
    // The canvas now refers to a local object, so it must be detached before this function
    // returns.
    canvas->SetRenderInterface(&control);
    Lumivex::OpenGL::CRenderOpenGL* context = canvas->GetRenderOpenGL();
    context->SetCurrent(*canvas);
    const float aspect = 1.0f;
    // The first paint makes the OpenCL object; the first frame record gives
    // the frame's size; then the view is fitted as playback does.
    control.OnPaint(canvas, context);
    control.SetData(frames.front(), aspect);
    wxTheApp->Yield(true);
    control.ShrinkVideo();
    for (auto _ : state)
    {
        for (AVFrame* frame : frames)
        {
            // Handing over and painting follow each other on this thread, so every picture is
            // painted and none is replaced by a later one first.
            control.SetData(frame, aspect);
            control.OnPaint(canvas, context);
        }
        // OpenGL may queue its work; waiting here brings the drawing of the whole batch into the
        // measured time. It is done once per pass, not per picture.
        glFinish();
        state.PauseTiming();
        // The frame records the conversion posted.
        wxTheApp->Yield(true);
        state.ResumeTiming();
    }
    // With 50 pictures, 10 iterations in 4 s would show 500 / 4 = 125.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames.size()) * state.iterations(), benchmark::Counter::kIsRate);
    // Takes the control off the canvas while it still exists; the Yield after it handles events
    // still waiting before the control goes out of scope.
    canvas->UpdateRenderInterface(nullptr);
    wxTheApp->Yield(true);
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(0);
}

// This side also pays for starting the process, reading the file and decoding, whereas
// ControlFrames begins with decoded pictures and adds the painting; the ratio has to be read with
// that in mind. The null output discards the converted pictures.
void FfmpegToBgra(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (Run({"ffmpeg", "-v", "error", "-nostdin", "-i", clip, "-vf", "format=bgra", "-f", "null", "-"}) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
}

int main(int argc, char** argv)
{
    // The benchmark's options first: wx refuses options it does not know.
    benchmark::Initialize(&argc, argv);
    // wxEntry is not used here, so its steps are done by hand: create the application, start wx,
    // then run the application's initialisation.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "No display: run under xvfb-run -a\n");
        return 1;
    }
    Lumivex::OpenCL::PreferOpenCLDevice();
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CConfigParamInit::Initialize(new CLumivexConfigParam());

    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/lumivex-bench-control.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    clip = std::string(folder) + "/clip1080.mkv";
    // The order of the two conditions matters: decoding is tried only once ffmpeg has written the
    // clip.
    if (Run({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
             "-frames:v", std::to_string(kFrames), "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
             clip}) != 0 ||
        !DecodeClip())
    {
        fprintf(stderr, "could not make or decode the clip\n");
        return 1;
    }

    auto* frame = new wxFrame(nullptr, wxID_ANY, "video control benchmark", wxPoint(0, 0), wxDefaultSize);
    frame->SetClientSize(1280, 720);
    canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
    // Gives the canvas something to render until its OpenGL context exists. It is detached after
    // the loop below, and each run then sets its own control.
    CVideoControlSoft first(nullptr, nullptr, nullptr);
    canvas->SetRenderInterface(&first);
    frame->Show();
    canvas->SetSize(0, 0, 1280, 720);
    // The context appears only after the canvas has been painted, so this forces paints and
    // handles events until it is there. 100 rounds with 10 ms pauses make it give up after about a
    // second plus the time of the paints.
    for (int i = 0; i < 100 && canvas->GetRenderOpenGL() == nullptr; ++i)
    {
        canvas->Refresh(false);
        canvas->Update();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    canvas->UpdateRenderInterface(nullptr);
    if (canvas->GetRenderOpenGL() == nullptr)
    {
        fprintf(stderr, "The canvas made no OpenGL context\n");
        return 1;
    }

    benchmark::RegisterBenchmark("BM_ControlFrames/CPU", [](benchmark::State& s) { ControlFrames(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Registered only where OpenCV finds OpenCL. UseRealTime adds "/real_time" to each name, which
    // is why the lookups below end with it.
    if (cv::ocl::haveOpenCL())
        benchmark::RegisterBenchmark("BM_ControlFrames/OpenCL", [](benchmark::State& s) { ControlFrames(s, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RegisterBenchmark("BM_FfmpegToBgra", FfmpegToBgra)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("1080p frames, CPU way", "CVideoControlSoft", "ffmpeg -vf format=bgra",
                          "BM_ControlFrames/CPU/real_time", "BM_FfmpegToBgra/real_time");
    reporter.PrintRatioAs("1080p frames, OpenCL way", "CVideoControlSoft", "ffmpeg -vf format=bgra",
                          "BM_ControlFrames/OpenCL/real_time", "BM_FfmpegToBgra/real_time");

    // A reference is needed because av_frame_free takes the pointer's address and sets it to null.
    // The runs are over by now, so nothing here reads the pictures any more.
    for (AVFrame*& decoded : frames)
        av_frame_free(&decoded);
    // Destroy only queues a top-level window for deletion; the Yield lets wx delete it, and the
    // canvas with it, before wxEntryCleanup.
    frame->Destroy();
    wxTheApp->Yield(true);
    CResourceLibrary::CloseResourceDatabase();
    Run({"rm", "-rf", folder});
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
