// The video control's zoom, forced aspect, rotation, scrolling and input.
#include "video/VideoControlSoft.h"

#include "libUtility/Trace.h"
#include "libWindow/IntArrayEvent.h"

#include <algorithm>
#include <cstdio>

#include "database/SqlPhotos.h"
#include "libUtility/utility.h"
#include "video/FFmfc.h"

using Lumivex::Video::LimitScroll;

// Takes one snapshot of the frame size, sample aspect, rotation and forced aspect, from which the
// displayed width and height are worked out. GetCurrentAspect takes effectLock itself, so neither
// this nor any size method built on it may be called with that lock held: std::mutex is not
// recursive.
Lumivex::Video::VideoShape CVideoControlSoft::Shape()
{
    Lumivex::Video::VideoShape shape;
    shape.frameWidth = frameWidth;
    shape.frameHeight = frameHeight;
    shape.sampleAspect = sampleAspect;
    shape.rotation = rotation;
    shape.aspect = GetCurrentAspect();
    return shape;
}

// An index outside the list gives 1.0, the value GetDisplayRect reads as no forced aspect.
float CVideoControlSoft::GetCurrentAspect()
{
    std::lock_guard<std::mutex> hold(effectLock);
    if (effect.aspectIndex < 0 || effect.aspectIndex >= static_cast<int>(effect.aspectRatios.size()))
        return 1.0f;
    return effect.aspectRatios[effect.aspectIndex];
}

// Bounds the index instead of refusing it: with three levels, index 5 gives the level at 2. An
// empty list gives 1.0.
float CVideoControlSoft::LevelOf(int index)
{
    std::lock_guard<std::mutex> hold(effectLock);
    if (effect.zoomLevels.empty())
        return 1.0f;
    index = std::clamp(index, 0, static_cast<int>(effect.zoomLevels.size()) - 1);
    return effect.zoomLevels[index];
}

int CVideoControlSoft::GetVideoWidth()
{
    return Lumivex::Video::DisplayedWidth(Shape());
}

int CVideoControlSoft::GetVideoHeight()
{
    return Lumivex::Video::DisplayedHeight(Shape());
}

// In shrink mode the ratio is worked out afresh from the present picture and canvas sizes, and the
// stored zoom index has no say. Otherwise it is the level at that index.
float CVideoControlSoft::GetZoomRatio()
{
    if (shrinkMode)
        return CalculateFitRatio(GetVideoWidth(), GetVideoHeight(), GetWidth(), GetHeight());
    int index = 0;
    {
        // The index is copied and the lock let go before LevelOf, which takes the same mutex.
        std::lock_guard<std::mutex> hold(effectLock);
        index = effect.zoomIndex;
    }
    return LevelOf(index);
}

// The cast drops the fraction: 1921 pixels at 0.5 give 960.
int CVideoControlSoft::GetVideoWidthWithZoom()
{
    return static_cast<int>(GetZoomRatio() * GetVideoWidth());
}

int CVideoControlSoft::GetVideoHeightWithZoom()
{
    return static_cast<int>(GetZoomRatio() * GetVideoHeight());
}

// The largest horizontal scroll. It is negative when the zoomed picture is narrower than the
// canvas, so callers pass it through LimitScroll.
int CVideoControlSoft::GetMaxPositionX()
{
    return GetVideoWidthWithZoom() - GetWidth();
}

int CVideoControlSoft::GetMaxPositionY()
{
    return GetVideoHeightWithZoom() - GetHeight();
}

wxRect CVideoControlSoft::GetDisplayRect(const wxRect& box)
{
    float ratio = GetCurrentAspect();
    // With no forced aspect the box follows the picture's own ratio, 1920 by 1080 giving about
    // 1.78. A height of 0, before any frame has come, falls back to 1.0 rather than dividing by
    // zero.
    if (ratio == 1.0f)
    {
        const int h = GetVideoHeight();
        ratio = h > 0 ? static_cast<float>(GetVideoWidth()) / h : 1.0f;
    }
    return Lumivex::Video::FitDisplayRect(box, GetZoomRatio(), ratio);
}

// Returns the exact fit ratio, and also stores in effect.zoomIndex the level FitZoomIndex picks
// for it, so a call changes the current zoom index.
float CVideoControlSoft::CalculPictureRatio()
{
    // Worked out before the lock is taken, since the size methods lock effectLock through
    // GetCurrentAspect.
    const float fit = CalculateFitRatio(GetVideoWidth(), GetVideoHeight(), GetWidth(), GetHeight());
    LUMIVEX_TRACE("Ratio %f \n", fit);
    std::lock_guard<std::mutex> hold(effectLock);
    // This loop only traces the levels up to the first one above the fit; the choice itself is
    // made below.
    for (size_t i = 0; i < effect.zoomLevels.size() && fit != 0.0f; ++i)
    {
        LUMIVEX_TRACE("Ratio %f \n", effect.zoomLevels[i]);
        if (effect.zoomLevels[i] > fit)
            break;
    }
    effect.zoomIndex = Lumivex::Video::FitZoomIndex(effect.zoomLevels, fit);
    LUMIVEX_TRACE("Ratio index %d \n", effect.zoomIndex);
    return fit;
}

int CVideoControlSoft::GetZoomIndex()
{
    // In shrink mode the fit follows the canvas size, so the index is refreshed before it is read.
    // The call locks for itself and must stay ahead of the lock below.
    if (shrinkMode)
        CalculPictureRatio();
    std::lock_guard<std::mutex> hold(effectLock);
    return effect.zoomIndex;
}

// Gives the levels as whole percentages, in list order, so a position in the result is also a zoom
// index: 0.5 becomes 50 and 1.5 becomes 150.
std::vector<int> CVideoControlSoft::GetZoomValue()
{
    std::vector<int> values;
    std::lock_guard<std::mutex> hold(effectLock);
    for (const float level : effect.zoomLevels)
        values.push_back(static_cast<int>(level * 100));
    return values;
}

void CVideoControlSoft::ShrinkVideo()
{
    CalculPictureRatio();
    scrollX = 0;
    scrollY = 0;
    // The zoom before shrink mode is on: the level the fit index chose.
    const float zoom = GetZoomRatio();
    fractionX = static_cast<float>(static_cast<int>(zoom * GetVideoWidth()) * 0.5);
    fractionY = static_cast<float>(static_cast<int>(zoom * GetVideoHeight()) * 0.5);
    UpdateScrollBar();
    // Set last: on entry from another mode, GetZoomRatio gives the chosen level up to here, also
    // inside UpdateScrollBar, and the exact fit from here on.
    shrinkMode = true;
}

// Turns the scroll into a share of the overflow, so that ScrollFromFractions can find the same
// place at another size. It reads the current zoom and must therefore run before the zoom changes.
// A picture 2000 wide in a canvas of 1000, scrolled by 250, gives 0.25.
void CVideoControlSoft::ComputeFractions()
{
    // At exactly 100 % the kept shares are dropped, so a side that overflows gets 0.5 below, the
    // centre.
    if (GetZoomRatio() == 1.0f)
    {
        fractionX = 0.0f;
        fractionY = 0.0f;
    }
    const int zw = GetVideoWidthWithZoom();
    const int zh = GetVideoHeightWithZoom();
    const int cw = GetWidth();
    const int ch = GetHeight();
    // A side that fits has nothing to scroll and gets 0. That 0 also means no place is kept yet,
    // so the next call that finds an overflow starts from the centre.
    if (zw <= cw)
        fractionX = 0.0f;
    else
        fractionX = fractionX != 0.0f ? static_cast<float>(scrollX) / (zw - cw) : 0.5f;
    if (zh <= ch)
        fractionY = 0.0f;
    else
        fractionY = fractionY != 0.0f ? static_cast<float>(scrollY) / (zh - ch) : 0.5f;
    // The scroll may date from another canvas size and exceed the present overflow; the share
    // still stays within 0 and 1.
    fractionX = std::clamp(fractionX, 0.0f, 1.0f);
    fractionY = std::clamp(fractionY, 0.0f, 1.0f);
}

void CVideoControlSoft::ScrollFromFractions()
{
    const int zw = GetVideoWidthWithZoom();
    const int zh = GetVideoHeightWithZoom();
    const int cw = GetWidth();
    const int ch = GetHeight();
    scrollX = zw < cw ? 0 : static_cast<int>((zw - cw) * fractionX);
    scrollY = zh < ch ? 0 : static_cast<int>((zh - ch) * fractionY);
    scrollY = LimitScroll(scrollY, zh - ch);
    scrollX = LimitScroll(scrollX, zw - cw);
}

void CVideoControlSoft::SetZoomIndex(const int& index)
{
    // Must come first, while shrinkMode and the old index still describe the zoom the scroll
    // belongs to.
    ComputeFractions();
    shrinkMode = false;
    float level = 1.0f;
    {
        std::lock_guard<std::mutex> hold(effectLock);
        const int last = static_cast<int>(effect.zoomLevels.size()) - 1;
        // With an empty list last is -1; std::max keeps the upper bound at 0, because std::clamp
        // needs its low bound not above its high one.
        effect.zoomIndex = std::clamp(index, 0, std::max(last, 0));
        if (last >= 0)
            level = effect.zoomLevels[effect.zoomIndex];
    }
    if (level != 1.0f)
    {
        ScrollFromFractions();
        UpdateScrollBar();
    }
}

// Moves one level up between ComputeFractions, which needs the old zoom, and ScrollFromFractions,
// which needs the new one. The lock covers the index alone, as both of those lock for themselves.
void CVideoControlSoft::ZoomIn()
{
    ComputeFractions();
    {
        std::lock_guard<std::mutex> hold(effectLock);
        const int last = static_cast<int>(effect.zoomLevels.size()) - 1;
        // At the last level the index stays: with five levels, 4 + 1 is brought back to 4.
        effect.zoomIndex = std::clamp(effect.zoomIndex + 1, 0, std::max(last, 0));
    }
    ScrollFromFractions();
    UpdateScrollBar();
}

// The mirror of ZoomIn, with the same order of steps; index 0 stays 0.
void CVideoControlSoft::ZoomOut()
{
    ComputeFractions();
    {
        std::lock_guard<std::mutex> hold(effectLock);
        const int last = static_cast<int>(effect.zoomLevels.size()) - 1;
        effect.zoomIndex = std::clamp(effect.zoomIndex - 1, 0, std::max(last, 0));
    }
    ScrollFromFractions();
    UpdateScrollBar();
}

// Steps through the aspect list and wraps round: with three ratios the index runs 0, 1, 2, 0. With
// an empty list it stays 0.
void CVideoControlSoft::ChangeVideoFormat()
{
    {
        std::lock_guard<std::mutex> hold(effectLock);
        ++effect.aspectIndex;
        if (effect.aspectIndex >= static_cast<int>(effect.aspectRatios.size()))
            effect.aspectIndex = 0;
    }
    RequestRepaint();
}

void CVideoControlSoft::UpdateResized()
{
    // With nothing playing only the size is noted, so the next resize is measured from it.
    if (stopped)
    {
        previousWidth = GetWidth();
        previousHeight = GetHeight();
        return;
    }
    const int cw = GetWidth();
    const int ch = GetHeight();
    if (playerOpen && player != nullptr)
        player->SetScreenSize(cw, ch);
    if (shrinkMode)
        ShrinkVideo();
    else if (previousWidth != 0 && previousHeight != 0)
    {
        const int zw = GetVideoWidthWithZoom();
        const int zh = GetVideoHeightWithZoom();
        // Keeps the same share of the overflow across the resize. With a zoomed width of 2000, a
        // scroll of 500 and a canvas growing from 1000 to 1200, 500 / 1000 * 800 gives 400. The
        // test also keeps the divisor above zero.
        scrollX =
            zw > previousWidth ? static_cast<int>(static_cast<float>(scrollX) / (zw - previousWidth) * (zw - cw)) : 0;
        scrollY =
            zh > previousHeight ? static_cast<int>(static_cast<float>(scrollY) / (zh - previousHeight) * (zh - ch)) : 0;
        scrollY = LimitScroll(scrollY, zh - ch);
        scrollX = LimitScroll(scrollX, zw - cw);
        UpdateScrollBar();
    }
    RequestRepaint();
    // Updated last, as the scaling above needs the size before this resize.
    previousWidth = cw;
    previousHeight = ch;
}

// Queues the zoomed size and then the scroll position to the canvas's parent, the size first so
// that the position follows the range it belongs to. The repaint is asked for even without a
// parent.
void CVideoControlSoft::UpdateScrollBar()
{
    wxWindow* parent = canvas != nullptr ? canvas->GetParent() : nullptr;
    if (parent != nullptr)
    {
        Lumivex::Window::QueueIntArrayEvent(parent->GetEventHandler(), wxEVENT_SETCONTROLSIZE,
                                            {GetVideoWidthWithZoom(), GetVideoHeightWithZoom(), 0});
        Lumivex::Window::QueueIntArrayEvent(parent->GetEventHandler(), wxEVENT_SETPOSITION, {scrollX, scrollY});
    }
    RequestRepaint();
}

// Saves rotation and both flips as one code under the file's name. OnCommand reads it back when
// the file is opened again and the stream's rotation arrives.
void CVideoControlSoft::StoreOrientation()
{
    Lumivex::Sqlite::CSqlPhotos photos;
    const int code =
        Lumivex::Sqlite::CSqlPhotos::GetOrientationCode(rotation, flipVertical ? 1 : 0, flipHorizontal ? 1 : 0);
    photos.UpdateExifOrientation(fileName, code);
}

void CVideoControlSoft::FlipVertical()
{
    flipVertical = !flipVertical;
    // While playing, the next decoded frame brings its own paint; only a paused picture has to ask
    // for one.
    if (paused)
        RequestRepaint();
    StoreOrientation();
}

void CVideoControlSoft::FlipHorizontal()
{
    flipHorizontal = !flipHorizontal;
    if (paused)
        RequestRepaint();
    StoreOrientation();
}

void CVideoControlSoft::Rotate90()
{
    // The remainder wraps the angle: 270 + 90 gives 0. The new angle alters the displayed size, so
    // the scroll is worked out again from the kept shares.
    rotation = (rotation + 90) % 360;
    ScrollFromFractions();
    UpdateScrollBar();
    StoreOrientation();
}

void CVideoControlSoft::Rotate270()
{
    // Adds 270 rather than taking 90 away, because % keeps the sign in C++: from 0 this gives 270,
    // not -90.
    rotation = (rotation + 270) % 360;
    ScrollFromFractions();
    UpdateScrollBar();
    StoreOrientation();
}

// ---- Input ----

void CVideoControlSoft::StartDrag(int x, int y)
{
    if (canvas == nullptr)
        return;
    canvas->SetFocus();
    dragging = true;
    lastX = x;
    lastY = y;
    // Capture keeps the moves coming while the pointer is outside the canvas. The test keeps one
    // capture to the one release in EndDrag or OnLButtonUp.
    if (!canvas->HasCapture())
        canvas->CaptureMouse();
    canvas->SetCursor(handCursor);
}

void CVideoControlSoft::EndDrag()
{
    // Cleared before the canvas test, so the drag ends even when there is no canvas left.
    dragging = false;
    if (canvas == nullptr)
        return;
    canvas->SetCursor(wxCursor(wxCURSOR_ARROW));
    if (canvas->HasCapture())
        canvas->ReleaseMouse();
}

void CVideoControlSoft::OnLButtonDown(wxMouseEvent& event)
{
    StartDrag(event.GetX(), event.GetY());
}

void CVideoControlSoft::OnMouseMove(wxMouseEvent& event)
{
    if (canvas != nullptr)
        canvas->SetCursor(handCursor);
    if (!dragging)
        return;
    // The canvas tells of a lost pointer by a move with no button held.
    if (!event.LeftIsDown())
    {
        EndDrag();
        return;
    }
    // The picture follows the pointer: a move of 10 pixels to the left adds 10 to scrollX.
    scrollX += lastX - event.GetX();
    scrollY += lastY - event.GetY();
    // The next move then adds only its own distance, not the whole way from the start of the drag.
    lastX = event.GetX();
    lastY = event.GetY();
    scrollY = LimitScroll(scrollY, GetMaxPositionY());
    scrollX = LimitScroll(scrollX, GetMaxPositionX());
    UpdateScrollBar();
}

void CVideoControlSoft::OnLButtonUp(wxMouseEvent& event)
{
    if (event.ButtonDClick())
        return;
    dragging = false;
    lastX = event.GetX();
    lastY = event.GetY();
    // The capture may already be gone by now, and wxWidgets expects a release only from the window
    // that holds it.
    if (canvas != nullptr && canvas->HasCapture())
        canvas->ReleaseMouse();
}

// Arrow keys are not acted on here: each becomes a command event for the canvas's parent. The plus
// and minus keys zoom directly, and other keys are dropped.
void CVideoControlSoft::OnKeyDown(wxKeyEvent& event)
{
    int type = 0;
    switch (event.GetKeyCode())
    {
    case WXK_LEFT:
        type = wxEVENT_LEFTPOSITION;
        break;
    case WXK_RIGHT:
        type = wxEVENT_RIGHTPOSITION;
        break;
    case WXK_UP:
        type = wxEVENT_TOPPOSITION;
        break;
    case WXK_DOWN:
        type = wxEVENT_BOTTOMPOSITION;
        break;
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        ZoomIn();
        return;
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        ZoomOut();
        return;
    default:
        return;
    }
    wxCommandEvent moveEvent(type);
    moveEvent.SetId(0);
    PostToCanvasParent(moveEvent);
}
