/*
 * Adds filter tools, navigation arrows, picture transitions and toolbar commands to the base
 * picture renderer. Clicks and moves go to the draw tool while one uses the mouse, otherwise to
 * the arrows. A timed transition may park the new picture in pendingPicture while a one-shot timer
 * raises step towards 100; painting reads both, and at the end the picture goes to the base
 * SetBitmap. Code that stops a transition has to reset step and both transition flags and settle
 * what becomes of pendingPicture. SetParent must come first, since it creates the timers.
 */
#include "viewer/BitmapWndViewer.h"

#include "filters/Draw.h"
#include "filters/FilterRegistry.h"
#include "filters/MouseUpdate.h"
#include "libFiltre/FiltreEffet.h"
#include "libOpenGL/GLTexture.h"
#include "libOpenGL/RenderBitmapOpenGL.h"
#include "libOpenGL/RenderOpenGL.h"
#include "libUtility/Picture.h"
#include "libUtility/Trace.h"
#include "libUtility/utility.h"
#include "libUtility/ValueEvent.h"
#include "settings/LumivexConfigParam.h"
#include "settings/MainParam.h"
#include "viewer/AfterEffect.h"
#include "viewer/BitmapInterface.h"
#include "viewer/FileDialogs.h"
#include "viewer/Mapi.h"

#include <wx/utils.h>

#include <cstdio>
#include <memory>

using namespace Lumivex::Control;

// The owner may be null: each call to it in this class tests for that first.
CBitmapWndViewer::CBitmapWndViewer(Lumivex::Window::CSliderInterface* slider, wxWindowID targetId,
                                   const CThemeBitmapWindow& theme, Lumivex::Window::CBitmapInterface* ownerInterface)
    : CBitmapWndRender(slider, targetId, theme), owner(ownerInterface)
{
}

// The effect releases its textures while it still exists. A picture still waiting for its
// transition is freed too, whereas owner, mouseUpdate and effectParameter are borrowed and not
// deleted.
CBitmapWndViewer::~CBitmapWndViewer()
{
    if (transition != nullptr)
        transition->DeleteTexture();
    delete transition;
    delete transitionTimer;
    delete repeatTimer;
    delete drawTool;
    delete pendingPicture;
}

void CBitmapWndViewer::SetParent(wxWindow* canvas)
{
    CBitmapWndRender::SetParent(canvas);
    // Both timers are created on the first call only, so a later call with another canvas leaves
    // them bound to the first one.
    if (transitionTimer == nullptr)
        transitionTimer = new wxTimer(canvas, kTransitionTimerId);
    if (repeatTimer == nullptr)
        repeatTimer = new wxTimer(canvas, kArrowRepeatTimerId);
    moveDirection = false;
    leftArrowWidth = leftArrowHeight = kArrowSize;
    rightArrowWidth = rightArrowHeight = kArrowSize;
}

// ---- Tools ----

bool CBitmapWndViewer::ToolUsesMouse() const
{
    // A filter may have no draw tool, so toolId can be set while drawTool is null. Callers use
    // drawTool without a test of their own once this returns true.
    return toolId != 0 && drawTool != nullptr && CFilterRegistry::UseMouseTool(toolId);
}

void CBitmapWndViewer::SetTool(const int& filterId)
{
    // A filter's tool and preview work on the picture itself.
    if (filterId != 0)
        EnsureFullPicture();
    toolId = filterId;
    // While this flag is up UpdateResized leaves the tool geometry alone, because the old tool is
    // being deleted and the new one is not ready. UpdateToolGeometry is called below as soon as
    // the new tool exists.
    toolBeingSet = true;
    delete drawTool;
    drawTool = CFilterRegistry::CreateDrawTool(filterId);
    if (drawTool != nullptr)
    {
        UpdateToolGeometry();
        if (parentRender != nullptr)
            parentRender->SetCursor(wxCursor(wxCURSOR_CROSS));
        toolBeingSet = false;
        CBitmapWndRender::SetTool(filterId);
    }
    else
    {
        toolBeingSet = false;
        if (parentRender != nullptr)
            parentRender->SetCursor(wxCursor(wxCURSOR_ARROW));
        // Without a draw tool the base class gets tool 2, but toolId keeps the filter's number, so
        // HasEffectToShow can still be true for a filter that does not use the mouse.
        CBitmapWndRender::SetTool(2);
    }
}

// The pointer is borrowed, so whoever owns the object has to pass null here, or stop the tool,
// before freeing it.
void CBitmapWndViewer::SetMouseUpdate(IMouseUpdate* update)
{
    mouseUpdate = update;
    if (update == nullptr)
        effectParameter = nullptr;
}

void CBitmapWndViewer::CloseFilter()
{
    StopTool(true);
}

// With restore the filter is asked to put the source back, and the picture size is read again from
// it because a preview may have changed it. Without restore the current state stays. Both borrowed
// pointers are dropped either way, which makes HasEffectToShow false, while toolId and drawTool
// remain.
void CBitmapWndViewer::StopTool(const bool& restore)
{
    if (mouseUpdate != nullptr && restore)
    {
        mouseUpdate->RestoreSource(this);
        needUpdatePreview = true;
        if (source != nullptr)
        {
            pictureWidth = source->GetWidth();
            pictureHeight = source->GetHeight();
            ShrinkImage();
        }
    }
    mouseUpdate = nullptr;
    effectParameter = nullptr;
    updateFilter = true;
}

void CBitmapWndViewer::UpdateToolGeometry()
{
    if (drawTool == nullptr)
        return;
    drawTool->SetRatio(ratio);
    // The rectangle is in scaled pixels: a width of 400 at a scale factor of 1.5 gives 600. It
    // starts at 0,0 because the mouse methods subtract the drawn position before they pass a point
    // to the tool.
    const int w = static_cast<int>(GetBitmapWidthWithRatio() * scaleFactor);
    const int h = static_cast<int>(GetBitmapHeightWithRatio() * scaleFactor);
    drawTool->SetPictureRect(wxRect(0, 0, w, h));
}

void CBitmapWndViewer::UpdateResized()
{
    CBitmapWndRender::UpdateResized();
    if (ToolUsesMouse() && !toolBeingSet)
        UpdateToolGeometry();
}

bool CBitmapWndViewer::MouseUpdateNeedsPreview()
{
    return mouseUpdate != nullptr && mouseUpdate->NeedPreview();
}

void CBitmapWndViewer::UpdateFiltre(CEffectParameter* parameter)
{
    // Kept as the input that the next AfterInterpolation or ApplyPreview hands to the filter, so
    // it has to stay alive until it is replaced or the tool stops.
    effectParameter = parameter;
    needUpdatePreview = true;
    if (mouseUpdate != nullptr && mouseUpdate->NeedPreview())
        pictureChanged = true;
    UpdateRender();
}

int CBitmapWndViewer::AfterInterpolation(int&, int&)
{
    // Tool numbers 0 and 1 have no effect to show, hence the test for more than 1. A filter that
    // reports NeedRefresh gets needUpdatePreview raised again, so that its preview is computed
    // once more. The two size arguments are left untouched.
    if (toolId > 1 && mouseUpdate != nullptr && filtreEffet != nullptr)
    {
        mouseUpdate->ApplyPreviewEffectSource(effectParameter, this, filtreEffet, drawTool);
        if (mouseUpdate->NeedRefresh())
            needUpdatePreview = true;
    }
    return 0;
}

void CBitmapWndViewer::ApplyPreview()
{
    if (toolId <= 1 || mouseUpdate == nullptr || filtreEffet == nullptr)
        return;
    // Begun only after the early return above, so that each begin meets its end.
    wxBeginBusyCursor();
    filtreEffet->SetPreview(false);
    mouseUpdate->ApplyPreviewEffect(effectParameter, this, filtreEffet, drawTool);
    needUpdatePreview = false;
    // The filter's result can differ in size from the picture it started from, so the size is
    // taken from the result before ShrinkImage fits it.
    pictureWidth = filtreEffet->GetWidth();
    pictureHeight = filtreEffet->GetHeight();
    if (mouseUpdate->NeedResize())
        ShrinkImage();
    wxEndBusyCursor();
}

void CBitmapWndViewer::AfterSetBitmap()
{
    // Zero switches off both the mouse tool and the preview, as ToolUsesMouse and HasEffectToShow
    // test toolId. The drawTool object itself stays until the next SetTool.
    toolId = 0;
    needUpdatePreview = true;
    StopStepTimer();
    // A picture set from elsewhere replaces whatever a transition was
    // bringing in, and its frozen step would go on drawing over it.
    FreePending();
    if (transitionRunning)
    {
        transitionRunning = false;
        transitionActive = false;
        step = 0;
    }
}

// ---- Mouse and keys ----

int CBitmapWndViewer::HitArrow(const int& x, const int& y) const
{
    const int canvasWidth = CanvasWidth();
    const int canvasHeight = CanvasHeight();
    const int h = rightArrowHeight;
    // The arrows lie halfway down the canvas. With a height of 600 and arrows of 32, low is 284
    // and high is 316, so y from 285 to 315 can hit. With a width of 800, x below 32 is the left
    // arrow and x above 768 the right one; on a very narrow canvas the left one wins.
    const int low = (canvasHeight - h) / 2;
    const int high = h + (canvasHeight - h) / 2;
    if (y <= low || y >= high)
        return 0;
    if (x < leftArrowWidth)
        return -1;
    if (x > canvasWidth - rightArrowWidth)
        return 1;
    return 0;
}

void CBitmapWndViewer::MouseClick(const int& x, const int& y)
{
    // An active tool takes the whole click, so an arrow under the pointer does not change the
    // picture during an edit.
    if (ToolUsesMouse())
    {
        drawTool->SetScaleFactor(scaleFactor);
        toolButtonDown = true;
        mouseBlock = true;
        // The capture keeps the drag coming when the pointer leaves the canvas. HasCapture is
        // tested because wxWidgets does not allow a window to capture the mouse twice.
        if (parentRender != nullptr && !parentRender->HasCapture())
            parentRender->CaptureMouse();
        // The tool expects points relative to the picture, so the position of the last paint is
        // subtracted: pixel 150 with lastDrawX at 100 becomes 50.
        drawTool->MouseClick(UnitsToPixels(x) - lastDrawX, UnitsToPixels(y) - lastDrawY, GetHPos(), GetVPos(),
                             GetRatio());
        return;
    }
    if (!arrowsShown)
        return;
    const int canvasHeight = CanvasHeight();
    const int h = rightArrowHeight;
    LUMIVEX_TRACE("MouseClick xPos : %d xPosImage : %d\n", x, y);
    LUMIVEX_TRACE("Arrow yPos : %d yPosImage : %d Arrow Width : %d\n", (canvasHeight - h) / 2,
                  h + (canvasHeight - h) / 2, leftArrowWidth);
    const int hit = HitArrow(x, y);
    if (hit == 0)
        return;
    // Remembered because the repeat timer calls CallOwnerArrow again without any click position.
    arrowNext = hit > 0;
    CallOwnerArrow();
    if (repeatTimer != nullptr)
        repeatTimer->StartOnce(kArrowRepeatMs);
}

void CBitmapWndViewer::CallOwnerArrow()
{
    if (owner == nullptr)
        return;
    if (arrowNext)
        owner->NextPicture();
    else
        owner->PreviousPicture();
}

// Runs on a release and on each move without the button, so it must do nothing when nothing is
// held: each part tests its own state first. The capture may already be lost, and wxWidgets does
// not allow releasing one the window does not have.
void CBitmapWndViewer::EndButtonHeld()
{
    if (repeatTimer != nullptr && repeatTimer->IsRunning())
        repeatTimer->Stop();
    if (toolButtonDown)
    {
        toolButtonDown = false;
        mouseBlock = false;
        if (parentRender != nullptr && parentRender->HasCapture())
            parentRender->ReleaseMouse();
    }
}

void CBitmapWndViewer::OnMouseMove(wxMouseEvent& event)
{
    // The canvas hands a lost capture or a pointer that left as a move with
    // no button: whatever the button was holding ends here.
    if (!event.LeftIsDown())
        EndButtonHeld();
    const int x = event.GetX();
    const int y = event.GetY();
    if (ToolUsesMouse())
    {
        drawTool->SetScaleFactor(scaleFactor);
        CFilterRegistry::SetCursor(toolId);
        if (toolButtonDown)
        {
            drawTool->MouseDrag(UnitsToPixels(x) - lastDrawX, UnitsToPixels(y) - lastDrawY, GetHPos(), GetVPos(),
                                GetRatio());
            // A drag changes what the filter works from, so the preview is computed again; the
            // hover branch below only asks for a repaint of the filter.
            needUpdatePreview = true;
            pictureChanged = true;
            updateFilter = true;
        }
        else if (CFilterRegistry::TrackMouseHover(toolId))
        {
            drawTool->MouseMove(UnitsToPixels(x) - lastDrawX, UnitsToPixels(y) - lastDrawY, GetHPos(), GetVPos(),
                                GetRatio());
            updateFilter = true;
        }
        return;
    }
    CBitmapWndRender::OnMouseMove(event);
    // The cursor follows the arrows only between transitions, when step is 0. Outside the arrows
    // it is left alone if toolOption is 2 and the mouse is blocked.
    if (arrowsShown && step == 0 && parentRender != nullptr)
    {
        if (HitArrow(x, y) != 0)
            parentRender->SetCursor(hCursorHand);
        else if (toolOption != 2 || !mouseBlock)
            parentRender->SetCursor(wxCursor(wxCURSOR_ARROW));
    }
}

void CBitmapWndViewer::MouseRelease(const int& x, const int& y)
{
    if (ToolUsesMouse())
    {
        toolButtonDown = false;
        lastClick = wxPoint(x, y);
    }
    EndButtonHeld();
    CBitmapWndRender::MouseRelease(x, y);
}

void CBitmapWndViewer::KeyPress(const int& keyCode)
{
    // Escape drops only a tool that follows the hovering pointer; other tools ignore the key.
    if (keyCode == WXK_ESCAPE && toolId != 0 && CFilterRegistry::TrackMouseHover(toolId))
    {
        toolId = 0;
        needUpdatePreview = true;
        updateFilter = true;
    }
}

// ---- Arrow repetition and transition steps ----

void CBitmapWndViewer::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == kTransitionTimerId)
        OnStepTimer();
    else if (event.GetId() == kArrowRepeatTimerId)
        OnRepeatTimer();
}

void CBitmapWndViewer::OnRepeatTimer()
{
    // A release the canvas never saw (outside it, or after the capture went)
    // ends the repetition too.
    if (!wxGetMouseState().LeftIsDown())
        return;
    CallOwnerArrow();
    // One-shot and started again only after the owner has returned, so a slow picture change
    // cannot pile up repeats.
    if (repeatTimer != nullptr)
        repeatTimer->StartOnce(kArrowRepeatMs);
}

// Returns 0, which stands for no effect, when there are no settings either.
int CBitmapWndViewer::ConfiguredEffect() const
{
    if (config == nullptr)
        return 0;
    return slideshow ? config->GetDiaporamaEffect() : config->GetNumEffect();
}

int CBitmapWndViewer::StepPeriod() const
{
    if (slideshow)
    {
        const auto* viewerSettings = Lumivex::Viewer::CMainParamInit::GetMainParam();
        const int delay = viewerSettings != nullptr ? viewerSettings->GetDelai() : 3;
        // Slideshow steps rise by 1, so a transition takes 101 ticks: a delay of 3 gives 30 ms per
        // tick and about 3 seconds in all. Outside the slideshow steps rise by 10, and 11 ticks of
        // 30 ms take about a third of a second. The minimum of 1 keeps the period above zero when
        // the delay is 0.
        return std::max(1, delay * 10);
    }
    return kTransitionStepMs;
}

void CBitmapWndViewer::StopStepTimer()
{
    if (transitionTimer != nullptr && transitionTimer->IsRunning())
        transitionTimer->Stop();
}

void CBitmapWndViewer::FreePending()
{
    delete pendingPicture;
    pendingPicture = nullptr;
}

void CBitmapWndViewer::ShowPending()
{
    CPicture* picture = pendingPicture;
    // Cleared before SetBitmap, because the AfterSetBitmap hook frees whatever pendingPicture
    // still holds, which would be the very picture being shown.
    pendingPicture = nullptr;
    // A false result means the base class did not take the picture, so it is still ours to delete.
    if (picture != nullptr && !CBitmapWndRender::SetBitmap(picture))
        delete picture;
}

void CBitmapWndViewer::OnStepTimer()
{
    // A tick that arrives after the transition was stopped must not move step again.
    if (!transitionRunning)
        return;
    step += slideshow ? 1 : 10;
    if (step > 100)
    {
        // The state is cleared before the owner is called, so that an owner starting the next
        // transition from TransitionEnd finds nothing running. The return after that call keeps
        // this method from touching the new transition's timer.
        step = 0;
        transitionActive = false;
        transitionRunning = false;
        // The picture the effect drew in becomes the shown one before the
        // owner hears of the end.
        ShowPending();
        if (owner != nullptr)
            owner->TransitionEnd();
        return;
    }
    if (transitionTimer != nullptr)
        transitionTimer->StartOnce(StepPeriod());
    updateFilter = true;
}

void CBitmapWndViewer::StartTransition(CPicture* picture)
{
    // A transition still under way is dropped here together with its pending picture, whereas
    // StopTransition would show that picture.
    if (step != 0 || transitionActive)
    {
        StopStepTimer();
        transitionRunning = false;
        transitionActive = false;
        step = 0;
        FreePending();
    }
    if (slideshow)
        FreePending();
    int number = ConfiguredEffect();
    // With no picture loaded there is nothing to change over from, so the effect is 0 whatever the
    // settings say.
    if (!bitmapLoad)
        number = 0;
    // The effect object is reused from one transition to the next and replaced only when the
    // effect number changes. effectNumber starts at -1.
    if (transition == nullptr || number != effectNumber)
    {
        if (transition != nullptr)
            transition->DeleteTexture();
        delete transition;
        transition = Lumivex::Filter::CreateAfterEffect(number);
        effectNumber = number;
    }
    transition->Start(true, this, picture);
}

// The owner is not told of this end: TransitionEnd is sent only by OnStepTimer and
// EndTransitionNow.
void CBitmapWndViewer::StopTransition()
{
    StopStepTimer();
    transitionRunning = false;
    transitionActive = false;
    step = 0;
    // Stopped early: the picture it was bringing in is shown now.
    ShowPending();
}

// Takes over the picture. With showNow it is displayed at once and the effect plays on top of it;
// otherwise it waits in pendingPicture until OnStepTimer passes 100. A picture that is already the
// pending one is kept, since freeing it would destroy what is about to be shown.
void CBitmapWndViewer::StartTimedTransition(CPicture* picture, const bool& showNow)
{
    if (showNow)
    {
        FreePending();
        if (picture != nullptr && !CBitmapWndRender::SetBitmap(picture))
            delete picture;
    }
    else if (picture != pendingPicture)
    {
        FreePending();
        pendingPicture = picture;
    }
    // Set after SetBitmap, whose AfterSetBitmap hook clears the step and the flags of a running
    // transition.
    step = 0;
    transitionActive = true;
    transitionRunning = true;
    if (transitionTimer != nullptr)
        transitionTimer->StartOnce(StepPeriod());
    updateFilter = true;
}

void CBitmapWndViewer::EndTransitionNow(CPicture* picture)
{
    step = 0;
    transitionRunning = false;
    // Another waiting picture is freed, but if this is the waiting one only the pointer is
    // cleared, so that the hook run by SetBitmap does not free it while it is being shown.
    if (picture != pendingPicture)
        FreePending();
    pendingPicture = nullptr;
    if (picture != nullptr && !CBitmapWndRender::SetBitmap(picture))
        delete picture;
    transitionActive = false;
    if (owner != nullptr)
        owner->TransitionEnd();
}

void CBitmapWndViewer::CalculCenterPicture()
{
    CBitmapWndRender::CalculCenterPicture();
}

void CBitmapWndViewer::SetZoomRatio(const float& value)
{
    if (value > 0.0f)
        ratio = value;
}

void CBitmapWndViewer::StopDiaporama()
{
    slideshow = false;
    if (transitionRunning)
    {
        StopStepTimer();
        transitionRunning = false;
        transitionActive = false;
        step = 0;
        ShowPending();
    }
    ShrinkImage();
}

void CBitmapWndViewer::ApplyOrientation(const int& addAngle, const int& firstFlip, const int& secondFlip)
{
    if (addAngle == 0 && firstFlip == 0 && secondFlip == 0)
        return;
    // The angle adds up, while the flips below replace the former ones. In C++ the remainder keeps
    // the sign, so 360 is added and the remainder taken again: 0 with -90 gives -90, then 270.
    angle = ((angle + addAngle) % 360 + 360) % 360;
    flipHorizontal = firstFlip;
    flipVertical = secondFlip;
    ShrinkImage();
}

// ---- Painting ----

void CBitmapWndViewer::RenderTexture(const bool& inverted)
{
    if (renderOpenGL == nullptr)
        return;
    GLTexture* shown = glTexture != nullptr ? renderOpenGL->GetScreenTexture() : nullptr;
    const double s = scaleFactor;
    const int textureWidth = shown != nullptr ? shown->GetWidth() : 0;
    const int textureHeight = shown != nullptr ? shown->GetHeight() : 0;
    // Centres the texture: a canvas of 800 at scale 1 with a texture of 600 gives 100. A texture
    // of 1000 gives -100, so both sides are cut off equally.
    int x = static_cast<int>((CanvasWidth() * s - textureWidth) / 2);
    int y = static_cast<int>((CanvasHeight() * s - textureHeight) / 2);
    bool drawn = false;
    if (transition != nullptr)
    {
        transition->SetPosition(x, y, shown, step, moveDirection);
        // The effect is asked first, and the plain texture is drawn only if it reports that it
        // drew nothing.
        drawn = transition->RenderPicture(pendingPicture, source, this, renderBitmapOpenGL, s, step);
    }
    if (!drawn && shown != nullptr)
        renderOpenGL->RenderToScreen(x, y, inverted);
    // Recorded even when the effect did the drawing, as the mouse methods subtract this position
    // from their points.
    lastDrawX = x;
    lastDrawY = y;
}

void CBitmapWndViewer::AfterRender()
{
    if (bitmapLoad)
    {
        const int number = ConfiguredEffect();
        // Step 0 means that no transition is under way, so the effect paints only from 1 to 100.
        // In a slideshow without an effect the paint itself ends the active state.
        if (number != 0 && step >= 1 && step <= 100 && transition != nullptr)
            transition->Render(pendingPicture, renderBitmapOpenGL, this, step, scaleFactor, moveDirection, ratio);
        else if (slideshow && number == 0)
            transitionActive = false;
    }
    // The arrows stay away during the slideshow and in the middle of a transition.
    if (!slideshow && arrowsShown && (step == 0 || step == 100) && renderBitmapOpenGL != nullptr)
    {
        renderBitmapOpenGL->ShowLeftArrow();
        renderBitmapOpenGL->ShowRightArrow();
    }
}

void CBitmapWndViewer::DeleteTexture()
{
    if (transition != nullptr)
        transition->DeleteTexture();
    if (renderOpenGL != nullptr)
        renderOpenGL->DeleteDisplayTexture();
}

// ---- Commands ----

void CBitmapWndViewer::SavePicture()
{
    CPicture* picture = GetBitmap(true);
    SavePictureFileAs(nullptr, picture, filename);
    // The picture from GetBitmap belongs to this method and is freed once the save has returned.
    delete picture;
}

void CBitmapWndViewer::Export()
{
    ExportPicturePages(parentRender, filename);
}

void CBitmapWndViewer::Print()
{
    // Held by a shared pointer from the start, so the early returns below free it too.
    std::shared_ptr<CPicture> picture(GetBitmap(true));
    if (picture == nullptr)
        return;
    wxWindow* target = wxWindow::FindWindowById(kPrintTargetId);
    if (target == nullptr)
        return;
    // The event owns the copy: one nobody handles frees it.
    target->GetEventHandler()->QueueEvent(
        new Lumivex::CValueEvent<std::shared_ptr<CPicture>>(wxEVENT_PRINTPICTURE, std::move(picture)));
}

bool CBitmapWndViewer::SendEmail()
{
    // Only the file name is handed over, so changes that exist just in memory are not part of the
    // mail.
    std::vector<std::string> files{ConvertToStdString(filename)};
    return CMapi::SendMail(std::string(), files);
}
