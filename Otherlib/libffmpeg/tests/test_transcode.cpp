// In-process runs that open inputs, map streams, transcode, copy and cut,
// each output checked with ffprobe.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}
#include <cmath>
#include <unistd.h>

#include "Otherlib/libffmpeg/tests/tool_test_support.h"

namespace
{

// Removes any leftover of an earlier run and gives back the path. Without it a rerun would meet
// its own old output and, before a -y has been given, end with code 1. A missing file is no
// problem, since the result of unlink is not looked at. Tests that need the file to be there call
// fixture_path instead.
std::string out_path(const std::string& name)
{
    std::string p = fixture_path(name);
    unlink(p.c_str());
    return p;
}

// Takes the first stream of the type and gives an empty string when there is none, so comparing
// with "" checks that a stream is absent.
std::string codec_of(const probe_info& info, const std::string& type)
{
    for (auto& s : info.streams)
        if (s.type == type)
            return s.codec;
    return "";
}

// The comparison adds 1 for a match and 0 otherwise.
int count_of(const probe_info& info, const std::string& type)
{
    int n = 0;
    for (auto& s : info.streams)
        n += s.type == type;
    return n;
}

// Runs first: a run with -y keeps overwriting for the rest of the process.
TEST(Overwrite, ExistingOutputIsKeptWithoutATerminal)
{
    std::string in = basic_clip();
    // Not out_path: the file has to exist when the tool starts.
    std::string out = fixture_path("existing.mp4");
    FILE* f = fopen(out.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("keep me", f);
    fclose(f);
    tool_run r = run_tool({"-i", in, "-c", "copy", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find("Not overwriting - exiting"), std::string::npos) << r.log;
    // The exit code alone would not show that the file was left untouched; it could have been
    // truncated before the refusal.
    EXPECT_TRUE(read_text(out) == "keep me");
}

// Runs before any -y: reading an input from standard input turns interaction
// off for the rest of the process.
TEST(StandardInput, PipeInputTurnsInteractionOff)
{
    // This run is expected to fail. It is here for the process-wide state it leaves behind, which
    // the second run then meets.
    tool_run r = run_tool({"-i", "-", out_path("from_pipe.mkv")});
    EXPECT_EQ(r.code, 1);
    std::string out = fixture_path("existing_after_pipe.mkv");
    FILE* f = fopen(out.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("keep me", f);
    fclose(f);
    r = run_tool({"-i", basic_clip(), "-c", "copy", out});
    EXPECT_EQ(r.code, 1);
    // The wording differs from the one in the Overwrite test: with interaction off the tool
    // refuses at once instead of going through its overwrite question. Finding this text shows
    // that the setting outlived the first run.
    EXPECT_NE(r.log.find("File '" + out + "' already exists. Exiting."), std::string::npos) << r.log;
    EXPECT_TRUE(read_text(out) == "keep me");
}

// One output container. The extension also names the output file and the test case, so it has to
// be unique among the rows and made of characters googletest accepts in a name.
struct container_case
{
    const char* ext;
    // Placed between the input and the output, so these act as output options.
    std::vector<std::string> extra;
    // Expected codec names as ffprobe prints them, which are not the encoder names: libx264 gives
    // h264, libvpx-vp9 gives vp9.
    const char* video;
    const char* audio;
};

class Transcode : public ::testing::TestWithParam<container_case>
{
};

TEST_P(Transcode, WritesTheContainersCodecs)
{
    const container_case& c = GetParam();
    std::string in = basic_clip();
    ASSERT_FALSE(in.empty());
    std::string out = out_path(std::string("transcode.") + c.ext);
    std::vector<std::string> args = {"-i", in};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(out);
    tool_run r = run_tool(args);
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(codec_of(info, "video"), c.video);
    EXPECT_EQ(codec_of(info, "audio"), c.audio);
    // The tolerance leaves room for audio encoders, which work in whole frames and may pad the
    // ends.
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

// The mov row names no encoder, so it checks the ones chosen for that format by default; the other
// rows set both codecs themselves.
INSTANTIATE_TEST_SUITE_P(
    Containers, Transcode,
    ::testing::Values(
        container_case{"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, "h264", "aac"},
        container_case{"webm",
                       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"},
                       "vp9",
                       "opus"},
        container_case{"mov", {"-preset", "ultrafast"}, "h264", "aac"},
        container_case{"mkv", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}, "h264", "vorbis"}),
    [](const ::testing::TestParamInfo<container_case>& i) { return std::string(i.param.ext); });

TEST(StreamCopy, CopiesBothStreamsUnchanged)
{
    std::string in = basic_clip();
    std::string out = out_path("copy.mkv");
    tool_run r = run_tool({"-i", in, "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(codec_of(info, "video"), "h264");
    EXPECT_EQ(codec_of(info, "audio"), "aac");
    EXPECT_NEAR(info.duration, 2.0, 0.1);
    // Equal codec names would also come out of a re-encode to the same codec; the mark in the log
    // shows that the streams were really copied.
    EXPECT_NE(r.log.find("(copy)"), std::string::npos);
}

TEST(StreamCopy, CutWithStartAndEndHasTheRightDuration)
{
    std::string in = basic_clip();
    std::string out = out_path("cut.mp4");
    // Both times stand after -i and so belong to the output. -to is a position, not a length: from
    // 1 s to 2 s leaves the 1 s expected below.
    tool_run r = run_tool({"-i", in, "-ss", "00:00:01", "-to", "00:00:02", "-c:v", "copy", "-c:a", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(count_of(info, "video"), 1);
    EXPECT_EQ(count_of(info, "audio"), 1);
    EXPECT_NEAR(info.duration, 1.0, 0.1);
}

TEST(StreamCopy, ExtractsTheAudioAndTheVideoStream)
{
    std::string in = basic_clip();
    std::string a = out_path("audio_only.m4a");
    // -vn is needed because the default selection would otherwise take the video stream along; the
    // second half does the same with -an.
    tool_run r = run_tool({"-i", in, "-c:a", "copy", "-vn", a});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info ia = probe(a);
    EXPECT_EQ(count_of(ia, "video"), 0);
    EXPECT_EQ(codec_of(ia, "audio"), "aac");

    std::string v = out_path("video_only.mp4");
    r = run_tool({"-i", in, "-c:v", "copy", "-an", v});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info iv = probe(v);
    EXPECT_EQ(count_of(iv, "audio"), 0);
    EXPECT_EQ(codec_of(iv, "video"), "h264");
}

TEST(StreamCopy, MergesAVideoFileAndAnAudioFile)
{
    // The ConverterLines test makes clips of the same two names with the same arguments, so either
    // test can run first. A change to one of them has to be made in both.
    std::string video = make_clip("merge_v.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                                  "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"});
    std::string audio = make_clip("merge_a.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"});
    std::string out = out_path("merged.mp4");
    // There is no -map here: the default selection looks through all inputs and finds the video in
    // the first and the audio in the second.
    tool_run r = run_tool({"-i", video, "-i", audio, "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    EXPECT_EQ(codec_of(info, "video"), "h264");
    EXPECT_EQ(codec_of(info, "audio"), "aac");
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

// The converter's other command lines: looping an audio file to a length,
// muxing with a length and explicit maps, a rotation given as metadata.
TEST(ConverterLines, LoopMuxAndRotation)
{
    std::string video = make_clip("merge_v.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                                  "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"});
    std::string audio = make_clip("merge_a.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"});
    std::string looped = out_path("looped.m4a");
    // -stream_loop -1 repeats the input without end, so -t is what stops this run. The 2 s clip
    // has to be read two and a half times to fill 5 s, which also covers a stop in the middle of a
    // pass.
    tool_run r = run_tool({"-stream_loop", "-1", "-i", audio, "-c:a", "aac", "-t", "00:00:05", "-vn", looped});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NEAR(probe(looped).duration, 5.0, 0.05);

    std::string muxed = out_path("muxed.mp4");
    // Here -ss and -t come before each -i, so they limit the reading of each input on its own. The
    // maps then take the first video stream of input 0 and the first audio stream of input 1.
    r = run_tool({"-ss", "00:00:00", "-t",   "00:00:01", "-i",   video,  "-ss",   "00:00:00", "-t",    "00:00:01", "-i",
                  audio, "-c:v",     "copy", "-c:a",     "copy", "-map", "0:v:0", "-map",     "1:a:0", muxed});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(muxed);
    EXPECT_EQ(count_of(info, "video"), 1);
    EXPECT_EQ(count_of(info, "audio"), 1);
    // An upper bound only, because copied packets are not cut. It lies well below the 2 s of the
    // inputs, so a limit that was ignored would show.
    EXPECT_LT(info.duration, 1.3);

    std::string rotated = out_path("rotated.mp4");
    r = run_tool({"-i", video, "-map_metadata", "0", "-metadata:s:v", "rotate=90", "-codec", "copy", rotated});
    ASSERT_EQ(r.code, 0) << r.log;
    std::string out;
    // Asks for the rotation in the side data and the rotate tag together, to tell the two ways of
    // storing it apart.
    run_program({"ffprobe", "-v", "error", "-show_entries", "stream_side_data=rotation:stream_tags=rotate", "-of",
                 "compact", rotated},
                &out);
    // The rotation has to arrive as a display matrix and the tag must be gone. With the equals
    // sign in the searched text, a value of -90 would not match.
    EXPECT_NE(out.find("rotation=90"), std::string::npos) << out;
    EXPECT_EQ(out.find("tag:rotate"), std::string::npos) << out;
}

// Times in seconds of the key frames of the video, in packet order. ffprobe prints one line per
// packet with the time and the flags; a line such as "0.520000,K_" is kept, and atof stops at the
// comma and gives 0.52.
static std::vector<double> key_frame_times(const std::string& file)
{
    std::string out;
    run_program({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time,flags", "-of",
                 "csv=p=0", file},
                &out);
    std::vector<double> keys;
    size_t p = 0;
    while (p < out.size())
    {
        size_t e = out.find('\n', p);
        // On a last line without a line break e is npos; substr then takes what is left, and the
        // check below ends the loop.
        std::string line = out.substr(p, e - p);
        if (line.find(",K") != std::string::npos)
            keys.push_back(atof(line.c_str()));
        if (e == std::string::npos)
            break;
        p = e + 1;
    }
    return keys;
}

TEST(KeyFrames, ForcedByTimesAndByExpression)
{
    std::string in = basic_clip();
    std::string out = out_path("forced_times.mkv");
    tool_run r = run_tool(
        {"-i", in, "-c:v", "libx264", "-preset", "ultrafast", "-g", "100", "-an", "-force_key_frames", "0.5,1.5", out});
    ASSERT_EQ(r.code, 0) << r.log;
    std::vector<double> keys = key_frame_times(out);
    // The clip has 50 frames and -g 100 is longer than that, so the key frames are the first frame
    // and the two forced ones. At 25 frames per second 0.5 s falls between frames, and the next
    // one is at 0.52 s; for 1.5 s it is at 1.52 s. Both lie within the 0.05 allowed.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_NEAR(keys[1], 0.5, 0.05);  // the first frame at or after the time
    EXPECT_NEAR(keys[2], 1.5, 0.05);

    out = out_path("forced_expr.mkv");
    // n_forced is the number of key frames forced so far, so each one moves the next threshold on
    // by 0.4 s: 0, 0.4, 0.8, 1.2 and 1.6 s give five. The sixth would need 2.0 s, which is past
    // the last frame at 1.96 s.
    r = run_tool({"-i", in, "-c:v", "libx264", "-preset", "ultrafast", "-g", "100", "-an", "-force_key_frames",
                  "expr:gte(t,n_forced*0.4)", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(key_frame_times(out).size(), 5u);
}

TEST(Subtitles, FixSubDurationCutsOverlaps)
{
    std::string srt = fixture_path("overlap.srt");
    // The first cue ends at 1.8 s, 0.8 s after the second has begun.
    ASSERT_TRUE(
        write_file(srt, "1\n00:00:00,000 --> 00:00:01,800\nHello\n\n2\n00:00:01,000 --> 00:00:01,900\nWorld\n"));
    std::string plain = out_path("plain.srt");
    // Run without the option first: the overlap has to survive, or the second run would prove
    // nothing.
    tool_run r = run_tool({"-i", srt, plain});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(read_text(plain).find("00:00:00,000 --> 00:00:01,800"), std::string::npos) << read_text(plain);
    std::string fixed = out_path("fixed.srt");
    // The option belongs to the input and so stands before -i. The first cue is now cut at the
    // start of the second, 1.0 s, while the last cue has no follower and keeps its own end of 1.9
    // s.
    r = run_tool({"-fix_sub_duration", "-i", srt, fixed});
    ASSERT_EQ(r.code, 0) << r.log;
    std::string text = read_text(fixed);
    EXPECT_NE(text.find("00:00:00,000 --> 00:00:01,000"), std::string::npos) << text;
    EXPECT_NE(text.find("00:00:01,000 --> 00:00:01,900\nWorld"), std::string::npos) << text;
}

TEST(Subtitles, DrawnAsVideoInAComplexGraph)
{
    std::string srt = fixture_path("canvas.srt");
    ASSERT_TRUE(
        write_file(srt, "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n"));
    // a subtitle file without any video gets a PAL-sized canvas
    std::string out = out_path("canvas.mkv");
    // null is a video filter, so feeding it from [0:s] makes the tool turn the subtitles into
    // pictures first.
    tool_run r = run_tool(
        {"-i", srt, "-filter_complex", "[0:s]null[v]", "-map", "[v]", "-c:v", "libx264", "-preset", "ultrafast", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("sub2video: using 720x576 canvas"), std::string::npos) << r.log;
    probe_info info = probe(out);
    ASSERT_EQ(count_of(info, "video"), 1);
    // The mapped label is the only stream of the output, so index 0 is the video.
    EXPECT_EQ(info.streams[0].width, 720);
    EXPECT_EQ(info.streams[0].height, 576);

    // beside a video stream the canvas takes the video's size
    std::string with_subs = make_clip("with_subs.mkv", {"-i", basic_clip(), "-i", srt, "-map", "0", "-map", "1", "-c:v",
                                                        "copy", "-c:a", "copy", "-c:s", "srt"});
    out = out_path("overlaid.mkv");
    // overlay gives its output the size of its first input, the video, so the width of 320 checked
    // below is that of the clip.
    r = run_tool({"-i", with_subs, "-filter_complex", "[0:v][0:s]overlay[v]", "-map", "[v]", "-c:v", "libx264",
                  "-preset", "ultrafast", out});
    ASSERT_EQ(r.code, 0) << r.log;
    info = probe(out);
    ASSERT_EQ(count_of(info, "video"), 1);
    EXPECT_EQ(info.streams[0].width, 320);
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

TEST(Timestamps, JumpInATransportStreamIsClosed)
{
    // MPEG-TS carries H.264 in Annex B form while MP4 stores it with length prefixes; the
    // bitstream filter converts it.
    std::string a = make_clip("part_a.ts", {"-i", basic_clip(), "-c", "copy", "-bsf:v", "h264_mp4toannexb"});
    // The same content again with its timestamps moved up by 1000 s, so that joining the parts
    // leaves a jump of nearly that size in the middle.
    std::string b = make_clip(
        "part_b.ts", {"-i", basic_clip(), "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-output_ts_offset", "1000"});
    std::string joined = fixture_path("joined.ts");
    // Transport streams are made of self-contained packets, so putting the bytes of two files one
    // after the other gives a readable stream.
    ASSERT_TRUE(write_file(joined, read_text(a) + read_text(b)));
    // Copied and re-encoded video are both tried. Two parts of 2 s have to give about 4 s; with
    // the jump left in, the duration would be about 1002 s.
    for (const char* codec : {"copy", "libx264"})
    {
        std::string out = out_path(std::string("joined_") + codec + ".mkv");
        tool_run r = run_tool({"-i", joined, "-c:v", codec, "-preset", "ultrafast", "-c:a", "aac", out});
        ASSERT_EQ(r.code, 0) << r.log;
        EXPECT_NEAR(probe(out).duration, 4.0, 0.2) << codec;
    }
}

TEST(Reports, ProgressOutputAndVideoStatistics)
{
    std::string in = basic_clip();
    std::string progress = out_path("progress.txt");
    std::string vstats = out_path("vstats.log");
    std::string out = out_path("reported.mkv");
    // -progress and -vstats_file apply to the whole run, not to one file, so they can stand before
    // the input.
    tool_run r = run_tool({"-progress", progress, "-vstats_file", vstats, "-i", in, "-c:v", "libx264", "-preset",
                           "ultrafast", "-c:a", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    std::string text = read_text(progress);
    // 2 s at 25 frames per second. The line breaks in the searched texts pin the whole value:
    // "frame=50" alone would also match 500.
    EXPECT_NE(text.find("frame=50\n"), std::string::npos) << text;
    EXPECT_NE(text.find("out_time_us="), std::string::npos) << text;
    EXPECT_NE(text.find("progress=end\n"), std::string::npos) << text;
    std::string stats = read_text(vstats);
    // The numbers are padded to fixed widths, so the blanks are part of the format being checked.
    EXPECT_NE(stats.find("out=  0 st=  0 frame=     1 q= "), std::string::npos) << stats.substr(0, 300);
    EXPECT_NE(stats.find("type= I\n"), std::string::npos);
    // the final report line of a run with video
    EXPECT_NE(r.log.find("frame=   50 fps="), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("video:"), std::string::npos);
}

// One command line that must fail. "IN" and "MISSING" in args are placeholders that the test
// replaces with paths when it runs; the output file is added by the test and is not part of the
// row.
struct failing_case
{
    std::vector<std::string> args;
    std::string message;
};

class FailingLine : public ::testing::TestWithParam<failing_case>
{
};

TEST_P(FailingLine, EndsWithOneAndTheMessage)
{
    std::vector<std::string> args;
    // Only an argument that is exactly one of the two words is replaced; the rest pass through
    // unchanged.
    for (auto& a : GetParam().args)
        args.push_back(a == "IN" ? basic_clip() : a == "MISSING" ? fixture_path("no_such_input.mp4") : a);
    std::string out = out_path("failing.mp4");
    // The output comes last, so in each row the options before -i belong to the input and those
    // after it to the output. The rows about options for the wrong direction depend on this.
    args.push_back(out);
    tool_run r = run_tool(args);
    EXPECT_EQ(r.code, 1) << r.log;
    // The message is searched for anywhere in the log, so a row can leave out a leading path or
    // prefix, as the one ending in "basic.mp4) is not a decoding option." does.
    EXPECT_NE(r.log.find(GetParam().message), std::string::npos) << r.log;
}

// The first two rows give the same wrong times once as input and once as output options, as each
// side has its own check. The case names come from the position in the list, so a row put in the
// middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Lines, FailingLine,
    ::testing::Values(
        failing_case{{"-ss", "10", "-to", "5", "-i", "IN"}, "-to value smaller than -ss; aborting."},
        failing_case{{"-i", "IN", "-ss", "10", "-to", "5"}, "-to value smaller than -ss; aborting."},
        failing_case{{"-i", "MISSING"}, "no_such_input.mp4: No such file or directory"},
        failing_case{
            {"-i", "IN", "-c:v", "copy", "-vf", "scale=160:120"},
            "Filtergraph 'scale=160:120' was defined for video output stream 0:0 but codec copy was selected.\n"
            "Filtering and streamcopy cannot be used together."},
        failing_case{
            {"-i", "IN", "-c:v", "libx264", "-vf", "split"},
            "Simple filtergraph 'split' was expected to have exactly 1 input and 1 output. However, it had 1 "
            "input(s) and >1 output(s). Please adjust, or use a complex filtergraph (-filter_complex) instead."},
        // an encoder that cannot be opened fails the run instead of ending it with 0
        failing_case{{"-i", "IN", "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv444p"},
                     "Error while opening encoder for output stream #0:0"},
        failing_case{{"-i", "IN", "-vn", "-an"}, "Output file #0 does not contain any stream"},
        failing_case{{"-i", "IN", "-filter_complex", "[0:v]split[a][b]", "-map", "[a]"},
                     "Filter Parsed_split_0:output1 has an unconnected output"},
        failing_case{{"-i", "IN", "-map", "[nolabel]"},
                     "Output with label 'nolabel' does not exist in any defined filter graph"},
        // codec options meant for the other direction
        failing_case{{"-g", "10", "-i", "IN"}, "basic.mp4) is not a decoding option."},
        failing_case{{"-i", "IN", "-skip_frame", "nokey"}, "failing.mp4) is not an encoding option."},
        failing_case{{"-sseof", "1", "-i", "IN"}, "-sseof value must be negative; aborting"},
        failing_case{{"-c:v", "aac", "-i", "IN"}, "Invalid decoder type 'aac'"},
        failing_case{{"-f", "nosuchformat", "-i", "IN"}, "Unknown input format: 'nosuchformat'"},
        failing_case{{"-init_hw_device", "nosuchtype", "-i", "IN"},
                     "Invalid device specification \"nosuchtype\": unknown device type"},
        failing_case{{"-i", "IN", "-c:v", "libx264", "-vf", "scale=160:120", "-filter_script:v", "none.txt"},
                     // the number of output files so far, as the message has it
                     "Both -filter and -filter_script set for output stream #1:0."},
        failing_case{{"-i", "IN", "-c:v", "libx264", "-r", "25", "-fpsmax", "30"},
                     "Only one of -fpsmax and -r can be set for a stream."}),
    [](const ::testing::TestParamInfo<failing_case>& i) { return "case" + std::to_string(i.index); });

// Options which give the same setting more than once, or only seem to, and the warning expected
// for them.
struct multiple_case
{
    std::vector<std::string> options;
    std::string warning;  // empty: none expected
};

class SeveralValues : public ::testing::TestWithParam<multiple_case>
{
};

TEST_P(SeveralValues, NameTheOneTaken)
{
    std::vector<std::string> args = {"-i", basic_clip()};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.push_back(out_path("several.mkv"));
    tool_run r = run_tool(args);
    // Repeating an option is not an error: the run has to succeed with or without the warning.
    ASSERT_EQ(r.code, 0) << r.log;
    // An empty text needs its own branch, because find reports an empty string as found in any
    // log.
    if (GetParam().warning.empty())
        EXPECT_EQ(r.log.find("Multiple "), std::string::npos) << r.log;
    else
        EXPECT_NE(r.log.find(GetParam().warning), std::string::npos) << r.log;
}

// The last option given wins even when it is the less specific one: "-frames 10" replaces
// "-frames:v 5" for the video. The queue size row names stream 1 because the plain option and the
// one for audio meet only there. In the last two rows no stream gets a setting twice.
INSTANTIATE_TEST_SUITE_P(
    Lines, SeveralValues,
    ::testing::Values(
        multiple_case{
            {"-c", "copy", "-c:v", "copy"},
            "Multiple -c or -codec options specified for stream 0, only the last option '-c:v copy' will be used."},
        multiple_case{{"-c", "copy", "-max_muxing_queue_size", "400", "-max_muxing_queue_size:a", "500"},
                      "Multiple -max_muxing_queue_size options specified for stream 1, only the last option "
                      "'-max_muxing_queue_size:a 500' will be used."},
        multiple_case{
            {"-c:v", "mpeg4", "-c:a", "copy", "-frames:v", "5", "-frames", "10"},
            "Multiple -frames options specified for stream 0, only the last option '-frames 10' will be used."},
        multiple_case{{"-c", "copy", "-frames:v", "5"}, ""}, multiple_case{{"-c:v", "copy", "-c:a", "copy"}, ""}),
    [](const ::testing::TestParamInfo<multiple_case>& i) { return "case" + std::to_string(i.index); });

TEST(FailingLine, OutputSameAsInputIsRefused)
{
    std::string in = basic_clip();
    std::string before = read_text(in);
    // With -y the refusal of an existing output does not apply, so the comparison with the inputs
    // is what has to stop the run.
    tool_run r = run_tool({"-y", "-i", in, "-c", "copy", in});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find("Output " + in + " same as Input #0 - exiting"), std::string::npos) << r.log;
    // Opening the output for writing would already have emptied the input, so the contents are
    // compared as well.
    EXPECT_TRUE(read_text(in) == before);
}

// A progress callback that returns non-zero asks the tool to stop; zero lets it go on.
static int cancel_at_once(int, wxProgressDialog*)
{
    return 1;
}

// Filled by record_progress. The callback is a plain function without data of its own, so it
// shares these variables with the test, which has to clear percents and set pause_ms before each
// run.
static std::vector<int> percents;
static int pause_ms;
static int record_progress(int percent, wxProgressDialog*)
{
    percents.push_back(percent);
    if (pause_ms)
        usleep(pause_ms * 1000);
    return 0;
}

TEST(Progress, CancelAtFirstCallLeavesAValidFile)
{
    std::string in = basic_clip();
    for (const char* codec : {"copy", "libx264"})
    {
        // an empty Matroska file is not readable even from the ffmpeg command; MP4 is
        std::string out = out_path(std::string("cancelled_") + codec + ".mp4");
        tool_run r = run_tool({"-i", in, "-c:v", codec, "-an", out}, cancel_at_once);
        // Stopping through the callback is not a failure: the tool still finishes its file and
        // ends with 0.
        EXPECT_EQ(r.code, 0) << r.log;
        probe_info info = probe(out);
        EXPECT_TRUE(info.ok) << codec;
        EXPECT_NE(r.log.find("Output file is empty, nothing was encoded"), std::string::npos) << r.log;
    }
}

// The percentage is the wall-clock time spent against the output's duration,
// held within 0 to 100: a run slower than its media (here a callback that
// takes its time) and an output without a duration both end at 100.
TEST(Progress, StartsAtZeroRisesAndStaysWithinAHundred)
{
    std::string in = basic_clip();
    struct
    {
        const char* name;
        std::vector<std::string> args;
        // Milliseconds each callback sleeps, to make a run slower than its media.
        int pause_ms;
        // Whether the last percentage must be 100. The fast row copies one second of media and may
        // be done long before a second has passed, so its final value is left open. In the slow
        // row 15 calls of 20 ms already use up the 0.3 s of output, and later calls have to stay
        // at 100.
        bool reaches_end;
    } cases[] = {{"progress_fast.mkv", {"-ss", "0", "-to", "1", "-c", "copy"}, 0, false},
                 {"progress_slow.mkv", {"-t", "0.3", "-c", "copy"}, 20, true},
                 {"progress_unbounded.mkv", {"-c", "copy"}, 0, true}};
    for (auto& c : cases)
    {
        std::vector<std::string> args = {"-i", in};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(out_path(c.name));
        percents.clear();
        pause_ms = c.pause_ms;
        tool_run r = run_tool(args, record_progress);
        // Reset at once, so that no later use of the callback sleeps.
        pause_ms = 0;
        EXPECT_EQ(r.code, 0) << c.name << r.log;
        // Enough calls for the comparison of neighbours below to mean something.
        ASSERT_GT(percents.size(), 10u) << c.name;
        EXPECT_EQ(percents.front(), 0) << c.name;
        // Starts at the second value; the first was just checked to be 0. As no value may fall
        // below the one before it, this also keeps them all at 0 or above.
        for (size_t i = 1; i < percents.size(); i++)
        {
            EXPECT_GE(percents[i], percents[i - 1]) << c.name << " call " << i;
            EXPECT_LE(percents[i], 100) << c.name << " call " << i;
        }
        if (c.reaches_end)
        {
            EXPECT_EQ(percents.back(), 100) << c.name;
        }
    }
}

// Counts down to the call that stops the run. With 120, the first 119 calls return 0 and the 120th
// returns 1; further calls return 1 too, as the counter only goes on falling.
static int calls_before_cancel;
static int cancel_later(int, wxProgressDialog*)
{
    return --calls_before_cancel <= 0;
}

// Stopping halfway still finishes the files: they play to their end
// without a single decoding error, and hold less than the whole input.
TEST(Progress, CancelMidRunLeavesAPlayableFile)
{
    std::string in = make_clip("six_seconds.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f",
                                                   "lavfi", "-i", "sine=duration=6", "-c:v", "libx264", "-g", "25",
                                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    ASSERT_FALSE(in.empty());
    struct
    {
        const char* name;
        std::vector<std::string> codecs;
        // The number of the callback call that stops the run; it has to come before the input is
        // used up.
        int steps;
    } cases[] = {{"cancel_copy.mp4", {"-c", "copy"}, 120},
                 {"cancel_x264.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, 150},
                 {"cancel_mpeg4.mkv", {"-c:v", "mpeg4", "-c:a", "libvorbis"}, 150}};
    for (auto& c : cases)
    {
        std::string out = out_path(c.name);
        std::vector<std::string> args = {"-i", in};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.push_back(out);
        calls_before_cancel = c.steps;
        tool_run r = run_tool(args, cancel_later);
        ASSERT_EQ(r.code, 0) << c.name << r.log;
        // A counter still above zero means the run finished by itself, and the checks on the
        // output would say nothing about stopping.
        EXPECT_LE(calls_before_cancel, 0) << c.name << ": the run ended before it was stopped";
        // Decodes the whole file and throws the result away; -xerror turns a decoding error into a
        // failing exit code.
        EXPECT_EQ(run_program({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", out, "-f", "null", "-"}), 0)
            << c.name;
        probe_info info = probe(out);
        ASSERT_TRUE(info.ok) << c.name;
        EXPECT_EQ(info.streams.size(), 2u) << c.name;
        // The two bounds show that something was written and that the 6 s of input were not used
        // up.
        EXPECT_GT(info.duration, 0.2) << c.name;
        EXPECT_LT(info.duration, 5.5) << c.name;
    }
}

static wxProgressDialog* seen_dialog;
static int remember_dialog(int, wxProgressDialog* dialog)
{
    seen_dialog = dialog;
    return 0;
}

TEST(Progress, HandsTheCallersDialogThrough)
{
    // Only the address of this variable matters. It stands in for a dialog, and the callback
    // merely stores and compares the pointer without using what it points to.
    int marker = 0;
    wxProgressDialog* dialog = reinterpret_cast<wxProgressDialog*>(&marker);
    std::vector<std::string> all = {"ffmpeg", "-i", basic_clip(), "-c", "copy", out_path("dialog.mkv")};
    // The pointers refer into the strings of all, which therefore must stay unchanged until the
    // tool has returned.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    // Ends the array as C programs expect; it is not counted in the size passed below.
    argv.push_back(nullptr);
    // Cleared first, so that a pointer from an earlier run cannot make the test pass.
    seen_dialog = nullptr;
    // Called directly, because the dialog has to be handed over as the last argument; the cleanup
    // after it is therefore done here as well.
    int code = ffmpeg_tool_main((int)all.size(), argv.data(), nullptr, remember_dialog, dialog);
    tool_cleanup(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen_dialog, dialog);
}

TEST(Selection, PicksTheAudioStreamWithMostChannelsUnlessOneIsDefault)
{
    std::string in = two_audio_clip();
    std::string out = out_path("selected.mkv");
    // Without -map one audio stream is chosen by itself. With neither preferred by a flag, the one
    // with 6 channels has to win.
    tool_run r = run_tool({"-i", in, "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    ASSERT_EQ(count_of(info, "audio"), 1);
    for (auto& s : info.streams)
    {
        if (s.type == "audio")
        {
            EXPECT_EQ(s.channels, 6);
        }
    }

    // The same streams with the default flag set on the first audio stream and cleared on the
    // second. The flag has to outweigh the channel count, so now the stereo stream is expected.
    std::string with_default =
        make_clip("two_audio_default.mkv",
                  {"-i", in, "-map", "0", "-c", "copy", "-disposition:a:0", "default", "-disposition:a:1", "0"});
    out = out_path("selected_default.mkv");
    r = run_tool({"-i", with_default, "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    info = probe(out);
    ASSERT_EQ(count_of(info, "audio"), 1);
    for (auto& s : info.streams)
    {
        if (s.type == "audio")
        {
            EXPECT_EQ(s.channels, 2);
        }
    }
}

// A cut copies video and audio; a text subtitle goes along, encoded with
// the format's default subtitle encoder, when the format has one.
TEST(Selection, CutEncodesTheTextSubtitleWhereTheFormatHasAnEncoder)
{
    std::string srt = fixture_path("cut.srt");
    ASSERT_TRUE(write_file(srt, "1\n00:00:00,100 --> 00:00:00,800\nhello\n"));
    // Three inputs, numbered in the order given: 0 is the picture, 1 the sound and 2 the subtitle
    // file, as the maps use them.
    std::string in =
        make_clip("cut_with_subtitle.mkv", {"-f",   "lavfi",   "-i",   "testsrc=size=160x120:rate=10:duration=1",
                                            "-f",   "lavfi",   "-i",   "sine=duration=1",
                                            "-i",   srt,       "-map", "0:v",
                                            "-map", "1:a",     "-map", "2:s",
                                            "-c:v", "libx264", "-bf",  "0",
                                            "-c:a", "aac",     "-c:s", "subrip"});
    ASSERT_FALSE(in.empty());
    // Matroska's default subtitle encoder is ASS; MP4 has none in these libraries
    for (auto c : {std::make_pair("cut_with_subtitle_out.mkv", "ass"), std::make_pair("cut_with_subtitle.mp4", "")})
    {
        std::string out = out_path(c.first);
        // No codec is named for subtitles, so the format's default decides: in Matroska the SubRip
        // text comes out as ASS, and for MP4 the empty expectation means that no subtitle stream
        // may be there.
        tool_run r = run_tool({"-i", in, "-ss", "0", "-to", "1", "-c:v", "copy", "-c:a", "copy", out});
        ASSERT_EQ(r.code, 0) << r.log;
        probe_info info = probe(out);
        EXPECT_EQ(codec_of(info, "video"), "h264") << c.first;
        EXPECT_EQ(codec_of(info, "audio"), "aac") << c.first;
        EXPECT_EQ(codec_of(info, "subtitle"), c.second) << c.first;
    }
}

TEST(Selection, ExplicitMapsAndComplexGraph)
{
    std::string in = basic_clip();
    std::string out = out_path("mapped.mkv");
    // The question mark makes the subtitle map optional; without it, a map that matches no stream
    // would fail the run.
    tool_run r = run_tool({"-i", in, "-map", "0:a", "-map", "0:s?", "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    EXPECT_EQ(count_of(info, "video"), 0);
    EXPECT_EQ(count_of(info, "audio"), 1);

    out = out_path("complex.mkv");
    // split has two outputs and only [a] is mapped. [b] goes to nullsink because an unconnected
    // output is refused, as one of the FailingLine rows shows. The audio is mapped straight from
    // the input and copied, past the graph.
    r = run_tool({"-i", in, "-filter_complex", "[0:v]scale=160:120,split[a][b];[b]nullsink", "-map", "[a]", "-map",
                  "0:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    info = probe(out);
    EXPECT_EQ(count_of(info, "video"), 1);
    EXPECT_EQ(count_of(info, "audio"), 1);
}

TEST(Hardware, AutoHwaccelFallsBackToSoftware)
{
    std::string in = basic_clip();
    std::string out = out_path("hwauto.mkv");
    tool_run r = run_tool({"-hwaccel", "auto", "-i", in, "-c:v", "libx264", "-preset", "ultrafast", "-an", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(count_of(probe(out), "video"), 1);

    // A named type whose device cannot be made here decodes in software too.
    std::string named = out_path("hwvaapi.mkv");
    r = run_tool({"-hwaccel", "vaapi", "-i", in, "-c:v", "libx264", "-preset", "ultrafast", "-an", named});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(count_of(probe(named), "video"), 1);
    EXPECT_NE(r.log.find("decoding in software"), std::string::npos) << r.log;

    // An unknown name is an error, unlike a known type without a working device, which falls back
    // to software.
    r = run_tool({"-hwaccel", "nosuchaccel", "-i", in, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find("Unrecognized hwaccel: nosuchaccel."), std::string::npos) << r.log;

    // The device would have to be defined under that name first, and no option here does so.
    r = run_tool({"-filter_hw_device", "missing", "-i", in, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.log.find("Invalid filter device missing."), std::string::npos) << r.log;
}

// A clip with one attachment whose "filename" tag is the given text; the
// attachment holds the bytes of contents.
std::string attached_clip(const std::string& name, const std::string& tag, const std::string& contents)
{
    // The file on disk is named after the clip, not after the tag, so the tag can be any text,
    // even one that is no usable file name.
    const std::string font = fixture_path(name + ".ttf");
    FILE* f = fopen(font.c_str(), "w");
    if (!f)
        return "";
    fputs(contents.c_str(), f);
    fclose(f);
    // The tag is set explicitly as stream metadata, so it does not depend on the path given to
    // -attach.
    return make_clip(name + ".mkv",
                     {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=5:duration=1", "-c:v", "libx264", "-attach", font,
                      "-metadata:s:t", "mimetype=application/x-truetype-font", "-metadata:s:t", "filename=" + tag});
}

// -dump_attachment:t without a name, run in the folder.
tool_run dump_attachments_in(const std::string& folder, const std::string& in)
{
    run_program({"mkdir", "-p", folder});
    // The working directory belongs to the whole process, so it is remembered here and restored
    // after the run. The path in has to be valid from inside the new folder as well.
    char old[4096];
    if (!getcwd(old, sizeof(old)) || chdir(folder.c_str()) != 0)
        return {-1, "cannot enter " + folder};
    tool_run r = run_tool({"-dump_attachment:t", "", "-i", in});
    // A failed return gives -1, which no caller expects, so the test fails there instead of going
    // on unnoticed from the wrong folder.
    if (chdir(old) != 0)
        r.code = -1;
    return r;
}

TEST(Attachments, DumpStaysInTheCurrentFolderUnderABareName)
{
    // The two steps up lead from dumpdir/inner back to the folder of the fixtures, which is where
    // the last check looks for a stray file.
    const std::string in = attached_clip("attached", "../../escaped.ttf", "not really a font");
    ASSERT_FALSE(in.empty());
    const std::string work = fixture_path("dumpdir/inner");
    tool_run r = dump_attachments_in(work, in);
    EXPECT_EQ(r.code, 1);  // no output file named
    // Only the last part of the tag, escaped.ttf, is used as the name.
    EXPECT_EQ(read_text(work + "/escaped.ttf"), "not really a font");
    EXPECT_FALSE(file_exists(fixture_path("escaped.ttf")));
}

// A "filename" tag is content of the file: it names a plain local file or
// nothing. Names a protocol or a special file would take are refused, and
// nothing reaches the network or the process's own streams.
TEST(Attachments, AHostileFilenameTagIsRefused)
{
    // A listener on the loopback: a dump sent over the network would be
    // waiting in its queue.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so the system picks a free one when binding; getsockname then reads
    // back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // From here on the system itself completes incoming connections and queues them, so no accept
    // is needed to notice one.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string tcp = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string work = fixture_path("hostile");
    int n = 0;
    // The first two tags are protocol addresses, a connection to the listener and the standard
    // error stream. "a:b.ttf" shows that a colon is enough for a refusal, and the others begin
    // with a dot.
    for (const std::string& tag : {tcp, std::string("pipe:2"), std::string("..hidden.ttf"), std::string("a:b.ttf"),
                                   std::string(".bashrc"), std::string(".hidden.ttf")})
    {
        SCOPED_TRACE(tag);
        // The counter gives each tag a clip of its own name, because the tag itself may not be
        // usable in a path.
        const std::string in = attached_clip("hostile" + std::to_string(n++), tag, "attachment bytes");
        ASSERT_FALSE(in.empty());
        tool_run r = dump_attachments_in(work, in);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.log.find("is not a plain file name"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("attachment bytes"), std::string::npos) << "written into the log";
        EXPECT_FALSE(file_exists(work + "/" + tag));
        pollfd waiting{listener, POLLIN, 0};
        // A listening socket becomes readable when a connection is waiting. With a timeout of zero
        // poll answers at once, and 0 means that none is.
        EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection came in";
    }
    close(listener);

    // A plain name from the tag is still written, through the file protocol.
    const std::string in = attached_clip("plain-tag", "plain font.ttf", "attachment bytes");
    tool_run r = dump_attachments_in(work, in);
    EXPECT_EQ(r.code, 1);  // no output file named
    EXPECT_EQ(read_text(work + "/plain font.ttf"), "attachment bytes");
}

// A name from the file makes a new file or nothing: a link planted at that
// name (dangling, or to a file) is not written through, and an existing
// file is not replaced, -y or not.
TEST(Attachments, ANameFromTheFileNeverWritesThroughALinkOrOverAFile)
{
    const std::string work = fixture_path("planted");
    run_program({"mkdir", "-p", work});
    const std::string elsewhere = fixture_path("planted-target.ttf");
    // The target must not exist, both to make the first link a dangling one and to give the check
    // at the end its meaning.
    std::remove(elsewhere.c_str());
    const std::string kept = fixture_path("kept.ttf");
    FILE* f = fopen(kept.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("kept", f);
    fclose(f);
    // symlink fails when the name is already taken, so the folder must not hold these links from
    // before.
    ASSERT_EQ(symlink(elsewhere.c_str(), (work + "/dangling.ttf").c_str()), 0);
    ASSERT_EQ(symlink(kept.c_str(), (work + "/linked.ttf").c_str()), 0);
    f = fopen((work + "/existing.ttf").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("existing", f);
    fclose(f);
    int n = 0;
    for (const char* tag : {"dangling.ttf", "linked.ttf", "existing.ttf"})
    {
        SCOPED_TRACE(tag);
        const std::string in = attached_clip("planted" + std::to_string(n++), tag, "attachment bytes");
        ASSERT_FALSE(in.empty());
        char old[4096];
        ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
        ASSERT_EQ(chdir(work.c_str()), 0);
        // Run here and not through dump_attachments_in, because that helper passes no -y. The
        // option allows outputs to be replaced, and the point is that it does not extend to names
        // read from the file.
        tool_run r = run_tool({"-y", "-dump_attachment:t", "", "-i", in});
        // Stops the test if the way back fails, since the next rounds and the checks below would
        // otherwise run from the wrong folder.
        ASSERT_EQ(chdir(old), 0);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.log.find("never replaces a file"), std::string::npos) << r.log;
    }
    // One check for each planted name: the dangling link's target was not created, the linked file
    // kept its text, and so did the plain file.
    EXPECT_FALSE(file_exists(elsewhere)) << "written through a dangling link";
    EXPECT_EQ(read_text(kept), "kept");
    EXPECT_EQ(read_text(work + "/existing.ttf"), "existing");
}

}  // namespace
