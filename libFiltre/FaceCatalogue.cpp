// Cataloguing the faces of a picture and grouping a stored face with the
// label it resembles most.
#include <iostream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>

#include "libFiltre/Bgr.h"
#include "libFiltre/FaceDetector.h"
#include "libFiltre/SqlFaceLabel.h"
#include "libFiltre/SqlFacePhoto.h"
#include "libFiltre/SqlFaceRecognition.h"
#include "libUtility/FileUtility.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"

using namespace Lumivex::Sqlite;

namespace
{
// Used twice in FindFace: on the score of the first detector and on the confidence of the second.
constexpr float FaceScoreThreshold = 0.59f;
constexpr double LabelScoreThreshold = 0.363;

// The stored picture of a face; empty when missing or unreadable.
cv::Mat ReadFace(int numFace)
{
    const wxString path = GetFaceThumbnailPath(numFace);
    // A face without a file is an ordinary case: the empty picture makes the callers skip it.
    if (!wxFileExists(path))
        return cv::Mat();
    return cv::imread(ConvertToStdString(path), cv::IMREAD_COLOR);
}

// Starts a label that has the number of its first face: face 12 is stored with label 12 and named
// "Face number 12". The arguments of InsertFaceRecognition are the face, then its label.
void OpenLabel(int numFace)
{
    CSqlFaceRecognition().InsertFaceRecognition(numFace, numFace);
    CSqlFaceLabel().InsertFaceLabel(numFace, wxString::Format("Face number %d", numFace), 1);
}
}

std::vector<int> CFaceDetector::FindFace(const cv::Mat& picture, const wxString& filename)
{
    std::vector<int> stored;
    if (!IsLoaded() || picture.empty())
        return stored;

    CSqlFacePhoto facePhoto;
    const cv::Mat bgr = AsBgr(picture);
    cv::Size searchSize;
    // The search runs on a picture of at most 600 x 600; back converts its coordinates to those of
    // the full picture.
    const double back = FitSearchSize(bgr.size(), searchSize);
    cv::Mat search = bgr;
    if (searchSize != bgr.size())
        cv::resize(bgr, search, searchSize, 0, 0, cv::INTER_LINEAR);

    std::vector<DetectedFace> faces;
    std::vector<cv::Rect> rects;
    Models().DetectFaces(search, faces, rects);

    int numberFace = 0;
    // Every face is examined: one that fails a check says nothing of the
    // others.
    for (const DetectedFace& face : faces)
    {
        // Written as a negated comparison so that a NaN score is rejected too.
        if (!(face.score > FaceScoreThreshold))
            continue;
        // With back = 2, a face at (100, 50) of 80 x 80 becomes (200, 100) of 160 x 160.
        const cv::Rect rect(static_cast<int>(face.rect.x * back), static_cast<int>(face.rect.y * back),
                            static_cast<int>(face.rect.width * back), static_cast<int>(face.rect.height * back));
        // Cut from the full picture rather than from the reduced one, so that the thumbnail keeps
        // its detail.
        const cv::Mat upright = CutUprightFace(face.angle, rect, bgr);
        if (upright.empty())
            continue;
        cv::Mat bgra;
        cv::cvtColor(upright, bgra, cv::COLOR_BGR2BGRA);
        float best = 0.0f;
        if (Models().ConfirmFace(bgra, FaceScoreThreshold, best) < 1)
            continue;
        cv::Mat thumbnail;
        cv::resize(upright, thumbnail, cv::Size(150, 150), 0, 0, cv::INTER_LINEAR);
        std::vector<uchar> jpeg;
        EncodeJpeg(thumbnail, jpeg);
        // Counted only after both detectors agree, so the stored faces of a picture are numbered
        // 1, 2, 3 without gaps.
        ++numberFace;
        stored.push_back(facePhoto.InsertFace(filename, numberFace, face.crop.cols, face.crop.rows, face.score,
                                              jpeg.data(), static_cast<int>(jpeg.size())));
    }
    if (stored.empty())
        LUMIVEX_TRACE("No faces found in image!\n");
    return stored;
}

int CFaceDetector::FaceRecognition(const int& numFace)
{
    if (!IsLoaded())
        return 0;
    CSqlFaceLabel faceLabel;
    CSqlFacePhoto facePhoto;
    const std::vector<std::pair<int, int>> pairs = facePhoto.GetAllFaceRecognition();
    const std::vector<int> labels = faceLabel.GetFaceLabelIds();

    const cv::Mat face = ReadFace(numFace);
    // An unreadable face returns before OpenLabel, so no label is made for it.
    if (face.empty())
        return 0;
    const cv::Mat feature = Models().Feature(face).clone();

    if (pairs.empty())
    {
        // With nothing recognised yet there is nothing to compare, and the face opens the first
        // label.
        OpenLabel(numFace);
        return 0;
    }

    bool found = false;
    int bestLabel = -1;
    double bestScore = 0.0;
    for (int label : labels)
    {
        // A label is judged by the mean over its readable faces, not by its best one: similarities
        // of 0.5 and 0.3 give 0.4, which beats a label whose single face gives 0.38.
        double sum = 0.0;
        int count = 0;
        for (const std::pair<int, int>& pair : pairs)
        {
            if (pair.second != label)
                continue;
            const cv::Mat other = ReadFace(pair.first);
            if (other.empty())
                continue;
            sum += Models().Match(feature, Models().Feature(other));
            ++count;
        }
        // A label without a readable face has no mean; skipping it avoids a division by zero.
        if (count == 0)
            continue;
        const double score = sum / count;
        if (score >= LabelScoreThreshold && (!found || score > bestScore))
        {
            found = true;
            bestLabel = label;
            bestScore = score;
        }
    }

    // Strictly above: a best mean of exactly 0.363 still opens a new label.
    if (found && bestScore > LabelScoreThreshold)
    {
        CSqlFaceRecognition().InsertFaceRecognition(numFace, bestLabel);
        return 1;
    }
    OpenLabel(numFace);
    return 0;
}
