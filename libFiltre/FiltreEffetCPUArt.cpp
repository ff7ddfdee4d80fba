// CPU engine: artistic and composite effects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/xphoto.hpp>

#include "libFiltre/Clouds.h"
#include "libFiltre/ColourTables.h"
#include "libFiltre/ExceptionReport.h"
#include "libFiltre/FaceRedEye.h"
#include "libFiltre/Filtre.h"
#include "libFiltre/FiltreEffetCPU.h"
#include "libFiltre/LensFlare.h"
#include "libFiltre/MeanShift.h"
#include "libFiltre/MotionBlurKernel.h"
#include "libFiltre/VideoStabilization.h"
#include "libFiltre/WaterWave.h"
#include "settings/LumivexConfigParam.h"

namespace
{
// First column of a mask row whose value is 255, or -1.
int FirstFullColumn(const cv::Mat& mask, int row)
{
    // Only an exact 255 counts, so the softened rim of an anti-aliased shape is passed over.
    const uchar* p = mask.ptr<uchar>(row);
    for (int j = 0; j < mask.cols; ++j)
        if (p[j] == 255)
            return j;
    return -1;
}

// The margin a row takes from its first full column: never much narrower
// than the row before it.
int Margin(int found, int previous)
{
    // With a previous margin of 100, a found 60 becomes 98 while 99 stays 99. Growth is not
    // limited. A previous of 0 means there is nothing to smooth against, and found is taken as it
    // is.
    if (previous != 0 && found < previous * 0.98)
        return static_cast<int>(previous * 0.98);
    return found;
}

// The row keeps a centred run of 255 between margins of 0.
void FillRow(cv::Mat& mask, int row, int margin)
{
    // Width 10 with margin 3 keeps columns 3 to 6. A margin of half the width or more clears the
    // whole row.
    uchar* p = mask.ptr<uchar>(row);
    const int width = mask.cols;
    for (int j = 0; j < width; ++j)
        p[j] = (j >= margin && j < width - margin) ? 255 : 0;
}
}

// Blurs the picture but keeps a silhouette around the face sharp. The mask is built from contours
// and an ellipse, its outline is smoothed in two passes over the rows, and sharp pixels are then
// copied through it. The image is written only at the last step, so an exception before that
// leaves it unchanged.
int CFiltreEffetCPU::Bokeh(const int& radius, const int& boxSize, const int& faceCount, const cv::Rect& face)
{
    if (faceCount <= 0)
        return 0;
    try
    {
        cv::Mat& image = Current();
        // The band is twice as wide as the face, starts half a face width to its left and spans
        // the full height. For a face at x 800, 200 wide, in a picture 1000 wide, it starts at 700
        // and is cut from 400 to 300.
        cv::Rect band(face.x - face.width / 2, 0, 2 * face.width, image.rows);
        if (band.x + band.width > image.cols)
            band.width = image.cols - band.x;
        if (band.y + band.height > image.rows)
            band.height = image.rows - band.y;

        cv::Mat blurredAll;
        cv::GaussianBlur(image, blurredAll, cv::Size(boxSize, boxSize), radius);

        const cv::Mat region = image(band);
        cv::Mat t;
        // A light blur keeps fine noise from turning into Canny edges.
        cv::GaussianBlur(region, t, cv::Size(3, 3), 0);
        cv::Mat grey;
        cv::cvtColor(t, grey, cv::COLOR_BGR2GRAY);
        cv::Mat edges;
        cv::Canny(grey, edges, 200, 100, 3);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(edges, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);

        cv::Mat mask = cv::Mat::zeros(region.size(), CV_8UC1);
        cv::drawContours(mask, contours, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        // Adds the face itself, whatever the contours enclosed. The half axes are about 0.75 of
        // the face's size, so a width of 200 gives 150.
        cv::ellipse(mask, cv::Point(band.width / 2, (face.y + face.height) / 2),
                    cv::Size(static_cast<int>(face.width / 2 * 1.5), static_cast<int>(face.height / 2 * 1.5)), 0, 0,
                    360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);

        // From here t holds the strongly blurred band, the base onto which sharp pixels are
        // copied.
        cv::GaussianBlur(region, t, cv::Size(boxSize, boxSize), radius);
        cv::normalize(mask.clone(), mask, 0, 255, cv::NORM_MINMAX, CV_8U);

        const int rows = mask.rows;
        // Caps the margin carried from row to row: 160 for a face 200 wide.
        const int widthLimit = static_cast<int>(face.width * 0.8);
        int n = 0;
        // Downward pass: each row with a full pixel becomes a centred run, whose margin shrinks by
        // about 2 percent a row at most. Below the middle that limit is lifted, so the outline may
        // widen at once. Rows without a full pixel are left alone and do not change n.
        for (int i = 0; i < rows; ++i)
        {
            const int found = FirstFullColumn(mask, i);
            if (found < 0)
                continue;
            int j = Margin(found, n);
            if (i > rows / 2 && j > found)
                j = found;
            n = std::min(j, widthLimit);
            FillRow(mask, i, n);
        }
        // Upward pass, starting from the n the first pass ended with, smooths the outline in the
        // other direction. Below the middle, a margin smaller than n is drawn but not carried on:
        // with n at 100, a row drawn at 98 leaves n at 100 for the row above.
        for (int i = rows - 1; i >= 0; --i)
        {
            const int found = FirstFullColumn(mask, i);
            if (found < 0)
                continue;
            const int j = Margin(found, n);
            FillRow(mask, i, j);
            if (!(i > rows / 2 && j < n))
                n = j;
        }
        // Makes the lower part sharp over the full band width. The margins worked out there still
        // counted, because they led to n for the upper rows.
        mask(cv::Rect(0, rows / 2, mask.cols, rows / 2)).setTo(255);

        region.copyTo(t, mask);
        // Size and type match the band, so copyTo writes into blurredAll instead of allocating a
        // separate matrix.
        t.copyTo(blurredAll(band));
        blurredAll.copyTo(image);
    }
    catch (const std::exception& e)
    {
        PrintCaughtException(e);
        return -1;
    }
    return 0;
}

int CFiltreEffetCPU::OilPainting(const int& size, const int& dynRatio)
{
    // The effects here that convert to Lab call PrepareColourTables first; keep that order.
    Lumivex::FiltreEffet::PrepareColourTables();
    cv::Mat& image = Current();
    cv::xphoto::oilPainting(image, image, size, dynRatio, cv::COLOR_BGR2Lab);
    return 0;
}

// Works on a mask where 0 is a line and 255 is plain area. A dark pixel is a speck when the 16
// pixels of the 5 x 5 ring around it are all non-zero; the 3 x 3 block inside is then cleared to
// 255. Starting 2 pixels from the border keeps the ring inside the mask.
void CFiltreEffetCPU::CartoonRemoveSpecks(cv::Mat& mask)
{
    for (int y = 2; y < mask.rows - 2; ++y)
    {
        int x = 2;
        while (x < mask.cols - 2)
        {
            if (mask.at<uchar>(y, x) != 0)
            {
                ++x;
                continue;
            }
            bool ring = true;
            for (int k = x - 2; k <= x + 2 && ring; ++k)
                ring = mask.at<uchar>(y - 2, k) != 0 && mask.at<uchar>(y + 2, k) != 0;
            for (int k = y - 1; k <= y + 1 && ring; ++k)
                ring = mask.at<uchar>(k, x - 2) != 0 && mask.at<uchar>(k, x + 2) != 0;
            if (ring)
                mask(cv::Rect(x - 1, y - 1, 3, 3)).setTo(255);
            // After a speck the next two columns are known to be non-zero, so the scan can jump
            // past them.
            x += 3;
        }
    }
}

void CFiltreEffetCPU::CartoonSkinTint(cv::Mat& small, const cv::Mat& edges)
{
    const int sw = small.cols;
    const int sh = small.rows;
    cv::Mat yuv;
    cv::cvtColor(small, yuv, cv::COLOR_BGR2YCrCb);
    // floodFill needs a mask one pixel larger on each side. The inner mask is a view of border, so
    // the later steps must keep its size and type, or they would write to a detached matrix.
    cv::Mat border = cv::Mat::zeros(sh + 2, sw + 2, CV_8UC1);
    cv::Mat mask = border(cv::Rect(1, 1, sw, sh));
    cv::Mat resized;
    cv::resize(edges, resized, cv::Size(sw, sh), 0, 0, cv::INTER_LINEAR);
    resized.copyTo(mask);
    cv::threshold(mask, mask, 80, 255, cv::THRESH_BINARY);
    // Dilating and then eroding closes small gaps in the lines, through which the fill would
    // otherwise leak.
    cv::dilate(mask, mask, cv::Mat());
    cv::erode(mask, mask, cv::Mat());
    const cv::Mat edgeCopy = mask.clone();

    const cv::Point seeds[] = {{sw / 2, sh / 2 - sh / 6},           {sw / 2 - sw / 11, sh / 2 - sh / 6},
                               {sw / 2 + sw / 11, sh / 2 - sh / 6}, {sw / 2, sh / 2 + sh / 16},
                               {sw / 2 - sw / 9, sh / 2 + sh / 16}, {sw / 2 + sw / 9, sh / 2 + sh / 16}};
    // The fill marks the mask and leaves yuv unchanged. With a fixed range, pixels are compared
    // with the seed and not with their neighbours, so a gradual shade cannot carry it away: a seed
    // luma of 120 accepts 60 to 200. Non-zero mask pixels act as walls.
    const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY;
    for (const cv::Point& seed : seeds)
        cv::floodFill(yuv, border, seed, cv::Scalar(), nullptr, cv::Scalar(60, 25, 20), cv::Scalar(80, 15, 15), flags);

    // Taking the lines out leaves just the filled areas, and only those get 70 more green.
    cv::subtract(mask, edgeCopy, mask);
    cv::add(small, cv::Scalar(0, 70, 0), small, mask);
}

// Derives a line mask (0 on lines), smooths the colours at half size, then puts the smoothed
// picture back everywhere except on the lines. Mode 1 stops at the line drawing, mode 2 adds
// CartoonSkinTint and mode 3 finds its lines with Scharr.
int CFiltreEffetCPU::Cartoon(const int& mode)
{
    cv::Mat& image = Current();
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    cv::medianBlur(grey, grey, 7);

    cv::Mat edges;
    cv::Mat mask;
    if (mode == 3)
    {
        cv::Mat e1, e2;
        // An 8-bit result clips negative slopes to 0. The second call, with scale -1, catches
        // those, so the sum is the strength of the horizontal gradient in either direction.
        cv::Scharr(grey, e1, CV_8U, 1, 0, 1);
        cv::Scharr(grey, e2, CV_8U, 1, 0, -1);
        cv::add(e1, e2, edges);
        cv::threshold(edges, mask, 12, 255, cv::THRESH_BINARY_INV);
        cv::medianBlur(mask, mask, 3);
    }
    else
    {
        cv::Laplacian(grey, edges, CV_8U, 5);
        cv::threshold(edges, mask, 80, 255, cv::THRESH_BINARY_INV);
        CartoonRemoveSpecks(mask);
    }

    if (mode == 1)
    {
        cv::cvtColor(mask, image, cv::COLOR_GRAY2BGR);
        return -1;
    }

    // Pictures of one row or column have no half size to smooth at.
    cv::Mat small;
    if (image.cols >= 2 && image.rows >= 2)
        cv::resize(image, small, cv::Size(image.cols / 2, image.rows / 2), 0, 0, cv::INTER_LINEAR);
    else
        small = image.clone();
    cv::Mat tmp;
    for (int i = 0; i < 7; ++i)
    {
        // bilateralFilter cannot work in place, so small and tmp alternate; each round ends with
        // the result in small.
        cv::bilateralFilter(small, tmp, 9, 9, 7);
        cv::bilateralFilter(tmp, small, 9, 9, 7);
    }
    if (mode == 2)
        CartoonSkinTint(small, edges);

    cv::Mat big;
    cv::resize(small, big, image.size(), 0, 0, cv::INTER_LINEAR);
    // Line pixels, where the mask is 0, keep the colour of the unsmoothed picture.
    big.copyTo(image, mask);
    return 0;
}

int CFiltreEffetCPU::Mosaic(const int& size)
{
    Lumivex::FiltreEffet::CMosaic filter(size);
    RunPixelFilter(filter);
    return 0;
}

int CFiltreEffetCPU::Swirl(const float& radius, const float& angle)
{
    // The filter takes the angle first, the reverse of this method's parameter order.
    Lumivex::FiltreEffet::CSwirl filter(angle, radius);
    RunPixelFilter(filter);
    return 0;
}

int CFiltreEffetCPU::MotionBlur(const double& radius, const double& sigma, const double& angle)
{
    CMotionBlurKernel::Apply(Current(), radius, sigma, angle);
    return 0;
}

double CFiltreEffetCPU::Distance(const cv::Point2d& a, const cv::Point2d& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

double CFiltreEffetCPU::Distance(const cv::Point& a, const cv::Point& b)
{
    return Distance(cv::Point2d(a), cv::Point2d(b));
}

// Gives the distance at which a radius of 100 percent reaches the farthest corner. Size 400 x 300
// with centre (200, 150) gives 250.
double CFiltreEffetCPU::MaxCornerDistance(const cv::Size& size, const cv::Point& centre)
{
    const cv::Point corners[] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    double maxDistance = 0;
    for (const cv::Point& corner : corners)
        maxDistance = std::max(maxDistance, Distance(centre, corner));
    return maxDistance;
}

// Approximates the cosine by two parabolas, after shifting x by a quarter turn so that a sine is
// computed. The shift brings y into -pi to pi only for x from about -3pi/2 to 5pi/2; beyond that
// the result is meaningless. For x = 0, y is 1.5708 and the result about 2 - 1 = 1.
double CFiltreEffetCPU::FastCos(double x)
{
    const double y = x <= 1.5707963300000003 ? x + 1.57079632 : x - 4.712388990000001;
    if (y < 0)
        return (1.27323954 + 0.405284735 * y) * y;
    return 1.27323954 * y - 0.405284735 * y * y;
}

void CFiltreEffetCPU::VignetteMask(cv::Mat& mask, const double& radius, const double& power)
{
    // The caller sets the mask's size beforehand; only the type is imposed here.
    mask.create(mask.size(), CV_64FC1);
    mask.setTo(1.0);
    const cv::Point centre(mask.cols / 2, mask.rows / 2);
    const double dmax = MaxCornerDistance(mask.size(), centre);
    // Radius is a percentage of the corner distance and power a percentage of R. With a corner
    // distance of 250, radius 100 and power 50, R is 250 and r0 is 125, so a pixel at distance 200
    // gets 50 / 125 = 0.4.
    const double R = static_cast<double>(static_cast<float>(radius * 0.01)) * dmax;
    const double r0 = static_cast<double>(static_cast<float>(power * 0.01)) * R;
    for (int i = 0; i < mask.rows; ++i)
    {
        double* p = mask.ptr<double>(i);
        for (int j = 0; j < mask.cols; ++j)
        {
            const double d = Distance(centre, cv::Point(j, i));
            if (d > R)
                p[j] = 0.0;
            else if (d > r0)
                p[j] = (R - d) / (R - r0);
        }
    }
}

// Applies the same falloff as VignetteMask directly to the lightness, leaving the two colour
// channels alone. A change to the formula has to be made in both.
int CFiltreEffetCPU::Vignette(const double& radius, const double& power)
{
    Lumivex::FiltreEffet::PrepareColourTables();
    cv::Mat& image = Current();
    const cv::Point centre(image.cols / 2, image.rows / 2);
    const double dmax = MaxCornerDistance(image.size(), centre);
    const double R = static_cast<double>(static_cast<float>(radius * 0.01)) * dmax;
    const double r0 = static_cast<double>(static_cast<float>(power * 0.01)) * R;
    cv::Mat lab;
    cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
    for (int i = 0; i < lab.rows; ++i)
    {
        cv::Vec3b* p = lab.ptr<cv::Vec3b>(i);
        for (int j = 0; j < lab.cols; ++j)
        {
            const double d = Distance(centre, cv::Point(j, i));
            if (d > R)
                p[j][0] = 0;
            else if (d > r0)
                p[j][0] = static_cast<uchar>(static_cast<int>((R - d) / (R - r0) * p[j][0]));
        }
    }
    cv::cvtColor(lab, image, cv::COLOR_Lab2BGR);
    return 0;
}

int CFiltreEffetCPU::MeanShift(const float& spatialRadius, const float& colourRadius)
{
    Lumivex::FiltreEffet::PrepareColourTables();
    cv::Mat& image = Current();
    cv::Mat lab;
    cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
    CMeanShift(spatialRadius, colourRadius).FilterLab(lab);
    cv::cvtColor(lab, image, cv::COLOR_Lab2BGR);
    return 0;
}

int CFiltreEffetCPU::Clouds(const CRgbaColor& colour1, const CRgbaColor& colour2, const float& frequency,
                            const float& amplitude, const int& octaves, const int& intensity)
{
    // The texture has a fixed size and is stretched to the picture, so the cost of drawing the
    // clouds does not depend on the picture's size.
    cv::Mat texture(250, 250, CV_8UC4);
    CClouds().Render(texture, colour1, colour2, frequency * 0.01f, amplitude * 0.01f, octaves);
    const cv::Mat& image = Current();
    cv::resize(texture, texture, image.size(), 0, 0, cv::INTER_LINEAR);
    // Fusion's factor weighs the picture, not the clouds: intensity 70 keeps 0.7 of the picture
    // and adds 0.3 of the texture.
    return Fusion(texture, intensity * 0.01f);
}

int CFiltreEffetCPU::Fusion(const cv::Mat& second, const float& factor)
{
    cv::Mat& image = Current();
    cv::Mat other;
    if (second.channels() == 4)
        cv::cvtColor(second, other, cv::COLOR_BGRA2BGR);
    else
        other = second;
    // Both images must agree in size and channels, or OpenCV throws. With factor 0.25, values 200
    // and 100 give 50 + 75 = 125.
    cv::addWeighted(image, factor, other, 1 - factor, 0, image);
    return 0;
}

int CFiltreEffetCPU::LensFlare(const int& x, const int& y, const int& power, const int& type, const int& intensity,
                               const int& hue, const int& colourIntensity)
{
    cv::Mat& image = Current();
    cv::Mat work;
    // The flare is drawn on a four-channel copy, then the alpha is dropped to return to the
    // engine's format.
    cv::cvtColor(image, work, cv::COLOR_BGR2BGRA);
    CLensFlare flare;
    flare.Render(work, x, y, power, type, intensity, hue, colourIntensity);
    cv::cvtColor(work, image, cv::COLOR_BGRA2BGR);
    return 0;
}

int CFiltreEffetCPU::Wave(int x, int y, short height, int radius, int iterations)
{
    CWaterWave().Apply(Current(), x, y, height, radius, iterations);
    return 0;
}

int CFiltreEffetCPU::RedEye()
{
    // Fast detection is the default when there are no settings.
    bool fast = true;
    if (const CLumivexConfigParam* settings = CConfigParamInit::GetConfigParam())
        fast = settings->GetFastFaceDetection();
    FaceRemoveRedEye(Current(), fast);
    return 0;
}

bool CFiltreEffetCPU::StabilizeVideo(CVideoStabilization* stabiliser)
{
    if (stabiliser == nullptr)
        return false;
    cv::Mat& image = Current();
    // While nothing is buffered, the frame is only stored and false is returned. Later frames are
    // added first and then corrected in place, with true as the result.
    if (stabiliser->GetNbFrameBuffered() != 0)
    {
        stabiliser->AddFrame(image);
        stabiliser->CorrectFrame(image);
        return true;
    }
    stabiliser->BufferFrame(image);
    return false;
}

int CFiltreEffetCPU::Scatter(const double& spread)
{
    cv::Mat& image = Current();
    const int n = std::max(static_cast<int>(spread), 0);
    // The fixed seed makes the scatter repeatable for the same picture and spread.
    cv::RNG rng(0xFFFFFFFFu);
    cv::Mat copy = image.clone();
    // Stopping n short of the edges keeps i + r and j + r inside the image; the last n rows and
    // columns keep their clone's pixels.
    for (int i = 0; i < image.rows - n; ++i)
    {
        cv::Vec3b* out = copy.ptr<cv::Vec3b>(i);
        for (int j = 0; j < image.cols - n; ++j)
        {
            // One r serves both axes, so a pixel comes from the diagonal below right: spread 5
            // gives offsets 0 to 4. Reading from image while writing to copy avoids picking up
            // pixels already moved.
            const int r = n > 0 ? rng.uniform(0, n) : 0;
            out[j] = image.at<cv::Vec3b>(i + r, j + r);
        }
    }
    copy.copyTo(image);
    return 0;
}
