#pragma once
// Helpers of the video tests: frames made and read with the FFmpeg
// libraries, picture comparisons, temporary folders and outside commands.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

namespace video_test
{
struct FrameFree
{
    void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// SWS_CS_* of our matrix codes (1 BT.601, 2 BT.709, 3 BT.2020).
int SwsColorspaceOf(int code);
// A YUV frame (NV12 or planar 4:2:0) made from a BGR picture by libswscale
// at the given matrix and range, with its luma rows lineSize bytes apart and
// its chroma rows chromaLine apart (0: half the luma line, or the luma line
// for NV12, each at least the chroma width).
FramePtr MakeYuvFrame(const cv::Mat& bgr, int format, int lineSize, int swsColorspace, bool limited,
                      int chromaLine = 0);
// The frame as BGR by libswscale, read at the given matrix and range.
cv::Mat SwsToBgr(const AVFrame* frame, int swsColorspace, bool limited);

// Gradients and soft blobs: no edge sharper than a few pixels.
cv::Mat SmoothPicture(int width, int height);
cv::Mat Bgra(const cv::Mat& bgr);
// Per-channel differences of two pictures of one size and type (256 when
// they cannot be compared).
double MeanDifference(const cv::Mat& a, const cv::Mat& b);
int MaxDifference(const cv::Mat& a, const cv::Mat& b);

// A fresh folder under TMPDIR, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Get() const { return path; }
    std::string Path(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

// Runs a program found on PATH with the arguments (no shell); its exit code,
// -1 when it could not run. With output given, its standard output.
int RunCommand(const std::vector<std::string>& arguments, std::string* output = nullptr);
std::vector<uint8_t> ReadAll(const std::string& path);
}
