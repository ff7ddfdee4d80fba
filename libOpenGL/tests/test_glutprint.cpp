// Bitmap text through freeglut, in a process where nothing has initialised
// freeglut yet: freeglut ends the process when its text is drawn before
// glutInit, and glutInit ends it when no display can be opened.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "libOpenGL/tests/GLTestCanvas.h"
#include "tests/guiharness/GuiTest.h"

using namespace LumivexTest;

TEST(GlutPrint, WithoutAnXDisplayPrintDrawsNothingAndTheProgramGoesOn)
{
    GLTestCanvas canvas(120, 60);
    ASSERT_TRUE(canvas.MakeCurrent());
    Lumivex::OpenGL::CRenderOpenGL* context = canvas.Context();
    // In a child, so that this process keeps its display for the next test;
    // a child started afresh, not a fork of this threaded process, whose
    // leak check at exit would miss what the other threads hold.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            context->Print(5, 5, "no display");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GlutPrint, FirstPrintInitialisesFreeglutAndDrawsTheText)
{
    GLTestCanvas canvas(120, 60);
    ASSERT_TRUE(canvas.MakeCurrent());
    int w = 120;
    int h = 60;
    canvas.Context()->SetViewportAndClear(w, h, CRgbaColor(0, 0, 0, 0));
    glDisable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    canvas.Context()->Print(2, 30, "Hello");
    cv::Mat grey;
    cv::cvtColor(ReadBackBuffer(120, 60), grey, cv::COLOR_RGB2GRAY);
    EXPECT_GT(cv::countNonZero(grey), 20);
}
