// Sources of every kind through the transcoder: other depths, samplings and
// colour models, variable frame rates, many-channel high-rate sound,
// subtitles, rotation, stream copies, hardware names without hardware, and
// the failures that must leave no file.
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libUtility/Picture.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/TestSettings.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);
// The tests declare local variables of the same name, which hide this one; it is there for the
// call that initialises it before main.
const bool settings [[maybe_unused]] = Lumivex::Test::AskSettings();

// The object is shared by the whole process, so a test that changes it has to put the values back.
// The pointer is dereferenced directly, so the settings must exist by then.
CLumivexConfigParam& Config()
{
    return *CConfigParamInit::GetConfigParam();
}

// The first part of an ffmpeg command line: two seconds at 25 frames a second, 50 frames, in the
// given pixel format. The format stands after the input and so applies to the output, as do the
// codec options that With appends.
std::vector<std::string> TestPicture(const std::string& format)
{
    return {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-pix_fmt", format};
}

// The first list is taken by value, so it can be extended and returned without touching the
// caller's. The added options keep their place at the end, where ffmpeg reads them as output
// options.
std::vector<std::string> With(std::vector<std::string> first, const std::vector<std::string>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

class PictureSources : public ::testing::TestWithParam<convtest::ClipCase>
{
};

TEST_P(PictureSources, ConvertToEightBitFourTwoZero)
{
    const convtest::ClipCase& c = GetParam();
    const std::string source = convtest::Clip(c);
    const std::string target = convtest::PathIn(std::string(c.name) + "-out.mp4");
    CCompressionParameter settings = convtest::H264Aac();
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    // The second argument is set wherever these tests go on to read the frame count.
    const convtest::MediaInfo in = convtest::Probe(source, true);
    const convtest::MediaInfo out = convtest::Probe(target, true);
    ASSERT_NE(out.First("video"), nullptr);
    EXPECT_EQ(out.First("video")->codec, "h264");
    // Whatever the depth or sampling of the source, the output must be the 8-bit 4:2:0 that
    // practically every H.264 player can decode.
    EXPECT_EQ(out.First("video")->pixelFormat, "yuv420p");
    EXPECT_EQ(out.First("video")->frames, in.First("video")->frames);
    // The bound of 30 dB is an RMS error of about 8 levels. It leaves room for the encoder and for
    // lost chroma detail, but not for swapped channels or a wrong depth.
    EXPECT_GT(convtest::Psnr(target, source), 30.0);
}

// The cases differ in what has to be converted: 10 bits to 8, chroma reduced from 4:2:2 and 4:4:4,
// RGB to YUV, and a grey picture without chroma planes, which the output must have all the same.
INSTANTIATE_TEST_SUITE_P(
    Converter, PictureSources,
    ::testing::Values(
        convtest::ClipCase{
            "hevc10", "hevc10.mkv",
            With(TestPicture("yuv420p10le"), {"-c:v", "libx265", "-x265-params", "log-level=error", "-crf", "16"})},
        convtest::ClipCase{"yuv422", "yuv422.mp4", With(TestPicture("yuv422p"), {"-c:v", "libx264", "-crf", "16"})},
        convtest::ClipCase{"yuv444", "yuv444.mp4", With(TestPicture("yuv444p"), {"-c:v", "libx264", "-crf", "16"})},
        convtest::ClipCase{"rgb", "rgb.mkv", With(TestPicture("rgb24"), {"-c:v", "png"})},
        convtest::ClipCase{"grey", "grey.mkv", With(TestPicture("gray"), {"-c:v", "ffv1"})}),
    [](const ::testing::TestParamInfo<convtest::ClipCase>& info) { return std::string(info.param.name); });

TEST(TranscoderSources, VariableFrameRateKeepsEveryTime)
{
    // The filter drops each frame whose number leaves 2 when divided by 5: 2, 7, 12 and so on, 10
    // of 50, so 40 remain. Frame 1 at 0.04 s is followed by frame 3 at 0.12 s, a double gap that a
    // conversion to a constant rate would close.
    const std::string source =
        convtest::Clip("vfr.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-vf",
                                   "select='not(eq(mod(n\\,5)\\,2))'", "-vsync", "vfr", "-c:v", "libx264"});
    for (const char* extension : {"mkv", "mp4"})
    {
        SCOPED_TRACE(extension);
        const std::string target = convtest::PathIn(std::string("vfr-out.") + extension);
        CCompressionParameter settings = convtest::H264Aac();
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
        const std::vector<double> before = convtest::VideoTimes(source);
        const std::vector<double> after = convtest::VideoTimes(target);
        // Equal sizes are needed before the loop, which uses one index for both lists.
        ASSERT_EQ(after.size(), before.size());
        ASSERT_EQ(before.size(), 40u);
        // Times are taken from the first frame on, as a container may shift the start. Matroska
        // usually stores whole milliseconds, so 1.5 ms covers the rounding and is still far below
        // the 40 ms of a frame.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR(after[i] - after[0], before[i] - before[0], 0.0015) << "frame " << i;
    }
}

// The extension and the two codecs go into the conversion; probedAudio, channels and sampleRate
// are what the output must show. The name makes both the target file and the test name, so it must
// be unique and free of punctuation other than underscores.
struct SoundCase
{
    const char* name;
    const char* extension;
    const char* videoCodec;
    const char* audioCodec;
    const char* probedAudio;
    int channels;
    int sampleRate;
};

void PrintTo(const SoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class ManyChannelSound : public ::testing::TestWithParam<SoundCase>
{
};

TEST_P(ManyChannelSound, IsResampledToWhatTheEncoderTakes)
{
    const SoundCase& c = GetParam();
    // One 440 Hz tone at 96 kHz is copied into all six channels of a 5.1 layout and stored without
    // loss. Any down-mix therefore still has the same frequency, which makes the check below valid
    // for each layout.
    const std::string source = convtest::Clip(
        "surround96.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=96000:duration=2", "-af",
                           "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-c:v", "libx264", "-c:a", "flac"});
    const std::string target = convtest::PathIn(std::string(c.name) + "." + c.extension);
    CCompressionParameter settings = convtest::H264Aac();
    settings.videoCodec = c.videoCodec;
    settings.audioCodec = c.audioCodec;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    const convtest::MediaInfo out = convtest::Probe(target);
    ASSERT_NE(out.First("audio"), nullptr);
    EXPECT_EQ(out.First("audio")->codec, c.probedAudio);
    EXPECT_EQ(out.First("audio")->channels, c.channels);
    EXPECT_EQ(out.First("audio")->sampleRate, c.sampleRate);
    const std::vector<float> before = convtest::DecodeAudio(source);
    const std::vector<float> after = convtest::DecodeAudio(target);
    // DecodeAudio gives 48000 values for each second whatever the file's own rate and channels, so
    // the sizes compare as durations. The 0.05 s allow for padding by the codecs: an AAC frame of
    // 1024 samples is about 0.021 s at 48 kHz.
    EXPECT_NEAR(after.size() / 48000.0, before.size() / 48000.0, 0.05);
    EXPECT_NEAR(convtest::Frequency(after, 48000), 440.0, 3.0);
    // Down-mixed channels change the level; the sound must not be lost.
    EXPECT_GT(convtest::Rms(after), convtest::Rms(before) * 0.25);
}

// The expectations follow the encoders: MP3 holds at most two channels and 48 kHz, so 5.1 at 96
// kHz must become stereo at 48 kHz, while AAC and PCM keep six channels and 96 kHz.
INSTANTIATE_TEST_SUITE_P(Converter, ManyChannelSound,
                         ::testing::Values(SoundCase{"surround_aac", "mp4", "H264", "AAC", "aac", 6, 96000},
                                           SoundCase{"surround_mp3", "mp4", "H264", "MP3", "mp3", 2, 48000},
                                           SoundCase{"surround_vorbis", "webm", "VP8", "VORBIS", "vorbis", 6, 48000},
                                           SoundCase{"surround_wav", "mkv", "H264", "WAV", "pcm_s16le", 6, 96000}),
                         [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

// The text file is written on the first call and reused afterwards. It holds two cues, each closed
// by a blank line as SRT demands, and the tests count on exactly these two.
std::string SubtitledClip()
{
    const std::string subtitles = convtest::PathIn("subtitles.srt");
    if (!convtest::FileExists(subtitles))
    {
        FILE* file = fopen(subtitles.c_str(), "w");
        fputs("1\n00:00:00,200 --> 00:00:00,900\nFirst line\n\n2\n00:00:01,000 --> 00:00:01,800\nSecond line\n\n",
              file);
        fclose(file);
    }
    // The first map takes each stream of the basic clip, the second the subtitles; the picture and
    // sound are copied, so they stay those of the basic clip.
    return convtest::Clip("subtitled.mkv", {"-i", convtest::BasicClip(), "-i", subtitles, "-map", "0", "-map", "1",
                                            "-c:v", "copy", "-c:a", "copy", "-c:s", "srt"});
}

TEST(TranscoderSources, SubtitlesGoAlongWhereTheContainerHoldsThem)
{
    const std::string source = SubtitledClip();
    const std::string kept = convtest::PathIn("subtitled-out.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    {
        // The block lets the second conversion have a fresh transcoder under the same name, while
        // both use the same settings.
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, kept, nullptr, &settings), 0);
    }
    const convtest::MediaInfo mkv = convtest::Probe(kept, true);
    ASSERT_NE(mkv.First("subtitle"), nullptr);
    EXPECT_EQ(mkv.First("subtitle")->codec, "subrip");
    // One packet for each cue: a lost or doubled subtitle would change the number.
    EXPECT_EQ(mkv.First("subtitle")->frames, 2);
    EXPECT_EQ(mkv.First("video")->frames, 50);

    // MP4 holds text subtitles as its own timed text only.
    const std::string converted = convtest::PathIn("subtitled-out.mp4");
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, converted, nullptr, &settings), 0);
    const convtest::MediaInfo mp4 = convtest::Probe(converted, true);
    ASSERT_EQ(mp4.Count("subtitle"), 1);
    EXPECT_EQ(mp4.First("subtitle")->codec, "mov_text");
    EXPECT_EQ(mp4.First("video")->frames, 50);
    EXPECT_EQ(mp4.Count("audio"), 1);
}

// Copies the basic clip and then adds the rotation tag in a second copy. The pixels are not
// turned, so the stored width stays 320.
std::string RotatedClip()
{
    const std::string plain = convtest::Clip("unrotated.mp4", {"-i", convtest::BasicClip(), "-c", "copy"});
    return convtest::Clip("rotated.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// Brings an angle into 0 to 359, so that two notations of one turn compare equal. The remainder of
// a negative number is negative in C++, hence the added 360: -90 gives -90 + 360 = 270, the same
// as 270, and -360 gives 0.
int Turn(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

TEST(TranscoderSources, RotationIsKeptEncodedOrCopied)
{
    const std::string source = RotatedClip();
    const int rotation = convtest::Probe(source).First("video")->rotation;
    // If the source carried no rotation, the comparison below would hold for a conversion that
    // drops it.
    ASSERT_NE(Turn(rotation), 0);
    for (const bool copy : {false, true})
    {
        SCOPED_TRACE(copy ? "copied" : "encoded");
        const std::string target = convtest::PathIn(copy ? "rotated-copy.mp4" : "rotated-encoded.mp4");
        CCompressionParameter settings = convtest::H264Aac();
        settings.copyVideo = copy;
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
        const convtest::MediaInfo out = convtest::Probe(target, true);
        ASSERT_NE(out.First("video"), nullptr);
        EXPECT_EQ(Turn(out.First("video")->rotation), Turn(rotation));
        // Unlike a preview, a conversion keeps the pixels as stored and passes the rotation on as
        // a tag. Both at once would turn the picture twice, and the width would then be 240.
        EXPECT_EQ(out.First("video")->width, 320);
        EXPECT_EQ(out.First("video")->frames, 50);
    }
}

TEST(TranscoderSources, CopiedStreamsStayAsTheyAre)
{
    const std::string source = convtest::BasicClip();
    // The codecs are those expected in the output, not those asked for.
    struct CopyCase
    {
        bool video;
        bool audio;
        const char* videoCodec;
        const char* audioCodec;
    };
    for (const CopyCase& c : {CopyCase{true, false, "h264", "mp3"}, CopyCase{false, true, "mpeg4", "aac"},
                              CopyCase{true, true, "h264", "aac"}})
    {
        SCOPED_TRACE(std::string(c.videoCodec) + "+" + c.audioCodec);
        const std::string target = convtest::PathIn(std::string("copy-") + c.videoCodec + "-" + c.audioCodec + ".mp4");
        CCompressionParameter settings = convtest::H264Aac();
        // The settings name codecs that the source does not have, so the output tells which path a
        // stream took. With only the video copied, the picture stays h264 from the source and the
        // sound becomes mp3 from the settings.
        settings.videoCodec = "MPEG4";
        settings.audioCodec = "MP3";
        settings.copyVideo = c.video;
        settings.copyAudio = c.audio;
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
        const convtest::MediaInfo out = convtest::Probe(target, true);
        ASSERT_NE(out.First("video"), nullptr);
        ASSERT_NE(out.First("audio"), nullptr);
        EXPECT_EQ(out.First("video")->codec, c.videoCodec);
        EXPECT_EQ(out.First("audio")->codec, c.audioCodec);
        EXPECT_EQ(out.First("video")->frames, 50);
        // A copied or encoded sound must last as long as the two-second clip, whichever way the
        // video went.
        EXPECT_NEAR(convtest::DecodeAudio(target).size() / 48000.0, 2.0, 0.05);
    }
}

TEST(TranscoderSources, SoundWithoutPictureIsCompressed)
{
    const std::string source = convtest::Clip(
        "sound.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac"});
    const std::string target = convtest::PathIn("sound-out.mp4");
    CCompressionParameter settings = convtest::H264Aac();
    // Copying the video is asked for although the source has none; this must neither fail nor
    // leave an empty video stream.
    settings.copyVideo = true;
    settings.audioCodec = "MP3";
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    const convtest::MediaInfo out = convtest::Probe(target);
    EXPECT_EQ(out.Count("video"), 0);
    ASSERT_NE(out.First("audio"), nullptr);
    EXPECT_EQ(out.First("audio")->codec, "mp3");
    const std::vector<float> sound = convtest::DecodeAudio(target);
    // Resampling from 44.1 kHz and the padding of two lossy codecs can lengthen the sound a
    // little, hence the 0.06 s.
    EXPECT_NEAR(sound.size() / 48000.0, 2.0, 0.06);
    EXPECT_NEAR(convtest::Frequency(sound, 48000), 440.0, 3.0);
}

// A transport stream: 90 kHz stamps that start late, which MPEG-4 part 2
// cannot take as its time base.
TEST(TranscoderSources, TransportStreamKeepsItsTimes)
{
    const std::string source = convtest::Clip("stream.ts", {"-i", convtest::BasicClip(), "-c", "copy"});
    // MPEG-4 part 2 stores its time resolution in 16 bits, at most 65535, so 90000 does not fit
    // and another time base must be used. H264 goes through the same checks for comparison.
    for (const char* codec : {"H264", "MPEG4"})
    {
        SCOPED_TRACE(codec);
        const std::string target = convtest::PathIn(std::string("from-ts-") + codec + ".mp4");
        CCompressionParameter settings = convtest::H264Aac();
        settings.videoCodec = codec;
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
        const convtest::MediaInfo out = convtest::Probe(target, true);
        EXPECT_EQ(out.First("video")->frames, 50);
        // The 50 frames fill 2.0 s at 25 a second, and one frame, 0.04 s, is the slack. A late
        // start carried over into the span, or times scaled wrongly, would miss this by far.
        EXPECT_NEAR(convtest::VideoSpan(target), 2.0, 1.0 / 25);
        // Compared with the source's own sound and not with a fixed length, since the transport
        // stream may carry a little padding itself.
        EXPECT_NEAR(convtest::DecodeAudio(target).size() / 48000.0, convtest::DecodeAudio(source).size() / 48000.0,
                    0.05);
    }
}

TEST(TranscoderSources, ShortClipConverts)
{
    const std::string source = convtest::Clip(
        "short.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.4", "-c:v", "libx264"});
    const std::string target = convtest::PathIn("short-out.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    // At 25 frames a second, 0.4 s are 10 frames. An H.264 encoder may hold so few back for its
    // lookahead, so they reach the file only if it is drained at the end.
    EXPECT_EQ(convtest::Probe(target, true).First("video")->frames, 10);
}

TEST(TranscoderSources, HardwareNamesWithoutHardwareConvertInSoftware)
{
    const std::string source = convtest::BasicClip();
    struct HardwareCase
    {
        const char* decoder;
        const char* encoder;
        bool effects;
        bool hardwareEncoding;
    };
    // The pairs cover hardware at both ends, for decoding only, a decoder name that does not
    // exist, and a run without effects. The test assumes a machine where none of these devices can
    // be opened.
    for (const HardwareCase& c :
         {HardwareCase{"vaapi", "vaapi", true, true}, HardwareCase{"vaapi", "none", true, true},
          HardwareCase{"no-such-device", "amf", true, true}, HardwareCase{"vaapi", "mf", false, true}})
    {
        SCOPED_TRACE(std::string(c.decoder) + " / " + c.encoder);
        // The decoder and encoder names come from the shared settings, while the switch for
        // hardware encoding belongs to the single conversion; both have to be set for the encoder
        // to be tried.
        Config().SetHardwareDecoder(c.decoder);
        Config().SetHardwareEncoder(c.encoder);
        const std::string target = convtest::PathIn(std::string("hw-") + c.decoder + "-" + c.encoder + ".mp4");
        CCompressionParameter settings = convtest::H264Aac();
        settings.hardwareEncoding = c.hardwareEncoding;
        settings.videoEffect.effectEnable = c.effects ? 1 : 0;
        settings.videoEffect.enableSharpen = 0;
        settings.videoEffect.enableColorBoost = 0;
        settings.videoEffect.enableTone = 0;
        CVideoTranscoder transcoder;
        ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
        // Success alone would not show which encoder ran: the fallback must be libx264 and, below,
        // no device may be reported as in use.
        EXPECT_EQ(transcoder.GetVideoEncoderName(), "libx264");
        // The options dialog says so beforehand.
        EXPECT_EQ(CVideoTranscoder::UsableHardwareEncoder(settings), "");
        EXPECT_EQ(transcoder.GetHardwareDeviceInUse(), "");
        EXPECT_EQ(convtest::Probe(target, true).First("video")->frames, 50);
    }
    // The settings outlive the test, so later conversions in this process would otherwise still
    // ask for the last pair, vaapi and mf.
    Config().SetHardwareDecoder("none");
    Config().SetHardwareEncoder("none");
}

TEST(TranscoderSources, EffectsChangeEveryFrameAsTheCpuEngine)
{
    const std::string source = convtest::BasicClip();
    const std::string target = convtest::PathIn("effects.mkv");
    CCompressionParameter settings = convtest::H264Aac();
    settings.videoBitrate = 6000;
    CVideoEffectParameter& effect = settings.videoEffect;
    // The values must match the engine calls further down: 40, -20 and 0 for the colours, 20 and
    // 10 for the tone. Sharpening is off because those calls do not include it.
    effect.effectEnable = 1;
    effect.enableColorBoost = 1;
    effect.colorBoostRed = 40;
    effect.colorBoostGreen = -20;
    effect.colorBoostBlue = 0;
    effect.enableTone = 1;
    effect.brightness = 20;
    effect.contrast = 10;
    effect.enableSharpen = 0;
    effect.enableSepia = 1;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    EXPECT_EQ(convtest::Probe(target, true).First("video")->frames, 50);

    const cv::Mat original = convtest::FirstFrame(source, "effects-source");
    const cv::Mat converted = convtest::FirstFrame(target, "effects-converted");
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(converted.size(), original.size());
    CPicture picture;
    picture.SetPicture(original);
    CFiltreEffetCPU engine(CRgbaColor(0, 0, 0, 0), &picture);
    engine.RgbFilter(40, -20, 0);
    engine.BrightnessAndContrast(20, 10);
    engine.Sepia();
    cv::Mat expected;
    cv::cvtColor(engine.GetBitmap(false), expected, cv::COLOR_BGRA2BGR);
    // Near the engine's picture and far from the original: the first bound fails if a stage is
    // missing or misplaced, the second if the effects are not applied at all.
    EXPECT_GT(cv::PSNR(converted, expected), 30.0);
    EXPECT_LT(cv::PSNR(converted, original), 25.0);
}

// Mean over the pixels of each one's standard deviation across the frames:
// the noise that changes from frame to frame, on the luma as ffmpeg decodes
// it (the middle of the picture, away from the edges).
double TemporalNoise(const std::string& path, int width, int height)
{
    const std::string raw = path + ".gray";
    // Any failure here gives -1, which no standard deviation can be. The caller catches it: the
    // noise before must exceed 1.5, and a reference of -1 makes the tolerance negative, which no
    // result can meet.
    if (convtest::Execute({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                           "gray", raw}) != 0)
        return -1;
    FILE* file = fopen(raw.c_str(), "rb");
    if (file == nullptr)
        return -1;
    // For 320x240 this is the 160x120 rectangle starting at column 80 and row 60.
    const cv::Rect middle(width / 4, height / 4, width / 2, height / 2);
    // Only two running sums are kept, not the frames. In double precision the sums of whole
    // numbers stay exact, which matters as two large, nearly equal values are subtracted at the
    // end.
    cv::Mat sum = cv::Mat::zeros(middle.size(), CV_64F);
    cv::Mat squares = cv::Mat::zeros(middle.size(), CV_64F);
    // A newly allocated matrix has no gaps between its rows, so one read can fill it. The raw file
    // has no header, so the width and height must be the video's own, or the rows would run into
    // each other.
    cv::Mat frame(height, width, CV_8UC1);
    int frames = 0;
    // Ends at the first incomplete read, which leaves out a cut-off last frame as well as the end
    // of the file.
    while (fread(frame.data, 1, frame.total(), file) == frame.total())
    {
        cv::Mat values;
        frame(middle).convertTo(values, CV_64F);
        sum += values;
        squares += values.mul(values);
        ++frames;
    }
    fclose(file);
    // A single frame has no variation in time, and with none the divisions below would be by zero.
    if (frames < 2)
        return -1;
    cv::Mat mean = sum / frames;
    // The variance is the mean of the squares less the square of the mean. A pixel of 100 and then
    // 104 gives 20816 / 2 - 102 x 102 = 4, a deviation of 2.
    cv::Mat variance = squares / frames - mean.mul(mean);
    cv::Mat deviation;
    // For a pixel that does not change, rounding can leave a tiny negative variance, whose root
    // would not be a number and would spoil the mean.
    cv::sqrt(cv::max(variance, 0.0), deviation);
    return cv::mean(deviation)[0];
}

// The clip is one frame repeated 74 times, 75 in all, with the noise added after the loop so that
// it differs in each frame. It is stored without loss, as an encoder would otherwise smooth the
// noise away. What changes over time is therefore noise alone, and the conversion can be measured
// against ffmpeg's own filter on the same clip.
TEST(TranscoderSources, DenoiseFiltersInTimeAsMuchAsHqdn3d)
{
    // A still picture with noise that changes every frame.
    const std::string still = convtest::Clip(
        "noisy_still.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-vf",
                            "trim=end_frame=1,loop=loop=74:size=1:start=0,setpts=N/25/TB,noise=alls=4:allf=t,"
                            "format=yuv420p",
                            "-frames:v", "75", "-c:v", "libx264", "-qp", "0"});
    // The same rate is given to ffmpeg below, so that smoothing by the encoder weighs alike on
    // both results.
    CCompressionParameter settings = convtest::H264Aac(8000);
    settings.videoEffect.effectEnable = 1;
    settings.videoEffect.enableDenoise = 1;
    settings.videoEffect.denoiseStrength = 4;
    settings.videoEffect.enableSharpen = 0;
    settings.videoEffect.enableColorBoost = 0;
    settings.videoEffect.enableTone = 0;
    const std::string ours = convtest::PathIn("denoised.mp4");
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(still, ours, nullptr, &settings), 0);
    // The same strengths on the luma (spatial 4, temporal 6 x 4 / 4).
    const std::string theirs = convtest::PathIn("hqdn3d.mp4");
    // The values are luma spatial, chroma spatial, luma temporal and chroma temporal. The noise is
    // measured on the luma only, so the chroma strengths do not enter the comparison.
    ASSERT_EQ(convtest::Execute({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", still, "-vf", "hqdn3d=4:0:6:0",
                                 "-c:v", "libx264", "-b:v", "8000k", theirs}),
              0);
    EXPECT_EQ(convtest::Probe(ours, true).First("video")->frames, convtest::Probe(still, true).First("video")->frames);
    const double before = TemporalNoise(still, 320, 240);
    const double after = TemporalNoise(ours, 320, 240);
    const double reference = TemporalNoise(theirs, 320, 240);
    // A clip with little noise would leave nothing to remove, and the comparisons below would say
    // nothing about the filter.
    ASSERT_GT(before, 1.5) << "the clip is not noisy";
    // Without the previous frames kept, only the spatial part would act.
    EXPECT_LT(after, 0.5 * before) << "hqdn3d " << reference;
    // The tolerance is relative: for a reference of 0.60 the result must lie between 0.51 and
    // 0.69. Filtering that is too strong fails just as filtering that is too weak.
    EXPECT_NEAR(after, reference, 0.15 * reference) << "before " << before;
}

TEST(TranscoderSources, StabilisedConversionKeepsItsFrames)
{
    const std::string source = convtest::BasicClip();
    const std::string target = convtest::PathIn("stabilised.mp4");
    CCompressionParameter settings = convtest::H264Aac();
    settings.videoEffect.effectEnable = 1;
    // Stabilising depends on the motion between frames and denoising on the frames before, so both
    // carry state from one frame to the next; each frame put in must still come out once.
    settings.videoEffect.stabilize = true;
    settings.videoEffect.autoContrast = true;
    settings.videoEffect.enableSharpen = 0;
    settings.videoEffect.enableColorBoost = 0;
    settings.videoEffect.enableTone = 0;
    settings.videoEffect.enableDenoise = 1;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    EXPECT_EQ(convtest::Probe(target, true).First("video")->frames, 50);
    // Shifting the picture and stretching its contrast move it well away from the source, so the
    // bound is low: 15 dB is an RMS error of about 45 levels. It still tells a recognisable
    // picture from a black or broken one.
    EXPECT_GT(convtest::Psnr(target, source), 15.0);
}

TEST(TranscoderFailures, UnreadableSourceLeavesNoFile)
{
    const std::string garbage = convtest::PathIn("garbage.mp4");
    FILE* file = fopen(garbage.c_str(), "w");
    fputs("this is not a video at all, only a few words of text", file);
    fclose(file);
    // The two sources fail at different points: one cannot be opened, the other opens but contains
    // no container that could be recognised.
    for (const std::string& source : {convtest::PathIn("missing.mp4"), garbage})
    {
        SCOPED_TRACE(source);
        const std::string target = convtest::PathIn("from-unreadable.mp4");
        CCompressionParameter settings = convtest::H264Aac();
        CVideoTranscoder transcoder;
        EXPECT_LT(transcoder.Run(source, target, nullptr, &settings), 0);
        EXPECT_FALSE(convtest::FileExists(target));
    }
}

TEST(TranscoderFailures, UnwritableDestinationFails)
{
    CCompressionParameter settings = convtest::H264Aac();
    // The folder is never created, so opening the output is what fails; the source is the readable
    // basic clip.
    const std::string target = convtest::PathIn("no-such-folder/out.mp4");
    CVideoTranscoder transcoder;
    EXPECT_LT(transcoder.Run(convtest::BasicClip(), target, nullptr, &settings), 0);
    EXPECT_FALSE(convtest::FileExists(target));
}

TEST(TranscoderFailures, DestinationOverTheSourceIsRefused)
{
    // The test uses a copy of its own, so that a conversion that did write over its source would
    // not spoil the basic clip for the other tests.
    const std::string source = convtest::Clip("self.mp4", {"-i", convtest::BasicClip(), "-c", "copy"});
    const long before = convtest::Probe(source, true).First("video")->frames;
    CCompressionParameter settings = convtest::H264Aac();
    CVideoTranscoder transcoder;
    EXPECT_LT(transcoder.Run(source, source, nullptr, &settings), 0);
    // Counting the frames again shows that the file was left readable. The refusal has to come
    // before the output is opened, as opening it for writing would already empty the source.
    EXPECT_EQ(convtest::Probe(source, true).First("video")->frames, before);
}

TEST(TranscoderFailures, UnknownCodecOrContainerFails)
{
    struct BadCase
    {
        const char* extension;
        const char* videoCodec;
        const char* audioCodec;
    };
    // One value is wrong in each case: the video codec, the audio codec, the container, and last a
    // pair of valid codecs that WebM does not take.
    for (const BadCase& c : {BadCase{"mp4", "THEORA", "AAC"}, BadCase{"mp4", "H264", "OPUSX"},
                             BadCase{"nosuchcontainer", "H264", "AAC"}, BadCase{"webm", "H264", "AAC"}})
    {
        SCOPED_TRACE(std::string(c.extension) + " " + c.videoCodec + " " + c.audioCodec);
        const std::string target = convtest::PathIn(std::string("bad.") + c.extension);
        CCompressionParameter settings = convtest::H264Aac();
        settings.videoCodec = c.videoCodec;
        settings.audioCodec = c.audioCodec;
        CVideoTranscoder transcoder;
        EXPECT_LT(transcoder.Run(convtest::BasicClip(), target, nullptr, &settings), 0);
        // A failure may come after the output was created, as when the container refuses a codec,
        // and then the file has to be removed again.
        EXPECT_FALSE(convtest::FileExists(target));
    }
}

// A file-size limit makes the writes fail halfway: the run must fail and
// take its half-written file away.
TEST(TranscoderFailures, WriteErrorMidwayRemovesTheFile)
{
    // In the fast style the child is forked at the statement itself and goes on with the source
    // and target made here. The limit and the ignored signal stay in the child and do not touch
    // the later tests.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string source = convtest::BasicClip();
    const std::string target = convtest::PathIn("too-big.mkv");
    auto limitedRun = [&] {
        // By default the signal for an exceeded file size ends the process. Ignored, it turns the
        // write into an ordinary error, which the transcoder can then handle.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        // The limit is 65536 bytes for a file, while two seconds at the 8000 kbit/s set below come
        // to about 2 MB. The header and first packets still fit, so the error strikes in the
        // middle of the run.
        limit.rlim_cur = 64 * 1024;
        limit.rlim_max = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        CCompressionParameter settings = convtest::H264Aac();
        settings.videoBitrate = 8000;
        CVideoTranscoder transcoder;
        const int result = transcoder.Run(source, target, nullptr, &settings);
        // Failed assertions in a forked child do not reach the parent, so the verdict travels as
        // the exit code: 0 only if the run failed and the file is gone. Using _exit skips the exit
        // handlers and static destructors that the child has inherited.
        _exit(result < 0 && !convtest::FileExists(target) ? 0 : 1);
    };
    EXPECT_EXIT(limitedRun(), ::testing::ExitedWithCode(0), "");
}
}
