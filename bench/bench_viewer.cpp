// The viewer in a 1280 x 720 canvas: a 4000 x 3000 picture set until it is
// painted (to glFinish), and one painted step of the cross-fade, against a
// bare wxGLCanvas uploading the same matrix (glTexImage2D) and drawing it
// as one quad; and the page dialog on a 200-page PDF until every page
// thumbnail is in, against pdftoppm -png -scale-to on the same file. Run it
// on a display (xvfb-run -a).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "bench/BenchCanvas.h"
#include "bench/RatioReporter.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libPicture/LibPicture.h"
#include "libPicture/PageThumbnailCache.h"
#include "libPicture/tests/PdfTestTools.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapWnd3D.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"
#include "viewer/BitmapInterface.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/SelectFileDlg.h"

using Lumivex::Control::CBitmapWndViewer;
using Lumivex::Window::CBitmapWnd3D;

namespace
{
using bench::DrawQuad;
using bench::kCanvasHeight;
using bench::kCanvasWidth;
using bench::QuietStdout;
constexpr int kPages = 200;

CBitmapWnd3D* canvas = nullptr;
std::string folder;

// A photograph-like 4000 x 3000 picture, BGRA; a second one for the fade.
const cv::Mat& Picture(int seed)
{
    static cv::Mat pictures[2];
    cv::Mat& picture = pictures[seed];
    if (picture.empty())
    {
        cv::Mat small(3000 / 16, 4000 / 16, CV_8UC4);
        cv::RNG(7 + seed).fill(small, cv::RNG::UNIFORM, 0, 256);
        cv::resize(small, picture, cv::Size(4000, 3000), 0, 0, cv::INTER_LINEAR);
    }
    return picture;
}

CPicture* NewPicture(int seed)
{
    auto* picture = new CPicture();
    picture->SetPicture(Picture(seed));
    picture->SetFilename(seed == 0 ? "first.png" : "second.png");
    return picture;
}

void MakeCurrent()
{
    canvas->GetRenderOpenGL()->SetCurrent(*canvas);
}

void PaintViewer(CBitmapWndViewer& viewer)
{
    viewer.OnPaint(canvas, canvas->GetRenderOpenGL());
    glFinish();
}

// A new picture handed to the viewer and painted.
void ViewerSetBitmap(benchmark::State& state)
{
    QuietStdout quiet;
    Lumivex::Window::CBitmapInterface owner;
    CBitmapWndViewer viewer(nullptr, wxID_ANY, CThemeBitmapWindow(), &owner);
    viewer.SetParent(canvas);
    MakeCurrent();
    for (auto _ : state)
    {
        state.PauseTiming();
        CPicture* picture = NewPicture(0);
        state.ResumeTiming();
        viewer.SetBitmap(picture);
        PaintViewer(viewer);
    }
    MakeCurrent();
    viewer.DeleteTexture();
}

// One painted frame of the cross-fade half-way, the step held still (its
// timer is not served while the frames are timed).
void ViewerCrossFadeStep(benchmark::State& state)
{
    QuietStdout quiet;
    CLumivexConfigParam* settings = static_cast<CLumivexConfigParam*>(CConfigParamInit::GetConfigParam());
    settings->SetNumEffect(301);
    Lumivex::Window::CBitmapInterface owner;
    CBitmapWndViewer viewer(nullptr, wxID_ANY, CThemeBitmapWindow(), &owner);
    viewer.SetParent(canvas);
    MakeCurrent();
    viewer.SetBitmap(NewPicture(0));
    PaintViewer(viewer);
    viewer.StartTransition(NewPicture(1));
    for (int i = 0; i < 500 && viewer.IsTransitionRunning() && viewer.GetStep() < 50; ++i)
    {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    if (!viewer.IsTransitionRunning())
        state.SkipWithError("the cross-fade did not run");
    MakeCurrent();
    for (auto _ : state)
        PaintViewer(viewer);
    viewer.StopTransition();
    settings->SetNumEffect(0);
    MakeCurrent();
    viewer.DeleteTexture();
}

// The same matrix as one textured quad, fitted, swapped to the window; with
// upload, each frame sends the matrix again.
void BareCanvas(benchmark::State& state, bool upload)
{
    MakeCurrent();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const cv::Mat& source = Picture(0);
    const float ratio = CalculateFitRatio(source.cols, source.rows, kCanvasWidth, kCanvasHeight);
    const int width = static_cast<int>(source.cols * ratio);
    const int height = static_cast<int>(source.rows * ratio);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, source.cols, source.rows, 0, GL_BGRA, GL_UNSIGNED_BYTE, source.data);
    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        if (upload)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, source.cols, source.rows, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         source.data);
        DrawQuad(width, height);
        canvas->SwapBuffers();
        glFinish();
    }
    glDeleteTextures(1, &texture);
}

std::string PdfPath()
{
    return folder + "/pages.pdf";
}

// The dialog makes every page thumbnail before it can be shown (a first
// open: the page-thumbnail cache is emptied before each).
void PageDialog(benchmark::State& state)
{
    QuietStdout quiet;
    for (auto _ : state)
    {
        state.PauseTiming();
        Lumivex::Picture::CPageThumbnailCache::Instance().Clear();
        state.ResumeTiming();
        auto* dialog = new CSelectFileDlg(nullptr, -1, wxString::FromUTF8(PdfPath().c_str()), "Select Page To Extract",
                                          wxDefaultPosition, wxSize(500, 400), wxDEFAULT_DIALOG_STYLE);
        if (dialog->GetBody()->GetList()->GetPageCount() != kPages)
            state.SkipWithError("the dialog lacks pages");
        dialog->Destroy();
        wxTheApp->Yield(true);
    }
}

// The same thumbnails from pdftoppm, at the height of the thumbnail box
// that limits these pages.
void Pdftoppm(benchmark::State& state)
{
    int boxWidth = 0;
    int boxHeight = 0;
    Lumivex::Picture::CLibPicture::GetThumbnailBox(boxWidth, boxHeight);
    const std::string prefix = folder + "/page";
    for (auto _ : state)
        if (PdfTestTools::Run({"pdftoppm", "-png", "-scale-to", std::to_string(boxHeight), PdfPath(), prefix}) != 0)
            state.SkipWithError("pdftoppm failed");
}
}

int main(int argc, char** argv)
{
    if (!bench::StartOnDisplay(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(0);

    char pattern[] = "/tmp/lumivex-bench-viewer.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    folder = pattern;
    PdfTestTools::MakeNumberedPdf(PdfPath(), kPages, 200);

    Lumivex::Window::CBitmapInterface owner;
    CBitmapWndViewer first(nullptr, wxID_ANY, CThemeBitmapWindow(), &owner);
    wxFrame* frame = nullptr;
    canvas = bench::MakeCanvas("viewer benchmark", &first, frame);
    if (canvas == nullptr)
        return 1;
    // The benchmarks paint by hand from here on.
    canvas->UpdateRenderInterface(nullptr);

    benchmark::RegisterBenchmark("Viewer/SetBitmap", ViewerSetBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Bare/UploadAndQuad", [](benchmark::State& s) { BareCanvas(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Viewer/CrossFadeStep", ViewerCrossFadeStep)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Bare/Quad", [](benchmark::State& s) { BareCanvas(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("PageDialog/200Pages", PageDialog)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Pdftoppm/200Pages", Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatioAs("4000x3000 picture set until painted", "CBitmapWndViewer", "bare upload and quad",
                          "Viewer/SetBitmap/real_time", "Bare/UploadAndQuad/real_time");
    reporter.PrintRatioAs("one cross-fade step", "CBitmapWndViewer", "bare quad", "Viewer/CrossFadeStep/real_time",
                          "Bare/Quad/real_time");
    reporter.PrintRatioAs("cross-fade step against an upload", "CBitmapWndViewer", "bare upload and quad",
                          "Viewer/CrossFadeStep/real_time", "Bare/UploadAndQuad/real_time");
    reporter.PrintRatioAs("200-page dialog until all thumbnails are in", "CSelectFileDlg", "pdftoppm -png -scale-to",
                          "PageDialog/200Pages/real_time", "Pdftoppm/200Pages/real_time");

    frame->Destroy();
    wxTheApp->Yield(true);
    PdfTestTools::Run({"rm", "-rf", folder});
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
