// The OpenCL video frame steps on a real OpenCL device (PoCL on the test
// machines): our conversion kernels against libswscale, the host paths, the
// write-back into encoder planes checked by the ffmpeg command, and the
// state rules of the object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <cstring>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filename.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "filters/VideoEffectParameter.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/VideoStabilization.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "video/OpenCLEffectVideo.h"
#include "video/tests/VideoTestSupport.h"

using Lumivex::OpenCL::COpenCLEffectVideo;
using namespace video_test;

namespace
{
class OpenCLVideoTest : public ::testing::Test
{
protected:
    // The device and the kernels' resource database come with the OpenCL
    // test sources.
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so a machine without OpenCL
        // reports a failure and not a silent skip. The checks go from platform to OpenCV's own
        // switch to the default device.
        ASSERT_TRUE(cv::ocl::haveOpenCL()) << "No OpenCL platform: install pocl-opencl-icd (CI does)";
        ASSERT_TRUE(cv::ocl::useOpenCL());
        ASSERT_FALSE(cv::ocl::Device::getDefault().empty()) << "No OpenCL device";
    }
};

// One frame layout to convert. A line size above the width means padding at the end of each row,
// which must not reach the picture.
struct ConversionCase
{
    AVPixelFormat format;
    int colorSpace;  // 1 BT.601, 2 BT.709, 3 BT.2020
    int limited;
    int width;
    int height;
    int lineSize;        // of the luma plane
    int chromaLine = 0;  // 0: as FFmpeg would pack it for the luma line size
};

// BGR of a frame with libswscale at the case's matrix and range: the
// reference our kernels are held to.
cv::Mat ReferenceBgr(const AVFrame* frame, int colorSpace, bool limited)
{
    return SwsToBgr(frame, SwsColorspaceOf(colorSpace), limited);
}

// told: the chroma line size is passed, not read from the byte count.
bool Convert(COpenCLEffectVideo& video, const AVFrame* frame, int colorSpace, int limited, bool told = false)
{
    const int lineSize = frame->linesize[0];
    const size_t sizeY = static_cast<size_t>(lineSize) * frame->height;
    // As the video control passes them: chroma line size x (height / 2).
    const int chromaRows = frame->height / 2;
    // NV12 has one plane of interleaved chroma, the planar format two. A last argument of 0 means
    // that the chroma line size is not told; when told, the value of the first chroma plane stands
    // for both.
    if (frame->format == AV_PIX_FMT_NV12)
        return video.ConvertNV12(
            frame->data[0], sizeY, frame->data[1], static_cast<size_t>(frame->linesize[1]) * chromaRows, lineSize,
            frame->height, lineSize, frame->width, frame->height, limited, colorSpace, told ? frame->linesize[1] : 0);
    return video.ConvertYUV420(frame->data[0], sizeY, frame->data[1],
                               static_cast<size_t>(frame->linesize[1]) * chromaRows, frame->data[2],
                               static_cast<size_t>(frame->linesize[2]) * chromaRows, lineSize, frame->height, lineSize,
                               frame->width, frame->height, limited, colorSpace, told ? frame->linesize[1] : 0);
}

TEST_F(OpenCLVideoTest, KernelConversionsFollowSwscale)
{
    const ConversionCase cases[] = {
        {AV_PIX_FMT_NV12, 1, 1, 1916, 1080, 1920},
        {AV_PIX_FMT_YUV420P, 1, 1, 1916, 1080, 1920},
        {AV_PIX_FMT_NV12, 2, 1, 320, 180, 320},
        {AV_PIX_FMT_YUV420P, 2, 1, 320, 180, 384},
        {AV_PIX_FMT_NV12, 1, 0, 320, 180, 352},
        {AV_PIX_FMT_YUV420P, 1, 0, 320, 180, 320},
        {AV_PIX_FMT_NV12, 2, 0, 96, 64, 128},
        {AV_PIX_FMT_YUV420P, 2, 0, 96, 64, 96},
        {AV_PIX_FMT_NV12, 3, 1, 160, 90, 160},
        {AV_PIX_FMT_YUV420P, 3, 0, 160, 90, 192},
        // Odd sizes: the last chroma row and column serve one luma row and
        // column, and the planes hold no more than that.
        {AV_PIX_FMT_NV12, 1, 1, 33, 17, 33},
        {AV_PIX_FMT_YUV420P, 2, 1, 33, 17, 33},
        {AV_PIX_FMT_NV12, 2, 0, 35, 21, 64},
        {AV_PIX_FMT_YUV420P, 1, 0, 131, 75, 192},
        // Chroma rows further apart than half the luma line size, as frame
        // pools that align every plane give them.
        {AV_PIX_FMT_YUV420P, 2, 1, 130, 72, 192, 128},
    };
    // One large picture serves all cases; the crops below are views into it and copy nothing.
    const cv::Mat picture = SmoothPicture(1916, 1080);
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << av_get_pix_fmt_name(c.format) << " space " << c.colorSpace << " limited "
                                        << c.limited << " " << c.width << "x" << c.height << " line " << c.lineSize);
        const cv::Mat input = picture(cv::Rect(0, 0, c.width, c.height));
        FramePtr frame =
            MakeYuvFrame(input, c.format, c.lineSize, SwsColorspaceOf(c.colorSpace), c.limited != 0, c.chromaLine);
        ASSERT_TRUE(frame);
        // The layout is what is under test, so a frame built with another line size must stop the
        // case here.
        ASSERT_EQ(frame->linesize[0], c.lineSize);

        const cv::Mat reference = ReferenceBgr(frame.get(), c.colorSpace, c.limited != 0);
        // Both ways must give the same quality. In the last case half the luma line would be 96,
        // but the chroma rows are 128 apart: 128 x 36 bytes over 36 rows still lead to 128.
        for (const bool told : {false, true})
        {
            SCOPED_TRACE(told ? "chroma line size given" : "chroma line size read from the byte count");
            COpenCLEffectVideo video;
            // A fresh object has no picture and says so; the first successful conversion changes
            // that.
            EXPECT_FALSE(video.IsOk());
            ASSERT_TRUE(Convert(video, frame.get(), c.colorSpace, c.limited, told));
            ASSERT_TRUE(video.IsOk());
            cv::Mat ours = video.GetMatrix(true);
            ASSERT_EQ(ours.cols, c.width);
            ASSERT_EQ(ours.rows, c.height);
            ASSERT_EQ(ours.channels(), 4);
            cv::Mat bgr;
            cv::cvtColor(ours, bgr, cv::COLOR_BGRA2BGR);
            // The two limits catch different errors. A wrong matrix or range moves large areas and
            // raises the mean, while a misread last row or column touches few pixels and stands
            // out in the maximum.
            EXPECT_LT(MeanDifference(bgr, reference), 1.5);
            EXPECT_LE(MaxDifference(bgr, reference), 12);
            // And the picture itself survives the round trip.
            EXPECT_LT(MeanDifference(bgr, input), 3.0);
        }
    }
}

TEST_F(OpenCLVideoTest, OneObjectConvertsFramesOfChangingSizesAndFormats)
{
    // As a player does: the buffers made for one frame serve the next, and
    // are made again when the size or the format changes.
    const ConversionCase cases[] = {
        {AV_PIX_FMT_YUV420P, 1, 1, 320, 180, 320}, {AV_PIX_FMT_YUV420P, 1, 1, 320, 180, 320},
        {AV_PIX_FMT_YUV420P, 2, 1, 640, 360, 640}, {AV_PIX_FMT_NV12, 2, 1, 640, 360, 640},
        {AV_PIX_FMT_NV12, 1, 0, 96, 64, 128},      {AV_PIX_FMT_YUV420P, 2, 0, 131, 75, 192},
        {AV_PIX_FMT_YUV420P, 1, 1, 320, 180, 320},
    };
    const cv::Mat picture = SmoothPicture(640, 360);
    COpenCLEffectVideo video;
    cv::Mat earlier;
    cv::Mat earlierCopy;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const ConversionCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "frame " << i << " " << av_get_pix_fmt_name(c.format) << " " << c.width
                                        << "x" << c.height);
        // Each frame differs from the one before.
        cv::Mat input = picture(cv::Rect(0, 0, c.width, c.height)).clone();
        // The clone keeps this shift out of the shared picture. Blue rises by 9 and red by 5 with
        // each frame, so a result left over from the frame before does not match the new
        // reference.
        input += cv::Scalar(static_cast<double>(i * 9), 0, static_cast<double>(i * 5));
        FramePtr frame =
            MakeYuvFrame(input, c.format, c.lineSize, SwsColorspaceOf(c.colorSpace), c.limited != 0, c.chromaLine);
        ASSERT_TRUE(frame);
        ASSERT_TRUE(Convert(video, frame.get(), c.colorSpace, c.limited));
        const cv::Mat ours = video.GetMatrix(true);
        ASSERT_EQ(ours.size(), cv::Size(c.width, c.height));
        ASSERT_EQ(ours.channels(), 4);
        cv::Mat bgr;
        cv::cvtColor(ours, bgr, cv::COLOR_BGRA2BGR);
        EXPECT_LT(MeanDifference(bgr, ReferenceBgr(frame.get(), c.colorSpace, c.limited != 0)), 1.5);
        // What was handed over before is the caller's own.
        if (!earlier.empty())
        {
            EXPECT_EQ(MaxDifference(earlier, earlierCopy), 0);
        }
        // The first keeps the matrix as handed out, the second a deep copy of it. If the next
        // conversion wrote into the same memory, the two would differ.
        earlier = ours;
        earlierCopy = ours.clone();
    }
}

TEST_F(OpenCLVideoTest, EffectsOnAConvertedFrameMatchEffectsOnTheSamePicture)
{
    const cv::Mat picture = SmoothPicture(160, 96);
    FramePtr frame = MakeYuvFrame(picture, AV_PIX_FMT_YUV420P, 160, SWS_CS_ITU601, true);
    ASSERT_TRUE(frame);
    COpenCLEffectVideo converted;
    ASSERT_TRUE(Convert(converted, frame.get(), 1, 1));
    COpenCLEffectVideo loaded;
    // The second object starts from the pixels the first one made, so conversion error is the same
    // on both sides and the effects can be compared for exact equality.
    loaded.SetMatrix(converted.GetMatrix(true));
    CVideoEffectParameter effect;
    effect.enableSepia = 1;
    converted.ApplyVideoEffect(&effect);
    loaded.ApplyVideoEffect(&effect);
    EXPECT_EQ(MaxDifference(converted.GetMatrix(), loaded.GetMatrix()), 0);
    // The encoder's planes come out the same way too.
    std::vector<uint8_t> a(160 * 96 * 3 / 2);
    std::vector<uint8_t> b(a.size());
    converted.SetAVFrameYUV420(a.data(), a.data() + 160 * 96, a.data() + 160 * 96 * 5 / 4, 160, 96);
    loaded.SetAVFrameYUV420(b.data(), b.data() + 160 * 96, b.data() + 160 * 96 * 5 / 4, 160, 96);
    EXPECT_EQ(a, b);
}

TEST_F(OpenCLVideoTest, DeviceLumaPlaneConvertsLikeHostBytes)
{
    const cv::Mat picture = SmoothPicture(200, 120);
    FramePtr frame = MakeYuvFrame(picture, AV_PIX_FMT_NV12, 224, SWS_CS_ITU709, true);
    ASSERT_TRUE(frame);
    COpenCLEffectVideo host;
    ASSERT_TRUE(Convert(host, frame.get(), 2, 1));
    // The matrix wraps the frame's luma plane without copying, at the full line size of 224, so
    // that the padding goes to the device too and the row distance stays the same there.
    const cv::Mat lumaRows(frame->height, frame->linesize[0], CV_8UC1, frame->data[0]);
    cv::UMat deviceLuma;
    lumaRows.copyTo(deviceLuma);
    COpenCLEffectVideo device;
    // Luma comes from the device buffer here while chroma is still passed as host bytes. The
    // pixels are the same as for the host object, so the results must match exactly.
    ASSERT_TRUE(device.ConvertNV12ClMem(
        deviceLuma, frame->data[1], static_cast<size_t>(frame->linesize[1]) * (frame->height / 2), frame->linesize[0],
        frame->height, frame->linesize[0], frame->width, frame->height, 1, 2));
    EXPECT_EQ(MaxDifference(host.GetMatrix(true), device.GetMatrix(true)), 0);
    // The UMat's buffer was only borrowed: it still reads back whole.
    EXPECT_EQ(MaxDifference(deviceLuma.getMat(cv::ACCESS_READ), lumaRows), 0);
}

TEST_F(OpenCLVideoTest, RefusedOrFailedConversionsKeepTheSourceAndAnswerFalse)
{
    const cv::Mat picture = SmoothPicture(64, 48);
    FramePtr planar = MakeYuvFrame(picture, AV_PIX_FMT_YUV420P, 64, SWS_CS_ITU601, true);
    FramePtr nv12 = MakeYuvFrame(picture, AV_PIX_FMT_NV12, 64, SWS_CS_ITU601, true);
    ASSERT_TRUE(planar && nv12);
    // A full frame has 64 x 48 = 3072 luma bytes and 32 x 24 = 768 bytes in each planar chroma
    // plane. The cases change one of these inputs at a time.
    const size_t sizeY = 64 * 48;
    struct Case
    {
        const char* name;
        std::function<bool(COpenCLEffectVideo&)> convert;
    };
    const Case cases[] = {
        {"luma one row short",
         [&](COpenCLEffectVideo& v) {
             return v.ConvertYUV420(planar->data[0], sizeY - 64, planar->data[1], 32 * 24, planar->data[2], 32 * 24, 64,
                                    48, 64, 64, 48, 1, 1);
         }},
        {"chroma with nothing in it",
         [&](COpenCLEffectVideo& v) {
             return v.ConvertYUV420(planar->data[0], sizeY, planar->data[1], 0, planar->data[2], 32 * 24, 64, 48, 64,
                                    64, 48, 1, 1);
         }},
        {"no luma",
         [&](COpenCLEffectVideo& v) {
             return v.ConvertNV12(nullptr, sizeY, nv12->data[1], 64 * 24, 64, 48, 64, 64, 48, 1, 1);
         }},
        // Without the resource database the program text is empty: the
        // kernel cannot be built and the landed runner gives no result.
        {"kernel that does not run",
         [&](COpenCLEffectVideo& v) {
             // The resource database is shared, so it is opened again before the case returns,
             // whatever the conversion answered. The loop converts a whole frame with the same
             // object right afterwards and needs the kernels.
             CResourceLibrary::CloseResourceDatabase();
             const bool converted = Convert(v, nv12.get(), 1, 1);
             CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
             return converted;
         }},
    };
    // The earlier picture differs from the frames in size as well as in colour, so even a
    // half-done replacement of the source would show.
    const cv::Mat earlier(10, 12, CV_8UC3, cv::Scalar(9, 8, 7));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        COpenCLEffectVideo video;
        video.SetMatrix(earlier);
        EXPECT_FALSE(c.convert(video));
        // The object holds four channels, so the three-channel original is brought to BGRA before
        // the comparison.
        EXPECT_EQ(MaxDifference(video.GetMatrix(true), Bgra(earlier)), 0);
        EXPECT_TRUE(Convert(video, nv12.get(), 1, 1)) << "the same object converts a whole frame afterwards";
        EXPECT_EQ(video.GetMatrix(true).size(), picture.size());
    }
}

TEST_F(OpenCLVideoTest, ConversionsRunOnAnotherThread)
{
    const cv::Mat picture = SmoothPicture(128, 72);
    FramePtr frame = MakeYuvFrame(picture, AV_PIX_FMT_YUV420P, 128, SWS_CS_ITU709, true);
    ASSERT_TRUE(frame);
    COpenCLEffectVideo video;
    bool converted = false;
    // The flag is written on the worker and read after join, which orders the two. The picture is
    // then fetched on the main thread, so a finished conversion must not depend on the thread that
    // ran it.
    std::thread worker([&] { converted = Convert(video, frame.get(), 2, 1); });
    worker.join();
    ASSERT_TRUE(converted);
    cv::Mat bgr;
    cv::cvtColor(video.GetMatrix(true), bgr, cv::COLOR_BGRA2BGR);
    EXPECT_LT(MeanDifference(bgr, ReferenceBgr(frame.get(), 2, true)), 1.5);
}

TEST_F(OpenCLVideoTest, HostPathsAgreeWithEachOtherAndSwscale)
{
    const cv::Mat picture = SmoothPicture(1916, 1080);
    for (const cv::Size size : {cv::Size(1916, 1080), cv::Size(33, 17)})
    {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const cv::Mat input = picture(cv::Rect(cv::Point(0, 0), size));
        // The line size is the width rounded up to a multiple of 64: 1916 gives 1920 and 33 gives
        // 64.
        const int lineSize = (size.width + 63) / 64 * 64;
        // The host paths are given neither a matrix nor a range, so the frames are made as BT.601
        // with limited range, the same pair as in the reference below.
        FramePtr planar = MakeYuvFrame(input, AV_PIX_FMT_YUV420P, lineSize, SWS_CS_ITU601, true);
        FramePtr nv12 = MakeYuvFrame(input, AV_PIX_FMT_NV12, lineSize, SWS_CS_ITU601, true);
        ASSERT_TRUE(planar && nv12);

        // As the converter hands them over: the NV12 planes in one buffer,
        // the 4:2:0 planes as three matrices.
        const int chromaRows = size.height / 2;
        // The chroma rows follow directly on the luma rows. For 33x17 that makes 17 + 8 = 25 rows
        // of 64 bytes.
        cv::Mat block(size.height + chromaRows, lineSize, CV_8UC1);
        // Copying row by row keeps the block's row distance independent of the one in the frame.
        for (int row = 0; row < size.height; ++row)
            std::memcpy(block.ptr(row), nv12->data[0] + row * nv12->linesize[0], lineSize);
        for (int row = 0; row < chromaRows; ++row)
            std::memcpy(block.ptr(size.height + row), nv12->data[1] + row * nv12->linesize[1], lineSize);
        COpenCLEffectVideo fromNV12;
        fromNV12.SetNV12Data(block, lineSize, size.width, size.height);

        // The separate planes are passed with the chroma height rounded up: 9 rows for 17 luma
        // rows, where the NV12 block has 8.
        const int chromaHeight = (size.height + 1) / 2;
        // The three matrices are views with the frame's own line sizes, so the frame has to live
        // as long as they are used.
        const cv::Mat y(size.height, lineSize, CV_8UC1, planar->data[0], planar->linesize[0]);
        const cv::Mat u(chromaHeight, planar->linesize[1], CV_8UC1, planar->data[1], planar->linesize[1]);
        const cv::Mat v(chromaHeight, planar->linesize[2], CV_8UC1, planar->data[2], planar->linesize[2]);
        COpenCLEffectVideo fromPlanes;
        fromPlanes.SetYUV420Data(y, u, v, lineSize, size.width, size.height);

        const cv::Mat a = fromNV12.GetMatrix(true);
        const cv::Mat b = fromPlanes.GetMatrix(true);
        ASSERT_EQ(a.size(), size);
        ASSERT_EQ(b.size(), size);
        cv::Mat bgr;
        cv::cvtColor(b, bgr, cv::COLOR_BGRA2BGR);
        // The two host paths are compared with each other first; one of them is then held to
        // libswscale, which covers the other within the sum of the limits.
        EXPECT_LT(MeanDifference(a, b), 1.0);
        EXPECT_LT(MeanDifference(bgr, ReferenceBgr(planar.get(), 1, true)), 2.0);
    }
}

TEST_F(OpenCLVideoTest, YuvWriteBackHonoursLineSizesAndReadsBackInFFmpeg)
{
    struct Case
    {
        int width, height, lineY, lineC;
    };
    // Padded planes at an even size, padded planes at an odd size, and line sizes of 0, which ask
    // for packed rows.
    const Case cases[] = {{640, 360, 704, 384}, {33, 17, 64, 32}, {64, 48, 0, 0}};
    const cv::Mat picture = SmoothPicture(640, 360);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const cv::Mat input = picture(cv::Rect(0, 0, c.width, c.height)).clone();
        COpenCLEffectVideo video;
        video.SetMatrix(input);
        // Chroma rounds up, so the last odd column and row have a sample of their own: 33x17 gives
        // 17x9.
        const int chromaWidth = (c.width + 1) / 2;
        const int chromaHeight = (c.height + 1) / 2;
        // The test works out the effective strides for its own buffers; the call below still gets
        // the 0, so that the packed default is what runs. For 64x48 they become 64 and 32.
        const int strideY = c.lineY > 0 ? c.lineY : c.width;
        const int strideC = c.lineC > 0 ? c.lineC : chromaWidth;
        // Padding filled with a marker that must survive.
        std::vector<uint8_t> y(static_cast<size_t>(strideY) * c.height, 0xAB);
        std::vector<uint8_t> u(static_cast<size_t>(strideC) * chromaHeight, 0xAB);
        std::vector<uint8_t> v(static_cast<size_t>(strideC) * chromaHeight, 0xAB);
        video.SetAVFrameYUV420(y.data(), u.data(), v.data(), c.width, c.height, c.lineY, c.lineC, c.lineC);
        // A write that ran past the width would overwrite the marker. With packed rows there is no
        // padding and the loop has nothing to do.
        for (int row = 0; row < c.height; ++row)
            for (int col = c.width; col < strideY; ++col)
                ASSERT_EQ(y[row * strideY + col], 0xAB);
        for (int row = 0; row < chromaHeight; ++row)
            for (int col = chromaWidth; col < strideC; ++col)
                ASSERT_EQ(u[row * strideC + col], 0xAB);

        // Packed as a raw 4:2:0 file and read by the ffmpeg command.
        const TempFolder folder;
        const std::string raw = folder.Path("frame.yuv");
        {
            // The braces close the stream before the command starts, so ffmpeg finds the complete
            // file on disk.
            std::ofstream out(raw, std::ios::binary);
            // Only the visible width of each row is written, since a raw file has no room for
            // padding: the reader derives the plane sizes from the frame size alone.
            for (int row = 0; row < c.height; ++row)
                out.write(reinterpret_cast<const char*>(&y[row * strideY]), c.width);
            for (const std::vector<uint8_t>* plane : {&u, &v})
                for (int row = 0; row < chromaHeight; ++row)
                    out.write(reinterpret_cast<const char*>(&(*plane)[row * strideC]), chromaWidth);
        }
        if (c.width == 640)
        {
            // 640 x 360 = 230400 luma bytes and twice 320 x 180 = 57600 chroma bytes.
            EXPECT_EQ(wxFileName::GetSize(raw).GetValue(), 230400u + 2 * 57600u);
        }
        const std::string bgrPath = folder.Path("frame.bgr");
        ASSERT_EQ(RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                              std::to_string(c.width) + "x" + std::to_string(c.height), "-i", raw, "-f", "rawvideo",
                              "-pix_fmt", "bgr24", bgrPath}),
                  0);
        std::vector<uint8_t> bytes = ReadAll(bgrPath);
        // The exact size, for example 33 x 17 x 3 = 1683, proves that ffmpeg read one whole frame.
        // It also has to hold before the bytes are wrapped as a matrix.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.width) * c.height * 3);
        const cv::Mat back(c.height, c.width, CV_8UC3, bytes.data());
        EXPECT_LT(MeanDifference(back, input), 3.0);
    }
}

TEST_F(OpenCLVideoTest, CurrentPictureIsTheViewOnceOneWasMade)
{
    const cv::Mat picture = SmoothPicture(80, 60);
    COpenCLEffectVideo video;
    video.SetMatrix(Bgra(picture));
    cv::Mat before = video.GetMatrix();
    ASSERT_EQ(before.size(), picture.size());
    EXPECT_EQ(before.channels(), 4);
    std::vector<cv::Mat> planes;
    cv::split(before, planes);
    // The comparison gives a mask of the pixels that are not fully opaque; none may be set.
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
    EXPECT_EQ(video.GetUMat().size(), picture.size());

    // The 80x60 source at 50 % fills the 40x30 view exactly. From here on the getters answer the
    // view by default and the source when called with true.
    video.InterpolationZoom(40, 30, wxRect(0, 0, 40, 30), 0, 0, 0, 0, 50);
    EXPECT_EQ(video.GetUMat().size(), cv::Size(40, 30));
    EXPECT_EQ(video.GetMatrix().size(), cv::Size(40, 30));
    EXPECT_EQ(video.GetUMat(true).size(), picture.size());
    // A new frame replaces the source; the view stays until the next zoom.
    video.SetMatrix(SmoothPicture(100, 50));
    EXPECT_EQ(video.GetMatrix().size(), cv::Size(40, 30));
    EXPECT_EQ(video.GetMatrix(true).size(), cv::Size(100, 50));
}

TEST_F(OpenCLVideoTest, ViewFlipsByMeaning)
{
    cv::Mat picture(40, 60, CV_8UC3, cv::Scalar(0, 0, 0));
    picture(cv::Rect(0, 0, 10, 10)).setTo(cv::Scalar(255, 255, 255));  // top-left marker
    struct Case
    {
        int flipVertical, flipHorizontal;
        // The points lie 2 pixels inside each corner of the 60x40 picture: 59 - 2 = 57 and 39 - 2
        // = 37. The marker is 10 pixels wide, so softened edges do not reach them.
        cv::Point corner;
    };
    for (const Case& c : {Case{0, 0, {2, 2}}, Case{1, 0, {2, 37}}, Case{0, 1, {57, 2}}, Case{1, 1, {57, 37}}})
    {
        COpenCLEffectVideo video;
        video.SetMatrix(picture);
        // The view has the size of the picture and the zoom is 100 %, so nothing but the flips can
        // move the marker.
        video.InterpolationZoom(60, 40, wxRect(0, 0, 60, 40), c.flipVertical, c.flipHorizontal, 0, 0, 100);
        const cv::Mat view = video.GetMatrix();
        ASSERT_EQ(view.size(), picture.size());
        EXPECT_GT(view.at<cv::Vec4b>(c.corner)[0], 200) << c.flipVertical << c.flipHorizontal;
    }
}

TEST_F(OpenCLVideoTest, RotateTurnsBySettingsAngle)
{
    cv::Mat picture(20, 30, CV_8UC3, cv::Scalar(0, 0, 0));
    // A single white pixel in the top-left corner shows the direction of the turn, which the size
    // alone would not: 90 and 270 both give 20x30.
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(255, 255, 255);
    struct Case
    {
        int angle;
        cv::Size size;
        cv::Point marker;
    };
    // Angles turn clockwise: 90 takes the top-left corner to the top right, (19, 0), and 270 takes
    // it to the bottom left, (0, 29). Negative angles are equal to their positive counterparts,
    // and 45, not being a quarter turn, leaves the picture as it is.
    const Case cases[] = {{90, {20, 30}, {19, 0}},  {-270, {20, 30}, {19, 0}}, {270, {20, 30}, {0, 29}},
                          {-90, {20, 30}, {0, 29}}, {180, {30, 20}, {29, 19}}, {45, {30, 20}, {0, 0}},
                          {0, {30, 20}, {0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        COpenCLEffectVideo video;
        video.SetMatrix(picture);
        CVideoEffectParameter settings;
        settings.rotation = c.angle;
        video.Rotate(&settings);
        const cv::Mat turned = video.GetMatrix(true);
        ASSERT_EQ(turned.size(), c.size);
        // The value is exactly 255 because quarter turns move whole pixels and mix no neighbours.
        EXPECT_EQ(turned.at<cv::Vec4b>(c.marker)[0], 255);
    }
}

TEST_F(OpenCLVideoTest, EffectsFollowTheirSwitches)
{
    const cv::Mat picture = SmoothPicture(64, 48);
    CVideoEffectParameter settings;
    // These three are set to 0 explicitly, so the result of the blocks below does not depend on
    // their defaults. Each block copies the settings and turns on the one effect it checks.
    settings.enableColorBoost = 0;
    settings.enableTone = 0;
    settings.enableSharpen = 0;
    {
        COpenCLEffectVideo video;
        video.SetMatrix(picture);
        video.ApplyVideoEffect(&settings);
        EXPECT_EQ(MaxDifference(video.GetMatrix(), Bgra(picture)), 0) << "every switch off";
    }
    {
        CVideoEffectParameter grey = settings;
        grey.enableGrayScale = 1;
        COpenCLEffectVideo video;
        video.SetMatrix(picture);
        video.ApplyVideoEffect(&grey);
        std::vector<cv::Mat> planes;
        cv::split(video.GetMatrix(), planes);
        // Grey means equal colour channels; a difference of 1 is allowed for rounding.
        EXPECT_LE(cv::norm(planes[0], planes[1], cv::NORM_INF), 1);
        EXPECT_LE(cv::norm(planes[1], planes[2], cv::NORM_INF), 1);
    }
    {
        CVideoEffectParameter boost = settings;
        boost.enableColorBoost = 1;
        // The fraction is dropped before adding: 30 + 30 = 60, where rounding 30.7 would give 61.
        // Blue, green and alpha must stay as they were.
        boost.colorBoostRed = 30.7f;
        cv::Mat dark(8, 8, CV_8UC3, cv::Scalar(10, 20, 30));
        COpenCLEffectVideo video;
        video.SetMatrix(dark);
        video.ApplyVideoEffect(&boost);
        const cv::Vec4b pixel = video.GetMatrix().at<cv::Vec4b>(3, 3);
        EXPECT_EQ(pixel, cv::Vec4b(10, 20, 60, 255));
    }
}

TEST_F(OpenCLVideoTest, StabilisationBuffersFirstAndAutoContrastStretches)
{
    cv::Mat flat(48, 64, CV_8UC3);
    // The grey ramp uses a narrow band, from 100 at the left to 100 + 63 / 2 = 131 at the right.
    // Stretching must pull its ends close to 0 and 255.
    for (int x = 0; x < 64; ++x)
        flat.col(x).setTo(cv::Scalar(100 + x / 2, 100 + x / 2, 100 + x / 2));
    CVideoEffectParameter settings;
    settings.autoContrast = true;
    {
        COpenCLEffectVideo video;
        video.SetMatrix(flat);
        // Contrast alone needs no stabiliser, so a null pointer is accepted here.
        video.ApplyStabilization(&settings, nullptr);
        double low = 0, high = 0;
        cv::Mat grey;
        cv::cvtColor(video.GetMatrix(true), grey, cv::COLOR_BGRA2GRAY);
        cv::minMaxLoc(grey, &low, &high);
        EXPECT_LT(low, 10);
        EXPECT_GT(high, 245);
    }
    settings.autoContrast = false;
    settings.stabilize = true;
    settings.stabilizeFrames = 3;
    CVideoStabilization stabilizer(1);
    COpenCLEffectVideo video;
    video.SetMatrix(SmoothPicture(64, 48));
    // The first call has no earlier frame to compare with and just buffers this one. The second
    // call yields the first transform, since a transform describes the motion between two frames.
    // With 3 frames asked for, the buffer is still filling and the picture keeps its size.
    video.ApplyStabilization(&settings, &stabilizer);
    EXPECT_EQ(stabilizer.GetNbFrameBuffered(), 1);
    video.ApplyStabilization(&settings, &stabilizer);
    EXPECT_EQ(stabilizer.GetTransforms().size(), 1u);
    EXPECT_EQ(video.GetMatrix(true).size(), cv::Size(64, 48));
}

TEST_F(OpenCLVideoTest, LumaDenoiseSmoothsNoise)
{
    const auto lumaOf = [](const cv::Mat& bgr) {
        cv::Mat grey;
        cv::cvtColor(bgr, grey, bgr.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        return grey;
    };
    const auto roughness = [](const cv::Mat& grey) {
        cv::Mat laplacian;
        // The Laplacian has negative values, which an 8-bit result would cut off; signed 16 bits
        // keep them. Summing the absolute values gives one number that grows with pixel noise and
        // is zero for a flat area.
        cv::Laplacian(grey, laplacian, CV_16S);
        return cv::norm(laplacian, cv::NORM_L1);
    };
    cv::Mat flat(48, 64, CV_8UC3, cv::Scalar(120, 120, 120));
    // The noise is signed for the same reason: added in 8 bits, its negative half would be lost
    // and the picture would merely get brighter. Around 120 a deviation of 4 stays far from both
    // ends of the range.
    cv::Mat noise(flat.size(), CV_16SC3);
    cv::randn(noise, 0, 4);
    cv::Mat noisy;
    flat.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(noisy, CV_8UC3);
    COpenCLEffectVideo video;
    video.SetMatrix(noisy);
    video.HQDn3D(8.0, 6.0, 6.0);
    // The noise must fall by at least 30 %, a limit relative to the input, so it does not depend
    // on the exact random values.
    EXPECT_LT(roughness(lumaOf(video.GetMatrix(true))), roughness(lumaOf(noisy)) * 0.7);

    cv::Mat plane = lumaOf(noisy);
    // The roughness is taken before the call, so the comparison holds even if the filter works in
    // place.
    const double before = roughness(plane);
    const uint8_t* out = video.ApplyHqdn3d(plane.ptr(), plane.cols, plane.rows, 8.0, 6.0, 6.0);
    ASSERT_NE(out, nullptr);
    // The matrix wraps the returned memory without copying or owning it, so it is read while the
    // object is still alive. The cast is needed because the constructor takes a non-const pointer;
    // nothing is written through it.
    const cv::Mat denoised(plane.rows, plane.cols, CV_8UC1, const_cast<uint8_t*>(out));
    EXPECT_LT(roughness(denoised), before * 0.7);
}
}
