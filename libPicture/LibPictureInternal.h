#pragma once
// Helpers shared by the loader and the thumbnail code of the picture library.
#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

class CPicture;
class CVideoThumbnailReader;

namespace Lumivex::Picture
{
// Runs `use` on the process's one reader of the file, under the cache mutex;
// the reader is made on first use.
void WithVideoReader(const wxString& fileName, const std::function<void(CVideoThumbnailReader&)>& use);

// HEIF's rotation (irot, degrees counter-clockwise) applied to a picture:
// the loader and the thumbnail code read the value the same way.
void ApplyHeifRotation(CPicture* picture, int rotation);

// The largest picture a reader decodes: 2^28 pixels (16384 x 16384, as
// libavif's own limit), a gigabyte in blue-green-red-alpha. A header that
// claims more is refused before anything is allocated: a few bytes of a
// damaged file must not make the program ask for many gigabytes.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 28;
inline bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPicturePixels / height;
}

// What one read may hold at its peak: the decoder's buffers and the result
// together. Half of the machine's memory (or of its container's limit), and
// never less than 2 GB. A reader states how many bytes a pixel costs it; a
// picture of the allowed size that would cost more is refused as well, and
// noted for the caller's message (LastReadOverBudget).
int64_t PictureMemoryBudget();
// Another budget for this process (0: the machine's again); a harness whose
// memory is limited below the machine's sets its own.
void SetPictureMemoryBudget(int64_t bytes);
bool PictureFitsBudget(int64_t width, int64_t height, int64_t bytesPerPixel);
// Whether a size was refused by the budget on this thread since the last
// ClearOverBudget.
bool LastReadOverBudget();
void ClearOverBudget();

// Whether the decoder cv::imread picks for the file (see ForOpenCV) would
// stay within the budget: the size is read from the format's header first,
// and a header that gives none is refused (the decoder reads the same
// fields). Says why on standard error when not.
bool OpenCVReadFits(const std::string& path);
bool OpenCVHeaderSize(const std::string& path, int64_t& width, int64_t& height, int64_t& bytesPerPixel);
// The same for a page of a TIFF file read by libtiff (or by a decoder on
// it, wxWidgets' among them).
bool TiffPageFits(const std::string& path, int page);
bool TiffPageSize(const std::string& path, int page, int64_t& width, int64_t& height, int64_t& bytesPerPixel);

// Whether cv::imread would decode the file with the decoder of one of the
// formats the loader gives it (BMP, JPEG, PNG, PNM, PFM, Sun raster, TIFF,
// WebP, Radiance HDR). It picks its decoder by content, whatever the name:
// its JPEG 2000, OpenEXR and DICOM decoders are not for the loader to run
// (the DICOM library asserts on damaged data, the OpenEXR decoder would
// bypass the loader's own checks).
bool ForOpenCV(const std::string& path);

// Size from a JPEG header; false (sizes untouched) when the header is bad.
bool ReadJpegHeaderSize(const uint8_t* data, int64_t length, int& width, int& height);
}
