#pragma once
// The turn and the mirror of the view shown on screen, shared by the CPU
// engine (cv::Mat) and the OpenCL engine (cv::UMat).
#include <opencv2/core.hpp>

// Turns the visible region by the view's angle, into a new picture: turning
// a region into itself would write into the picture it was cut from (a half
// turn keeps the size). One flip reverses the sense of a quarter turn.
template <class Picture>
void TurnView(Picture& view, int angle, int flipH, int flipV)
{
    const bool sameFlips = (flipH != 0) == (flipV != 0);
    Picture turned;
    if (angle == 90)
        cv::rotate(view, turned, sameFlips ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
    else if (angle == 270)
        cv::rotate(view, turned, sameFlips ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (angle == 180)
        cv::rotate(view, turned, cv::ROTATE_180);
    if (!turned.empty())
        view = turned;
}

// Mirrors the finished view in place; after a quarter turn the axes swap.
template <class Picture>
void MirrorView(Picture& view, int angle, int flipH, int flipV)
{
    const bool quarter = angle == 90 || angle == 270;
    if (flipH)
        cv::flip(view, view, quarter ? 0 : 1);
    if (flipV)
        cv::flip(view, view, quarter ? 1 : 0);
}
