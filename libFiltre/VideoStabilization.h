#pragma once
// Removes camera shake from a stream of frames: measures the rigid motion
// between frames by optical flow, smooths the camera path with a moving
// average and warps each frame by the difference.
#include <opencv2/core.hpp>

class CVideoStabilization
{
public:
    explicit CVideoStabilization(const int& windowSize);
    ~CVideoStabilization();
    CVideoStabilization(const CVideoStabilization&) = delete;
    CVideoStabilization& operator=(const CVideoStabilization&) = delete;

    void AddFrame(cv::Mat& frame);
    void AddFrameUMat(cv::UMat& frame);
    void BufferFrame(cv::Mat& frame);
    void BufferFrameUMat(cv::UMat& frame);
    void SmoothTrajectory();
    void CorrectFrame(cv::Mat& frame);
    cv::UMat CorrectFrameUMat(cv::UMat& frame);
    // The corrected source into out; the source itself is left as it is.
    void CorrectFrameUMat(cv::UMat& out, const cv::UMat& source);
    int GetWindowSize() const { return windowSize; }
    int GetNbFrameBuffered() const { return nbFrameBuffered; }
    void Init();
    void SetWindowSize(const int& windowSize);

    struct Transform
    {
        double dx = 0;
        double dy = 0;
        double da = 0;
    };
    // Measured frame-to-frame motions, oldest first.
    const std::vector<Transform>& GetTransforms() const;

private:
    struct State;
    void Measure(cv::InputArray frame);
    void Correct(cv::InputOutputArray frame);

    State* state;
    int windowSize;
    int nbFrameBuffered = 0;
};
