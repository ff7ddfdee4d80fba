// Cuts of every container in every mix of copied and encoded streams: the
// output holds the span, its first picture is the source's picture where
// the span starts (or, for a copied picture in a container that cannot hide
// frames, the key frame before it), sound and picture stay together, and a
// span without a picture fails with the reason.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/FFmpegCommand.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "resources/ResourceLibrary.h"
#include "tests/guiharness/TestSettings.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
const bool settings [[maybe_unused]] = Lumivex::Test::AskSettings();

constexpr int Width = 320;
constexpr int Height = 240;

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// 8 s of a moving picture (every frame differs) and a tone, in the
// container and codecs of the kind; key frames every 2 s unless said.
std::string Source(const std::string& kind)
{
    const std::vector<std::string> inputs = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                                             "-t", "8"};
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-sc_threshold", "0"};
    if (kind == "mp4")
        return convtest::Clip("cut_source.mp4", Join({inputs, h264, {"-g", "50", "-c:a", "aac"}}));
    if (kind == "mkv")
        return convtest::Clip("cut_source.mkv", Join({inputs, h264, {"-g", "50", "-c:a", "aac"}}));
    if (kind == "avi")
        return convtest::Clip("cut_source.avi",
                              Join({inputs, {"-c:v", "mpeg4", "-q:v", "4", "-g", "50", "-c:a", "libmp3lame"}}));
    if (kind == "webm")
        return convtest::Clip("cut_source.webm", Join({inputs,
                                                       {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                                                        "-b:v", "400k", "-g", "50", "-c:a", "libopus"}}));
    // MPEG-TS has no index: a seek lands anywhere before its target.
    if (kind == "ts_sparse")  // a key frame every 4 s
        return convtest::Clip("cut_sparse.ts", Join({inputs, h264, {"-g", "100", "-c:a", "aac", "-f", "mpegts"}}));
    // One key frame, the first picture (as a broadcast recording may have).
    return convtest::Clip("cut_onekey.ts", Join({inputs, h264, {"-g", "1000", "-c:a", "aac", "-f", "mpegts"}}));
}

// Every picture of a file's first video stream as the decoder gives it, in
// grey, with its time and whether it is a key frame.
struct Pictures
{
    std::vector<double> times;
    std::vector<bool> keys;
    std::vector<cv::Mat> frames;
};

Pictures Decode(const std::string& path, int most = -1)
{
    Pictures pictures;
    std::string listing;
    convtest::Execute({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                       "frame=best_effort_timestamp_time,key_frame", "-of", "csv=p=0", path},
                      &listing);
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        pictures.keys.push_back(line.substr(0, comma) == "1");
        pictures.times.push_back(std::atof(line.c_str() + comma + 1));
    }
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-v",    "error",     "-i",
                                        path,     "-map",     "0:v:0", "-fps_mode", "passthrough"};
    if (most > 0)
        command.insert(command.end(), {"-frames:v", std::to_string(most)});
    command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", "gray", "-"});
    std::string bytes;
    convtest::Execute(command, &bytes);
    const size_t size = static_cast<size_t>(Width) * Height;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        pictures.frames.push_back(cv::Mat(Height, Width, CV_8UC1, bytes.data() + at).clone());
    return pictures;
}

// When the decoded frames of the first stream of the kind ("v", "a")
// start and end, seconds (what a player shows, edit lists applied).
struct Span
{
    double start = 0;
    double end = -1;
    double Length() const { return end - start; }
};

Span Decoded(const std::string& path, const std::string& kind)
{
    std::string listing;
    convtest::Execute({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                       "frame=best_effort_timestamp_time,pkt_duration_time", "-of", "csv=p=0", path},
                      &listing);
    Span span;
    bool any = false;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line))
    {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const double time = std::atof(line.c_str());
        const double length = std::atof(line.c_str() + comma + 1);
        if (!any)
            span.start = time;
        any = true;
        span.start = std::min(span.start, time);
        span.end = std::max(span.end, time + length);
    }
    return span;
}

double FileStart(const std::string& path)
{
    std::string text;
    convtest::Execute({"ffprobe", "-v", "error", "-show_entries", "format=start_time", "-of", "csv=p=0", path}, &text);
    return std::atof(text.c_str());
}

double Similarity(const cv::Mat& a, const cv::Mat& b)
{
    return cv::PSNR(a, b);
}

enum class Mode
{
    Encoded,
    VideoCopied,
    AudioCopied,
    BothCopied
};

struct CutCase
{
    std::string name;
    const char* source;
    const char* output;  // extension
    Mode mode;
    int start = 3;
    int end = 6;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

// The settings of a conversion into the extension's container.
CCompressionParameter SettingsFor(const std::string& extension, Mode mode, int start, int end)
{
    CCompressionParameter settings = convtest::H264Aac(1500, 128);
    if (extension == "webm")
    {
        settings.videoCodec = "VP9";
        settings.audioCodec = "VORBIS";
        settings.videoPreset = "VeryFast";
    }
    settings.startTime = start;
    settings.endTime = end;
    settings.duration = 8;
    settings.copyVideo = mode == Mode::VideoCopied || mode == Mode::BothCopied;
    settings.copyAudio = mode == Mode::AudioCopied || mode == Mode::BothCopied;
    return settings;
}

// Converts as the program does: both copied by the in-process tool, any
// other mix by the transcoder. 0 on success, with the failure in words.
int Convert(const std::string& source, const std::string& target, const CCompressionParameter& chosen,
            wxString& failure)
{
    CCompressionParameter settings = chosen;
    const wxString extension = wxString(target).AfterLast('.');
    if (settings.copyVideo && settings.copyAudio)
    {
        std::vector<int> streams;
        if (!Lumivex::Converter::StreamsToCopy(source, extension, streams, failure))
            return -1;
        CFFmpegCommand command;
        return command.CopyStreams(source, settings.startTime, settings.endTime, streams,
                                   Lumivex::Converter::MuxerName(extension), target);
    }
    CVideoTranscoder transcoder;
    const int result = transcoder.Run(source, target, nullptr, &settings);
    failure = transcoder.GetFailure();
    return result;
}

class Cuts : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(Cuts, KeepTheSpanFromTheRightPicture)
{
    const CutCase& c = GetParam();
    const std::string source = Source(c.source);
    const std::string target = convtest::PathIn(c.name + "." + c.output);
    wxString failure;
    ASSERT_EQ(Convert(source, target, SettingsFor(c.output, c.mode, c.start, c.end), failure), 0) << failure;

    const Pictures all = Decode(source);
    ASSERT_FALSE(all.frames.empty());
    ASSERT_EQ(all.frames.size(), all.times.size());
    const double from = FileStart(source) + c.start;
    const double to = FileStart(source) + c.end;
    const bool copied = c.mode == Mode::VideoCopied || c.mode == Mode::BothCopied;
    // MP4 hides what a copied picture needs before the span behind its edit
    // list; Matroska and WebM show it from the key frame on.
    const bool hidden = !copied || std::string(c.output) == "mp4" || std::string(c.output) == "mov";
    size_t first = 0;
    while (first < all.times.size() && all.times[first] < from - 0.001)
        ++first;
    if (!hidden)
        while (first > 0 && !all.keys[first])
            --first;
    size_t last = first;
    while (last < all.times.size() && all.times[last] < to - 0.001)
        ++last;
    const long expected = static_cast<long>(last - first);

    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_TRUE(out.ok);
    const convtest::StreamInfo* video = out.First("video");
    ASSERT_NE(video, nullptr) << "the picture was lost";
    ASSERT_NE(out.First("audio"), nullptr);
    // A copy may keep up to a few frames past the end, which the last ones
    // need as references (as the ffmpeg command keeps them).
    EXPECT_GE(video->frames, expected);
    EXPECT_LE(video->frames, expected + (copied ? 3 : 0));
    // The frames a copy keeps past the end may show after a gap of the
    // ones it left out; and the muxer may start a copied picture with
    // B-frames a few frames late.
    const double slack = copied ? 0.25 : 0.06;
    const Span picture = Decoded(target, "v");
    const Span sound = Decoded(target, "a");
    EXPECT_GE(picture.Length(), video->frames / 25.0 - 0.01);
    EXPECT_LE(picture.Length(), video->frames / 25.0 + slack);
    EXPECT_LT(std::abs(picture.start), copied ? 0.1 : 0.06);
    // Sound and picture keep the same span.
    EXPECT_NEAR(sound.start, picture.start, copied ? 0.1 : 0.06);
    EXPECT_NEAR(sound.Length(), picture.Length(), slack);

    const Pictures shown = Decode(target, 1);
    ASSERT_EQ(shown.frames.size(), 1u);
    const double same = Similarity(shown.frames[0], all.frames[first]);
    EXPECT_GT(same, copied ? 45.0 : 28.0) << "the first picture is not the source's at " << all.times[first];
    // Not a neighbour: every frame of the source differs from the next.
    if (first > 0)
    {
        EXPECT_GT(same, Similarity(shown.frames[0], all.frames[first - 1]) + 3.0);
    }
    if (first + 1 < all.frames.size())
    {
        EXPECT_GT(same, Similarity(shown.frames[0], all.frames[first + 1]) + 3.0);
    }
}

std::vector<CutCase> CutTable()
{
    const struct
    {
        const char* source;
        const char* output;
    } containers[] = {{"mp4", "mp4"},       {"mkv", "mkv"},       {"avi", "mp4"},      {"webm", "webm"},
                      {"ts_sparse", "mp4"}, {"ts_sparse", "mkv"}, {"ts_onekey", "mp4"}};
    const struct
    {
        const char* name;
        Mode mode;
    } modes[] = {{"encoded", Mode::Encoded},
                 {"video_copied", Mode::VideoCopied},
                 {"audio_copied", Mode::AudioCopied},
                 {"both_copied", Mode::BothCopied}};
    std::vector<CutCase> cases;
    for (const auto& container : containers)
        for (const auto& mode : modes)
            cases.push_back(CutCase{std::string(container.source) + "_to_" + container.output + "_" + mode.name,
                                    container.source, container.output, mode.mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Containers, Cuts, ::testing::ValuesIn(CutTable()),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });
}

namespace
{
// A recording that starts inside a group of pictures: its first key frame
// comes 2.5 s after its start, what precedes it cannot be decoded.
std::string LateKeyFrame()
{
    static const std::string path = [] {
        const std::string whole = convtest::Clip("late_key_whole.ts", Join({{"-f",
                                                                             "lavfi",
                                                                             "-i",
                                                                             "testsrc2=size=320x240:rate=25",
                                                                             "-f",
                                                                             "lavfi",
                                                                             "-i",
                                                                             "sine=frequency=440:sample_rate=48000",
                                                                             "-t",
                                                                             "8",
                                                                             "-c:v",
                                                                             "libx264",
                                                                             "-pix_fmt",
                                                                             "yuv420p",
                                                                             "-sc_threshold",
                                                                             "0",
                                                                             "-g",
                                                                             "1000",
                                                                             "-force_key_frames",
                                                                             "5",
                                                                             "-c:a",
                                                                             "aac",
                                                                             "-f",
                                                                             "mpegts"}}));
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // From a transport packet about 2.5 s in.
        const size_t from = bytes.size() * 5 / 16 / 188 * 188;
        const std::string cut = convtest::PathIn("late_key.ts");
        std::ofstream(cut, std::ios::binary) << bytes.substr(from);
        return cut;
    }();
    return path;
}

class SpanWithoutPicture : public ::testing::TestWithParam<Mode>
{
};

TEST_P(SpanWithoutPicture, FailsWithTheReasonAndWritesNothing)
{
    const std::string target = convtest::PathIn("no_picture_" + std::to_string(static_cast<int>(GetParam())) + ".mp4");
    CCompressionParameter chosen = SettingsFor("mp4", GetParam(), 1, 2);
    CVideoTranscoder transcoder;
    EXPECT_LT(transcoder.Run(LateKeyFrame(), target, nullptr, &chosen), 0);
    EXPECT_EQ(transcoder.GetFailure(),
              wxString::Format(CResourceLibrary::GetTranslation("LBLNOPICTUREINSPAN"), "00:00:01", "00:00:02"));
    EXPECT_FALSE(convtest::FileExists(target));
    // The pictures after the key frame are there for a span that holds them.
    chosen = SettingsFor("mp4", GetParam(), 3, 5);
    ASSERT_EQ(transcoder.Run(LateKeyFrame(), target, nullptr, &chosen), 0) << transcoder.GetFailure();
    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_NE(out.First("video"), nullptr);
    EXPECT_GT(out.First("video")->frames, 20);
}

INSTANTIATE_TEST_SUITE_P(Modes, SpanWithoutPicture, ::testing::Values(Mode::Encoded, Mode::VideoCopied),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                             return std::string(info.param == Mode::Encoded ? "encoded" : "copied");
                         });
}
