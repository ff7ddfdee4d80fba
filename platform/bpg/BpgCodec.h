#pragma once
// A small BPG layer: the file header and the picture's size. Decoding and
// writing need the BPG codec itself, which Debian does not carry; both
// report failure on standard error and leave the caller's data alone.

#include <cstdint>

extern "C" {

// 0 when the bytes start with a well-formed BPG header of a picture of at
// most 2^28 pixels; width and height are then set. Nonzero otherwise.
int BPG_GetDimensions(const uint8_t* data, long size, int* width, int* height);

// Decodes into blue, green, red, alpha rows, top row first; 0 on success.
// `option` is kept for the callers' use of the original library.
int BPG_GetPictureBGRA(const uint8_t* data, long size, uint8_t* dest, long destSize, int width, int height, int option);

// Writes a BPG file from a picture given as PNG bytes; 0 on success.
int BPG_SavePNGPicture(const uint8_t* png, long size, int quality, int option, int bitDepth, const char* fileName);
}

// The parsed header, for callers that want more than the size.
struct BpgHeader
{
    int pixelFormat = 0;  // 0 grey, 1 4:2:0 (JPEG), 2 4:2:2 (JPEG), 3 4:4:4, 4 4:2:0 (MPEG2), 5 4:2:2 (MPEG2)
    bool alpha = false;
    int bitDepth = 8;
    int colorSpace = 0;
    bool limitedRange = false;
    bool animation = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pictureDataLength = 0;
    long dataOffset = 0;  // where the coded picture starts
};

bool BpgParseHeader(const uint8_t* data, long size, BpgHeader& header);
