#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "libPicture/tests/PictureFixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include <OpenEXR/ImfRgbaFile.h>
#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libPicture/PfmPicture.h"
#include "libPicture/tests/CodecFixtures.h"
#include "libPicture/tests/DngFixture.h"
#include "platform/pdfwriter/PdfDocument.h"

namespace picturefixtures
{
namespace
{
// A palette made from the picture itself keeps its few colours exact.
const char* const kGifPalette = "split[a][b];[a]palettegen=reserve_transparent=0[p];[b][p]paletteuse";

// Returns the text after the last dot with its case unchanged. WriteMarked compares it with
// lower-case names, so "JPG" would not match.
std::string Extension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// A DNG with the marked scene as a 16-bit RGGB mosaic.
bool WriteDng(const std::string& path, const cv::Mat& scene)
{
    return fixtures::WriteDngFile(
        path, scene.cols, scene.rows,
        [&scene](int x, int y, int colour) {
            const cv::Vec3b bgr = scene.at<cv::Vec3b>(y, x);
            // Colour 0 is red, 1 green and anything else blue, picked from OpenCV's blue, green,
            // red order. The factor 200 spreads 8-bit values over the 16-bit range without
            // overflow: 255 becomes 51000.
            return static_cast<uint16_t>((colour == 0 ? bgr[2] : colour == 1 ? bgr[1] : bgr[0]) * 200);
        },
        0, nullptr, "Loader Test");
}

bool WriteExr(const std::string& path, const cv::Mat& scene)
{
    std::vector<Imf::Rgba> pixels(static_cast<size_t>(scene.cols) * scene.rows);
    for (int y = 0; y < scene.rows; ++y)
        for (int x = 0; x < scene.cols; ++x)
        {
            const cv::Vec3b bgr = scene.at<cv::Vec3b>(y, x);
            pixels[static_cast<size_t>(y) * scene.cols + x] =
                Imf::Rgba(bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, 1.0f);
        }
    Imf::RgbaOutputFile file(path.c_str(), scene.cols, scene.rows, Imf::WRITE_RGBA);
    // OpenEXR counts these strides in pixels, not bytes: 1 to the next column and one picture
    // width to the next row. Its errors are thrown and pass to the caller.
    file.setFrameBuffer(pixels.data(), 1, static_cast<size_t>(scene.cols));
    file.writePixels(scene.rows);
    return true;
}

// Draws the scene as vector shapes with the same integer quarters as MakeMarked, so 64 x 48 gives
// corner blocks of 16 x 12.
bool WriteSvg(const std::string& path, int width, int height)
{
    std::ofstream out(path);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#808080\"/>"
        << "<rect x=\"0\" y=\"0\" width=\"" << width / 4 << "\" height=\"" << height / 4 << "\" fill=\"#ff0000\"/>"
        << "<rect x=\"" << width - width / 4 << "\" y=\"" << height - height / 4 << "\" width=\"" << width / 4
        << "\" height=\"" << height / 4 << "\" fill=\"#0000ff\"/></svg>\n";
    return static_cast<bool>(out);
}

// Each scene pixel becomes one millimetre, placed from the page's top-left corner. An 80 x 60
// scene thus covers 80 x 60 mm of the A4 page and the rest stays white.
bool WritePdf(const std::string& path, const cv::Mat& scene)
{
    const std::string jpeg = path + ".jpg";
    cv::imwrite(jpeg, scene, {cv::IMWRITE_JPEG_QUALITY, 95});
    wxPdfDocument document(wxPORTRAIT, "mm", wxPAPER_A4);
    document.AddPage();
    document.Image(jpeg, 0, 0, scene.cols, scene.rows, "image/jpeg");
    return document.SaveAsFile(path);
}

bool WriteExifOrientation(const std::string& path, uint16_t orientation)
{
    try
    {
        // release() hands the image to a std::unique_ptr whichever smart pointer type Exiv2
        // returns.
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path).release());
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        // Exiv2 derives the stored tag type from the C++ type, and uint16_t gives the SHORT that
        // the orientation tag requires.
        exif["Exif.Image.Orientation"] = orientation;
        image->setExifData(exif);
        image->writeMetadata();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
}

cv::Mat MakeMarked(int width, int height)
{
    // The Mat constructor takes rows before columns, while cv::Rect below takes x, y, width,
    // height.
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
    const int w = width / 4;
    const int h = height / 4;
    picture(cv::Rect(0, 0, w, h)).setTo(cv::Scalar(0, 0, 255));
    picture(cv::Rect(width - w, height - h, w, h)).setTo(cv::Scalar(255, 0, 0));
    return picture;
}

bool WriteMarked(const std::string& path, int width, int height)
{
    const cv::Mat scene = MakeMarked(width, height);
    const std::string ext = Extension(path);
    const std::string png = path + ".source.png";
    if (ext == "jpg" || ext == "png" || ext == "bmp" || ext == "tif" || ext == "webp")
        return cv::imwrite(path, scene);
    if (ext == "dng")
        return WriteDng(path, scene);
    if (ext == "exr")
        return WriteExr(path, scene);
    if (ext == "svg")
        return WriteSvg(path, width, height);
    if (ext == "pdf")
        return WritePdf(path, scene);
    if (ext == "pfm")
    {
        cv::Mat floats;
        // The added alpha channel is filled with 255, which the scaling below turns into 1.0,
        // giving the four-channel float matrix passed to WritePicture.
        cv::cvtColor(scene, floats, cv::COLOR_BGR2BGRA);
        floats.convertTo(floats, CV_32FC4, 1.0 / 255.0);
        CPfmPicture::WritePicture(floats, path, 1.0f);
        return true;
    }
    // The remaining formats are encoded by external programs that read this PNG. An unknown
    // extension also gets this far and then returns false.
    if (!cv::imwrite(png, scene))
        return false;
    if (ext == "heic")
        return fixtures::Run({"heif-enc", "-q", "90", "-o", path, png}) == 0;
    if (ext == "avif")
        return fixtures::Run({"avifenc", "-s", "10", "--min", "0", "--max", "8", png, path}) == 0;
    // Distance 0 is lossless, whereas the HEIC and AVIF settings above allow some loss.
    if (ext == "jxl")
        return fixtures::Run({"cjxl", "-d", "0", png, path}) == 0;
    if (ext == "gif")
        return fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", png, "-vf", kGifPalette, path}) ==
               0;
    return false;
}

bool WriteMarkedWithOrientation6(const std::string& path, int width, int height)
{
    // Orientation 6 shows the stored pixels turned a quarter clockwise.
    cv::Mat stored;
    // A 64 x 48 scene is stored as 48 x 64. The quarter turn clockwise that the tag asks for
    // cancels this one, so a loader that honours it shows the scene upright.
    cv::rotate(MakeMarked(width, height), stored, cv::ROTATE_90_COUNTERCLOCKWISE);
    return cv::imwrite(path, stored) && WriteExifOrientation(path, 6);
}

bool WriteAnimatedGif(const std::string& path, int frames, const std::string& folder)
{
    for (int i = 0; i < frames; ++i)
    {
        // Grey levels tell the frames apart: 20, 70, 120, 170, 220. OpenCV clips the sixth (270)
        // to 255, and later ones look the same as it.
        const int level = 20 + 50 * i;
        cv::imwrite(folder + "/gif-frame-" + std::to_string(i) + ".png",
                    cv::Mat(48, 64, CV_8UC3, cv::Scalar(level, level, level)));
    }
    // The value 0 for -gifflags turns off ffmpeg's cropping and transparency between frames, so
    // each frame is stored as a full picture.
    return fixtures::Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate", "5", "-i",
                          folder + "/gif-frame-%d.png", "-vf", kGifPalette, "-gifflags", "0", path}) == 0;
}

bool WriteMultiPageTiff(const std::string& path, int pages, int width, int height)
{
    std::vector<cv::Mat> list;
    for (int i = 0; i < pages; ++i)
        list.push_back(MakeMarked(width + 10 * i, height));
    return cv::imwritemulti(path, list);
}

bool WriteRotatedHeif(const std::string& path, int width, int height)
{
    const std::string png = path + ".source.png";
    if (!cv::imwrite(png, MakeMarked(width, height)) ||
        fixtures::Run({"heif-enc", "-q", "90", "-t", "64", "-o", path, png}) != 0)
        return false;
    std::vector<unsigned char> bytes = fixtures::ReadAll(path);
    const unsigned char pixi[] = {0, 0, 0, 16, 'p', 'i', 'x', 'i'};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(pixi), std::end(pixi));
    if (at == bytes.end())
        return false;
    const unsigned char irot[] = {0, 0, 0, 16, 'i', 'r', 'o', 't', 1, 0, 0, 0, 0, 0, 0, 0};
    // Replaces the first pixel-information box by a rotation box of the same 16 bytes, padded with
    // zeros. Equal length keeps the file's offsets and the numbering of its properties valid. The
    // byte 1 after the name means one quarter turn anticlockwise.
    std::copy(std::begin(irot), std::end(irot), at);
    fixtures::WriteAll(path, bytes);
    return true;
}

// Expects 8-bit pixels in blue, green, red order. The reason or the sampled colours go to why, on
// success as well, so that a test can print them.
bool LooksUpright(const cv::Mat& picture, std::string& why)
{
    if (picture.empty() || picture.channels() < 3)
    {
        why = "no picture";
        return false;
    }
    const int w = picture.cols;
    const int h = picture.rows;
    auto colour = [&](int x, int y) {
        const uchar* p = picture.ptr<uchar>(y) + static_cast<size_t>(x) * picture.channels();
        return cv::Vec3i(p[0], p[1], p[2]);
    };
    // An eighth of the size is the middle of a corner block: with a width of 80, x = 10 lies in
    // the block 0..19 and x = 69 in the block 60..79. Sampling there avoids edges blurred by
    // compression or scaling.
    const cv::Vec3i topLeft = colour(w / 8, h / 8);
    const cv::Vec3i bottomRight = colour(w - 1 - w / 8, h - 1 - h / 8);
    const cv::Vec3i topRight = colour(w - 1 - w / 8, h / 8);
    // Compares red with blue instead of testing exact colours, which tolerates lossy formats and
    // changes in brightness.
    const bool redTopLeft = topLeft[2] > topLeft[0] + 60;
    const bool blueBottomRight = bottomRight[0] > bottomRight[2] + 60;
    const bool greyTopRight = std::abs(topRight[0] - topRight[2]) < 40;
    char text[200];
    snprintf(text, sizeof(text), "top left %d,%d,%d bottom right %d,%d,%d top right %d,%d,%d", topLeft[0], topLeft[1],
             topLeft[2], bottomRight[0], bottomRight[1], bottomRight[2], topRight[0], topRight[1], topRight[2]);
    why = text;
    return redTopLeft && blueBottomRight && greyTopRight;
}
}
