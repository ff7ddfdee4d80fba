// E-mail through a fake xdg-email put first on PATH: the argument vector it
// receives (spaces, non-ASCII, leading '-'), and every way the hand-over can
// fail.
#include "viewer/Mapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string Home()
{
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "/tmp";
}

// The mode is set with chmod after the file is closed, so the umask does not reduce it and a file
// that already exists gets it too. The last failure case needs this to turn the executable script
// into a plain file.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    chmod(path.c_str(), mode);
}

// A file that is missing reads as an empty string, which the tests take as the sign that the fake
// program did not run.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test works in a folder named after itself, whose bin comes first on PATH. FakeProgram has
// to be called before SendMail, or the search would go on into the old PATH and could start a real
// mail program.
class MapiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = Home() + "/mapi-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(folder.c_str(), 0755);
        bin = folder + "/bin";
        mkdir(bin.c_str(), 0755);
        argvFile = folder + "/argv.txt";
        const char* path = std::getenv("PATH");
        oldPath = path != nullptr ? path : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    // The environment belongs to the whole process, so a changed PATH would carry over into the
    // next test.
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
    // A fake mail program that writes each argument on a line of its own
    // and ends with the code.
    void FakeProgram(int code)
    {
        // The quoted "$@" keeps an argument with spaces in one piece, and > starts the file
        // afresh, so it holds the last run alone.
        WriteFile(bin + "/xdg-email",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argvFile + "'\nexit " +
                      std::to_string(code) + "\n",
                  0755);
    }
    std::string folder;
    std::string bin;
    std::string argvFile;
    std::string oldPath;
};
}

TEST_F(MapiTest, AttachmentsReachTheMailProgramWordForWord)
{
    FakeProgram(0);
    const std::string spaced = folder + "/my picture.jpg";
    const std::string accented = folder + "/été ñ.png";
    WriteFile(spaced, "a");
    WriteFile(accented, "b");
    // The third attachment is a bare name, found only from inside the folder. Its leading '-' has
    // to arrive as it is.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    WriteFile(folder + "/-dash.png", "c");
    EXPECT_TRUE(CMapi::SendMail("", {spaced, accented, "-dash.png"}));
    EXPECT_EQ(ReadFile(argvFile),
              "--utf8\n--attach\n" + spaced + "\n--attach\n" + accented + "\n--attach\n-dash.png\n");
}

TEST_F(MapiTest, NoteTextGoesAsTheBody)
{
    FakeProgram(0);
    const std::string file = folder + "/a.png";
    WriteFile(file, "a");
    // A shell on the way would cut the text at the semicolon and expand $HOME. The expected line
    // has both unchanged.
    EXPECT_TRUE(CMapi::SendMail("hello; rm -rf $HOME", {file}));
    EXPECT_EQ(ReadFile(argvFile), "--utf8\n--body\nhello; rm -rf $HOME\n--attach\n" + file + "\n");
}

TEST_F(MapiTest, WithoutAttachmentsTheMessageStillGoes)
{
    FakeProgram(0);
    EXPECT_TRUE(CMapi::SendMail("", {}));
    // Empty text adds no --body argument.
    EXPECT_EQ(ReadFile(argvFile), "--utf8\n");
}

TEST_F(MapiTest, FailuresAnswerFalse)
{
    const std::string file = folder + "/a.png";
    WriteFile(file, "a");

    FakeProgram(1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CMapi::SendMail("", {file})) << "exit code 1";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("code 1"), std::string::npos);

    FakeProgram(0);
    // The run with exit code 1 has also written its arguments. Without removing that file, the
    // check for an empty one below would read the old content.
    unlink(argvFile.c_str());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CMapi::SendMail("", {folder + "/missing.png"})) << "missing attachment";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.png"), std::string::npos);
    EXPECT_EQ(ReadFile(argvFile), "") << "the program is not started for a missing attachment";

    // No program at all on the PATH.
    setenv("PATH", (folder + "/nothing").c_str(), 1);
    // PATH now names a single folder without the program, so the search cannot fall back on an
    // installed one.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CMapi::SendMail("", {file}));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());

    // A program that cannot be started.
    setenv("PATH", bin.c_str(), 1);
    // The file is found by name but has no execute permission. PATH is bin alone, so there is no
    // other candidate after it.
    WriteFile(bin + "/xdg-email", "not a program", 0644);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CMapi::SendMail("", {file}));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}
