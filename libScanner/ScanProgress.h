#pragma once
// The progress of a scan: wxWidgets' progress dialog titled "Progress" with
// a Cancel button and the texts of the scanner's string table (304 to 307).
// Updates are drawn at most every tenth of a second; a press on Cancel is
// seen at the next call.
#include <cstdint>
#include <memory>

#include <wx/longlong.h>
#include <wx/string.h>

class wxProgressDialog;
class wxWindow;

// 304 "Wait...", 305 reading from the device, 306 processing, 307
// transferring ("%d%%" texts); empty for other numbers.
wxString ScannerString(int id);

class CScanProgress
{
public:
    explicit CScanProgress(wxWindow* parent);
    ~CScanProgress();

    // Bytes read of the page's total (-1 unknown). False once cancelled.
    bool Reading(std::int64_t done, std::int64_t total);
    // Waits that long before the device is asked again, showing "Wait...".
    // False when cancelled meanwhile.
    bool Wait(int milliseconds);
    // The page being turned into a picture (306), then written (307).
    void Processing(int percent);
    void Transferring(int percent);
    bool Cancelled() const;

private:
    bool Show(int percent, const wxString& text, bool force);

    std::unique_ptr<wxProgressDialog> dialog;
    wxLongLong shown = 0;
    int percentShown = -2;
};
