// The stream-copy command lines run by the in-process tool: their argument
// vectors, their outputs as ffprobe sees them, and failures that leave no
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "converter/ConversionFiles.h"
#include "converter/FFmpegCommand.h"
#include "converter/tests/ConverterTestSupport.h"
#include "tests/guiharness/TestResources.h"

namespace
{
// The resource database gives the reasons in words.
LUMIVEX_TEST_WX(None, Toolkit);
// An initialiser at namespace scope, so the call is made before the tests run. The value itself is
// not read; the call is what counts.
const bool resources [[maybe_unused]] = Lumivex::Test::AskResourceDatabase();

// The clips are made by static functions that a test calls wherever it needs the path, often once
// for the command and again for the expected arguments. They must therefore return the same path
// each time.
class FFmpegCommandTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The tool works inside this process and shares
    // its standard input, so the change holds for the runs that follow.
    static void SetUpTestSuite()
    {
        // The tool would read keys from a terminal; the converter has none.
        const int nothing = open("/dev/null", O_RDONLY);
        // Puts /dev/null in place of descriptor 0. The number from open is then a second handle to
        // it and can be closed.
        dup2(nothing, 0);
        close(nothing);
    }
    // 6 s so that cuts at whole seconds fall inside.
    static std::string Source()
    {
        // A key frame every 25 frames at 25 frames a second is one at each whole second. Copied
        // pictures can only start cleanly at a key frame, so this is what lets the cuts below land
        // where they are asked for.
        return convtest::Clip("command-source.mp4",
                              {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "libx264", "-g", "25", "-c:a",
                               "aac"});
    }
    // A picture, an English and a French sound track and a text subtitle,
    // 6 s.
    static std::string Tracks()
    {
        // One line of text from 0.5 s to 5 s, so the subtitle is shorter than the picture and the
        // sound.
        const std::string subtitles = convtest::PathIn("tracks.srt");
        std::ofstream(subtitles) << "1\n00:00:00,500 --> 00:00:05,000\nHello\n\n";
        // The order of the -map options fixes the stream numbers: 0 picture, 1 English, 2 French,
        // 3 subtitle. The copy test relies on the 3. The text goes in as mov_text because MP4 does
        // not hold SRT, and the languages make the two sound tracks distinguishable afterwards.
        return convtest::Clip("command-tracks.mp4", {"-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc2=size=320x240:rate=25:duration=6",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=440:sample_rate=48000:duration=6",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=frequency=660:sample_rate=48000:duration=6",
                                                     "-i",
                                                     subtitles,
                                                     "-map",
                                                     "0",
                                                     "-map",
                                                     "1",
                                                     "-map",
                                                     "2",
                                                     "-map",
                                                     "3",
                                                     "-c:v",
                                                     "libx264",
                                                     "-g",
                                                     "25",
                                                     "-c:a",
                                                     "aac",
                                                     "-c:s",
                                                     "mov_text",
                                                     "-metadata:s:a:0",
                                                     "language=eng",
                                                     "-metadata:s:a:1",
                                                     "language=fre"});
    }
};

// ffprobe recognises the format by the content, so this tells which container was really written,
// whatever the file is called. The answer is cut at the first line break; with no line break find
// gives npos and the whole text is kept.
std::string FormatName(const std::string& path)
{
    std::string name;
    convtest::Execute(
        {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", path}, &name);
    return name.substr(0, name.find('\n'));
}

// The arguments without the first, which is the program's name. The two iterators come from
// separate calls, so GetArguments has to return a reference to one vector; returned by value, they
// would belong to different ones.
std::vector<std::string> After(const CFFmpegCommand& command)
{
    return std::vector<std::string>(command.GetArguments().begin() + 1, command.GetArguments().end());
}

TEST_F(FFmpegCommandTest, CutKeepsTheSpanOfBothStreams)
{
    const std::string output = convtest::PathIn("cut.mp4");
    CFFmpegCommand command;
    EXPECT_EQ(command.CutVideo(Source(), "00:00:01", "00:00:04", output), 0);
    // With -ss and -to after the input, both are positions in the source, so the result lasts 4 -
    // 1 = 3 s. CopyStreams in the next test puts them before the input, which makes the tool seek.
    EXPECT_EQ(After(command), (std::vector<std::string>{"-i", Source(), "-ss", "00:00:01", "-to", "00:00:04", "-c:v",
                                                        "copy", "-c:a", "copy", output}));
    const convtest::MediaInfo info = convtest::Probe(output);
    // Stops the test here, because First returns a pointer that is used unchecked in the next
    // lines.
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.First("video")->codec, "h264");
    EXPECT_EQ(info.First("audio")->codec, "aac");
    EXPECT_NEAR(info.duration, 3.0, 0.25);
}

// Both streams copied: every track the container holds, into the container
// named (the file's name does not say it), the span from the key frame at
// or before its start; subtitles it holds only in another text format are
// converted into it.
TEST_F(FFmpegCommandTest, CopyKeepsEveryStreamTheContainerHolds)
{
    // One case per way of copying: the whole file, with start and end both 0, and a span given in
    // whole seconds. The durations follow from that, 6 s and 4 - 1 = 3 s.
    struct CopyCase
    {
        const char* extension;
        const char* formatName;
        const char* subtitles;  // the subtitle stream's codec in the copy
        int64_t start;
        int64_t end;
        double duration;
    };
    for (const CopyCase& c : {CopyCase{"mkv", "matroska,webm", "ass", 0, 0, 6.0},
                              CopyCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "mov_text", 1, 4, 3.0}})
    {
        SCOPED_TRACE(c.extension);
        std::vector<int> streams;
        std::map<int, wxString> conversions;
        wxString reason;
        // Fills in the stream numbers to copy and, through the last argument, the streams that
        // need another codec. Both are handed to CopyStreams unchanged, so the two functions are
        // tested as a pair.
        ASSERT_TRUE(Lumivex::Converter::StreamsToCopy(Tracks(), c.extension, streams, reason, &conversions)) << reason;
        EXPECT_EQ(streams.size(), 4u);
        const std::string output = convtest::PathIn(std::string("copied-") + c.extension + ".part");
        const wxString muxer = Lumivex::Converter::MuxerName(c.extension);
        CFFmpegCommand command;
        EXPECT_EQ(command.CopyStreams(Tracks(), c.start, c.end, streams, muxer, output, conversions), 0);
        std::vector<std::string> expected = {"-nostdin"};
        // The times are written out for the one case that has a span, 1 to 4. A case with other
        // seconds needs its own text here. With a start of 0 and an end of 0 no times are passed
        // at all.
        if (c.start > 0)
            expected.insert(expected.end(), {"-ss", "00:00:01", "-to", "00:00:04"});
        expected.insert(expected.end(), {"-i", Tracks()});
        for (const int index : streams)
            expected.insert(expected.end(), {"-map", "0:" + std::to_string(index)});
        expected.insert(expected.end(), {"-c", "copy"});
        // Matroska does not take mov_text, so stream 3 is converted. The option has to follow the
        // general "-c copy", as the tool lets the later match win. The number is that of the
        // output stream, equal to the input's here because all four are mapped in order.
        if (std::string(c.subtitles) == "ass")
            expected.insert(expected.end(), {"-c:3", "ass"});
        expected.insert(expected.end(), {"-f", std::string(muxer.utf8_str()), output});
        EXPECT_EQ(After(command), expected);

        EXPECT_EQ(FormatName(output), c.formatName);
        const convtest::MediaInfo info = convtest::Probe(output);
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.Count("video"), 1);
        ASSERT_EQ(info.Count("subtitle"), 1);
        EXPECT_EQ(info.First("subtitle")->codec, c.subtitles);
        std::vector<std::string> languages;
        // Collected in stream order, so the check below fails both when a track is lost and when
        // the two change places.
        for (const convtest::StreamInfo& stream : info.streams)
            if (stream.type == "audio")
                languages.push_back(stream.language);
        EXPECT_EQ(languages, (std::vector<std::string>{"eng", "fre"}));
        // Matroska keeps no duration of a stream; MP4's subtitle lasts as
        // long as its text, as with the ffmpeg command.
        const convtest::StreamInfo* video = info.First("video");
        // A negative duration means that the stream states none, and the container's is used
        // instead.
        EXPECT_NEAR(video->duration >= 0 ? video->duration : info.duration, c.duration, 0.1);
        // The copied span must begin near zero and not keep the time stamps of the source, where
        // it began at 1 s.
        EXPECT_LT(video->startTime, 0.05);
    }
    // WebM holds no H.264: the copy is refused, and says why.
    std::vector<int> streams;
    wxString reason;
    // The conversions argument may be left out. After a refusal the list of streams is empty, so a
    // caller cannot go on with part of them by mistake.
    EXPECT_FALSE(Lumivex::Converter::StreamsToCopy(Tracks(), "webm", streams, reason));
    EXPECT_TRUE(streams.empty());
    EXPECT_TRUE(reason.Contains("h264")) << reason;
}

// The step function sees the run between its steps and stops it: the file
// is finished with what was copied so far.
TEST_F(FFmpegCommandTest, StepFunctionCanStopTheRun)
{
    for (const int stopAt : {0, 40})
    {
        SCOPED_TRACE(stopAt);
        const std::string output = convtest::PathIn("stepped-" + std::to_string(stopAt) + ".mp4");
        int steps = 0;
        CFFmpegCommand command;
        // Returning true stops the run. The counter is 1 at the first call, so it never equals 0
        // and that case runs to the end; for 40 the fortieth call stops it.
        command.SetStepFunction([&](int) { return ++steps == stopAt; });
        // A stop that was asked for counts as success: the result is 0, and the run returns
        // normally instead of leaving by the exit callback.
        EXPECT_EQ(command.CopyStreams(Source(), 0, 0, {0, 1}, "mp4", output), 0);
        EXPECT_FALSE(command.EndedByExit());
        const convtest::MediaInfo info = convtest::Probe(output);
        ASSERT_TRUE(info.ok);
        if (stopAt == 0)
        {
            // Never stopped: every packet, one step each.
            EXPECT_GT(steps, 300);
            EXPECT_NEAR(info.duration, 6.0, 0.1);
        }
        else
        {
            // Equality shows that the function was not called again after it had answered true. 40
            // of some 430 packets are well under a second of media, so the limit of 3 s leaves
            // plenty of room.
            EXPECT_EQ(steps, stopAt);
            EXPECT_LT(info.duration, 3.0);
        }
    }
}

// A fatal error leaves through the exit callback; the runner keeps the
// last error the tool logged.
TEST_F(FFmpegCommandTest, FatalRunKeepsItsLastError)
{
    const std::string output = convtest::PathIn("forced.webm");
    CFFmpegCommand command;
    // H.264 is forced into WebM without asking StreamsToCopy, which would refuse it. The tool
    // notices when it sets up the output and gives up.
    EXPECT_NE(command.CopyStreams(Source(), 0, 0, {0}, "webm", output), 0);
    EXPECT_TRUE(command.EndedByExit());
    EXPECT_FALSE(command.GetLastError().empty());
    EXPECT_FALSE(convtest::FileExists(output));
    // The next run starts without it.
    CFFmpegCommand next;
    // A new object alone would not prove much: the tool runs in this process and could keep its
    // state from the failed run. An ordinary copy must succeed and report no error.
    EXPECT_EQ(next.CopyStreams(Source(), 0, 0, {0, 1}, "mp4", convtest::PathIn("after-fatal.mp4")), 0);
    EXPECT_EQ(next.GetLastError(), "");
}

TEST_F(FFmpegCommandTest, ExtractTakesOneStreamWholeOrInPart)
{
    // Start and end both at zero mean the whole stream, and no times are passed. A start of zero
    // with an end of 3 s is still a span, so "-ss 00:00:00" is expected there.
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
        // Each kind is copied and the other switched off by -vn or -an. Without that the tool
        // would also pick a stream of the other kind where the container takes one.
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
    // The two parts are first split from the same source, so the merged file should match it
    // again.
    const std::string video = convtest::PathIn("merge-video.mp4");
    const std::string audio = convtest::PathIn("merge-audio.m4a");
    const std::string output = convtest::PathIn("merged.mp4");
    CFFmpegCommand videoPart;
    CFFmpegCommand audioPart;
    // Asserted, not just expected: without both parts the merge has nothing to work on and its
    // failure would mislead.
    ASSERT_EQ(videoPart.ExtractVideo(Source(), "00:00:00", "00:00:00", video), 0);
    ASSERT_EQ(audioPart.ExtractAudio(Source(), "00:00:00", "00:00:00", audio), 0);
    CFFmpegCommand merge;
    EXPECT_EQ(merge.MergeVideoAudio(video, audio, output), 0);
    EXPECT_EQ(After(merge), (std::vector<std::string>{"-i", video, "-i", audio, "-c", "copy", output}));
    const convtest::MediaInfo info = convtest::Probe(output, true);
    ASSERT_TRUE(info.ok);
    // 6 s at 25 frames a second are 150 frames, so a picture lost at either end of the two copies
    // shows.
    EXPECT_EQ(info.First("video")->frames, 150);
    EXPECT_EQ(info.Count("audio"), 1);
}

TEST_F(FFmpegCommandTest, FailedRunReportsAndLeavesNoFile)
{
    const std::string output = convtest::PathIn("never.mp4");
    // The input cannot be opened, so the tool fails before it gets to the output.
    CFFmpegCommand missingInput;
    EXPECT_NE(missingInput.CutVideo(convtest::PathIn("no-such-input.mp4"), "00:00:00", "00:00:01", output), 0);
    EXPECT_FALSE(convtest::FileExists(output));

    // The container cannot take the stream: the tool fails after making
    // the file, which must go again.
    const std::string wrong = convtest::PathIn("wrong.webm");
    CFFmpegCommand badContainer;
    EXPECT_NE(badContainer.ExtractVideo(Source(), "00:00:00", "00:00:00", wrong), 0);
    // GetResult has to agree with the value that the call returned.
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
    // The counterpart of the test above: there a failed run removes the file it made, here the
    // file was present before the run and must survive the failure.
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
    // Accents, Japanese characters and a space in one path. mkdir fails if the folder exists, so
    // the test needs a directory that no earlier run has filled.
    const std::string folder = convtest::PathIn("Vidéos été 日本");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string input = folder + "/entrée.mp4";
    CFFmpegCommand copy;
    // The conversion from UTF-8 is spelled out because a plain char string would be read in the
    // encoding of the current locale, which need not be UTF-8.
    ASSERT_EQ(copy.CutVideo(Source(), "00:00:00", "00:00:02", wxString::FromUTF8(input.c_str())), 0);
    ASSERT_TRUE(convtest::FileExists(input));
    const std::string output = folder + "/sortie son.m4a";
    CFFmpegCommand extract;
    EXPECT_EQ(extract.ExtractAudio(wxString::FromUTF8(input.c_str()), "00:00:00", "00:00:00",
                                   wxString::FromUTF8(output.c_str())),
              0);
    // Argument 0 is the program and 1 is "-i", so 2 is the input. It must hold the same bytes as
    // the path, in one piece and without quotes, as no shell takes it apart.
    EXPECT_EQ(extract.GetArguments()[2], input);
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.Count("audio"), 1);
}

TEST_F(FFmpegCommandTest, OtherBuildersMakeTheirFiles)
{
    const std::string audio = convtest::PathIn("loop-source.m4a");
    CFFmpegCommand extract;
    // The sound is 2 s long and is asked to fill 5 s, so it has to be repeated more than once and
    // cut within a repeat.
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
    // The picture lasts 6 s and the looped sound 5 s. The 4 s asked for are shorter than both, so
    // the length of the result can come from neither input.
    EXPECT_EQ(mux.MuxWithDuration(video, looped, "00:00:04", muxed), 0);
    const convtest::MediaInfo info = convtest::Probe(muxed);
    EXPECT_EQ(info.Count("video"), 1);
    EXPECT_EQ(info.Count("audio"), 1);
    EXPECT_NEAR(info.duration, 4.0, 0.25);

    const std::string rotated = convtest::PathIn("rotated-meta.mp4");
    CFFmpegCommand rotate;
    EXPECT_EQ(rotate.SetRotationMetadata(video, rotated, 90), 0);
    // The streams are copied and the angle is written as metadata of the picture. It is checked in
    // the arguments; of the file it is checked that it can be read.
    EXPECT_EQ(After(rotate), (std::vector<std::string>{"-i", video, "-map_metadata", "0", "-metadata:s:v", "rotate=90",
                                                       "-codec", "copy", rotated}));
    EXPECT_TRUE(convtest::Probe(rotated).ok);
}
}
