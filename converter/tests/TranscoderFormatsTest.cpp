// Every container and codec the converter offers, from one H.264 and AAC
// clip: the frames, their times, the sound and the picture must survive.
#include <cmath>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"

namespace
{
struct FormatCase
{
    const char* name;
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
    const char* probedVideo;
    const char* probedAudio;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

CCompressionParameter SettingsFor(const FormatCase& c)
{
    CCompressionParameter settings = convtest::H264Aac(1500, 128);
    settings.videoCodec = c.videoCodec;
    settings.audioCodec = c.audioCodec;
    return settings;
}

double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

class Formats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(Formats, KeepFramesTimesSoundAndPicture)
{
    const FormatCase& c = GetParam();
    const std::string source = convtest::BasicClip();
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = SettingsFor(c);

    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);

    const convtest::MediaInfo in = convtest::Probe(source, true);
    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.Count("video"), 1);
    ASSERT_EQ(out.Count("audio"), 1);
    EXPECT_EQ(out.First("video")->codec, c.probedVideo);
    EXPECT_EQ(out.First("audio")->codec, c.probedAudio);
    EXPECT_EQ(out.First("video")->pixelFormat, "yuv420p");
    EXPECT_EQ(out.First("video")->frames, in.First("video")->frames);
    EXPECT_NEAR(convtest::VideoSpan(target), convtest::VideoSpan(source), 1.0 / 25);

    const std::vector<float> before = convtest::DecodeAudio(source);
    const std::vector<float> after = convtest::DecodeAudio(target);
    EXPECT_NEAR(after.size() / 48000.0, before.size() / 48000.0, 0.05);
    EXPECT_NEAR(convtest::Frequency(after, 48000), 440.0, 3.0);
    EXPECT_NEAR(Decibels(convtest::Rms(after) / convtest::Rms(before)), 0.0, 1.0);

    EXPECT_GT(convtest::Psnr(target, source), 30.0);
}

INSTANTIATE_TEST_SUITE_P(
    Converter, Formats,
    ::testing::Values(FormatCase{"mp4_h264_aac", "mp4", "H264", "AAC", "h264", "aac"},
                      FormatCase{"mp4_h265_aac", "mp4", "H265", "AAC", "hevc", "aac"},
                      FormatCase{"mp4_av1_mp3", "mp4", "AV1", "MP3", "av1", "mp3"},
                      FormatCase{"mp4_mpeg4_mp3", "mp4", "MPEG4", "MP3", "mpeg4", "mp3"},
                      FormatCase{"mov_h264_aac", "mov", "H264", "AAC", "h264", "aac"},
                      FormatCase{"webm_vp8_vorbis", "webm", "VP8", "VORBIS", "vp8", "vorbis"},
                      FormatCase{"webm_vp9_vorbis", "webm", "VP9", "VORBIS", "vp9", "vorbis"},
                      FormatCase{"mpeg_mpeg2_mp3", "mpeg", "MPEG2", "MP3", "mpeg2video", "mp3"},
                      FormatCase{"mkv_h264_flac", "mkv", "H264", "FLAC", "h264", "flac"},
                      FormatCase{"mkv_h265_wav", "mkv", "H265", "WAV", "hevc", "pcm_s16le"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });
}
