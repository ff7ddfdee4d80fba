// The one-frame preview: the frame at a position with the effects, encoded
// for one second into a file of the output's container that the preview
// pane reads back, for every codec the options offer.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libUtility/Picture.h"
#include "tests/guiharness/TestEnvironment.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);

// Four seconds at 25 frames a second, 100 frames. The positions 0 to 3 used by the tests lie
// inside the clip, while 60 and 99 lie beyond its end and must fail.
std::string PreviewSource()
{
    return convtest::Clip("preview-source.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4",
                                                 "-c:v", "libx264", "-crf", "14"});
}

// Takes four-channel or one-channel pictures and gives three channels, so that two frames can go
// into cv::PSNR. An empty picture comes back empty, which lets the caller's assertion report it
// instead of cvtColor throwing.
cv::Mat Bgr(const cv::Mat& bgra)
{
    cv::Mat bgr;
    if (!bgra.empty())
        cv::cvtColor(bgra, bgr, bgra.channels() == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
    return bgr;
}

// The extension ends up in the target's name and so selects the container; the codec is the name
// as it stands in the settings.
struct PreviewCase
{
    const char* extension;
    const char* codec;
};

// GoogleTest finds this function through the argument's namespace and uses it in failure messages;
// without it the parameter would be printed as raw bytes.
void PrintTo(const PreviewCase& c, std::ostream* out)
{
    *out << c.codec << "." << c.extension;
}

class Previews : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(Previews, ReadBackShowsTheProcessedFrame)
{
    const PreviewCase& c = GetParam();
    const std::string target = convtest::PathIn(std::string("video_temp_") + c.codec + "." + c.extension);
    CCompressionParameter settings;
    settings.videoCodec = c.codec;
    settings.videoBitrate = 3000;
    settings.videoPreset = "Medium";
    // Grey scale is switched on below and sharpening, colour boost and tone are switched off
    // explicitly, so the test does not depend on the defaults of those three.
    settings.videoEffect.effectEnable = 1;
    settings.videoEffect.enableSharpen = 0;
    settings.videoEffect.enableColorBoost = 0;
    settings.videoEffect.enableTone = 0;
    settings.videoEffect.enableGrayScale = 1;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.RunPreview(nullptr, PreviewSource(), target, 2, &settings), 0);
    const cv::Mat processed = Bgr(transcoder.GetProcessedFrame());
    ASSERT_FALSE(processed.empty());

    CVideoThumbnailReader reader(wxString::FromUTF8(target.c_str()));
    ASSERT_TRUE(reader.IsOk());
    const cv::Mat readBack = Bgr(reader.GetVideoFrameTime(0, 0, 0));
    ASSERT_FALSE(readBack.empty());
    // cv::PSNR throws on pictures of different sizes, so a mismatch has to stop the test here.
    ASSERT_EQ(readBack.size(), processed.size());
    // The file went through a lossy encoder, so the frames are close, not equal: 28 dB allows an
    // RMS error of about 10 levels.
    EXPECT_GT(cv::PSNR(readBack, processed), 28.0);
    const convtest::MediaInfo info = convtest::Probe(target, true);
    // The frame shown, and no more.
    EXPECT_EQ(info.First("video")->frames, 1);
}

INSTANTIATE_TEST_SUITE_P(Converter, Previews,
                         ::testing::Values(PreviewCase{"mp4", "H264"}, PreviewCase{"mp4", "H265"},
                                           PreviewCase{"mp4", "AV1"}, PreviewCase{"mp4", "MPEG4"},
                                           PreviewCase{"webm", "VP8"}, PreviewCase{"webm", "VP9"},
                                           PreviewCase{"mov", "H264"}, PreviewCase{"mpeg", "MPEG2"},
                                           PreviewCase{"mkv", "H265"}),
                         [](const ::testing::TestParamInfo<PreviewCase>& info) {
                             // The codec alone would not do as a name: H264 and H265 occur with
                             // two containers each, and GoogleTest requires unique names. The
                             // underscore gives H264_mp4 and H264_mov, as a dot is not allowed.
                             return std::string(info.param.codec) + "_" + info.param.extension;
                         });

TEST(Preview, ProcessedFrameIsTheCpuEngineOnTheSourceFrame)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoBitrate = 2000;
    CVideoEffectParameter& effect = settings.videoEffect;
    // These values are repeated as arguments of the engine calls below and must be changed
    // together with them.
    effect.effectEnable = 1;
    effect.autoContrast = true;
    effect.enableColorBoost = 1;
    effect.colorBoostRed = 12;
    effect.colorBoostGreen = -8;
    effect.colorBoostBlue = 25;
    effect.enableTone = 1;
    effect.brightness = -10;
    effect.contrast = 20;
    effect.enableSharpen = 1;
    effect.sharpness = 1.5f;
    effect.enableDenoise = 1;
    effect.denoiseStrength = 5;
    effect.enableSepia = 1;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.RunPreview(nullptr, PreviewSource(), convtest::PathIn("cpu-check.mp4"), 1, &settings), 0);

    CPicture picture;
    // The engine starts from the frame the transcoder itself decoded. Decoding the clip a second
    // time by another route could differ by rounding and break the exact comparison.
    picture.SetPicture(transcoder.GetSourceFrame());
    CFiltreEffetCPU engine(CRgbaColor(0, 0, 0, 0), &picture);
    // The calls follow the order of the stages in the conversion: automatic contrast, colours,
    // tone, sharpening, denoising, sepia. Each one works on the last result, so a swapped pair
    // would no longer match exactly.
    engine.AutoBrightnessAndContrast(1.0f);
    engine.RgbFilter(12, -8, 25);
    engine.BrightnessAndContrast(-10, 20);
    engine.SharpenMasking(1.5f);
    engine.HQDn3D(5, 6, 4.0);
    engine.Sepia();
    const cv::Mat expected = engine.GetBitmap(false);
    const cv::Mat processed = transcoder.GetProcessedFrame();
    ASSERT_EQ(processed.size(), expected.size());
    ASSERT_EQ(processed.type(), expected.type());
    // A maximum norm of zero means that no channel of any pixel differs. Such a strict check is
    // possible because neither frame has been encoded.
    EXPECT_EQ(cv::norm(processed, expected, cv::NORM_INF), 0.0);
}

TEST(Preview, WithoutTheEffectSwitchTheFrameStaysAsItIs)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoBitrate = 2000;
    // Two effects are asked for, but effectEnable is left alone: the test relies on its default
    // being off and on that switch overruling the single ones.
    settings.videoEffect.autoContrast = true;
    settings.videoEffect.enableSepia = 1;
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.RunPreview(nullptr, PreviewSource(), convtest::PathIn("plain.mp4"), 1, &settings), 0);
    EXPECT_EQ(cv::norm(transcoder.GetProcessedFrame(), transcoder.GetSourceFrame(), cv::NORM_INF), 0.0);
}

TEST(Preview, RotatedSourceGivesAnUprightFrame)
{
    const std::string plain = convtest::Clip("preview-plain.mp4", {"-i", PreviewSource(), "-c", "copy"});
    // The streams are copied, so only the rotation tag is new; the stored pixels stay 320x240.
    const std::string rotated =
        convtest::Clip("preview-rotated.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoBitrate = 2000;
    const std::string target = convtest::PathIn("rotated-preview.mp4");
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.RunPreview(nullptr, rotated, target, 1, &settings), 0);
    // The turn is applied to the pixels, 320x240 becoming 240x320, and the file must then carry no
    // rotation. With the tag still there a player would turn the picture a second time.
    EXPECT_EQ(transcoder.GetProcessedFrame().cols, 240);
    EXPECT_EQ(transcoder.GetProcessedFrame().rows, 320);
    const convtest::MediaInfo info = convtest::Probe(target);
    EXPECT_EQ(info.First("video")->width, 240);
    EXPECT_EQ(info.First("video")->height, 320);
    EXPECT_EQ(info.First("video")->rotation, 0);
}

TEST(Preview, FailuresAreNegativeAndLeaveNoFile)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoBitrate = 2000;
    struct FailCase
    {
        std::string source;
        std::string target;
        int position;
        const char* codec;
    };
    // In order: a source that does not exist, a position past the end of the four-second clip, a
    // codec that is refused, a target folder that does not exist, and H264 in WebM, a container
    // that does not take it.
    for (const FailCase& c : {FailCase{convtest::PathIn("absent.mp4"), convtest::PathIn("f1.mp4"), 0, "H264"},
                              FailCase{PreviewSource(), convtest::PathIn("f2.mp4"), 60, "H264"},
                              FailCase{PreviewSource(), convtest::PathIn("f3.mp4"), 0, "THEORA"},
                              FailCase{PreviewSource(), convtest::PathIn("no-folder/f4.mp4"), 0, "H264"},
                              FailCase{PreviewSource(), convtest::PathIn("f5.webm"), 0, "H264"}})
    {
        SCOPED_TRACE(c.target);
        settings.videoCodec = c.codec;
        CVideoTranscoder transcoder;
        EXPECT_LT(transcoder.RunPreview(nullptr, c.source, c.target, c.position, &settings), 0);
        EXPECT_FALSE(convtest::FileExists(c.target));
    }
}

TEST(CompressionJob, LaterPreviewReplacesTheKeptFramesAFailedOneKeepsThem)
{
    CCompressionParameter settings;
    settings.videoCodec = "H264";
    settings.videoBitrate = 2000;
    CCompressionJob job;
    ASSERT_EQ(job.CompressFrame(PreviewSource(), convtest::PathIn("job1.mp4"), 0, &settings), 0);
    // Copying a cv::Mat copies the header, not the pixels. The comparison with the second frame
    // thus also needs the later preview not to draw into a buffer this one may share.
    const cv::Mat first = job.GetSourceFrame();
    ASSERT_EQ(job.CompressFrame(PreviewSource(), convtest::PathIn("job2.mp4"), 3, &settings), 0);
    const cv::Mat second = job.GetSourceFrame();
    ASSERT_FALSE(second.empty());
    EXPECT_GT(cv::norm(first, second, cv::NORM_L1), 0.0);
    // No effect is switched on, so the processed frame must equal the source frame of the same
    // preview; a frame left over from position 0 would show up here.
    EXPECT_EQ(cv::norm(job.GetProcessedFrame(), second, cv::NORM_INF), 0.0);
    EXPECT_LT(job.CompressFrame(PreviewSource(), convtest::PathIn("job3.mp4"), 99, &settings), 0);
    // Position 99 lies past the end. The job must still hold the frames of the second preview,
    // neither emptied nor half replaced.
    EXPECT_EQ(cv::norm(job.GetSourceFrame(), second, cv::NORM_INF), 0.0);
}
}
