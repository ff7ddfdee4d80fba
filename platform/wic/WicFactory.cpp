/*
 * Decodes picture files through OpenCV and hands a frame back as 8-bit blue, green, red, alpha
 * with the colours multiplied by alpha. Sizes come from a full decode of frame 0, and the reading
 * paths check the ready flag, which Release clears for good. Exceptions from OpenCV's file readers
 * are caught and become a zero count or an empty matrix.
 */
#include "platform/wic/WicFactory.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace
{

cv::Mat ToPremultipliedBgra(const cv::Mat& decoded)
{
    cv::Mat out;
    if (decoded.empty())
        return out;
    cv::Mat eight;
    // Full scale must map to 255 at every depth: 65535 / 257 is exactly 255, and the last branch
    // takes 1.0 as full scale.
    if (decoded.depth() == CV_16U)
        decoded.convertTo(eight, CV_8U, 1.0 / 257);
    else if (decoded.depth() == CV_8U)
        eight = decoded;
    else
        decoded.convertTo(eight, CV_8U, 255.0);
    switch (eight.channels())
    {
    case 1:
        cv::cvtColor(eight, out, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(eight, out, cv::COLOR_BGR2BGRA);
        break;
    case 4:
        cv::cvtColor(eight, out, cv::COLOR_RGBA2mRGBA);  // premultiplies any channel order
        break;
    default:
        return cv::Mat();
    }
    return out;
}

}  // namespace

CWicFactory::CWicFactory() : ready(true), result(0)
{
}

CWicFactory::~CWicFactory()
{
    Release();
}

void CWicFactory::Release()
{
    ready = false;
}

int CWicFactory::GetFrameCount(const std::string& path, bool& openFailed) const
{
    size_t count = 0;
    try
    {
        if (ready && cv::haveImageReader(path))
            count = cv::imcount(path, cv::IMREAD_UNCHANGED);
    }
    catch (const cv::Exception&)
    {
        count = 0;
    }
    if (count == 0)
    {
        // The flag is only ever raised, so the caller must set it to false before the call.
        openFailed = true;
        return 0;
    }
    return int(count);
}

cv::Mat CWicFactory::GetFrame(const std::string& path, int index) const
{
    if (!ready || index < 0)
        return cv::Mat();
    std::vector<cv::Mat> pages;
    try
    {
        // Decodes a single page starting at index, so the wanted frame is at position 0.
        if (!cv::imreadmulti(path, pages, index, 1, cv::IMREAD_UNCHANGED) || pages.empty())
            return cv::Mat();
    }
    catch (const cv::Exception&)
    {
        return cv::Mat();
    }
    return ToPremultipliedBgra(pages[0]);
}

void CWicFactory::GetDimensions(const std::string& path, int& width, int& height) const
{
    cv::Mat frame = GetFrame(path, 0);
    if (frame.empty())
        return;
    width = frame.cols;
    height = frame.rows;
}

cv::Mat CWicFactory::GetThumbnail(const std::string&) const
{
    return cv::Mat();
}
