// Kernel arguments and the kernel runner on PoCL.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <opencv2/core/ocl.hpp>

#include "OpenCLTestSupport.h"
#include "libFiltre/OpenCLFilter.h"
#include "libFiltre/OpenCLParameter.h"
#include "libUtility/utility.h"

using namespace filtre_test;
using namespace Lumivex::OpenCL;

namespace
{
// Buffers have to belong to the context in which the kernels run. The tests take OpenCV's default
// one, the same that backs the cv::UMat handles.
cl_context DefaultContext()
{
    return static_cast<cl_context>(cv::ocl::Context::getDefault().ptr());
}

// Makes a release visible from outside. The buffer must still be alive when asked, so the tests
// take a reference of their own before they let a record release it.
cl_uint ReferenceCount(cl_mem buffer)
{
    cl_uint count = 0;
    clGetMemObjectInfo(buffer, CL_MEM_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

// The contents are undefined and the count starts at 1. That reference belongs to the caller, who
// releases it or hands it to a record that will.
cl_mem NewBuffer(size_t size = 64)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(DefaultContext(), CL_MEM_READ_WRITE, size, nullptr, &status);
    EXPECT_EQ(status, CL_SUCCESS);
    return buffer;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class OpenCLKernelTest : public OpenCLTest
{
};
}

// Pins the number each record type reports and the state of a new record. Arrays own their buffer
// from the start, while the cl_mem kind only borrows one.
TEST_F(OpenCLKernelTest, KindsAndDefaults)
{
    COpenCLParameterInt i;
    COpenCLParameterFloat f;
    COpenCLParameterByteArray bytes;
    COpenCLParameterIntArray ints;
    COpenCLParameterFloatArray floats;
    COpenCLParameterClMem mem;
    EXPECT_EQ(i.GetKind(), 1);
    EXPECT_EQ(f.GetKind(), 3);
    EXPECT_EQ(bytes.GetKind(), 4);
    EXPECT_EQ(ints.GetKind(), 5);
    EXPECT_EQ(floats.GetKind(), 6);
    EXPECT_EQ(mem.GetKind(), 8);
    EXPECT_EQ(i.GetIntValue(), 0);
    EXPECT_EQ(f.GetFloatValue(), 0.0f);
    EXPECT_TRUE(mem.GetNoRelease());
    EXPECT_FALSE(floats.GetNoRelease());
    EXPECT_FALSE(mem.GetKeepAfterRun());
    EXPECT_EQ(floats.GetMemoryFlags(), static_cast<cl_mem_flags>(CL_MEM_READ_ONLY));
    // A scalar record has no memory object, so the handle is null and its number is read through
    // the typed getter.
    EXPECT_EQ(i.GetValue(), nullptr);
}

TEST_F(OpenCLKernelTest, ReleaseFreesOnceAndOnlyOwnedBuffers)
{
    COpenCLParameterFloatArray empty;
    testing::internal::CaptureStdout();
    // Releasing a record that never had a buffer must do nothing and print nothing.
    empty.Release();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const float values[4] = {1, 2, 3, 4};
    COpenCLParameterFloatArray owned;
    owned.SetValue(DefaultContext(), values, 4, CL_MEM_COPY_HOST_PTR);
    cl_mem buffer = owned.GetValue();
    ASSERT_NE(buffer, nullptr);
    // The extra reference raises the count to 2, so the buffer outlives the record's release and
    // can still be queried.
    clRetainMemObject(buffer);
    EXPECT_EQ(ReferenceCount(buffer), 2u);
    owned.Release();
    EXPECT_EQ(owned.GetValue(), nullptr);
    EXPECT_EQ(ReferenceCount(buffer), 1u);
    // The first release cleared the handle, so this one finds nothing to give back. A second
    // decrement would destroy the buffer the test still holds.
    owned.Release();
    EXPECT_EQ(ReferenceCount(buffer), 1u);
    clReleaseMemObject(buffer);

    // Deleting a buffer kind releases its buffer; a borrowed one is left alone
    // whatever its kept flag says.
    auto* array = new COpenCLParameterIntArray();
    const int ints[2] = {5, 6};
    array->SetValue(DefaultContext(), ints, 2, CL_MEM_COPY_HOST_PTR);
    buffer = array->GetValue();
    clRetainMemObject(buffer);
    delete array;
    EXPECT_EQ(ReferenceCount(buffer), 1u);
    clReleaseMemObject(buffer);

    cl_mem borrowed = NewBuffer();
    // Both values of the kept flag are tried, because ownership alone must decide: the count stays
    // at 1 after each delete.
    for (bool kept : {false, true})
    {
        auto* mem = new COpenCLParameterClMem();
        mem->SetValue(borrowed);
        mem->SetKeepAfterRun(kept);
        delete mem;
        EXPECT_EQ(ReferenceCount(borrowed), 1u);
    }
    // A new handle replaces the old one without releasing it.
    cl_mem other = NewBuffer();
    COpenCLParameterClMem mem;
    mem.SetValue(borrowed);
    mem.SetValue(other);
    EXPECT_EQ(mem.GetValue(), other);
    EXPECT_EQ(ReferenceCount(borrowed), 1u);
    clReleaseMemObject(borrowed);
    clReleaseMemObject(other);
}

// Runs the three owning kinds through the base class and replaces each buffer twice, first by a
// newly created one and then by a foreign handle.
TEST_F(OpenCLKernelTest, BufferKindsReplaceTheirBuffer)
{
    const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<std::unique_ptr<COpenCLParameter>> kinds;
    kinds.emplace_back(new COpenCLParameterByteArray());
    kinds.emplace_back(new COpenCLParameterIntArray());
    kinds.emplace_back(new COpenCLParameterFloatArray());
    for (const auto& kind : kinds)
    {
        // Made through the base, as the video effects and the motion blur do.
        COpenCLParameter& record = *kind;
        record.CreateBuffer(DefaultContext(), data, 8, CL_MEM_COPY_HOST_PTR);
        cl_mem first = record.GetValue();
        ASSERT_NE(first, nullptr) << kind->GetKind();
        // Keeps the old buffer alive after its replacement. A count of 1 afterwards means that the
        // record gave up its reference and only the test's remains.
        clRetainMemObject(first);
        record.CreateBuffer(DefaultContext(), data, 4, CL_MEM_COPY_HOST_PTR);
        EXPECT_NE(record.GetValue(), nullptr) << kind->GetKind();
        EXPECT_EQ(ReferenceCount(first), 1u) << kind->GetKind();
        clReleaseMemObject(first);

        // An owned buffer replaced by a handle is released, and the handle
        // is owned from then on.
        cl_mem second = record.GetValue();
        clRetainMemObject(second);
        cl_mem handle = NewBuffer();
        // The count is now 2. The record takes over one reference without adding another, so its
        // release has to bring the count to exactly 1.
        clRetainMemObject(handle);
        record.SetValue(handle);
        EXPECT_EQ(record.GetValue(), handle);
        EXPECT_EQ(ReferenceCount(second), 1u) << kind->GetKind();
        clReleaseMemObject(second);
        record.Release();
        EXPECT_EQ(ReferenceCount(handle), 1u) << kind->GetKind();
        clReleaseMemObject(handle);
    }
}

TEST_F(OpenCLKernelTest, AFailedBufferThrows)
{
    const float values[1] = {1};
    COpenCLParameterFloatArray floats;
    testing::internal::CaptureStderr();
    try
    {
        // OpenCL refuses a buffer of size 0, which is a dependable way to make the creation fail.
        floats.SetValue(DefaultContext(), values, 0, CL_MEM_COPY_HOST_PTR);
        ADD_FAILURE() << "no exception";
    }
    catch (const Error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to create Input Buffer!");
    }
    // The exception carries a general text; the OpenCL status itself appears only on the error
    // stream.
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("CL_INVALID_BUFFER_SIZE"), std::string::npos) << out;
    // After the failure the record holds no handle, so its destructor has nothing to release.
    EXPECT_EQ(floats.GetValue(), nullptr);
}

// Runs the same four arguments through a successful and a failed call and looks at which buffers
// are still held afterwards.
TEST_F(OpenCLKernelTest, RunnerReleasesOnlyRecordsNotKeptAndOnlyAfterARun)
{
    const cv::Mat picture = TestPicture(16, 8);
    cv::UMat input;
    // The kernel's input has four channels per pixel, so the three-channel picture is converted
    // before its handle is passed on.
    cv::cvtColor(picture, input, cv::COLOR_BGR2BGRA);
    // Returns records the caller has to delete. The pointer comes back by reference, so the test
    // can look at the array record without searching the list.
    auto makeArguments = [&](COpenCLParameterFloatArray*& extra) {
        auto* in = new COpenCLParameterClMem();
        in->SetValue(static_cast<cl_mem>(input.handle(cv::ACCESS_READ)));
        in->SetKeepAfterRun(true);
        auto* width = new COpenCLParameterInt();
        width->SetValue(input.cols);
        auto* height = new COpenCLParameterInt();
        height->SetValue(input.rows);
        // One argument more than the kernel takes: OpenCL refuses it, the
        // status is reported and the run goes on.
        extra = new COpenCLParameterFloatArray();
        const float values[2] = {1, 2};
        extra->SetValue(DefaultContext(), values, 2, CL_MEM_COPY_HOST_PTR);
        return std::vector<COpenCLParameter*>{in, width, height, extra};
    };

    COpenCLParameterFloatArray* extra = nullptr;
    std::vector<COpenCLParameter*> arguments = makeArguments(extra);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    cv::UMat output =
        COpenCLFilter::ExecuteKernelUMat("IDR_OPENCL_SOFTEN", "Soften", arguments, input.cols, input.rows);
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(errors.find("CL_INVALID_ARG_INDEX"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("the kernel did not run"), std::string::npos) << errors;
    EXPECT_EQ(out, "");
    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(output.type(), CV_8UC4);
    // After a run the record that was not marked as kept has lost its buffer, while the input
    // marked as kept still has its handle.
    EXPECT_EQ(extra->GetValue(), nullptr);
    EXPECT_EQ(arguments[0]->GetValue(), static_cast<cl_mem>(input.handle(cv::ACCESS_READ)));
    // The runner releases buffers but does not delete the records, so that is left to the caller.
    for (COpenCLParameter* argument : arguments)
        delete argument;

    // A new set is needed because the run above emptied the array record.
    arguments = makeArguments(extra);
    testing::internal::CaptureStderr();
    output = COpenCLFilter::ExecuteKernelUMat("IDR_OPENCL_NOSUCH", "Soften", arguments, input.cols, input.rows);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("OpenCL: the kernel did not run\n"), std::string::npos);
    EXPECT_TRUE(output.empty());
    // Without a run the buffer stays with its record, and deleting the record releases it.
    EXPECT_NE(extra->GetValue(), nullptr);
    for (COpenCLParameter* argument : arguments)
        delete argument;
}

TEST_F(OpenCLKernelTest, RunnerIntoAnOutPicture)
{
    const cv::Mat picture = TestPicture(16, 8);
    cv::UMat input;
    cv::cvtColor(picture, input, cv::COLOR_BGR2BGRA);
    // The records live on the stack here, which works because the runner never deletes them.
    auto run = [&](const wxString& key, cv::UMat& out) {
        COpenCLParameterClMem in;
        in.SetValue(static_cast<cl_mem>(input.handle(cv::ACCESS_READ)));
        in.SetKeepAfterRun(true);
        COpenCLParameterInt width;
        width.SetValue(input.cols);
        COpenCLParameterInt height;
        height.SetValue(input.rows);
        std::vector<COpenCLParameter*> arguments = {&in, &width, &height};
        return COpenCLFilter::ExecuteKernelUMat(out, key, "Soften", arguments, input.cols, input.rows);
    };
    cv::UMat out;
    ASSERT_TRUE(run("IDR_OPENCL_SOFTEN", out));
    ASSERT_EQ(out.type(), CV_8UC4);
    cv::Mat softened;
    cv::cvtColor(out, softened, cv::COLOR_BGRA2BGR);
    auto cpu = MakeEngine(picture);
    cpu->Soften();
    EXPECT_LE(MaxDifference(softened, CurrentOf(*cpu)), 1);

    testing::internal::CaptureStderr();
    // The picture still holds the first result. The failed run must empty it, or the caller could
    // take the old pixels for a new result.
    EXPECT_FALSE(run("IDR_OPENCL_NOSUCH", out));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "OpenCL: the kernel did not run\n");
    EXPECT_TRUE(out.empty());
}

TEST_F(OpenCLKernelTest, BitmapToOpenGLTextureWritesRgba)
{
    cv::Mat picture(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::UMat image;
    picture.copyTo(image);
    // One byte for each of four channels in 4 rows of 6 pixels, 96 bytes in all.
    cl_mem output = NewBuffer(4 * 6 * 4);
    COpenCLFilter filter;
    EXPECT_EQ(filter.BitmapToOpenGLTexture(output, image), 0);
    unsigned char pixels[4 * 6 * 4] = {};
    cl_command_queue queue = static_cast<cl_command_queue>(cv::ocl::Queue::getDefault().ptr());
    // The blocking read returns only when the data has arrived, so the checks below see the
    // finished picture.
    ASSERT_EQ(clEnqueueReadBuffer(queue, output, CL_TRUE, 0, sizeof(pixels), pixels, 0, nullptr, nullptr), CL_SUCCESS);
    // The source stores blue, green, red as 10, 20, 30; the buffer receives red first, with an
    // opaque alpha added.
    EXPECT_EQ(pixels[0], 30);
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(pixels[2], 10);
    EXPECT_EQ(pixels[3], 255);
    // The last pixel starts at byte 92; checking it shows that the kernel covered the whole
    // picture and not just its start.
    EXPECT_EQ(pixels[sizeof(pixels) - 4], 30);
    clReleaseMemObject(output);
    // The mode follows the type of the default device: a GPU gets a copy of the host data, any
    // other device uses the host memory directly.
    EXPECT_EQ(filter.GetHostPointerMode(),
              static_cast<cl_mem_flags>(cv::ocl::Device::getDefault().type() == cv::ocl::Device::TYPE_GPU
                                            ? CL_MEM_COPY_HOST_PTR
                                            : CL_MEM_USE_HOST_PTR));
}
