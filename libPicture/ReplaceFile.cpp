#include "libPicture/ReplaceFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace Lumivex::Picture
{
std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool ReplaceWith(const std::string& original, const std::string& replacement)
{
    struct stat info;
    chmod(replacement.c_str(), stat(original.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644);
    return std::rename(replacement.c_str(), original.c_str()) == 0;
}
}
