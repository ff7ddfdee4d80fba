/*
 * Pins down how an OpenCL status number becomes a name and how a failing status is reported. The
 * lookup is driven from a table, while the reporter runs with both standard streams captured, so
 * its text and its destination are checked together. Each capture must be ended before the same
 * stream can be captured again.
 */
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
    // The pairs -14/-15, -30/-29 and -64/-65 straddle edges of the named ranges, so a lookup
    // shifted by one entry fails.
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

TEST(CheckOpenCLError, ReportsNameAsOneLineOnStandardError)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CheckOpenCLError(-5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(out, "");
    // Searching back from position 0 makes this a starts-with test; the line number that follows
    // is left open.
    EXPECT_EQ(err.rfind("OpenCL error CL_OUT_OF_RESOURCES happened in file libUtility/utility.cpp at line ", 0), 0u)
        << err;
    // With fewer than two characters the subtraction below would wrap round and substr would
    // throw.
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err.substr(err.size() - 2), ".\n");
    // The first newline is also the last character, so the report is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1);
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
