#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <wx/cmdline.h>
#include <wx/image.h>

#include <clocale>

#include <CL/cl.h>
#include <opencv2/core/ocl.hpp>

#include "apps/common/AppServices.h"
#include "apps/common/LumivexApp.h"
#include "libOpenGL/OpenCLContext.h"
#include "settings/LumivexConfigParam.h"
#include "tests/guiharness/GuiHarness.h"

LUMIVEX_GUI_TEST_ENVIRONMENT();

using namespace Lumivex::App;

namespace
{
struct RemoveCase
{
    std::vector<std::string> args;
    const char* name;
    const char* defaultValue;
    const char* expected;  // nullptr: a null result
    std::vector<std::string> left;
};

class RemoveCommandLineOptionTest : public ::testing::TestWithParam<RemoveCase>
{
};

TEST_P(RemoveCommandLineOptionTest, TakesTheOptionOutOfTheVector)
{
    const RemoveCase& c = GetParam();
    std::vector<std::string> storage = c.args;
    std::vector<char*> argv;
    for (std::string& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(c.args.size());

    const char* result = RemoveCommandLineOption(&argc, argv.data(), c.name, c.defaultValue);

    if (c.expected == nullptr)
    {
        EXPECT_EQ(result, nullptr);
    }
    else
    {
        ASSERT_NE(result, nullptr) << "expected " << c.expected;
        EXPECT_STREQ(result, c.expected);
    }
    ASSERT_EQ(argc, static_cast<int>(c.left.size()));
    for (int i = 0; i < argc; ++i)
        EXPECT_STREQ(argv[i], c.left[i].c_str()) << "argument " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveCommandLineOptionTest,
    ::testing::Values(
        // An option with its value.
        RemoveCase{{"prog", "-x", "5"}, "x", "d", "5", {"prog"}},
        RemoveCase{{"prog", "-x", "5", "file"}, "x", "d", "5", {"prog", "file"}},
        // A plain switch gives its own name.
        RemoveCase{{"prog", "-v", "file"}, "v", nullptr, "v", {"prog", "file"}},
        RemoveCase{{"prog", "file", "-v"}, "v", nullptr, "v", {"prog", "file"}},
        // Not found: the default, vector untouched.
        RemoveCase{{"prog", "file"}, "x", "d", "d", {"prog", "file"}},
        RemoveCase{{"prog", "file"}, "v", nullptr, nullptr, {"prog", "file"}},
        // An option in last place has no value after it: left alone.
        RemoveCase{{"prog", "file", "-x"}, "x", "d", "d", {"prog", "file", "-x"}},
        // Only the exact name counts.
        RemoveCase{{"prog", "-xy", "5"}, "x", "d", "d", {"prog", "-xy", "5"}},
        RemoveCase{{"prog", "x", "5"}, "x", "d", "d", {"prog", "x", "5"}}));

// The terminate handler, in a child process, for each kind of pending
// exception; its line goes to standard output, which the child sends to a
// file the parent reads.
struct TerminateCase
{
    int kind;  // 0 runtime_error, 1 other std::exception, 2 not an exception, 3 none pending
    const char* line;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wterminate"
void ThrowOutOfNoexcept(int kind) noexcept
{
    if (kind == 0)
        throw std::runtime_error("disk gone");
    if (kind == 1)
        throw std::logic_error("bad order");
    if (kind == 2)
        throw 42;
    std::terminate();
}
#pragma GCC diagnostic pop

class TerminateHandlerTest : public ::testing::TestWithParam<TerminateCase>
{
};

TEST_P(TerminateHandlerTest, PrintsTheExceptionAndEndsWithCodeOne)
{
    const std::string out = ::testing::TempDir() + "terminate_" + std::to_string(GetParam().kind) + ".txt";
    std::remove(out.c_str());
    const int kind = GetParam().kind;
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            std::set_terminate(TerminateHandler);
            // Leaving a noexcept function with an exception is what makes
            // the runtime call terminate with it pending.
            ThrowOutOfNoexcept(kind);
        },
        ::testing::ExitedWithCode(1), "");
    std::string text;
    if (FILE* file = std::fopen(out.c_str(), "r"))
    {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), file))
            text += buffer.data();
        std::fclose(file);
    }
    EXPECT_EQ(text, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminateHandlerTest,
                         ::testing::Values(TerminateCase{0, "caught a runtime_error. what(): disk gone\n"},
                                           TerminateCase{1, "caught an exception. what(): bad order\n"},
                                           TerminateCase{2, "unknown exception occured.\n"},
                                           TerminateCase{3, ""}));

TEST(ProbeAudioDevice, OpensTheNamedDriverAndFailsOnAnUnknownOne)
{
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_TRUE(ProbeAudioDevice("SDL_AUDIODRIVER=dummy"));
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    EXPECT_FALSE(ProbeAudioDevice("SDL_AUDIODRIVER=no_such_driver"));
    // A working driver after a failed one still opens.
    EXPECT_TRUE(ProbeAudioDevice("SDL_AUDIODRIVER=dummy"));
    SDL_Quit();
}

// The command line both programs accept: one optional input file.
struct CommandLineCase
{
    std::vector<const char*> args;  // after the program name
    bool accepted;
    const char* input;
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(CommandLineTest, AcceptsOneOptionalInputFile)
{
    wxCmdLineParser parser;
    // The command line after the program name.
    wxString line;
    for (const char* arg : GetParam().args)
        line += " \"" + wxString::FromUTF8(arg) + "\"";
    parser.SetCmdLine(line);
    DescribeCommandLine(parser);
    const int result = parser.Parse(false);
    EXPECT_EQ(result == 0, GetParam().accepted) << "parse result " << result;
    if (GetParam().accepted)
    {
        EXPECT_EQ(InputFileOf(parser), wxString::FromUTF8(GetParam().input));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest,
                         ::testing::Values(CommandLineCase{{}, true, ""},
                                           CommandLineCase{{"/tmp/clip.mp4"}, true, "/tmp/clip.mp4"},
                                           CommandLineCase{{"vidéo à voir.mkv"}, true, "vidéo à voir.mkv"},
                                           CommandLineCase{{"a.mp4", "b.mp4"}, false, ""},
                                           CommandLineCase{{"-h"}, false, ""},
                                           CommandLineCase{{"--help"}, false, ""},
                                           CommandLineCase{{"-v"}, false, ""}));

// A handler whose destruction the test sees.
int destroyedHandlers = 0;
class CountedHandler : public wxImageHandler
{
public:
    CountedHandler(const wxString& name, const wxString& ext, const wxString& mime)
    {
        SetName(name);
        SetExtension(ext);
        SetMimeType(mime);
        SetType(wxBITMAP_TYPE_ANY);
    }
    ~CountedHandler() override { ++destroyedHandlers; }

protected:
    bool DoCanRead(wxInputStream&) override { return false; }
};

TEST(AddImageHandler, RegistersANewHandlerAndDeletesADuplicateButListsBoth)
{
    wxString filter;
    wxString extensions;
    destroyedHandlers = 0;

    AddImageHandler(nullptr, filter, extensions);
    EXPECT_TRUE(filter.empty());
    EXPECT_TRUE(extensions.empty());

    auto* fresh = new CountedHandler("Lumivex test format", "lvt", "image/x-lvt");
    AddImageHandler(fresh, filter, extensions);
    EXPECT_EQ(wxImage::FindHandler("Lumivex test format"), fresh);
    EXPECT_EQ(destroyedHandlers, 0);

    auto* twin = new CountedHandler("Lumivex test format", "lvt2", "image/x-lvt2");
    AddImageHandler(twin, filter, extensions);
    EXPECT_EQ(destroyedHandlers, 1) << "the second handler of the same name is deleted";
    EXPECT_EQ(wxImage::FindHandler("Lumivex test format"), fresh);

    EXPECT_EQ(extensions, "*.lvt;*.lvt2;");
    EXPECT_EQ(filter, "image/x-lvt (*.lvt)|*.lvt|image/x-lvt2 (*.lvt2)|*.lvt2|");
    EXPECT_TRUE(wxImage::RemoveHandler("Lumivex test format"));
}

// The whole shared start-up in a real program: entry, construction with
// its audio probe, command line and the terminate handler.
struct ProbeRun
{
    int status = -1;
    std::string output;
};

ProbeRun RunProbe(const std::string& arguments)
{
    ProbeRun run;
    const std::string command = std::string("'") + LV_APP_PROBE + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        run.output += buffer.data();
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SharedStartUp, KeepsTheOneParameterAndRefusesTwo)
{
    ProbeRun none = RunProbe("");
    EXPECT_EQ(none.output, "input=[]\n");
    ProbeRun one = RunProbe("/tmp/some\\ clip.mp4");
    EXPECT_EQ(one.output, "input=[/tmp/some clip.mp4]\n");
    // OnInit returning false ends the program with wx's failure code.
    EXPECT_NE(one.status, 0);

    ProbeRun two = RunProbe("a.mp4 b.mp4");
    EXPECT_EQ(two.output, "command line refused\n");
    EXPECT_NE(two.status, 0);
}

TEST(SharedStartUp, AnUncaughtExceptionOnAThreadEndsThroughTheHandler)
{
    ProbeRun run = RunProbe("throw");
    EXPECT_EQ(run.output, "input=[throw]\ncaught a runtime_error. what(): worker gave up\n");
    EXPECT_EQ(run.status, 1);
}
}

namespace
{
TEST(SharedServices, NumbersUseAPointAfterTheLocaleIsSet)
{
    ::testing::internal::CaptureStdout();
    InitDatabaseAndLocale();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Locale name = "), std::string::npos) << out;
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST(SharedServices, TheOpenCLProbeKeepsSupportWhenAContextCanBeMade)
{
    CLumivexConfigParam settings;
    settings.SetOpenCLSupport(1);
    ::testing::internal::CaptureStdout();
    ProbeOpenCL(&settings);
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (!cv::ocl::haveOpenCL())
    {
        EXPECT_EQ(out, "OpenCL is not avaiable...\n");
        EXPECT_FALSE(settings.GetOpenCLSupport());
        return;
    }
    // PoCL offers a CPU device: the probe falls back to it.
    EXPECT_NE(out.find(" GPU devices are detected.\n"), std::string::npos) << out;
    EXPECT_NE(out.rfind("0 GPU", 0), 0u) << "a context was made, so at least one device: " << out;
    EXPECT_TRUE(Lumivex::OpenGL::IsOpenCLContextMade());
    EXPECT_TRUE(settings.GetOpenCLSupport());
}

// Asked of the OpenCL runtime itself, past OpenCV.
bool RuntimeOffersAGpu()
{
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return false;
    std::vector<cl_platform_id> platforms(count);
    clGetPlatformIDs(count, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms)
    {
        cl_uint devices = 0;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 0, nullptr, &devices) == CL_SUCCESS && devices > 0)
            return true;
    }
    return false;
}

TEST(SharedServices, AFirstRunTurnsOpenCLOnOnlyForAGpuDevice)
{
    CLumivexConfigParam settings;
    settings.SetOpenCLSupport(1);
    ::testing::internal::CaptureStdout();
    InitResourcesAndFilters(&settings, true);
    ::testing::internal::GetCapturedStdout();
    // PoCL alone (a CPU device) leaves the effects on the CPU engine.
    EXPECT_EQ(settings.GetOpenCLSupport(), RuntimeOffersAGpu());
}

TEST(SharedServices, OpenCLTurnedOnByTheUserStaysOnAnyDevice)
{
    if (!cv::ocl::haveOpenCL())
        GTEST_SKIP() << "no OpenCL runtime";
    CLumivexConfigParam settings;
    settings.SetOpenCLSupport(1);
    ::testing::internal::CaptureStdout();
    InitResourcesAndFilters(&settings, false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(settings.GetOpenCLSupport());
}

TEST(SharedServices, DialogLayoutsLoadFromTheLanguageFolder)
{
    EXPECT_TRUE(LoadDialogLayouts(1));
    EXPECT_FALSE(LoadDialogLayouts(77)) << "no such language folder";
}
}
