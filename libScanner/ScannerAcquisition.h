#pragma once
// Acquiring one page from a scanner as the working PDF "scanner.pdf" in the
// temp folder of the per-user folder. The device is chosen (when there are
// several), its mode, resolution and source are asked, the first page is
// read under a progress dialog with Cancel, and the PDF is written beside
// the old one and put in its place only when complete: a failed or
// cancelled scan leaves the previous "scanner.pdf" as it was.
#include <wx/image.h>
#include <wx/string.h>

#include "platform/sane/PageReader.h"
#include "platform/sane/ScanDevice.h"

class wxWindow;

// Over SANE's devices. The path of "scanner.pdf" once written, empty when
// there was no page (no device, cancelled, failed: the user was told of a
// failure).
wxString AcquireScanToPdf(wxWindow* parent);
// The same over the devices of a given session.
wxString AcquireScanToPdf(wxWindow* parent, Lumivex::Platform::Sane::IScanSession& session);

// The page as a picture that keeps the scanner's resolution (72 dpi when the
// device has no resolution setting): "ResolutionUnit" 1 (inches),
// "ResolutionX", "ResolutionY" and "Resolution". Invalid for an empty page.
wxImage SaneFrameToImage(const Lumivex::Platform::Sane::ScanPage& page);

// Asked of a device that answers busy before the page is given up, with a
// wait of a second after each busy answer.
constexpr int kScanAttempts = 5;
constexpr int kBusyWaitMilliseconds = 1000;
