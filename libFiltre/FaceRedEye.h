#pragma once
// Red-eye removal of the face component. The face component corrects eyes
// only once its detection models are loaded; without them nothing changes.
#include <opencv2/core.hpp>

void FaceRemoveRedEye(cv::Mat& picture, const bool& fast);
