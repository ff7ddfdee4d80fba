// Entry, run lifecycle, option parsing, listing options and report file of
// the in-process tool.
#include <gtest/gtest.h>

#include "Otherlib/libffmpeg/tool_functions.h"

extern "C" {
#include <libavutil/cpu.h>
}
#include "Otherlib/libffmpeg/tests/tool_test_support.h"

#include <cstdlib>
#include <unistd.h>

namespace
{

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct stdout_capture
{
    stdout_capture() { ::testing::internal::CaptureStdout(); }
    std::string take()
    {
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST(Entry, BareToolNamePrintsUsageAndEndsWithOneLeavingLogsAsTheyWere)
{
    int level = av_log_get_level();
    int flags = av_log_get_flags();
    tool_run r = run_tool({});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "usage: ffmpeg [options]")) << r.log;
    EXPECT_TRUE(has(r.log, "Use -h to get full help or, even better, run 'man ffmpeg'")) << r.log;
    EXPECT_EQ(av_log_get_level(), level);
    EXPECT_EQ(av_log_get_flags(), flags);
}

TEST(Entry, LoneUnknownFlagEndsWithOne)
{
    int level = av_log_get_level();
    tool_run r = run_tool({"-definitely_not_an_option"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "Unrecognized option 'definitely_not_an_option'.")) << r.log;
    EXPECT_TRUE(has(r.log, "Error splitting the argument list: ")) << r.log;
    EXPECT_EQ(av_log_get_level(), level);
    // the logs still reach the process's own callback afterwards
    tool_run again = run_tool({"-definitely_not_an_option"});
    EXPECT_TRUE(has(again.log, "Unrecognized option")) << again.log;
}

TEST(Entry, SilencedRunGivesTheCallbackBack)
{
    tool_run r = run_tool({"-d"});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(has(r.log, "usage:"));
    tool_run next = run_tool({});
    EXPECT_TRUE(has(next.log, "usage:")) << next.log;
}

TEST(Entry, InputsWithoutOutputAreRefused)
{
    tool_run r = run_tool({"-i", basic_clip()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "At least one output file must be specified")) << r.log;
}

TEST(Entry, WorksWithoutExitCallback)
{
    char prog[] = "ffmpeg", bad[] = "-vsync", val[] = "3";
    char* argv[] = {prog, bad, val, nullptr};
    int code = ffmpeg_tool_main(3, argv, nullptr, nullptr, nullptr);
    tool_cleanup(code);
    EXPECT_EQ(code, 1);
}

TEST(Entry, SameLineTwiceGivesTheSameResult)
{
    std::string in = basic_clip();
    std::string out = fixture_path("twice.mkv");
    std::vector<std::string> line = {"-y",   "-i",      in,        "-vsync",    "cfr",  "-async", "1",
                                     "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",    out};
    tool_run first = run_tool(line);
    ASSERT_EQ(first.code, 0) << first.log;
    probe_info p1 = probe(out);
    std::string stats1 = first.log.substr(first.log.rfind("video:"));
    tool_run second = run_tool(line);
    ASSERT_EQ(second.code, 0) << second.log;
    probe_info p2 = probe(out);
    std::string stats2 = second.log.substr(second.log.rfind("video:"));
    EXPECT_EQ(p1.duration, p2.duration);
    ASSERT_EQ(p1.streams.size(), p2.streams.size());
    EXPECT_EQ(stats1.substr(0, stats1.find("muxing")), stats2.substr(0, stats2.find("muxing")));
    tool_run fail1 = run_tool({"-i", fixture_path("missing.mp4"), out});
    tool_run fail2 = run_tool({"-i", fixture_path("missing.mp4"), out});
    EXPECT_EQ(fail1.code, 1);
    EXPECT_EQ(fail1.code, fail2.code);
    EXPECT_EQ(fail1.log, fail2.log);
}

TEST(Entry, ErrorRateBenchmarkAndFailureLines)
{
    std::string in = basic_clip();
    // nothing is decoded in a stream copy, so no error rate can be exceeded
    tool_run r =
        run_tool({"-y", "-max_error_rate", "0", "-benchmark", "-i", in, "-c", "copy", fixture_path("rate.mkv")});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_TRUE(has(r.log, "bench: utime=0.000s stime=0.000s rtime=")) << r.log;
    EXPECT_TRUE(has(r.log, "bench: maxrss=0kB")) << r.log;
    EXPECT_FALSE(has(r.log, "Conversion failed!"));

    // a failure once the transcoding was set up says so, one before does not
    r = run_tool(
        {"-y", "-i", in, "-c:v", "libx264", "-profile:v", "baseline", "-pix_fmt", "yuv444p", fixture_path("fail.mkv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "Conversion failed!")) << r.log;
    r = run_tool({"-i", fixture_path("missing.mp4"), fixture_path("fail.mkv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(has(r.log, "Conversion failed!")) << r.log;
}

TEST(Entry, LibrarySettingsAreRestoredAfterTheRun)
{
    unsigned cpu = av_get_cpu_flags();
    stdout_capture cap;
    tool_run r = run_tool({"-cpuflags", "-sse2", "-max_alloc", "4096", "-version"});
    cap.take();
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(av_get_cpu_flags(), cpu);
    void* block = av_malloc(1 << 20);
    EXPECT_NE(block, nullptr);
    av_free(block);
    r = run_tool({"-max_alloc", "12x"});
    EXPECT_EQ(r.code, 1);
}

TEST(Help, PlainHelpListsTheBasicSections)
{
    stdout_capture cap;
    tool_run r = run_tool({"-h"});
    std::string out = cap.take();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(out, "usage: ffmpeg [options] [[infile options] -i infile]... {[outfile options] outfile}..."))
        << out;
    EXPECT_TRUE(has(out, "Print help / information / capabilities:"));
    EXPECT_TRUE(has(out, "Per-file main options:"));
    EXPECT_TRUE(has(out, "-ss time_off" + std::string(8, ' ') + "set the start time offset"));
    EXPECT_TRUE(has(out, "-vn" + std::string(17, ' ') + "disable video"));
    EXPECT_FALSE(has(out, "Advanced global options:"));
    stdout_capture cap2;
    r = run_tool({"-h", "long"});
    out = cap2.take();
    EXPECT_TRUE(has(out, "Advanced global options:"));
}

TEST(Help, DecoderTopic)
{
    stdout_capture cap;
    tool_run r = run_tool({"-h", "decoder"});
    std::string out = cap.take();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(out, "No codec name specified.")) << out;

    stdout_capture cap2;
    r = run_tool({"-h", "decoder=h264"});
    out = cap2.take();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(out, "Decoder h264 [")) << out;
    EXPECT_TRUE(has(out, "    General capabilities: "));
    EXPECT_TRUE(has(out, "    Threading capabilities: "));

    stdout_capture cap3;
    run_tool({"-h", "decoder=no_such_codec"});
    out = cap3.take();
    EXPECT_TRUE(has(out, "Codec 'no_such_codec' is not recognized by FFmpeg.")) << out;
}

struct listing_case
{
    const char* option;
    std::string expected;
};

std::string first_muxer_line()
{
    const AVOutputFormat* f = av_guess_format("matroska", NULL, NULL);
    char buf[256];
    snprintf(buf, sizeof(buf), " %-15s %s", f->name, f->long_name);
    return buf;
}

class Listing : public ::testing::TestWithParam<listing_case>
{
};

TEST_P(Listing, PrintsWhatTheLibrariesHaveAndEndsWithZero)
{
    stdout_capture cap;
    tool_run r = run_tool({GetParam().option});
    std::string out = cap.take();
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_TRUE(has(out, GetParam().expected)) << GetParam().option << "\n" << out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Listing,
    ::testing::Values(
        listing_case{"-formats", first_muxer_line()}, listing_case{"-muxers", std::string(" .E = Muxing supported")},
        listing_case{"-demuxers", std::string(" D  mov,mp4,m4a,3gp,3g2,mj2")},
        listing_case{"-codecs", std::string(" DEV.LS h264")}, listing_case{"-decoders", std::string(" VFS..D h264 ")},
        listing_case{"-encoders", std::string(avcodec_find_encoder_by_name("libx264") ? " libx264 " : " mpeg4 ")},
        listing_case{"-bsfs", std::string("h264_mp4toannexb\n")}, listing_case{"-protocols", std::string("Input:\n")},
        listing_case{"-filters", std::string(" ..C scale             V->V       Scale the input video size")},
        listing_case{"-filters",
                     std::string(" ... split             V->N       Pass on the input to N video outputs.")},
        listing_case{"-filters", std::string(" ... nullsink          V->|       Do absolutely nothing")},
        listing_case{"-pix_fmts", std::string("\nIO... yuv420p                3            12\n")},
        listing_case{"-pix_fmts", std::string("\n..H.. vaapi                  0             0\n")},
        listing_case{"-layouts", std::string("5.1            FL+FR+FC+LFE+BL+BR")},
        listing_case{"-sample_fmts", std::string("fltp")},
        listing_case{"-colors", std::string("AliceBlue                        #f0f8ff")},
        listing_case{"-hwaccels", std::string("Hardware acceleration methods:")},
        listing_case{"-L", std::string("GNU Lesser General Public")}),
    [](const ::testing::TestParamInfo<listing_case>& i) {
        std::string n;
        for (const char* p = i.param.option; *p; p++)
            if (isalnum((unsigned char)*p))
                n += *p;
        return n + std::to_string(i.index);
    });

struct invalid_case
{
    std::vector<std::string> args;
    std::string message;
};

class InvalidValue : public ::testing::TestWithParam<invalid_case>
{
};

TEST_P(InvalidValue, EndsWithOneAndTheMessage)
{
    std::vector<std::string> args;
    for (auto& a : GetParam().args)
        args.push_back(a == "IN"     ? basic_clip()
                       : a == "IN10" ? make_clip("tenfps.mkv", {"-f", "lavfi", "-i", "color=rate=10:duration=1"})
                       : a == "OUT"  ? fixture_path("never.mp4")
                                     : a);
    tool_run r = run_tool(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, GetParam().message)) << r.log;
    EXPECT_FALSE(file_exists(fixture_path("never.mp4")));
}

INSTANTIATE_TEST_SUITE_P(
    Options, InvalidValue,
    ::testing::Values(
        invalid_case{{"-vsync", "3"}, "The value for vsync was 3 which is not within -1.000000 - 2.000000"},
        invalid_case{{"-i", "IN", "-streamid", "1024:1", "OUT"},
                     "The value for streamid was 1024 which is not within 0.000000 - 1023.000000"},
        invalid_case{{"-i", "IN", "-streamid", "5", "OUT"},
                     "Invalid value '5' for option 'streamid', required syntax is 'index:value'"},
        invalid_case{{"-ss", "abc", "-i", "IN", "OUT"}, "Invalid duration specification for ss: abc"},
        invalid_case{{"-loglevel", "chatty"}, "Invalid loglevel \"chatty\". Possible levels are numbers or:"},
        invalid_case{{"-max_alloc", "12x"}, "Invalid max_alloc \"12x\"."},
        invalid_case{{"-async", "x"}, "Expected number for async but found: x"},
        invalid_case{{"-i", "IN", "-frames:v", "1.5", "OUT"}, "Expected int64 for frames:v but found 1.5"},
        invalid_case{{"-i", "IN", "-sameq", "OUT"}, "Option 'sameq' was removed."},
        invalid_case{{"-stats_period", "0"}, "stats_period 0 must be positive."},
        invalid_case{{"-i", "IN10", "-target", "dvd", "OUT"},
                     "Could not determine norm (PAL/NTSC/NTSC-Film) for target."},
        invalid_case{{"-i"}, "Missing argument for option 'i'."},
        invalid_case{{"-i", "IN", "-c:v"}, "Missing argument for option 'c:v'."},
        invalid_case{{"-i", "IN", "-map", "0:s", "OUT"}, "Stream map '0:s' matches no streams."},
        invalid_case{{"-init_hw_device", "nosuchtype", "-i", "IN", "OUT"},
                     "Invalid device specification \"nosuchtype\": unknown device type"},
        invalid_case{{"-y", "-n", "-i", "IN", "OUT"}, ""},
        invalid_case{{"-i", "IN", "-c:v", "no_such_encoder", "OUT"}, "Unknown encoder 'no_such_encoder'"},
        invalid_case{{"-c:v", "aac", "-i", "IN", "OUT"}, "Invalid decoder type 'aac'"}));

TEST(Options, CodecSpecifiersAndTimesAreStored)
{
    using namespace fftool;
    per_file_options o;
    tool_option_group g;
    o.group = &g;
    ASSERT_EQ(parse_one_option(&o, "c:v", "copy"), 1);
    ASSERT_EQ(parse_one_option(&o, "c", "copy"), 1);
    ASSERT_EQ(parse_one_option(&o, "codec:a", "aac"), 1);
    ASSERT_EQ(o.codecs.size(), 3u);
    EXPECT_EQ(o.codecs[0].specifier, "v");
    EXPECT_EQ(o.codecs[0].text, "copy");
    EXPECT_EQ(o.codecs[1].specifier, "");
    EXPECT_EQ(o.codecs[2].specifier, "a");
    ASSERT_EQ(parse_one_option(&o, "ss", "00:00:05"), 1);
    EXPECT_EQ(o.start_time, 5000000);
    ASSERT_EQ(parse_one_option(&o, "ss", "5"), 1);
    EXPECT_EQ(o.start_time, 5000000);
    ASSERT_EQ(parse_one_option(&o, "qscale:v", "3"), 1);
    ASSERT_EQ(o.qualities.size(), 1u);
    EXPECT_EQ(o.qualities[0].specifier, "v");
    EXPECT_EQ(o.qualities[0].real, 3.0);
    ASSERT_EQ(parse_one_option(&o, "vtag", "avc1"), 1);
    ASSERT_EQ(o.tags.size(), 1u);
    EXPECT_EQ(o.tags[0].specifier, "v");
    EXPECT_EQ(parse_one_option(&o, "thread_queue_size", "77"), 1);

    int saved = settings.print_stats;
    EXPECT_EQ(parse_one_option(nullptr, "nostats", nullptr), 0);
    EXPECT_EQ(settings.print_stats, 0);
    settings.print_stats = saved;
    EXPECT_STREQ(lookup_option("codec:a")->name, "codec");
    EXPECT_STREQ(lookup_option("c:v")->name, "c");
}

TEST(Options, TableHoldsTheWholeOptionSet)
{
    int n = 0;
    for (const fftool::option_entry* po = fftool::tool_options; po->name; po++)
        n++;
    EXPECT_EQ(n, 179);
}

struct loglevel_case
{
    int start_flags;
    const char* value;
    int flags;
    int level;
};

class LogLevel : public ::testing::TestWithParam<loglevel_case>
{
};

TEST_P(LogLevel, SetsFlagsAndLevel)
{
    int level = av_log_get_level(), flags = av_log_get_flags();
    av_log_set_flags(GetParam().start_flags);
    av_log_set_level(AV_LOG_WARNING);
    fftool::opt_loglevel(nullptr, "loglevel", GetParam().value);
    EXPECT_EQ(av_log_get_flags(), GetParam().flags);
    EXPECT_EQ(av_log_get_level(), GetParam().level);
    av_log_set_level(level);
    av_log_set_flags(flags);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, LogLevel,
    ::testing::Values(loglevel_case{AV_LOG_SKIP_REPEATED, "+level+info", AV_LOG_SKIP_REPEATED | AV_LOG_PRINT_LEVEL,
                                    AV_LOG_INFO},
                      loglevel_case{AV_LOG_SKIP_REPEATED, "level+info", AV_LOG_PRINT_LEVEL, AV_LOG_INFO},
                      loglevel_case{AV_LOG_SKIP_REPEATED, "info", AV_LOG_SKIP_REPEATED, AV_LOG_INFO},
                      loglevel_case{AV_LOG_SKIP_REPEATED, "repeat+verbose", 0, AV_LOG_VERBOSE},
                      loglevel_case{0, "-repeat+error", AV_LOG_SKIP_REPEATED, AV_LOG_ERROR},
                      loglevel_case{AV_LOG_PRINT_LEVEL, "-level+warning", 0, AV_LOG_WARNING},
                      loglevel_case{0, "quiet", 0, AV_LOG_QUIET}, loglevel_case{0, "56", 0, 56}));

TEST(LogLevel, RunLevelDoesNotOutliveTheRun)
{
    int level = av_log_get_level();
    tool_run r = run_tool({"-v", "debug", "-i", fixture_path("missing.mp4"), fixture_path("x.mp4")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "Splitting the commandline.")) << r.log;
    EXPECT_EQ(av_log_get_level(), level);
}

struct env_guard
{
    explicit env_guard(const std::string& v) { setenv("FFREPORT", v.c_str(), 1); }
    ~env_guard() { unsetenv("FFREPORT"); }
};

TEST(Report, FileAndLevelKeys)
{
    std::string name = fixture_path("report32.log");
    {
        env_guard env("file=" + name + ":level=32");
        tool_run r = run_tool({"-i", fixture_path("missing.mp4"), fixture_path("x.mp4")});
        EXPECT_EQ(r.code, 1);
    }
    std::string text = read_text(name);
    EXPECT_TRUE(has(text, "Command line:\nffmpeg -i ")) << text;
    EXPECT_TRUE(has(text, "Report written to \"" + name + "\"")) << text;
    EXPECT_TRUE(has(text, "Log level: 32")) << text;
    EXPECT_TRUE(has(text, "No such file or directory")) << text;
    EXPECT_FALSE(has(text, "Splitting the commandline.")) << text;

    std::string name48 = fixture_path("report48.log");
    {
        env_guard env("file=" + name48 + ":level=48");
        run_tool({"-i", fixture_path("missing.mp4"), fixture_path("x.mp4")});
    }
    EXPECT_TRUE(has(read_text(name48), "Splitting the commandline.")) << read_text(name48);
}

TEST(Report, BadLevelAndTemplateEnd)
{
    {
        env_guard env("file=" + fixture_path("bad.log") + ":level=32x");
        tool_run r = run_tool({"-h"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(has(r.log, "Invalid report file level")) << r.log;
    }
    {
        env_guard env("file=" + fixture_path("cut%p%"));
        stdout_capture cap;
        tool_run r = run_tool({"-version"});
        cap.take();
        EXPECT_EQ(r.code, 0);
    }
    EXPECT_TRUE(file_exists(fixture_path("cutffmpeg")));
}

TEST(Presets, FilePresetsAndTargets)
{
    std::string dir = std::string(getenv("HOME") ? getenv("HOME") : "/tmp") + "/.ffmpeg";
    run_program({"mkdir", "-p", dir});
    FILE* f = fopen((dir + "/libx264-tiny.ffpreset").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("# switches the coder\nvcodec=mpeg4\n", f);
    fclose(f);
    f = fopen((dir + "/broken.ffpreset").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("no_such_option_at_all=1\n", f);
    fclose(f);

    std::string in = basic_clip();
    std::string out = fixture_path("preset.mkv");
    tool_run r = run_tool({"-y", "-i", in, "-c:v", "libx264", "-vpre", "tiny", "-an", out});
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(probe(out).streams.at(0).codec, "mpeg4");

    r = run_tool({"-y", "-i", in, "-vpre", "broken", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "Invalid option or argument: 'no_such_option_at_all=1")) << r.log;
    r = run_tool({"-y", "-i", in, "-vpre", "nowhere", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(has(r.log, "File for preset 'nowhere' not found")) << r.log;

    std::string dvd = fixture_path("target.mpg");
    r = run_tool({"-y", "-i", in, "-target", "pal-dvd", "-t", "0.5", dvd});
    ASSERT_EQ(r.code, 0) << r.log;
    probe_info info = probe(dvd);
    ASSERT_FALSE(info.streams.empty());
    bool saw_video = false;
    for (auto& s : info.streams)
    {
        if (s.type != "video")
            continue;
        saw_video = true;
        EXPECT_EQ(s.codec, "mpeg2video");
        EXPECT_EQ(s.width, 720);
        EXPECT_EQ(s.height, 576);
    }
    EXPECT_TRUE(saw_video);
}

TEST(Options, TimeLimitIsRefusedTruthfullyAndTheRunGoesOn)
{
    tool_run r = run_tool({"-y", "-timelimit", "5", "-i", basic_clip(), "-c", "copy", fixture_path("limited.mkv")});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_TRUE(has(r.log, "-timelimit is not supported by the in-process tool: a CPU time limit would end the whole "
                           "program; the option is ignored"))
        << r.log;
    EXPECT_EQ(probe(fixture_path("limited.mkv")).streams.size(), 2u);
}

// Runs last: -y and -n stay in force for the rest of the process.
TEST(KeptOptions, OverwriteChoicesOutliveTheirRun)
{
    std::string in = basic_clip();
    std::string out = fixture_path("kept.mkv");
    FILE* f = fopen(out.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("keep me", f);
    fclose(f);
    tool_run r = run_tool({"-y", "-i", in, "-c", "copy", fixture_path("kept1.mkv")});
    EXPECT_EQ(r.code, 0) << r.log;
    // without -y the existing file is still overwritten
    r = run_tool({"-i", in, "-c", "copy", out});
    EXPECT_EQ(r.code, 0) << r.log;
    EXPECT_FALSE(read_text(out) == "keep me");
    // -n together with the kept -y refuses this run and every later one
    r = run_tool({"-n", "-i", in, "-c", "copy", fixture_path("kept2.mkv")});
    EXPECT_EQ(r.code, 1);
    r = run_tool({"-i", in, "-c", "copy", fixture_path("kept3.mkv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(file_exists(fixture_path("kept3.mkv")));
}

}  // namespace
