// The catalogue's thumbnail tables and files: without the "LumivexDB"
// connection (as in both programs) and with a temporary catalogue of the
// tests' own schema.
#include "libThumbnail/SqlPhotosWithoutThumbnail.h"
#include "libThumbnail/SqlThumbnail.h"
#include "libThumbnail/SqlThumbnailVideo.h"
#include "libThumbnail/ThumbnailFiles.h"
#include "libThumbnail/tests/ThumbnailTestUtil.h"
#include "libPicture/CachedJpeg.h"
#include "libPicture/FrameThumbnail.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

using namespace Lumivex::Sqlite;
using namespace ThumbnailTest;

namespace
{
std::vector<uint8_t> Jpeg(const wxImage& image)
{
    return EncodeJpeg(image);
}

// A file that is missing or cannot be opened gives an empty string, which the concurrent reader
// test relies on.
std::string Bytes(const wxString& path)
{
    std::ifstream in(path.ToStdString(wxConvUTF8), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes directly to disk, past the catalogue and the picture cache, to plant files neither knows
// about. The folder must already exist, as a stream does not create it.
void WriteFile(const wxString& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path.ToStdString(wxConvUTF8), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

wxColour CentreColour(const wxImage& image)
{
    const int x = image.GetWidth() / 2;
    const int y = image.GetHeight() / 2;
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Compares channel by channel with some slack, because JPEG is lossy and a pure red may come back
// a step or two off.
bool NearColour(const wxColour& a, const wxColour& b, int tolerance = 8)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// The thumbnail folders outlast a single test, and photo numbers repeat from one test to the next.
// Emptying the folders first keeps file counts and existence checks from seeing an earlier test's
// files.
class CatalogueFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts with empty thumbnail folders.
        RemoveFolderFiles(ThumbnailFolder());
        RemoveFolderFiles(ThumbnailVideoFolder());
        // The size matches the 40 by 30 that most tests pass along with these bytes.
        red = Jpeg(SolidImage(40, 30, *wxRED));
        blue = Jpeg(SolidImage(40, 30, *wxBLUE));
        ASSERT_FALSE(red.empty());
    }
    std::vector<uint8_t> red;
    std::vector<uint8_t> blue;
};

using NoCatalogue = CatalogueFiles;

class WithCatalogue : public CatalogueFiles
{
protected:
    void SetUp() override
    {
        // The folders are emptied before a catalogue is registered, so files and rows both start
        // from nothing.
        CatalogueFiles::SetUp();
        catalogue = std::make_unique<CTestCatalogue>();
        ASSERT_TRUE(catalogue->IsRegistered());
    }
    // Unregisters "LumivexDB" after each test, which the tests that expect no connection depend
    // on.
    void TearDown() override { catalogue.reset(); }
    std::unique_ptr<CTestCatalogue> catalogue;
    // Only supplies unique paths. No source picture is ever written there, since these tests use a
    // photo's path merely as its key in the tables.
    CTempFolder pictures;
};
}

// Photo 0's files exist, as a former run may have left them: a lookup that
// finds no photo must leave them alone and never show them.
TEST_F(NoCatalogue, LookupsFindNoPhotoAndTouchNoFile)
{
    // A lookup that fell back on number 0 when it found no photo would read, replace or delete
    // exactly these two files.
    WriteFile(ThumbnailFile(0), red);
    WriteFile(FrameFile(0, 0), red);
    const std::string before = Bytes(ThumbnailFile(0));

    CSqlThumbnail thumbnails;
    EXPECT_FALSE(thumbnails.GetThumbnail("/a/b.jpg").IsOk());
    EXPECT_EQ(thumbnails.GetPictureThumbnail("/a/b.jpg"), nullptr);
    // Blue bytes are offered while red ones are on disk, so a wrong write would show in the byte
    // comparison below.
    EXPECT_FALSE(thumbnails.InsertThumbnail("/a/b.jpg", blue.data(), blue.size(), 40, 30, "12"));
    EXPECT_FALSE(thumbnails.TestThumbnail("/a/b.jpg", "12"));
    EXPECT_FALSE(thumbnails.TestThumbnail("/a/b.jpg"));
    // Deleting an unknown path counts as success. The explicit wxString selects removal by path,
    // as opposed to the removal by number used at the end of this test.
    EXPECT_TRUE(thumbnails.DeleteThumbnail(wxString("/a/b.jpg")));
    EXPECT_TRUE(thumbnails.GetThumbnailNumbers().empty());
    EXPECT_TRUE(thumbnails.DeleteThumbnailFolder(3));
    thumbnails.EraseThumbnail(0);
    EXPECT_EQ(Bytes(ThumbnailFile(0)), before);

    CSqlThumbnailVideo frames;
    EXPECT_FALSE(frames.GetThumbnailVideo("/a/b.mp4", 0).IsOk());
    EXPECT_EQ(frames.GetNbThumbnailVideo("/a/b.mp4"), 0);
    EXPECT_FALSE(frames.TestThumbnailVideo(0, 0));
    EXPECT_FALSE(frames.InsertThumbnailVideo("/a/b.mp4", blue.data(), blue.size(), 40, 30, 1, 0, 5, 1));
    // The refused insert asked for frame 1 of an unknown photo, so no 0_1.jpg may appear.
    EXPECT_FALSE(wxFileExists(FrameFile(0, 1)));
    CFrameThumbnail record;
    // An arbitrary marker: finding 77 afterwards shows that the failed lookup left the record
    // alone instead of resetting it.
    record.delay = 77;
    frames.GetVideoThumbnail("/a/b.mp4", 0, &record);
    EXPECT_FALSE(record.image.IsOk());
    EXPECT_EQ(record.delay, 77);
    EXPECT_TRUE(record.filename.IsEmpty());
    EXPECT_TRUE(frames.DeleteThumbnailVideo(wxString("/a/b.mp4")));
    EXPECT_TRUE(wxFileExists(FrameFile(0, 0)));

    CSqlPhotosWithoutThumbnail waiting;
    EXPECT_EQ(waiting.GetCount(), 0);
    // A list that already has an entry shows that without a connection nothing is added and
    // nothing cleared.
    std::vector<wxString> names{"kept"};
    waiting.GetPhotoList(&names, 5);
    EXPECT_EQ(names, std::vector<wxString>{"kept"});

    // Removals by number, and of everything, still act on the files.
    EXPECT_TRUE(thumbnails.DeleteThumbnail(0));
    EXPECT_FALSE(wxFileExists(ThumbnailFile(0)));
    EXPECT_TRUE(frames.DeleteAllThumbnailVideo());
    EXPECT_EQ(CountFiles(ThumbnailVideoFolder()), 0);
}

TEST_F(WithCatalogue, InsertAndReadWithAQuoteInThePath)
{
    // Three quotes in the name break any statement that pastes the path in without escaping it.
    const wxString path = pictures.File("it's a 'test'.jpg");
    const int photo = catalogue->AddPhoto(path);
    // Numbers start at 1, and AddPhoto gives -1 when the row cannot be found.
    ASSERT_GT(photo, 0);

    CSqlThumbnail thumbnails;
    ASSERT_TRUE(thumbnails.InsertThumbnail(path, red.data(), red.size(), 40, 30, "1234"));
    EXPECT_EQ(catalogue->ThumbnailRows(path), 1);
    // ImageMagick exits with 0 only if it can read the file, which checks the JPEG independently
    // of the library's own decoder.
    EXPECT_EQ(RunProgram({"identify", ThumbnailFile(photo).ToStdString(wxConvUTF8)}), 0);

    const wxImage stored = thumbnails.GetThumbnail(path);
    ASSERT_TRUE(stored.IsOk());
    EXPECT_EQ(stored.GetWidth(), 40);
    EXPECT_TRUE(NearColour(CentreColour(stored), *wxRED));
    // The caller owns the picture returned, hence the unique_ptr.
    std::unique_ptr<CPicture> picture(thumbnails.GetPictureThumbnail(path));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetFilename(), ThumbnailFile(photo));
    EXPECT_EQ(thumbnails.GetThumbnailNumbers(), std::vector<int>{photo});

    // A matching hash must leave the thumbnail in place, so this has to come before the mismatch
    // below, which deletes it.
    EXPECT_TRUE(thumbnails.TestThumbnail(path, "1234"));
    EXPECT_TRUE(wxFileExists(ThumbnailFile(photo)));
    // Another hash: the stale thumbnail goes, row and file.
    EXPECT_FALSE(thumbnails.TestThumbnail(path, "999"));
    EXPECT_EQ(catalogue->ThumbnailRows(path), 0);
    EXPECT_FALSE(wxFileExists(ThumbnailFile(photo)));
}

TEST_F(WithCatalogue, InsertReplacesTheFileAndTheCachedPicture)
{
    const wxString path = pictures.File("a.jpg");
    const int photo = catalogue->AddPhoto(path);
    CSqlThumbnail thumbnails;
    ASSERT_TRUE(thumbnails.InsertThumbnail(path, red.data(), red.size(), 40, 30, "1"));
    // Besides checking the colour, this read lets the red picture enter the cache. Without it, the
    // blue check below could not reveal a stale cached copy.
    ASSERT_TRUE(NearColour(CentreColour(thumbnails.GetThumbnail(path)), *wxRED));
    ASSERT_TRUE(thumbnails.InsertThumbnail(path, blue.data(), blue.size(), 40, 30, "1"));
    // The file itself is compared byte for byte; the colour check that follows goes through the
    // normal read path and so covers the cache as well.
    EXPECT_EQ(Bytes(ThumbnailFile(photo)), std::string(blue.begin(), blue.end()));
    EXPECT_TRUE(NearColour(CentreColour(thumbnails.GetThumbnail(path)), *wxBLUE));
    // No temporary file is left beside it.
    EXPECT_EQ(CountFiles(ThumbnailFolder()), 1);
}

TEST_F(WithCatalogue, InsertThatCannotWriteAddsNoRow)
{
    const wxString path = pictures.File("b.jpg");
    const int photo = catalogue->AddPhoto(path);
    // The thumbnail's name is taken by a folder with a file in it: the old
    // "file" cannot be removed and the new one cannot be put in place.
    ASSERT_TRUE(wxDir::Make(ThumbnailFile(photo)));
    // The file inside matters: an empty folder could simply be removed, while a filled one resists
    // both a plain removal and a rename over it.
    WriteFile(ThumbnailFile(photo) + "/inside", red);
    CSqlThumbnail thumbnails;
    EXPECT_FALSE(thumbnails.InsertThumbnail(path, red.data(), red.size(), 40, 30, "1"));
    EXPECT_EQ(catalogue->ThumbnailRows(path), 0);
    // Null data of length 0 is refused too, and again no row may be left behind.
    EXPECT_FALSE(thumbnails.InsertThumbnail(path, nullptr, 0, 40, 30, "1"));
    EXPECT_EQ(catalogue->ThumbnailRows(path), 0);
    // The folder has the name of this photo's thumbnail, and the first photo of any later
    // catalogue gets the same number, so leaving it would block their inserts.
    wxFileName::Rmdir(ThumbnailFile(photo), wxPATH_RMDIR_RECURSIVE);
    // Only the failed attempts' temporary files could be left: none is.
    EXPECT_EQ(CountFiles(ThumbnailFolder()), 0);
}

// One request object serves a known photo and then an unknown one. If it kept the number of the
// former, the calls for the unknown path would show, overwrite or delete the known photo's file.
TEST_F(WithCatalogue, AReusedRequestNeverActsOnItsPreviousPhoto)
{
    const wxString known = pictures.File("known.jpg");
    const int photo = catalogue->AddPhoto(known);
    CSqlThumbnail thumbnails;
    ASSERT_TRUE(thumbnails.InsertThumbnail(known, red.data(), red.size(), 40, 30, "1"));
    const wxString unknown = pictures.File("unknown.jpg");
    EXPECT_FALSE(thumbnails.GetThumbnail(unknown).IsOk());
    EXPECT_EQ(thumbnails.GetPictureThumbnail(unknown), nullptr);
    EXPECT_FALSE(thumbnails.InsertThumbnail(unknown, blue.data(), blue.size(), 40, 30, "1"));
    EXPECT_TRUE(thumbnails.DeleteThumbnail(unknown));
    // Still the red bytes: neither the blue insert nor the delete, which reports success, has
    // reached the known photo.
    EXPECT_EQ(Bytes(ThumbnailFile(photo)), std::string(red.begin(), red.end()));

    CSqlThumbnailVideo frames;
    // The same check for frames, where the object also gets a photo number from its first call.
    ASSERT_TRUE(frames.InsertThumbnailVideo(known, red.data(), red.size(), 40, 30, 0, 0, 0, 0));
    EXPECT_FALSE(frames.GetThumbnailVideo(unknown, 0).IsOk());
    EXPECT_TRUE(frames.DeleteThumbnailVideo(unknown));
    EXPECT_TRUE(wxFileExists(FrameFile(photo, 0)));
}

TEST_F(WithCatalogue, FramesAreWrittenOnceAndReadBackWithTheirRow)
{
    const wxString path = pictures.File("clip.mp4");
    const int photo = catalogue->AddPhoto(path);
    CSqlThumbnailVideo frames;
    // Frame 3 is stored with 90, 15 and 42, which must come back as delay, percent and index. All
    // differ, so swapped columns would be noticed.
    ASSERT_TRUE(frames.InsertThumbnailVideo(path, red.data(), red.size(), 40, 30, 3, 90, 15, 42));
    // Unlike a photo's thumbnail, an existing frame is not replaced: the second insert fails and
    // the red bytes stay.
    EXPECT_FALSE(frames.InsertThumbnailVideo(path, blue.data(), blue.size(), 40, 30, 3, 0, 0, 0));
    EXPECT_EQ(Bytes(FrameFile(photo, 3)), std::string(red.begin(), red.end()));
    EXPECT_EQ(frames.GetNbThumbnailVideo(path), 1);
    EXPECT_TRUE(frames.TestThumbnailVideo(photo, 3));
    EXPECT_FALSE(frames.TestThumbnailVideo(photo, 4));

    CFrameThumbnail record;
    frames.GetVideoThumbnail(path, 3, &record);
    EXPECT_EQ(record.delay, 90);
    EXPECT_EQ(record.percent, 15);
    EXPECT_EQ(record.index, 42);
    EXPECT_EQ(record.filename, FrameFile(photo, 3));
    ASSERT_TRUE(record.image.IsOk());
    EXPECT_TRUE(NearColour(CentreColour(record.image), *wxRED));
    EXPECT_TRUE(NearColour(CentreColour(frames.GetThumbnailVideo(path, 3)), *wxRED));
    // A null record asks nothing and changes nothing.
    frames.GetVideoThumbnail(path, 3, nullptr);

    // A damaged frame file shows the placeholder picture.
    WriteFile(FrameFile(photo, 5), std::vector<uint8_t>{1, 2, 3});
    // Frame 5 has a file of three bytes and no row, so the picture expected here cannot have come
    // from decoding the file.
    CFrameThumbnail damaged;
    frames.GetVideoThumbnail(path, 5, &damaged);
    EXPECT_TRUE(damaged.image.IsOk());
}

TEST_F(WithCatalogue, RemovalsTakeFilesRowsAndCachedPictures)
{
    const wxString a = pictures.File("a.jpg");
    const wxString b = pictures.File("b.jpg");
    const wxString c = pictures.File("c.jpg");
    // Two photos in folder 3 and one in folder 4: what happens to the last shows whether a removal
    // by folder goes too far.
    const int pa = catalogue->AddPhoto(a, 3);
    const int pb = catalogue->AddPhoto(b, 3);
    const int pc = catalogue->AddPhoto(c, 4);
    CSqlThumbnail thumbnails;
    CSqlThumbnailVideo frames;
    for (const wxString& path : {a, b, c})
    {
        ASSERT_TRUE(thumbnails.InsertThumbnail(path, red.data(), red.size(), 40, 30, "1"));
        for (int i = 0; i < 25; ++i)
            ASSERT_TRUE(frames.InsertThumbnailVideo(path, red.data(), red.size(), 40, 30, i, 0, i, i));
    }
    // Loading puts both pictures in the cache. A cached picture is served even after its file has
    // gone, so the failing loads further down prove that the removal cleared the cache as well as
    // the disk.
    ASSERT_TRUE(LoadCachedJpeg(FrameFile(pa, 2)).IsOk());
    ASSERT_TRUE(LoadCachedJpeg(ThumbnailFile(pb)).IsOk());

    // Folder 3 loses its frames (all 25 pages) and they leave the cache.
    EXPECT_TRUE(frames.DeleteThumbnailVideoFolder(3));
    EXPECT_FALSE(wxFileExists(FrameFile(pa, 2)));
    EXPECT_FALSE(wxFileExists(FrameFile(pb, 24)));
    EXPECT_FALSE(LoadCachedJpeg(FrameFile(pa, 2)).IsOk());
    EXPECT_EQ(catalogue->FrameRows(a), 0);
    // The photo in folder 4 keeps all 25 frame rows, and its last file, number 24, is still there.
    EXPECT_EQ(catalogue->FrameRows(c), 25);
    EXPECT_TRUE(wxFileExists(FrameFile(pc, 24)));

    EXPECT_TRUE(thumbnails.DeleteThumbnailFolder(3));
    EXPECT_FALSE(wxFileExists(ThumbnailFile(pa)));
    // The thumbnail of b was cached before the frames were deleted; now both its file and its
    // cached copy must be gone.
    EXPECT_FALSE(LoadCachedJpeg(ThumbnailFile(pb)).IsOk());
    EXPECT_EQ(catalogue->ThumbnailRows(b), 0);
    EXPECT_EQ(catalogue->ThumbnailRows(c), 1);

    EXPECT_TRUE(frames.DeleteThumbnailVideo(c));
    EXPECT_FALSE(wxFileExists(FrameFile(pc, 24)));
    EXPECT_EQ(catalogue->FrameRows(c), 0);

    // Waiting again: listed as without thumbnail, row gone, file kept.
    thumbnails.EraseThumbnail(pc);
    // Exactly one entry: the photo just erased is the only one put back in the queue.
    EXPECT_EQ(catalogue->QueryInt("SELECT count(*) FROM PHOTOSWIHOUTTHUMBNAIL"), 1);
    EXPECT_EQ(catalogue->ThumbnailRows(c), 0);
    EXPECT_TRUE(wxFileExists(ThumbnailFile(pc)));
    // Removal by number works from the file name, so it succeeds although the row is already gone.
    EXPECT_TRUE(thumbnails.DeleteThumbnail(pc));
    EXPECT_FALSE(wxFileExists(ThumbnailFile(pc)));
}

TEST_F(WithCatalogue, DeleteAllTakesEveryFileOfTheFolders)
{
    // Files the catalogue does not know of go too, and leave the cache.
    WriteFile(ThumbnailFile(5), red);
    // The one photo added below gets number 1, so 5, 7 and 9 belong to no photo. A delete that
    // merely followed the table rows would miss them.
    WriteFile(ThumbnailFile(7), red);
    WriteFile(FrameFile(9, 30), red);
    ASSERT_TRUE(LoadCachedJpeg(ThumbnailFile(7)).IsOk());
    const wxString path = pictures.File("a.jpg");
    catalogue->AddPhoto(path);
    CSqlThumbnail thumbnails;
    ASSERT_TRUE(thumbnails.InsertThumbnail(path, red.data(), red.size(), 40, 30, "1"));

    EXPECT_TRUE(thumbnails.DeleteAllThumbnail());
    EXPECT_EQ(CountFiles(ThumbnailFolder()), 0);
    // This picture was loaded earlier, so a failed load shows that the cache was emptied along
    // with the folder.
    EXPECT_FALSE(LoadCachedJpeg(ThumbnailFile(7)).IsOk());
    EXPECT_EQ(catalogue->QueryInt("SELECT count(*) FROM PHOTOSTHUMBNAIL"), 0);
    CSqlThumbnailVideo frames;
    EXPECT_TRUE(frames.DeleteAllThumbnailVideo());
    EXPECT_EQ(CountFiles(ThumbnailVideoFolder()), 0);
}

TEST_F(WithCatalogue, WaitingListHonoursItsLimit)
{
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "it's.jpg"})
        catalogue->AddPhoto(pictures.File(name));
    CSqlPhotosWithoutThumbnail waiting;
    EXPECT_EQ(waiting.GetCount(), 4);
    std::vector<wxString> names;
    waiting.GetPhotoList(&names, 2);
    // The view orders by photo number, so a limit of 2 gives the first two photos added.
    EXPECT_EQ(names, (std::vector<wxString>{pictures.File("1.jpg"), pictures.File("2.jpg")}));
    // A limit of 0 adds nothing, and a null list is accepted and ignored; the size check that
    // follows confirms the names are unchanged.
    waiting.GetPhotoList(&names, 0);
    waiting.GetPhotoList(nullptr, 3);
    EXPECT_EQ(names.size(), 2u);
    // Emptied so that the next size belongs to this call alone. The limit of 10 exceeds the 4
    // waiting photos, and all 4 are returned.
    names.clear();
    waiting.GetPhotoList(&names, 10);
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(names.back(), pictures.File("it's.jpg"));
}

// Needs no catalogue, as it deals only with the cache, which is keyed by file path.
TEST_F(CatalogueFiles, RemovingAPathNeverCachedChangesNothing)
{
    const wxString cached = ThumbnailFile(3);
    WriteFile(cached, red);
    ASSERT_TRUE(LoadCachedJpeg(cached).IsOk());
    RemoveCachedJpeg(ThumbnailFile(4));
    // Still served from the cache although its file has gone.
    wxRemoveFile(cached);
    EXPECT_TRUE(LoadCachedJpeg(cached).IsOk());
    // With the file already deleted, the cache is the only possible source, so the failing load
    // below shows that this call removed the entry.
    RemoveCachedJpeg(cached);
    EXPECT_FALSE(LoadCachedJpeg(cached).IsOk());
}

// A reader on another thread finds either no file or one of the whole
// pictures written, never a part of one.
TEST_F(WithCatalogue, ReadersNeverSeeAHalfWrittenThumbnail)
{
    const wxString path = pictures.File("big.jpg");
    const int photo = catalogue->AddPhoto(path);
    wxImage noise(600, 400, false);
    unsigned char* data = noise.GetData();
    // Repeats no simple pattern and compresses poorly, so the files are large and take longer to
    // write, giving the reader more chance to catch one unfinished. The unsigned product wraps for
    // high i, which is well defined, and the values stay within 0 to 250.
    for (unsigned i = 0; i < 600u * 400u * 3u; ++i)
        data[i] = static_cast<unsigned char>((i * 7919u) % 251u);
    const std::vector<uint8_t> first = Jpeg(noise);
    // Mirroring gives a second picture of the same size with different bytes, so a mix of the two
    // files would match neither.
    const std::vector<uint8_t> second = Jpeg(noise.Mirror());
    const std::set<std::string> whole{std::string(first.begin(), first.end()),
                                      std::string(second.begin(), second.end())};

    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::atomic<int> reads{0};
    const wxString file = ThumbnailFile(photo);
    // Reads the file over and over until told to stop, comparing its full contents with the two
    // valid versions. The counters are atomic because the main thread reads them too.
    std::thread reader([&] {
        while (!done)
        {
            const std::string bytes = Bytes(file);
            // No file yet, or none at this moment, is allowed and counts as neither a read nor a
            // partial one.
            if (bytes.empty())
                continue;
            ++reads;
            if (whole.count(bytes) == 0)
                ++partial;
        }
    });
    CSqlThumbnail thumbnails;
    // Sixty inserts alternate the two pictures, so each after the first replaces a file the reader
    // may have open.
    for (int i = 0; i < 60; ++i)
    {
        const std::vector<uint8_t>& bytes = i % 2 == 0 ? first : second;
        ASSERT_TRUE(thumbnails.InsertThumbnail(path, bytes.data(), bytes.size(), 600, 400, "1"));
    }
    // Must be set before the join, since the reader's loop ends only on this flag.
    done = true;
    reader.join();
    // Without at least one real read, a partial count of zero would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0);
}
