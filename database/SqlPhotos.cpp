/*
 * Turns photo, folder, criteria and orientation requests into SQL text plus bound values, and
 * hands both to the base class. A lookup first stores in resultKind how its rows are to be read
 * and presets its result member, then calls ExecuteRequest; ProcessResult fills that member from
 * the rows, and the lookup returns it. The preset is therefore the answer when no row arrives.
 * Writes go through Run, which reduces the row count to success or failure. Since the result
 * members are shared by the lookups of one object, a call overwrites what an earlier one of the
 * same kind left there.
 */
#include "database/SqlPhotos.h"

namespace Lumivex::Sqlite
{
CSqlPhotos::CSqlPhotos(CSqlLib* lib, bool use) : CSqlExecuteRequest("LumivexDB")
{
    connection = lib;
    useConnection = use;
}

void CSqlPhotos::GetAngleAndFlip(int64_t code, int& angle, int& mirror, int& upsideDown)
{
    // An unpacked example: code 6 gives 6 / 4 = 1, so angle 90; bit 0 is 0, so mirror 0; bit 1 is
    // 1, so upsideDown 1.
    if (code < 0 || code > 15)
        return;
    angle = static_cast<int>(code / 4) * 90;
    mirror = static_cast<int>(code & 1);
    upsideDown = static_cast<int>((code >> 1) & 1);
}

int CSqlPhotos::GetOrientationCode(int angle, int mirror, int upsideDown)
{
    // The division below would quietly round an angle such as 45 down to 0, so only exact quarter
    // turns pass. The 0 returned for refused input is also the code of angle 0 without flips.
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return 0;
    if ((mirror != 0 && mirror != 1) || (upsideDown != 0 && upsideDown != 1))
        return 0;
    // The angle takes the bits above the two flags: 270 with both flags set gives 3 * 4 + 1 + 2 =
    // 15, the highest code.
    return (angle / 90) * 4 + mirror + 2 * upsideDown;
}

bool CSqlPhotos::Run(const wxString& sql, const CSqlValues& values)
{
    // Only -1 counts as failure. A statement that matched no row gives 0 and so reports true, as
    // does a request made without a connection.
    return ExecuteRequestWithNoResult(sql, values) != -1;
}

int CSqlPhotos::GetExifOrientation(const wxString& path)
{
    resultKind = Code;
    // The preset must come before the request: when no row is read, ProcessResult leaves
    // codeResult alone and a value from an earlier call would be returned.
    codeResult = -1;
    ExecuteRequest("SELECT Exif FROM PHOTO_EXIF WHERE FullPath = ?", {path});
    return static_cast<int>(codeResult);
}

bool CSqlPhotos::InsertExifOrientation(const wxString& path, int64_t code)
{
    return Run("INSERT INTO PHOTO_EXIF (FullPath, Exif) VALUES (?, ?)", {path, code});
}

bool CSqlPhotos::UpdateExifOrientation(const wxString& path, int64_t code)
{
    // PHOTO_EXIF is looked up first because an UPDATE on a path without a row would change nothing
    // and still report success.
    if (GetExifOrientation(path) == -1)
        return InsertExifOrientation(path, code);
    return Run("UPDATE PHOTO_EXIF SET Exif = ? WHERE FullPath = ?", {code, path});
}

int64_t CSqlPhotos::GetPhotoId(const wxString& path)
{
    resultKind = Number;
    numberResult = -1;
    ExecuteRequest("SELECT NumPhoto FROM PHOTOS WHERE FullPath = ?", {path});
    return numberResult;
}

int64_t CSqlPhotos::GetPhotoIdInFolder(const wxString& path, int64_t folder)
{
    // The same path may be stored under several folders, so the folder number narrows the search
    // that GetPhotoId makes by path alone.
    resultKind = Number;
    numberResult = -1;
    ExecuteRequest("SELECT NumPhoto FROM PHOTOS WHERE FullPath = ? AND NumFolderCatalog = ?", {path, folder});
    return numberResult;
}

bool CSqlPhotos::InsertPhoto(const wxString& path, int64_t folder)
{
    return Run("INSERT INTO PHOTOS (NumFolderCatalog, FullPath) VALUES (?, ?)", {folder, path});
}

int64_t CSqlPhotos::GetOrInsertPhotoId(const wxString& path, int64_t folder)
{
    resultKind = Number;
    // Looking before inserting keeps a repeated call with the same path and folder from adding a
    // second row.
    int64_t number = GetPhotoIdInFolder(path, folder);
    if (number == -1)
    {
        InsertPhoto(path, folder);
        // Run tells only whether the insert worked, not which number the row received, so the row
        // is read back. If the insert failed, this second lookup gives -1 and the caller receives
        // that.
        number = GetPhotoIdInFolder(path, folder);
    }
    return number;
}

wxString CSqlPhotos::GetPhotoPath(int64_t photo)
{
    resultKind = SinglePath;
    // An unknown photo number must give an empty text, not the path found by the previous call.
    pathResult.clear();
    ExecuteRequest("SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?", {photo});
    return pathResult;
}

std::vector<wxString> CSqlPhotos::GetFolderPhotoPaths(int64_t folder)
{
    resultKind = PathList;
    // ProcessResult appends to pathList, so without this the paths of an earlier folder would be
    // returned as well.
    pathList.clear();
    ExecuteRequest("SELECT FullPath FROM PHOTOS WHERE NUMFOLDERCATALOG = ?", {folder});
    // The caller gets a copy; the member keeps its content until the next call clears it.
    return pathList;
}

int CSqlPhotos::GetCriteriaInsert(const wxString& path)
{
    resultKind = Number;
    // A path without a row gives -1, which callers can tell from the 0 of a photo whose flag is
    // not set.
    numberResult = -1;
    ExecuteRequest("SELECT CriteriaInsert FROM PHOTOS WHERE FullPath = ?", {path});
    return static_cast<int>(numberResult);
}

bool CSqlPhotos::SetCriteriaInserted(int64_t photo)
{
    return Run("UPDATE PHOTOS SET CriteriaInsert = 1 WHERE NumPhoto = ?", {photo});
}

bool CSqlPhotos::DeletePhoto(int64_t photo)
{
    // Orientation rows are keyed by path, so the path is found through PHOTOS. This has to run
    // before the photo row is deleted, or the subquery would find nothing. Its outcome is not part
    // of the returned value.
    Run("DELETE FROM PHOTO_EXIF WHERE FullPath IN (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)", {photo});
    return Run("DELETE FROM PHOTOS WHERE NumPhoto = ?", {photo});
}

bool CSqlPhotos::DeleteFolderPhotos(int64_t folder)
{
    // Same order as in DeletePhoto: the subquery needs the folder's photo rows to be still there.
    Run("DELETE FROM PHOTO_EXIF WHERE FullPath IN (SELECT FullPath FROM PHOTOS WHERE NumFolderCatalog = ?)", {folder});
    return Run("DELETE FROM PHOTOS WHERE NumFolderCatalog = ?", {folder});
}

bool CSqlPhotos::DeleteCatalogPhotos(int64_t catalog)
{
    // The photos are reached through FOLDERCATALOG, so the catalogue's folder rows must still
    // exist when this is called.
    return Run("DELETE FROM PHOTOS WHERE NumFolderCatalog IN "
               "(SELECT NumFolderCatalog FROM FOLDERCATALOG WHERE NumCatalog = ?)",
               {catalog});
}

void CSqlPhotos::DeletePhotoByPath(const wxString& path)
{
    Run("DELETE FROM PHOTOS WHERE FullPath = ?", {path});
}

void CSqlPhotos::GetPhotoCriteria(std::vector<CCriteria>& list, const wxString& path)
{
    resultKind = CriteriaRows;
    // ProcessResult writes straight into the caller's list through this pointer, which is valid
    // only during the request.
    criteriaTarget = &list;
    // DISTINCT gives a criterion once even if it is linked twice or the path is stored in two
    // folders. The comparison with the label also drops criteria whose Libelle is NULL, since SQL
    // does not treat that comparison as true.
    ExecuteRequest("SELECT DISTINCT c.NumCriteria, c.NumCategorie, c.Libelle FROM CRITERIA c "
                   "JOIN PHOTOSCRITERIA pc ON pc.NumCriteria = c.NumCriteria "
                   "JOIN PHOTOS p ON p.NumPhoto = pc.NumPhoto "
                   "WHERE p.FullPath = ? AND c.Libelle <> ?",
                   {path, wxString("Not Geolocalized")});
    // Cleared so that no pointer to the caller's list outlives the call.
    criteriaTarget = nullptr;
}

void CSqlPhotos::GetPhotoCriteriaOfCategory(std::vector<CCriteria>& list, const wxString& path, int category)
{
    resultKind = CriteriaRows;
    criteriaTarget = &list;
    // Filters by category alone: the "Not Geolocalized" label that GetPhotoCriteria leaves out is
    // returned here if it belongs to the category.
    ExecuteRequest("SELECT DISTINCT c.NumCriteria, c.NumCategorie, c.Libelle FROM CRITERIA c "
                   "JOIN PHOTOSCRITERIA pc ON pc.NumCriteria = c.NumCriteria "
                   "JOIN PHOTOS p ON p.NumPhoto = pc.NumPhoto "
                   "WHERE p.FullPath = ? AND c.NumCategorie = ?",
                   {path, category});
    criteriaTarget = nullptr;
}

// Reads the columns in the order the SELECT of the current resultKind lists them, so a changed
// column list needs a change here too. The returned value is the number of rows read.
int CSqlPhotos::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        ++rows;
        switch (resultKind)
        {
        case Number:
            // Single-value kinds overwrite on each row, so the last row wins when several match.
            numberResult = reader.GetInt64Value(0);
            break;
        case CriteriaRows:
            // The rows are still stepped and counted when there is no list to fill.
            if (criteriaTarget != nullptr)
            {
                CCriteria criteria;
                criteria.SetNumCriteria(reader.GetIntValue(0));
                criteria.SetNumCategorie(reader.GetIntValue(1));
                criteria.SetLibelle(reader.GetText(2));
                criteriaTarget->push_back(criteria);
            }
            break;
        case PathList:
            pathList.push_back(reader.GetText(0));
            break;
        case SinglePath:
            pathResult = reader.GetText(0);
            break;
        case Code:
            codeResult = reader.GetInt64Value(0);
            break;
        }
    }
    return rows;
}
}
