// A 200 x 200 mm colour page at 300 dpi from SANE's "test" backend: read
// into a picture by the scanner layer, against scanimage --format=pnm with
// the same settings writing its file; the ratio printed at the end.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/RatioReporter.h"
#include "libScanner/ScannerAcquisition.h"
#include "platform/sane/PageReader.h"
#include "platform/sane/SaneSession.h"
#include "platform/sane/tests/SaneTestSupport.h"

using namespace Lumivex::Platform::Sane;

namespace
{
std::string folder;

const char* kPage = "mode Color\ndepth 8\nresolution 300\nbr_x 200.0\nbr_y 200.0\ntest-picture \"Color pattern\"\n";

void ScanLumivex(benchmark::State& state)
{
    for (auto _ : state)
    {
        DataClasses session;
        SANE_Status status = SANE_STATUS_GOOD;
        std::unique_ptr<IScanDevice> device = session.Open(0, status);
        if (!device)
        {
            state.SkipWithError("no test device");
            break;
        }
        ScanPage page;
        if (ReadPage(*device, page).result != ReadResult::Page)
        {
            state.SkipWithError("no page");
            break;
        }
        const wxImage picture = SaneFrameToImage(page);
        if (!picture.IsOk() || picture.GetWidth() != 2362)
            state.SkipWithError("wrong picture");
        benchmark::DoNotOptimize(picture.GetData());
    }
}

void ScanScanimage(benchmark::State& state)
{
    const std::string output = folder + "/scanimage.pnm";
    // The header and 2362 x 2362 samples of red, green and blue.
    const std::uintmax_t pageBytes = 2362ull * 2362 * 3;
    for (auto _ : state)
    {
        auto complete = [&] {
            std::error_code error;
            return std::filesystem::file_size(output, error) > pageBytes && !error;
        };
        double seconds = 0;
        if (SaneTest::RunScanimage({"-d", "test:0", "--format=pnm"}, output, complete, &seconds) != 0)
            state.SkipWithError("scanimage failed");
        state.SetIterationTime(seconds);
    }
}

}

BENCHMARK(ScanLumivex)->Unit(benchmark::kMillisecond)->UseRealTime();
// Timed by hand: a scanimage that hangs on its way out (see RunScanimage)
// counts until its page was written.
BENCHMARK(ScanScanimage)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv)
{
    wxInitializer wx;
    folder = SaneTest::MakeTempFolder("bench-scanner");
    SaneTest::SaneConfig config(SaneTest::TestConf(kPage));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("200 x 200 mm colour page at 300 dpi", "scanner layer", "scanimage --format=pnm",
                          "ScanLumivex/real_time", "ScanScanimage/manual_time");
    benchmark::Shutdown();
    SaneTest::Run({"rm", "-rf", folder});
    return 0;
}
