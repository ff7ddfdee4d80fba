#include "converter/FFmpegCommand.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/progdlg.h>

extern "C" {
#include <libavutil/log.h>
}

#include "Otherlib/libffmpeg/ffmpeg_tool.h"
#include "converter/DescriptorOutput.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

namespace
{
// The command whose run is under way on this thread: the tool's progress
// callback carries no context of ours.
thread_local CFFmpegCommand* stepping = nullptr;
// The command whose run logs now; log lines may come from any thread.
std::mutex loggingLock;
CFFmpegCommand* logging = nullptr;

// What a path held before a run, so that a failed run removes only what it
// made or changed.
struct FileState
{
    bool exists = false;
    off_t size = 0;
    struct timespec modified = {};
};

FileState StateOf(const std::string& path)
{
    FileState state;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
    {
        state.exists = true;
        state.size = info.st_size;
        state.modified = info.st_mtim;
    }
    return state;
}

bool SameState(const FileState& a, const FileState& b)
{
    return a.exists == b.exists && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

bool IsZeroTime(const wxString& text)
{
    return text == "00:00:00";
}
}

int FFmpegExitCallback(int code)
{
    throw code;
}

int CFFmpegCommand::StepCallback(int percent, wxProgressDialog*)
{
    return stepping != nullptr && stepping->onStep && stepping->onStep(percent) ? 1 : 0;
}

void CFFmpegCommand::LogCallback(void* context, int level, const char* format, va_list arguments)
{
    // The level's low byte; colour bits may ride above it.
    if ((level & 0xff) <= AV_LOG_ERROR)
    {
        char line[1024];
        va_list copy;
        va_copy(copy, arguments);
        vsnprintf(line, sizeof(line), format, copy);
        va_end(copy);
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        std::lock_guard<std::mutex> lock(loggingLock);
        if (logging != nullptr && !text.empty())
            logging->lastError = text;
    }
    av_log_default_callback(context, level, format, arguments);
}

int FFmpegProgressCallback(int percent, wxProgressDialog* dialog)
{
    if (dialog == nullptr)
        return 0;
    // The dialog takes only its own range.
    const int value = std::clamp(percent, 0, dialog->GetRange());
    return dialog->Update(value, "Video Progress ...") ? 0 : 1;
}

CFFmpegCommand::~CFFmpegCommand()
{
    delete[] argumentArray;
}

void CFFmpegCommand::Add(const wxString& argument)
{
    arguments.push_back(ConvertToStdString(argument));
}

void CFFmpegCommand::Add(const char* argument)
{
    arguments.emplace_back(argument);
}

void CFFmpegCommand::Run()
{
    delete[] argumentArray;
    argumentArray = new char*[arguments.size() + 1];
    for (size_t i = 0; i < arguments.size(); ++i)
        argumentArray[i] = arguments[i].data();
    argumentArray[arguments.size()] = nullptr;

    wxProgressDialog* dialog = nullptr;
    if (showProgress && !onStep)
        dialog = new wxProgressDialog("FFmpeg Process", "Checking...", 100, nullptr,
                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // The run's errors are kept for the caller, and still printed.
    lastError.clear();
    endedByExit = false;
    {
        std::lock_guard<std::mutex> lock(loggingLock);
        logging = this;
    }
    ffmpeg_tool_set_host_log_callback(LogCallback);
    av_log_set_callback(LogCallback);
    if (outputDescriptor >= 0)
        ffmpeg_tool_set_output_io(OpenHostOutput, ReleaseHostOutput, this);
    stepping = this;
    if (Lumivex::Trace::Enabled())
    {
        std::string line;
        for (const std::string& argument : arguments)
            line += (line.empty() ? "" : " ") + argument;
        LUMIVEX_TRACE("ffmpeg tool: %s\n", line.c_str());
    }
    try
    {
        result = ffmpeg_tool_main(static_cast<int>(arguments.size()), argumentArray, FFmpegExitCallback,
                                  onStep ? StepCallback : FFmpegProgressCallback, dialog);
    }
    catch (int code)
    {
        result = code;
        endedByExit = true;
    }
    delete dialog;
    tool_cleanup(result);
    LUMIVEX_TRACE("ffmpeg tool: exit code %d%s\n", result, endedByExit ? " (fatal)" : "");
    stepping = nullptr;
    ffmpeg_tool_set_output_io(nullptr, nullptr, nullptr);
    ffmpeg_tool_set_host_log_callback(nullptr);
    av_log_set_callback(av_log_default_callback);
    {
        std::lock_guard<std::mutex> lock(loggingLock);
        logging = nullptr;
    }
    delete[] argumentArray;
    argumentArray = nullptr;
}

AVIOContext* CFFmpegCommand::OpenHostOutput(const char* url, void* self)
{
    const auto* command = static_cast<const CFFmpegCommand*>(self);
    if (command->outputDescriptor < 0 || command->descriptorOutput != url)
        return nullptr;
    // A run that writes the file again starts it anew.
    if (ftruncate(command->outputDescriptor, 0) != 0 || lseek(command->outputDescriptor, 0, SEEK_SET) != 0)
        return nullptr;
    return Lumivex::Converter::OpenDescriptorOutput(command->outputDescriptor);
}

void CFFmpegCommand::ReleaseHostOutput(AVIOContext* context, void*)
{
    Lumivex::Converter::CloseDescriptorOutput(context);
}

int CFFmpegCommand::RunFor(const wxString& output)
{
    const std::string path = ConvertToStdString(output);
    const FileState before = StateOf(path);
    Run();
    // A file the caller opened is the caller's to keep or remove.
    if (result != 0 && outputDescriptor < 0)
    {
        // A half-written file would pass the flow's existence check as a
        // success; an existing file the run did not touch stays.
        const FileState after = StateOf(path);
        if (after.exists && !SameState(before, after))
            wxRemoveFile(output);
    }
    return result;
}

int CFFmpegCommand::CutVideo(const wxString& input, const wxString& start, const wxString& end, const wxString& output)
{
    Add("-i");
    Add(input);
    Add("-ss");
    Add(start);
    Add("-to");
    Add(end);
    Add("-c:v");
    Add("copy");
    Add("-c:a");
    Add("copy");
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::Extract(const wxString& input, const wxString& start, const wxString& end, const char* codecOption,
                            const char* dropOption, const wxString& output)
{
    Add("-i");
    Add(input);
    if (!IsZeroTime(start) || !IsZeroTime(end))
    {
        Add("-ss");
        Add(start);
        Add("-to");
        Add(end);
    }
    Add(codecOption);
    Add("copy");
    Add(dropOption);
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::ExtractAudio(const wxString& input, const wxString& start, const wxString& end,
                                 const wxString& output)
{
    return Extract(input, start, end, "-c:a", "-vn", output);
}

int CFFmpegCommand::ExtractVideo(const wxString& input, const wxString& start, const wxString& end,
                                 const wxString& output)
{
    return Extract(input, start, end, "-c:v", "-an", output);
}

int CFFmpegCommand::MergeVideoAudio(const wxString& video, const wxString& audio, const wxString& output)
{
    Add("-i");
    Add(video);
    Add("-i");
    Add(audio);
    Add("-c");
    Add("copy");
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::LoopAudio(const wxString& audio, const wxString& duration, const wxString& codec,
                              const wxString& output)
{
    Add("-stream_loop");
    Add("-1");
    Add("-i");
    Add(audio);
    Add("-c:a");
    Add(codec);
    Add("-t");
    Add(duration);
    Add("-vn");
    Add("-y");
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::SetRotationMetadata(const wxString& input, const wxString& output, int rotation)
{
    Add("-i");
    Add(input);
    Add("-map_metadata");
    Add("0");
    Add("-metadata:s:v");
    Add(wxString::Format("rotate=%d", rotation));
    Add("-codec");
    Add("copy");
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::MuxWithDuration(const wxString& video, const wxString& audio, const wxString& duration,
                                    const wxString& output)
{
    Add("-ss");
    Add("00:00:00");
    Add("-t");
    Add(duration);
    Add("-i");
    Add(video);
    Add("-ss");
    Add("00:00:00");
    Add("-t");
    Add(duration);
    Add("-i");
    Add(audio);
    Add("-c:v");
    Add("copy");
    Add("-c:a");
    Add("copy");
    Add("-map");
    Add("0:v:0");
    Add("-map");
    Add("1:a:0");
    Add("-y");
    Add(output);
    return RunFor(output);
}

int CFFmpegCommand::CopyStreams(const wxString& input, int64_t start, int64_t end, const std::vector<int>& streams,
                                const wxString& container, const wxString& output,
                                const std::map<int, wxString>& conversions, int descriptor)
{
    outputDescriptor = descriptor;
    descriptorOutput = descriptor >= 0 ? ConvertToStdString(output) : std::string();
    // Nobody answers on standard input in a program without a console.
    Add("-nostdin");
    // Before the input: the input is read from the key frame at or before
    // the start on, and the end is a time of the input.
    if (start > 0)
    {
        Add("-ss");
        Add(FormatDuration(static_cast<int>(start)));
    }
    if (end > start)
    {
        Add("-to");
        Add(FormatDuration(static_cast<int>(end)));
    }
    Add("-i");
    Add(input);
    for (const int index : streams)
    {
        Add("-map");
        Add(wxString::Format("0:%d", index));
    }
    Add("-c");
    Add("copy");
    // Codec options name the streams of the output, in the order mapped.
    for (size_t position = 0; position < streams.size(); ++position)
    {
        const auto converted = conversions.find(streams[position]);
        if (converted == conversions.end())
            continue;
        Add(wxString::Format("-c:%zu", position));
        Add(converted->second);
    }
    // The container is named: a work file's name need not say it.
    Add("-f");
    Add(container);
    Add(output);
    return RunFor(output);
}
