#pragma once
// What the face operations ask of the face models. The face component's
// loaded models stand behind CFaceDetector by default; a caller holding
// models of its own (or stand-ins) hands them to the CFaceDetector
// constructor instead.
#include <vector>
#include <opencv2/core.hpp>
#include "libFiltre/FacePcn.h"

class CFaceModels
{
public:
    virtual ~CFaceModels() = default;

    // Rotation-invariant detection: faces by decreasing score.
    virtual void DetectFaces(const cv::Mat& picture, std::vector<DetectedFace>& faces,
                             std::vector<cv::Rect>& rects) = 0;
    // Second detector: detections above the threshold, best confidence raised.
    virtual int ConfirmFace(const cv::Mat& bgra, float threshold, float& bestConfidence) = 0;
    // Eye rectangles in a grey upright face.
    virtual std::vector<cv::Rect> DetectEyes(const cv::Mat& grey) = 0;
    // The 68 landmarks of the face filling the whole picture; false when the
    // fit found none.
    virtual bool FitLandmarks(const cv::Mat& face, std::vector<cv::Point2f>& landmarks) = 0;
    // Recognition feature of a stored face picture, and the cosine similarity
    // of two features.
    virtual cv::Mat Feature(const cv::Mat& face) = 0;
    virtual double Match(const cv::Mat& first, const cv::Mat& second) = 0;
};
