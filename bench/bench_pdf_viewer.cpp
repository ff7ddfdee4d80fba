// LumivexPDF opening PDFs of 10, 50 and 200 text and photo pages the way a
// user does it (source chooser, "File", the file, the page dialog, every
// page ticked, OK), in process with its dialogs answered: the time from the
// chosen file until the page dialog shows, and from its OK until page 1 is
// drawn, against pdftoppm rendering the dialog's thumbnails (-scale-to) and
// page 1 at the drawn size, whole processes; scans of 10 and 500 pages (one
// JPEG a page) the same way against mutool drawing every page at the
// thumbnails' height. Then the program itself (the LumivexPDF binary) with
// the 200-page document and the 500-page scan open: its peak memory.
// Every open starts from an empty page-thumbnail cache, as a first open.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_pdf_viewer [--pdf200=<file>]
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "RatioReporter.h"
#include "bench/BenchProcess.h"
#include "bench/BenchSpawn.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/tests/DocumentFixture.h"
#include "libScanner/CentralWindow.h"
#include "libScanner/ScannerEvents.h"
#include "libScanner/ScannerFrame.h"
#include "libScanner/ScannerInterface.h"
#include "libScanner/ViewerPDF.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libThumbnail/Icone.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/DialogScript.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/SelectFileDlg.h"
#include "viewer/ShowElement.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Opens generated PDFs in a real scanner frame whose dialogs a script answers, and sets the times
// beside those of command-line renderers; a second group starts the built program as a child and
// reads its memory. main writes the documents and creates the frame before running anything,
// because the benchmark functions work on the globals here. OpenFile drives the frame,
// PageDrawnWatcher tells it when the first page is drawn, and the width it leaves behind sets the
// size of the pdftoppm page-1 run, so the order of registration matters. CounterReporter keeps the
// counters for the closing summary.
CScannerFrame* frame = nullptr;
std::string folder;
// Path of each text and photo document by its page count, filled in by main.
std::map<int, std::string> documents;
// Width of the page on screen after the latest open; 0 until there was one.
int drawnWidth = 0;

// Does nothing in answer to the frame's calls. The frame is given a pointer to this static object,
// which therefore outlives it.
class NoApplication : public ISCannerInterface
{
public:
    int Close() override { return 0; }
    void ShowAbout() override {}
    void HideAbout() override {}
    void OnAboutTimer() override {}
} application;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The first paint of the page canvas after `armed` that draws a page (not
// the empty canvas); the time is taken at the next event, once that paint
// has been handled.
class PageDrawnWatcher : public wxEventFilter
{
public:
    // The filter is registered for the object's whole life and sees the events of the whole
    // application; the destructor must take it out again before the memory goes away.
    PageDrawnWatcher() { wxEvtHandler::AddFilter(this); }
    ~PageDrawnWatcher() override { wxEvtHandler::RemoveFilter(this); }
    // Clears the last result as well, so one watcher can serve several iterations.
    void Arm()
    {
        armed = true;
        painting = false;
        drawn = Clock::time_point();
    }
    // A default time point stands for "not drawn yet".
    bool Drawn() const { return drawn != Clock::time_point(); }
    // Goes from armed to painting to drawn. A filter is called before the event's handler, so at
    // the paint event itself nothing is on the canvas yet; painting is only noted then, and the
    // next event to arrive takes the time and disarms. Event_Skip is returned on every path, so
    // the events go on to their handlers as usual.
    int FilterEvent(wxEvent& event) override
    {
        if (!armed)
            return Event_Skip;
        if (painting)
        {
            drawn = Clock::now();
            armed = false;
            return Event_Skip;
        }
        // Looked up anew for each event while armed, since the canvas may not exist yet; paints of
        // other windows are passed over.
        auto* canvas = wxWindow::FindWindowById(Lumivex::Scanner::kCanvasId);
        if (event.GetEventType() == wxEVT_PAINT && canvas != nullptr && event.GetEventObject() == canvas)
        {
            auto* viewer = frame->GetCentralWindow()->GetViewer()->GetShowElement()->GetViewer();
            // The canvas can also be painted while it has no page: a picture must be loaded and be
            // more than 16 pixels wide to count.
            painting = viewer != nullptr && viewer->IsPictureLoaded() && viewer->GetPictureWidth() > 16;
        }
        return Event_Skip;
    }
    Clock::time_point drawn;

private:
    bool armed = false;
    bool painting = false;
};

// Also keeps the counters of each run.
class CounterReporter : public RatioReporter
{
public:
    // Runs that failed leave no counters. The key is the full run name, so each median is kept
    // under its own name ending in "_median". The base class must still get the runs, as
    // GetSeconds and the table depend on it.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                for (const auto& [key, value] : run.counters)
                    counters[run.benchmark_name()][key] = value.value;
        RatioReporter::ReportRuns(runs);
    }
    // Gives 0 for an unknown run or key, so the summary can still be printed after a benchmark was
    // skipped.
    double Counter(const std::string& run, const std::string& key) const
    {
        const auto found = counters.find(run);
        if (found == counters.end() || found->second.count(key) == 0)
            return 0.0;
        return found->second.at(key);
    }

private:
    std::map<std::string, std::map<std::string, double>> counters;
};

// Stands in for the application's main loop, which main does not enter: without it no paint, timer
// or idle work would happen between the steps. It can take longer than asked, because the time is
// checked only between rounds and a handler runs to its end.
void Pump(int milliseconds)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end)
    {
        while (wxTheApp->Pending())
            wxTheApp->Dispatch();
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
}

// Path of each scanned document by its page count, filled in by main.
std::map<int, std::string> scans;

// One open through the source chooser's "File", every page ticked.
void OpenFile(benchmark::State& state, const std::string& path, int pages)
{
    const wxString file = wxString::FromUTF8(path.c_str());
    auto* central = frame->GetCentralWindow();
    PageDrawnWatcher watcher;
    double dialogTotal = 0.0;
    double pageTotal = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Emptying the cache makes each iteration render its thumbnails anew, and the pumping lets
        // events left from the previous open finish first.
        Lumivex::Picture::CPageThumbnailCache::Instance().Clear();
        Pump(200);
        state.ResumeTiming();
        Clock::time_point shown;
        Clock::time_point ok;
        // The answers are queued before OpenDocument is called, because the dialogs come up and
        // are answered inside that call. Their order must be the order in which the dialogs
        // appear.
        Lumivex::Test::DialogScript script;
        script.Expect("Source").ChooseIndex(1);
        script.Expect("filedialog").ChooseFile(file);
        script.Expect("Select Page To Add")
            .Do([&](wxDialog* dialog) {
                // Runs while the page dialog is up, inside OpenDocument. It writes to locals of
                // this iteration by reference, which are still alive then.
                shown = Clock::now();
                auto* list = static_cast<CSelectFileDlg*>(dialog)->GetBody()->GetList();
                for (int i = 0; i < list->GetPageCount(); ++i)
                    list->GetCell(i)->SetChecked(true);
                // Armed before the OK is sent, since handling the OK may already lead to the first
                // paint; armed any earlier, a paint behind the dialog could be taken for the page.
                watcher.Arm();
                ok = Clock::now();
                // Sends the dialog its selection event directly, so no mouse click has to be
                // simulated.
                wxCommandEvent event(wxEVENT_SELECTIONOK);
                dialog->GetEventHandler()->ProcessEvent(event);
            })
            .Done();
        // The source and the file are answered at once: the file is chosen now.
        const auto chosen = Clock::now();
        {
            // The program's own diagnostics would mix into the table.
            bench::QuietStdout quiet;
            central->OpenDocument(Lumivex::Scanner::CCentralWindow::kOpenMode);
            // Page 1 may be drawn only after OpenDocument has returned, so events are pumped in 5
            // ms slices until the watcher reports it. After 3000 slices, at least 15 seconds, it
            // gives up.
            for (int i = 0; i < 3000 && !watcher.Drawn(); ++i)
                Pump(5);
        }
        // Without both the answered dialogs and the paint, the time points below would be unset
        // and their differences meaningless.
        if (!script.Finished() || !watcher.Drawn())
        {
            state.SkipWithError("the document was not opened and drawn");
            break;
        }
        const double dialog = Seconds(chosen, shown);
        const double page = Seconds(ok, watcher.drawn);
        // Leaves out the ticking of the pages between the dialog and its OK. With the file chosen
        // at 0 s, the dialog shown at 1.2 s, OK at 1.5 s and the page drawn at 1.8 s, the result
        // is 1.2 + 0.3 = 1.5 s.
        state.SetIterationTime(dialog + page);
        dialogTotal += dialog;
        pageTotal += page;
        // A fast open that lost pages must not count as a result.
        if (central->GetViewer()->GetPageStrip()->GetNbElement() != pages)
            state.SkipWithError("the strip does not hold every page");
    }
    // kAvgIterations divides the sum by the number of iterations, so the counter is seconds per
    // open.
    state.counters["dialog_s"] = benchmark::Counter(dialogTotal, benchmark::Counter::kAvgIterations);
    state.counters["page1_s"] = benchmark::Counter(pageTotal, benchmark::Counter::kAvgIterations);
    // Read by the pdftoppm page-1 run that follows, so that both draw the page equally wide.
    if (auto* viewer = central->GetViewer()->GetShowElement()->GetViewer())
        drawnWidth = static_cast<int>(viewer->GetBitmapWidthWithRatio());
}

void Open(benchmark::State& state, int pages)
{
    OpenFile(state, documents[pages], pages);
}

// mutool drawing every page of the scan at the page dialog's thumbnail
// height into memory (no output file: the thumbnails stay pictures, as the
// page dialog's do).
void MutoolThumbnails(benchmark::State& state, int pages)
{
    int boxWidth = 0;
    int boxHeight = 0;
    Lumivex::Picture::CLibPicture::GetThumbnailBox(boxWidth, boxHeight);
    // mutool puts the page number in place of %d, so each page becomes a PNG of its own in the
    // folder.
    TimeCommand(state,
                {"mutool", "draw", "-q", "-h", std::to_string(boxHeight), "-o", folder + "/peer-%d.png", scans[pages]});
    // Clears the output once the timing is over. The prefix spares the PDFs in the same folder,
    // whose names begin with "document-" and "scan-".
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("peer", 0) == 0)
            std::filesystem::remove(entry.path());
}

// pdftoppm: the page dialog's thumbnails, or page 1 at the drawn width.
void Pdftoppm(benchmark::State& state, int pages, bool firstPage)
{
    int boxWidth = 0;
    int boxHeight = 0;
    Lumivex::Picture::CLibPicture::GetThumbnailBox(boxWidth, boxHeight);
    const std::string out = folder + "/peer";
    std::vector<std::string> command = {"pdftoppm"};
    // For page 1 the width is given and -1 lets the height follow from the page's proportions; the
    // lower bound of 1 keeps the argument valid when no open has set the width. For the thumbnails
    // -scale-to limits the longer side, so a 480 x 270 box gives 270, the height of a portrait
    // page in it.
    if (firstPage)
        command.insert(command.end(), {"-f", "1", "-l", "1", "-scale-to-x", std::to_string(std::max(drawnWidth, 1)),
                                       "-scale-to-y", "-1"});
    else
        command.insert(command.end(), {"-scale-to", std::to_string(std::min(boxWidth, boxHeight))});
    command.push_back(documents[pages]);
    command.push_back(out);
    TimeCommand(state, command);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("peer", 0) == 0)
            std::filesystem::remove(entry.path());
}

// The LumivexPDF program with the 200-page document opened through its
// dialogs (a script answers them), measured once it has settled: the peak
// resident size and the proportional size then. One start before, unmeasured,
// leaves the per-user caches (OpenCL kernels) as a user's second start has
// them.
void ProgramPeakMemory(benchmark::State& state, const std::string& document)
{
    // This home folder is kept between the starts, since the caches written by the unmeasured
    // start have to be there for the measured one.
    const std::string home = folder + "/home";
    std::filesystem::create_directories(home);
    const std::string script = folder + "/dialogs.txt";
    {
        // The block closes the stream, so the script is completely on disk before the program is
        // started.
        std::ofstream out(script);
        out << "expect\tSource\nchooseindex\t1\nexpect\tfiledialog\nchoose\t" << document
            << "\nexpect\tSelect Page To Add\ntick\tall\nconfirm\n";
    }
    const std::string log = folder + "/dialogs.log";
    long peakKb = 0;
    long pssKb = 0;
    bool warm = false;
    // One start of the program, from launch to termination. It returns false when the program
    // cannot be started, the page dialog does not turn up in the log, or no peak size could be
    // read.
    auto run = [&](long& peak, long& pss) {
        // A log left from the start before already holds the page dialog's name and would end the
        // wait below at once.
        std::filesystem::remove(log);
        std::vector<std::string> environment = {"HOME=" + home, std::string("LD_PRELOAD=") + LV_SCRIPT_MODULE,
                                                "LUMIVEX_DIALOG_SCRIPT=" + script, "LUMIVEX_DIALOG_TIMES=" + log,
                                                "SDL_AUDIODRIVER=dummy"};
        // The inherited HOME and LD_PRELOAD are left out, so that the child finds just the values
        // set above.
        for (char** variable = environ; *variable != nullptr; ++variable)
            if (strncmp(*variable, "HOME=", 5) != 0 && strncmp(*variable, "LD_PRELOAD=", 11) != 0)
                environment.push_back(*variable);
        // The pointers lead into the strings of environment, so they are collected only after the
        // last push_back, which could move the strings. posix_spawn needs the null at the end.
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = LUMIVEX_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, envp.data()) != 0)
            return false;
        // Until the page dialog was answered, then until the program has
        // used no processor time for a second.
        bool answered = false;
        // Waits up to 1200 * 100 ms, two minutes, and reads the whole log each time. A log that
        // does not exist yet reads as empty text.
        for (int i = 0; i < 1200 && !answered; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::ifstream in(log);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            answered = text.find("[Select Page To Add]") != std::string::npos;
        }
        // Two equal readings one second apart mean the program has settled. The -1 matches no real
        // tick count, so the first reading only gives the value to compare with. After 120
        // readings the figures are taken regardless.
        long last = -1;
        for (int i = 0; i < 120 && answered; ++i)
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const long ticks = bench::ProcessorTicks(child);
            if (ticks == last)
                break;
            last = ticks;
        }
        // Both sizes are read while the program is still running, as its memory figures are gone
        // from /proc once it has ended.
        peak = bench::PeakResidentKb(child);
        pss = bench::ProcKb(child, "smaps_rollup", "Pss:");
        kill(child, SIGTERM);
        int status = 0;
        // Collects the ended child, so that no zombie stays behind and the next start does not
        // overlap with this one.
        waitpid(child, &status, 0);
        return answered && peak > 0;
    };
    for (auto _ : state)
    {
        // The figures of the warming start are thrown away. The elapsed time covers both starts,
        // so the counters are the result here and not the time.
        long ignored = 0;
        if (!warm)
            warm = run(ignored, ignored);
        if (!run(peakKb, pssKb))
        {
            state.SkipWithError("the program did not open the document");
            break;
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["pss_MB"] = static_cast<double>(pssKb) / 1024.0;
}

void PdftoppmPeakMemory(benchmark::State& state, const std::string& document)
{
    long peakKb = 0;
    // The output stays in the folder until main removes it; 270 is the longer side of a thumbnail
    // in pixels.
    for (auto _ : state)
        if (bench::RunMeasured({"pdftoppm", "-scale-to", "270", document, folder + "/peer"}, peakKb) != 0)
        {
            state.SkipWithError("pdftoppm failed");
            break;
        }
    state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
}
}

int main(int argc, char** argv)
{
    const std::string given200 = bench::TakeOption(argc, argv, "--pdf200=");
    benchmark::Initialize(&argc, argv);
    // The application object has to be set before wxEntryStart, because no application class is
    // registered here for wxWidgets to create. wxWidgets owns it from then on and wxEntryCleanup
    // deletes it.
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "No display: run under xvfb-run -a\n");
        return 1;
    }
    // Log messages go to stderr, as a message box would wait for an answer nobody gives.
    // SetActiveTarget hands back the previous target, which the caller has to delete.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxInitAllImageHandlers();
    // Resources and configuration are set up before the frame is constructed.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CConfigParamInit::Initialize(new CLumivexConfigParam());
    folder = MakeBenchFolder("lvbench-pdfviewer");
    std::printf("writing PDFs of 10, 50 and 200 text and photo pages...\n");
    for (int pages : {10, 50, 200})
    {
        documents[pages] = folder + "/document-" + std::to_string(pages) + ".pdf";
        // A given file is used where it lies and is not written. It has to have 200 pages, since
        // the strip check in OpenFile and the cost per page below count on that number.
        if (pages == 200 && !given200.empty())
            documents[pages] = given200;
        else if (!DocumentFixture::WriteTextAndPhotoPdf(documents[pages], pages))
        {
            std::fprintf(stderr, "cannot write %s\n", documents[pages].c_str());
            return 1;
        }
    }
    std::printf("writing scanned PDFs of 10 and 500 pages...\n");
    for (int pages : {10, 500})
    {
        scans[pages] = folder + "/scan-" + std::to_string(pages) + ".pdf";
        if (!DocumentFixture::WriteScannedPdf(scans[pages], pages))
        {
            std::fprintf(stderr, "cannot write %s\n", scans[pages].c_str());
            return 1;
        }
    }
    // The fixed size gives the page the same room in every run, and the pumping afterwards lets
    // the frame finish its first layout and painting before anything is timed.
    frame = new CScannerFrame("LumivexPDF", &application, wxPoint(0, 0), wxSize(1600, 1000));
    frame->Show(true);
    Pump(500);

    // Benchmarks run in the order of registration, and Open must come before PdftoppmPage1 of the
    // same document because it sets drawnWidth. The lambdas copy pages, as the loop variable is
    // gone by the time they run.
    for (int pages : {10, 50, 200})
    {
        const std::string n = std::to_string(pages);
        benchmark::RegisterBenchmark(("Open/" + n).c_str(), [pages](benchmark::State& s) { Open(s, pages); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("PdftoppmThumbnails/" + n).c_str(),
                                     [pages](benchmark::State& s) { Pdftoppm(s, pages, false); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("PdftoppmPage1/" + n).c_str(),
                                     [pages](benchmark::State& s) { Pdftoppm(s, pages, true); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
    for (int pages : {10, 500})
    {
        const std::string n = std::to_string(pages);
        benchmark::RegisterBenchmark(("OpenScan/" + n).c_str(),
                                     [pages](benchmark::State& s) { OpenFile(s, scans[pages], pages); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("MutoolScan/" + n).c_str(),
                                     [pages](benchmark::State& s) { MutoolThumbnails(s, pages); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1)
            ->Repetitions(3);
    }
    // Without Repetitions there is no median, so these names end in "/iterations:1/real_time",
    // which is how the summary asks for them.
    benchmark::RegisterBenchmark("PeakMemory/LumivexPDF200",
                                 [](benchmark::State& s) { ProgramPeakMemory(s, documents[200]); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PeakMemory/pdftoppm200",
                                 [](benchmark::State& s) { PdftoppmPeakMemory(s, documents[200]); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PeakMemory/LumivexPDFScan500",
                                 [](benchmark::State& s) { ProgramPeakMemory(s, scans[500]); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("PeakMemory/pdftoppmScan500",
                                 [](benchmark::State& s) { PdftoppmPeakMemory(s, scans[500]); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Rebuilds the name under which the median is reported, such as
    // "Open/200/iterations:1/repeats:3/manual_time_median". It must change together with the
    // Iterations and Repetitions given above, otherwise the lookups find nothing.
    const auto median = [](const std::string& name, const char* kind) {
        return name + "/iterations:1/repeats:3/" + kind + "_median";
    };
    for (int pages : {10, 50, 200})
    {
        const std::string n = std::to_string(pages);
        const std::string open = median("Open/" + n, "manual_time");
        const double dialog = reporter.Counter(open, "dialog_s");
        const double page = reporter.Counter(open, "page1_s");
        // Reported in the benchmarks' unit, milliseconds.
        const double thumbnails = reporter.GetSeconds(median("PdftoppmThumbnails/" + n, "real_time")) / 1000.0;
        const double first = reporter.GetSeconds(median("PdftoppmPage1/" + n, "real_time")) / 1000.0;
        // The ratio is below 1 when the dialog is the faster: 1.5 s against 3.0 s prints 0.50. It
        // is printed as 0 when there is no pdftoppm time to divide by.
        std::printf("%3d pages: page dialog %.2f s after the file was chosen (pdftoppm, every thumbnail: %.2f s, "
                    "ratio %.2f); page 1 drawn %.2f s after OK (pdftoppm, page 1: %.2f s)\n",
                    pages, dialog, thumbnails, thumbnails > 0 ? dialog / thumbnails : 0.0, page, first);
    }
    const double dialog10 = reporter.Counter(median("Open/10", "manual_time"), "dialog_s");
    const double dialog200 = reporter.Counter(median("Open/200", "manual_time"), "dialog_s");
    const double page10 = reporter.Counter(median("Open/10", "manual_time"), "page1_s");
    const double page200 = reporter.Counter(median("Open/200", "manual_time"), "page1_s");
    // The difference between 200 and 10 pages cancels the fixed cost of an open, leaving 190
    // pages. With 0.4 s and 2.3 s, 1.9 / 190 * 1000 gives 10.0 ms a page.
    std::printf("cost of a page: %.1f ms until the dialog shows, %.1f ms from OK to page 1 drawn\n",
                (dialog200 - dialog10) / 190.0 * 1000.0, (page200 - page10) / 190.0 * 1000.0);
    std::printf("200 pages open: LumivexPDF peak %.0f MB (proportional %.0f MB once settled), pdftoppm peak %.0f MB\n",
                reporter.Counter("PeakMemory/LumivexPDF200/iterations:1/real_time", "peak_MB"),
                reporter.Counter("PeakMemory/LumivexPDF200/iterations:1/real_time", "pss_MB"),
                reporter.Counter("PeakMemory/pdftoppm200/iterations:1/real_time", "peak_MB"));
    for (int pages : {10, 500})
    {
        const std::string n = std::to_string(pages);
        const double dialog = reporter.Counter(median("OpenScan/" + n, "manual_time"), "dialog_s");
        const double page = reporter.Counter(median("OpenScan/" + n, "manual_time"), "page1_s");
        // Divided by 1000 as above, since MutoolScan is also reported in milliseconds while
        // dialog_s is in seconds.
        const double mutool = reporter.GetSeconds(median("MutoolScan/" + n, "real_time")) / 1000.0;
        std::printf("%3d scanned pages: page dialog %.2f s after the file was chosen (mutool, every thumbnail: %.2f s, "
                    "ratio %.2f); page 1 drawn %.2f s after OK\n",
                    pages, dialog, mutool, mutool > 0 ? dialog / mutool : 0.0, page);
    }
    std::printf("500 scanned pages open: LumivexPDF peak %.0f MB (proportional %.0f MB once settled), pdftoppm peak "
                "%.0f MB\n",
                reporter.Counter("PeakMemory/LumivexPDFScan500/iterations:1/real_time", "peak_MB"),
                reporter.Counter("PeakMemory/LumivexPDFScan500/iterations:1/real_time", "pss_MB"),
                reporter.Counter("PeakMemory/pdftoppmScan500/iterations:1/real_time", "peak_MB"));
    // Destroy only marks a top-level window for deletion, which happens in idle time. The pumping
    // carries it out while the application still exists, before wxEntryCleanup.
    frame->Destroy();
    Pump(200);
    std::filesystem::remove_all(folder);
    wxEntryCleanup();
    return 0;
}
