// Command lines run through the ffmpeg command and through the tool in
// process: the same exit code class and the same ffprobe summary (streams,
// codecs, sizes, sample rates, channels, duration to 0.1 s).
#include <gtest/gtest.h>

#include <cmath>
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

// A second input: 2 s of a lower tone, audio only.
std::string audio_clip()
{
    return make_clip("second.m4a", {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=2", "-ac", "2",
                                    "-c:a", "aac"});
}

// Bytes that are no media file at all.
std::string garbage_file()
{
    std::string path = fixture_path("garbage.mp4");
    if (!file_exists(path))
    {
        std::string bytes(65536, 0);
        uint32_t x = 12345;
        for (auto& b : bytes)
        {
            x = x * 1103515245u + 12345u;
            b = (char)(x >> 16);
        }
        write_file(path, bytes);
    }
    return path;
}

// A transport stream with a stretch in its middle overwritten.
std::string damaged_stream()
{
    std::string path = fixture_path("damaged.ts");
    if (!file_exists(path))
    {
        std::string ts =
            read_text(make_clip("intact.ts", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v",
                                              "mpeg2video", "-bf", "0", "-g", "12"}));
        for (size_t i = ts.size() * 4 / 10; i < ts.size() / 2; i++)
            ts[i] = (char)(0x55 ^ (i & 0x3f));
        write_file(path, ts);
    }
    return path;
}

// The basic clip with a text subtitle track.
std::string subtitled_clip()
{
    std::string srt = fixture_path("cmp.srt");
    if (!file_exists(srt))
        write_file(srt, "1\n00:00:00,500 --> 00:00:01,200\nHello\n\n2\n00:00:01,400 --> 00:00:01,900\nWorld\n");
    return make_clip("cmp_subtitled.mkv", {"-i", basic_clip(), "-i", srt, "-map", "0", "-map", "1", "-c:v", "copy",
                                           "-c:a", "copy", "-c:s", "srt"});
}

std::vector<std::string> expand(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    for (auto& a : args)
    {
        if (a == "IN")
            out.push_back(basic_clip());
        else if (a == "AUDIO")
            out.push_back(audio_clip());
        else if (a == "SUBTITLED")
            out.push_back(subtitled_clip());
        else if (a == "TWO_AUDIO")
            out.push_back(two_audio_clip());
        else if (a == "GARBAGE")
            out.push_back(garbage_file());
        else if (a == "DAMAGED")
            out.push_back(damaged_stream());
        else if (a == "MISSING")
            out.push_back(fixture_path("no_such_file.mp4"));
        else
            out.push_back(a);
    }
    return out;
}

std::string describe(const probe_info& p)
{
    std::string s = p.ok ? "" : "(unreadable) ";
    for (auto& st : p.streams)
        s += st.type + ":" + st.codec + " " + std::to_string(st.width) + "x" + std::to_string(st.height) + " " +
             std::to_string(st.sample_rate) + "Hz " + std::to_string(st.channels) + "ch; ";
    return s + "duration " + std::to_string(p.duration);
}

struct compare_case
{
    const char* name;
    std::vector<std::string> args;
    const char* ext;
};

class SameAsCommand : public ::testing::TestWithParam<compare_case>
{
};

TEST_P(SameAsCommand, ExitClassAndProbeSummary)
{
    const compare_case& c = GetParam();
    std::vector<std::string> args = expand(c.args);
    std::string theirs = out_path(std::string("cmd_") + c.name + "." + c.ext);
    std::string mine = out_path(std::string("tool_") + c.name + "." + c.ext);

    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    cmd.insert(cmd.end(), args.begin(), args.end());
    cmd.push_back(theirs);
    int command_code = run_program(cmd);

    std::vector<std::string> tool_args = {"-y"};
    tool_args.insert(tool_args.end(), args.begin(), args.end());
    tool_args.push_back(mine);
    tool_run r = run_tool(tool_args);

    ASSERT_EQ(command_code == 0, r.code == 0) << "command " << command_code << ", tool " << r.code << "\n" << r.log;
    if (command_code != 0)
    {
        EXPECT_EQ(r.code, 1) << r.log;
        return;
    }
    probe_info a = probe(theirs), b = probe(mine);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok) << r.log;
    std::string expected = describe(a), got = describe(b);
    ASSERT_EQ(a.streams.size(), b.streams.size()) << expected << "\n" << got;
    for (size_t i = 0; i < a.streams.size(); i++)
    {
        const probe_stream &x = a.streams[i], &y = b.streams[i];
        EXPECT_EQ(x.type, y.type) << i;
        EXPECT_EQ(x.codec, y.codec) << i;
        EXPECT_EQ(x.width, y.width) << i;
        EXPECT_EQ(x.height, y.height) << i;
        EXPECT_EQ(x.sample_rate, y.sample_rate) << i;
        EXPECT_EQ(x.channels, y.channels) << i;
    }
    EXPECT_NEAR(a.duration, b.duration, 0.1) << expected << "\n" << got;
}

const std::vector<std::string> fast_h264 = {"-c:v", "libx264", "-preset", "ultrafast"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SameAsCommand,
    ::testing::Values(
        compare_case{"mp4", join({"-i", "IN"}, join(fast_h264, {"-c:a", "aac"})), "mp4"},
        compare_case{"mkv_defaults", {"-i", "IN", "-preset", "ultrafast"}, "mkv"},
        compare_case{"webm", {"-i", "IN", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}, "webm"},
        compare_case{"mov", {"-i", "IN", "-preset", "ultrafast"}, "mov"}, compare_case{"mp3", {"-i", "IN"}, "mp3"},
        compare_case{"gif", {"-i", "IN", "-t", "0.6"}, "gif"}, compare_case{"copy", {"-i", "IN", "-c", "copy"}, "mkv"},
        compare_case{"cut_after_input_copy", {"-i", "IN", "-ss", "0.5", "-to", "1.5", "-c", "copy"}, "mp4"},
        compare_case{"cut_after_input_transcode", join({"-i", "IN", "-ss", "0.4", "-t", "1"}, fast_h264), "mkv"},
        compare_case{"cut_before_input_transcode", join({"-ss", "0.5", "-t", "1", "-i", "IN"}, fast_h264), "mp4"},
        compare_case{"cut_before_input_copy", {"-ss", "1", "-to", "1.8", "-i", "IN", "-c", "copy"}, "mkv"},
        compare_case{"maps_of_two_inputs",
                     {"-i", "IN", "-i", "AUDIO", "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac"},
                     "mp4"},
        compare_case{
            "maps_all_of_two_inputs", {"-i", "IN", "-i", "AUDIO", "-map", "0", "-map", "1", "-c", "copy"}, "mkv"},
        compare_case{"simple_graph", join({"-i", "IN", "-vf", "scale=160:120,hflip", "-an"}, fast_h264), "mkv"},
        compare_case{"complex_graph",
                     join({"-i", "IN", "-i", "AUDIO", "-filter_complex",
                           "[0:v]split[a][b];[a]scale=160:120[v1];[b]scale=80:60[v2];[0:a][1:a]amix=inputs=2[mix]",
                           "-map", "[v1]", "-map", "[v2]", "-map", "[mix]"},
                          fast_h264),
                     "mkv"},
        compare_case{"audio_filter_resampling",
                     {"-i", "IN", "-af", "aresample=22050,volume=0.5", "-vn", "-c:a", "pcm_s16le"},
                     "wav"},
        compare_case{"rate_and_layout_change", {"-i", "AUDIO", "-ar", "8000", "-ac", "1"}, "mp3"},
        compare_case{"single_frame_png", {"-i", "IN", "-frames:v", "1"}, "png"},
        compare_case{"frame_after_seek_png", {"-ss", "1", "-i", "IN", "-frames:v", "1"}, "png"},
        compare_case{"two_audio_default_selection", {"-i", "TWO_AUDIO", "-preset", "ultrafast"}, "mkv"},
        compare_case{"two_audio_copy_selection", {"-i", "TWO_AUDIO", "-c", "copy"}, "mp4"},
        compare_case{"frame_rate_change", {"-i", "IN", "-r", "10", "-c:v", "mpeg4", "-an"}, "mkv"},
        compare_case{"constant_rate_muxer", {"-i", "IN", "-r", "12", "-c:v", "mpeg4"}, "avi"},
        compare_case{
            "frames_dropped_by_filter", {"-i", "IN", "-vf", "select='not(mod(n,3))'", "-c:v", "mpeg4", "-an"}, "mp4"},
        compare_case{"subtitles_to_mov_text",
                     {"-i", "SUBTITLED", "-map", "0", "-c:v", "copy", "-c:a", "copy", "-c:s", "mov_text"},
                     "mp4"},
        compare_case{
            "subtitles_encoded_by_default", {"-i", "SUBTITLED", "-map", "0", "-c:v", "mpeg4", "-c:a", "aac"}, "mkv"},
        compare_case{"target_pal_vcd", {"-i", "IN", "-target", "pal-vcd", "-t", "0.5"}, "mpg"},
        compare_case{"target_ntsc_svcd", {"-i", "IN", "-target", "ntsc-svcd", "-t", "0.5"}, "mpg"},
        compare_case{"target_film_dvd", {"-i", "IN", "-target", "film-dvd", "-t", "0.5"}, "mpg"},
        compare_case{"missing_input", {"-i", "MISSING"}, "mp4"},
        compare_case{"garbage_input", {"-i", "GARBAGE"}, "mp4"},
        compare_case{"damaged_input", {"-i", "DAMAGED", "-c:v", "mpeg4"}, "mkv"},
        compare_case{"unknown_encoder", {"-i", "IN", "-c:v", "no_such_encoder"}, "mp4"}),
    [](const ::testing::TestParamInfo<compare_case>& i) { return std::string(i.param.name); });

// Scaler and resampler options given for an output reach the scaler and the
// resampler of its streams: the tool then gives the ffmpeg command's samples,
// and other samples than without the option.
struct routed_case
{
    const char* name;
    std::vector<std::string> base, option, other;
};

class Routed : public ::testing::TestWithParam<routed_case>
{
};

TEST_P(Routed, OptionReachesItsContext)
{
    const routed_case& c = GetParam();
    std::string in = basic_clip();
    auto with = [&](const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"-y", "-i", in};
        args.insert(args.end(), c.base.begin(), c.base.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    std::string mine = fixture_path(std::string("routed_tool_") + c.name + ".raw");
    std::vector<std::string> args = with(c.option);
    args.push_back(mine);
    tool_run r = run_tool(args);
    ASSERT_EQ(r.code, 0) << r.log;

    std::string theirs = fixture_path(std::string("routed_cmd_") + c.name + ".raw");
    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-v", "error"};
    std::vector<std::string> cargs = with(c.option);
    cmd.insert(cmd.end(), cargs.begin(), cargs.end());
    cmd.push_back(theirs);
    ASSERT_EQ(run_program(cmd), 0);

    std::string plain = fixture_path(std::string("routed_other_") + c.name + ".raw");
    args = with(c.other);
    args.push_back(plain);
    ASSERT_EQ(run_tool(args).code, 0);

    std::string a = read_text(mine), b = read_text(theirs), d = read_text(plain);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == b) << c.name << ": " << a.size() << " vs " << b.size();
    EXPECT_FALSE(a == d) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Options, Routed,
    ::testing::Values(
        routed_case{"sws_flags",
                    {"-t", "0.2", "-vf", "scale=97:61", "-an", "-f", "rawvideo", "-pix_fmt", "rgb24"},
                    {"-sws_flags", "neighbor"},
                    {"-sws_flags", "bicubic"}},
        routed_case{"swr_filter_size", {"-t", "0.5", "-vn", "-ar", "8000", "-f", "s16le"}, {"-filter_size", "1"}, {}}),
    [](const ::testing::TestParamInfo<routed_case>& i) { return std::string(i.param.name); });

}  // namespace
