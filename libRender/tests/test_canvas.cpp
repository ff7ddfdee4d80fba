// The OpenGL canvas: how it attaches, swaps and feeds its renderer, when it
// makes its render context, the OpenCL-OpenGL sharing decision on PoCL
// (which offers no sharing), and two canvases living side by side.
#include "libRender/tests/RenderTestUtil.h"

#include "libOpenGL/GLTexture.h"
#include "libOpenGL/OpenCLContext.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapRenderInterface.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <CL/cl.h>
#include <GL/glx.h>

#include <cstring>
#include <memory>
#include <string>

using namespace LumivexTest;
using Lumivex::Window::CBitmapWnd3D;

namespace
{
// The canvas learns these two numbers from GetListCommand and GetListTimer; the tests then send
// the same numbers and expect them at OnCommand and OnTimer.
constexpr int kCommandType = 5171;
constexpr int kTimerId = 65537;

// Records every call the canvas makes, in order.
class RecordingRenderer : public IBitmapRenderInterface
{
public:
    // The renderer owns the timer, and the timer refers to the canvas. Each test declares its rig
    // before its renderer, so the renderer and its timer go first, while the canvas still exists.
    ~RecordingRenderer() { delete timer; }
    void OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* context) override
    {
        calls.push_back("OnPaint");
        EXPECT_NE(context, nullptr);
        // Draws a plain black frame and swaps it, so a paint with this renderer is a complete one.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        static_cast<wxGLCanvas*>(canvas)->SwapBuffers();
    }
    void OnPaint2D(wxWindow*) override { calls.push_back("OnPaint2D"); }
    void OnMouseMove(wxMouseEvent&) override { calls.push_back("OnMouseMove"); }
    void OnLButtonDown(wxMouseEvent&) override { calls.push_back("OnLButtonDown"); }
    void OnRButtonDown(wxMouseEvent&) override { calls.push_back("OnRButtonDown"); }
    void OnLButtonUp(wxMouseEvent&) override { calls.push_back("OnLButtonUp"); }
    void OnLDoubleClick(wxMouseEvent&) override { calls.push_back("OnLDoubleClick"); }
    void OnMouseWheel(wxMouseEvent&) override { calls.push_back("OnMouseWheel"); }
    void OnKeyDown(wxKeyEvent&) override { calls.push_back("OnKeyDown"); }
    void OnKeyUp(wxKeyEvent&) override { calls.push_back("OnKeyUp"); }
    void OnIdle(wxIdleEvent&) override { calls.push_back("OnIdle"); }
    void OnTimer(wxTimerEvent&) override { calls.push_back("OnTimer"); }
    void OnCommand(wxCommandEvent&) override { calls.push_back("OnCommand"); }
    std::vector<int> GetListTimer() override
    {
        calls.push_back("GetListTimer");
        return {kTimerId};
    }
    std::vector<int> GetListCommand() override
    {
        calls.push_back("GetListCommand");
        return {kCommandType};
    }
    void Resize() override { calls.push_back("Resize"); }
    void UpdateScreenRatio() override { calls.push_back("UpdateScreenRatio"); }
    bool GetProcessEnd() override { return processEnd; }
    void SetParent(wxWindow* canvas) override
    {
        calls.push_back("SetParent");
        parent = canvas;
        // One test attaches the same renderer twice; the check keeps the first timer instead of
        // leaking it.
        if (timer == nullptr)
            timer = new wxTimer(canvas, kTimerId);
    }
    void UpdateResized() override { calls.push_back("UpdateResized"); }
    void SetEndProgram(const bool&) override { calls.push_back("SetEndProgram"); }
    void SetOpenCLOpenGLInterop(const bool& value) override
    {
        calls.push_back(value ? "SetOpenCLOpenGLInterop(true)" : "SetOpenCLOpenGLInterop(false)");
    }

    int Count(const std::string& name) const { return static_cast<int>(std::count(calls.begin(), calls.end(), name)); }
    // Position of the first such call, or -1 when it never came. Tests compare two positions to
    // check an order of calls.
    int First(const std::string& name) const
    {
        const auto it = std::find(calls.begin(), calls.end(), name);
        return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
    }
    std::vector<std::string> calls;
    wxWindow* parent = nullptr;
    wxTimer* timer = nullptr;
    bool processEnd = false;
};

// A canvas in a frame of its own, with no renderer until the test attaches one. Tests of the bare
// canvas use it in place of RenderRig.
struct CanvasRig
{
    explicit CanvasRig(int width, int height)
    {
        TestSettings();
        // The frame is at least 100 by 100 but the canvas gets the exact size asked for, so a
        // canvas of 20 by 20 can be tested inside a frame of ordinary size.
        frame = MakeFrame(std::max(width, 100), std::max(height, 100), "canvas test");
        canvas = new CBitmapWnd3D(frame, wxID_ANY);
        canvas->SetSize(0, 0, width, height);
        RunFor(50);
    }
    ~CanvasRig()
    {
        // The test's renderer is gone by now.
        canvas->UpdateRenderInterface(nullptr);
        // Deletion of a frame is deferred to the event loop, which the next line runs so that no
        // canvas is carried over into the following test.
        frame->Destroy();
        RunFor(20);
    }
    void Paint()
    {
        canvas->Refresh(false);
        canvas->Update();
        RunFor(60);
    }
    wxFrame* frame = nullptr;
    CBitmapWnd3D* canvas = nullptr;
};

// Holds what the sharing tests have in common. Both the settings and the flag for a made OpenCL
// context are shared by the process, so each test starts with the flag cleared and ends with both
// settings at 0.
class SharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = TestSettings();
        Lumivex::OpenGL::SetOpenCLContextMade(false);
    }
    void TearDown() override
    {
        settings->SetOpenCLSupport(0);
        settings->SetOpenCLOpenGLInteropSupport(0);
    }
    // Attaches the renderer and paints the canvas for the first time; what
    // was printed meanwhile.
    static std::string FirstPaint(CanvasRig& rig, RecordingRenderer& renderer)
    {
        rig.canvas->SetRenderInterface(&renderer);
        // Forgets the calls made while attaching, so that the list afterwards describes the first
        // paint alone.
        renderer.calls.clear();
        testing::internal::CaptureStderr();
        rig.Paint();
        return testing::internal::GetCapturedStderr();
    }
    CLumivexConfigParam* settings = nullptr;
};
}

// The parent has to come first because the renderer makes its timer on it, and the canvas can only
// route timers and commands after asking for their numbers.
TEST(Canvas, AttachingGivesParentThenSharingThenAsksTimersThenCommands)
{
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    rig.canvas->SetRenderInterface(&renderer);
    // Stops the test if fewer than four calls came; begin() + 4 would otherwise run past the end.
    // Calls after the fourth are not compared.
    ASSERT_GE(renderer.calls.size(), 4u);
    const std::vector<std::string> expected = {"SetParent", "SetOpenCLOpenGLInterop(false)", "GetListTimer",
                                               "GetListCommand"};
    EXPECT_EQ(std::vector<std::string>(renderer.calls.begin(), renderer.calls.begin() + 4), expected);
    EXPECT_EQ(renderer.parent, rig.canvas);
    EXPECT_EQ(rig.canvas->GetRenderInterface(), &renderer);
}

// UpdateRenderInterface replaces the renderer without a new attachment: the second one is told
// about sharing but is not given the parent or asked for its lists.
TEST(Canvas, SwappingInARendererOnlyGivesItTheSharingFlag)
{
    CanvasRig rig(200, 150);
    RecordingRenderer first;
    RecordingRenderer second;
    rig.canvas->SetRenderInterface(&first);
    rig.canvas->UpdateRenderInterface(&second);
    ASSERT_FALSE(second.calls.empty());
    EXPECT_EQ(second.calls.front(), "SetOpenCLOpenGLInterop(false)");
    EXPECT_EQ(second.Count("SetParent"), 0);
    EXPECT_EQ(second.Count("GetListTimer"), 0);
    EXPECT_EQ(second.Count("GetListCommand"), 0);
    EXPECT_EQ(rig.canvas->GetRenderInterface(), &second);
    // Events go to the renderer stored now, along the routes of the first.
    first.calls.clear();
    wxCommandEvent command(kCommandType);
    // ProcessEvent handles the event before it returns, so no event loop has to run before the
    // counts are read.
    rig.canvas->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(second.Count("OnCommand"), 1);
    EXPECT_EQ(first.Count("OnCommand"), 0);
}

// Attaching twice must not connect the handler twice; if it did, the single event would be counted
// as 2.
TEST(Canvas, ListedCommandReachesOnCommandOnceAfterTwoAttachments)
{
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    rig.canvas->SetRenderInterface(&renderer);
    rig.canvas->SetRenderInterface(&renderer);
    renderer.calls.clear();
    wxCommandEvent command(kCommandType, 42);
    // Queued rather than handled at once, hence the short run of the event loop before counting.
    rig.canvas->GetEventHandler()->AddPendingEvent(command);
    RunFor(50);
    EXPECT_EQ(renderer.Count("OnCommand"), 1);

    // A listed timer reaches OnTimer.
    renderer.timer->StartOnce(10);
    // Waits up to two seconds for the timer. It was started for one shot, so the count must then
    // be exactly 1.
    ASSERT_TRUE(RunUntil([&] { return renderer.Count("OnTimer") > 0; }, 2000));
    EXPECT_EQ(renderer.Count("OnTimer"), 1);
}

// Follows one canvas through three sizes: 20 by 20 makes no context and stores no size, 120 by 80
// does both, and 15 by 15 afterwards changes neither.
TEST(Canvas, NoRenderContextBeforeASizeOfTwentyOnePixels)
{
    CanvasRig rig(20, 20);
    RecordingRenderer renderer;
    rig.canvas->SetRenderInterface(&renderer);
    rig.Paint();
    // The stored width is still 0 although the window itself is 20 wide.
    EXPECT_EQ(rig.canvas->GetWindowWidth(), 0);
    EXPECT_EQ(rig.canvas->GetRenderOpenGL(), nullptr);
    EXPECT_EQ(renderer.Count("OnPaint"), 0);

    // Calls from the small size are dropped, so the positions compared below belong to the first
    // real paint.
    renderer.calls.clear();
    rig.canvas->SetSize(0, 0, 120, 80);
    RunFor(50);
    rig.Paint();
    EXPECT_EQ(rig.canvas->GetWindowWidth(), 120);
    ASSERT_NE(rig.canvas->GetRenderOpenGL(), nullptr);
    EXPECT_TRUE(rig.canvas->GetRenderOpenGL()->IsVersionRead());
    const int sharing = renderer.First("SetOpenCLOpenGLInterop(false)");
    const int paint = renderer.First("OnPaint");
    ASSERT_GE(paint, 0);
    EXPECT_GE(sharing, 0);
    EXPECT_LT(sharing, paint) << "the renderer learns the sharing flag before its first paint";
    EXPECT_GT(renderer.Count("Resize"), 0);
    // The context is made once.
    Lumivex::OpenGL::CRenderOpenGL* context = rig.canvas->GetRenderOpenGL();
    rig.canvas->SetSize(0, 0, 15, 15);
    rig.Paint();
    EXPECT_EQ(rig.canvas->GetWindowWidth(), 120) << "too small a size is not stored";
    // The same pointer as before: shrinking the canvas neither frees nor remakes its context.
    EXPECT_EQ(rig.canvas->GetRenderOpenGL(), context);
}

TEST(Canvas, InputIdleAndQuestionsAreForwarded)
{
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    rig.canvas->SetRenderInterface(&renderer);
    renderer.calls.clear();
    // The click must come before the keys: simulated keystrokes go to the window with the focus,
    // and the click is what gives it to the canvas.
    ClickAt(rig.canvas, 50, 50);
    EXPECT_GE(renderer.First("OnLButtonDown"), 0);
    EXPECT_GE(renderer.First("OnLButtonUp"), 0);
    EXPECT_EQ(wxWindow::FindFocus(), rig.canvas);
    wxUIActionSimulator sim;
    sim.KeyDown('A');
    sim.KeyUp('A');
    RunFor(60);
    EXPECT_GE(renderer.First("OnKeyDown"), 0);
    EXPECT_GE(renderer.First("OnKeyUp"), 0);
    const int end = renderer.First("SetEndProgram");
    ASSERT_GE(end, 0);
    // Compares the entry directly after the first flag, so any call recorded between the two would
    // fail the test.
    EXPECT_EQ(renderer.calls[end + 1], "OnIdle") << "idle comes right after the program-ending flag";

    // The canvas passes on the renderer's own answer, so both values are tried.
    renderer.processEnd = false;
    EXPECT_FALSE(rig.canvas->IsThreadEnded());
    renderer.processEnd = true;
    EXPECT_TRUE(rig.canvas->IsThreadEnded());
    rig.canvas->UpdateScreenRatio();
    EXPECT_GE(renderer.First("UpdateScreenRatio"), 0);
    EXPECT_EQ(rig.canvas->GetWaitingMessage(), wxString::Format("Window waiting : %d", rig.canvas->GetId()));
    EXPECT_EQ(rig.canvas->GetMasterName(), "CBitmapWnd3D");
    EXPECT_EQ(rig.canvas->GetName(), "GLCanvas");
}

// Paint, click, wheel, refresh and screen ratio all arrive while there is no renderer to forward
// them to; reaching the checks at the end shows that none of them needed one.
TEST(Canvas, CanvasWithoutRendererIgnoresItsEvents)
{
    CanvasRig rig(200, 150);
    rig.Paint();
    ClickAt(rig.canvas, 20, 20);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    rig.canvas->GetEventHandler()->ProcessEvent(wheel);
    wxCommandEvent refresh(wxEVENT_REFRESH);
    rig.canvas->GetEventHandler()->ProcessEvent(refresh);
    rig.canvas->UpdateScreenRatio();
    RunFor(50);
    // Painting without a renderer does not create the render context either, although the canvas
    // is large enough for one.
    EXPECT_EQ(rig.canvas->GetRenderOpenGL(), nullptr);
    // With no renderer there is nothing to wait for, so the canvas reports its thread as ended.
    EXPECT_TRUE(rig.canvas->IsThreadEnded());
}

// Asks for sharing where it cannot be had. The first paint must try, report the reason, write the
// refusal back to the settings and go on with an ordinary OpenCL context.
TEST_F(SharingTest, SharingAskedButNoPlatformSharesFallsBackToPlainOpenCL)
{
    if (!cv::ocl::haveOpenCL())
        GTEST_SKIP() << "no OpenCL device";
    settings->SetOpenCLSupport(1);
    settings->SetOpenCLOpenGLInteropSupport(1);
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    const std::string printed = FirstPaint(rig, renderer);
    ASSERT_NE(rig.canvas->GetRenderOpenGL(), nullptr);
    // A trace (the test runs with them): plain OpenCL is what most machines get.
    EXPECT_NE(printed.find("OpenCL-OpenGL sharing unavailable: "), std::string::npos) << printed;
    // The second text is the reason behind the first: a match shows that the attempt reached the
    // making of the shared context and failed there.
    EXPECT_NE(printed.find("OpenCL: Can't create context for OpenGL interop"), std::string::npos) << printed;
    EXPECT_FALSE(rig.canvas->IsOpenCLOpenGLInterop());
    // Set to 1 above, so a false here was written by the canvas during the paint.
    EXPECT_FALSE(settings->GetOpenCLOpenGLInteropSupport());
    EXPECT_TRUE(Lumivex::OpenGL::IsOpenCLContextMade()) << "PoCL gives a plain OpenCL context";
    EXPECT_LT(renderer.First("SetOpenCLOpenGLInterop(false)"), renderer.First("OnPaint"));
}

// OpenCL itself is on and only sharing is off. Nothing about sharing may be printed, and the
// context flag must still be clear after the paint.
TEST_F(SharingTest, SharingOffInTheSettingsMakesNoAttempt)
{
    settings->SetOpenCLSupport(1);
    settings->SetOpenCLOpenGLInteropSupport(0);
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    const std::string printed = FirstPaint(rig, renderer);
    EXPECT_EQ(printed.find("sharing unavailable"), std::string::npos) << printed;
    EXPECT_FALSE(settings->GetOpenCLOpenGLInteropSupport());
    EXPECT_FALSE(Lumivex::OpenGL::IsOpenCLContextMade());
    EXPECT_GE(renderer.First("SetOpenCLOpenGLInterop(false)"), 0);
}

TEST_F(SharingTest, CanvasPaintedAfterTheContextWasMadeMakesNoAttemptAndStoresFalse)
{
    settings->SetOpenCLSupport(1);
    settings->SetOpenCLOpenGLInteropSupport(1);
    // Set by hand to stand for a context made earlier in the process. Sharing is a property chosen
    // when the context is created, so a canvas painted later has to settle for none.
    Lumivex::OpenGL::SetOpenCLContextMade(true);
    CanvasRig rig(200, 150);
    RecordingRenderer renderer;
    const std::string printed = FirstPaint(rig, renderer);
    EXPECT_EQ(printed.find("sharing unavailable"), std::string::npos) << printed;
    EXPECT_FALSE(rig.canvas->IsOpenCLOpenGLInterop());
    EXPECT_FALSE(settings->GetOpenCLOpenGLInteropSupport());
    // The flag keeps the value given above; the canvas does not clear it when it gives up sharing.
    EXPECT_TRUE(Lumivex::OpenGL::IsOpenCLContextMade());
}

// The function needs the GLX context current on the calling thread. With none it must throw, and
// the checks name the error code and the function that raised it.
TEST_F(SharingTest, SharedContextNeedsACurrentGLXContext)
{
    // Nothing current on this thread: no platform may share.
    if (Display* display = glXGetCurrentDisplay())
        glXMakeCurrent(display, None, nullptr);
    try
    {
        CBitmapWnd3D::initializeContextFromGL();
        FAIL() << "a shared context without a GL context";
    }
    catch (const cv::Exception& e)
    {
        EXPECT_EQ(e.code, cv::Error::OpenCLInitError);
        EXPECT_NE(std::string(e.what()).find("OpenCL"), std::string::npos);
        // Shows that the error was raised by the function itself and not by an OpenCV call further
        // down.
        EXPECT_EQ(e.func, "Lumivex::Window::CBitmapWnd3D::initializeContextFromGL");
    }
}

TEST(SharingExtension, FoundAnywhereInTheList)
{
    struct Case
    {
        const char* extensions;
        bool sharing;
    };
    // The name stands first, last and alone, and is absent from a list of other extensions, so a
    // search that looks only at one end of the list fails.
    const Case cases[] = {{"cl_khr_gl_sharing cl_khr_fp64", true},
                          {"cl_khr_fp64 cl_khr_gl_sharing", true},
                          {"cl_khr_gl_sharing", true},
                          {"cl_khr_fp64 cl_khr_icd", false},
                          {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CBitmapWnd3D::HasGLSharingExtension(c.extensions), c.sharing) << c.extensions;
}

// Checks the choice on whatever platforms the machine has, with two outcomes: a GPU with the
// sharing extension must be chosen, and any other device must give a null pointer and index -1.
TEST_F(SharingTest, DeviceChoiceWantsAGpuWithTheSharingExtension)
{
    cl_uint count = 0;
    // Asks for the number of platforms only; the second call below fills a vector of that size.
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        GTEST_SKIP() << "no OpenCL platform";
    std::vector<cl_platform_id> platforms(count);
    ASSERT_EQ(clGetPlatformIDs(count, platforms.data(), nullptr), CL_SUCCESS);
    for (cl_platform_id platform : platforms)
    {
        cl_device_id device = nullptr;
        ASSERT_EQ(clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr), CL_SUCCESS);
        const std::string name = CBitmapWnd3D::GetOpenCLDeviceInfoString(device, CL_DEVICE_NAME);
        EXPECT_FALSE(name.empty());
        // OpenCL counts the terminating zero in the size of its strings; it must not end up inside
        // the std::string, where it would spoil comparisons.
        EXPECT_EQ(name.find('\0'), std::string::npos);
        cl_device_type type = 0;
        clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr);
        // Starts at a value the function would not return for a refusal, so the -1 expected below
        // must have been written by the call.
        int index = 7;
        void* chosen = CBitmapWnd3D::ChooseOpenCLDevice(platform, CL_DEVICE_TYPE_ALL, index);
        const std::string extensions = CBitmapWnd3D::GetOpenCLDeviceInfoString(device, CL_DEVICE_EXTENSIONS);
        // The type is a set of bits and may carry others beside the GPU one, hence the mask
        // instead of a comparison.
        if ((type & CL_DEVICE_TYPE_GPU) == 0 || extensions.find("cl_khr_gl_sharing") == std::string::npos)
        {
            // PoCL: a CPU device without sharing.
            EXPECT_EQ(chosen, nullptr);
            EXPECT_EQ(index, -1);
        }
        else
        {
            EXPECT_NE(chosen, nullptr);
            EXPECT_GE(index, 0);
        }
    }
}

// Texture names are plain numbers that each context hands out for itself, so two canvases can hold
// the same number for different textures. The test destroys one canvas and checks that the arrow
// and the picture of the other are still intact.
TEST(TwoCanvases, DestroyingOneLeavesTheOtherDrawingItsOwnTextures)
{
    // Keeps both canvases on the path without OpenCL, whatever an earlier test left in the
    // settings.
    TestSettings()->SetOpenCLSupport(0);
    auto first = std::make_unique<RenderRig>(300, 200);
    auto second = std::make_unique<RenderRig>(300, 200);
    ASSERT_TRUE(first->render->SetBitmap(MakeQuadrants(300, 200)));
    auto* blue = new CPicture();
    // The picture is in blue-green-red order, so 255 in the first place is blue. The two canvases
    // show different pictures, which would reveal a mixed-up texture.
    blue->SetPicture(cv::Mat(200, 300, CV_8UC4, cv::Scalar(255, 0, 0, 255)));
    ASSERT_TRUE(second->render->SetBitmap(blue));
    ASSERT_TRUE(first->Paint());
    ASSERT_TRUE(second->Paint());
    // Valid only after a paint: the renderer makes this object, and loads its arrows, in its first
    // OnPaint.
    CRenderBitmapOpenGL* drawing = second->render->Drawing();
    ASSERT_NE(drawing, nullptr);
    ASSERT_NE(drawing->GetRightArrow(), nullptr);
    // GetData returns a new array that the caller frees. This copy is the reference for the
    // comparison after the first canvas is gone.
    std::unique_ptr<uint8_t[]> arrowBefore(drawing->GetRightArrow()->GetData());

    // The first canvas goes with its renderer while the second's context is
    // current: the names they share must stay the second's.
    ASSERT_TRUE(second->canvas->GetRenderOpenGL()->SetCurrent(*second->canvas));
    first.reset();

    ASSERT_TRUE(second->Paint());
    // Row 100, column 150. Captured frames are red-green-blue, so blue is the last value here
    // although it came first in the picture.
    EXPECT_TRUE(NearRGB(second->render->frame.at<cv::Vec3b>(100, 150), 0, 0, 255));
    // Texture names are looked up in the current context, so the second canvas's context is made
    // current before glIsTexture and the read-backs.
    ASSERT_TRUE(second->canvas->GetRenderOpenGL()->SetCurrent(*second->canvas));
    GLTexture* arrow = drawing->GetRightArrow();
    ASSERT_TRUE(glIsTexture(arrow->GetTextureID()));
    std::unique_ptr<uint8_t[]> arrowAfter(arrow->GetData());
    ASSERT_NE(arrowAfter, nullptr);
    // Compares the whole arrow, 32 by 32 pixels of 4 bytes, 4096 in all: a name that still exists
    // would not prove that its content survived.
    EXPECT_EQ(std::memcmp(arrowBefore.get(), arrowAfter.get(), 32 * 32 * 4), 0);
    GLTexture* screen = second->canvas->GetRenderOpenGL()->GetScreenTexture();
    ASSERT_NE(screen, nullptr);
    std::unique_ptr<uint8_t[]> pixels(screen->GetData());
    EXPECT_EQ(pixels[0], 255) << "blue, in blue-green-red order";
    EXPECT_EQ(pixels[2], 0);
}
