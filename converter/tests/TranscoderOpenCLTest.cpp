// The effects of a conversion on the OpenCL device (PoCL on the test
// machines) against the CPU engine: the same stages, close results, for
// 4:2:0, NV12 and other sources.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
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
// The device and the kernels come with the OpenCL test sources; the
// conversions take the OpenCL path as for a user who turned it on.
const bool settings [[maybe_unused]] = Lumivex::Test::AskSettings();
// Initialised before main, in the order of the declarations in this file, so the test settings are
// asked for before OpenCL is switched on in them. Nothing reads the value; the constant exists for
// the call that initialises it.
const bool openclOn [[maybe_unused]] = Lumivex::Test::AskStep(
    "OpenCL in the settings", [] { CConfigParamInit::GetConfigParam()->SetOpenCLSupport(1); }, {});

// The numbers set here are repeated by hand in CpuResult: 30, 0 and -30 for the colours, 15 and 10
// for the tone. Change both together, or the comparisons measure two different effects.
CCompressionParameter WithEffects()
{
    CCompressionParameter settings = convtest::H264Aac(6000, 128);
    CVideoEffectParameter& effect = settings.videoEffect;
    effect.effectEnable = 1;
    effect.enableColorBoost = 1;
    effect.colorBoostRed = 30;
    effect.colorBoostGreen = 0;
    effect.colorBoostBlue = -30;
    effect.enableTone = 1;
    effect.brightness = 15;
    effect.contrast = 10;
    // CpuResult has no sharpening stage, so this one must stay off in the conversion.
    effect.enableSharpen = 0;
    effect.enableSepia = 1;
    return settings;
}

// The same stages on the CPU engine.
cv::Mat CpuResult(const cv::Mat& bgr)
{
    CPicture picture;
    picture.SetPicture(bgr);
    CFiltreEffetCPU engine(CRgbaColor(0, 0, 0, 0), &picture);
    // The order counts: each stage works on the result of the one before, and sepia mixes the
    // channels, so running it before the colour boost would give another picture.
    engine.RgbFilter(30, 0, -30);
    engine.BrightnessAndContrast(15, 10);
    engine.Sepia();
    cv::Mat out;
    // The engine hands out BGRA, while the frames compared with it have three channels; cv::PSNR
    // needs both pictures of one type.
    cv::cvtColor(engine.GetBitmap(false), out, cv::COLOR_BGRA2BGR);
    return out;
}

class OpenCLEffects : public ::testing::TestWithParam<convtest::ClipCase>
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so a machine without a platform
    // fails here with a clear message.
    void SetUp() override { ASSERT_TRUE(cv::ocl::haveOpenCL()) << "No OpenCL platform (PoCL)"; }
};

TEST_P(OpenCLEffects, ConversionIsCloseToTheCpuEngine)
{
    const convtest::ClipCase& c = GetParam();
    const std::string source = convtest::Clip(c);
    const std::string target = convtest::PathIn(std::string(c.name) + "-opencl.mkv");
    CCompressionParameter settings = WithEffects();
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(source, target, nullptr, &settings), 0);
    // Without this check a conversion that fell back to the CPU would pass too, since its picture
    // would be just as close.
    EXPECT_TRUE(transcoder.UsedOpenCL());
    EXPECT_EQ(convtest::Probe(target, true).First("video")->frames,
              convtest::Probe(source, true).First("video")->frames);

    const cv::Mat original = convtest::FirstFrame(source, std::string(c.name) + "-source");
    const cv::Mat converted = convtest::FirstFrame(target, std::string(c.name) + "-converted");
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(converted.size(), original.size());
    // The two bounds work together. Above 28 dB, an RMS error below about 10 of 255 levels, the
    // picture matches the CPU engine despite the lossy encoding; below 25 dB from the original,
    // the effects were really applied.
    EXPECT_GT(cv::PSNR(converted, CpuResult(original)), 28.0);
    EXPECT_LT(cv::PSNR(converted, original), 25.0);
}

// The NV12 clip is 322x182, so its chroma plane is 161x91 samples: odd sizes that a kernel working
// in fixed blocks must handle at the edges.
INSTANTIATE_TEST_SUITE_P(
    Converter, OpenCLEffects,
    ::testing::Values(convtest::ClipCase{"yuv420",
                                         "cl420.mp4",
                                         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v",
                                          "libx264", "-crf", "12"}},
                      convtest::ClipCase{"nv12",
                                         "clnv12.nut",
                                         {"-f", "lavfi", "-i", "testsrc2=size=322x182:rate=25:duration=1", "-pix_fmt",
                                          "nv12", "-c:v", "rawvideo"}},
                      convtest::ClipCase{"yuv444",
                                         "cl444.mp4",
                                         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-pix_fmt",
                                          "yuv444p", "-c:v", "libx264", "-crf", "12"}}),
    [](const ::testing::TestParamInfo<convtest::ClipCase>& info) { return std::string(info.param.name); });

TEST(OpenCLPreview, ProcessedFrameIsCloseToTheCpuEngine)
{
    ASSERT_TRUE(cv::ocl::haveOpenCL());
    const std::string source =
        convtest::Clip("clpreview.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v",
                                         "libx264", "-crf", "12"});
    CCompressionParameter settings = WithEffects();
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.RunPreview(nullptr, source, convtest::PathIn("clpreview-out.mp4"), 1, &settings), 0);
    EXPECT_TRUE(transcoder.UsedOpenCL());
    cv::Mat sourceFrame;
    cv::Mat processed;
    cv::cvtColor(transcoder.GetSourceFrame(), sourceFrame, cv::COLOR_BGRA2BGR);
    cv::cvtColor(transcoder.GetProcessedFrame(), processed, cv::COLOR_BGRA2BGR);
    // Both frames come from memory and have not been through the encoder, so the bound is tighter
    // than for a conversion: 35 dB is an RMS error of about 4.5 levels.
    EXPECT_GT(cv::PSNR(processed, CpuResult(sourceFrame)), 35.0);
}
}
