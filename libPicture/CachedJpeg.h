#pragma once
// The catalogue's stored thumbnails and face crops (JPEG files) decoded
// through a process-wide cache of the most recently used pictures.
#include <wx/image.h>
#include <wx/string.h>

// Shares its pixels with the cached copy; empty when the file cannot be decoded.
wxImage LoadCachedJpeg(const wxString& fileName);
// Drops the file's entry (the thumbnail tables call it when a file changes).
void RemoveCachedJpeg(const wxString& fileName);
