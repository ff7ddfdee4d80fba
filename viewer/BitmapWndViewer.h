#pragma once
// The picture renderer of the show-element control: the render window with
// what a viewer adds on top of it: the mouse tool of the filter being
// edited and its live preview, the navigation arrows with click-and-hold
// repetition, the transitions between pictures with their step timer, and
// the picture commands of the viewer toolbar (save, export, print, e-mail).

#include "libRender/BitmapWndRender.h"
#include "viewer/FiltreUpdate.h"

#include <wx/timer.h>

class IAfterEffect;
class IMouseUpdate;

namespace Lumivex::Window
{
class CBitmapInterface;
}

namespace Lumivex::Control
{
// Timer ids the canvas routes to the viewer.
inline constexpr int kTransitionTimerId = 31;
inline constexpr int kArrowRepeatTimerId = 32;
// Period of the arrow repetition and of a step outside the slideshow.
inline constexpr int kArrowRepeatMs = 200;
inline constexpr int kTransitionStepMs = 30;
inline constexpr int kArrowSize = 32;
// Posted to the window with id 16: a Lumivex::CValueEvent holding a
// std::shared_ptr<CPicture> to a copy of the picture.
inline constexpr int wxEVENT_PRINTPICTURE = 220;
inline constexpr int kPrintTargetId = 16;

class CBitmapWndViewer : public Lumivex::Window::CBitmapWndRender, public IFiltreUpdate
{
public:
    CBitmapWndViewer(Lumivex::Window::CSliderInterface* slider, wxWindowID targetId, const CThemeBitmapWindow& theme,
                     Lumivex::Window::CBitmapInterface* owner);
    ~CBitmapWndViewer() override;

    // Tools of the filter being edited.
    void SetTool(const int& filterId);
    // Also forgets the parameter when the filter goes.
    void SetMouseUpdate(IMouseUpdate* update);
    IMouseUpdate* GetMouseUpdate() const { return mouseUpdate; }
    void CloseFilter();
    void StopTool(const bool& restore) override;
    int GetToolId() const { return toolId; }
    bool IsToolButtonDown() const { return toolButtonDown; }
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return drawTool; }

    // Transitions. The new picture becomes the viewer's.
    void StartTransition(CPicture* picture);
    void StopTransition();
    void StartTimedTransition(CPicture* picture, const bool& showNow);
    void EndTransitionNow(CPicture* picture);
    void CalculCenterPicture();
    void SetTransitionBitmap(CPicture* next, const bool& showNow) override { StartTimedTransition(next, showNow); }
    void EndTransition(CPicture* next) override { EndTransitionNow(next); }
    void UpdateCenterPicture() override { CalculCenterPicture(); }
    void SetTransitionDirection(const bool& forward) { moveDirection = forward; }
    bool GetTransitionDirection() const { return moveDirection; }
    bool IsTransitionActive() const { return transitionActive; }
    bool IsTransitionRunning() const { return transitionRunning; }
    int GetStep() const { return step; }
    int GetEffectNumber() const { return effectNumber; }
    IAfterEffect* GetTransition() const { return transition; }
    CPicture* GetPendingPicture() const { return pendingPicture; }
    // The slideshow zoom of the effects.
    void SetZoomRatio(const float& value);

    void ApplyOrientation(const int& addAngle, const int& firstFlip, const int& secondFlip);
    void SetArrowsShown(const bool& value) { arrowsShown = value; }
    bool AreArrowsShown() const { return arrowsShown; }
    void StartDiaporama() { slideshow = true; }
    void StopDiaporama();
    bool IsDiaporama() const { return slideshow; }

    // Commands of the viewer toolbar.
    void SavePicture();
    void Export();
    void Print();
    // False when the mail program could not take the picture.
    bool SendEmail();

    // IFiltreUpdate
    void UpdateFiltre(CEffectParameter* parameter) override;
    CEffectParameter* GetParameter() override { return effectParameter; }

    // Which arrow lies under a window position: -1 previous, 1 next, 0
    // none (the click and the hover test alike).
    int HitArrow(const int& x, const int& y) const;
    bool IsArrowRepeating() const { return repeatTimer != nullptr && repeatTimer->IsRunning(); }

    // Hooks of the render window.
    void MouseClick(const int& x, const int& y) override;
    void MouseRelease(const int& x, const int& y) override;
    void KeyPress(const int& keyCode) override;
    void AfterSetBitmap() override;
    void ApplyPreview() override;
    bool HasEffectToShow() const override { return toolId > 1 && mouseUpdate != nullptr; }
    int AfterInterpolation(int& width, int& height) override;
    void AfterRender() override;
    void RenderTexture(const bool& inverted) override;
    void DeleteTexture() override;

    // IBitmapRenderInterface
    void OnMouseMove(wxMouseEvent& event) override;
    void OnTimer(wxTimerEvent& event) override;
    std::vector<int> GetListTimer() override { return {kTransitionTimerId, kArrowRepeatTimerId}; }
    void SetParent(wxWindow* canvas) override;
    void UpdateResized() override;

protected:
    bool MouseUpdateNeedsPreview() override;

private:
    // The effect number of the settings for the current mode.
    int ConfiguredEffect() const;
    int StepPeriod() const;
    void StopStepTimer();
    // The pending picture of a transition that ends early: shown, or
    // freed when another picture replaces it.
    void ShowPending();
    void FreePending();
    void OnStepTimer();
    void OnRepeatTimer();
    void CallOwnerArrow();
    void UpdateToolGeometry();
    // Ends a tool drag and the arrow repetition: the button is up.
    void EndButtonHeld();
    bool ToolUsesMouse() const;

    Lumivex::Window::CBitmapInterface* owner = nullptr;
    int toolId = 0;
    Lumivex::FiltreEffet::CDraw* drawTool = nullptr;
    bool toolBeingSet = false;
    bool toolButtonDown = false;
    bool arrowsShown = true;
    bool arrowNext = false;
    int leftArrowWidth = kArrowSize;
    int leftArrowHeight = kArrowSize;
    int rightArrowWidth = kArrowSize;
    int rightArrowHeight = kArrowSize;
    IAfterEffect* transition = nullptr;
    int effectNumber = -1;
    CPicture* pendingPicture = nullptr;
    bool transitionActive = false;
    bool transitionRunning = false;
    int step = 0;
    bool slideshow = false;
    bool moveDirection = false;
    wxTimer* transitionTimer = nullptr;
    wxTimer* repeatTimer = nullptr;
    wxPoint lastClick;
};
}
