// Every container and codec the converter offers, from one H.264 and AAC
// clip: the frames, their times, the sound and the picture must survive.
#include <cmath>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"

namespace
{
// One conversion to try: the codec names the transcoder's settings take, and beside them the names
// the probe reports for the same codecs, which often differ. "H265" reads back as "hevc", "MPEG2"
// as "mpeg2video" and "WAV" as "pcm_s16le".
struct FormatCase
{
    const char* name;
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
    const char* probedVideo;
    const char* probedAudio;
};

// GoogleTest finds this by argument type and prints the case's name in a failure, where it would
// otherwise dump the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << c.name;
}

// Only the two codecs vary between cases. Whatever else H264Aac sets stays the same for all of
// them, so a failing case points at its codecs or container.
CCompressionParameter SettingsFor(const FormatCase& c)
{
    CCompressionParameter settings = convtest::H264Aac(1500, 128);
    settings.videoCodec = c.videoCodec;
    settings.audioCodec = c.audioCodec;
    return settings;
}

// The factor is 20 because the ratio is one of amplitudes, not powers: 1 gives 0 dB and 2 gives
// about 6 dB. A ratio of 0, from silent output, gives minus infinity, which fails a nearness
// check.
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
    // The settings name no container, so the extension of this path is all the test passes to
    // choose it.
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = SettingsFor(c);

    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);

    const convtest::MediaInfo in = convtest::Probe(source, true);
    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_TRUE(out.ok);
    // These counts are asserted, not just expected, because the lines below dereference what First
    // returns for the output.
    ASSERT_EQ(out.Count("video"), 1);
    ASSERT_EQ(out.Count("audio"), 1);
    EXPECT_EQ(out.First("video")->codec, c.probedVideo);
    EXPECT_EQ(out.First("audio")->codec, c.probedAudio);
    EXPECT_EQ(out.First("video")->pixelFormat, "yuv420p");
    EXPECT_EQ(out.First("video")->frames, in.First("video")->frames);
    // One frame of leeway at 25 frames a second, 0.04 s.
    EXPECT_NEAR(convtest::VideoSpan(target), convtest::VideoSpan(source), 1.0 / 25);

    const std::vector<float> before = convtest::DecodeAudio(source);
    const std::vector<float> after = convtest::DecodeAudio(target);
    // Both sizes are divided by 48000 to get seconds. The 0.05 s of leeway is 2400 samples, a
    // little over two AAC frames of 1024, which leaves room for the padding codecs add at either
    // end.
    EXPECT_NEAR(after.size() / 48000.0, before.size() / 48000.0, 0.05);
    EXPECT_NEAR(convtest::Frequency(after, 48000), 440.0, 3.0);
    // Within 1 dB the level may change by a factor of about 0.89 to 1.12, so lost or doubled
    // channels in a mix show up here even when the pitch is right.
    EXPECT_NEAR(Decibels(convtest::Rms(after) / convtest::Rms(before)), 0.0, 1.0);

    EXPECT_GT(convtest::Psnr(target, source), 30.0);
}

// The name field becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Converter, Formats,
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

namespace
{
// Each stream's hash as ffmpeg's streamhash muxer gives it, one line each.
std::string StreamHashes(const std::string& path)
{
    std::string hashes;
    // Copying hashes the encoded packets without decoding them, so two files match only if their
    // encoders wrote the same bytes. "-map 0" takes in every stream, where ffmpeg would otherwise
    // pick one of each kind.
    convtest::Execute(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-map", "0", "-c", "copy", "-f", "streamhash", "-"},
        &hashes);
    return hashes;
}

struct CommandCase
{
    const char* name;
    convtest::ClipCase source;
    // Passed to the command as "-g", the longest distance between key frames. It equals the
    // source's frame rate, which gives a key frame at least once a second.
    int rate;
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class SameAsTheCommand : public ::testing::TestWithParam<CommandCase>
{
};

// The options dialog's own choices (H.264 "Medium", "Main", quality 23;
// AAC at 128 kbit/s) against the ffmpeg command with the same encoder
// options: the streams come out bit for bit the same, whichever threads
// decoded and encoded them.
TEST_P(SameAsTheCommand, EveryStreamBitForBit)
{
    const CommandCase& c = GetParam();
    const std::string source = convtest::Clip(c.source);
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoPreset = "Medium";
    settings.videoProfile = "Main";
    settings.useVideoQuality = true;
    settings.videoQuality = 23;
    settings.audioCodec = "AAC";
    settings.audioBitrate = 128;
    const std::string ours = convtest::PathIn(std::string(c.name) + "_ours.mp4");
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, ours, nullptr, &settings), 0);
    const std::string theirs = convtest::PathIn(std::string(c.name) + "_command.mp4");
    // These options mirror the settings above and must change along with the transcoder's encoder
    // options. Mapping "0:a" keeps every audio track, and passthrough neither repeats nor drops
    // frames. The zerolatency tune turns B-frames off, but the explicit "-bf 16" is applied after
    // it and allows them again.
    ASSERT_EQ(convtest::Execute({"ffmpeg",  "-nostdin",  "-loglevel",   "error",       "-y",
                                 "-i",      source,      "-map",        "0:v",         "-map",
                                 "0:a",     "-fps_mode", "passthrough", "-c:v",        "libx264",
                                 "-preset", "medium",    "-tune",       "zerolatency", "-profile:v",
                                 "main",    "-bf",       "16",          "-g",          std::to_string(c.rate),
                                 "-crf",    "23",        "-c:a",        "aac",         "-b:a",
                                 "128k",    theirs}),
              0);
    const std::string expected = StreamHashes(theirs);
    // Without this, two failed hash commands would both give empty text and compare as equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(StreamHashes(ours), expected);
    const convtest::MediaInfo info = convtest::Probe(ours, true);
    const convtest::MediaInfo reference = convtest::Probe(theirs, true);
    // The loop indexes both lists by the same number, so a difference in length has to stop the
    // test here.
    ASSERT_EQ(info.streams.size(), reference.streams.size());
    for (size_t i = 0; i < info.streams.size(); ++i)
        EXPECT_EQ(info.streams[i].frames, reference.streams[i].frames) << "stream " << i;
    // The hashes cover packet data, not timestamps, so wrong timing could pass them; the duration
    // is compared for that reason.
    EXPECT_NEAR(info.duration, reference.duration, 0.05);
}

// The second case has two tones at different sample rates, 48000 and 44100, so a dropped, swapped
// or wrongly resampled track changes the hashes. The number closing each case must match the rate
// in its testsrc2 source.
INSTANTIATE_TEST_SUITE_P(
    Converter, SameAsTheCommand,
    ::testing::Values(CommandCase{"mp4_one_track",
                                  {"command_one",
                                   "command_one.mp4",
                                   {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=4", "-f", "lavfi",
                                    "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264",
                                    "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
                                  25},
                      CommandCase{
                          "mkv_two_tracks",
                          {"command_two",
                           "command_two.mkv",
                           {"-f",      "lavfi",    "-i",       "testsrc2=size=480x272:rate=30:duration=4",
                            "-f",      "lavfi",    "-i",       "sine=frequency=440:sample_rate=48000:duration=4",
                            "-f",      "lavfi",    "-i",       "sine=frequency=660:sample_rate=44100:duration=4",
                            "-map",    "0",        "-map",     "1",
                            "-map",    "2",        "-c:v",     "libx264",
                            "-preset", "veryfast", "-pix_fmt", "yuv420p",
                            "-c:a",    "aac"}},
                          30}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });
}
