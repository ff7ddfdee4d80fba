#pragma once
// Replacing a file by a complete new one written beside it.
#include <string>

namespace Lumivex::Picture
{
// The file a path names, links followed (the path itself when it does not
// exist yet), so that a replacement keeps the link.
std::string ResolvedTarget(const std::string& path);
// Gives the new file the original's permissions (0644 for a new file) and
// renames it over the original; false when the rename fails.
bool ReplaceWith(const std::string& original, const std::string& replacement);
}
