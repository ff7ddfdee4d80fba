// The progress dialog on a real display, fed from other threads, and the
// compression job that drives it: end messages answered by the harness,
// cancel by button and by close box, a failing source.
#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "converter/CompressVideo.h"
#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "converter/FFmpegCommand.h"
#include "converter/tests/ConverterTestSupport.h"
#include "libUtility/FileUtility.h"
#include "tests/guiharness/GuiTest.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/GuiHarness.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using Lumivex::Test::DialogScript;
using LumivexTest::RunUntil;

namespace
{
// Loads the dialog layouts once for all the tests. A test that makes a CompressVideo itself ends
// it with Destroy(), as wx wants for top-level windows; the dialogs of a job belong to the job.
class DialogTest : public ::testing::Test
{
protected:
    // The resource database comes with the window test sources.
    static void SetUpTestSuite() { ASSERT_TRUE(Lumivex::Test::LoadXrcFolder(GetResourcesFolder() + "/1/msw")); }

    // Null when the layout lacks the id or the control is of another class.
    template <class T>
    static T* Control(wxWindow* dialog, const char* id)
    {
        return dynamic_cast<T*>(dialog->FindWindow(XRCID(id)));
    }
};

// Runs the calls on another thread, as the transcoder's progress threads do.
void FromThread(const std::function<void()>& calls)
{
    // The GUI thread waits in join() here, so the calls must not wait for it in turn. What they
    // post takes effect only when the caller runs the event loop afterwards, hence the RunUntil
    // after each use.
    std::thread worker(calls);
    worker.join();
}

TEST_F(DialogTest, TextLinesFromAnotherThread)
{
    CompressVideo* dialog = new CompressVideo(nullptr, 0);
    dialog->Show();
    FromThread([dialog] {
        dialog->SetText("elapsed", 1);
        dialog->SetText("rate", 2);
        dialog->SetText("remaining", 3);
        // A line number other than 1, 2 and 3 ends up in the progress line. It is sent last: once
        // it shows, the three before it have been handled too and can be checked without waiting.
        dialog->SetText("line seven", 7);
    });
    wxStaticText* progress = Control<wxStaticText>(dialog, "ID_STPROGRESS");
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(RunUntil([&] { return progress->GetLabel() == "line seven"; }, 3000));
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STTIMEELAPSED")->GetLabel(), "elapsed");
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STFRAME")->GetLabel(), "rate");
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STTIMEMISSING")->GetLabel(), "remaining");
    dialog->Destroy();
}

// Typed through the X server: Escape and the mnemonic of Cancel cancel the
// run as the button does; the dialog stays until the job closes it.
TEST_F(DialogTest, EscapeAndAltCCancel)
{
    for (const int modifiers : {wxMOD_NONE, wxMOD_ALT})
    {
        SCOPED_TRACE(modifiers == wxMOD_NONE ? "Escape" : "Alt+C");
        CompressVideo* dialog = new CompressVideo(nullptr, 0);
        dialog->Show();
        dialog->Raise();
        wxButton* cancel = Control<wxButton>(dialog, "ID_BUTTON1");
        ASSERT_NE(cancel, nullptr);
        // The ampersand is what makes Alt+C the button's mnemonic.
        EXPECT_EQ(cancel->GetLabel(), "&Cancel");
        LumivexTest::MouseMoveTo(dialog, 10, 10);
        cancel->SetFocus();
        // Simulated keys go to whatever window has the focus, so nothing is typed until the button
        // really has it.
        ASSERT_TRUE(RunUntil([cancel] { return wxWindow::FindFocus() == cancel; }, 5000));
        wxUIActionSimulator sim;
        sim.Char(modifiers == wxMOD_NONE ? static_cast<int>(WXK_ESCAPE) : 'c', modifiers);
        EXPECT_TRUE(RunUntil([dialog] { return !dialog->IsRunning(); }, 5000));
        EXPECT_TRUE(dialog->IsShown());
        dialog->Destroy();
        // Destroy() only schedules the deletion of a top-level window; the loop runs a little so
        // that the first dialog is gone before the next one opens.
        LumivexTest::RunFor(50);
    }
}

// Each case sends a range and a value and then reads back what the gauge holds.
TEST_F(DialogTest, GaugeFromAnotherThread)
{
    CompressVideo* dialog = new CompressVideo(nullptr, 0);
    dialog->Show();
    wxGauge* gauge = Control<wxGauge>(dialog, "ID_GAUGEPRG");
    ASSERT_NE(gauge, nullptr);
    struct GaugeCase
    {
        int range;
        int value;
        int shownRange;
        int shownValue;
    };
    // A value at or past the range is held one below it: 10 of 10 and 42 of 10 both show 9.
    // Smaller values pass unchanged, and a range of 0 leaves the gauge at 0 of 0.
    const GaugeCase cases[] = {{10, 5, 10, 5}, {10, 10, 10, 9}, {10, 42, 10, 9}, {20, 3, 20, 3}, {0, 7, 0, 0}};
    for (const GaugeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.range << " " << c.value);
        std::atomic<bool> sent{false};
        FromThread([&] {
            dialog->SetPos(c.range, c.value);
            dialog->SetText("marker", 2);
            sent = true;
        });
        // The marker line comes after both gauge events.
        ASSERT_TRUE(
            RunUntil([&] { return Control<wxStaticText>(dialog, "ID_STFRAME")->GetLabel() == "marker"; }, 3000));
        EXPECT_EQ(gauge->GetRange(), c.shownRange);
        EXPECT_EQ(gauge->GetValue(), c.shownValue);
        // Cleared so that the next case cannot take this marker for its own and read the gauge too
        // early.
        Control<wxStaticText>(dialog, "ID_STFRAME")->SetLabel("");
    }
    dialog->Destroy();
}

// A picture with a red block in its top-left quarter on green.
cv::Mat MarkedPicture(int width, int height)
{
    // The channels are in BGRA order: green is the second number, and the red of the block below
    // is the third.
    cv::Mat picture(height, width, CV_8UC4, cv::Scalar(0, 200, 0, 255));
    cv::rectangle(picture, cv::Rect(0, 0, width / 4, height / 4), cv::Scalar(0, 0, 255, 255), cv::FILLED);
    return picture;
}

// The picture goes through the whole path: scaled to the area, centred in it, and read back from a
// capture of the window.
TEST_F(DialogTest, PictureIsFittedCentredAndDrawn)
{
    CompressVideo* dialog = new CompressVideo(nullptr, 0);
    dialog->Show();
    const wxRect area = dialog->GetPictureRect();
    ASSERT_EQ(area.GetSize(), wxSize(344, 240));
    FromThread([dialog] { dialog->SetPicture(MarkedPicture(1920, 1080)); });
    ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk(); }, 3000));
    // The width limits: 344 / 1920 is about 0.179, less than 240 / 1080, about 0.222. The height
    // is then 1080 * 0.179..., or 193.5, cut to 193, which leaves (240 - 193) / 2 = 23 black rows
    // above.
    EXPECT_EQ(dialog->GetScaledPicture().GetSize(), wxSize(344, 193));
    EXPECT_FLOAT_EQ(CompressVideo::FitFactor(1920, 1080, 344, 240), 344.0f / 1920.0f);

    const wxImage capture = LumivexTest::CaptureWindow(dialog);
    LumivexTest::SaveCapture(capture, "converter_progress_dialog");
    ASSERT_TRUE(capture.IsOk());
    // Black above the picture (drawn 23 pixels down), green in its lower
    // right, red in its upper left.
    EXPECT_TRUE(LumivexTest::Near(LumivexTest::PixelAt(capture, area.x + 170, area.y + 10), *wxBLACK, 10));
    // The block covers a quarter of each side, about 86 x 48 pixels once scaled. The point (250,
    // 150) of the picture is well outside it and (20, 20) well inside, so small differences in
    // scaling do not matter.
    EXPECT_TRUE(
        LumivexTest::Near(LumivexTest::PixelAt(capture, area.x + 250, area.y + 23 + 150), wxColour(0, 200, 0), 12));
    EXPECT_TRUE(
        LumivexTest::Near(LumivexTest::PixelAt(capture, area.x + 20, area.y + 23 + 20), wxColour(255, 0, 0), 12));
    dialog->Destroy();
}

TEST_F(DialogTest, PicturesFasterThanTheScreenDoNotPileUp)
{
    CompressVideo* dialog = new CompressVideo(nullptr, 0);
    dialog->Show();
    // A worker far faster than the screen: while the first picture waits to
    // be drawn, the others are dropped, not queued (4K pictures once took
    // half a gigabyte so).
    FromThread([dialog] {
        // The first picture is red and the twenty after it blue. FromThread keeps the GUI thread
        // waiting until all are sent, so none can be drawn in between and the colour shown tells
        // which one was kept.
        dialog->SetPicture(cv::Mat(2160, 3840, CV_8UC4, cv::Scalar(0, 0, 255, 255)));
        for (int i = 0; i < 20; ++i)
            dialog->SetPicture(cv::Mat(2160, 3840, CV_8UC4, cv::Scalar(255, 0, 0, 255)));
    });
    ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk(); }, 3000));
    // Time for a wrongly queued blue picture to appear and fail the checks below.
    LumivexTest::RunFor(200);
    EXPECT_GT(dialog->GetScaledPicture().GetRed(10, 10), 200);
    EXPECT_LT(dialog->GetScaledPicture().GetBlue(10, 10), 60);
    // Once drawn, the next one is taken.
    FromThread([dialog] { dialog->SetPicture(cv::Mat(2160, 3840, CV_8UC4, cv::Scalar(0, 200, 0, 255))); });
    // Waits for the colour and not for IsOk(), which is already true from the red picture.
    ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().GetGreen(10, 10) > 150; }, 3000));
    EXPECT_EQ(dialog->GetScaledPicture().GetSize(), wxSize(344, 193));
    dialog->Destroy();
}

// The red corner of a 400 x 200 picture shows which way the dialog turned it, and the shape shows
// whether the sides were swapped.
TEST_F(DialogTest, RotationTurnsThePicture)
{
    struct TurnCase
    {
        // Clockwise degrees, as given to the dialog's constructor. Negative turns match their
        // positive counterparts (-270 is 90, -90 is 270), and 45, not a quarter turn, leaves the
        // picture as it is.
        int rotation;
        bool portrait;
        // Where the red corner ends up in the scaled picture.
        bool right;
        bool bottom;
    };
    for (const TurnCase& c :
         {TurnCase{0, false, false, false}, TurnCase{90, true, true, false}, TurnCase{-270, true, true, false},
          TurnCase{180, false, true, true}, TurnCase{270, true, false, true}, TurnCase{-90, true, false, true},
          TurnCase{45, false, false, false}})
    {
        SCOPED_TRACE(c.rotation);
        CompressVideo* dialog = new CompressVideo(nullptr, c.rotation);
        dialog->Show();
        FromThread([dialog] { dialog->SetPicture(MarkedPicture(400, 200)); });
        ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk(); }, 3000));
        const wxImage scaled = dialog->GetScaledPicture();
        EXPECT_EQ(scaled.GetHeight() > scaled.GetWidth(), c.portrait);
        // The third pixel from the edge on either side, well inside the block, which measures 86 x
        // 43 pixels in the 344 x 172 picture and 30 x 60 in the turned one of 120 x 240.
        const int x = c.right ? scaled.GetWidth() - 3 : 2;
        const int y = c.bottom ? scaled.GetHeight() - 3 : 2;
        EXPECT_GT(scaled.GetRed(x, y), 200);
        EXPECT_LT(scaled.GetGreen(x, y), 60);
        dialog->Destroy();
    }
}

// A layout with only a tiny bitmap and a button has to give a usable dialog, with the picture area
// falling back to 344 x 240.
TEST_F(DialogTest, LayoutWithoutPictureSizeGetsTheDefaultArea)
{
    const std::string layout = convtest::PathIn("small-compress.xrc");
    std::ofstream(layout) << "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\">"
                             "<object class=\"wxDialog\" name=\"CompressVideo\"><object class=\"wxBoxSizer\">"
                             "<orient>wxVERTICAL</orient><object class=\"sizeritem\">"
                             "<object class=\"wxStaticBitmap\" name=\"ID_BITMAPVIDEO\"><size>16,16</size></object>"
                             "</object><object class=\"sizeritem\"><object class=\"wxButton\" name=\"ID_BUTTON1\">"
                             "<label>Cancel</label></object></object></object></object></resource>";
    // Set() returns the resource in use until now, and it is kept to be put back. The small layout
    // needs a resource object of its own, with its own handlers, so that the shared one keeps its
    // CompressVideo dialog for the other tests.
    wxXmlResource* original = wxXmlResource::Set(new wxXmlResource());
    wxXmlResource::Get()->InitAllHandlers();
    ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(layout.c_str())));
    CompressVideo* dialog = new CompressVideo(nullptr, 0);
    // The dialog is built by now and needs the small resource no more. Set() puts the shared one
    // back and returns the small one, which is deleted.
    delete wxXmlResource::Set(original);
    dialog->Show();
    // The area is still the layout's own 16 pixels before a picture arrives; the default size is
    // checked after one has.
    EXPECT_EQ(dialog->GetPictureRect().GetWidth(), 16);
    FromThread([dialog] {
        dialog->SetPicture(MarkedPicture(640, 480));
        // Lines and gauge the layout lacks are passed over.
        dialog->SetText("nowhere", 0);
        dialog->SetPos(10, 5);
    });
    ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk(); }, 3000));
    EXPECT_EQ(dialog->GetPictureRect().GetSize(), wxSize(344, 240));
    // Here the height limits: 240 / 480 = 0.5 is less than 344 / 640, so 640 x 480 becomes 320 x
    // 240.
    EXPECT_EQ(dialog->GetScaledPicture().GetSize(), wxSize(320, 240));
    dialog->Destroy();
}

TEST_F(DialogTest, CancelButtonAndCloseBoxStopTheRun)
{
    CompressVideo* byButton = new CompressVideo(nullptr, 0);
    byButton->Show();
    EXPECT_TRUE(byButton->IsRunning());
    wxCommandEvent click(wxEVT_BUTTON, XRCID("ID_BUTTON1"));
    click.SetEventObject(Control<wxButton>(byButton, "ID_BUTTON1"));
    // The event is handled inside this call, so the flag can be checked at once, without running
    // the loop.
    Control<wxButton>(byButton, "ID_BUTTON1")->GetEventHandler()->ProcessEvent(click);
    EXPECT_FALSE(byButton->IsRunning());
    byButton->Destroy();

    CompressVideo* byCloseBox = new CompressVideo(nullptr, 0);
    byCloseBox->Show();
    byCloseBox->Close();
    EXPECT_FALSE(byCloseBox->IsRunning());
    // It stays up until the compression has finished its file.
    EXPECT_TRUE(byCloseBox->IsShown());
    // A forced close cannot be refused, so this one hides the dialog. The object itself lives on
    // until Destroy().
    byCloseBox->Close(true);
    EXPECT_FALSE(byCloseBox->IsShown());
    byCloseBox->Destroy();
}

// Receives the end event of a job, as the converter's frame does.
class Owner : public wxEvtHandler
{
public:
    // The tests declare their Owner before the job, so it is destroyed after it: the job may still
    // post its end event while its destructor waits for the worker.
    Owner() { Connect(wxEVENT_ENDCOMPRESSION, wxCommandEventHandler(Owner::OnEnd)); }
    void OnEnd(wxCommandEvent& event)
    {
        // Stored before ended is set, since the tests read result only once they have seen ended.
        result = event.GetInt();
        ended = true;
    }
    std::atomic<bool> ended{false};
    // Neither 0 nor negative, so that a result never received passes for neither success nor
    // failure.
    int result = 1;
};

// A new object for each job: the tests hand it to Start() and do not delete it.
CCompressionParameter* NewSettings()
{
    return new CCompressionParameter(convtest::H264Aac(1500, 128));
}

// 30 seconds at 25 frames a second make 750 frames, the number the interrupted runs have to stay
// below. The length leaves time to stop a job while it still converts.
std::string LongClip()
{
    return convtest::Clip("long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=30", "-f", "lavfi",
                                       "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-c:a", "aac"});
}

// A run from start to end: the end event arrives with 0, the dialog has shown a picture and the
// progress text, and EndCompression tells the user.
TEST_F(DialogTest, JobReportsCompletionAndShowsProgress)
{
    Owner owner;
    const std::string target = convtest::PathIn("job.mp4");
    CCompressionJob job;
    job.Start(&owner, convtest::BasicClip(), target, NewSettings(), 0);
    CompressVideo* dialog = job.GetDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->IsShown());
    ASSERT_TRUE(RunUntil([&] { return owner.ended.load(); }, 60000));
    EXPECT_EQ(owner.result, 0);
    EXPECT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk(); }, 3000));
    EXPECT_TRUE(Control<wxStaticText>(dialog, "ID_STPROGRESS")->GetLabel().StartsWith("Progress : "));
    LumivexTest::SaveCapture(LumivexTest::CaptureWindow(dialog), "converter_progress_job");

    // The script has to stand before EndCompression is called: that call opens a message box, and
    // the script is what answers it.
    DialogScript script;
    script.Expect("Information").Return(wxID_OK);
    EXPECT_EQ(job.EndCompression(owner.result), 0);
    EXPECT_TRUE(script.Finished()) << script.Report();
    ASSERT_EQ(script.Seen().size(), 1u);
    // The message names the file written.
    EXPECT_TRUE(script.Seen()[0].Contains(wxString::Format(CResourceLibrary::GetTranslation("LBLFILEENCODINGCOMPLETED"),
                                                           wxString::FromUTF8(target.c_str()))))
        << script.Seen()[0];
    // EndCompression took the progress dialog down, so the dialog pointer above must not be used
    // from here on.
    EXPECT_EQ(job.GetDialog(), nullptr);
    EXPECT_EQ(convtest::Probe(target, true).First("video")->frames, 50);
}

// The rate and the time left appear only once the last seconds tell them:
// not in the first two seconds, and then as a rate that is there.
TEST_F(DialogTest, RateAndTimeLeftWaitUntilTheyCanBeEstimated)
{
    Owner owner;
    const std::string target = convtest::PathIn("job-estimate.mp4");
    CCompressionParameter* settings = NewSettings();
    // A slower preset makes the run last longer, so that it goes beyond the first seconds, in
    // which no estimate is shown.
    settings->videoPreset = "Slow";
    CCompressionJob job;
    job.Start(&owner, LongClip(), target, settings, 0);
    CompressVideo* dialog = job.GetDialog();
    ASSERT_NE(dialog, nullptr);
    int early = 0;
    int shown = 0;
    RunUntil(
        [&] {
            // The checks are made inside the wait, on each pass, because the labels change while
            // the job runs. The wait ends with the job, which is asserted after it.
            const wxString elapsed = Control<wxStaticText>(dialog, "ID_STTIMEELAPSED")->GetLabel();
            const wxString rate = Control<wxStaticText>(dialog, "ID_STFRAME")->GetLabel();
            const wxString left = Control<wxStaticText>(dialog, "ID_STTIMEMISSING")->GetLabel();
            // Only the start is compared, because FormatTime ends its text with a line break.
            if (elapsed.StartsWith("00:00:00") || elapsed.StartsWith("00:00:01"))
            {
                ++early;
                EXPECT_EQ(rate, "") << "at " << elapsed;
                EXPECT_EQ(left, "") << "at " << elapsed;
            }
            else if (!rate.empty())
            {
                ++shown;
                long fps = 0;
                // The text has the form "25 fps"; the part before the space has to be a whole
                // number above 0.
                EXPECT_TRUE(rate.BeforeFirst(' ').ToLong(&fps)) << rate;
                EXPECT_GT(fps, 0);
                // ComposeProgress fills the rate and the time left under the same Ready() test, so
                // a video shows both or neither.
                EXPECT_FALSE(left.empty());
            }
            return owner.ended.load();
        },
        120000);
    ASSERT_TRUE(owner.ended.load());
    // Without a look at the labels in the first two seconds, the checks for empty ones would have
    // passed without ever running.
    EXPECT_GT(early, 0);
    DialogScript script;
    script.Expect("Information").Return(wxID_OK);
    job.EndCompression(owner.result);
    EXPECT_TRUE(script.Finished()) << script.Report();
}

// A source that cannot be opened ends like any other run, through the end event, but with a
// negative result. EndCompression then shows the error box, and no target file is left.
TEST_F(DialogTest, JobWithUnreadableSourceShowsTheError)
{
    Owner owner;
    const std::string target = convtest::PathIn("job-error.mp4");
    CCompressionJob job;
    job.Start(&owner, convtest::PathIn("absent.mp4"), target, NewSettings(), 0);
    ASSERT_TRUE(RunUntil([&] { return owner.ended.load(); }, 30000));
    EXPECT_LT(owner.result, 0);
    DialogScript script;
    script.Expect(CResourceLibrary::GetTranslation("LBLERRORCONVERSION")).Return(wxID_OK);
    job.EndCompression(owner.result);
    EXPECT_TRUE(script.Finished()) << script.Report();
    EXPECT_FALSE(convtest::FileExists(target));
}

// A job dropped while it converts (its owner went) stops the run as a
// cancel does: the destructor waits for a closed, valid, shorter file, not
// for the whole clip, and the updates still queued go with the dialog.
TEST_F(DialogTest, JobDroppedWhileRunningStopsItsWorker)
{
    Owner owner;
    const std::string target = convtest::PathIn("dropped.mkv");
    {
        // The inner scope destroys the job in the middle of its run, while the owner outside it
        // stays to receive the end event.
        CCompressionJob job;
        job.Start(&owner, LongClip(), target, NewSettings(), 0);
        CompressVideo* dialog = job.GetDialog();
        // Also ends when the job does, so that a clip converted too quickly fails at the next line
        // with its own message and not by a timeout.
        ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk() || owner.ended.load(); }, 30000));
        ASSERT_FALSE(owner.ended.load()) << "the clip converted before the job could be dropped";
    }
    // The worker told its end before the destructor returned.
    ASSERT_TRUE(RunUntil([&] { return owner.ended.load(); }, 5000));
    // A run that was stopped counts as a success: the file is closed properly and only shorter.
    EXPECT_EQ(owner.result, 0);
    const convtest::MediaInfo info = convtest::Probe(target, true);
    ASSERT_TRUE(info.ok);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_GT(info.First("video")->frames, 0);
    // Fewer than the clip's 750 frames shows that the destructor stopped the run and did not wait
    // it out.
    EXPECT_LT(info.First("video")->frames, 750);
}

// The button and the close box must lead to the same end: a readable part of the clip, and a
// message that says so.
TEST_F(DialogTest, CancelledJobKeepsAValidShorterFileAndSaysSo)
{
    for (const bool closeBox : {false, true})
    {
        SCOPED_TRACE(closeBox ? "close box" : "cancel button");
        Owner owner;
        // A file for each pass, so that the second cannot be judged by what the first one wrote.
        const std::string target = convtest::PathIn(closeBox ? "closed.mkv" : "cancelled.mkv");
        CCompressionJob job;
        job.Start(&owner, LongClip(), target, NewSettings(), 0);
        CompressVideo* dialog = job.GetDialog();
        // Some frames go through first.
        ASSERT_TRUE(RunUntil([&] { return dialog->GetScaledPicture().IsOk() || owner.ended.load(); }, 30000));
        ASSERT_FALSE(owner.ended.load()) << "the clip converted before it could be cancelled";
        if (closeBox)
            dialog->Close();
        else
        {
            wxCommandEvent click(wxEVT_BUTTON, XRCID("ID_BUTTON1"));
            Control<wxButton>(dialog, "ID_BUTTON1")->GetEventHandler()->ProcessEvent(click);
        }
        ASSERT_TRUE(RunUntil([&] { return owner.ended.load(); }, 30000));
        // The result is 0 here as for a complete run, so only the text of the message, checked
        // below, tells the user that the file holds just a part.
        EXPECT_EQ(owner.result, 0);
        DialogScript script;
        script.Expect("Information").Return(wxID_OK);
        job.EndCompression(owner.result);
        EXPECT_TRUE(script.Finished()) << script.Report();
        ASSERT_EQ(script.Seen().size(), 1u);
        // The message says it was cancelled and names the file that holds
        // the part.
        EXPECT_TRUE(script.Seen()[0].Contains("cancelled")) << script.Seen()[0];
        EXPECT_TRUE(script.Seen()[0].Contains(wxString::FromUTF8(target.c_str()))) << script.Seen()[0];

        const convtest::MediaInfo info = convtest::Probe(target, true);
        ASSERT_TRUE(info.ok);
        ASSERT_NE(info.First("video"), nullptr);
        EXPECT_GT(info.First("video")->frames, 0);
        EXPECT_LT(info.First("video")->frames, 750);
        EXPECT_GT(convtest::VideoSpan(target), 0.0);
        // The clip lasts 30 seconds, so a complete conversion would go past this limit.
        EXPECT_LT(convtest::VideoSpan(target), 29.0);
    }
}
}

namespace
{
// The progress window of a command must not change its outcome: it returns 0, the file has its one
// audio stream, and the window is gone when the call returns.
TEST_F(DialogTest, CommandWithProgressWindowRuns)
{
    const std::string output = convtest::PathIn("with-progress.m4a");
    CFFmpegCommand command;
    command.SetShowProgress(true);
    EXPECT_EQ(command.ExtractAudio(convtest::BasicClip(), "00:00:00", "00:00:00", output), 0);
    EXPECT_EQ(convtest::Probe(output).Count("audio"), 1);
    // No progress window is left behind.
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(window->IsShown() && window->GetLabel() == "FFmpeg Process");
}
}
