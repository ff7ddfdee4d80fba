/*
 * Turns page reports into status bar text and, for slow work, a progress dialog: the constructor
 * saves the start time and the bar's text, each call updates the bar before the dialog, and the
 * destructor puts the text back.
 */
#include "viewer/PageReadingProgress.h"

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>

#include <algorithm>

using Lumivex::Control::CPageReadingProgress;

CPageReadingProgress::CPageReadingProgress(wxWindow* parentWindow, const wxString& fileName)
    : parent(parentWindow), name(wxFileName(fileName).GetFullName()), start(std::chrono::steady_clock::now())
{
    if (auto* frame = dynamic_cast<wxFrame*>(parent != nullptr ? wxGetTopLevelParent(parent) : nullptr))
        statusBar = frame->GetStatusBar();
    if (statusBar != nullptr)
        statusBefore = statusBar->GetStatusText(0);
}

CPageReadingProgress::~CPageReadingProgress()
{
    // statusValue stays -1 until a report was written, so an untouched bar keeps its present text.
    if (statusBar != nullptr && statusValue >= 0)
        statusBar->SetStatusText(statusBefore, 0);
}

void CPageReadingProgress::ShowInStatusBar(int value, int total)
{
    if (statusBar == nullptr || value == statusValue)
        return;
    statusValue = value;
    statusBar->SetStatusText(wxString::Format("Reading pages: %s: page %d of %d", name, value, total), 0);
    // The reading holds the UI thread: the bar paints now.
    statusBar->Update();
}

void CPageReadingProgress::operator()(int done, int total)
{
    if (total < 1)
        return;
    ShowInStatusBar(std::min(std::max(done, 0), total), total);
    if (!dialog)
    {
        // The last report opens no dialog, as nothing is left to wait for.
        if (done >= total || std::chrono::steady_clock::now() - start < kDelay)
            return;
        range = total;
        // Application-modal: nothing else can be started while it reads, but
        // every window still paints during Update.
        dialog = std::make_unique<wxProgressDialog>("Reading pages", wxString::Format("%s: page 0 of %d", name, total),
                                                    total, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
        shown = true;
    }
    // The dialog's maximum was fixed when it was made, while total may change between calls: with
    // range 40, a report of 45 shows as 40.
    const int value = std::min(std::max(done, 0), range);
    dialog->Update(value, wxString::Format("%s: page %d of %d", name, value, range));
}
