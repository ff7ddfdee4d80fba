/*
 * Turns the shape of a video into pixel sizes and rectangles for display. The forced aspect ratio
 * or the sample aspect ratio decides the unrotated width, and a quarter turn then swaps that width
 * with the frame height. The functions keep no state and work only on the values passed in.
 */
#include "video/VideoGeometry.h"

#include <algorithm>
#include <cmath>

namespace Lumivex::Video
{
namespace
{
bool IsQuarterTurn(int rotation)
{
    return rotation == 90 || rotation == 270;
}

bool IsAuto(float aspect)
{
    return aspect == 1.0f;
}

// The width the frame shows at on its own: anamorphic frames are widened by
// their sample aspect ratio.
int NaturalWidth(const VideoShape& shape)
{
    // A 720 wide frame with a sample ratio of 16:15 comes out 768 wide; zero and negative ratios
    // leave the width alone.
    if (shape.sampleAspect > 0.0f && shape.sampleAspect != 1.0f)
        return static_cast<int>(std::lround(shape.frameWidth * static_cast<double>(shape.sampleAspect)));
    return shape.frameWidth;
}
}

int DisplayedWidth(const VideoShape& shape)
{
    if (IsQuarterTurn(shape.rotation))
        return shape.frameHeight;
    if (IsAuto(shape.aspect))
        return NaturalWidth(shape);
    return static_cast<int>(shape.aspect * shape.frameHeight);
}

int DisplayedHeight(const VideoShape& shape)
{
    if (IsQuarterTurn(shape.rotation))
    {
        if (IsAuto(shape.aspect))
            return NaturalWidth(shape);
        return static_cast<int>(shape.aspect * shape.frameHeight);
    }
    return shape.frameHeight;
}

int FitZoomIndex(const std::vector<float>& levels, float fit)
{
    if (fit == 0.0f)
        return 0;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        // Strictly greater, so a fit equal to a level picks the next one: levels 0.5, 1, 2 with
        // fit 1 give index 2.
        if (levels[i] > fit)
            return static_cast<int>(i);
    }
    return 0;
}

VisibleRect CalculRectVideo(int zoomedWidth, int zoomedHeight, int canvasWidth, int canvasHeight, int scrollX,
                            int scrollY)
{
    VisibleRect rect;
    int marginX = 0;
    int sourceX = scrollX;
    if (zoomedWidth <= canvasWidth)
    {
        // An 800 wide canvas with a 600 wide picture gets a margin of 100, and the scroll offset
        // no longer counts.
        marginX = static_cast<int>((canvasWidth - zoomedWidth) * 0.5);
        sourceX = 0;
    }
    int marginY = 0;
    int sourceY = scrollY;
    if (zoomedHeight <= canvasHeight)
    {
        marginY = static_cast<int>((canvasHeight - zoomedHeight) * 0.5);
        sourceY = 0;
    }
    rect.width = canvasWidth - 2 * marginX;
    rect.height = canvasHeight - 2 * marginY;
    rect.source = wxRect(std::max(0, sourceX), std::max(0, sourceY), zoomedWidth, zoomedHeight);
    return rect;
}

wxRect FitDisplayRect(const wxRect& box, float zoom, float ratio)
{
    int height = static_cast<int>(box.height * zoom);
    int width = static_cast<int>(std::rint(height * ratio)) & ~1;
    // Too wide for the box, so the width leads instead: 800x600 at zoom 1 and ratio 2 wants
    // 1200x600 and becomes 800x400, with y moved down by 100.
    if (box.width < width && ratio > 0.0f)
    {
        width = box.width;
        height = static_cast<int>(std::rint(box.width / ratio)) & ~1;
    }
    const int x = box.x + (box.width - width) / 2;
    const int y = box.y + (box.height - height) / 2;
    return wxRect(x, y, width < 2 ? 1 : width, height < 2 ? 1 : height);
}

int LimitScroll(int value, int maximum)
{
    // std::clamp is undefined when the upper bound lies below the lower one.
    if (maximum < 0)
        maximum = 0;
    return std::clamp(value, 0, maximum);
}
}
