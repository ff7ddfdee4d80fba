// Textures on a real GL canvas (Mesa): CPU uploads of every accepted picture
// read back, refused pictures, the OpenCL path on PoCL (no GL sharing there)
// and deletion in the texture's own context.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "libOpenGL/GLTexture.h"
#include "libOpenGL/tests/GLTestCanvas.h"
#include "tests/guiharness/GuiTest.h"

using namespace LumivexTest;

namespace
{
// The texture's bytes as a 4-channel matrix (the texture's format order).
cv::Mat ReadTexture(GLTexture& texture)
{
    std::unique_ptr<uint8_t[]> data(texture.GetData());
    if (data == nullptr)
        return cv::Mat();
    cv::Mat out(texture.GetHeight(), texture.GetWidth(), CV_8UC4);
    std::memcpy(out.data, data.get(), out.total() * 4);
    return out;
}

// A 5 x 3 picture whose every pixel differs, of the given type.
cv::Mat Pattern(int type)
{
    cv::Mat m(3, 5, type);
    const int channels = m.channels();
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            for (int c = 0; c < channels; ++c)
                m.ptr<uint8_t>(y)[x * channels + c] = static_cast<uint8_t>(10 + 40 * y + 7 * x + c * 3);
    return m;
}

class GLTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        canvas = std::make_unique<GLTestCanvas>(64, 64);
        ASSERT_TRUE(canvas->MakeCurrent());
    }
    void TearDown() override { canvas.reset(); }
    std::unique_ptr<GLTestCanvas> canvas;
};
}

TEST_F(GLTextureTest, UploadsOfOneThreeAndFourChannelsReadBackAsBlueGreenRedAlpha)
{
    struct Case
    {
        int type;
        int conversion;  // -1: as it is
    };
    const Case cases[] = {{CV_8UC1, cv::COLOR_GRAY2BGRA}, {CV_8UC3, cv::COLOR_BGR2BGRA}, {CV_8UC4, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const cv::Mat picture = Pattern(c.type);
        cv::Mat expected;
        if (c.conversion < 0)
            expected = picture;
        else
            cv::cvtColor(picture, expected, c.conversion);
        GLTexture texture;
        ASSERT_TRUE(texture.SetData(picture));
        EXPECT_EQ(texture.GetWidth(), 5);
        EXPECT_EQ(texture.GetHeight(), 3);
        const cv::Mat back = ReadTexture(texture);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(cv::norm(back, expected, cv::NORM_INF), 0.0);
        if (c.type == CV_8UC3 || c.type == CV_8UC1)
        {
            std::vector<cv::Mat> planes;
            cv::split(back, planes);
            EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0) << "alpha is opaque";
        }
    }
}

TEST_F(GLTextureTest, RefusedPicturesUploadNothingAndAnswerFalse)
{
    GLTexture texture;
    ASSERT_TRUE(texture.SetData(Pattern(CV_8UC4)));
    const cv::Mat before = ReadTexture(texture);
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(3, 5, CV_16UC3, cv::Scalar::all(1000)),
                               cv::Mat(3, 5, CV_32FC4, cv::Scalar::all(0.5)),
                               cv::Mat(3, 5, CV_8UC2, cv::Scalar::all(9)), cv::Mat(4, 4, CV_8SC1, cv::Scalar::all(3))};
    for (const cv::Mat& picture : refused)
    {
        EXPECT_FALSE(texture.SetData(picture));
        EXPECT_FALSE(texture.SetDataUMat(picture.getUMat(cv::ACCESS_READ)));
        EXPECT_EQ(texture.GetWidth(), 5);
        EXPECT_EQ(texture.GetHeight(), 3);
        EXPECT_EQ(cv::norm(ReadTexture(texture), before, cv::NORM_INF), 0.0);
    }
    EXPECT_FALSE(texture.SetTextureData(Pattern(CV_8UC3))) << "the direct upload takes four channels only";
}

TEST_F(GLTextureTest, NonContinuousPictureIsUploadedRowByRow)
{
    const cv::Mat large = Pattern(CV_8UC4);
    const cv::Mat region = large(cv::Rect(1, 1, 3, 2));
    ASSERT_FALSE(region.isContinuous());
    GLTexture texture;
    ASSERT_TRUE(texture.SetData(region));
    EXPECT_EQ(cv::norm(ReadTexture(texture), region, cv::NORM_INF), 0.0);
}

TEST_F(GLTextureTest, NoTextureReadsBackNothing)
{
    GLTexture texture;
    EXPECT_EQ(texture.GetData(), nullptr);
    uint8_t buffer[4] = {1, 2, 3, 4};
    texture.GetDataInBuffer(buffer);
    EXPECT_EQ(buffer[0], 1);
    texture.GetDataInBuffer(nullptr);
}

TEST_F(GLTextureTest, SizedTextureKeepsItsSizeAndTakesPicturesOfAnother)
{
    bool sharing = false;
    std::unique_ptr<GLTexture> texture(GLTexture::CreateTextureOutput(8, 6, sharing));
    ASSERT_NE(texture->GetTextureID(), 0u);
    EXPECT_EQ(texture->GetWidth(), 8);
    EXPECT_EQ(texture->GetHeight(), 6);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(texture->SetData(Pattern(CV_8UC4)));
    EXPECT_EQ(texture->GetWidth(), 5);
    EXPECT_EQ(cv::norm(ReadTexture(*texture), Pattern(CV_8UC4), cv::NORM_INF), 0.0);

    std::vector<uint8_t> data(4 * 2 * 2, 77);
    int w = 2;
    int h = 2;
    EXPECT_TRUE(texture->Create(w, h, data.data()));
    const cv::Mat back = ReadTexture(*texture);
    EXPECT_EQ(back.cols, 2);
    EXPECT_EQ(cv::countNonZero(back.reshape(1) != 77), 0);
}

TEST_F(GLTextureTest, UMatWithoutSharingGoesThroughMainMemoryAndAnswersFalse)
{
    bool sharing = false;
    std::unique_ptr<GLTexture> texture(GLTexture::CreateTextureOutput(5, 3, sharing));
    const cv::Mat picture = Pattern(CV_8UC3);
    EXPECT_FALSE(texture->SetDataUMat(picture.getUMat(cv::ACCESS_READ)));
    cv::Mat expected;
    cv::cvtColor(picture, expected, cv::COLOR_BGR2BGRA);
    EXPECT_EQ(cv::norm(ReadTexture(*texture), expected, cv::NORM_INF), 0.0);
}

TEST_F(GLTextureTest, FailedSharedUploadShowsTheCpuUploadAndSwitchesSharingOff)
{
    if (!cv::ocl::haveOpenCL())
        GTEST_SKIP() << "no OpenCL device";
    bool sharing = true;
    std::unique_ptr<GLTexture> texture(GLTexture::CreateTextureOutput(5, 3, sharing));
    const cv::Mat picture = Pattern(CV_8UC4);
    testing::internal::CaptureStderr();
    const bool shared = texture->SetDataUMat(picture.getUMat(cv::ACCESS_READ));
    const std::string printed = testing::internal::GetCapturedStderr();
    // PoCL offers no OpenCL-OpenGL sharing: the copy cannot be made.
    EXPECT_FALSE(shared);
    EXPECT_NE(printed.find("OpenCL: the picture did not reach the OpenGL texture: "), std::string::npos) << printed;
    EXPECT_NE(printed.find("OpenCL: clCreateFromGLTexture failed"), std::string::npos) << printed;
    EXPECT_FALSE(texture->IsOpenCLOpenGLInterop());
    EXPECT_EQ(cv::norm(ReadTexture(*texture), picture, cv::NORM_INF), 0.0);

    const cv::Mat second = Pattern(CV_8UC4) + cv::Scalar::all(5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(texture->SetDataUMat(second.getUMat(cv::ACCESS_READ)));
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_EQ(later.find("did not reach the OpenGL texture"), std::string::npos) << "no second attempt";
    EXPECT_EQ(cv::norm(ReadTexture(*texture), second, cv::NORM_INF), 0.0);
}

TEST(GLTextureContexts, DeletingTextureOfOneContextLeavesTheOtherContextsTextureAlone)
{
    auto first = std::make_unique<GLTestCanvas>(32, 32);
    auto second = std::make_unique<GLTestCanvas>(32, 32);
    ASSERT_TRUE(first->MakeCurrent());
    auto* mine = new GLTexture();
    ASSERT_TRUE(mine->SetData(cv::Mat(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4))));
    ASSERT_TRUE(second->MakeCurrent());
    GLTexture theirs;
    ASSERT_TRUE(theirs.SetData(cv::Mat(2, 2, CV_8UC4, cv::Scalar(9, 8, 7, 6))));
    // Separate contexts hand out the same first names.
    ASSERT_EQ(mine->GetTextureID(), theirs.GetTextureID());

    delete mine;  // while the other context is current
    EXPECT_TRUE(glIsTexture(theirs.GetTextureID()));
    std::unique_ptr<uint8_t[]> data(theirs.GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[3], 6);
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_FALSE(glIsTexture(1)) << "the texture went in its own context";
    ASSERT_TRUE(second->MakeCurrent());
}

TEST(GLTextureContexts, TextureOutlivingItsContextIsOnlyForgotten)
{
    auto first = std::make_unique<GLTestCanvas>(32, 32);
    auto second = std::make_unique<GLTestCanvas>(32, 32);
    ASSERT_TRUE(first->MakeCurrent());
    auto* orphan = new GLTexture();
    ASSERT_TRUE(orphan->SetData(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1))));
    first.reset();
    ASSERT_TRUE(second->MakeCurrent());
    GLTexture theirs;
    ASSERT_TRUE(theirs.SetData(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(50))));
    ASSERT_EQ(orphan->GetTextureID(), theirs.GetTextureID());
    delete orphan;
    EXPECT_TRUE(glIsTexture(theirs.GetTextureID()));
}
