/*
 * Reads and writes portable float maps, turning one or three floats per pixel into a four-channel
 * float matrix and back. ReadPicture parses the text header, checks the sizes against the file and
 * the memory budget, and only then allocates and converts row by row. The sign of the header's
 * scale gives the byte order, and SwapBytes runs where it differs from the host's. Reading keeps
 * the file's bottom-first rows while writing takes a top-first matrix, so a picture read here must
 * be flipped before it is written here.
 */
#include "libPicture/PfmPicture.h"
#include "libPicture/LibPictureInternal.h"

#include "libUtility/utility.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace
{

struct Header
{
    std::string bands;
    long long width = 0;
    long long height = 0;
    float scale = 0;
};

// The >> operator skips whitespace before each field and stops right after the scale, so the byte
// that ends the header is still unread on return.
bool ReadHeader(std::istream& in, Header& h)
{
    in >> h.bands >> h.width >> h.height >> h.scale;
    return bool(in);
}

bool LittleEndianHost()
{
    uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

void CPfmPicture::SkipWhitespace(std::istream& in)
{
    int c;
    while ((c = in.get()) != EOF)
    {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
        {
            // The byte that ended the run is put back, so the caller's next read starts with it.
            in.unget();
            return;
        }
    }
}

// Reverses one four-byte sample in place: 3F 80 00 00 (1.0 in big-endian order) becomes 00 00 80
// 3F.
void CPfmPicture::SwapBytes(uint8_t* bytes)
{
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
}

void CPfmPicture::GetDimensions(const wxString& path, int& width, int& height)
{
    std::ifstream in(ConvertToUTF8(path), std::ios::binary);
    Header h;
    if (!in || !ReadHeader(in, h))
        return;
    if (h.width <= 0 || h.height <= 0 || h.width > INT32_MAX || h.height > INT32_MAX)
        return;
    width = int(h.width);
    height = int(h.height);
}

cv::Mat CPfmPicture::ReadPicture(const wxString& path, const bool& rgbOrder)
{
    (void)rgbOrder;
    const std::string name = ConvertToStdString(path);
    std::ifstream in(name, std::ios::binary);
    Header h;
    if (in)
        ReadHeader(in, h);
    // A header that failed to parse turns into EOF here, so the test below covers it too. Exactly
    // one LF or CR LF is consumed, because the next byte is sample data even if it looks like
    // whitespace.
    int c = in ? in.get() : EOF;
    if (c == '\r')
        c = in.get();
    if (c != '\n')
    {
        fprintf(stderr, "PFM: %s has no valid header (%s)\n", name.c_str(),
                c == ' ' || c == '\t' || c == '\r' ? "newline expected" : "whitespace expected");
        return cv::Mat();
    }
    int channels = h.bands == "Pf" ? 1 : h.bands == "PF" ? 3 : 0;
    if (channels == 0)
    {
        fprintf(stderr, "PFM: %s has unknown bands \"%s\"\n", name.c_str(), h.bands.c_str());
        return cv::Mat();
    }
    // The samples the header promises must be in the file before anything
    // is allocated for them.
    std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    std::streamoff left = in.tellg() - start;
    in.seekg(start);
    // The side limits come first, so the product stays below 2^44 and cannot overflow. A 100 x 50
    // colour map needs 100 * 50 * 3 * 4 = 60000 bytes; extra bytes at the end are accepted.
    if (h.width <= 0 || h.height <= 0 || h.width > 1 << 20 || h.height > 1 << 20 ||
        uint64_t(h.width) * uint64_t(h.height) * channels * 4 > uint64_t(std::max<std::streamoff>(left, 0)))
    {
        fprintf(stderr, "PFM: the header of %s (%lld x %lld) does not match the file size\n", name.c_str(), h.width,
                h.height);
        return cv::Mat();
    }
    // Four floats a pixel, then the 8-bit copy and the picture's own.
    if (!Lumivex::Picture::PictureFitsBudget(h.width, h.height, 24))
    {
        fprintf(stderr, "PFM: %s is too large a picture (%lld x %lld)\n", name.c_str(), h.width, h.height);
        return cv::Mat();
    }
    const int W = int(h.width), H = int(h.height);
    // A negative scale marks little-endian samples. On a little-endian host -1.0 gives false ==
    // true, so no swap, and 1.0 gives true == true, so a swap. The scale's magnitude is not
    // applied to the samples.
    const bool swap = (h.scale >= 0) == LittleEndianHost();  // file byte order differs from ours
    cv::Mat picture(H, W, CV_32FC4);
    std::vector<uint8_t> row(size_t(W) * channels * 4);
    for (int i = 0; i < H; ++i)
    {
        if (!in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size())))
        {
            fprintf(stderr, "PFM: %s is cut short\n", name.c_str());
            return cv::Mat();
        }
        if (swap)
            for (size_t k = 0; k < row.size(); k += 4)
                SwapBytes(row.data() + k);
        const float* samples = reinterpret_cast<const float*>(row.data());
        cv::Vec4f* dst = picture.ptr<cv::Vec4f>(i);
        for (int j = 0; j < W; ++j)
        {
            if (channels == 1)
            {
                float v = samples[j];
                dst[j] = cv::Vec4f(v, v, v, 1.0f);
            }
            else
            {
                const float* p = samples + 3 * j;
                dst[j] = cv::Vec4f(p[2], p[1], p[0], 1.0f);
            }
        }
    }
    return picture;
}

void CPfmPicture::WritePicture(const cv::Mat& picture, const wxString& path, const float& scale)
{
    if (picture.empty() || picture.type() != CV_32FC4)
        return;
    std::ofstream out(ConvertToUTF8(path), std::ios::binary | std::ios::trunc);
    if (!out)
    {
        fprintf(stderr, "PFM: cannot write %s\n", ConvertToUTF8(path).c_str());
        return;
    }
    // Samples are written little-endian whatever the host, which the format marks by a negative
    // scale; the caller therefore passes a positive one.
    out << "PF\n" << picture.cols << "\n" << picture.rows << "\n" << -scale << "\n";
    const bool swap = !LittleEndianHost();
    std::vector<uint8_t> row(size_t(picture.cols) * 12);
    for (int i = picture.rows - 1; i >= 0; --i)
    {
        const cv::Vec4f* src = picture.ptr<cv::Vec4f>(i);
        for (int j = 0; j < picture.cols; ++j)
        {
            float rgb[3] = {src[j][2], src[j][1], src[j][0]};
            std::memcpy(row.data() + 12 * j, rgb, 12);
        }
        if (swap)
            for (size_t k = 0; k < row.size(); k += 4)
                SwapBytes(row.data() + k);
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}
