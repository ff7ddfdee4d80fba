#pragma once
// One compression of the converter: the progress dialog, the transcoder (or,
// for a stream copy, a command line of the in-process FFmpeg tool) on a
// worker thread, the end event to the owner and the report to the user. The
// same class makes the options dialog's one-frame previews.
#include <cstdint>
#include <functional>
#include <thread>

#include <opencv2/core.hpp>
#include <wx/string.h>

class wxEvtHandler;
class CompressVideo;
class CCompressionParameter;
class CFFmpegCommand;

// Posted to the owner when the worker has finished; int: the result.
inline constexpr int wxEVENT_ENDCOMPRESSION = 262;

class CCompressionJob
{
public:
    CCompressionJob() = default;
    ~CCompressionJob();
    CCompressionJob(const CCompressionJob&) = delete;
    CCompressionJob& operator=(const CCompressionJob&) = delete;

    // Takes the settings (deleted by EndCompression), shows the progress
    // dialog and starts the worker. With a descriptor the output goes into
    // that open file (the caller's), the destination naming it. Always 0.
    int Start(wxEvtHandler* owner, const wxString& source, const wxString& destination, CCompressionParameter* settings,
              int rotation, int descriptor = -1);
    // The same for a command line of the in-process tool: `command` fills
    // and runs the runner it is given, on the worker thread, and writes the
    // destination. The gauge follows the destination's growth towards
    // `expectedBytes` over `seconds` of output. Always 0.
    int StartCommand(wxEvtHandler* owner, const wxString& source, const wxString& destination,
                     CCompressionParameter* settings, int rotation, std::function<int(CFFmpegCommand&)> command,
                     double seconds, int64_t expectedBytes, int descriptor = -1);
    // UI thread, after the end event: closes the dialog, waits for the
    // worker and tells the user how it went (Finish, then ShowOutcome for
    // the destination). Always 0.
    int EndCompression(int result);
    // The first half: closes the dialog, waits for the worker, frees the
    // dialog and the settings.
    void Finish();
    // True when the user cancelled (until Finish).
    bool IsCancelled() const;
    // The second half: the error box for a negative result, else the
    // completion message, which names the file written (or the part a
    // cancelled run left), followed by the notes.
    static void ShowOutcome(int result, bool cancelled, const wxString& failure, const wxString& file,
                            const wxString& notes = wxEmptyString);

    // A one-frame preview on the caller's thread: 0, or the negative
    // result of a failed preview.
    int CompressFrame(const wxString& source, const wxString& destination, int position,
                      CCompressionParameter* settings);
    // The frames of the last preview that succeeded, shared (a 4K frame is
    // 33 MB): read them, never write into them.
    cv::Mat GetProcessedFrame() const { return processedFrame; }
    cv::Mat GetSourceFrame() const { return sourceFrame; }
    wxString GetSourcePath() const { return sourcePath; }
    // Why the last compression or preview failed, in words; empty when its
    // error code says it all.
    wxString GetFailure() const { return failure; }
    // Frames of the last compression that could not be decoded.
    int GetDamagedFrames() const { return damagedFrames; }
    // The text an error box shows for a failed result.
    static wxString DescribeFailure(int result, const wxString& failure);
    // The progress dialog while a compression runs, else null.
    CompressVideo* GetDialog() const { return dialog; }

private:
    // Keeps owner, paths and settings, and shows the progress dialog.
    void Open(wxEvtHandler* owner, const wxString& source, const wxString& destination, CCompressionParameter* settings,
              int rotation);
    void CompressionThread();
    void CommandThread(const std::function<int(CFFmpegCommand&)>& command, double seconds, int64_t expectedBytes);
    // Event 262 with the result to the owner.
    void PostEnd(int result);

    wxString sourcePath;
    wxString destinationPath;
    int destinationDescriptor = -1;
    // Joined by Finish, or by the destructor after it stopped the run.
    std::thread worker;
    cv::Mat processedFrame;
    cv::Mat sourceFrame;
    CompressVideo* dialog = nullptr;
    wxEvtHandler* owner = nullptr;
    CCompressionParameter* settings = nullptr;
    wxString failure;
    int damagedFrames = 0;
};
