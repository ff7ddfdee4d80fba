/*
 * Reads and edits the rows of FACE_NAME with bound values, and answers small questions about face
 * numbers. A query method sets readMode and clears or presets the matching result member, then
 * ExecuteRequest has the rows delivered to ProcessResult, which stores them there. Because the
 * mode and results are members, one object can serve only one query at a time.
 */
#include "libFiltre/SqlFaceLabel.h"

namespace Lumivex::Sqlite
{
CSqlFaceLabel::CSqlFaceLabel() : CSqlExecuteRequest("LumivexDB")
{
}

int CSqlFaceLabel::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        // Modes 0 and 2 overwrite their member at each row, so the last row wins; mode 1 gathers
        // every row.
        switch (readMode)
        {
        case 0:
            resultText = reader.GetText(0);
            break;
        case 1:
            resultNumbers.push_back(reader.GetIntValue(0));
            break;
        case 2:
            resultInt = reader.GetIntValue(0);
            break;
        default:
            break;
        }
        ++rows;
    }
    return rows;
}

bool CSqlFaceLabel::Run(const wxString& sql, const CSqlValues& values)
{
    return ExecuteRequestWithNoResult(sql, values) != -1;
}

bool CSqlFaceLabel::InsertFaceLabel(int numFace, const wxString& faceName, int isSelectable)
{
    return Run("INSERT INTO FACE_NAME (NumFace, FaceName, isSelectable) VALUES (?, ?, ?)",
               {numFace, faceName, isSelectable});
}

bool CSqlFaceLabel::UpdateFaceName(int numFace, const wxString& faceName)
{
    return Run("UPDATE FACE_NAME SET FaceName = ? WHERE NumFace = ?", {faceName, numFace});
}

bool CSqlFaceLabel::UpdateFaceSelectable(int numFace, int isSelectable)
{
    return Run("UPDATE FACE_NAME SET isSelectable = ? WHERE NumFace = ?", {isSelectable, numFace});
}

bool CSqlFaceLabel::UpdateFaceNumber(int oldNumFace, int newNumFace)
{
    // Values bind in the order of the question marks, so the new number comes before the old one.
    return Run("UPDATE FACE_NAME SET NumFace = ? WHERE NumFace = ?", {newNumFace, oldNumFace});
}

bool CSqlFaceLabel::DeleteFaceLabel(int numFace)
{
    return Run("DELETE FROM FACE_NAME WHERE NumFace = ?", {numFace});
}

bool CSqlFaceLabel::DeleteAllFaceLabels()
{
    return Run("DELETE FROM FACE_NAME");
}

std::vector<int> CSqlFaceLabel::GetFaceLabelIds()
{
    readMode = 1;
    resultNumbers.clear();
    ExecuteRequest("SELECT NumFace FROM FACE_NAME");
    return resultNumbers;
}

std::vector<int> CSqlFaceLabel::GetOrphanLabelIds()
{
    // A label counts as an orphan even while its group has other faces: with face 5 gone and face
    // 9 still in group 5, label 5 is returned.
    readMode = 1;
    resultNumbers.clear();
    ExecuteRequest("SELECT NumFace FROM FACE_NAME WHERE NumFace not in (select NumFace From FacePhoto)");
    return resultNumbers;
}

wxString CSqlFaceLabel::GetFaceName(int numFace)
{
    readMode = 0;
    ExecuteRequest("SELECT FaceName FROM FACE_NAME WHERE NumFace = ?", {numFace});
    return resultText;
}

int CSqlFaceLabel::GetCompatibleFace(int numFace)
{
    // Preset because ProcessResult leaves resultInt alone when there is no row; otherwise an
    // earlier answer would come back.
    resultInt = -1;
    readMode = 2;
    ExecuteRequest("SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = ?", {numFace});
    return resultInt;
}

int CSqlFaceLabel::GetLastFaceNumber()
{
    resultInt = -1;
    readMode = 2;
    ExecuteRequest("SELECT NumFace FROM FACEPHOTO ORDER BY NumFace desc LIMIT 1");
    return resultInt;
}

int CSqlFaceLabel::GetFaceNumberByName(const wxString& faceName)
{
    resultInt = -1;
    readMode = 2;
    ExecuteRequest("SELECT NumFace FROM FACE_NAME WHERE FaceName = ?", {faceName});
    return resultInt;
}
}
