// The resource accessors over the generated resource.db beside the tests.
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include "database/SqlEngine.h"
#include "libUtility/FileUtility.h"
#include "resources/ResourceLibrary.h"
#include "resources/SqlResource.h"

using Lumivex::Sqlite::CSqlEngine;

namespace
{
// The database is opened once for the whole suite and shared by its tests, so a test that closes
// it must open it again before it ends.
class ResourceLibraryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // wxImage starts out with only its BMP handler; the PNG files loaded below need theirs
        // registered.
        wxInitAllImageHandlers();
        CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    }
    static void TearDownTestSuite() { CResourceLibrary::CloseResourceDatabase(); }
};

// Every key of the icon table, read through the request layer.
class CVectorKeys : public Lumivex::Sqlite::CSqlExecuteRequest
{
public:
    CVectorKeys() : CSqlExecuteRequest("ResourceDB") {}
    // Keys are added without clearing the list, so running a second request on the same object
    // would return the total of both.
    int ProcessResult(CSqlRowReader& reader) override
    {
        while (reader.Next())
            keys.push_back(reader.GetText(0));
        return static_cast<int>(keys.size());
    }
    std::vector<wxString> keys;
};
}

TEST_F(ResourceLibraryTest, DatabaseIsRegistered)
{
    EXPECT_NE(CSqlEngine::FindConnection("ResourceDB"), nullptr);
}

TEST_F(ResourceLibraryTest, TranslationsInTheDefaultLanguage)
{
    EXPECT_EQ(CResourceLibrary::GetTranslation("LBLINFORMATIONS", 1), "Information");
    EXPECT_EQ(CResourceLibrary::GetTranslation("informationserror"), "Error");
    EXPECT_EQ(CResourceLibrary::GetTranslation("IDS_LBLOK"), "OK");
    EXPECT_FALSE(CResourceLibrary::GetTranslation("LBLfilterSoften").empty());
    // An unknown key gives empty text and not the key itself, so a missing translation can be
    // detected.
    EXPECT_TRUE(CResourceLibrary::GetTranslation("LBLNOSUCHKEY").empty());
    // A language without a row gives empty text as well; there is no fall-back to the default
    // language.
    EXPECT_TRUE(CResourceLibrary::GetTranslation("LBLINFORMATIONS", 7).empty());
}

TEST_F(ResourceLibraryTest, ExtensionIds)
{
    struct Case
    {
        const char* extension;
        int id;
    };
    // Upper and lower case must give the same id, jpeg shares the id of jpg, and both an unknown
    // and an empty extension give 0.
    for (const Case& c : {Case{"jpg", 1}, Case{"JPG", 1}, Case{"jpeg", 1}, Case{"png", 9}, Case{"pdf", 30},
                          Case{"PDF", 30}, Case{"svg", 24}, Case{"nfo", 36}, Case{"xyz", 0}, Case{"", 0}})
        EXPECT_EQ(CResourceLibrary::GetExtensionId(c.extension), c.id) << c.extension;
    // Only the range is checked for videos, so their exact ids are free to change above 100.
    for (const char* video : {"mp4", "mkv", "mov", "webm", "avi"})
        EXPECT_GT(CResourceLibrary::GetExtensionId(video), 100) << video;
}

TEST_F(ResourceLibraryTest, SaveFormatsPairUpWithTheFileDialogEntries)
{
    const std::vector<wxString> extensions = CResourceLibrary::GetSavePictureExtensions();
    const std::vector<wxString> labels = CResourceLibrary::GetSavePictureLabels();
    // Fatal, because front, back and index 6 below need a list that is long enough.
    ASSERT_EQ(extensions.size(), 20u);
    EXPECT_EQ(labels.size(), extensions.size());
    EXPECT_EQ(extensions.front(), ".pdf");
    EXPECT_EQ(extensions[6], ".png");
    EXPECT_EQ(extensions.back(), ".nfo");
    // The save list carries the dot and the id table does not: Mid(1) turns ".png" into "png"
    // before the lookup.
    for (const wxString& extension : extensions)
        EXPECT_GT(CResourceLibrary::GetExtensionId(extension.Mid(1)), 0) << extension;
}

TEST_F(ResourceLibraryTest, EveryIconRasterisesAtTheRequestedSize)
{
    CVectorKeys request;
    // The lower limit keeps the loop from passing with nothing to do on an empty or half-filled
    // table.
    ASSERT_GT(request.ExecuteRequest("SELECT idName FROM VectorResource"), 30);
    for (const wxString& key : request.keys)
    {
        // Width and height differ on purpose, so an exchange of the two would show in the checks
        // below.
        const wxImage icon = CResourceLibrary::LoadSvgIcon(key, 24, 20);
        ASSERT_TRUE(icon.IsOk()) << key;
        EXPECT_EQ(icon.GetWidth(), 24) << key;
        EXPECT_EQ(icon.GetHeight(), 20) << key;
        EXPECT_TRUE(icon.HasAlpha()) << key;
        // The drawing fills part of the image, never none of it.
        int opaque = 0;
        // Each comparison adds 0 or 1, giving the number of pixels out of 480 that are not fully
        // transparent. An icon that parses but draws nothing fails here.
        for (int i = 0; i < 24 * 20; ++i)
            opaque += icon.GetAlpha()[i] > 0;
        EXPECT_GT(opaque, 0) << key;
        // The stored copy of the file is the file itself.
        Lumivex::Sqlite::CSqlResource resource;
        // The files end with a line feed; the file reading adds one more.
        EXPECT_EQ(resource.GetVectorText(key) + "\n", CResourceLibrary::GetVectorFileText(key)) << key;
    }
}

TEST_F(ResourceLibraryTest, IconsKeepTheirColours)
{
    // The yellow star is yellow, the ticked box blue: red and blue not swapped.
    const wxImage star = CResourceLibrary::LoadSvgIcon("IDB_STARYELLOW", 48, 48);
    ASSERT_TRUE(star.IsOk());
    // Near the middle of the star, yellow means high red and green with low blue. With red and
    // blue exchanged, the blue test would read the high value and fail.
    EXPECT_GT(star.GetRed(24, 26), 200);
    EXPECT_GT(star.GetGreen(24, 26), 150);
    EXPECT_LT(star.GetBlue(24, 26), 60);
    const wxImage box = CResourceLibrary::LoadSvgIcon("IDB_CHECKBOX_ON", 32, 32);
    ASSERT_TRUE(box.IsOk());
    // The margin of 100 makes the pixel clearly blue, where a grey or white one would have nearly
    // equal channels.
    EXPECT_GT(box.GetBlue(4, 16), box.GetRed(4, 16) + 100);
    // Parts the windows recolour are pure black.
    const wxImage play = CResourceLibrary::LoadSvgIcon("IDB_PLAY_VIDEO", 24, 24);
    ASSERT_TRUE(play.IsOk());
    // Full opacity is checked first, as a transparent pixel could also hold zeros and prove
    // nothing about the drawing's colour.
    EXPECT_EQ(play.GetAlpha(10, 12), 255);
    // The channels are unsigned, so their sum is 0 only when each of them is 0.
    EXPECT_EQ(play.GetRed(10, 12) + play.GetGreen(10, 12) + play.GetBlue(10, 12), 0);
}

TEST_F(ResourceLibraryTest, MissingIconKeyGivesAnInvalidImage)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CResourceLibrary::LoadSvgIcon("IDB_NOSUCHICON", 16, 16).IsOk());
    // The comparison is exact: both messages, in this order and with nothing added, so rewording
    // either one breaks the test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open SVG image.\nCould not init rasterizer.\n");
}

TEST_F(ResourceLibraryTest, BitmapsAndPlaceholderLoad)
{
    for (const char* key : {"IDB_CADRE_VIDEO", "IDB_CROP", "IDB_REDEYE", "IDB_BLACKROOM"})
    {
        const wxString path = CResourceLibrary::GetBitmapPath(key);
        // The expected path is built from the key alone, so a bitmap's file must bear the name of
        // its key.
        EXPECT_EQ(path, GetResourcesFolder() + "/bitmap/" + key + ".png");
        EXPECT_TRUE(wxImage(path, wxBITMAP_TYPE_ANY).IsOk()) << key;
    }
    EXPECT_EQ(CResourceLibrary::GetPhotoCancel(), GetResourcesFolder() + "/photo_cancel.png");
    EXPECT_TRUE(wxImage(CResourceLibrary::GetPhotoCancel(), wxBITMAP_TYPE_ANY).IsOk());
}

// These texts are never empty when the key is unknown, so a caller testing for failure has to
// compare with a line feed.
TEST_F(ResourceLibraryTest, ProgramTextsOfMissingKeysAreALoneLineFeed)
{
    EXPECT_EQ(CResourceLibrary::GetOpenGLShader("IDR_GLSL_NOSUCHSHADER"), "\n");
    EXPECT_EQ(CResourceLibrary::GetOpenCLUcharProgram("IDR_OPENCL_NOSUCHKERNEL"), "\n");
    EXPECT_EQ(CResourceLibrary::GetOpenCLFloatProgram("IDR_OPENCL_NOSUCHKERNEL"), "\n");
    EXPECT_EQ(CResourceLibrary::GetExifLabel("0x010f"), "Camera make");
}

TEST_F(ResourceLibraryTest, TwoThreadsReadAtOnce)
{
    // The expected values are read before the threads start, so they come from reads that nothing
    // could disturb.
    const std::vector<wxString> extensions = CResourceLibrary::GetSavePictureExtensions();
    const wxString information = CResourceLibrary::GetTranslation("LBLINFORMATIONS");
    const wxString file = CResourceLibrary::GetVectorFileText("IDB_ZOOMPLUS");
    // Each thread writes only its own element, which needs no lock with int; the packed bits of a
    // vector of bool would be shared between them.
    std::vector<int> whole(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        // The index is captured by value because the loop changes it while the thread runs. The
        // rest may be captured by reference, since the threads are joined before those variables
        // end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
            {
                // A round counts only if all three reads match, so one wrong or empty answer
                // leaves the total under 300.
                if (CResourceLibrary::GetSavePictureExtensions() == extensions &&
                    CResourceLibrary::GetTranslation("LBLINFORMATIONS") == information &&
                    CResourceLibrary::GetVectorFileText("IDB_ZOOMPLUS") == file)
                    ++whole[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(whole[0], 300);
    EXPECT_EQ(whole[1], 300);
}

TEST_F(ResourceLibraryTest, ClosedDatabaseGivesEmptyValues)
{
    // This closes the connection the whole suite shares, which is why the test has to end by
    // opening it again.
    CResourceLibrary::CloseResourceDatabase();
    EXPECT_EQ(CSqlEngine::FindConnection("ResourceDB"), nullptr);
    EXPECT_TRUE(CResourceLibrary::GetTranslation("LBLINFORMATIONS").empty());
    EXPECT_EQ(CResourceLibrary::GetExtensionId("jpg"), 0);
    EXPECT_TRUE(CResourceLibrary::GetSavePictureExtensions().empty());
    EXPECT_EQ(CResourceLibrary::GetOpenGLShader("IDR_GLSL_ALPHA_SHADER"), "\n");
    // The capture only keeps the expected messages out of the test output; their text is not
    // compared here.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CResourceLibrary::LoadSvgIcon("IDB_OK", 16, 16).IsOk());
    testing::internal::GetCapturedStderr();

    // A folder without resource.db registers nothing.
    testing::internal::CaptureStdout();
    // The folder exists but holds no database, so this tests the missing file and not a missing
    // folder.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder() + "/vector");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "where the database is looked for is a trace";
    EXPECT_EQ(CSqlEngine::FindConnection("ResourceDB"), nullptr);

    // Restores the shared state for tests that run later, and shows that opening works again after
    // a close.
    CResourceLibrary::OpenResourceDatabase(GetResourcesFolder());
    EXPECT_EQ(CResourceLibrary::GetExtensionId("jpg"), 1);
}
