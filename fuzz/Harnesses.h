#pragma once
// The harnesses' work, one function per kind of untrusted input. The
// libFuzzer programs (FuzzMain.cpp) and the regression test of fuzz/tests
// call the same functions, so that a kept finding replays exactly.
#include <cstddef>
#include <cstdint>

namespace lumivexfuzz
{
// The picture loader on the reader of the extension: the input written as
// input.<extension>, then the full picture, the thumbnail, the dimensions
// and the page count.
void FuzzPicture(const char* extension, const uint8_t* data, size_t size);
// Every read of the metadata front; the first byte picks the extension the
// file name claims, so that each of the reader's paths gets inputs.
void FuzzMetadata(const uint8_t* data, size_t size);
// The PDF page operations on an untrusted PDF: page count, extracting,
// adding its pages to itself, deleting.
void FuzzPdfPages(const uint8_t* data, size_t size);
// The program settings and both layout settings read the input and write it
// back out.
void FuzzSettings(const uint8_t* data, size_t size);
// The theme file read into the theme container and written back.
void FuzzTheme(const uint8_t* data, size_t size);
// The in-process tool on an argument vector split at NUL bytes (see
// FuzzCommandLine.cpp for what keeps it from writing files).
void FuzzCommandLine(const uint8_t* data, size_t size);
// The scanner's page reader on a device whose frame descriptions and
// samples all come from the input.
void FuzzScanPage(const uint8_t* data, size_t size);
// The OCR panel's hOCR reader on the input as a file.
void FuzzHocr(const uint8_t* data, size_t size);
// The playback engine's demux and decode path (see FuzzPlayer.cpp); the
// first byte picks the extension of the file name.
void FuzzPlayer(const uint8_t* data, size_t size);
// The converter's transcoder from the input to a file of the scratch
// folder; the first byte picks the extension and the streams copied.
void FuzzConverter(const uint8_t* data, size_t size);
// The image-sequence reader of HEIF files (libheif reads the stills that
// picture_heic gets): frame count, delay, one frame and every frame.
void FuzzHeifSequence(const uint8_t* data, size_t size);
// Runs the harness of that name ("picture_jpg", "metadata", ...); false for
// an unknown name.
bool RunHarness(const char* name, const uint8_t* data, size_t size);
}
