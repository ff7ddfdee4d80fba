#include "converter/VideoConverterFrame.h"

#include <sys/stat.h>

#include <chrono>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "converter/CompressionAudioVideoOption.h"
#include "converter/CompressVideo.h"
#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "converter/FFmpegCommand.h"
#include "converter/VideoConverterInterface.h"
#include "libPicture/LibPicture.h"
#include "libPicture/MediaInfoReader.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"

namespace
{
const char* const kExtensions[] = {"mp4", "webm", "mov", "mkv"};

bool NonEmptyFile(const wxString& path)
{
    return wxFileExists(path) && wxFileName::GetSize(path) > 0;
}

// A copy cut keeps the video only from a key frame inside the span on: a
// clip with key frames far apart can lose its whole picture.
bool HasVideoStream(const wxString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.utf8_str(), nullptr, nullptr) < 0)
        return false;
    bool found = false;
    if (avformat_find_stream_info(context, nullptr) >= 0)
        for (unsigned i = 0; i < context->nb_streams && !found; ++i)
            found = context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    avformat_close_input(&context);
    return found;
}

void RemoveIfThere(const wxString& path)
{
    if (!path.empty() && wxFileExists(path))
        wxRemoveFile(path);
}
}

CVideoConverterFrame::CVideoConverterFrame(const wxString& title, const wxPoint& position, const wxSize& size,
                                           IVideoConverterInterface* app, const wxString& input)
    : wxFrame(nullptr, kConverterFrameId, title, position, size, wxDEFAULT_FRAME_STYLE), application(app)
{
    Bind(wxEVT_CLOSE_WINDOW, &CVideoConverterFrame::OnClose, this);
    Connect(wxEVENT_ENDCOMPRESSION, wxCommandEventHandler(CVideoConverterFrame::OnEndEncoding));
    StartConversion(input);
}

CVideoConverterFrame::~CVideoConverterFrame()
{
    RemoveWorkFiles();
}

wxString CVideoConverterFrame::AbsolutePath(const wxString& path)
{
    if (path.empty())
        return path;
    wxFileName name(path);
    if (!name.IsAbsolute())
        name = wxFileName(JoinPath(wxGetCwd(), path));
    name.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    return name.GetFullPath();
}

bool CVideoConverterFrame::IsSameFile(const wxString& first, const wxString& second)
{
    struct stat a {};
    struct stat b {};
    if (stat(first.utf8_str(), &a) != 0 || stat(second.utf8_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

wxString CVideoConverterFrame::UniqueWorkPath(const wxString& folder, const wxString& stem, const wxString& extension)
{
    const unsigned long pid = wxGetProcessId();
    for (int n = 0;; ++n)
    {
        const wxString name = wxString::Format("%s_%lu_%d.%s", stem, pid, n, extension);
        const wxString path = GetFilePathInFolder(name, folder, false);
        if (!wxFileExists(path) && !wxDirExists(path))
            return path;
    }
}

wxString CVideoConverterFrame::WorkPath(const wxString& stem)
{
    const wxString path = UniqueWorkPath(outputFolder, stem, outputExtension);
    workFiles.push_back(path);
    return path;
}

void CVideoConverterFrame::RemoveWorkFiles()
{
    for (const wxString& path : workFiles)
        RemoveIfThere(path);
    workFiles.clear();
}

void CVideoConverterFrame::Quit()
{
    if (quitting)
        return;
    quitting = true;
    RemoveWorkFiles();
    if (application != nullptr)
        application->QuitApplication();
}

void CVideoConverterFrame::Fail()
{
    char text[64] = {};
    av_strerror(-1, text, sizeof(text));
    Lumivex::Platform::ShowMessage(wxString::FromUTF8(text), CResourceLibrary::GetTranslation("LBLERRORCONVERSION"),
                                   wxICON_ERROR | wxOK);
    Quit();
}

wxString CVideoConverterFrame::AskInput()
{
    return Lumivex::Platform::AskOpenFile(this, wxGetTranslation("Open video file"), "mp4 files (*.mp4)|*.mp4");
}

wxString CVideoConverterFrame::AskOutput(const wxString& input)
{
    const wxString files = CResourceLibrary::GetTranslation("LBLFILESNAME");
    const wxString filter = "mp4 " + files + " (*.mp4)|*.mp4|webm " + files + " (*.webm)|*.webm|mov " + files +
                            " (*.mov)|*.mov|mkv " + files + " (*.mkv)|*.mkv";
    wxString defaultName = wxFileName(input).GetName();
    int filterIndex = 0;
    for (;;)
    {
        wxString chosen = Lumivex::Platform::AskSaveFileWithFilter(
            nullptr, CResourceLibrary::GetTranslation("LBLSAVEVIDEOFILE"), filter, wxEmptyString, defaultName,
            filterIndex);
        if (chosen.empty())
            return chosen;
        chosen = AbsolutePath(chosen);
        const wxString extension = wxFileName(chosen).GetExt();
        bool known = false;
        for (const char* candidate : kExtensions)
            known = known || extension == candidate;
        if (!known && filterIndex >= 0 && filterIndex < 4)
            chosen += wxString(".") + kExtensions[filterIndex];
        if (IsSameFile(chosen, input))
        {
            Lumivex::Platform::ShowMessage(CResourceLibrary::GetTranslation("LBLOUTPUTISINPUT"),
                                           CResourceLibrary::GetTranslation("informationserror"), wxICON_ERROR | wxOK);
            defaultName = wxFileName(chosen).GetName();
            continue;
        }
        if (wxFileExists(chosen))
        {
            const wxString question =
                wxString::Format(CResourceLibrary::GetTranslation("LBLFILEEXISTREPLACE"), wxFileName(chosen).GetFullName());
            if (Lumivex::Platform::ShowMessage(question, CResourceLibrary::GetTranslation("LBLINFORMATIONS"),
                                               wxYES_NO | wxICON_QUESTION) != wxYES)
            {
                defaultName = wxFileName(chosen).GetName();
                continue;
            }
        }
        return chosen;
    }
}

void CVideoConverterFrame::StartConversion(const wxString& path)
{
    wxString input = AbsolutePath(path);
    if (input.empty() || !wxFileExists(input))
    {
        input = AbsolutePath(AskInput());
        if (input.empty())
        {
            Quit();
            return;
        }
    }
    if (!Lumivex::Picture::CLibPicture::IsVideo(input))
    {
        Quit();
        return;
    }
    // Read while the dialogs are up: MediaInfo can take long on a damaged
    // file, and nothing waits for it.
    rotationAnswer = CMediaInfoReader::InBackground([file = input] { return CMediaInfoReader::GetRotation(file); });

    outputPath = AskOutput(input);
    if (outputPath.empty())
    {
        Quit();
        return;
    }
    outputFolder = wxFileName(outputPath).GetPath();
    outputExtension = wxFileName(outputPath).GetExt();

    auto* options = new CompressionAudioVideoOption(this);
    options->SetFiles(input, outputPath);
    options->ShowModal();
    if (!options->IsOk() || job != nullptr)
    {
        options->Destroy();
        Quit();
        return;
    }
    auto* settings = new CCompressionParameter;
    options->GetCompressionParameter(settings);
    options->Destroy();
    // The pending close and destroy of the dialog run before anything else.
    if (wxTheApp != nullptr)
        wxTheApp->ProcessPendingEvents();

    const wxString start = FormatDuration(static_cast<int>(settings->startTime));
    const wxString end = FormatDuration(static_cast<int>(settings->endTime));

    if (settings->copyAudio != settings->copyVideo)
    {
        splitMode = true;
        audioCopied = settings->copyAudio;
        if (!wxFileExists(input))
        {
            delete settings;
            Fail();
            return;
        }
        temporaryOutput = WorkPath("temp");
        temporaryAudio = WorkPath("temp_audio");
        temporaryVideo = WorkPath("temp_video");
        CFFmpegCommand audio;
        const int audioResult = audio.ExtractAudio(input, start, end, temporaryAudio);
        CFFmpegCommand video;
        const int videoResult = video.ExtractVideo(input, start, end, temporaryVideo);
        // Both parts are needed: the copied one for the merge, the other
        // to be compressed.
        if (audioResult != 0 || videoResult != 0 || !NonEmptyFile(temporaryAudio) || !NonEmptyFile(temporaryVideo) ||
            !HasVideoStream(temporaryVideo))
        {
            delete settings;
            Fail();
            return;
        }
        StartJob(audioCopied ? temporaryVideo : temporaryAudio, temporaryOutput, settings);
        return;
    }

    splitMode = false;
    wxString source = input;
    if (settings->startTime != 0 || settings->endTime != 0)
    {
        if (!wxFileExists(input))
        {
            delete settings;
            Fail();
            return;
        }
        temporaryOutput = WorkPath("temp");
        CFFmpegCommand cut;
        if (cut.CutVideo(input, start, end, temporaryOutput) != 0 ||
            (HasVideoStream(input) && !HasVideoStream(temporaryOutput)))
        {
            delete settings;
            Fail();
            return;
        }
        source = temporaryOutput;
    }
    if (!NonEmptyFile(source))
    {
        delete settings;
        Fail();
        return;
    }
    if (settings->copyAudio && settings->copyVideo)
    {
        delete settings;
        wxString finished = source;
        if (source == input)
        {
            // The input itself stays where it is: a copy goes into place.
            finished = WorkPath("temp");
            if (!wxCopyFile(input, finished, true))
            {
                Fail();
                return;
            }
        }
        if (!MoveIntoPlace(finished, outputPath))
        {
            Fail();
            return;
        }
        Quit();
        return;
    }
    StartJob(source, WorkPath("temp_output"), settings);
}

void CVideoConverterFrame::StartJob(const wxString& source, const wxString& destination, CCompressionParameter* settings)
{
    compressedOutput = destination;
    // The rotation only turns the progress picture: without an answer by
    // now the picture shows as the stream stores it.
    if (rotationAnswer.valid() && rotationAnswer.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        rotation = rotationAnswer.get();
    job = std::make_unique<CCompressionJob>();
    job->Start(this, source, destination, settings, rotation);
}

bool CVideoConverterFrame::MoveIntoPlace(const wxString& finished, const wxString& output)
{
    if (!NonEmptyFile(finished))
        return false;
    // rename() replaces the old output in one step, and only now.
    if (!wxRenameFile(finished, output, true))
        return false;
    outputWritten = true;
    return true;
}

void CVideoConverterFrame::OnEndEncoding(wxCommandEvent& event)
{
    const int result = event.GetInt();
    const bool cancelled = job != nullptr && job->GetDialog() != nullptr && !job->GetDialog()->IsRunning();
    if (job != nullptr)
    {
        job->EndCompression(result);
        job.reset();
    }
    bool written = false;
    if (result == 0 && NonEmptyFile(compressedOutput))
    {
        if (splitMode)
        {
            const wxString merged = WorkPath("temp_merged");
            CFFmpegCommand merge;
            const int mergeResult =
                audioCopied ? merge.MergeVideoAudio(compressedOutput, temporaryAudio, merged)
                            : merge.MergeVideoAudio(temporaryVideo, compressedOutput, merged);
            written = mergeResult == 0 && MoveIntoPlace(merged, outputPath);
        }
        else
        {
            written = MoveIntoPlace(compressedOutput, outputPath);
        }
        if (!written)
        {
            Fail();
            return;
        }
    }
    else if (result == 0 && !cancelled)
    {
        // Reported as done, yet nothing came out.
        Fail();
        return;
    }
    Quit();
}

void CVideoConverterFrame::OnClose(wxCloseEvent&)
{
    Quit();
}
