// In-process runs about time: the start of streams read from a file whose
// other streams begin earlier, reading at native rate, and filter graphs
// rebuilt in the middle of a stream.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Otherlib/libffmpeg/tests/tool_test_support.h"

namespace
{

std::string out_path(const std::string& name)
{
    std::string p = fixture_path(name);
    unlink(p.c_str());
    return p;
}

// First value of one ffprobe entry of the first video stream (-1 when none).
double probe_video_entry(const std::string& file, const std::string& entry, bool count_frames = false)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "v:0"};
    if (count_frames)
        argv.push_back("-count_frames");
    argv.insert(argv.end(), {"-show_entries", "stream=" + entry, "-of", "csv=p=0", file});
    std::string out;
    if (run_program(argv, &out) != 0 || out.empty() || out.rfind("N/A", 0) == 0)
        return -1;
    return atof(out.c_str());
}

// A transport stream whose audio starts at 0 and whose video starts one
// second later: the file's start time is the audio's.
std::string late_video_clip()
{
    return make_clip("late_video.ts", {"-f",         "lavfi",
                                       "-i",         "sine=frequency=440:sample_rate=48000:duration=2",
                                       "-itsoffset", "1",
                                       "-f",         "lavfi",
                                       "-i",         "testsrc=size=64x48:rate=25:duration=1",
                                       "-map",       "0:a",
                                       "-map",       "1:v",
                                       "-c:v",       "mpeg2video",
                                       "-bf",        "0",
                                       "-c:a",       "mp2"});
}

struct start_case
{
    const char* name;
    std::vector<std::string> before_input, after_input;
    bool corrected;
    double video_start;  // of the output, seconds
};

class StartTime : public ::testing::TestWithParam<start_case>
{
};

TEST_P(StartTime, FollowsTheStreamsKept)
{
    const start_case& c = GetParam();
    std::string in = late_video_clip();
    ASSERT_FALSE(in.empty());
    std::string out = out_path(std::string("start_") + c.name + ".mkv");
    std::vector<std::string> args = {"-v", "verbose"};
    args.insert(args.end(), c.before_input.begin(), c.before_input.end());
    args.insert(args.end(), {"-i", in});
    args.insert(args.end(), c.after_input.begin(), c.after_input.end());
    args.insert(args.end(), {"-c", "copy", out});
    tool_run r = run_tool(args);
    ASSERT_EQ(r.code, 0) << r.log;
    size_t at = r.log.find("Correcting start time by ");
    EXPECT_EQ(at != std::string::npos, c.corrected) << r.log;
    if (c.corrected)
    {
        // the video began a second after the audio the run leaves out
        long long by = atoll(r.log.c_str() + at + strlen("Correcting start time by "));
        EXPECT_NEAR((double)by, 1000000.0, 50000.0);
    }
    EXPECT_NEAR(probe_video_entry(out, "start_time"), c.video_start, 0.06) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTime,
                         ::testing::Values(start_case{"video_only", {}, {"-map", "0:v"}, true, 0.0},
                                           start_case{"no_audio_flag", {}, {"-an"}, true, 0.0},
                                           // the audio is kept: the file's start is right as it is
                                           start_case{"both", {}, {"-map", "0"}, false, 1.0},
                                           // an offset given by the user is left alone
                                           start_case{"itsoffset", {"-itsoffset", "0.5"}, {"-map", "0:v"}, false, 1.5}),
                         [](const ::testing::TestParamInfo<start_case>& i) { return std::string(i.param.name); });

double seconds_of_run(const std::vector<std::string>& args, tool_run* result)
{
    auto t0 = std::chrono::steady_clock::now();
    *result = run_tool(args);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(NativeRate, ReadingKeepsPaceWithTheMedia)
{
    std::string in =
        make_clip("one_second.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
                                     "sine=sample_rate=8000:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    ASSERT_FALSE(in.empty());
    for (const char* codec : {"copy", "mpeg4"})
    {
        tool_run r;
        double copy_fast = seconds_of_run(
            {"-i", in, "-c:v", codec, "-c:a", "copy", out_path(std::string("fast_") + codec + ".mkv")}, &r);
        ASSERT_EQ(r.code, 0) << r.log;
        std::string out = out_path(std::string("native_") + codec + ".mkv");
        double paced = seconds_of_run({"-re", "-i", in, "-c:v", codec, "-c:a", "copy", out}, &r);
        ASSERT_EQ(r.code, 0) << r.log;
        // the last packets start just under a second into the media
        EXPECT_GE(paced, 0.9) << codec;
        EXPECT_GT(paced, copy_fast) << codec;
        EXPECT_EQ(probe_video_entry(out, "nb_read_frames", true), 25) << codec;
    }
}

TEST(NativeRate, OnlyThePacedInputWaits)
{
    // a one-second input at native rate merged with a fast one: the run
    // still takes the paced input's time and keeps every frame of both
    std::string video =
        make_clip("rate_video.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4"});
    std::string audio =
        make_clip("rate_audio.mkv", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1", "-c:a", "pcm_s16le"});
    std::string out = out_path("rate_merged.mkv");
    tool_run r;
    double paced = seconds_of_run({"-re", "-i", video, "-i", audio, "-c", "copy", out}, &r);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_GE(paced, 0.9);
    EXPECT_EQ(probe_video_entry(out, "nb_read_frames", true), 25);
    probe_info info = probe(out);
    EXPECT_NEAR(info.duration, 1.0, 0.1);
}

// Two transport streams of different picture sizes, one after the other.
std::string size_change_clip()
{
    std::string a = make_clip("size_a.ts", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                                            "mpeg2video", "-bf", "0"});
    std::string b = make_clip("size_b.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                                            "mpeg2video", "-bf", "0", "-output_ts_offset", "1"});
    std::string joined = fixture_path("size_change.ts");
    return write_file(joined, read_text(a) + read_text(b)) ? joined : "";
}

TEST(Reconfiguration, FramesInsideTheGraphAreKept)
{
    std::string in = size_change_clip();
    ASSERT_FALSE(in.empty());
    // what a graph holding no frames gives, from the ffmpeg command
    std::string reference = out_path("reconfigured_reference.mkv");
    ASSERT_EQ(
        run_program({"ffmpeg", "-v", "error", "-i", in, "-vf", "null", "-s", "160x120", "-c:v", "mpeg4", reference}),
        0);
    double expected = probe_video_entry(reference, "nb_read_frames", true);
    ASSERT_GT(expected, 45);
    // reverse holds every frame until its input ends: the whole first part
    // is still inside the graph when the picture size changes
    for (const char* filter : {"null", "reverse"})
    {
        std::string out = out_path(std::string("reconfigured_") + filter + ".mkv");
        tool_run r = run_tool({"-i", in, "-vf", filter, "-s", "160x120", "-c:v", "mpeg4", out});
        ASSERT_EQ(r.code, 0) << filter << r.log;
        EXPECT_EQ(probe_video_entry(out, "nb_read_frames", true), expected) << filter;
        EXPECT_EQ(probe_video_entry(out, "width"), 160) << filter;
    }
}

// 2 s of MPEG-4 video and 8 kHz PCM audio in Matroska.
std::string limits_clip()
{
    return make_clip("limits.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                    "sine=sample_rate=8000:duration=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
}

// Limits of an output and the filters the tool puts in by itself.
TEST(Limits, FramesSizeAndReportLine)
{
    std::string in = limits_clip();
    ASSERT_FALSE(in.empty());
    // a stream that reaches its frame limit ends the other streams of its file too
    std::string out = out_path("limited_frames.mkv");
    tool_run r = run_tool({"-i", in, "-c", "copy", "-frames:v", "10", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(probe_video_entry(out, "nb_read_frames", true), 10);
    EXPECT_LT(probe(out).duration, 1.0);

    // Matroska holds its clusters back; a QuickTime file grows as it is written
    std::string full = out_path("limited_none.mov");
    ASSERT_EQ(run_tool({"-i", in, "-c", "copy", full}).code, 0);
    out = out_path("limited_size.mov");
    r = run_tool({"-i", in, "-c", "copy", "-fs", "20000", out});
    ASSERT_EQ(r.code, 0) << r.log;
    std::string small = read_text(out), whole = read_text(full);
    EXPECT_GT(small.size(), 10000u);
    EXPECT_LT(small.size(), whole.size() / 2);

    // without video the final report line starts with the size
    out = out_path("limited_audio.mka");
    r = run_tool({"-i", in, "-vn", "-c:a", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_NE(r.log.find("size="), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("frame="), std::string::npos) << r.log;
    // one line break, then the final statistics
    EXPECT_NE(r.log.find("x    \nvideo:0kB audio:"), std::string::npos) << r.log;
}

TEST(Limits, RotatedInputIsTurnedUnlessAutorotateIsOff)
{
    std::string plain =
        make_clip("unrotated.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4"});
    // the ffmpeg command turns the tag into a display matrix when copying
    std::string in = make_clip("rotated_in.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v", "rotate=90"});
    ASSERT_FALSE(in.empty());
    struct
    {
        std::vector<std::string> before;
        double width, height;
    } cases[] = {{{}, 120, 160}, {{"-autorotate", "0"}, 160, 120}};
    for (auto& c : cases)
    {
        std::vector<std::string> args = c.before;
        std::string out = out_path("rotated_out.mkv");
        args.insert(args.end(), {"-i", in, "-c:v", "mpeg4", out});
        tool_run r = run_tool(args);
        ASSERT_EQ(r.code, 0) << r.log;
        EXPECT_EQ(probe_video_entry(out, "width"), c.width);
        EXPECT_EQ(probe_video_entry(out, "height"), c.height);
    }
}

// Audio encoders get 128 kb/s unless told otherwise; one that cannot take
// that rate (Vorbis on 8 kHz) runs on its own default instead of failing.
TEST(AudioBitRate, DefaultOnlyWhereTheEncoderHasNone)
{
    std::string low = make_clip("low_rate.wav", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1"});
    ASSERT_FALSE(low.empty());
    std::string out = out_path("low_rate.ogg");
    tool_run r = run_tool({"-i", low, "-c:a", "libvorbis", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    ASSERT_EQ(info.streams.size(), 1u);
    EXPECT_EQ(info.streams[0].codec, "vorbis");
    EXPECT_NE(r.log.find("Encoder libvorbis does not accept the default audio bit rate of 128 kb/s, using its own."),
              std::string::npos)
        << r.log;

    std::string in = make_clip("rate_default.wav", {"-f", "lavfi", "-i", "anoisesrc=sample_rate=44100:duration=2"});
    out = out_path("rate_default.m4a");
    r = run_tool({"-i", in, "-c:a", "aac", out});
    ASSERT_EQ(r.code, 0) << r.log;
    std::string rate;
    run_program({"ffprobe", "-v", "error", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", out}, &rate);
    EXPECT_NEAR(atof(rate.c_str()), 128000, 12000) << rate;
}

// Declared last: -y stays in force for the rest of the process.
TEST(WriteError, FullDiskEndsWithOne)
{
    std::string in = limits_clip();
    tool_run r = run_tool({"-y", "-i", in, "-c", "copy", "-f", "mpegts", "/dev/full"});
    EXPECT_EQ(r.code, 1) << r.log;
    EXPECT_NE(r.log.find("No space left on device"), std::string::npos) << r.log;
}

}  // namespace
