// The catalogue's apply path of the filters without settings, on a
// 12-megapixel picture shown on the CPU engine, against the bare effect
// front call it wraps (with OpenCL reported available, and as on a machine
// without OpenCL); and a RAW re-development through the RAW filter against
// LibRaw opening, unpacking and processing the same large DNG.
#include <benchmark/benchmark.h>

#include <libraw/libraw.h>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchDisplay.h"
#include "bench/BenchPictures.h"
#include "bench/RatioReporter.h"
#include "filters/DecodeRaw.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "libFiltre/FiltreEffet.h"
#include "libPicture/tests/DngFixture.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapDisplay.h"

namespace
{
// Sets each catalogue path beside a bare counterpart: ApplyDefault runs filter 1 or 26 on a
// display, while BareFront calls Soften or Negatif on the effect front directly. The two raw cases
// share one DNG, which LargeDng writes on first use and main removes at the end. main initialises
// wxWidgets and the filter registry before the cases run, then asks the reporter for ratios by
// naming pairs of finished runs.
constexpr int kWidth = bench::kPictureWidth;
constexpr int kHeight = bench::kPictureHeight;

const cv::Mat& Source()
{
    return bench::TwelveMegapixelPicture();
}

using bench::BenchDisplay;

// inPlace only sets the static OpenCL flag, and does so before the display is built. The flag
// outlives the call, so each case sets it for itself and the cases can run in any order or alone.
void ApplyDefault(benchmark::State& state, int id, bool inPlace)
{
    CFilterWindowParam::SetOpenCLAvailable(inPlace);
    BenchDisplay display;
    for (auto _ : state)
    {
        // The returned picture is owned here and freed at the end of each pass, so results do not
        // pile up over the iterations; the freeing is part of the measured time.
        std::unique_ptr<CPicture> result(CFilterWindowParam::ApplyEffectDefault(nullptr, &display, id));
        benchmark::DoNotOptimize(result.get());
    }
}

// Any id other than 1 runs Negatif; the callers pass 1 and 26 to match the ids given to
// ApplyDefault. The picture and the front are set up outside the loop, so only the effect call is
// timed.
void BareFront(benchmark::State& state, int id)
{
    CPicture picture;
    picture.SetPicture(Source());
    const bool useOpenCL = false;
    CFiltreEffet front(CRgbaColor(), useOpenCL, &picture);
    for (auto _ : state)
        benchmark::DoNotOptimize(id == 1 ? front.Soften() : front.Negatif());
}

void SoftenInPlace(benchmark::State& state)
{
    ApplyDefault(state, 1, true);
}
void SoftenCopy(benchmark::State& state)
{
    ApplyDefault(state, 1, false);
}
void SoftenBare(benchmark::State& state)
{
    BareFront(state, 1);
}
void NegativeInPlace(benchmark::State& state)
{
    ApplyDefault(state, 26, true);
}
void NegativeCopy(benchmark::State& state)
{
    ApplyDefault(state, 26, false);
}
void NegativeBare(benchmark::State& state)
{
    BareFront(state, 26);
}

const std::string& LargeDng()
{
    // The initialiser runs once, on the first call, and later calls return the same path. The
    // process id in the name keeps two benchmark runs at the same time from sharing a file. A
    // failed write still yields the path.
    static const std::string path = [] {
        const std::string made =
            (std::filesystem::temp_directory_path() / ("lumivex-bench-" + std::to_string(getpid()) + ".dng")).string();
        if (!fixtures::WriteTestDng(made, kWidth, kHeight))
            std::fprintf(stderr, "could not write %s\n", made.c_str());
        return made;
    }();
    return path;
}

// A change in the tree, then the paint that develops it.
void RawRedevelopment(benchmark::State& state)
{
    BenchDisplay display;
    Lumivex::Filter::CDecodeRaw raw;
    std::unique_ptr<CDecodeRawParameter> record(static_cast<CDecodeRawParameter*>(raw.GetEffectPointer()));
    // Calling LargeDng() before the loop keeps the writing of the file out of this case's timing.
    raw.BuildParameterTree(record.get(), cv::Mat(), wxString::FromUTF8(LargeDng().c_str()), nullptr);
    for (auto _ : state)
    {
        record->changed = true;
        raw.ApplyPreviewEffectSource(record.get(), &display, display.GetFiltreEffet(), nullptr);
        if (!display.shown)
            state.SkipWithError("development failed");
    }
}

// With the options of the filter's starting record where they differ from
// LibRaw's own (the same demosaic and noise reduction).
void LibRawOpenUnpackProcess(benchmark::State& state)
{
    const CDecodeRawParameter record;
    for (auto _ : state)
    {
        // A new LibRaw for each pass makes opening and unpacking happen again every time. It lives
        // on the heap because the object is large for a stack frame.
        auto raw = std::make_unique<LibRaw>();
        libraw_output_params_t& p = raw->imgdata.params;
        p.threshold = record.threshold;
        p.use_auto_wb = record.useAutoWb;
        p.use_camera_wb = record.useCameraWb;
        p.use_camera_matrix = record.useCameraMatrix;
        p.user_qual = record.userQual;
        for (int i = 0; i < 4; ++i)
            p.user_cblack[i] = record.userCblack[i];
        p.auto_bright_thr = record.autoBrightThr;
        p.use_fuji_rotate = record.fujiRotate ? 1 : 0;
        // The order is fixed: unpack needs an opened file and dcraw_process needs unpacked data.
        // The || chain stops at the first step that fails.
        if (raw->open_file(LargeDng().c_str()) != LIBRAW_SUCCESS || raw->unpack() != LIBRAW_SUCCESS ||
            raw->dcraw_process() != LIBRAW_SUCCESS)
            state.SkipWithError("LibRaw failed");
        raw->recycle();
    }
}
}

BENCHMARK(SoftenInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoftenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SoftenBare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NegativeInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NegativeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NegativeBare)->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed iteration count becomes part of the run's name, here
// RawRedevelopment/iterations:3/real_time, whereas the cases above have only the /real_time
// suffix. Changing the 3 means changing the names passed to PrintRatioAs in main as well.
BENCHMARK(RawRedevelopment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LibRawOpenUnpackProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    wxInitialize();
    CFilterRegistry::Init();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("soften, OpenCL reported", "ApplyEffectDefault", "CFiltreEffet::Soften",
                          "SoftenInPlace/real_time", "SoftenBare/real_time");
    reporter.PrintRatioAs("soften, without OpenCL", "ApplyEffectDefault", "CFiltreEffet::Soften",
                          "SoftenCopy/real_time", "SoftenBare/real_time");
    reporter.PrintRatioAs("negative, OpenCL reported", "ApplyEffectDefault", "CFiltreEffet::Negatif",
                          "NegativeInPlace/real_time", "NegativeBare/real_time");
    reporter.PrintRatioAs("negative, without OpenCL", "ApplyEffectDefault", "CFiltreEffet::Negatif",
                          "NegativeCopy/real_time", "NegativeBare/real_time");
    reporter.PrintRatioAs("RAW re-development", "CDecodeRaw", "LibRaw open+unpack+dcraw_process",
                          "RawRedevelopment/iterations:3/real_time", "LibRawOpenUnpackProcess/iterations:3/real_time");
    benchmark::Shutdown();
    // If a benchmark filter left out both raw cases, this is the first call of LargeDng(), which
    // then writes the file just before it is removed.
    std::filesystem::remove(LargeDng());
    wxUninitialize();
    return 0;
}
