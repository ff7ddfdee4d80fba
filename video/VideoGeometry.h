#pragma once
// The sizes and rectangles of a shown video: its displayed size after the
// forced aspect ratio, the sample aspect ratio and the rotation, its zoomed
// size, the visible part on the canvas and the box a picture of that shape
// fits. Plain functions, so that the control and its tests share one form.
#include <vector>

#include <wx/gdicmn.h>

namespace Lumivex::Video
{
struct VideoShape
{
    int frameWidth = 0;
    int frameHeight = 0;
    // Sample (pixel) aspect ratio of the frames, 0 or 1 when square.
    float sampleAspect = 0.0f;
    // Forced width : height, 1.0 for the picture's own.
    float aspect = 1.0f;
    // Display rotation in degrees.
    int rotation = 0;
};

// Displayed width and height (DW, DH).
int DisplayedWidth(const VideoShape& shape);
int DisplayedHeight(const VideoShape& shape);
// The first position of the levels greater than fit; 0 when fit is 0 or no
// level is greater.
int FitZoomIndex(const std::vector<float>& levels, float fit);

// The visible part of a zoomed picture of zoomedWidth x zoomedHeight on a
// canvas, scrolled to (scrollX, scrollY): the size of the texture and the
// source rectangle handed to the view builder.
struct VisibleRect
{
    int width = 0;
    int height = 0;
    wxRect source;
};
VisibleRect CalculRectVideo(int zoomedWidth, int zoomedHeight, int canvasWidth, int canvasHeight, int scrollX,
                            int scrollY);

// Centres a picture of the given width : height ratio in the box (x, y, w,
// h) scaled by zoom, both sides even and at least 1.
wxRect FitDisplayRect(const wxRect& box, float zoom, float ratio);

// A value limited to 0 .. maximum (0 when the maximum is negative).
int LimitScroll(int value, int maximum);
}
