// CPU engine: flips, turns, lens distortion and the view shown on screen.
#include <cmath>
#include <cstdio>
#include <exception>

#include <opencv2/dnn_superres.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/filefn.h>

#include "libFiltre/ExceptionReport.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/ViewSteps.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"
#include "settings/LumivexConfigParam.h"

namespace
{
// Ties a super-resolution method to the two spellings of its name.
struct SuperResolutionModel
{
    // The lower-case name that OpenCV's setModel expects.
    const char* name;
    // The start of the model's file name, as used by SuperResolutionModelPath.
    const char* prefix;
};

// The position in the table is the configured method number, so the order must stay as it is.
const SuperResolutionModel kModels[] = {
    {"edsr", "EDSR"}, {"espcn", "ESPCN"}, {"fsrcnn", "FSRCNN"}, {"lapsrn", "LapSRN"}};

// Ratios that a super-resolution model may serve for the configured method.
bool UsesSuperResolution(int method, int ratio)
{
    // Dividing the ratio by 100 later gives the model's scale, so 200 ... 499 stands for 2, 3 and
    // 4; 450 uses the scale 4.
    if (method >= 0 && method <= 2)
        return ratio >= 200 && ratio < 500;
    // This method has the scales 2, 4 and 8, so a ratio such as 350 is refused here and the view
    // is scaled as usual.
    if (method == 3)
        return (ratio >= 200 && ratio < 300) || (ratio >= 400 && ratio < 500) || (ratio >= 800 && ratio < 900);
    return false;
}

// One corner of the screen rectangle in picture coordinates.
cv::Point CornerToPicture(float a, float b, float rx, float ry, int columns, int rows, int flipH, int flipV, int angle)
{
    // The ratios are picture pixels per screen pixel. After scaling, the turn is undone first and
    // the mirroring second.
    const float X = a * rx;
    const float Y = b * ry;
    float col = 0;
    float row = 0;
    // With a quarter turn the screen's y runs along the picture's columns and its x along the
    // rows. For the same reason flipV mirrors the column and flipH the row here, the other way
    // round from the upright cases.
    if (angle == 270)
    {
        col = std::trunc(Y);
        row = rows - std::trunc(X) - 1;
        if (flipV)
            col = columns - col - 1;
        if (flipH)
            row = rows - row - 1;
    }
    else if (angle == 180)
    {
        col = columns - X - 1;
        row = rows - Y - 1;
        if (flipH)
            col = columns - col - 1;
        if (flipV)
            row = rows - row - 1;
    }
    else if (angle == 90)
    {
        // For a picture of 400 columns turned by 90, the screen's origin maps to column 400 - 0 -
        // 1 = 399 and row 0.
        col = columns - std::trunc(Y) - 1;
        row = std::trunc(X);
        if (flipV)
            col = columns - col - 1;
        if (flipH)
            row = rows - row - 1;
    }
    else
    {
        // Any angle other than 90, 180 and 270 ends here and counts as upright.
        col = X;
        row = Y;
        if (flipH)
            col = columns - col - 1;
        if (flipV)
            row = rows - row - 1;
    }
    // fabs keeps the coordinates from being negative. With 400 columns turned by 180, X = 400
    // gives 400 - 400 - 1 = -1 and so column 1.
    return cv::Point(static_cast<int>(std::fabs(col)), static_cast<int>(std::fabs(row)));
}
}

int CFiltreEffetCPU::FlipVertical()
{
    cv::Mat& image = Current();
    // Code 0 reverses the order of the rows.
    cv::flip(image, image, 0);
    return 0;
}

int CFiltreEffetCPU::FlipHorizontal()
{
    cv::Mat& image = Current();
    // Code 1 reverses the order of the columns.
    cv::flip(image, image, 1);
    return 0;
}

int CFiltreEffetCPU::Rotate90()
{
    cv::Mat& image = Current();
    // The angle counts counter-clockwise, as in RotateMatrix. Width and height change places, and
    // since image is a reference the engine's picture takes the new size.
    cv::rotate(image, image, cv::ROTATE_90_COUNTERCLOCKWISE);
    return 0;
}

int CFiltreEffetCPU::Rotate270()
{
    cv::Mat& image = Current();
    // 270 degrees counter-clockwise is the same as 90 clockwise.
    cv::rotate(image, image, cv::ROTATE_90_CLOCKWISE);
    return 0;
}

int CFiltreEffetCPU::Rotate180()
{
    cv::Mat& image = Current();
    cv::rotate(image, image, cv::ROTATE_180);
    return 0;
}

// The last two arguments are ignored: the new size follows from the angle and the picture.
int CFiltreEffetCPU::RotateFree(const double& angle, const int&, const int&)
{
    cv::Mat& image = Current();
    // The middle between the first and last pixel centres: 5 columns give 2.0.
    const cv::Point2f centre((image.cols - 1) * 0.5f, (image.rows - 1) * 0.5f);
    cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
    // The upright box around the turned picture, so that no corner is cut off: 400 x 300 turned by
    // 90 needs 300 x 400.
    const cv::Rect2f box =
        cv::RotatedRect(cv::Point2f(), cv::Size2f(image.cols, image.rows), static_cast<float>(angle)).boundingRect2f();
    // Moves the old centre to the middle of the new box. In the 400 x 300 example this adds 150 -
    // 200 = -50 to x and 200 - 150 = 50 to y.
    m.at<double>(0, 2) += box.width * 0.5 - image.cols * 0.5;
    m.at<double>(1, 2) += box.height * 0.5 - image.rows * 0.5;
    cv::Mat result;
    // Areas of the box that the turned picture does not cover become black.
    cv::warpAffine(image, result, m,
                   cv::Size(static_cast<int>(std::nearbyint(box.width)), static_cast<int>(std::nearbyint(box.height))),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    image = result;
    return 0;
}

int CFiltreEffetCPU::LensDistortion(const int& strength)
{
    cv::Mat& image = Current();
    // Pixels are read from other places than they are written to, so reading needs an untouched
    // copy.
    const cv::Mat copy = image.clone();
    const int cx = copy.cols / 2;
    const int cy = copy.rows / 2;
    // The picture's diagonal scaled by the strength: 400 x 300 gives 500 at strength 100 and 1000
    // at 50, so a higher strength bends more. Strength 0 makes R infinite, r becomes 0 and the
    // picture stays as it was.
    const double R =
        std::sqrt(static_cast<double>(copy.rows) * copy.rows + static_cast<double>(copy.cols) * copy.cols) *
        (100.0 / strength);
    for (int i = 0; i < image.rows; ++i)
    {
        // Rows are read as three bytes per pixel, so the picture must be 8-bit with three
        // channels.
        cv::Vec3b* out = image.ptr<cv::Vec3b>(i);
        for (int j = 0; j < image.cols; ++j)
        {
            const double dy = i - cy;
            const double dx = j - cx;
            const double r = std::sqrt(dx * dx + dy * dy) / R;
            // The factor is at most 1, so a pixel is fetched from a point nearer the centre, more
            // so towards the edges. The test avoids 0 / 0 at the centre itself.
            const double f = r != 0 ? std::atan(r) / r : 1.0;
            const int sy = static_cast<int>(std::round(dy * f + cy));
            const int sx = static_cast<int>(std::round(dx * f + cx));
            if (sx >= 0 && sy >= 0 && sx < copy.cols && sy < copy.rows)
                out[j] = copy.at<cv::Vec3b>(sy, sx);
        }
    }
    return 0;
}

void CFiltreEffetCPU::Interpolation(const int& width, const int& height, const cv::Rect& view, const int& method,
                                    int flipH, int flipV, int angle, int ratio)
{
    // The view is made from the source, so effects applied to an earlier preview are lost. A
    // failed view leaves the preview empty.
    previewImage = Interpolation(source, width, height, view, method, flipH, flipV, angle, ratio);
    preview = true;
}

// Finds the part of the picture behind the window by mapping two opposite corners back, then
// turns, scales and mirrors that part. The view rectangle is the whole picture as shown on screen,
// with the scroll position as its origin; width and height are those of the window. The method
// number is ignored.
cv::Mat CFiltreEffetCPU::Interpolation(const cv::Mat& source, const int& width, const int& height, const cv::Rect& view,
                                       const int&, int flipH, int flipV, int angle, int ratio)
{
    cv::Mat result;
    // Nothing to show, or a view that would scale by infinity.
    if (source.empty() || view.width <= 0 || view.height <= 0 || width <= 0 || height <= 0)
        return result;
    try
    {
        const int columns = source.cols;
        const int rows = source.rows;
        float rx = static_cast<float>(columns) / view.width;
        float ry = static_cast<float>(rows) / view.height;
        // After a quarter turn the picture's width runs down the screen. A 4000 x 3000 picture in
        // a view of 750 x 1000 gives 4000 / 1000 = 4 and 3000 / 750 = 4.
        if (angle == 90 || angle == 270)
        {
            rx = static_cast<float>(columns) / view.height;
            ry = static_cast<float>(rows) / view.width;
        }
        const cv::Point a = CornerToPicture(view.x, view.y, rx, ry, columns, rows, flipH, flipV, angle);
        const cv::Point b =
            CornerToPicture(view.x + width, view.y + height, rx, ry, columns, rows, flipH, flipV, angle);
        // Turns and flips can exchange the two corners, so the smaller coordinate gives the origin
        // and the absolute difference the size.
        cv::Rect region(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
        // Cuts the region at the picture's edge; OpenCV throws for a region that reaches beyond
        // it.
        if (region.y + region.height > rows)
            region.height = rows - region.y;
        if (region.x + region.width > columns)
            region.width = columns - region.x;
        // The region is read in place; only the steps below make new pixels.
        result = source(region);

        // Turning comes before scaling, because width and height describe the turned view.
        TurnView(result, angle, flipH, flipV);

        if (ratio != 100)
        {
            // Without a configuration super-resolution is off.
            const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam();
            const bool useSuperResolution = settings != nullptr && settings->GetUseSuperResolution();
            const int superMethod = settings != nullptr ? settings->GetNumSuperResolution() : 0;
            cv::Mat enlarged;
            if (useSuperResolution && UsesSuperResolution(superMethod, ratio))
                enlarged = SuperResolution(result, superMethod, ratio / 100);
            // Without a usable model the view is scaled as usual rather than
            // left blank.
            if (!enlarged.empty())
                result = enlarged;
            else
                cv::resize(result, result, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        }
        // A model enlarges by whole steps, so the rest is done here: ratio 250 uses the scale 2,
        // and a region of 400 columns grows to 800 before it is stretched to the window's 1000.
        if (result.cols != width || result.rows != height)
            cv::resize(result, result, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);

        // The view must never write into, or share, the source's pixels.
        if (result.datastart == source.datastart)
            result = result.clone();

        // Must follow the copy above, so that mirroring cannot reach the source.
        MirrorView(result, angle, flipH, flipV);
    }
    catch (const std::exception& e)
    {
        PrintCaughtException(e);
        // A view that could not be made is reported as an empty picture.
        result.release();
    }
    return result;
}

void CFiltreEffetCPU::Interpolation(cv::Mat& out, const cv::Mat& source, const int& width, const int& height,
                                    const cv::Rect& view, const int& method, int flipH, int flipV, int angle, int ratio)
{
    out = Interpolation(source, width, height, view, method, flipH, flipV, angle, ratio);
}

// An empty result means failure, and Interpolation then falls back to plain scaling. The model is
// read from disk at each call, since the network lives just as long as the call.
cv::Mat CFiltreEffetCPU::SuperResolution(cv::Mat image, int method, int scale)
{
    cv::Mat result;
    try
    {
        cv::dnn_superres::DnnSuperResImpl sr;
        if (method >= 0 && method <= 3)
        {
            sr.readModel(SuperResolutionModelPath(kModels[method].prefix, scale));
            // The name and scale must fit the file read before, as OpenCV builds its processing
            // steps on them.
            sr.setModel(kModels[method].name, scale);
        }
        // Target 0 is the CPU.
        sr.setPreferableTarget(0);
        sr.upsample(image, result);
    }
    catch (const std::exception& e)
    {
        PrintCaughtException(e);
        result.release();
    }
    return result;
}

std::string CFiltreEffetCPU::SuperResolutionModelPath(std::string prefix, int scale)
{
    // For the prefix EDSR and the scale 2 the file name is EDSR_x2.pb.
    const wxString path =
        GetResourcesFolder() + "/model/" + wxString::FromUTF8(prefix) + "_x" + wxString::Format("%d", scale) + ".pb";
    return ConvertToStdString(path);
}

bool CFiltreEffetCPU::IsSuperResolutionScaleValid(int method, int scale)
{
    // These are the scales that UsesSuperResolution lets through after the division by 100; the
    // two must be changed together.
    if (method >= 0 && method <= 2)
        return scale == 2 || scale == 3 || scale == 4;
    if (method == 3)
        return scale == 2 || scale == 4 || scale == 8;
    return false;
}

void CFiltreEffetCPU::MapViewPoint(cv::Point& out, int width, int height, int flipH, int flipV, int angle, int x, int y,
                                   float ratioX, float ratioY, float offsetX, float offsetY)
{
    // Uses the same mapping as the view, so that a mouse position meets the pixel shown there.
    // Upright, with x = 100, an offset of 50 and a ratio of 2, the column is 300. Points are not
    // clipped to the picture.
    out = CornerToPicture(x + offsetX, y + offsetY, ratioX, ratioY, width, height, flipH, flipV, angle);
}

void CFiltreEffetCPU::ResizeSourceToPreview(const int& rows, const int& columns)
{
    if (source.empty() || rows <= 0 || columns <= 0)
        return;
    // cv::Size takes the width first, the reverse of this method's arguments. The preview flag is
    // left alone, so effects do not switch to this picture by themselves.
    cv::resize(source, previewImage, cv::Size(columns, rows), 0, 0, cv::INTER_CUBIC);
}

// Turns counter-clockwise. For 90, transposing makes the row 1 2 a column and reversing the rows
// puts 2 on top. Angles other than 90, 180 and 270 change nothing.
void CFiltreEffetCPU::RotateMatrix(const int& angle, cv::Mat& image)
{
    if (image.empty())
        return;
    if (angle == 90)
    {
        cv::transpose(image, image);
        cv::flip(image, image, 0);
    }
    else if (angle == 180)
        cv::flip(image, image, -1);
    else if (angle == 270)
    {
        cv::transpose(image, image);
        cv::flip(image, image, 1);
    }
}

void CFiltreEffetCPU::RotateFile(const wxString& path, const int& angle)
{
    if (!wxFileExists(path))
        return;
    const std::string name = ConvertToStdString(path);
    // Loads three 8-bit channels, so transparency is dropped, and an unreadable file gives an
    // empty picture.
    cv::Mat image = cv::imread(name, cv::IMREAD_COLOR);
    if (image.empty())
        return;
    RotateMatrix(angle, image);
    // Overwrites the file, encoded anew in the format of its extension, even when the angle
    // changed nothing.
    cv::imwrite(name, image);
}
