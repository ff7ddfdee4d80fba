// The effect front on a machine without an OpenCL runtime: OpenCV is told so
// before it first looks, as if no runtime were installed.
#include <gtest/gtest.h>

#include <cstdlib>

#include <opencv2/core/ocl.hpp>

#include "EngineTestSupport.h"
#include "libFiltre/FiltreEffet.h"

namespace
{
const bool runtimeHidden = [] { return setenv("OPENCV_OPENCL_RUNTIME", "disabled", 1) == 0; }();
}

TEST(FrontWithoutOpenCL, RunsEveryEffectOnTheCpuEngine)
{
    ASSERT_TRUE(runtimeHidden);
    ASSERT_FALSE(cv::ocl::haveOpenCL());
    const cv::Mat source = filtre_test::Random(24, 16);
    CPicture picture;
    picture.SetPicture(source);
    CFiltreEffet front(CRgbaColor(), true, &picture);
    EXPECT_EQ(front.GetLib(), CFiltreEffet::LIBCPU);
    // Effects the OpenCL engine does not offer run here.
    EXPECT_EQ(front.HistogramEqualize(), 0);
    EXPECT_EQ(front.Vignette(60, 30), 0);
    EXPECT_EQ(front.GetBitmap(true).channels(), 4);
}
