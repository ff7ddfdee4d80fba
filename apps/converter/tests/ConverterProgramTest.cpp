// The converter started as a user starts it, with its path on the command
// line; every dialog is answered by a script through the preloaded harness
// module. Outputs are checked with ffprobe, the input by its bytes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "converter/tests/ConverterTestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace
{
struct ProgramRun
{
    int status = -1;     // exit code; -1 when killed or not started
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

// Starts the converter with the arguments, the script's lines joined, in
// the folder as working directory, and waits (at most three minutes).
ProgramRun RunConverter(const std::string& folder, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& script)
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
            entry.rfind("LUMIVEX_DIALOG_", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("HOME=" + folder + "/home");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back(std::string("LD_PRELOAD=") + LV_SCRIPT_MODULE);
    environment.push_back("LUMIVEX_DIALOG_SCRIPT=" + scriptPath);
    environment.push_back("LUMIVEX_DIALOG_REPORT=" + reportPath);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvStore{LV_CONVERTER};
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
    const int spawned = posix_spawn(&pid, LV_CONVERTER, &actions, nullptr, argv.data(), envp.data());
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
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.report = ReadFile(reportPath);
    run.finished = run.report.rfind("finished\n", 0) == 0;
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
                                          "sine=frequency=440:sample_rate=44100", "-t", "6", "-c:v", "libx264",
                                          "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"});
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
    std::vector<std::string> script{Tab({"expect", "Save video file"}),
                                    Tab({"choose", output, std::to_string(filter)}),
                                    Tab({"expect", "CompressionAudioVideoOption"})};
    script.insert(script.end(), options.begin(), options.end());
    script.push_back(Tab({"click", "ID_BTOK"}));
    script.push_back("message");
    script.push_back(Tab({"contains", finalText}));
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
        ConversionCase{"mov_h265", "out.mov", 2, {Tab({"selecttext", "ID_CBVIDEOCODEC", "H265"})}, {"hevc", "aac"}, 6.0},
        ConversionCase{"mkv", "out.mkv", 3, {}, {"h264", "aac"}, 6.0},
        ConversionCase{"cut_2_to_5",
                       "cut.mp4",
                       0,
                       {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}), Tab({"time", "ID_STENDMOVIE", "0", "0", "5"})},
                       {"h264", "aac"},
                       3.0},
        ConversionCase{"audio_copied", "acopy.mp4", 0, {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}, {"h264", "aac"}, 6.0},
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

TEST(ConverterProgram, BothStreamsCopiedGiveTheInputsBytes)
{
    const std::string folder = CaseFolder("both_copied");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const std::string output = folder + "/copy.mp4";
    const ProgramRun run = RunConverter(
        folder, {input},
        {Tab({"expect", "Save video file"}), Tab({"choose", output, "0"}), Tab({"expect", "CompressionAudioVideoOption"}),
         Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"}), Tab({"select", "ID_RBVIDEOCOMPRESSION", "1"}),
         Tab({"click", "ID_BTOK"})});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(output), ReadFile(input));
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "copy.mp4"}), std::vector<std::string>{});
}

TEST(ConverterProgram, ARotatedClipComesOutUpright)
{
    const std::string plain = convtest::Clip(
        "plain3.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "3", "-c:v", "libx264", "-pix_fmt",
                       "yuv420p"});
    const std::string clip = convtest::Clip("rotated90.mp4", {"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
    const std::string folder = CaseFolder("rotated");
    const std::string input = CopyInto(clip, folder, "input.mp4");
    const std::string output = folder + "/upright.mp4";
    const std::string before = ReadFile(input);
    const ProgramRun run = RunConverter(folder, {input}, Conversion(output, 0, {}));
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.finished) << run.report;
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
}

TEST(ConverterProgram, CancelMidwayKeepsAShorterValidFileAndNoWorkFiles)
{
    const std::string clip = convtest::Clip(
        "long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=44100", "-t", "40", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const std::string folder = CaseFolder("cancel");
    const std::string input = CopyInto(clip, folder, "input.mp4");
    const std::string before = ReadFile(input);
    const std::string output = folder + "/part.mp4";
    std::vector<std::string> script = Conversion(output, 0, {Tab({"selecttext", "ID_CBVIDEOPRESET", "VerySlow"})},
                                                 "cancelled");
    script.push_back(Tab({"cancelmodeless", "CompressVideo", "ID_GAUGEPRG", "5", "ID_BUTTON1"}));
    const ProgramRun run = RunConverter(folder, {input}, script);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    if (convtest::FileExists(output))
    {
        const convtest::MediaInfo info = convtest::Probe(output);
        EXPECT_TRUE(info.ok);
        EXPECT_LT(info.duration, 39.0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Leftovers(folder, {"input.mp4", "part.mp4"}), std::vector<std::string>{});
    }
    else
    {
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(Leftovers(folder, {"input.mp4"}), std::vector<std::string>{});
    }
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
    std::ofstream(folder + "/notes.txt") << "not a video";
    std::ofstream(folder + "/existing.mkv") << "an older result";
    const std::string before = ReadFile(input);
    std::vector<std::string> arguments;
    for (const std::string& arg : c.arguments)
        arguments.push_back(arg == "@" ? input : Expand(arg, folder));
    std::vector<std::string> script;
    for (const std::string& line : c.script)
        script.push_back(Expand(line, folder));

    const ProgramRun run = RunConverter(folder, arguments, script);

    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1) << "crashed or hung";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(ReadFile(input), before);
    EXPECT_EQ(ReadFile(folder + "/existing.mkv"), "an older result");
    EXPECT_EQ(Leftovers(folder, {"input.mp4", "notes.txt", "existing.mkv"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterRefusal,
    ::testing::Values(
        RefusalCase{"save_cancelled", {"@"}, {Tab({"expect", "Save video file"}), Tab({"defaultfile", "input"}), Tab({"return", "cancel"})}},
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
        RefusalCase{"not_a_video", {"@/notes.txt"}, {}},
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

TEST(ConverterProgram, ACutThatWouldLoseThePictureIsAnError)
{
    // One key frame only, at 0 s: a copy cut from 2 s has no picture.
    const std::string clip = convtest::Clip(
        "onekey.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=44100", "-t", "6", "-c:v", "libx264", "-g", "1000",
                       "-pix_fmt", "yuv420p", "-c:a", "aac"});
    const std::string folder = CaseFolder("cut_without_key_frame");
    const std::string input = CopyInto(clip, folder, "input.mp4");
    const ProgramRun run = RunConverter(
        folder, {input},
        {Tab({"expect", "Save video file"}), Tab({"choose", folder + "/cut.mp4", "0"}),
         Tab({"expect", "CompressionAudioVideoOption"}), Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}),
         Tab({"time", "ID_STENDMOVIE", "0", "0", "5"}), Tab({"click", "ID_BTOK"}), "message",
         Tab({"contains", "Operation not permitted"}), Tab({"return", "ok"})});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_EQ(Leftovers(folder, {"input.mp4"}), std::vector<std::string>{});
}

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
    ProgramRun run = RunConverter(folder, {input},
                           Conversion(folder + "/cut.mp4", 0,
                                      {Tab({"time", "ID_STSTARTMOVIE", "0", "0", "2"}),
                                       Tab({"time", "ID_STENDMOVIE", "0", "0", "5"})}));
    EXPECT_EQ(run.status, 0) << run.report;
    run = RunConverter(folder, {input}, Conversion(folder + "/split.mp4", 0, {Tab({"select", "ID_RBAUDIOCOMPRESSION", "1"})}));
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
    const ProgramRun run = RunConverter(folder, {folder + "/broken.mp4"},
                                 {Tab({"expect", "Save video file"}), Tab({"choose", old, "0"}), "message",
                                  Tab({"contains", "already exists"}), Tab({"return", "yes"}),
                                  // The preview cannot read the input: its error closes the options.
                                  Tab({"expect", "CompressionAudioVideoOption"}), "awaitclose", "message",
                                  Tab({"contains", "Input/output error"}), Tab({"return", "ok"})});
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.status, -1);
    EXPECT_EQ(ReadFile(old), "the previous result");
    EXPECT_EQ(Leftovers(folder, {"broken.mp4", "old.mp4"}), std::vector<std::string>{});
}
}

TEST(ConverterProgram, TheFirstDialogDoesNotWaitForMediaInfo)
{
    // MediaInfo held by a damaged file (here a stand-in library that
    // answers only once its gate file is gone): the converter asks for the
    // output file all the same, and its conversion runs to the end.
    const std::string folder = CaseFolder("mediainfo_waits");
    const std::string input = CopyInto(SourceClip(), folder, "input.mp4");
    const std::string gate = folder + "/gate";
    std::ofstream(gate) << "closed";
    std::atomic<bool> released{false};
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 6000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
        {
            released = true;
            fs::remove(gate);
        }
    });
    const char* path = std::getenv("LD_LIBRARY_PATH");
    const std::string previous = path != nullptr ? path : "";
    setenv("LD_LIBRARY_PATH", (std::string(LV_FAKE_MEDIAINFO_DIR) + (previous.empty() ? "" : ":" + previous)).c_str(), 1);
    setenv("LUMIVEX_FAKE_MEDIAINFO_GATE", gate.c_str(), 1);
    const ProgramRun run = RunConverter(folder, {input}, {Tab({"expect", "Save video file"}), Tab({"return", "cancel"})});
    setenv("LD_LIBRARY_PATH", previous.c_str(), 1);
    unsetenv("LUMIVEX_FAKE_MEDIAINFO_GATE");
    done = true;
    watchdog.join();
    EXPECT_FALSE(released) << "the converter waited for MediaInfo before its first dialog";
    EXPECT_TRUE(run.finished) << run.report;
    EXPECT_NE(run.status, -1) << "crashed or hung";
}
