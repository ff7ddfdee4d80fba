// The transition effects drawn on a real canvas (Mesa) at chosen steps: the
// cross-fade's blend and its picture turned upright, the slide at its ends
// and at any screen scale, the page curl program built and its pictures
// upright, and fitted sizes under one pixel.
#include "viewer/tests/ViewerTestSupport.h"

#include "libOpenGL/GLSLShader.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapDisplay.h"
#include "libRender/BitmapRenderInterface.h"
#include "tests/guiharness/GuiTest.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/AfterEffect.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <wx/glcanvas.h>

#include <functional>

// Runs the viewer's transition effects at chosen steps and checks the pixels they leave, the
// numbers they compute and the calls they make on the display. A test stores its drawing in the
// renderer's draw function and calls Paint; the repaint reaches OnPaint, which runs draw with the
// GL context and keeps a copy of the frame, and At reads that copy. The tests do their GL work
// inside draw, and TearDown releases the effects inside one last paint for the same reason. The
// fake display answers size questions from plain fields and records the pictures an effect hands
// it.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using LumivexTest::RunUntil;

namespace
{
// The viewer as the effects see it: a canvas size, its fit ratio, a
// background and the shown picture.
class FakeDisplay : public IBitmapDisplay
{
public:
    int GetHPos() override { return 0; }
    int GetVPos() override { return 0; }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    // The smaller of the two ratios makes the whole picture fit. On the 400 x 300 canvas a 200 x
    // 300 picture gives min(2, 1) = 1 and stays 200 wide. The casts keep the division from being
    // done in integers, which would turn any ratio below one into 0.
    float CalculRatio(const int& w, const int& h) override
    {
        return std::min(static_cast<float>(width) / w, static_cast<float>(height) / h);
    }
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return nullptr; }
    float GetRatio() override { return 1.0f; }
    wxString GetFilename() override { return "shown.png"; }
    void UpdateBitmap(CPicture*, const bool&) override {}
    CRgbaColor GetBackgroundColour() override { return CRgbaColor(0, 0, 0, 0); }
    CFiltreEffet* GetFiltreEffet() override { return nullptr; }
    int GetOrientation() override { return 0; }
    // Makes a new CPicture on each call and keeps no pointer to it, so the caller has to delete
    // it. With no shown picture the result is null.
    CPicture* GetBitmap(const bool&) override
    {
        if (shown == nullptr)
            return nullptr;
        auto* copy = new CPicture();
        copy->SetPicture(shown->GetMatrix());
        return copy;
    }
    // Records the pointer and the flag without taking ownership: the tests pass pictures
    // registered with Keep, which TearDown deletes.
    void SetTransitionBitmap(CPicture* next, const bool& showNow) override
    {
        pending = next;
        shownNow = showNow;
    }
    void EndTransition(CPicture* next) override { ended = next; }
    void UpdateCenterPicture() override {}
    int width = 400;
    int height = 300;
    // Owned by the fixture, which deletes it in TearDown, whereas pending and ended merely point
    // at pictures owned elsewhere.
    CPicture* shown = nullptr;
    CPicture* pending = nullptr;
    CPicture* ended = nullptr;
    bool shownNow = false;
};

// A renderer whose frame is whatever the test draws, read back after.
class EffectRenderer : public IBitmapRenderInterface
{
public:
    void OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* context) override
    {
        // Built on the first paint because it needs the context, then reused, so what it holds
        // lasts from one paint to the next.
        if (drawing == nullptr)
            drawing = std::make_unique<CRenderBitmapOpenGL>(context);
        renderContext = context;
        const int w = canvas->GetClientSize().GetWidth();
        const int h = canvas->GetClientSize().GetHeight();
        context->SetViewportAndClear(w, h, CRgbaColor(0, 0, 0, 0));
        // The function is empty during the paint that SetUp asks for, which then leaves a plain
        // cleared frame.
        if (draw)
            draw(drawing.get());
        cv::Mat rgb(h, w, CV_8UC3);
        glFinish();
        // The back buffer is read before SwapBuffers, since its content is undefined after the
        // swap.
        glReadBuffer(GL_BACK);
        // The matrix rows are packed without padding. The default alignment of 4 would pad a row
        // whose byte count is not a multiple of 4: 399 pixels take 1197 bytes but would be written
        // as 1200, skewing the picture.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
        // GL delivers the bottom row first; flipping about the horizontal axis puts row 0 at the
        // top, as in window coordinates. The channels stay in the RGB order asked for above, not
        // OpenCV's usual BGR.
        cv::flip(rgb, frame, 0);
        // Counted after the frame is stored, so a test that sees the count rise can rely on the
        // frame being there.
        ++paints;
        static_cast<wxGLCanvas*>(canvas)->SwapBuffers();
    }
    void OnPaint2D(wxWindow*) override {}
    void OnMouseMove(wxMouseEvent&) override {}
    void OnLButtonDown(wxMouseEvent&) override {}
    void OnRButtonDown(wxMouseEvent&) override {}
    void OnLButtonUp(wxMouseEvent&) override {}
    void OnLDoubleClick(wxMouseEvent&) override {}
    void OnMouseWheel(wxMouseEvent&) override {}
    void OnKeyDown(wxKeyEvent&) override {}
    void OnKeyUp(wxKeyEvent&) override {}
    void OnIdle(wxIdleEvent&) override {}
    void OnTimer(wxTimerEvent&) override {}
    void OnCommand(wxCommandEvent&) override {}
    std::vector<int> GetListTimer() override { return {}; }
    std::vector<int> GetListCommand() override { return {}; }
    void Resize() override {}
    void UpdateScreenRatio() override {}
    bool GetProcessEnd() override { return true; }
    void SetParent(wxWindow*) override {}
    void UpdateResized() override {}
    void SetEndProgram(const bool&) override {}
    void SetOpenCLOpenGLInterop(const bool&) override {}

    std::function<void(CRenderBitmapOpenGL*)> draw;
    std::unique_ptr<CRenderBitmapOpenGL> drawing;
    Lumivex::OpenGL::CRenderOpenGL* renderContext = nullptr;
    cv::Mat frame;
    int paints = 0;
};

// Owns what a test creates: effects in one list, pictures given to Keep in another, and the
// display's shown picture by itself. The tests hold plain pointers to these, valid until TearDown.
class EffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpProcess();
        frame = LumivexTest::MakeFrame(400, 300, "effect test");
        canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
        canvas->SetRenderInterface(&renderer);
        canvas->SetSize(0, 0, 400, 300);
        RunUntil([this] { return canvas->IsShownOnScreen(); }, 2000);
        // Proves that the canvas can paint before a test starts; the wait above does not fail by
        // itself when it times out.
        ASSERT_TRUE(Paint());
    }
    // The order matters. Replacing draw first also discards the test's lambda, whose captured
    // locals ended with the test body, before another paint can call it. The effects then go
    // during that paint, and the pictures are deleted once no effect is left to refer to them.
    void TearDown() override
    {
        // Textures go while their context is there.
        renderer.draw = [this](CRenderBitmapOpenGL*) { effects.clear(); };
        Paint();
        // Detaches the renderer, a member of this fixture, so that the canvas cannot call it while
        // the window is being closed.
        canvas->UpdateRenderInterface(nullptr);
        frame->Destroy();
        // Destroying a top-level window is deferred to the event loop, so the loop needs a moment
        // to carry it out.
        LumivexTest::RunFor(20);
        delete display.shown;
        for (CPicture* p : pictures)
            delete p;
    }
    // Asks for a repaint and waits until the paint count has passed its earlier value. More than
    // one paint may happen in that time, so a draw function must tolerate being run repeatedly.
    // Returns false if nothing was painted in 3 seconds.
    bool Paint()
    {
        const int before = renderer.paints;
        canvas->Refresh(false);
        canvas->Update();
        return RunUntil([&] { return renderer.paints > before; }, 3000);
    }
    // The list owns the effect. The returned pointer survives later calls, because a growing
    // vector moves the owning pointers and not the effects themselves.
    IAfterEffect* Make(int number)
    {
        effects.emplace_back(Lumivex::Filter::CreateAfterEffect(number));
        return effects.back().get();
    }
    CPicture* Keep(CPicture* picture)
    {
        pictures.push_back(picture);
        return picture;
    }
    // Takes x first, while OpenCV's accessor takes the row first. The result is in RGB order with
    // the origin at the top left.
    cv::Vec3b At(int x, int y) const { return renderer.frame.at<cv::Vec3b>(y, x); }
    wxFrame* frame = nullptr;
    Lumivex::Window::CBitmapWnd3D* canvas = nullptr;
    EffectRenderer renderer;
    FakeDisplay display;
    std::vector<std::unique_ptr<IAfterEffect>> effects;
    std::vector<CPicture*> pictures;
};
}

// Nothing is rendered here: the test looks at what Start hands to the display. Effects 301 and 401
// differ in the flag they pass, false for the first and true for the second.
TEST_F(EffectTest, CrossFadeStartsTimedWithThePicturePending)
{
    IAfterEffect* fade = Make(301);
    CPicture* next = Keep(MakePlain(400, 300, cv::Scalar(255, 0, 0)));
    fade->Start(true, &display, next);
    EXPECT_EQ(display.pending, next);
    EXPECT_FALSE(display.shownNow);
    IAfterEffect* none = Make(0);
    none->Start(true, &display, next);
    EXPECT_EQ(display.ended, next) << "the immediate switch ends at once, timed or not";
    IAfterEffect* zoom = Make(401);
    zoom->Start(true, &display, next);
    EXPECT_TRUE(display.shownNow);
}

TEST_F(EffectTest, CrossFadeBlendsTheNewPictureByTheStep)
{
    IAfterEffect* fade = Make(301);
    // Scalars for pictures are in BGR order, so this is blue, while the pixel checks below name
    // red first.
    CPicture* next = Keep(MakePlain(400, 300, cv::Scalar(255, 0, 0)));
    for (const int step : {20, 50, 90})
    {
        renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
            // The shown picture: plain red over the whole canvas.
            glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            fade->Render(next, drawing, &display, step, 1.0, false, 1.0f);
        };
        ASSERT_TRUE(Paint());
        // The new picture's share is the step in percent. Step 20 gives 255 * 20 / 100 = 51 blue
        // over 204 red; step 90 gives 229 over 26.
        const int blue = 255 * step / 100;
        EXPECT_TRUE(NearRGB(At(200, 150), 255 - blue, 0, blue, 6)) << step << ": " << At(200, 150);
    }
}

TEST_F(EffectTest, CrossFadeTurnsThePictureUprightOnceAndKeepsItsTexture)
{
    // Orientation 6: the stored pixels need a quarter turn clockwise. Stored
    // as a 300 x 400 portrait whose top half is red: upright it is a 400 x
    // 300 landscape with red on the right. The picture arrives upright with
    // orientation 0 left to turn.
    cv::Mat stored(400, 300, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    stored(cv::Rect(0, 0, 300, 200)).setTo(cv::Scalar(0, 0, 255, 255));
    CPicture* next = Keep(new CPicture());
    next->SetPictureAndOrientation(stored, 6, "turned.jpg", false);
    // A matrix assignment shares its pixels, so without the clone the comparison at the end would
    // hold even if rendering had changed them.
    const cv::Mat before = next->GetMatrix().clone();
    auto* fade = static_cast<Lumivex::Filter::CBitmapFusionFilter*>(Make(301));
    // At step 100 the new picture covers the background completely, so the checks below can expect
    // pure colours.
    renderer.draw = [&](CRenderBitmapOpenGL* drawing) { fade->Render(next, drawing, &display, 100, 1.0, false, 1.0f); };
    ASSERT_TRUE(Paint());
    EXPECT_EQ(fade->GetFittedWidth(), 400);
    EXPECT_EQ(fade->GetFittedHeight(), 300);
    EXPECT_TRUE(NearRGB(At(350, 150), 255, 0, 0)) << At(350, 150);
    EXPECT_TRUE(NearRGB(At(50, 150), 0, 0, 255)) << At(50, 150);
    // Noted after the first paint, so that the second one shows whether the same texture is used
    // again.
    const GLuint texture = fade->GetTexture(true)->GetTextureID();
    ASSERT_TRUE(Paint());
    EXPECT_EQ(fade->GetTexture(true)->GetTextureID(), texture) << "the same size keeps the texture";
    EXPECT_EQ(cv::norm(before, next->GetMatrix(), cv::NORM_INF), 0.0) << "the picture's own pixels stay as they were";
}

TEST_F(EffectTest, FittedSizeUnderOnePixelDrawsNothing)
{
    auto* fade = static_cast<Lumivex::Filter::CBitmapFusionFilter*>(Make(301));
    CPicture* sliver = Keep(MakePlain(1, 20000, cv::Scalar(255, 255, 255)));
    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        fade->Render(sliver, drawing, &display, 100, 1.0, false, 1.0f);
        // Created and destroyed inside the paint, so whatever GL objects it may hold live and die
        // with the context at hand.
        Lumivex::Filter::CMoveEffectTextureEffect slide;
        slide.Render(sliver, drawing, &display, 100, 1.0, true, 1.0f);
    };
    ASSERT_TRUE(Paint());
    EXPECT_EQ(fade->GetFittedWidth(), 0);
    // The count works on one channel at a time, so the three-channel frame is viewed as a single
    // channel three times as wide.
    EXPECT_EQ(cv::countNonZero(renderer.frame.reshape(1)), 0);
}

TEST_F(EffectTest, SlideEntersFromOffTheCanvasAndEndsCentred)
{
    using Lumivex::Filter::CMoveEffectTextureEffect;
    struct Case
    {
        int step;
        double scale;
        bool forward;
    };
    // A 200-wide picture on a 400-wide canvas is centred at 100.
    for (const Case& c : {Case{0, 1.0, true}, Case{100, 1.0, true}, Case{0, 1.0, false}, Case{100, 1.0, false},
                          Case{0, 2.0, true}, Case{100, 2.0, true}, Case{0, 2.0, false}, Case{100, 2.0, false}})
    {
        const int x = CMoveEffectTextureEffect::EnteringX(400, 200, c.step, c.scale, c.forward);
        const int canvas = static_cast<int>(400 * c.scale);
        const int width = static_cast<int>(200 * c.scale);
        // At step 0 either side is accepted as long as nothing overlaps the canvas. At scale 2 the
        // canvas is 800 and the picture 400 wide, so x must be at least 800 or at most -400. At
        // step 100 the centred position scales along, from 100 to 200.
        if (c.step == 0)
            EXPECT_TRUE(x >= canvas || x + width <= 0) << c.step << " " << c.scale << " " << c.forward << ": " << x;
        else
            EXPECT_EQ(x, static_cast<int>(100 * c.scale)) << c.scale << " " << c.forward;
    }

    auto* slide = static_cast<CMoveEffectTextureEffect*>(Make(302));
    CPicture* next = Keep(MakePlain(200, 300, cv::Scalar(0, 255, 0)));
    for (const int step : {0, 50, 100})
    {
        renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
            slide->Render(next, drawing, &display, step, 1.0, true, 1.0f);
        };
        ASSERT_TRUE(Paint());
        const int green = cv::countNonZero(renderer.frame.reshape(1));
        if (step == 0)
            EXPECT_EQ(green, 0);
        else if (step == 100)
        {
            // The centred picture covers columns 100 to 299; the four probes sit just inside and
            // just outside both edges.
            EXPECT_TRUE(NearRGB(At(101, 150), 0, 255, 0));
            EXPECT_TRUE(NearRGB(At(298, 150), 0, 255, 0));
            EXPECT_TRUE(NearRGB(At(98, 150), 0, 0, 0));
            EXPECT_TRUE(NearRGB(At(302, 150), 0, 0, 0));
        }
        else
            EXPECT_TRUE(NearRGB(At(310, 150), 0, 255, 0)) << "half-way in from the right";
    }

    int x = 100;
    int y = 0;
    GLTexture* shown = nullptr;
    slide->SetPosition(x, y, shown, 50, true);
    EXPECT_EQ(x, 50) << "the shown picture leaves to the left";
    // SetPosition changes x in place, so it has to be put back to 100 before the backward case,
    // where the same 50 is added instead of subtracted.
    x = 100;
    slide->SetPosition(x, y, shown, 50, false);
    EXPECT_EQ(x, 150);
}

TEST_F(EffectTest, PageCurlBuildsOnMesaAndKeepsBothPicturesUpright)
{
    auto* curl = static_cast<Lumivex::Filter::CPageCurlFilter*>(Make(303));
    // Not passed to Keep, because TearDown deletes the display's shown picture separately and
    // would otherwise delete it twice. The quadrants have different colours, so a flipped or
    // turned picture fails the corner checks.
    display.shown = MakeQuadrants(400, 300, "shown.png");
    // The new picture: the same quadrants, each colour halved.
    CPicture* next = Keep(MakeQuadrants(400, 300, "next.png"));
    cv::Mat dim = next->GetMatrix().clone();
    std::vector<cv::Mat> channels;
    cv::split(dim, channels);
    // The first three channels are the colours; an alpha channel after them keeps its value. A
    // full 255 halves to 127.5, which is why the checks further down compare with 127 and a margin
    // of 4.
    for (int i = 0; i < 3; ++i)
        channels[i] *= 0.5;
    cv::merge(channels, dim);
    next->SetPicture(dim);
    curl->Start(true, &display, next);
    EXPECT_EQ(display.pending, next);

    bool linked = false;
    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        // The lookup happens inside the paint, where the context is at hand. The program is
        // switched off again before the effect draws, so the effect has to enable it by itself.
        GLSLShader* program = drawing->FindShader("IDR_GLSL_PAGECURL");
        linked = program != nullptr && program->EnableShader();
        if (program != nullptr)
            program->DisableShader();
        EXPECT_TRUE(curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 5));
    };
    ASSERT_TRUE(Paint());
    EXPECT_TRUE(linked) << "the page curl program compiles and links";
    // Early: the shown picture, upright, everywhere but the far corner.
    EXPECT_TRUE(NearRGB(At(20, 20), 255, 0, 0)) << At(20, 20);
    EXPECT_TRUE(NearRGB(At(20, 280), 0, 0, 255)) << At(20, 280);
    EXPECT_TRUE(NearRGB(At(200, 20), 0, 255, 0)) << At(200, 20);

    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        EXPECT_TRUE(curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 95));
    };
    ASSERT_TRUE(Paint());
    // Late: the new picture, upright, everywhere but the near corner.
    EXPECT_TRUE(NearRGB(At(380, 20), 0, 127, 0, 4)) << At(380, 20);
    EXPECT_TRUE(NearRGB(At(380, 280), 127, 127, 0, 4)) << At(380, 280);
    EXPECT_TRUE(NearRGB(At(100, 280), 0, 0, 127, 4)) << At(100, 280);

    // Half-way: both pictures and the pale back of the page.
    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        EXPECT_TRUE(curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 50));
    };
    ASSERT_TRUE(Paint());
    // The image borrows the pixel buffer instead of owning it, and Copy gives the capture its own.
    // The temporary clone lives until the end of the statement, long enough for that.
    LumivexTest::SaveCapture(wxImage(400, 300, renderer.frame.clone().data, true).Copy(), "pagecurl_50");
    // The page turns from the bottom right to the top left: half-way, the top left corner still
    // shows the old picture while the bottom right one already shows the new.
    EXPECT_TRUE(NearRGB(At(10, 10), 255, 0, 0)) << At(10, 10);
    EXPECT_TRUE(NearRGB(At(395, 295), 127, 127, 0, 4)) << At(395, 295);
    EXPECT_EQ(curl->GetBuildCount(), 1) << "the two canvas textures are built once per transition";

    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        // Both calls run in one paint, so an empty frame afterwards clears both steps at once.
        EXPECT_FALSE(curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 110));
        EXPECT_FALSE(curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 0));
    };
    ASSERT_TRUE(Paint());
    EXPECT_EQ(cv::countNonZero(renderer.frame.reshape(1)), 0) << "outside 1..109 it draws nothing";

    // Just the size reported by the display changes; the window stays 400 wide. The rebuild
    // therefore follows the display's width and not the canvas window's.
    display.width = 380;
    renderer.draw = [&](CRenderBitmapOpenGL* drawing) {
        curl->RenderPicture(next, display.shown, &display, drawing, 1.0, 50);
    };
    ASSERT_TRUE(Paint());
    EXPECT_EQ(curl->GetBuildCount(), 2) << "a new canvas width rebuilds the textures";
    EXPECT_EQ(curl->GetTexture(false)->GetWidth(), 380);
}
