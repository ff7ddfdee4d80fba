// Every control of the options dialog that shapes the video must reach its
// encoder: two settings that differ in one control give different streams,
// and a quality that keeps more gives more bytes.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "converter/CompressionParameter.h"
#include "converter/EncoderSettings.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"

namespace
{
// 1 s of a moving pattern, no sound: enough for every encoder to show its
// choices.
std::string Source()
{
    return convtest::Clip("controls.mkv",
                          {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v", "ffv1"});
}

CCompressionParameter Quality(const char* codec, int quality, int scale = Lumivex::Converter::kRateFactorScale)
{
    CCompressionParameter settings;
    settings.videoCodec = codec;
    settings.audioCodec = "AAC";
    settings.audioBitrate = 128;
    settings.videoPreset = "Medium";
    settings.videoProfile = "Auto";
    settings.useVideoQuality = true;
    settings.videoQuality = quality;
    settings.qualityChoice = scale;
    return settings;
}

// The video stream's hash and the file's size in bytes.
struct Encoded
{
    std::string hash;
    long bytes = 0;
};

Encoded Encode(const std::string& name, CCompressionParameter settings)
{
    const std::string target = convtest::PathIn(name + ".mkv");
    CVideoTranscoder transcoder;
    EXPECT_EQ(transcoder.Run(Source(), target, nullptr, &settings), 0) << name;
    Encoded result;
    convtest::Execute({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", target, "-map", "0:v", "-c", "copy", "-f",
                       "streamhash", "-"},
                      &result.hash);
    std::string size;
    convtest::Execute({"stat", "-c", "%s", target}, &size);
    result.bytes = std::atol(size.c_str());
    EXPECT_FALSE(result.hash.empty()) << name;
    return result;
}

struct QualityCase
{
    const char* codec;
    int fine;    // the better of the two qualities
    int coarse;  // the worse
};

void PrintTo(const QualityCase& c, std::ostream* out)
{
    *out << c.codec;
}

class QualityReachesTheEncoder : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P(QualityReachesTheEncoder, AFinerQualityKeepsMore)
{
    const QualityCase& c = GetParam();
    const Encoded fine = Encode(std::string(c.codec) + "_fine", Quality(c.codec, c.fine));
    const Encoded coarse = Encode(std::string(c.codec) + "_coarse", Quality(c.codec, c.coarse));
    EXPECT_NE(fine.hash, coarse.hash);
    EXPECT_GT(fine.bytes, coarse.bytes * 3 / 2) << "quality " << c.fine << " against " << c.coarse;
}

INSTANTIATE_TEST_SUITE_P(Converter, QualityReachesTheEncoder,
                         ::testing::Values(QualityCase{"H264", 18, 40}, QualityCase{"H265", 18, 40},
                                           QualityCase{"VP8", 10, 50}, QualityCase{"VP9", 10, 50},
                                           QualityCase{"AV1", 10, 50}, QualityCase{"MPEG4", 2, 23},
                                           QualityCase{"MPEG2", 2, 23}),
                         [](const ::testing::TestParamInfo<QualityCase>& info) {
                             return std::string(info.param.codec);
                         });

class QuantizerScale : public ::testing::TestWithParam<const char*>
{
};

// The same number on the other scale is another coding, and still follows
// the number.
TEST_P(QuantizerScale, IsNotTheRateFactor)
{
    const char* codec = GetParam();
    const std::string name = codec;
    const Encoded rateFactor = Encode(name + "_crf30", Quality(codec, 30));
    const Encoded quantizer = Encode(name + "_qp30", Quality(codec, 30, Lumivex::Converter::kQuantizerScale));
    const Encoded finer = Encode(name + "_qp15", Quality(codec, 15, Lumivex::Converter::kQuantizerScale));
    EXPECT_NE(quantizer.hash, rateFactor.hash);
    EXPECT_GT(finer.bytes, quantizer.bytes);
}

INSTANTIATE_TEST_SUITE_P(Converter, QuantizerScale, ::testing::Values("H264", "H265", "VP8", "VP9", "AV1"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The fixed quantiser of the MPEG-4 encoder is the one the ffmpeg command
// codes at with -q:v: the picture comes out as close to the source.
TEST(Mpeg4Quality, CodesAtTheQuantiserTheCommandUses)
{
    const std::string ours = convtest::PathIn("mpeg4_q23.mkv");
    CCompressionParameter settings = Quality("MPEG4", 23);
    CVideoTranscoder transcoder;
    ASSERT_EQ(transcoder.Run(Source(), ours, nullptr, &settings), 0);
    const std::string theirs = convtest::PathIn("mpeg4_q23_command.mkv");
    ASSERT_EQ(convtest::Execute({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", Source(), "-c:v", "mpeg4",
                                 "-q:v", "23", theirs}),
              0);
    const double psnr = convtest::Psnr(ours, Source());
    const double reference = convtest::Psnr(theirs, Source());
    EXPECT_NEAR(psnr, reference, 1.0);
    EXPECT_LT(psnr, 40.0) << "coded at a finer quantiser than asked";
}

class VpxPresets : public ::testing::TestWithParam<const char*>
{
};

// Each preset offered for VP8 and VP9 is a coding of its own.
TEST_P(VpxPresets, EveryPresetCodesDifferently)
{
    const char* codec = GetParam();
    std::set<std::string> hashes;
    for (const Lumivex::Converter::VpxPreset& preset : Lumivex::Converter::VpxPresets())
    {
        CCompressionParameter settings = Quality(codec, 30);
        settings.videoPreset = preset.name;
        const Encoded encoded = Encode(std::string(codec) + "_" + preset.name, settings);
        EXPECT_TRUE(hashes.insert(encoded.hash).second) << preset.name << " codes as an earlier preset does";
    }
    EXPECT_EQ(hashes.size(), Lumivex::Converter::VpxPresets().size());
}

INSTANTIATE_TEST_SUITE_P(Converter, VpxPresets, ::testing::Values("VP8", "VP9"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
}
