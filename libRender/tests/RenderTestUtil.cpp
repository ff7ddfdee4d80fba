/*
 * Builds a shown canvas with a renderer whose results a test can inspect. RenderRig puts a
 * RecordingHost in a frame and the canvas in the host; events posted to the host end up in its
 * list, while CaptureRender copies each finished frame into a matrix and counts it. The waiting
 * methods compare that count before and after, so a test knows a new frame came. The renderer must
 * outlive the canvas's use of it, which fixes the order of the teardown.
 */
#include "libRender/tests/RenderTestUtil.h"

#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libRender/RenderEvents.h"
#include "libWindow/WindowEvents.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <GL/gl.h>

namespace LumivexTest
{
RecordingHost::RecordingHost(wxWindow* parent, const wxSize& size) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size)
{
    for (const int type : {wxEVENT_SETCONTROLSIZE, wxEVENT_SETPOSITION, wxEVENT_LEFTPOSITION, wxEVENT_RIGHTPOSITION,
                           wxEVENT_TOPPOSITION, wxEVENT_BOTTOMPOSITION})
        Connect(wxID_ANY, wxID_ANY, type, wxCommandEventHandler(RecordingHost::OnPosted));
    Connect(wxID_ANY, wxEVT_TEXT, wxCommandEventHandler(RecordingHost::OnPosted));
}

void RecordingHost::OnPosted(wxCommandEvent& event)
{
    PostedEvent posted;
    posted.type = event.GetEventType();
    posted.value = event.GetInt();
    // Moves text events to a range of their own, so that an id cannot be taken for an event type:
    // id 110 is recorded as 100110.
    if (posted.type == wxEVT_TEXT)
        posted.type = Text(event.GetId());
    if (event.GetEventType() == wxEVENT_SETCONTROLSIZE || event.GetEventType() == wxEVENT_SETPOSITION)
    {
        // The receiver frees the arrays.
        int* values = static_cast<int*>(event.GetClientData());
        posted.value = values[0];
        posted.second = values[1];
        delete[] values;
        event.SetClientData(nullptr);
    }
    events.push_back(posted);
}

bool RecordingHost::Has(int type) const
{
    for (const PostedEvent& e : events)
        if (e.type == type)
            return true;
    return false;
}

PostedEvent RecordingHost::Last(int type) const
{
    // Searches from the newest event back. Without a match the caller gets a PostedEvent of zeros,
    // so Has tells a missing event from one with value 0.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->type == type)
            return *it;
    return PostedEvent();
}

CaptureRender::CaptureRender(Lumivex::Window::CSliderInterface* slider, wxWindowID target)
    : CBitmapWndRender(slider, target, CThemeBitmapWindow())
{
}

void CaptureRender::AfterRender()
{
    ++paints;
    // The frame in the canvas's pixels (twice its units at GDK_SCALE=2).
    const int w = UnitsToPixels(GetWidth());
    const int h = UnitsToPixels(GetHeight());
    cv::Mat rgb(h, w, CV_8UC3);
    glFinish();
    glReadBuffer(GL_BACK);
    // OpenGL pads rows to 4 bytes by default, while this matrix has none: a row of 101 pixels
    // takes 303 bytes, and a padded 304 would shift each following row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    // OpenGL delivers the bottom row first; flipping makes row 0 the top one.
    cv::flip(rgb, frame, 0);
}

void CaptureRender::ApplyPreview()
{
    ++previews;
    if (negateOnPreview && filtreEffet != nullptr)
    {
        filtreEffet->SetPreview(false);
        filtreEffet->Negatif();
    }
}

int CaptureRender::AfterInterpolation(int& width, int& height)
{
    // Thrown inside the paint's try block, after the view was computed and before any texture is
    // filled.
    if (failAfterInterpolation)
        CV_Error(cv::Error::StsBadSize, "view refused by the test");
    return CBitmapWndRender::AfterInterpolation(width, height);
}

void CaptureRender::RequestPreview()
{
    needUpdatePreview = true;
    UpdateRender();
}

CPicture* MakeQuadrants(int width, int height)
{
    cv::Mat m(height, width, CV_8UC4);
    // Halves round down, and the right and lower parts take the rest: a width of 5 splits into 2
    // and 3, leaving no pixel unset.
    const int hw = width / 2;
    const int hh = height / 2;
    m(cv::Rect(0, 0, hw, hh)).setTo(cv::Scalar(0, 0, 255, 255));
    m(cv::Rect(hw, 0, width - hw, hh)).setTo(cv::Scalar(0, 255, 0, 255));
    m(cv::Rect(0, hh, hw, height - hh)).setTo(cv::Scalar(255, 0, 0, 255));
    m(cv::Rect(hw, hh, width - hw, height - hh)).setTo(cv::Scalar(0, 255, 255, 255));
    auto* picture = new CPicture();
    picture->SetPicture(m);
    picture->SetFilename("quadrants.png");
    return picture;
}

RenderRig::RenderRig(int width, int height, wxWindowID target, Lumivex::Window::CSliderInterface* slider)
{
    TestSettings();
    frame = MakeFrame(width, height, "render test");
    host = new RecordingHost(frame, wxSize(width, height));
    canvas = new Lumivex::Window::CBitmapWnd3D(host, wxID_ANY);
    render = std::make_unique<CaptureRender>(slider, target);
    canvas->SetRenderInterface(render.get());
    canvas->SetSize(0, 0, width, height);
    RunUntil([this] { return canvas->IsShownOnScreen(); }, 2000);
    RunFor(50);
}

RenderRig::~RenderRig()
{
    // The canvas may still see events while it is being destroyed: it must
    // not reach the renderer that goes next.
    canvas->UpdateRenderInterface(nullptr);
    // A top-level window is deleted later, from the event loop; the short run lets that happen
    // before the renderer is freed.
    frame->Destroy();
    RunFor(20);
    render.reset();
}

bool RenderRig::Paint()
{
    // Read before the repaint is requested, since Update may paint at once and the new frame would
    // otherwise be missed.
    const int before = render->paints;
    canvas->Refresh(false);
    canvas->Update();
    return RunUntil([&] { return render->paints > before; }, 3000);
}

bool RenderRig::WaitForRepaint()
{
    const int before = render->paints;
    return RunUntil([&] { return render->paints > before; }, 3000);
}

bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance)
{
    return std::abs(pixel[0] - red) <= tolerance && std::abs(pixel[1] - green) <= tolerance &&
           std::abs(pixel[2] - blue) <= tolerance;
}

CLumivexConfigParam* TestSettings()
{
    // One settings object serves the whole process, so a value changed by one test stays for the
    // next unless it is set back.
    if (CConfigParamInit::GetConfigParam() == nullptr)
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    return CConfigParamInit::GetConfigParam();
}
}
