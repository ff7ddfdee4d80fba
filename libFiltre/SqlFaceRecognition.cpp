/*
 * Keeps the pairs that tie a face to its label, with one SQL statement per method. The reading
 * methods set readMode and reset their result member before the query runs, because ProcessResult
 * decides by that mode where the first column of each row goes.
 */
#include "libFiltre/SqlFaceRecognition.h"

namespace Lumivex::Sqlite
{
CSqlFaceRecognition::CSqlFaceRecognition() : CSqlExecuteRequest("LumivexDB")
{
}

int CSqlFaceRecognition::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        if (readMode == 0)
            resultNumbers.push_back(reader.GetIntValue(0));
        else if (readMode == 1)
            resultInt = reader.GetIntValue(0);
        ++rows;
    }
    return rows;
}

bool CSqlFaceRecognition::Run(const wxString& sql, const CSqlValues& values)
{
    // -1 is the error value, so a statement that changes no row still counts as success.
    return ExecuteRequestWithNoResult(sql, values) != -1;
}

bool CSqlFaceRecognition::InsertFaceRecognition(int numFace, int numFaceCompatible)
{
    return Run("INSERT INTO FACE_RECOGNITION (NumFace, NumFaceCompatible) VALUES (?, ?)", {numFace, numFaceCompatible});
}

bool CSqlFaceRecognition::UpdateFaceRecognition(int numFace, int numFaceCompatible)
{
    return Run("UPDATE FACE_RECOGNITION SET NumFaceCompatible = ? WHERE NumFace = ?", {numFaceCompatible, numFace});
}

// Moves a whole group at once: each face paired with oldLabel gets newLabel, whereas
// UpdateFaceRecognition changes the pair of one face.
bool CSqlFaceRecognition::MoveFaceRecognition(int oldLabel, int newLabel)
{
    return Run("UPDATE FACE_RECOGNITION SET NumFaceCompatible = ? WHERE NumFaceCompatible = ?", {newLabel, oldLabel});
}

bool CSqlFaceRecognition::DeleteFaceRecognition(int numFace)
{
    ExecuteRequest("DELETE FROM FACE_RECOGNITION WHERE NumFace = ?", {numFace});
    return true;
}

bool CSqlFaceRecognition::DeleteAllFaceRecognition()
{
    ExecuteRequest("DELETE FROM FACE_RECOGNITION");
    return true;
}

int CSqlFaceRecognition::GetCompatibleFace(int numFace)
{
    // Reset first, so that a face without a row yields 0 and not the answer of an earlier call.
    resultInt = 0;
    readMode = 1;
    ExecuteRequest("SELECT NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = ?", {numFace});
    return resultInt;
}

std::vector<int> CSqlFaceRecognition::GetAllFaceNumbers()
{
    readMode = 0;
    resultNumbers.clear();
    ExecuteRequest("SELECT distinct NumFace FROM FACE_RECOGNITION");
    return resultNumbers;
}
}
