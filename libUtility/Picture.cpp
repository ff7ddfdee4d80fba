/*
 * Holds one picture as an OpenCV matrix and converts it to and from wxImage, CxImage, FreeImage,
 * JPEG bytes and files. Most setters bring their input to 8-bit BGRA, the layout that the exports,
 * the pixel access and InsertBitmap work with; SetMatrix stores what it gets. Turning, flipping
 * and resizing replace the matrix in place. The orientation code is kept beside the pixels, and a
 * method that turns them by it must also reset it, or they would be turned twice. An empty matrix
 * stands for "no picture", and the exports answer it with an empty or null result.
 */
#include "libUtility/Picture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <FreeImage.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "libUtility/utility.h"

cv::Mat ConvertWxImageToMat(const wxImage& image)
{
    cv::Mat result;
    if (!image.IsOk())
        return result;
    // Wrapped without copying; every path below makes a matrix of its own.
    cv::Mat rgb(image.GetHeight(), image.GetWidth(), CV_8UC3, image.GetData());
    if (image.HasAlpha())
    {
        // wxImage keeps alpha in a plane of its own, so the colours are split, alpha is added as
        // fourth plane, and the merge interleaves them to RGBA.
        std::vector<cv::Mat> planes;
        cv::split(rgb, planes);
        planes.emplace_back(image.GetHeight(), image.GetWidth(), CV_8UC1, image.GetAlpha());
        cv::Mat rgba;
        cv::merge(planes, rgba);
        cv::cvtColor(rgba, result, cv::COLOR_RGBA2BGRA);
    }
    else
        cv::cvtColor(rgb, result, cv::COLOR_RGB2BGRA);
    return result;
}

CPicture::CPicture() = default;

CPicture::~CPicture() = default;

cv::Mat CPicture::GetMatrix() const
{
    // Copies only the matrix header: the pixels are shared, so writing into the result changes
    // this picture. Clone it to get independent pixels.
    return matrix;
}

void CPicture::SetMatrix(const cv::Mat& source)
{
    // A deep copy, so later changes to the source do not reach this picture. The type is kept as
    // it is, unlike in SetPicture.
    matrix = source.clone();
}

int CPicture::GetWidth() const
{
    return matrix.empty() ? 0 : matrix.cols;
}

int CPicture::GetHeight() const
{
    return matrix.empty() ? 0 : matrix.rows;
}

bool CPicture::IsOk() const
{
    return !matrix.empty();
}

int CPicture::GetOrientation() const
{
    // Without pixels there is nothing to turn, so a stored code is hidden until a picture is set.
    return matrix.empty() ? 0 : orientation;
}

int CPicture::GetPixelOffset(int x, int y) const
{
    // Holds for four-byte pixels in rows without padding, and checks no bounds. At width 100,
    // pixel (3, 2) lies at 4 * 100 * 2 + 4 * 3 = 812.
    return 4 * matrix.cols * y + 4 * x;
}

uint8_t* CPicture::GetPixelPtr(int x, int y)
{
    if (matrix.empty() || x < 0 || y < 0 || x >= matrix.cols || y >= matrix.rows)
        return nullptr;
    // Going through the row pointer and the element size keeps this right for padded rows and
    // other pixel sizes, unlike GetPixelOffset.
    return matrix.ptr<uint8_t>(y) + static_cast<size_t>(x) * matrix.elemSize();
}

CRgbaColor CPicture::GetPixelColor(int x, int y) const
{
    if (matrix.empty() || matrix.type() != CV_8UC4)
        return CRgbaColor();
    // The colour's constructor does the bounds check.
    return CRgbaColor(matrix, x, y);
}

// Grey and BGR input gain an opaque alpha; other layouts are copied unchanged. The file name and
// orientation stay as they were.
void CPicture::SetPicture(const cv::Mat& source)
{
    if (source.channels() == 3)
        cv::cvtColor(source, matrix, cv::COLOR_BGR2BGRA);
    else if (source.channels() == 1)
        cv::cvtColor(source, matrix, cv::COLOR_GRAY2BGRA);
    else
        matrix = source.clone();
}

void CPicture::TakeMatrix(cv::Mat&& source)
{
    if (source.type() != CV_8UC4)
    {
        SetPicture(source);
        return;
    }
    // The buffer changes hands, so another matrix header that still shares it would see every
    // later edit of this picture.
    matrix = std::move(source);
    source.release();
}

void CPicture::SetPictureAndOrientation(const cv::Mat& source, int code, const wxString& name, bool swapRedBlue)
{
    // SetPicture gives this object its own pixels first, so the swap and the turn below leave the
    // source untouched.
    SetPicture(source);
    if (swapRedBlue && matrix.channels() == 4)
        cv::cvtColor(matrix, matrix, cv::COLOR_BGRA2RGBA);
    RotateExif(code);
    // The pixels are upright now; a code left here would make a later reader turn them again.
    orientation = 0;
    filename = name;
}

void CPicture::SetwxImage(const wxImage& image)
{
    matrix = ConvertWxImageToMat(image);
    if (matrix.channels() == 1)
        cv::cvtColor(matrix, matrix, cv::COLOR_GRAY2BGRA);
}

void CPicture::SetCxImage(CxImage& image)
{
    if (!image.IsValid())
    {
        matrix.release();
        return;
    }
    matrix.create(static_cast<int>(image.GetHeight()), static_cast<int>(image.GetWidth()), CV_8UC4);
    image.GetPixelsBGRA32(matrix.data);
    // The kit hands its rows bottom-up.
    cv::flip(matrix, matrix, 0);
}

void CPicture::LoadFile(const wxString& path)
{
    // IMREAD_COLOR yields 8-bit BGR whatever the file holds, so transparency in the file is lost
    // and alpha becomes 255 below. OpenCV also applies the file's EXIF orientation itself in this
    // mode. Neither the file name nor the orientation field is set here.
    cv::Mat read = cv::imread(ConvertToStdString(path), cv::IMREAD_COLOR);
    if (read.empty())
        matrix.release();
    else
        cv::cvtColor(read, matrix, cv::COLOR_BGR2BGRA);
}

wxImage CPicture::GetwxImage() const
{
    if (matrix.empty())
        return wxImage();
    cv::Mat rgb;
    switch (matrix.channels())
    {
    case 4:
        cv::cvtColor(matrix, rgb, cv::COLOR_BGRA2RGB);
        break;
    case 3:
        cv::cvtColor(matrix, rgb, cv::COLOR_BGR2RGB);
        break;
    case 1:
        cv::cvtColor(matrix, rgb, cv::COLOR_GRAY2RGB);
        break;
    default:
        // Other layouts have no RGB form; OpenCV reports them.
        cv::cvtColor(matrix, rgb, cv::COLOR_BGR2RGB);
        break;
    }
    const size_t bytes = rgb.total() * rgb.elemSize();
    // Must be malloc, not new, to match the free() by which wxImage releases it. The size is three
    // bytes per pixel, so 640 x 480 takes 921600 bytes.
    auto* data = static_cast<unsigned char*>(malloc(bytes));
    if (data == nullptr)
        return wxImage();
    if (rgb.isContinuous())
        std::memcpy(data, rgb.data, bytes);
    else
    {
        // wxImage expects rows packed without gaps, so a padded matrix is copied row by row.
        const size_t rowBytes = static_cast<size_t>(rgb.cols) * rgb.elemSize();
        for (int y = 0; y < rgb.rows; ++y)
            std::memcpy(data + rowBytes * y, rgb.ptr(y), rowBytes);
    }
    // wxImage takes the buffer over and frees it with free().
    return wxImage(rgb.cols, rgb.rows, data, false);
}

CxImage CPicture::GetCxImage() const
{
    if (matrix.empty())
        return CxImage();
    // The stride given below is exactly four bytes per column. A matrix cut out of a larger one
    // has gaps between its rows, and cloning packs them.
    const cv::Mat pixels = matrix.isContinuous() ? matrix : matrix.clone();
    CxImage image;
    image.CreateFromArray(pixels.data, static_cast<uint32_t>(pixels.cols), static_cast<uint32_t>(pixels.rows), 32,
                          4u * static_cast<uint32_t>(pixels.cols), false);
    image.Flip(false, true);
    return CxImage(image, true, true, true);
}

FIBITMAP* CPicture::GetFreeImage() const
{
    if (matrix.empty())
        return nullptr;
    cv::Mat pixels = matrix.isContinuous() ? matrix : matrix.clone();
    // TRUE tells FreeImage that the first row is the top one. It copies the pixels, so the local
    // matrix may go afterwards.
    return FreeImage_ConvertFromRawBits(pixels.data, pixels.cols, pixels.rows, 4 * pixels.cols, 32, 0xFF0000, 0x00FF00,
                                        0x0000FF, TRUE);
}

cv::Mat CPicture::GetFloatMatrix() const
{
    cv::Mat result;
    // Scales each channel from 0..255 to 0..1, so 51 becomes 0.2. The channel order stays the
    // same.
    if (!matrix.empty())
        matrix.convertTo(result, CV_32FC4, 1.0 / 255.0);
    return result;
}

std::vector<uint8_t> CPicture::GetJpegData() const
{
    std::vector<uint8_t> data;
    if (matrix.empty())
        return data;
    const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, 80};
    // JPEG stores no alpha, so transparency is lost here.
    cv::imencode(".jpg", matrix, data, params);
    return data;
}

void CPicture::SaveFile(const wxString& path) const
{
    if (matrix.empty())
        return;
    try
    {
        // The extension of the path selects the file format.
        cv::imwrite(ConvertToStdString(path), matrix);
    }
    catch (const cv::Exception& e)
    {
        // An unknown extension or an unwritable place must not end the program.
        fprintf(stderr, "exception caught: %s\n", e.what());
    }
}

void CPicture::FlipVertical()
{
    if (!matrix.empty())
        cv::flip(matrix, matrix, 0);
}

void CPicture::FlipHorizontal()
{
    if (!matrix.empty())
        cv::flip(matrix, matrix, 1);
}

bool CPicture::Rotate90()
{
    return Rotate90Mat(matrix);
}

bool CPicture::Rotate180()
{
    return Rotate180Mat(matrix);
}

bool CPicture::Rotate270()
{
    return Rotate270Mat(matrix);
}

void CPicture::RotateByAngle(int angle)
{
    RotateMat(matrix, angle);
}

// Turns the pixels but leaves the orientation field alone; ApplyOrientation is the variant that
// also clears it.
void CPicture::RotateExif(int code)
{
    ApplyOrientationToMat(matrix, code);
}

void CPicture::ApplyOrientation(int code)
{
    RotateExif(code);
    orientation = 0;
}

void CPicture::RotateRawExif(int code)
{
    if (matrix.empty())
        return;
    // Raw thumbnails come upside down: the EXIF transform, then a flip.
    if (code < 1 || code > 8)
        return;
    ApplyOrientationToMat(matrix, code);
    cv::flip(matrix, matrix, 0);
}

// Swaps red and blue in place, and nothing records it. The other methods go on reading the first
// byte as blue, and a second call swaps back.
void CPicture::ConvertToRgba()
{
    if (!matrix.empty() && matrix.channels() == 4)
        cv::cvtColor(matrix, matrix, cv::COLOR_BGRA2RGBA);
}

float CPicture::GetFitRatio(int boxWidth, int boxHeight) const
{
    if (matrix.empty())
        return 1.0f;
    if (boxWidth == 0 && boxHeight == 0)
        return 1.0f;
    const float columns = static_cast<float>(matrix.cols);
    const float rows = static_cast<float>(matrix.rows);
    float ratio;
    // Starts from the longer side of the box, then shrinks if the other side overflows. A 1000 x
    // 2000 picture in an 800 x 600 box starts at 0.8, would be 1600 high, and ends at 0.3, giving
    // 300 x 600. Small pictures are enlarged: the ratio may exceed 1.
    if (boxHeight < boxWidth)
        ratio = static_cast<float>(boxWidth) / columns;
    else
        ratio = static_cast<float>(boxHeight) / rows;
    if (rows * ratio > static_cast<float>(boxHeight))
        ratio = static_cast<float>(boxHeight) / rows;
    if (columns * ratio > static_cast<float>(boxWidth))
        ratio = static_cast<float>(boxWidth) / columns;
    return ratio;
}

int CPicture::ResizeToFit(int boxWidth, int boxHeight)
{
    if (matrix.empty())
        return -1;
    const float ratio = GetFitRatio(boxWidth, boxHeight);
    const int width = static_cast<int>(static_cast<float>(matrix.cols) * ratio);
    const int height = static_cast<int>(static_cast<float>(matrix.rows) * ratio);
    // A very narrow picture can truncate to nothing: 5000 x 2 in a 100 x 100 box has ratio 0.02
    // and height 0. It then keeps its size, and so it does when just one box side is 0.
    if (width <= 0 || height <= 0)
        return 0;
    cv::resize(matrix, matrix, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    return 0;
}

int CPicture::InsertBitmap(CPicture* other, int x, int y, bool blend)
{
    if (matrix.empty() || other == nullptr || other->matrix.empty())
        return 0;
    if (matrix.type() != CV_8UC4 || other->matrix.type() != CV_8UC4)
        return 0;
    const int rowEnd = std::min(matrix.rows, other->matrix.rows + y);
    const int columnEnd = std::min(matrix.cols, other->matrix.cols + x);
    // The loops cover only the overlap, so x and y may be negative. With y = -10, row 0 here takes
    // row 10 of the other picture.
    for (int i = std::max(y, 0); i < rowEnd; ++i)
    {
        for (int j = std::max(x, 0); j < columnEnd; ++j)
        {
            const CRgbaColor source = other->GetPixelColor(j - x, i - y);
            uint8_t* destination = matrix.ptr<uint8_t>(i) + 4 * static_cast<size_t>(j);
            if (!blend)
            {
                // Copies alpha too, so transparent source pixels also overwrite. This relies on
                // the colour object being four bytes in the matrix's own channel order.
                std::memcpy(destination, &source, 4);
                continue;
            }
            const float a = static_cast<float>(source.GetAlpha()) / 255.0f;
            const float b = 1.0f - a;
            // False only for a fully transparent source pixel, which leaves the destination as it
            // is.
            if (b < 1.0f)
            {
                CRgbaColor result;
                std::memcpy(&result, destination, 4);
                CRgbaColor weighted = source;
                // The weights add up to 1, so the sum stays within a byte although AddColor wraps.
                // Source 200 with alpha 128 over 100 gives 49 + 100 = 149, each part being
                // truncated. The destination keeps its own alpha.
                result.MultiplyRgb(b);
                weighted.MultiplyRgb(a);
                result.AddColor(weighted);
                std::memcpy(destination, &result, 4);
            }
        }
    }
    return 0;
}
