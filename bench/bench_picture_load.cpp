// A thumbnail of a 6000 x 4000 JPEG and a PDF page at 150 dpi: the picture
// library against ImageMagick's convert -thumbnail and pdftoppm -r 150,
// each writing its result to a file, ratios printed at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/PictureBenchSetup.h"
#include "bench/RatioReporter.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PdfRenderer.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Set once in main, before the input files are made and the benchmarks run; each path in the
// program is built from it.
std::string folder;

std::string Path(const char* name)
{
    return folder + "/" + name;
}

// A photograph-like picture: smooth gradients with some detail, so that the
// JPEG is of a realistic size.
void MakeJpeg(const std::string& path)
{
    // cv::Mat takes rows first, so this is 6000 wide and 4000 high.
    cv::Mat picture(4000, 6000, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
    {
        cv::Vec3b* row = picture.ptr<cv::Vec3b>(y);
        // The first two channels ramp from 0 to 254 across the width and height (x = 5999 gives
        // 5999 * 255 / 6000 = 254). The third is constant within tiles of 37 x 53 pixels and jumps
        // at their edges, which gives the encoder detail to store.
        for (int x = 0; x < picture.cols; ++x)
            row[x] = cv::Vec3b(static_cast<uchar>(x * 255 / 6000), static_cast<uchar>(y * 255 / 4000),
                               static_cast<uchar>(((x / 37) ^ (y / 53)) & 0xff));
    }
    cv::imwrite(path, picture, {cv::IMWRITE_JPEG_QUALITY, 90});
}

// An A4 page of text and line art.
void MakePdf(const std::string& path)
{
    QPDF pdf;
    pdf.emptyPDF();
    // Helvetica is named but not embedded, so each renderer has to supply the font itself.
    QPDFObjectHandle font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + font.unparse() + " >> >> >>"));
    std::string content;
    // Baselines run from y = 790 down to 790 - 49 * 15 = 55, so all 50 lines stay on the 842-point
    // page.
    for (int line = 0; line < 50; ++line)
        content += "BT /F1 11 Tf 60 " + std::to_string(790 - line * 15) + " Td (Line " + std::to_string(line) +
                   " of the benchmark page, with enough words to fill the width of it.) Tj ET\n";
    // A fan of strokes crossing one another and the text: the first goes from (40, 40) to (555,
    // 300), the last from (438, 40) to (356, 300).
    for (int i = 0; i < 200; ++i)
        content += std::to_string(40 + i * 2) + " 40 m " + std::to_string(555 - i) + " 300 l S\n";
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    pdf.addPage(page, false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

void ThumbnailLumivex(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built inside the loop, so its construction and the JPEG decoding count in each pass, as
        // convert's start-up does on the other side.
        CLibPicture library;
        std::unique_ptr<CPicture> picture(library.LoadThumbnail(Path("big.jpg"), false));
        cv::Mat bgr;
        // JPEG has no alpha channel, so the fourth channel is dropped before writing.
        cv::cvtColor(picture->GetMatrix(), bgr, cv::COLOR_BGRA2BGR);
        if (!cv::imwrite(Path("ours_thumb.jpg"), bgr))
            state.SkipWithError("thumbnail not written");
    }
}

void ThumbnailImageMagick(benchmark::State& state)
{
    int width = 0;
    int height = 0;
    // The box comes from the library itself, so convert scales to the same limits; -thumbnail
    // keeps the aspect ratio within them.
    CLibPicture::GetThumbnailBox(width, height);
    const std::string box = std::to_string(width) + "x" + std::to_string(height);
    for (auto _ : state)
        if (PdfTestTools::Run({"convert", Path("big.jpg"), "-thumbnail", box, Path("magick_thumb.jpg")}) != 0)
            state.SkipWithError("convert failed");
}

void PageLumivex(benchmark::State& state)
{
    for (auto _ : state)
    {
        wxPoppler document;
        // The order matters: the comma expression sets the resolution only after the file has
        // opened and before the page is selected and rendered. Pages count from 0 here, while
        // pdftoppm below counts from 1.
        if (!document.OpenFile(Path("page.pdf")) || (document.SetDpi(150), !document.SelectPage(0)) ||
            !document.RenderPage())
        {
            state.SkipWithError("page not rendered");
            continue;
        }
        const wxImage page = document.GetImage();
        // Written as pdftoppm writes it: a binary PPM.
        FILE* out = std::fopen(Path("ours_page.ppm").c_str(), "wb");
        // At 150 dpi the 595 x 842 point page is about 1240 x 1754 pixels (595 * 150 / 72 =
        // 1239.6).
        std::fprintf(out, "P6\n%d %d\n255\n", page.GetWidth(), page.GetHeight());
        // wxImage keeps packed RGB rows without padding, which is the P6 layout, so one write
        // covers the whole picture.
        std::fwrite(page.GetData(), 3, static_cast<size_t>(page.GetWidth()) * page.GetHeight(), out);
        std::fclose(out);
    }
}

void PagePdftoppm(benchmark::State& state)
{
    for (auto _ : state)
        if (PdfTestTools::Run(
                {"pdftoppm", "-r", "150", "-f", "1", "-l", "1", Path("page.pdf"), Path("poppler_page")}) != 0)
            state.SkipWithError("pdftoppm failed");
}

}

// Wall-clock time is needed because convert and pdftoppm work in child processes, whose CPU time
// is not this process's. UseRealTime also appends "/real_time" to the run names, which the ratio
// lookups in main rely on.
BENCHMARK(ThumbnailLumivex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThumbnailImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PageLumivex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PagePdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    PictureBenchSetup setup;
    // Must come before the first Path call, and both input files must exist before any benchmark
    // runs.
    folder = setup.Folder();
    MakeJpeg(Path("big.jpg"));
    MakePdf(Path("page.pdf"));

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("thumbnail of a 6000x4000 JPEG", "convert -thumbnail", "ThumbnailLumivex/real_time",
                        "ThumbnailImageMagick/real_time");
    reporter.PrintRatio("A4 page at 150 dpi", "pdftoppm -r 150", "PageLumivex/real_time", "PagePdftoppm/real_time");
    benchmark::Shutdown();
    return 0;
}
