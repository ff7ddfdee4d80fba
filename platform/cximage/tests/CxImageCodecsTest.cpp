/*
 * Checks the GIF, PNG and JBIG codecs through CxImage's public calls, on files the tests make
 * themselves in a temporary folder. The animated GIF is written with giflib, the JBIG page with
 * jbigkit and the animated PNG with OpenCV and ffmpeg, so reading is checked against other
 * writers, while GIF and PNG writing is checked by reading the result back. Pixels are compared
 * through At, which counts rows from the top. The last test loads damaged copies of all these
 * kinds of file and accepts either a usable image or a reported failure.
 */
#include "libPicture/tests/CodecFixtures.h"
#include "platform/cximage/CxImage.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <jbig.h>
}

#include <cstring>
#include <memory>

using fixtures::TempDir;

namespace
{

// Four single bytes without padding, in the order GetPixelBGRA fills them, so two pixels can be
// compared with memcmp.
struct Pixel
{
    uint8_t b, g, r, a;
};

// Pixel (x, y) counted from the top.
Pixel At(const CxImage& image, uint32_t x, uint32_t y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    // The kit counts rows from the bottom: on a picture 10 high, row 0 from the top is its row 9.
    image.GetPixelBGRA(x, image.GetHeight() - 1 - y, p);
    return Pixel{p[0], p[1], p[2], p[3]};
}

// Three frames on a 20 x 10 screen: red everywhere (delay 7), then a blue
// 5 x 3 block at (2, 0) along the top, then a green 4 x 4 square at (12, 4) whose
// transparent pixels let the frames below show.
bool WriteAnimatedGif(const std::string& path)
{
    int error = 0;
    // false lets giflib overwrite an existing file.
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    // giflib's colours are red, green, blue, so the entries are red, blue, green and black. Black
    // is used only as the transparent index and would be visible if a decoder painted it.
    GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 20, 10, 2, 0, map);
    auto frame = [&](int left, int top, int w, int h, int colour, int transparentIndex, int delay) {
        // The disposal bits stay 0, so each frame remains under the next. Only the low byte of the
        // delay is written, which is enough for values up to 255.
        GifByteType gce[4] = {GifByteType(transparentIndex >= 0 ? 1 : 0), GifByteType(delay), 0,
                              GifByteType(transparentIndex >= 0 ? transparentIndex : 0)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        EGifPutImageDesc(gif, left, top, w, h, false, nullptr);
        std::vector<GifPixelType> line(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y)
        {
            // In a frame with a transparent index the whole first column uses it, whatever the
            // frame's colour.
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = GifPixelType((transparentIndex >= 0 && x == 0) ? 3 : colour);
            EGifPutLine(gif, line.data(), w);
        }
    };
    frame(0, 0, 20, 10, 0, -1, 7);
    frame(2, 0, 5, 3, 1, -1, 7);
    frame(12, 4, 4, 4, 2, 3, 7);  // column 0 of this frame is transparent
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return true;
}

TEST(CxImageGif, FramesAreComposedWithTheirDelay)
{
    TempDir dir;
    std::string path = dir.file("anim.gif");
    ASSERT_TRUE(WriteAnimatedGif(path));
    CxImage image;
    // Has to be set before Load, since the decoder consults it while composing and AdoptFrames
    // when deciding whether to keep the frames.
    image.SetRetreiveAllFrames(true);
    ASSERT_TRUE(image.Load(path.c_str(), CxImage::GetTypeIdFromName("gif")));
    EXPECT_STREQ(image.GetLastError(), "");
    ASSERT_EQ(image.GetNumFrames(), 3);
    EXPECT_EQ(image.GetFrameDelay(), 7u);
    EXPECT_EQ(image.GetWidth(), 20u);
    const CxImage* f1 = image.GetFrame(1);
    const CxImage* f2 = image.GetFrame(2);
    ASSERT_TRUE(f1 && f2);
    EXPECT_EQ(At(*f1, 3, 1).b, 255);  // blue block at the top
    // Guards against an upside-down picture, in which the block would cover rows 7 to 9 and this
    // pixel would be blue.
    EXPECT_EQ(At(*f1, 3, 8).r, 255);  // red at the bottom
    EXPECT_EQ(At(*f1, 15, 8).r, 255);
    EXPECT_EQ(At(*f2, 3, 1).b, 255);   // kept
    EXPECT_EQ(At(*f2, 13, 5).g, 255);  // green square
    EXPECT_EQ(At(*f2, 12, 5).r, 255);  // transparent column shows red
    EXPECT_EQ(At(*f2, 12, 5).a, 255);
    // One past the last frame gives null.
    EXPECT_EQ(image.GetFrame(3), nullptr);

    // Without the request for all frames, the count is still 3 but no single frame can be fetched.
    CxImage single;
    ASSERT_TRUE(single.Load(path.c_str(), CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(single.GetNumFrames(), 3);
    EXPECT_EQ(single.GetFrame(1), nullptr);
    EXPECT_EQ(At(single, 3, 3).r, 255);  // the first frame
}

// Blue rises from left to right and green from top to bottom, so a swapped or mirrored axis
// changes the values. For w = 32, x = 1 gives 255 / 31 = 8 and x = 31 gives 255. Both sides have
// to be at least 2 because of the division by w - 1 and h - 1. The optional corner is 4 x 4 pixels
// with alpha 0.
CxImage MakeImage(uint32_t w, uint32_t h, bool transparentCorner)
{
    std::vector<uint8_t> buffer(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            uint8_t* p = buffer.data() + (size_t(y) * w + x) * 4;
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            p[2] = 128;
            p[3] = transparentCorner && x < 4 && y < 4 ? 0 : 255;
        }
    CxImage image;
    image.CreateFromArray(buffer.data(), w, h, 32, w * 4, true);
    return image;
}

TEST(CxImageGif, WritesAndReadsBack)
{
    TempDir dir;
    CxImage source = MakeImage(32, 16, true);
    std::string path = dir.file("out.gif");
    source.SetCodecOption(0, CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(source.Save(path.c_str(), CXIMAGE_FORMAT_GIF));
    EXPECT_STREQ(source.GetLastError(), "");
    CxImage back(path.c_str(), CXIMAGE_FORMAT_GIF);
    ASSERT_TRUE(back.IsValid());
    ASSERT_EQ(back.GetWidth(), 32u);
    // Pixel (1, 1) lies in the transparent corner and has to come back through the reserved
    // palette index.
    EXPECT_EQ(At(back, 1, 1).a, 0);
    double diff = 0;
    int n = 0;
    // Starting at 4 in both directions leaves out the corner, whose colours GIF does not keep.
    // That compares 12 x 28 = 336 pixels.
    for (uint32_t y = 4; y < 16; ++y)
        for (uint32_t x = 4; x < 32; ++x, ++n)
        {
            Pixel a = At(source, x, y), b = At(back, x, y);
            diff += std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
        }
    // The 496 opaque pixels all differ in colour but share at most 255 palette entries, so an
    // exact match is impossible; the mean difference per channel is limited instead.
    EXPECT_LT(diff / n / 3, 6.0);
    // Encoding succeeds here, so the failure comes from opening the file and has to leave a
    // message.
    EXPECT_FALSE(source.Save("/nonexistent-folder/x.gif", CXIMAGE_FORMAT_GIF));
    EXPECT_STRNE(source.GetLastError(), "");
}

// PNG is lossless, so the file and the memory buffer both have to return every byte, including the
// colour beneath the transparent corner.
TEST(CxImagePng, WritesToFileAndMemoryExactly)
{
    TempDir dir;
    CxImage source = MakeImage(17, 9, true);
    std::string path = dir.file("out.png");
    source.SetCodecOption(9, CXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(source.Save(path.c_str(), CXIMAGE_FORMAT_PNG));
    CxImage back(path.c_str(), CXIMAGE_FORMAT_PNG);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetNumFrames(), 1);
    uint8_t* memory = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(source.Encode(memory, size, CXIMAGE_FORMAT_PNG));
    CxImage fromMemory;
    ASSERT_TRUE(fromMemory.Decode(memory, size_t(size), CXIMAGE_FORMAT_PNG));
    // The buffer belongs to the caller once Encode succeeds, and Decode has finished with it by
    // now.
    CxImage::FreeMemory(memory);
    for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < 17; ++x)
        {
            Pixel a = At(source, x, y), b = At(back, x, y), c = At(fromMemory, x, y);
            ASSERT_EQ(std::memcmp(&a, &b, 4), 0) << x << "," << y;
            ASSERT_EQ(std::memcmp(&a, &c, 4), 0) << x << "," << y;
        }
    // OpenCV reads the same file.
    cv::Mat check = cv::imread(path, cv::IMREAD_UNCHANGED);
    EXPECT_EQ(check.cols, 17);
    // Reading four channels relies on the file having alpha, which the transparent corner ensures.
    // OpenCV takes row before column, so (8, 16) is the bottom right pixel, with blue 16 * 255 /
    // 16 = 255.
    EXPECT_EQ(check.at<cv::Vec4b>(8, 16)[0], At(source, 16, 8).b);
}

// Three grey pictures, each with one 8 x 8 square, at x = 4, 10 and 16, so neighbouring squares
// overlap by two columns. OpenCV's colours are blue, green, red, which makes the squares red,
// green and blue. Returns an empty string when ffmpeg fails.
std::string MakeApng(const TempDir& dir)
{
    const cv::Scalar colours[3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    for (int i = 0; i < 3; ++i)
    {
        cv::Mat m(24, 32, CV_8UC3, cv::Scalar(200, 200, 200));
        cv::rectangle(m, cv::Rect(4 + 6 * i, 4, 8, 8), colours[i], cv::FILLED);
        cv::imwrite(dir.file("f" + std::to_string(i) + ".png"), m);
    }
    std::string out = dir.file("anim.png");
    int rc = fixtures::Run({"ffmpeg", "-y", "-loglevel", "error", "-framerate", "4", "-i", dir.file("f%d.png"),
                            "-plays", "0", "-f", "apng", out});
    return rc == 0 ? out : std::string();
}

TEST(CxImagePng, AnimatedPngFrames)
{
    TempDir dir;
    std::string path = MakeApng(dir);
    ASSERT_FALSE(path.empty());
    CxImage image;
    image.SetRetreiveAllFrames(true);
    // The dot and the capitals also exercise the name clean-up in GetTypeIdFromName.
    ASSERT_TRUE(image.Load(path.c_str(), CxImage::GetTypeIdFromName(".PNG")));
    ASSERT_EQ(image.GetNumFrames(), 3);
    // Four frames a second is a delay of 1/4 second, or 25 hundredths.
    EXPECT_EQ(image.GetFrameDelay(), 25u);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // The source pictures are the reference: an encoder may store a frame as a smaller
        // rectangle, and composing has to give the full picture again.
        cv::Mat expected = cv::imread(dir.file("f" + std::to_string(i) + ".png"));
        const CxImage* frame = image.GetFrame(i);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->GetWidth(), 32u);
        // Every third pixel in both directions gives 8 x 11 = 88 samples a frame.
        for (int y = 0; y < 24; y += 3)
            for (int x = 0; x < 32; x += 3)
            {
                Pixel p = At(*frame, uint32_t(x), uint32_t(y));
                cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
                ASSERT_EQ(p.b, e[0]) << x << "," << y;
                ASSERT_EQ(p.g, e[1]);
                ASSERT_EQ(p.r, e[2]);
            }
    }
}

// Draws a checkerboard of cells 5 wide and 3 high as packed bits, 1 for black, and encodes it as
// one plane. bitmap belongs to the caller, and the encoder reads from it until jbg_enc_out
// returns. The path is empty if the file cannot be opened.
std::string WriteJbig(const TempDir& dir, std::vector<uint8_t>& bitmap, int w, int h)
{
    const size_t row = size_t(w + 7) / 8;
    bitmap.assign(row * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / 5 + y / 3) % 2 == 0)
                bitmap[y * row + x / 8] |= uint8_t(0x80 >> (x % 8));
    std::string path = dir.file("page.jbg");
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return std::string();
    jbg_enc_state s;
    unsigned char* planes[1] = {bitmap.data()};
    jbg_enc_init(
        &s, unsigned(w), unsigned(h), 1, planes,
        [](unsigned char* start, size_t len, void* file) { fwrite(start, 1, len, static_cast<FILE*>(file)); }, f);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    fclose(f);
    return path;
}

TEST(CxImageJbg, ReadsOnePlanePage)
{
    TempDir dir;
    std::vector<uint8_t> bitmap;
    // A width of 41 is not a multiple of 8: each row takes 6 bytes with 7 bits unused, so a wrong
    // row length would shift the pattern.
    std::string path = WriteJbig(dir, bitmap, 41, 30);
    ASSERT_FALSE(path.empty());
    CxImage image(path.c_str(), CxImage::GetTypeIdFromName("jbg"));
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 41u);
    EXPECT_EQ(image.GetHeight(), 30u);
    EXPECT_EQ(image.GetJbgPlanes(), 1u);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 41; ++x)
        {
            // The same formula as in WriteJbig, so a black cell must read as 0 and a white one as
            // 255.
            bool black = (x / 5 + y / 3) % 2 == 0;
            ASSERT_EQ(At(image, x, y).r, black ? 0 : 255) << x << "," << y;
        }
}

TEST(CxImageCodecs, TypeNames)
{
    EXPECT_EQ(CxImage::GetTypeIdFromName("gif"), uint32_t(CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(CxImage::GetTypeIdFromName("GIF"), uint32_t(CXIMAGE_FORMAT_GIF));
    EXPECT_EQ(CxImage::GetTypeIdFromName("png"), uint32_t(CXIMAGE_FORMAT_PNG));
    EXPECT_EQ(CxImage::GetTypeIdFromName("jbg"), uint32_t(CXIMAGE_FORMAT_JBG));
    EXPECT_EQ(CxImage::GetTypeIdFromName("bmp"), uint32_t(CXIMAGE_FORMAT_UNKNOWN));
    CxImage image;
    EXPECT_FALSE(image.Load("/nonexistent.gif", CXIMAGE_FORMAT_GIF));
    EXPECT_STRNE(image.GetLastError(), "");
    EXPECT_FALSE(image.Save("/tmp/x.jbg", CXIMAGE_FORMAT_JBG));
}

TEST(CxImageCodecs, DamagedFilesFailCleanly)
{
    TempDir dir;
    std::vector<std::pair<std::string, uint32_t>> originals;
    ASSERT_TRUE(WriteAnimatedGif(dir.file("anim.gif")));
    originals.emplace_back(dir.file("anim.gif"), CXIMAGE_FORMAT_GIF);
    CxImage png = MakeImage(40, 30, true);
    ASSERT_TRUE(png.Save(dir.file("still.png").c_str(), CXIMAGE_FORMAT_PNG));
    originals.emplace_back(dir.file("still.png"), CXIMAGE_FORMAT_PNG);
    std::string apng = MakeApng(dir);
    ASSERT_FALSE(apng.empty());
    originals.emplace_back(apng, CXIMAGE_FORMAT_PNG);
    std::vector<uint8_t> bitmap;
    originals.emplace_back(WriteJbig(dir, bitmap, 64, 48), CXIMAGE_FORMAT_JBG);
    for (auto& [original, type] : originals)
    {
        for (auto& d : fixtures::MakeDamagedCopies(original, dir.path()))
        {
            SCOPED_TRACE(d.path);
            CxImage image;
            // Fetching all frames makes the decoders compose each one, so damage in later frames
            // is met as well.
            image.SetRetreiveAllFrames(true);
            // Load prints its failures to stderr; the capture lets the test require such a message
            // and has to be ended in every round.
            testing::internal::CaptureStderr();
            bool ok = image.Load(d.path.c_str(), type);
            std::string err = testing::internal::GetCapturedStderr();
            if (ok)
            {
                // A damaged copy may still load in part. The bounds come from the originals, which
                // have at most 3 frames and are at most 64 pixels wide.
                EXPECT_TRUE(image.IsValid());
                EXPECT_LE(image.GetNumFrames(), 3);
                EXPECT_LE(image.GetWidth(), 64u);
            }
            else
            {
                // A failed load must leave no half-decoded picture behind, and must report the
                // reason both in the image and on stderr.
                EXPECT_FALSE(image.IsValid());
                EXPECT_STRNE(image.GetLastError(), "");
                EXPECT_FALSE(err.empty());
            }
        }
    }
}

}  // namespace
