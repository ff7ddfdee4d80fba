// What the options dialog and its preview read of a video: the picture at a
// time as ffmpeg decodes it, upright as ffmpeg shows it, no larger than full
// HD; and the preview of a copied picture, which is the source's own.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "converter/CompressionParameter.h"
#include "converter/FrameReader.h"
#include "converter/VideoTranscoder.h"
#include "converter/tests/ConverterTestSupport.h"
#include "tests/guiharness/TestEnvironment.h"

namespace
{
LUMIVEX_TEST_WX(None, Toolkit);

using Lumivex::Converter::CFrameReader;

// 4 s of a moving picture, every frame different, 25 frames a second, one
// key frame every 2 s.
std::string Moving(const std::string& name, const std::string& size)
{
    return convtest::Clip(name, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=4", "-c:v",
                                 "libx264", "-g", "50", "-pix_fmt", "yuv420p"});
}

// The frame ffmpeg shows at the time (from the file's start, rotation
// applied), blue-green-red.
cv::Mat FfmpegPicture(const std::string& path, double seconds, const std::string& name)
{
    const std::string at = convtest::Clip(name + ".mkv", {"-ss", std::to_string(seconds), "-i", path, "-frames:v", "1",
                                                          "-c:v", "ffv1", "-pix_fmt", "bgr0"});
    return convtest::FirstFrame(at, name);
}

cv::Mat Bgr(const cv::Mat& bgra)
{
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

struct PictureCase
{
    const char* name;
    double seconds;
    const char* rotate;  // the clip's rotation tag, "" for none
};

void PrintTo(const PictureCase& c, std::ostream* out)
{
    *out << c.name;
}

class FramePictures : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(FramePictures, AreWhatFfmpegShows)
{
    const PictureCase& c = GetParam();
    std::string clip = Moving("reader-moving.mp4", "320x240");
    if (c.rotate[0] != '\0')
        clip = convtest::Clip(std::string("reader-rotated-") + c.rotate + ".mp4",
                              {"-i", clip, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.rotate});
    CFrameReader reader(wxString::FromUTF8(clip.c_str()));
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_NEAR(reader.Duration(), 4.0, 0.05);
    const cv::Mat ours = reader.PictureAt(c.seconds);
    const cv::Mat theirs = FfmpegPicture(clip, c.seconds, c.name);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_GT(cv::PSNR(Bgr(ours), theirs), 40.0);
    // Not a neighbour of that frame: the one 40 ms on differs.
    const cv::Mat next = reader.PictureAt(c.seconds + 0.04);
    ASSERT_FALSE(next.empty());
    EXPECT_LT(cv::PSNR(Bgr(next), theirs), 30.0);
}

INSTANTIATE_TEST_SUITE_P(Reader, FramePictures,
                         ::testing::Values(PictureCase{"start", 0.0, ""}, PictureCase{"key_frame", 2.0, ""},
                                           PictureCase{"between_key_frames", 1.52, ""},
                                           PictureCase{"rotated_90", 1.0, "90"},
                                           PictureCase{"rotated_270", 1.0, "270"}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(FrameReader, LargePicturesAreReadNoLargerThanFullHd)
{
    const std::string clip = Moving("reader-large.mp4", "2560x1440");
    CFrameReader reader(wxString::FromUTF8(clip.c_str()));
    const cv::Mat reduced =
        reader.PictureAtMost(1.0, CVideoTranscoder::PreviewLongSide, CVideoTranscoder::PreviewShortSide);
    EXPECT_EQ(reduced.cols, 1920);
    EXPECT_EQ(reduced.rows, 1080);
    cv::Mat whole = reader.PictureAt(1.0);
    ASSERT_EQ(whole.cols, 2560);
    cv::resize(whole, whole, reduced.size(), 0, 0, cv::INTER_AREA);
    EXPECT_GT(cv::PSNR(Bgr(whole), Bgr(reduced)), 30.0);
    // Smaller ones stay as they are.
    CFrameReader small(wxString::FromUTF8(Moving("reader-moving.mp4", "320x240").c_str()));
    EXPECT_EQ(small.PictureAtMost(1.0, 1920, 1080).size(), cv::Size(320, 240));
}

// The preview of a large source is made and encoded within full HD.
TEST(FrameReader, ThePreviewOfALargeSourceIsFullHd)
{
    CCompressionParameter settings = convtest::H264Aac();
    CVideoTranscoder transcoder;
    const std::string target = convtest::PathIn("large-preview.mp4");
    ASSERT_EQ(transcoder.RunPreview(nullptr, Moving("reader-large.mp4", "2560x1440"), target, 1, &settings), 0);
    EXPECT_EQ(transcoder.GetSourceFrame().size(), cv::Size(1920, 1080));
    const convtest::MediaInfo info = convtest::Probe(target);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_EQ(info.First("video")->width, 1920);
    EXPECT_EQ(info.First("video")->height, 1080);
}

// A copied picture is not encoded: its preview is the source frame, and no
// file is written.
TEST(FrameReader, ThePreviewOfACopiedPictureIsTheSourceFrame)
{
    CCompressionParameter settings = convtest::H264Aac();
    settings.copyVideo = true;
    CVideoTranscoder transcoder;
    const std::string target = convtest::PathIn("copied-preview.mp4");
    const std::string clip = Moving("reader-moving.mp4", "320x240");
    ASSERT_EQ(transcoder.RunPreview(nullptr, clip, target, 1, &settings), 0);
    EXPECT_FALSE(convtest::FileExists(target));
    const cv::Mat source = transcoder.GetSourceFrame();
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(cv::norm(transcoder.GetProcessedFrame(), source, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::PSNR(Bgr(source), FfmpegPicture(clip, 1.0, "copied-at-1")), 40.0);
}
}
