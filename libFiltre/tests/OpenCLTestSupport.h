#pragma once
// Fixtures of the OpenCL tests: they need a real OpenCL platform (PoCL on the
// test machines) and fail, rather than skip, when there is none. The device
// choice and the kernels' resource database come with the OpenCL test
// sources (LV_TEST_OPENCL).
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/OpenCLEffect.h"
#include "libFiltre/OpenCLFilter.h"

namespace filtre_test
{
class OpenCLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cv::ocl::haveOpenCL()) << "No OpenCL platform: install pocl-opencl-icd (CI does)";
        ASSERT_TRUE(cv::ocl::useOpenCL()) << "OpenCV does not use OpenCL";
        ASSERT_FALSE(cv::ocl::Device::getDefault().empty()) << "No OpenCL device";
    }
};

inline std::unique_ptr<Lumivex::FiltreEffet::COpenCLEffect>
MakeOpenCLEngine(const cv::Mat& picture, const CRgbaColor& background = CRgbaColor())
{
    CPicture holder;
    holder.SetPicture(picture);
    holder.SetFilename("test.png");
    return std::make_unique<Lumivex::FiltreEffet::COpenCLEffect>(background, &holder);
}

// The current image of either engine as three-channel blue-green-red.
inline cv::Mat Bgr(const cv::Mat& picture)
{
    cv::Mat out;
    if (picture.channels() == 4)
        cv::cvtColor(picture, out, cv::COLOR_BGRA2BGR);
    else
        out = picture.clone();
    return out;
}

inline cv::Mat CurrentOf(IFiltreEffet& engine)
{
    return Bgr(engine.GetBitmap(false));
}

inline cv::Mat SourceOf(IFiltreEffet& engine)
{
    return Bgr(engine.GetBitmap(true));
}

inline double MeanDifference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.size() != b.size() || a.type() != b.type() || a.empty())
        return 256;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar mean = cv::mean(diff);
    return (mean[0] + mean[1] + mean[2]) / 3.0;
}

// Smooth areas, a gradient and a few hard edges: geometry that is off by a
// fraction of a pixel shows as a small difference, not as noise.
inline cv::Mat TestPicture(int cols = 96, int rows = 72)
{
    cv::Mat noise = Random(cols, rows, 11);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.5);
    cv::Mat picture(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
        {
            const cv::Vec3b n = noise.at<cv::Vec3b>(y, x);
            picture.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(n[0] / 2 + x * 96 / cols),
                          cv::saturate_cast<uchar>(n[1] / 2 + y * 96 / rows), cv::saturate_cast<uchar>(n[2] / 2 + 40));
        }
    cv::rectangle(picture, cv::Rect(cols / 4, rows / 4, cols / 3, rows / 3), cv::Scalar(240, 230, 20), cv::FILLED);
    return picture;
}
}
