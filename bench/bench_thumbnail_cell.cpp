// Thumbnail cells: the cells' bicubic resampling of a 6000 x 4000 picture
// into a default cell against wxImage::Scale (bicubic) and cv::resize
// (cubic), and rebuilding 500 cell bitmaps against blitting 500 ready ones,
// ratios printed at the end. The cell part needs a display (xvfb-run).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/RatioReporter.h"
#include "libThumbnail/Icone.h"
#include "libThumbnail/ThumbnailData.h"

using Lumivex::Window::CIcone;

namespace
{
// The names of the two cell runs and the label of their ratio in main spell out 500, so they
// change along with this number.
constexpr int CellCount = 500;

// A photograph-like picture: gradients with some detail.
const wxImage& LargePicture()
{
    // Built on the first call and kept for the whole process: 6000 x 4000 x 3 bytes, about 72 MB.
    // The runs first ask for it ahead of their timed loops, so filling it is not measured.
    static wxImage picture = [] {
        // With false the pixels start uncleared; the loops below write every byte, three per pixel
        // and row after row without padding.
        wxImage image(6000, 4000, false);
        unsigned char* data = image.GetData();
        for (int y = 0; y < 4000; ++y)
            for (int x = 0; x < 6000; ++x, data += 3)
            {
                // Scales the column to a byte: x = 3000 gives 3000 * 255 / 6000 = 127, and the
                // last column, 5999, gives 254.
                data[0] = static_cast<unsigned char>(x * 255 / 6000);
                data[1] = static_cast<unsigned char>(y * 255 / 4000);
                // Blocks of 37 x 53 pixels with hard edges, which the two smooth gradients lack:
                // at x = 100, y = 100 it is 2 ^ 1 = 3.
                data[2] = static_cast<unsigned char>(((x / 37) ^ (y / 53)) & 0xff);
            }
        return image;
    }();
    return picture;
}

// The size the picture takes in a default cell.
wxSize FittedSize()
{
    // Asks a real cell with the default theme, so that the three resampling runs share the target
    // size the cells use. The scale is needed for the call and not read afterwards.
    CIcone cell;
    cell.SetTheme(CThemeIcone());
    float scale = 0.0f;
    return cell.GetFitSize(LargePicture().GetWidth(), LargePicture().GetHeight(), scale);
}

void BM_CellResampleBicubic(benchmark::State& state)
{
    const wxSize size = FittedSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(CIcone::ResampleBicubic(&LargePicture(), size.x, size.y));
}

void BM_WxScaleBicubic(benchmark::State& state)
{
    const wxSize size = FittedSize();
    for (auto _ : state)
        benchmark::DoNotOptimize(LargePicture().Scale(size.x, size.y, wxIMAGE_QUALITY_BICUBIC));
}

void BM_CvResizeCubic(benchmark::State& state)
{
    const wxSize size = FittedSize();
    // Wraps the wxImage pixels without copying them, rows before columns. The static picture
    // outlives the header, and the red, green, blue order does not matter because cubic resizing
    // treats the channels alike.
    const cv::Mat source(LargePicture().GetHeight(), LargePicture().GetWidth(), CV_8UC3, LargePicture().GetData());
    // Kept outside the loop, so cv::resize allocates it in the first pass and reuses it later,
    // while wxImage::Scale returns a new image in each pass.
    cv::Mat result;
    for (auto _ : state)
    {
        // The two zeros let OpenCV derive both scale factors from the target size.
        cv::resize(source, result, cv::Size(size.x, size.y), 0, 0, cv::INTER_CUBIC);
        benchmark::DoNotOptimize(result.data);
    }
}

std::vector<std::unique_ptr<CIcone>> MakeCells()
{
    std::vector<std::unique_ptr<CIcone>> cells;
    // Shrunk once for all cells and outside the timed loops. 3:2 becomes 4:3, a slight squeeze
    // that does not matter for timing.
    const wxImage picture = LargePicture().Scale(400, 300, wxIMAGE_QUALITY_NORMAL);
    for (int i = 0; i < CellCount; ++i)
    {
        auto cell = std::make_unique<CIcone>();
        cell->SetTheme(CThemeIcone());
        auto* record = new CThumbnailDataStorage(wxString::Format("/pictures/%d.jpg", i));
        record->SetBitmap(picture);
        cell->SetData(record, true);
        cells.push_back(std::move(cell));
    }
    return cells;
}

void DrawCells(std::vector<std::unique_ptr<CIcone>>& cells, bool rebuild)
{
    // Every cell is drawn at 0, 0 over the one before. The bitmap and its DC are made anew in each
    // call, a small cost that both cell runs carry.
    wxBitmap target(200, 200);
    wxMemoryDC dc(target);
    for (auto& cell : cells)
        cell->DrawIcone(&dc, 0, 0, false, false, rebuild);
    dc.SelectObject(wxNullBitmap);
}

void BM_Rebuild500CellBitmaps(benchmark::State& state)
{
    std::vector<std::unique_ptr<CIcone>> cells = MakeCells();
    for (auto _ : state)
        DrawCells(cells, true);
}

void BM_Blit500ReadyCells(benchmark::State& state)
{
    std::vector<std::unique_ptr<CIcone>> cells = MakeCells();
    // One untimed pass builds all the bitmaps; the loop then passes rebuild as false and draws
    // what this pass left in the cells.
    DrawCells(cells, true);
    for (auto _ : state)
        DrawCells(cells, false);
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // This one flag picks the way wx is started, whether the cell runs are registered and which
    // shutdown matches at the end, so the three must stay in step.
    const bool display = std::getenv("DISPLAY") != nullptr;
    if (display)
    {
        // wxEntryStart works with this instance, and wxEntryCleanup deletes it.
        wxApp::SetInstance(new wxApp());
        if (!wxEntryStart(argc, argv))
            return 1;
    }
    else if (!wxInitialize())
        return 1;
    wxInitAllImageHandlers();

    benchmark::RegisterBenchmark("CellResampleBicubic", BM_CellResampleBicubic)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("WxScaleBicubic", BM_WxScaleBicubic)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CvResizeCubic", BM_CvResizeCubic)->Unit(benchmark::kMillisecond);
    if (display)
    {
        benchmark::RegisterBenchmark("Rebuild500CellBitmaps", BM_Rebuild500CellBitmaps)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Blit500ReadyCells", BM_Blit500ReadyCells)->Unit(benchmark::kMillisecond);
    }
    else
        std::printf("No display: the cell bitmap runs need one (xvfb-run).\n");

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("6000x4000 into a cell", "CIcone::ResampleBicubic", "wxImage::Scale bicubic",
                          "CellResampleBicubic", "WxScaleBicubic");
    reporter.PrintRatioAs("6000x4000 into a cell", "CIcone::ResampleBicubic", "cv::resize cubic", "CellResampleBicubic",
                          "CvResizeCubic");
    reporter.PrintRatioAs("500 cells", "rebuilding", "blitting ready bitmaps", "Rebuild500CellBitmaps",
                          "Blit500ReadyCells");
    benchmark::Shutdown();
    if (display)
        wxEntryCleanup();
    else
        wxUninitialize();
    return 0;
}
