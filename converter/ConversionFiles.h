#pragma once
// What the converter checks and names on disk before and around a
// conversion: whether an input can be converted, whether a folder takes new
// files, the work files of a run (their name pattern holds the process id,
// so that the files of a run that was killed can be found and removed
// later) and free names beside a file.
#include <vector>

#include <wx/string.h>

namespace Lumivex::Converter
{
// The containers the save dialog offers, in its order.
struct OutputType
{
    const char* name;       // "MP4"
    const char* extension;  // "mp4"
};
const std::vector<OutputType>& OutputTypes();
// The container an output of that extension is written in, by name.
wxString ContainerName(const wxString& extension);

// Empty when the converter can convert the file (it opens, holds a
// picture and its first frame decodes); else the reason, in words.
wxString WhyNotConvertible(const wxString& path);

// Empty when a new file can be made in the folder; else the system's
// reason.
wxString WhyNotWritable(const wxString& folder);

// A work file of this process in the folder that no file has yet:
// ".lumivex-convert-<pid>-<n>.<extension>".
wxString NewWorkFile(const wxString& folder, const wxString& extension);
// The process a work file name belongs to, 0 when it is not one.
unsigned long WorkFileOwner(const wxString& name);
// Removes the work files, and the preview files of the per-user temp
// folder ("video_temp_<pid>.<extension>"), of processes that no longer
// exist. The number removed.
int RemoveStaleWorkFiles(const wxString& folder);

// "<stem><suffix>.<extension>" in the folder, or with "-2", "-3", ...
// after the suffix, whichever no file has.
wxString FreeName(const wxString& folder, const wxString& stem, const wxString& suffix, const wxString& extension);

// SIGTERM, SIGINT and SIGHUP are caught from now on; the signal that came,
// 0 while none did.
void CatchStopSignals();
int StopSignal();
}
