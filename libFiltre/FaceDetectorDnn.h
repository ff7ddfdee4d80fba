#pragma once
// Single-shot face detector (TensorFlow graph through OpenCV's DNN module),
// used to confirm a face before it is catalogued. The network is
// process-wide and stays empty until LoadModel has read it.
#include <opencv2/core.hpp>

class CFaceDetectorDnn
{
public:
    // Throws OpenCV's exception when a model file cannot be read.
    void LoadModel(const bool& openCL);
    static bool IsLoaded();

    // Number of detections whose confidence is above the threshold; raises
    // (never lowers) bestConfidence. 0 before loading.
    int DetectFace(const cv::Mat& picture, const float& threshold, float& bestConfidence);

    // The counting over an N x 7 matrix of detections (confidence in column 2).
    static int CountDetections(const cv::Mat& detections, float threshold, float& bestConfidence);
};
