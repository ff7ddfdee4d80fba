// Saving a 12-megapixel photograph-like picture (bench::PhotoLikePicture:
// detail at every scale, a gradient, grain) as AVIF, HEIF, PNG and JPEG XL:
// the picture library's writers against avifenc, heif-enc, ImageMagick's
// convert and cjxl on the same picture (read from a PNG) with the same
// settings, each writing its file; ratios printed at the end. PNG is written
// at zlib level 6 by both (convert -quality 65: level 6, adaptive filters).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/BenchPictures.h"
#include "bench/PictureBenchSetup.h"
#include "bench/RatioReporter.h"
#include "libPicture/AvifPicture.h"
#include "libPicture/LibPicture.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"

using Lumivex::Picture::CLibPicture;

namespace
{
std::string folder;
CPicture* photo = nullptr;
// The quality a user leaves in the save dialogs.
const int kQuality = 75;

std::string Path(const char* name)
{
    return folder + "/" + name;
}

std::string Threads()
{
    return std::to_string(std::max(1u, std::thread::hardware_concurrency()));
}

// The written file's size beside the time, so that like is compared with like.
void CountBytes(benchmark::State& state, const std::string& path)
{
    state.counters["bytes"] = static_cast<double>(PdfTestTools::ReadBytes(path).size());
}

void Ours(benchmark::State& state, int formatId, const char* file)
{
    for (auto _ : state)
        if (!CLibPicture::WritePictureFormat(formatId, wxString::FromUTF8(Path(file).c_str()), photo, 0, kQuality))
            state.SkipWithError("not written");
    CountBytes(state, Path(file));
}

void Tool(benchmark::State& state, const std::vector<std::string>& command)
{
    for (auto _ : state)
        if (PdfTestTools::Run(command) != 0)
            state.SkipWithError((command[0] + " failed").c_str());
    CountBytes(state, command.back());
}

void AvifLumivex(benchmark::State& state)
{
    Ours(state, 35, "ours.avif");
}

void AvifAvifenc(benchmark::State& state)
{
    const std::string q = std::to_string(CAvifPicture::QuantizerForQuality(kQuality));
    Tool(state, {"avifenc", "-s", std::to_string(CAvifPicture::kSaveSpeed), "-j", Threads(), "--min", q, "--max", q,
                 "-y", "420", Path("photo.png"), Path("avifenc.avif")});
}

void HeifLumivex(benchmark::State& state)
{
    Ours(state, 26, "ours.heic");
}

void HeifHeifenc(benchmark::State& state)
{
    Tool(state, {"heif-enc", "-q", std::to_string(kQuality), Path("photo.png"), "-o", Path("heifenc.heic")});
}

void PngLumivex(benchmark::State& state)
{
    Ours(state, 9, "ours.png");
}

void PngConvert(benchmark::State& state)
{
    // From the uncompressed picture, so that convert's time is its writing;
    // at our writer's level (libpng's default, 6) with adaptive filters.
    Tool(state, {"convert", Path("photo.ppm"), "-quality", "65", Path("convert.png")});
}

void JxlLumivex(benchmark::State& state)
{
    Ours(state, 37, "ours.jxl");
}

void JxlCjxl(benchmark::State& state)
{
    // Our writer's settings are the encoder's defaults (distance 1, effort 7).
    Tool(state,
         {"cjxl", "--num_threads=" + Threads(), "-d", "1", "-e", "7", "--quiet", Path("photo.png"), Path("cjxl.jxl")});
}
}

BENCHMARK(AvifLumivex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(AvifAvifenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HeifLumivex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(HeifHeifenc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(PngLumivex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PngConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(JxlLumivex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(JxlCjxl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    PictureBenchSetup setup;
    folder = setup.Folder();
    // What a user saves: a photograph (of a camera's 12 megapixels).
    const cv::Mat bgr = bench::PhotoLikePicture(4000, 3000);
    cv::Mat matrix;
    cv::cvtColor(bgr, matrix, cv::COLOR_BGR2BGRA);
    cv::imwrite(Path("photo.png"), bgr, {cv::IMWRITE_PNG_COMPRESSION, 1});
    cv::imwrite(Path("photo.ppm"), bgr);
    CPicture picture;
    picture.SetPicture(matrix);
    photo = &picture;

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("AVIF save of 4000x3000", "avifenc", "AvifLumivex/iterations:2/real_time",
                        "AvifAvifenc/iterations:2/real_time");
    reporter.PrintRatio("HEIF save of 4000x3000", "heif-enc", "HeifLumivex/iterations:2/real_time",
                        "HeifHeifenc/iterations:2/real_time");
    reporter.PrintRatio("PNG save of 4000x3000", "convert", "PngLumivex/iterations:3/real_time",
                        "PngConvert/iterations:3/real_time");
    reporter.PrintRatio("JPEG XL save of 4000x3000", "cjxl", "JxlLumivex/iterations:2/real_time",
                        "JxlCjxl/iterations:2/real_time");
    benchmark::Shutdown();
    photo = nullptr;
    return 0;
}
