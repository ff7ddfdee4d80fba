#include "libPicture/HeifPicture.h"
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>

using fixtures::TempDir;

namespace {

// A source picture written as PNG and turned into HEIF by heif-enc.
std::string EncodeWithHeifEnc(const TempDir& dir, const std::string& name, const cv::Mat& picture,
                              const std::vector<std::string>& options) {
    std::string png = dir.file(name + ".png");
    cv::imwrite(png, picture);
    std::string out = dir.file(name + ".heic");
    std::vector<std::string> argv = {"heif-enc", "-q", "90", "--no-alpha"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-o", out, png});
    return fixtures::Run(argv) == 0 ? out : std::string();
}

cv::Mat Bgr(const cv::Mat& m) {
    cv::Mat out;
    cv::cvtColor(m, out, cv::COLOR_BGRA2BGR);
    return out;
}

struct HeifCase {
    const char* name;
    int width, height;
    std::vector<std::string> options;
    double tolerance;
};

class HeifDecode : public ::testing::TestWithParam<HeifCase> {};

TEST_P(HeifDecode, MatchesTheSourcePicture) {
    const HeifCase& c = GetParam();
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(c.width, c.height);
    std::string file = EncodeWithHeifEnc(dir, c.name, source, c.options);
    ASSERT_FALSE(file.empty()) << "heif-enc failed";
    int rotation = 0;
    cv::Mat picture = CHeifPicture::GetPicture(file, rotation);
    ASSERT_EQ(picture.type(), CV_8UC4);
    ASSERT_EQ(picture.cols, c.width);
    ASSERT_EQ(picture.rows, c.height);
    EXPECT_LT(fixtures::MeanDifference(picture, source), c.tolerance);
    int w = 0, h = 0;
    CHeifPicture::GetDimensions(file, w, h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(CHeifPicture::GetFrameCount(file), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HeifDecode,
    ::testing::Values(HeifCase{"yuv420", 64, 48, {}, 4.0}, HeifCase{"limited420", 64, 48, {"--full_range_flag", "0"}, 4.0},
                      HeifCase{"odd420", 33, 17, {}, 6.0}, HeifCase{"limited_odd", 35, 21, {"--full_range_flag", "0"}, 6.0},
                      HeifCase{"yuv422", 64, 48, {"-p", "chroma=422"}, 4.0},
                      HeifCase{"limited422", 64, 48, {"-p", "chroma=422", "--full_range_flag", "0"}, 4.0},
                      HeifCase{"odd422", 33, 17, {"-p", "chroma=422", "--full_range_flag", "0"}, 6.0},
                      HeifCase{"yuv444", 64, 48, {"-p", "chroma=444"}, 4.0},
                      HeifCase{"odd444", 31, 19, {"-p", "chroma=444"}, 6.0}),
    [](const ::testing::TestParamInfo<HeifCase>& info) { return std::string(info.param.name); });

TEST(HeifPicture, WritesAndReadsBack) {
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(80, 60);
    std::string file = dir.file("round.heic");
    CHeifPicture::SavePicture(file, source, nullptr, 0, 90, false);
    int rotation = -1;
    cv::Mat back = CHeifPicture::GetPicture(file, rotation);
    ASSERT_EQ(back.cols, 80);
    ASSERT_EQ(back.rows, 60);
    EXPECT_LT(fixtures::MeanDifference(back, source), 4.0);
}

TEST(HeifPicture, TenBitPictureDecodesLikeEightBit) {
    TempDir dir;
    cv::Mat source8 = fixtures::MakePicture(64, 48);
    cv::Mat source16;
    Bgr(source8).convertTo(source16, CV_16UC3, 257.0);
    std::string png = dir.file("deep.png");
    cv::imwrite(png, source16);
    std::string out = dir.file("deep.heic");
    ASSERT_EQ(fixtures::Run({"heif-enc", "-q", "90", "-b", "10", "-o", out, png}), 0);
    int rotation = 0;
    cv::Mat picture = CHeifPicture::GetPicture(out, rotation);
    ASSERT_EQ(picture.cols, 64);
    EXPECT_LT(fixtures::MeanDifference(picture, source8), 4.0);
}

TEST(HeifPicture, ThumbnailIsTheSmallItem) {
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(128, 96);
    std::string file = EncodeWithHeifEnc(dir, "thumb", source, {"-t", "32"});
    ASSERT_FALSE(file.empty());
    int rotation = -1;
    cv::Mat thumb = CHeifPicture::GetThumbnail(file, rotation);
    ASSERT_FALSE(thumb.empty());
    EXPECT_LE(thumb.cols, 32);
    EXPECT_EQ(rotation, 0);
    cv::Mat expected;
    cv::resize(source, expected, thumb.size(), 0, 0, cv::INTER_AREA);
    EXPECT_LT(fixtures::MeanDifference(thumb, expected), 8.0);

    // Without a thumbnail item there is none.
    std::string plain = EncodeWithHeifEnc(dir, "plain", source, {});
    EXPECT_TRUE(CHeifPicture::GetThumbnail(plain, rotation).empty());
}

// An EXIF block of `n` bytes: the JPEG APP1 header, then filler.
std::vector<uint8_t> MakeExif(size_t n) {
    std::vector<uint8_t> exif(n, 0);
    const char head[] = "Exif\0\0II*\0\x08\0\0\0";
    std::memcpy(exif.data(), head, 14);
    for (size_t i = 14; i < n; ++i) exif[i] = uint8_t(i * 7);
    return exif;
}

TEST(HeifPicture, ExifBlockComesBackAsJpeg) {
    TempDir dir;
    std::string file = dir.file("exif.heic");
    std::vector<uint8_t> exif = MakeExif(996);
    CHeifPicture::SavePicture(file, fixtures::MakePicture(32, 32), exif.data(), unsigned(exif.size()), 80, true);
    unsigned size = 0;
    CHeifPicture::GetExif(file, nullptr, size);
    ASSERT_EQ(size, 996u + 4 + 512);  // the item holds a 4-byte offset before the block
    std::vector<uint8_t> buffer(size);
    unsigned given = size;
    CHeifPicture::GetExif(file, buffer.data(), given);
    EXPECT_EQ(given, size);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xD8);
    EXPECT_EQ(buffer[2], 0xFF);
    EXPECT_EQ(buffer[3], 0xE1);
    EXPECT_EQ((buffer[4] << 8) | buffer[5], 998);
    EXPECT_EQ(0, std::memcmp(buffer.data() + 6, exif.data(), exif.size()));
    EXPECT_EQ(buffer[6 + 996], 0xFF);  // the picture body follows
    EXPECT_EQ(buffer[6 + 997], 0xDB);
    // The buffer opens as a JPEG picture.
    cv::Mat jpeg = cv::imdecode(buffer, cv::IMREAD_GRAYSCALE);
    EXPECT_EQ(jpeg.cols, 64);
    EXPECT_EQ(jpeg.rows, 64);
}

TEST(HeifPicture, ExifBlockTooLongForOneSegmentIsRefused) {
    TempDir dir;
    std::string file = dir.file("bigexif.heic");
    std::vector<uint8_t> exif = MakeExif(70000);
    CHeifPicture::SavePicture(file, fixtures::MakePicture(32, 32), exif.data(), unsigned(exif.size()), 80, true);
    unsigned size = 0;
    testing::internal::CaptureStderr();
    CHeifPicture::GetExif(file, nullptr, size);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(size, 0u);
    EXPECT_NE(err.find("too long"), std::string::npos);
}

// An image sequence written by the MP4 muxer: same boxes, HEVC samples.
std::string MakeSequence(const TempDir& dir, int frames) {
    std::string out = dir.file("sequence.heics");
    int rc = fixtures::Run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10", "-frames:v", std::to_string(frames), "-c:v", "libx265",
                            "-x265-params", "keyint=1:log-level=none", "-pix_fmt", "yuv420p", "-tag:v", "hvc1",
                            "-f", "mp4", out});
    return rc == 0 ? out : std::string();
}

TEST(HeifPicture, SequenceFramesAndDelay) {
    TempDir dir;
    std::string file = MakeSequence(dir, 4);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(CHeifPicture::GetFrameCount(file), 4);
    bool sequence = false;
    int delay = -1;
    std::vector<cv::Mat> frames = CHeifPicture::GetAllFrames(file, sequence, delay);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(sequence);
    EXPECT_EQ(delay, 300);  // time stamp of the last sample at 10 frames a second
    for (auto& f : frames) {
        EXPECT_EQ(f.cols, 64);
        EXPECT_EQ(f.rows, 48);
    }
    sequence = false;
    cv::Mat second = CHeifPicture::GetFrame(file, sequence, delay, 2);
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(sequence);
    EXPECT_EQ(delay, 0);  // first time stamp
    EXPECT_LT(fixtures::MeanDifference(second, frames[2]), 0.01);
    EXPECT_GT(fixtures::MeanDifference(frames[0], frames[2]), 1.0);  // the frames differ
    EXPECT_TRUE(CHeifPicture::GetFrame(file, sequence, delay, 7).empty());
}

TEST(HeifPicture, MissingFile) {
    int w = 5, h = 5, rotation = 0;
    EXPECT_EQ(CHeifPicture::GetFrameCount("/nonexistent.heic"), 0);
    CHeifPicture::GetDimensions("/nonexistent.heic", w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(CHeifPicture::GetPicture("/nonexistent.heic", rotation).empty());
}

TEST(HeifPicture, DamagedFilesFailCleanly) {
    TempDir dir;
    cv::Mat source = fixtures::MakePicture(64, 48);
    std::vector<std::string> originals = {EncodeWithHeifEnc(dir, "still", source, {"-t", "32"}), MakeSequence(dir, 3)};
    std::vector<uint8_t> exif = MakeExif(300);
    originals.push_back(dir.file("exif.heic"));
    CHeifPicture::SavePicture(originals.back(), source, exif.data(), unsigned(exif.size()), 80, true);
    for (auto& original : originals) {
        ASSERT_FALSE(original.empty());
        for (auto& d : fixtures::MakeDamagedCopies(original, dir.path())) {
            SCOPED_TRACE(d.path);
            int rotation = 0, w = -1, h = -1, delay = 0;
            bool sequence = false;
            testing::internal::CaptureStderr();
            cv::Mat picture = CHeifPicture::GetPicture(d.path, rotation);
            std::string err = testing::internal::GetCapturedStderr();
            if (picture.empty()) {
                EXPECT_FALSE(err.empty());
            } else {
                // A damaged file that still decodes gives a picture of its size.
                EXPECT_EQ(picture.type(), CV_8UC4);
            }
            CHeifPicture::GetThumbnail(d.path, rotation);
            CHeifPicture::GetDimensions(d.path, w, h);
            EXPECT_LE(w, 64);
            CHeifPicture::GetAllFrames(d.path, sequence, delay);
            CHeifPicture::GetFrame(d.path, sequence, delay, 1);
            EXPECT_LE(CHeifPicture::GetFrameCount(d.path), 3);
            unsigned size = 0;
            CHeifPicture::GetExif(d.path, nullptr, size);
            if (size > 0) {
                std::vector<uint8_t> buffer(size);
                CHeifPicture::GetExif(d.path, buffer.data(), size);
            }
        }
    }
}

}  // namespace
