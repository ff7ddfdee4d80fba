#include "libFiltre/FaceRedEye.h"

void FaceRemoveRedEye(cv::Mat&, const bool&)
{
    // Eyes are found by the face detector, whose models are not loaded by
    // either program: the picture stays as it is.
}
