/*
 * Declares the query class and the plain row types it returns by value, so results stay valid
 * after the next query.
 */
#pragma once
// Read-only questions of the catalogue "LumivexDB" that join faces, labels
// and catalogue pictures.
#include <vector>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

namespace Lumivex::Sqlite
{
// numFace is the number of a detected face when it comes from GetFacesOfPhoto, and the number of a
// label in the other queries.
struct CFaceLabelRow
{
    int numFace = 0;
    wxString faceName;
    int isSelectable = 0;
};

struct CLabelPhotoRow
{
    int numFace = 0;
    int numPhoto = 0;
    wxString fullPath;
};

class CSqlFindFacePhoto : public CSqlExecuteRequest
{
public:
    CSqlFindFacePhoto();
    ~CSqlFindFacePhoto() override = default;

    int ProcessResult(CSqlRowReader& reader) override;

    // Only numFace is filled.
    std::vector<CFaceLabelRow> GetFacesOfPhoto(const wxString& path);
    std::vector<CFaceLabelRow> GetLabelsOfPhoto(const wxString& path);
    std::vector<CFaceLabelRow> GetAllLabels();
    std::vector<CFaceLabelRow> GetSelectableLabels();
    std::vector<int> GetFacesWithoutLabel();
    std::vector<wxString> GetPhotosWithoutFace();
    // Faces of the label scoring above threshold percent.
    std::vector<CLabelPhotoRow> GetPhotosOfLabel(int numFaceCompatible, double thresholdPercent);

private:
    std::vector<CFaceLabelRow> QueryLabels(const wxString& sql, const CSqlValues& values = {});

    std::vector<wxString> resultTexts;
    std::vector<CFaceLabelRow> resultLabels;
    std::vector<CLabelPhotoRow> resultPhotos;
    std::vector<int> resultNumbers;
    // Tells ProcessResult which vector to fill: 0 texts, 2 labels, 3 photos, 5 numbers. With other
    // values the rows are just counted.
    int readMode = 0;
};
}
