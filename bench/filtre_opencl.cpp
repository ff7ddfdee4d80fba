// Each operation of the OpenCL engine against the same operation of the CPU
// engine on one 12-megapixel picture; the ratio OpenCL / CPU of the fastest
// repetition is printed last (below 1: the OpenCL engine is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/OpenCLEffect.h"
#include "libFiltre/OpenCLFilter.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"

namespace
{
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Built once, on the first call, and then shared by both engines. The fixed seed makes the picture
// the same in every run.
CPicture& Source()
{
    static CPicture picture = [] {
        cv::Mat m(kHeight, kWidth, CV_8UC3);
        // The upper bound is exclusive, so the values run from 0 to 255.
        cv::RNG(42).fill(m, cv::RNG::UNIFORM, 0, 256);
        // With an empty kernel size OpenCV derives the size from the sigma of 3. The blur turns
        // pure noise into a picture with smooth transitions.
        cv::GaussianBlur(m, m, cv::Size(0, 0), 3);
        CPicture p;
        p.SetPicture(m);
        return p;
    }();
    return picture;
}

// One row of the comparison. The name makes up the benchmark names and is the key for finding the
// times again, run returns 0 on success, and iterations applies to both engines alike.
struct Operation
{
    const char* name;
    std::function<int(IFiltreEffet&)> run;
    int iterations;
};

// The second input of Fusion, as large as Source() and of one colour. Being static, it is filled
// only once, on the first use.
const cv::Mat& Second()
{
    static const cv::Mat second = cv::Mat(kHeight, kWidth, CV_8UC3, cv::Scalar(30, 60, 90));
    return second;
}

// Called twice, for registering the benchmarks and for printing the table, and builds a new list
// each time. The order here is the order of the printed rows, and a new operation needs no change
// elsewhere.
std::vector<Operation> Operations()
{
    // Captured by value below, since the lambda outlives this function.
    const CRgbaColor red(255, 0, 0, 255);
    return {
        {"GrayLevel", [](IFiltreEffet& e) { return e.GrayLevel(); }, 5},
        {"NoirEtBlanc", [](IFiltreEffet& e) { return e.NoirEtBlanc(); }, 5},
        {"Sepia", [](IFiltreEffet& e) { return e.Sepia(); }, 5},
        {"Negatif", [](IFiltreEffet& e) { return e.Negatif(); }, 5},
        {"BrightnessAndContrast", [](IFiltreEffet& e) { return e.BrightnessAndContrast(20, 120); }, 5},
        {"AutoBrightnessAndContrast", [](IFiltreEffet& e) { return e.AutoBrightnessAndContrast(1.0f); }, 5},
        {"RgbFilter", [](IFiltreEffet& e) { return e.RgbFilter(10, -20, 30); }, 5},
        {"PhotoFiltre", [red](IFiltreEffet& e) { return e.PhotoFiltre(red, 30); }, 5},
        {"Posterize", [](IFiltreEffet& e) { return e.Posterize(4, 1); }, 5},
        {"Solarize", [](IFiltreEffet& e) { return e.Solarize(128); }, 5},
        {"Soften", [](IFiltreEffet& e) { return e.Soften(); }, 5},
        {"Blur", [](IFiltreEffet& e) { return e.Blur(5); }, 5},
        {"GaussianBlur", [](IFiltreEffet& e) { return e.GaussianBlur(2, 7); }, 5},
        {"Emboss", [](IFiltreEffet& e) { return e.Emboss(); }, 5},
        {"Sharpen", [](IFiltreEffet& e) { return e.Sharpen(); }, 5},
        {"SharpenStrong", [](IFiltreEffet& e) { return e.SharpenStrong(); }, 5},
        {"SharpenMasking", [](IFiltreEffet& e) { return e.SharpenMasking(1.5f); }, 5},
        {"Erode", [](IFiltreEffet& e) { return e.Erode(); }, 5},
        {"Dilate", [](IFiltreEffet& e) { return e.Dilate(); }, 5},
        {"Median", [](IFiltreEffet& e) { return e.Median(); }, 5},
        {"Edge", [](IFiltreEffet& e) { return e.Edge(); }, 5},
        {"Noise", [](IFiltreEffet& e) { return e.Noise(); }, 5},
        {"Bilateral", [](IFiltreEffet& e) { return e.Bilateral(5, 30, 30); }, 3},
        {"NlMeans", [](IFiltreEffet& e) { return e.NlMeans(3, 3, 7, 21); }, 1},
        {"HQDn3D", [](IFiltreEffet& e) { return e.HQDn3D(4, 6, 4); }, 3},
        {"FlipVertical", [](IFiltreEffet& e) { return e.FlipVertical(); }, 5},
        {"FlipHorizontal", [](IFiltreEffet& e) { return e.FlipHorizontal(); }, 5},
        {"Rotate90", [](IFiltreEffet& e) { return e.Rotate90(); }, 5},
        {"Rotate270", [](IFiltreEffet& e) { return e.Rotate270(); }, 5},
        {"Rotate180", [](IFiltreEffet& e) { return e.Rotate180(); }, 5},
        {"RotateFree", [](IFiltreEffet& e) { return e.RotateFree(30, 0, 0); }, 3},
        {"LensDistortion", [](IFiltreEffet& e) { return e.LensDistortion(50); }, 3},
        {"Mosaic", [](IFiltreEffet& e) { return e.Mosaic(8); }, 5},
        {"Swirl", [](IFiltreEffet& e) { return e.Swirl(1000, 40); }, 3},
        {"MotionBlur", [](IFiltreEffet& e) { return e.MotionBlur(8, 3, 30); }, 3},
        {"Fusion", [](IFiltreEffet& e) { return e.Fusion(Second(), 0.3f); }, 5},
        {"Interpolation",
         [](IFiltreEffet& e) {
             // This call gives the table no status, so the lambda returns the 0 that Run takes as
             // success.
             e.Interpolation(1920, 1440, cv::Rect(0, 0, 1920, 1440), 0, 0, 0, 0, 48);
             return 0;
         },
         5},
    };
}

// Pictures stay on the device between operations; each timed run starts from
// the same picture and waits for the device to finish.
template <class Engine>
void Run(benchmark::State& state, const Operation& operation)
{
    // One engine serves all iterations of a repetition; its construction lies outside the timed
    // loop.
    Engine engine(CRgbaColor(), &Source());
    for (auto _ : state)
    {
        // Loading the picture again undoes the previous iteration's effect. The wait makes sure
        // that work queued by the loading is over before the clock runs again.
        state.PauseTiming();
        engine.SetBitmap(&Source());
        cv::ocl::finish();
        state.ResumeTiming();
        if (operation.run(engine) != 0)
        {
            // The error mark makes the reporter leave this run out of the table. The break is
            // required: in a range-based loop SkipWithError does not end the iterations by itself.
            state.SkipWithError("the operation did not run");
            break;
        }
        // OpenCL calls may return as soon as the work is queued. Without this wait inside the
        // timed part, only the queueing would be measured.
        cv::ocl::finish();
    }
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Inside the class, Run is the run record inherited from the library's reporter, not the
    // function template above.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            // Aggregates such as the standard deviation are no timings of their own, and a failed
            // run has no meaningful time; either could otherwise become the minimum.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // function_name holds the registered name without the suffixes for iterations,
            // repetitions and real time, for instance "OpenCL/Sepia", so Finalize can look it up
            // exactly.
            const std::string name = run.run_name.function_name;
            const double time = run.GetAdjustedRealTime();
            auto found = times.find(name);
            if (found == times.end() || time < found->second)
                times[name] = time;
        }
    }

    // Prints a row only when both engines have a time, so an operation that failed or was filtered
    // out on one side is absent. For example, 4 ms on OpenCL against 20 ms on the CPU gives a
    // ratio of 0.200.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printf("\n%-26s %12s %12s %8s\n", "operation", "OpenCL ms", "CPU ms", "ratio");
        for (const Operation& operation : Operations())
        {
            const auto gpu = times.find(std::string("OpenCL/") + operation.name);
            const auto cpu = times.find(std::string("CPU/") + operation.name);
            // The test for a positive CPU time guards the division below.
            if (gpu == times.end() || cpu == times.end() || cpu->second <= 0)
                continue;
            printf("%-26s %12.2f %12.2f %8.3f\n", operation.name, gpu->second, cpu->second, gpu->second / cpu->second);
        }
    }

private:
    std::map<std::string, double> times;
};
}

int main(int argc, char** argv)
{
    wxInitialize();
    Lumivex::OpenCL::PreferOpenCLDevice();
    // haveOpenCL() tells whether a runtime is there, useOpenCL() whether OpenCV will use it. If
    // either fails, the program ends with 1 before a benchmark is registered.
    if (!cv::ocl::haveOpenCL() || !cv::ocl::useOpenCL())
    {
        fprintf(stderr, "No OpenCL device: the OpenCL engine cannot be timed\n");
        return 1;
    }
    printf("OpenCL device: %s\n", cv::ocl::Device::getDefault().name().c_str());
    // The database stays open for the whole run and is closed only after the last benchmark.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    for (const Operation& operation : Operations())
    {
        // The operation is captured by value: the list it comes from is a temporary that ends with
        // this loop, while the benchmarks run later. Each OpenCL benchmark is registered right
        // before its CPU counterpart.
        benchmark::RegisterBenchmark(
            (std::string("OpenCL/") + operation.name).c_str(),
            [operation](benchmark::State& state) { Run<Lumivex::FiltreEffet::COpenCLEffect>(state, operation); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(operation.iterations)
            ->Repetitions(2);
        // Same unit, clock, iterations and repetitions as the OpenCL side, without which the ratio
        // would compare unlike figures. The "CPU/" prefix must match the one in Finalize.
        benchmark::RegisterBenchmark((std::string("CPU/") + operation.name).c_str(),
                                     [operation](benchmark::State& state) { Run<CFiltreEffetCPU>(state, operation); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(operation.iterations)
            ->Repetitions(2);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    CResourceLibrary::CloseResourceDatabase();
    wxUninitialize();
    return 0;
}
