// The show-element control in picture mode on a shown frame: the picture
// fitted above the viewer toolbar (screen pixels), the bars toggled by event
// 104, the kept copy of the last picture, and the toolbars' commands.
#include "viewer/tests/ViewerTestSupport.h"
#include "viewer/tests/ZoomSession.h"

#include "libUtility/Picture.h"
#include "libRender/BitmapWnd3D.h"
#include "libWindow/IntArrayEvent.h"
#include "libWindow/WindowEvents.h"
#include "libWindow/ScrollbarWnd.h"
#include "libWindow/ToolbarSlide.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "theme/MainTheme.h"
#include "theme/MainThemeInit.h"
#include "tests/guiharness/GuiHarness.h"
#include "viewer/BitmapToolbar.h"
#include "viewer/ShowElement.h"

#include <gtest/gtest.h>

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using namespace LumivexTest;
using Lumivex::Control::CBitmapToolbar;
using Lumivex::Control::CShowElement;

namespace
{
class ShowElementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetUpProcess();
        CConfigParamInit::GetConfigParam()->SetNumEffect(0);
        frame = MakeFrame(600, 400, "show element");
        canvasId = wxWindow::NewControlId();
        element = new CShowElement(frame, wxID_ANY, canvasId, 58, &owner,
                                   Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
        element->SetSize(0, 0, 600, 400);
        RunUntil([&] { return element->GetCanvas()->IsShownOnScreen(); }, 2000);
        RunFor(100);
    }
    void TearDown() override
    {
        frame->Destroy();
        RunFor(50);
    }
    wxImage Screen() { return CaptureWindow(element); }
    RecordingOwner owner;
    wxFrame* frame = nullptr;
    CShowElement* element = nullptr;
    wxWindowID canvasId = 0;
};

bool Is(const wxImage& image, int x, int y, int r, int g, int b)
{
    return Near(PixelAt(image, x, y), wxColour(r, g, b), 8);
}
}

TEST_F(ShowElementTest, PictureIsFittedAboveTheToolbar)
{
    ASSERT_TRUE(element->SetBitmap(MakeQuadrants(800, 600), false));
    RunFor(300);
    const int toolbarHeight = element->GetToolbar()->GetPreferredHeight();
    ASSERT_GT(toolbarHeight, 0);
    EXPECT_TRUE(element->GetToolbar()->IsShown());
    EXPECT_EQ(element->GetCanvas()->GetClientSize().GetHeight() + toolbarHeight, 400);
    EXPECT_EQ(element->GetToolbar()->GetPosition().y, 400 - toolbarHeight);

    const wxImage screen = Screen();
    ASSERT_TRUE(screen.IsOk());
    SaveCapture(screen, "showelement_fitted");
    // 800 x 600 into 600 x (400 - h): height-bound, centred.
    const int area = 400 - toolbarHeight;
    const int width = 800 * area / 600;
    const int left = (600 - width) / 2;
    EXPECT_TRUE(Is(screen, left + width / 4, area / 4, 255, 0, 0))
        << PixelAt(screen, left + width / 4, area / 4).GetAsString();
    EXPECT_TRUE(Is(screen, left + 3 * width / 4, area / 4, 0, 255, 0));
    EXPECT_TRUE(Is(screen, left + width / 4, 3 * area / 4, 0, 0, 255));
    EXPECT_TRUE(Is(screen, left + 3 * width / 4, 3 * area / 4, 255, 255, 0));
    EXPECT_FALSE(Is(screen, left + width / 4, area + toolbarHeight / 2, 0, 0, 255))
        << "the toolbar is under the picture";
    if (left > 40)
    {
        EXPECT_FALSE(Is(screen, left / 2, area / 4, 255, 0, 0)) << "nothing of the picture beside it";
    }
}

TEST_F(ShowElementTest, Event104TogglesTheBars)
{
    ASSERT_TRUE(element->SetBitmap(MakeQuadrants(800, 600), false));
    RunFor(200);
    // The pointer away from the toolbar, which the hide step leaves alone
    // while the pointer is over it.
    MouseMoveTo(element, 300, 100);
    wxCommandEvent toggle(wxEVT_TEXT, Lumivex::Control::wxEVENT_SHOWTOOLBAR);
    element->GetEventHandler()->AddPendingEvent(toggle);
    RunFor(200);
    EXPECT_FALSE(element->GetToolbar()->IsShown());
    EXPECT_FALSE(element->AreBarsShown());
    EXPECT_FALSE(element->GetViewer()->AreArrowsShown());
    EXPECT_EQ(element->GetCanvas()->GetClientSize().GetHeight(), 400);
    EXPECT_TRUE(element->GetScrollWindow()->IsShowVerticalScroll()) << "fullscreen off keeps the scroll bars";

    element->GetEventHandler()->AddPendingEvent(toggle);
    RunFor(200);
    EXPECT_TRUE(element->GetToolbar()->IsShown());
    EXPECT_TRUE(element->GetViewer()->AreArrowsShown());
    EXPECT_EQ(element->GetCanvas()->GetClientSize().GetHeight(), 400 - element->GetToolbar()->GetPreferredHeight());

    element->SetFullscreen(true);
    element->HideToolbar();
    EXPECT_FALSE(element->GetScrollWindow()->IsShowVerticalScroll());
    EXPECT_FALSE(element->GetScrollWindow()->IsShowHorizontalScroll());
}

TEST_F(ShowElementTest, KeepsACopyOfTheLastPictureOnlyWhenItIsNoThumbnail)
{
    ASSERT_TRUE(element->SetBitmap(MakePlain(50, 40, cv::Scalar(255, 0, 0), "first.png"), false));
    CPicture* second = MakePlain(60, 30, cv::Scalar(0, 255, 0), "second.png");
    ASSERT_TRUE(element->SetBitmap(second, false));
    const CPicture* kept = element->GetKeptPicture();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, second);
    EXPECT_EQ(kept->GetFilename(), "second.png");
    EXPECT_EQ(kept->GetWidth(), 60);
    EXPECT_EQ(kept->GetMatrix().at<cv::Vec4b>(5, 5)[1], 255);

    ASSERT_TRUE(element->SetBitmap(MakePlain(20, 20, cv::Scalar(0, 0, 255), "thumb.png"), true));
    EXPECT_EQ(element->GetKeptPicture(), nullptr);
}

TEST_F(ShowElementTest, ShowKeptPictureGivesTheCopyBackToTheViewer)
{
    ASSERT_TRUE(element->SetBitmap(MakePlain(50, 40, cv::Scalar(255, 0, 0), "kept.png"), false));
    element->ShowKeptPicture();
    EXPECT_EQ(element->GetKeptPicture(), nullptr);
    std::unique_ptr<CPicture> shown(element->GetViewer()->GetBitmap(true));
    RunFor(200);
    shown.reset(element->GetBitmap(true));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetFilename(), "kept.png");
    // With nothing kept, the next ordinary picture comes without transition.
    element->ShowKeptPicture();
    CConfigParamInit::GetConfigParam()->SetNumEffect(301);
    CPicture* next = MakePlain(50, 40, cv::Scalar(0, 255, 0), "next.png");
    ASSERT_TRUE(element->SetBitmap(next, false));
    EXPECT_FALSE(element->GetViewer()->IsTransitionRunning());
    CConfigParamInit::GetConfigParam()->SetNumEffect(0);
}

TEST_F(ShowElementTest, TransitionSettingSendsOrdinaryPicturesThroughTheTransition)
{
    CConfigParamInit::GetConfigParam()->SetNumEffect(301);
    ASSERT_TRUE(element->SetBitmap(MakePlain(50, 40, cv::Scalar(255, 0, 0), "a.png"), false));
    ASSERT_TRUE(element->SetBitmap(MakePlain(50, 40, cv::Scalar(0, 255, 0), "b.png"), false));
    EXPECT_TRUE(element->GetViewer()->IsTransitionRunning());
    ASSERT_TRUE(RunUntil([&] { return owner.transitionEnds >= 1; }, 5000));
    CConfigParamInit::GetConfigParam()->SetNumEffect(0);
}

TEST_F(ShowElementTest, ZoomButtonsKeepTheSliderInsideItsTable)
{
    ASSERT_TRUE(element->SetBitmap(MakeQuadrants(800, 600), false));
    RunFor(200);
    CBitmapToolbar* toolbar = element->GetToolbar();
    const int last = static_cast<int>(CShowElement::GetZoomTable().size()) - 1;
    for (int i = 0; i < 40; ++i)
        toolbar->EventManager(CBitmapToolbar::kZoomIn);
    EXPECT_EQ(element->GetViewer()->GetZoomIndex(), last);
    EXPECT_EQ(toolbar->GetSlider()->GetPosition(), last);
    for (int i = 0; i < 40; ++i)
        toolbar->EventManager(CBitmapToolbar::kZoomOut);
    EXPECT_EQ(toolbar->GetSlider()->GetPosition(), 0);
    EXPECT_GE(element->GetViewer()->GetZoomIndex(), 0);
    toolbar->EventManager(CBitmapToolbar::kShrink);
    EXPECT_TRUE(element->GetViewer()->IsShrink());
    // The slider's knob reaches the viewer.
    toolbar->SlidePosChange(14);
    EXPECT_EQ(element->GetViewer()->GetZoomIndex(), 14);
    EXPECT_FLOAT_EQ(element->GetViewer()->GetRatio(), 1.0f);
}

// A page shown as a smaller rendering of itself (as the PDF viewer shows a
// page fitted to the screen, 300 dpi made only for a zoom): the number
// beside the slider is the scale the page is drawn at, counted against the
// whole page, from the fit through every way of zooming and both limits.
TEST_F(ShowElementTest, TheZoomNumberIsTheScaleThePageIsDrawnAt)
{
    ASSERT_TRUE(element->SetBitmap(
        MakeBands(500, 375, 25), false, [] { return MakeBands(2000, 1500, 100); }, wxSize(2000, 1500)));
    RunFor(300);
    ASSERT_TRUE(element->GetViewer()->IsReducedPicture());
    // Fitted by its height: a quarter of the canvas's height in picture
    // pixels of the smaller rendering, the whole page's a quarter of that.
    const int fit = static_cast<int>(std::lround(100.0 * element->GetCanvas()->GetClientSize().GetHeight() / 1500.0));
    EXPECT_EQ(ShownZoomNumber(element), std::to_string(fit));
    RunZoomSteps(element, {2000, 100}, ZoomSessionSteps(element), "showelement_zoom");
    EXPECT_FALSE(element->GetViewer()->IsReducedPicture());
}

// A picture so small that its fit lies above the largest step: the number
// is the fit; zooming in leaves both, zooming out goes to the largest step.
TEST_F(ShowElementTest, TheZoomNumberOfAPictureFittedAboveTheLargestStep)
{
    ASSERT_TRUE(element->SetBitmap(MakeBands(20, 15, 5), false));
    RunFor(300);
    CBitmapToolbar* toolbar = element->GetToolbar();
    const auto zoomIn = [toolbar] { toolbar->EventManager(CBitmapToolbar::kZoomIn); };
    const std::vector<ZoomStep> steps = {
        {"zoom in by the toolbar", zoomIn, ZoomPage::Stays, ""},
        {"zoom out by the toolbar", [toolbar] { toolbar->EventManager(CBitmapToolbar::kZoomOut); }, ZoomPage::Changes,
         "1600"},
        {"zoom in by the toolbar at the largest step", zoomIn, ZoomPage::Stays, "1600"},
        {"back to fit", [toolbar] { toolbar->EventManager(CBitmapToolbar::kShrink); }, ZoomPage::Changes, ""},
    };
    RunZoomSteps(element, {20, 5}, steps, "showelement_zoom_small");
}

TEST_F(ShowElementTest, ToolbarWithoutItsCanvasDoesNothing)
{
    CBitmapToolbar orphan(frame, wxID_ANY, wxWindow::NewControlId(), CThemeToolbar(), false, false);
    EXPECT_EQ(orphan.FindViewer(), nullptr);
    for (const int command : {4, 5, 7, 8, 1006, 1007})
        orphan.EventManager(command);
    CBitmapToolbar early(frame, wxID_ANY, canvasId, CThemeToolbar(), false, false);
    EXPECT_EQ(early.FindViewer(), element->GetViewer());
}

namespace
{
class EventSink : public wxWindow
{
public:
    explicit EventSink(wxWindow* parent) : wxWindow(parent, wxID_ANY)
    {
        for (const int type : {Lumivex::Control::wxEVENT_FILTEROK, Lumivex::Control::wxEVENT_FILTERCANCEL})
            Connect(wxID_ANY, type, wxCommandEventHandler(EventSink::OnEvent));
    }
    void OnEvent(wxCommandEvent& event) { received.emplace_back(event.GetEventType(), event.GetInt()); }
    std::vector<std::pair<int, int>> received;
};
}

TEST_F(ShowElementTest, FilterToolbarReportsOkAndCancelWithTheFilter)
{
    auto* sink = new EventSink(frame);
    auto* toolbar = new Lumivex::Control::CFiltreToolbar(sink, wxID_ANY, CThemeToolbar(), false);
    toolbar->EventManager(1);
    toolbar->SetNumFiltre(23);
    toolbar->EventManager(2);
    toolbar->EventManager(3);
    RunFor(100);
    const std::vector<std::pair<int, int>> expected = {{Lumivex::Control::wxEVENT_FILTEROK, 0},
                                                       {Lumivex::Control::wxEVENT_FILTERCANCEL, 23}};
    EXPECT_EQ(sink->received, expected);
}

// Sizes reach the scroll window as the video control queues them, in an
// event that owns its ints and frees them once handled: the relay must give
// its copy ints of its own.
TEST_F(ShowElementTest, RelayedSizeAndPositionKeepTheirValues)
{
    element->GetScrollWindow()->SetSize(0, 0, 300, 200);
    Lumivex::Window::QueueIntArrayEvent(element->GetEventHandler(), wxEVENT_SETCONTROLSIZE, {4321, 2345, 0});
    ASSERT_TRUE(RunUntil([&] { return element->GetScrollWindow()->GetContentWidth() == 4321; }, 2000));
    EXPECT_EQ(element->GetScrollWindow()->GetContentHeight(), 2345);
    Lumivex::Window::QueueIntArrayEvent(element->GetEventHandler(), wxEVENT_SETPOSITION, {0, 0});
    RunFor(100);
}

// Face searches still running when the control goes are waited for; those
// that ended first have been handled. Under the sanitizers a search left
// behind, or its result event, shows.
TEST_F(ShowElementTest, ControlDestroyedWhileFaceSearchesRun)
{
    const cv::Mat picture(480, 640, CV_8UC4, cv::Scalar(90, 120, 200, 255));
    element->StartFaceOrientation(picture, "first.jpg");
    RunFor(300);
    for (const char* name : {"second.jpg", "third.jpg", "fourth.jpg"})
        element->StartFaceOrientation(picture, name);
    element->Destroy();
    element = nullptr;
    RunFor(50);
}

TEST(ShowElementStatic, DecodeOrientationTable)
{
    struct Case
    {
        int code, angle;
        bool first, second;
    };
    for (const Case& c :
         {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{2, 0, false, true}, Case{7, 90, true, true},
          Case{8, 180, false, false}, Case{15, 270, true, true}, Case{16, 0, false, false}, Case{-1, 0, false, false}})
    {
        int angle = -1;
        bool first = true;
        bool second = true;
        CShowElement::DecodeOrientation(c.code, &angle, &first, &second);
        EXPECT_EQ(angle, c.angle) << c.code;
        EXPECT_EQ(first, c.first) << c.code;
        EXPECT_EQ(second, c.second) << c.code;
    }
}
