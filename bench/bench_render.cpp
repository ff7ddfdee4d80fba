// One repaint of the picture render window in a 1280 x 720 canvas (to
// glFinish), for a 12- and a 50-megapixel picture, at fit and at 100 %, on
// the CPU and the OpenCL engine, against the bare steps of the same frame
// in the same run: cv::resize of the visible region, glTexImage2D of the
// result, one textured quad and the swap to the window. Run it on a display
// (xvfb-run -a).
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include "bench/BenchProcess.h"
#include "bench/BenchCanvas.h"
#include "bench/RatioReporter.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"
#include "libRender/BitmapWnd3D.h"
#include "libRender/BitmapWndRender.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

using Lumivex::Window::CBitmapWnd3D;
using Lumivex::Window::CBitmapWndRender;

namespace
{
using bench::DrawQuad;
using bench::kCanvasHeight;
using bench::kCanvasWidth;
using bench::QuietStdout;

CBitmapWnd3D* canvas = nullptr;

struct Size
{
    const char* name;
    int width;
    int height;
};
const Size kSizes[] = {{"12MP", 4000, 3000}, {"50MP", 8660, 5774}};

// A photograph-like picture: smooth noise, BGRA.
const cv::Mat& Picture(const Size& size)
{
    static std::map<std::string, cv::Mat> pictures;
    cv::Mat& picture = pictures[size.name];
    if (picture.empty())
    {
        cv::Mat small(size.height / 16, size.width / 16, CV_8UC4);
        cv::RNG(7).fill(small, cv::RNG::UNIFORM, 0, 256);
        cv::resize(small, picture, cv::Size(size.width, size.height), 0, 0, cv::INTER_LINEAR);
    }
    return picture;
}

void MakeCurrent()
{
    canvas->GetRenderOpenGL()->SetCurrent(*canvas);
}

// The whole frame of the render window: the engine's view of the visible
// region, its upload into the screen texture, the quad, the swap.
void Repaint(benchmark::State& state, const Size& size, bool full, bool openCL)
{
    bench::QuietStdout quiet;
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(openCL ? 1 : 0);
    CBitmapWndRender render(nullptr, wxID_ANY, CThemeBitmapWindow());
    render.SetParent(canvas);
    render.SetOpenCLOpenGLInterop(false);
    auto* picture = new CPicture();
    picture->SetPicture(Picture(size));
    render.SetBitmap(picture);
    if (full)
        render.SetZoomPosition(14);
    MakeCurrent();
    // The first frame binds the engine to the picture: done once per picture.
    render.OnPaint(canvas, canvas->GetRenderOpenGL());
    glFinish();
    for (auto _ : state)
    {
        render.OnPaint(canvas, canvas->GetRenderOpenGL());
        glFinish();
    }
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(0);
}

// The visible region: the whole picture resized at fit, the window's share
// of it at 100 %.
void Region(const Size& size, bool full, cv::Rect& region, cv::Size& output)
{
    if (full)
    {
        region =
            cv::Rect((size.width - kCanvasWidth) / 2, (size.height - kCanvasHeight) / 2, kCanvasWidth, kCanvasHeight);
        output = cv::Size(kCanvasWidth, kCanvasHeight);
        return;
    }
    const float ratio = CalculateFitRatio(size.width, size.height, kCanvasWidth, kCanvasHeight);
    region = cv::Rect(0, 0, size.width, size.height);
    output = cv::Size(static_cast<int>(size.width * ratio), static_cast<int>(size.height * ratio));
}

// The same frame from bare calls: resize, glTexImage2D, one quad.
void BareSteps(benchmark::State& state, const Size& size, bool full, bool openCL)
{
    cv::Rect region;
    cv::Size output;
    Region(size, full, region, output);
    MakeCurrent();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const cv::Mat& source = Picture(size);
    cv::UMat deviceSource;
    if (openCL)
        source.copyTo(deviceSource);
    cv::Mat view;
    cv::UMat deviceView;
    for (auto _ : state)
    {
        if (openCL)
        {
            cv::resize(deviceSource(region), deviceView, output, 0, 0, cv::INTER_LINEAR);
            deviceView.copyTo(view);
        }
        else
            cv::resize(source(region), view, output, 0, 0, cv::INTER_LINEAR);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, view.cols, view.rows, 0, GL_BGRA, GL_UNSIGNED_BYTE, view.data);
        DrawQuad(view.cols, view.rows);
        // A frame is only seen once it is swapped to the window, as the
        // render window's is.
        canvas->SwapBuffers();
        glFinish();
    }
    glDeleteTextures(1, &texture);
}

std::string Name(const char* kind, const Size& size, bool full, bool openCL)
{
    return std::string(kind) + "/" + size.name + (full ? "/100%" : "/fit") + (openCL ? "/OpenCL" : "/CPU");
}

// The name the reporter keeps a run under.
std::string RunName(const char* kind, const Size& size, bool full, bool openCL)
{
    return Name(kind, size, full, openCL) + "/real_time";
}
}

int main(int argc, char** argv)
{
    if (!bench::StartOnDisplay(argc, argv))
        return 1;

    CBitmapWndRender first(nullptr, wxID_ANY, CThemeBitmapWindow());
    wxFrame* frame = nullptr;
    canvas = bench::MakeCanvas("render benchmark", &first, frame);
    if (canvas == nullptr)
        return 1;
    const bool haveOpenCL = cv::ocl::haveOpenCL();
    if (haveOpenCL)
        printf("OpenCL device: %s\n", cv::ocl::Device::getDefault().name().c_str());

    for (const Size& size : kSizes)
        for (const bool full : {false, true})
            for (const bool openCL : {false, true})
            {
                if (openCL && !haveOpenCL)
                    continue;
                benchmark::RegisterBenchmark(
                    Name("Render", size, full, openCL).c_str(),
                    [size, full, openCL](benchmark::State& state) { Repaint(state, size, full, openCL); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark(
                    Name("Bare", size, full, openCL).c_str(),
                    [size, full, openCL](benchmark::State& state) { BareSteps(state, size, full, openCL); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    for (const bool openCL : {false, true})
        for (const bool full : {false, true})
        {
            for (const Size& size : kSizes)
            {
                const double ours = reporter.GetSeconds(RunName("Render", size, full, openCL));
                const double bare = reporter.GetSeconds(RunName("Bare", size, full, openCL));
                if (ours > 0 && bare > 0)
                    printf("%s: render window / bare steps = %.2f\n", Name("Repaint", size, full, openCL).c_str(),
                           ours / bare);
            }
            const double small = reporter.GetSeconds(RunName("Render", kSizes[0], full, openCL));
            const double large = reporter.GetSeconds(RunName("Render", kSizes[1], full, openCL));
            if (full && small > 0 && large > 0)
                printf("Repaint at 100%% %s: 50MP / 12MP = %.2f\n", openCL ? "OpenCL" : "CPU", large / small);
        }
    canvas->UpdateRenderInterface(&first);
    frame->Destroy();
    wxTheApp->Yield(true);
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
