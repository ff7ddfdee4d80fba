#pragma once
// The face component's working object: detection, orientation, cataloguing,
// recognition and red-eye removal over the process-wide face models, which
// stay unloaded until LoadModel (or FaceLoadModel) has read them from
// Resources/model.
#include <vector>
#include <opencv2/core.hpp>
#include <wx/string.h>
#include "libFiltre/FaceDetectorDnn.h"
#include "libFiltre/FaceModels.h"
#include "libFiltre/FacePcn.h"

class CFaceDetector
{
public:
    CFaceDetector();
    // Works over the given models (not owned) as if loaded.
    explicit CFaceDetector(CFaceModels* models);
    ~CFaceDetector();
    CFaceDetector(const CFaceDetector&) = delete;
    CFaceDetector& operator=(const CFaceDetector&) = delete;

    // Reads every model; OpenCV's exception leaves the flags as they were.
    void LoadModel(const bool& openCL);
    // Only the eye detector; throws cv::Exception when the file is no cascade.
    static void LoadEyeDetector(const wxString& path);
    // The process-wide models (usable piecewise once their parts are read).
    static CFaceModels& LoadedModels();

    std::vector<cv::Rect> DetectFaceRects(const cv::Mat& picture);
    // Angle of the first face scoring above 0.59; 0 when none.
    int DetectFaceAngle(const cv::Mat& picture);

    // Stores the confirmed faces of the picture; their face numbers.
    std::vector<int> FindFace(const cv::Mat& picture, const wxString& filename);
    // Non-zero when the face joined an existing label.
    int FaceRecognition(const int& numFace);
    // Blue-green-red (alpha kept when present), changed in place.
    void RemoveRedEye(cv::Mat& picture);

    // The face of rect turned upright by angle degrees: a rect-sized picture,
    // black where the turned square reaches past the picture.
    static cv::Mat CutUprightFace(double angle, const cv::Rect& rect, const cv::Mat& picture);
    static void EncodeJpeg(const cv::Mat& picture, std::vector<uchar>& buffer);
    // Greys the bright pixels of the pupil around the darkest point of eye;
    // pupil gives the width and height of the pupil.
    static void CorrectEye(cv::Mat& face, const cv::Rect& eye, const cv::Rect& pupil);
    // Size searched for faces (within 600 x 600) and the factor back to the
    // picture.
    static double FitSearchSize(const cv::Size& picture, cv::Size& searchSize);

private:
    bool IsLoaded() const;
    CFaceModels& Models();

    CFacePcn* pcn = nullptr;
    CFaceDetectorDnn* dnn = nullptr;
    CFaceModels* givenModels = nullptr;
};

class CFaceRotation
{
public:
    // EXIF orientation code guessed from the faces of the picture.
    int GetOrientation(const cv::Mat& picture);
    // 8 for 45..134, 3 for 135..224, 6 for 225..314, else 0.
    static int OrientationOfAngle(int angle);
};
