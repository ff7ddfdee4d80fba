/*
 * Replaces files so that the target's name leads either to the old content or to the complete new
 * one. A WorkingFile is created in the target's folder, filled by Write, then synced, given its
 * permissions and renamed by PutInPlace; if that never happens, its destructor removes it.
 * CopyOver runs this whole sequence for a copy and compares the bytes before the rename. Failures
 * in these steps leave their errno in a per-thread variable. ReplaceWith is the plain variant:
 * permissions and rename, with no sync and no recorded error.
 */
#include "libPicture/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libUtility/FileUtility.h"
#include "libUtility/WorkingFolder.h"

namespace Lumivex::Picture
{
namespace
{
// Set by Fail and reset by a successful PutInPlace, by CopyOver at its start and by
// ClearWriteError. A successful Write does not reset it.
thread_local int lastWriteError = 0;

// Returns false so that callers can write "return Fail(errno)". An errno of 0 becomes EIO, because
// 0 means success to LastWriteError.
bool Fail(int error)
{
    lastWriteError = error != 0 ? error : EIO;
    return false;
}

// "a.png" gives ".", "/a.png" gives "/" and "/p/a.png" gives "/p".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Needed because mkostemps creates files readable by their owner alone. A new file under the umask
// 022 gets 0666 & ~022 = 0644.
mode_t ModeFor(const std::string& target)
{
    struct stat info;
    return stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~CreationMask());
}

// The rename reaches the disk with the folder's entry.
void SyncFolder(const std::string& folder)
{
    // Errors are ignored: the rename has already happened, so the caller's outcome stands.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    fsync(dir);
    close(dir);
}

// Moves `from` to the first name that no file has: the names from
// `name(first)` on. Never replaces anything.
bool MoveToFreeName(const std::string& from, const std::function<std::string(int)>& name, int first, std::string& kept)
{
    for (int n = first; n < first + 100; ++n)
    {
        const std::string candidate = name(n);
        // The check for a free name and the move are one step in the kernel, so a file created
        // meanwhile by another program is not overwritten.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
        {
            kept = candidate;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // Filesystems without the no-replace rename: a new link fails on an
        // existing name just the same.
        if (errno != EINVAL && errno != ENOSYS)
            return Fail(errno);
        if (link(from.c_str(), candidate.c_str()) == 0)
        {
            // The file has both names until this call; only the new one must remain.
            unlink(from.c_str());
            kept = candidate;
            return true;
        }
        if (errno != EEXIST)
            return Fail(errno);
    }
    return Fail(EEXIST);
}

// "<name> (edited).<ext>", then "(edited 2)" and on, beside target.
std::string EditedName(const std::string& target, int n)
{
    // "/p/cat.jpg" gives "/p/cat (edited).jpg" for 1 and "/p/cat (edited 2).jpg" for 2. A leading
    // dot starts no extension: ".notes" becomes ".notes (edited)".
    const std::string name = NameOf(target);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    return FolderOf(target) + "/" + stem + (n == 1 ? std::string(" (edited)") : " (edited " + std::to_string(n) + ")") +
           extension;
}
}

mode_t CreationMask()
{
    // Read without changing it: umask() can only be read by setting it,
    // and another thread creating a file meanwhile would get the wrong
    // permissions.
    if (FILE* status = std::fopen("/proc/self/status", "re"))
    {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof(line), status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    // Fallback when /proc gives no mask. The value 022 is in force only between these two calls.
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

std::string ResolvedTarget(const std::string& path)
{
    // A working file is the program's own: a link in its place is replaced,
    // never followed.
    if (IsWorkingFilePath(path))
        return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// The permissions are set before the rename, so the file does not appear under its final name with
// the wrong ones. Both paths must be on one filesystem, or the rename fails.
bool ReplaceWith(const std::string& original, const std::string& replacement)
{
    chmod(replacement.c_str(), ModeFor(original));
    return std::rename(replacement.c_str(), original.c_str()) == 0;
}

FileIdentity FileIdentity::Of(const std::string& path)
{
    FileIdentity identity;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    return identity;
}

// Device and inode reveal a file replaced by another, size and modification time one rewritten in
// place. Two missing files count as equal.
bool FileIdentity::operator==(const FileIdentity& other) const
{
    if (exists != other.exists)
        return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}

int LastWriteError()
{
    return lastWriteError;
}

void ClearWriteError()
{
    lastWriteError = 0;
}

std::string DescribeWriteError(int error)
{
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return "the disk is full";
    return std::strerror(error != 0 ? error : EIO);
}

// Failure does not throw: the descriptor stays -1, so callers must check IsOpen before writing.
WorkingFile::WorkingFile(const std::string& targetPath, const std::string& namePrefix) : target(targetPath)
{
    if (IsWorkingFilePath(target) && !WorkingFileFolderIsPrivate(target))
    {
        fprintf(stderr, "%s: its folder is not the user's own, or others can write into it; not written\n",
                target.c_str());
        Fail(EPERM);
        return;
    }
    const std::string name = NameOf(target);
    std::string suffix = "-" + name;
    // Within the longest name a folder takes, the extension at least.
    const std::string prefix = (namePrefix.empty() ? Lumivex::Utility::WorkingFilePrefix() : namePrefix) + "XXXXXX";
    // With a prefix of 20 bytes and a name of 250, 20 + 251 exceeds the 255 of NAME_MAX, so only
    // the extension is kept, and only if it has at most 16 bytes with its dot.
    if (prefix.size() + suffix.size() > NAME_MAX)
    {
        const size_t dot = name.rfind('.');
        suffix = dot != std::string::npos && name.size() - dot <= 16 ? name.substr(dot) : std::string();
    }
    std::string candidate = FolderOf(target) + "/" + prefix + suffix;
    // Replaces the six X in candidate itself; the suffix length tells where they end.
    fd = mkostemps(candidate.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
    {
        Fail(errno);
        return;
    }
    path = candidate;
    struct stat info;
    // Taken from the descriptor, not the name, so StillOurs can later tell whether the name still
    // leads to this very file.
    if (fstat(fd, &info) == 0)
    {
        device = info.st_dev;
        inode = info.st_ino;
    }
    Lumivex::Utility::NoteWorkingFileBeside(path);
}

WorkingFile::~WorkingFile()
{
    // The descriptor is closed last: StillOurs needs it, and while it is open the inode number
    // cannot pass to another file.
    if (fd < 0)
        return;
    // Only our own file goes; whatever took its name stays untouched.
    if (!placed && StillOurs())
        unlink(path.c_str());
    close(fd);
}

bool WorkingFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a full disk; retrying it could loop forever. A
        // partial write, say 60 of 100 bytes, goes round again for the other 40.
        if (written <= 0)
            return Fail(written < 0 ? errno : ENOSPC);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool WorkingFile::StillOurs() const
{
    struct stat info;
    // lstat does not follow links, so a link at this name fails the regular-file test even if it
    // leads to our file.
    return fd >= 0 && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == device &&
           info.st_ino == inode;
}

WorkingFile::Outcome WorkingFile::PutInPlace(const FileIdentity* expected, std::string* keptAs)
{
    const std::string at = target;
    return PutInPlace(at, expected, keptAs, [at](int n) { return EditedName(at, n); });
}

WorkingFile::Outcome WorkingFile::PutInPlace(const std::string& placeAt, const FileIdentity* expected,
                                             std::string* keptAs, const BesideName& beside)
{
    if (!StillOurs())
    {
        Fail(EEXIST);
        return Outcome::Failed;
    }
    // Must come before the rename, or a crash could leave the target's name on a file whose data
    // never reached the disk. It also brings out write errors that the system had delayed.
    if (fsync(fd) != 0)
    {
        Fail(errno);
        return Outcome::Failed;
    }
    fchmod(fd, ModeFor(placeAt));
    // Null replaces whatever is there. If the target was expected to be missing, names start at 0:
    // a free target name counts as Replaced, a taken one leads to the first name beside it. If the
    // expected file has changed or gone, names start at 1 and the target's own name is not tried.
    if (expected != nullptr && (!expected->exists || FileIdentity::Of(placeAt) != *expected))
    {
        // Name 0 is the target itself, taken only while no file has it.
        std::string kept;
        const std::function<std::string(int)> names = [&](int n) { return n == 0 ? placeAt : beside(n); };
        if (!MoveToFreeName(path, names, expected->exists ? 1 : 0, kept))
            return Outcome::Failed;
        placed = true;
        SyncFolder(FolderOf(placeAt));
        lastWriteError = 0;
        if (kept == placeAt)
            return Outcome::Replaced;
        if (keptAs != nullptr)
            *keptAs = kept;
        return Outcome::KeptBeside;
    }
    // The working file lies beside the constructor's target, so placeAt must be on that same
    // filesystem.
    if (std::rename(path.c_str(), placeAt.c_str()) != 0)
    {
        Fail(errno);
        return Outcome::Failed;
    }
    placed = true;
    SyncFolder(FolderOf(placeAt));
    lastWriteError = 0;
    return Outcome::Replaced;
}

bool CopyOver(const std::string& source, const std::string& targetPath)
{
    lastWriteError = 0;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | (IsWorkingFilePath(source) ? O_NOFOLLOW : 0));
    if (in < 0)
        return Fail(errno);
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closeIn{in};

    const std::string target = ResolvedTarget(targetPath);
    struct stat info;
    // Refused before copying; otherwise the rename would fail only after all the work.
    if (stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return Fail(EISDIR);
    WorkingFile copy(target);
    if (!copy.IsOpen())
        return false;

    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail(errno);
        if (got == 0)
            break;
        if (!copy.Write(buffer.data(), static_cast<size_t>(got)))
            return false;
    }

    // Read back: the copy holds the source's bytes, no more, no less.
    std::vector<char> again(buffer.size());
    for (off_t offset = 0;;)
    {
        // pread takes its own offset, so the positions left by the copy loop do not matter. A
        // source that grew from 100 to 120 bytes meanwhile gives a = 120 and b = 100, and the copy
        // is dropped with EIO.
        const ssize_t a = pread(in, buffer.data(), buffer.size(), offset);
        const ssize_t b = pread(copy.Descriptor(), again.data(), again.size(), offset);
        if (a < 0 || b < 0)
            return Fail(errno);
        if (a != b || std::memcmp(buffer.data(), again.data(), static_cast<size_t>(a)) != 0)
            return Fail(EIO);
        if (a == 0)
            break;
        offset += a;
    }
    return copy.PutInPlace(nullptr, nullptr) == WorkingFile::Outcome::Replaced;
}
}
