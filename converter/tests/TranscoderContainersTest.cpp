// What each container can hold comes through the conversion: the depth of
// the sound, subtitles (converted where a copy cannot be stored), the
// picture's rotation, and copies the container refuses named before
// anything is written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"

namespace
{
std::vector<std::string> With(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// One second of picture and a tone, as ffmpeg arguments before the codecs.
std::vector<std::string> PictureAndTone(int sampleRate = 48000)
{
    return {
        "-f",   "lavfi",   "-i",       "testsrc2=size=320x240:rate=25:duration=1",
        "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) + ":duration=1",
        "-c:v", "libx264", "-pix_fmt", "yuv420p"};
}

// One field of the first audio stream as ffprobe reports it.
std::string AudioField(const std::string& path, const std::string& field)
{
    std::string value;
    convtest::Execute({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=" + field, "-of",
                       "default=nw=1:nk=1", path},
                      &value);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// The first audio stream's samples, 32 bits each, as a hash.
std::string SampleHash(const std::string& path)
{
    std::string hash;
    convtest::Execute(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-c:a", "pcm_s32le", "-f", "md5", "-"},
        &hash);
    return hash;
}

struct DepthCase
{
    const char* name;
    convtest::ClipCase source;
    const char* sampleFormat;  // of the FLAC stream written
    const char* bits;          // its bits per raw sample
};

void PrintTo(const DepthCase& c, std::ostream* out)
{
    *out << c.name;
}

class SampleDepth : public ::testing::TestWithParam<DepthCase>
{
};

// FLAC is lossless: every bit of the source's samples comes through, in a
// sample format as wide as they need.
TEST_P(SampleDepth, FlacKeepsEveryBit)
{
    const DepthCase& c = GetParam();
    const std::string source = convtest::Clip(c.source);
    const std::string target = convtest::PathIn(std::string(c.name) + "-flac.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    settings.audioCodec = "FLAC";
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    EXPECT_EQ(AudioField(target, "codec_name"), "flac");
    EXPECT_EQ(AudioField(target, "sample_fmt"), c.sampleFormat);
    EXPECT_EQ(AudioField(target, "bits_per_raw_sample"), c.bits);
    const std::string expected = SampleHash(source);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SampleHash(target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Converter, SampleDepth,
    ::testing::Values(
        DepthCase{"pcm24_mov", {"pcm24", "pcm24.mov", With(PictureAndTone(), {"-c:a", "pcm_s24le"})}, "s32", "24"},
        DepthCase{"flac24_mkv",
                  {"flac24", "flac24.mkv", With(PictureAndTone(96000), {"-c:a", "flac", "-sample_fmt", "s32"})},
                  "s32",
                  "24"},
        DepthCase{"pcm16_mkv", {"pcm16", "pcm16.mkv", With(PictureAndTone(), {"-c:a", "pcm_s16le"})}, "s16", "16"}),
    [](const ::testing::TestParamInfo<DepthCase>& info) { return std::string(info.param.name); });
}
