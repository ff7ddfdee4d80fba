// The guard of poppler's JPEG source changes poppler's source only. The
// same JPEGs, whole and cut, read through OpenCV, FreeImage and the picture
// library's own reader, give the same results in a program holding the
// guard as in one built without it; only the page whose JPEG is cut inside
// a marker segment differs: poppler renders it with the guard and spins
// without it.
#include "libPicture/tests/CodecFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace
{
struct Outcome
{
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
};

// Runs a program under timeout(1), which kills it after `seconds`.
Outcome RunProbe(const std::string& program, const std::vector<std::string>& arguments, int seconds)
{
    std::vector<std::string> words = {"timeout", "-s", "KILL", std::to_string(seconds), program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    Outcome outcome;
    if (pipe(pipeEnds) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "timeout", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
            outcome.out.append(buffer, static_cast<size_t>(count));
        int status = 0;
        waitpid(child, &status, 0);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(pipeEnds[0]);
    return outcome;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

using Bytes = std::vector<unsigned char>;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An APP1 segment whose length field says `claimed` bytes; `held` filler
// bytes follow it.
Bytes App1(unsigned claimed, size_t held)
{
    Bytes segment = {0xFF, 0xE1, static_cast<unsigned char>(claimed >> 8), static_cast<unsigned char>(claimed & 0xFF)};
    segment.insert(segment.end(), held, 0x41);
    return segment;
}

class JpegSourceGuard : public ::testing::Test
{
protected:
    fixtures::TempDir folder;
};

TEST_F(JpegSourceGuard, OtherReadersReadTheSameWithAndWithoutIt)
{
    cv::Mat bgr;
    cv::cvtColor(fixtures::MakePicture(160, 120), bgr, cv::COLOR_BGRA2BGR);
    const std::string wholePath = folder.file("whole.jpg");
    ASSERT_TRUE(cv::imwrite(wholePath, bgr));
    const Bytes whole = fixtures::ReadAll(wholePath);
    ASSERT_GT(whole.size(), 1000u);
    const Bytes soi(whole.begin(), whole.begin() + 2);
    const Bytes afterSoi(whole.begin() + 2, whole.end());
    struct Case
    {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"cut_in_scan", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 3 / 5))},
        // The segment claims more than the file holds: skipping it reaches
        // the end of the data.
        {"cut_inside_segment", Cat({soi, App1(0xF000, 300)})},
        {"segment_over_the_picture", Cat({soi, App1(0xF000, 0), afterSoi})},
        {"segment_then_picture", Cat({soi, App1(2 + 500, 500), afterSoi})},
        {"start_of_image_only", soi},
    };
    std::vector<std::string> files = {wholePath};
    for (const Case& c : cases)
    {
        files.push_back(folder.file(std::string(c.name) + ".jpg"));
        fixtures::WriteAll(files.back(), c.content);
    }

    const Outcome guarded = RunProbe(LV_PROBE_GUARDED, files, 300);
    const Outcome unguarded = RunProbe(LV_PROBE_UNGUARDED, files, 300);
    ASSERT_EQ(guarded.status, 0) << guarded.out;
    ASSERT_EQ(unguarded.status, 0) << unguarded.out;
    std::vector<std::string> with = Lines(guarded.out);
    std::vector<std::string> without = Lines(unguarded.out);
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    // The one program reaches its own definition, the other libjpeg's.
    EXPECT_EQ(with.front(), "jpeg_read_header: program");
    EXPECT_EQ(without.front().rfind("jpeg_read_header: libjpeg.so", 0), 0u) << without.front();
    with.erase(with.begin());
    without.erase(without.begin());
    // Four lines a file: OpenCV, FreeImage, the picture and its thumbnail.
    ASSERT_EQ(with.size(), files.size() * 4) << guarded.out;
    EXPECT_EQ(with, without);
    // The whole file reads alike everywhere, so the comparison compares
    // pictures, not failures alone.
    EXPECT_EQ(with[0], "whole.jpg opencv: 160x120 type 16 hash " + with[0].substr(with[0].size() - 16));
    EXPECT_EQ(with[2].rfind("whole.jpg lumivex: read 1 damaged 0 160x120", 0), 0u) << with[2];
}

TEST_F(JpegSourceGuard, PopplerRendersAPageCutInsideASegmentOnlyWithIt)
{
    // The picture library knows a PDF by its extension.
    const std::string pdf = folder.file("jpeg-cut-inside-a-segment.pdf");
    fixtures::WriteAll(pdf, fixtures::ReadAll(LV_CUT_SEGMENT_PDF));
    const std::vector<std::string> page = {"--pdf", pdf};
    const Outcome guarded = RunProbe(LV_PROBE_GUARDED, page, 300);
    ASSERT_EQ(guarded.status, 0) << guarded.out;
    EXPECT_NE(guarded.out.find("jpeg-cut-inside-a-segment.pdf page: read 1 "), std::string::npos) << guarded.out;
    // Without the guard poppler's skip never ends: the probe is killed.
    const Outcome unguarded = RunProbe(LV_PROBE_UNGUARDED, page, 5);
    EXPECT_EQ(unguarded.status, 128 + SIGKILL) << unguarded.out;
}
}
