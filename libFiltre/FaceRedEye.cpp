#include "libFiltre/FaceRedEye.h"

#include "libFiltre/Face.h"
#include "libFiltre/FaceDetector.h"

void FaceRemoveRedEye(cv::Mat& picture, const bool&)
{
    // Faster detection is not offered by the detectors: the flag is kept for
    // the callers' sake only.
    if (!FaceIsModelLoaded())
        return;
    CFaceDetector detector;
    detector.RemoveRedEye(picture);
}
