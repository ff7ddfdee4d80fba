#pragma once
// Replacing a file by a complete new one written beside it.
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

namespace Lumivex::Picture
{
// The file a path names, links followed (the path itself when it does not
// exist yet), so that a replacement keeps the link.
std::string ResolvedTarget(const std::string& path);
// The process's umask, read without changing it.
mode_t CreationMask();
// Gives the new file the original's permissions (0666 less the umask for a
// new file, as open() gives) and renames it over the original; false when
// the rename fails.
bool ReplaceWith(const std::string& original, const std::string& replacement);

// What a file is at one moment: a document is replaced only while it is
// still the one that was read (another program may have replaced or
// rewritten it meanwhile).
struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};

    static FileIdentity Of(const std::string& path);
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The errno of the last failed write or replacement of this thread through
// the helpers below; 0 once one succeeded.
int LastWriteError();
void ClearWriteError();
// The reason for a message: a full disk, a quota or a file-size limit
// (ENOSPC, EDQUOT, EFBIG) all read "the disk is full".
std::string DescribeWriteError(int error);

// A new empty file beside a target, hidden, named ".lumivex-<pid>-XXXXXX-"
// followed by the target's name (writers choosing the format by the
// extension find it), made with O_EXCL: never opened through a link or a
// file planted at that name. Noted for the clean-up of a killed run.
// Removed when destroyed, unless it was put in place.
class WorkingFile
{
public:
    // target: as ResolvedTarget gives it. prefix: the start of the file's
    // name, followed by six random characters (WorkingFilePrefix when
    // empty).
    explicit WorkingFile(const std::string& target, const std::string& prefix = std::string());
    ~WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    bool IsOpen() const { return fd >= 0; }
    int Descriptor() const { return fd; }
    const std::string& Path() const { return path; }

    // Writes all the bytes at the current offset; false (errno kept for
    // LastWriteError) on the first failure.
    bool Write(const void* data, size_t size);
    // The name still leads to the file made here: nobody put a link or
    // another file in its place since.
    bool StillOurs() const;

    enum class Outcome
    {
        Replaced,
        Failed,
        // The target was no longer the expected file: it is left alone and
        // the new file kept beside it, under keptAs.
        KeptBeside
    };
    // Puts the file in the target's place: still ours, on the disk (fsync),
    // the target's permissions (0666 less the umask for a new one), one
    // rename. With `expected`, only while the target is still that file (a
    // file that was not there is never replaced, whatever comes in its place
    // meanwhile); else it is kept beside as "<name> (edited).<ext>".
    Outcome PutInPlace(const FileIdentity* expected, std::string* keptAs);
    // The path of the n-th free name tried (from 1) for a file kept beside.
    using BesideName = std::function<std::string(int n)>;
    // The same under a target of the caller's, the names beside it given.
    Outcome PutInPlace(const std::string& placeAt, const FileIdentity* expected, std::string* keptAs,
                       const BesideName& beside);

private:
    std::string target;
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool placed = false;
};

// Copies source over target through a working file: every write checked,
// the copy on the disk and read back equal to the source, then renamed in
// one step. The target is complete or unchanged; false on failure.
bool CopyOver(const std::string& source, const std::string& target);
}
