#pragma once
// Face-to-label pairs (FACE_RECOGNITION) of the catalogue "LumivexDB".
#include <vector>
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
class CSqlFaceRecognition : public CSqlExecuteRequest
{
public:
    CSqlFaceRecognition();
    ~CSqlFaceRecognition() override = default;

    int ProcessResult(CSqlRowReader& reader) override;

    // False only on an SQL error.
    bool InsertFaceRecognition(int numFace, int numFaceCompatible);
    bool UpdateFaceRecognition(int numFace, int numFaceCompatible);
    bool MoveFaceRecognition(int oldLabel, int newLabel);
    // Always true.
    bool DeleteFaceRecognition(int numFace);
    bool DeleteAllFaceRecognition();

    // 0 when the face is in no group.
    int GetCompatibleFace(int numFace);
    std::vector<int> GetAllFaceNumbers();

private:
    bool Run(const wxString& sql, const CSqlValues& values = {});

    std::vector<int> resultNumbers;
    int resultInt = 0;
    int readMode = 0;
};
}
