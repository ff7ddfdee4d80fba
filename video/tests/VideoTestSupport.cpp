/*
 * Turns BGR pictures into YUV frames and back through libswscale, so that tests can compare a
 * converter's result with a reference by mean or largest difference. The frames do not record
 * their matrix or range; a reader has to be given the same values the frame was made with. Failed
 * conversions come back as a null frame or an empty picture, and the comparisons answer an empty
 * picture with 256. The rest gives tests a folder that lives as long as its object, and runs
 * outside programs to their end.
 */
#include "video/tests/VideoTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <opencv2/imgproc.hpp>
#include <wx/dir.h>
#include <wx/filename.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

extern char** environ;

namespace video_test
{
void FrameFree::operator()(AVFrame* frame) const
{
    // Also drops the frame's references to its plane buffers, so planes made by MakeYuvFrame need
    // no freeing of their own.
    av_frame_free(&frame);
}

int SwsColorspaceOf(int code)
{
    switch (code)
    {
    case 2:
        return SWS_CS_ITU709;
    case 3:
        return SWS_CS_BT2020;
    // Code 1 and unknown codes alike are read as BT.601.
    default:
        return SWS_CS_ITU601;
    }
}

namespace
{
struct SwsFree
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
}

FramePtr MakeYuvFrame(const cv::Mat& bgr, int format, int lineSize, int swsColorspace, bool limited, int chromaLine)
{
    const int width = bgr.cols;
    const int height = bgr.rows;
    // Rounded up so that an odd last column or row keeps its chroma sample: 5 pixels need 3.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->linesize[0] = lineSize;
    // NV12 interleaves both chroma components in one plane, so a row takes two bytes per sample:
    // width 5 with lineSize 5 gives max(5, 6) = 6 bytes, where a planar row takes 3.
    if (format == AV_PIX_FMT_NV12)
        frame->linesize[1] = chromaLine > 0 ? chromaLine : std::max(lineSize, 2 * chromaWidth);
    else
    {
        const int line = chromaLine > 0 ? chromaLine : std::max((lineSize + 1) / 2, chromaWidth);
        frame->linesize[1] = line;
        frame->linesize[2] = line;
    }
    const int planes = format == AV_PIX_FMT_NV12 ? 2 : 3;
    for (int p = 0; p < planes; ++p)
    {
        const int rows = p == 0 ? height : chromaHeight;
        const size_t size = static_cast<size_t>(frame->linesize[p]) * rows;
        // The frame owns the buffer from here on, so the early returns free the planes made so
        // far.
        frame->buf[p] = av_buffer_alloc(size);
        if (frame->buf[p] == nullptr)
            return nullptr;
        // Padding stands out if a reader strays into it.
        std::memset(frame->buf[p]->data, 0xEE, size);
        frame->data[p] = frame->buf[p]->data;
    }
    // Source and target have the same size: only the format changes, and the bicubic filter serves
    // the chroma reduction.
    SwsPtr sws(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, static_cast<AVPixelFormat>(format),
                              SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws)
        return nullptr;
    // The BGR side is full range (1); the YUV side takes the caller's matrix and range. Brightness
    // 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave the picture's levels alone.
    sws_setColorspaceDetails(sws.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(swsColorspace),
                             limited ? 0 : 1, 0, 1 << 16, 1 << 16);
    const uint8_t* source[1] = {bgr.ptr()};
    const int sourceLine[1] = {static_cast<int>(bgr.step[0])};
    sws_scale(sws.get(), source, sourceLine, 0, height, frame->data, frame->linesize);
    return frame;
}

cv::Mat SwsToBgr(const AVFrame* frame, int swsColorspace, bool limited)
{
    cv::Mat bgr(frame->height, frame->width, CV_8UC3);
    // Point sampling takes the nearest chroma sample instead of blending neighbours.
    SwsPtr sws(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                              frame->height, AV_PIX_FMT_BGR24, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr,
                              nullptr));
    if (!sws)
        return cv::Mat();
    // The mirror of MakeYuvFrame: here the YUV side is the source, so the matrix and range
    // arguments change places.
    sws_setColorspaceDetails(sws.get(), sws_getCoefficients(swsColorspace), limited ? 0 : 1,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    uint8_t* target[1] = {bgr.ptr()};
    const int targetLine[1] = {static_cast<int>(bgr.step[0])};
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, target, targetLine);
    return bgr;
}

cv::Mat SmoothPicture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
    {
        auto* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < width; ++x)
        {
            const double fx = static_cast<double>(x) / width;
            const double fy = static_cast<double>(y) / height;
            // The ranges stay inside 0..255 (blue 30 to 220, green 40 to 210, red 28 to 228), so
            // no channel clips.
            row[x] = cv::Vec3b(cv::saturate_cast<uint8_t>(30 + 190 * fx), cv::saturate_cast<uint8_t>(40 + 170 * fy),
                               cv::saturate_cast<uint8_t>(128 + 100 * std::sin(6.0 * fx + 4.0 * fy)));
        }
    }
    return picture;
}

cv::Mat Bgra(const cv::Mat& bgr)
{
    cv::Mat out;
    cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
    return out;
}

double MeanDifference(const cv::Mat& a, const cv::Mat& b)
{
    // 256 is more than two 8-bit pictures can differ, so a failed conversion fails any tolerance.
    if (a.empty() || a.size() != b.size() || a.type() != b.type())
        return 256;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar mean = cv::mean(diff);
    double sum = 0;
    for (int c = 0; c < a.channels(); ++c)
        sum += mean[c];
    return sum / a.channels();
}

int MaxDifference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.empty() || a.size() != b.size() || a.type() != b.type())
        return 256;
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    // One channel per column makes the norm the largest difference of any single channel.
    return static_cast<int>(cv::norm(diff.reshape(1), cv::NORM_INF));
}

TempFolder::TempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lumivex-video.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy. When it
    // fails, path stays empty.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr)
        path = buffer.data();
}

TempFolder::~TempFolder()
{
    // Without a folder made there is nothing to remove.
    if (!path.empty())
        wxFileName::Rmdir(wxString::FromUTF8(path), wxPATH_RMDIR_RECURSIVE);
}

// The arguments start with the program's name, so the list must not be empty. Output is appended
// to what the string already holds.
int RunCommand(const std::vector<std::string>& arguments, std::string* output)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
    {
        if (pipe(pipeEnds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    }
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr)
    {
        // The parent's write end must be closed before reading, or read would never see the end of
        // the stream.
        close(pipeEnds[1]);
        if (started == 0)
        {
            char chunk[65536];
            ssize_t n = 0;
            // Drained before waitpid: a child that fills the pipe would block while the parent
            // waits for it to exit.
            while ((n = read(pipeEnds[0], chunk, sizeof(chunk))) > 0)
                output->append(chunk, static_cast<size_t>(n));
        }
        close(pipeEnds[0]);
    }
    if (started != 0)
        return -1;
    int status = 0;
    if (waitpid(child, &status, 0) < 0)
        return -1;
    // A child ended by a signal gives -1 too, the same as one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just like an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}
