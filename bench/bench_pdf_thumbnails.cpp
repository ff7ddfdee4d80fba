// The page thumbnails of a 200-page PDF of text and photo pages, as the page
// dialog and the viewer's strip get them (CLibPicture's page list in a
// 480 x 270 box, the box of a 1920 x 1080 screen), against pdftoppm
// -scale-to 270 rendering every page: each a whole process, several runs,
// the ratio of the medians printed with each process's peak memory.
//
//   bench_pdf_thumbnails [--benchmark_repetitions=N] [--pdf=<file>]
//
// Without --pdf the document is written into a temporary folder first (and
// removed at the end). The program runs itself with --thumbnails <pdf> to be
// the process that makes the thumbnails.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>

#include "RatioReporter.h"
#include "bench/BenchProcess.h"
#include "bench/BenchSpawn.h"
#include "libPicture/FrameThumbnail.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PictureFormat.h"
#include "libPicture/tests/DocumentFixture.h"

namespace
{
constexpr int kPages = 200;
constexpr int kBoxWidth = 480;
constexpr int kBoxHeight = 270;
std::string pdfPath;
std::string self;

// The thumbnails as the program's page list makes them; the number of
// pages that got one, or -1.
int MakeThumbnails(const std::string& pdf)
{
    wxInitializer initializer;
    wxInitAllImageHandlers();
    Lumivex::Picture::CLibPicture library;
    std::vector<CFrameThumbnail*> frames;
    library.LoadwxImageThumbnail(wxString::FromUTF8(pdf.c_str()), frames, Lumivex::Picture::Format::Pdf, kBoxWidth,
                                 kBoxHeight, false, true);
    int made = 0;
    for (CFrameThumbnail* frame : frames)
    {
        if (frame->image.IsOk())
            ++made;
        delete frame;
    }
    return made;
}

// Runs the command, timed by the benchmark's manual clock; the program's
// peak memory goes into the counters.
void TimeProcess(benchmark::State& state, const std::vector<std::string>& command)
{
    long peakKb = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        long peak = 0;
        const int code = bench::RunMeasured(command, peak);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (code != 0)
        {
            state.SkipWithError("the process failed");
            break;
        }
        peakKb = std::max(peakKb, peak);
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}

void Lumivex200(benchmark::State& state)
{
    TimeProcess(state, {self, "--thumbnails", pdfPath});
}

void Pdftoppm200(benchmark::State& state)
{
    const std::string folder = MakeBenchFolder("lvbench-ppm");
    // -scale-to fits the longer side: 270 for a portrait page in a 480 x 270
    // box, the size our thumbnails get.
    TimeProcess(state, {"pdftoppm", "-scale-to", std::to_string(kBoxHeight), pdfPath, folder + "/page"});
    std::filesystem::remove_all(folder);
}
}

int main(int argc, char** argv)
{
    if (argc == 3 && strcmp(argv[1], "--thumbnails") == 0)
    {
        const int made = MakeThumbnails(argv[2]);
        return made == kPages ? 0 : (fprintf(stderr, "%d thumbnails of %d\n", made, kPages), 1);
    }
    self = std::filesystem::canonical("/proc/self/exe").string();
    std::string folder;
    pdfPath = bench::TakeOption(argc, argv, "--pdf=");
    if (pdfPath.empty())
    {
        folder = MakeBenchFolder("lvbench-thumbnails");
        pdfPath = folder + "/document.pdf";
        std::printf("writing a %d-page PDF of text and photo pages...\n", kPages);
        if (!DocumentFixture::WriteTextAndPhotoPdf(pdfPath, kPages))
        {
            std::fprintf(stderr, "cannot write %s\n", pdfPath.c_str());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Thumbnails200/CLibPicture", Lumivex200)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(false);
    benchmark::RegisterBenchmark("Thumbnails200/pdftoppm", Pdftoppm200)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(false);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("200 page thumbnails, whole processes (medians)", "pdftoppm -scale-to 270",
                        "Thumbnails200/CLibPicture/iterations:1/repeats:5/manual_time_median",
                        "Thumbnails200/pdftoppm/iterations:1/repeats:5/manual_time_median");
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return 0;
}
