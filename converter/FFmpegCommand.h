#pragma once
// Runs one command line of the in-process FFmpeg tool on the calling thread:
// the stream-copy steps of a conversion (copy, cut, extract, merge). The tool
// keeps global state, so only one run may be under way at a time.
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

class wxProgressDialog;
struct AVIOContext;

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
    int MuxWithDuration(const wxString& video, const wxString& audio, const wxString& duration, const wxString& output);
    // The given streams of the input (their indexes), copied into a file in
    // the named container. With a span (start or end in whole seconds not
    // 0) the copy starts at the key frame at or before the start and ends
    // at the end; the output starts at 0, its streams keeping their offset.
    // A stream in conversions (by input index) is encoded with the encoder
    // named there instead (subtitles the container holds only so).
    // With a descriptor, the output is written into that open file (the
    // caller's: neither closed nor removed here), the name only naming it.
    int CopyStreams(const wxString& input, int64_t start, int64_t end, const std::vector<int>& streams,
                    const wxString& container, const wxString& output, const std::map<int, wxString>& conversions = {},
                    int descriptor = -1);

    // Runs the arguments gathered so far; the exit code goes to GetResult.
    void Run();

    void SetShowProgress(bool value) { showProgress = value; }
    // Called on the running thread between the run's steps with the tool's
    // percentage, instead of a progress window; true stops the run (its
    // output is still finished).
    void SetStepFunction(std::function<bool(int percent)> function) { onStep = std::move(function); }
    int GetResult() const { return result; }
    // True when the last run ended through the exit callback (a fatal
    // error), false when it returned its code.
    bool EndedByExit() const { return endedByExit; }
    // The last error the last run logged, without its line break; empty
    // when it logged none.
    const std::string& GetLastError() const { return lastError; }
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
    static AVIOContext* OpenHostOutput(const char* url, void* self);
    static void ReleaseHostOutput(AVIOContext* context, void* self);

    static int StepCallback(int percent, wxProgressDialog* dialog);
    static void LogCallback(void* context, int level, const char* format, va_list arguments);

    bool showProgress = false;
    std::function<bool(int)> onStep;
    int result = 0;
    bool endedByExit = false;
    std::string lastError;
    char** argumentArray = nullptr;
    // The output written into an open file, by its name in the arguments.
    std::string descriptorOutput;
    int outputDescriptor = -1;
    std::vector<std::string> arguments{"ffmpeg"};
};

// The tool's exit callback: throws the code as an int, never returns.
int FFmpegExitCallback(int code);
// The tool's progress callback: 1 when the user cancelled the dialog.
int FFmpegProgressCallback(int percent, wxProgressDialog* dialog);
