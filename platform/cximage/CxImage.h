#pragma once
// A small picture canvas in the manner of the CxImage kit: rows are kept
// bottom-up with each row padded to a multiple of 4 bytes, colour as
// blue-green-red bytes, with an optional alpha plane and selection mask kept
// beside the colour bits. Codecs (GIF, PNG, JBIG) build on this class.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// File types of the kit's codecs.
enum CxImageType : uint32_t
{
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_GIF = 2,
    CXIMAGE_FORMAT_PNG = 3,
    CXIMAGE_FORMAT_JBG = 11,
};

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
    bool CreateFromArray(const uint8_t* array, uint32_t width, uint32_t height, uint32_t bpp, uint32_t lineBytes,
                         bool verticalFlip);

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

    // --- Codecs (GIF, PNG with its animation frames, JBIG reading) ---
    // Loads a file (UTF-8 name) of the given type; on failure the image
    // stays invalid and GetLastError says why.
    CxImage(const char* fileName, uint32_t imageType);
    bool Load(const char* fileName, uint32_t imageType);
    bool Decode(const uint8_t* data, size_t size, uint32_t imageType);
    // The type for a name such as "gif", "png", "jbg" (any case, with or
    // without a dot); CXIMAGE_FORMAT_UNKNOWN for others.
    static uint32_t GetTypeIdFromName(const char* name);

    // With this set before loading, every frame of an animation is decoded
    // and composed; frame 0 is also the image itself.
    void SetRetreiveAllFrames(bool flag) { retrieveAllFrames = flag; }
    bool GetRetreiveAllFrames() const { return retrieveAllFrames; }
    int32_t GetNumFrames() const { return numFrames; }
    // Frame n (owned by this image), or null.
    CxImage* GetFrame(int32_t n) const;
    // Delay of the first frame in hundredths of a second, as the file gives it.
    uint32_t GetFrameDelay() const { return frameDelay; }
    void SetFrameDelay(uint32_t delay) { frameDelay = delay; }
    // JBIG: the number of bit planes the decoder found.
    uint32_t GetJbgPlanes() const { return jbgPlanes; }

    // GIF: 0 LZW (the only coding written); PNG: 1 to 9 zlib level, 0 default.
    void SetCodecOption(uint32_t option, uint32_t imageType);
    uint32_t GetCodecOption(uint32_t imageType) const;
    // PNG: Adam7 interlacing (off unless set).
    void SetPngInterlaced(bool interlaced) { pngInterlaced = interlaced; }
    // Writes GIF or PNG; GetLastError is empty after success.
    bool Save(const char* fileName, uint32_t imageType);
    // PNG or GIF bytes in a buffer that FreeMemory releases.
    bool Encode(uint8_t*& buffer, int32_t& size, uint32_t imageType);
    static void FreeMemory(void* memory);
    const char* GetLastError() const { return lastError.c_str(); }

protected:
    bool DecodeGif(const uint8_t* data, size_t size);
    bool DecodePng(const uint8_t* data, size_t size);
    bool DecodeJbg(const uint8_t* data, size_t size);
    bool EncodeGif(std::vector<uint8_t>& out);
    bool EncodePng(std::vector<uint8_t>& out);
    // Takes a composed 32-bit frame: it becomes frame 0 and the image.
    void AdoptFrames(std::vector<std::shared_ptr<CxImage>>& decoded);

    std::vector<std::shared_ptr<CxImage>> frames;
    int32_t numFrames = 0;
    uint32_t frameDelay = 0;
    bool retrieveAllFrames = false;
    uint32_t gifOption = 0;
    uint32_t pngOption = 0;
    bool pngInterlaced = false;
    uint32_t jbgPlanes = 0;
    std::string lastError;

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    uint32_t effWidth = 0;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> selection;
};
