#pragma once
// Picture-format ids. A file's id comes from its extension through the
// resource database (table FileExtension, column pictureId) and picks the
// reader, the writer and the save-option dialog. The values are stored in
// that table: they never change.

namespace Lumivex::Picture::Format
{
enum Id : int
{
    // Not a picture the database knows: the loaders ask FreeImage.
    Unknown = 0,
    Jpeg = 1,
    Bmp = 2,
    Tiff = 3,
    CameraRaw = 4,
    Gif = 5,
    // Read by OpenCV, not written.
    SunRaster = 6,
    // Read by FreeImage, not written (as 12 to 15).
    Psd = 7,
    Pcx = 8,
    Png = 9,
    Targa = 10,
    // JPEG 2000 file.
    Jp2 = 11,
    Dds = 12,
    Sgi = 13,
    Pict = 14,
    Wbmp = 15,
    Mng = 16,
    // Read and written by OpenCV by the extension (ppm, pgm, pbm, pnm).
    Pnm = 17,
    Bpg = 18,
    Iff = 19,
    Xpm = 20,
    Icon = 21,
    Cursor = 22,
    AnimatedCursor = 23,
    Svg = 24,
    Webp = 25,
    Heif = 26,
    Jbig = 27,
    OpenExr = 28,
    // High dynamic range, read by OpenCV and tone-mapped.
    Hdr = 29,
    Pdf = 30,
    JpegXr = 31,
    // JPEG 2000 code stream.
    J2k = 32,
    // JPEG 2000 file, written as Jp2.
    Jpx = 33,
    Pfm = 34,
    Avif = 35,
    // The ASCII-art text export: written only, and read as Unknown.
    AsciiArt = 36,
    JpegXl = 37,
    // Videos, read through the cached video reader (101 to 111 and 113).
    Mp4 = 101,
    Avi = 102,
    Mkv = 103,
    Mov = 104,
    Webm = 105,
    Wmv = 106,
    Mpeg = 107,
    M4v = 108,
    Flv = 109,
    ThreeGp = 110,
    M2ts = 111,
    // A video that the loaders read as a one-page picture through FreeImage.
    VideoAsPicture = 112,
    // Further videos (ogv, vob).
    OtherVideo = 113,
};

// Ids above it are videos; pictures stay below it.
inline constexpr int kVideoIdsAbove = 100;
}
