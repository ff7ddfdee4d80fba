/*
 * Answers questions across faces, labels and catalogue pictures with one SELECT each. A query
 * method picks a readMode, empties the matching result vector and runs its statement;
 * ProcessResult turns the rows into entries of that vector, and the caller gets a copy. The
 * members are shared scratch space, so mode and clearing must come before the query.
 */
#include "libFiltre/SqlFindFacePhoto.h"
#include "libFiltre/SqlFaceNumber.h"

namespace Lumivex::Sqlite
{
CSqlFindFacePhoto::CSqlFindFacePhoto() : CSqlExecuteRequest("LumivexDB")
{
}

int CSqlFindFacePhoto::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        switch (readMode)
        {
        case 0:
            resultTexts.push_back(reader.GetText(0));
            break;
        case 2:
        {
            CFaceLabelRow row;
            row.numFace = reader.GetIntValue(0);
            // GetFacesOfPhoto selects one column and shares this mode with the three-column label
            // queries; the count checks leave its faceName empty and isSelectable at 0.
            if (reader.GetColumnCount() > 1)
                row.faceName = reader.GetText(1);
            if (reader.GetColumnCount() > 2)
                row.isSelectable = reader.GetIntValue(2);
            resultLabels.push_back(row);
            break;
        }
        case 3:
        {
            CLabelPhotoRow row;
            row.numFace = reader.GetIntValue(0);
            row.fullPath = reader.GetText(1);
            row.numPhoto = reader.GetIntValue(2);
            resultPhotos.push_back(row);
            break;
        }
        case 5:
            resultNumbers.push_back(reader.GetIntValue(0));
            break;
        default:
            break;
        }
        ++rows;
    }
    return rows;
}

std::vector<CFaceLabelRow> CSqlFindFacePhoto::QueryLabels(const wxString& sql, const CSqlValues& values)
{
    readMode = 2;
    resultLabels.clear();
    ExecuteRequest(sql, values);
    return resultLabels;
}

std::vector<CFaceLabelRow> CSqlFindFacePhoto::GetFacesOfPhoto(const wxString& path)
{
    return QueryLabels("SELECT NumFace FROM FACEPHOTO WHERE FullPath = ?", {path});
}

// Reads from the inside out: the path gives the faces, the faces give their labels, the labels
// give the names. A label is itself numbered like a face, hence NumFace on one side and
// NumFaceCompatible on the other. Two faces of one label do not repeat its row.
std::vector<CFaceLabelRow> CSqlFindFacePhoto::GetLabelsOfPhoto(const wxString& path)
{
    return QueryLabels("SELECT NumFace, FaceName, isSelectable FROM FACE_NAME WHERE NumFace in "
                       "(SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace in "
                       "(SELECT NumFace FROM FACEPHOTO WHERE FullPath = ?))",
                       {path});
}

std::vector<CFaceLabelRow> CSqlFindFacePhoto::GetAllLabels()
{
    return QueryLabels("SELECT NumFace, FaceName, isSelectable FROM FACE_NAME Order By FaceName");
}

// Unlike GetAllLabels, leaves out labels that no face is paired with any more.
std::vector<CFaceLabelRow> CSqlFindFacePhoto::GetSelectableLabels()
{
    return QueryLabels("SELECT NumFace, FaceName, isSelectable FROM FACE_NAME WHERE isSelectable = 1 and NumFace in "
                       "(select DISTINCT NumFaceCompatible from FACE_RECOGNITION)");
}

std::vector<int> CSqlFindFacePhoto::GetFacesWithoutLabel()
{
    readMode = 5;
    resultNumbers.clear();
    ExecuteRequest("SELECT FACEPHOTO.NumFace FROM FACEPHOTO WHERE FACEPHOTO.NumFace not in"
                   "(SELECT DISTINCT NumFace From FACE_RECOGNITION)");
    return resultNumbers;
}

std::vector<wxString> CSqlFindFacePhoto::GetPhotosWithoutFace()
{
    readMode = 0;
    resultTexts.clear();
    ExecuteRequest("SELECT FullPath FROM PHOTOS WHERE FullPath not in (select distinct FullPath FROM FACEPHOTO)");
    return resultTexts;
}

std::vector<CLabelPhotoRow> CSqlFindFacePhoto::GetPhotosOfLabel(int numFaceCompatible, double thresholdPercent)
{
    readMode = 3;
    resultPhotos.clear();
    // The threshold travels as a whole number and is divided back in the SQL: 80 percent becomes
    // 0.8, is bound as 800000 and compared as 0.8. Dividing by 1000000.0 and not by an integer
    // keeps the fraction.
    const int64_t threshold = ToMillionths(thresholdPercent * 0.01);
    // The inner joins drop faces whose picture has no row in PHOTOS. A picture holding two
    // matching faces comes back twice, once per face.
    ExecuteRequest("SELECT FACE_RECOGNITION.NumFace, FACEPHOTO.FullPath, PHOTOS.NumPhoto FROM FACE_RECOGNITION "
                   "INNER JOIN FACEPHOTO ON FACEPHOTO.NumFace = FACE_RECOGNITION.NumFace "
                   "INNER JOIN PHOTOS ON PHOTOS.FullPath = FACEPHOTO.FullPath "
                   "WHERE FACE_RECOGNITION.NumFaceCompatible = ? AND FACEPHOTO.Pertinence > ? / 1000000.0",
                   {numFaceCompatible, threshold});
    return resultPhotos;
}
}
