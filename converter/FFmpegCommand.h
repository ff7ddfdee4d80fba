#pragma once
// Runs one command line of the in-process FFmpeg tool on the calling thread:
// the stream-copy steps of a conversion (cut, extract, merge). The tool keeps
// global state, so only one run may be under way at a time.
#include <string>
#include <vector>

#include <wx/string.h>

class wxProgressDialog;

class CFFmpegCommand
{
public:
    CFFmpegCommand() = default;
    ~CFFmpegCommand();
    CFFmpegCommand(const CFFmpegCommand&) = delete;
    CFFmpegCommand& operator=(const CFFmpegCommand&) = delete;

    // Each builder appends its arguments after "ffmpeg", runs them and
    // returns the tool's exit code (0 on success). A failed run leaves no
    // output file behind, unless the file was there before and untouched.
    int CutVideo(const wxString& input, const wxString& start, const wxString& end, const wxString& output);
    int ExtractAudio(const wxString& input, const wxString& start, const wxString& end, const wxString& output);
    int ExtractVideo(const wxString& input, const wxString& start, const wxString& end, const wxString& output);
    int MergeVideoAudio(const wxString& video, const wxString& audio, const wxString& output);
    int LoopAudio(const wxString& audio, const wxString& duration, const wxString& codec, const wxString& output);
    int SetRotationMetadata(const wxString& input, const wxString& output, int rotation);
    int MuxWithDuration(const wxString& video, const wxString& audio, const wxString& duration,
                        const wxString& output);

    // Runs the arguments gathered so far; the exit code goes to GetResult.
    void Run();

    void SetShowProgress(bool value) { showProgress = value; }
    int GetResult() const { return result; }
    const std::vector<std::string>& GetArguments() const { return arguments; }

private:
    void Add(const wxString& argument);
    void Add(const char* argument);
    // One stream of the input copied out, within the span unless both
    // times are zero.
    int Extract(const wxString& input, const wxString& start, const wxString& end, const char* codecOption,
                const char* dropOption, const wxString& output);
    // Run, then the output rule of the builders.
    int RunFor(const wxString& output);

    bool showProgress = false;
    int result = 0;
    char** argumentArray = nullptr;
    std::vector<std::string> arguments{"ffmpeg"};
};

// The tool's exit callback: throws the code as an int, never returns.
int FFmpegExitCallback(int code);
// The tool's progress callback: 1 when the user cancelled the dialog.
int FFmpegProgressCallback(int percent, wxProgressDialog* dialog);
