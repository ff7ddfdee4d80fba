/*
 * Turns a picture into rows of text: the matrix is scaled, reduced to grey, and each grey value
 * picks one character from the ramp.
 */
#include "libPicture/AsciiArt.h"

#include "libUtility/Picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

const std::string& CAsciiArt::Ramp()
{
    static const std::string ramp =
        std::string("@QB#NgWM8RDHdOKq9$6khEPXwmeZaoS2yjufF]}{tx1zv7lciL/\\|?*>r^;:_") + "\"" + "~,'.-`";
    return ramp;
}

char CAsciiArt::GetCharacter(int grey)
{
    // Black (0) takes the first, densest character, and 128 gives 34.13, so index 34, a 'u'. 255
    // gives 68, one past the end, which the clamp brings back to 67.
    long i = std::lround(68.0 * (1.0 / 255.0) * grey);
    i = std::clamp(i, 0L, 67L);
    return Ramp()[size_t(i)];
}

void CAsciiArt::SaveToText(CPicture* picture, const std::string& path)
{
    if (!picture || !picture->IsOk())
    {
        std::cerr << "!Error: no picture for " << path << std::endl;
        return;
    }
    const int W = picture->GetWidth(), H = picture->GetHeight();
    // Both sides share one factor, which keeps the proportions: 1024 x 512 gives 0.25 and so 256 x
    // 128 characters. Small pictures are enlarged.
    float f = W > H ? 256.0f / W : 256.0f / H;
    if (H * f > 256)
        f = 256.0f / H;
    if (W * f > 256)
        f = 256.0f / W;
    // A side that would shrink to nothing keeps one character.
    const int tw = std::max(1, int(W * f)), th = std::max(1, int(H * f));
    cv::Mat resized;
    cv::resize(picture->GetMatrix(), resized, cv::Size(tw, th), 0, 0, cv::INTER_LINEAR);
    std::ofstream out(path, std::ios::trunc);
    if (!out)
    {
        std::cerr << "!Error opening " << path << std::endl;
        return;
    }
    cv::Mat grey;
    cv::cvtColor(resized, grey, cv::COLOR_BGRA2GRAY);
    for (int y = 0; y < grey.rows; ++y)
    {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            out << GetCharacter(row[x]);
        out << std::endl;
    }
}
