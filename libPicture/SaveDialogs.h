#pragma once
// The save-option dialogs: one small modal dialog per picture format with
// choices, laid out in XRC (Resources/<language>/msw). Construct on the
// stack, ShowModal, then read IsOk and, when it is true, the values; they
// are 0 when the dialog was closed without confirming.
#include <wx/dialog.h>

#include "libPicture/SaveOptions.h"

class wxRadioBox;
class wxSlider;
class wxButton;
class wxStaticBox;
class wxStaticText;

namespace Lumivex::Picture
{
// What the eleven dialogs share: loading by resource name, the confirm and
// cancel buttons, and closing.
class CSaveOptionDialog : public wxDialog
{
public:
    bool IsOk() const { return confirmed; }

protected:
    CSaveOptionDialog(wxWindow* parent, const char* resource, const char* okId, const char* cancelId);
    // Reads the controls into the results when the user confirms.
    virtual void ReadResults() = 0;
    wxRadioBox* FindRadioBox(const char* id);
    wxSlider* FindSlider(const char* id);
    int Selection(wxRadioBox* box) const;

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;
    bool confirmed = false;
};

// A codec or mode choice with a quality slider.
class CCodecQualityDialog : public CSaveOptionDialog
{
public:
    int GetCodec() const { return codec; }
    int GetQuality() const { return quality; }

protected:
    CCodecQualityDialog(wxWindow* parent, const char* resource);
    void ReadResults() override;

    wxRadioBox* rbCodec = nullptr;
    wxSlider* slCompression = nullptr;
    wxWindow* sbCompression = nullptr;

private:
    int codec = 0;
    int quality = 0;
};

// One radio box whose selection gives the compression.
class CCompressionChoiceDialog : public CSaveOptionDialog
{
public:
    int GetCompression() const { return compression; }

protected:
    CCompressionChoiceDialog(wxWindow* parent, const char* resource, const char* radioId);
    void ReadResults() override;

    wxRadioBox* rbCompression = nullptr;
    int compression = 0;
};

class GifOption : public CCompressionChoiceDialog
{
public:
    explicit GifOption(wxWindow* parent);
};

// GetCompression gives the chosen compression's option (kTiffChoices).
class TiffOption : public CCompressionChoiceDialog
{
public:
    explicit TiffOption(wxWindow* parent);
    TiffCompression GetTiffCompression() const { return static_cast<TiffCompression>(compression); }

protected:
    void ReadResults() override;
};

// GetCompression gives GetOptions' option.
class PngOption : public CCompressionChoiceDialog
{
public:
    explicit PngOption(wxWindow* parent);
    PngSaveOptions GetOptions() const { return options; }

protected:
    void ReadResults() override;

private:
    wxRadioBox* rbInterlace = nullptr;
    PngSaveOptions options;
};

class BmpOption : public CCompressionChoiceDialog
{
public:
    explicit BmpOption(wxWindow* parent);
};

class ExrOption : public CCompressionChoiceDialog
{
public:
    explicit ExrOption(wxWindow* parent);
};

class PDFOption : public CCompressionChoiceDialog
{
public:
    explicit PDFOption(wxWindow* parent);
};

class WebpOption : public CCodecQualityDialog
{
public:
    explicit WebpOption(wxWindow* parent);
};

class CBpgOption : public CCodecQualityDialog
{
public:
    explicit CBpgOption(wxWindow* parent);
};

class J2kOption : public CCodecQualityDialog
{
public:
    explicit J2kOption(wxWindow* parent);
};

class JxrOption : public CCodecQualityDialog
{
public:
    explicit JxrOption(wxWindow* parent);
};

class CompressionOption : public CSaveOptionDialog
{
public:
    explicit CompressionOption(wxWindow* parent);
    int GetQuality() const { return quality; }

protected:
    void ReadResults() override;

private:
    wxSlider* slCompression = nullptr;
    wxStaticBox* staticBox = nullptr;
    wxStaticText* staticText1 = nullptr;
    wxStaticText* staticText2 = nullptr;
    int quality = 0;
};
}
