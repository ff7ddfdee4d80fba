// Bitmap subtitles through the real engine: shown when due, every region
// at its place, gone when they end, across seeks; text subtitles never.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/guiharness/GuiTest.h"
#include "video/FFmfc.h"
#include "video/FFmfcPlayer.h"
#include "video/VideoEvents.h"
#include "video/tests/PlayerTestSupport.h"
#include "video/tests/SubtitleClip.h"

using namespace video_test;

namespace
{
// Colours are 0xAARRGGBB with full opacity in the top byte; RegionShown takes them apart into the
// B, G, R, A order of the event pictures.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;

// Two regions from 1.0 s to 2.0 s, one from 3.5 s to 4.5 s.
const std::vector<SubtitleCue>& Cues()
{
    // The gaps around the cues matter to the seek test: it lands at 3.0 s, between the cues, and
    // at 0.5 s, before the first.
    static const std::vector<SubtitleCue> cues = {
        {1.0, 1.0, {{20, 20, 60, 16, kRed}, {200, 180, 80, 20, kBlue}}},
        {3.5, 1.0, {{100, 100, 40, 10, kGreen}}},
    };
    return cues;
}

const std::string& SubtitleClip()
{
    // Written once, at the first call, and shared by the tests that play it. A failed write leaves
    // an empty path, so the tests assert on it before opening.
    static const std::string path =
        WriteDvbSubtitleClip(StandardClip(6.0, true), FixtureFolder() + "/dvbsub.mkv", Cues());
    return path;
}

bool RegionShown(const cv::Mat& picture, const SubtitleRegion& region)
{
    // Must come first: taking a cv::Rect that reaches past the picture throws. An empty or too
    // small picture counts as not showing the region.
    if (picture.empty() || picture.cols < region.x + region.width || picture.rows < region.y + region.height)
        return false;
    // Red 0xFFFF0000 becomes (0, 0, 255, 255): blue, green, red, alpha.
    const cv::Vec4b colour(region.argb & 0xFF, (region.argb >> 8) & 0xFF, (region.argb >> 16) & 0xFF,
                           region.argb >> 24);
    // DVB carries colours as YCbCr: they come back within a few levels.
    const cv::Mat inside = picture(cv::Rect(region.x, region.y, region.width, region.height));
    for (int y = 0; y < inside.rows; ++y)
        for (int x = 0; x < inside.cols; ++x)
        {
            const cv::Vec4b pixel = inside.at<cv::Vec4b>(y, x);
            for (int c = 0; c < 4; ++c)
                if (std::abs(pixel[c] - colour[c]) > 12)
                    return false;
        }
    return true;
}

// Pixels of the picture that are neither clear nor inside a region.
int StrayPixels(const cv::Mat& picture, const std::vector<SubtitleRegion>& regions)
{
    int stray = 0;
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
        {
            if (picture.at<cv::Vec4b>(y, x)[3] == 0)
                continue;
            const bool inRegion = std::any_of(regions.begin(), regions.end(), [&](const SubtitleRegion& r) {
                // Right and bottom edges are exclusive: x 20 with width 60 covers columns 20 to
                // 79.
                return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
            });
            stray += !inRegion;
        }
    return stray;
}

class SubtitleTest : public PlayerTest
{
};

TEST_F(SubtitleTest, ShownWhenDueWithEveryRegionAndGoneWhenItEnds)
{
    ASSERT_FALSE(SubtitleClip().empty());
    Open(SubtitleClip());
    // The events are read after the clip has stopped, so the removal of the second cue at 4.5 s is
    // among them.
    ASSERT_TRUE(WaitForStop(20000));
    const std::vector<SubtitleEvent> changes = control.SubtitleChanges();
    // An assertion, since the loop below indexes up to changes[3]: cue 0 uses entries 0 and 1, cue
    // 1 uses entries 2 and 3.
    ASSERT_GE(changes.size(), 4u) << "two subtitles shown and removed";
    const std::vector<SubtitleCue>& cues = Cues();
    for (size_t cue = 0; cue < 2; ++cue)
    {
        SCOPED_TRACE(cue);
        const SubtitleEvent& shown = changes[2 * cue];
        const SubtitleEvent& removed = changes[2 * cue + 1];
        ASSERT_TRUE(shown.shown);
        ASSERT_EQ(shown.picture.size(), cv::Size(320, 240)) << "one picture of the whole subtitle canvas";
        for (const SubtitleRegion& region : cues[cue].regions)
            EXPECT_TRUE(RegionShown(shown.picture, region)) << "region at " << region.x << "," << region.y;
        // Together with the region checks this pins down the whole canvas: the regions are filled
        // and everything between them is clear.
        EXPECT_EQ(StrayPixels(shown.picture, cues[cue].regions), 0);
        // Shown from the first picture at its time, removed at its end.
        EXPECT_GE(shown.clockMs, cues[cue].start * 1000 - 100);
        // The window runs from 100 ms early to 400 ms late: the first cue may show between 900 and
        // 1400 ms and go between 1900 and 2400 ms.
        EXPECT_LE(shown.clockMs, cues[cue].start * 1000 + 400);
        EXPECT_FALSE(removed.shown);
        const double end = (cues[cue].start + cues[cue].duration) * 1000;
        EXPECT_GE(removed.clockMs, end - 100);
        EXPECT_LE(removed.clockMs, end + 400);
    }
    QuitAndWait();
}

TEST_F(SubtitleTest, SeeksKeepTheStreamAndDropWhatTheyLeave)
{
    ASSERT_FALSE(SubtitleClip().empty());
    Open(SubtitleClip());
    const std::vector<SubtitleCue>& cues = Cues();
    // Into the first subtitle: it shows.
    ASSERT_TRUE(WaitFor([&] { return !control.SubtitleChanges().empty(); }, 10000));
    ASSERT_TRUE(control.SubtitleChanges().back().shown);
    PlayerState* state = player->GetState();
    // Kept to compare after both seeks: a seek must not make the player choose another subtitle
    // stream or lose it.
    const int subtitleStream = state->subtitleStreamIndex.load();
    ASSERT_GE(subtitleStream, 0);

    // First seek: out of it, into the second one. The first goes at once,
    // the second comes when due.
    control.Clear();
    // The position is in microseconds: 3.0 s, half a second before the green cue. The events were
    // cleared before the seek, so what is recorded from here on belongs to it.
    player->SetTimePosition(3000000);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto changes = control.SubtitleChanges();
            // Waiting for any event would end too early, as the removal of the old subtitle comes
            // first; the wait is for one that shows a picture.
            return std::any_of(changes.begin(), changes.end(), [](const SubtitleEvent& e) { return e.shown; });
        },
        10000))
        << "no subtitle after the first seek";
    EXPECT_EQ(state->subtitleStreamIndex.load(), subtitleStream) << "the chosen stream stays";
    // Read again after the wait. The search below finds an entry, because the wait has just seen a
    // shown event and nothing clears the list in between.
    auto changes = control.SubtitleChanges();
    const auto firstShown =
        std::find_if(changes.begin(), changes.end(), [](const SubtitleEvent& e) { return e.shown; });
    EXPECT_TRUE(RegionShown(firstShown->picture, cues[1].regions[0]));
    EXPECT_FALSE(RegionShown(firstShown->picture, cues[0].regions[0]));
    const std::vector<SubtitleEvent> all = control.Subtitles();
    ASSERT_FALSE(all.empty());
    EXPECT_FALSE(all.front().shown) << "the subtitle the seek left is removed first";

    // Second seek: back into the first one.
    control.Clear();
    // 0.5 s, a jump backwards to before the red and blue cue at 1.0 s.
    player->SetTimePosition(500000);
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto now = control.SubtitleChanges();
            return std::any_of(now.begin(), now.end(), [&](const SubtitleEvent& e) {
                // Looks for the blue region, which the green cue lacks, so a late picture from
                // before the seek cannot end the wait.
                return e.shown && RegionShown(e.picture, cues[0].regions[1]);
            });
        },
        10000))
        << "no subtitle after the second seek";
    EXPECT_EQ(state->subtitleStreamIndex.load(), subtitleStream);
    changes = control.SubtitleChanges();
    for (const SubtitleEvent& event : changes)
    {
        if (event.shown)
        {
            EXPECT_FALSE(RegionShown(event.picture, cues[1].regions[0])) << "a subtitle of before the seek";
        }
    }
    QuitAndWait();
}

TEST_F(SubtitleTest, ASubtitleGoesWhenItsOwnTimeIsUp)
{
    // No clearing subtitle follows: the cue's display time ends it.
    const std::vector<SubtitleCue> cues = {{1.0, 1.0, {{30, 30, 50, 12, kBlue}}}};
    const std::string clip = WriteDvdSubtitleClip(StandardClip(4.0, true), FixtureFolder() + "/expiring.mkv", cues);
    ASSERT_FALSE(clip.empty());
    Open(clip);
    ASSERT_TRUE(WaitForStop(20000));
    const std::vector<SubtitleEvent> changes = control.SubtitleChanges();
    // Exactly one showing and one removal. The clip runs on for two seconds after the cue, so the
    // removal at 2.0 s is not due to the end of the file.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].shown);
    EXPECT_TRUE(RegionShown(changes[0].picture, cues[0].regions[0]));
    EXPECT_FALSE(changes[1].shown);
    EXPECT_GE(changes[1].clockMs, 1900);
    EXPECT_LE(changes[1].clockMs, 2400);
    QuitAndWait();
}

TEST_F(SubtitleTest, TextSubtitlesAreNeverHandedOver)
{
    const std::string text = FixtureFolder() + "/lines.srt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffmpeg reads it.
    std::ofstream(text) << "1\n00:00:00,200 --> 00:00:01,500\nfirst line\n\n2\n00:00:01,600 --> 00:00:02,500\nsecond\n";
    const std::string clip = FixtureFolder() + "/withtext.mkv";
    MakeWithFfmpeg(
        {"-i", StandardClip(3.0, true), "-i", text, "-map", "0", "-map", "1", "-c:v", "copy", "-c:s", "srt", clip});
    Open(clip);
    ASSERT_TRUE(WaitForStop(15000));
    // Without an open text stream the check below would pass for the wrong reason, as there would
    // be nothing to hand over.
    ASSERT_GE(player->GetState()->subtitleStreamIndex.load(), 0) << "the text stream is open";
    const std::vector<SubtitleEvent> events = control.Subtitles();
    // Removal events are allowed here; what must not come is an event with a picture.
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const SubtitleEvent& e) { return e.shown; }));
    EXPECT_GT(control.FrameCount(), 20u);
    QuitAndWait();
}

TEST_F(SubtitleTest, WithoutASubtitleStreamThePictureIsRemoved)
{
    Open(StandardClip(1.0, true));
    ASSERT_TRUE(WaitForFrames(3, 10000));
    const std::vector<SubtitleEvent> events = control.Subtitles();
    // At least one event must come even though the clip has no subtitles: it tells the control to
    // clear a picture left from before.
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const SubtitleEvent& e) { return e.shown; }));
    QuitAndWait();
}
}
