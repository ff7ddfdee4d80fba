#pragma once
// A small picture canvas in the manner of the CxImage kit: rows are kept
// bottom-up with each row padded to a multiple of 4 bytes, colour as
// blue-green-red bytes, with an optional alpha plane and selection mask kept
// beside the colour bits. Codecs (GIF, PNG, JBIG) build on this class.
#include <cstdint>
#include <vector>

class CxImage
{
public:
    CxImage();
    // Copy with the chosen parts: pixels, selection mask and alpha plane.
    CxImage(const CxImage& src, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
    CxImage& operator=(const CxImage& src);
    virtual ~CxImage();

    // Makes an empty canvas of width x height at 1, 4, 8, 24 or 32 bits a pixel
    // (32 = 24-bit colour plus an alpha plane). Returns false for other depths
    // or an empty size.
    bool Create(uint32_t width, uint32_t height, uint32_t bpp);

    // Builds the image from a caller's buffer of 8 (grey), 24 (B,G,R) or 32
    // (B,G,R,A) bits a pixel, lineBytes bytes a line. The buffer's first line
    // becomes the image's first (bottom) row unless verticalFlip is set.
    bool CreateFromArray(const uint8_t* array, uint32_t width, uint32_t height, uint32_t bpp,
                         uint32_t lineBytes, bool verticalFlip);

    // Upside-down flip of the colour bits, and of the selection and alpha
    // planes when asked.
    bool Flip(bool flipSelection = false, bool flipAlpha = true);

    // Copies every pixel out as a 32-bit word laid out B,G,R,A, bottom row
    // first, width x height words. A missing alpha plane reads as 255.
    bool GetPixelsBGRA32(uint8_t* dest) const;

    // One pixel (x = column, y = row counted from the bottom) as B,G,R,A.
    bool GetPixelBGRA(uint32_t x, uint32_t y, uint8_t bgra[4]) const;

    void Destroy();
    bool IsValid() const;
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    uint32_t GetBpp() const { return bpp; }
    // Bytes of one colour row, padded to a multiple of 4.
    uint32_t GetEffWidth() const { return effWidth; }
    // Start of colour row y (0 = bottom row); null outside the image.
    uint8_t* GetBits(uint32_t row = 0);
    const uint8_t* GetBits(uint32_t row = 0) const;

    // Palette of 1, 4 and 8-bit images: B,G,R,reserved entries.
    uint32_t GetNumColors() const { return static_cast<uint32_t>(palette.size() / 4); }
    void SetPaletteColor(uint8_t index, uint8_t r, uint8_t g, uint8_t b);
    void SetGrayPalette();

    // Alpha plane: width x height bytes, bottom row first.
    bool AlphaIsValid() const { return !alpha.empty(); }
    void AlphaCreate();
    void AlphaDelete() { alpha.clear(); }
    uint8_t* AlphaGetPointer(uint32_t x = 0, uint32_t y = 0);

    // Selection mask: width x height bytes, bottom row first.
    bool SelectionIsValid() const { return !selection.empty(); }
    void SelectionCreate();
    void SelectionDelete() { selection.clear(); }

protected:
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    uint32_t effWidth = 0;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> selection;
};
