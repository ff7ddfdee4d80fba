#pragma once

// The JPEG files of the catalogue's thumbnails in the per-user folder:
// "Thumbnail/<photo>.jpg" and "ThumbnailVideo/<photo>_<frame>.jpg". Files
// are written under a temporary name and then moved into place, so that a
// reader on another thread sees either no file or a whole one.

#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lumivex::Sqlite
{
// Every stored video or page strip has this many frame files at most.
inline constexpr int ThumbnailVideoFrames = 20;

// Finds the per-user folder now, on the calling thread (the UI thread),
// for every later use on any thread.
void LookUpThumbnailFolders();
wxString PhotoThumbnailFile(int photo);
wxString PhotoFrameFile(int photo, int frame);
wxString ThumbnailFolder();
wxString ThumbnailVideoFolder();

// Drops the file from the JPEG cache and removes it when it exists.
void RemoveThumbnailFile(const wxString& path);
// Every file directly in the folder, each dropped from the JPEG cache.
void RemoveFolderFiles(const wxString& folder);
// Writes the bytes under a temporary name beside the path, then moves
// them into place: replacing an existing file when replace is set, else
// only when no file has that name. False, and nothing changed, when
// the bytes could not be written or moved.
bool WriteThumbnailFile(const wxString& path, const void* data, size_t size, bool replace);
// The picture as JPEG bytes; empty when it cannot be encoded.
std::vector<uint8_t> EncodeJpeg(const wxImage& picture);
}
