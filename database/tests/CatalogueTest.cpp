// Catalogue photo and criteria requests: without the "LumivexDB" connection
// (as in both programs) and with a temporary catalogue made by the test.
#include <gtest/gtest.h>
#include "TestDatabase.h"
#include "database/SqlCriteria.h"
#include "database/SqlEngine.h"
#include "database/SqlLib.h"
#include "database/SqlPhotoCriteria.h"
#include "database/SqlPhotos.h"

using namespace Lumivex::Sqlite;

namespace
{
// Folders 1 and 2 belong to catalogue 1, folder 3 to catalogue 2. FullPath has no unique
// constraint in PHOTO_EXIF, which lets a test store two codes for one path.
const char* const CatalogueSchema =
    "CREATE TABLE FOLDERCATALOG (NumFolderCatalog INTEGER PRIMARY KEY, NumCatalog INTEGER, FolderPath TEXT);"
    "CREATE TABLE PHOTOS (NumPhoto INTEGER PRIMARY KEY AUTOINCREMENT, NumFolderCatalog INTEGER, FullPath TEXT,"
    " CriteriaInsert INTEGER DEFAULT 0);"
    "CREATE TABLE PHOTO_EXIF (FullPath TEXT, Exif INTEGER);"
    "CREATE TABLE CRITERIA (NumCriteria INTEGER PRIMARY KEY AUTOINCREMENT, NumCatalog INTEGER, NumCategorie INTEGER,"
    " Libelle TEXT);"
    "CREATE TABLE PHOTOSCRITERIA (NumCriteria INTEGER, NumPhoto INTEGER);"
    "INSERT INTO FOLDERCATALOG VALUES (1, 1, '/a'), (2, 1, '/b'), (3, 2, '/c');";

struct CodeCase
{
    int angle, mirror, upsideDown, code;
};

// Gives each test its own temporary folder. A test that needs the catalogue calls Register itself;
// one that does not runs without a "LumivexDB" connection.
class CatalogueTest : public ::testing::Test
{
protected:
    // Another schema can be passed to make a database in which the catalogue tables are absent.
    void Register(const std::string& schema = CatalogueSchema)
    {
        path = folder.File("catalogue.db");
        MakeDatabaseFile(path, schema);
        CSqlEngine::RegisterConnection(path, "LumivexDB", new CSqlLibResource(false, false));
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(CSqlEngine::FindConnection("LumivexDB"), nullptr);
    }
    // The connection is registered under a process-wide name, so one left behind would be found by
    // the next test. This also runs after tests that registered nothing.
    void TearDown() override { CSqlEngine::RemoveConnection("LumivexDB"); }

    int64_t AddPhoto(const wxString& file, int64_t folderNumber)
    {
        // A new object for each call shows that photo numbers come from the database and not from
        // state kept in the object.
        CSqlPhotos photos;
        return photos.GetOrInsertPhotoId(file, folderNumber);
    }

    CTempFolder folder;
    wxString path;
};
}

TEST(OrientationCode, Table)
{
    // The last four rows are refused inputs: an angle between quarter turns, a flag of 2, a
    // negative angle and a negative flag. The valid rows include 90 with upsideDown, 1 * 4 + 2 =
    // 6.
    const CodeCase cases[] = {{0, 0, 0, 0},    {0, 1, 0, 1},  {0, 0, 1, 2},  {90, 0, 1, 6},  {180, 0, 1, 10},
                              {270, 1, 1, 15}, {45, 0, 0, 0}, {90, 2, 0, 0}, {-90, 0, 0, 0}, {90, 0, -1, 0}};
    for (const CodeCase& c : cases)
        EXPECT_EQ(CSqlPhotos::GetOrientationCode(c.angle, c.mirror, c.upsideDown), c.code)
            << c.angle << " " << c.mirror << " " << c.upsideDown;
}

TEST(OrientationCode, AngleAndFlipInvertsTheCode)
{
    int angle = 0, mirror = 0, upsideDown = 0;
    CSqlPhotos::GetAngleAndFlip(6, angle, mirror, upsideDown);
    EXPECT_EQ(angle, 90);
    EXPECT_EQ(mirror, 0);
    EXPECT_EQ(upsideDown, 1);
    // Going through all sixteen codes shows that the two functions are exact inverses, so no two
    // combinations share a code.
    for (int code = 0; code < 16; ++code)
    {
        CSqlPhotos::GetAngleAndFlip(code, angle, mirror, upsideDown);
        EXPECT_EQ(CSqlPhotos::GetOrientationCode(angle, mirror, upsideDown), code);
    }
    for (int64_t outside : {int64_t{16}, int64_t{-1}})
    {
        // 7 is a value the function never writes, so a sum of 21 proves that all three outputs
        // were left alone.
        angle = mirror = upsideDown = 7;
        CSqlPhotos::GetAngleAndFlip(outside, angle, mirror, upsideDown);
        EXPECT_EQ(angle + mirror + upsideDown, 21);
    }
}

TEST_F(CatalogueTest, WithoutCatalogueEveryRequestGivesItsEmptyResult)
{
    // Nothing is registered here: lookups return their presets, and writes report true because a
    // request without a connection gives 0, not the -1 that Run takes for failure.
    CSqlPhotos photos;
    EXPECT_EQ(photos.GetExifOrientation("/x.jpg"), -1);
    EXPECT_TRUE(photos.UpdateExifOrientation("/x.jpg", 4));
    EXPECT_TRUE(photos.InsertExifOrientation("/x.jpg", 4));
    EXPECT_TRUE(photos.GetPhotoPath(1).empty());
    EXPECT_TRUE(photos.GetFolderPhotoPaths(1).empty());
    EXPECT_EQ(photos.GetPhotoId("/x.jpg"), -1);
    // Both lookups and the insert between them run without effect, so the final answer is still
    // the -1 preset.
    EXPECT_EQ(photos.GetOrInsertPhotoId("/x.jpg", 1), -1);
    EXPECT_TRUE(photos.DeletePhoto(1));
    std::vector<CCriteria> list;
    photos.GetPhotoCriteria(list, "/x.jpg");
    EXPECT_TRUE(list.empty());

    CSqlCriteria criteria;
    // Starts as true so that the check below proves the call resets it.
    bool inserted = true;
    // Criteria lookups give 0 without a connection, while a registered catalogue without a match
    // gives -1, as CriteriaAreFoundOrInserted expects.
    EXPECT_EQ(criteria.GetOrInsertCriteriaId(1, 6, "3 Star", inserted), 0);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "nothing"), 0);
    EXPECT_EQ(criteria.GetLastCriteriaId(), 0);
    EXPECT_TRUE(criteria.InsertCriteria(1, 6, "3 Star"));
    EXPECT_TRUE(criteria.DeleteUnusedCriteria());

    CSqlPhotoCriteria links;
    EXPECT_TRUE(links.InsertPhotoCriteria(1, 2));
    EXPECT_TRUE(links.DeletePhotoCriteria(1, 2));
}

TEST_F(CatalogueTest, OrientationIsStoredPerPath)
{
    Register();
    CSqlPhotos photos;
    // The apostrophe would end a quoted SQL literal, so this path works only because it is bound
    // as a value.
    const wxString file = "/photos/O'Brien.jpg";
    EXPECT_EQ(photos.GetExifOrientation(file), -1);
    // No row exists yet, so this update takes the insert branch; the one with 12 below finds a row
    // and changes it.
    EXPECT_TRUE(photos.UpdateExifOrientation(file, 5));
    EXPECT_EQ(photos.GetExifOrientation(file), 5);
    EXPECT_TRUE(photos.UpdateExifOrientation(file, 12));
    EXPECT_EQ(photos.GetExifOrientation(file), 12);

    // Two rows for one path: the last row SQLite returns wins.
    EXPECT_TRUE(photos.InsertExifOrientation(file, 3));
    EXPECT_EQ(photos.GetExifOrientation(file), 3);
}

TEST_F(CatalogueTest, PhotosAndTheirFolders)
{
    Register();
    const int64_t a = AddPhoto("/a/one.jpg", 1);
    const int64_t b = AddPhoto("/a/two.jpg", 1);
    const int64_t c = AddPhoto("/b/three.jpg", 2);
    EXPECT_GT(a, 0);
    // Asking again for the same path and folder must return the existing number and not add a row.
    EXPECT_EQ(AddPhoto("/a/one.jpg", 1), a);

    CSqlPhotos photos;
    EXPECT_EQ(photos.GetPhotoPath(b), "/a/two.jpg");
    // An unknown number gives an empty path, not the "/a/two.jpg" that the same object returned
    // just before.
    EXPECT_TRUE(photos.GetPhotoPath(999).empty());
    EXPECT_EQ(photos.GetFolderPhotoPaths(1), (std::vector<wxString>{"/a/one.jpg", "/a/two.jpg"}));
    // The 0 comes from the column default, since InsertPhoto does not set CriteriaInsert.
    EXPECT_EQ(photos.GetCriteriaInsert("/a/one.jpg"), 0);
    EXPECT_TRUE(photos.SetCriteriaInserted(a));
    EXPECT_EQ(photos.GetCriteriaInsert("/a/one.jpg"), 1);

    EXPECT_TRUE(photos.InsertExifOrientation("/a/two.jpg", 4));
    EXPECT_TRUE(photos.DeletePhoto(b));
    EXPECT_EQ(photos.GetPhotoId("/a/two.jpg"), -1);
    // The orientation row stored three lines above is gone too, which holds only if DeletePhoto
    // removes it before the photo row.
    EXPECT_EQ(photos.GetExifOrientation("/a/two.jpg"), -1);

    EXPECT_TRUE(photos.InsertExifOrientation("/b/three.jpg", 8));
    // Catalogue 1 holds folders 1 and 2, so the photos under both "/a" and "/b" disappear.
    EXPECT_TRUE(photos.DeleteCatalogPhotos(1));
    EXPECT_EQ(photos.GetPhotoId("/a/one.jpg"), -1);
    EXPECT_EQ(photos.GetPhotoId("/b/three.jpg"), -1);
    // Unlike DeletePhoto, the catalogue-wide delete touches only PHOTOS, so the orientation code
    // of this path can still be read.
    EXPECT_EQ(photos.GetExifOrientation("/b/three.jpg"), 8);
    (void)c;
}

TEST_F(CatalogueTest, StatementRejectedBySqliteReportsFailure)
{
    // None of the catalogue tables exist, so SQLite rejects the statements although the connection
    // itself is open.
    Register("CREATE TABLE other (x INTEGER);");
    CSqlPhotos photos;
    EXPECT_FALSE(photos.InsertPhoto("/a.jpg", 1));
    // The failed lookup leaves -1, so the insert is tried and its failure is what gets reported.
    EXPECT_FALSE(photos.UpdateExifOrientation("/a.jpg", 1));
    EXPECT_EQ(photos.GetExifOrientation("/a.jpg"), -1);
    CSqlCriteria criteria;
    EXPECT_FALSE(criteria.InsertCriteria(1, 6, "1 Star"));
    // A rejected query gives 0, the same as having no connection; -1 is the answer of a query that
    // ran and found nothing.
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "1 Star"), 0);
    CSqlPhotoCriteria links;
    EXPECT_FALSE(links.InsertPhotoCriteria(1, 1));
}

TEST_F(CatalogueTest, CriteriaAreFoundOrInserted)
{
    Register();
    CSqlCriteria criteria;
    // With an empty CRITERIA table the last number is -1, where a missing connection gives 0.
    EXPECT_EQ(criteria.GetLastCriteriaId(), -1);
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "3 Star"), -1);
    bool inserted = false;
    const int64_t id = criteria.GetOrInsertCriteriaId(1, 6, "3 Star", inserted);
    EXPECT_TRUE(inserted);
    EXPECT_GT(id, 0);
    // The second call finds the row, returns the same number and sets the flag, true until now,
    // back to false.
    EXPECT_EQ(criteria.GetOrInsertCriteriaId(1, 6, "3 Star", inserted), id);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(criteria.GetLastCriteriaId(), id);

    const int64_t party = criteria.GetOrInsertCriteriaId(1, 2, "Children's party", inserted);
    EXPECT_EQ(criteria.GetCriteriaId(1, 2, "Children's party"), party);
    EXPECT_EQ(criteria.GetCategoryOfLabel(1, "Children's party"), 2);
    // Renaming changes the label and keeps the number, so links that refer to the criterion by
    // number still hold.
    EXPECT_TRUE(criteria.UpdateCriteriaLabel(1, party, "Garden party"));
    EXPECT_EQ(criteria.GetCriteriaId(1, 2, "Garden party"), party);
}

TEST_F(CatalogueTest, CleanupsKeepTheirCategories)
{
    Register();
    CSqlCriteria criteria;
    bool inserted = false;
    // None of the three criteria is linked to a photo, so only their category decides which
    // cleanup removes them.
    const int64_t cat4 = criteria.GetOrInsertCriteriaId(1, 4, "four", inserted);
    const int64_t cat5 = criteria.GetOrInsertCriteriaId(1, 5, "five", inserted);
    const int64_t cat6 = criteria.GetOrInsertCriteriaId(1, 6, "six", inserted);
    // Removes category 4 and leaves category 6 in place.
    EXPECT_TRUE(criteria.DeleteUnusedCriteria());
    EXPECT_EQ(criteria.GetCriteriaId(1, 4, "four"), -1);
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "six"), cat6);
    // This one does remove category 6 but spares category 5.
    criteria.DeleteCriteriaWithoutPhoto();
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "six"), -1);
    EXPECT_EQ(criteria.GetCriteriaId(1, 5, "five"), cat5);
    (void)cat4;
}

TEST_F(CatalogueTest, FolderCleanupKeepsCriteriaSharedWithOtherFolders)
{
    Register();
    const int64_t inA = AddPhoto("/a/1.jpg", 1);
    const int64_t inB = AddPhoto("/b/2.jpg", 2);
    CSqlCriteria criteria;
    bool inserted = false;
    // Three situations are set up: "shared" is linked from folders 1 and 2, "own" only from folder
    // 1, and the rating of category 6 also only from folder 1.
    const int64_t shared = criteria.GetOrInsertCriteriaId(1, 2, "shared", inserted);
    const int64_t own = criteria.GetOrInsertCriteriaId(1, 2, "own", inserted);
    const int64_t rating = criteria.GetOrInsertCriteriaId(1, 6, "2 Star", inserted);
    CSqlPhotoCriteria links;
    EXPECT_TRUE(links.InsertPhotoCriteria(inA, shared));
    EXPECT_TRUE(links.InsertPhotoCriteria(inB, shared));
    EXPECT_TRUE(links.InsertPhotoCriteria(inA, own));
    EXPECT_TRUE(links.InsertPhotoCriteria(inA, rating));
    EXPECT_EQ(criteria.GetFolderCriteriaId(static_cast<int>(own), 1), own);
    EXPECT_EQ(criteria.GetFolderCriteriaId(static_cast<int>(own), 2), -1);

    // Runs while the links are still present. Only "own" goes: "shared" is still used by folder 2,
    // and the rating stays although no photo of another folder uses it.
    EXPECT_TRUE(criteria.DeleteFolderCriteria(1));
    EXPECT_EQ(criteria.GetCriteriaId(1, 2, "shared"), shared);
    EXPECT_EQ(criteria.GetCriteriaId(1, 2, "own"), -1);
    EXPECT_EQ(criteria.GetCriteriaId(1, 6, "2 Star"), rating);

    // Removes the links of folder 1 alone, so the photo in folder 2 still leads to "shared".
    EXPECT_TRUE(links.DeleteFolderLinks(1));
    EXPECT_EQ(criteria.GetPhotoCriteriaId(static_cast<int>(inA), 2), -1);
    EXPECT_EQ(criteria.GetPhotoCriteriaId(static_cast<int>(inB), 2), shared);
}

TEST_F(CatalogueTest, PhotoCriteriaAreAppendedToTheCallersList)
{
    Register();
    const int64_t photo = AddPhoto("/a/1.jpg", 1);
    CSqlCriteria criteria;
    bool inserted = false;
    const int64_t place = criteria.GetOrInsertCriteriaId(1, 1, "Paris", inserted);
    // Linked to the photo like "Paris", so its absence from the first result is due to the query's
    // label filter.
    const int64_t nowhere = criteria.GetOrInsertCriteriaId(1, 1, "Not Geolocalized", inserted);
    CSqlPhotoCriteria links;
    links.InsertPhotoCriteria(photo, place);
    links.InsertPhotoCriteria(photo, nowhere);

    CSqlPhotos photos;
    std::vector<CCriteria> list;
    photos.GetPhotoCriteria(list, "/a/1.jpg");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].GetLibelle(), "Paris");
    EXPECT_EQ(list[0].GetNumCategorie(), 1);
    // The list is passed in again without being emptied, so "Paris" is now in it twice.
    photos.GetPhotoCriteria(list, "/a/1.jpg");
    EXPECT_EQ(list.size(), 2u);
    photos.GetPhotoCriteriaOfCategory(list, "/a/1.jpg", 1);
    // The category query has no label filter and adds both criteria of category 1: 2 + 2 = 4.
    EXPECT_EQ(list.size(), 4u);
}

TEST_F(CatalogueTest, SavePhotoCriteriaReplacesTheCriterionOfEachCategory)
{
    Register();
    const int64_t photo = AddPhoto("/a/1.jpg", 1);
    CCriteriaItem rating{"4 Star", 6};
    CPhotoCriteriaList list;
    list.numPhoto = static_cast<int>(photo);
    list.numCatalog = 1;
    // The list holds a pointer to the local rating, so the number and the inserted flag set while
    // saving can be read from it afterwards. The rating must outlive the list's use.
    list.criteriaList.push_back(&rating);

    bool changed = false;
    EXPECT_TRUE(CSqlPhotoCriteria().SavePhotoCriteria(list, changed, true));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(rating.inserted);
    CSqlCriteria criteria;
    EXPECT_EQ(criteria.GetPhotoCriteriaId(static_cast<int>(photo), 6), rating.numCriteria);
    CSqlPhotos photos;
    // The flag in PHOTOS went from its default 0 to 1 during the save with true as the third
    // argument.
    EXPECT_EQ(photos.GetCriteriaInsert("/a/1.jpg"), 1);

    // The same criterion again: links unchanged, flag untouched.
    changed = false;
    const int64_t first = rating.numCriteria;
    EXPECT_TRUE(CSqlPhotoCriteria().SavePhotoCriteria(list, changed, false));
    EXPECT_FALSE(changed);
    EXPECT_EQ(rating.numCriteria, first);

    // Another rating replaces the old link.
    rating.libelle = "5 Star";
    const int folderNumber = 1;
    EXPECT_TRUE(CSqlPhotoCriteria().SavePhotoCriteria(list, changed, false, &folderNumber));
    EXPECT_TRUE(changed);
    EXPECT_EQ(criteria.GetPhotoCriteriaId(static_cast<int>(photo), 6), rating.numCriteria);
    EXPECT_NE(rating.numCriteria, first);
}
