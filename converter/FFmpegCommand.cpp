#include "converter/FFmpegCommand.h"

#include <algorithm>
#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/progdlg.h>

#include "Otherlib/libffmpeg/ffmpeg_tool.h"
#include "libUtility/utility.h"

namespace
{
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
    if (showProgress)
        dialog = new wxProgressDialog("FFmpeg Process", "Checking...", 100, nullptr,
                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    try
    {
        result = ffmpeg_tool_main(static_cast<int>(arguments.size()), argumentArray, FFmpegExitCallback,
                                  FFmpegProgressCallback, dialog);
    }
    catch (int code)
    {
        result = code;
    }
    delete dialog;
    tool_cleanup(result);
    delete[] argumentArray;
    argumentArray = nullptr;
}

int CFFmpegCommand::RunFor(const wxString& output)
{
    const std::string path = ConvertToStdString(output);
    const FileState before = StateOf(path);
    Run();
    if (result != 0)
    {
        // A half-written file would pass the flow's existence check as a
        // success; an existing file the run did not touch stays.
        const FileState after = StateOf(path);
        if (after.exists && !SameState(before, after))
            wxRemoveFile(output);
    }
    return result;
}

int CFFmpegCommand::CutVideo(const wxString& input, const wxString& start, const wxString& end,
                             const wxString& output)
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

int CFFmpegCommand::Extract(const wxString& input, const wxString& start, const wxString& end,
                            const char* codecOption, const char* dropOption, const wxString& output)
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
