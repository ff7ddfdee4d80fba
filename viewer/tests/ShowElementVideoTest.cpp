// The show-element control playing a real clip through the video control:
// the pictures on its canvas, the transport bar fed with the times and the
// state, the real pointer pausing and resuming through it, the volume
// toolbar, and the end of the file.
#include "viewer/tests/ViewerTestSupport.h"

#include "libRender/BitmapWnd3D.h"
#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/GuiHarness.h"
#include "theme/MainThemeInit.h"
#include "video/SlideToolbar.h"
#include "video/SliderVideo.h"
#include "video/VideoControlSoft.h"
#include "video/tests/VideoTestSupport.h"
#include "viewer/ShowElement.h"
#include "viewer/ShowElementVideo.h"

#include <gtest/gtest.h>

// Builds a three-second test clip once with ffmpeg, then runs it through a fresh show-element
// control for each test. The fixture keeps the clip and its folder as statics, while the frame and
// the control live for one test only. Playback moves on while the event loop runs, so the tests
// start it with SetVideo and then poll with RunUntil for the open player, the duration, the
// position or the end. What is checked comes from both sides: the pixels captured from the canvas,
// and the state that the transport bar and the renderer report.
LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace ViewerTest;
using namespace LumivexTest;
using Lumivex::Control::CShowElement;

namespace
{
// SetUpTestSuite must have made the clip before a test calls SetVideo. Transport and Control look
// their objects up afresh at each call, so no pointer to them is kept in the fixture from one test
// to the next.
class ShowElementVideoTest : public ::testing::Test
{
protected:
    // Sound comes with the test's sources (LV_TEST_SOUND).
    static void SetUpTestSuite()
    {
        folder = new video_test::TempFolder();
        // The green source is written as 0x00FF00 because ffmpeg's colour name "green" means the
        // darker 0x008000, which CentreColour would not match within its tolerance. Each source
        // gives 25 frames, so the joined clip has 75 frames in three seconds.
        clip = folder->Path("rgb.mkv");
        // Red, green, then blue seconds.
        ASSERT_EQ(video_test::RunCommand({"ffmpeg",
                                          "-v",
                                          "error",
                                          "-y",
                                          "-nostdin",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "color=c=red:s=320x240:r=25:d=1",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "color=c=0x00FF00:s=320x240:r=25:d=1",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "color=c=blue:s=320x240:r=25:d=1",
                                          "-filter_complex",
                                          "[0:v][1:v][2:v]concat=n=3:v=1:a=0",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-pix_fmt",
                                          "yuv420p",
                                          clip}),
                  0);
    }
    static void TearDownTestSuite() { delete folder; }
    void SetUp() override
    {
        SetUpProcess();
        frame = MakeFrame(640, 480, "show element video");
        element = new CShowElement(frame, wxID_ANY, wxWindow::NewControlId(), 58, &owner,
                                   Lumivex::Viewer::CMainThemeInit::GetInstance(), false);
        element->SetSize(0, 0, 640, 480);
        RunUntil([&] { return element->GetCanvas()->IsShownOnScreen(); }, 2000);
        RunFor(100);
    }
    void TearDown() override
    {
        // Destroying a wxFrame is deferred to the event loop, and the control goes with it as its
        // child. The loop therefore runs once more here, while owner, whose address the control
        // was given, is still alive.
        frame->Destroy();
        RunFor(100);
    }
    Lumivex::Video::CSliderVideo* Transport()
    {
        // The cast gives null if the control's bar is of another type.
        return dynamic_cast<Lumivex::Video::CSliderVideo*>(element->GetVideoControl()->GetTransportBar());
    }
    CVideoControlSoft* Control() { return dynamic_cast<CVideoControlSoft*>(element->GetVideoControl()->GetRenderer()); }
    // Which of red, green and blue the canvas shows at its centre, -1 none.
    int CentreColour()
    {
        // Reads the colour from a capture of the canvas, so it tells what was really drawn and not
        // what the player believes it shows.
        wxWindow* canvas = element->GetCanvas();
        const wxImage screen = CaptureWindow(canvas);
        if (!screen.IsOk())
            return -1;
        const wxColour c = PixelAt(screen, screen.GetWidth() / 2, screen.GetHeight() / 2);
        // The tolerance of 60 leaves room for the losses of the H.264 encoding and the YUV
        // conversion. The three colours lie 255 apart in two channels, so they can't be mistaken
        // for each other.
        if (Near(c, wxColour(255, 0, 0), 60))
            return 0;
        if (Near(c, wxColour(0, 255, 0), 60))
            return 1;
        if (Near(c, wxColour(0, 0, 255), 60))
            return 2;
        return -1;
    }
    void ClickOn(wxWindow* window, const wxRect& rect)
    {
        // Aims at the middle of the rectangle, in the window's own coordinates: x 10 with width 40
        // gives 30. The pointer is moved first and the loop runs for 50 ms, so the window has the
        // motion before the press; the wait afterwards lets the click take effect.
        const int x = rect.x + rect.width / 2;
        const int y = rect.y + rect.height / 2;
        MouseMoveTo(window, x, y);
        RunFor(50);
        ClickAt(window, x, y);
        RunFor(150);
    }
    static video_test::TempFolder* folder;
    static std::string clip;
    // The control is built with the address of this object, so it has to outlive the control.
    RecordingOwner owner;
    wxFrame* frame = nullptr;
    CShowElement* element = nullptr;
};
video_test::TempFolder* ShowElementVideoTest::folder = nullptr;
std::string ShowElementVideoTest::clip;
}

TEST_F(ShowElementVideoTest, SetVideoPlaysTheFileOnTheCanvasWithTheTransportBar)
{
    ASSERT_NE(element->GetVideoControl(), nullptr);
    ASSERT_TRUE(element->SetVideo(wxString::FromUTF8(clip)));
    EXPECT_TRUE(element->IsVideoMode());
    // SetVideo returns before the player is open, so the bar is looked at only after this wait.
    ASSERT_TRUE(RunUntil([&] { return Control()->IsPlayerOpen(); }, 10000));
    EXPECT_TRUE(Transport()->IsShown());
    EXPECT_TRUE(Transport()->IsPlaying());
    // The duration may still be zero once the player is open, and the total time is checked only
    // when it has come. Three sources of one second make 3000 ms.
    ASSERT_TRUE(RunUntil([&] { return element->GetDuration() > 0; }, 5000));
    EXPECT_NEAR(static_cast<double>(element->GetDuration()), 3000.0, 100.0);
    EXPECT_EQ(Transport()->GetTimeTotalText(), "00:00:03");
    std::vector<int> seen;
    RunUntil(
        [&] {
            // Adds a colour only when it differs from the last one, so captures of red, red, green
            // leave {0, 1}. A capture that matches no colour gives -1 and is passed over.
            const int colour = CentreColour();
            if (colour >= 0 && (seen.empty() || seen.back() != colour))
                seen.push_back(colour);
            // Both conditions are needed to leave the loop early; otherwise it gives up after 20
            // seconds.
            return !Control()->IsShowingVideo() && Control()->IsEnded();
        },
        20000);
    // The exact list also fails if a colour is missed or if one comes back later, as a restart
    // from red would add a fourth entry.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(Transport()->IsPlaying()) << "the end shows the play button";
    SaveCapture(CaptureWindow(element), "showelement_video");
}

TEST_F(ShowElementVideoTest, TheRealPointerPausesAndResumesThroughTheTransportBar)
{
    ASSERT_TRUE(element->SetVideo(wxString::FromUTF8(clip)));
    // Waits until the clip is past 200 ms, so that the click meets a clip that is running. It
    // lasts only three seconds, so long waits added before the click would let it end first.
    ASSERT_TRUE(RunUntil([&] { return Control()->IsPlayerOpen() && Control()->GetPosition() > 200; }, 10000));
    element->Resize();
    RunFor(200);
    Lumivex::Video::CSliderVideo* transport = Transport();
    // An empty rectangle would send the click to its corner instead of the button.
    ASSERT_GT(transport->GetPlayRect().width, 0);
    ClickOn(transport, transport->GetPlayRect());
    EXPECT_TRUE(RunUntil([&] { return element->IsPause(); }, 2000));
    EXPECT_FALSE(transport->IsPlaying());
    // The position is read only after the pause is reported. The 600 ms that follow would be about
    // 15 frames at 25 per second, so an equal position shows that playback really stands still.
    const int64_t frozen = Control()->GetPosition();
    RunFor(600);
    EXPECT_EQ(Control()->GetPosition(), frozen);
    transport->Refresh();
    RunFor(100);
    ClickOn(transport, transport->GetPlayRect());
    // The pause flag alone is not enough: the position must also move beyond the frozen one.
    EXPECT_TRUE(RunUntil([&] { return !element->IsPause() && Control()->GetPosition() > frozen; }, 5000));
    EXPECT_TRUE(transport->IsPlaying());

    // The volume button opens the slide toolbar in volume mode.
    ClickOn(transport, transport->GetVolumeRect());
    auto* slide = dynamic_cast<Lumivex::Video::CSlideToolbar*>(element->GetVideoControl()->GetSlideToolbar());
    ASSERT_NE(slide, nullptr);
    EXPECT_TRUE(slide->IsShown());
    EXPECT_EQ(slide->GetMode(), 1);
    element->StopVideo(wxString());
    // The end is waited for before TearDown destroys the frame.
    EXPECT_TRUE(RunUntil([&] { return Control()->IsEnded(); }, 10000));
}
