// The video control playing real clips on a real canvas under Xvfb: the
// pictures that reach the screen, the owner's calls, pause, stop, replay,
// repeat, seeks and the end of damaged files.
#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/guiharness/GuiTest.h"
#include "settings/LumivexConfigParam.h"
#include "video/FFmfc.h"
#include "video/tests/PlayerTestSupport.h"
#include "video/tests/VideoControlTestSupport.h"
#include "video/tests/VideoTestSupport.h"

using namespace video_test;
using LumivexTest::RunFor;
using LumivexTest::RunUntil;

namespace
{
// Plays generated clips through the control and judges it from outside, by the calls its owner
// recorded and by the colour or picture read back from drawn frames. SetUp builds a fresh VideoRig
// for each test; a test then starts a clip with Play, waits with RunUntil or WaitForCall for a
// recorded call, a position or a colour, and acts on the control. Call counts run on for the life
// of the rig, so a second start or end is awaited as count 2. TearDown destroys the rig before it
// checks that the engine's threads are gone.
class VideoControlPlayTest : public ::testing::Test
{
protected:
    void SetUp() override { rig = std::make_unique<VideoRig>(); }
    void TearDown() override
    {
        // Destroying the rig stops the engine, so threads found afterwards are real leftovers and
        // not a clip still playing.
        rig.reset();
        EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000)) << "engine threads left behind";
    }
    // The primaries seen at the centre, each once in the order they came.
    std::vector<int> WatchColours(int timeoutMs)
    {
        std::vector<int> seen;
        RunUntil(
            [&] {
                const int primary = PrimaryOf(rig->Centre());
                // Black and blended pictures give -1 and are skipped, and only a repeat of the
                // last entry is dropped: red, black, red is {0}, but red, blue, red would be {0,
                // 2, 0}.
                if (primary >= 0 && (seen.empty() || seen.back() != primary))
                    seen.push_back(primary);
                // A test that has already seen an end sets endsBefore first; with 0 left there,
                // the watch would finish at its first check.
                return rig->owner.Count("end") > endsBefore;
            },
            timeoutMs);
        return seen;
    }
    // The event is queued as a copy and handled later by the event loop, so callers must let the
    // loop run before they look for an effect. It carries whole seconds, while positions are in
    // milliseconds: 4 becomes 4000.
    void SendSeek(long seconds)
    {
        wxCommandEvent event(wxEVENT_SETPOSITION);
        event.SetExtraLong(seconds);
        rig->canvas->GetEventHandler()->AddPendingEvent(event);
    }
    std::unique_ptr<VideoRig> rig;
    int endsBefore = 0;
};

TEST_F(VideoControlPlayTest, RedGreenBlueSecondsReachTheScreenInOrderAndTheOwnerHearsItAll)
{
    const std::string clip = ColourClip();
    ASSERT_TRUE(rig->Play(clip));
    const std::vector<int> seen = WatchColours(20000);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    ASSERT_GE(rig->owner.Count("end"), 1);
    // Start, then the reader's end, then the player's close.
    EXPECT_EQ(rig->owner.Events(), (std::vector<std::string>{"start", "stop", "end"}));
    EXPECT_EQ(rig->owner.Count("duration"), 1);
    const auto duration = std::find_if(rig->owner.calls.begin(), rig->owner.calls.end(),
                                       [](const OwnerCall& call) { return call.name == "duration"; });
    // The recorder already divided the duration by 1000, so a three-second clip of 3000000
    // microseconds is expected as 3000, give or take 100.
    EXPECT_NEAR(static_cast<double>(duration->value), 3000000.0 / 1000, 100);
    // Positions grow while playing and come back to 0 at the stop and end.
    std::vector<int64_t> positions;
    // Only calls up to the first stop are gathered. The last position among them is the 0 reported
    // just before the stop, which is popped before the order check.
    for (const OwnerCall& call : rig->owner.calls)
    {
        if (call.name == "position")
            positions.push_back(call.value);
        if (call.name == "stop")
            break;
    }
    ASSERT_GE(positions.size(), 10u);
    EXPECT_EQ(positions.back(), 0);
    positions.pop_back();
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // Past 2000 means that positions were still reported in the third, blue second.
    EXPECT_GT(positions.back(), 2000);
    EXPECT_TRUE(rig->control->IsEnded());
    EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
}

TEST_F(VideoControlPlayTest, PauseFreezesPictureAndPositionAndPlayGoesOn)
{
    ASSERT_TRUE(rig->Play(StandardClip(6.0, true)));
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 500; }, 10000));
    rig->control->Pause();
    EXPECT_TRUE(rig->control->IsPause());
    // Reports and frames already under way at the pause may still land; the baseline for the
    // comparisons is taken after them.
    RunFor(400);
    const int64_t frozen = rig->owner.LastPosition();
    const size_t calls = rig->owner.calls.size();
    // Frame returns a copy, so later drawing can't change this reference.
    const cv::Mat picture = rig->control->Frame();
    RunFor(1000);
    EXPECT_EQ(rig->owner.calls.size(), calls) << "positions came while paused";
    rig->control->RefreshPicture();
    RunFor(300);
    EXPECT_LT(MeanDifference(picture, rig->control->Frame()), 0.5) << "the picture moved while paused";
    rig->control->PlayMovie();
    EXPECT_FALSE(rig->control->IsPause());
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > frozen + 500; }, 10000));
    EXPECT_GT(MeanDifference(picture, rig->control->Frame()), 1.0) << "testsrc2 moves while playing";
}

TEST_F(VideoControlPlayTest, StopWhilePlayingEndsThePlayerAndLeavesNoThread)
{
    ASSERT_TRUE(rig->Play(StandardClip(6.0)));
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 300; }, 10000));
    rig->control->StopVideo(rig->control->GetFilename());
    ASSERT_TRUE(rig->WaitForCall("end", 1, 10000));
    EXPECT_TRUE(rig->control->IsStopped());
    // Stopping reports position 0, which replaces the value above 300 seen before.
    EXPECT_EQ(rig->owner.LastPosition(), 0);
    EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
}

TEST_F(VideoControlPlayTest, StopDuringAStillFetchAndReplayFromTheStart)
{
    const std::string clip = StandardClip(6.0, true);
    ASSERT_TRUE(rig->Play(clip));
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 300; }, 10000));
    rig->control->Pause();
    SendSeek(4);
    // The seek is handled, and its still picture is on its way or in.
    ASSERT_TRUE(RunUntil([&] { return rig->control->GetPosition() == 4000; }, 2000));
    rig->control->StopVideo(rig->control->GetFilename());
    ASSERT_TRUE(rig->WaitForCall("end", 1, 10000));
    EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
    // Play again: a fresh open from the start.
    rig->control->PlayMovie();
    ASSERT_TRUE(rig->WaitForCall("start", 2, 15000));
    // Taken after the second start, so positions of the first run can't be mistaken for the
    // replay's.
    const size_t from = rig->owner.calls.size();
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 0; }, 10000));
    for (size_t i = from; i < rig->owner.calls.size(); ++i)
    {
        // Only the first position after the start is judged. One near the old seek target of 4000
        // would fail the limit of 1500.
        if (rig->owner.calls[i].name == "position")
        {
            EXPECT_LT(rig->owner.calls[i].value, 1500) << "the replay did not start from 0";
            break;
        }
    }
}

TEST_F(VideoControlPlayTest, RepeatStartsTheFileAgainFromZeroWithOneEngineOnly)
{
    rig->control->ChangeRepeatVideo();
    ASSERT_TRUE(rig->Play(StandardClip(1.5, true)));
    ASSERT_TRUE(rig->WaitForCall("start", 2, 20000)) << "no second start";
    // The first run was closed before the second opened.
    const std::vector<std::string> events = rig->owner.Events();
    const std::vector<std::string> first(events.begin(), events.begin() + 4);
    EXPECT_EQ(first, (std::vector<std::string>{"start", "stop", "end", "start"}));
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 0; }, 10000));
    // The clip is 1500 ms long, so a value under 1200 belongs to the new run and not to the tail
    // of the old one.
    EXPECT_LT(rig->owner.LastPosition(), 1200);
    EXPECT_TRUE(rig->control->IsShowingVideo());
    // The second call switches repeat off again, so the run now playing is the last and the
    // threads can drain.
    rig->control->ChangeRepeatVideo();
    ASSERT_TRUE(rig->WaitForCall("end", 2, 20000));
    EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
}

TEST_F(VideoControlPlayTest, SeekAfterTheEndPlaysFromItsTarget)
{
    const std::string clip = ColourClip();
    ASSERT_TRUE(rig->Play(clip));
    ASSERT_TRUE(rig->WaitForCall("end", 1, 20000));
    endsBefore = rig->owner.Count("end");
    SendSeek(2);
    ASSERT_TRUE(rig->WaitForCall("start", 2, 15000));
    // The first position of the new run is at the target, and blue shows.
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 0; }, 10000));
    // Blue starts at 2000; the 100 ms of slack is two and a half frames at 25 fps.
    EXPECT_GE(rig->owner.LastPosition(), 1900);
    EXPECT_TRUE(RunUntil([&] { return PrimaryOf(rig->Centre()) == 2; }, 5000));
    const std::vector<int> seen = WatchColours(15000);
    EXPECT_TRUE(std::find(seen.begin(), seen.end(), 0) == seen.end()) << "red shown: played from 0";
}

TEST_F(VideoControlPlayTest, SeekWhilePlayingMovesOnAndKeepsMilliseconds)
{
    ASSERT_TRUE(rig->Play(ColourClip()));
    ASSERT_TRUE(RunUntil([&] { return PrimaryOf(rig->Centre()) == 0 && rig->owner.LastPosition() > 100; }, 10000));
    SendSeek(2);
    // Gives the loop time to handle the queued seek, while 50 ms of plain playing could not bring
    // the position from the red second to 2000.
    RunFor(50);
    EXPECT_EQ(rig->control->GetPosition(), 2000) << "positions are milliseconds";
    EXPECT_TRUE(RunUntil([&] { return PrimaryOf(rig->Centre()) == 2; }, 5000));
}

TEST_F(VideoControlPlayTest, DestroyingTheControlWhilePlayingReturnsAndStopsTheEngine)
{
    ASSERT_TRUE(rig->Play(StandardClip(6.0)));
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 300; }, 10000));
    rig->DestroyControl();
    // Checked at once, without WaitFor: the control's destructor has to stop the engine before
    // DestroyControl returns.
    EXPECT_TRUE(EngineThreads().empty());
}

TEST_F(VideoControlPlayTest, DamagedAndTruncatedClipsEndWithAStop)
{
    const std::string good = StandardClip(3.0, true);
    const std::vector<uint8_t> bytes = ReadAll(good);
    // The overwrite below touches 2000 bytes from one third on; with 4001 bytes it ends at 3333,
    // inside the file.
    ASSERT_GT(bytes.size(), 4000u);
    TempFolder folder;
    // Truncated: the first third. Damaged: the middle overwritten.
    const std::string truncated = folder.Path("truncated.mkv");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is played.
    std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 3);
    std::vector<uint8_t> damaged = bytes;
    // The values wrap at 256 and depend only on the index, so each run damages the clip in the
    // same way.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 2000; ++i)
        damaged[i] = static_cast<uint8_t>(i * 7);
    const std::string damagedPath = folder.Path("damaged.mkv");
    std::ofstream(damagedPath, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), damaged.size());
    const std::string garbage = folder.Path("garbage.mkv");
    std::ofstream(garbage, std::ios::binary) << std::string(3000, 'x');
    // One rig plays the three files, so its counts add up: the third file waits for stop 3 and end
    // 3.
    int stops = 0;
    for (const std::string& clip : {truncated, damagedPath, garbage})
    {
        SCOPED_TRACE(clip);
        // A start is required even of the garbage file, which has no container header.
        ASSERT_TRUE(rig->Play(clip));
        ++stops;
        EXPECT_TRUE(rig->WaitForCall("stop", stops, 20000));
        EXPECT_TRUE(rig->WaitForCall("end", stops, 10000));
        EXPECT_TRUE(WaitFor([] { return EngineThreads().empty(); }, 5000));
    }
}
}

namespace
{
TEST_F(VideoControlPlayTest, AHardwareFailureReopensInSoftwareOnceUntilAnotherFile)
{
    Settings()->SetHardwareDecoder("vaapi");
    const std::string clip = StandardClip(6.0, true);
    ASSERT_TRUE(rig->Play(clip));
    EXPECT_EQ(rig->control->GetAcceleratorHardware(), "vaapi");
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 300; }, 10000));
    // The decoder thread reports it, twice before the reopen.
    std::thread decoder([&] {
        rig->control->OnHardwareDecodingFailed();
        rig->control->OnHardwareDecodingFailed();
    });
    // Joined first, so the switch to "none" is checked as the direct result of the reports,
    // without waiting for the reopen.
    decoder.join();
    EXPECT_EQ(rig->control->GetAcceleratorHardware(), "none");
    ASSERT_TRUE(rig->WaitForCall("start", 2, 15000)) << "no reopen";
    EXPECT_EQ(rig->owner.Count("end"), 1) << "one quit, one reopen";
    ASSERT_TRUE(RunUntil([&] { return rig->owner.LastPosition() > 100; }, 10000));
    EXPECT_FALSE(rig->control->IsHardwareAllowed());
    // Time for a second reopen, caused by the double report, to show itself as a third start.
    RunFor(1500);
    EXPECT_EQ(rig->owner.Count("start"), 2);
    // The same file again keeps software; another file allows hardware.
    rig->control->PlayVideoFile(wxString::FromUTF8(clip));
    EXPECT_EQ(rig->control->GetAcceleratorHardware(), "none");
    rig->control->PlayVideoFile(wxString::FromUTF8(ColourClip()));
    EXPECT_EQ(rig->control->GetAcceleratorHardware(), "vaapi");
    // Starts 1 and 2 were the hardware open and the software reopen.
    ASSERT_TRUE(rig->WaitForCall("start", 3, 15000)) << "the other file was not played after the stop";
    EXPECT_EQ(rig->control->GetFilename(), wxString::FromUTF8(ColourClip()));
    // The settings object is shared by the whole process, so the value is put back for later
    // tests.
    Settings()->SetHardwareDecoder("none");
}
}
