#include "viewer/PageReadingProgress.h"

#include <wx/filename.h>
#include <wx/progdlg.h>

using Lumivex::Control::CPageReadingProgress;

CPageReadingProgress::CPageReadingProgress(wxWindow* parentWindow, const wxString& fileName)
    : parent(parentWindow), name(wxFileName(fileName).GetFullName()), start(std::chrono::steady_clock::now())
{
}

CPageReadingProgress::~CPageReadingProgress() = default;

void CPageReadingProgress::operator()(int done, int total)
{
    if (total < 1)
        return;
    if (!dialog)
    {
        if (done >= total || std::chrono::steady_clock::now() - start < kDelay)
            return;
        range = total;
        // Application-modal: nothing else can be started while it reads, but
        // every window still paints during Update.
        dialog = std::make_unique<wxProgressDialog>("Reading pages", wxString::Format("%s: page 0 of %d", name, total),
                                                    total, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME);
        shown = true;
    }
    const int value = std::min(std::max(done, 0), range);
    dialog->Update(value, wxString::Format("%s: page %d of %d", name, value, range));
}
