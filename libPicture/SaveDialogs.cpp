/*
 * Dialogs that ask for the saving options of a picture format, laid out in XRC resources.
 * CSaveOptionDialog loads the layout and connects its two buttons; each derived constructor then
 * looks up its own controls and sets starting values. OK runs the derived class's ReadResults,
 * which copies the controls into plain fields such as codec, quality or compression, and then
 * closes the dialog. The field confirmed tells OK from Cancel.
 */
#include "libPicture/SaveDialogs.h"

#include <iterator>

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "platform/dialogs/DialogKeys.h"

namespace Lumivex::Picture
{
CSaveOptionDialog::CSaveOptionDialog(wxWindow* parent, const char* resource, const char* okId, const char* cancelId)
{
    wxXmlResource::Get()->LoadObject(this, parent, resource, "wxDialog");
    // The cast gives null when the layout has no such control or one of another kind. The same
    // holds for the Find helpers, so each use of a control tests its pointer first.
    okButton = dynamic_cast<wxButton*>(FindWindow(XRCID(okId)));
    cancelButton = dynamic_cast<wxButton*>(FindWindow(XRCID(cancelId)));
    if (okButton)
        okButton->Bind(wxEVT_BUTTON, &CSaveOptionDialog::OnOk, this);
    if (cancelButton)
        cancelButton->Bind(wxEVT_BUTTON, &CSaveOptionDialog::OnCancel, this);
    // Return is OK and Escape Cancel wherever the focus is (a slider, a
    // choice): the buttons' ids are the layout's own, not wx's.
    Lumivex::Platform::AnswerReturnAndEscape(this, okButton, cancelButton);
}

wxRadioBox* CSaveOptionDialog::FindRadioBox(const char* id)
{
    return dynamic_cast<wxRadioBox*>(FindWindow(XRCID(id)));
}

wxSlider* CSaveOptionDialog::FindSlider(const char* id)
{
    return dynamic_cast<wxSlider*>(FindWindow(XRCID(id)));
}

// A missing box reads as the first entry. A box with nothing selected gives -1, which is why the
// table lookups below check both ends of the range.
int CSaveOptionDialog::Selection(wxRadioBox* box) const
{
    return box ? box->GetSelection() : 0;
}

void CSaveOptionDialog::OnOk(wxCommandEvent&)
{
    // The results are read before Close, while the controls still hold the user's choice.
    confirmed = true;
    ReadResults();
    Close();
}

void CSaveOptionDialog::OnCancel(wxCommandEvent&)
{
    // ReadResults is not run, so the result fields keep their earlier values.
    confirmed = false;
    Close();
}

CCodecQualityDialog::CCodecQualityDialog(wxWindow* parent, const char* resource)
    : CSaveOptionDialog(parent, resource, "ID_OK", "ID_CANCEL")
{
    rbCodec = FindRadioBox("ID_RBCODEC");
    slCompression = FindSlider("ID_SLCOMPRESSION");
    sbCompression = FindWindow(XRCID("ID_SBCOMPRESSION"));
}

void CCodecQualityDialog::ReadResults()
{
    codec = Selection(rbCodec);
    quality = slCompression ? slCompression->GetValue() : 0;
}

// The radio box id is a parameter because the layouts differ: GIF uses ID_GIFCOMPRESSION, BMP and
// EXR ID_RBCODEC.
CCompressionChoiceDialog::CCompressionChoiceDialog(wxWindow* parent, const char* resource, const char* radioId)
    : CSaveOptionDialog(parent, resource, "ID_OK", "ID_CANCEL")
{
    rbCompression = FindRadioBox(radioId);
}

void CCompressionChoiceDialog::ReadResults()
{
    // The bare position of the entry is the result, so reordering entries in a layout changes what
    // is saved unless the class maps them itself, as TIFF and PNG do.
    compression = Selection(rbCompression);
}

GifOption::GifOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "GifOption", "ID_GIFCOMPRESSION")
{
    if (rbCompression)
        rbCompression->Bind(wxEVT_RADIOBOX, [](wxCommandEvent&) {});
    SetTitle("Gif Saving Option");
}

TiffOption::TiffOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "TiffOption", "ID_RBCOMPRESSION")
{
    SetTitle("Tiff Saving Option");
}

void TiffOption::ReadResults()
{
    // Another entry keeps the value.
    const int selection = Selection(rbCompression);
    // The position is only an index into kTiffChoices; its entries must stay in the order of the
    // layout's radio box.
    if (selection >= 0 && selection < static_cast<int>(std::size(kTiffChoices)))
        compression = ToOption(kTiffChoices[selection]);
}

PngOption::PngOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "PngOption", "ID_RBCOMPRESSION")
{
    rbInterlace = FindRadioBox("ID_RBINTERLACE");
    SetTitle("Png Saving Option");
}

void PngOption::ReadResults()
{
    // Another compression entry leaves libpng's default level.
    const int selection = Selection(rbCompression);
    options.level = selection >= 0 && selection < static_cast<int>(std::size(kPngLevels)) ? kPngLevels[selection] : 0;
    // "None", "Adam7".
    options.interlaced = Selection(rbInterlace) == 1;
    // Level and interlacing travel together in the one compression value, so whoever reads it must
    // unpack it as PNG options, not as a radio box position.
    compression = options.ToOption();
}

BmpOption::BmpOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "BmpOption", "ID_RBCODEC")
{
    SetTitle("Bmp Saving Option");
}

ExrOption::ExrOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "ExrOption", "ID_RBCODEC")
{
    SetTitle("Exr Saving Option");
}

PDFOption::PDFOption(wxWindow* parent) : CCompressionChoiceDialog(parent, "PDFOption", "ID_RBCOMPRESSION")
{
    SetTitle("Pdf Saving Option");
}

WebpOption::WebpOption(wxWindow* parent) : CCodecQualityDialog(parent, "WebpOption")
{
    if (slCompression)
        slCompression->SetValue(70);
    SetTitle("Webp Saving Option");
}

CBpgOption::CBpgOption(wxWindow* parent) : CCodecQualityDialog(parent, "bpgoption")
{
    if (slCompression)
    {
        // The range comes before the value, since a slider holds only values within its current
        // range. Quality here runs from 0 to 10, so the 70 used for WebP and JPEG2000 would not
        // fit.
        slCompression->SetRange(0, 10);
        slCompression->SetTickFreq(1);
        slCompression->SetValue(8);
    }
    SetTitle("bpg Saving Option");
}

J2kOption::J2kOption(wxWindow* parent) : CCodecQualityDialog(parent, "J2kOption")
{
    if (slCompression)
        slCompression->SetValue(70);
    SetTitle("JPEG2000 Saving Option");
}

// Sets no slider value, so the one in the layout is the starting point.
JxrOption::JxrOption(wxWindow* parent) : CCodecQualityDialog(parent, "JxrOption")
{
    SetTitle("Jxr Saving Option");
}

// Derives from the base directly because its layout names the buttons ID_BTOK and ID_BTCANCEL and
// it reads no codec box, only a quality.
CompressionOption::CompressionOption(wxWindow* parent)
    : CSaveOptionDialog(parent, "CompressionOption", "ID_BTOK", "ID_BTCANCEL")
{
    slCompression = FindSlider("ID_SLCOMPRESSION");
    staticBox = dynamic_cast<wxStaticBox*>(FindWindow(XRCID("ID_STATICBOX1")));
    staticText1 = dynamic_cast<wxStaticText*>(FindWindow(XRCID("ID_STATICTEXT1")));
    staticText2 = dynamic_cast<wxStaticText*>(FindWindow(XRCID("ID_STATICTEXT2")));
    if (slCompression)
        slCompression->SetValue(70);
}

void CompressionOption::ReadResults()
{
    quality = slCompression ? slCompression->GetValue() : 0;
}
}
