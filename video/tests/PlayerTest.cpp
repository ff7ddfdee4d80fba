// The player window driving the real engine under Xvfb: what reaches the
// control, pause and step, closing, replaying, and the threads left.
#include <algorithm>
#include <cmath>

#include "libWindow/tests/GuiTest.h"
#include "video/FFmfc.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoEvents.h"
#include "video/tests/PlayerTestSupport.h"

using namespace video_test;

namespace
{
class PlayerWindowTest : public PlayerTest
{
};

// Every frame handed over is ffmpeg's frame at that time, in order.
void ExpectFramesMatchReference(const std::vector<ShownFrame>& frames,
                                const std::vector<std::pair<double, std::string>>& reference)
{
    ASSERT_FALSE(reference.empty());
    double previous = -1e9;
    for (const ShownFrame& shown : frames)
    {
        EXPECT_GT(shown.seconds, previous) << "frames out of order or repeated";
        previous = shown.seconds;
        const auto match = std::find_if(reference.begin(), reference.end(), [&](const auto& entry) {
            return std::fabs(entry.first - shown.seconds) < 0.002;
        });
        ASSERT_NE(match, reference.end()) << "no reference frame at " << shown.seconds;
        EXPECT_EQ(shown.md5, match->second) << "at " << shown.seconds;
    }
}

TEST_F(PlayerWindowTest, PlaysFileAndHandsOverFfmpegsFramesInOrder)
{
    const std::string clip = StandardClip(2.0);
    const auto reference = ReferenceHashes(clip);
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
    EXPECT_NEAR(control.reportedDuration.load(), 2000000, 100000);
    const std::vector<int64_t> clocks = control.Clocks();
    ASSERT_FALSE(clocks.empty());
    EXPECT_TRUE(std::is_sorted(clocks.begin(), clocks.end()));
    QuitAndWait();
    EXPECT_TRUE(EngineThreads().empty());
}
}
