/*
 * Lets the user pick colour mode, resolution and paper source from what a scanner reports, in a
 * modal dialog loaded from XRC resources. The constructor fills each choice control and keeps a
 * list of the same values in the same order, so a selection index is valid for both. OnOk uses
 * that index to copy the chosen values into the result members, while OnCancel leaves them alone.
 * Settings the device doesn't report are hidden with their labels.
 */
#include "libScanner/ScanOptionsDialog.h"

#include "platform/dialogs/DialogKeys.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

using Lumivex::Platform::Sane::DeviceSettings;
using Lumivex::Platform::Sane::Setting;

namespace
{
// Offered from a device's range, when the range holds them.
const double kUsualResolutions[] = {50, 75, 100, 150, 200, 240, 300, 400, 600, 800, 1200, 1600, 2400, 3200, 4800, 9600};

// Both ends of the range count as inside, and a step of zero or less allows every value between
// them. Otherwise the value must lie a whole number of steps above min: with min 50 and step 25,
// 300 is 10 steps and fits, while 240 is 7.6 steps and doesn't. The small tolerance absorbs
// floating-point rounding.
bool InRange(const Setting& setting, double value)
{
    if (value < setting.min || value > setting.max)
        return false;
    if (setting.step <= 0)
        return true;
    const double steps = (value - setting.min) / setting.step;
    return std::fabs(steps - std::round(steps)) < 1e-6;
}

// FromCDouble writes a decimal point whatever the user's locale.
wxString NumberText(double value)
{
    return wxString::FromCDouble(value);
}

// Index of the entry nearest to the current value.
int Nearest(const std::vector<double>& values, double current)
{
    // The strict comparison keeps the earlier entry on a tie: for 100 and 200 with a current value
    // of 150, the result is 0. An empty list also gives 0.
    int best = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        if (std::fabs(values[i] - current) < std::fabs(values[std::size_t(best)] - current))
            best = static_cast<int>(i);
    return best;
}
}

CScanOptionsDialog::CScanOptionsDialog(wxWindow* parent, const wxString& deviceLabel, const DeviceSettings& settings)
{
    // The resource must be loaded first, since the lookups below search the controls it creates.
    wxXmlResource::Get()->LoadObject(this, parent, "ScanOptions", "wxDialog");
    modeChoice = XRCCTRL(*this, "ID_CHMODE", wxChoice);
    resolutionChoice = XRCCTRL(*this, "ID_CHRESOLUTION", wxChoice);
    sourceChoice = XRCCTRL(*this, "ID_CHSOURCE", wxChoice);
    if (auto* device = XRCCTRL(*this, "ID_STDEVICE", wxStaticText))
        device->SetLabel(deviceLabel);

    if (settings.mode)
        modes = settings.mode->choices;
    if (settings.source)
        sources = settings.source->choices;
    FillTexts("ID_STMODE", "ID_CHMODE", settings.mode);
    FillTexts("ID_STSOURCE", "ID_CHSOURCE", settings.source);

    if (resolutionChoice && settings.resolution)
    {
        resolutions = ResolutionChoices(*settings.resolution);
        for (double value : resolutions)
            resolutionChoice->Append(NumberText(value));
        resolutionChoice->SetSelection(Nearest(resolutions, settings.resolution->number));
        resolutionChoice->Enable(settings.resolution->settable && resolutions.size() > 1);
    }
    else
    {
        if (resolutionChoice)
            resolutionChoice->Hide();
        if (wxWindow* label = FindWindow(XRCID("ID_STRESOLUTION")))
            label->Hide();
    }

    // These are the resource's own ids, not the stock wxID_OK and wxID_CANCEL, so the buttons need
    // explicit handlers to close the dialog.
    wxWindow* ok = FindWindow(XRCID("ID_OK"));
    wxWindow* cancel = FindWindow(XRCID("ID_CANCEL"));
    if (ok != nullptr)
        ok->Bind(wxEVT_BUTTON, &CScanOptionsDialog::OnOk, this);
    if (cancel != nullptr)
        cancel->Bind(wxEVT_BUTTON, &CScanOptionsDialog::OnCancel, this);
    Lumivex::Platform::AnswerReturnAndEscape(this, ok, cancel);
    // Fitting comes last, because a sizer gives hidden controls no space and the dialog shrinks to
    // the rows that remain.
    if (GetSizer())
        GetSizer()->Fit(this);
}

wxString CScanOptionsDialog::Text(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// When the current text matches no entry, the first one is selected. A setting that can't be
// changed, or has a single entry, stays visible but disabled.
void CScanOptionsDialog::FillTexts(const char* labelId, const char* choiceId, const std::optional<Setting>& setting)
{
    auto* choice = XRCCTRL(*this, choiceId, wxChoice);
    if (!choice)
        return;
    if (!setting || setting->choices.empty())
    {
        choice->Hide();
        if (wxWindow* label = FindWindow(XRCID(labelId)))
            label->Hide();
        return;
    }
    int current = 0;
    for (std::size_t i = 0; i < setting->choices.size(); ++i)
    {
        choice->Append(Text(setting->choices[i]));
        if (setting->choices[i] == setting->text)
            current = static_cast<int>(i);
    }
    choice->SetSelection(current);
    choice->Enable(setting->settable && setting->choices.size() > 1);
}

// The result is sorted, free of duplicates and never empty, and it contains the current value
// whenever the device gives a range.
std::vector<double> CScanOptionsDialog::ResolutionChoices(const Setting& setting)
{
    std::vector<double> values;
    if (setting.range)
    {
        for (double value : kUsualResolutions)
            if (InRange(setting, value))
                values.push_back(value);
        values.push_back(setting.number);
        // A size of 1 here means no usual resolution fitted, so the ends of the range are offered
        // too: a range of 10 to 40 with current value 20 gives 10, 20 and 40.
        if (values.size() == 1)
        {
            values.push_back(setting.min);
            values.push_back(setting.max);
        }
    }
    else
    {
        values = setting.values;
        if (values.empty())
            values.push_back(setting.number);
    }
    // unique removes only neighbouring equals, so sorting must come first. This drops the current
    // value when it is also a usual one, such as 300.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

void CScanOptionsDialog::OnOk(wxCommandEvent&)
{
    // Gives -1 for a missing control, no selection or an index beyond the list, and the matching
    // result then stays as it was. A disabled control still reports its selection, so its value is
    // copied as well.
    auto chosen = [](wxChoice* choice, std::size_t count) {
        const int selection = choice ? choice->GetSelection() : wxNOT_FOUND;
        return selection >= 0 && std::size_t(selection) < count ? selection : -1;
    };
    if (const int i = chosen(modeChoice, modes.size()); i >= 0)
        mode = modes[std::size_t(i)];
    if (const int i = chosen(resolutionChoice, resolutions.size()); i >= 0)
        resolution = resolutions[std::size_t(i)];
    if (const int i = chosen(sourceChoice, sources.size()); i >= 0)
        source = sources[std::size_t(i)];
    confirmed = true;
    EndModal(wxID_OK);
}

void CScanOptionsDialog::OnCancel(wxCommandEvent&)
{
    confirmed = false;
    EndModal(wxID_CANCEL);
}
