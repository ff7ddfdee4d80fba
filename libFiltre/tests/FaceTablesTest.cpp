// The catalogue's face tables: without "LumivexDB" (as in both programs) and
// on a temporary catalogue made by the tests.
#include <gtest/gtest.h>

#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/image.h>

#include "FaceTestSupport.h"
#include "libFiltre/KeyedRecord.h"
#include "libFiltre/SqlFaceLabel.h"
#include "libFiltre/SqlFacePhoto.h"
#include "libFiltre/SqlFaceRecognition.h"
#include "libFiltre/SqlFindFacePhoto.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Picture.h"
#include "libUtility/utility.h"

using namespace Lumivex::Sqlite;
using namespace face_test;

namespace
{
// Passing the length explicitly keeps zero bytes inside a JPEG, which a C string constructor would
// cut at. A null buffer becomes an empty string, so a failed read shows up as a mismatch in the
// comparison and not as a crash.
std::string ReadAll(const wxString& path)
{
    int64_t length = 0;
    const std::unique_ptr<uint8_t[]> data = ReadFileToBuffer(path, length);
    if (data == nullptr)
        return std::string();
    return std::string(reinterpret_cast<char*>(data.get()), static_cast<size_t>(length));
}

// The picture is encoded in memory, so no test needs a sample file. OpenCV colours run blue,
// green, red: Scalar(255, 0, 0) is blue and Scalar(0, 0, 255) is red.
std::vector<uchar> Jpeg(const cv::Scalar& colour)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", cv::Mat(32, 32, CV_8UC3, colour), bytes);
    return bytes;
}

// Returns what InsertFace returns, which is the new NumFace when a catalogue is registered. The
// blue level follows the face number, so face 3 gets 60. The recorded size is 60 by 60 while the
// JPEG is 32 by 32, which lets a test tell a size read from the file from one read from the row.
int Insert(const wxString& path, int numberFace, double pertinence = 0.9)
{
    const std::vector<uchar> jpeg = Jpeg(cv::Scalar(numberFace * 20, 0, 0));
    return CSqlFacePhoto().InsertFace(path, numberFace, 60, 60, pertinence, jpeg.data(), static_cast<int>(jpeg.size()));
}

// A folder that does not exist counts as zero files, the same as an empty one. Subfolders are not
// entered, because wxDIR_DIRS is not among the flags.
size_t FilesInFaceFolder()
{
    wxArrayString files;
    const wxString folder = JoinPath(GetDocumentFolder(), "Face");
    if (wxDirExists(folder))
        wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return files.size();
}

// Holds both kinds of quote: an apostrophe pasted unescaped into an SQL literal would end it
// early, so a lookup by this path works only if the path is bound or escaped.
const wxString QuotePath = "/pictures/O'Brien \"two\" faces.jpg";
}

// Must run while no connection is registered. The answers follow the return type: lists are empty,
// yes/no operations report true, status codes are 0, and a lookup gives the value it also uses for
// "no row".
TEST(FaceTablesWithoutCatalogue, EveryOperationGivesItsEmptyAnswer)
{
    CSqlFacePhoto photo;
    EXPECT_EQ(photo.GetFaceNumber("/a.jpg", 1), 0);
    EXPECT_EQ(photo.GetVideoPosition(1), 0);
    EXPECT_EQ(photo.GetFaceLabel(1), -1);
    EXPECT_EQ(photo.InsertFaceVideo(1, 5), 0);
    EXPECT_EQ(photo.InsertFaceProcessing("/a.jpg"), 0);
    EXPECT_TRUE(photo.GetAllFaceRecognition().empty());
    EXPECT_TRUE(photo.GetAllFaceNumbers().empty());
    EXPECT_TRUE(photo.GetLabelsOfFaces().empty());
    EXPECT_TRUE(photo.GetLabelsOfOtherFaces(1).empty());
    EXPECT_TRUE(photo.GetPhotosWithoutFace().empty());
    EXPECT_TRUE(photo.GetPhotosToProcess().empty());
    EXPECT_TRUE(photo.DeleteFacesOfFile("/a.jpg"));
    EXPECT_TRUE(photo.DeleteLabel(1));
    EXPECT_EQ(photo.DeleteFacesOfPhotoNumbers({1, 2}), 0);
    EXPECT_EQ(photo.DeleteFacesOfFiles({"/a.jpg"}), 0);
    EXPECT_EQ(photo.DeleteAllFaceProcessing(), 0);
    photo.ResetPictureOfFace(1);
    photo.RelabelOrphanLabels();

    CSqlFaceLabel label;
    EXPECT_TRUE(label.InsertFaceLabel(1, "Ann", 1));
    EXPECT_TRUE(label.UpdateFaceName(1, "Bob"));
    EXPECT_TRUE(label.UpdateFaceSelectable(1, 0));
    EXPECT_TRUE(label.UpdateFaceNumber(1, 2));
    EXPECT_TRUE(label.DeleteFaceLabel(1));
    EXPECT_TRUE(label.DeleteAllFaceLabels());
    EXPECT_TRUE(label.GetFaceLabelIds().empty());
    EXPECT_TRUE(label.GetOrphanLabelIds().empty());
    EXPECT_EQ(label.GetFaceName(1), "");
    // The two GetCompatibleFace methods differ in their "none" value: -1 from CSqlFaceLabel, 0
    // from CSqlFaceRecognition. A caller that tests for the wrong one would take a missing group
    // for a real face number.
    EXPECT_EQ(label.GetCompatibleFace(1), -1);
    EXPECT_EQ(label.GetLastFaceNumber(), -1);
    EXPECT_EQ(label.GetFaceNumberByName("Ann"), -1);

    CSqlFaceRecognition recognition;
    EXPECT_TRUE(recognition.InsertFaceRecognition(1, 1));
    EXPECT_TRUE(recognition.UpdateFaceRecognition(1, 2));
    EXPECT_TRUE(recognition.MoveFaceRecognition(1, 2));
    EXPECT_TRUE(recognition.DeleteFaceRecognition(1));
    EXPECT_TRUE(recognition.DeleteAllFaceRecognition());
    EXPECT_EQ(recognition.GetCompatibleFace(1), 0);
    EXPECT_TRUE(recognition.GetAllFaceNumbers().empty());

    CSqlFindFacePhoto find;
    EXPECT_TRUE(find.GetFacesOfPhoto("/a.jpg").empty());
    EXPECT_TRUE(find.GetLabelsOfPhoto("/a.jpg").empty());
    EXPECT_TRUE(find.GetAllLabels().empty());
    EXPECT_TRUE(find.GetSelectableLabels().empty());
    EXPECT_TRUE(find.GetFacesWithoutLabel().empty());
    EXPECT_TRUE(find.GetPhotosWithoutFace().empty());
    EXPECT_TRUE(find.GetPhotosOfLabel(1, 59).empty());
}

TEST(FaceTablesWithoutCatalogue, FilesStillComeAndGo)
{
    // Both inserts go to face 0's file, the second replacing the first.
    const std::vector<uchar> first = Jpeg(cv::Scalar(255, 0, 0));
    const std::vector<uchar> second = Jpeg(cv::Scalar(0, 0, 255));
    CSqlFacePhoto photo;
    EXPECT_EQ(photo.InsertFace("/a.jpg", 1, 32, 32, 0.9, first.data(), static_cast<int>(first.size())), 0);
    EXPECT_EQ(photo.InsertFace("/b.jpg", 1, 32, 32, 0.9, second.data(), static_cast<int>(second.size())), 0);
    // A byte for byte comparison shows that the JPEG is stored as given; decoding and encoding it
    // again would change the bytes.
    EXPECT_EQ(ReadAll(GetFaceThumbnailPath(0)), std::string(second.begin(), second.end()));

    const wxImage picture = photo.GetFacePicture(0);
    ASSERT_TRUE(picture.IsOk());
    // The second picture was pure red, so a high red value shows both that it replaced the blue
    // one and that the channels were not swapped on loading. The limit of 200 leaves room for JPEG
    // loss.
    EXPECT_GT(picture.GetRed(16, 16), 200);

    photo.DeleteFace(0);
    EXPECT_FALSE(wxFileExists(GetFaceThumbnailPath(0)));

    // The placeholder stands in for a missing face.
    const wxImage placeholder = photo.GetFacePicture(0);
    CPicture cancel;
    cancel.LoadFile(GetPhotoCancelPath());
    ASSERT_TRUE(placeholder.IsOk());
    EXPECT_EQ(placeholder.GetWidth(), cancel.GetWidth());

    // These files have no rows behind them, as there is no catalogue. DeleteAllFaces therefore has
    // to clear the folder itself and cannot work from a list of face numbers.
    WriteFaceFile(4, cv::Scalar(1, 2, 3));
    WriteFaceFile(5, cv::Scalar(1, 2, 3));
    EXPECT_TRUE(photo.DeleteAllFaces());
    EXPECT_EQ(FilesInFaceFolder(), 0u);
}

// GoogleTest builds a new fixture object for each test, so each one starts with empty tables, an
// empty face folder and numbering from 1. Tests may therefore name photo numbers such as 1 and 3
// outright.
class FaceTablesTest : public ::testing::Test
{
protected:
    CTempCatalogue catalogue;
};

TEST_F(FaceTablesTest, FacesAreStoredAndFoundByQuotedPaths)
{
    const int first = Insert(QuotePath, 1);
    const int second = Insert(QuotePath, 2);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_TRUE(wxFileExists(GetFaceThumbnailPath(first)));
    EXPECT_TRUE(wxFileExists(GetFaceThumbnailPath(second)));

    CSqlFacePhoto photo;
    EXPECT_EQ(photo.GetFaceNumber(QuotePath, 2), second);
    EXPECT_EQ(photo.GetFaceNumber(QuotePath, 3), 0);
    // This path is close to the stored one but not equal, so a match on part of a path would be
    // caught here.
    EXPECT_EQ(photo.GetFaceNumber("/pictures/O'Brien.jpg", 1), 0);
    const std::vector<CFaceLabelRow> faces = CSqlFindFacePhoto().GetFacesOfPhoto(QuotePath);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].numFace, first);
    // The face has no row in FACE_NAME, yet it is still listed, with an empty name. Faces without
    // a label must not drop out of the answer.
    EXPECT_EQ(faces[0].faceName, "");
    EXPECT_EQ(photo.GetAllFaceNumbers(), (std::vector<int>{first, second}));
    EXPECT_EQ(CSqlFaceLabel().GetLastFaceNumber(), second);
}

// The score is rounded to six decimals before it is stored. The same digits can round either way:
// as a float, 0.5912345 lies just above the half and gives 0.591235, while as a double it gives
// 0.591234. A score of 0.0000004 becomes 0.
TEST_F(FaceTablesTest, PertinenceKeepsSixDecimalsAsANumber)
{
    const struct
    {
        double given;
        double stored;
    } cases[] = {// Detector scores are floats: 0.5912345f is 0.59123450517...
                 {0.5912345f, 0.591235},
                 {0.5912345, 0.591234},
                 {0.99, 0.99},
                 {1.0 / 3.0, 0.333333},
                 {0.0000004, 0.0}};
    for (const auto& c : cases)
    {
        // The position in the array, counted from 1, serves as the face number, so the five rows
        // share one path but have numbers 1 to 5.
        const int face = Insert("/p.jpg", static_cast<int>(&c - cases) + 1, c.given);
        const std::string where = " FROM FACEPHOTO WHERE NumFace = " + std::to_string(face);
        // SQLite keeps text that does not look like a number as text even in a REAL column. A
        // score written with a decimal comma would be stored that way, and comparisons with a
        // threshold would then go wrong.
        EXPECT_EQ(catalogue.Text("SELECT typeof(Pertinence)" + where), "real");
        EXPECT_DOUBLE_EQ(catalogue.Real("SELECT Pertinence" + where), c.stored) << c.given;
    }
}

TEST_F(FaceTablesTest, VideoPositionsAndProcessedPictures)
{
    catalogue.Exec("INSERT INTO PHOTOS (FullPath) VALUES ('/a.jpg'), ('/b.jpg'), ('/c.jpg');");
    CSqlFacePhoto photo;
    // The result is 1 for a stored row, against 0 without a catalogue and -1 when the statement
    // fails.
    EXPECT_EQ(photo.InsertFaceVideo(3, 1200), 1);
    EXPECT_EQ(photo.GetVideoPosition(3), 1200);
    EXPECT_EQ(photo.GetVideoPosition(4), 0);

    // "Searched" and "has a face" are kept apart. Marking /b.jpg takes it off the list to process,
    // but it still counts as a picture without a face; /c.jpg leaves that second list by getting a
    // face.
    photo.InsertFaceProcessing("/b.jpg");
    EXPECT_EQ(photo.GetPhotosToProcess(), (std::vector<wxString>{"/a.jpg", "/c.jpg"}));
    Insert("/c.jpg", 1);
    EXPECT_EQ(photo.GetPhotosWithoutFace(), (std::vector<wxString>{"/a.jpg", "/b.jpg"}));
    EXPECT_EQ(CSqlFindFacePhoto().GetPhotosWithoutFace(), (std::vector<wxString>{"/a.jpg", "/b.jpg"}));
    // The 0 is a status and not a number of rows: one mark existed and was deleted, as the next
    // line shows by finding all three pictures to process again.
    EXPECT_EQ(photo.DeleteAllFaceProcessing(), 0);
    EXPECT_EQ(photo.GetPhotosToProcess().size(), 3u);
}

TEST_F(FaceTablesTest, FacePictureComesBackUprightAndOnlyAMissingFileDeletesTheFace)
{
    // Top half white, bottom half black.
    cv::Mat face(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
    face(cv::Rect(0, 0, 40, 20)).setTo(cv::Scalar(255, 255, 255));
    std::vector<uchar> jpeg;
    cv::imencode(".jpg", face, jpeg);
    const int numFace =
        CSqlFacePhoto().InsertFace("/a.jpg", 1, 40, 40, 0.9, jpeg.data(), static_cast<int>(jpeg.size()));
    // The face is its own group and carries the label, so when it goes no other face can inherit
    // the name and rows must vanish from all three tables.
    catalogue.Exec("INSERT INTO FACE_RECOGNITION VALUES (" + std::to_string(numFace) + ", " + std::to_string(numFace) +
                   "); INSERT INTO FACE_NAME VALUES (" + std::to_string(numFace) + ", 'Ann', 1);");

    CSqlFacePhoto photo;
    const wxImage upright = photo.GetFacePicture(numFace);
    ASSERT_TRUE(upright.IsOk());
    // Row 5 lies in the white half and row 35 in the black one. A picture read from the bottom up
    // would swap the two values.
    EXPECT_GT(upright.GetRed(20, 5), 200);
    EXPECT_LT(upright.GetRed(20, 35), 50);

    // Unreadable: the placeholder, and the face stays catalogued.
    CPicture cancel;
    cancel.LoadFile(GetPhotoCancelPath());
    // The file is still there but cannot be decoded. That must not cost the user the face, so the
    // row counts below have to stay at 1.
    WriteBufferToFile(GetFaceThumbnailPath(numFace), "not a jpeg", 10);
    wxImage shown = photo.GetFacePicture(numFace);
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetWidth(), cancel.GetWidth());
    EXPECT_EQ(shown.GetHeight(), cancel.GetHeight());
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO"), 1);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_RECOGNITION"), 1);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_NAME"), 1);
    // Unlike GetFacePicture, LoadFacePicture has no placeholder: it answers null, and the caller
    // has to check for that.
    EXPECT_EQ(photo.LoadFacePicture(numFace), nullptr);

    // Missing: the placeholder, and the face's rows and its label go.
    wxRemoveFile(GetFaceThumbnailPath(numFace));
    // Asking for the picture is what deletes the face here. GetFacePicture changes the catalogue
    // when the file is gone, so a caller going through a list of faces may find it shorter
    // afterwards.
    shown = photo.GetFacePicture(numFace);
    ASSERT_TRUE(shown.IsOk());
    EXPECT_EQ(shown.GetWidth(), cancel.GetWidth());
    EXPECT_EQ(shown.GetHeight(), cancel.GetHeight());
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO"), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_RECOGNITION"), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_NAME"), 0);
    EXPECT_EQ(photo.LoadFacePicture(numFace), nullptr);
}

// Both faces belong to the same picture, so a clean-up that went by path and not by NumFace would
// wrongly take the second one too.
TEST_F(FaceTablesTest, MissingFacePictureDeletesOnlyThatFace)
{
    const int gone = Insert("/a.jpg", 1);
    const int kept = Insert("/a.jpg", 2);
    catalogue.Exec("INSERT INTO FACEVIDEO VALUES (" + std::to_string(gone) + ", 5);");
    wxRemoveFile(GetFaceThumbnailPath(gone));
    EXPECT_TRUE(CSqlFacePhoto().GetFacePicture(gone).IsOk());
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO WHERE NumFace = " + std::to_string(gone)), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEVIDEO"), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO WHERE NumFace = " + std::to_string(kept)), 1);
    EXPECT_TRUE(wxFileExists(GetFaceThumbnailPath(kept)));
}

TEST_F(FaceTablesTest, LoadFacePictureGivesAnOwnedPicture)
{
    const int numFace = Insert("/a.jpg", 3);
    // The caller owns the returned picture and deletes it. Its width of 32 comes from the JPEG and
    // not from the 60 that Insert put in the row.
    CPicture* picture = CSqlFacePhoto().LoadFacePicture(numFace);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 32);
    delete picture;
}

// In a new catalogue the faces are 1 to 4. Deleting face 1 moves its label and the rest of its
// group to face 2, so face 3 then points to 2. Face 4 is alone, and its label disappears with it.
TEST_F(FaceTablesTest, DeletingAFaceTakesItsFilesAndRowsAndPassesItsLabelOn)
{
    // Label of face a holds faces a, b, c; label of face d holds d alone.
    const int a = Insert("/one.jpg", 1);
    const int b = Insert("/two.jpg", 1);
    const int c = Insert("/two.jpg", 2);
    const int d = Insert("/three.jpg", 1);
    // The data file lies beside the thumbnail under the same face number. DeleteFace has to remove
    // both, or the data would outlive its row.
    WriteBufferToFile(GetFaceDataPath(a), "data", 4);
    CSqlFaceRecognition recognition;
    for (int face : {a, b, c})
        recognition.InsertFaceRecognition(face, a);
    recognition.InsertFaceRecognition(d, d);
    CSqlFaceLabel label;
    label.InsertFaceLabel(a, "Ann O'Neil", 1);
    label.InsertFaceLabel(d, "Dan", 1);
    CSqlFacePhoto photo;
    photo.InsertFaceVideo(a, 50);

    photo.DeleteFace(a);
    EXPECT_FALSE(wxFileExists(GetFaceThumbnailPath(a)));
    EXPECT_FALSE(wxFileExists(GetFaceDataPath(a)));
    const std::string face = std::to_string(a);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEPHOTO WHERE NumFace = " + face), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACEVIDEO WHERE NumFace = " + face), 0);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_RECOGNITION WHERE NumFace = " + face), 0);
    // The label goes on under the smallest remaining face of its group.
    EXPECT_EQ(label.GetFaceNumberByName("Ann O'Neil"), b);
    EXPECT_EQ(recognition.GetCompatibleFace(c), b);
    // DeleteFace has already passed the label on, so this call finds nothing to move. It must
    // leave a label that has faces as it is.
    photo.RelabelOrphanLabels();
    EXPECT_EQ(label.GetFaceNumberByName("Ann O'Neil"), b);

    // A group's last face takes its label with it.
    photo.DeleteFace(d);
    EXPECT_EQ(label.GetFaceNumberByName("Dan"), -1);
    EXPECT_EQ(CSqlFaceLabel().GetFaceLabelIds(), (std::vector<int>{b}));
}

TEST_F(FaceTablesTest, DeletingAllFacesLeavesNoDanglingRows)
{
    const int a = Insert("/one.jpg", 1);
    const int b = Insert("/one.jpg", 2);
    CSqlFaceRecognition().InsertFaceRecognition(a, a);
    CSqlFaceRecognition().InsertFaceRecognition(b, a);
    CSqlFaceLabel().InsertFaceLabel(a, "Ann", 1);
    CSqlFacePhoto photo;
    photo.InsertFaceVideo(b, 10);
    photo.InsertFaceProcessing("/one.jpg");
    // Only one of the two faces has a data file, so the deletion has to cope with faces that lack
    // one.
    WriteBufferToFile(GetFaceDataPath(b), "data", 4);

    EXPECT_TRUE(photo.DeleteAllFaces());
    EXPECT_EQ(FilesInFaceFolder(), 0u);
    for (const char* table : {"FACEPHOTO", "FACEVIDEO", "FACE_RECOGNITION", "FACE_NAME"})
        EXPECT_EQ(catalogue.Number(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // Which pictures were searched is no face data.
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_PROCESSING"), 1);
}

// Face c shares /two.jpg with face b but has another label. Its survival shows that DeleteLabel
// picks faces by their group and not by their picture.
TEST_F(FaceTablesTest, DeletingALabelTakesItsFaces)
{
    const int a = Insert("/one.jpg", 1);
    const int b = Insert("/two.jpg", 1);
    const int c = Insert("/two.jpg", 2);
    CSqlFaceRecognition recognition;
    recognition.InsertFaceRecognition(a, a);
    recognition.InsertFaceRecognition(b, a);
    recognition.InsertFaceRecognition(c, c);
    CSqlFaceLabel().InsertFaceLabel(a, "Ann", 1);
    CSqlFaceLabel().InsertFaceLabel(c, "Cy", 1);
    WriteBufferToFile(GetFaceDataPath(b), "data", 4);

    EXPECT_TRUE(CSqlFacePhoto().DeleteLabel(a));
    for (int face : {a, b})
    {
        EXPECT_FALSE(wxFileExists(GetFaceThumbnailPath(face)));
        EXPECT_FALSE(wxFileExists(GetFaceDataPath(face)));
    }
    EXPECT_TRUE(wxFileExists(GetFaceThumbnailPath(c)));
    EXPECT_EQ(CSqlFacePhoto().GetAllFaceNumbers(), (std::vector<int>{c}));
    EXPECT_EQ(CSqlFaceLabel().GetFaceLabelIds(), (std::vector<int>{c}));
    EXPECT_EQ(CSqlFaceRecognition().GetAllFaceNumbers(), (std::vector<int>{c}));
}

// Face b only serves to find the picture /one.jpg; face a goes too because it lies in the same
// picture. The label kept under a still has face c in the other picture, so it passes to c.
TEST_F(FaceTablesTest, ResettingAPictureDropsAllItsFacesAndMarksItSearched)
{
    catalogue.Exec("INSERT INTO PHOTOS (FullPath) VALUES ('/one.jpg'), ('/two.jpg');");
    const int a = Insert("/one.jpg", 1);
    const int b = Insert("/one.jpg", 2);
    const int c = Insert("/two.jpg", 1);
    CSqlFaceRecognition recognition;
    recognition.InsertFaceRecognition(a, a);
    recognition.InsertFaceRecognition(c, a);
    CSqlFaceLabel().InsertFaceLabel(a, "Ann", 1);

    CSqlFacePhoto photo;
    photo.ResetPictureOfFace(b);
    EXPECT_EQ(photo.GetAllFaceNumbers(), (std::vector<int>{c}));
    // ResetPictureOfFace adds the mark that /one.jpg was searched, so the next search skips it and
    // the faces just dropped do not come back.
    EXPECT_EQ(photo.GetPhotosToProcess(), (std::vector<wxString>{"/two.jpg"}));
    EXPECT_EQ(CSqlFaceLabel().GetFaceNumberByName("Ann"), c);
    // A face in no row: nothing happens.
    photo.ResetPictureOfFace(999);
    EXPECT_EQ(photo.GetAllFaceNumbers(), (std::vector<int>{c}));
}

// Faces are numbered 1 to 9, three per picture, all in the group of face 1. Deleting pictures 1
// and 3 leaves faces 4 to 6, and the label moves to 4, the smallest one left.
TEST_F(FaceTablesTest, BulkDeletionsByPictureNumberAndPath)
{
    catalogue.Exec("INSERT INTO PHOTOS (FullPath) VALUES ('/one.jpg'), ('/two.jpg'), ('/three.jpg');");
    std::vector<int> faces;
    for (const char* path : {"/one.jpg", "/two.jpg", "/three.jpg"})
        for (int n = 1; n <= 3; ++n)
            faces.push_back(Insert(path, n));
    CSqlFaceRecognition recognition;
    for (int face : faces)
        recognition.InsertFaceRecognition(face, faces[0]);
    CSqlFaceLabel().InsertFaceLabel(faces[0], "Everyone", 1);
    CSqlFacePhoto photo;
    for (const char* path : {"/one.jpg", "/two.jpg", "/three.jpg"})
        photo.InsertFaceProcessing(path);

    EXPECT_EQ(photo.DeleteFacesOfPhotoNumbers({1, 3}), 0);
    EXPECT_EQ(photo.GetAllFaceNumbers(), (std::vector<int>{faces[3], faces[4], faces[5]}));
    // Bulk deletion also removes the search marks, so these pictures count as new again.
    // ResetPictureOfFace sets the mark instead, and DeleteAllFaces leaves the marks alone.
    EXPECT_EQ(photo.GetPhotosToProcess(), (std::vector<wxString>{"/one.jpg", "/three.jpg"}));
    EXPECT_EQ(CSqlFaceLabel().GetFaceNumberByName("Everyone"), faces[3]);
    EXPECT_EQ(FilesInFaceFolder(), 3u);

    EXPECT_EQ(photo.DeleteFacesOfFiles({"/two.jpg"}), 0);
    EXPECT_TRUE(photo.GetAllFaceNumbers().empty());
    EXPECT_EQ(photo.GetPhotosToProcess().size(), 3u);
    // With the last picture of the group gone there is no face to inherit the label, so the name
    // goes as well.
    EXPECT_EQ(CSqlFaceLabel().GetFaceNumberByName("Everyone"), -1);
    EXPECT_EQ(catalogue.Number("SELECT COUNT(*) FROM FACE_RECOGNITION"), 0);
    EXPECT_EQ(FilesInFaceFolder(), 0u);
}

TEST_F(FaceTablesTest, LabelQuestions)
{
    catalogue.Exec("INSERT INTO PHOTOS (FullPath) VALUES ('/one.jpg'), ('/two.jpg');");
    const int a = Insert("/one.jpg", 1, 0.95);
    // This score sits exactly on the threshold used further down, to show that the comparison is
    // strict. The next one is stored as 0.591234, just above it.
    const int b = Insert("/two.jpg", 1, 0.59);
    const int c = Insert("/two.jpg", 2, 0.5912345);
    const int d = Insert("/two.jpg", 3, 0.8);  // in no group
    CSqlFaceRecognition recognition;
    recognition.InsertFaceRecognition(a, a);
    recognition.InsertFaceRecognition(b, a);
    recognition.InsertFaceRecognition(c, a);
    CSqlFaceLabel label;
    const wxString name = "Zoë \"Z\" O'Hara";
    EXPECT_TRUE(label.InsertFaceLabel(a, name, 1));
    // Label 77 has no face in any group, which makes it the one orphan. It also starts as not
    // selectable, so the two conditions for a selectable label can be tested one after the other.
    EXPECT_TRUE(label.InsertFaceLabel(77, "Nobody's", 0));

    EXPECT_EQ(label.GetFaceNumberByName(name), a);
    EXPECT_TRUE(label.UpdateFaceName(a, "Ann 'A'"));
    EXPECT_EQ(label.GetFaceNumberByName(name), -1);
    EXPECT_EQ(label.GetFaceNumberByName("Ann 'A'"), a);

    // The answer of the first question stays when the second finds no row.
    CSqlFaceLabel names;
    EXPECT_EQ(names.GetFaceName(a), "Ann 'A'");
    EXPECT_EQ(names.GetFaceName(d), "Ann 'A'");
    EXPECT_EQ(CSqlFaceLabel().GetFaceName(d), "");

    EXPECT_EQ(label.GetCompatibleFace(d), -1);
    EXPECT_EQ(recognition.GetCompatibleFace(d), 0);
    EXPECT_EQ(label.GetCompatibleFace(c), a);
    EXPECT_EQ(CSqlFacePhoto().GetFaceLabel(d), -1);
    EXPECT_EQ(CSqlFacePhoto().GetFaceLabel(b), a);
    EXPECT_EQ(label.GetOrphanLabelIds(), (std::vector<int>{77}));
    EXPECT_EQ(CSqlFindFacePhoto().GetFacesWithoutLabel(), (std::vector<int>{d}));

    // Threshold 59 per cent: the faces of the label scoring above 0.59.
    const std::vector<CLabelPhotoRow> above = CSqlFindFacePhoto().GetPhotosOfLabel(a, 59);
    ASSERT_EQ(above.size(), 2u);
    EXPECT_EQ(above[0].numFace, a);
    EXPECT_EQ(above[0].fullPath, "/one.jpg");
    EXPECT_EQ(above[0].numPhoto, 1);
    EXPECT_EQ(above[1].numFace, c);
    EXPECT_EQ(above[1].numPhoto, 2);
    // 59.1235 per cent is 0.591235. Face c is stored as 0.591234 and falls just below, so only
    // face a with 0.95 remains.
    EXPECT_EQ(CSqlFindFacePhoto().GetPhotosOfLabel(a, 59.1235).size(), 1u);

    const std::vector<CFaceLabelRow> all = CSqlFindFacePhoto().GetAllLabels();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].faceName, "Ann 'A'");
    EXPECT_EQ(all[1].faceName, "Nobody's");
    EXPECT_EQ(all[1].isSelectable, 0);
    // Selectable and with faces.
    EXPECT_TRUE(label.UpdateFaceSelectable(77, 1));
    // Label 77 may now be selected but still has no faces, so it stays out of the list.
    const std::vector<CFaceLabelRow> selectable = CSqlFindFacePhoto().GetSelectableLabels();
    ASSERT_EQ(selectable.size(), 1u);
    EXPECT_EQ(selectable[0].numFace, a);

    const std::vector<CFaceLabelRow> ofPhoto = CSqlFindFacePhoto().GetLabelsOfPhoto("/two.jpg");
    // Faces b and c of this picture share one label, and it is listed once. Face d has no label
    // and adds no row.
    ASSERT_EQ(ofPhoto.size(), 1u);
    EXPECT_EQ(ofPhoto[0].numFace, a);
    EXPECT_EQ(ofPhoto[0].faceName, "Ann 'A'");
    EXPECT_EQ(ofPhoto[0].isSelectable, 1);

    EXPECT_EQ(recognition.GetAllFaceNumbers(), (std::vector<int>{a, b, c}));
    EXPECT_EQ(CSqlFacePhoto().GetAllFaceRecognition().size(), 3u);
    // Four rows against three recognition rows: face d is listed though it is in no group.
    // GetLabelsOfOtherFaces(a) leaves out face a alone and keeps b and c of the same group.
    EXPECT_EQ(CSqlFacePhoto().GetLabelsOfFaces().size(), 4u);
    EXPECT_EQ(CSqlFacePhoto().GetLabelsOfOtherFaces(a).size(), 3u);

    // UpdateFaceRecognition moves a single face, MoveFaceRecognition a whole group. Face c has
    // left the group before the move, so it keeps d while b follows to 77.
    EXPECT_TRUE(recognition.UpdateFaceRecognition(c, d));
    EXPECT_EQ(recognition.GetCompatibleFace(c), d);
    EXPECT_TRUE(recognition.MoveFaceRecognition(a, 77));
    EXPECT_EQ(recognition.GetCompatibleFace(b), 77);
    EXPECT_EQ(recognition.GetCompatibleFace(c), d);
    EXPECT_TRUE(label.UpdateFaceNumber(77, 78));
    EXPECT_EQ(label.GetFaceNumberByName("Nobody's"), 78);
    EXPECT_TRUE(label.DeleteFaceLabel(78));
    EXPECT_EQ(label.GetFaceNumberByName("Nobody's"), -1);
    EXPECT_TRUE(recognition.DeleteFaceRecognition(b));
    EXPECT_EQ(recognition.GetCompatibleFace(b), 0);
    EXPECT_TRUE(recognition.DeleteAllFaceRecognition());
    EXPECT_TRUE(recognition.GetAllFaceNumbers().empty());
    EXPECT_TRUE(label.DeleteAllFaceLabels());
    EXPECT_TRUE(label.GetFaceLabelIds().empty());
}

// A connection is registered here, but the statements fail because their tables do not exist. This
// differs from having no catalogue, where the same inserts report true.
TEST(FaceTablesSqlErrors, FailuresAreReportedWhereTheyCan)
{
    // A catalogue without the label and recognition tables.
    CTempCatalogue catalogue("CREATE TABLE PHOTOS (NumPhoto INTEGER PRIMARY KEY, FullPath TEXT);");
    CSqlFaceLabel label;
    EXPECT_FALSE(label.InsertFaceLabel(1, "Ann", 1));
    EXPECT_FALSE(label.UpdateFaceName(1, "Bob"));
    EXPECT_FALSE(label.DeleteAllFaceLabels());
    EXPECT_EQ(label.GetFaceNumberByName("Ann"), -1);
    CSqlFaceRecognition recognition;
    EXPECT_FALSE(recognition.InsertFaceRecognition(1, 1));
    EXPECT_FALSE(recognition.MoveFaceRecognition(1, 2));
    // These two answer true even when the table is absent, so their result does not tell whether
    // any row was removed.
    EXPECT_TRUE(recognition.DeleteFaceRecognition(1));
    EXPECT_TRUE(recognition.DeleteAllFaceRecognition());
    CSqlFacePhoto photo;
    EXPECT_EQ(photo.InsertFaceVideo(1, 2), -1);
    EXPECT_FALSE(photo.DeleteAllFaces());
    // A failed query gives the same empty list as an empty table; the caller cannot tell them
    // apart.
    EXPECT_TRUE(photo.GetAllFaceNumbers().empty());
}

// The list is shared by the whole process, and the first checks expect it to be empty. A test that
// fills it has to empty it again, as the end of this one does.
TEST(KeyedRecords, ListUnderOneLock)
{
    EXPECT_EQ(GetKeyedRecordCount(), 0);
    EXPECT_THROW(GetKeyedRecord(0), std::out_of_range);
    EXPECT_EQ(GetNameOfKey(1), "");

    auto* list = new std::vector<CKeyedRecord>(3);
    (*list)[0].SetRecordKey(4);
    (*list)[0].SetRecordName("Alpha");
    (*list)[1].SetRecordKey(7);
    (*list)[1].SetRecordName("Beta");
    (*list)[2].SetRecordKey(7);
    (*list)[2].SetRecordName("Gamma");
    (*list)[2].SetLastText("note");
    SetKeyedRecordList(list);

    EXPECT_EQ(GetKeyedRecordCount(), 3);
    // Two records have key 7. The first in list order wins, so the answer is Beta and not Gamma.
    EXPECT_EQ(GetNameOfKey(7), "Beta");
    EXPECT_EQ(GetNameOfKey(5), "");
    EXPECT_TRUE(HasKeyedName("Gamma"));
    EXPECT_FALSE(HasKeyedName("gamma"));
    EXPECT_EQ(GetKeyedRecord(2).GetLastText(), "note");
    // SetNumber was not called for this record, so -1 is the value it starts with.
    EXPECT_EQ(GetKeyedRecord(1).GetNumber(), -1);
    try
    {
        // Index 3 is one past the end of three records. The try block is used because the message
        // is checked too; without ADD_FAILURE a call that did not throw would pass unnoticed.
        GetKeyedRecord(3);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "not exist");
    }

    SetKeyedRecordList(new std::vector<CKeyedRecord>());
    EXPECT_EQ(GetKeyedRecordCount(), 0);
    EXPECT_FALSE(HasKeyedName("Alpha"));
}
