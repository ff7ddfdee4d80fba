// The program's own working folder: private to one running instance, used
// by GetTempFilePath, removed at the end, and removed at the next start when
// a run was killed, together with what that run left beside documents.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <wx/filename.h>

#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"
#include "libUtility/tests/ScratchFolder.h"

using namespace Lumivex::Utility;

namespace
{
std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

void Write(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class WorkingFolder : public ScratchFolder
{
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        temp = Utf8(folder) + "/temp";
        documents = Utf8(folder) + "/documents";
        mkdir(temp.c_str(), 0755);
        mkdir(documents.c_str(), 0755);
    }
    void TearDown() override
    {
        CloseInstanceFolder();
        ScratchFolder::TearDown();
    }

    // A child process that opens its folder, writes a working copy and a
    // working file beside a document (noted as the program notes them),
    // tells the parent the folder's name through a pipe, then either ends
    // normally or waits to be killed.
    pid_t StartInstance(bool waitForKill, std::string& childFolder)
    {
        return StartInstance(waitForKill ? Ending::Killed : Ending::Closed, wxEmptyString, childFolder);
    }

    // How a child instance ends: killed by the parent, closing its folder,
    // or closing it as a stop signal does (unsaved work kept).
    enum class Ending
    {
        Killed,
        Closed,
        ClosedKeeping
    };
    // The same with unsaved work noted first when `unsaved` is not empty.
    pid_t StartInstance(Ending ending, const wxString& unsaved, std::string& childFolder)
    {
        const bool waitForKill = ending == Ending::Killed;
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        if (child == 0)
        {
            close(fds[0]);
            if (!OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"))
                _exit(2);
            Write(Utf8(GetTempFilePath("local_pdf_file.pdf", false)), "child's document");
            const std::string beside = documents + "/" + WorkingFilePrefix() + "Ab12Cd-doc.pdf";
            Write(beside, "half a document");
            NoteWorkingFileBeside(beside);
            if (!unsaved.empty())
            {
                NoteUnsavedWork("first words");
                NoteUnsavedWork(unsaved);
            }
            const std::string name = Utf8(GetInstanceFolder()) + "\n";
            if (write(fds[1], name.data(), name.size()) < 0)
                _exit(3);
            close(fds[1]);
            if (waitForKill)
                for (;;)
                    pause();
            CloseInstanceFolder(ending == Ending::ClosedKeeping);
            _exit(0);
        }
        close(fds[1]);
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        close(fds[0]);
        childFolder = got > 1 ? std::string(buffer, static_cast<size_t>(got) - 1) : std::string();
        return child;
    }

    std::string temp, documents;
};

TEST_F(WorkingFolder, IsPrivateLockedAndHoldsTheWorkingFilesUntilClosed)
{
    const wxString shared = GetTempFilePath("scanner.pdf", false);
    ASSERT_TRUE(OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"));
    const std::string own = Utf8(GetInstanceFolder());
    const std::string prefix = temp + "/LumivexPDF-" + std::to_string(getpid()) + "-";
    ASSERT_EQ(own.rfind(prefix, 0), 0u) << own;
    EXPECT_EQ(own.size(), prefix.size() + 6);
    struct stat info;
    ASSERT_EQ(stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string scan = Utf8(GetTempFilePath("scanner.pdf", false));
    EXPECT_EQ(scan, own + "/scanner.pdf");
    Write(scan, "scan");
    mkdir((own + "/history").c_str(), 0700);
    Write(own + "/history/0.png", "entry");
    CloseInstanceFolder();
    EXPECT_FALSE(Exists(own)) << "the folder outlived its program";
    EXPECT_EQ(GetTempFilePath("scanner.pdf", false), shared);
}

TEST_F(WorkingFolder, TwoInstancesNeverShareAWorkingFile)
{
    std::string childFolder;
    const pid_t child = StartInstance(true, childFolder);
    ASSERT_FALSE(childFolder.empty());
    ASSERT_TRUE(OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"));
    const std::string mine = Utf8(GetTempFilePath("local_pdf_file.pdf", true));
    Write(mine, "parent's document");
    EXPECT_NE(Utf8(GetInstanceFolder()), childFolder);
    // A start while the other instance runs leaves it all alone.
    EXPECT_EQ(RemoveLeftInstanceFolders(wxString::FromUTF8(temp.c_str()), "LumivexPDF"), 0);
    EXPECT_EQ(Read(childFolder + "/local_pdf_file.pdf"), "child's document");
    EXPECT_EQ(Read(mine), "parent's document");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST_F(WorkingFolder, AnEndedRunRemovesItsOwnFiles)
{
    std::string childFolder;
    const pid_t child = StartInstance(false, childFolder);
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(Exists(childFolder));
    EXPECT_FALSE(Exists(documents + "/.lumivex-" + std::to_string(child) + "-Ab12Cd-doc.pdf"));
}

TEST_F(WorkingFolder, AKilledRunsLeftoversGoAtTheNextStartAndNothingElse)
{
    std::string childFolder;
    const pid_t child = StartInstance(true, childFolder);
    ASSERT_FALSE(childFolder.empty());
    const std::string leftBeside = documents + "/.lumivex-" + std::to_string(child) + "-Ab12Cd-doc.pdf";
    // A list that names more than the run's own working files: a user's
    // document, and a file of the pattern of another process.
    const std::string usersDocument = documents + "/doc.pdf";
    const std::string othersFile = documents + "/.lumivex-1-Zz99Zz-doc.pdf";
    Write(usersDocument, "the user's");
    Write(othersFile, "another's");
    {
        std::ofstream list(childFolder + "/.beside", std::ios::app);
        list << usersDocument << "\n" << othersFile << "\n";
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(Exists(childFolder));
    ASSERT_TRUE(Exists(leftBeside));

    // Not of the program's names, or of a process that still runs.
    const std::string foreign = temp + "/Other-" + std::to_string(child) + "-abcdef";
    const std::string running = temp + "/LumivexPDF-1-abcdef";
    const std::string shared = temp + "/local_pdf_file.pdf";
    mkdir(foreign.c_str(), 0700);
    mkdir(running.c_str(), 0700);
    Write(shared, "shared");

    ASSERT_TRUE(OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"));
    EXPECT_FALSE(Exists(childFolder));
    EXPECT_FALSE(Exists(leftBeside));
    EXPECT_EQ(Read(usersDocument), "the user's");
    EXPECT_EQ(Read(othersFile), "another's");
    EXPECT_TRUE(Exists(foreign));
    EXPECT_TRUE(Exists(running));
    EXPECT_EQ(Read(shared), "shared");
}

// A link where the killed run's working file was is removed itself; what
// it leads to stays.
TEST_F(WorkingFolder, TheCleanUpFollowsNoLink)
{
    std::string childFolder;
    const pid_t child = StartInstance(true, childFolder);
    ASSERT_FALSE(childFolder.empty());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::string outside = documents + "/outside";
    mkdir(outside.c_str(), 0755);
    Write(outside + "/keep.txt", "keep");
    ASSERT_EQ(symlink(outside.c_str(), (childFolder + "/history").c_str()), 0);
    const std::string leftBeside = documents + "/.lumivex-" + std::to_string(child) + "-Ab12Cd-doc.pdf";
    unlink(leftBeside.c_str());
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), leftBeside.c_str()), 0);

    EXPECT_EQ(RemoveLeftInstanceFolders(wxString::FromUTF8(temp.c_str()), "LumivexPDF"), 1);
    EXPECT_FALSE(Exists(childFolder));
    EXPECT_EQ(Read(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(Exists(leftBeside)) << "a link under a working name is no file of the run";
}

// Work never saved outlives a killed run: the next start keeps the folder
// (only the files beside documents go), lists it with the program's words,
// and removes it once the work is taken over or discarded.
TEST_F(WorkingFolder, UnsavedWorkOfAKilledRunIsKeptUntilTakenOrDiscarded)
{
    std::string childFolder;
    const pid_t child = StartInstance(Ending::Killed, wxString::FromUTF8("three.pdf\n/home/é"), childFolder);
    ASSERT_FALSE(childFolder.empty());
    const std::string leftBeside = documents + "/.lumivex-" + std::to_string(child) + "-Ab12Cd-doc.pdf";
    // Still running: neither listed nor removed.
    EXPECT_TRUE(FindLeftWork(wxString::FromUTF8(temp.c_str()), "LumivexPDF").empty());
    EXPECT_FALSE(RemoveLeftWork(wxString::FromUTF8(childFolder.c_str()), "LumivexPDF"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_TRUE(OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"));
    EXPECT_EQ(Read(childFolder + "/local_pdf_file.pdf"), "child's document");
    EXPECT_FALSE(Exists(leftBeside));
    const std::vector<LeftWork> left = FindLeftWork(wxString::FromUTF8(temp.c_str()), "LumivexPDF");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(Utf8(left[0].folder), childFolder);
    EXPECT_EQ(left[0].text, wxString::FromUTF8("three.pdf\n/home/é"));
    // Another start keeps it as well.
    EXPECT_EQ(RemoveLeftInstanceFolders(wxString::FromUTF8(temp.c_str()), "LumivexPDF"), 0);
    EXPECT_TRUE(Exists(childFolder + "/local_pdf_file.pdf"));
    // Not a folder of the program's: refused.
    EXPECT_FALSE(RemoveLeftWork(wxString::FromUTF8(documents.c_str()), "LumivexPDF"));
    EXPECT_FALSE(RemoveLeftWork(GetInstanceFolder(), "LumivexPDF"));
    EXPECT_TRUE(RemoveLeftWork(wxString::FromUTF8(childFolder.c_str()), "LumivexPDF"));
    EXPECT_FALSE(Exists(childFolder));
    EXPECT_TRUE(FindLeftWork(wxString::FromUTF8(temp.c_str()), "LumivexPDF").empty());
}

// How a run ends decides: a stop that keeps unsaved work keeps the folder
// only when there is unsaved work; a normal end (the user has chosen)
// removes it whatever it holds; a note taken back leaves nothing to keep.
TEST_F(WorkingFolder, OnlyAStopWithUnsavedWorkKeepsTheFolder)
{
    struct Case
    {
        const char* name;
        Ending ending;
        const char* unsaved;
        bool kept;
    };
    const Case cases[] = {{"stopped with unsaved work", Ending::ClosedKeeping, "a.pdf\n", true},
                          {"stopped with nothing unsaved", Ending::ClosedKeeping, "", false},
                          {"quit with unsaved work", Ending::Closed, "a.pdf\n", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string childFolder;
        const pid_t child = StartInstance(c.ending, wxString::FromUTF8(c.unsaved), childFolder);
        int status = -1;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(Exists(childFolder), c.kept);
        EXPECT_EQ(Exists(childFolder + "/local_pdf_file.pdf"), c.kept);
        EXPECT_FALSE(Exists(documents + "/.lumivex-" + std::to_string(child) + "-Ab12Cd-doc.pdf"));
        EXPECT_EQ(FindLeftWork(wxString::FromUTF8(temp.c_str()), "LumivexPDF").size(), c.kept ? 1u : 0u);
        if (c.kept)
        {
            EXPECT_TRUE(RemoveLeftWork(wxString::FromUTF8(childFolder.c_str()), "LumivexPDF"));
        }
    }
    // A note taken back: a kill leaves a folder for the next start to remove.
    ASSERT_TRUE(OpenInstanceFolder(wxString::FromUTF8(temp.c_str()), "LumivexPDF"));
    NoteUnsavedWork("b.pdf\n");
    NoteUnsavedWork(wxEmptyString);
    const std::string own = Utf8(GetInstanceFolder());
    CloseInstanceFolder(true);
    EXPECT_FALSE(Exists(own));
}

TEST_F(WorkingFolder, TheLastNotedWorkIsListedFirst)
{
    std::vector<std::string> folders;
    for (const char* name : {"older.pdf\n", "newer.pdf\n"})
    {
        std::string childFolder;
        const pid_t child = StartInstance(Ending::ClosedKeeping, name, childFolder);
        waitpid(child, nullptr, 0);
        folders.push_back(childFolder);
    }
    // The older note an hour before.
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folders[0] + "/.unsaved").c_str(), times, 0), 0);
    const std::vector<LeftWork> left = FindLeftWork(wxString::FromUTF8(temp.c_str()), "LumivexPDF");
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].text, "newer.pdf\n");
    EXPECT_EQ(left[1].text, "older.pdf\n");
}
}
