// Red-eye removal: each face is turned upright, its two eyes are found and
// their pupils greyed, and the corrected pixels are turned back into place.
#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "libFiltre/FaceDetector.h"
#include "libUtility/utility.h"

namespace
{
constexpr float FaceScoreThreshold = 0.59f;

// Turns the picture by angle degrees about its middle into the bounding
// box of the turned picture.
cv::Mat Turn(const cv::Mat& picture, double angle, int interpolation)
{
    const cv::Point2f centre(picture.cols * 0.5f, picture.rows * 0.5f);
    cv::Mat turn = cv::getRotationMatrix2D(centre, angle, 1.0);
    const cv::Rect box = cv::RotatedRect(centre, cv::Size2f(picture.size()), static_cast<float>(angle)).boundingRect();
    turn.at<double>(0, 2) += box.width * 0.5 - picture.cols * 0.5;
    turn.at<double>(1, 2) += box.height * 0.5 - picture.rows * 0.5;
    cv::Mat turned;
    cv::warpAffine(picture, turned, turn, box.size(), interpolation, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return turned;
}

// The two eyes of the upright face, or fewer/more when the face does not
// show exactly two.
std::vector<cv::Rect> KeepEyes(std::vector<cv::Rect> eyes, int cropRows)
{
    eyes.erase(std::remove_if(eyes.begin(), eyes.end(), [&](const cv::Rect& eye) { return eye.y > cropRows / 2; }),
               eyes.end());
    for (size_t j = 0; j < eyes.size(); ++j)
    {
        for (size_t k = 0; k < eyes.size();)
        {
            if (k != j && (eyes[j] & eyes[k]).area() > 0)
            {
                eyes.erase(eyes.begin() + static_cast<std::ptrdiff_t>(k));
                if (k < j)
                    --j;
            }
            else
                ++k;
        }
    }
    return eyes;
}

cv::Rect BoundsOf(const std::vector<cv::Point2f>& points, size_t first, size_t last)
{
    std::vector<cv::Point2f> eye(points.begin() + static_cast<std::ptrdiff_t>(first),
                                 points.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    return cv::boundingRect(eye);
}

void CorrectFace(cv::Mat& picture, const DetectedFace& face, CFaceModels& models)
{
    if (face.crop.empty())
        return;
    const cv::Mat upright = Turn(face.crop, face.angle, cv::INTER_LINEAR);
    cv::Mat grey;
    cv::cvtColor(upright, grey, cv::COLOR_BGR2GRAY);
    const std::vector<cv::Rect> eyes = KeepEyes(models.DetectEyes(grey), face.crop.rows);
    if (eyes.size() != 2)
        return;
    std::vector<cv::Point2f> landmarks;
    if (!models.FitLandmarks(upright, landmarks) || landmarks.size() < 48)
        return;
    // All six outline points of each eye.
    const cv::Rect firstPupil = BoundsOf(landmarks, 36, 41);
    const cv::Rect secondPupil = BoundsOf(landmarks, 42, 47);

    cv::Mat corrected = upright.clone();
    CFaceDetector::CorrectEye(corrected, eyes[0], firstPupil);
    CFaceDetector::CorrectEye(corrected, eyes[1], secondPupil);

    // Only what the correction changed goes back: turning the whole face
    // there and back would soften it everywhere else.
    cv::Mat difference;
    cv::absdiff(corrected, upright, difference);
    cv::Mat changed;
    cv::cvtColor(difference, changed, cv::COLOR_BGR2GRAY);
    changed = changed > 0;
    if (cv::countNonZero(changed) == 0)
        return;

    const double back = 360.0 - face.angle;
    const cv::Mat turnedBack = Turn(corrected, back, cv::INTER_LINEAR);
    const cv::Mat turnedMask = Turn(changed, back, cv::INTER_NEAREST);
    const int w = face.rect.width;
    const int h = face.rect.height;
    cv::Rect part((turnedBack.cols - w) / 2 + 1, (turnedBack.rows - h) / 2 + 1, w - 2, h - 2);
    ClampRectToSize(part, turnedBack);
    cv::Rect target(face.rect.x + 1, face.rect.y + 1, w - 2, h - 2);
    ClampRectToSize(target, picture);
    const cv::Rect backBounds(0, 0, turnedBack.cols, turnedBack.rows);
    const cv::Rect pictureBounds(0, 0, picture.cols, picture.rows);
    // A face whose turned-back square does not fit its place is left as it was.
    if (part.size() != target.size() || part.empty() || (part & backBounds) != part ||
        (target & pictureBounds) != target)
        return;
    cv::Mat destination = picture(target);
    turnedBack(part).copyTo(destination, turnedMask(part));
}
}

void CFaceDetector::RemoveRedEye(cv::Mat& picture)
{
    if (!IsLoaded() || picture.empty() || (picture.channels() != 3 && picture.channels() != 4) ||
        picture.depth() != CV_8U)
        return;
    cv::Mat bgr;
    if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = picture;

    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    Models().DetectFaces(bgr, faces, rects);
    for (const DetectedFace& face : faces)
        if (face.score > FaceScoreThreshold)
            CorrectFace(bgr, face, Models());

    if (picture.channels() == 4)
    {
        // Alpha stays as it was.
        const int fromTo[] = {0, 0, 1, 1, 2, 2};
        cv::mixChannels(&bgr, 1, &picture, 1, fromTo, 3);
    }
}

void CFaceDetector::CorrectEye(cv::Mat& face, const cv::Rect& eyeRect, const cv::Rect& pupilSize)
{
    const cv::Rect eyeArea = eyeRect & cv::Rect(0, 0, face.cols, face.rows);
    if (eyeArea.empty() || pupilSize.width <= 0 || pupilSize.height <= 0)
        return;
    cv::Mat eye = face(eyeArea);
    cv::Mat grey;
    cv::cvtColor(eye, grey, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0, 0);
    cv::Point darkest;
    cv::minMaxLoc(grey, nullptr, nullptr, &darkest, nullptr);

    int pw = pupilSize.width;
    int ph = pupilSize.height;
    int x = darkest.x - pw / 2;
    int y = darkest.y - ph / 2;
    if (x + pw > eye.cols)
        pw = eye.cols - x;
    if (y + ph > eye.rows)
        ph = eye.rows - y;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // A pupil wider than the eye stops at the eye's edge.
    pw = std::min(pw, eye.cols - x);
    ph = std::min(ph, eye.rows - y);
    if (pw <= 0 || ph <= 0)
        return;
    const cv::Rect pupilRect(x, y, pw, ph);

    const cv::Mat pupil = eye(pupilRect).clone();
    cv::Mat pupilGrey;
    cv::cvtColor(pupil, pupilGrey, cv::COLOR_BGR2GRAY);
    cv::Mat mask;
    cv::threshold(pupilGrey, mask, 100, 255, cv::THRESH_BINARY_INV);
    cv::Mat result;
    cv::cvtColor(pupilGrey, result, cv::COLOR_GRAY2BGR);
    pupil.copyTo(result, mask);
    result.copyTo(eye(pupilRect));
}
