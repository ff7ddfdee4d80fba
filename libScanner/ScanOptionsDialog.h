#pragma once
// The settings of a scan, asked before the page is read: the device's mode,
// resolution and (when it has one) source, each with its current value
// chosen. Layout "ScanOptions" of the XRC files.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "platform/sane/ScanDevice.h"

class wxChoice;

class CScanOptionsDialog : public wxDialog
{
public:
    CScanOptionsDialog(wxWindow* parent, const wxString& deviceLabel,
                       const Lumivex::Platform::Sane::DeviceSettings& settings);

    // True when the user chose to scan.
    bool IsOk() const { return confirmed; }
    // The values chosen; those of settings the device lacks stay empty or 0.
    const std::string& GetMode() const { return mode; }
    double GetResolution() const { return resolution; }
    const std::string& GetSource() const { return source; }

    // The resolutions offered: a device's list as it stands; for a range,
    // the usual resolutions within it and the current one.
    static std::vector<double> ResolutionChoices(const Lumivex::Platform::Sane::Setting& setting);

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    // Fills the row's choice, or hides the row when the device lacks it.
    void FillTexts(const char* labelId, const char* choiceId,
                   const std::optional<Lumivex::Platform::Sane::Setting>& setting);
    static wxString Text(const std::string& text);

    wxChoice* modeChoice = nullptr;
    wxChoice* resolutionChoice = nullptr;
    wxChoice* sourceChoice = nullptr;
    std::vector<std::string> modes;
    std::vector<double> resolutions;
    std::vector<std::string> sources;
    bool confirmed = false;
    std::string mode;
    double resolution = 0;
    std::string source;
};
