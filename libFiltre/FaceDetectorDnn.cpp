/*
 * Confirms faces with a second network: DetectFace turns the picture into a 300 x 300 blob, runs
 * the graph and lets CountDetections count the rows above the threshold. The network and its flag
 * are shared by the whole process, so a load through one object serves the others.
 */
#include "libFiltre/FaceDetectorDnn.h"

#include <atomic>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/Bgr.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

namespace
{
// Made on first use: the networks' library is opened only then.
cv::dnn::Net& Network()
{
    static cv::dnn::Net network;
    return network;
}
std::atomic<bool> dnnLoaded{false};
}

void CFaceDetectorDnn::LoadModel(const bool& openCL)
{
    const wxString folder = JoinPath(GetResourcesFolder(), "model");
    cv::dnn::Net net =
        cv::dnn::readNetFromTensorflow(ConvertToStdString(JoinPath(folder, "opencv_face_detector_uint8.pb")),
                                       ConvertToStdString(JoinPath(folder, "opencv_face_detector.pbtxt")));
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_DEFAULT);
    net.setPreferableTarget(openCL ? cv::dnn::DNN_TARGET_OPENCL : cv::dnn::DNN_TARGET_CPU);
    // Published only once it is read and configured; a file that cannot be read throws earlier and
    // leaves the previous network and flag.
    Network() = net;
    dnnLoaded = true;
}

bool CFaceDetectorDnn::IsLoaded()
{
    return dnnLoaded;
}

int CFaceDetectorDnn::DetectFace(const cv::Mat& picture, const float& threshold, float& bestConfidence)
{
    if (!dnnLoaded || picture.empty())
        return 0;
    const cv::Mat bgr = AsBgr(picture);
    // Only the blue channel is shifted, as the graph was trained.
    const cv::Mat blob =
        cv::dnn::blobFromImage(bgr, 1.0, cv::Size(300, 300), cv::Scalar(123, 0, 0), false, false, CV_32F);
    Network().setInput(blob, "data", 1.0, cv::Scalar());
    // The clone detaches the result from memory the network may reuse in its next run.
    const cv::Mat output = Network().forward("detection_out").clone();
    // A header over the data of output, without a copy: output must live as long as detections.
    // Sizes 2 and 3 are the number of detections and the values of each.
    const cv::Mat detections(output.size[2], output.size[3], CV_32F, const_cast<float*>(output.ptr<float>()));
    return CountDetections(detections, threshold, bestConfidence);
}

int CFaceDetectorDnn::CountDetections(const cv::Mat& detections, float threshold, float& bestConfidence)
{
    int count = 0;
    if (detections.cols < 3 || detections.type() != CV_32F)
        return 0;
    for (int row = 0; row < detections.rows; ++row)
    {
        const float confidence = detections.at<float>(row, 2);
        // With threshold 0.59, confidences of 0.9, 0.4 and 0.7 count 2 and raise bestConfidence to
        // 0.9, unless it came in higher.
        if (confidence > threshold)
        {
            ++count;
            if (confidence > bestConfidence)
                bestConfidence = confidence;
        }
    }
    return count;
}
