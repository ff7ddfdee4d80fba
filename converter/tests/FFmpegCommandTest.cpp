// The stream-copy command lines run by the in-process tool: their argument
// vectors, their outputs as ffprobe sees them, and failures that leave no
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "converter/FFmpegCommand.h"
#include "converter/tests/ConverterTestSupport.h"

namespace
{
class FFmpegCommandTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The tool would read keys from a terminal; the converter has none.
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        close(nothing);
    }
    // 6 s so that cuts at whole seconds fall inside.
    static std::string Source()
    {
        return convtest::Clip("command-source.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "libx264", "-g", "25",
                               "-c:a", "aac"});
    }
};

std::vector<std::string> After(const CFFmpegCommand& command)
{
    return std::vector<std::string>(command.GetArguments().begin() + 1, command.GetArguments().end());
}

TEST_F(FFmpegCommandTest, CutKeepsTheSpanOfBothStreams)
{
    const std::string output = convtest::PathIn("cut.mp4");
    CFFmpegCommand command;
    EXPECT_EQ(command.CutVideo(Source(), "00:00:01", "00:00:04", output), 0);
    EXPECT_EQ(After(command), (std::vector<std::string>{"-i", Source(), "-ss", "00:00:01", "-to", "00:00:04", "-c:v",
                                                        "copy", "-c:a", "copy", output}));
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.First("video")->codec, "h264");
    EXPECT_EQ(info.First("audio")->codec, "aac");
    EXPECT_NEAR(info.duration, 3.0, 0.25);
}

TEST_F(FFmpegCommandTest, ExtractTakesOneStreamWholeOrInPart)
{
    struct ExtractCase
    {
        bool audio;
        const char* start;
        const char* end;
        const char* name;
        double duration;
        bool timed;
    };
    for (const ExtractCase& c : {ExtractCase{true, "00:00:00", "00:00:00", "whole.m4a", 6.0, false},
                                 ExtractCase{true, "00:00:02", "00:00:05", "part.m4a", 3.0, true},
                                 ExtractCase{false, "00:00:00", "00:00:00", "whole-video.mp4", 6.0, false},
                                 ExtractCase{false, "00:00:00", "00:00:03", "part-video.mp4", 3.0, true}})
    {
        SCOPED_TRACE(c.name);
        const std::string output = convtest::PathIn(c.name);
        CFFmpegCommand command;
        const int result = c.audio ? command.ExtractAudio(Source(), c.start, c.end, output)
                                   : command.ExtractVideo(Source(), c.start, c.end, output);
        EXPECT_EQ(result, 0);
        std::vector<std::string> expected = {"-i", Source()};
        if (c.timed)
            expected.insert(expected.end(), {"-ss", c.start, "-to", c.end});
        if (c.audio)
            expected.insert(expected.end(), {"-c:a", "copy", "-vn", output});
        else
            expected.insert(expected.end(), {"-c:v", "copy", "-an", output});
        EXPECT_EQ(After(command), expected);
        const convtest::MediaInfo info = convtest::Probe(output);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.Count("audio"), c.audio ? 1 : 0);
        EXPECT_EQ(info.Count("video"), c.audio ? 0 : 1);
        EXPECT_NEAR(info.duration, c.duration, 0.25);
    }
}

TEST_F(FFmpegCommandTest, MergeJoinsPictureAndSound)
{
    const std::string video = convtest::PathIn("merge-video.mp4");
    const std::string audio = convtest::PathIn("merge-audio.m4a");
    const std::string output = convtest::PathIn("merged.mp4");
    CFFmpegCommand videoPart;
    CFFmpegCommand audioPart;
    ASSERT_EQ(videoPart.ExtractVideo(Source(), "00:00:00", "00:00:00", video), 0);
    ASSERT_EQ(audioPart.ExtractAudio(Source(), "00:00:00", "00:00:00", audio), 0);
    CFFmpegCommand merge;
    EXPECT_EQ(merge.MergeVideoAudio(video, audio, output), 0);
    EXPECT_EQ(After(merge), (std::vector<std::string>{"-i", video, "-i", audio, "-c", "copy", output}));
    const convtest::MediaInfo info = convtest::Probe(output, true);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.First("video")->frames, 150);
    EXPECT_EQ(info.Count("audio"), 1);
}

TEST_F(FFmpegCommandTest, FailedRunReportsAndLeavesNoFile)
{
    const std::string output = convtest::PathIn("never.mp4");
    CFFmpegCommand missingInput;
    EXPECT_NE(missingInput.CutVideo(convtest::PathIn("no-such-input.mp4"), "00:00:00", "00:00:01", output), 0);
    EXPECT_FALSE(convtest::FileExists(output));

    // The container cannot take the stream: the tool fails after making
    // the file, which must go again.
    const std::string wrong = convtest::PathIn("wrong.webm");
    CFFmpegCommand badContainer;
    EXPECT_NE(badContainer.ExtractVideo(Source(), "00:00:00", "00:00:00", wrong), 0);
    EXPECT_NE(badContainer.GetResult(), 0);
    EXPECT_FALSE(convtest::FileExists(wrong));

    // A run after the failures starts clean.
    const std::string good = convtest::PathIn("after-failure.m4a");
    CFFmpegCommand next;
    EXPECT_EQ(next.ExtractAudio(Source(), "00:00:00", "00:00:00", good), 0);
    EXPECT_TRUE(convtest::Probe(good).ok);
}

TEST_F(FFmpegCommandTest, ExistingFileThatTheRunLeftAloneStays)
{
    const std::string output = convtest::PathIn("existing.m4a");
    CFFmpegCommand first;
    ASSERT_EQ(first.ExtractAudio(Source(), "00:00:00", "00:00:00", output), 0);
    // Without "-y" the tool refuses to write over it.
    CFFmpegCommand second;
    EXPECT_NE(second.ExtractAudio(Source(), "00:00:00", "00:00:00", output), 0);
    EXPECT_TRUE(convtest::Probe(output).ok);
}

TEST_F(FFmpegCommandTest, PathsOutsideAsciiArePassedWhole)
{
    const std::string folder = convtest::PathIn("Vidéos été 日本");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string input = folder + "/entrée.mp4";
    CFFmpegCommand copy;
    ASSERT_EQ(copy.CutVideo(Source(), "00:00:00", "00:00:02", wxString::FromUTF8(input.c_str())), 0);
    ASSERT_TRUE(convtest::FileExists(input));
    const std::string output = folder + "/sortie son.m4a";
    CFFmpegCommand extract;
    EXPECT_EQ(extract.ExtractAudio(wxString::FromUTF8(input.c_str()), "00:00:00", "00:00:00",
                                   wxString::FromUTF8(output.c_str())),
              0);
    EXPECT_EQ(extract.GetArguments()[2], input);
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.Count("audio"), 1);
}

TEST_F(FFmpegCommandTest, OtherBuildersMakeTheirFiles)
{
    const std::string audio = convtest::PathIn("loop-source.m4a");
    CFFmpegCommand extract;
    ASSERT_EQ(extract.ExtractAudio(Source(), "00:00:00", "00:00:02", audio), 0);
    const std::string looped = convtest::PathIn("looped.m4a");
    CFFmpegCommand loop;
    EXPECT_EQ(loop.LoopAudio(audio, "00:00:05", "aac", looped), 0);
    EXPECT_NEAR(convtest::Probe(looped).duration, 5.0, 0.2);

    const std::string video = convtest::PathIn("mux-video.mp4");
    CFFmpegCommand videoPart;
    ASSERT_EQ(videoPart.ExtractVideo(Source(), "00:00:00", "00:00:00", video), 0);
    const std::string muxed = convtest::PathIn("muxed.mp4");
    CFFmpegCommand mux;
    EXPECT_EQ(mux.MuxWithDuration(video, looped, "00:00:04", muxed), 0);
    const convtest::MediaInfo info = convtest::Probe(muxed);
    EXPECT_EQ(info.Count("video"), 1);
    EXPECT_EQ(info.Count("audio"), 1);
    EXPECT_NEAR(info.duration, 4.0, 0.25);

    const std::string rotated = convtest::PathIn("rotated-meta.mp4");
    CFFmpegCommand rotate;
    EXPECT_EQ(rotate.SetRotationMetadata(video, rotated, 90), 0);
    EXPECT_EQ(After(rotate), (std::vector<std::string>{"-i", video, "-map_metadata", "0", "-metadata:s:v",
                                                       "rotate=90", "-codec", "copy", rotated}));
    EXPECT_TRUE(convtest::Probe(rotated).ok);
}
}
