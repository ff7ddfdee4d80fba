#include "libOpenGL/tests/GLTestCanvas.h"

#include <cstdlib>

#include "tests/guiharness/GuiTest.h"

namespace LumivexTest
{
GLTestCanvas::GLTestCanvas(int w, int h) : width(w), height(h)
{
    frame = MakeFrame(w, h, "gl test");
    const int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
    canvas = new wxGLCanvas(frame, wxID_ANY, attributes, wxPoint(0, 0), wxSize(w, h));
    frame->Layout();
    canvas->SetSize(0, 0, w, h);
    RunUntil([this] { return canvas->IsShownOnScreen(); }, 2000);
    RunFor(50);
    context = new Lumivex::OpenGL::CRenderOpenGL(canvas);
    MakeCurrent();
}

GLTestCanvas::~GLTestCanvas()
{
    delete context;
    frame->Destroy();
    RunFor(20);
}

bool GLTestCanvas::MakeCurrent()
{
    return context->SetCurrent(*canvas);
}

cv::Mat ReadBackBuffer(int w, int h)
{
    cv::Mat rgb(h, w, CV_8UC3);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    cv::Mat top;
    cv::flip(rgb, top, 0);
    return top;
}

cv::Vec3b PixelRGB(const cv::Mat& rgb, int x, int y)
{
    return rgb.at<cv::Vec3b>(y, x);
}

bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance)
{
    return std::abs(pixel[0] - red) <= tolerance && std::abs(pixel[1] - green) <= tolerance &&
           std::abs(pixel[2] - blue) <= tolerance;
}
}
