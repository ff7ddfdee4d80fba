// The on-demand layer on a real library linked through its stubs (FFmpeg's
// libavutil): not loaded before its first call, then every kind of call
// reaches it with its arguments intact.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "platform/ondemand/OnDemand.h"

namespace
{
const char* const kAvutil = "libavutil.so.57";
bool prepared = false;
bool loadedWhenPrepared = false;

void Prepare()
{
    prepared = true;
    loadedWhenPrepared = Lumivex::OnDemand::IsLoaded(kAvutil);
}
}

// One test, in order: the first call is what opens the library.
TEST(OnDemand, TheLibraryOpensAtItsFirstCallAndServesEveryCall)
{
    ASSERT_FALSE(Lumivex::OnDemand::IsLoaded(kAvutil)) << "linked at start";
    Lumivex::OnDemand::WhenLoaded(kAvutil, Prepare);
    EXPECT_FALSE(prepared);

    // Integer arguments and a pointer result.
    EXPECT_STREQ(av_get_media_type_string(AVMEDIA_TYPE_VIDEO), "video");
    EXPECT_TRUE(Lumivex::OnDemand::IsLoaded(kAvutil));
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(loadedWhenPrepared);

    // A floating-point argument (vector registers kept through the binder).
    const AVRational third = av_d2q(1.0 / 3.0, 1000);
    EXPECT_EQ(third.num, 1);
    EXPECT_EQ(third.den, 3);
    // A variadic call (the count of vector arguments kept as well).
    char text[64] = "";
    av_strlcatf(text, sizeof(text), "%d-%s-%.2f", 7, "x", 2.5);
    EXPECT_STREQ(text, "7-x-2.50");
    // Bound now: the second call goes straight through.
    EXPECT_STREQ(av_get_media_type_string(AVMEDIA_TYPE_AUDIO), "audio");

    // A registration after the load runs at once.
    prepared = false;
    Lumivex::OnDemand::WhenLoaded(kAvutil, Prepare);
    EXPECT_TRUE(prepared);
    EXPECT_NE(Lumivex::OnDemand::Symbol(kAvutil, "av_version_info"), nullptr);
    EXPECT_EQ(Lumivex::OnDemand::Symbol(kAvutil, "no_such_function_in_avutil"), nullptr);
    EXPECT_EQ(Lumivex::OnDemand::Symbol("libno-such-library.so.1", "anything"), nullptr);
}

namespace
{
struct CallerRun
{
    int status = -1;  // exit status; -1 when the program did not exit
    bool signalled = false;
    std::string output;  // standard output and error
};

// The caller with the sample library's folder on the library path or not.
CallerRun RunCaller(bool withLibrary, const char* mode)
{
    std::string command = "env -u LD_LIBRARY_PATH ";
    if (withLibrary)
        command += "LD_LIBRARY_PATH='" LV_SAMPLE_FOLDER "' ";
    command += "'" LV_SAMPLE_CALLER "' " + std::string(mode) + " 2>&1";
    CallerRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.signalled = WIFSIGNALED(status);
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}
}

// A library that is not there: a call ends the program as the loader would
// (its name on standard error, status 127, no crash); a feature that asks
// first is told why and goes on.
TEST(OnDemand, AMissingLibraryIsNamedAndTheRunEndsCleanly)
{
    struct Case
    {
        bool withLibrary;
        const char* mode;
        int status;
        const char* output;
    } cases[] = {
        {true, "call", 0, "sum 42\n"},
        {true, "available", 0, "sum 42\n"},
        {true, "missing", 0, "sum 42\n"},
        {false, "call", 127,
         "error while loading shared libraries: liblvondemandsample.so.1 (needed for lv_sample_add): "},
        {false, "available", 3, "refused: liblvondemandsample.so.1: cannot open shared object file"},
        {false, "missing", 4, "missing: liblvondemandsample.so.1: cannot open shared object file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + (c.withLibrary ? " with the library" : " without it"));
        const CallerRun run = RunCaller(c.withLibrary, c.mode);
        EXPECT_FALSE(run.signalled) << run.output;
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
}
