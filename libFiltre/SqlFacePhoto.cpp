/*
 * Keeps the catalogue's faces, their groups and their thumbnail files in step. Queries choose a
 * readMode that tells ProcessResult which member receives the rows, so parallel work gives each
 * task its own request object. A group is named by the number of one of its faces, held as
 * NumFaceCompatible in FACE_RECOGNITION and as NumFace in FACE_NAME. Deleting that face therefore
 * ends in RelabelOrphanLabels, which renames the group after its smallest remaining face, one run
 * at a time under a mutex.
 */
#include "libFiltre/SqlFacePhoto.h"

#include <mutex>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "database/SqlPhotos.h"
#include "libFiltre/SqlFaceLabel.h"
#include "libFiltre/SqlFaceNumber.h"
#include "libFiltre/SqlFaceRecognition.h"
#include "libFiltre/SqlFindFacePhoto.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"

namespace Lumivex::Sqlite
{
namespace
{
// Stricter than DeleteFacelessLabels: when face 5 is gone but face 9 is still in group 5, this
// removes label 5 and the other statement keeps it.
const char* const DeleteOrphanLabels = "DELETE FROM FACE_NAME WHERE NumFace not in (select NumFace from FACEPHOTO)";
// Gives one row per face, NULL when no recognition row names that face as its group. The alias is
// misleading: the column holds a NumFace. The text ends at the outer FROM so that a WHERE clause
// can be appended.
const char* const LabelsOfFaces = "SELECT (Select NumFace FROM FACE_RECOGNITION WHERE "
                                  "FACE_RECOGNITION.NumFaceCompatible = FACEPHOTO.NumFace) as NumFaceCompatible "
                                  "FROM FACEPHOTO";

// Labels without any remaining face; a label whose own face is gone
// but whose group lives on waits for its relabelling instead.
const char* const DeleteFacelessLabels =
    "DELETE FROM FACE_NAME WHERE NumFace not in (select NumFace from FACEPHOTO) AND NumFace not in "
    "(select NumFaceCompatible from FACE_RECOGNITION where NumFace in (select NumFace from FACEPHOTO))";

// Relabelling reads and then rewrites labels: two runs at once (the
// bulk deletions run DeleteFace in parallel) would tear a group apart.
std::mutex relabelMutex;

void RemoveIfPresent(const wxString& path)
{
    if (wxFileExists(path))
        wxRemoveFile(path);
}

// Failure gives an invalid image, which callers detect with IsOk.
wxImage ReadPicture(const wxString& path)
{
    CPicture picture;
    picture.LoadFile(path);
    return picture.IsOk() ? picture.GetwxImage() : wxImage();
}
}

CSqlFacePhoto::CSqlFacePhoto() : CSqlExecuteRequest("LumivexDB")
{
}

int CSqlFacePhoto::ProcessResult(CSqlRowReader& reader)
{
    int rows = 0;
    while (reader.Next())
    {
        // Mode 2 keeps the last row only, while modes 4, 5 and 7 append, so their lists must be
        // cleared before the query. Mode 1 does both, serving callers that want one text as well
        // as those that want the list.
        switch (readMode)
        {
        case 1:
            resultText = reader.GetText(0);
            resultTexts.push_back(resultText);
            break;
        case 2:
            resultInt = reader.GetIntValue(0);
            break;
        case 4:
            resultNumbers.push_back(reader.GetIntValue(0));
            break;
        case 5:
            resultPairs.emplace_back(reader.GetIntValue(0), reader.GetIntValue(1));
            break;
        case 7:
            resultFaces.push_back(reader.GetIntValue(0));
            break;
        default:
            break;
        }
        ++rows;
    }
    return rows;
}

int CSqlFacePhoto::InsertFace(const wxString& path, int numberFace, int width, int height, double pertinence,
                              const uint8_t* jpeg, int size)
{
    // The score is bound as an integer and divided back by SQL: 0.87 travels as 870000 and is
    // stored as 0.87.
    ExecuteRequest("INSERT INTO FACEPHOTO (FullPath, Numberface, width, height, Pertinence) "
                   "VALUES (?, ?, ?, ?, ? / 1000000.0)",
                   {path, numberFace, width, height, ToMillionths(pertinence)});
    resultInt = 0;
    readMode = 2;
    // The new number is read back by path and position. Should several rows match, the ascending
    // order and the last-row rule of mode 2 pick the largest: 12 and 40 give 40.
    ExecuteRequest("SELECT NumFace FROM FACEPHOTO WHERE FullPath = ? AND Numberface = ? ORDER BY NumFace",
                   {path, numberFace});
    const int numFace = resultInt;

    wxFile file;
    // The file is created even without JPEG data. GetFacePicture deletes a face whose file is
    // missing, but shows the placeholder for one that is empty.
    if (file.Create(GetFaceThumbnailPath(numFace), true, wxS_DEFAULT))
    {
        if (jpeg != nullptr && size > 0)
            file.Write(jpeg, static_cast<size_t>(size));
        file.Close();
    }
    return numFace;
}

int CSqlFacePhoto::InsertFaceVideo(int numFace, int videoPosition)
{
    return ExecuteRequestWithNoResult("INSERT INTO FACEVIDEO (NumFace, videoPosition) VALUES (?, ?)",
                                      {numFace, videoPosition});
}

int CSqlFacePhoto::InsertFaceProcessing(const wxString& path)
{
    ExecuteRequestWithNoResult("INSERT INTO FACE_PROCESSING (FullPath) VALUES (?)", {path});
    return 0;
}

int CSqlFacePhoto::GetFaceNumber(const wxString& path, int numberFace)
{
    // 0 stands for no such face, unlike GetFaceLabel, which answers -1.
    resultInt = 0;
    readMode = 2;
    ExecuteRequest("SELECT NumFace FROM FACEPHOTO WHERE FullPath = ? AND Numberface = ?", {path, numberFace});
    return resultInt;
}

int CSqlFacePhoto::GetVideoPosition(int numFace)
{
    resultInt = 0;
    readMode = 2;
    ExecuteRequest("SELECT videoPosition FROM FACEVIDEO WHERE NumFace = ?", {numFace});
    return resultInt;
}

int CSqlFacePhoto::GetFaceLabel(int numFace)
{
    readMode = 4;
    resultNumbers.clear();
    ExecuteRequest("SELECT distinct NumFaceCompatible FROM FACE_RECOGNITION WHERE NumFace = ?", {numFace});
    return resultNumbers.empty() ? -1 : resultNumbers.front();
}

std::vector<std::pair<int, int>> CSqlFacePhoto::GetAllFaceRecognition()
{
    readMode = 5;
    resultPairs.clear();
    // Sorting by group puts the faces of one group next to each other in the returned pairs.
    ExecuteRequest("Select NumFace, NumFaceCompatible FROM FACE_RECOGNITION ORDER BY NumFaceCompatible");
    return resultPairs;
}

std::vector<int> CSqlFacePhoto::GetAllFaceNumbers()
{
    readMode = 4;
    resultNumbers.clear();
    ExecuteRequest("Select NumFace FROM FACEPHOTO");
    return resultNumbers;
}

std::vector<int> CSqlFacePhoto::GetLabelsOfFaces()
{
    readMode = 4;
    resultNumbers.clear();
    ExecuteRequest(LabelsOfFaces);
    return resultNumbers;
}

std::vector<int> CSqlFacePhoto::GetLabelsOfOtherFaces(int numFace)
{
    readMode = 4;
    resultNumbers.clear();
    ExecuteRequest(wxString(LabelsOfFaces) + " WHERE FACEPHOTO.NumFace <> ?", {numFace});
    return resultNumbers;
}

std::vector<wxString> CSqlFacePhoto::GetPhotosWithoutFace()
{
    readMode = 1;
    resultTexts.clear();
    // Also returns photos already processed in which no face was found; GetPhotosToProcess leaves
    // those out.
    ExecuteRequest("SELECT FullPath FROM PHOTOS WHERE FullPath not in (select distinct FullPath FROM FACEPHOTO)");
    return resultTexts;
}

std::vector<wxString> CSqlFacePhoto::GetPhotosToProcess()
{
    readMode = 1;
    resultTexts.clear();
    ExecuteRequest("SELECT FullPath FROM PHOTOS WHERE FullPath not in (select FullPath FROM FACE_PROCESSING)");
    return resultTexts;
}

wxImage CSqlFacePhoto::GetFacePicture(int numFace)
{
    // Silences wxWidgets log messages until the method returns, as a missing or unreadable
    // thumbnail is handled below.
    wxLogNull quiet;
    const wxString path = GetFaceThumbnailPath(numFace);
    wxImage picture;
    if (wxFileExists(path))
        picture = ReadPicture(path);
    else
        // A face whose file is gone is gone: its rows would only point at
        // nothing.
        DeleteFace(numFace);
    // An unreadable file may be a passing fault (a file still being
    // written): the face keeps its rows and shows the placeholder.
    if (!picture.IsOk())
        picture = ReadPicture(GetPhotoCancelPath());
    return picture;
}

// The caller owns the returned picture and must delete it. A missing or unreadable file gives
// nullptr and, unlike GetFacePicture, leaves the catalogue untouched.
CPicture* CSqlFacePhoto::LoadFacePicture(int numFace)
{
    const wxString path = GetFaceThumbnailPath(numFace);
    if (!wxFileExists(path))
        return nullptr;
    CPicture* picture = new CPicture;
    picture->LoadFile(path);
    if (!picture->IsOk())
    {
        delete picture;
        return nullptr;
    }
    picture->SetFilename(path);
    return picture;
}

void CSqlFacePhoto::RemoveFaceFiles(int numFace)
{
    RemoveIfPresent(GetFaceThumbnailPath(numFace));
    RemoveIfPresent(GetFaceDataPath(numFace));
}

void CSqlFacePhoto::DeleteFace(int numFace)
{
    RemoveFaceFiles(numFace);
    // The rows must go before the relabelling, which looks at FACEPHOTO to find orphans and
    // successors. With faces 5, 9 and 12 in group 5, deleting face 5 moves the name and the group
    // to 9; deleting face 12 leaves the label at 5.
    ExecuteRequestWithNoResult("DELETE FROM FACEPHOTO WHERE NumFace = ?", {numFace});
    ExecuteRequestWithNoResult("DELETE FROM FACEVIDEO WHERE NumFace = ?", {numFace});
    ExecuteRequestWithNoResult("DELETE FROM FACE_RECOGNITION WHERE NumFace = ?", {numFace});
    // The group keeps its label under another of its faces; a label
    // without faces goes.
    RelabelOrphanLabels();
}

bool CSqlFacePhoto::DeleteFacesOfFile(const wxString& path)
{
    readMode = 7;
    resultFaces.clear();
    ExecuteRequest("SELECT NumFace FROM FACEPHOTO WHERE FullPath = ?", {path});
    // Copied so that the loop does not walk a member that another query on this object could
    // refill.
    const std::vector<int> faces = resultFaces;
    for (int numFace : faces)
        DeleteFace(numFace);
    return true;
}

bool CSqlFacePhoto::DeleteLabel(int numLabel)
{
    readMode = 4;
    resultNumbers.clear();
    // The members are listed first, because the recognition rows that identify them are deleted
    // below. The whole group goes, so there is no successor to look for.
    ExecuteRequest("SELECT distinct NumFace FROM FACE_RECOGNITION WHERE NumFaceCompatible = ?", {numLabel});
    const std::vector<int> faces = resultNumbers;
    for (int numFace : faces)
    {
        RemoveFaceFiles(numFace);
        ExecuteRequestWithNoResult("DELETE FROM FACEPHOTO WHERE NumFace = ?", {numFace});
        ExecuteRequestWithNoResult("DELETE FROM FACEVIDEO WHERE NumFace = ?", {numFace});
    }
    ExecuteRequestWithNoResult("DELETE FROM FACE_RECOGNITION WHERE NumFaceCompatible = ?", {numLabel});
    ExecuteRequestWithNoResult("DELETE FROM FACE_NAME WHERE NumFace = ?", {numLabel});
    DeleteOrphanFaceLabels();
    return true;
}

void CSqlFacePhoto::ResetPictureOfFace(int numFace)
{
    // Cleared because a query without rows would leave the previous text, and the faces of another
    // photo would then be deleted.
    resultText = wxString();
    readMode = 1;
    ExecuteRequest("SELECT FullPath FROM FACEPHOTO WHERE NumFace = ?", {numFace});
    if (resultText.IsEmpty())
        return;
    const wxString path = resultText;
    // Every face of the photo goes, not just the one asked for. The photo is then recorded as
    // processed, which keeps it out of GetPhotosToProcess.
    DeleteFacesOfFile(path);
    InsertFaceProcessing(path);
    RelabelOrphanLabels();
}

int CSqlFacePhoto::DeleteFacesOfPhotoNumbers(const std::vector<int>& photoNumbers)
{
    tbb::parallel_for(size_t(0), photoNumbers.size(), size_t(1), [&](size_t index) {
        const int numPhoto = photoNumbers[index];
        const wxString path = CSqlPhotos().GetPhotoPath(numPhoto);
        const std::vector<CFaceLabelRow> faces = CSqlFindFacePhoto().GetFacesOfPhoto(path);
        // One object per task: readMode and the result members are not protected against use by
        // several threads.
        CSqlFacePhoto request;
        for (const CFaceLabelRow& face : faces)
            request.DeleteFace(face.numFace);
        // Dropping this row makes the photo eligible for GetPhotosToProcess again. The path is
        // looked up in PHOTOS, so the photo's own row must still exist at this point.
        request.ExecuteRequestWithNoResult(
            "DELETE FROM FACE_PROCESSING WHERE fullpath in (SELECT FullPath FROM PHOTOS WHERE NumPhoto = ?)",
            {numPhoto});
    });
    RelabelOrphanLabels();
    return 0;
}

int CSqlFacePhoto::DeleteFacesOfFiles(const std::vector<wxString>& paths)
{
    for (const wxString& path : paths)
    {
        const std::vector<CFaceLabelRow> faces = CSqlFindFacePhoto().GetFacesOfPhoto(path);
        // Files are taken one after another and only the faces of one file in parallel, each
        // through its own object. The processing row goes once all of them are done.
        tbb::parallel_for(size_t(0), faces.size(), size_t(1),
                          [&](size_t index) { CSqlFacePhoto().DeleteFace(faces[index].numFace); });
        ExecuteRequestWithNoResult("DELETE FROM FACE_PROCESSING WHERE fullpath = ?", {path});
    }
    RelabelOrphanLabels();
    return 0;
}

void CSqlFacePhoto::RelabelOrphanLabels()
{
    std::lock_guard<std::mutex> lock(relabelMutex);
    // Read under the lock, so the list cannot be outdated by another relabelling that has just
    // renamed some of these labels.
    const std::vector<int> labels = CSqlFaceLabel().GetOrphanLabelIds();
    // Isolated, so that a worker waiting here never picks up another
    // deletion that would ask for the same lock.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(size_t(0), labels.size(), size_t(1), [&](size_t index) {
            const int label = labels[index];
            CSqlFacePhoto request;
            request.resultInt = -1;
            request.readMode = 2;
            // Only a face still catalogued can name the label.
            request.ExecuteRequest("SELECT NumFace FROM FACE_RECOGNITION WHERE NumFaceCompatible = ? AND NumFace in "
                                   "(select NumFace from FACEPHOTO) ORDER BY NumFace LIMIT 1",
                                   {label});
            const int smallest = request.resultInt;
            // No catalogued face is left in the group, so the label is not renamed and the closing
            // statement removes it.
            if (smallest == -1)
                return;
            // Both tables must receive the same number: FACE_NAME holds the group's name and
            // FACE_RECOGNITION its members, and they meet only through that number.
            CSqlFaceLabel().UpdateFaceNumber(label, smallest);
            CSqlFaceRecognition().MoveFaceRecognition(label, smallest);
        });
    });
    ExecuteRequestWithNoResult(DeleteFacelessLabels);
}

void CSqlFacePhoto::DeleteOrphanFaceLabels()
{
    ExecuteRequestWithNoResult(DeleteOrphanLabels);
}

int CSqlFacePhoto::DeleteAllFaceProcessing()
{
    ExecuteRequestWithNoResult("DELETE FROM FACE_PROCESSING");
    return 0;
}

bool CSqlFacePhoto::DeleteAllFaces()
{
    // Names are collected before any file is removed, so the folder does not change while wxDir is
    // walking through it.
    std::vector<wxString> files;
    const wxString folder = JoinPath(GetDocumentFolder(), "Face");
    wxDir dir;
    if (wxDirExists(folder) && dir.Open(folder))
    {
        wxString name;
        for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found; found = dir.GetNext(&name))
            files.push_back(JoinPath(folder, name));
    }
    tbb::parallel_for(size_t(0), files.size(), size_t(1), [&](size_t index) { RemoveIfPresent(files[index]); });

    bool done = ExecuteRequestWithNoResult("DELETE FROM FACEPHOTO") != -1;
    // Rows that only make sense beside a face go with the faces.
    for (const char* sql : {"DELETE FROM FACEVIDEO", "DELETE FROM FACE_RECOGNITION", "DELETE FROM FACE_NAME"})
        done = ExecuteRequestWithNoResult(sql) != -1 && done;
    return done;
}
}
