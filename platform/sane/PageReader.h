#pragma once
// Reading one page from a device into an 8-bit picture. A page is one frame
// (grey or red-green-blue) or, from a three-pass device, a red, a green and
// a blue frame in any order; samples of 1, 8 or 16 bits (host byte order),
// lines padded to the device's bytes per line, a height known beforehand or
// not (-1). What the device says of its frames is checked before anything
// is allocated: a page never takes more than a fixed number of bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sane/ScanDevice.h"

namespace Lumivex::Platform::Sane
{
// The largest page read, counted as the 3 bytes per pixel of the picture it
// becomes: 1 GiB is an A4 page in colour at well over 1200 dpi.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t(1) << 30;

struct ScanPage
{
    int width = 0;
    int height = 0;
    int channels = 0;                  // 1 grey, 3 red-green-blue
    std::vector<std::uint8_t> pixels;  // rows of width * channels bytes, top first
    int resolution = 0;                // dpi; 0 when the device has no resolution setting
};

enum class ReadResult
{
    Page,          // a complete page is in the picture
    Cancelled,     // by the progress callback or by the device
    DeviceError,   // status says which (SANE_STATUS_DEVICE_BUSY among them)
    BadParameters  // the device described frames that cannot be read; detail says why
};

struct ReadOutcome
{
    ReadResult result = ReadResult::DeviceError;
    SANE_Status status = SANE_STATUS_GOOD;
    std::string detail;
};

// Bytes read so far and the bytes the page will have (-1 when the height is
// not known); returning false cancels the scan.
using ReadProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Empty when a frame of these parameters can be read into a page of at most
// maxPageBytes, else why not.
std::string CheckParameters(const SANE_Parameters& parameters, std::uint64_t maxPageBytes = kMaxPageBytes);

// Starts the device, reads the frames of one page and ends the scan with
// Cancel in every case, so that a feeder pulls no further sheet. The page is
// filled only when the result is Page.
ReadOutcome ReadPage(IScanDevice& device, ScanPage& page, const ReadProgress& progress = nullptr,
                     std::uint64_t maxPageBytes = kMaxPageBytes);
}
