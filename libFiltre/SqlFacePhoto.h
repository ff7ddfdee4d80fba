#pragma once
// Detected faces of the catalogue "LumivexDB" (FACEPHOTO, FACEVIDEO,
// FACE_PROCESSING), their pictures in the per-user "Face" folder, and the
// deletions that keep labels and recognition pairs consistent.
#include <cstdint>
#include <utility>
#include <vector>
#include <wx/image.h>
#include <wx/string.h>
#include "database/SqlExecuteRequest.h"

class CPicture;

namespace Lumivex::Sqlite
{
class CSqlFacePhoto : public CSqlExecuteRequest
{
public:
    CSqlFacePhoto();
    ~CSqlFacePhoto() override = default;

    int ProcessResult(CSqlRowReader& reader) override;

    // Stores the face row (pertinence with six decimals) and its JPEG;
    // the face number (0 without a catalogue, whose JPEG is face 0's).
    int InsertFace(const wxString& path, int numberFace, int width, int height, double pertinence, const uint8_t* jpeg,
                   int size);
    // Changed rows, -1 on an SQL error.
    int InsertFaceVideo(int numFace, int videoPosition);
    int InsertFaceProcessing(const wxString& path);

    // 0 when none.
    int GetFaceNumber(const wxString& path, int numberFace);
    int GetVideoPosition(int numFace);
    // -1 when the face is in no group.
    int GetFaceLabel(int numFace);
    // (face, label) pairs by label.
    std::vector<std::pair<int, int>> GetAllFaceRecognition();
    std::vector<int> GetAllFaceNumbers();
    std::vector<int> GetLabelsOfFaces();
    std::vector<int> GetLabelsOfOtherFaces(int numFace);
    std::vector<wxString> GetPhotosWithoutFace();
    // Catalogue pictures not yet searched for faces.
    std::vector<wxString> GetPhotosToProcess();

    // The stored face upright, or the placeholder picture when its file
    // is missing (the face is then deleted) or unreadable (its rows stay).
    wxImage GetFacePicture(int numFace);
    // Owned by the caller; null when the file is missing or unreadable.
    CPicture* LoadFacePicture(int numFace);

    // Removes the face's files and rows; a label named after it passes to
    // the smallest remaining face of its group, or goes with its last face.
    void DeleteFace(int numFace);
    bool DeleteFacesOfFile(const wxString& path);
    // The label, its faces, their files and rows.
    bool DeleteLabel(int numLabel);
    // Drops every face of the picture holding the face and marks the
    // picture as searched.
    void ResetPictureOfFace(int numFace);
    int DeleteFacesOfPhotoNumbers(const std::vector<int>& photoNumbers);
    int DeleteFacesOfFiles(const std::vector<wxString>& paths);
    void RelabelOrphanLabels();
    void DeleteOrphanFaceLabels();
    int DeleteAllFaceProcessing();
    // Empties the face folder and every face table but FACE_PROCESSING;
    // false when a statement failed.
    bool DeleteAllFaces();

private:
    static void RemoveFaceFiles(int numFace);

    int resultInt = 0;
    int readMode = 0;
    wxString resultText;
    std::vector<wxString> resultTexts;
    std::vector<int> resultFaces;
    std::vector<std::pair<int, int>> resultPairs;
    std::vector<int> resultNumbers;
};
}
