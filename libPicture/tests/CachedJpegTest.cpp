// The catalogue's cached JPEG loader and the resource bitmap writer.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <opencv2/imgcodecs.hpp>

#include "database/SqlLib.h"
#include "libPicture/CachedJpeg.h"
#include "libPicture/tests/CodecFixtures.h"
#include "resources/BitmapResource.h"
#include "resources/SqlResource.h"
#include "settings/LumivexConfigParam.h"

namespace
{
// Shared by the tests of the suite and reset in TearDownTestSuite, so the folder is deleted at
// that point and not during static destruction.
std::unique_ptr<fixtures::TempDir> folder;

class CachedJpegTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<fixtures::TempDir>();
        // SetCapacity reaches the settings through GetConfigParam, so a configuration has to be
        // installed before any test runs.
        CConfigParamInit::Initialize(new CLumivexConfigParam());
    }
    static void TearDownTestSuite() { folder.reset(); }
    void SetCapacity(int value) { CConfigParamInit::GetConfigParam()->SetBufferCache(value); }
    // Files made here hold the same picture whatever their name. Comparing pixels could therefore
    // not tell a cached image from a new decode; the tests use IsSameAs, which asks whether two
    // wxImage objects share the same data.
    static std::string Jpeg(const std::string& name)
    {
        const std::string path = folder->file(name);
        cv::imwrite(path, fixtures::MakePicture(32, 24));
        return path;
    }
};

// The bitmap test creates tables and inserts rows, so it opens the file through OpenDatabase with
// flags of its own.
class CWritableDatabase : public Lumivex::Sqlite::CSqlLib
{
public:
    bool Open(const wxString& path) override { return OpenDatabase(path, false, true); }
};
}

TEST_F(CachedJpegTest, KeepsTheMostRecentlyUsed)
{
    SetCapacity(2);
    const std::string a = Jpeg("a.jpg");
    const std::string b = Jpeg("b.jpg");
    const std::string c = Jpeg("c.jpg");
    // Both first results stay alive to the end of the test, so a later decode cannot land at the
    // same address and pass for the cached copy.
    const wxImage firstA = LoadCachedJpeg(a);
    const wxImage firstB = LoadCachedJpeg(b);
    ASSERT_TRUE(firstA.IsOk());
    EXPECT_EQ(firstA.GetWidth(), 32);
    // A again is the cached copy; C then pushes out B, the oldest.
    EXPECT_TRUE(LoadCachedJpeg(a).IsSameAs(firstA));
    LoadCachedJpeg(c);
    EXPECT_TRUE(LoadCachedJpeg(a).IsSameAs(firstA));
    // B was pushed out, so this load decodes it again and in turn displaces C, because A has just
    // been used. A is thus still cached when it is removed below, and its last load has to be a
    // new decode.
    EXPECT_FALSE(LoadCachedJpeg(b).IsSameAs(firstB));
    RemoveCachedJpeg(a);
    EXPECT_FALSE(LoadCachedJpeg(a).IsSameAs(firstA));
}

TEST_F(CachedJpegTest, CapacityZeroDecodesEveryTime)
{
    SetCapacity(0);
    const std::string path = Jpeg("uncached.jpg");
    const wxImage first = LoadCachedJpeg(path);
    EXPECT_TRUE(first.IsOk());
    EXPECT_FALSE(LoadCachedJpeg(path).IsSameAs(first));
}

TEST_F(CachedJpegTest, MissingFileIsEmptyEachTime)
{
    SetCapacity(10);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadCachedJpeg(folder->file("absent.jpg")).IsOk());
    EXPECT_FALSE(LoadCachedJpeg(folder->file("absent.jpg")).IsOk());
    const std::string printed = testing::internal::GetCapturedStderr();
    // Decoded once: the empty result is cached like any other.
    ASSERT_NE(printed.find("File Failed To Load"), std::string::npos) << printed;
    // First and last occurrence at the same position mean the message was printed once for two
    // loads. The assertion before it is needed, as two searches that find nothing would also be
    // equal.
    EXPECT_EQ(printed.find("File Failed To Load"), printed.rfind("File Failed To Load"));
}

TEST_F(CachedJpegTest, BitmapRowsHoldThePixels)
{
    CWritableDatabase database;
    ASSERT_TRUE(database.Open(folder->file("bitmaps.db")));
    std::ifstream schema(LUMIVEX_SOURCE_DIR "/resources/db/schema.sql");
    std::stringstream text;
    text << schema.rdbuf();
    ASSERT_EQ(database.ExecuteNoResult(wxString::FromUTF8(text.str().c_str())), 0);
    const std::string png = folder->file("bitmap.png");
    cv::Mat picture(6, 10, CV_8UC3, cv::Scalar(10, 20, 30));
    // The first pixel differs from the rest, so reading it at the start of the stored data proves
    // that the top row comes first. PNG is lossless, which allows exact values: blue 200, green
    // 100, red 50, then an alpha of 255 that the file did not have.
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(200, 100, 50);
    cv::imwrite(png, picture);
    Lumivex::Sqlite::CSqlResource request(&database, true);
    request.InsertBitmap(L"IDB_TEST", L"image/png", wxString(png));
    request.InsertBitmap(L"IDB_MISSING", L"image/png", wxString(folder->file("absent.png")));
    // The caller owns the returned object. For a key without a usable picture, the loop below
    // accepts either a null pointer or a bitmap of width 0.
    std::unique_ptr<CBitmapResource> stored(request.GetBitmap("IDB_TEST"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetWidth(), 10);
    EXPECT_EQ(stored->GetHeight(), 6);
    ASSERT_NE(stored->GetData(), nullptr);
    EXPECT_EQ(stored->GetData()[0], 200);
    EXPECT_EQ(stored->GetData()[1], 100);
    EXPECT_EQ(stored->GetData()[2], 50);
    EXPECT_EQ(stored->GetData()[3], 255);
    const std::string damaged = folder->file("damaged.png");
    fixtures::WriteAll(damaged, std::vector<unsigned char>(200, 'x'));
    request.InsertBitmap(L"IDB_DAMAGED", L"image/png", wxString(damaged));
    // Neither a missing nor a damaged file stores the placeholder's pixels.
    for (const char* key : {"IDB_MISSING", "IDB_DAMAGED"})
    {
        std::unique_ptr<CBitmapResource> none(request.GetBitmap(key));
        EXPECT_TRUE(!none || none->GetWidth() == 0) << key;
    }
}
