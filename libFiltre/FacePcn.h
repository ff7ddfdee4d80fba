#pragma once
// Rotation-invariant face detector: a three-stage cascade of Caffe networks
// that finds faces at any in-plane rotation. The networks are process-wide
// and stay empty until LoadModel has read them.
#include <vector>
#include <opencv2/core.hpp>
#include <wx/string.h>

// One candidate inside the padded picture (w == h).
struct PcnWindow
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    float angle = 0.0f;
    float scale = 0.0f;
    float score = 0.0f;
};

struct DetectedFace
{
    float score = 0.0f;
    cv::Mat crop;   // copy of the face's square, blue-green-red
    cv::Rect rect;  // picture coordinates
    int angle = 0;  // 0..359
};

class CFacePcn
{
public:
    // Throws OpenCV's exception when a model file cannot be read; the
    // detector counts as loaded only after all three networks were read.
    void LoadModel(const bool& openCL);
    // The same from another folder holding the four files.
    static void LoadModelFrom(const wxString& folder, const bool& openCL);
    static bool IsLoaded();

    // Appends the faces (decreasing score) and their rectangles; nothing
    // before loading.
    void DetectFace(const cv::Mat& picture, std::vector<DetectedFace>& faces, std::vector<cv::Rect>& rects);

    // Windows not suppressed, by decreasing score. With sameScale, windows of
    // different pyramid scales never suppress each other.
    static std::vector<PcnWindow> NonMaximumSuppression(std::vector<PcnWindow> windows, bool sameScale,
                                                        float threshold);
    // Face angle 0..359 of a final window angle.
    static int FaceAngle(float windowAngle);
    // Rows and columns of black added on each side before the search.
    static void Padding(const cv::Size& picture, int& rowPad, int& colPad);
    // Sizes of the pyramid levels stage 1 scans (none when the shorter side
    // of the picture is under 56 pixels).
    static std::vector<cv::Size> PyramidLevels(const cv::Size& picture);
    // Turns final windows (padded coordinates) into faces of the picture.
    static void CollectFaces(const cv::Mat& img, const std::vector<PcnWindow>& windows, int rowPad, int colPad,
                             std::vector<DetectedFace>& faces, std::vector<cv::Rect>& rects);

private:
    std::vector<PcnWindow> Stage1(const cv::Mat& img, const cv::Mat& imgPad, int rowPad, int colPad);
    std::vector<PcnWindow> Stage2(const cv::Mat& imgPad, const cv::Mat& img180, const std::vector<PcnWindow>& windows);
    std::vector<PcnWindow> Stage3(const cv::Mat& imgPad, const cv::Mat& img180, const cv::Mat& img90,
                                  const cv::Mat& imgNeg90, const std::vector<PcnWindow>& windows);
};
