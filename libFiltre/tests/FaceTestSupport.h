#pragma once
// Made pictures, stand-in face models and a temporary catalogue for the face
// tests.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <wx/string.h>

#include "libFiltre/FaceModels.h"

namespace face_test
{
// Cascade of Debian's opencv-data package.
extern const char* const EyeCascade;

struct DrawnFace
{
    cv::Mat picture;              // blue-green-red
    cv::Rect face;                // the drawn face
    std::vector<cv::Point> eyes;  // eye centres in the picture
    int eyeHalfWidth = 0;
    cv::Vec3b skin;
    cv::Vec3b pupil;
};

// A cartoon face (skin, two eyes with brows, red-orange pupils) of side
// `side` at `origin` on a plain background of the given size.
DrawnFace DrawFace(cv::Size canvas, cv::Point origin, int side, bool secondEye = true);

// 68 landmarks with the six outline points of each eye on the drawn eye
// outlines of a face `side` pixels wide (upright face coordinates).
std::vector<cv::Point2f> EyeLandmarks(int side);

// Stand-in models: faces, confirmations and features as the test sets
// them; eyes from the opencv-data cascade unless fixed.
class CFakeModels : public CFaceModels
{
public:
    void DetectFaces(const cv::Mat& picture, std::vector<DetectedFace>& found, std::vector<cv::Rect>& rects) override;
    int ConfirmFace(const cv::Mat& bgra, float threshold, float& bestConfidence) override;
    std::vector<cv::Rect> DetectEyes(const cv::Mat& grey) override;
    bool FitLandmarks(const cv::Mat& face, std::vector<cv::Point2f>& points) override;
    cv::Mat Feature(const cv::Mat& face) override;
    double Match(const cv::Mat& first, const cv::Mat& second) override;

    std::vector<DetectedFace> faces;
    std::vector<cv::Size> searchedSizes;
    std::vector<int> confirmations;  // by call; 1 once used up
    std::vector<cv::Mat> confirmedPictures;
    bool fixedEyes = false;
    std::vector<cv::Rect> eyes;
    std::vector<cv::Point2f> landmarks;
    bool landmarksFound = true;
    // Feature = the face picture's mean blue, rounded to a multiple of 40.
    std::map<std::pair<int, int>, double> similarity;
};

// Mean blue of a picture rounded to the nearest multiple of 40.
int BlueClass(const cv::Mat& picture);

class CTempCatalogue
{
public:
    // Registers "LumivexDB" over a new file holding the face tables;
    // empties the face folder.
    explicit CTempCatalogue(const std::string& schema = Schema());
    ~CTempCatalogue();
    static std::string Schema();
    void Exec(const std::string& sql) const;
    // Integer of the first column of the first row; fallback when none.
    long long Number(const std::string& sql, long long fallback = -999) const;
    double Real(const std::string& sql) const;
    std::string Text(const std::string& sql) const;

    wxString path;
};

// Writes a face file of uniform colour for face n.
void WriteFaceFile(int numFace, const cv::Scalar& colour, int side = 150);
}
