/*
 * Puts a player window on a canvas that records notifications, and drives it for the tests. The
 * waiting helpers run the event loop until a recorded count passes the value noted beforehand, so
 * Open must come before WaitForStop. TearDown destroys the windows and then expects the engine
 * threads to be gone.
 */
#include "video/tests/PlayerTestSupport.h"

#include <wx/frame.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/guiharness/GuiTest.h"
#include "video/FFmfc.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoEvents.h"

namespace video_test
{
RecordingCanvas::RecordingCanvas(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(320, 240))
{
    for (int type : {wxEVENT_VIDEOOPENED, wxEVENT_VIDEOEND, wxEVENT_VIDEOSTOPPED})
        Connect(type, wxCommandEventHandler(RecordingCanvas::OnNotification));
}

void RecordingCanvas::OnNotification(wxCommandEvent& event)
{
    ++counts[event.GetEventType()];
    sequence.push_back(event.GetEventType());
}

int RecordingCanvas::Count(int type)
{
    // A type that has not arrived yet is inserted with a count of zero.
    return counts[type];
}

std::vector<int> RecordingCanvas::Sequence()
{
    return sequence;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    return LumivexTest::RunUntil(done, timeoutMs);
}

void PlayerTest::SetUp()
{
    frame = LumivexTest::MakeFrame(400, 300, "player");
    canvas = new RecordingCanvas(frame);
    player = new CFFmfc(canvas, wxID_ANY);
}

void PlayerTest::TearDown()
{
    player->Destroy();
    frame->Destroy();
    // wxWidgets deletes a destroyed frame later, from the event loop, so the loop has to run here.
    LumivexTest::RunFor(20);
    EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 2000)) << "engine threads left behind";
}

void PlayerTest::Open(const std::string& path, const wxString& hardware)
{
    AVFormatContext* input = nullptr;
    // A path that cannot be opened keeps the previous time base and still reaches the player.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) == 0)
    {
        avformat_find_stream_info(input, nullptr);
        const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0)
            control.SetTimeBase(av_q2d(input->streams[video]->time_base));
        avformat_close_input(&input);
    }
    // Noted before SetFile, so that even an immediate stop counts as new.
    stopsBeforeOpen = canvas->Count(wxEVENT_VIDEOSTOPPED);
    player->SetFile(&control, wxString::FromUTF8(path), hardware, 0, 100);
}

void PlayerTest::QuitAndWait()
{
    const int ends = canvas->Count(wxEVENT_VIDEOEND);
    // Only a return of 0 is followed by an end notification to wait for.
    if (player->Quit() == 0)
    {
        EXPECT_TRUE(WaitFor([&] { return canvas->Count(wxEVENT_VIDEOEND) > ends; }, 10000));
    }
    EXPECT_EQ(player->GetState(), nullptr);
}

bool PlayerTest::WaitForStop(int timeoutMs)
{
    return WaitFor([&] { return canvas->Count(wxEVENT_VIDEOSTOPPED) > stopsBeforeOpen; }, timeoutMs);
}

bool PlayerTest::WaitForFrames(size_t count, int timeoutMs)
{
    return WaitFor([&] { return control.FrameCount() >= count; }, timeoutMs);
}
}
