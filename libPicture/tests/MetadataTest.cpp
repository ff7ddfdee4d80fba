// Picture metadata through exiv2 and the metadata front, and video
// metadata through MediaInfo.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <wx/image.h>

#include "libPicture/IsoBoxes.h"
#include "libPicture/MediaInfoReader.h"
#include "libPicture/PictureMetadata.h"
#include "libPicture/PictureMetadataExiv.h"
#include "libPicture/VideoThumbnailReader.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/VideoFixtures.h"

namespace
{
// Owned by the MetadataTest suite: made before its first test, removed after its last. The file
// helpers here and the tests dereference it without a check, so a plain TEST outside that suite
// must not use them.
std::unique_ptr<fixtures::TempDir> folder;

// The file name must be new within the suite, since the tests share one folder and a second write
// under the same name replaces the first.
std::string WriteJpeg(const std::string& name, int width = 64, int height = 48)
{
    const std::string path = folder->file(name);
    cv::imwrite(path, fixtures::MakePicture(width, height));
    return path;
}

// A JPEG whose EXIF holds orientation 6 (a SHORT, as cameras write it), a
// date, a GPS position at 41°24'12.34" S 2°10'26.5" E and a JPEG thumbnail.
std::string WriteCameraJpeg(const std::string& name)
{
    const std::string path = WriteJpeg(name, 80, 60);
    const std::string thumbnail = folder->file(name + ".thumb.jpg");
    // The thumbnail is 16 by 12 against the picture's 80 by 60, so a reader that returned the main
    // picture would show by its size.
    cv::imwrite(thumbnail, fixtures::MakePicture(16, 12));
    // release() passes the image on from whichever smart pointer type open returns, so the
    // unique_ptr becomes its one owner.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
    image->readMetadata();
    Exiv2::ExifData exif;
    // The cast picks Exiv2's unsigned short overload; a bare 6 is an int and would be stored as a
    // signed long.
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(6);
    exif["Exif.Image.DateTime"] = "2024:05:17 10:11:12";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    // Degrees, minutes and seconds as three fractions: 1234/100 is 12.34 seconds. The hemisphere
    // is not in the numbers but in the Ref tag.
    exif["Exif.GPSInfo.GPSLatitude"] = "41/1 24/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 10/1 2650/100";
    // ExifThumb writes into the exif container it was given, so this must come before setExifData
    // copies that container into the image. Nothing reaches the file until writeMetadata.
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail);
    image->setExifData(exif);
    image->writeMetadata();
    return path;
}

class MetadataTest : public testing::Test
{
protected:
    // Runs once for the suite and not before each test, so files written by one test are still
    // there for the next.
    static void SetUpTestSuite() { folder = std::make_unique<fixtures::TempDir>(); }
    static void TearDownTestSuite() { folder.reset(); }
};
}

TEST_F(MetadataTest, CameraJpegGivesOrientationDateGpsAndThumbnail)
{
    const std::string path = WriteCameraJpeg("camera.jpg");
    CPictureMetadata metadata(path);
    EXPECT_TRUE(metadata.HasExif());
    EXPECT_EQ(metadata.GetOrientation(), 6);
    EXPECT_EQ(metadata.GetCreationDate(), "2024:05:17 10:11:12");
    // Both flags start false, so the call itself has to set them.
    bool hasGps = false;
    bool hasDate = false;
    wxString date, latitude, longitude;
    metadata.GetGpsInfo(hasGps, hasDate, date, latitude, longitude);
    EXPECT_TRUE(hasGps);
    EXPECT_TRUE(hasDate);
    // 41 + 24/60 + 12.34/3600 is 41.403428 when worked out exactly. The expected text is a nearby
    // single-precision value, so a change of precision or of the order of the sums can alter the
    // last digits. The minus sign comes from the S reference.
    EXPECT_EQ(latitude, "-41.403431");
    EXPECT_EQ(longitude, "2.174028");
    ASSERT_TRUE(metadata.HasThumbnail());
    wxString extension;
    int orientation = -1;
    const std::unique_ptr<wxMemoryInputStream> stream = metadata.GetExifThumbnail(extension, orientation);
    ASSERT_TRUE(stream);
    EXPECT_EQ(extension, "jpg");
    // The fixture sets no orientation on the thumbnail itself, so the 6 reported with it is that
    // of the picture.
    EXPECT_EQ(orientation, 6);
    wxImage decoded;
    ASSERT_TRUE(decoded.LoadFile(*stream, wxBITMAP_TYPE_JPEG));
    EXPECT_EQ(decoded.GetWidth(), 16);
    EXPECT_EQ(decoded.GetHeight(), 12);

    const std::vector<CMetadata> list = metadata.GetMetadataList();
    ASSERT_FALSE(list.empty());
    for (const CMetadata& row : list)
        EXPECT_TRUE(row.key.StartsWith("Exif.")) << row.key;

    // The raw EXIF block in two calls: the size, then the bytes.
    unsigned int size = 0;
    // A null pointer asks for the size alone, which comes back through the second argument.
    uint8_t* none = nullptr;
    metadata.GetExifBlock(none, size);
    ASSERT_GT(size, 0u);
    // One byte more than needed, all set to 0xAB: the extra byte at index size must keep that
    // value, which shows that the second call did not write past the size it was given. A first
    // byte still at 0xAB would mean that nothing was copied.
    std::vector<uint8_t> block(size + 1, 0xAB);
    uint8_t* data = block.data();
    unsigned int filled = size;
    metadata.GetExifBlock(data, filled);
    EXPECT_EQ(filled, size);
    EXPECT_NE(block[0], 0xAB);
    EXPECT_EQ(block[size], 0xAB);
}

TEST_F(MetadataTest, FilesWithoutMetadata)
{
    const std::string plain = WriteJpeg("plain.jpg");
    // The capture surrounds the constructor alone, so the message has to come from opening the
    // file and not from a later getter.
    testing::internal::CaptureStderr();
    CPictureMetadata missing(folder->file("absent.jpg"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Caught Exiv2 exception '"), std::string::npos);
    // After a failed open the getters still answer: -1 for the orientation, empty for the date and
    // the list.
    EXPECT_EQ(missing.GetOrientation(), -1);
    EXPECT_FALSE(missing.HasExif());
    EXPECT_TRUE(missing.GetCreationDate().empty());
    EXPECT_TRUE(missing.GetMetadataList().empty());

    // A format Exiv2 does not know is no failure: nothing said, nothing read.
    const std::string pdf = folder->file("document.pdf");
    // Just enough text to carry a PDF signature; it is plain bytes and no page is ever drawn from
    // it.
    const std::string text = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    fixtures::WriteAll(pdf, std::vector<unsigned char>(text.begin(), text.end()));
    testing::internal::CaptureStderr();
    CPictureMetadata unknown(pdf);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find("Caught Exiv2 exception"), std::string::npos) << told;
    EXPECT_FALSE(unknown.HasExif());
    EXPECT_EQ(unknown.GetOrientation(), -1);

    CPictureMetadata jpeg(plain);
    EXPECT_EQ(jpeg.GetOrientation(), -1);
    // A JPEG written without tags still answers true here. That the tags are absent shows in the
    // -1 orientation and the empty date, so callers cannot take HasExif as proof that a given tag
    // exists.
    EXPECT_TRUE(jpeg.HasExif());
    EXPECT_FALSE(jpeg.HasThumbnail());
    EXPECT_TRUE(jpeg.GetCreationDate().empty());
    // Both flags start true, so the test fails if the call leaves them untouched when there is no
    // position and no date.
    bool hasGps = true;
    bool hasDate = true;
    wxString date, latitude, longitude;
    jpeg.GetGpsInfo(hasGps, hasDate, date, latitude, longitude);
    EXPECT_FALSE(hasGps);
    EXPECT_FALSE(hasDate);

    const std::string png = folder->file("plain.png");
    cv::imwrite(png, fixtures::MakePicture(8, 8));
    CPictureMetadata pngMetadata(png);
    unsigned int size = 0;
    uint8_t* none = nullptr;
    pngMetadata.GetExifBlock(none, size);
    // A size of 0 is how the size query says that there is no block to fetch.
    EXPECT_EQ(size, 0u);
}

TEST_F(MetadataTest, HeifWithoutExifHasNoSource)
{
    const std::string png = folder->file("heif-source.png");
    const std::string heif = folder->file("plain.heic");
    cv::imwrite(png, fixtures::MakePicture(64, 64));
    // Needs the heif-enc program. ASSERT ends the test here if it fails, as the checks below would
    // have no file to read.
    ASSERT_EQ(fixtures::Run({"heif-enc", "-q", "60", "-o", heif, png}), 0);
    CPictureMetadata metadata(heif);
    // A HEIF without EXIF gives 0, where a JPEG without the tag gives -1; code that tests for "no
    // orientation" has to allow for both.
    EXPECT_EQ(metadata.GetOrientation(), 0);
    EXPECT_FALSE(metadata.HasExif());
    EXPECT_TRUE(metadata.GetCreationDate().empty());
    // False because there is no source to copy from. A JPEG that merely has no tags gives true
    // instead, as WritersStoreWhatReadersRead checks.
    EXPECT_FALSE(metadata.CopyMetadata(WriteJpeg("heif-target.jpg")));
}

TEST_F(MetadataTest, DamagedMetadataIsNoCrash)
{
    // A JPEG whose APP1 segment claims EXIF but holds noise.
    std::vector<unsigned char> bytes = fixtures::ReadAll(WriteCameraJpeg("damaged.jpg"));
    // Keeps the overwrite below, which ends at index 159, inside the buffer.
    ASSERT_GT(bytes.size(), 200u);
    // The first 12 bytes stay, so the file still starts as a JPEG. The noise is a fixed pattern
    // and so the same on each run: index 12 gives 12 * 37 + 11 = 455, stored as 199.
    for (size_t i = 12; i < 160; ++i)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    const std::string path = folder->file("damaged-exif.jpg");
    fixtures::WriteAll(path, bytes);
    CPictureMetadata metadata(path);
    const int orientation = metadata.GetOrientation();
    // Damaged data may yield no orientation or any number a 16-bit tag can hold; both are
    // accepted. The calls after this one only have to return, writing included, so their results
    // are not looked at.
    EXPECT_TRUE(orientation == -1 || (orientation >= 0 && orientation <= 65535));
    metadata.GetMetadataList();
    metadata.HasThumbnail();
    metadata.SetOrientation(1);
    for (const fixtures::Damaged& copy : fixtures::MakeDamagedCopies(WriteCameraJpeg("cut.jpg"), folder->path()))
    {
        SCOPED_TRACE(copy.name);
        CPictureMetadata damaged(copy.path);
        damaged.GetOrientation();
        damaged.GetMetadataList();
        wxString extension;
        int turn = -1;
        // The result may be null for a damaged copy, so it is dropped without being read.
        damaged.GetExifThumbnail(extension, turn);
    }
}

TEST_F(MetadataTest, WritersStoreWhatReadersRead)
{
    const std::string path = WriteJpeg("written.jpg");
    {
        // The braces matter: with round brackets the line would declare a function taking a
        // wxString named path, not create an object. The inner scope destroys the writer before
        // the reader opens the file, so the values below come from disk.
        CPictureMetadataExiv writer{wxString(path)};
        writer.SetOrientation(6);
        writer.SetCreationDate("2023:01:02 03:04:05");
        writer.SetGps("N", "W", "45.7", "2.5125");
    }
    CPictureMetadataExiv reader{wxString(path)};
    EXPECT_EQ(reader.GetOrientation(), 6);
    EXPECT_EQ(reader.GetCreationDate(), "2023:01:02 03:04:05");

    // The copy goes into a freshly written JPEG.
    const std::string target = WriteJpeg("copy.jpg");
    EXPECT_TRUE(reader.CopyMetadata(target));
    CPictureMetadata copied(target);
    EXPECT_EQ(copied.GetOrientation(), 6);
    EXPECT_EQ(copied.GetCreationDate(), "2023:01:02 03:04:05");

    // Nothing to copy: true, and the target is left alone.
    const std::string empty = WriteJpeg("nothing.jpg");
    const std::string untouched = WriteJpeg("untouched.jpg");
    const std::vector<unsigned char> before = fixtures::ReadAll(untouched);
    CPictureMetadataExiv plain{wxString(empty)};
    EXPECT_TRUE(plain.CopyMetadata(untouched));
    // Compares whole files byte for byte, so even a rewrite with the same content in another
    // layout would fail.
    EXPECT_EQ(fixtures::ReadAll(untouched), before);
}

TEST(MetadataConversion, GpsTextToDecimal)
{
    // Each text is degrees, minutes and seconds as fractions parted by blanks, and the result has
    // six decimals: 30/1 minutes is 30/60 = 0.500000. Fewer than three fields give zero and do not
    // throw.
    const std::pair<const char*, const char*> cases[] = {
        {"41/1 24/1 1234/100", "41.403431"},
        {"0/1 30/1 0/1", "0.500000"},
        {"41/1 24/1", "0.000000"},
        {"", "0.000000"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CPictureMetadataExiv::GpsTextToDecimal(text), expected) << text;
    // Three fields without a slash do throw, unlike a text with too few fields, so a caller has to
    // be ready for std::out_of_range.
    EXPECT_THROW(CPictureMetadataExiv::GpsTextToDecimal("41 24 12"), std::out_of_range);
}

TEST(MetadataConversion, DecimalToRational)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    };
    // The fraction is split twice by 60: for 2.5125, 0.5125 * 60 = 30.75 minutes, and 0.75 * 60 =
    // 45 seconds, kept in hundredths as 4500/100. The sign is dropped, since EXIF holds the
    // hemisphere in a separate tag.
    const Case cases[] = {
        {"45.7", {{45, 1}, {42, 1}, {0, 100}}},
        {"2.5125", {{2, 1}, {30, 1}, {4500, 100}}},
        {"-2.5125", {{2, 1}, {30, 1}, {4500, 100}}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Exiv2::Value> value = CPictureMetadataExiv::DecimalToRational(c.text);
        // ASSERT, because the loop below reads three elements.
        ASSERT_EQ(value->count(), 3) << c.text;
        for (long i = 0; i < 3; ++i)
        {
            const Exiv2::Rational r = value->toRational(i);
            EXPECT_EQ(static_cast<uint32_t>(r.first), c.expected[i].first) << c.text << " #" << i;
            EXPECT_EQ(static_cast<uint32_t>(r.second), c.expected[i].second) << c.text << " #" << i;
        }
    }
}

TEST(MetadataConversion, QuickTimeDate)
{
    // QuickTime counts seconds from the start of 1904, and 2082844800 of them reach the start of
    // 1970.
    EXPECT_EQ(CPictureMetadataExiv::QuickTimeDateText(2082844800LL), "1970-01-01T00:00:00");
    // 86400 seconds are one day and 3661 are one hour, one minute and one second.
    EXPECT_EQ(CPictureMetadataExiv::QuickTimeDateText(2082844800LL + 86400 + 3661), "1970-01-02T01:01:01");
}

TEST(MetadataConversion, ConvertToRgba)
{
    // Two rows by three columns, so (1, 2) below is the last pixel. The Mat is converted in place:
    // its type changes from one channel to four, with alpha at 255.
    cv::Mat grey(2, 3, CV_8UC1, cv::Scalar(77));
    CPictureMetadata::ConvertToRgba(grey);
    ASSERT_EQ(grey.type(), CV_8UC4);
    EXPECT_EQ(grey.at<cv::Vec4b>(1, 2), cv::Vec4b(77, 77, 77, 255));
    // OpenCV keeps colours as blue, green, red, so 10, 20, 30 must come out as 30, 20, 10 in RGBA
    // order.
    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(10, 20, 30));
    CPictureMetadata::ConvertToRgba(colour);
    EXPECT_EQ(colour.at<cv::Vec4b>(0, 0), cv::Vec4b(30, 20, 10, 255));
}

TEST(MediaInfoReport, Rows)
{
    // A line without a colon, such as General, names the section that prefixes the keys after it;
    // a row before any section gets an empty prefix, hence ".Before". The split is at the first
    // colon, so the one in the path stays in the value. Tabs and blanks around the key go, and an
    // empty value still makes a row. The last line has no line break and yields nothing.
    const std::wstring report = L"Before : first\r\nGeneral\r\nComplete name      : C:\\clip.mp4\r\n\r\n"
                                L"Audio #1\r\nFormat \t : AAC\r\nTitle :\r\nNo colon here\r\nTrailing : lost";
    const std::vector<CMetadata> rows = CMediaInfoReader::ParseReport(report);
    const std::vector<std::pair<wxString, wxString>> expected = {{".Before", "first"},
                                                                 {"General.Complete name", "C:\\clip.mp4"},
                                                                 {"Audio #1.Format", "AAC"},
                                                                 {"Audio #1.Title", ""}};
    // ASSERT, so that the loop cannot index past the expected rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].key, expected[i].first);
        EXPECT_EQ(rows[i].value, expected[i].second);
    }
    EXPECT_TRUE(CMediaInfoReader::ParseReport(L"General : one line").empty());
}

TEST(MediaInfoReport, RotationText)
{
    // The number is read up to the first character that does not fit: "90.000" gives 90. Leading
    // blanks are skipped and a minus is kept. Text with no number gives 0, and so does
    // 99999999999, which is beyond the range of a 32-bit int.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"90.000", 90}, {"-90", -90}, {"  270", 270}, {"Unable to load MediaInfo.dll", 0}, {"99999999999", 0}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CMediaInfoReader::ParseRotation(text), expected) << text;
}

TEST(MediaInfoReport, CollapseSpaces)
{
    EXPECT_EQ(CMediaInfoReader::CollapseSpaces(L"  a   b  "), L"a b");
    EXPECT_EQ(CMediaInfoReader::CollapseSpaces(L""), L"");
    // Only runs of blanks are collapsed; a tab is not a blank here, so the tab and the single
    // blank after it both stay.
    EXPECT_EQ(CMediaInfoReader::CollapseSpaces(L"a\t b"), L"a\t b");
}

TEST_F(MetadataTest, VideoMetadataComesFromMediaInfo)
{
    ASSERT_TRUE(CMediaInfoReader::IsAvailable());
    const std::string clip = folder->file("turned.mp4");
    ASSERT_TRUE(videofixtures::MakeClip(clip, 2, 2, 64, 48, 90));
    CPictureMetadata metadata(clip);
    const std::vector<CMetadata> rows = metadata.GetMetadataList();
    bool format = false;
    for (const CMetadata& row : rows)
        format = format || (row.key == "General.Format" && row.value == "MPEG-4");
    EXPECT_TRUE(format);
    // MediaInfo counts the turn clockwise, the stream's matrix the other way.
    CVideoThumbnailReader reader(clip);
    const int rotation = CMediaInfoReader::GetRotation(clip);
    // Without this check two zeros would satisfy the sum below, and a turn lost by both readers
    // would pass.
    EXPECT_NE(rotation, 0);
    // Opposite directions add up to a full turn: 90 one way and 270 the other make 360, and 360 %
    // 360 is 0.
    EXPECT_EQ((rotation + reader.GetOrientation()) % 360, 0);
    // Threads asking at once share the one loaded library.
    std::vector<std::thread> threads;
    // Sized before the threads start and not resized while they run, so each thread can write its
    // own element without a lock. The index is captured by value because the loop variable moves
    // on; the joins must come before the results are read.
    std::vector<int> rotations(6, 0);
    for (size_t i = 0; i < rotations.size(); ++i)
        threads.emplace_back([&, i] { rotations[i] = CMediaInfoReader::GetRotation(clip); });
    for (std::thread& thread : threads)
        thread.join();
    for (int value : rotations)
        EXPECT_EQ(value, rotation);
    // A file MediaInfo cannot read gives no values.
    EXPECT_EQ(CMediaInfoReader::GetRotation(folder->file("absent.mp4")), 0);
    EXPECT_TRUE(CMediaInfoReader::GetColorRange(folder->file("absent.mp4")).empty());
    EXPECT_TRUE(CMediaInfoReader::GetMetadata(folder->file("absent.mp4")).empty());
}

namespace
{
// Offset of the first box of that type in an MP4 (a depth-first walk of the
// containers), or 0.
size_t FindBox(const std::vector<unsigned char>& bytes, const char* type, size_t begin, size_t end)
{
    // The children of these boxes start right after the 8-byte header. udta and meta are not among
    // them, so a box inside those is found only when the caller passes their inner range.
    static const char* const containers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts"};
    size_t at = begin;
    while (at + 8 <= end)
    {
        // Box sizes are 32-bit big-endian and count the header. The casts widen each byte before
        // the shift, as a byte of 0x80 or more shifted by 24 does not fit an int.
        const size_t size =
            (size_t(bytes[at]) << 24) | (size_t(bytes[at + 1]) << 16) | (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // Sizes 0 and 1 have special meanings in ISO files and are not followed here. Stopping
        // also keeps the walk finite, as a size of 0 would never advance it.
        if (size < 8 || at + size > end)
            return 0;
        if (std::memcmp(&bytes[at + 4], type, 4) == 0)
            return at;
        // A zero from inside a container means not found there, and the walk goes on with the next
        // sibling.
        for (const char* container : containers)
            if (std::memcmp(&bytes[at + 4], container, 4) == 0)
                if (const size_t inner = FindBox(bytes, type, at + 8, at + size))
                    return inner;
        at += size;
    }
    // Zero is also the offset of the file's first box, so a search for that one cannot be told
    // from a failure; the callers look for boxes further in.
    return 0;
}

// The query's answer, or a failure when it has not come after 20 s (a
// guard against a hang, the query then left running).
template <class T>
bool AnswerOf(const std::function<T()>& query, T& answer)
{
    // On a timeout the future is destroyed at the return. One made by std::async would wait for
    // its task there and undo the guard, so InBackground must not return that kind.
    auto future = CMediaInfoReader::InBackground(query);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return false;
    answer = future.get();
    return true;
}
}

// VmHWM is the largest resident size the process has reached, in kB. It does not fall when memory
// is freed, so a spike during a query still shows afterwards. The result is -1 when the line is
// not found.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// MediaInfo walks every entry a sample table or an edit list claims: a
// count of 4 billion in a file of a kilobyte held each query for about a
// minute and up to 10 GB (a box walk that kept such files from it was
// passed by a file whose first box has no name). The library now runs in a
// helper process with limits: whatever it makes of such a file, the answer
// comes, and this process does not grow.
TEST_F(MetadataTest, VideoWhoseTablesClaimMoreThanTheFileHoldsCostsTheProgramNothing)
{
    const std::string clip = folder->file("tables.mp4");
    ASSERT_TRUE(videofixtures::MakeClip(clip, 0.4, 5, 16, 16, 90));
    const std::vector<unsigned char> intact = fixtures::ReadAll(clip);
    struct Damage
    {
        const char* box;
        size_t countAt;  // from the box's start
    };
    std::vector<std::pair<std::string, bool>> files;  // and whether exiv2 must refuse it
    // The count follows the 8-byte header and 4 bytes of version and flags, hence 12; in stsz a
    // common sample size of 4 bytes comes first, hence 16. Four bytes of 0xFF make it 4294967295
    // while the box sizes stay as they were.
    for (const Damage& damage :
         {Damage{"elst", 12}, Damage{"stts", 12}, Damage{"stsc", 12}, Damage{"stsz", 16}, Damage{"stco", 12}})
    {
        std::vector<unsigned char> bytes = intact;
        const size_t box = FindBox(bytes, damage.box, 0, bytes.size());
        ASSERT_GT(box, 0u) << damage.box;
        for (int i = 0; i < 4; ++i)
            bytes[box + damage.countAt + i] = 0xFF;
        const std::string path = folder->file(std::string("damaged-") + damage.box + ".mp4");
        fixtures::WriteAll(path, bytes);
        files.emplace_back(path, true);
        // MediaInfo reads the boxes whatever the first one is called.
        std::memcpy(&bytes[4], "fkyp", 4);
        const std::string renamed = folder->file(std::string("renamed-") + damage.box + ".mp4");
        fixtures::WriteAll(renamed, bytes);
        // False means that the test asks exiv2 nothing about this file, not that exiv2 must accept
        // it.
        files.emplace_back(renamed, false);
    }
    {
        std::vector<unsigned char> kept =
            fixtures::ReadAll(std::string(LV_REGRESSIONS_DIR) + "/metadata/mp4-edit-list-behind-an-unnamed-first-box");
        ASSERT_GT(kept.size(), 1u);
        kept.erase(kept.begin());  // the harness's choice of extension
        const std::string path = folder->file("unnamed-first-box.mp4");
        fixtures::WriteAll(path, kept);
        files.emplace_back(path, false);
    }
    // Each holds the helper to its limit: a shorter one keeps the test short.
    CMediaInfoReader::SetLimits(int64_t(1) << 30, 3);
    // Taken after the files are built, so the memory used for making them does not count against
    // the queries.
    const long before = PeakKb();
    for (const auto& [path, exiv2Refuses] : files)
    {
        SCOPED_TRACE(path);
        // The queries below capture this by value: one that times out goes on running after the
        // loop, and a reference would then dangle.
        const wxString name = wxString::FromUTF8(path.c_str());
        int rotation = -1;
        ASSERT_TRUE(AnswerOf<int>([name] { return CMediaInfoReader::GetRotation(name); }, rotation)) << "no answer";
        std::vector<CMetadata> rows;
        ASSERT_TRUE(AnswerOf<std::vector<CMetadata>>([name] { return CMediaInfoReader::GetMetadata(name); }, rows));
        if (exiv2Refuses)
        {
            // exiv2 runs in this process: it still gets no such file.
            bool valid = true;
            ASSERT_TRUE(AnswerOf<bool>([name] { return CPictureMetadataExiv(name).IsValid(); }, valid));
            EXPECT_FALSE(valid);
        }
    }
    // The peak is in kB, so the allowance is 100 MB.
    EXPECT_LT(PeakKb() - before, 100 * 1024) << "MediaInfo ran in this process";
    CMediaInfoReader::SetLimits(int64_t(1) << 30, 10);
    // The intact clip is read as before.
    const wxString name = wxString::FromUTF8(clip.c_str());
    EXPECT_NE(CMediaInfoReader::GetRotation(name), 0);
    EXPECT_FALSE(CMediaInfoReader::GetMetadata(name).empty());
}

namespace
{
// The clip with its metadata box as QuickTime writes it (phones do): a
// plain container straight in moov, where ffmpeg writes ISO's full box
// (version and flags first) in moov/udta. The box moves to the end of moov
// without its 4 bytes of version and flags.
std::vector<unsigned char> WithQuickTimeMeta(const std::vector<unsigned char>& bytes)
{
    auto size = [&](size_t at) {
        return (size_t(bytes[at]) << 24) | (size_t(bytes[at + 1]) << 16) | (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
    };
    // The counterpart of size: writes the value as four big-endian bytes, so 0x120 becomes 00 00
    // 01 20.
    auto put = [](std::vector<unsigned char>& out, size_t at, size_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    };
    const size_t moov = FindBox(bytes, "moov", 0, bytes.size());
    // moov has to be the last box. Sample tables hold absolute file offsets, so shortening moov
    // would shift any media data behind it. An empty result tells the caller that the layout does
    // not fit.
    if (moov == 0 || moov + size(moov) != bytes.size())
        return {};
    // Looks at the direct children of moov alone; FindBox goes depth first and could return a udta
    // that belongs to a track.
    size_t udta = 0;
    for (size_t at = moov + 8; at + 8 <= moov + size(moov); at += size(at))
        if (std::memcmp(&bytes[at + 4], "udta", 4) == 0)
            udta = at;
    const size_t meta = udta != 0 ? FindBox(bytes, "meta", udta + 8, udta + size(udta)) : 0;
    // In a full box the version and flags take bytes 8 to 11 and the first child's size 12 to 15,
    // so its type is at 16. Finding hdlr there confirms that there are 4 bytes to remove.
    if (meta == 0 || std::memcmp(&bytes[meta + 16], "hdlr", 4) != 0)
        return {};
    std::vector<unsigned char> quickTime(bytes.begin() + static_cast<long>(meta),
                                         bytes.begin() + static_cast<long>(meta + 8));
    quickTime.insert(quickTime.end(), bytes.begin() + static_cast<long>(meta + 12),
                     bytes.begin() + static_cast<long>(meta + size(meta)));
    put(quickTime, 0, quickTime.size());
    std::vector<unsigned char> out(bytes.begin(), bytes.begin() + static_cast<long>(meta));
    out.insert(out.end(), bytes.begin() + static_cast<long>(meta + size(meta)), bytes.end());
    // size reads the untouched input, so the old sizes hold while out is patched, and udta and
    // moov start before the cut, so their offsets are still right. With a meta of 100 bytes, a
    // udta of 108 shrinks to 8 and a moov of 1000 to 996: it loses 100 and gains 96 at its end.
    put(out, udta, size(udta) - size(meta));
    out.insert(out.end(), quickTime.begin(), quickTime.end());
    put(out, moov, size(moov) - 4);
    return out;
}
}

TEST_F(MetadataTest, QuickTimeMetaBoxesAreReadAsPhonesWriteThem)
{
    // Keys and values in moov/meta (hdlr mdta, keys, ilst), behind the
    // stream's data, so that removing bytes there moves no sample.
    const std::string clip = folder->file("phone-iso.mov");
    ASSERT_TRUE(videofixtures::MakeClip(clip, 0.4, 5, 16, 16, 90));
    const std::string tagged = folder->file("phone-tagged.mov");
    ASSERT_EQ(fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-c", "copy", "-movflags",
                             "use_metadata_tags", "-metadata", "com.apple.quicktime.make=LumivexPhone", tagged}),
              0);
    const std::vector<unsigned char> quickTime = WithQuickTimeMeta(fixtures::ReadAll(tagged));
    ASSERT_FALSE(quickTime.empty());
    const std::string phone = folder->file("phone.mov");
    fixtures::WriteAll(phone, quickTime);

    for (const std::string& path : {tagged, phone})
    {
        SCOPED_TRACE(path);
        Lumivex::Picture::Iso::FileBoxSource boxes(path);
        Lumivex::Picture::Iso::Rules rules;
        rules.tables = true;
        EXPECT_TRUE(Lumivex::Picture::Iso::BoxesFit(boxes, rules)) << "its boxes add up";
        const wxString name = wxString::FromUTF8(path.c_str());
        EXPECT_EQ(CMediaInfoReader::GetRotation(name), CMediaInfoReader::GetRotation(wxString::FromUTF8(clip.c_str())));
        // Equal zeros would pass the comparison above, so the turn must also be there.
        EXPECT_NE(CMediaInfoReader::GetRotation(name), 0);
        bool make = false;
        // The search is in the values, so it does not depend on the key under which MediaInfo
        // lists the make.
        for (const CMetadata& row : CMediaInfoReader::GetMetadata(name))
            make = make || row.value.Contains("LumivexPhone");
        EXPECT_TRUE(make) << "the metadata rows hold the phone's make";
        EXPECT_TRUE(CPictureMetadataExiv(name).IsValid());
    }
}
