#pragma once
// Progress for reading the pages of a long document on the UI thread: the
// status bar of the window it is for shows the pages done of the total from
// the first report on (its earlier text comes back at the end), after about
// a second a progress dialog shows them too, and each report lets the
// windows paint. Passed where a PageProgress is asked.

#include <wx/string.h>
#include <wx/window.h>

#include <chrono>
#include <memory>

class wxProgressDialog;
class wxStatusBar;

namespace Lumivex::Control
{
class CPageReadingProgress
{
public:
    // The document's file name is shown in the dialog.
    CPageReadingProgress(wxWindow* parent, const wxString& fileName);
    ~CPageReadingProgress();
    CPageReadingProgress(const CPageReadingProgress&) = delete;
    CPageReadingProgress& operator=(const CPageReadingProgress&) = delete;

    void operator()(int done, int total);
    // Whether the dialog was shown (the work took longer than the delay).
    bool WasShown() const { return shown; }

    // Work shorter than this shows nothing.
    static constexpr std::chrono::milliseconds kDelay{1000};

private:
    void ShowInStatusBar(int value, int total);

    wxWindow* parent;
    wxStatusBar* statusBar = nullptr;
    wxString statusBefore;
    int statusValue = -1;
    wxString name;
    std::chrono::steady_clock::time_point start;
    std::unique_ptr<wxProgressDialog> dialog;
    int range = 0;
    bool shown = false;
};
}
