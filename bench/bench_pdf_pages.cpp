// Adding and extracting pages of a 200-page PDF: CLibPicture against the
// qpdf command doing the same, ratio printed at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <wx/init.h>

#include "bench/RatioReporter.h"
#include "libPicture/LibPicture.h"
#include "libPicture/tests/PdfTestTools.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Times two page operations on 200-page PDFs, inserting one document into the middle of another
// and taking out every other page, each through the library in process and through the qpdf
// command. main first creates the folder and writes source.pdf and target.pdf into it, since Path
// builds each name from that global. Both sides of a pair must go on selecting the same pages, or
// the printed ratio compares different work.
constexpr int pageCount = 200;
std::string folder;

std::string Path(const char* name)
{
    return folder + "/" + name;
}

void MakePdf(const std::string& path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    for (int i = 0; i < pages; ++i)
    {
        QPDFObjectHandle page = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] /Resources << >> >>"));
        std::string text = "BT /F1 12 Tf 72 720 Td (page " + std::to_string(i) + ") Tj ET\n";
        // The rules run from y = 100 to 100 + 39 * 15 = 685, below the text at 720 and inside the
        // 842-point page.
        for (int line = 0; line < 40; ++line)
            text += "72 " + std::to_string(100 + line * 15) + " m 520 " + std::to_string(100 + line * 15) + " l S\n";
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, text));
        // The false appends the page at the end, so page i stays at index i.
        pdf.addPage(page, false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setCompressStreams(true);
    writer.write();
}

void CopyFile(const std::string& from, const std::string& to)
{
    // Opening with "wb" empties the old copy, so pages added by an earlier iteration are gone. If
    // either file cannot be opened, nothing is copied and only the handle that did open is closed.
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    char buffer[65536];
    size_t n;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
}

int RunCommand(const std::vector<std::string>& argv)
{
    return PdfTestTools::Run(argv);
}

// Indices count from 0 here (0 to 199), while qpdf's page ranges count from 1.
std::vector<int> AllPages()
{
    std::vector<int> pages;
    for (int i = 0; i < pageCount; ++i)
        pages.push_back(i);
    return pages;
}

// Gives 0, 2, ... 198, which are 100 pages and the same ones as qpdf's 1, 3, ... 199.
std::vector<int> EvenIndices()
{
    std::vector<int> pages;
    for (int i = 0; i < pageCount; i += 2)
        pages.push_back(i);
    return pages;
}

// The whole source inserted after the first half of the target.
void AddPagesLumivex(benchmark::State& state)
{
    const std::vector<int> pages = AllPages();
    for (auto _ : state)
    {
        // AddPdfPages changes work.pdf itself, so each iteration needs a fresh copy of the target;
        // the pause keeps the copying out of the time.
        state.PauseTiming();
        CopyFile(Path("target.pdf"), Path("work.pdf"));
        state.ResumeTiming();
        // The position 200 / 2 - 1 = 99 is the zero-based index of the last page of the first
        // half, after which the source goes in.
        if (!CLibPicture::AddPdfPages(Path("source.pdf"), Path("work.pdf"), pages, pageCount / 2 - 1))
            state.SkipWithError("AddPdfPages failed");
    }
}

void AddPagesQpdf(benchmark::State& state)
{
    const std::string half = std::to_string(pageCount / 2);
    for (auto _ : state)
    {
        // Joins target pages 1-100, the whole source and target pages 101-z into 400 pages. The
        // result goes to a file of its own, so the target stays as it was and needs no copying.
        // With --recompress-flate qpdf also packs again the streams that are already compressed.
        if (RunCommand({"qpdf", "--compress-streams=y", "--recompress-flate", Path("target.pdf"), "--pages",
                        Path("target.pdf"), "1-" + half, Path("source.pdf"), "1-z", Path("target.pdf"),
                        std::to_string(pageCount / 2 + 1) + "-z", "--", Path("qpdf_add.pdf")}) != 0)
            state.SkipWithError("qpdf failed");
    }
}

// Every other page (the odd page numbers of qpdf's counting).
void ExtractPagesLumivex(benchmark::State& state)
{
    const std::vector<int> pages = EvenIndices();
    // An empty result is the sign of failure.
    for (auto _ : state)
        if (CLibPicture::ExtractPdfPages(Path("source.pdf"), pages).empty())
            state.SkipWithError("ExtractPdfPages failed");
}

void ExtractPagesQpdf(benchmark::State& state)
{
    for (auto _ : state)
        if (RunCommand({"qpdf", "--empty", "--pages", Path("source.pdf"), "1-z:odd", "--", Path("qpdf_extract.pdf")}) !=
            0)
            state.SkipWithError("qpdf failed");
}

}

// UseRealTime counts the waiting for the qpdf process and adds the "/real_time" that the
// PrintRatio calls in main expect in the names.
BENCHMARK(AddPagesLumivex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AddPagesQpdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractPagesLumivex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExtractPagesQpdf)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // A folder of its own, so that the per-user working files stay out of
    // the real documents folder.
    char pattern[] = "/tmp/lumivex-bench.XXXXXX";
    // mkdtemp replaces the X characters in place, which is why the pattern is a writable array and
    // not a literal.
    folder = mkdtemp(pattern);
    // These are set before wxWidgets starts and before the first library call, so that no path is
    // worked out from the old values; the child processes inherit them too.
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (folder + "/Documents").c_str(), 1);
    RunCommand({"mkdir", "-p", folder + "/Documents"});
    wxInitializer wx;
    MakePdf(Path("source.pdf"), pageCount);
    MakePdf(Path("target.pdf"), pageCount);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("add 200 pages into a 200-page PDF", "qpdf command", "AddPagesLumivex/real_time",
                        "AddPagesQpdf/real_time");
    reporter.PrintRatio("extract 100 of 200 pages", "qpdf command", "ExtractPagesLumivex/real_time",
                        "ExtractPagesQpdf/real_time");
    benchmark::Shutdown();
    RunCommand({"rm", "-rf", folder});
    return 0;
}
