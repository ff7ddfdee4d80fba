#include "FaceTestSupport.h"

#include <cmath>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <sqlite3.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "database/SqlEngine.h"
#include "database/SqlLib.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

namespace face_test
{
// Read only when DetectEyes is not given fixed eyes, so tests that use the real cascade need this
// file installed.
const char* const EyeCascade = "/usr/share/opencv4/haarcascades/haarcascade_eye.xml";

namespace
{
// Eye measures for a face 200 pixels wide, multiplied by Scale for other sizes. With side 100 the
// factor is 0.5, so the first eye lies at (32, 40), as 32.5 is cut to 32.
constexpr int EyeX[2] = {65, 135};
constexpr int EyeY = 80;
constexpr int EyeHalf = 18;

double Scale(int side)
{
    return side / 200.0;
}
}

DrawnFace DrawFace(cv::Size canvas, cv::Point origin, int side, bool secondEye)
{
    DrawnFace drawn;
    drawn.skin = cv::Vec3b(140, 160, 200);
    drawn.pupil = cv::Vec3b(40, 110, 255);
    drawn.picture = cv::Mat(canvas, CV_8UC3, cv::Scalar(90, 120, 90));
    drawn.face = cv::Rect(origin.x, origin.y, side, side);
    // This is a view into the picture and not a copy, so drawing on it changes drawn.picture. The
    // square must lie within the canvas, or OpenCV throws when the view is made.
    cv::Mat face = drawn.picture(drawn.face);
    face.setTo(cv::Scalar(drawn.skin[0], drawn.skin[1], drawn.skin[2]));
    const double k = Scale(side);
    drawn.eyeHalfWidth = static_cast<int>(EyeHalf * k);
    for (int e = 0; e < (secondEye ? 2 : 1); ++e)
    {
        const cv::Point centre(static_cast<int>(EyeX[e] * k), static_cast<int>(EyeY * k));
        const auto at = [&](double dx, double dy) {
            return cv::Point(static_cast<int>(centre.x + dx * k), static_cast<int>(centre.y + dy * k));
        };
        // Order matters from here on: each filled shape covers the middle of the one before, going
        // from the shaded socket to the white, the dark disc and the small coloured disc.
        cv::ellipse(face, at(0, -3), cv::Size(static_cast<int>((EyeHalf + 8) * k), static_cast<int>(EyeHalf * k)), 0, 0,
                    360, cv::Scalar(110, 125, 160), -1, cv::LINE_AA);
        cv::ellipse(face, centre, cv::Size(static_cast<int>(EyeHalf * k), static_cast<int>(EyeHalf * 0.5 * k)), 0, 0,
                    360, cv::Scalar(230, 230, 230), -1, cv::LINE_AA);
        cv::circle(face, centre, static_cast<int>(EyeHalf * 0.45 * k), cv::Scalar(20, 15, 10), -1, cv::LINE_AA);
        cv::circle(face, centre, static_cast<int>(EyeHalf * 0.2 * k),
                   cv::Scalar(drawn.pupil[0], drawn.pupil[1], drawn.pupil[2]), -1, cv::LINE_AA);
        // With y running downwards, 180 to 360 degrees is the upper half of the ellipse. The lower
        // limit of 1 matters below side 40, where 5 * k would be cut to 0.
        cv::ellipse(face, at(0, -EyeHalf - 4), cv::Size(static_cast<int>((EyeHalf + 6) * k), static_cast<int>(6 * k)),
                    0, 180, 360, cv::Scalar(30, 30, 40), std::max(1, static_cast<int>(5 * k)), cv::LINE_AA);
        // Drawing used coordinates within the face; adding the origin gives the eye's place in the
        // whole picture.
        drawn.eyes.push_back(centre + origin);
    }
    return drawn;
}

// Gives 68 points relative to the face, not to the canvas. Only 36 to 41 and 42 to 47, the two
// eyes, are meaningful; the rest share one spot. For side 200 the first eye starts at (47, 80),
// then (56, 71).
std::vector<cv::Point2f> EyeLandmarks(int side)
{
    const double k = Scale(side);
    std::vector<cv::Point2f> points(68, cv::Point2f(side * 0.5f, side * 0.7f));
    for (int e = 0; e < 2; ++e)
    {
        const float cx = static_cast<float>(EyeX[e] * k);
        const float cy = static_cast<float>(EyeY * k);
        const float a = static_cast<float>(EyeHalf * k);
        const float b = static_cast<float>(EyeHalf * 0.5 * k);
        // Corner, two upper points, corner, two lower points.
        const cv::Point2f outline[6] = {{cx - a, cy}, {cx - a * 0.5f, cy - b}, {cx + a * 0.5f, cy - b},
                                        {cx + a, cy}, {cx + a * 0.5f, cy + b}, {cx - a * 0.5f, cy + b}};
        for (int i = 0; i < 6; ++i)
            points[static_cast<size_t>(36 + 6 * e + i)] = outline[i];
    }
    return points;
}

// Appends to both lists without clearing them, keeping them parallel: rects[i] belongs to found[i]
// if they came in equally long.
void CFakeModels::DetectFaces(const cv::Mat& picture, std::vector<DetectedFace>& found, std::vector<cv::Rect>& rects)
{
    searchedSizes.push_back(picture.size());
    for (const DetectedFace& face : faces)
    {
        found.push_back(face);
        rects.push_back(face.rect);
    }
}

int CFakeModels::ConfirmFace(const cv::Mat& bgra, float, float& bestConfidence)
{
    // The index is taken before the picture is added, so the first call reads confirmations[0].
    // Calls beyond the scripted ones answer 1. The clone is needed because copying a cv::Mat
    // shares its pixels.
    const size_t call = confirmedPictures.size();
    confirmedPictures.push_back(bgra.clone());
    const int count = call < confirmations.size() ? confirmations[call] : 1;
    if (count > 0)
        bestConfidence = std::max(bestConfidence, 0.9f);
    return count;
}

std::vector<cv::Rect> CFakeModels::DetectEyes(const cv::Mat& grey)
{
    if (fixedEyes)
        return eyes;
    cv::CascadeClassifier cascade(EyeCascade);
    std::vector<cv::Rect> found;
    cascade.detectMultiScale(grey, found, 1.1, 5, 0);
    return found;
}

// The points are filled in even when the answer is false, so a caller that ignores the result gets
// the scripted landmarks.
bool CFakeModels::FitLandmarks(const cv::Mat&, std::vector<cv::Point2f>& points)
{
    points = landmarks;
    return landmarksFound;
}

// Rounds the mean blue to a multiple of 40, so small JPEG losses do not change the class: 95 gives
// 80, 100 gives 120.
int BlueClass(const cv::Mat& picture)
{
    const double blue = cv::mean(picture)[0];
    return static_cast<int>(std::lround(blue / 40.0)) * 40;
}

cv::Mat CFakeModels::Feature(const cv::Mat& face)
{
    return cv::Mat(1, 1, CV_32F, cv::Scalar(BlueClass(face)));
}

double CFakeModels::Match(const cv::Mat& first, const cv::Mat& second)
{
    // The pair is ordered, so a similarity set for (40, 80) does not answer for (80, 40). Pairs
    // not listed score 0.
    const auto key = std::make_pair(static_cast<int>(first.at<float>(0, 0)), static_cast<int>(second.at<float>(0, 0)));
    const auto found = similarity.find(key);
    return found == similarity.end() ? 0.0 : found->second;
}

namespace
{
// Gives each catalogue of the process a file name of its own.
int catalogueCount = 0;

// sqlite3_open creates a missing file, which is how running the schema brings the catalogue into
// being.
sqlite3* OpenFile(const wxString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(ConvertToStdString(path).c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the test catalogue");
    return db;
}
}

std::string CTempCatalogue::Schema()
{
    return "CREATE TABLE PHOTOS (NumPhoto INTEGER PRIMARY KEY AUTOINCREMENT, FullPath TEXT);"
           "CREATE TABLE FACEPHOTO (NumFace INTEGER PRIMARY KEY AUTOINCREMENT, FullPath TEXT, Numberface INTEGER,"
           " width INTEGER, height INTEGER, Pertinence REAL);"
           "CREATE TABLE FACEVIDEO (NumFace INTEGER, videoPosition INTEGER);"
           "CREATE TABLE FACE_PROCESSING (FullPath TEXT);"
           "CREATE TABLE FACE_NAME (NumFace INTEGER, FaceName TEXT, isSelectable INTEGER);"
           "CREATE TABLE FACE_RECOGNITION (NumFace INTEGER, NumFaceCompatible INTEGER);";
}

CTempCatalogue::CTempCatalogue(const std::string& schema)
{
    // Each catalogue starts with an empty face folder.
    const wxString faces = JoinPath(GetDocumentFolder(), "Face");
    if (wxDirExists(faces))
        wxFileName::Rmdir(faces, wxPATH_RMDIR_RECURSIVE);
    path = JoinPath(wxGetHomeDir(), wxString::Format("catalogue-%d.db", ++catalogueCount));
    if (wxFileExists(path))
        wxRemoveFile(path);
    // The tables are created before the connection is registered, so code that finds "LumivexDB"
    // also finds them. A file left by an earlier run is removed first, or CREATE TABLE would fail.
    Exec(schema);
    Lumivex::Sqlite::CSqlEngine::RegisterConnection(path, "LumivexDB",
                                                    new Lumivex::Sqlite::CSqlLibResource(false, false));
    if (Lumivex::Sqlite::CSqlEngine::FindConnection("LumivexDB") == nullptr)
        throw std::runtime_error("the test catalogue did not register");
}

CTempCatalogue::~CTempCatalogue()
{
    // The engine lets go of the file before it is deleted.
    Lumivex::Sqlite::CSqlEngine::RemoveConnection("LumivexDB");
    wxRemoveFile(path);
}

void CTempCatalogue::Exec(const std::string& sql) const
{
    sqlite3* db = OpenFile(path);
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed, and the database is closed before the
    // throw, so a failing statement leaks neither.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (status != SQLITE_OK)
        throw std::runtime_error("test SQL failed: " + message);
}

namespace
{
// Calls read only when there is a first row. Faulty SQL and an empty result both leave the
// caller's starting value: the fallback for Number, -1 for Real, an empty string for Text.
// Finalizing comes before closing, as SQLite refuses to close with a statement open.
template <typename Read>
void FirstRow(const wxString& path, const std::string& sql, Read read)
{
    sqlite3* db = OpenFile(path);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        read(statement);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
}

long long CTempCatalogue::Number(const std::string& sql, long long fallback) const
{
    long long value = fallback;
    FirstRow(path, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
    return value;
}

double CTempCatalogue::Real(const std::string& sql) const
{
    double value = -1.0;
    FirstRow(path, sql, [&](sqlite3_stmt* s) { value = sqlite3_column_double(s, 0); });
    return value;
}

std::string CTempCatalogue::Text(const std::string& sql) const
{
    std::string value;
    FirstRow(path, sql, [&](sqlite3_stmt* s) {
        // SQLite gives null for an SQL NULL, which a std::string cannot be built from. The text is
        // copied here because it is gone once the statement is finalized.
        if (const unsigned char* text = sqlite3_column_text(s, 0))
            value = reinterpret_cast<const char*>(text);
    });
    return value;
}

// Writes the thumbnail only and adds no row, so a test can have a file without a catalogued face.
void WriteFaceFile(int numFace, const cv::Scalar& colour, int side)
{
    const cv::Mat face(side, side, CV_8UC3, colour);
    cv::imwrite(ConvertToStdString(GetFaceThumbnailPath(numFace)), face);
}
}
