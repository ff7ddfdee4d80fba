/*
 * Turns the stages of a scan into texts and percentages of one modal dialog, and carries a press
 * on Cancel back to the caller as false. Reading, waiting and the later stages all draw through
 * Show, which drops unforced updates that follow too soon. Show keeps the time and percentage of
 * the last drawing, and Reading uses that percentage to decide whether to force the next one.
 */
#include "libScanner/ScanProgress.h"

#include <algorithm>

#include <wx/progdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace
{
constexpr int kRedrawMilliseconds = 100;
}

wxString ScannerString(int id)
{
    // The percent sign is doubled because these texts go through wxString::Format, which prints it
    // once.
    switch (id)
    {
    case 304:
        return "Wait...";
    case 305:
        return "Reading data from the device (%d%% complete)";
    case 306:
        return "Processing data (%d%% complete)";
    case 307:
        return "Transferring data (%d%% complete)";
    default:
        return wxString();
    }
}

CScanProgress::CScanProgress(wxWindow* parent)
    // Never shown at its maximum: without auto-hide the dialog would then
    // wait for the user to close it.
    : dialog(std::make_unique<wxProgressDialog>("Progress", ScannerString(304), 100, parent,
                                                wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_AUTO_HIDE))
{
}

CScanProgress::~CScanProgress() = default;

bool CScanProgress::Cancelled() const
{
    return dialog->WasCancelled();
}

bool CScanProgress::Show(int percent, const wxString& text, bool force)
{
    if (Cancelled())
        return false;
    const wxLongLong now = wxGetUTCTimeMillis();
    // A skipped update returns true, since nothing was cancelled, and leaves the time and
    // percentage of the last drawing as they were.
    if (!force && now - shown < kRedrawMilliseconds)
        return true;
    shown = now;
    percentShown = percent;
    const bool going = percent < 0 ? dialog->Pulse(text) : dialog->Update(std::clamp(percent, 0, 99), text);
    return going && !Cancelled();
}

bool CScanProgress::Reading(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return Show(-1, ScannerString(304), false);
    const int percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 99));
    // A changed percentage is drawn at once: 512 of 2048 bytes give 25, and further calls at 25
    // fall under the time limit.
    return Show(percent, wxString::Format(ScannerString(305), percent), percent != percentShown);
}

bool CScanProgress::Wait(int milliseconds)
{
    const wxLongLong end = wxGetUTCTimeMillis() + milliseconds;
    for (;;)
    {
        const long left = (end - wxGetUTCTimeMillis()).ToLong();
        if (left <= 0)
            break;
        if (!Show(-1, ScannerString(304), true))
            return false;
        // Short naps let Cancel be noticed during the wait: 1000 ms are spent in steps of at most
        // 50, the last one only as long as what is left.
        wxMilliSleep(static_cast<unsigned long>(std::min(left, 50L)));
    }
    return !Cancelled();
}

void CScanProgress::Processing(int percent)
{
    Show(percent, wxString::Format(ScannerString(306), percent), true);
}

void CScanProgress::Transferring(int percent)
{
    Show(percent, wxString::Format(ScannerString(307), percent), true);
}
