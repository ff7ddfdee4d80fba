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

INSTANTIATE_TEST_SUITE_P(Cases, RemoveCommandLineOptionTest,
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

std::string ReadText(const std::string& path)
{
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r"))
    {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), file))
            text += buffer.data();
        std::fclose(file);
    }
    return text;
}

// The terminate handler, in a child process, for each kind of pending
// exception; its line goes to standard error, which the child sends to a
// file the parent reads.
struct TerminateCase
{
    int kind;  // 0 runtime_error, 1 other std::exception, 2 not an exception, 3 none pending
    const char* line;
};

#pragma GCC diagnostic push
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wexceptions"
#else
#pragma GCC diagnostic ignored "-Wterminate"
#endif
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
            if (std::freopen(out.c_str(), "w", stderr) == nullptr)
                std::_Exit(2);
            std::set_terminate(TerminateHandler);
            // Leaving a noexcept function with an exception is what makes
            // the runtime call terminate with it pending.
            ThrowOutOfNoexcept(kind);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadText(out), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TerminateHandlerTest,
                         ::testing::Values(TerminateCase{0, "caught a runtime_error. what(): disk gone\n"},
                                           TerminateCase{1, "caught an exception. what(): bad order\n"},
                                           TerminateCase{2, "unknown exception occurred.\n"}, TerminateCase{3, ""}));

// SDL comes up, as in the programs before they probe, with the test's sources (LV_TEST_SOUND).
TEST(ProbeAudioDevice, OpensTheNamedDriverAndFailsOnAnUnknownOne)
{
    EXPECT_TRUE(ProbeAudioDevice("SDL_AUDIODRIVER=dummy"));
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");
    EXPECT_FALSE(ProbeAudioDevice("SDL_AUDIODRIVER=no_such_driver"));
    // A working driver after a failed one still opens.
    EXPECT_TRUE(ProbeAudioDevice("SDL_AUDIODRIVER=dummy"));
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
                                           CommandLineCase{{"-h"}, false, ""}, CommandLineCase{{"--help"}, false, ""},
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

// Standard output only, or with errors both streams; environment is put
// before the command ("NAME=value ").
ProbeRun RunProbe(const std::string& arguments, bool withErrors = false, const std::string& environment = "")
{
    ProbeRun run;
    const std::string command =
        environment + "'" + LV_APP_PROBE + "' " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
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

// Sound starts with the first playback, through the programs' probe: the
// driver the environment names, else the drivers of a desktop; none that
// opens is no error for the program.
TEST(SharedStartUp, SoundStartsWhenFirstAskedWithTheProgramsDriverChoice)
{
    struct
    {
        const char* environment;
        const char* output;
    } cases[] = {
        {"SDL_AUDIODRIVER=dummy ", "input=[sound]\nsound=[dummy]\n"},
        {"SDL_AUDIODRIVER=no-such-driver PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null ",
         "input=[sound]\nsound=[none]\n"},
    };
    for (const auto& c : cases)
    {
        const ProbeRun run = RunProbe("sound", false, std::string("env -u LUMIVEX_DIALOG_SCRIPT ") + c.environment);
        EXPECT_EQ(run.output, c.output) << c.environment;
    }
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

TEST(SharedStartUp, TheConsoleCarriesTracesOnlyWhenAskedFor)
{
    // Locale, SQLite and OpenCL probe, and the audio probe of a first
    // playback: silent in a normal run.
    ProbeRun quiet = RunProbe("services", true, "env -u LUMIVEX_TRACE ");
    EXPECT_EQ(quiet.output, "input=[services]\n");
    ProbeRun quietSound = RunProbe("sound", true, "env -u LUMIVEX_TRACE SDL_AUDIODRIVER=dummy ");
    EXPECT_EQ(quietSound.output, "input=[sound]\nsound=[dummy]\n");
    ProbeRun tracedSound = RunProbe("sound", true, "LUMIVEX_TRACE=1 SDL_AUDIODRIVER=dummy ");
    EXPECT_NE(tracedSound.output.find("Using audio driver: dummy\n"), std::string::npos) << tracedSound.output;

    ProbeRun traced = RunProbe("services", true, "LUMIVEX_TRACE=1 ");
    for (const char* line : {"SQLite in serialized mode\n", "Locale name = "})
        EXPECT_NE(traced.output.find(line), std::string::npos) << line << " in:\n" << traced.output;
    if (cv::ocl::haveOpenCL())
    {
        // PoCL's CPU device makes a context: at least one device counted.
        const size_t at = traced.output.find(" OpenCL devices are detected.\n");
        ASSERT_NE(at, std::string::npos) << traced.output;
        const size_t start = traced.output.rfind('\n', at) + 1;
        EXPECT_GT(std::stoi(traced.output.substr(start, at - start)), 0) << traced.output;
    }
    else
        EXPECT_NE(traced.output.find("OpenCL is not available\n"), std::string::npos) << traced.output;
    ProbeRun off = RunProbe("services", true, "LUMIVEX_TRACE=0 ");
    EXPECT_EQ(off.output, "input=[services]\n");
}

TEST(SharedStartUp, AnUncaughtExceptionOnAThreadEndsThroughTheHandler)
{
    ProbeRun run = RunProbe("throw", true);
    EXPECT_EQ(run.output, "input=[throw]\ncaught a runtime_error. what(): worker gave up\n");
    EXPECT_EQ(run.status, 1);
}

// An error reported through wx's logging reaches the user as a message box
// (nothing silences the log for the whole run).
TEST(SharedStartUp, AnErrorLoggedThroughWxReachesTheUser)
{
    const std::string base = ::testing::TempDir() + "logged_error";
    const std::string script = base + ".script", report = base + ".report";
    {
        FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("message\ncontains\tThe probe could not do its work.\nreturn\tok\n", file);
        std::fclose(file);
    }
    std::remove(report.c_str());
    const std::string command = "env LD_PRELOAD='" LV_SCRIPT_MODULE "' LUMIVEX_DIALOG_SCRIPT='" + script +
                                "' LUMIVEX_DIALOG_REPORT='" + report + "' '" LV_APP_PROBE "' logerror >/dev/null 2>&1";
    ASSERT_NE(std::system(command.c_str()), -1);
    EXPECT_EQ(ReadText(report).rfind("finished\n", 0), 0u) << "no message box: " << ReadText(report);
}

// The display and sound a start meets: what the user is told, and whether
// start-up goes on. Message boxes are answered by a dialog script through
// the preloaded harness module.
struct EnvironmentCase
{
    const char* name;
    const char* environment;  // arguments of env(1) before the program
    const char* script;       // dialog script; empty: none expected
    int status;
    const char* stdoutText;        // exact standard output
    const char* stderrPart;        // part of standard error; empty: not looked at
    const char* stderrNever = "";  // must not be on standard error; empty: not looked at
};

class StartUpEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase>
{
};

TEST_P(StartUpEnvironmentTest, TellsTheUserAndEndsOrGoesOn)
{
    const EnvironmentCase& c = GetParam();
    const std::string base = ::testing::TempDir() + "environment_" + c.name;
    const std::string script = base + ".script", report = base + ".report", errors = base + ".err";
    {
        FILE* file = std::fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(c.script, file);
        std::fclose(file);
    }
    std::remove(report.c_str());
    const std::string command = std::string("env -u LUMIVEX_DIALOG_SCRIPT ") + c.environment +
                                " LD_PRELOAD='" LV_SCRIPT_MODULE "' LUMIVEX_DIALOG_SCRIPT='" + script +
                                "' LUMIVEX_DIALOG_REPORT='" + report + "' '" LV_APP_PROBE "' backend 2>'" + errors +
                                "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << "the probe crashed or was killed";
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(output, c.stdoutText);
    const std::string stderrText = ReadText(errors);
    EXPECT_NE(stderrText.find(c.stderrPart), std::string::npos) << stderrText;
    if (*c.stderrNever != '\0')
    {
        EXPECT_EQ(stderrText.find(c.stderrNever), std::string::npos) << stderrText;
    }
    if (*c.script != '\0')
    {
        EXPECT_EQ(ReadText(report).rfind("finished\n", 0), 0u) << "the message box was not shown: " << ReadText(report);
    }
    else
    {
        EXPECT_EQ(ReadText(report).find("unexpected dialog"), std::string::npos) << ReadText(report);
    }
}

// "backend" makes the probe print the GDK_BACKEND its children would get;
// its OnInit then ends the start with wx's failure status, 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"no_display", "-u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy", "", 1, "",
                        "lv_app_common_probe: cannot open display (DISPLAY is not set)\n"},
        EnvironmentCase{"wayland_without_xwayland", "-u DISPLAY WAYLAND_DISPLAY=wayland-9 SDL_AUDIODRIVER=dummy", "", 1,
                        "", "cannot open display (DISPLAY is not set; the Wayland session wayland-9 needs XWayland)"},
        EnvironmentCase{"no_server", "DISPLAY=:4711 SDL_AUDIODRIVER=dummy", "", 1, "",
                        "lv_app_common_probe: cannot open display :4711\n"},
        // A session that asks GTK for Wayland still gets X11 (the canvas
        // needs GLX), and the programs it starts get the session's setting.
        EnvironmentCase{"wayland_asked",
                        "GDK_BACKEND=wayland WAYLAND_DISPLAY=lumivex-no-compositor SDL_AUDIODRIVER=dummy", "", 255,
                        "input=[backend]\nGDK_BACKEND=[wayland]\n", ""},
        EnvironmentCase{"backend_unset", "-u GDK_BACKEND SDL_AUDIODRIVER=dummy", "", 255,
                        "input=[backend]\nGDK_BACKEND=[(unset)]\n", ""},
        // No sound device, or a driver named that does not exist: a start
        // does not even load SDL (sound starts with the first playback
        // that has some), shows no box and goes on.
        EnvironmentCase{"no_audio_device",
                        "-u SDL_AUDIODRIVER -u GDK_BACKEND PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null "
                        "LUMIVEX_TRACE=1",
                        "", 255, "input=[backend]\nGDK_BACKEND=[(unset)]\n", "", "libSDL2"},
        EnvironmentCase{"unknown_driver", "-u GDK_BACKEND SDL_AUDIODRIVER=no-such-driver LUMIVEX_TRACE=1", "", 255,
                        "input=[backend]\nGDK_BACKEND=[(unset)]\n", "", "libSDL2"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });
}

namespace
{
TEST(SharedServices, NumbersUseAPointAfterTheLocaleIsSet)
{
    ::testing::internal::CaptureStdout();
    InitDatabaseAndLocale();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "the locale is a trace, not standard output";
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST(SharedServices, TheOpenCLProbeKeepsSupportWhenAContextCanBeMade)
{
    CLumivexConfigParam settings;
    settings.SetOpenCLSupport(1);
    ::testing::internal::CaptureStdout();
    ProbeOpenCL(&settings);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "the probe's findings are traces";
    if (!cv::ocl::haveOpenCL())
    {
        EXPECT_FALSE(settings.GetOpenCLSupport());
        return;
    }
    // PoCL offers a CPU device: the probe falls back to it.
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
