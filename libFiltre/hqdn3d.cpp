/*
 * Smooths noise with recursive low-pass filters along the row, down the columns and from frame to
 * frame. Two tables built from the strengths turn a difference into a correction that fades for
 * large differences, so edges survive. Both Apply methods fit the buffers to the picture and hand
 * a single plane to Denoise. Its filtered result stays in previousFrame as history, so one object
 * should be fed the frames of one stream in order.
 */
#include "libFiltre/hqdn3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace
{
// Samples are scaled by 256, so the shift leaves 16 table steps per grey level: 10 levels apart
// means 2560, index 160. The entry is how far current is pulled towards previous.
inline int LowPass(int previous, int current, const int16_t* table)
{
    // table points at the entry of difference 0; >> 4 is a floor division.
    // A history value that wrapped below zero can reach past the table's
    // ends, so the index is kept inside it.
    const int index = std::clamp((previous - current) >> 4, -4096, 4095);
    return current + table[index];
}
}

double CHqdn3d::TemporalStrength(const double& spatial, const double& temporalReference, const double& spatialReference)
{
    // Scales the temporal strength along with the spatial one: spatial 2 with references 6 and 4
    // gives 3.
    const double t = temporalReference * spatial / spatialReference;
    // A zero reference would give an infinite or undefined strength.
    return std::isfinite(t) ? t : 0.0;
}

void CHqdn3d::BuildTable(int16_t* table, double strength)
{
    // The loop below covers 255 * 16 = 4080 steps either way, the largest difference of two 8-bit
    // samples. Entries beyond it stay 0, which means no correction.
    std::fill(table, table + 8192, int16_t(0));
    const double s = std::min(strength, 252.0);
    // The constant is ln(0.25) and the factor 1 / 255, so a difference equal to the strength keeps
    // about a quarter of its correction. The cap of 252 keeps the logarithm's argument positive,
    // and 0.99999 avoids a division by zero at strength 0, where the huge exponent rounds all
    // entries to 0.
    const double gamma = -1.3862943611198906 / std::log(0.99999 - s * 0.00392156862745098);
    for (int i = -4080; i <= 4080; ++i)
    {
        // The offset is 7.5 / 256, the middle of the 16 differences that share an index after the
        // shift.
        const double f = i * 0.0625 + 0.029296875;
        const double similarity = 1.0 - std::fabs(f) / 255.0;
        int16_t entry = 0;
        // At the outermost index f slightly exceeds 255, and a negative base must not reach pow.
        if (similarity >= 0)
        {
            const double c = std::pow(similarity, gamma) * 256.0 * f;
            entry = static_cast<int16_t>(c < 0 ? static_cast<int>(c - 0.5) : static_cast<int>(c + 0.5));
        }
        table[4096 + i] = entry;
    }
}

CHqdn3d::CHqdn3d(const int& w, const int& h, const double& spatial, const double& temporalReference,
                 const double& spatialReference)
    : height(h), width(w), spatialStrength(spatial),
      temporalStrength(TemporalStrength(spatial, temporalReference, spatialReference))
{
    BuildTable(spatialCoefs, spatialStrength);
    BuildTable(temporalCoefs, temporalStrength);
    Allocate();
}

void CHqdn3d::Allocate()
{
    const size_t size = static_cast<size_t>(std::max(width, 0)) * std::max(height, 0);
    previousFrame.assign(size, 0);
    outputPlane.assign(size, 0);
    previousLine.assign(std::max(width, 0), 0);
    inputPlane.assign(size, 0);
    // The cleared buffers are no real history; the next frame has to seed it.
    hasHistory = false;
}

void CHqdn3d::UpdateParameter(const int& w, const int& h, const double& spatial, const double& temporalReference,
                              const double& spatialReference)
{
    // A new size discards the history, while new strengths just rebuild the tables and keep it.
    if (w != width || h != height)
    {
        width = w;
        height = h;
        Allocate();
    }
    const double temporal = TemporalStrength(spatial, temporalReference, spatialReference);
    if (spatial != spatialStrength || temporal != temporalStrength)
    {
        spatialStrength = spatial;
        temporalStrength = temporal;
        BuildTable(spatialCoefs, spatialStrength);
        BuildTable(temporalCoefs, temporalStrength);
    }
}

void CHqdn3d::Denoise(const uchar* in, uchar* out, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const int16_t* spatial = spatialCoefs + 4096;
    const int16_t* temporal = temporalCoefs + 4096;
    uint16_t* frame = previousFrame.data();
    uint16_t* line = previousLine.data();
    if (!hasHistory)
    {
        // The first frame serves as its own past, so it is not blended with black.
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            frame[i] = static_cast<uint16_t>(in[i] << 8);
        hasHistory = true;
    }
    // The history keeps 16 bits; it is read back as an unsigned value.
    int a = in[0] << 8;
    for (int x = 0; x < w; ++x)
    {
        a = LowPass(a, in[x] << 8, spatial);
        line[x] = static_cast<uint16_t>(a);
        const int t = LowPass(frame[x], a, temporal);
        frame[x] = static_cast<uint16_t>(t);
        // Rounds back to 8 bits, an exact half going down: 2688 (10.5) gives 10, 2689 gives 11.
        out[x] = static_cast<uchar>(((t + 127) >> 8) & 255);
    }
    for (int y = 1; y < h; ++y)
    {
        const uchar* inRow = in + static_cast<size_t>(y) * w;
        uint16_t* frameRow = frame + static_cast<size_t>(y) * w;
        uchar* outRow = out + static_cast<size_t>(y) * w;
        a = inRow[0] << 8;
        for (int x = 0; x < w - 1; ++x)
        {
            // line[x] still holds the filtered pixel of the row above, and a the current pixel
            // filtered from the left. Both must be used before line[x] is replaced and a moves on
            // to the next column.
            const int u = LowPass(line[x], a, spatial);
            line[x] = static_cast<uint16_t>(u);
            a = LowPass(a, inRow[x + 1] << 8, spatial);
            const int t = LowPass(frameRow[x], u, temporal);
            frameRow[x] = static_cast<uint16_t>(t);
            outRow[x] = static_cast<uchar>(((t + 127) >> 8) & 255);
        }
        // The last column stands apart because looking ahead to x + 1 would leave the row.
        const int x = w - 1;
        const int u = LowPass(line[x], a, spatial);
        line[x] = static_cast<uint16_t>(u);
        const int t = LowPass(frameRow[x], u, temporal);
        frameRow[x] = static_cast<uint16_t>(t);
        outRow[x] = static_cast<uchar>(((t + 127) >> 8) & 255);
    }
}

const uchar* CHqdn3d::ApplyDenoisePlane(uchar* plane, const int& w, const int& h)
{
    // Without a plane the buffer is returned as it stands. It belongs to this object, and the next
    // call overwrites it.
    if (plane == nullptr)
        return outputPlane.data();
    // A plane of another size would overrun the buffers: they follow it.
    if (w != width || h != height)
        UpdateParameter(w, h, spatialStrength, temporalStrength, spatialStrength);
    Denoise(plane, outputPlane.data(), w, h);
    return outputPlane.data();
}

int CHqdn3d::ApplyDenoise(cv::Mat& picture)
{
    if (picture.empty() || picture.type() != CV_8UC3)
        return 0;
    // Passing the spatial strength as its own reference hands the temporal one back: 6 * 4 / 4 =
    // 6. The tables then stay and only the buffers change.
    if (picture.cols != width || picture.rows != height)
        UpdateParameter(picture.cols, picture.rows, spatialStrength, temporalStrength, spatialStrength);
    cv::Mat ycrcb;
    // Only brightness is filtered; the two colour channels go back as they were.
    cv::cvtColor(picture, ycrcb, cv::COLOR_BGR2YCrCb);
    cv::Mat luma;
    cv::extractChannel(ycrcb, luma, 0);
    // One copy is enough because the extracted channel is stored without gaps between rows, and
    // the buffers were just matched to its size.
    std::memcpy(inputPlane.data(), luma.data, inputPlane.size());
    Denoise(inputPlane.data(), outputPlane.data(), width, height);
    std::memcpy(luma.data, outputPlane.data(), outputPlane.size());
    cv::insertChannel(luma, ycrcb, 0);
    cv::cvtColor(ycrcb, picture, cv::COLOR_YCrCb2BGR);
    return 0;
}
