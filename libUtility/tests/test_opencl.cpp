#include <gtest/gtest.h>

#include "libUtility/utility.h"

namespace
{
TEST(GetOpenCLErrorName, NamesOpenCL11Codes)
{
    struct Case
    {
        int status;
        const char* name;
    };
    const Case cases[] = {
        {0, "CL_SUCCESS"},
        {-1, "CL_DEVICE_NOT_FOUND"},
        {-5, "CL_OUT_OF_RESOURCES"},
        {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
        {-30, "CL_INVALID_VALUE"},
        {-54, "CL_INVALID_WORK_GROUP_SIZE"},
        {-64, "CL_INVALID_PROPERTY"},
        // Gaps and codes of later versions have no name.
        {-15, "UNKNOWN ERROR CODE -15"},
        {-20, "UNKNOWN ERROR CODE -20"},
        {-29, "UNKNOWN ERROR CODE -29"},
        {-65, "UNKNOWN ERROR CODE -65"},
        {-70, "UNKNOWN ERROR CODE -70"},
        {1, "UNKNOWN ERROR CODE 1"},
        {-1001, "UNKNOWN ERROR CODE -1001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetOpenCLErrorName(c.status), wxString(c.name)) << c.status;
}

TEST(CheckOpenCLError, SuccessIsSilent)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CheckOpenCLError(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(CheckOpenCLError, ReportsNameOnStandardOutputAndError)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CheckOpenCLError(-5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    const std::string head = "Error : CL_OUT_OF_RESOURCES happened in file ";
    ASSERT_EQ(out.rfind(head, 0), 0u) << out;
    const size_t slashN = out.find(" /n");
    ASSERT_NE(slashN, std::string::npos) << out;
    // The second text follows on the same line, without a line feed.
    const std::string second = out.substr(slashN + 3);
    EXPECT_EQ(second.rfind("OpenCL error CL_OUT_OF_RESOURCES happened in file ", 0), 0u) << second;
    EXPECT_NE(second.find(" at line "), std::string::npos);
    EXPECT_EQ(second.back(), '.');
    EXPECT_EQ(out.find('\n'), std::string::npos);

    // Standard error stands in for the debugger: the same text as one line.
    EXPECT_EQ(err, second + "\n");
}

TEST(CheckOpenCLError, UnknownCodeStillReported)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CheckOpenCLError(-1001);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.rfind("OpenCL error UNKNOWN ERROR CODE -1001 happened in file ", 0), 0u) << err;
}
}
