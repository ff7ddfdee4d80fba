// In-process runs that open inputs, map streams, transcode, copy and cut,
// each output checked with ffprobe.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}
#include <cmath>
#include <unistd.h>

#include "Otherlib/libffmpeg/tests/tool_test_support.h"

namespace {

std::string out_path(const std::string& name)
{
    std::string p = fixture_path(name);
    unlink(p.c_str());
    return p;
}

std::string codec_of(const probe_info& info, const std::string& type)
{
    for (auto& s : info.streams)
        if (s.type == type)
            return s.codec;
    return "";
}

int count_of(const probe_info& info, const std::string& type)
{
    int n = 0;
    for (auto& s : info.streams)
        n += s.type == type;
    return n;
}

struct container_case {
    const char* ext;
    std::vector<std::string> extra;
    const char* video;
    const char* audio;
};

class Transcode : public ::testing::TestWithParam<container_case> {};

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
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(
    Containers, Transcode,
    ::testing::Values(container_case{"mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, "h264", "aac"},
                      container_case{"webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}, "vp9", "opus"},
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
    EXPECT_NE(r.log.find("(copy)"), std::string::npos);
}

TEST(StreamCopy, CutWithStartAndEndHasTheRightDuration)
{
    std::string in = basic_clip();
    std::string out = out_path("cut.mp4");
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
    std::string video = make_clip("merge_v.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                                  "-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p"});
    std::string audio = make_clip("merge_a.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"});
    std::string out = out_path("merged.mp4");
    tool_run r = run_tool({"-i", video, "-i", audio, "-c", "copy", out});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(out);
    EXPECT_EQ(codec_of(info, "video"), "h264");
    EXPECT_EQ(codec_of(info, "audio"), "aac");
    EXPECT_NEAR(info.duration, 2.0, 0.15);
}

}  // namespace
