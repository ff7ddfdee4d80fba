/*
 * Hosts a renderer on an OpenGL canvas and passes the window's events on to it; with no renderer
 * attached the events are dropped. A paint makes the render context when there is none yet, makes
 * it current, tries OpenCL sharing if that is still open and then lets the renderer draw. Sharing
 * looks through the OpenCL platforms for one that can use the current GLX context, hands the
 * resulting context to OpenCV and reports the outcome to the settings and the renderer. When it
 * fails, drawing goes on without it.
 */
#include "libRender/BitmapWnd3D.h"

#include "libOpenGL/OpenCLContext.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libRender/BitmapRenderInterface.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"

#include <CL/cl.h>
#include <CL/cl_gl.h>
#include <GL/glx.h>

#include <wx/dcclient.h>

#include <cstdio>
#include <vector>

using namespace Lumivex::Window;

namespace
{
// Compatibility profile, 4 samples, RGBA, double buffer, 16-bit depth.
const int kAttributes[] = {wx_GL_COMPAT_PROFILE, WX_GL_SAMPLES,    4,  WX_GL_RGBA,
                           WX_GL_DOUBLEBUFFER,   WX_GL_DEPTH_SIZE, 16, 0};
// The same without multisampling, for displays that offer none.
const int kPlainAttributes[] = {wx_GL_COMPAT_PROFILE, WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};

// Asked before the window exists, because the base constructor takes the list. Both arrays have
// static storage, so the returned pointer stays valid.
const int* CanvasAttributes()
{
    return wxGLCanvas::IsDisplaySupported(kAttributes) ? kAttributes : kPlainAttributes;
}

const char kInitFunction[] = "Lumivex::Window::CBitmapWnd3D::initializeContextFromGL";

// cv::error throws cv::Exception, which ShareWithOpenCL catches. The callers count on it not
// returning and go on without a return of their own.
[[noreturn]] void RaiseInitError(const char* message)
{
    cv::error(cv::Error::OpenCLInitError, message, kInitFunction, __FILE__, __LINE__);
}

bool HasDeviceOfType(cl_device_type type)
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return false;
    std::vector<cl_platform_id> platforms(count);
    if (clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS)
        return false;
    // A platform without such a device answers with an error rather than a count of zero, so a
    // failed query moves on to the next platform instead of ending the search.
    for (cl_platform_id platform : platforms)
    {
        cl_uint devices = 0;
        if (clGetDeviceIDs(platform, type, 0, nullptr, &devices) == CL_SUCCESS && devices > 0)
            return true;
    }
    return false;
}

// A temporary OpenCV context of that device type can be made.
bool CanMakeOpenCLContext(int deviceType)
{
    // Asked for a type it cannot find, OpenCV logs an error line.
    if (!HasDeviceOfType(deviceType == cv::ocl::Device::TYPE_GPU ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_CPU))
        return false;
    try
    {
        cv::ocl::Context probe;
        return probe.create(deviceType);
    }
    catch (const cv::Exception&)
    {
        return false;
    }
}
}

CBitmapWnd3D::CBitmapWnd3D(wxWindow* parent, wxWindowID id)
    : CWindowOpenGLMain("CBitmapWnd3D", parent, id, CanvasAttributes())
{
    // Timer and command events are not connected here, because their ids and types come from the
    // renderer; SetRenderInterface adds them.
    Connect(wxEVT_PAINT, wxPaintEventHandler(CBitmapWnd3D::OnPaint));
    Connect(wxEVT_MOTION, wxMouseEventHandler(CBitmapWnd3D::OnMouseMove));
    Connect(wxEVT_LEFT_DOWN, wxMouseEventHandler(CBitmapWnd3D::OnLButtonDown));
    Connect(wxEVT_RIGHT_DOWN, wxMouseEventHandler(CBitmapWnd3D::OnRButtonDown));
    Connect(wxEVT_LEFT_UP, wxMouseEventHandler(CBitmapWnd3D::OnLButtonUp));
    Connect(wxEVT_LEFT_DCLICK, wxMouseEventHandler(CBitmapWnd3D::OnLDoubleClick));
    Connect(wxEVT_MOUSEWHEEL, wxMouseEventHandler(CBitmapWnd3D::OnMouseWheel));
    Connect(wxEVT_KEY_DOWN, wxKeyEventHandler(CBitmapWnd3D::OnKeyDown));
    Connect(wxEVT_KEY_UP, wxKeyEventHandler(CBitmapWnd3D::OnKeyUp));
    Connect(wxEVT_MOUSE_CAPTURE_LOST, wxMouseCaptureLostEventHandler(CBitmapWnd3D::OnMouseCaptureLost));
    Connect(wxEVT_IDLE, wxIdleEventHandler(CBitmapWnd3D::OnIdle));
    Connect(wxEVT_LEAVE_WINDOW, wxMouseEventHandler(CBitmapWnd3D::OnLeaveWindow));
}

CBitmapWnd3D::~CBitmapWnd3D()
{
    // wxWidgets expects a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
    // While the window still exists, so that the context can be made current
    // to delete its own textures and programs.
    delete renderOpenGL;
    renderOpenGL = nullptr;
}

// Null detaches the renderer. Routes made for an earlier one stay connected, which is harmless to
// the handlers: they look up the current renderer at the time of the event.
void CBitmapWnd3D::SetRenderInterface(IBitmapRenderInterface* newRenderer)
{
    renderer = newRenderer;
    if (renderer == nullptr)
        return;
    renderer->SetParent(this);
    renderer->SetOpenCLOpenGLInterop(openclOpenGLInterop);
    for (const int id : renderer->GetListTimer())
    {
        // insert reports false in second for an id that is already routed. If two renderers
        // attached in turn both list id 5, the second adds no connection.
        if (routedTimers.insert(id).second)
            Connect(id, wxEVT_TIMER, wxTimerEventHandler(CBitmapWnd3D::OnTimer));
    }
    for (const int type : renderer->GetListCommand())
    {
        if (routedCommands.insert(type).second)
            Connect(wxID_ANY, wxID_ANY, type, wxCommandEventHandler(CBitmapWnd3D::OnCommand));
    }
}

void CBitmapWnd3D::UpdateRenderInterface(IBitmapRenderInterface* newRenderer)
{
    renderer = newRenderer;
    if (renderer != nullptr)
        renderer->SetOpenCLOpenGLInterop(openclOpenGLInterop);
}

void CBitmapWnd3D::UpdateScreenRatio()
{
    if (renderer != nullptr)
        renderer->UpdateScreenRatio();
}

// Without a renderer there is no work to wait for, so the answer is true.
bool CBitmapWnd3D::IsThreadEnded()
{
    return renderer == nullptr || renderer->GetProcessEnd();
}

void CBitmapWnd3D::Resize()
{
    if (renderer == nullptr)
        return;
    renderer->Resize();
    // Refresh just marks the window as needing a paint; the frame itself is drawn when OnPaint
    // runs.
    Refresh(true, nullptr);
}

// Nothing is erased, since filling the background between OpenGL frames would show as flicker.
void CBitmapWnd3D::OnEraseBackground(wxEraseEvent&)
{
}

// Called from OnPaint while renderOpenGL is null, so one context is made per canvas; the
// destructor deletes it.
void CBitmapWnd3D::CreateRenderContext()
{
    renderOpenGL = new Lumivex::OpenGL::CRenderOpenGL(this);
    renderOpenGL->GetGLVersion(this);
    ShareWithOpenCL();
    // The renderer knows the sharing before its first paint, tried or not.
    if (renderer != nullptr)
        renderer->SetOpenCLOpenGLInterop(openclOpenGLInterop);
}

// Reached on paints again and again, and returns early until the settings have decided for OpenCL.
// A canvas painted before that decision can therefore still gain sharing later.
void CBitmapWnd3D::ShareWithOpenCL()
{
    // Tried once OpenCL is decided on: a page drawn with no effect does not
    // start the OpenCL runtime for it.
    CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
    if (sharingTried || settings == nullptr || !settings->GetOpenCLSupportIfDecided())
        return;
    // Set before the attempt, so that a failed one is not repeated with each frame.
    sharingTried = true;
    // Read from left to right: haveOpenCL, which may load the OpenCL runtime, is asked after the
    // setting has allowed sharing. If an OpenCL context is already marked as made, none is created
    // here and this canvas keeps its sharing flag false.
    if (settings->GetOpenCLOpenGLInteropSupport() && cv::ocl::haveOpenCL() && !Lumivex::OpenGL::IsOpenCLContextMade())
    {
        try
        {
            initializeContextFromGL();
            Lumivex::OpenGL::SetOpenCLContextMade(true);
            openclOpenGLInterop = true;
            settings->SetOpenCLOpenGLInteropSupport(true);
        }
        catch (const cv::Exception& e)
        {
            // No sharing: frames go through the CPU instead.
            LUMIVEX_TRACE("OpenCL-OpenGL sharing unavailable: %s\n", e.what());
            openclOpenGLInterop = false;
            // The mark then tells whether OpenCV can make a context without OpenGL. A GPU is tried
            // first and a CPU device when that fails.
            const bool made =
                CanMakeOpenCLContext(cv::ocl::Device::TYPE_GPU) || CanMakeOpenCLContext(cv::ocl::Device::TYPE_CPU);
            Lumivex::OpenGL::SetOpenCLContextMade(made);
        }
    }
    // Writes back the outcome in place of the wish: a setting that was on ends as false when no
    // platform can share.
    if (settings != nullptr)
        settings->SetOpenCLOpenGLInteropSupport(openclOpenGLInterop);
    if (renderer != nullptr)
        renderer->SetOpenCLOpenGLInterop(openclOpenGLInterop);
}

void CBitmapWnd3D::OnPaint(wxPaintEvent&)
{
    // GTK wants the paint acknowledged whatever is drawn.
    wxPaintDC dc(this);
    // Until a size is stored and a renderer attached, no context is made; a later paint tries
    // again.
    if (GetWindowWidth() == 0 || GetWindowHeight() == 0 || renderer == nullptr)
        return;
    if (renderOpenGL == nullptr)
        CreateRenderContext();
    // Without a current context the OpenGL calls of the renderer would have no valid target, so
    // the frame is given up.
    if (!renderOpenGL->SetCurrent(*this))
        return;
    // After CreateRenderContext this is a second call in the same paint, which returns at once if
    // sharing was tried there. On later paints it catches a decision for OpenCL made in the
    // meantime.
    ShareWithOpenCL();
    renderer->OnPaint(this, renderOpenGL);
}

void CBitmapWnd3D::OnMouseMove(wxMouseEvent& event)
{
    if (renderer != nullptr)
        renderer->OnMouseMove(event);
}

void CBitmapWnd3D::OnLButtonDown(wxMouseEvent& event)
{
    if (renderer == nullptr)
        return;
    // The renderer handles the press before the focus moves; key events after that arrive at this
    // canvas and go on through OnKeyDown.
    renderer->OnLButtonDown(event);
    SetFocus();
}

void CBitmapWnd3D::OnRButtonDown(wxMouseEvent& event)
{
    if (renderer == nullptr)
        return;
    renderer->OnRButtonDown(event);
    SetFocus();
}

void CBitmapWnd3D::OnLButtonUp(wxMouseEvent& event)
{
    if (renderer != nullptr)
        renderer->OnLButtonUp(event);
}

void CBitmapWnd3D::OnLDoubleClick(wxMouseEvent& event)
{
    if (renderer != nullptr)
        renderer->OnLDoubleClick(event);
}

void CBitmapWnd3D::OnMouseWheel(wxMouseEvent& event)
{
    if (renderer != nullptr)
        renderer->OnMouseWheel(event);
}

void CBitmapWnd3D::OnKeyDown(wxKeyEvent& event)
{
    if (renderer != nullptr)
        renderer->OnKeyDown(event);
}

void CBitmapWnd3D::OnKeyUp(wxKeyEvent& event)
{
    if (renderer != nullptr)
        renderer->OnKeyUp(event);
}

// Builds the move by hand, because no real motion event exists at these moments. The position is
// the pointer's place on screen in client coordinates and can lie outside the canvas: with the
// client area at (200, 100) and the pointer at (190, 150) it is (-10, 50).
void CBitmapWnd3D::SendButtonUpMove()
{
    if (renderer == nullptr)
        return;
    wxMouseEvent move(wxEVT_MOTION);
    const wxPoint position = ScreenToClient(wxGetMousePosition());
    move.SetPosition(position);
    move.SetEventObject(this);
    move.m_leftDown = false;
    renderer->OnMouseMove(move);
}

// wxWidgets requires a window that captures the mouse to handle this event.
void CBitmapWnd3D::OnMouseCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone; a drag that relied on it must end.
    SendButtonUpMove();
}

void CBitmapWnd3D::OnIdle(wxIdleEvent& event)
{
    if (renderer == nullptr)
        return;
    // Set before OnIdle, so that the renderer already knows of a closing program when it decides
    // on its idle work.
    renderer->SetEndProgram(CMasterWindow::IsEndProgram());
    renderer->OnIdle(event);
}

void CBitmapWnd3D::OnLeaveWindow(wxMouseEvent&)
{
    // ReleaseMouse may be called just by the window that holds the capture, hence the test.
    if (HasCapture())
        ReleaseMouse();
    SendButtonUpMove();
}

void CBitmapWnd3D::OnTimer(wxTimerEvent& event)
{
    if (renderer != nullptr)
        renderer->OnTimer(event);
}

void CBitmapWnd3D::OnCommand(wxCommandEvent& event)
{
    if (renderer != nullptr)
        renderer->OnCommand(event);
}

bool CBitmapWnd3D::HasGLSharingExtension(const std::string& extensions)
{
    // Anywhere in the list, the first place included.
    return extensions.find("cl_khr_gl_sharing") != std::string::npos;
}

// Takes the first platform that lists the extension, has a GLX context to work with and names a
// device for it. Such a platform ends the search even if its context cannot be created; the null
// context then raises the error after the loop. A failed query of the extension list raises at
// once.
cv::ocl::Context CBitmapWnd3D::initializeContextFromGL()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS)
        RaiseInitError("OpenCL: Can't get number of platforms");
    if (count == 0)
        RaiseInitError("OpenCL: No available platforms");
    std::vector<cl_platform_id> platforms(count);
    if (clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS)
        RaiseInitError("OpenCL: Can't get number of platforms");

    // GLX is the only sharing offered here: without a current GLX context
    // (an EGL one on Wayland) no platform can share.
    GLXContext glContext = glXGetCurrentContext();
    Display* display = glXGetCurrentDisplay();

    cl_platform_id platform = nullptr;
    cl_context context = nullptr;
    cl_device_id device = nullptr;
    for (cl_platform_id candidate : platforms)
    {
        size_t size = 0;
        if (clGetPlatformInfo(candidate, CL_PLATFORM_EXTENSIONS, 0, nullptr, &size) != CL_SUCCESS)
            RaiseInitError("OpenCL: Can't get platform extension string");
        std::string extensions(size, '\0');
        if (clGetPlatformInfo(candidate, CL_PLATFORM_EXTENSIONS, size, extensions.data(), nullptr) != CL_SUCCESS)
            RaiseInitError("OpenCL: Can't get platform extension string");
        if (!HasGLSharingExtension(extensions) || glContext == nullptr || display == nullptr)
            continue;
        // An extension function has to be fetched by name for its platform; a null pointer means
        // that the platform does not offer it.
        auto getGLContextInfo = reinterpret_cast<clGetGLContextInfoKHR_fn>(
            clGetExtensionFunctionAddressForPlatform(candidate, "clGetGLContextInfoKHR"));
        if (getGLContextInfo == nullptr)
            continue;
        // Pairs of name and value, closed by 0. The same list serves the device query and
        // clCreateContext, so both refer to the same OpenGL context and display.
        const cl_context_properties properties[] = {CL_GL_CONTEXT_KHR,
                                                    reinterpret_cast<cl_context_properties>(glContext),
                                                    CL_GLX_DISPLAY_KHR,
                                                    reinterpret_cast<cl_context_properties>(display),
                                                    CL_CONTEXT_PLATFORM,
                                                    reinterpret_cast<cl_context_properties>(candidate),
                                                    0};
        cl_device_id glDevice = nullptr;
        // The query can succeed without naming a device, so the status alone is not enough.
        if (getGLContextInfo(properties, CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, sizeof(glDevice), &glDevice, nullptr) !=
                CL_SUCCESS ||
            glDevice == nullptr)
            continue;
        cl_int status = CL_SUCCESS;
        cl_context made = clCreateContext(properties, 1, &glDevice, nullptr, nullptr, &status);
        if (status != CL_SUCCESS || made == nullptr)
        {
            clReleaseDevice(glDevice);
            break;
        }
        platform = candidate;
        context = made;
        device = glDevice;
        break;
    }
    if (context == nullptr)
        RaiseInitError("OpenCL: Can't create context for OpenGL interop");

    // PlatformInfo takes the address of the platform id, not the id itself.
    const cv::ocl::PlatformInfo info(&platform);
    const std::string platformName = info.name();
    Lumivex::OpenGL::SetOpenCLPlatformName(wxString::FromUTF8(platformName));
    cv::ocl::OpenCLExecutionContext execution;
    try
    {
        // On success OpenCV owns one reference of the context and the device:
        // ours go with it, so they are not released here.
        execution = cv::ocl::OpenCLExecutionContext::create(platformName, platform, context, device);
    }
    catch (...)
    {
        clReleaseContext(context);
        clReleaseDevice(device);
        throw;
    }
    // bind makes the context current in OpenCV for the calling thread, so this has to run on the
    // thread that is to use it.
    execution.bind();
    return execution.getContext();
}

// Asks twice, first for the length and then for the text. A failure in either step, or a length of
// zero, gives an empty string, which ChooseOpenCLDevice takes as a reason to skip the device.
std::string CBitmapWnd3D::GetOpenCLDeviceInfoString(void* device, unsigned int parameter)
{
    size_t size = 0;
    cl_int status = clGetDeviceInfo(static_cast<cl_device_id>(device), parameter, 0, nullptr, &size);
    CheckOpenCLError(status);
    if (status != CL_SUCCESS || size == 0)
        return std::string();
    // The size counts the closing zero: the text "GPU" gives 4, and the string is cut back to 3
    // characters below. Left in, the zero would become part of the std::string and make
    // comparisons fail.
    std::string value(size, '\0');
    status = clGetDeviceInfo(static_cast<cl_device_id>(device), parameter, size, value.data(), nullptr);
    CheckOpenCLError(status);
    if (status != CL_SUCCESS)
        return std::string();
    // Without the terminating zero the driver counted in.
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    return value;
}

void* CBitmapWnd3D::ChooseOpenCLDevice(void* platform, unsigned long deviceType, int& index)
{
    index = -1;
    cl_uint count = 0;
    if (clGetDeviceIDs(static_cast<cl_platform_id>(platform), deviceType, 0, nullptr, &count) != CL_SUCCESS ||
        count == 0)
        return nullptr;
    std::vector<cl_device_id> devices(count);
    if (clGetDeviceIDs(static_cast<cl_platform_id>(platform), deviceType, count, devices.data(), nullptr) != CL_SUCCESS)
        return nullptr;
    for (cl_uint i = 0; i < count; ++i)
    {
        cl_device_type type = 0;
        if (clGetDeviceInfo(devices[i], CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS)
            continue;
        // The type is a set of bits, and deviceType may have asked for more than GPUs, for example
        // CL_DEVICE_TYPE_ALL, so the GPU bit is tested on the device itself.
        if ((type & CL_DEVICE_TYPE_GPU) == 0)
            continue;
        const std::string deviceName = GetOpenCLDeviceInfoString(devices[i], CL_DEVICE_NAME);
        if (deviceName.empty())
            continue;
        if (!HasGLSharingExtension(GetOpenCLDeviceInfoString(devices[i], CL_DEVICE_EXTENSIONS)))
            continue;
        LUMIVEX_TRACE("Device found : %s \n", deviceName.c_str());
        // The place in the list for deviceType, with skipped devices counted: a CPU, a GPU without
        // sharing and a GPU with it give index 2.
        index = static_cast<int>(i);
        return devices[i];
    }
    return nullptr;
}
