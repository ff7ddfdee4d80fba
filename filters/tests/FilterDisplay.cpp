/*
 * Shows a picture in a real window and drives one open filter over it from paints and mouse
 * events, keeping the resulting pixels for comparison. A display builds frame, canvas and render,
 * then turns the event loop until the engine exists and a first paint is done. Mouse handlers and
 * opening a filter only mark a preview as due; the work happens in a later paint, which the caller
 * waits for by watching the paint counter. The filter and its record are held as plain pointers,
 * so they have to stay alive until the filter is closed.
 */
#include "filters/tests/FilterDisplay.h"

#include "filters/Draw.h"
#include "filters/FilterWindowParam.h"
#include "libFiltre/FiltreEffet.h"
#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"

#include <opencv2/imgproc.hpp>
#include <wx/weakref.h>

#include <algorithm>

namespace filtertest
{
// The picture comes back as a raw pointer from new, so the caller has to delete it or hand it to
// an owner such as PictureDisplay.
CPicture* Named(const cv::Mat& pixels)
{
    auto* picture = new CPicture();
    picture->SetPicture(pixels);
    picture->SetFilename("scene.png");
    return picture;
}

cv::Mat Direct(const cv::Mat& pixels, const std::function<int(CFiltreEffet&)>& operation)
{
    CPicture holder;
    holder.SetPicture(pixels);
    const bool useOpenCL = false;
    CFiltreEffet cpu(CRgbaColor(), useOpenCL, &holder);
    operation(cpu);
    cv::Mat out;
    cpu.GetBitmap(out, true);
    return out;
}

CLumivexConfigParam& Settings()
{
    // Made on the first call and not deleted here, so references stay valid even while other
    // statics are torn down at exit.
    static CLumivexConfigParam* settings = [] {
        auto* made = new CLumivexConfigParam();
        CConfigParamInit::Initialize(made);
        return made;
    }();
    return *settings;
}

CViewRender::CViewRender() : CBitmapWndRender(nullptr, wxID_ANY, CThemeBitmapWindow())
{
}

CViewRender::~CViewRender() = default;

int CViewRender::AfterInterpolation(int&, int&)
{
    // Runs before the filter's work, so the callback meets the view without it.
    if (onView)
        onView(*this);
    if (filter != nullptr && filtreEffet != nullptr)
    {
        filter->ApplyPreviewEffectSource(record, this, filtreEffet, tool.get());
        if (filter->NeedRefresh())
            needUpdatePreview = true;
    }
    if (filtreEffet != nullptr)
        filtreEffet->GetBitmap(shownView, false);
    return 0;
}

void CViewRender::OpenFilter(CFilterWindowParam* opened, CEffectParameter* edited)
{
    filter = opened;
    record = edited;
    tool.reset(filter != nullptr ? filter->CreateDrawTool() : nullptr);
    if (tool)
    {
        tool->SetPictureRect(
            wxRect(0, 0, static_cast<int>(GetBitmapWidthWithRatio()), static_cast<int>(GetBitmapHeightWithRatio())));
        tool->SetRatio(ratio);
    }
    if (filter != nullptr && filter->NeedPreview())
        needUpdatePreview = true;
}

void CViewRender::CloseFilter()
{
    filter = nullptr;
    record = nullptr;
    tool.reset();
}

void CViewRender::ReplaceTool(Lumivex::FiltreEffet::CDraw* other)
{
    tool.reset(other);
}

wxPoint CViewRender::PictureOrigin()
{
    // Half the free space: a canvas 128 wide with a picture 64 wide gives 32. A picture wider than
    // the canvas would give a negative offset, which becomes 0.
    const int left = std::max(0, (CanvasWidth() - static_cast<int>(GetBitmapWidthWithRatio())) / 2);
    const int top = std::max(0, (CanvasHeight() - static_cast<int>(GetBitmapHeightWithRatio())) / 2);
    return wxPoint(left, top);
}

void CViewRender::ApplyPreview()
{
    if (filter == nullptr || filtreEffet == nullptr)
        return;
    filter->ApplyPreviewEffect(record, this, filtreEffet, tool.get());
    filter->NeedResize();
    filtreEffet->GetBitmap(previewed, true);
    ++previews;
}

void CViewRender::ToolPosition(const wxMouseEvent& event, int& x, int& y)
{
    const wxPoint origin = PictureOrigin();
    x = event.GetX() - origin.x;
    y = event.GetY() - origin.y;
    tool->SetScaleFactor(scaleFactor);
}

void CViewRender::OnLButtonDown(wxMouseEvent& event)
{
    CBitmapWndRender::OnLButtonDown(event);
    if (filter == nullptr || !tool || !filter->UseMouseTool())
        return;
    int x = 0;
    int y = 0;
    ToolPosition(event, x, y);
    const int hpos = GetHPos();
    const int vpos = GetVPos();
    tool->MouseClick(x, y, hpos, vpos, ratio);
    needUpdatePreview = true;
    if (parentRender != nullptr)
        parentRender->Refresh(false);
}

void CViewRender::OnMouseMove(wxMouseEvent& event)
{
    CBitmapWndRender::OnMouseMove(event);
    if (filter == nullptr || !tool || !filter->UseMouseTool())
        return;
    int x = 0;
    int y = 0;
    ToolPosition(event, x, y);
    const int hpos = GetHPos();
    const int vpos = GetVPos();
    // Only a drag makes a new preview due; hovering just tells the tool where the pointer is.
    if (event.LeftIsDown())
    {
        tool->MouseDrag(x, y, hpos, vpos, ratio);
        needUpdatePreview = true;
        if (parentRender != nullptr)
            parentRender->Refresh(false);
    }
    else if (filter->TrackMouseHover())
    {
        tool->MouseMove(x, y, hpos, vpos, ratio);
    }
    filter->SetCursor();
}

PictureDisplay::PictureDisplay(CPicture* picture, bool openCL, const wxSize& size)
{
    // Set before the canvas exists, because the engine is made later, while the loop below runs.
    // The setting is shared by all displays.
    Settings().SetOpenCLSupport(openCL ? 1 : 0);
    frame = LumivexTest::MakeFrame(size.x, size.y);
    canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
    canvas->SetSize(frame->GetClientSize());
    render = new CViewRender();
    canvas->SetRenderInterface(render);
    render->SetBitmap(picture);
    LumivexTest::RunUntil([this] { return render->GetFiltreEffet() != nullptr && render->paints > 0; }, 10000);
}

PictureDisplay::~PictureDisplay()
{
    // Destroy() only schedules the frame's deletion for an idle time that
    // a slow machine may reach after any fixed wait: until then its canvas
    // still gets paints and pointer events, which must not reach the
    // render deleted here.
    canvas->UpdateRenderInterface(nullptr);
    render->CloseFilter();
    // The weak reference turns null when the frame is really gone, which ends the wait; the render
    // is deleted after that.
    wxWeakRef<wxFrame> shown(frame);
    frame->Destroy();
    LumivexTest::RunUntil([&shown] { return !shown; }, 10000);
    delete render;
}

bool PictureDisplay::Paint()
{
    // Read before the refresh, so that only a paint after this call can end the wait.
    const int before = render->paints;
    canvas->Refresh(false);
    return LumivexTest::RunUntil([this, before] { return render->paints > before; }, 10000);
}

cv::Mat MarkedScene(int width, int height)
{
    // Multiplying before dividing keeps the gradient in integers: at 64 × 48, blue climbs from 40
    // to 187 and green from 60 to 177, away from 0 and 255.
    cv::Mat scene(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            scene.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(40 + 150 * x / width), static_cast<uchar>(60 + 120 * y / height),
                          static_cast<uchar>(90 + (x + y) % 50));
    cv::rectangle(scene, cv::Rect(0, 0, width / 5, height / 5), cv::Scalar(0, 0, 255), cv::FILLED);
    cv::rectangle(scene, cv::Rect(width - width / 6, height - height / 6, width / 6, height / 6), cv::Scalar(0, 255, 0),
                  cv::FILLED);
    return scene;
}

cv::Mat Bgr(const cv::Mat& picture)
{
    cv::Mat out;
    if (picture.channels() == 4)
        cv::cvtColor(picture, out, cv::COLOR_BGRA2BGR);
    else
        out = picture.clone();
    return out;
}

int MaxDifference(const cv::Mat& a, const cv::Mat& b)
{
    const cv::Mat x = Bgr(a), y = Bgr(b);
    // 256 is more than two 8-bit values can differ by, so a mismatch in size fails any tolerance
    // up to 255.
    if (x.size() != y.size() || x.type() != y.type())
        return 256;
    if (x.empty())
        return 0;
    return static_cast<int>(cv::norm(x, y, cv::NORM_INF));
}
}
