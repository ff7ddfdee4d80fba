// The picture render window: its state, the picture, zoom and position.
#include "libRender/BitmapWndRender.h"

#include "database/SqlPhotos.h"
#include "libFiltre/FiltreEffet.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libWindow/IntArrayEvent.h"
#include "libWindow/SliderInterface.h"
#include "libWindow/WindowEvents.h"
#include "libWindow/WindowMain.h"
#include "settings/LumivexConfigParam.h"

#include <opencv2/core/ocl.hpp>

#include <algorithm>
#include <cstdio>

using namespace Lumivex::Window;

// Percentages, which must stay in ascending order: FirstStepAbove takes the first larger one, and
// GoToStep treats a higher index as a larger zoom.
const std::vector<int>& Lumivex::Window::GetPictureZoomSteps()
{
    static const std::vector<int> steps = {1,   2,   3,   4,   5,   6,   8,   12,  16,  25,  33,  50,   66,  75,
                                           100, 133, 150, 166, 200, 300, 400, 500, 600, 700, 800, 1200, 1600};
    return steps;
}

CBitmapWndRender::CBitmapWndRender(CSliderInterface* slider, wxWindowID targetId, const CThemeBitmapWindow& theme)
    : zoomTable(GetPictureZoomSteps()), sliderInterface(slider), targetWindowId(targetId), themeBitmap(theme)
{
    // colorBack is the colour in use. It starts as the windowed one, and SetFullscreen switches it
    // between the two.
    themeBitmap.colorBack = themeBitmap.colorScreen;
    config = CConfigParamInit::GetConfigParam();
    hCursorHand = CreateHandCursor();
}

CBitmapWndRender::~CBitmapWndRender()
{
    delete filtreEffet;
    delete renderBitmapOpenGL;
    delete source;
}

// A quarter turn swaps the sides: a picture of 4000 x 3000 at angle 90 or 270 counts as 3000 x
// 4000. pictureWidth and pictureHeight themselves keep the unturned size.
int CBitmapWndRender::DisplayedWidth() const
{
    if (source == nullptr)
        return 0;
    return (angle == 90 || angle == 270) ? pictureHeight : pictureWidth;
}

int CBitmapWndRender::DisplayedHeight() const
{
    if (source == nullptr)
        return 0;
    return (angle == 90 || angle == 270) ? pictureWidth : pictureHeight;
}

int CBitmapWndRender::CanvasWidth() const
{
    return parentRender != nullptr ? parentRender->GetClientSize().GetWidth() : 0;
}

int CBitmapWndRender::CanvasHeight() const
{
    return parentRender != nullptr ? parentRender->GetClientSize().GetHeight() : 0;
}

int CBitmapWndRender::GetHPos()
{
    return static_cast<int>(posLargeur * scaleFactor);
}

int CBitmapWndRender::GetVPos()
{
    return static_cast<int>(posHauteur * scaleFactor);
}

int CBitmapWndRender::GetWidth()
{
    return CanvasWidth();
}

int CBitmapWndRender::GetHeight()
{
    return CanvasHeight();
}

// Fits the longer side first and then corrects if the other side sticks out. On a canvas of 800 x
// 600, a picture of 4000 x 3500 starts at 800 / 4000 = 0.2; its height would be 700, so the result
// is 600 / 3500, about 0.171. A canvas without width or height gives 0, which ShrinkImage does not
// take over.
float CBitmapWndRender::CalculRatio(const int& w, const int& h)
{
    if (w == 0 && h == 0)
        return 1.0f;
    const float cw = static_cast<float>(CanvasWidth());
    const float ch = static_cast<float>(CanvasHeight());
    float r = h < w ? cw / w : ch / h;
    if (h * r > ch)
        r = ch / h;
    if (w * r > cw)
        r = cw / w;
    return r;
}

CRgbaColor CBitmapWndRender::GetBackgroundColour()
{
    const wxColour& back = themeBitmap.colorBack;
    return CRgbaColor(back.Red(), back.Green(), back.Blue(), 0);
}

CPicture* CBitmapWndRender::GetBitmap(const bool&)
{
    // Whoever asks for the picture (effects, recognition, printing, the edit
    // history) gets it whole, never the screen's rendering of it.
    EnsureFullPicture();
    // Locked after EnsureFullPicture, not before: that call may reach ReplacePicture, which locks
    // muBitmap too, and a std::mutex locked twice by one thread deadlocks.
    std::lock_guard<std::mutex> lock(muBitmap);
    if (filtreEffet == nullptr || !bitmapLoad || source == nullptr)
        return nullptr;
    auto* picture = new CPicture();
    picture->SetPicture(source->GetMatrix());
    picture->ApplyOrientation(orientation);
    picture->SetFilename(filename);
    return picture;
}

CFiltreEffet* CBitmapWndRender::GetFiltreEffet()
{
    // The engine works on the whole picture, also when that was put in place
    // (by a copy asked for) after the engine last took the picture.
    const bool madeFull = IsReducedPicture() && EnsureFullPicture();
    const bool openCL = IsOpenCLEnabled();
    // The engine is prepared again after the full picture came in, after a change of picture or
    // when the use of OpenCL differs from the engine's. With no engine yet and no full picture
    // just made, nothing is prepared and null is returned.
    if (madeFull || (filtreEffet != nullptr && (pictureChanged || engineOpenCL != openCL)))
        PrepareEngine(openCL, false);
    return filtreEffet;
}

// Has to follow SetBitmap or UpdateBitmap, since both drop the source they find. An empty function
// clears the stored size as well.
void CBitmapWndRender::SetFullPictureSource(std::function<CPicture*()> full, const wxSize& fullSize)
{
    fullPicture = std::move(full);
    fullPictureSize = fullPicture ? fullSize : wxSize();
    // The fit and its zoom step counted against the full picture.
    if (shrink && bitmapLoad)
        ShrinkImage();
}

// How many times larger the full picture is than the one held: 6000 x 4000 against 1500 x 1000
// gives 4, and so does a size told as 4000 x 6000. Without a source or a usable size it is 1,
// which leaves zoom steps unchanged.
float CBitmapWndRender::ReducedScale() const
{
    if (!fullPicture || pictureWidth < 1 || pictureHeight < 1 || fullPictureSize.GetWidth() < 1 ||
        fullPictureSize.GetHeight() < 1)
        return 1.0f;
    // By the longer sides: a size told before a page's turn is applied
    // gives the same scale.
    return static_cast<float>(std::max(fullPictureSize.GetWidth(), fullPictureSize.GetHeight())) /
           std::max(pictureWidth, pictureHeight);
}

// True also when there is no source, because the picture held is then the whole one; false when
// the source gave nothing usable.
bool CBitmapWndRender::EnsureFullPicture()
{
    if (!fullPicture)
        return true;
    // Asked once: a picture that cannot be made leaves the smaller one.
    const std::function<CPicture*()> make = std::move(fullPicture);
    // A moved-from std::function has no specified content, so it is emptied explicitly. Done
    // before make runs, so that a nested call returns at once.
    fullPicture = nullptr;
    CPicture* full = make();
    if (full == nullptr || !full->IsOk() || full->GetWidth() < 1 || full->GetHeight() < 1)
    {
        delete full;
        return false;
    }
    // Taken while pictureWidth is still the old size. From 1500 to 6000 wide the scale is 4: a
    // ratio of 0.4 becomes 0.1 and a centre at 750 becomes 3000, so the same spot stays at 300
    // zoomed pixels and the scroll offsets remain right.
    const float scale = pictureWidth > 0 ? static_cast<float>(full->GetWidth()) / pictureWidth : 1.0f;
    full->SetOrientation(orientation);
    ReplacePicture(full);
    pictureWidth = full->GetWidth();
    pictureHeight = full->GetHeight();
    pictureChanged = true;
    bitmapUpdated = true;
    // The same view of a picture `scale` times larger.
    if (shrink || scale <= 0.0f)
        ShrinkImage();
    else
    {
        ratio /= scale;
        centerX *= scale;
        centerY *= scale;
        if (!zoomTable.empty())
            zoomIndex = FirstStepAbove(ratio);
        UpdateScrollBar();
        TellSliderZoomIndex();
    }
    updateFilter = true;
    if (parentRender != nullptr)
        parentRender->Refresh(false, nullptr);
    return true;
}

// Takes over the picture. The test keeps the picture already shown from being deleted when it is
// handed in again, and the lock covers both steps so that a reader holding muBitmap does not meet
// a deleted source.
void CBitmapWndRender::ReplacePicture(CPicture* picture)
{
    std::lock_guard<std::mutex> lock(muBitmap);
    if (source != picture)
    {
        delete source;
        source = picture;
    }
}

// On false the picture stays with the caller and the shown one is untouched; on true the window
// owns it.
bool CBitmapWndRender::SetBitmap(CPicture* picture)
{
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap \n");
    if (picture == nullptr || !picture->IsOk())
        return false;
    // A source left from the picture before would otherwise let EnsureFullPicture replace the new
    // picture with the old one.
    fullPicture = nullptr;
    pictureChanged = true;
    bitmapLoad = true;
    bitmapUpdated = true;
    filename = picture->GetFilename();
    flipVertical = 0;
    flipHorizontal = 0;
    angle = 0;
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap  muBitmap.lock()\n");
    {
        std::lock_guard<std::mutex> lock(muBitmap);
        if (source != picture)
        {
            delete source;
            LUMIVEX_TRACE("CBitmapWndRender::SetBitmap   delete source\n");
            source = picture;
        }
    }
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap  muBitmap.unlock()\n");
    SetTool(2);
    pictureWidth = picture->GetWidth();
    pictureHeight = picture->GetHeight();
    orientation = picture->GetOrientation();
    // The fit is counted from the size and the angle, so both have to be set by now.
    ShrinkImage();
    AfterSetBitmap();
    StopTool(false);
    if (parentRender != nullptr)
        parentRender->Refresh(true, nullptr);
    return true;
}

void CBitmapWndRender::UpdateBitmap(CPicture* picture, const bool& reset)
{
    if (picture == nullptr || !picture->IsOk())
        return;
    fullPicture = nullptr;
    pictureChanged = true;
    bitmapLoad = true;
    bitmapUpdated = true;
    // With reset, the turn, flips, orientation and fit start afresh while the file name stays.
    // Without it the name and size are taken over, the turn, flips and orientation stay, and the
    // zoom stays too unless the picture is in fitted mode.
    if (reset)
    {
        flipVertical = 0;
        flipHorizontal = 0;
        angle = 0;
        ReplacePicture(picture);
        pictureWidth = picture->GetWidth();
        pictureHeight = picture->GetHeight();
        orientation = picture->GetOrientation();
        ShrinkImage();
    }
    else
    {
        filename = picture->GetFilename();
        pictureWidth = picture->GetWidth();
        pictureHeight = picture->GetHeight();
        ReplacePicture(picture);
        if (shrink)
            ShrinkImage();
    }
    if (parentRender != nullptr)
        parentRender->Refresh(true, nullptr);
}

// Resets the view of the picture already held; the picture and its file name are not replaced.
void CBitmapWndRender::SetBitmapReset()
{
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap \n");
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap  muBitmap.lock()\n");
    LUMIVEX_TRACE("CBitmapWndRender::SetBitmap  muBitmap.unlock()\n");
    bitmapLoad = true;
    flipVertical = 0;
    flipHorizontal = 0;
    angle = 0;
    SetTool(2);
    ShrinkImage();
    AfterSetBitmap();
    updateFilter = true;
}

void CBitmapWndRender::SetOrientation(const int& value)
{
    orientation = value;
    ShrinkImage();
}

void CBitmapWndRender::GetPictureInfos(wxString& name, int& width, int& height)
{
    name = filename;
    width = pictureWidth;
    height = pictureHeight;
}

void CBitmapWndRender::SetTabValue(const std::vector<int>& values)
{
    zoomTable = values;
    // Keeps the index inside the new table: index 26 with a table of 10 steps becomes 9. An empty
    // table gives -1, the value GoToStep reads as no step chosen yet.
    if (zoomIndex >= static_cast<int>(zoomTable.size()))
        zoomIndex = static_cast<int>(zoomTable.size()) - 1;
}

// Strictly above: 0.2 gives index 9, the 25 % step of the standard table. A value beyond the top
// step gives the last index, and an empty table gives -1.
int CBitmapWndRender::FirstStepAbove(float value) const
{
    for (size_t i = 0; i < zoomTable.size(); ++i)
    {
        if (value < zoomTable[i] * 0.01f)
            return static_cast<int>(i);
    }
    return static_cast<int>(zoomTable.size()) - 1;
}

void CBitmapWndRender::TellSliderZoomIndex()
{
    if (sliderInterface != nullptr && zoomIndex >= 0)
    {
        int index = zoomIndex;
        sliderInterface->SetTrackBarPosition(index);
    }
}

void CBitmapWndRender::ShrinkImage()
{
    shrink = true;
    const int w = DisplayedWidth();
    const int h = DisplayedHeight();
    const float fit = CalculRatio(w, h);
    // A fit of 0 comes from a canvas without a size; the last ratio and step are then kept.
    if (fit > 0.0f)
    {
        if (!zoomTable.empty())
            zoomIndex = FirstStepAbove(fit / ReducedScale());
        // The ratio applies to the picture held, while the step counts against the full one. A fit
        // of 0.4 on a picture reduced 4 times stays the ratio, but 0.4 / 4 = 0.1 selects the 12 %
        // step.
        ratio = fit;
    }
    posLargeur = 0;
    posHauteur = 0;
    centerX = w * 0.5f;
    centerY = h * 0.5f;
    UpdateScrollBar();
    TellSliderZoomIndex();
    updateFilter = true;
}

// Stores the picture point in the middle of the canvas, in unzoomed pixels. On a canvas 800 wide,
// at ratio 0.4 and offset 200, that is (400 + 200) / 0.4 = 1500. A picture narrower than the
// canvas gives its own middle.
void CBitmapWndRender::RememberCenter()
{
    if (ratio <= 0.0f)
        return;
    const float W = GetBitmapWidthWithRatio();
    const float H = GetBitmapHeightWithRatio();
    const int cw = CanvasWidth();
    const int ch = CanvasHeight();
    centerX = (W < cw ? W * 0.5f : cw * 0.5f + posLargeur) / ratio;
    centerY = (H < ch ? H * 0.5f : ch * 0.5f + posHauteur) / ratio;
}

// A direction of 1 or -1 is a step in or out and may be refused with false; 0 goes straight to the
// index, which is clamped to the table.
bool CBitmapWndRender::GoToStep(int index, int direction)
{
    if (zoomTable.empty())
        return false;
    // Needs the old ratio and offsets, so it runs before either changes; CalculCenterPicture uses
    // the result at the end.
    RememberCenter();
    if (zoomIndex == -1)
    {
        const float fit = CalculRatio(DisplayedWidth(), DisplayedHeight());
        if (fit > 0.0f)
        {
            zoomIndex = FirstStepAbove(fit);
            ratio = fit;
        }
        // The caller counted its index from -1, so it is counted again from the fitted step.
        if (direction > 0)
            index = zoomIndex + 1;
        else if (direction < 0)
            index = zoomIndex - 1;
        if (zoomIndex == -1)
            zoomIndex = 0;
    }
    const int last = static_cast<int>(zoomTable.size()) - 1;
    if (index > last)
        index = last;
    if (index < 0)
        index = 0;
    // A ratio that lies above the top step (a small picture fitted to the
    // window) or below the bottom one: a step that way would move the
    // picture the wrong way, so zooming leaves it as it is.
    const float next = zoomTable[index] * 0.01f;
    if ((direction > 0 && next < ratio) || (direction < 0 && next > ratio))
        return false;
    // A ratio above its own step first comes down to that step. Fitted at 20.0 with the top step
    // of 1600 %, zooming out goes to 1600 % and does not skip to 1200 %.
    if (direction < 0 && zoomTable[zoomIndex] * 0.01f < ratio)
        index = zoomIndex;
    shrink = false;
    zoomIndex = index;
    ratio = zoomTable[zoomIndex] * 0.01f;
    CalculCenterPicture();
    return true;
}

void CBitmapWndRender::ZoomOn()
{
    // Comes first, because it can change the ratio and zoomIndex from which the next step is
    // counted.
    EnsureFullPicture();
    if (GoToStep(zoomIndex + 1, 1))
        UpdateScrollBar();
}

void CBitmapWndRender::ZoomOut()
{
    EnsureFullPicture();
    if (GoToStep(zoomIndex - 1, -1))
        UpdateScrollBar();
}

void CBitmapWndRender::SetZoomPosition(const int& index)
{
    EnsureFullPicture();
    // No scroll bar update follows here; SetZoomPositionWithScroll is the variant that sends one.
    GoToStep(index, 0);
    updateFilter = true;
}

void CBitmapWndRender::SetZoomPositionWithScroll(const int& index)
{
    EnsureFullPicture();
    GoToStep(index, 0);
    UpdateScrollBar();
    updateFilter = true;
}

void CBitmapWndRender::SetShrink(const bool& value)
{
    shrink = value;
    updateFilter = true;
}

// Turns the remembered centre back into offsets after the ratio has changed: 1500 at ratio 0.5 on
// a canvas 800 wide gives 750 - 400 = 350. The offset is held between 0 and the zoomed size less
// the canvas, so that no empty strip shows at the edge.
void CBitmapWndRender::CalculCenterPicture()
{
    const float W = GetBitmapWidthWithRatio();
    const float H = GetBitmapHeightWithRatio();
    const int cw = CanvasWidth();
    const int ch = CanvasHeight();
    if (cw > W)
        posLargeur = 0;
    else
    {
        posLargeur = static_cast<int>(centerX * ratio - cw * 0.5f);
        posLargeur = std::max(0, std::min(posLargeur, static_cast<int>(W - cw)));
    }
    if (ch > H)
        posHauteur = 0;
    else
    {
        posHauteur = static_cast<int>(centerY * ratio - ch * 0.5f);
        posHauteur = std::max(0, std::min(posHauteur, static_cast<int>(H - ch)));
    }
}

void CBitmapWndRender::TestMaxX()
{
    const int limit = static_cast<int>(GetBitmapWidthWithRatio()) - CanvasWidth();
    if (posLargeur >= limit)
        posLargeur = limit;
    // Tested last, because a picture narrower than the canvas has a negative limit: 500 on 800
    // gives -300, which must end as 0.
    if (posLargeur < 0)
        posLargeur = 0;
}

void CBitmapWndRender::TestMaxY()
{
    const int limit = static_cast<int>(GetBitmapHeightWithRatio()) - CanvasHeight();
    if (posHauteur >= limit)
        posHauteur = limit;
    if (posHauteur < 0)
        posHauteur = 0;
}

void CBitmapWndRender::TestMaxPosition()
{
    TestMaxX();
    TestMaxY();
}

void CBitmapWndRender::UpdateScrollBar()
{
    if (parentRender == nullptr || parentRender->GetParent() == nullptr)
        return;
    // The events go to the parent of the canvas, the zoomed size ahead of the offsets that are
    // measured within it.
    wxEvtHandler* handler = parentRender->GetParent()->GetEventHandler();
    QueueIntArrayEvent(handler, wxEVENT_SETCONTROLSIZE,
                       {static_cast<int>(GetBitmapWidthWithRatio()), static_cast<int>(GetBitmapHeightWithRatio()), 0});
    QueueIntArrayEvent(handler, wxEVENT_SETPOSITION, {posLargeur, posHauteur});
}

int CBitmapWndRender::GetBitmapWidth()
{
    return DisplayedWidth();
}

int CBitmapWndRender::GetBitmapHeight()
{
    return DisplayedHeight();
}

float CBitmapWndRender::GetBitmapWidthWithRatio()
{
    return ratio * DisplayedWidth();
}

float CBitmapWndRender::GetBitmapHeightWithRatio()
{
    return ratio * DisplayedHeight();
}

// Undoes the zoom alone; scroll offset and turn are left to the caller. At ratio 0.25, 100 becomes
// 400. A ratio of 0 or less returns the input instead of dividing by it.
void CBitmapWndRender::ScreenToPicture(int x, int y, int& outX, int& outY)
{
    if (ratio <= 0.0f)
    {
        outX = x;
        outY = y;
        return;
    }
    outX = static_cast<int>(x / ratio);
    outY = static_cast<int>(y / ratio);
}

// Fractions are cut both ways, so a round trip can lose pixels: at ratio 0.3, 5 becomes 1 and
// comes back as 3.
void CBitmapWndRender::PictureToScreen(int x, int y, int& outX, int& outY)
{
    outX = static_cast<int>(x * ratio);
    outY = static_cast<int>(y * ratio);
}

void CBitmapWndRender::CalculZoomStep(const int& width, const int& height)
{
    if (zoomTable.empty())
        return;
    const float fit = CalculRatio(width, height);
    zoomIndex = FirstStepAbove(fit);
    // Unlike ShrinkImage, this takes the step itself as the ratio: a fit of 0.2 becomes 0.25, so
    // the picture can be larger than the canvas.
    ratio = zoomTable[zoomIndex] * 0.01f;
}

bool CBitmapWndRender::IsOpenCLEnabled()
{
    return config != nullptr && config->GetOpenCLSupport() && cv::ocl::haveOpenCL();
}

void CBitmapWndRender::SetFullscreen(const bool& value)
{
    themeBitmap.colorBack = value ? themeBitmap.colorFullscreen : themeBitmap.colorScreen;
}

// Packs the turn and both flips into one code and stores it under the file name. The rotations and
// flips call it after changing their value, so the new state is what gets stored.
void CBitmapWndRender::StoreOrientationCode()
{
    const int code = Lumivex::Sqlite::CSqlPhotos::GetOrientationCode(angle, flipVertical, flipHorizontal);
    Lumivex::Sqlite::CSqlPhotos photos;
    photos.UpdateExifOrientation(filename, code);
}

void CBitmapWndRender::Rotate90()
{
    // Keeps the angle to 0, 90, 180 or 270, the values DisplayedWidth and DisplayedHeight test
    // for: 270 + 90 wraps to 0.
    angle = (angle + 90) % 360;
    StoreOrientationCode();
    Resize();
    updateFilter = true;
}

void CBitmapWndRender::Rotate270()
{
    // Adds 270 rather than taking 90 away, because % keeps the sign in C++: from 0 the result
    // would be -90, which the size tests do not know.
    angle = (angle + 270) % 360;
    StoreOrientationCode();
    Resize();
    updateFilter = true;
}

// A flip leaves the sides as they are, so no Resize is needed as it is after a turn.
void CBitmapWndRender::FlipVertical()
{
    flipVertical = flipVertical == 0 ? 1 : 0;
    StoreOrientationCode();
    updateFilter = true;
}

void CBitmapWndRender::FlipHorizontal()
{
    flipHorizontal = flipHorizontal == 0 ? 1 : 0;
    StoreOrientationCode();
    updateFilter = true;
}

bool CBitmapWndRender::SaveOrientation()
{
    StoreOrientationCode();
    return true;
}
