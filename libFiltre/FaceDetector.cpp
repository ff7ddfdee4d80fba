/*
 * Loads the face models into process-wide variables, finds faces and their angles, turns a face
 * upright and backs the free Face functions. CFaceDetector reaches the models through Models(),
 * which gives the set handed to the constructor, or else the loaded one. The loaded models outlive
 * the detector that read them, so the free functions can each make a short-lived CFaceDetector.
 * FaceLoadModel must have succeeded before those that examine a picture or a stored face give more
 * than an empty result.
 */
#include "libFiltre/FaceDetector.h"

#include <iostream>
#include <mutex>

#include <opencv2/face.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "libFiltre/Face.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

namespace
{
constexpr float AngleScoreThreshold = 0.59f;

// Process-wide models of the component; they live until the process ends.
cv::Ptr<cv::face::Facemark> facemark;
cv::Ptr<cv::FaceRecognizerSF> recognizer;
// Made on first use: the detectors' library is opened only then.
cv::CascadeClassifier& EyeDetector()
{
    static cv::CascadeClassifier detector;
    return detector;
}
std::mutex eyeMutex;

// Two separate flags: CFaceDetector::LoadModel sets modelLoaded, while facadeModelLoaded is set
// only by FaceLoadModel. Loading through a CFaceDetector therefore does not open the free Face
// functions.
bool modelLoaded = false;
bool facadeModelLoaded = false;
std::mutex detectorMutex;
std::mutex facemarkMutex;
std::mutex facadeMutex;

cv::CascadeClassifier ReadCascade(const wxString& path)
{
    cv::CascadeClassifier cascade;
    if (!cascade.load(ConvertToStdString(path)))
        CV_Error(cv::Error::StsError, "cannot read the eye detector " + ConvertToStdString(path));
    return cascade;
}

class CLoadedFaceModels : public CFaceModels
{
public:
    void DetectFaces(const cv::Mat& picture, std::vector<DetectedFace>& faces, std::vector<cv::Rect>& rects) override
    {
        // A temporary object is enough, because the networks behind it are process-wide.
        CFacePcn().DetectFace(picture, faces, rects);
    }

    int ConfirmFace(const cv::Mat& bgra, float threshold, float& bestConfidence) override
    {
        return CFaceDetectorDnn().DetectFace(bgra, threshold, bestConfidence);
    }

    std::vector<cv::Rect> DetectEyes(const cv::Mat& grey) override
    {
        std::vector<cv::Rect> eyes;
        cv::CascadeClassifier cascade;
        {
            std::lock_guard<std::mutex> lock(eyeMutex);
            cascade = EyeDetector();
        }
        // Without a loaded cascade the result is simply no eyes.
        if (!cascade.empty())
            cascade.detectMultiScale(grey, eyes, 1.1, 5, 0);
        return eyes;
    }

    bool FitLandmarks(const cv::Mat& face, std::vector<cv::Point2f>& landmarks) override
    {
        // Held during the fit as well, so fits run one at a time and LoadModel cannot replace the
        // model in the middle of one.
        std::lock_guard<std::mutex> lock(facemarkMutex);
        if (!facemark)
            return false;
        // The caller passes a picture already cut to the face, so the face rectangle is the whole
        // picture.
        std::vector<cv::Rect> faces{cv::Rect(0, 0, face.cols, face.rows)};
        std::vector<std::vector<cv::Point2f>> points;
        if (!facemark->fit(face, faces, points) || points.empty())
            return false;
        landmarks = points[0];
        return true;
    }

    cv::Mat Feature(const cv::Mat& face) override
    {
        cv::Mat feature;
        if (recognizer)
            recognizer->feature(face, feature);
        // Gives the caller its own data, independent of later calls; empty when no recognizer is
        // loaded.
        return feature.clone();
    }

    double Match(const cv::Mat& first, const cv::Mat& second) override
    {
        // Cosine similarity grows with resemblance. The 0.0 given without a recognizer lies below
        // the label threshold of 0.363, so no face joins a label by it.
        return recognizer ? recognizer->match(first, second, cv::FaceRecognizerSF::FR_COSINE) : 0.0;
    }
};
}

CFaceDetector::CFaceDetector() : pcn(new CFacePcn), dnn(new CFaceDetectorDnn)
{
}

// The given models are not deleted by the destructor and must outlive this object.
CFaceDetector::CFaceDetector(CFaceModels* models) : pcn(new CFacePcn), dnn(new CFaceDetectorDnn), givenModels(models)
{
}

CFaceDetector::~CFaceDetector()
{
    delete dnn;
    delete pcn;
}

CFaceModels& CFaceDetector::LoadedModels()
{
    static CLoadedFaceModels models;
    return models;
}

CFaceModels& CFaceDetector::Models()
{
    return givenModels != nullptr ? *givenModels : LoadedModels();
}

bool CFaceDetector::IsLoaded() const
{
    // Given models count as loaded whatever the process-wide flag says.
    if (givenModels != nullptr)
        return true;
    std::lock_guard<std::mutex> lock(detectorMutex);
    return modelLoaded;
}

void CFaceDetector::LoadEyeDetector(const wxString& path)
{
    // Read before the lock is taken: a bad file throws here and leaves the current detector in
    // place.
    cv::CascadeClassifier cascade = ReadCascade(path);
    std::lock_guard<std::mutex> lock(eyeMutex);
    EyeDetector() = cascade;
}

void CFaceDetector::LoadModel(const bool& openCL)
{
    const wxString folder = JoinPath(GetResourcesFolder(), "model");
    // The landmark, recognition and eye models are read into locals first and published only after
    // both networks have loaded. Since a failed read throws, modelLoaded is set last and a failure
    // leaves it as it was.
    cv::Ptr<cv::face::Facemark> landmarks = cv::face::createFacemarkKazemi();
    landmarks->loadModel(ConvertToStdString(JoinPath(folder, "face_landmark_model.dat")));
    cv::Ptr<cv::FaceRecognizerSF> recognition =
        cv::FaceRecognizerSF::create(ConvertToStdString(JoinPath(folder, "face_recognition_sface_2021dec.onnx")), "");
    cv::CascadeClassifier eyes = ReadCascade(JoinPath(folder, "haarcascade_eye.xml"));
    dnn->LoadModel(openCL);
    pcn->LoadModel(openCL);
    {
        std::lock_guard<std::mutex> lock(facemarkMutex);
        facemark = landmarks;
        recognizer = recognition;
    }
    {
        std::lock_guard<std::mutex> lock(eyeMutex);
        EyeDetector() = eyes;
    }
    LUMIVEX_TRACE("Loaded model\n");
    std::lock_guard<std::mutex> lock(detectorMutex);
    modelLoaded = true;
}

std::vector<cv::Rect> CFaceDetector::DetectFaceRects(const cv::Mat& picture)
{
    std::vector<cv::Rect> rects;
    if (!IsLoaded())
        return rects;
    std::vector<DetectedFace> faces;
    Models().DetectFaces(picture, faces, rects);
    return rects;
}

int CFaceDetector::DetectFaceAngle(const cv::Mat& picture)
{
    if (!IsLoaded())
        return 0;
    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    Models().DetectFaces(picture.clone(), faces, rects);
    // DetectFaces gives the faces by decreasing score, so the first one above the threshold is
    // also the best.
    for (const DetectedFace& face : faces)
        if (face.score > AngleScoreThreshold)
            return face.angle;
    return 0;
}

cv::Mat CFaceDetector::CutUprightFace(double angle, const cv::Rect& rect, const cv::Mat& picture)
{
    const int width = std::max(rect.width, 0);
    const int height = std::max(rect.height, 0);
    // A rect without width or height gives an empty picture, which FindFace skips.
    cv::Mat upright = cv::Mat::zeros(height, width, picture.type());
    if (width == 0 || height == 0 || picture.empty())
        return upright;
    const cv::Point centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
    cv::Rect box = cv::RotatedRect(centre, cv::Size2f(static_cast<float>(rect.width), static_cast<float>(rect.height)),
                                   static_cast<float>(angle))
                       .boundingRect();
    // A face near the edge turns a box that reaches past the picture: only
    // the part inside is read, the rest of the upright face stays black.
    box &= cv::Rect(0, 0, picture.cols, picture.rows);
    if (box.empty())
        return upright;
    const cv::Mat face = picture(box);
    // The centre of the face within the cut box. It is taken after clipping, so it still marks the
    // same picture point when the box lost its left or top part.
    const cv::Point2f pivot(static_cast<float>(centre.x - box.x), static_cast<float>(centre.y - box.y));
    cv::Mat turn = cv::getRotationMatrix2D(pivot, angle, 1.0);
    // The rotation leaves the pivot where it was; these shifts move it to the middle of the
    // result. With the centre at (30, 20) and a box starting at (20, 0) the pivot is (10, 20), and
    // a 40 x 20 rect shifts it by +10 and -10 to (20, 10).
    turn.at<double>(0, 2) += rect.width / 2 - pivot.x;
    turn.at<double>(1, 2) += rect.height / 2 - pivot.y;
    cv::warpAffine(face, upright, turn, upright.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return upright;
}

void CFaceDetector::EncodeJpeg(const cv::Mat& picture, std::vector<uchar>& buffer)
{
    cv::imencode(".jpg", picture, buffer, std::vector<int>{cv::IMWRITE_JPEG_QUALITY, 80});
}

double CFaceDetector::FitSearchSize(const cv::Size& picture, cv::Size& searchSize)
{
    const double columns = picture.width;
    const double rows = picture.height;
    searchSize = picture;
    if (columns <= 600 && rows <= 600)
        return 1.0;
    const double f = 600.0 / rows;
    const double h = 600.0 / columns;
    // The longer side decides the factor: 1200 x 800 gives 0.5, a search size of 600 x 400 and
    // back = 2.
    double r = rows < columns ? h : f;
    if (rows * r > 600)
        r = f;
    if (columns * r > 600)
        r = h;
    const int o = std::max(static_cast<int>(columns * r), 1);
    const int m = std::max(static_cast<int>(rows * r), 1);
    searchSize = cv::Size(o, m);
    double back = m < o ? columns / o : rows / m;
    // The smaller ratio wins, so that scaling back cannot pass the picture's edge. A 6000 x 5
    // picture is searched at 600 x 1: back starts at 10, but 1 * 10 exceeds 5 rows, so it becomes
    // 5.
    if (rows < m * back)
        back = rows / m;
    if (columns < back * o)
        back = columns / o;
    return back;
}

int CFaceRotation::OrientationOfAngle(int angle)
{
    if (angle >= 45 && angle <= 134)
        return 8;
    if (angle >= 135 && angle <= 224)
        return 3;
    if (angle >= 225 && angle <= 314)
        return 6;
    // Covers 0 to 44 and 315 to 359. DetectFaceAngle also gives 0 when it finds no face, so an
    // upright face and no face look the same to the caller.
    return 0;
}

int CFaceRotation::GetOrientation(const cv::Mat& picture)
{
    CFaceDetector detector;
    return OrientationOfAngle(detector.DetectFaceAngle(picture));
}

void FaceLoadModel(const bool& openCL)
{
    CFaceDetector detector;
    detector.LoadModel(openCL);
    // Reached only when LoadModel did not throw, so a failed load leaves the flag as it was.
    std::lock_guard<std::mutex> lock(facadeMutex);
    facadeModelLoaded = true;
}

bool FaceIsModelLoaded()
{
    std::lock_guard<std::mutex> lock(facadeMutex);
    return facadeModelLoaded;
}

std::vector<int> FaceFindFace(const cv::Mat& picture, const wxString& filename)
{
    if (!FaceIsModelLoaded())
        return {};
    CFaceDetector detector;
    return detector.FindFace(picture, filename);
}

bool FaceRecognition(const int& numFace)
{
    if (!FaceIsModelLoaded())
        return false;
    CFaceDetector detector;
    return detector.FaceRecognition(numFace) != 0;
}

int FaceGetOrientation(const cv::Mat& picture, const bool&)
{
    if (!FaceIsModelLoaded())
        return 0;
    return CFaceRotation().GetOrientation(picture);
}
