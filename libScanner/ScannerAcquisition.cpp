/*
 * Leads the user from the list of devices to a finished PDF and returns its path, or an empty
 * string when the scan ends early. The device is opened before the options are asked, because the
 * dialog shows the settings read from it; the choices are then applied and the page is read, with
 * retries while the device is busy. The pixels become a wxImage, which is saved to a side file
 * that replaces the target. Errors of the read and of the save are told only after the progress
 * dialog and the device have been released.
 */
#include "libScanner/ScannerAcquisition.h"

#include <cstdio>
#include <memory>

#include <wx/filefn.h>
#include <wx/log.h>

#include "libPicture/LibPicture.h"
#include "libPicture/ReplaceFile.h"
#include "libScanner/ScanOptionsDialog.h"
#include "libScanner/ScanProgress.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/sane/SaneSession.h"
#include "resources/ResourceLibrary.h"

using namespace Lumivex::Platform::Sane;

namespace
{
wxString Translated(const wxString& key)
{
    // A key missing from the database shows as itself, never as nothing.
    const wxString text = CResourceLibrary::GetTranslation(key, 1);
    return text.empty() ? key : text;
}

wxString FromUtf8(const std::string& text)
{
    // Text that is not valid UTF-8 comes out empty.
    return wxString::FromUTF8(text.c_str());
}

void ShowError(wxWindow* parent, const wxString& text)
{
    Lumivex::Platform::ShowMessage(text, Translated("informationserror"), wxOK | wxICON_ERROR, parent);
}

void ShowDeviceError(wxWindow* parent, SANE_Status status)
{
    ShowError(parent, Translated("LBLSCANNERERROR") + "\n" + FromUtf8(StatusText(status)));
}

// The settings chosen in the dialog that differ from the device's. Source
// first and resolution last: a source or a mode can change what
// resolutions there are.
SANE_Status ApplySettings(IScanDevice& device, const DeviceSettings& current, const CScanOptionsDialog& dialog)
{
    SANE_Status status = SANE_STATUS_GOOD;
    // An empty choice means the dialog had nothing to offer, so the device keeps its value. A
    // value equal to the current one is not sent either, and after a failure the later settings
    // are skipped.
    if (current.source && current.source->settable && !dialog.GetSource().empty() &&
        dialog.GetSource() != current.source->text)
        status = device.SetSource(dialog.GetSource());
    if (status == SANE_STATUS_GOOD && current.mode && current.mode->settable && !dialog.GetMode().empty() &&
        dialog.GetMode() != current.mode->text)
        status = device.SetMode(dialog.GetMode());
    if (status == SANE_STATUS_GOOD && current.resolution && current.resolution->settable && dialog.GetResolution() > 0)
    {
        // Read again because the source or mode set above may have moved the resolution. If the
        // device stood at 300, the user kept 300 and the new mode dropped it to 150, a comparison
        // with the old settings would find no difference and scan at 150.
        const DeviceSettings now = device.ReadSettings();
        if (now.resolution && now.resolution->number != dialog.GetResolution())
            status = device.SetResolution(dialog.GetResolution());
    }
    return status;
}

// Reads the page, asking a busy device again after a wait.
ReadOutcome ReadWithRetries(IScanDevice& device, ScanPage& page, CScanProgress& progress)
{
    ReadOutcome outcome;
    // Only a busy device is asked again; a page, a cancel or another error ends the loop at once.
    // After the last busy answer the outcome still holds DeviceError and the busy status, which
    // the caller reports.
    for (int attempt = 0; attempt < kScanAttempts; ++attempt)
    {
        outcome = ReadPage(
            device, page, [&progress](std::int64_t done, std::int64_t total) { return progress.Reading(done, total); });
        if (outcome.result != ReadResult::DeviceError || outcome.status != SANE_STATUS_DEVICE_BUSY)
            break;
        if (!progress.Wait(kBusyWaitMilliseconds))
        {
            // The outcome still says busy here, so it is rewritten; otherwise the caller would
            // show a device error for a scan the user stopped.
            outcome.result = ReadResult::Cancelled;
            outcome.status = SANE_STATUS_CANCELLED;
            break;
        }
    }
    return outcome;
}

// Writes the picture as a new PDF beside "scanner.pdf" and puts it in its
// place; false (and no change to "scanner.pdf") when anything fails.
bool WriteScannerPdf(const wxImage& image, const wxString& target)
{
    const wxString part = GetTempFilePath("scanner.part.pdf", true);
    bool written = false;
    {
        // Keeps wxWidgets' own log messages from popping up while saving; the caller shows one
        // message for a failure.
        wxLogNull quiet;
        written = Lumivex::Picture::CLibPicture::SaveScanToPdf(image, part, -1, -1) && wxFileExists(part);
    }
    if (written)
        written =
            Lumivex::Picture::ReplaceWith(Lumivex::Picture::ResolvedTarget(target.utf8_string()), part.utf8_string());
    // Reached with a file when the save or the replacement failed; the partial file must not stay
    // behind.
    if (!written && wxFileExists(part))
        wxRemoveFile(part);
    return written;
}
}

wxImage SaneFrameToImage(const ScanPage& page)
{
    // The product is taken in std::size_t so that large pages do not overflow int. A negative side
    // gives a meaningless number here, but the test below rejects the page before using it.
    const std::size_t pixels = std::size_t(page.width) * std::size_t(page.height);
    if (page.width <= 0 || page.height <= 0 || (page.channels != 1 && page.channels != 3) ||
        page.pixels.size() < pixels * std::size_t(page.channels))
        return wxImage();
    // The image is not cleared first, since the copy below fills all its bytes.
    wxImage image(page.width, page.height, false);
    if (!image.IsOk())
        return image;
    unsigned char* out = image.GetData();
    // Colour samples already lie in wxImage's RGB order, so they are copied as a block, without
    // surplus bytes at the end. A grey sample is written three times: 200 becomes 200, 200, 200.
    if (page.channels == 3)
        std::copy(page.pixels.begin(), page.pixels.begin() + std::ptrdiff_t(pixels * 3), out);
    else
        for (std::size_t i = 0; i < pixels; ++i, out += 3)
            out[0] = out[1] = out[2] = page.pixels[i];
    const int resolution = page.resolution > 0 ? page.resolution : 72;
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONUNIT, wxIMAGE_RESOLUTION_INCHES);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONX, resolution);
    image.SetOption(wxIMAGE_OPTION_RESOLUTIONY, resolution);
    image.SetOption(wxIMAGE_OPTION_RESOLUTION, resolution);
    return image;
}

wxString AcquireScanToPdf(wxWindow* parent, IScanSession& session)
{
    const int count = session.GetDeviceCount();
    if (count < 1)
    {
        Lumivex::Platform::ShowMessage(Translated("LBLNOSCANNERDETECTED"), Translated("informationserror"),
                                       wxOK | wxICON_ERROR, nullptr);
        return wxString();
    }
    int index = 0;
    if (count > 1)
    {
        wxArrayString labels;
        for (int i = 0; i < count; ++i)
            labels.Add(FromUtf8(DeviceLabel(session.GetDevice(i))));
        index = Lumivex::Platform::AskChoice(parent, Translated("LBLSCANNERCHOICE"),
                                             Translated("LBLSCANNERCHOICETITLE"), labels, 0);
        // A negative index means the question was cancelled, which needs no message.
        if (index < 0)
            return wxString();
    }

    SANE_Status status = SANE_STATUS_GOOD;
    std::unique_ptr<IScanDevice> device = session.Open(index, status);
    if (!device)
    {
        ShowDeviceError(parent, status);
        return wxString();
    }

    const DeviceSettings settings = device->ReadSettings();
    {
        CScanOptionsDialog dialog(parent, FromUtf8(DeviceLabel(session.GetDevice(index))), settings);
        dialog.ShowModal();
        // Leaving here changes no setting on the device; the unique_ptr lets go of it.
        if (!dialog.IsOk())
            return wxString();
        status = ApplySettings(*device, settings, dialog);
    }
    if (status != SANE_STATUS_GOOD)
    {
        ShowDeviceError(parent, status);
        return wxString();
    }

    ScanPage page;
    wxImage image;
    auto progress = std::make_unique<CScanProgress>(parent);
    const ReadOutcome outcome = ReadWithRetries(*device, page, *progress);
    if (outcome.result == ReadResult::Page)
    {
        progress->Processing(0);
        image = SaneFrameToImage(page);
        page = ScanPage();  // the picture holds the pixels now
        progress->Transferring(50);
    }
    const wxString target = GetTempFilePath("scanner.pdf", false);
    // Without a page the image is still invalid, so nothing is written and the previous PDF stays.
    const bool written = image.IsOk() && WriteScannerPdf(image, target);
    // The modal progress dialog has to go before the messages below, and the device is not held
    // while the user reads them.
    progress.reset();
    device.reset();

    switch (outcome.result)
    {
    case ReadResult::Cancelled:
        return wxString();
    case ReadResult::DeviceError:
        LUMIVEX_TRACE("scan failed: device error\n");
        ShowDeviceError(parent, outcome.status);
        return wxString();
    case ReadResult::BadParameters:
        LUMIVEX_TRACE("scan failed: bad parameters\n");
        ShowError(parent, Translated("LBLSCANNERBADPAGE") + "\n" + FromUtf8(outcome.detail));
        return wxString();
    case ReadResult::Page:
        break;
    }
    // Covers both a page whose data did not make a valid image and a PDF that could not be written
    // or put in place.
    if (!written)
    {
        ShowError(parent, Translated("LBLUNABLETOSAVEFILE"));
        return wxString();
    }
    return target;
}

wxString AcquireScanToPdf(wxWindow* parent)
{
    // The list of devices is read at each scan: SANE tells of no device
    // coming or going, so a scanner plugged in since the last scan shows.
    DataClasses session;
    // The session outlives the device opened from it, which is released inside the call.
    return AcquireScanToPdf(parent, session);
}
