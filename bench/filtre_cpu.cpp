// The CPU engine's effects that wrap one OpenCV call, timed against that bare
// call on a 12-megapixel picture; the ratio engine / bare is printed last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bench/BenchPictures.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libUtility/Picture.h"

namespace
{
const cv::Mat& Source()
{
    return bench::TwelveMegapixelPicture();
}

std::unique_ptr<CFiltreEffetCPU> MakeEngine()
{
    CPicture picture;
    picture.SetPicture(Source());
    return std::make_unique<CFiltreEffetCPU>(CRgbaColor(), &picture);
}

// Both sides of the interpolation pair scale to this size: the engine receives it as width, height
// and rectangle, the bare call as a cv::Size.
const cv::Rect kView(0, 0, 1920, 1440);

void EngineGaussianBlur(benchmark::State& state)
{
    // Building the engine and giving it the picture happens before the loop, so only the effect
    // itself is timed.
    auto engine = MakeEngine();
    for (auto _ : state)
        engine->GaussianBlur(2, 7);
}

void BareGaussianBlur(benchmark::State& state)
{
    // The blur below writes into its own input, so it works on a clone: Source() returns one
    // picture that the other benchmarks read as well.
    cv::Mat image = Source().clone();
    for (auto _ : state)
        cv::GaussianBlur(image, image, cv::Size(7, 7), 2, 0);
}

void EngineBilateral(benchmark::State& state)
{
    auto engine = MakeEngine();
    for (auto _ : state)
        engine->Bilateral(5, 30, 30);
}

void BareBilateral(benchmark::State& state)
{
    cv::Mat image = Source().clone();
    for (auto _ : state)
    {
        // cv::bilateralFilter cannot work in place, so each iteration gets a new output, and its
        // allocation counts in the bare time.
        cv::Mat out;
        cv::bilateralFilter(image, out, 5, 30, 30);
        benchmark::DoNotOptimize(out.data);
    }
}

void EngineNlMeans(benchmark::State& state)
{
    auto engine = MakeEngine();
    for (auto _ : state)
        engine->NlMeans(3, 3, 3, 7);
}

void BareNlMeans(benchmark::State& state)
{
    cv::Mat image = Source().clone();
    for (auto _ : state)
        cv::fastNlMeansDenoisingColored(image, image, 3, 3, 3, 7);
}

void EngineInterpolation(benchmark::State& state)
{
    auto engine = MakeEngine();
    for (auto _ : state)
        engine->Interpolation(kView.width, kView.height, kView, 0, 0, 0, 0, 48);
}

void BareInterpolation(benchmark::State& state)
{
    // No clone is needed here, because cv::resize only reads the image and writes to a separate
    // output.
    const cv::Mat& image = Source();
    for (auto _ : state)
    {
        cv::Mat out;
        cv::resize(image, out, kView.size(), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
}

// Console output as usual, and the engine / bare ratio of each pair.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The fastest repetition: the machine may be busy with other work.
        for (const Run& run : runs)
        {
            // With repetitions the library also reports mean, median and standard deviation as
            // runs. A deviation is usually far smaller than a real time and would win the minimum
            // below.
            if (run.run_type != Run::RT_Iteration)
                continue;
            const double time = run.GetAdjustedRealTime();
            // The three repetitions share one benchmark_name(), so they meet under one key and the
            // smallest time stays.
            auto found = times.find(run.benchmark_name());
            if (found == times.end() || time < found->second)
                times[run.benchmark_name()] = time;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* name : {"GaussianBlur", "Bilateral", "NlMeans", "Interpolation"})
        {
            // The names in the list must match the function names after "Engine" and "Bare". A
            // pair with one side left out, for instance by a benchmark filter, yields 0 and prints
            // no line.
            const auto engine = Find(std::string("Engine") + name);
            const auto bare = Find(std::string("Bare") + name);
            if (engine > 0 && bare > 0)
                printf("%-14s engine / bare = %.3f\n", name, engine / bare);
        }
    }

private:
    // A prefix search is needed because the stored names carry suffixes for the settings, such as
    // the repetitions and real time. Returns 0 when nothing matches.
    double Find(const std::string& prefix) const
    {
        for (const auto& [name, time] : times)
            if (name.rfind(prefix, 0) == 0)
                return time;
        return 0;
    }

    std::map<std::string, double> times;
};
}

// Wall time is measured because OpenCV may spread a call over several threads, which the CPU time
// of the calling thread would not show.
BENCHMARK(EngineGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BareGaussianBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(EngineBilateral)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BareBilateral)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
// The count is fixed at two calls per repetition instead of letting the library choose it; both
// sides of the pair must keep the same settings.
BENCHMARK(EngineNlMeans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BareNlMeans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(EngineInterpolation)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BareInterpolation)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
