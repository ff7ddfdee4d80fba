// The render context and the drawing object on a real canvas (Mesa
// llvmpipe): viewport, screen texture, quads drawn upright or inverted,
// program cache, the alpha shader, bitmap text and the arrows.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libOpenGL/tests/GLTestCanvas.h"
#include "libUtility/FileUtility.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"

using namespace LumivexTest;
using Lumivex::OpenGL::CRenderOpenGL;

namespace
{
const CRgbaColor kBack(40, 50, 60, 0);

class RenderOpenGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas = std::make_unique<GLTestCanvas>(200, 100);
        ASSERT_TRUE(canvas->MakeCurrent());
        context = canvas->Context();
        int w = 200;
        int h = 100;
        context->SetViewportAndClear(w, h, kBack);
    }
    void TearDown() override { canvas.reset(); }

    // A picture whose top half is red and bottom half blue, BGRA.
    static cv::Mat TopRedBottomBlue(int w, int h)
    {
        cv::Mat m(h, w, CV_8UC4, cv::Scalar(255, 0, 0, 255));
        m(cv::Rect(0, 0, w, h / 2)).setTo(cv::Scalar(0, 0, 255, 255));
        return m;
    }

    std::unique_ptr<GLTestCanvas> canvas;
    CRenderOpenGL* context = nullptr;
};
}

TEST_F(RenderOpenGLTest, ClearFillsTheViewportWithTheBackground)
{
    const cv::Mat screen = ReadBackBuffer(200, 100);
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 0, 0), 40, 50, 60));
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 199, 99), 40, 50, 60));
    EXPECT_EQ(context->GetWidth(), 200);
    EXPECT_EQ(context->GetHeight(), 100);
}

TEST_F(RenderOpenGLTest, ViewportOfHeightZeroIsOnePixelHigh)
{
    int w = 50;
    int h = 0;
    context->SetViewportAndClear(w, h, kBack);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 50);
    EXPECT_EQ(viewport[3], 1);
    EXPECT_EQ(context->GetHeight(), 0);
}

TEST_F(RenderOpenGLTest, DisplayTextureIsKeptForTheSameSizeWhateverTheSharingFlag)
{
    GLTexture* first = context->GetDisplayTexture(30, 20, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(context->GetDisplayTexture(30, 20, true), first);
    EXPECT_EQ(context->GetScreenTexture(), first);
    GLTexture* other = context->GetDisplayTexture(31, 20, false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetWidth(), 31);
    EXPECT_EQ(context->GetDisplayTexture(0, 20, false), nullptr) << "no texture of an empty size";
    EXPECT_EQ(context->GetScreenTexture(), nullptr);
}

TEST_F(RenderOpenGLTest, InvertedQuadShowsThePictureUprightAtItsPosition)
{
    struct Case
    {
        bool inverted;
        bool redOnTop;
    };
    for (const Case c : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(c.inverted);
        int w = 200;
        int h = 100;
        context->SetViewportAndClear(w, h, kBack);
        GLTexture* texture = context->GetDisplayTexture(40, 20, false);
        ASSERT_TRUE(texture->SetData(TopRedBottomBlue(40, 20)));
        int x = 10;
        int y = 30;  // from the bottom of the window
        context->RenderToScreen(x, y, c.inverted);
        const cv::Mat screen = ReadBackBuffer(200, 100);
        // The quad covers window rows 100 - 30 - 20 = 50 to 69 from the top.
        const cv::Vec3b upper = PixelRGB(screen, 30, 55);
        const cv::Vec3b lower = PixelRGB(screen, 30, 65);
        if (c.redOnTop)
        {
            EXPECT_TRUE(NearRGB(upper, 255, 0, 0));
            EXPECT_TRUE(NearRGB(lower, 0, 0, 255));
        }
        else
        {
            EXPECT_TRUE(NearRGB(upper, 0, 0, 255));
            EXPECT_TRUE(NearRGB(lower, 255, 0, 0));
        }
        EXPECT_TRUE(NearRGB(PixelRGB(screen, 5, 55), 40, 50, 60)) << "left of the quad";
        EXPECT_TRUE(NearRGB(PixelRGB(screen, 30, 45), 40, 50, 60)) << "above the quad";
    }
}

TEST_F(RenderOpenGLTest, FlipsOfTheSecondBitmapMirrorTheTexture)
{
    // Left half green, right half red.
    cv::Mat picture(20, 40, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    picture(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(0, 255, 0, 255));
    GLTexture texture;
    ASSERT_TRUE(texture.SetData(picture));
    for (const bool flip : {false, true})
    {
        int w = 200;
        int h = 100;
        context->SetViewportAndClear(w, h, kBack);
        texture.Enable();
        context->ShowSecondBitmap(&texture, flip, false, 0, 0, true);
        const cv::Mat screen = ReadBackBuffer(200, 100);
        const cv::Vec3b left = PixelRGB(screen, 5, 90);
        EXPECT_TRUE(flip ? NearRGB(left, 255, 0, 0) : NearRGB(left, 0, 255, 0)) << flip;
    }
}

TEST_F(RenderOpenGLTest, ProgramsAreCachedByExactKey)
{
    GLSLShader* alpha = context->FindShader("IDR_GLSL_ALPHA_SHADER");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(context->FindShader("IDR_GLSL_ALPHA_SHADER"), alpha);
    GLSLShader* lower = context->FindShader("idr_glsl_alpha_shader");
    EXPECT_NE(lower, alpha) << "keys differing in case make two entries";
    std::unique_ptr<GLSLShader> own(context->CreateShaderProgram("IDR_GLSL_ALPHA_SHADER"));
    EXPECT_NE(own.get(), alpha) << "not cached";
}

TEST_F(RenderOpenGLTest, AlphaShaderLinksOnMesaAndBlendsAtFiftyPercent)
{
    int w = 200;
    int h = 100;
    context->SetViewportAndClear(w, h, CRgbaColor(255, 0, 0, 0));
    GLTexture texture;
    ASSERT_TRUE(texture.SetData(cv::Mat(20, 20, CV_8UC4, cv::Scalar(0, 255, 0, 255))));
    CRenderBitmapOpenGL drawing(context);
    testing::internal::CaptureStdout();
    drawing.ShowAlphaTexture(&texture, 50, 10, 10, false, false, true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "") << "no failure, and the compiler's success is a trace";
    const cv::Mat screen = ReadBackBuffer(200, 100);
    const cv::Vec3b blended = PixelRGB(screen, 20, 80);
    EXPECT_TRUE(NearRGB(blended, 128, 127, 0, 3)) << int(blended[0]) << " " << int(blended[1]);
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 50, 80), 255, 0, 0)) << "outside the quad";

    // Full intensity covers, and the sized form blends the same way.
    context->SetViewportAndClear(w, h, CRgbaColor(255, 0, 0, 0));
    drawing.ShowSecondBitmapWithAlpha(&texture, 100, 40, 40, 100, 10);
    const cv::Mat full = ReadBackBuffer(200, 100);
    EXPECT_TRUE(NearRGB(PixelRGB(full, 120, 70), 0, 255, 0));
}

TEST_F(RenderOpenGLTest, BrokenProgramPrintsItsLogAndQuadsStillDraw)
{
    // A key without a file gives an empty text, which does not compile.
    testing::internal::CaptureStderr();
    GLSLShader* broken = context->FindShader("IDR_GLSL_NO_SUCH_SHADER");
    const std::string compiled = testing::internal::GetCapturedStderr();
    ASSERT_NE(broken, nullptr) << "the entry is kept, using it fails later";
    EXPECT_EQ(context->FindShader("IDR_GLSL_NO_SUCH_SHADER"), broken);
    EXPECT_NE(compiled.find("GLSL shader: "), std::string::npos) << compiled;
    EXPECT_NE(compiled.find("error"), std::string::npos) << "the compiler's own log: " << compiled;
    testing::internal::CaptureStderr();
    const bool enabled = broken->EnableShader();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(enabled);
    EXPECT_NE(printed.find("GLSL program: "), std::string::npos) << printed;
    EXPECT_FALSE(broken->SetParamFloat("intensity", 1.0f));

    GLTexture* texture = context->GetDisplayTexture(20, 20, false);
    ASSERT_TRUE(texture->SetData(cv::Mat(20, 20, CV_8UC4, cv::Scalar(255, 255, 255, 255))));
    int x = 0;
    int y = 0;
    bool inverted = true;
    context->RenderToScreen(x, y, inverted);
    const cv::Mat screen = ReadBackBuffer(200, 100);
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 10, 90), 255, 255, 255));
}

TEST_F(RenderOpenGLTest, UniformMissingFromTheProgramAnswersFalse)
{
    GLSLShader* alpha = context->FindShader("IDR_GLSL_ALPHA_SHADER");
    ASSERT_TRUE(alpha->EnableShader());
    EXPECT_TRUE(alpha->SetParamFloat("intensity", 40.0f));
    EXPECT_FALSE(alpha->SetParamFloat("noSuchUniform", 1.0f));
    EXPECT_FALSE(alpha->SetParamInt("noSuchUniform", 1));
    const GLfloat values[2] = {1, 2};
    EXPECT_FALSE(alpha->SetParam1fv("intensity", 1, nullptr)) << "nothing is set from a null array";
    EXPECT_TRUE(alpha->SetParam1fv("intensity", 1, values));
    EXPECT_FALSE(alpha->SetParamMatrix4("intensity", nullptr));
    EXPECT_TRUE(alpha->DisableShader());
}

TEST_F(RenderOpenGLTest, SamplerUnitsStayWithinTheLimitWhateverTheTextureNames)
{
    // Texture names only grow: once one passes the number of units, a unit
    // chosen by name no longer exists.
    GLint units = 0;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    std::vector<std::unique_ptr<GLTexture>> textures;
    do
    {
        textures.push_back(std::make_unique<GLTexture>());
        ASSERT_TRUE(textures.back()->SetData(cv::Mat(4, 4, CV_8UC4, cv::Scalar(0, 255, 0, 255))));
    } while (static_cast<GLint>(textures.back()->GetTextureID()) < units + 2);
    GLTexture* last = textures.back().get();
    int w = 200;
    int h = 100;
    context->SetViewportAndClear(w, h, CRgbaColor(255, 0, 0, 0));
    CRenderBitmapOpenGL drawing(context);
    testing::internal::CaptureStderr();
    int width = 20;
    int height = 20;
    drawing.ShowSecondBitmapWithAlpha(last, 100, width, height, 0, 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("no texture textureScreen"), std::string::npos) << printed;
    EXPECT_TRUE(NearRGB(PixelRGB(ReadBackBuffer(200, 100), 10, 90), 0, 255, 0));
}

TEST_F(RenderOpenGLTest, PrintDrawsTextTenPixelsBelowTheTopWhateverTheHeightAsked)
{
    for (const int y : {0, 80})
    {
        int w = 200;
        int h = 100;
        context->SetViewportAndClear(w, h, CRgbaColor(0, 0, 0, 0));
        glDisable(GL_TEXTURE_2D);
        glColor3f(1.0f, 1.0f, 1.0f);
        context->Print(5, y, "Lumivex 42");
        const cv::Mat screen = ReadBackBuffer(200, 100);
        cv::Mat grey;
        cv::cvtColor(screen, grey, cv::COLOR_RGB2GRAY);
        // Helvetica 12 above a baseline at row 10 from the top.
        EXPECT_GT(cv::countNonZero(grey(cv::Rect(0, 0, 200, 11))), 20) << y;
        EXPECT_EQ(cv::countNonZero(grey(cv::Rect(0, 14, 200, 86))), 0) << y;
    }
}

TEST_F(RenderOpenGLTest, ArrowsAreThirtyTwoPixelsTimesTheScaleInTheArrowColour)
{
    struct Case
    {
        double scale;
        int size;
    };
    for (const Case c : {Case{1.0, 32}, Case{1.5, 48}})
    {
        CRenderBitmapOpenGL drawing(context);
        drawing.LoadArrowTextures(c.scale, wxColour(0, 200, 0));
        ASSERT_NE(drawing.GetLeftArrow(), nullptr);
        ASSERT_NE(drawing.GetRightArrow(), nullptr);
        EXPECT_EQ(drawing.GetLeftArrow()->GetWidth(), c.size);
        EXPECT_EQ(drawing.GetRightArrow()->GetHeight(), c.size);
    }
    CRenderBitmapOpenGL drawing(context);
    drawing.LoadArrowTextures(1.0, wxColour(0, 200, 0));
    int w = 200;
    int h = 100;
    context->SetViewportAndClear(w, h, CRgbaColor(0, 0, 0, 0));
    drawing.ShowRightArrow();
    drawing.ShowLeftArrow();
    const cv::Mat screen = ReadBackBuffer(200, 100);
    // Arrow pixels (the icon's black turned green) inside the two squares at
    // the vertical middle, nothing elsewhere.
    cv::Mat green;
    cv::inRange(screen, cv::Scalar(0, 150, 0), cv::Scalar(60, 255, 60), green);
    EXPECT_GT(cv::countNonZero(green(cv::Rect(0, 34, 32, 32))), 20);
    EXPECT_GT(cv::countNonZero(green(cv::Rect(168, 34, 32, 32))), 20);
    EXPECT_EQ(cv::countNonZero(green(cv::Rect(40, 0, 120, 100))), 0);
}

TEST_F(RenderOpenGLTest, MissingArrowIconLeavesThatArrowOut)
{
    CResourceLibrary::CloseResourceDatabase();
    CRenderBitmapOpenGL drawing(context);
    drawing.LoadArrowTextures(1.0, wxColour(255, 255, 255));
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    EXPECT_EQ(drawing.GetLeftArrow(), nullptr);
    EXPECT_EQ(drawing.GetRightArrow(), nullptr);
    drawing.ShowRightArrow();
    drawing.ShowLeftArrow();
    const cv::Mat screen = ReadBackBuffer(200, 100);
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 5, 50), 40, 50, 60));
    EXPECT_TRUE(NearRGB(PixelRGB(screen, 195, 50), 40, 50, 60));
}
