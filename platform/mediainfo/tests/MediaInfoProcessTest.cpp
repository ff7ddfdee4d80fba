// The MediaInfo helper: answers for real clips, and limits that end it on
// a file that would hold the library for long or make it take gigabytes,
// while the asking process stays as it was.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mediainfo/MediaInfoProcess.h"

namespace MediaInfo = Lumivex::Platform::MediaInfo;

namespace
{
std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/lumivex-mediainfo-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return folder;
}

int Run(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A short clip whose video is shown turned by `rotation` degrees (the tag
// becomes a display matrix only when the stream is copied).
std::string Clip(const std::string& name, int rotation)
{
    const std::string path = Folder() + "/" + name;
    const std::string plain = path + ".plain.mp4";
    EXPECT_EQ(Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "0.5",
                   "-c:v", "mpeg4", "-pix_fmt", "yuv420p", plain}),
              0);
    EXPECT_EQ(Run({"ffmpeg", "-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0",
                   "rotate=" + std::to_string(rotation), path}),
              0);
    return path;
}

long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

class MediaInfoProcess : public testing::Test
{
protected:
    void TearDown() override { MediaInfo::SetLimits(MediaInfo::Limits()); }
};
}

TEST_F(MediaInfoProcess, AnswersForARealClip)
{
    ASSERT_FALSE(MediaInfo::HelperPath().empty());
    ASSERT_TRUE(MediaInfo::Available());
    const std::string clip = Clip("turned.mp4", 90);
    const MediaInfo::Answer report = MediaInfo::Report(clip);
    ASSERT_EQ(report.outcome, MediaInfo::Answer::Outcome::Answered) << report.why;
    EXPECT_NE(report.report.find("Video\r\n"), std::string::npos) << report.report;
    EXPECT_NE(report.report.find(clip), std::string::npos) << "the file is named as the program gave it";

    const MediaInfo::Answer values = MediaInfo::VideoValues(clip, {"Rotation", "Width", "NoSuchParameter"});
    ASSERT_EQ(values.outcome, MediaInfo::Answer::Outcome::Answered) << values.why;
    ASSERT_EQ(values.values.size(), 3u);
    EXPECT_EQ(std::atoi(values.values[0].c_str()) % 360, 270) << values.values[0];
    EXPECT_EQ(values.values[1], "64");
    EXPECT_EQ(values.values[2], "");
}

TEST_F(MediaInfoProcess, NamesBeyondAsciiReachTheLibrary)
{
    const std::string clip = Clip("caf\xC3\xA9 \xE6\x97\xA5.mp4", 0);
    const MediaInfo::Answer values = MediaInfo::VideoValues(clip, {"Width"});
    ASSERT_EQ(values.outcome, MediaInfo::Answer::Outcome::Answered) << values.why;
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0], "64");
}

// A file whose edit list claims 4 billion entries: MediaInfo grew to 10 GB
// on it, at full speed for 45 s. Under a memory limit the helper gives what
// it read; under a time limit it is ended. Either way it is soon over, and
// the asking process grows by nothing.
TEST_F(MediaInfoProcess, LimitsEndTheHelperNotTheProgram)
{
    std::ifstream kept(std::string(LV_REGRESSIONS_DIR) + "/metadata/mp4-edit-list-behind-an-unnamed-first-box",
                       std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1u);
    const std::string claiming = Folder() + "/claiming.mp4";
    // The harness's first byte picks the extension.
    std::ofstream(claiming, std::ios::binary).write(bytes.data() + 1, static_cast<std::streamsize>(bytes.size() - 1));

    struct Case
    {
        const char* name;
        MediaInfo::Limits limits;
        bool stopped;  // else answered with what it read
    };
    const Case cases[] = {{"memory", {int64_t(512) << 20, 20}, false}, {"time", {int64_t(16) << 30, 1}, true}};
    const long before = PeakKb();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MediaInfo::SetLimits(c.limits);
        const auto start = std::chrono::steady_clock::now();
        const MediaInfo::Answer answer = MediaInfo::Report(claiming);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (c.stopped)
        {
            EXPECT_EQ(answer.outcome, MediaInfo::Answer::Outcome::Stopped) << answer.why;
            EXPECT_EQ(answer.why, "no answer within 1 s");
            // The limit and the time to end the helper, on a busy machine.
            EXPECT_LT(seconds, 5.0);
        }
        else
        {
            EXPECT_NE(answer.outcome, MediaInfo::Answer::Outcome::Missing) << answer.why;
            EXPECT_LT(seconds, 15.0);
        }
    }
    EXPECT_LT(PeakKb() - before, 50 * 1024) << "the library ran in this process";
    // The next query is answered as ever.
    MediaInfo::SetLimits(MediaInfo::Limits());
    EXPECT_EQ(MediaInfo::VideoValues(Clip("after.mp4", 0), {"Width"}).outcome, MediaInfo::Answer::Outcome::Answered);
}

TEST_F(MediaInfoProcess, AMissingFileGivesAnEmptyAnswer)
{
    const MediaInfo::Answer values = MediaInfo::VideoValues(Folder() + "/absent.mp4", {"Rotation"});
    ASSERT_EQ(values.outcome, MediaInfo::Answer::Outcome::Answered) << values.why;
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0], "");
}
