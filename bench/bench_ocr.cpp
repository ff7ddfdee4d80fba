// One A4 page at 300 dpi, forty lines of text drawn with cairo: the OCR
// tab's recognition (RunTesseractCommandLine writing hOCR) on the cleaned
// page against the tesseract command on the same file and configuration,
// and the tab's whole run with the Leptonica clean-up (PreprocessImage) on
// the page as shown; the ratios printed at the end.
#include <cairo.h>
#include <wx/init.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <string>

#include "bench/RatioReporter.h"
#include "libScanner/OcrWnd.h"
#include "libScanner/TesseractFrontEnd.h"
#include "libScanner/tests/OcrTestSupport.h"

namespace
{
// Times text recognition of one generated page in three ways. Before any benchmark runs, main
// draws the page as a PNG, cleans it into a BMP and leaves both paths in these globals, which the
// benchmark functions read. The first two functions take the same BMP and the same arguments, so
// their ratio sets the library call against the command alone; the third repeats the clean-up
// inside its timed loop.
std::string folder;
std::string shownPage;
std::string cleanedPage;

// 2480 x 3508 pixels (A4 at 300 dpi), about 10 pt text.
bool DrawPage(const std::string& path)
{
    // 210 mm / 25.4 * 300 gives 2480 pixels and 297 mm / 25.4 * 300 gives 3508.
    const int width = 2480;
    const int height = 3508;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new RGB24 surface starts out black, so without this white fill the black text would not
    // show.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The size is in pixels here: 42 * 72 / 300 is about 10 pt on the page.
    cairo_set_font_size(cr, 42);
    const char* words[] = {"Lumivex", "reads", "the", "quick", "brown", "fox", "that", "jumps", "over",    "a",
                           "lazy",    "dog",   "on",  "page",  "forty", "two", "of",   "this",  "scanned", "report"};
    for (int line = 0; line < 40; ++line)
    {
        std::string text;
        for (int w = 0; w < 12; ++w)
            text += std::string(words[(line * 7 + w * 3) % 20]) + " ";
        // The last baseline is 300 + 39 * 78 = 3342, still above the lower edge at 3508.
        cairo_move_to(cr, 200, 300 + line * 78);
        cairo_show_text(cr, text.c_str());
    }
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

std::vector<std::string> HocrArguments(const std::string& input, const std::string& base)
{
    // The base has no extension, as tesseract adds .hocr itself; each caller passes its own base
    // so that no result overwrites another.
    return {"tesseract", input, base, "-l", "eng", "--tessdata-dir", OcrTest::TessdataFolder(), "hocr"};
}

void OcrFrontEnd(benchmark::State& state)
{
    for (auto _ : state)
    {
        wxString error;
        if (Lumivex::Scanner::RunTesseractCommandLine(HocrArguments(cleanedPage, folder + "/ours"), error) != 0)
            state.SkipWithError("recognition failed");
    }
}

void OcrCommand(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string log;
        if (PdfTestTools::Run(HocrArguments(cleanedPage, folder + "/theirs"), &log) != 0)
            state.SkipWithError("tesseract failed");
    }
}

void OcrWholeRun(benchmark::State& state)
{
    for (auto _ : state)
    {
        wxString error;
        const std::string cleaned = folder + "/whole.bmp";
        // Recognition is not started when the clean-up fails.
        if (!Lumivex::Scanner::COcrWnd::PreprocessImage(wxString::FromUTF8(shownPage), wxString::FromUTF8(cleaned),
                                                        error) ||
            Lumivex::Scanner::RunTesseractCommandLine(HocrArguments(cleaned, folder + "/whole"), error) != 0)
            state.SkipWithError("run failed");
    }
}
}

// Wall time is used because the work of a child process is missing from this process's own
// processor time. Iterations and UseRealTime also become part of the run's name, so a change here
// must be made in the names main looks up too.
BENCHMARK(OcrFrontEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OcrCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OcrWholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    wxInitializer wx;
    folder = OcrTest::MakeFolder("bench-ocr");
    shownPage = folder + "/page.png";
    cleanedPage = folder + "/page.bmp";
    wxString error;
    if (!DrawPage(shownPage) || !Lumivex::Scanner::COcrWnd::PreprocessImage(wxString::FromUTF8(shownPage),
                                                                            wxString::FromUTF8(cleanedPage), error))
    {
        std::fprintf(stderr, "cannot make the page: %s\n", error.utf8_str().data());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("OCR of a 300-dpi page (hOCR)", "RunTesseractCommandLine", "tesseract",
                          "OcrFrontEnd/iterations:3/real_time", "OcrCommand/iterations:3/real_time");
    // The command is given the page already cleaned, so this ratio charges the clean-up to our
    // side only.
    reporter.PrintRatioAs("Whole run with PreprocessImage", "PreprocessImage + RunTesseractCommandLine", "tesseract",
                          "OcrWholeRun/iterations:3/real_time", "OcrCommand/iterations:3/real_time");
    benchmark::Shutdown();
    return 0;
}
