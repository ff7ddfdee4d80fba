#pragma once
// A shown frame holding one plain GL canvas with its render context current,
// and reading back what was drawn into the back buffer.
#include <wx/frame.h>
#include <wx/glcanvas.h>

#include <opencv2/core.hpp>

#include "libOpenGL/RenderOpenGL.h"

namespace LumivexTest
{
class GLTestCanvas
{
public:
    GLTestCanvas(int width, int height);
    ~GLTestCanvas();
    GLTestCanvas(const GLTestCanvas&) = delete;
    GLTestCanvas& operator=(const GLTestCanvas&) = delete;

    bool MakeCurrent();
    Lumivex::OpenGL::CRenderOpenGL* Context() { return context; }
    wxGLCanvas* Canvas() { return canvas; }
    int Width() const { return width; }
    int Height() const { return height; }

private:
    wxFrame* frame = nullptr;
    wxGLCanvas* canvas = nullptr;
    Lumivex::OpenGL::CRenderOpenGL* context = nullptr;
    int width = 0;
    int height = 0;
};

// The back buffer as RGB rows from the top of the window.
cv::Mat ReadBackBuffer(int width, int height);
// One pixel of such a read, (x, y) from the top left.
cv::Vec3b PixelRGB(const cv::Mat& rgb, int x, int y);
bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance = 2);
}
