/*
 * Finds faces, turned ones included, by passing candidate windows through three networks with
 * rising thresholds. DetectFace pads the picture and makes mirrored and transposed copies, so that
 * crops of turned faces can be shown roughly upright without rotating each one. Stage1 scans a
 * pyramid and tells up from down, Stage2 settles the quarter turn and Stage3 adds a fine angle;
 * overlapping windows are thinned after each stage. Between stages, windows are in coordinates of
 * the padded upright picture, and CollectFaces takes the padding off. The networks are
 * process-wide; until they are loaded, DetectFace adds nothing.
 */
#include "libFiltre/FacePcn.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "libFiltre/Bgr.h"
#include "libUtility/FileUtility.h"
#include "libUtility/utility.h"

namespace
{
// Settings of the cascade.
constexpr int MinFaceSize = 40;
constexpr float PyramidFactor = 0.7072136f;
constexpr float Stage1Threshold = 0.37f;
constexpr float Stage2Threshold = 0.43f;
constexpr float Stage3Threshold = 0.95f;
constexpr float AngleTolerance = 0.00001f;

// Made on first use: the networks' library is opened only then.
struct PcnNets
{
    cv::dnn::Net first;
    cv::dnn::Net second;
    cv::dnn::Net third;
};
PcnNets& Nets()
{
    static PcnNets nets;
    return nets;
}
std::atomic<bool> pcnLoaded{false};

float FirstScale()
{
    // 40 * 1.4 is 56, and 56 / 24 is about 2.333: a 24-pixel window on the first pyramid level
    // covers 56 pixels of the picture.
    return static_cast<float>(static_cast<int>(MinFaceSize * 1.4)) * 0.041666668f;
}

bool SameAngle(float a, float b)
{
    return std::fabs(a - b) < AngleTolerance;
}

bool Inside(int x, int y, const cv::Mat& picture)
{
    return x >= 0 && y >= 0 && x < picture.cols && y < picture.rows;
}

bool WindowInside(int x, int y, int w, const cv::Mat& picture)
{
    // Two opposite corners are enough for an upright square. With x = 10 and w = 20 the last
    // column is 29.
    return Inside(x, y, picture) && Inside(x + w - 1, y + w - 1, picture);
}

// Mean-shifted float blob of the piece, resized to size x size when given.
void SetInput(cv::dnn::Net& net, const cv::Mat& piece, int size)
{
    cv::Mat resized;
    if (size > 0)
        cv::resize(piece, resized, cv::Size(size, size), 0, 0, cv::INTER_LINEAR);
    else
        resized = piece;
    cv::Mat floatPiece;
    resized.convertTo(floatPiece, CV_32FC3);
    floatPiece -= cv::Scalar(104, 117, 123);
    net.setInput(cv::dnn::blobFromImage(floatPiece, 1.0, cv::Size(), cv::Scalar(), false, false, CV_32F));
}

// Value of channel c at cell (i, j) of an N x C x H x W output.
float At(const cv::Mat& blob, int c, int i, int j)
{
    // An output without height and width is read as 1 x 1, so the index is just the channel. In a
    // 1 x 2 x 5 x 7 output, channel 1 at (2, 3) is value (1 * 5 + 2) * 7 + 3 = 52.
    const int rows = blob.dims == 4 ? blob.size[2] : 1;
    const int cols = blob.dims == 4 ? blob.size[3] : 1;
    return blob.ptr<float>()[(c * rows + i) * cols + j];
}

int ChannelCount(const cv::Mat& blob)
{
    return blob.dims >= 2 ? blob.size[1] : static_cast<int>(blob.total());
}

// Index of the largest of the first `count` channels; the first wins ties.
int Largest(const cv::Mat& blob, int count)
{
    int best = 0;
    for (int c = 1; c < count; ++c)
        if (At(blob, c, 0, 0) > At(blob, best, 0, 0))
            best = c;
    return best;
}

// The refined square of a window from its crop's box regression (size,
// x and y shifts in channels 0 to 2).
void Regress(const cv::Mat& reg, int cropX, int cropY, int w, int& size, int& x, int& y)
{
    const float sn = At(reg, 0, 0, 0);
    const float xn = At(reg, 1, 0, 0);
    const float yn = At(reg, 2, 0, 0);
    // The new square is centred on the old one, then shifted by a fraction of its own new size.
    // With w = 100, sn = 0.5 and xn = 0.1 the size is 50 and x is cropX - 25 + 5 + 50 = cropX +
    // 30.
    size = static_cast<int>(sn * w);
    x = static_cast<int>(cropX - 0.5f * sn * w + w * sn * xn + 0.5f * w);
    y = static_cast<int>(cropY - 0.5f * sn * w + w * sn * yn + 0.5f * w);
}

void SetTarget(cv::dnn::Net& net, bool openCL, int openCLTarget)
{
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_DEFAULT);
    net.setPreferableTarget(openCL ? openCLTarget : cv::dnn::DNN_TARGET_CPU);
}
}

void CFacePcn::LoadModel(const bool& openCL)
{
    LoadModelFrom(JoinPath(GetResourcesFolder(), "model"), openCL);
}

void CFacePcn::LoadModelFrom(const wxString& folder, const bool& openCL)
{
    // The three network descriptions take their weights from this one file.
    const std::string weights = ConvertToStdString(JoinPath(folder, "PCN.caffemodel"));
    cv::dnn::Net first = cv::dnn::readNet(ConvertToStdString(JoinPath(folder, "PCN-1.prototxt")), weights);
    cv::dnn::Net second = cv::dnn::readNet(ConvertToStdString(JoinPath(folder, "PCN-2.prototxt")), weights);
    cv::dnn::Net third = cv::dnn::readNet(ConvertToStdString(JoinPath(folder, "PCN-3.prototxt")), weights);
    for (cv::dnn::Net* net : {&first, &second, &third})
        SetTarget(*net, openCL, cv::dnn::DNN_TARGET_OPENCL_FP16);
    // Stored only after all three could be read: an exception before this point leaves the earlier
    // networks and the flag alone. The flag comes last, so it never announces networks not yet
    // stored.
    Nets().first = first;
    Nets().second = second;
    Nets().third = third;
    pcnLoaded = true;
}

bool CFacePcn::IsLoaded()
{
    return pcnLoaded;
}

void CFacePcn::Padding(const cv::Size& picture, int& rowPad, int& colPad)
{
    // A fifth of each side, at most 100 pixels: a height of 300 is padded by 60, one of 800 by
    // 100.
    rowPad = std::min(static_cast<int>(picture.height * 0.2), 100);
    colPad = std::min(static_cast<int>(picture.width * 0.2), 100);
}

std::vector<cv::Size> CFacePcn::PyramidLevels(const cv::Size& picture)
{
    std::vector<cv::Size> levels;
    const float scale = FirstScale();
    cv::Size level(static_cast<int>(picture.width * (1.0f / scale)), static_cast<int>(picture.height * (1.0f / scale)));
    // The first network looks at 24 x 24 windows, so a smaller level is of no use. A 600 x 400
    // picture starts at 257 x 171; the shorter side goes on as 120, 84, 59, 41 and 28, and 19 ends
    // the loop with six levels.
    while (std::min(level.width, level.height) >= 24)
    {
        levels.push_back(level);
        level = cv::Size(static_cast<int>(level.width * PyramidFactor), static_cast<int>(level.height * PyramidFactor));
    }
    return levels;
}

void CFacePcn::DetectFace(const cv::Mat& picture, std::vector<DetectedFace>& faces, std::vector<cv::Rect>& rects)
{
    if (!pcnLoaded || picture.empty())
        return;

    const cv::Mat img = AsBgr(picture);

    int rowPad = 0;
    int colPad = 0;
    Padding(img.size(), rowPad, colPad);
    cv::Mat imgPad;
    // The black border lets windows reach past the edge, so a face cut off by it can still be
    // framed.
    cv::copyMakeBorder(img, imgPad, rowPad, rowPad, colPad, colPad, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
    cv::Mat img180;
    // This is a top-to-bottom mirror, not a half turn: columns stay and row r becomes H - 1 - r.
    // The later stages rely on this when they convert coordinates.
    cv::flip(imgPad, img180, 0);
    cv::Mat img90;
    cv::transpose(imgPad, img90);
    cv::Mat imgNeg90;
    // Transposed, then mirrored, which makes a true quarter turn: picture column x becomes row W -
    // 1 - x, and row y becomes column y.
    cv::flip(img90, imgNeg90, 0);

    std::vector<PcnWindow> windows = Stage1(img, imgPad, rowPad, colPad);
    // At this point only windows of the same scale compete, so a face found at several scales
    // keeps its candidates until the last pass.
    windows = NonMaximumSuppression(windows, true, 0.8f);
    windows = Stage2(imgPad, img180, windows);
    windows = NonMaximumSuppression(windows, true, 0.8f);
    windows = Stage3(imgPad, img180, img90, imgNeg90, windows);
    windows = NonMaximumSuppression(windows, false, 0.3f);
    CollectFaces(img, windows, rowPad, colPad, faces, rects);
}

std::vector<PcnWindow> CFacePcn::Stage1(const cv::Mat& img, const cv::Mat& imgPad, int rowPad, int colPad)
{
    std::vector<PcnWindow> windows;
    float scale = FirstScale();
    const std::vector<cv::Size> levels = PyramidLevels(img.size());
    cv::Mat level;
    for (size_t index = 0; index < levels.size(); ++index)
    {
        cv::resize(index == 0 ? img : level, level, levels[index], 0, 0, cv::INTER_LINEAR);
        // The level sizes were truncated, so the scale is taken from the real row count: 400 rows
        // over 120 give 3.333.
        if (index > 0)
            scale = static_cast<float>(img.rows) / static_cast<float>(level.rows);

        SetInput(Nets().first, level, 0);
        std::vector<cv::Mat> outputs;
        Nets().first.forward(outputs, std::vector<cv::String>{"cls_prob", "rotate_cls_prob", "bbox_reg_1"});
        const cv::Mat& cls = outputs[0];
        const cv::Mat& rotate = outputs[1];
        const cv::Mat& reg = outputs[2];
        const int rows = cls.size[2];
        const int cols = cls.size[3];
        const float w = 24.0f * scale;
        for (int i = 0; i < rows; ++i)
        {
            for (int j = 0; j < cols; ++j)
            {
                const float score = At(cls, 1, i, j);
                if (score < Stage1Threshold)
                    continue;
                const float sn = At(reg, 0, i, j);
                const float xn = At(reg, 1, i, j);
                const float yn = At(reg, 2, i, j);
                // Cells lie 8 level pixels apart, hence j * scale * 8. The other terms centre the
                // resized square on the 24-pixel window and shift it, and colPad moves the result
                // into the padded picture.
                const int rx = static_cast<int>(j * scale * 8 - 0.5f * sn * w + sn * xn * w + 0.5f * w) + colPad;
                const int ry = static_cast<int>(i * scale * 8 - 0.5f * sn * w + sn * yn * w + 0.5f * w) + rowPad;
                const int rw = static_cast<int>(sn * w);
                if (!WindowInside(rx, ry, rw, imgPad))
                    continue;
                // Only up or down is decided here; a sideways face gets its angle in Stage2.
                const float angle = At(rotate, 1, i, j) > 0.5f ? 0.0f : 180.0f;
                windows.push_back(PcnWindow{rx, ry, rw, rw, angle, scale, score});
            }
        }
    }
    return windows;
}

std::vector<PcnWindow> CFacePcn::Stage2(const cv::Mat& imgPad, const cv::Mat& img180,
                                        const std::vector<PcnWindow>& windows)
{
    std::vector<PcnWindow> result;
    const int H = imgPad.rows;
    for (const PcnWindow& window : windows)
    {
        try
        {
            const bool upright = SameAngle(window.angle, 0.0f);
            const cv::Mat crop =
                upright ? imgPad(cv::Rect(window.x, window.y, window.w, window.h))
                        : img180(cv::Rect(window.x, H - 1 - (window.y + window.h - 1), window.w, window.h));
            SetInput(Nets().second, crop, 24);
            std::vector<cv::Mat> outputs;
            Nets().second.forward(outputs, std::vector<cv::String>{"cls_prob", "rotate_cls_prob", "bbox_reg_2"});
            const float score = At(outputs[0], 1, 0, 0);
            if (score < Stage2Threshold)
                continue;
            const int cropY = upright ? window.y : H - 1 - (window.y + window.w - 1);
            int wn = 0, xn2 = 0, yn2 = 0;
            Regress(outputs[2], window.x, cropY, window.w, wn, xn2, yn2);
            // Limited to 3 channels because the result indexes the tables of three angles below.
            const int rotation = Largest(outputs[1], std::min(3, ChannelCount(outputs[1])));
            if (!WindowInside(xn2, yn2, wn, imgPad))
                continue;
            static const float UprightAngles[3] = {90.0f, 0.0f, -90.0f};
            // The mirror swaps top and bottom but not left and right, so the sideways entries
            // equal those above and only the middle one differs.
            static const float TurnedAngles[3] = {90.0f, 180.0f, -90.0f};
            if (upright)
                result.push_back(PcnWindow{xn2, yn2, wn, wn, UprightAngles[rotation], window.scale, score});
            else
                result.push_back(
                    PcnWindow{xn2, H - 1 - (yn2 + wn - 1), wn, wn, TurnedAngles[rotation], window.scale, score});
        }
        catch (const cv::Exception& e)
        {
            // A window of width 0 can pass Stage1, and its empty crop makes the resize throw. Only
            // that window is lost.
            fprintf(stderr, "Face detection skipped a window: %s\n", e.what());
        }
    }
    return result;
}

std::vector<PcnWindow> CFacePcn::Stage3(const cv::Mat& imgPad, const cv::Mat& img180, const cv::Mat& img90,
                                        const cv::Mat& imgNeg90, const std::vector<PcnWindow>& windows)
{
    const int W = imgPad.cols;
    const int H = imgPad.rows;
    std::vector<cv::Mat> crops;
    std::vector<PcnWindow> kept;
    for (const PcnWindow& window : windows)
    {
        cv::Rect area;
        const cv::Mat* source = &img180;
        if (SameAngle(window.angle, 0.0f))
        {
            area = cv::Rect(window.x, window.y, window.w, window.h);
            source = &imgPad;
        }
        else if (SameAngle(window.angle, 90.0f))
        {
            // In the transposed picture x and y change places.
            area = cv::Rect(window.y, window.x, window.h, window.w);
            source = &img90;
        }
        else if (SameAngle(window.angle, -90.0f))
        {
            // Column x is row W - 1 - x here, so the window's right edge becomes its top.
            area = cv::Rect(window.y, W - window.w - window.x, window.w, window.h);
            source = &imgNeg90;
        }
        else
            area = cv::Rect(window.x, H - window.y - window.h, window.w, window.h);
        // A window reaching past its picture has no crop to examine.
        if ((area & cv::Rect(0, 0, source->cols, source->rows)) != area || area.empty())
            continue;
        crops.push_back((*source)(area));
        // Kept in step with crops: the next loop pairs them by index.
        kept.push_back(window);
    }

    std::vector<PcnWindow> result;
    for (size_t index = 0; index < kept.size(); ++index)
    {
        const PcnWindow& window = kept[index];
        SetInput(Nets().third, crops[index], 48);
        std::vector<cv::Mat> outputs;
        Nets().third.forward(outputs, std::vector<cv::String>{"cls_prob", "rotate_reg_3", "bbox_reg_3"});
        const float score = At(outputs[0], 1, 0, 0);
        if (score < Stage3Threshold)
            continue;
        int cropX = window.x;
        int cropY = window.y;
        const cv::Mat* reference = &imgPad;
        if (SameAngle(window.angle, 180.0f))
        {
            cropY = H - 1 - (window.y + window.w - 1);
            reference = &img180;
        }
        else if (SameAngle(window.angle, 90.0f))
        {
            std::swap(cropX, cropY);
            reference = &img90;
        }
        else if (SameAngle(window.angle, -90.0f))
        {
            cropX = window.y;
            cropY = W - 1 - (window.x + window.w - 1);
            reference = &imgNeg90;
        }
        int wn = 0, xn3 = 0, yn3 = 0;
        Regress(outputs[2], cropX, cropY, window.w, wn, xn3, yn3);
        // The fine angle is added in the crop's own frame. Mirrored frames reverse its sense, so
        // an output of 0.2, 9 degrees, gives 171 for the 180 crop and 81 for the 90 crop; the true
        // quarter turn keeps the sense and gives -81.
        const float a = 45.0f * At(outputs[1], 0, 0, 0);
        if (!WindowInside(xn3, yn3, wn, *reference))
            continue;
        if (SameAngle(window.angle, 0.0f))
            result.push_back(PcnWindow{xn3, yn3, wn, wn, a, window.scale, score});
        else if (SameAngle(window.angle, 180.0f))
            result.push_back(PcnWindow{xn3, H - 1 - (yn3 + wn - 1), wn, wn, 180.0f - a, window.scale, score});
        else if (SameAngle(window.angle, 90.0f))
            result.push_back(PcnWindow{yn3, xn3, wn, wn, 90.0f - a, window.scale, score});
        else
            result.push_back(PcnWindow{W - yn3 - wn, xn3, wn, wn, a - 90.0f, window.scale, score});
    }
    return result;
}

std::vector<PcnWindow> CFacePcn::NonMaximumSuppression(std::vector<PcnWindow> windows, bool sameScale, float threshold)
{
    // The best window comes first and removes weaker ones that overlap it. The stable sort keeps
    // equal scores in their incoming order, and CollectFaces later hands out faces in this order.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const PcnWindow& a, const PcnWindow& b) { return a.score > b.score; });
    std::vector<bool> suppressed(windows.size(), false);
    std::vector<PcnWindow> result;
    for (size_t i = 0; i < windows.size(); ++i)
    {
        if (suppressed[i])
            continue;
        const PcnWindow& a = windows[i];
        result.push_back(a);
        for (size_t j = i + 1; j < windows.size(); ++j)
        {
            if (suppressed[j])
                continue;
            const PcnWindow& b = windows[j];
            if (sameScale && std::fabs(a.scale - b.scale) > AngleTolerance)
                continue;
            const int overlapW = std::max(0, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
            const int overlapH = std::max(0, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
            const int overlap = overlapW * overlapH;
            const int unionArea = a.w * a.h + b.w * b.h - overlap;
            // Overlap is measured against the joint area. Two 10 x 10 windows shifted by 5 share
            // 50 of 150, or 0.33: enough to drop the weaker at 0.3, but not at 0.8.
            if (unionArea > 0 && static_cast<float>(overlap) / static_cast<float>(unionArea) > threshold)
                suppressed[j] = true;
        }
    }
    return result;
}

int CFacePcn::FaceAngle(float windowAngle)
{
    // Turns the sense of rotation round and brings it into 0 to 359: 90 becomes 270, and -90 gives
    // 450, then 90.
    const int angle = static_cast<int>(360.0f - windowAngle) % 360;
    return angle < 0 ? angle + 360 : angle;
}

void CFacePcn::CollectFaces(const cv::Mat& img, const std::vector<PcnWindow>& windows, int rowPad, int colPad,
                            std::vector<DetectedFace>& faces, std::vector<cv::Rect>& rects)
{
    for (const PcnWindow& window : windows)
    {
        if (window.w <= 0 || window.h <= 0)
            continue;
        const int x = window.x - colPad;
        const int y = window.y - rowPad;
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        // Cutting at the left or top narrows the rectangle instead of moving it: x = -10 with w =
        // 60 gives left 0 and width 49.
        cv::Rect rect(left, top, x + window.w - 1 - left, y + window.w - 1 - top);
        if (rect.width <= 0 || rect.height <= 0)
            continue;
        ClampRectToSize(rect, img);
        // A window lying wholly in the padding leaves nothing of the picture.
        if (rect.width <= 0 || rect.height <= 0 || (rect & cv::Rect(0, 0, img.cols, img.rows)) != rect)
            continue;
        DetectedFace face;
        face.score = window.score;
        face.rect = rect;
        // Cloned so that the crop does not keep the whole picture alive or follow changes to it.
        face.crop = img(rect).clone();
        face.angle = FaceAngle(window.angle);
        // Both lists are appended to, not cleared, and get one entry each per face.
        faces.push_back(face);
        rects.push_back(rect);
    }
}
