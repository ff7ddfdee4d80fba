/*
 * Ties a scratch folder to the life of its process through two signs: the process number in the
 * folder's name and an flock on a file inside it. Opening sweeps the temp folder, makes and locks
 * a new folder and records it in one mutex-guarded Instance, which closing and the two note
 * functions then work on. Sweeping, listing and removing leftovers act on a folder only when its
 * process is gone and its lock is free. Two files inside carry state to later runs: the list of
 * working files made elsewhere, and the note of unsaved work, which makes the sweep spare the
 * folder.
 */
#include "libUtility/WorkingFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace
{
constexpr const char* kLockName = ".lock";
constexpr const char* kBesideName = ".beside";
constexpr const char* kUnsavedName = ".unsaved";

struct Instance
{
    // Guards the two members below. It is not recursive, so a function holding it must not call
    // another one here that takes it.
    std::mutex mutex;
    std::string folder;
    // The flock belongs to this open descriptor: closing it lets the lock go. It is -1 while no
    // folder is open.
    int lockFd = -1;
};

// A function-local static is built on first use, and safely so when several threads arrive at
// once.
Instance& Current()
{
    static Instance instance;
    return instance;
}

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// The process number in a folder name "<program>-<pid>-XXXXXX"; 0 when the
// name is not of that form.
pid_t PidOfFolder(const std::string& name, const std::string& program)
{
    const std::string prefix = program + "-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    // For program "viewer" and "viewer-41-a1b2c3", digits is 7 and dash is 9; the length of 16
    // equals 9 + 7, a dash and six characters.
    const size_t digits = prefix.size();
    const size_t dash = name.find('-', digits);
    if (dash == std::string::npos || dash == digits || name.size() != dash + 7)
        return 0;
    pid_t pid = 0;
    for (size_t i = digits; i < dash; ++i)
    {
        // The bound is tested before the multiplication, so the largest result is 100000000 * 10 +
        // 9, which still fits a 32-bit pid_t.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessExists(pid_t pid)
{
    // Signal 0 delivers nothing and only checks the target; EPERM means that it exists but belongs
    // to someone else. The number must be positive, since kill takes 0 and negative numbers as
    // process groups; both callers test that first.
    return kill(pid, 0) == 0 || errno == EPERM;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // FTW_DP marks a directory whose contents were already visited. A failed removal is ignored,
    // and the 0 returned keeps the walk going to the remaining entries.
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

// Links are removed, never followed.
void RemoveTree(const std::string& folder)
{
    // FTW_DEPTH reports a folder after its contents, which rmdir needs because it removes only
    // empty folders.
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// The working files noted in a folder's list that still carry the name
// prefix of the process that made them, as plain files.
void RemoveNotedFiles(const std::string& folder, pid_t pid)
{
    std::ifstream list(folder + "/" + kBesideName);
    // The closing dash ends the number: for process 41, ".lumivex-41-a" matches and
    // ".lumivex-412-a" does not.
    const std::string prefix = ".lumivex-" + std::to_string(pid) + "-";
    for (std::string line; std::getline(list, line);)
    {
        const size_t slash = line.rfind('/');
        if (line.empty() || line[0] != '/' || slash == std::string::npos ||
            line.compare(slash + 1, prefix.size(), prefix) != 0)
            continue;
        // The list may name files that have since been put in place or removed, so each is looked
        // at again; lstat makes a link fail the regular-file test.
        struct stat info;
        if (lstat(line.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(line.c_str());
    }
}

bool HoldsUnsavedWork(const std::string& folder)
{
    struct stat info;
    return lstat((folder + "/" + kUnsavedName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// True when no process holds the folder's lock (a missing lock file counts
// as free); the lock is then held through `lockFd` until it is closed.
bool TakeLock(const std::string& folder, int& lockFd)
{
    // O_CLOEXEC keeps a started child program from inheriting the descriptor, and the lock with
    // it. A failed flock still leaves lockFd open, so callers close it whenever it is not
    // negative, whatever was returned.
    lockFd = open((folder + "/" + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd < 0)
        return errno == ENOENT;
    return flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}
}

namespace Lumivex::Utility
{
int RemoveLeftInstanceFolders(const wxString& tempFolder, const wxString& program)
{
    const std::string temp = Utf8(tempFolder);
    const std::string name = Utf8(program);
    std::string own;
    {
        // The mutex is held just long enough to copy the name, not during the sweep.
        std::lock_guard<std::mutex> guard(Current().mutex);
        own = Current().folder;
    }
    DIR* dir = opendir(temp.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir))
    {
        const pid_t pid = PidOfFolder(entry->d_name, name);
        const std::string folder = temp + "/" + entry->d_name;
        struct stat info;
        if (pid <= 0 || folder == own || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        // A process of that number may be the instance still starting up
        // (before it holds its lock): its folder is kept.
        if (ProcessExists(pid))
            continue;
        int lockFd = -1;
        if (TakeLock(folder, lockFd))
        {
            // This happens for folders with unsaved work too; only the folder itself is then
            // spared. It must come before RemoveTree, as the list lies inside the folder.
            RemoveNotedFiles(folder, pid);
            if (!HoldsUnsavedWork(folder))
            {
                RemoveTree(folder);
                ++removed;
            }
        }
        // Closed only now, so the lock covers the whole removal, even after the lock file itself
        // was unlinked.
        if (lockFd >= 0)
            close(lockFd);
    }
    closedir(dir);
    return removed;
}

namespace
{
// The folders of ended runs of the program in the temp folder (their
// process gone), each with its process number.
std::vector<std::pair<std::string, pid_t>> EndedRunFolders(const std::string& temp, const std::string& program,
                                                           const std::string& own)
{
    std::vector<std::pair<std::string, pid_t>> found;
    DIR* dir = opendir(temp.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = readdir(dir))
    {
        const pid_t pid = PidOfFolder(entry->d_name, program);
        const std::string folder = temp + "/" + entry->d_name;
        struct stat info;
        if (pid <= 0 || folder == own || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid() || ProcessExists(pid))
            continue;
        found.emplace_back(folder, pid);
    }
    closedir(dir);
    return found;
}

std::string OwnFolder()
{
    std::lock_guard<std::mutex> guard(Current().mutex);
    return Current().folder;
}
}

std::vector<LeftWork> FindLeftWork(const wxString& tempFolder, const wxString& program)
{
    std::vector<std::pair<time_t, LeftWork>> dated;
    for (const auto& [folder, pid] : EndedRunFolders(Utf8(tempFolder), Utf8(program), OwnFolder()))
    {
        int lockFd = -1;
        // The lock is only probed and let go at once. The result is a snapshot, which is why
        // RemoveLeftWork takes the lock again.
        const bool free = TakeLock(folder, lockFd);
        if (lockFd >= 0)
            close(lockFd);
        const std::string note = folder + "/" + kUnsavedName;
        struct stat info;
        if (!free || lstat(note.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        std::ifstream in(note, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        dated.push_back(
            {info.st_mtime, LeftWork{wxString::FromUTF8(folder.c_str()), wxString::FromUTF8(text.c_str())}});
    }
    // Newest modification time first; notes of the same second keep the order in which the
    // directory listed them.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<LeftWork> left;
    for (auto& entry : dated)
        left.push_back(std::move(entry.second));
    return left;
}

// Searching the ended runs, rather than deleting the given path, limits removal to folders that
// pass the name, owner and process checks. Paths are compared as text, so "/t/viewer-41-a1b2c3/"
// with its trailing slash finds nothing and gives false.
bool RemoveLeftWork(const wxString& folder, const wxString& program)
{
    const std::string path = Utf8(folder);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    for (const auto& [candidate, pid] : EndedRunFolders(path.substr(0, slash), Utf8(program), OwnFolder()))
    {
        if (candidate != path)
            continue;
        int lockFd = -1;
        const bool free = TakeLock(candidate, lockFd);
        if (free)
        {
            RemoveNotedFiles(candidate, pid);
            RemoveTree(candidate);
        }
        if (lockFd >= 0)
            close(lockFd);
        return free;
    }
    return false;
}

void NoteUnsavedWork(const wxString& text)
{
    std::lock_guard<std::mutex> guard(Current().mutex);
    const std::string& folder = Current().folder;
    if (folder.empty())
        return;
    const std::string note = folder + "/" + kUnsavedName;
    if (text.empty())
    {
        unlink(note.c_str());
        return;
    }
    // Written beside it and renamed over it: a note is whole or absent.
    const std::string part = note + ".part";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string bytes = Utf8(text);
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // The close stands first so that it runs whatever the write did. A short write counts as
    // failure, and on any failure the part file goes while an earlier note stays as it was.
    if (close(fd) != 0 || !written || rename(part.c_str(), note.c_str()) != 0)
        unlink(part.c_str());
}

// Mode 0755 passes and 0777 fails; 0770 passes only if the folder's group is the process's
// effective group. lstat makes a link fail even when its target would pass.
bool IsPrivateFolder(const std::string& folder)
{
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    // Writable by the user's own group is the user's own (a group of one).
    return (info.st_mode & S_IWOTH) == 0 && ((info.st_mode & S_IWGRP) == 0 || info.st_gid == getegid());
}

bool OpenInstanceFolder(const wxString& tempFolder, const wxString& program)
{
    // An already open folder is given up first, its unsaved-work note included, because
    // keepUnsavedWork defaults to false.
    CloseInstanceFolder();
    if (!IsPrivateFolder(Utf8(tempFolder)))
    {
        fprintf(stderr, "%s: %s is not a folder of this user's own that nobody else can write into; not used\n",
                static_cast<const char*>(program.utf8_str()), static_cast<const char*>(tempFolder.utf8_str()));
        return false;
    }
    RemoveLeftInstanceFolders(tempFolder, program);
    // mkdtemp overwrites the six X in place, so afterwards the string holds the real name.
    std::string folder = Utf8(tempFolder) + "/" + Utf8(program) + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return false;
    // Until the flock below succeeds, other instances spare the folder only because this process
    // number exists.
    const int lockFd =
        open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0 || flock(lockFd, LOCK_EX) != 0)
    {
        if (lockFd >= 0)
            close(lockFd);
        RemoveTree(folder);
        return false;
    }
    // Taken this late because both the close and the sweep above lock the same mutex.
    std::lock_guard<std::mutex> guard(Current().mutex);
    Current().folder = folder;
    Current().lockFd = lockFd;
    return true;
}

void CloseInstanceFolder(bool keepUnsavedWork)
{
    std::lock_guard<std::mutex> guard(Current().mutex);
    Instance& instance = Current();
    if (instance.folder.empty())
        return;
    // The list is read before the folder that contains it is removed.
    RemoveNotedFiles(instance.folder, getpid());
    if (!keepUnsavedWork || !HoldsUnsavedWork(instance.folder))
        RemoveTree(instance.folder);
    else
        unlink((instance.folder + "/" + kBesideName).c_str());
    // The lock goes last, when the folder is either removed or in the state a later start should
    // find.
    close(instance.lockFd);
    instance.lockFd = -1;
    instance.folder.clear();
}

wxString GetInstanceFolder()
{
    std::lock_guard<std::mutex> guard(Current().mutex);
    return wxString::FromUTF8(Current().folder.c_str());
}

std::string WorkingFilePrefix()
{
    return ".lumivex-" + std::to_string(getpid()) + "-";
}

// Paths inside the own folder are skipped because they go with it. Relative ones are skipped
// because they would mean something else in a later run's working directory, and RemoveNotedFiles
// accepts only absolute lines.
void NoteWorkingFileBeside(const std::string& path)
{
    std::lock_guard<std::mutex> guard(Current().mutex);
    const std::string& folder = Current().folder;
    // A name with a line break could not be read back from the list.
    if (folder.empty() || path.empty() || path[0] != '/' || path.find('\n') != std::string::npos ||
        path.compare(0, folder.size() + 1, folder + "/") == 0)
        return;
    const int fd =
        open((folder + "/" + kBesideName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = path + "\n";
    // One write: a line is in the list whole or not at all.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}
}
