#include "converter/CompressionJob.h"

#include <wx/app.h>
#include <wx/event.h>
#include <wx/utils.h>

#include "converter/CompressVideo.h"
#include "converter/CompressionParameter.h"
#include "converter/VideoTranscoder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"

extern "C" {
#include <libavutil/error.h>
}

CCompressionJob::~CCompressionJob()
{
    // A job dropped without EndCompression still waits for its worker.
    if (worker != nullptr)
    {
        worker->join();
        delete worker;
    }
    if (dialog != nullptr)
        dialog->Destroy();
    delete settings;
}

int CCompressionJob::Start(wxEvtHandler* handler, const wxString& source, const wxString& destination,
                           CCompressionParameter* parameters, int rotation)
{
    owner = handler;
    sourcePath = source;
    destinationPath = destination;
    settings = parameters;
    dialog = new CompressVideo(nullptr, rotation);
    dialog->Show();
    worker = new std::thread(&CCompressionJob::CompressionThread, this);
    return 0;
}

void CCompressionJob::CompressionThread()
{
    CVideoTranscoder* transcoder = new CVideoTranscoder();
    const int result = transcoder->Run(sourcePath, destinationPath, dialog, settings);
    // Read by the UI thread only after the end event, which follows.
    failure = transcoder->GetFailure();
    if (owner != nullptr)
    {
        wxCommandEvent event(wxEVENT_ENDCOMPRESSION, 0);
        event.SetInt(result);
        wxPostEvent(owner, event);
    }
    delete transcoder;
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
    if (worker != nullptr)
    {
        worker->join();
        delete worker;
        worker = nullptr;
    }
    wxSleep(1);
    if (dialog != nullptr)
    {
        // The last queued updates free what they carry.
        if (wxTheApp != nullptr)
            wxTheApp->ProcessPendingEvents();
        dialog->Destroy();
    }
    dialog = nullptr;
    delete settings;
    settings = nullptr;
}

void CCompressionJob::ShowOutcome(int result, bool cancelled, const wxString& failure, const wxString& file)
{
    if (result < 0)
    {
        Lumivex::Platform::ShowMessage(DescribeFailure(result, failure),
                                       CResourceLibrary::GetTranslation("LBLERRORCONVERSION"), wxICON_ERROR | wxOK);
        return;
    }
    // A cancelled compression keeps the part converted so far; the user
    // is told where, and that it is not the whole video.
    const wxString message =
        cancelled ? wxString::Format(CResourceLibrary::GetTranslation("LBLFILEENCODINGCANCELLED"), file)
                  : CResourceLibrary::GetTranslation("LBLFILEENCODINGCOMPLETED");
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
