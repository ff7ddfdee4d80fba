// The player window driving the real engine under Xvfb: what reaches the
// control, pause and step, closing, replaying, and the threads left.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tests/guiharness/GuiTest.h"
#include "video/FFmfc.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoEvents.h"
#include "video/tests/PlayerTestSupport.h"

using namespace video_test;

namespace
{
// Adds nothing of its own: it gives the plain cases below a suite name, while the window, the
// recording control and the waiting helpers come from PlayerTest and its support code.
class PlayerWindowTest : public PlayerTest
{
};

// Every frame handed over is ffmpeg's frame at that time, in order.
void ExpectFramesMatchReference(const std::vector<ShownFrame>& frames,
                                const std::vector<std::pair<double, std::string>>& reference)
{
    // A failed ASSERT leaves only this helper, not the calling test. With no frames the loop
    // checks nothing, so callers must make sure that some arrived.
    ASSERT_FALSE(reference.empty());
    // Lower than any picture time, so the first frame passes the strict comparison even at 0.
    double previous = -1e9;
    for (const ShownFrame& shown : frames)
    {
        EXPECT_GT(shown.seconds, previous) << "frames out of order or repeated";
        previous = shown.seconds;
        // Times are matched within 2 ms. Frames lie 40 ms apart (50 in 2 s), so the slack absorbs
        // rounding but can never pick a neighbour.
        const auto match = std::find_if(reference.begin(), reference.end(), [&](const auto& entry) {
            return std::fabs(entry.first - shown.seconds) < 0.002;
        });
        // Must be an ASSERT: the next line dereferences the match.
        ASSERT_NE(match, reference.end()) << "no reference frame at " << shown.seconds;
        EXPECT_EQ(shown.md5, match->second) << "at " << shown.seconds;
    }
}

TEST_F(PlayerWindowTest, PlaysFileAndHandsOverFfmpegsFramesInOrder)
{
    const std::string clip = StandardClip(2.0);
    const auto reference = ReferenceHashes(clip);
    // Checks the reference itself: 2 s at 25 frames per second make 50 entries. A short list would
    // weaken the count and the matching below.
    ASSERT_EQ(reference.size(), 50u);
    Open(clip);
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOOPENED), 0) << "posted, not sent";
    ASSERT_TRUE(WaitForStop(20000)) << "the reader did not reach the end";
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOOPENED), 1);
    const std::vector<ShownFrame> frames = control.Frames();
    // Late pictures may be dropped on a busy machine, but most arrive.
    EXPECT_GT(frames.size(), reference.size() / 2);
    ExpectFramesMatchReference(frames, reference);
    EXPECT_EQ(control.durationReports.load(), 1);
    // Microseconds: 2000000 is the clip's 2 s, with 0.1 s allowed either way.
    EXPECT_NEAR(control.reportedDuration.load(), 2000000, 100000);
    const std::vector<int64_t> clocks = control.Clocks();
    ASSERT_FALSE(clocks.empty());
    // Equal neighbours pass, so a position may be reported twice but may not go back.
    EXPECT_TRUE(std::is_sorted(clocks.begin(), clocks.end()));
    // The quit has to come before the thread check, as a reader that reaches the end leaves the
    // other threads running.
    QuitAndWait();
    EXPECT_TRUE(EngineThreads().empty());
}
}

namespace
{
bool IsPaused(CFFmfc* player)
{
    // With no file open the state is null, which counts as not paused, so waiting on this after a
    // close would time out.
    PlayerState* state = player->GetState();
    return state != nullptr && state->paused.load() != 0;
}

TEST_F(PlayerWindowTest, PauseHandsOverNothingStepShowsOneAndResumeGoesOn)
{
    const std::string clip = StandardClip(6.0);
    const auto reference = ReferenceHashes(clip);
    Open(clip);
    ASSERT_TRUE(WaitForFrames(10, 10000));
    player->Pause();
    ASSERT_TRUE(WaitFor([&] { return IsPaused(player); }, 2000));
    // A picture already due may still go out; after that, nothing.
    LumivexTest::RunFor(100);
    // Both baselines are taken after the settling time, so a late picture belongs to them. Had
    // playback gone on, the 600 ms that follow would bring about 15 more.
    const size_t paused = control.FrameCount();
    const size_t clocksWhilePaused = control.Clocks().size();
    LumivexTest::RunFor(600);
    EXPECT_EQ(control.FrameCount(), paused) << "pause handed over a picture";
    EXPECT_EQ(control.Clocks().size(), clocksWhilePaused) << "no position while paused";

    player->StepFrame();
    // Waits for exactly one more picture; the 400 ms afterwards catch a second one that comes
    // late.
    ASSERT_TRUE(WaitFor([&] { return control.FrameCount() == paused + 1; }, 3000));
    LumivexTest::RunFor(400);
    EXPECT_EQ(control.FrameCount(), paused + 1) << "a step shows exactly one picture";
    EXPECT_TRUE(IsPaused(player)) << "and pauses again";

    // Read before Play, while the last picture logged is still the stepped one.
    const double stepped = control.Frames().back().seconds;
    player->Play();
    // With paused at 12, index 12 is the stepped picture and 13 the first after resuming. Waiting
    // for 18 pictures makes that index exist and leaves a few more to compare.
    ASSERT_TRUE(WaitForFrames(paused + 6, 5000));
    const std::vector<ShownFrame> frames = control.Frames();
    // Resume goes on from the paused picture (a busy machine may drop a late
    // one or two).
    EXPECT_GT(frames[paused + 1].seconds, stepped);
    // 0.2 s is five frame intervals, so up to four pictures may be missing before this fails.
    EXPECT_LE(frames[paused + 1].seconds, stepped + 0.2);
    ExpectFramesMatchReference(frames, reference);
    QuitAndWait();
}

struct QuitCase
{
    // Becomes the end of the test's name, so it must be unique and hold only characters googletest
    // accepts there.
    const char* name;
    bool pauseFirst;
};

class QuitTest : public PlayerTest, public ::testing::WithParamInterface<QuitCase>
{
};

TEST_P(QuitTest, QuittingLeavesNoThreadOrDevice)
{
    Open(StandardClip(6.0));
    ASSERT_TRUE(WaitForFrames(5, 10000));
    // Shows that the thread list does find a running engine; without this the empty list after the
    // quit would prove nothing.
    EXPECT_FALSE(EngineThreads().empty());
    if (GetParam().pauseFirst)
    {
        player->Pause();
        ASSERT_TRUE(WaitFor([&] { return IsPaused(player); }, 2000));
    }
    // 0 means there was a file to close. The stop flag is up at once, but the close finishes later
    // in the event loop, so the state is looked at only after wxEVENT_VIDEOEND.
    EXPECT_EQ(player->Quit(), 0);
    EXPECT_TRUE(IsPlayerStopFlagSet());
    ASSERT_TRUE(WaitFor([&] { return canvas->Count(wxEVENT_VIDEOEND) == 1; }, 10000));
    EXPECT_EQ(player->GetState(), nullptr);
    EXPECT_TRUE(EngineThreads().empty()) << EngineThreads().front();
    EXPECT_FALSE(IsPlayerStopFlagSet()) << "the close clears the stop flag";
    EXPECT_EQ(player->GetPlayer()->audioDevice, 0u);
    // A second Quit finds nothing to close and changes nothing.
    EXPECT_EQ(player->Quit(), 1);
    EXPECT_FALSE(IsPlayerStopFlagSet());
    // Lets the event loop run, so that a second end event, if one had been posted, would be
    // counted.
    LumivexTest::RunFor(100);
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOEND), 1);
    // The reader's end, caused by the close, is not a stop of the file.
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOSTOPPED), 0);
}

INSTANTIATE_TEST_SUITE_P(States, QuitTest, ::testing::Values(QuitCase{"Playing", false}, QuitCase{"Paused", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerWindowTest, ReplayAfterTheEndRunsOneFileAtATime)
{
    const std::string clip = StandardClip(1.0);
    Open(clip);
    ASSERT_TRUE(WaitForStop(15000));
    // The reader ended by itself; its other threads still run until a quit.
    EXPECT_FALSE(EngineThreads().empty());
    // Kept now because Clear empties the log; checked at the end to show that the first run had
    // pictures too.
    const size_t firstRun = control.FrameCount();
    // Cleared so that the first frame in the log is the replay's own when its start time is
    // checked.
    control.Clear();
    // As the control replays: SetFile again, nobody quit.
    Open(clip);
    ASSERT_TRUE(WaitForFrames(3, 10000));
    // Threads that a thread starts take its name (the codecs' own threads
    // are named after the reader): the engine's named ones are counted.
    const auto names = ThreadNames();
    // Exactly one of each: a second would be a thread of the first file living on beside the new
    // one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "video_decoder"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "video_refresh"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "audio_decoder"), 1);
    // rfind with position 0 is a starts-with test, so whatever follows the prefix in the audio
    // thread's name does not matter.
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("SDLAudio", 0) == 0; }), 1);
    // Two in total: clearing the control does not reset the canvas's event counts, so the first
    // run's stop is included.
    ASSERT_TRUE(WaitFor([&] { return canvas->Count(wxEVENT_VIDEOSTOPPED) == 2; }, 15000));
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOEND), 0) << "the old file was closed quietly";
    EXPECT_GT(control.FrameCount(), 0u);
    EXPECT_LT(control.Frames().front().seconds, 0.5) << "the replay starts from the beginning";
    EXPECT_GT(firstRun, 0u);
    QuitAndWait();
    EXPECT_TRUE(EngineThreads().empty());
}

TEST_F(PlayerWindowTest, AQuitOvertakenByANewFileDoesNotCloseIt)
{
    const std::string clip = StandardClip(6.0);
    Open(clip);
    ASSERT_TRUE(WaitForFrames(3, 10000));
    // The close is posted; before it runs the control opens the next file.
    EXPECT_EQ(player->Quit(), 0);
    Open(clip);
    // Kept to compare after the old close has had its chance to run: the same pointer then means
    // the second file is still the open one.
    PlayerState* second = player->GetState();
    ASSERT_NE(second, nullptr);
    // Drops the first file's pictures, so that they cannot count towards the ten awaited from the
    // second.
    control.Clear();
    ASSERT_TRUE(WaitForFrames(10, 10000)) << "the new file was closed by the old quit";
    EXPECT_EQ(player->GetState(), second);
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOEND), 0);
    // The overtaken Quit had raised this flag; it must be down again while the new file plays.
    EXPECT_FALSE(IsPlayerStopFlagSet());
    QuitAndWait();
}

TEST_F(PlayerWindowTest, DestroyingThePlayerWindowClosesTheFileFirst)
{
    Open(StandardClip(6.0));
    ASSERT_TRUE(WaitForFrames(3, 10000));
    // Without this, the null check after the delete would also pass if the control had never been
    // registered.
    ASSERT_EQ(GetRegisteredVideoControl(), &control);
    delete player;
    player = nullptr;
    EXPECT_TRUE(EngineThreads().empty());
    EXPECT_EQ(GetRegisteredVideoControl(), nullptr);
    // The 200 ms that follow would bring about five pictures if anything still delivered them.
    const size_t frames = control.FrameCount();
    LumivexTest::RunFor(200);
    EXPECT_EQ(control.FrameCount(), frames);
    // Puts a live window back into the fixture's pointer for whatever uses it after the test.
    player = new CFFmfc(canvas, wxID_ANY);
}

TEST_F(PlayerWindowTest, VolumeStepsStayWithinTheRange)
{
    Open(StandardClip(6.0));
    CFFmfcPlayer* core = player->GetPlayer();
    // Starts at the top, so one step up has to stay at 100. GetVolume is right at once, while the
    // core's applied value is read only after the event loop has run.
    player->SetVolume(100);
    player->VolumeUp();
    EXPECT_EQ(player->GetVolume(), 100);
    LumivexTest::RunFor(50);
    EXPECT_EQ(core->appliedVolume.load(), 100);
    // From 10, two steps down give 0 and not -10. The single step up then gives 10, so the step
    // that was cut off is not owed.
    player->SetVolume(10);
    player->VolumeDown();
    player->VolumeDown();
    EXPECT_EQ(player->GetVolume(), 0);
    LumivexTest::RunFor(50);
    EXPECT_EQ(core->appliedVolume.load(), 0);
    player->VolumeUp();
    EXPECT_EQ(player->GetVolume(), 10);
    LumivexTest::RunFor(50);
    EXPECT_EQ(core->appliedVolume.load(), 10);
    QuitAndWait();
    // After the close, commands only free their payloads.
    player->SetTimePosition(1000000);
    player->SetDisplaySize(16, 9);
    player->UpdateVideoSize();
    player->SeekRelative(10);
    player->ChangeAudioStream(1);
    LumivexTest::RunFor(100);
    EXPECT_EQ(player->GetState(), nullptr);
    // The requested position is stored even with no file open, and the relative seek after it
    // leaves it alone.
    EXPECT_EQ(player->GetPlayer()->lastRequestedPosition, 1000000);
}
}

namespace
{
// Index of the first frame at or after `from` whose time lies in
// [low, high], or -1.
int FirstFrameIn(const std::vector<ShownFrame>& frames, size_t from, double low, double high)
{
    // Both bounds are inclusive. A start index beyond the end skips the loop and gives -1.
    for (size_t i = from; i < frames.size(); ++i)
        if (frames[i].seconds >= low && frames[i].seconds <= high)
            return static_cast<int>(i);
    return -1;
}

// After the first picture of a seek, every picture is of the new place and
// in order: nothing decoded before the seek shows.
void ExpectNothingOldAfter(const std::vector<ShownFrame>& frames, int first, double landing)
{
    // Stops on the -1 of FirstFrameIn before it is turned into an index. The picture at this index
    // is not held against the landing itself; it is only the predecessor for the first comparison.
    ASSERT_GE(first, 0) << "the seek never showed a picture";
    for (size_t i = static_cast<size_t>(first) + 1; i < frames.size(); ++i)
    {
        // The 1 ms of slack is for rounding of the times.
        EXPECT_GE(frames[i].seconds, landing - 0.001) << "an old picture at " << i;
        EXPECT_GT(frames[i].seconds, frames[i - 1].seconds);
    }
}

TEST_F(PlayerWindowTest, AbsoluteSeekLandsAndShowsNothingOld)
{
    const std::string clip = StandardClip(8.0);
    const auto reference = ReferenceHashes(clip);
    Open(clip);
    ASSERT_TRUE(WaitForFrames(5, 10000));
    // Pictures logged so far are skipped by index; those still arriving from the old place are
    // kept out by the time range.
    const size_t before = control.FrameCount();
    player->SetTimePosition(5000000);
    ASSERT_TRUE(WaitFor([&] { return FirstFrameIn(control.Frames(), before, 4.99, 8.0) >= 0; }, 10000));
    const size_t landed = control.FrameCount();
    ASSERT_TRUE(WaitForFrames(landed + 8, 10000));
    // One copy of the log, so the index and the frames it points into belong together.
    const std::vector<ShownFrame> frames = control.Frames();
    const int first = FirstFrameIn(frames, before, 4.99, 8.0);
    // Key frames every second: the picture at 5 s itself comes first.
    EXPECT_LE(frames[first].seconds, 5.2);
    ExpectNothingOldAfter(frames, first, 5.0);
    // Compares content only, for the pictures before the seek as well; order was checked from the
    // landing on.
    for (const ShownFrame& shown : frames)
    {
        const auto match = std::find_if(reference.begin(), reference.end(), [&](const auto& entry) {
            return std::fabs(entry.first - shown.seconds) < 0.002;
        });
        ASSERT_NE(match, reference.end());
        EXPECT_EQ(shown.md5, match->second);
    }
    QuitAndWait();
}

TEST_F(PlayerWindowTest, RelativeAndFractionSeeksMoveByTheirAmount)
{
    const std::string clip = StandardClip(15.0);
    Open(clip);
    ASSERT_TRUE(WaitForFrames(3, 10000));
    struct Step
    {
        // Run when its turn comes, so a relative seek starts from wherever the step before left
        // playback.
        std::function<void()> command;
        double low, high;  // where the first picture lands
    };
    // The order matters, as each range assumes the step before. From about 0.4 s, +10 lands near
    // 10.4; -10 returns to the first seconds; 30 moves by 10 again; fraction 500 is half of 15 s,
    // so 7.5.
    const Step steps[] = {
        {[&] { player->SeekRelative(10); }, 9.9, 12.0},
        {[&] { player->SeekRelative(-10); }, 0.0, 2.5},
        // Any other amount moves 10 s.
        {[&] { player->SeekRelative(30); }, 9.9, 12.5},
        {[&] { player->SeekFraction(500); }, 6.9, 8.0},
        // Never before the start.
        {[&] { player->SeekRelative(-600); }, 0.0, 1.0},
    };
    for (const Step& step : steps)
    {
        LumivexTest::RunFor(300);
        const size_t before = control.FrameCount();
        step.command();
        ASSERT_TRUE(WaitFor([&] { return FirstFrameIn(control.Frames(), before, step.low, step.high) >= 0; }, 10000))
            << "no picture in [" << step.low << ", " << step.high << "]";
        // The log only grows here, so searching it again finds the same index as the wait did.
        const int first = FirstFrameIn(control.Frames(), before, step.low, step.high);
        ASSERT_TRUE(WaitForFrames(static_cast<size_t>(first) + 4, 10000));
        // The exact landing is not known beforehand, so the first picture's own time serves as the
        // bound for those after it.
        ExpectNothingOldAfter(control.Frames(), first, control.Frames()[first].seconds);
    }
    QuitAndWait();
}

class SeekToEndTest : public PlayerTest, public ::testing::WithParamInterface<int64_t>
{
};

TEST_P(SeekToEndTest, EndsTheReaderAndNothingHangs)
{
    Open(StandardClip(3.0));
    ASSERT_TRUE(WaitForFrames(3, 10000));
    player->SetTimePosition(GetParam());
    // An EXPECT, so that the file is still closed when the stop never comes.
    EXPECT_TRUE(WaitForStop(10000));
    QuitAndWait();
    EXPECT_TRUE(EngineThreads().empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, SeekToEndTest, ::testing::Values(3000000, 2960000, 8000000, 600000000));

struct ClipCase
{
    const char* name;
    // A function and not a path: the table is built before any test runs, so each clip is made
    // only when its own case asks for it.
    std::function<std::string()> make;
    // Chooses between more than five pictures and none at all.
    bool pictures;
};

// Returns the target path for use in place. The stream closes on return, so the copy is complete
// for the caller; the cases that spoil bytes work on such a copy and leave the standard clip as it
// was.
std::string Copy(const std::string& from, const std::string& to)
{
    const std::vector<uint8_t> bytes = ReadAll(from);
    std::ofstream out(to, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return to;
}

const ClipCase kClips[] = {
    {"WithoutSound", [] { return StandardClip(1.0, true); }, true},
    {"SoundOnly",
     [] {
         const std::string path = FixtureFolder() + "/sound.mkv";
         MakeWithFfmpeg(
             {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1", "-c:a", "pcm_s16le", path});
         return path;
     },
     false},
    {"NeitherSoundNorPicture",
     [] {
         const std::string text = FixtureFolder() + "/text.srt";
         // The temporary stream closes at the end of this statement, so the text is on disk before
         // ffmpeg reads it.
         std::ofstream(text) << "1\n00:00:00,100 --> 00:00:00,900\nhello\n";
         const std::string path = FixtureFolder() + "/textonly.mkv";
         MakeWithFfmpeg({"-i", text, "-c:s", "srt", path});
         return path;
     },
     false},
    {"Missing", [] { return FixtureFolder() + "/no such file.mkv"; }, false},
    {"Truncated",
     [] {
         const std::string path = Copy(StandardClip(2.0), FixtureFolder() + "/truncated.mkv");
         // Has to be read before the next line, since opening the same path with trunc empties it.
         const std::vector<uint8_t> bytes = ReadAll(path);
         std::ofstream out(path, std::ios::binary | std::ios::trunc);
         out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size() / 2));
         return path;
     },
     true},
    {"Damaged",
     [] {
         const std::string path = Copy(StandardClip(2.0), FixtureFolder() + "/damaged.mkv");
         std::vector<uint8_t> bytes = ReadAll(path);
         // The fixed seed makes the damage the same on every run.
         cv::RNG noise(3);
         // Leaves the first third intact, so the header stays readable, and spoils at most 20000
         // bytes. The upper limit of uniform is exclusive, giving 0 to 255.
         for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 20000 && i < bytes.size(); ++i)
             bytes[i] = static_cast<uint8_t>(noise.uniform(0, 256));
         std::ofstream(path, std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
         return path;
     },
     true},
    {"NonAsciiPath", [] { return Copy(StandardClip(1.0), FixtureFolder() + "/clïp 日本.mkv"); }, true},
    {"ElementaryStreamWithoutLength",
     [] {
         const std::string path = FixtureFolder() + "/raw.h264";
         MakeWithFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-preset",
                         "ultrafast", "-f", "h264", path});
         return path;
     },
     true},
};

class ClipTest : public PlayerTest, public ::testing::WithParamInterface<ClipCase>
{
};

TEST_P(ClipTest, PlaysWhatItCanThenTheReaderEnds)
{
    const std::string path = GetParam().make();
    Open(path);
    ASSERT_TRUE(WaitForStop(20000));
    // Expected in every case, the missing file included.
    EXPECT_EQ(canvas->Count(wxEVENT_VIDEOOPENED), 1);
    if (GetParam().pictures)
        EXPECT_GT(control.FrameCount(), 5u);
    else
        EXPECT_EQ(control.FrameCount(), 0u);
    // Not every clip has to report a length, so the values are looked at only if a report came.
    if (control.durationReports.load() > 0)
    {
        // A length or start the container lacks arrives as 0.
        EXPECT_GE(control.reportedDuration.load(), 0);
        EXPECT_GE(control.reportedStart.load(), 0);
    }
    // Chosen by the name in the table: renaming that entry would silently skip these checks.
    if (std::string(GetParam().name) == "ElementaryStreamWithoutLength")
    {
        EXPECT_EQ(control.durationReports.load(), 1);
        EXPECT_EQ(control.reportedDuration.load(), 0);
        EXPECT_EQ(control.reportedStart.load(), 0);
    }
    QuitAndWait();
    EXPECT_TRUE(EngineThreads().empty());
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipTest, ::testing::ValuesIn(kClips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerWindowTest, RotationOfAStreamCopyTaggedRotate90)
{
    const std::string rotated = FixtureFolder() + "/rotated.mp4";
    MakeWithFfmpeg({"-i", StandardClip(1.0, true), "-c", "copy", "-metadata:s:v", "rotate=90", rotated});
    Open(rotated);
    ASSERT_TRUE(WaitForFrames(1, 10000));
    ASSERT_EQ(control.rotations.size(), 1u);
    const int rotation = control.rotations.front();
    // Either direction is accepted here; the picture comparison below decides whether the reported
    // one is right.
    EXPECT_TRUE(rotation == 90 || rotation == 270) << rotation;
    // Turned clockwise by the reported angle, our picture is the one the
    // ffmpeg command shows upright.
    cv::Mat luma = control.FirstLuma();
    // Still 320 wide and 240 high: the picture arrives unturned and the angle is reported beside
    // it.
    ASSERT_EQ(luma.size(), cv::Size(320, 240));
    // A clockwise turn by 270 degrees is a counterclockwise turn by 90.
    cv::rotate(luma, luma, rotation == 90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    std::string upright;
    // ffmpeg applies the rotation by itself when decoding, so its first raw frame is the upright
    // one.
    ASSERT_EQ(RunCommand({"ffmpeg", "-v", "error", "-nostdin", "-i", rotated, "-frames:v", "1", "-f", "rawvideo",
                          "-pix_fmt", "yuv420p", "-"},
                         &upright),
              0);
    // In yuv420p the luma takes 240 x 320 = 76800 bytes and the two chroma planes half as much
    // again, 115200 in all.
    ASSERT_EQ(upright.size(), 240u * 320u * 3 / 2);
    // Rows come first: 320 high, 240 wide. The Mat covers only the luma at the front and does not
    // copy it, so the string must outlive it.
    const cv::Mat reference(320, 240, CV_8UC1, upright.data());
    EXPECT_LT(MeanDifference(luma, reference), 1.0) << "turned by " << rotation;
    QuitAndWait();
}

class HardwareNameTest : public PlayerTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(HardwareNameTest, PlaysInSoftware)
{
    const std::string clip = StandardClip(1.0, true);
    const auto reference = ReferenceHashes(clip);
    Open(clip, GetParam());
    ASSERT_TRUE(WaitForStop(15000));
    // Whatever name was given, hardware decoding must be off and the pictures must equal the
    // reference.
    EXPECT_FALSE(player->GetPlayer()->hardwareDecodingActive.load());
    EXPECT_GT(control.FrameCount(), 10u);
    ExpectFramesMatchReference(control.Frames(), reference);
    QuitAndWait();
}

INSTANTIATE_TEST_SUITE_P(Names, HardwareNameTest, ::testing::Values("none", "", "nosuchdevice", "vaapi", "d3d11va"));
}

namespace
{
TEST_F(PlayerWindowTest, LoopCountAndPlayDurationBoundWhatIsShown)
{
    const std::string clip = StandardClip(1.0, true);
    // The player exists once a first file was opened.
    Open(clip);
    QuitAndWait();
    CFFmfcPlayer* core = player->GetPlayer();

    core->loopCount = 2;
    control.Clear();
    Open(clip);
    EXPECT_TRUE(WaitFor([&] { return player->GetCurrentClock() > 0; }, 5000));
    ASSERT_TRUE(WaitForStop(20000));
    std::vector<ShownFrame> frames = control.Frames();
    // Finds the place where time jumps back: restart is the last picture of the first round, say
    // 0.96, and the one after it opens the second, say 0.00.
    const auto restart = std::adjacent_find(
        frames.begin(), frames.end(), [](const ShownFrame& a, const ShownFrame& b) { return b.seconds < a.seconds; });
    ASSERT_NE(restart, frames.end()) << "played once only";
    // The margins of 0.8 and 0.2 s leave room for dropped pictures at the seam.
    EXPECT_GT(restart->seconds, 0.8);
    EXPECT_LT((restart + 1)->seconds, 0.2);
    // Searching from the picture after the jump avoids finding the same one again; another jump
    // would mean a third round.
    EXPECT_EQ(std::adjacent_find(restart + 1, frames.end(),
                                 [](const ShownFrame& a, const ShownFrame& b) { return b.seconds < a.seconds; }),
              frames.end())
        << "played more than twice";
    QuitAndWait();

    // Back to one round, or the limited run below would play twice.
    core->loopCount = 1;
    // 0.4 s in microseconds: a picture at 0.40 may still show, the one at 0.44 may not.
    core->playDuration = 400000;
    control.Clear();
    Open(clip);
    ASSERT_TRUE(WaitForStop(20000));
    frames = control.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(frames.back().seconds, 0.4 + 0.001) << "a packet beyond the play range reached the queues";
    QuitAndWait();
    // ffmpeg's mark for no time given, which takes the limit off the player again.
    core->playDuration = AV_NOPTS_VALUE;
}
}
