// Faults the fuzzers found in the readers, each on a small file made here:
// a JPEG whose header claims a huge picture, an OpenEXR file whose data
// window claims far more pixels than it holds, and a QuickTime file whose
// box claims more bytes than the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <opencv2/imgcodecs.hpp>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "libPicture/LibPicture.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/PictureMetadataExiv.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libUtility/Picture.h"

using Lumivex::Picture::CLibPicture;

namespace
{
// Rewrites the frame header (SOF0, or SOF2 of a progressive file) of a JPEG
// with another size.
bool SetJpegSize(std::vector<unsigned char>& bytes, int width, int height)
{
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2))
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
                             "testsrc=size=64x48:rate=5:duration=0.4", "-metadata", "title=Lumivex clip", "-pix_fmt",
                             "yuv420p", clip}),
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

namespace
{
// A line of /proc/self/status ("VmPeak", "VmSize") in kilobytes.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// How many megabytes of address space the process took at its peak beyond
// what it held before `work` ran: what a reader allocated, touched or not.
// It runs in a child process of its own, single-threaded, so that neither
// what this process held before nor other threads' stacks hide it; -1 when
// the child failed.
long PeakGrowthMb(const std::function<void()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        cv::setNumThreads(0);
        const long before = StatusKb("VmSize");
        work();
        const long grown = (StatusKb("VmPeak") - before) / 1024;
        const ssize_t written = write(channel[1], &grown, sizeof(grown));
        _exit(written == sizeof(grown) ? 0 : 1);
    }
    close(channel[1]);
    long grown = -1;
    if (child < 0 || read(channel[0], &grown, sizeof(grown)) != sizeof(grown))
        grown = -1;
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? grown : -1;
}

// An OpenEXR file of width x height, ZIP compressed (16 rows a block), left
// half red and right half blue.
void WriteRedBlueExr(const std::string& path, int width, int height)
{
    std::vector<Imf::Rgba> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                x < width / 2 ? Imf::Rgba(1.0f, 0.0f, 0.0f, 1.0f) : Imf::Rgba(0.0f, 0.0f, 1.0f, 1.0f);
    Imf::Header header(width, height);
    header.compression() = Imf::ZIP_COMPRESSION;
    Imf::RgbaOutputFile file(path.c_str(), header, Imf::WRITE_RGBA);
    file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(width));
    file.writePixels(height);
}

// Rewrites the largest x of the data window in an OpenEXR header.
bool SetExrWindowMaxX(std::vector<unsigned char>& bytes, int32_t maxX)
{
    static const char attribute[] = "dataWindow\0box2i";
    for (size_t i = 0; i + sizeof(attribute) + 4 + 16 <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, attribute, sizeof(attribute)) == 0)
        {
            // Name and type, the 4-byte size, then xMin, yMin, xMax, yMax.
            std::memcpy(bytes.data() + i + sizeof(attribute) + 4 + 8, &maxX, 4);
            return true;
        }
    return false;
}
}

TEST(FuzzFindings, ExrWhoseWindowTheFileCannotHoldIsRefusedBeforeAllocating)
{
    // 1 KB whose data window claims 4,194,352 x 32 pixels: the loader used
    // to allocate about 36 bytes a pixel (4.9 GB) before its read failed.
    fixtures::TempDir folder;
    const std::string path = folder.file("wide.exr");
    WriteRedBlueExr(path, 1, 32);
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    ASSERT_TRUE(SetExrWindowMaxX(bytes, 4194351));
    fixtures::WriteAll(path, bytes);
    EXPECT_LT(bytes.size(), 2048u);
    const wxString name = wxString::FromUTF8(path.c_str());

    CLibPicture library;
    int width = 0;
    int height = 0;
    int extra = 0;
    library.GetPictureDimensions(name, width, height, extra);
    EXPECT_EQ(width, 4194352);
    EXPECT_EQ(height, 32);
    const long grown = PeakGrowthMb([&] {
        CLibPicture reader;
        CPicture picture;
        const bool read = reader.ReadPicture(name, false, 0, &picture);
        std::unique_ptr<CPicture> thumbnail(reader.LoadThumbnail(name, false));
        int w = 0;
        int h = 0;
        int e = 0;
        reader.GetPictureDimensions(name, w, h, e);
        // Refused, and the thumbnail is the placeholder.
        if (read || !thumbnail || !thumbnail->IsOk() || thumbnail->GetWidth() > 2000)
            _exit(3);
    });
    EXPECT_GE(grown, 0) << "the child failed";
    EXPECT_LT(grown, 100);
}

TEST(FuzzFindings, ExrThumbnailIsReadAtThumbnailSize)
{
    // The thumbnail used to be the full picture, read whole and then shrunk.
    fixtures::TempDir folder;
    const std::string path = folder.file("large.exr");
    WriteRedBlueExr(path, 4000, 3000);
    const wxString name = wxString::FromUTF8(path.c_str());
    int boxWidth = 0;
    int boxHeight = 0;
    CLibPicture::GetThumbnailBox(boxWidth, boxHeight);

    const long grown = PeakGrowthMb([&] {
        CLibPicture library;
        std::unique_ptr<CPicture> thumbnail(library.LoadThumbnail(name, false));
        if (!thumbnail || thumbnail->GetWidth() > boxWidth || thumbnail->GetHeight() > boxHeight ||
            thumbnail->GetWidth() < boxWidth / 2)
            _exit(3);
        const cv::Mat matrix = thumbnail->GetMatrix();
        const cv::Vec4b left = matrix.at<cv::Vec4b>(matrix.rows / 2, 2);
        const cv::Vec4b right = matrix.at<cv::Vec4b>(matrix.rows / 2, matrix.cols - 3);
        if (left != cv::Vec4b(0, 0, 255, 255) || right != cv::Vec4b(255, 0, 0, 255))
            _exit(4);
    });
    EXPECT_GE(grown, 0) << "the child failed";
    // The whole picture in half floats alone is 96 MB.
    EXPECT_LT(grown, 48);

    CLibPicture library;
    CPicture picture;
    ASSERT_TRUE(library.ReadPicture(name, false, 0, &picture));
    EXPECT_EQ(picture.GetWidth(), 4000);
    EXPECT_EQ(picture.GetHeight(), 3000);
    EXPECT_EQ(picture.GetMatrix().at<cv::Vec4b>(10, 10), cv::Vec4b(0, 0, 255, 255));
}

namespace
{
uint32_t Crc32(const unsigned char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBig32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// A PNG (or a progressive JPEG) of the test picture whose header claims
// width x height.
std::vector<unsigned char> ClaimingPng(const std::string& path, uint32_t width, uint32_t height)
{
    cv::imwrite(path, fixtures::MakePicture(32, 24));
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    if (bytes.size() < 33)
        return {};
    PutBig32(bytes.data() + 16, width);
    PutBig32(bytes.data() + 20, height);
    // The chunk's CRC covers its type and data.
    PutBig32(bytes.data() + 29, Crc32(bytes.data() + 12, 17));
    return bytes;
}

std::vector<unsigned char> ClaimingProgressiveJpeg(const std::string& path, int width, int height)
{
    cv::imwrite(path, fixtures::MakePicture(32, 24), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    if (!SetJpegSize(bytes, width, height))
        return {};
    return bytes;
}

struct ClaimCase
{
    const char* name;
    const char* extension;
    std::function<std::vector<unsigned char>(const std::string&)> make;
};
}

TEST(FuzzFindings, HeadersClaimingMoreThanTheFileHoldsOrAReadMayCostAreRefused)
{
    // Each once had its reader allocate the claimed picture (a few hundred
    // megabytes to gigabytes) before the read failed or the memory ran out.
    // The budget of a machine of 4 GB: what a read may cost depends on it.
    CLibPicture::SetMemoryBudget(int64_t(2) << 30);
    const ClaimCase cases[] = {
        {"png of 8000 x 8000 in under a kilobyte", "png",
         [](const std::string& path) { return ClaimingPng(path, 8000, 8000); }},
        {"png of 30000 x 30000", "png", [](const std::string& path) { return ClaimingPng(path, 30000, 30000); }},
        {"progressive jpeg of 16000 x 16000", "jpg",
         [](const std::string& path) { return ClaimingProgressiveJpeg(path, 16000, 16000); }},
    };
    fixtures::TempDir folder;
    for (const ClaimCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(std::string("claim.") + c.extension);
        const std::vector<unsigned char> bytes = c.make(path);
        ASSERT_FALSE(bytes.empty());
        fixtures::WriteAll(path, bytes);
        const wxString name = wxString::FromUTF8(path.c_str());
        const long grown = PeakGrowthMb([&] {
            CLibPicture library;
            CPicture picture;
            if (library.ReadPicture(name, false, 0, &picture))
                _exit(3);
        });
        EXPECT_GE(grown, 0) << "the child failed or the picture was read";
        EXPECT_LT(grown, 100);
    }
    CLibPicture::SetMemoryBudget(0);
}

// A TIFF that FreeImage cannot read went on to OpenCV's reader, and a
// further page to wxWidgets', neither of which looked at the size first:
// 374 bytes made one allocation of 2.4 GB.
TEST(FuzzFindings, TiffReadersBehindFreeImageStayWithinTheBudget)
{
    fixtures::TempDir folder;
    const std::string pages = folder.file("pages.tif");
    {
        // Page 1 small and whole, page 2 claiming 40000 x 40000 over one row.
        TIFF* tif = TIFFOpen(pages.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        for (const uint32_t side : {64u, 40000u})
        {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            std::vector<unsigned char> row(side * 3, 128);
            for (uint32_t y = 0; y < (side == 64u ? side : 1u); ++y)
                ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
            ASSERT_EQ(TIFFWriteDirectory(tif), 1);
        }
        TIFFClose(tif);
    }
    // As the harness names it: the reader is chosen by the extension.
    const std::string kept = folder.file("kept.tif");
    fixtures::WriteAll(kept,
                       fixtures::ReadAll(std::string(LV_REGRESSIONS_DIR) + "/picture_tif/bit-depth-freeimage-refuses"));
    struct Case
    {
        const char* name;
        std::string path;
        int index;
    };
    const Case cases[] = {{"one bit a sample, three samples", kept, 0}, {"second page", pages, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString name = wxString::FromUTF8(c.path.c_str());
        bool overBudget = false;
        const long grown = PeakGrowthMb([&] {
            CLibPicture library;
            CPicture picture;
            if (library.ReadPicture(name, false, c.index, &picture))
                _exit(3);
            overBudget = library.WasLastReadOverBudget();
            if (!overBudget)
                _exit(4);
        });
        EXPECT_GE(grown, 0) << "the child failed, read the picture or did not find it too large";
        EXPECT_LT(grown, 100);
    }
    // The small first page still reads.
    CLibPicture library;
    CPicture first;
    ASSERT_TRUE(library.ReadPicture(wxString::FromUTF8(pages.c_str()), false, 0, &first));
    EXPECT_EQ(first.GetWidth(), 64);
}

TEST(FuzzFindings, HeifItemCodedFarLargerThanItSaysIsRefusedBeforeDecoding)
{
    // A HEIF whose 64 x 42 thumbnail is coded as 19561 x 27759: libheif
    // decoded the stream's size (3 GB, 7 s) before our copy of it failed.
    const std::string kept = std::string(LV_REGRESSIONS_DIR) + "/picture_heic/thumbnail-coded-far-larger-than-its-item";
    fixtures::TempDir folder;
    const std::string path = folder.file("lying.heic");
    fixtures::WriteAll(path, fixtures::ReadAll(kept));
    const wxString name = wxString::FromUTF8(path.c_str());
    const long grown = PeakGrowthMb([&] {
        CLibPicture reader;
        std::unique_ptr<CPicture> thumbnail(reader.LoadThumbnail(name, false));
        // The placeholder or nothing, never the coded size.
        if (thumbnail && thumbnail->IsOk() && thumbnail->GetWidth() > 2000)
            _exit(3);
        CPicture picture;
        reader.ReadPicture(name, false, 0, &picture);
        if (picture.GetWidth() > 2000)
            _exit(4);
    });
    EXPECT_GE(grown, 0) << "the child failed";
    EXPECT_LT(grown, 200);
}
