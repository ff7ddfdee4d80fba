#pragma once
// What the converter checks and names on disk before and around a
// conversion: whether an input can be converted, whether a folder takes new
// files, the work files of a run (their name pattern holds the process id,
// so that the files of a run that was killed can be found and removed
// later) and free names beside a file.
#include <string>
#include <map>
#include <vector>

#include <wx/string.h>

struct AVOutputFormat;
struct AVStream;

namespace Lumivex::Converter
{
// The containers the save dialog offers, in its order.
struct OutputType
{
    const char* name;       // "MP4"
    const char* extension;  // "mp4"
    const char* muxer;      // the FFmpeg muxer that writes it: "mp4"
};
const std::vector<OutputType>& OutputTypes();
// The container an output of that extension is written in, by name.
wxString ContainerName(const wxString& extension);
// The FFmpeg muxer for an output of that extension (empty: none known).
wxString MuxerName(const wxString& extension);

// The codec a subtitle stream is stored with in the container: its own
// where the container holds it, else for text subtitles the first text
// format it holds (ASS, WebVTT, MP4 timed text, SubRip) that can be
// written; AV_CODEC_ID_NONE when the stream cannot be kept.
int SubtitleCodecFor(const AVOutputFormat* format, int codecId);
// The encoder that writes a subtitle codec: the one of the codec's own name
// ("ass", not the older "ssa"), else any; empty when there is none.
wxString SubtitleEncoderName(int codecId);

// The streams a copy of both picture and sound into a file of that
// extension takes, by index: every picture, sound and subtitle stream the
// container holds (a cover picture or a subtitle it cannot hold in any form
// is left out). Subtitles it holds only in another format are in
// conversions, by index, with the encoder that writes that format. False
// when the copy cannot be made (the file cannot be read, or the container
// cannot hold a picture or sound stream), with the reason in words.
bool StreamsToCopy(const wxString& path, const wxString& extension, std::vector<int>& streams, wxString& reason,
                   std::map<int, wxString>* conversions = nullptr);

// The subtitle streams of the file that a file of that extension cannot
// hold in any form, each as "#<index> (<codec>)"; empty when every one is
// kept (or the file cannot be read).
std::vector<wxString> SubtitlesLeftOut(const wxString& path, const wxString& extension);

// Whether the muxer stores a picture stream's display matrix (the MP4
// family does; Matroska and WebM do not).
bool CarriesDisplayMatrix(const AVOutputFormat* format);

// The turn a stream's display matrix asks for, in degrees clockwise in
// [0, 360); 0 without one.
int DisplayRotation(const AVStream* stream);
// That of the file's main picture stream; 0 when it has none or the file
// cannot be read.
int InputRotation(const wxString& path);

// Empty when the converter can convert the file (it opens, holds a
// picture and its first frame decodes); else the reason, in words.
wxString WhyNotConvertible(const wxString& path);

// How long the input says it is, seconds (0 when it does not say).
double StatedDuration(const wxString& path);
// How long the video written into the open file is, seconds (0 when it
// cannot be read).
double WrittenDuration(int descriptor);
// Whether the video written into the open file holds a picture (a moving
// picture's stream with at least one packet).
bool WrittenPicture(int descriptor);

// Empty when a new file can be made in the folder; else the system's
// reason.
wxString WhyNotWritable(const wxString& folder);

// The start of the names of this process's work files beside an output:
// ".lumivex-convert-<pid>-", followed by six random characters and the
// output's name (each made with O_EXCL, never through a link).
std::string WorkFilePrefix();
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
