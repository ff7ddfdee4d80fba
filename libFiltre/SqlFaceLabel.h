#pragma once
// Face labels (FACE_NAME) of the catalogue "LumivexDB" and a few
// single-number questions about faces and labels.
#include <vector>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
class CSqlFaceLabel : public CSqlExecuteRequest
{
public:
    CSqlFaceLabel();
    ~CSqlFaceLabel() override = default;

    int ProcessResult(CSqlRowReader& reader) override;

    // False only on an SQL error.
    bool InsertFaceLabel(int numFace, const wxString& faceName, int isSelectable);
    bool UpdateFaceName(int numFace, const wxString& faceName);
    bool UpdateFaceSelectable(int numFace, int isSelectable);
    bool UpdateFaceNumber(int oldNumFace, int newNumFace);
    bool DeleteFaceLabel(int numFace);
    bool DeleteAllFaceLabels();

    std::vector<int> GetFaceLabelIds();
    // Labels whose own face is no longer in FACEPHOTO.
    std::vector<int> GetOrphanLabelIds();
    // Without a row the object's previous answer stays.
    wxString GetFaceName(int numFace);
    // -1 when the face is in no group.
    int GetCompatibleFace(int numFace);
    int GetLastFaceNumber();
    int GetFaceNumberByName(const wxString& faceName);

private:
    bool Run(const wxString& sql, const CSqlValues& values = {});

    int readMode = 0;
    wxString resultText;
    std::vector<int> resultNumbers;
    int resultInt = 0;
};
}
