#pragma once
// Pieces of the benchmarks that draw into a 1280 x 720 OpenGL canvas: the
// canvas made in a shown frame, the bare textured quad they are measured
// against (quiet standard output comes from BenchProcess.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "bench/BenchProcess.h"
#include "libUtility/FileUtility.h"
#include "libRender/BitmapWnd3D.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

namespace bench
{
constexpr int kCanvasWidth = 1280;
constexpr int kCanvasHeight = 720;

// The bound texture as one quad of width x height at the canvas's corner.
inline void DrawQuad(int width, int height)
{
    glViewport(0, 0, kCanvasWidth, kCanvasHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kCanvasWidth, 0, kCanvasHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2i(0, 0);
    glTexCoord2f(1, 1);
    glVertex2i(width, 0);
    glTexCoord2f(1, 0);
    glVertex2i(width, height);
    glTexCoord2f(0, 0);
    glVertex2i(0, height);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

// The benchmark's options taken out first (the toolkit refuses options it
// does not know), then the toolkit on the display, the resource database and
// the settings; false without a display.
inline bool StartOnDisplay(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    {
        fprintf(stderr, "No display: run under xvfb-run -a\n");
        return false;
    }
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    CConfigParamInit::Initialize(new CLumivexConfigParam());
    return true;
}

// A shown frame holding a canvas of the benchmark size that has made its
// OpenGL context with `first` attached; null when it made none.
inline Lumivex::Window::CBitmapWnd3D* MakeCanvas(const wxString& title, IBitmapRenderInterface* first, wxFrame*& frame)
{
    frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxDefaultSize);
    frame->SetClientSize(kCanvasWidth, kCanvasHeight);
    auto* canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
    canvas->SetRenderInterface(first);
    frame->Show();
    canvas->SetSize(0, 0, kCanvasWidth, kCanvasHeight);
    for (int i = 0; i < 100 && canvas->GetRenderOpenGL() == nullptr; ++i)
    {
        canvas->Refresh(false);
        canvas->Update();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    if (canvas->GetRenderOpenGL() == nullptr)
    {
        fprintf(stderr, "The canvas made no OpenGL context\n");
        return nullptr;
    }
    return canvas;
}
}
