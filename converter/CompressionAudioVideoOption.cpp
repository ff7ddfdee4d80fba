/*
 * Runs the options dialog of a compression: it loads the layout from XRC, offers codecs that suit
 * the output's container and turns the state of the controls into a CCompressionParameter.
 * SetFiles gives it the input and output, and with them the codec lists, the duration, the first
 * still and the first preview. The chosen span lives in the custom slider; the two time pickers
 * and the slider keep each other up to date through events. GetCompressionParameter reads the span
 * from the slider, so OnPreview and OnOk settle the pickers before they call on it or close. The
 * member ok tells whether the dialog was accepted.
 */
#include "converter/CompressionAudioVideoOption.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/dateevt.h>
#include <wx/timectrl.h>
#include <wx/xrc/xmlres.h>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "converter/CompressionJob.h"
#include "converter/CompressionParameter.h"
#include "converter/ConversionFiles.h"
#include "converter/FrameReader.h"
#include "converter/EncoderSettings.h"
#include "converter/ShowPreview.h"
#include "converter/VideoTranscoder.h"
#include "converter/SliderVideoSelection.h"
#include "platform/dialogs/CommonDialogs.h"
#include "resources/ResourceLibrary.h"
#include "theme/MainThemeInit.h"
#include "theme/Theme.h"
#include "theme/ThemeSlider.h"

namespace
{
// The box a still is fitted into and also the size of the bitmap it is drawn on, so the picture
// control gets the same size whatever the shape of the video.
constexpr int kStillWidth = 340;
constexpr int kStillHeight = 240;

// FindWindow searches the children at every depth. The result is null both when the layout has no
// such control and when the control is of another class, so the members filled from it are tested
// before use.
template <class T>
T* Find(wxWindow* parent, const char* id)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(id)));
}

// The text of the selected entry; empty when none is selected.
wxString SelectedText(const wxComboBox* box)
{
    // An editable box may show a text with no entry selected; that counts as no choice here,
    // whatever the text says.
    if (box == nullptr || box->GetSelection() == wxNOT_FOUND)
        return wxString();
    return box->GetString(box->GetSelection());
}

using Entries = std::vector<const char*>;

// The lists an output format offers, and what is selected in them; a null
// audio codec leaves the audio list as it is.
struct ExtensionLists
{
    // Compared with the output's extension as it stands: no dot, lower case.
    const char* extension;
    Entries videoCodecs;
    const char* videoCodec;
    // Selected after the codec's own default profile, and so overrides it where the codec's list
    // has the entry.
    const char* profile;
    Entries audioCodecs;
    const char* audioCodec;
};

// A profile that the codec does not list changes nothing. For mpeg, "None" is not among MPEG2's
// profiles, so the "Auto" chosen from kCodecLists stays selected.
const ExtensionLists kExtensionLists[] = {
    {"mp4", {"H264", "H265", "AV1", "MPEG4"}, "H264", "Main", {"AAC", "MP3"}, "AAC"},
    {"webm", {"VP8", "VP9"}, "VP9", "Auto", {"VORBIS"}, "VORBIS"},
    {"mov", {"H264", "H265"}, "H264", "Main", {"AAC"}, "AAC"},
    {"mpeg", {"MPEG2"}, "MPEG2", "None", {}, nullptr},
};

const Entries kX264Presets = {"UltraFast", "SuperFast", "VeryFast", "Faster",   "Fast",
                              "Medium",    "Slow",      "Slower",   "VerySlow", "Placebo"};
Entries VpxPresetNames()
{
    // The names are kept as pointers, not copied, so the preset table must live as long as these
    // lists.
    Entries names;
    for (const Lumivex::Converter::VpxPreset& preset : Lumivex::Converter::VpxPresets())
        names.push_back(preset.name);
    return names;
}
// Must stay above kCodecLists, as must kX264Presets: objects of one source file are initialised in
// the order they are written, and the rows below copy both lists.
const Entries kVpxPresets = VpxPresetNames();

// The profiles and presets of a video codec, and the texts shown in them.
struct CodecLists
{
    // Must match the text of the codec's entry in kExtensionLists exactly; a codec without a row
    // here leaves the profile and preset lists empty.
    const char* codec;
    Entries profiles;
    // A list with a single entry such as "None" or "Auto" leaves no choice; for presets,
    // ShowCodecLists then disables the box.
    Entries presets;
    const char* preset;
    const char* profile;
};

const CodecLists kCodecLists[] = {
    {"H264", {"Auto", "High", "Main", "Baseline"}, kX264Presets, "Medium", "Main"},
    {"H265", {"Auto", "Main", "Main Still Picture"}, {"None"}, "None", "Main"},
    {"AV1", {"Auto", "Main", "High"}, {"None"}, "None", "Main"},
    {"MPEG4", {"Auto"}, {"None"}, "None", "Auto"},
    {"MPEG2", {"Auto"}, {"None"}, "None", "Auto"},
    {"VP8", {"Auto"}, kVpxPresets, "Medium", "Auto"},
    {"VP9", {"Auto"}, kVpxPresets, "Medium", "Auto"},
};

void Fill(wxComboBox* box, const Entries& entries)
{
    if (box == nullptr)
        return;
    // Clearing first also drops the old selection, so a caller that wants an entry selected has to
    // select it after filling.
    box->Clear();
    for (const char* entry : entries)
        box->Append(entry);
}

// The match is case-sensitive, and a text that is not in the list leaves the selection alone.
// SetSelection sends no event, so selecting a codec this way does not run OnVideoCodecChange;
// SetFiles therefore calls ShowCodecLists itself.
void SelectByText(wxComboBox* box, const wxString& text)
{
    if (box == nullptr)
        return;
    const int index = box->FindString(text, true);
    if (index != wxNOT_FOUND)
        box->SetSelection(index);
}

// Shows a text without making it a selection, so that an untouched list
// gives the record's fallback.
void ShowText(wxComboBox* box, const wxString& text)
{
    if (box == nullptr)
        return;
    // The text is written a second time because removing the selection can empty the text field as
    // well. ChangeValue does that without sending a text event.
    box->SetValue(text);
    box->SetSelection(wxNOT_FOUND);
    box->ChangeValue(text);
}

// A box missing from the layout counts as not ticked.
bool Ticked(const wxCheckBox* box)
{
    return box != nullptr && box->GetValue();
}

int Value(const wxSlider* slider)
{
    return slider != nullptr ? slider->GetValue() : 0;
}

// The placeholder's place in its sizer goes to the replacement, so that
// the layout stays as designed.
void TakePlace(wxWindow* placeholder, wxWindow* replacement)
{
    // A position is relative to the parent, so this only fits when both windows have the same
    // parent. It is what places the replacement when no sizer takes it in.
    replacement->SetPosition(placeholder->GetPosition());
    if (wxSizer* sizer = placeholder->GetContainingSizer())
    {
        // Replace swaps the window within the sizer's item but does not destroy the old one. The
        // placeholder stays a child of its parent and has to be hidden, or it would show beneath
        // the replacement.
        if (sizer->Replace(placeholder, replacement))
        {
            placeholder->Hide();
            sizer->Layout();
            return;
        }
    }
    placeholder->Hide();
}
}

CompressionAudioVideoOption::CompressionAudioVideoOption(wxWindow* parent)
{
    // Creates the window and its children in this object. Find can look up controls only after
    // this, and Bind with an XRCID relies on the same ids.
    wxXmlResource::Get()->LoadDialog(this, parent, "CompressionAudioVideoOption");
    btOk = Find<wxButton>(this, "ID_BTOK");
    btCancel = Find<wxButton>(this, "ID_BTCANCEL");
    btPreview = Find<wxButton>(this, "ID_BTPREVIEW");
    cbAudioCodec = Find<wxComboBox>(this, "ID_CBAUDIOCODEC");
    ckAudioBitrate = Find<wxCheckBox>(this, "ID_CKAUDIOBITRATE");
    cbAudioBitrate = Find<wxComboBox>(this, "ID_CBAUDIOBITRATE");
    ckAudioQuality = Find<wxCheckBox>(this, "ID_CKAUDIOQUALITY");
    cbAudioQuality = Find<wxComboBox>(this, "ID_CBAUDIOQUALITY");
    rbAudioCompression = Find<wxRadioBox>(this, "ID_RBAUDIOCOMPRESSION");
    cbVideoCodec = Find<wxComboBox>(this, "ID_CBVIDEOCODEC");
    cbVideoPreset = Find<wxComboBox>(this, "ID_CBVIDEOPRESET");
    cbVideoProfile = Find<wxComboBox>(this, "ID_CBVIDEOPROFILE");
    ckVideoHardware = Find<wxCheckBox>(this, "ID_CKVIDEOHARDWARE");
    ckVideoBitrate = Find<wxCheckBox>(this, "ID_CKVIDEOBITRATE");
    txtBitrate = Find<wxTextCtrl>(this, "ID_TXTBITRATE");
    ckVideoQuality = Find<wxCheckBox>(this, "ID_CKVIDEOQUALITY");
    slCompressionQuality = Find<wxSlider>(this, "ID_SLCOMPRESSIONQUALITY");
    rbQuality = Find<wxRadioBox>(this, "ID_RBQUALITY");
    rbVideoCompression = Find<wxRadioBox>(this, "ID_RBVIDEOCOMPRESSION");
    startMovie = Find<wxTimePickerCtrl>(this, "ID_STSTARTMOVIE");
    endMovie = Find<wxTimePickerCtrl>(this, "ID_STENDMOVIE");
    slVideo = Find<wxSlider>(this, "ID_SLVIDEO");
    bitmapVideo = Find<wxStaticBitmap>(this, "ID_BITMAPVIDEO");
    panel = Find<wxPanel>(this, "IDPANEL");
    // Looked up without a cast, since only the placeholder's rectangle and sizer matter and not
    // its class.
    previewPlaceholder = FindWindow(XRCID("ID_BITMAPVIDEOPREVIEW"));
    previewLabel = Find<wxStaticText>(this, "ID_STPREVIEWPICTURE");
    ckEnableFilter = Find<wxCheckBox>(this, "ID_CKENABLEFILTER");
    ckDenoise = Find<wxCheckBox>(this, "ID_CKDENOISEFILTER");
    slDenoise = Find<wxSlider>(this, "ID_SLDENOISEFILTER");
    ckSharpen = Find<wxCheckBox>(this, "ID_CKSHARPENFILTER");
    slSharpen = Find<wxSlider>(this, "ID_SLSHARPENFILTER");
    ckContrastAndLight = Find<wxCheckBox>(this, "ID_CKCONTRASTANDLIGHTFILTER");
    slContrast = Find<wxSlider>(this, "ID_SLCONTRASTFILTER");
    slLight = Find<wxSlider>(this, "ID_SLLIGHTFILTER");
    ckColorBoost = Find<wxCheckBox>(this, "ID_CKDCOLORBOOSTFILTER");
    slRedBoost = Find<wxSlider>(this, "ID_SLREDBOOSTFILTER");
    slGreenBoost = Find<wxSlider>(this, "ID_SLGREENBOOSTFILTER");
    slBlueBoost = Find<wxSlider>(this, "ID_SLBLUEBOOSTFILTER");
    ckGray = Find<wxCheckBox>(this, "ID_CKGRAYFILTER");
    ckSepia = Find<wxCheckBox>(this, "ID_CKSEPIAFILTER");
    ckNoise = Find<wxCheckBox>(this, "ID_CKNOISEFILTER");
    ckAutoContrast = Find<wxCheckBox>(this, "ID_CKVIDEOAUTOCONTRAST");
    ckStabilization = Find<wxCheckBox>(this, "ID_CKVIDEOSTABILIZATION");
    notes = Find<wxStaticText>(this, "ID_STNOTES");

    Bind(wxEVT_BUTTON, &CompressionAudioVideoOption::OnOk, this, XRCID("ID_BTOK"));
    Bind(wxEVT_BUTTON, &CompressionAudioVideoOption::OnCancel, this, XRCID("ID_BTCANCEL"));
    // The buttons have their own ids, so the toolkit does not tie Escape to
    // Cancel by itself (an escape id would also turn Close into a click);
    // Return goes to OK, the layout's default button, only from controls
    // that do not take it themselves.
    Bind(wxEVT_CHAR_HOOK, &CompressionAudioVideoOption::OnCharHook, this);
    Bind(wxEVT_BUTTON, &CompressionAudioVideoOption::OnPreview, this, XRCID("ID_BTPREVIEW"));
    Bind(wxEVT_COMBOBOX, &CompressionAudioVideoOption::OnVideoCodecChange, this, XRCID("ID_CBVIDEOCODEC"));
    // These two choices decide whether the notes on rotation and on hardware encoders apply, so
    // the notes are worked out again on a change.
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateNotes(); }, XRCID("ID_CKVIDEOHARDWARE"));
    Bind(
        wxEVT_RADIOBOX, [this](wxCommandEvent&) { UpdateNotes(); }, XRCID("ID_RBVIDEOCOMPRESSION"));
    for (const char* id : {"ID_CKAUDIOBITRATE", "ID_CKAUDIOQUALITY", "ID_CKVIDEOBITRATE", "ID_CKVIDEOQUALITY"})
        Bind(wxEVT_CHECKBOX, &CompressionAudioVideoOption::OnExclusiveCheck, this, XRCID(id));
    // SetOwner gives the timer its id, so it has to come before the Bind below asks for that id.
    spanTimer.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { SettleSpan(); }, spanTimer.GetId());
    Bind(wxEVT_TIME_CHANGED, &CompressionAudioVideoOption::OnStartTimeChanged, this, XRCID("ID_STSTARTMOVIE"));
    Bind(wxEVT_TIME_CHANGED, &CompressionAudioVideoOption::OnEndTimeChanged, this, XRCID("ID_STENDMOVIE"));
    Connect(wxEVENT_SETENDTIME, wxCommandEventHandler(CompressionAudioVideoOption::OnSetEndTime));
    Connect(wxEVENT_SELECTIONMOVED, wxCommandEventHandler(CompressionAudioVideoOption::OnSelectionMoved));
    Connect(wxEVENT_OPTIONSNOTIFY, wxCommandEventHandler(CompressionAudioVideoOption::OnOptionsNotify));
    Connect(Lumivex::Control::wxEVENT_PREVIEWERROR, wxCommandEventHandler(CompressionAudioVideoOption::OnPreviewError));

    // Keeps its default height when there is no theme to fill it.
    CThemeSlider sliderTheme;
    CThemeParam* themes = Lumivex::Viewer::CMainThemeInit::GetInstance();
    if (themes != nullptr)
        themes->GetSliderVideoTheme(&sliderTheme);
    // The slider takes the pickers' parent so that it can step into the place of slVideo in the
    // same sizer.
    wxWindow* sliderParent = startMovie != nullptr ? startMovie->GetParent() : this;
    // Passes this as the window to notify; its selection messages arrive in OnSetEndTime and
    // OnSelectionMoved. The slider is created even without slVideo, as the span code uses it with
    // no null test.
    selection = new CSliderVideoSelection(sliderParent, wxID_ANY, this);
    if (slVideo != nullptr)
    {
        selection->SetSize(slVideo->GetSize().x, CTheme::ScaleValue(sliderTheme.height));
        selection->SetMinSize(selection->GetSize());
        TakePlace(slVideo, selection);
    }
    selection->SetBackgroundColour(sliderParent->GetBackgroundColour());

    wxWindow* previewParent = panel != nullptr ? static_cast<wxWindow*>(panel) : this;
    preview = new Lumivex::Control::CShowPreview(previewParent, kPreviewPaneId, themes);
    preview->Show(true);
    if (previewPlaceholder != nullptr)
    {
        // Sized before TakePlace, which moves the pane but leaves its size alone. The minimum size
        // keeps the sizer from shrinking it.
        preview->SetSize(previewPlaceholder->GetRect());
        preview->SetMinSize(previewPlaceholder->GetSize());
        TakePlace(previewPlaceholder, preview);
    }
    if (panel != nullptr)
        panel->Show(true);
    // Comes last so that the slider and the preview pane are counted in the size.
    FitToScreen();
}

// Sees the keys before the focused control does. What is not handled here must be skipped, or
// typing and Tab would stop working throughout the dialog.
void CompressionAudioVideoOption::OnCharHook(wxKeyEvent& key)
{
    const int code = key.GetKeyCode();
    // Return or Escape together with Ctrl, Alt or Shift is left to the focused control.
    if (key.GetModifiers() != wxMOD_NONE)
    {
        key.Skip();
        return;
    }
    if (code == WXK_ESCAPE)
    {
        // Set before Close, so that whoever looks at the result after closing finds a cancelled
        // dialog.
        ok = false;
        Close();
        return;
    }
    // The time pickers keep Return for themselves; a button presses itself
    // and a text of several lines takes a line break.
    const wxWindow* focus = wxWindow::FindFocus();
    const auto* text = dynamic_cast<const wxTextCtrl*>(focus);
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && btOk != nullptr && btOk->IsEnabled() &&
        dynamic_cast<const wxButton*>(focus) == nullptr && (text == nullptr || !text->IsMultiLine()))
    {
        // Sends the click a real press would send. As a command event it travels from the button
        // up to the dialog and ends in OnOk, so the bitrate check there also holds for Return.
        wxCommandEvent click(wxEVT_BUTTON, btOk->GetId());
        click.SetEventObject(btOk);
        btOk->GetEventHandler()->ProcessEvent(click);
        return;
    }
    key.Skip();
}

void CompressionAudioVideoOption::FitToScreen()
{
    // The whole dialog where the screen has room for it; else as much as
    // fits, the options scrolling inside.
    auto* area = Find<wxScrolledWindow>(this, "ID_OPTIONSAREA");
    if (area == nullptr || area->GetSizer() == nullptr)
    {
        Fit();
        return;
    }
    area->SetScrollRate(10, 10);
    // The size the options need without scrolling, taken from their sizer and not from the current
    // window.
    const wxSize content = area->GetSizer()->CalcMin();
    area->SetMinSize(content);
    Fit();
    // With the area at its full size, the difference is what the frame, the buttons and the
    // margins take. Example: a dialog of 900 x 1000 around a content of 860 x 880 leaves 40 x 120;
    // on a screen 800 high the area then gets 680 and scrolls.
    const wxSize around = GetSize() - content;
    // The window may not be on any display yet; the first one is taken then.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display != wxNOT_FOUND ? static_cast<unsigned>(display) : 0u).GetClientArea();
    area->SetMinSize(
        wxSize(std::min(content.x, screen.width - around.x), std::min(content.y, screen.height - around.y)));
    Fit();
    Centre();
}

CompressionAudioVideoOption::~CompressionAudioVideoOption()
{
    // Stopped first so that no settling starts while the dialog is being taken down.
    spanTimer.Stop();
    // The pane's worker must be done before anything it reports to goes.
    if (preview != nullptr)
        preview->WaitPreview();
}

void CompressionAudioVideoOption::SetFiles(const wxString& input, const wxString& output)
{
    // Decides the lists, the notes and the container of the preview. An extension without a row in
    // kExtensionLists keeps the lists of the layout.
    extension = wxFileName(output).GetExt();
    for (const ExtensionLists& row : kExtensionLists)
    {
        if (extension != row.extension)
            continue;
        Fill(cbVideoCodec, row.videoCodecs);
        SelectByText(cbVideoCodec, row.videoCodec);
        // The lists of the codec the container starts with, not those of
        // the layout.
        ShowCodecLists(true);
        // Has to follow ShowCodecLists, which refills the profile list and selects the codec's own
        // default.
        SelectByText(cbVideoProfile, row.profile);
        if (row.audioCodec != nullptr)
        {
            Fill(cbAudioCodec, row.audioCodecs);
            SelectByText(cbAudioCodec, row.audioCodec);
        }
    }

    // Both are read once from the input and kept, since UpdateNotes runs again on later changes
    // and needs them.
    subtitlesLeftOut = Lumivex::Converter::SubtitlesLeftOut(input, extension);
    inputRotation = Lumivex::Converter::InputRotation(input);
    UpdateNotes();
    if (auto* container = Find<wxStaticText>(this, "ID_STCONTAINER"))
        container->SetLabel(wxString::Format(CResourceLibrary::GetTranslation("LBLOUTPUTCONTAINER"),
                                             Lumivex::Converter::ContainerName(extension), output));
    UpdateQualityRange();

    // The first preview is encoded as the output will be: with the output's
    // codecs into the output's container. The input's container need not
    // take them (H.264 into WebM fails, and the dialog would close).
    CCompressionParameter first;
    GetCompressionParameter(&first);

    stillSource = input;
    // Whole seconds, as the pickers and the slider count in them: a video of 90.7 seconds gives a
    // span of 0 to 90. The reader is a temporary and is gone at the end of this line.
    duration = std::floor(Lumivex::Converter::CFrameReader(input).Duration());
    SetPicker(startMovie, 0);
    SetPicker(endMovie, static_cast<int>(duration));
    selection->SetTotalTime(static_cast<int64_t>(duration));
    // The still first, its decoder gone before the preview's starts.
    ShowPicture(0);
    preview->SetVideo(input, first, extension);
}

void CompressionAudioVideoOption::SetPicker(wxTimePickerCtrl* picker, int seconds)
{
    // Splits seconds into a clock time, 3725 giving 1:02:05. SetTime sends no change event, so
    // setting a picker from code does not come back through ApplyStart or ApplyEnd.
    if (picker != nullptr)
        picker->SetTime(seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

// The reverse of SetPicker: 1:02:05 gives 3725. A missing picker reads as 0.
int CompressionAudioVideoOption::PickerSeconds(const wxTimePickerCtrl* picker)
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (picker != nullptr)
        picker->GetTime(&hours, &minutes, &seconds);
    return hours * 3600 + minutes * 60 + seconds;
}

void CompressionAudioVideoOption::UpdateQualityRange()
{
    if (slCompressionQuality == nullptr || cbVideoCodec == nullptr)
        return;
    // The scale of the codec's own quality setting: x264 and x265 take a
    // rate factor of 0 to 51, libvpx and SVT-AV1 one of 0 to 63, the MPEG
    // encoders a quantiser of 1 to 31.
    const wxString codec = cbVideoCodec->GetValue();
    int low = 0;
    int high = 51;
    if (codec == "VP8" || codec == "VP9" || codec == "AV1")
        high = 63;
    else if (codec == "MPEG4" || codec == "MPEG2")
    {
        low = 1;
        high = 31;
    }
    // Taken before the range changes, so the result does not depend on how the slider treats a
    // value outside its new range. A value of 60 under VP9 becomes 51 under H264 and stays 51 on
    // the way back; 0 becomes 1 under MPEG4.
    const int value = std::clamp(slCompressionQuality->GetValue(), low, high);
    slCompressionQuality->SetRange(low, high);
    slCompressionQuality->SetValue(value);
}

void CompressionAudioVideoOption::OnVideoCodecChange(wxCommandEvent&)
{
    // After a change by the user the codec's defaults are shown but not selected; SetFiles passes
    // true and selects them.
    ShowCodecLists(false);
    UpdateNotes();
}

void CompressionAudioVideoOption::UpdateNotes()
{
    if (notes == nullptr)
        return;
    wxString text;
    // The notes are built in a fixed order, subtitles, rotation, hardware, with a line break put
    // in only when something stands before.
    if (!subtitlesLeftOut.empty())
    {
        wxString streams;
        for (const wxString& stream : subtitlesLeftOut)
            streams += (streams.empty() ? "" : ", ") + stream;
        text = wxString::Format(CResourceLibrary::GetTranslation("LBLSUBTITLESLEFTOUT"),
                                Lumivex::Converter::ContainerName(extension), streams);
    }
    // An encoded picture is turned upright where the matrix cannot go; a
    // copied one cannot be.
    const bool copied = rbVideoCompression != nullptr && rbVideoCompression->GetSelection() != 0;
    const wxString muxer = Lumivex::Converter::MuxerName(extension);
    // The note needs a copied picture, a rotated input and a known muxer. The tests run from left
    // to right, so an empty muxer name never gets as far as av_guess_format.
    if (copied && inputRotation != 0 && !muxer.empty() &&
        !Lumivex::Converter::CarriesDisplayMatrix(av_guess_format(muxer.utf8_str(), nullptr, nullptr)))
        text += (text.empty() ? "" : "\n") + wxString::Format(CResourceLibrary::GetTranslation("LBLROTATIONNOTKEPT"),
                                                              Lumivex::Converter::ContainerName(extension));
    if (Ticked(ckVideoHardware) && !copied)
    {
        // The whole record is filled from the controls because the question is whether an encoder
        // can take these very settings, not just this codec.
        CCompressionParameter asked;
        GetCompressionParameter(&asked);
        if (CVideoTranscoder::UsableHardwareEncoder(asked).empty())
            text += (text.empty() ? "" : "\n") +
                    wxString::Format(CResourceLibrary::GetTranslation("LBLNOHARDWAREENCODER"), asked.videoCodec);
    }
    // With the same text and visibility nothing is laid out again, so the dialog does not resize
    // or move for nothing.
    if (text == notes->GetLabel() && notes->IsShown() == !text.empty())
        return;
    notes->SetLabel(text);
    notes->Show(!text.empty());
    // Before it shows the dialog takes its size again; once shown it keeps
    // it, the options giving the line its room.
    if (IsShown())
        Layout();
    else
        FitToScreen();
}

void CompressionAudioVideoOption::ShowCodecLists(bool select)
{
    UpdateQualityRange();
    // Without a selected codec no row matches, and both lists stay cleared.
    const wxString codec = SelectedText(cbVideoCodec);
    if (cbVideoProfile != nullptr)
        cbVideoProfile->Clear();
    if (cbVideoPreset != nullptr)
        cbVideoPreset->Clear();
    for (const CodecLists& row : kCodecLists)
    {
        if (codec != row.codec)
            continue;
        Fill(cbVideoProfile, row.profiles);
        Fill(cbVideoPreset, row.presets);
        if (select)
        {
            SelectByText(cbVideoPreset, row.preset);
            SelectByText(cbVideoProfile, row.profile);
        }
        else
        {
            ShowText(cbVideoPreset, row.preset);
            ShowText(cbVideoProfile, row.profile);
        }
        // A codec whose encoder has no presets offers none.
        if (cbVideoPreset != nullptr)
            cbVideoPreset->Enable(row.presets.size() > 1);
    }
    // The MPEG encoders have a fixed quantiser only.
    if (rbQuality != nullptr)
        rbQuality->Enable(Lumivex::Converter::HasQualityScales(Lumivex::Converter::CodecIdFromName(0, codec)));
}

void CompressionAudioVideoOption::OnExclusiveCheck(wxCommandEvent& event)
{
    // Only ticking a box clears its partner. Unticking does nothing, so both boxes of a pair may
    // be off.
    if (!event.IsChecked())
        return;
    const int id = event.GetId();
    wxCheckBox* other = nullptr;
    if (id == XRCID("ID_CKAUDIOBITRATE"))
        other = ckAudioQuality;
    else if (id == XRCID("ID_CKAUDIOQUALITY"))
        other = ckAudioBitrate;
    else if (id == XRCID("ID_CKVIDEOBITRATE"))
        other = ckVideoQuality;
    else if (id == XRCID("ID_CKVIDEOQUALITY"))
        other = ckVideoBitrate;
    // SetValue sends no checkbox event, so the partner does not call this handler in turn.
    if (other != nullptr)
        other->SetValue(false);
}

void CompressionAudioVideoOption::OnStartTimeChanged(wxDateEvent&)
{
    ApplyStart(false);
}

void CompressionAudioVideoOption::OnEndTimeChanged(wxDateEvent&)
{
    ApplyEnd(false);
}

// A picker's time that makes a span with the other end is the slider's at
// once. One that does not may be a step of typing ("0" on the way to "07"):
// it is left alone for a moment, then put back into the span's range, the
// slider following, so that both always end up showing one span.
void CompressionAudioVideoOption::ApplyStart(bool settle)
{
    // An end of 0 means there is no span to fit a start into, and the clamp below would get a
    // range with its upper bound under its lower one.
    const int end = selection->GetEndPosition();
    if (end <= 0)
        return;
    int t = PickerSeconds(startMovie);
    if (t < 0 || t >= end)
    {
        if (!settle)
        {
            // Starting a running timer begins its wait anew, so the span settles once the typing
            // has paused.
            spanTimer.StartOnce(kSettleMilliseconds);
            return;
        }
        // The start stays at least one second before the end: with the end at 60, a typed 75
        // becomes 59.
        t = std::clamp(t, 0, end - 1);
        SetPicker(startMovie, t);
    }
    if (t != selection->GetStartPosition())
        selection->SetStartPosition(t);
    ShowPicture(t);
}

void CompressionAudioVideoOption::ApplyEnd(bool settle)
{
    // The end is bounded by the slider's start and the whole duration. With no full second between
    // them there is no valid end, and nothing is changed.
    const int start = selection->GetStartPosition();
    const int whole = static_cast<int>(duration);
    if (whole <= start)
        return;
    int t = PickerSeconds(endMovie);
    if (t <= start || t > whole)
    {
        if (!settle)
        {
            spanTimer.StartOnce(kSettleMilliseconds);
            return;
        }
        // With a start of 10 and a duration of 90, a typed 5 becomes 11 and a typed 120 becomes
        // 90.
        t = std::clamp(t, start + 1, whole);
        SetPicker(endMovie, t);
    }
    if (t != selection->GetEndPosition())
        selection->SetEndPosition(t);
    ShowPicture(t);
}

void CompressionAudioVideoOption::SettleSpan()
{
    // OnPreview and OnOk also call this directly, so a wait still running is ended here and does
    // not settle a second time.
    spanTimer.Stop();
    // The start is fitted to the slider's present end first; the end is then checked against the
    // start that came out of it. Both calls show a still, so the end's is the one left on screen.
    ApplyStart(true);
    ApplyEnd(true);
}

void CompressionAudioVideoOption::OnSetEndTime(wxCommandEvent& event)
{
    // Moves only the picker; the still is left as it is.
    SetPicker(endMovie, static_cast<int>(event.GetExtraLong()));
}

void CompressionAudioVideoOption::OnSelectionMoved(wxCommandEvent& event)
{
    const int seconds = static_cast<int>(event.GetExtraLong());
    ShowPicture(seconds);
    // The event's int tells which end moved: 1 the start, 2 the end. With other values the still
    // follows but neither picker changes.
    if (event.GetInt() == 1)
        SetPicker(startMovie, seconds);
    else if (event.GetInt() == 2)
        SetPicker(endMovie, seconds);
}

void CompressionAudioVideoOption::ShowPicture(int seconds)
{
    // The source is empty until SetFiles has set it, and there is nothing to decode before that.
    if (stillSource.empty() || bitmapVideo == nullptr)
        return;
    const cv::Mat frame = Lumivex::Converter::CFrameReader(stillSource).PictureAt(seconds, kStillWidth, kStillHeight);
    // Where no picture could be read, the previous still stays.
    if (frame.empty())
        return;
    cv::Mat rgb;
    // OpenCV keeps the colours in BGR order, with or without alpha, while wxImage wants packed RGB
    // of three bytes a pixel.
    cv::cvtColor(frame, rgb, frame.channels() == 4 ? cv::COLOR_BGRA2RGB : cv::COLOR_BGR2RGB);
    wxImage image(rgb.cols, rgb.rows);
    // Copied row by row, since the rows of a cv::Mat may have padding between them and those of a
    // wxImage have none.
    for (int y = 0; y < rgb.rows; ++y)
        memcpy(image.GetData() + static_cast<size_t>(y) * rgb.cols * 3, rgb.ptr(y), static_cast<size_t>(rgb.cols) * 3);
    wxBitmap still(kStillWidth, kStillHeight);
    {
        // The inner block ends the DC's life before SetBitmap: a bitmap must not be used elsewhere
        // while it is still selected into a DC.
        wxMemoryDC dc(still);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Centred on black: a picture of 340 x 191 starts at x 0 and y 24.
        dc.DrawBitmap(wxBitmap(image), (kStillWidth - image.GetWidth()) / 2, (kStillHeight - image.GetHeight()) / 2);
    }
    bitmapVideo->SetBitmap(still);
}

void CompressionAudioVideoOption::SetPreviewLabel(const wxString& text)
{
    if (previewLabel != nullptr)
        previewLabel->SetLabel(text);
}

void CompressionAudioVideoOption::OnPreview(wxCommandEvent&)
{
    // The user may press the button while a typed time still waits for the timer; without this the
    // preview would use the slider's older span.
    SettleSpan();
    CCompressionParameter parameter;
    GetCompressionParameter(&parameter);
    preview->UpdatePreview(&parameter, extension);
}

void CompressionAudioVideoOption::OnOk(wxCommandEvent&)
{
    SettleSpan();
    // Refused only when a bitrate is asked for and the field is empty. The dialog then stays open
    // with ok unchanged.
    if (Ticked(ckVideoBitrate) && txtBitrate != nullptr && txtBitrate->GetValue().empty())
    {
        Lumivex::Platform::ShowMessage(CResourceLibrary::GetTranslation("LBLBITRATEVALUEERROR"),
                                       CResourceLibrary::GetTranslation("informationserror"), wxICON_ERROR | wxOK,
                                       this);
        return;
    }
    ok = true;
    Close();
}

void CompressionAudioVideoOption::OnCancel(wxCommandEvent&)
{
    ok = false;
    Close();
}

void CompressionAudioVideoOption::OnPreviewError(wxCommandEvent& event)
{
    // Shown before closing, while the dialog can still be the message's parent. A failed preview
    // then ends the dialog as a cancel does.
    Lumivex::Platform::ShowMessage(CCompressionJob::DescribeFailure(event.GetInt(), event.GetString()),
                                   CResourceLibrary::GetTranslation("LBLERRORCONVERSION"), wxICON_ERROR | wxOK, this);
    ok = false;
    Close();
}

void CompressionAudioVideoOption::GetCompressionParameter(CCompressionParameter* parameter)
{
    if (parameter == nullptr)
        return;
    // A reference into the caller's record, so the effect settings land there directly, as does
    // the change for copied video further down.
    CVideoEffectParameter& effect = parameter->videoEffect;
    effect.autoContrast = Ticked(ckAutoContrast);
    effect.stabilize = Ticked(ckStabilization);
    effect.effectEnable = Ticked(ckEnableFilter) ? 1 : 0;
    effect.enableDenoise = Ticked(ckDenoise) ? 1 : 0;
    effect.denoiseStrength = static_cast<float>(Value(slDenoise));
    effect.enableSharpen = Ticked(ckSharpen) ? 1 : 0;
    // The slider moves in tenths: a position of 15 gives a sharpness of 1.5.
    effect.sharpness = static_cast<float>(Value(slSharpen)) * 0.1f;
    effect.enableTone = Ticked(ckContrastAndLight) ? 1 : 0;
    effect.contrast = static_cast<float>(Value(slContrast));
    effect.brightness = static_cast<float>(Value(slLight));
    effect.enableColorBoost = Ticked(ckColorBoost) ? 1 : 0;
    effect.colorBoostRed = static_cast<float>(Value(slRedBoost));
    effect.colorBoostGreen = static_cast<float>(Value(slGreenBoost));
    effect.colorBoostBlue = static_cast<float>(Value(slBlueBoost));
    effect.enableGrayScale = Ticked(ckGray) ? 1 : 0;
    effect.enableSepia = Ticked(ckSepia) ? 1 : 0;
    effect.enableFilmGrain = Ticked(ckNoise) ? 1 : 0;

    parameter->duration = static_cast<int64_t>(duration);

    parameter->useAudioQuality = Ticked(ckAudioQuality);
    const wxString quality = SelectedText(cbAudioQuality);
    // The default of 5 stands in when nothing is selected. atoi gives 0 for a text that does not
    // start with a number, which is why zero is looked for again below.
    parameter->audioQuality = quality.empty() ? 5 : std::atoi(quality.utf8_str());
    const wxString bitrate = SelectedText(cbAudioBitrate);
    parameter->audioBitrate = bitrate.empty() ? 128 : std::atoi(bitrate.utf8_str());
    parameter->audioCodec = SelectedText(cbAudioCodec);
    if (parameter->audioCodec.empty())
        parameter->audioCodec = "AAC";
    if (parameter->useAudioQuality && parameter->audioQuality == 0)
        parameter->audioQuality = 5;
    else if (parameter->audioBitrate == 0)
        parameter->audioBitrate = 128;

    // Only a selected entry counts. The defaults below take over where a list shows a text without
    // a selection, as after ShowCodecLists(false).
    parameter->videoCodec = SelectedText(cbVideoCodec);
    if (cbVideoProfile != nullptr)
        parameter->videoProfile = SelectedText(cbVideoProfile);
    if (parameter->videoProfile.empty())
        parameter->videoProfile = "main";
    if (parameter->videoCodec.empty())
        parameter->videoCodec = "H264";
    parameter->videoPreset = SelectedText(cbVideoPreset);
    if (parameter->videoPreset.empty())
        parameter->videoPreset = "Medium";

    parameter->qualityChoice = rbQuality != nullptr ? rbQuality->GetSelection() : 0;
    parameter->useVideoQuality = Ticked(ckVideoQuality);
    // Lies in the codec's own scale, since UpdateQualityRange has set the slider's range to it.
    parameter->videoQuality = Value(slCompressionQuality);
    parameter->videoBitrate = txtBitrate != nullptr ? std::atoi(txtBitrate->GetValue().utf8_str()) : 0;
    parameter->hardwareEncoding = Ticked(ckVideoHardware);

    parameter->startTime = selection->GetStartPosition();

    parameter->copyAudio = rbAudioCompression != nullptr && rbAudioCompression->GetSelection() != 0;
    parameter->copyVideo = rbVideoCompression != nullptr && rbVideoCompression->GetSelection() != 0;
    // Copied video is not decoded into pictures a filter could change, so the effects are switched
    // off whatever the box says. This has to follow the line that reads ckEnableFilter.
    if (parameter->copyVideo)
        effect.effectEnable = 0;

    // The full span is recorded as an end of 0, any other by its real end. For a video of 90
    // seconds, 0 to 90 gives 0, 10 to 90 gives 90 and 0 to 60 gives 60.
    const int whole = static_cast<int>(duration);
    if (selection->GetEndPosition() == whole && selection->GetStartPosition() == 0)
        parameter->endTime = 0;
    else
        parameter->endTime = selection->GetEndPosition();
}
