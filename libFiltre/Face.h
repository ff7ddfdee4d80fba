#pragma once
// Entry points of the face component for callers that hold no detector.
// Nothing happens until FaceLoadModel has read the models.
#include <vector>
#include <opencv2/core.hpp>
#include <wx/string.h>
#include "libFiltre/FaceRedEye.h"

void FaceLoadModel(const bool& openCL);
bool FaceIsModelLoaded();
std::vector<int> FaceFindFace(const cv::Mat& picture, const wxString& filename);
bool FaceRecognition(const int& numFace);
int FaceGetOrientation(const cv::Mat& picture, const bool& fast);
