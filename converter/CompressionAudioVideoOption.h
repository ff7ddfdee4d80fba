#pragma once
// The options of one conversion: codecs, bit rate or quality, stream copy,
// the kept span (time pickers, the selection slider and a still), the
// filters, and a one-frame preview of the result. Its controls come from
// the XRC layout "CompressionAudioVideoOption".
#include <memory>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

class CCompressionParameter;
class CSliderVideoSelection;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxDateEvent;
class wxKeyEvent;
class wxPanel;
class wxRadioBox;
class wxSlider;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxTimePickerCtrl;

namespace Lumivex::Control
{
class CShowPreview;
}

inline constexpr int wxEVENT_SETENDTIME = 263;
inline constexpr int wxEVENT_OPTIONSNOTIFY = 265;
inline constexpr int kPreviewPaneId = 72;

class CompressionAudioVideoOption : public wxDialog
{
public:
    explicit CompressionAudioVideoOption(wxWindow* parent);
    ~CompressionAudioVideoOption() override;

    void SetFiles(const wxString& input, const wxString& output);
    bool IsOk() const { return ok; }
    void GetCompressionParameter(CCompressionParameter* parameter);
    void SetPreviewLabel(const wxString& text);
    void ShowPicture(int seconds);

    CSliderVideoSelection* GetSelectionSlider() const { return selection; }
    Lumivex::Control::CShowPreview* GetPreview() const { return preview; }
    double GetDuration() const { return duration; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    // Escape cancels; Return is OK.
    void OnCharHook(wxKeyEvent& key);
    void OnPreview(wxCommandEvent& event);
    void OnVideoCodecChange(wxCommandEvent& event);
    // The profiles and presets of the chosen codec; select: select their
    // defaults, else only show them.
    void ShowCodecLists(bool select);
    // What the output will not have as asked: subtitles its container
    // cannot hold, the rotation of a copied picture it cannot store,
    // hardware encoding without a usable encoder.
    void UpdateNotes();
    void OnExclusiveCheck(wxCommandEvent& event);
    void OnStartTimeChanged(wxDateEvent& event);
    void OnEndTimeChanged(wxDateEvent& event);
    void OnSetEndTime(wxCommandEvent& event);
    void OnSelectionMoved(wxCommandEvent& event);
    void OnOptionsNotify(wxCommandEvent&) {}
    void OnPreviewError(wxCommandEvent& event);
    void SetPicker(wxTimePickerCtrl* picker, int seconds);
    // A picker's time into the span; settle: now, put back into range when
    // it makes no span with the other end.
    void ApplyStart(bool settle);
    void ApplyEnd(bool settle);
    void SettleSpan();
    void FitToScreen();
    // The quality slider's range follows the chosen video codec.
    void UpdateQualityRange();
    static int PickerSeconds(const wxTimePickerCtrl* picker);

    wxButton* btOk = nullptr;
    wxButton* btCancel = nullptr;
    wxButton* btPreview = nullptr;
    wxComboBox* cbAudioCodec = nullptr;
    wxCheckBox* ckAudioBitrate = nullptr;
    wxComboBox* cbAudioBitrate = nullptr;
    wxCheckBox* ckAudioQuality = nullptr;
    wxComboBox* cbAudioQuality = nullptr;
    wxRadioBox* rbAudioCompression = nullptr;
    wxComboBox* cbVideoCodec = nullptr;
    wxComboBox* cbVideoPreset = nullptr;
    wxComboBox* cbVideoProfile = nullptr;
    wxCheckBox* ckVideoHardware = nullptr;
    wxCheckBox* ckVideoBitrate = nullptr;
    wxTextCtrl* txtBitrate = nullptr;
    wxCheckBox* ckVideoQuality = nullptr;
    wxSlider* slCompressionQuality = nullptr;
    wxRadioBox* rbQuality = nullptr;
    wxRadioBox* rbVideoCompression = nullptr;
    wxTimePickerCtrl* startMovie = nullptr;
    wxTimePickerCtrl* endMovie = nullptr;
    wxSlider* slVideo = nullptr;
    wxStaticBitmap* bitmapVideo = nullptr;
    wxPanel* panel = nullptr;
    wxWindow* previewPlaceholder = nullptr;
    wxStaticText* previewLabel = nullptr;
    wxCheckBox* ckEnableFilter = nullptr;
    wxCheckBox* ckDenoise = nullptr;
    wxSlider* slDenoise = nullptr;
    wxCheckBox* ckSharpen = nullptr;
    wxSlider* slSharpen = nullptr;
    wxCheckBox* ckContrastAndLight = nullptr;
    wxSlider* slContrast = nullptr;
    wxSlider* slLight = nullptr;
    wxCheckBox* ckColorBoost = nullptr;
    wxSlider* slRedBoost = nullptr;
    wxSlider* slGreenBoost = nullptr;
    wxSlider* slBlueBoost = nullptr;
    wxCheckBox* ckGray = nullptr;
    wxCheckBox* ckSepia = nullptr;
    wxCheckBox* ckNoise = nullptr;
    wxCheckBox* ckAutoContrast = nullptr;
    wxCheckBox* ckStabilization = nullptr;
    wxStaticText* notes = nullptr;
    std::vector<wxString> subtitlesLeftOut;
    int inputRotation = 0;

    static constexpr int kSettleMilliseconds = 800;
    wxTimer spanTimer;
    double duration = 0.0;
    bool ok = false;
    wxString extension;
    // The input, read again for each still: a reader kept open would keep
    // its decoder's frames beside the preview's.
    wxString stillSource;
    CSliderVideoSelection* selection = nullptr;
    Lumivex::Control::CShowPreview* preview = nullptr;
};
