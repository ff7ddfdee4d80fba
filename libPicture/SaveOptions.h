#pragma once
// The choices of the save-option dialogs whose answer is more than one
// number, named once for the dialog that asks and the writer that reads
// them: the compression of a TIFF, and the level and interlacing of a PNG.
// CLibPicture's save calls carry a format's choice in their option
// argument, as ToOption gives it.

namespace Lumivex::Picture
{
// A TIFF's compression; the values are the options of a TIFF save.
enum class TiffCompression : int
{
    // Nothing was asked (a save without the dialog): the writer's default.
    NotChosen = 0,
    Deflate = 1,
    Lzw = 2,
    Jpeg = 3,
    None = 4,
    // The dialog's "Default" entry: the writer's default.
    WriterDefault = 5,
};

// TiffOption's entries, in their order in the dialog.
inline constexpr TiffCompression kTiffChoices[] = {TiffCompression::Deflate, TiffCompression::Lzw,
                                                   TiffCompression::WriterDefault};

// The flags FreeImage's TIFF writer is given for a compression.
int FreeImageTiffFlags(TiffCompression compression);
inline int ToOption(TiffCompression compression)
{
    return static_cast<int>(compression);
}

// A PNG's zlib level and interlacing.
struct PngSaveOptions
{
    // 1 (fastest) to 9 (smallest); 0 leaves libpng's default.
    int level = 0;
    // Adam7 interlacing.
    bool interlaced = false;

    // The option of a PNG save: the level, with a flag bit for the
    // interlacing.
    int ToOption() const { return level | (interlaced ? kInterlacedFlag : 0); }
    static PngSaveOptions FromOption(int option)
    {
        if (option < 0)
            return {};
        const int level = option & kLevelMask;
        return {level <= 9 ? level : 0, (option & kInterlacedFlag) != 0};
    }
    bool operator==(const PngSaveOptions& other) const
    {
        return level == other.level && interlaced == other.interlaced;
    }

    static constexpr int kLevelMask = 0xFF;
    static constexpr int kInterlacedFlag = 0x100;
};

// PngOption's compression entries ("Fast", "Normal", "High", "Best") as
// zlib levels, in their order in the dialog.
inline constexpr int kPngLevels[] = {2, 4, 6, 8};
}
