// The effect list of the side panel until all 43 previews of a 12-MP JPEG
// have arrived (thumbnail made, one thread per preview, at most the
// thumbnail-process limit at once), against the same 43 effects run back to
// back on the CPU engine in one thread on the same thumbnail, at limits 1
// and the number of processors. Run it on a display (xvfb-run -a).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "bench/BenchProcess.h"
#include "bench/RatioReporter.h"
#include "filters/EffectParameter.h"
#include "filters/FilterRegistry.h"
#include "libFiltre/FiltreEffet.h"
#include "libPicture/LibPicture.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/ThumbnailEffect.h"
#include "viewer/ThumbnailViewerEffectWnd.h"

using Lumivex::Control::CThumbnailViewerEffectWnd;

namespace
{
wxFrame* frame = nullptr;
std::string jpegPath;

// Handles what is queued (the previews' results, the worker's ends) and
// the idle pass that starts the next previews.
void Pump()
{
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    wxMilliSleep(1);
}

// 4000 x 3000, photograph-like.
void WriteJpeg()
{
    jpegPath = (wxFileName::GetTempDir() + "/lumivex-bench-effects.jpg").ToStdString();
    cv::Mat small(3000 / 16, 4000 / 16, CV_8UC3);
    cv::RNG(11).fill(small, cv::RNG::UNIFORM, 0, 256);
    cv::Mat picture;
    cv::resize(small, picture, cv::Size(4000, 3000), 0, 0, cv::INTER_LINEAR);
    cv::imwrite(jpegPath, picture, {cv::IMWRITE_JPEG_QUALITY, 90});
}

void EffectList(benchmark::State& state)
{
    CConfigParamInit::GetConfigParam()->SetNbProcessThumbnail(static_cast<int>(state.range(0)));
    bench::QuietStdout quiet;
    for (auto _ : state)
    {
        auto* tab =
            new CThumbnailViewerEffectWnd(frame, wxID_ANY, CThemeScrollBar(), CThemeThumbnail(), wxID_ANY, false);
        tab->SetSize(0, 0, 300, 700);
        tab->SetFilename(wxString::FromUTF8(jpegPath.c_str()));
        auto* list = tab->GetList();
        while (list->GetReceivedPreviews() < 43)
        {
            Pump();
            if (getenv("BENCH_TRACE"))
                fprintf(stderr, "received %d started %d running %d\n", list->GetReceivedPreviews(),
                        list->GetStartedPreviews(), list->GetRunningPreviews());
        }
        delete tab;
    }
}

void BackToBack(benchmark::State& state)
{
    for (auto _ : state)
    {
        Lumivex::Picture::CLibPicture library;
        std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(wxString::FromUTF8(jpegPath.c_str()), false));
        cv::Mat result;
        for (int id = 1; id <= 45; ++id)
        {
            if (id == 27 || id == 31)
                continue;
            CFiltreEffet engine(CRgbaColor(0, 0, 0, 0), false, thumbnail.get());
            if (id == 11)
                engine.LensFlare(20, 20, 20, 1, 20, 45, 20);
            else if (id == 40)
                engine.Wave(20, 20, thumbnail->GetHeight() / 2, 2, 20);
            else
            {
                std::unique_ptr<CEffectParameter> parameter(CFilterRegistry::GetEffectParameter(id));
                engine.RenderEffect(id, parameter.get());
            }
            engine.GetBitmap(result, true);
            benchmark::DoNotOptimize(result.data);
        }
    }
}
}  // namespace

int main(int argc, char** argv)
{
    // The benchmark's own flags first: wx rejects what it does not know.
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "No display: run under xvfb-run -a\n");
        return 1;
    }
    // Messages to standard error, never a modal box in the middle of a run.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxInitAllImageHandlers();
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CConfigParamInit::Initialize(new CLumivexConfigParam());
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(0);
    CFilterRegistry::Init();
    frame = new wxFrame(nullptr, wxID_ANY, "effect list benchmark", wxPoint(0, 0), wxSize(320, 720));
    frame->Show();
    WriteJpeg();

    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("EffectList", EffectList)
        ->Arg(1)
        ->Arg(processors)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BackToBack", BackToBack)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const int limit : {1, processors})
    {
        const std::string what = "43 previews, limit " + std::to_string(limit);
        reporter.PrintRatioAs(what.c_str(), "effect list", "CPU engine back to back",
                              "EffectList/" + std::to_string(limit) + "/real_time", "BackToBack/real_time");
    }
    frame->Destroy();
    wxRemoveFile(wxString::FromUTF8(jpegPath.c_str()));
    wxEntryCleanup();
    return 0;
}
