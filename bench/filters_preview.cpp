// One preview step of each parametrised filter at its editing values on a
// 12-megapixel picture, on the CPU engine, against the bare effect front
// call it makes; and the radius-0 motion blur at sigma 100, whose kernel
// is capped, against the same front call.
#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/BenchDisplay.h"
#include "bench/BenchPictures.h"
#include "bench/RatioReporter.h"
#include "filters/BlurFilters.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "filters/Selection.h"
#include "filters/tests/EditingCases.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"
#include "libUtility/FileUtility.h"

namespace
{
const cv::Mat& Source()
{
    return bench::TwelveMegapixelPicture();
}

// The shown picture with the point tool clicked at its corner (the point
// the bare calls of the tool filters use).
class PreviewDisplay : public bench::BenchDisplay
{
public:
    PreviewDisplay()
    {
        point.SetPictureRect(wxRect(0, 0, Source().cols, Source().rows));
        point.SetScaleFactor(1.0);
        point.MouseClick(0, 0, 0, 0, 1.0f);
        tool = &point;
    }
    Lumivex::FiltreEffet::CSelection point;
};

// Each step starts from the picture itself, outside the timing, so that no
// step filters the result of the one before.
void Restart(benchmark::State& state, CFiltreEffet& engine, CPicture& picture)
{
    state.PauseTiming();
    engine.SetBitmap(&picture);
    state.ResumeTiming();
}

// The filter's preview step through the catalogue, as the render window
// runs it: in place on the engine, over a copy, or at every paint.
void CataloguePreview(benchmark::State& state, int id, CEffectParameter* given)
{
    PreviewDisplay display;
    std::unique_ptr<CFilterWindowParam> filter(CFilterRegistry::CreateFilter(id));
    if (!filter)
    {
        state.SkipWithError("no such filter");
        return;
    }
    std::unique_ptr<CEffectParameter> own(given != nullptr ? nullptr : filter->GetEffectPointer());
    CEffectParameter* record = given != nullptr ? given : own.get();
    filter->BuildParameterTree(record, display.picture.GetMatrix(), "bench.png", nullptr);
    for (auto _ : state)
    {
        Restart(state, *display.engine, display.picture);
        filter->ApplyPreviewEffect(record, &display, display.engine.get(), display.tool);
        filter->ApplyPreviewEffectSource(record, &display, display.engine.get(), display.tool);
    }
}

void BareCall(benchmark::State& state, const std::function<int(CFiltreEffet&)>& call)
{
    CPicture picture;
    picture.SetPicture(Source());
    const bool useOpenCL = false;
    CFiltreEffet front(CRgbaColor(), useOpenCL, &picture);
    for (auto _ : state)
    {
        Restart(state, front, picture);
        benchmark::DoNotOptimize(call(front));
    }
}

std::string CatalogueName(int id)
{
    return "Preview/" + std::to_string(id);
}

std::string BareName(int id)
{
    return "Bare/" + std::to_string(id);
}

CMotionBlurEffectParameter& WideMotionBlur()
{
    static CMotionBlurEffectParameter record = [] {
        CMotionBlurEffectParameter r;
        r.radius = 0;
        r.sigma = 100;
        return r;
    }();
    return record;
}

void RegisterAll()
{
    for (const filtertest::Case& c : filtertest::Cases())
    {
        if (!c.editing)
            continue;
        const int id = c.id;
        benchmark::RegisterBenchmark(CatalogueName(id).c_str(),
                                     [id](benchmark::State& s) { CataloguePreview(s, id, nullptr); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        const auto call = c.editing;
        benchmark::RegisterBenchmark(BareName(id).c_str(), [call](benchmark::State& s) { BareCall(s, call); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("Preview/MotionBlurRadius0Sigma100",
                                 [](benchmark::State& s) { CataloguePreview(s, 6, &WideMotionBlur()); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Bare/MotionBlurRadius0Sigma100",
                                 [](benchmark::State& s) {
                                     const CMotionBlurEffectParameter& r = WideMotionBlur();
                                     BareCall(
                                         s, [&r](CFiltreEffet& e) { return e.MotionBlur(r.radius, r.sigma, r.angle); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
}

int main(int argc, char** argv)
{
    wxInitializer wx;
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CFilterRegistry::Init();
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const filtertest::Case& c : filtertest::Cases())
        if (c.editing)
        {
            const std::string what = "filter " + std::to_string(c.id) + " preview step";
            reporter.PrintRatioAs(what.c_str(), "catalogue", "bare CFiltreEffet call",
                                  CatalogueName(c.id) + "/real_time", BareName(c.id) + "/real_time");
        }
    reporter.PrintRatioAs("motion blur radius 0, sigma 100", "catalogue", "bare CFiltreEffet call",
                          "Preview/MotionBlurRadius0Sigma100/real_time", "Bare/MotionBlurRadius0Sigma100/real_time");
    benchmark::Shutdown();
    CResourceLibrary::CloseResourceDatabase();
    return 0;
}
