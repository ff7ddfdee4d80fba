/*
 * Makes OpenCV build its Lab and Luv tables by converting one black pixel in each direction, once
 * per process.
 */
#include "libFiltre/ColourTables.h"

#include <mutex>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace Lumivex::FiltreEffet
{
void PrepareColourTables()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(0, 0, 0));
        const cv::Mat pixelFloat(1, 1, CV_32FC3, cv::Scalar(0, 0, 0));
        cv::Mat converted;
        for (const int code : {cv::COLOR_BGR2Lab, cv::COLOR_Lab2BGR, cv::COLOR_BGR2Luv, cv::COLOR_Luv2BGR})
        {
            // OpenCV handles 8-bit and float pixels by separate code, so both depths are
            // converted.
            cv::cvtColor(pixel, converted, code);
            cv::cvtColor(pixelFloat, converted, code);
        }
    });
}
}
