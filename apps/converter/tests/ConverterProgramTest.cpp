// The converter started as a user starts it, with its path on the command
// line; every dialog is answered by a script through the preloaded harness
// module. Outputs are checked with ffprobe, the input by its bytes.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
extern "C" {
#include <libavformat/version_major.h>
}

#include "converter/tests/ConverterTestSupport.h"
#include "video/tests/fakemediainfo/MediaInfoGate.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
struct ProgramRun
{
    int status = -1;     // exit code; -1 when killed or not started
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string report;  // the script's report
    bool finished = false;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for each case, with a home folder inside.
std::string CaseFolder(const std::string& name)
{
    const std::string folder = convtest::PathIn("case_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder + "/home");
    return folder;
}

struct RunOptions
{
    // Programs the converter is started through (each ends by starting
    // the rest of its command line), such as prlimit.
    std::vector<std::string> wrapper;
    // Called about every 50 ms while the converter runs.
    std::function<void(pid_t)> whileRunning;
    // Entries added to the converter's environment ("NAME=value").
    std::vector<std::string> environment;
};

// Starts the converter with the arguments, the script's lines joined, in
// the folder as working directory, and waits (at most three minutes). The
// harness module is preloaded into the converter alone, not into the
// programs it is started through.
ProgramRun RunConverter(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& script, const RunOptions& options = {})
{
    const std::string scriptPath = folder + "/script.txt";
    const std::string reportPath = folder + "/report.txt";
    {
        std::ofstream out(scriptPath);
        for (const std::string& line : script)
            out << line << "\n";
    }
    fs::remove(reportPath);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("LD_PRELOAD=", 0) != 0 &&
            entry.rfind("LUMIVEX_DIALOG_", 0) != 0 && entry.rfind("LUMIVEX_TRACE=", 0) != 0)
            environment.push_back(entry);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    environment.push_back("HOME=" + folder + "/home");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("LUMIVEX_DIALOG_SCRIPT=" + scriptPath);
    environment.push_back("LUMIVEX_DIALOG_REPORT=" + reportPath);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStore = options.wrapper;
    argvStore.insert(argvStore.end(), {"/usr/bin/env", std::string("LD_PRELOAD=") + LV_SCRIPT_MODULE, LV_CONVERTER});
    argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : argvStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string log = folder + "/program.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    ProgramRun run;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the converter hung";
            break;
        }
        if (options.whileRunning)
            options.whileRunning(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.report = ReadFile(reportPath);
    run.finished = run.report.rfind("finished\n", 0) == 0;
    // A program a signal ended tells why in its console, which the failure
    // shows (the case folder goes with the run).
    if (run.signal != 0)
        run.report += "ended by signal " + std::to_string(run.signal) + "; console:\n" + ReadFile(log);
    return run;
}

// Working files the converter might leave: anything beside the output
// but the names the case expects, and anything in the per-user temp folder.
std::vector<std::string> Leftovers(const std::string& folder, const std::vector<std::string>& expected)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() || name == "script.txt" || name == "report.txt" || name == "program.log")
            continue;
        bool known = false;
        for (const std::string& e : expected)
            known = known || name == e;
        if (!known)
            found.push_back(name);
    }
    const fs::path temp = fs::path(folder) / "home" / "Lumivex" / "temp";
    if (fs::exists(temp))
        for (const auto& entry : fs::directory_iterator(temp))
            found.push_back("temp/" + entry.path().filename().string());
    return found;
}

// The 6 s test clip of most cases: a moving pattern and a tone, a key
// frame each second (a cut copies from the key frame at its start on).
std::string SourceClip()
{
    return convtest::Clip("source6.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=44100", "-t", "6", "-c:v", "libx264", "-g",
                                          "25", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// Inputs in other containers: the preview and the conversion must not
// depend on the input's container taking the output's codecs.
std::string InputClip(const std::string& kind)
{
    if (kind == "webm")
        return convtest::Clip("source6.webm", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi",
                                               "-i", "sine=frequency=440:sample_rate=48000", "-t", "6", "-c:v",
                                               "libvpx-vp9", "-b:v", "200k", "-g", "25", "-c:a", "libopus"});
    return SourceClip();
}

std::string CopyInto(const std::string& clip, const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    fs::copy_file(clip, path, fs::copy_options::overwrite_existing);
    return path;
}

std::string Tab(std::initializer_list<std::string> fields)
{
    std::string line;
    for (const std::string& field : fields)
        line += (line.empty() ? "" : "\t") + field;
    return line;
}

// One conversion through the three dialogs: the save dialog, the options
// (the given actions, then OK) and the final message.
std::vector<std::string> Conversion(const std::string& output, int filter, const std::vector<std::string>& options,
                                    const std::string& finalText = "has been converted")
{
    std::vector<std::string> script{Tab({"expect", "Save video file"}), Tab({"choose", output, std::to_string(filter)}),
                                    Tab({"expect", "CompressionAudioVideoOption"})};
    script.insert(script.end(), options.begin(), options.end());
    script.push_back(Tab({"click", "ID_BTOK"}));
    script.push_back("message");
    script.push_back(Tab({"contains", finalText}));
    // The result has its name before the user hears of it, who is told it.
    if (finalText == "has been converted")
    {
        script.push_back(Tab({"contains", "converted into " + output + "."}));
        script.push_back(Tab({"exists", output, "1"}));
    }
    script.push_back(Tab({"return", "ok"}));
    return script;
}

struct ConversionCase
{
    const char* name;
    const char* output;
    int filter;
    std::vector<std::string> options;
    std::vector<std::string> codecs;  // video then audio; empty: no such stream
    double duration;
    std::string input = "mp4";  // the input's container (see InputClip)
};

void PrintTo(const ConversionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterConversion : public ::testing::TestWithParam<ConversionCase>
{
};

TEST_P(ConverterConversion, WritesTheChosenStreamsAndLeavesTheInputAlone)
{
    const ConversionCase& c = GetParam();
    const std::string folder = CaseFolder(c.name);
    const std::string inputName = "input." + c.input;
    const std::string input = CopyInto(InputClip(c.input), folder, inputName);
    const std::string before = ReadFile(input);
    const std::string output = folder + "/" + c.output;

    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, c.filter, c.options));

    EXPECT_EQ(run.status, 0) << ReadFile(folder + "/program.log");
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok) << run.report;
    const convtest::StreamInfo* video = info.First("video");
    const convtest::StreamInfo* audio = info.First("audio");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, c.codecs[0]);
    if (c.codecs.size() > 1)
    {
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->codec, c.codecs[1]);
    }
    EXPECT_NEAR(info.duration, c.duration, 0.35);
    EXPECT_EQ(ReadFile(input), before) << "the input changed";
    EXPECT_EQ(Leftovers(folder, {inputName, c.output}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConverterConversion,
    ::testing::Values(
        ConversionCase{"mp4_h264_aac", "out.mp4", 0, {}, {"h264", "aac"}, 6.0},
        ConversionCase{"webm_vp9_vorbis", "out.webm", 1, {}, {"vp9", "vorbis"}, 6.0},
        ConversionCase{
            "mov_h265", "out.mov", 2, {Tab({"selecttext", "ID_CBVIDEOCODEC", "H265"})}, {"hevc", "aac"}, 6.0},
        ConversionCase{"mkv", "out.mkv", 3, {}, {"h264", "aac"}, 6.0},
        ConversionCase{"cut_2_to_5",
                       "cut.mp4",
                       0,
                       {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "5"})},
                       {"h264", "aac"},
                       3.0},
        ConversionCase{
            "audio_copied", "acopy.mp4", 0, {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}, {"h264", "aac"}, 6.0},
        ConversionCase{"video_copied",
                       "vcopy.mp4",
                       0,
                       {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"selecttext", "ID_CBAUDIOCODEC", "MP3"})},
                       {"h264", "mp3"},
                       6.0},
        ConversionCase{"webm_input_to_mp4", "out.mp4", 0, {}, {"h264", "aac"}, 6.0, "webm"},
        ConversionCase{"webm_input_to_webm", "out.webm", 1, {}, {"vp9", "vorbis"}, 6.0, "webm"}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(ConverterProgram, SepiaTurnsThePictureBrownWithoutDarkeningIt)
{
    const std::string folder = CaseFolder("sepia");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const std::string output = folder + "/sepia.webm";
    const std::string before = ReadFile(input);
    const ProgramRun run = RunConverter(
        folder, {input},
        Conversion(output, 1, {Tab({"check", "ID_CKENABLEFILTER", "1"}), Tab({"check", "ID_CKSEPIAFILTER", "1"})}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_EQ(info.First("video")->codec, "vp9");
    const cv::Mat frame = convtest::FirstFrame(output, "sepia_frame");
    const cv::Mat source = convtest::FirstFrame(SourceClip(), "source_frame");
    ASSERT_FALSE(frame.empty());
    const cv::Scalar mean = cv::mean(frame);  // blue, green, red
    EXPECT_GT(mean[2], mean[1]);
    EXPECT_GT(mean[1], mean[0]);
    const cv::Scalar original = cv::mean(source);
    EXPECT_GT(mean[0] + mean[1] + mean[2], 0.6 * (original[0] + original[1] + original[2]));
    EXPECT_EQ(ReadFile(input), before);
}

// The lines of a console that are neither empty nor among what the system
// itself may print there (the list the programs' end-to-end scripts share).
std::vector<std::string> UnexpectedConsoleLines(const std::string& console)
{
    std::vector<std::regex> allowed;
    std::istringstream list(ReadFile(LV_CONSOLE_ALLOWED));
    std::string pattern;
    while (std::getline(list, pattern))
        if (!pattern.empty() && pattern[0] != '#')
            allowed.emplace_back(pattern, std::regex::extended);
    std::vector<std::string> extra;
    std::istringstream lines(console);
    std::string line;
    while (std::getline(lines, line))
    {
        const bool known = std::any_of(allowed.begin(), allowed.end(),
                                       [&line](const std::regex& r) { return std::regex_search(line, r); });
        if (!line.empty() && !known)
            extra.push_back(line);
    }
    return extra;
}

TEST(ConverterProgram, TheConsoleCarriesTracesOnlyWhenAskedFor)
{
    // A conversion with the preview, an effect and the progress dialog.
    const std::vector<std::string> options{Tab({"check", "ID_CKENABLEFILTER", "1"}),
                                           Tab({"check", "ID_CKSEPIAFILTER", "1"})};
    const std::string folder = CaseFolder("console");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const ProgramRun run = RunConverter(folder, {input}, Conversion(folder + "/out.mp4", 0, options));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const std::string console = ReadFile(folder + "/program.log");
    EXPECT_EQ(UnexpectedConsoleLines(console), std::vector<std::string>{}) << console;

    for (const char* value : {"1", "0"})
    {
        const std::string traced = CaseFolder(std::string("console_trace_") + value);
        const std::string source = CopyInto(SourceClip(), traced, "input.mp4");
        RunOptions withTraces;
        withTraces.environment = {std::string("LUMIVEX_TRACE=") + value};
        const ProgramRun again =
            RunConverter(traced, {source}, Conversion(traced + "/out.mp4", 0, options), withTraces);
        EXPECT_TRUE(again.finished) << again.report;
        const std::string text = ReadFile(traced + "/program.log");
        const bool shown = text.find("SQLite in serialized mode\n") != std::string::npos &&
                           text.find("Locale name = ") != std::string::npos;
        EXPECT_EQ(shown, value == std::string("1")) << "LUMIVEX_TRACE=" << value << ":\n" << text;
    }
}

// The size and checksum of every packet, stream by stream in order: what a
// stream copy must keep, whatever the container interleaves.
std::vector<std::string> PacketDigests(const std::string& path)
{
    std::string text;
    convtest::Execute({"ffmpeg", "-v", "error", "-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"}, &text);
    std::vector<std::string> digests;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        // stream, dts, pts, duration, size, hash: the first, the last two.
        std::vector<std::string> fields;
        std::stringstream fieldStream(line);
        std::string field;
        while (std::getline(fieldStream, field, ','))
            fields.push_back(field);
        if (fields.size() >= 6)
            digests.push_back(fields[0] + fields[4] + fields[5]);
    }
    std::stable_sort(digests.begin(), digests.end(), [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(' ')) < b.substr(0, b.find(' '));
    });
    return digests;
}

TEST(ConverterProgram, BothStreamsCopiedKeepEveryPacketAndEndWithTheMessage)
{
    const std::string folder = CaseFolder("both_copied");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const std::string before = ReadFile(input);
    // Into another container: the packets are moved, not the file.
    const std::string output = folder + "/copy.mkv";
    const ProgramRun run = RunConverter(
        folder, {input},
        Conversion(output, 3,
                   {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"}), Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"})}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    std::string format;
    convtest::Execute(
        {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", output}, &format);
    EXPECT_EQ(format, "matroska,webm\n");
    const std::vector<std::string> copied = PacketDigests(output);
    EXPECT_GT(copied.size(), 300u);
    EXPECT_EQ(copied, PacketDigests(input));
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "copy.mkv"}), std::vector<std::string>{});
}

std::string RotatedClip()
{
    const std::string plain = convtest::Clip("plain3.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t",
                                                            "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    return convtest::Clip("rotated90.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}

// The output shows as the input does: its first frame as ffmpeg turns it
// by the display matrix, or as stored where the container has none.
void ExpectShownAsTheInput(const std::string& input, const std::string& output)
{
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    const convtest::StreamInfo* video = info.First("video");
    ASSERT_NE(video, nullptr);
    // As displayed: a quarter turn swaps the sides.
    int width = video->width;
    int height = video->height;
    if (std::abs(video->rotation) % 180 == 90)
        std::swap(width, height);
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
    const cv::Mat expected = convtest::FirstFrame(input, fs::path(output).stem().string() + "-input");
    const cv::Mat shown = convtest::FirstFrame(output, fs::path(output).stem().string() + "-shown");
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_LT(cv::norm(shown, expected, cv::NORM_L1) / static_cast<double>(expected.total() * 3), 8.0);
}

class ConverterRotated : public ::testing::TestWithParam<const char*>
{
};

TEST_P(ConverterRotated, ComesOutUpright)
{
    const std::string extension = GetParam();
    const std::string folder = CaseFolder("rotated_" + extension);
    const std::string input = CopyInto(RotatedClip(), folder, "input.mp4");
    const std::string output = folder + "/upright." + extension;
    const std::string before = ReadFile(input);
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, extension == "mp4" ? 0 : 3, {}));
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    ExpectShownAsTheInput(input, output);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConverterRotated, ::testing::Values("mp4", "mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A cancelled run is no finished conversion: its part is kept as
// "<name>-partial.<ext>" (never under the chosen name, even with no file
// there) and the program ends with a failure status.
TEST(ConverterProgram, CancelMidwayKeepsAShorterValidFileAndNoWorkFiles)
{
    const std::string clip =
        convtest::Clip("long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=44100", "-t", "40", "-c:v", "libx264", "-preset",
                                    "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const std::string folder = CaseFolder("cancel");
    const std::string input = CopyInto(clip, folder, "input.mp4");
    const std::string before = ReadFile(input);
    const std::string output = folder + "/part.mp4";
    const std::string part = folder + "/part-partial.mp4";
    std::vector<std::string> script =
        Conversion(output, 0, {Tab({"selecttext", "ID_CBVIDEOPRESET", "VerySlow"})}, "cancelled: " + part);
    script.insert(script.end() - 1, Tab({"exists", output, "0"}));
    script.push_back(Tab({"cancelmodeless", "CompressVideo", "ID_GAUGEPRG", "5", "ID_BUTTON1"}));
    const ProgramRun run = RunConverter(folder, {input}, script);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1) << "crashed or hung";
    EXPECT_FALSE(convtest::FileExists(output));
    const convtest::MediaInfo info = convtest::Probe(part);
    EXPECT_TRUE(info.ok);
    EXPECT_GT(info.duration, 0.5);
    EXPECT_LT(info.duration, 39.0);
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "part-partial.mp4"}), std::vector<std::string>{});
}

// The wrapper that starts the converter with the folder as a read-only
// file system: a mount namespace of its own (a user namespace too when the
// tests do not run as root).
std::vector<std::string> ReadOnlyFolder(const std::string& folder)
{
    return {
        "unshare", geteuid() == 0 ? "-m" : "-rm", "--", "sh", "-c", "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"",
        folder};
}

// Cases that must write nothing: the exit status is not 0, no file appears
// and the files that were there stay as they were.
struct RefusalCase
{
    const char* name;
    std::vector<std::string> arguments;  // "@" stands for the input's path
    std::vector<std::string> script;     // "@" in a field: the case's folder
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

std::string Expand(const std::string& text, const std::string& folder)
{
    std::string result;
    for (char ch : text)
        result += ch == '@' ? folder : std::string(1, ch);
    return result;
}

TEST_P(ConverterRefusal, EndsWithoutWritingAnything)
{
    const RefusalCase& c = GetParam();
    const std::string folder = CaseFolder(c.name);
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    fs::create_directories(folder + "/videos");
    CopyInto(SourceClip(), folder + "/videos", "input.mp4");
    fs::create_directories(folder + "/locked");
    std::ofstream(folder + "/notes.txt") << "not a video";
    std::ofstream(folder + "/existing.mkv") << "an older result";
    const std::string before = ReadFile(input);
    std::vector<std::string> arguments;
    for (const std::string& arg : c.arguments)
        arguments.push_back(arg == "@" ? input : Expand(arg, folder));
    std::vector<std::string> script;
    for (const std::string& line : c.script)
        script.push_back(Expand(line, folder));

    // The locked folder is a read-only file system, for the converter
    // alone (a mount namespace of its own; root ignores permissions).
    RunOptions options;
    options.wrapper = ReadOnlyFolder(folder + "/locked");
    const ProgramRun run = RunConverter(folder, arguments, script, options);

    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1) << "crashed or hung";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(ReadFile(folder + "/existing.mkv"), "an older result");
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "notes.txt", "existing.mkv"}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(folder + "/locked"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterRefusal,
    ::testing::Values(
        // The save dialog starts beside the input (not in the working
        // folder) with a free name: input.mp4 is the input itself.
        RefusalCase{"save_cancelled",
                    {"@/videos/input.mp4"},
                    {Tab({"expect", "Save video file"}), Tab({"defaultdir", "@/videos"}),
                     Tab({"defaultfile", "input-2.mp4"}), Tab({"filetype", "MP4 video (*.mp4)"}),
                     Tab({"filetype", "WebM video (*.webm)"}), Tab({"filetype", "QuickTime video (*.mov)"}),
                     Tab({"filetype", "Matroska video (*.mkv)"}), Tab({"return", "cancel"})}},
        RefusalCase{"options_cancelled",
                    {"@"},
                    {Tab({"expect", "Save video file"}), Tab({"choose", "@/out.mp4", "0"}),
                     Tab({"expect", "CompressionAudioVideoOption"}), Tab({"click", "ID_BTCANCEL"})}},
        RefusalCase{"options_closed",
                    {"@"},
                    {Tab({"expect", "Save video file"}), Tab({"choose", "@/out.mp4", "0"}),
                     Tab({"expect", "CompressionAudioVideoOption"}), "closebox"}},
        RefusalCase{"no_argument", {}, {Tab({"expect", "Open video file"}), Tab({"return", "cancel"})}},
        RefusalCase{"missing_path", {"@/gone.mp4"}, {Tab({"expect", "Open video file"}), Tab({"return", "cancel"})}},
        RefusalCase{"not_a_video",
                    {"@/notes.txt"},
                    {"message", Tab({"contains", "notes.txt cannot be converted"}), Tab({"return", "ok"})}},
        // A read-only folder is refused when it is chosen, with the reason,
        // and the save dialog comes back.
        RefusalCase{"read_only_folder",
                    {"@"},
                    {Tab({"expect", "Save video file"}), Tab({"choose", "@/locked/out.mp4", "0"}), "message",
                     Tab({"contains", "cannot be written in @/locked: Read-only file system"}), Tab({"return", "ok"}),
                     Tab({"expect", "Save video file"}), Tab({"defaultdir", "@/locked"}), Tab({"return", "cancel"})}},
        // The input offered back as the output, by its own name and by a
        // name the filter completes: refused, asked again.
        RefusalCase{"input_as_output",
                    {"@"},
                    {Tab({"expect", "Save video file"}), Tab({"choose", "@/input.mp4", "0"}), "message",
                     Tab({"contains", "cannot replace"}), Tab({"return", "ok"}), Tab({"expect", "Save video file"}),
                     Tab({"choose", "@/input", "0"}), "message", Tab({"contains", "cannot replace"}),
                     Tab({"return", "ok"}), Tab({"expect", "Save video file"}), Tab({"return", "cancel"})}},
        // An existing file is replaced only when the user says so.
        RefusalCase{"replace_refused",
                    {"@"},
                    {Tab({"expect", "Save video file"}), Tab({"choose", "@/existing", "3"}), "message",
                     Tab({"contains", "already exists"}), Tab({"return", "no"}), Tab({"expect", "Save video file"}),
                     Tab({"return", "cancel"})}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Clips for the span and stream cases, 10 s unless said.
std::string SpanClip(const std::string& kind)
{
    const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    if (kind == "onekey")  // a single key frame, at 0 s
        return convtest::Clip(
            "span_onekey.mp4",
            join({picture, tone, {"-t", "10", "-c:v", "libx264", "-g", "1000", "-pix_fmt", "yuv420p", "-c:a", "aac"}}));
    if (kind == "key1s")  // a key frame each second
        return convtest::Clip("span_key1s.mp4", join({picture,
                                                      tone,
                                                      {"-t", "10", "-c:v", "libx264", "-g", "25", "-keyint_min", "25",
                                                       "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac"}}));
    if (kind == "key2s")  // a key frame every two seconds
        return convtest::Clip("span_key2s.mp4", join({picture,
                                                      tone,
                                                      {"-t", "10", "-c:v", "libx264", "-g", "50", "-keyint_min", "50",
                                                       "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac"}}));
    if (kind == "languages")  // English stereo and French 5.1, 6 s
        return convtest::Clip("span_languages.mp4",
                              join({picture,
                                    {"-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:sample_rate=48000",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=660:sample_rate=48000",
                                     "-t",
                                     "6",
                                     "-filter_complex",
                                     "[1]pan=stereo|c0=c0|c1=c0[e];[2]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[f]",
                                     "-map",
                                     "0",
                                     "-map",
                                     "[e]",
                                     "-map",
                                     "[f]",
                                     "-c:v",
                                     "libx264",
                                     "-c:a",
                                     "aac",
                                     "-metadata:s:a:0",
                                     "language=eng",
                                     "-metadata:s:a:1",
                                     "language=fre"}}));
    // An MPEG program stream whose streams start at 10 s, 8 s long.
    return convtest::Clip("span_offset10.mpg", join({picture,
                                                     tone,
                                                     {"-t", "8", "-c:v", "mpeg2video", "-c:a", "mp2",
                                                      "-output_ts_offset", "10", "-f", "mpeg"}}));
}

// One conversion compared with what the ffmpeg command makes of the same
// choice: the same streams (codec kind, languages, channels), the same
// number of frames, start times and durations.
struct SpanCase
{
    const char* name;
    const char* clip;
    std::vector<std::string> options;  // script lines of the options dialog
    std::vector<std::string> before;   // ffmpeg options before -i
    std::vector<std::string> after;    // ffmpeg options after -i
    long videoFrames;                  // what both must have
    double duration;                   // of the video, seconds
    int audioStreams;
    long frameTolerance = 0;
};

void PrintTo(const SpanCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterSpan : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(ConverterSpan, KeepsWhatTheFfmpegCommandKeeps)
{
    const SpanCase& c = GetParam();
    const std::string clip = SpanClip(c.clip);
    const std::string folder = CaseFolder(c.name);
    const std::string inputName = std::string("input.") + fs::path(clip).extension().string().substr(1);
    const std::string input = CopyInto(clip, folder, inputName);
    const std::string before = ReadFile(input);
    const std::string output = folder + "/out.mp4";

    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, 0, c.options));
    EXPECT_EQ(run.status, 0) << ReadFile(folder + "/program.log");
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before) << "the input changed";
    EXPECT_EQ(Leftovers(folder, {inputName, "out.mp4"}), std::vector<std::string>{});

    std::vector<std::string> command = c.before;
    command.push_back("-i");
    command.push_back(clip);
    command.insert(command.end(), c.after.begin(), c.after.end());
    const std::string reference = convtest::Clip(std::string("reference_") + c.name + ".mp4", command);

    const convtest::MediaInfo ours = convtest::Probe(output, true);
    const convtest::MediaInfo theirs = convtest::Probe(reference, true);
    ASSERT_TRUE(ours.ok) << run.report;
    ASSERT_TRUE(theirs.ok);
    ASSERT_EQ(ours.Count("video"), 1);
    ASSERT_EQ(theirs.Count("video"), 1);
    EXPECT_EQ(ours.Count("audio"), c.audioStreams);
    EXPECT_EQ(theirs.Count("audio"), c.audioStreams);
    const convtest::StreamInfo& video = *ours.First("video");
    EXPECT_NEAR(video.frames, c.videoFrames, c.frameTolerance);
    EXPECT_EQ(video.frames, theirs.First("video")->frames);
    EXPECT_NEAR(video.duration, c.duration, 0.1);
    EXPECT_NEAR(video.duration, theirs.First("video")->duration, 0.05);
    std::vector<const convtest::StreamInfo*> ourAudio;
    std::vector<const convtest::StreamInfo*> theirAudio;
    for (const convtest::StreamInfo& s : ours.streams)
        if (s.type == "audio")
            ourAudio.push_back(&s);
    for (const convtest::StreamInfo& s : theirs.streams)
        if (s.type == "audio")
            theirAudio.push_back(&s);
    for (size_t i = 0; i < ourAudio.size() && i < theirAudio.size(); ++i)
    {
        SCOPED_TRACE("audio stream " + std::to_string(i));
        EXPECT_EQ(ourAudio[i]->language, theirAudio[i]->language);
        EXPECT_EQ(ourAudio[i]->channels, theirAudio[i]->channels);
        EXPECT_NEAR(ourAudio[i]->duration, theirAudio[i]->duration, 0.06);
        // Sound and picture stay together: both start where ffmpeg's do.
        EXPECT_NEAR(ourAudio[i]->startTime, theirAudio[i]->startTime, 0.03);
    }
    EXPECT_NEAR(video.startTime, theirs.First("video")->startTime, 0.03);
    EXPECT_LT(video.startTime, 0.05);
}

const std::vector<std::string> kCut = {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}),
                                       Tab({"time", "ID_STENDMOVIE", "0", "0", "5"})};
std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<std::string> more)
{
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterSpan,
    ::testing::Values(
        // Re-encoded: decoded from the key frame before the start, exactly
        // the span, sound and picture aligned.
        SpanCase{"cut_single_key_frame", "onekey", kCut, {"-ss", "2"}, {"-t", "3"}, 75, 3.0, 1},
        SpanCase{"cut_key_frame_each_second", "key1s", kCut, {"-ss", "2"}, {"-t", "3"}, 75, 3.0, 1},
        // Copied: from the key frame at the start; the frames the last
        // ones need are kept, as ffmpeg keeps them.
        SpanCase{
            "cut_both_copied",
            "key1s",
            With(kCut, {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}),
            {"-ss", "2"},
            {"-t", "3", "-c", "copy"},
            77,
            3.08,
            1},
        // A start between key frames: the copy starts at the key frame
        // before it, which the output's edit list then hides.
        SpanCase{"cut_both_copied_between_key_frames",
                 "key2s",
                 {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "3"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "5"}),
                  Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})},
                 {"-ss", "3", "-to", "5"},
                 {"-map", "0", "-c", "copy"},
                 52,
                 2.16,
                 1},
        SpanCase{"cut_audio_copied",
                 "key1s",
                 With(kCut, {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}),
                 {"-ss", "2"},
                 {"-t", "3", "-c:a", "copy"},
                 75,
                 3.0,
                 1},
        // The time fields and the slider show one span, and the output
        // holds it: a typed end that passes a time before the start on its
        // way; the end's hours spun down (to 23); the start's hours spun up
        // and the end's down.
        SpanCase{"typed_end",
                 "key1s",
                 {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "0"}),
                  Tab({"expecttime", "ID_STENDMOVIE", "0", "0", "0"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "7"})},
                 {"-ss", "2"},
                 {"-t", "5"},
                 125,
                 5.0,
                 1},
        SpanCase{"end_hours_spun_down",
                 "key1s",
                 {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}), Tab({"time", "ID_STENDMOVIE", "23", "0", "10"}),
                  Tab({"time", "ID_STENDMOVIE", "22", "0", "10"}), Tab({"time", "ID_STENDMOVIE", "21", "0", "10"}),
                  Tab({"click", "ID_BTPREVIEW"}), Tab({"expecttime", "ID_STENDMOVIE", "0", "0", "10"})},
                 {"-ss", "2"},
                 {"-t", "8"},
                 200,
                 8.0,
                 1},
        SpanCase{"start_up_end_down",
                 "key1s",
                 {Tab({"time", "ID_STSTARTMOVIE", "1", "0", "0"}), Tab({"time", "ID_STSTARTMOVIE", "2", "0", "0"}),
                  Tab({"time", "ID_STENDMOVIE", "23", "0", "10"}), Tab({"time", "ID_STENDMOVIE", "22", "0", "10"}),
                  Tab({"click", "ID_BTPREVIEW"}), Tab({"expecttime", "ID_STSTARTMOVIE", "0", "0", "9"}),
                  Tab({"expecttime", "ID_STENDMOVIE", "0", "0", "10"})},
                 {"-ss", "9"},
                 {"-t", "1"},
                 25,
                 1.0,
                 1},
        // Every audio track, with its language, copied or encoded.
        SpanCase{"every_track_copied",
                 "languages",
                 {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})},
                 {},
                 {"-map", "0", "-c:a", "copy"},
                 150,
                 6.0,
                 2},
        SpanCase{"every_track_both_copied",
                 "languages",
                 {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})},
                 {},
                 {"-map", "0", "-c", "copy"},
                 150,
                 6.0,
                 2},
        SpanCase{"every_track_encoded", "languages", {}, {}, {"-map", "0"}, 150, 6.0, 2},
        // A program stream starting at 10 s starts at 0, its streams keeping
        // their offset.
        SpanCase{"program_stream_start", "offset10", {}, {}, {}, 200, 8.0, 1},
        SpanCase{"program_stream_start_copied",
                 "offset10",
                 {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"})},
                 {},
                 {"-c:v", "copy"},
                 200,
                 8.0,
                 1},
        SpanCase{"program_stream_start_both_copied",
                 "offset10",
                 {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})},
                 {},
                 {"-c", "copy"},
                 200,
                 8.0,
                 1}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// An odd frame size in 4:4:4: kept where the encoder takes it at 4:2:0,
// else padded to even numbers with the edges repeated.
struct OddSizeCase
{
    const char* name;
    const char* output;
    int filter;
    const char* codec;
    int width;
    int height;
};

void PrintTo(const OddSizeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterOddSize : public ::testing::TestWithParam<OddSizeCase>
{
};

TEST_P(ConverterOddSize, IsEncoded)
{
    const OddSizeCase& c = GetParam();
    const std::string clip =
        convtest::Clip("odd444.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                                      "sine=frequency=440:sample_rate=44100", "-t", "4", "-vf", "scale=321:241", "-c:v",
                                      "libx264", "-pix_fmt", "yuv444p", "-c:a", "aac"});
    const std::string folder = CaseFolder(c.name);
    const std::string input = CopyInto(clip, folder, "input.mp4");
    const std::string output = folder + "/" + c.output;
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, c.filter, {}));
    EXPECT_EQ(run.status, 0) << ReadFile(folder + "/program.log");
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output, true);
    ASSERT_TRUE(info.ok) << run.report;
    const convtest::StreamInfo* video = info.First("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, c.codec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(video->frames, 100);
    EXPECT_EQ(info.Count("audio"), 1);
    EXPECT_NEAR(info.duration, 4.0, 0.1);
    // The repeated edge continues the picture: the last column is the one
    // before it.
    const cv::Mat frame = convtest::FirstFrame(output, std::string("odd_") + c.name);
    ASSERT_EQ(frame.cols, c.width);
    const cv::Mat last = frame.col(frame.cols - 1);
    const cv::Mat before = frame.col(frame.cols - 2);
    EXPECT_LT(cv::norm(last, before, cv::NORM_L1) / last.total(), 12.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ConverterOddSize,
                         ::testing::Values(OddSizeCase{"h264_padded", "odd.mp4", 0, "h264", 322, 242},
                                           OddSizeCase{"vp9_kept", "odd.webm", 1, "vp9", 321, 241}),
                         [](const ::testing::TestParamInfo<OddSizeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ConverterProgram, AColonInARelativeNameIsAFileNotAProtocol)
{
    const std::string folder = CaseFolder("colon");
    CopyInto(SourceClip(), folder, "a:b.mp4");
    const std::string output = folder + "/out.mp4";
    const ProgramRun run = RunConverter(folder, {"a:b.mp4"}, Conversion(output, 0, {}));
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_TRUE(convtest::Probe(output).ok);
}

TEST(ConverterProgram, WorkFileNamesNeverTouchTheUsersFiles)
{
    const std::string folder = CaseFolder("user_files");
    // The input is called temp.mp4 and a temp_audio.mp4 of the user's lies
    // beside the output: a cut and a split run there.
    const std::string input = CopyInto(SourceClip(), folder, "temp.mp4");
    std::ofstream(folder + "/temp_audio.mp4") << "the user's own file";
    const std::string inputBytes = ReadFile(input);
    ProgramRun run = RunConverter(
        folder, {input},
        Conversion(folder + "/cut.mp4", 0,
                   {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "5"})}));
    EXPECT_EQ(run.status, 0) << run.report;
    run = RunConverter(folder, {input},
                       Conversion(folder + "/split.mp4", 0, {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}));
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(ReadFile(input), inputBytes);
    EXPECT_EQ(ReadFile(folder + "/temp_audio.mp4"), "the user's own file");
    EXPECT_NEAR(convtest::Probe(folder + "/cut.mp4").duration, 3.0, 0.35);
    EXPECT_TRUE(convtest::Probe(folder + "/split.mp4").ok);
    EXPECT_EQ(Leftovers(folder, {"temp.mp4", "temp_audio.mp4", "cut.mp4", "split.mp4"}), std::vector<std::string>{});
}

TEST(ConverterProgram, AnOldOutputSurvivesAnUndecodableInput)
{
    const std::string folder = CaseFolder("undecodable");
    std::ofstream(folder + "/broken.mp4") << std::string(4096, 'x');
    const std::string old = folder + "/old.mp4";
    std::ofstream(old) << "the previous result";
    // The input is read first: one message, before any other dialog.
    const ProgramRun run =
        RunConverter(folder, {folder + "/broken.mp4"},
                     {"message", Tab({"contains", "broken.mp4 cannot be converted"}), Tab({"return", "ok"})});
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1);
    EXPECT_EQ(ReadFile(old), "the previous result");
    EXPECT_EQ(Leftovers(folder, {"broken.mp4", "old.mp4"}), std::vector<std::string>{});
}

// Inputs the converter cannot convert: one message naming the file and the
// reason, before any other dialog, and exit 1.
struct UnreadableCase
{
    const char* name;
    const char* file;
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterUnreadable : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P(ConverterUnreadable, IsToldAtOnce)
{
    const UnreadableCase& c = GetParam();
    const std::string folder = CaseFolder(c.name);
    const std::string path = folder + "/" + c.file;
    const std::string name = c.name;
    if (name == "text")
        std::ofstream(path) << "This is a text file, not a video.\n";
    else if (name == "random")
    {
        std::ofstream out(path, std::ios::binary);
        unsigned state = 12345;
        for (int i = 0; i < 200000; ++i)
        {
            state = state * 1103515245u + 12345u;
            out.put(static_cast<char>(state >> 16));
        }
    }
    else if (name == "truncated")
    {
        const std::string whole = ReadFile(SourceClip());
        std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    else if (name == "edit_list_claims_billions")
        fs::copy_file(std::string(LV_REGRESSIONS_DIR) + "/metadata/mp4-edit-list-claiming-4-billion-entries", path);
    else
        convtest::Execute({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100", "-t", "3", "-c:a", "aac", path});
    const std::string before = ReadFile(path);
    const ProgramRun run =
        RunConverter(folder, {path},
                     {"message", Tab({"contains", path + " cannot be converted: " + c.reason}), Tab({"return", "ok"})});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Leftovers(folder, {c.file}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConverterUnreadable,
    ::testing::Values(UnreadableCase{"text", "notes.mp4", "it is not a video the converter can read"},
                      UnreadableCase{"random", "noise.mp4", "it is not a video"},
                      UnreadableCase{"truncated", "half.mp4", "it is not a video the converter can read"},
                      UnreadableCase{"audio_only", "tone.mp4", "it holds sound only, no picture"},
                      // An edit list claiming 4 billion entries in 1.7 KB, which
                      // held each MediaInfo query for over a minute.
                      UnreadableCase{"edit_list_claims_billions", "claims.mp4",
                                     "it is not a video the converter can read"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

// The file type of the save dialog chooses the format; the name follows it.
TEST(ConverterProgram, TheChosenFileTypeDecidesTheFormat)
{
    const std::string folder = CaseFolder("file_type");
    const std::string input = CopyInto(SourceClip(), folder, "clip.mkv");
    // The name offered ends in .mp4; WebM is chosen.
    std::vector<std::string> script = Conversion(folder + "/clip.webm", 1, {});
    script[1] = Tab({"choose", folder + "/clip.mp4", "1"});
    script.insert(script.begin() + 1, Tab({"defaultfile", "clip.mp4"}));
    const ProgramRun run = RunConverter(folder, {input}, script);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_FALSE(convtest::FileExists(folder + "/clip.mp4"));
    const convtest::MediaInfo info = convtest::Probe(folder + "/clip.webm");
    ASSERT_TRUE(info.ok);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_EQ(info.First("video")->codec, "vp9");
    EXPECT_EQ(Leftovers(folder, {"clip.mkv", "clip.webm"}), std::vector<std::string>{});
}

// The options dialog of the real program ended by the keyboard alone:
// Return, typed through the X server into whatever control has the focus,
// is its OK.
TEST(ConverterProgram, ReturnInTheOptionsConverts)
{
    const std::string folder = CaseFolder("options_return");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const std::string output = folder + "/typed.mkv";
    const std::vector<std::string> script{Tab({"expect", "Save video file"}),
                                          Tab({"choose", output, "3"}),
                                          Tab({"expect", "CompressionAudioVideoOption"}),
                                          "awaitclose",
                                          "message",
                                          Tab({"contains", "has been converted"}),
                                          Tab({"return", "ok"})};
    RunOptions options;
    bool typed = false;
    options.whileRunning = [&](pid_t) {
        if (typed)
            return;
        std::string window;
        convtest::Execute({"xdotool", "search", "--onlyvisible", "--name", "Conversion options"}, &window);
        window = window.substr(0, window.find('\n'));
        if (window.empty())
            return;
        // A moment for the dialog to take its first focus.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        convtest::Execute({"xdotool", "windowfocus", "--sync", window});
        convtest::Execute({"xdotool", "key", "Return"});
        typed = true;
    };
    const ProgramRun run = RunConverter(folder, {input}, script, options);
    EXPECT_TRUE(typed) << "the options dialog never showed";
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.Count("video"), 1);
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "typed.mkv"}), std::vector<std::string>{});
}

struct TypedCase
{
    const char* name;  // typed in the save dialog, beside the input
    int filter;        // the type selected: MP4
    const char* videoCodec;
};

void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterTypedExtension : public ::testing::TestWithParam<TypedCase>
{
};

// A name typed with the extension of an offered container chooses that
// container, whichever type is selected.
TEST_P(ConverterTypedExtension, ChoosesItsContainer)
{
    const TypedCase& c = GetParam();
    const std::string folder = CaseFolder(std::string("typed_") + c.name);
    const std::string input = CopyInto(SourceClip(), folder, "clip.mp4");
    const std::string output = folder + "/" + c.name;
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, c.filter, {}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output);
    ASSERT_TRUE(info.ok);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_EQ(info.First("video")->codec, c.videoCodec);
    std::string format;
    convtest::Execute(
        {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "default=nw=1:nk=1", output}, &format);
    EXPECT_EQ(format, "matroska,webm\n");
    EXPECT_EQ(Leftovers(folder, {"clip.mp4", c.name}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, ConverterTypedExtension,
                         ::testing::Values(TypedCase{"typed.webm", 0, "vp9"}, TypedCase{"copie.mkv", 0, "h264"}),
                         [](const ::testing::TestParamInfo<TypedCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// The 40 s clip the interrupted runs work on.
std::string LongClip()
{
    return convtest::Clip("long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100", "-t", "40", "-c:v", "libx264", "-preset",
                                       "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}

// A cancelled run never replaces a file: the old one stays, the part goes
// beside it under a free name, and the message names it.
TEST(ConverterProgram, CancelKeepsTheReplacedFileAndNamesThePart)
{
    const std::string folder = CaseFolder("cancel_replace");
    const std::string input = CopyInto(LongClip(), folder, "input.mp4");
    std::ofstream(folder + "/keep.mp4") << "the old content";
    std::ofstream(folder + "/keep-partial.mp4") << "another file of the user's";
    const std::string part = folder + "/keep-partial-2.mp4";
    const ProgramRun run = RunConverter(
        folder, {input},
        {Tab({"expect", "Save video file"}), Tab({"choose", folder + "/keep.mp4", "0"}), "message",
         Tab({"contains", "already exists"}), Tab({"return", "yes"}), Tab({"expect", "CompressionAudioVideoOption"}),
         Tab({"selecttext", "ID_CBVIDEOPRESET", "VerySlow"}), Tab({"click", "ID_BTOK"}), "message",
         Tab({"contains", "cancelled: " + part}), Tab({"exists", part, "1"}), Tab({"return", "ok"}),
         Tab({"cancelmodeless", "CompressVideo", "ID_GAUGEPRG", "3", "ID_BUTTON1"})});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1) << "crashed or hung";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(folder + "/keep.mp4"), "the old content");
    EXPECT_EQ(ReadFile(folder + "/keep-partial.mp4"), "another file of the user's");
    const convtest::MediaInfo info = convtest::Probe(part);
    ASSERT_TRUE(info.ok);
    EXPECT_GT(info.duration, 0.5);
    EXPECT_LT(info.duration, 39.0);
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "keep.mp4", "keep-partial.mp4", "keep-partial-2.mp4"}),
              std::vector<std::string>{});
}

// Work files beside the output, while the conversion writes them.
std::vector<std::string> WorkFiles(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".lumivex-convert-", 0) == 0)
            found.push_back(entry.path().string());
    return found;
}

// SIGTERM, SIGINT and SIGHUP end a conversion cleanly: no work file, no
// output, exit 1, the input as it was.
class ConverterStopSignal : public ::testing::TestWithParam<int>
{
};

TEST_P(ConverterStopSignal, DuringTheConversionLeavesNothing)
{
    const int number = GetParam();
    const std::string folder = CaseFolder("signal_" + std::to_string(number));
    const std::string input = CopyInto(LongClip(), folder, "input.mp4");
    const std::string before = ReadFile(input);
    bool sent = false;
    RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        if (sent)
            return;
        // Short-lived work files (the folder's write probe) may go between
        // the listing and the size.
        bool writing = false;
        for (const std::string& file : WorkFiles(folder))
        {
            std::error_code gone;
            const auto size = fs::file_size(file, gone);
            writing = writing || (!gone && size > 100000);
        }
        if (writing)
        {
            kill(pid, number);
            sent = true;
        }
    };
    const ProgramRun run = RunConverter(folder, {input},
                                        {Tab({"expect", "Save video file"}), Tab({"choose", folder + "/out.mp4", "0"}),
                                         Tab({"expect", "CompressionAudioVideoOption"}), Tab({"click", "ID_BTOK"})},
                                        options);
    EXPECT_TRUE(sent);
    EXPECT_EQ(run.signal, 0) << "killed by the signal";
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(Leftovers(folder, {"input.mp4"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ConverterStopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(strsignal(info.param)); });

TEST(ConverterProgram, AStopSignalInTheOptionsRemovesThePreviewFile)
{
    const std::string folder = CaseFolder("signal_options");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const ProgramRun run =
        RunConverter(folder, {input},
                     {Tab({"expect", "Save video file"}), Tab({"choose", folder + "/out.mp4", "0"}),
                      Tab({"expect", "CompressionAudioVideoOption"}), Tab({"raise", std::to_string(SIGTERM)}), "done"});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Leftovers(folder, {"input.mp4"}), std::vector<std::string>{});
}

// The work files of a run that was killed are removed by the next run; those
// of a running converter, and the user's files, stay.
TEST(ConverterProgram, WorkFilesOfKilledRunsAreRemoved)
{
    const std::string folder = CaseFolder("stale");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    pid_t dead = 0;
    {
        char name[] = "true";
        char* argv[] = {name, nullptr};
        posix_spawnp(&dead, "true", nullptr, nullptr, argv, environ);
        waitpid(dead, nullptr, 0);
    }
    const std::string stale = ".lumivex-convert-" + std::to_string(dead) + "-0.mp4";
    const std::string alive = ".lumivex-convert-" + std::to_string(getpid()) + "-0.mp4";
    std::ofstream(folder + "/" + stale) << "left by a killed run";
    std::ofstream(folder + "/" + alive) << "a running converter's";
    std::ofstream(folder + "/.lumivex-convert-notes.mp4") << "the user's";
    const fs::path temp = fs::path(folder) / "home" / "Lumivex" / "temp";
    fs::create_directories(temp);
    std::ofstream(temp / ("video_temp_" + std::to_string(dead) + ".mp4")) << "an old preview";
    const ProgramRun run = RunConverter(folder, {input}, Conversion(folder + "/out.mp4", 0, {}));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "out.mp4", alive, ".lumivex-convert-notes.mp4"}),
              std::vector<std::string>{});
}

// A file-size limit fails the write like a full disk: the reason is told,
// the file being replaced stays, no work file is left. Encoded, and both
// streams copied by the in-process tool.
class ConverterSizeLimit : public ::testing::TestWithParam<bool>
{
};

TEST_P(ConverterSizeLimit, IsReportedAndLosesNothing)
{
    const bool copied = GetParam();
    const std::string folder = CaseFolder(copied ? "size_limit_copied" : "size_limit");
    const std::string input = CopyInto(LongClip(), folder, "input.mp4");
    std::ofstream(folder + "/old.mp4") << "the previous result";
    RunOptions options;
    options.wrapper = {"prlimit", "--fsize=3000000", "--"};
    std::vector<std::string> script = {Tab({"expect", "Save video file"}),
                                       Tab({"choose", folder + "/old.mp4", "0"}),
                                       "message",
                                       Tab({"contains", "already exists"}),
                                       Tab({"return", "yes"}),
                                       Tab({"expect", "CompressionAudioVideoOption"})};
    if (copied)
        script.insert(script.end(),
                      {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}), Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})});
    script.insert(script.end(),
                  {Tab({"click", "ID_BTOK"}), "message", Tab({"contains", "Writing the converted video in " + folder}),
                   Tab({"contains", "File too large"}), Tab({"return", "ok"})});
    const ProgramRun run = RunConverter(folder, {input}, script, options);
    EXPECT_EQ(run.signal, 0) << "killed by the signal";
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(folder + "/old.mp4"), "the previous result");
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "old.mp4"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, ConverterSizeLimit, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "copied" : "encoded");
});
}

TEST(ConverterProgram, NothingWaitsForMediaInfo)
{
    // MediaInfo held by a damaged file (here a stand-in library that
    // answers only once its gate file is gone): the converter asks for the
    // output file all the same, and a rotated clip is converted to the end
    // and comes out upright, its turn read from the display matrix.
    const std::string folder = CaseFolder("mediainfo_waits");
    const std::string input = CopyInto(RotatedClip(), folder, "input.mp4");
    const std::string output = folder + "/upright.mkv";
    CMediaInfoGate gate(folder + "/gate");
    const char* path = std::getenv("LD_LIBRARY_PATH");
    const std::string previous = path != nullptr ? path : "";
    setenv("LD_LIBRARY_PATH", (std::string(LV_FAKE_MEDIAINFO_DIR) + (previous.empty() ? "" : ":" + previous)).c_str(),
           1);
    setenv("LUMIVEX_FAKE_MEDIAINFO_GATE", gate.Path().c_str(), 1);
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, 3, {}));
    setenv("LD_LIBRARY_PATH", previous.c_str(), 1);
    unsetenv("LUMIVEX_FAKE_MEDIAINFO_GATE");
    gate.Finish();
    EXPECT_FALSE(gate.Released()) << "the converter waited for MediaInfo";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(run.status, 0);
    ExpectShownAsTheInput(input, output);
}

namespace
{
// Transport streams (no index) of 6 s: one key frame, the first picture
// (as a broadcast recording may have), or one a second.
std::string TransportClip(const std::string& kind)
{
    const std::vector<std::string> common = {"-f",
                                             "lavfi",
                                             "-i",
                                             "testsrc2=size=320x240:rate=25",
                                             "-f",
                                             "lavfi",
                                             "-i",
                                             "sine=frequency=440:sample_rate=48000",
                                             "-t",
                                             "6",
                                             "-c:v",
                                             "libx264",
                                             "-pix_fmt",
                                             "yuv420p",
                                             "-sc_threshold",
                                             "0"};
    std::vector<std::string> arguments = common;
    if (kind == "onekey")
        arguments.insert(arguments.end(), {"-g", "1000"});
    else if (kind == "key1s")
        arguments.insert(arguments.end(), {"-g", "25"});
    else  // its one key frame 4 s in
        arguments.insert(arguments.end(), {"-g", "1000", "-force_key_frames", "4"});
    arguments.insert(arguments.end(), {"-c:a", "aac", "-f", "mpegts"});
    const std::string whole = convtest::Clip("transport_" + kind + ".ts", arguments);
    if (kind != "latekey")
        return whole;
    // Recorded from inside a group of pictures: from about 2 s on, so that
    // nothing decodes before the key frame 2 s after the recording's start.
    const std::string cut = convtest::PathIn("transport_latekey_cut.ts");
    if (!convtest::FileExists(cut))
    {
        const std::string bytes = ReadFile(whole);
        std::ofstream(cut, std::ios::binary) << bytes.substr(bytes.size() / 3 / 188 * 188);
    }
    return cut;
}

const std::vector<std::string> kVideoCopied = {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"})};
const std::vector<std::string> kBothCopied = {Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}),
                                              Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})};

// A cut through the program: the picture and the sound of the span, each
// mix of copy and encode alike.
struct CutCase
{
    const char* name;
    std::function<std::string()> clip;
    int start;
    int end;
    std::vector<std::string> modes;  // script lines choosing copies
    long frames;                     // the span's frames
    long extraFrames;                // a copy may keep a few past the end
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConverterCut : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(ConverterCut, KeepsThePictureAndSoundOfTheSpan)
{
    const CutCase& c = GetParam();
    const std::string clip = c.clip();
    const std::string folder = CaseFolder(c.name);
    const std::string inputName = "input" + fs::path(clip).extension().string();
    const std::string input = CopyInto(clip, folder, inputName);
    const std::string output = folder + "/out.mp4";
    std::vector<std::string> options = {Tab({"time", "ID_STSTARTMOVIE", "0", "0", std::to_string(c.start)}),
                                        Tab({"time", "ID_STENDMOVIE", "0", "0", std::to_string(c.end)})};
    options.insert(options.end(), c.modes.begin(), c.modes.end());
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, 0, options));
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(output, true);
    ASSERT_TRUE(info.ok) << run.report;
    const convtest::StreamInfo* video = info.First("video");
    const convtest::StreamInfo* audio = info.First("audio");
    ASSERT_NE(video, nullptr) << "the picture was lost";
    ASSERT_NE(audio, nullptr);
    EXPECT_GE(video->frames, c.frames);
    EXPECT_LE(video->frames, c.frames + c.extraFrames);
    const double seconds = c.end - c.start;
    EXPECT_NEAR(video->duration, seconds, c.extraFrames > 0 ? 0.25 : 0.05);
    EXPECT_NEAR(audio->duration, seconds, 0.1);
    EXPECT_LT(std::abs(video->startTime), 0.06);
    EXPECT_NEAR(audio->startTime, video->startTime, 0.06);
    EXPECT_EQ(Leftovers(folder, {inputName, "out.mp4"}), std::vector<std::string>{});
}

std::string OneKeyFrameClip()
{
    return SpanClip("onekey");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterCut,
    ::testing::Values(
        // One key frame at 0 s: a copied picture starts there, hidden by
        // the edit list before 7 s, the encoded sound at 7 s.
        CutCase{"mp4_one_key_frame_video_copied", OneKeyFrameClip, 7, 9, kVideoCopied, 50, 3},
        CutCase{"mp4_one_key_frame_both_copied", OneKeyFrameClip, 7, 9, kBothCopied, 50, 3},
        // Transport streams: the picture of the span is there from its
        // first frame, whichever way it goes.
        CutCase{"ts_one_key_frame_encoded", [] { return TransportClip("onekey"); }, 1, 3, {}, 50, 0},
        CutCase{"ts_one_key_frame_video_copied", [] { return TransportClip("onekey"); }, 1, 3, kVideoCopied, 50, 3},
        CutCase{"ts_one_key_frame_both_copied", [] { return TransportClip("onekey"); }, 1, 3, kBothCopied, 50, 3},
        CutCase{"ts_key_frame_each_second_encoded", [] { return TransportClip("key1s"); }, 1, 3, {}, 50, 0}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

// A span in which no picture can be decoded is refused with the reason;
// nothing is written.
class ConverterCutWithoutPicture : public ::testing::TestWithParam<bool>
{
};

TEST_P(ConverterCutWithoutPicture, FailsWithTheReason)
{
    const bool copied = GetParam();
    const std::string folder = CaseFolder(copied ? "no_picture_copied" : "no_picture_encoded");
    const std::string input = CopyInto(TransportClip("latekey"), folder, "input.ts");
    std::vector<std::string> script = {Tab({"expect", "Save video file"}), Tab({"choose", folder + "/out.mp4", "0"}),
                                       Tab({"expect", "CompressionAudioVideoOption"}),
                                       Tab({"time", "ID_STSTARTMOVIE", "0", "0", "0"}),
                                       Tab({"time", "ID_STENDMOVIE", "0", "0", "1"})};
    if (copied)
        script.insert(script.end(), kBothCopied.begin(), kBothCopied.end());
    script.insert(script.end(),
                  {Tab({"click", "ID_BTOK"}), "message",
                   Tab({"contains", "No picture of the video between 00:00:00 and 00:00:01"}), Tab({"return", "ok"})});
    const ProgramRun run = RunConverter(folder, {input}, script);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Leftovers(folder, {"input.ts"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, ConverterCutWithoutPicture, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "both_copied" : "encoded");
                         });

// Two converters asked for the same new file: the one that finishes second
// does not replace the other's result; it keeps its own beside it and says
// so.
TEST(ConverterProgram, TheSecondOfTwoConvertersKeepsItsResultBeside)
{
    const std::string shared = CaseFolder("two_converters");
    const std::string first = CaseFolder("two_converters_first");
    const std::string second = CaseFolder("two_converters_second");
    const std::string slow = CopyInto(LongClip(), first, "long.mp4");
    const std::string quick = CopyInto(SourceClip(), second, "short.mp4");
    const std::string output = shared + "/out.mp4";
    const std::string beside = shared + "/out-2.mp4";
    ProgramRun slowRun;
    std::thread slowConverter([&] {
        slowRun = RunConverter(first, {slow},
                               {Tab({"expect", "Save video file"}), Tab({"choose", output, "0"}),
                                Tab({"expect", "CompressionAudioVideoOption"}),
                                Tab({"selecttext", "ID_CBVIDEOPRESET", "VeryFast"}), Tab({"click", "ID_BTOK"}),
                                "message", Tab({"contains", "converted into " + beside + "."}),
                                Tab({"contains", "A file named out.mp4 appeared during the conversion"}),
                                Tab({"exists", beside, "1"}), Tab({"return", "ok"})});
    });
    // The second starts once the first converts, and ends long before it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (WorkFiles(shared).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(WorkFiles(shared).empty()) << "the first converter did not start";
    const ProgramRun quickRun = RunConverter(second, {quick}, Conversion(output, 0, {}));
    EXPECT_FALSE(WorkFiles(shared).empty()) << "the first converter was done first";
    slowConverter.join();
    EXPECT_EQ(quickRun.status, 0);
    EXPECT_TRUE(quickRun.finished) << quickRun.report;
    EXPECT_EQ(slowRun.status, 0);
    EXPECT_TRUE(slowRun.finished) << slowRun.report;
    EXPECT_NEAR(convtest::Probe(output).duration, 6.0, 0.35);
    EXPECT_NEAR(convtest::Probe(beside).duration, 40.0, 0.35);
    EXPECT_EQ(Leftovers(shared, {"out.mp4", "out-2.mp4"}), std::vector<std::string>{});
}

// Links planted where the work file and the folder's write probe once had
// names anyone could foresee: neither is followed, nothing is made at their
// ends, the output is a file of its own.
TEST(ConverterProgram, LinksPlantedAtTheWorkFilesNamesAreNotFollowed)
{
    const std::string folder = CaseFolder("planted_links");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    std::vector<std::string> planted;
    RunOptions options;
    options.whileRunning = [&](pid_t pid) {
        if (!planted.empty())
            return;
        for (const char* extension : {"probe", "mp4"})
            for (int n = 0; n < 3; ++n)
            {
                const std::string name =
                    ".lumivex-convert-" + std::to_string(pid) + "-" + std::to_string(n) + "." + extension;
                fs::create_symlink(folder + "/victim-" + std::to_string(n) + "." + extension, folder + "/" + name);
                planted.push_back(name);
            }
    };
    const ProgramRun run = RunConverter(folder, {input}, Conversion(folder + "/out.mp4", 0, {}), options);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_FALSE(fs::is_symlink(folder + "/out.mp4"));
    EXPECT_NEAR(convtest::Probe(folder + "/out.mp4").duration, 6.0, 0.35);
    std::vector<std::string> expected = {"input.mp4", "out.mp4"};
    expected.insert(expected.end(), planted.begin(), planted.end());
    EXPECT_EQ(Leftovers(folder, expected), std::vector<std::string>{}) << "a file was made through a link";
    for (const std::string& name : planted)
        EXPECT_TRUE(fs::is_symlink(folder + "/" + name)) << name;
}

// A damaged frame costs that frame only, and the user hears of it.
TEST(ConverterProgram, ADamagedFrameIsLeftOutAndTold)
{
    const std::string folder = CaseFolder("damaged_frame");
    const std::string input =
        CopyInto(std::string(LV_CONVERTER_DATA) + "/damaged-first-frame.avi", folder, "input.avi");
    std::vector<std::string> script = Conversion(folder + "/out.mp4", 0, {});
    script.insert(script.end() - 1, Tab({"contains", "could not be decoded were left out: "}));
    const ProgramRun run = RunConverter(folder, {input}, script);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(folder + "/out.mp4", true);
    ASSERT_NE(info.First("video"), nullptr);
    EXPECT_EQ(info.First("video")->frames, 89);
}

// An input that ends before its header says: converted, and the message
// says how much.
TEST(ConverterProgram, AnInputThatEndsEarlySaysHowMuchWasConverted)
{
    const std::string folder = CaseFolder("ends_early");
    const std::string whole = convtest::Clip("whole6.mkv", {"-i", SourceClip(), "-c", "copy"});
    const std::string bytes = ReadFile(whole);
    std::ofstream(folder + "/input.mkv", std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 5);
    std::vector<std::string> script = Conversion(folder + "/out.mp4", 0, {});
    script.insert(script.end() - 1, Tab({"contains", "input.mkv ends before its stated length: "}));
    script.insert(script.end() - 1, Tab({"contains", " of 6.0 s were converted."}));
    const ProgramRun run = RunConverter(folder, {folder + "/input.mkv"}, script);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    const convtest::MediaInfo info = convtest::Probe(folder + "/out.mp4");
    EXPECT_GT(info.duration, 1.0);
    EXPECT_LT(info.duration, 4.0);
}
}

// The FFmpeg libraries are opened when first needed: on a machine where one
// cannot be opened (here libavformat hidden behind an empty file, for the
// converter alone) the converter says so, by name, before any dialog, and
// ends without a crash.
TEST(ConverterProgram, WithoutAnFFmpegLibraryItSaysSoAndEnds)
{
#ifndef LV_ON_DEMAND
    GTEST_SKIP() << "this build links the FFmpeg libraries at start";
#endif
    const std::string unshare = geteuid() == 0 ? "unshare -m true" : "unshare -rm true";
    if (std::system((unshare + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const std::string soname = "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    void* loaded = dlopen(soname.c_str(), RTLD_LAZY);
    ASSERT_NE(loaded, nullptr) << soname;
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(loaded, RTLD_DI_LINKMAP, &map), 0);
    const std::string library = fs::canonical(map->l_name).string();

    const std::string folder = CaseFolder("no_avformat");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    RunOptions options;
    options.wrapper = {
        "unshare", geteuid() == 0 ? "-m" : "-rm", "--", "sh", "-c", "mount --bind /dev/null \"$0\" && exec \"$@\"",
        library};
    const ProgramRun run = RunConverter(
        folder, {input}, {"message", Tab({"contains", "No video can be converted: "}), Tab({"return", "ok"})}, options);
    const std::string log = ReadFile(folder + "/program.log");
    EXPECT_EQ(run.signal, 0) << log;
    EXPECT_NE(run.status, 0) << log;
    EXPECT_NE(run.status, -1) << "crashed or hung";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_NE(log.find("LumivexVideoConverter: No video can be converted: "), std::string::npos) << log;
    EXPECT_NE(log.find(soname), std::string::npos) << log;
    EXPECT_EQ(Leftovers(folder, {"input.mp4"}), std::vector<std::string>{});
}
