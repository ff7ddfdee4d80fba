#pragma once
// The EXIF block of a HEIF or AVIF file handed out as a small JPEG file in
// memory (start of image, one APP1 segment, the body of a 64 x 64 grey
// picture), which the metadata code opens like any JPEG.

#include <cstddef>
#include <cstdint>

namespace ExifJpeg
{

// Largest EXIF payload one APP1 segment can carry (its 16-bit length counts
// itself).
constexpr size_t kMaxPayload = 65533;

// Room the caller must give for a payload of n bytes (n + 512, which also
// leaves space for a missing "Exif\0\0" header).
unsigned CapacityFor(size_t n);

// Bytes WriteJpeg writes for the payload.
size_t WrittenSize(const uint8_t* exif, size_t n);

// Writes the JPEG into `out`; false (and nothing written) when the payload is
// empty, longer than one segment holds, or the buffer is too small.
bool WriteJpeg(const uint8_t* exif, size_t n, uint8_t* out, size_t capacity);

}  // namespace ExifJpeg
