// LumivexPDF's viewer opening a 200-page PDF until page 1 is drawn and the
// page strip holds every page, against pdftoppm rendering page 1 at the
// size the viewer drew it and every page at the strip's thumbnail size.
// Run it on a display (xvfb-run -a).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "RatioReporter.h"
#include "libPicture/LibPicture.h"
#include "libScanner/CentralWindow.h"
#include "libScanner/ScannerFrame.h"
#include "libScanner/ScannerInterface.h"
#include "libScanner/ViewerPDF.h"
#include "libScanner/tests/PdfFixtures.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/ShowElement.h"

namespace
{
constexpr int kPages = 200;
std::string pdfPath;
CScannerFrame* frame = nullptr;
int drawnWidth = 0;
int drawnHeight = 0;

class NoApplication : public ISCannerInterface
{
public:
    int Close() override { return 0; }
    void ShowAbout() override {}
    void HideAbout() override {}
    void OnAboutTimer() override {}
} application;

void Pump()
{
    while (wxTheApp->Pending())
        wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

void ViewerOpen(benchmark::State& state)
{
    auto* viewer = frame->GetCentralWindow()->GetViewer();
    for (auto _ : state)
    {
        viewer->LoadFile(wxString::FromUTF8(pdfPath.c_str()));
        viewer->GetShowElement()->Update();
        Pump();
        if (viewer->GetPageStrip()->GetNbElement() != kPages)
            state.SkipWithError("the strip does not hold every page");
    }
    CPicture* shown = viewer->GetShowElement()->GetBitmap(true);
    if (shown != nullptr)
    {
        drawnWidth = shown->GetWidth();
        drawnHeight = shown->GetHeight();
        delete shown;
    }
}

int Run(const std::string& command)
{
    return std::system(command.c_str());
}

void Pdftoppm(benchmark::State& state)
{
    const std::string out = wxFileName::CreateTempFileName("lvbench").ToStdString();
    int thumbWidth = 0;
    int thumbHeight = 0;
    Lumivex::Picture::CLibPicture::GetThumbnailBox(thumbWidth, thumbHeight);
    const std::string first = "pdftoppm -f 1 -l 1 -scale-to-x " + std::to_string(drawnWidth > 0 ? drawnWidth : 1240)
        + " -scale-to-y -1 -png '" + pdfPath + "' '" + out + "-page'";
    const std::string strip = "pdftoppm -scale-to " + std::to_string(std::max(thumbWidth, thumbHeight)) + " -png '"
        + pdfPath + "' '" + out + "-strip'";
    for (auto _ : state)
    {
        if (Run(first) != 0 || Run(strip) != 0)
            state.SkipWithError("pdftoppm failed");
    }
    Run("rm -f '" + out + "'*");
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        std::fprintf(stderr, "No display: run under xvfb-run -a\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxInitAllImageHandlers();
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CConfigParamInit::Initialize(new CLumivexConfigParam());
    pdfPath = wxFileName::CreateTempFileName("lvbench").ToStdString() + ".pdf";
    std::vector<PdfFixture::Rgb> pages;
    for (int i = 0; i < kPages; ++i)
        pages.push_back(PdfFixture::Rgb{(i * 37) % 256, (i * 91) % 256, (i * 53) % 256});
    if (!PdfFixture::WriteColourPdf(pdfPath, pages))
    {
        std::fprintf(stderr, "cannot write the 200-page PDF\n");
        return 1;
    }
    frame = new CScannerFrame("LumivexPDF", &application, wxPoint(0, 0), wxSize(1280, 900));
    frame->Show(true);
    Pump();

    benchmark::RegisterBenchmark("ViewerOpen200Pages", ViewerOpen)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("Pdftoppm200Pages", Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()
        ->Iterations(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("200-page PDF, page 1 drawn and the strip filled", "CViewerPDF", "pdftoppm",
                          "ViewerOpen200Pages/iterations:1/real_time", "Pdftoppm200Pages/iterations:1/real_time");
    frame->Destroy();
    Pump();
    wxRemoveFile(wxString::FromUTF8(pdfPath.c_str()));
    wxEntryCleanup();
    return 0;
}
