/*
 * Gives the viewer tests a shown window and pictures whose drawing can be measured. A rig prepares
 * the process, shows a canvas and attaches a viewer that copies the back buffer after rendering;
 * waiting for a paint means running the event loop until that viewer's paint counter rises.
 * Flat-coloured pictures make the captured pixels easy to check, and an event filter lets a test
 * choose when events of one type are delivered.
 */
#include "viewer/tests/ViewerTestSupport.h"

#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"
#include "settings/LumivexConfigParam.h"

#include <GL/gl.h>
#include <algorithm>
#include <opencv2/core.hpp>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <opencv2/imgproc.hpp>

namespace ViewerTest
{
void SetUpProcess()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so later rigs in the same process return at once.
    done = true;
    if (CConfigParamInit::GetConfigParam() == nullptr)
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    CConfigParamInit::GetConfigParam()->SetOpenCLSupport(0);
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
}

CaptureViewer::CaptureViewer(Lumivex::Window::CBitmapInterface* owner)
    : CBitmapWndViewer(nullptr, wxID_ANY, CThemeBitmapWindow(), owner)
{
}

void CaptureViewer::AfterRender()
{
    CBitmapWndViewer::AfterRender();
    ++paints;
    // The frame in the canvas's pixels (twice its units at GDK_SCALE=2).
    const int w = UnitsToPixels(GetWidth());
    const int h = UnitsToPixels(GetHeight());
    cv::Mat rgb(h, w, CV_8UC3);
    glFinish();
    glReadBuffer(GL_BACK);
    // The matrix rows are packed without padding. With GL's default alignment of 4, a width of 333
    // (999 bytes a row) would be written as 1000 bytes a row, shearing the image and running past
    // the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data);
    // GL delivers the bottom row first; flip code 0 turns the rows over.
    cv::flip(rgb, frame, 0);
    // A canvas without area gives an empty frame that has no centre pixel to read; the paint still
    // counts.
    if (!frame.empty())
        paintedSteps.emplace_back(GetStep(), frame.at<cv::Vec3b>(h / 2, w / 2));
}

void CaptureViewer::OnTimer(wxTimerEvent& event)
{
    // Asked before the base class handles the tick, so the count rests on the state in which the
    // tick arrived.
    if (event.GetId() == Lumivex::Control::kTransitionTimerId && IsTransitionRunning())
        ++stepTicks;
    CBitmapWndViewer::OnTimer(event);
}

ViewerRig::ViewerRig(int width, int height)
{
    SetUpProcess();
    frame = LumivexTest::MakeFrame(width, height, "viewer test");
    canvas = new Lumivex::Window::CBitmapWnd3D(frame, wxID_ANY);
    viewer = std::make_unique<CaptureViewer>(&owner);
    canvas->SetRenderInterface(viewer.get());
    canvas->SetSize(0, 0, width, height);
    LumivexTest::RunUntil([this] { return canvas->IsShownOnScreen(); }, 2000);
    LumivexTest::RunFor(50);
}

ViewerRig::~ViewerRig()
{
    // The canvas lets go of the viewer first. Destroy() on a frame only queues its deletion, so
    // the event loop runs briefly to carry it out while the viewer still exists, and the viewer
    // goes last.
    canvas->UpdateRenderInterface(nullptr);
    frame->Destroy();
    LumivexTest::RunFor(20);
    viewer.reset();
}

bool ViewerRig::Paint()
{
    // Read before the refresh, so a paint made within Update() already satisfies the wait; false
    // means that none came in 3 seconds.
    const int before = viewer->paints;
    canvas->Refresh(false);
    canvas->Update();
    return LumivexTest::RunUntil([&] { return viewer->paints > before; }, 3000);
}

bool ViewerRig::WaitForPaint()
{
    // Requests no paint itself, and one finished before this call does not count.
    const int before = viewer->paints;
    return LumivexTest::RunUntil([&] { return viewer->paints > before; }, 3000);
}

CPicture* MakeQuadrants(int width, int height, const wxString& name)
{
    cv::Mat m(height, width, CV_8UC4);
    // Halves round down and the right and bottom parts take the odd pixel: a width of 5 splits
    // into 2 and 3.
    const int hw = width / 2;
    const int hh = height / 2;
    m(cv::Rect(0, 0, hw, hh)).setTo(cv::Scalar(0, 0, 255, 255));
    m(cv::Rect(hw, 0, width - hw, hh)).setTo(cv::Scalar(0, 255, 0, 255));
    m(cv::Rect(0, hh, hw, height - hh)).setTo(cv::Scalar(255, 0, 0, 255));
    m(cv::Rect(hw, hh, width - hw, height - hh)).setTo(cv::Scalar(0, 255, 255, 255));
    auto* picture = new CPicture();
    picture->SetPicture(m);
    picture->SetFilename(name);
    return picture;
}

CPicture* MakePlain(int width, int height, const cv::Scalar& bgr, const wxString& name)
{
    cv::Mat m(height, width, CV_8UC4, cv::Scalar(bgr[0], bgr[1], bgr[2], 255));
    auto* picture = new CPicture();
    picture->SetPicture(m);
    picture->SetFilename(name);
    return picture;
}

CPicture* MakeBands(int width, int height, int band, const wxString& name)
{
    cv::Mat m(height, width, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    // Paints the blue bands over red, the last one clipped to the matrix: width 10 and band 4 give
    // red 0-3, blue 4-7, red 8-9. The band must be at least 1, or x would not advance.
    for (int x = band; x < width; x += 2 * band)
        m(cv::Rect(x, 0, std::min(band, width - x), height)).setTo(cv::Scalar(255, 0, 0, 255));
    auto* picture = new CPicture();
    picture->SetPicture(m);
    picture->SetFilename(name);
    return picture;
}

double MeasuredBandScale(const wxImage& capture, int y, int band, int pictureWidth, double pixelsPerUnit)
{
    if (!capture.IsOk() || y < 0 || y >= capture.GetHeight() || band < 1 || pictureWidth < 1)
        return -1.0;
    // The picture's pixels have no green (red, blue, or a blend of them at
    // an edge); the background is a grey, light or dark.
    // The viewer's arrows lie at both ends of the middle row.
    const int margin = static_cast<int>(40 * pixelsPerUnit);
    // From here on the right limit of the scan, not the capture's width.
    const int width = capture.GetWidth() - margin;
    int first = -1;
    int last = -1;
    std::vector<double> edges;
    int previous = 0;  // 1 red, 2 blue
    int previousAt = -1;
    for (int x = margin; x < width; ++x)
    {
        const int r = capture.GetRed(x, y);
        const int g = capture.GetGreen(x, y);
        const int b = capture.GetBlue(x, y);
        // Skips the background: a light grey fails on its green, a dark one such as (20, 20, 20)
        // on having neither red nor blue.
        if (g >= 30 || std::max(r, b) < 100)
            continue;
        if (first < 0)
            first = x;
        last = x;
        // A blended pixel widens the drawn extent but has no clear colour. The edge is put midway
        // between its clear neighbours: red at 99 and blue at 101 give 100.
        if (std::abs(r - b) < 64)
            continue;  // the blend at an edge
        const int kind = r > b ? 1 : 2;
        if (previous != 0 && kind != previous)
            edges.push_back((previousAt + x) * 0.5);
        previous = kind;
        previousAt = x;
    }
    const double unitsPerPixel = 1.0 / pixelsPerUnit;
    // Averages over all the gaps, which are one fewer than the edges: edges at 100, 150 and 200
    // with bands of 100 at one pixel per unit give 100 / 2 / 100 = 0.5.
    if (edges.size() >= 3)
        return (edges.back() - edges.front()) / (edges.size() - 1) * unitsPerPixel / band;
    // Background must show on both sides, or the picture may be cut off and its extent too short.
    // Columns 150 to 349 of a picture 400 wide give 200 / 400 = 0.5.
    if (first > margin && last >= 0 && last < width - 1)
        return (last - first + 1) * unitsPerPixel / pictureWidth;
    return -1.0;
}

bool NearRGB(const cv::Vec3b& pixel, int red, int green, int blue, int tolerance)
{
    // The channels are in the order of CaptureViewer's frame, red first. The tolerance is
    // inclusive: with 3, a value of 252 matches 255 and 251 does not.
    return std::abs(pixel[0] - red) <= tolerance && std::abs(pixel[1] - green) <= tolerance &&
           std::abs(pixel[2] - blue) <= tolerance;
}

EventHolder::EventHolder(wxEventType eventType) : type(eventType)
{
    wxEvtHandler::AddFilter(this);
}

EventHolder::~EventHolder()
{
    // After Release() the filter is already gone; events still held are deleted without being
    // delivered.
    if (holding)
        wxEvtHandler::RemoveFilter(this);
    for (auto& [event, target] : held)
        delete event;
}

int EventHolder::FilterEvent(wxEvent& event)
{
    if (!holding || event.GetEventType() != type)
        return Event_Skip;
    // A clone is kept because the original belongs to its sender and may end with this call.
    // Event_Processed then stops wxWidgets from passing the original on.
    held.emplace_back(event.Clone(), static_cast<wxEvtHandler*>(event.GetEventObject()));
    return Event_Processed;
}

void EventHolder::Release(const bool& newestFirst)
{
    // The filter goes before the delivery below, since ProcessEvent() consults the filters again.
    if (holding)
        wxEvtHandler::RemoveFilter(this);
    holding = false;
    if (newestFirst)
        std::reverse(held.begin(), held.end());
    // Moved to a local list, so Count() is already 0 for a handler that asks during delivery.
    std::vector<std::pair<wxEvent*, wxEvtHandler*>> events;
    events.swap(held);
    for (auto& [event, target] : events)
    {
        if (target != nullptr)
            target->ProcessEvent(*event);
        delete event;
    }
}

namespace
{
// Recurses depth first: a group A with rows b and c becomes "A(b,c)", and a group without children
// "A()".
std::string DescribeNode(const Lumivex::Window::CTreeDataTree::iterator_base& node)
{
    using Tree = Lumivex::Window::CTreeDataTree;
    std::string text = (*node)->GetKey().ToStdString();
    if (!(*node)->IsParent())
        return text;
    text += "(";
    bool first = true;
    for (Tree::sibling_iterator child = Tree::children_begin(node); child != Tree::children_end(node); ++child)
    {
        text += (first ? "" : ",") + DescribeNode(child);
        first = false;
    }
    return text + ")";
}
}

std::string DescribeTree(Lumivex::Window::CTreeDataTree& tree)
{
    std::string text;
    // Steps from sibling to sibling, leaving the deeper levels to DescribeNode. The null check
    // covers an empty tree, which yields an empty text.
    for (Lumivex::Window::CTreeDataTree::sibling_iterator top(tree.begin().node, nullptr);
         top.node != nullptr && top != tree.end(); ++top)
        text += (text.empty() ? "" : " ") + DescribeNode(top);
    return text;
}

wxString MakeTempFolder(const wxString& name)
{
    wxString base = wxFileName::GetTempDir();
    // The process id keeps test programs running at the same time out of each other's folders.
    wxFileName folder(base + "/lumivex-viewer-" + wxString::Format("%d", static_cast<int>(getpid())), "");
    folder.AppendDir(name);
    folder.Mkdir(0777, wxPATH_MKDIR_FULL);
    return folder.GetPath();
}
}
