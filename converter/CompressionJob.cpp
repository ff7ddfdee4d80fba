#include "converter/CompressionJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "converter/CompressVideo.h"
#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/DescriptorOutput.h"
#include "converter/FFmpegCommand.h"
#include "converter/VideoTranscoder.h"
#include "libUtility/utility.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"

extern "C" {
#include <libavutil/error.h>
}

CCompressionJob::~CCompressionJob()
{
    // A job dropped without EndCompression stops its worker as the cancel
    // button does (what was converted stays a valid file) and waits for it.
    if (dialog != nullptr)
        dialog->Stop();
    if (worker.joinable())
        worker.join();
    if (dialog != nullptr)
        dialog->Destroy();
    delete settings;
}

void CCompressionJob::Open(wxEvtHandler* handler, const wxString& source, const wxString& destination,
                           CCompressionParameter* parameters, int rotation)
{
    owner = handler;
    sourcePath = source;
    destinationPath = destination;
    settings = parameters;
    dialog = new CompressVideo(nullptr, rotation);
    dialog->Show();
}

int CCompressionJob::Start(wxEvtHandler* handler, const wxString& source, const wxString& destination,
                           CCompressionParameter* parameters, int rotation, int descriptor)
{
    Open(handler, source, destination, parameters, rotation);
    destinationDescriptor = descriptor;
    worker = std::thread(&CCompressionJob::CompressionThread, this);
    return 0;
}

int CCompressionJob::StartCommand(wxEvtHandler* handler, const wxString& source, const wxString& destination,
                                  CCompressionParameter* parameters, int rotation,
                                  std::function<int(CFFmpegCommand&)> command, double seconds, int64_t expectedBytes,
                                  int descriptor)
{
    Open(handler, source, destination, parameters, rotation);
    destinationDescriptor = descriptor;
    worker = std::thread(&CCompressionJob::CommandThread, this, std::move(command), seconds, expectedBytes);
    return 0;
}

void CCompressionJob::PostEnd(int result)
{
    if (owner == nullptr)
        return;
    wxCommandEvent event(wxEVENT_ENDCOMPRESSION, 0);
    event.SetInt(result);
    wxPostEvent(owner, event);
}

void CCompressionJob::CompressionThread()
{
    CVideoTranscoder transcoder;
    transcoder.SetOutputDescriptor(destinationDescriptor);
    const int result = transcoder.Run(sourcePath, destinationPath, dialog, settings);
    // Read by the UI thread only after the end event, which follows.
    failure = transcoder.GetFailure();
    damagedFrames = transcoder.GetDamagedFrames();
    PostEnd(result);
}

void CCompressionJob::CommandThread(const std::function<int(CFFmpegCommand&)>& command, double seconds,
                                    int64_t expectedBytes)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    Clock::time_point shown = begin;
    CVideoTranscoder::ProgressEstimate estimate;
    const std::string written = std::string(destinationPath.utf8_str());
    // The size of what was written so far: of the open file, else by name.
    auto writtenBytes = [&]() -> double {
        if (destinationDescriptor >= 0)
            return static_cast<double>(Lumivex::Converter::DescriptorSize(destinationDescriptor));
        struct stat info
        {
        };
        return stat(written.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
    };
    CFFmpegCommand runner;
    // Called between the tool's steps. Its percentage is the time spent
    // against the output's length, not the work done, so the gauge follows
    // the file as it grows.
    runner.SetStepFunction([&](int) {
        if (!dialog->IsRunning())
            return true;
        const Clock::time_point now = Clock::now();
        if (now - shown < std::chrono::milliseconds(250))
            return false;
        shown = now;
        const double bytes = writtenBytes();
        const double fraction = expectedBytes > 0 ? std::min(bytes / expectedBytes, 0.99) : 0.0;
        const double since = std::chrono::duration<double>(now - begin).count();
        estimate.Add(since, fraction * seconds);
        const CVideoTranscoder::ProgressReport report =
            CVideoTranscoder::ComposeProgress(seconds, 0, fraction, static_cast<int>(since), false, estimate);
        dialog->SetPos(report.range, report.value);
        dialog->SetText(report.progress, 0);
        dialog->SetText(report.rate, 2);
        dialog->SetText(report.remaining, 3);
        dialog->SetText(report.elapsed, 1);
        return false;
    });
    command(runner);
    int result = 0;
    const bool empty = writtenBytes() <= 0;
    if (runner.GetResult() == 0 && empty && dialog->IsRunning() && !runner.GetLastError().empty())
    {
        // A run that ends well yet writes nothing has said why.
        result = AVERROR_EXTERNAL;
        failure = wxString::Format(CResourceLibrary::GetTranslation("LBLCOPYFAILED"),
                                   wxString::FromUTF8(runner.GetLastError().c_str()));
    }
    else if (runner.GetResult() == 0 && !empty && dialog->IsRunning() && destinationDescriptor >= 0 &&
             !Lumivex::Converter::WrittenPicture(destinationDescriptor))
    {
        // The copy started past the last key frame of its span: sound alone
        // is no conversion of the video.
        result = AVERROR_INVALIDDATA;
        const int64_t start = std::max<int64_t>(settings->startTime, 0);
        const int64_t end = settings->endTime > start ? settings->endTime : settings->duration;
        failure = start > 0 || settings->endTime > 0
                      ? wxString::Format(CResourceLibrary::GetTranslation("LBLNOPICTUREINSPAN"),
                                         FormatDuration(static_cast<int>(start)), FormatDuration(static_cast<int>(end)))
                      : CResourceLibrary::GetTranslation("LBLNOPICTUREDECODED");
    }
    else if (runner.GetResult() != 0)
    {
        result = AVERROR_EXTERNAL;
        const wxString line = wxString::FromUTF8(runner.GetLastError().c_str());
        if (!runner.EndedByExit())
        {
            // The run went to its end but a write failed: the reason is the
            // end of the line that said so.
            const size_t colon = line.rfind(": ");
            const wxString reason = colon == wxString::npos ? line : line.Mid(colon + 2);
            failure = wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTWRITEFAILED"),
                                       wxFileName(destinationPath).GetPath(), reason);
        }
        else
            failure = wxString::Format(CResourceLibrary::GetTranslation("LBLCOPYFAILED"),
                                       line.empty() ? wxString::Format("exit code %d", runner.GetResult()) : line);
    }
    PostEnd(result);
}

int CCompressionJob::EndCompression(int result)
{
    const bool cancelled = IsCancelled();
    Finish();
    ShowOutcome(result, cancelled, failure, destinationPath);
    return 0;
}

bool CCompressionJob::IsCancelled() const
{
    return dialog != nullptr && !dialog->IsRunning();
}

void CCompressionJob::Finish()
{
    // Forced: the dialog treats a close that may be refused as the user's
    // cancel.
    if (dialog != nullptr)
        dialog->Close(true);
    if (worker.joinable())
        worker.join();
    if (dialog != nullptr)
    {
        // The last queued updates are handled before the dialog goes.
        if (wxTheApp != nullptr)
            wxTheApp->ProcessPendingEvents();
        dialog->Destroy();
    }
    dialog = nullptr;
    delete settings;
    settings = nullptr;
}

void CCompressionJob::ShowOutcome(int result, bool cancelled, const wxString& failure, const wxString& file,
                                  const wxString& notes)
{
    if (result < 0)
    {
        Lumivex::Platform::ShowMessage(DescribeFailure(result, failure),
                                       CResourceLibrary::GetTranslation("LBLERRORCONVERSION"), wxICON_ERROR | wxOK);
        return;
    }
    // A cancelled compression keeps the part converted so far; the user
    // is told where, and that it is not the whole video.
    wxString message = wxString::Format(
        CResourceLibrary::GetTranslation(cancelled ? "LBLFILEENCODINGCANCELLED" : "LBLFILEENCODINGCOMPLETED"), file);
    if (!notes.empty())
        message += "\n\n" + notes;
    Lumivex::Platform::ShowMessage(message, CResourceLibrary::GetTranslation("LBLINFORMATIONS"), wxOK | wxCENTRE);
}

int CCompressionJob::CompressFrame(const wxString& source, const wxString& destination, int position,
                                   CCompressionParameter* parameters)
{
    CVideoTranscoder transcoder;
    const int result = transcoder.RunPreview(nullptr, source, destination, position, parameters);
    failure = transcoder.GetFailure();
    const cv::Mat processed = transcoder.GetProcessedFrame();
    if (!processed.empty())
    {
        processedFrame = processed;
        sourceFrame = transcoder.GetSourceFrame();
    }
    return result;
}

wxString CCompressionJob::DescribeFailure(int result, const wxString& failure)
{
    if (!failure.empty())
        return failure;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, text, sizeof(text));
    return wxString::FromUTF8(text);
}
