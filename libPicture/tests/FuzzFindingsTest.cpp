// Faults the fuzzers found in the readers, each on a small file made here:
// a JPEG whose header claims a huge picture, and a QuickTime file whose box
// claims more bytes than the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include "libPicture/LibPicture.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/PictureMetadataExiv.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Picture.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Rewrites the frame header (SOF0) of a baseline JPEG with another size.
bool SetJpegSize(std::vector<unsigned char>& bytes, int width, int height)
{
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0)
        {
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            bytes[i + 6] = static_cast<unsigned char>(height & 0xFF);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width & 0xFF);
            return true;
        }
    return false;
}
}

TEST(FuzzFindings, JpegClaimingAHugePictureIsRefusedBeforeDecoding)
{
    fixtures::TempDir folder;
    const std::string path = folder.file("huge.jpg");
    ASSERT_TRUE(cv::imwrite(path, fixtures::MakePicture(64, 48)));
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    ASSERT_TRUE(SetJpegSize(bytes, 60000, 60000));
    fixtures::WriteAll(path, bytes);
    const wxString name = wxString::FromUTF8(path.c_str());

    CLibPicture library;
    CPicture picture;
    EXPECT_FALSE(library.ReadPicture(name, false, 0, &picture));
    EXPECT_FALSE(library.WasLastReadDamaged()) << "refused for its size, not read as damaged";
    EXPECT_FALSE(CLibPicture::LoadwxImageJpeg(name).IsOk());
    // The size itself is still what the header says.
    int width = 0;
    int height = 0;
    int extra = 0;
    library.GetPictureDimensions(name, width, height, extra);
    EXPECT_EQ(width, 60000);
    EXPECT_EQ(height, 60000);

    // Within the limit the same file is decoded: its data end long before
    // the picture does, so it is damaged; a thumbnail shows what it holds.
    ASSERT_TRUE(SetJpegSize(bytes, 4000, 3000));
    fixtures::WriteAll(path, bytes);
    EXPECT_FALSE(library.ReadPicture(name, false, 0, &picture));
    EXPECT_TRUE(library.WasLastReadDamaged());
    CPicture thumbnail;
    ASSERT_TRUE(library.ReadPicture(name, true, 0, &thumbnail));
    EXPECT_GT(thumbnail.GetWidth(), 0);
}

TEST(FuzzFindings, TiffClaimingAHugePictureIsRefusedBeforeDecoding)
{
    fixtures::TempDir folder;
    const std::string path = folder.file("huge.tif");
    // A header for 50000 x 50000 pixels over a single short strip.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 50000);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 50000);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 50000);
    std::vector<unsigned char> row(150000, 128);
    ASSERT_EQ(TIFFWriteScanline(tif, row.data(), 0, 0), 1);
    TIFFClose(tif);
    const wxString name = wxString::FromUTF8(path.c_str());

    CLibPicture library;
    int width = 0;
    int height = 0;
    int extra = 0;
    library.GetPictureDimensions(name, width, height, extra);
    EXPECT_EQ(width, 50000);
    EXPECT_EQ(height, 50000);
    CPicture picture;
    EXPECT_FALSE(library.ReadPicture(name, false, 0, &picture));
    EXPECT_EQ(picture.GetWidth(), 0);
}

namespace
{
// Offset of the first image descriptor of a GIF (its 0x2C), past the
// header, the global colour table and any extension blocks; 0 if none.
size_t GifImageDescriptor(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < 13)
        return 0;
    size_t at = 13 + ((bytes[10] & 0x80) ? 3u * (2u << (bytes[10] & 7)) : 0u);
    while (at + 10 <= bytes.size())
    {
        if (bytes[at] == 0x2C)
            return at;
        if (bytes[at] != 0x21)
            return 0;
        at += 2;
        while (at < bytes.size() && bytes[at] != 0)
            at += size_t(bytes[at]) + 1;
        ++at;
    }
    return 0;
}
}

TEST(FuzzFindings, GifSizeComesFromItsScreenWithoutDecodingAFrame)
{
    // A frame descriptor claiming 65535 x 65535 in a small file made the size
    // query decode that frame (4 GB) through FreeImage; the reader that loads
    // GIFs draws every frame on the logical screen, whose size is the answer.
    fixtures::TempDir folder;
    const std::string path = folder.file("screen.gif");
    ASSERT_EQ(fixtures::Run({"convert", "-size", "40x30", "xc:red", path}), 0);
    const wxString name = wxString::FromUTF8(path.c_str());
    CLibPicture library;
    struct Case
    {
        const char* name;
        int frameWidth;
        int frameHeight;
    };
    for (const Case& c : {Case{"as written", 40, 30}, Case{"frame claiming 65535 x 65535", 65535, 65535}})
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = fixtures::ReadAll(path);
        const size_t descriptor = GifImageDescriptor(bytes);
        ASSERT_GT(descriptor, 0u);
        bytes[descriptor + 5] = static_cast<unsigned char>(c.frameWidth & 0xFF);
        bytes[descriptor + 6] = static_cast<unsigned char>(c.frameWidth >> 8);
        bytes[descriptor + 7] = static_cast<unsigned char>(c.frameHeight & 0xFF);
        bytes[descriptor + 8] = static_cast<unsigned char>(c.frameHeight >> 8);
        const std::string damaged = folder.file("damaged.gif");
        fixtures::WriteAll(damaged, bytes);
        int width = 0;
        int height = 0;
        int extra = 0;
        library.GetPictureDimensions(wxString::FromUTF8(damaged.c_str()), width, height, extra);
        EXPECT_EQ(width, 40);
        EXPECT_EQ(height, 30);
    }
    CPicture picture;
    ASSERT_TRUE(library.ReadPicture(name, false, 0, &picture));
    EXPECT_EQ(picture.GetWidth(), 40);
    EXPECT_EQ(picture.GetHeight(), 30);
}

TEST(FuzzFindings, QuickTimeBoxesThatDoNotFitGiveNoExiv2Metadata)
{
    // exiv2 trusts a QuickTime box's size: one claiming gigabytes in a small
    // file had it read past the end for minutes, one of size 0 stalled it.
    fixtures::TempDir folder;
    const std::string clip = folder.file("clip.mp4");
    ASSERT_EQ(fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=64x48:rate=5:duration=0.4", "-metadata", "title=Lumivex clip",
                             "-pix_fmt", "yuv420p", clip}),
              0);
    const std::vector<unsigned char> sound = fixtures::ReadAll(clip);
    ASSERT_GT(sound.size(), 16u);
    ASSERT_EQ(std::string(sound.begin() + 4, sound.begin() + 8), "ftyp");
    {
        CPictureMetadataExiv metadata(wxString::FromUTF8(clip.c_str()));
        EXPECT_TRUE(metadata.IsValid()) << "a sound clip is read";
        CPictureMetadata listed(wxString::FromUTF8(clip.c_str()));
        EXPECT_FALSE(listed.GetMetadataList().empty()) << "a sound clip keeps its metadata";
    }
    const size_t second = (size_t(sound[2]) << 8) | sound[3];
    ASSERT_LT(second + 8, sound.size());
    struct Damage
    {
        const char* name;
        size_t offset;  // of the box size rewritten
        uint32_t size;  // the size written there
    };
    const Damage damages[] = {
        {"huge-first-box.mp4", 0, 0xFFFFFF00u},
        {"huge-second-box.mp4", second, 0xFFFFFF00u},
        {"second-box-of-size-0.mp4", second, 0},
        {"second-box-smaller-than-its-header.mp4", second, 4},
        {"second-box-one-byte-past-the-end.mp4", second, uint32_t(sound.size() - second + 1)},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.name);
        std::vector<unsigned char> bytes = sound;
        for (int i = 0; i < 4; ++i)
            bytes[d.offset + size_t(i)] = static_cast<unsigned char>(d.size >> (24 - 8 * i));
        const std::string damaged = folder.file(d.name);
        fixtures::WriteAll(damaged, bytes);
        EXPECT_FALSE(CPictureMetadataExiv(wxString::FromUTF8(damaged.c_str())).IsValid());
        EXPECT_FALSE(CPictureMetadataExiv(bytes.data(), static_cast<int>(bytes.size())).IsValid());
        CPictureMetadata listed(wxString::FromUTF8(damaged.c_str()));
        listed.GetMetadataList();
        listed.GetCreationDate();
    }
}

namespace
{
bool HasMediaInfoRows(const std::vector<CMetadata>& rows)
{
    for (const CMetadata& row : rows)
        if (row.key.StartsWith("General."))
            return true;
    return false;
}
}

// MediaInfo's TIFF reader loops for ever on some damaged TIFFs: a picture
// behind a video's name is listed from its picture metadata instead.
TEST(FuzzFindings, PictureBehindAVideoNameIsListedAsThePicture)
{
    fixtures::TempDir folder;
    const std::string tiff = folder.file("picture.tif");
    ASSERT_EQ(fixtures::Run({"convert", "-size", "32x24", "xc:gray", "-set", "comment", "Lumivex", tiff}), 0);
    const std::string renamed = folder.file("picture.mp4");
    fixtures::WriteAll(renamed, fixtures::ReadAll(tiff));
    const std::vector<CMetadata> asPicture = CPictureMetadata(wxString::FromUTF8(renamed.c_str())).GetMetadataList();
    EXPECT_FALSE(asPicture.empty());
    EXPECT_FALSE(HasMediaInfoRows(asPicture));

    // A TIFF header with an empty directory, which exiv2 itself refuses.
    const std::string damaged = folder.file("damaged.mp4");
    fixtures::WriteAll(damaged, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0});
    EXPECT_FALSE(HasMediaInfoRows(CPictureMetadata(wxString::FromUTF8(damaged.c_str())).GetMetadataList()));

    // A real clip still goes to MediaInfo.
    const std::string clip = folder.file("clip.mp4");
    ASSERT_EQ(fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=64x48:rate=5:duration=0.4", "-pix_fmt", "yuv420p", clip}),
              0);
    EXPECT_TRUE(HasMediaInfoRows(CPictureMetadata(wxString::FromUTF8(clip.c_str())).GetMetadataList()));
}
