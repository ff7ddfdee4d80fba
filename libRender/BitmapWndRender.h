#pragma once

// The renderer that shows one picture on the OpenGL canvas: it owns the
// picture and the effect engine bound to it, the zoom state (steps, ratio,
// shrink-to-fit), the scroll position of the view inside the zoomed picture,
// the rotation and flips, and the mouse tool. The effect engine renders
// only the visible part of the picture, at window resolution, into the
// render context's screen texture. The picture viewer derives from it and
// fills the hooks.

#include "libRender/BitmapDisplay.h"
#include "libRender/BitmapRenderInterface.h"
#include "theme/ThemeWindow.h"

#include <wx/cursor.h>
#include <wx/window.h>

#include <functional>
#include <mutex>
#include <vector>

class CPicture;
class CFiltreEffet;
class CLumivexConfigParam;
class CRenderBitmapOpenGL;
class GLTexture;
class IMouseUpdate;
class CEffectParameter;

namespace Lumivex::Window
{
class CSliderInterface;

// The zoom steps of every picture window, in percent.
const std::vector<int>& GetPictureZoomSteps();

class CBitmapWndRender : public IBitmapDisplay, public IBitmapRenderInterface
{
public:
    CBitmapWndRender(CSliderInterface* slider, wxWindowID targetId, const CThemeBitmapWindow& theme);
    ~CBitmapWndRender() override;
    CBitmapWndRender(const CBitmapWndRender&) = delete;
    CBitmapWndRender& operator=(const CBitmapWndRender&) = delete;

    // IBitmapDisplay
    int GetHPos() override;
    int GetVPos() override;
    int GetWidth() override;
    int GetHeight() override;
    float CalculRatio(const int& pictureWidth, const int& pictureHeight) override;
    Lumivex::FiltreEffet::CDraw* GetDrawTool() override { return nullptr; }
    float GetRatio() override { return ratio; }
    wxString GetFilename() override { return filename; }
    void UpdateBitmap(CPicture* picture, const bool& reset) override;
    CRgbaColor GetBackgroundColour() override;
    // The engine of the picture at its full size (EnsureFullPicture).
    CFiltreEffet* GetFiltreEffet() override;
    int GetOrientation() override { return orientation; }
    CPicture* GetBitmap(const bool& source) override;
    void SetTransitionBitmap(CPicture*, const bool&) override {}
    void EndTransition(CPicture*) override {}
    void UpdateCenterPicture() override {}

    // Hooks of the viewer, in this order.
    virtual void SetFilterId(const int& id) { filterId = id; }
    virtual void OnChangeTool(const int& /*tool*/, const int& /*lastKey*/) {}
    virtual void RefreshTool() {}
    virtual void StopTool(const bool& /*restore*/) {}
    virtual void OnSetBitmap(wxCommandEvent& event);
    virtual void OnSetPositionX(wxCommandEvent& event);
    virtual void OnSetPositionY(wxCommandEvent& event);
    virtual void OnMoveLeft(wxCommandEvent& event);
    virtual void OnMoveRight(wxCommandEvent& event);
    virtual void OnMoveTop(wxCommandEvent& event);
    virtual void OnMoveBottom(wxCommandEvent& event);
    virtual void OnScrollMove(wxCommandEvent& event);
    // After the visible area was rendered into the engine.
    virtual int AfterInterpolation(int& /*width*/, int& /*height*/) { return 0; }
    // After each frame was drawn.
    virtual void AfterRender() {}
    virtual bool IsToolActive() { return false; }
    // Draws the display texture of this frame centred in the window.
    virtual void RenderTexture(const bool& inverted);
    // Keys the renderer does not use.
    virtual void KeyPress(const int& /*keyCode*/) {}
    virtual void MouseClick(const int& /*x*/, const int& /*y*/) {}
    // Ends a drag.
    virtual void MouseRelease(const int& x, const int& y);
    virtual void MouseMove(const int& /*x*/, const int& /*y*/) {}
    virtual void AfterSetBitmap() {}
    // Before painting when a preview was requested.
    virtual void ApplyPreview() {}
    // An effect is shown over the picture (its preview runs at paints):
    // only then does a paint decide on OpenCL.
    virtual bool HasEffectToShow() const { return false; }
    virtual int GetPictureWidth() { return pictureWidth; }
    virtual int GetPictureHeight() { return pictureHeight; }
    virtual void DeleteTexture() {}

    // IBitmapRenderInterface
    void OnPaint(wxWindow* canvas, Lumivex::OpenGL::CRenderOpenGL* renderContext) override;
    void OnPaint2D(wxWindow* window) override;
    void OnMouseMove(wxMouseEvent& event) override;
    void OnLButtonDown(wxMouseEvent& event) override;
    void OnRButtonDown(wxMouseEvent& event) override;
    void OnLButtonUp(wxMouseEvent& event) override;
    void OnLDoubleClick(wxMouseEvent& event) override;
    void OnMouseWheel(wxMouseEvent& event) override;
    void OnKeyDown(wxKeyEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;
    void OnIdle(wxIdleEvent& event) override;
    void OnTimer(wxTimerEvent&) override {}
    void OnCommand(wxCommandEvent& event) override;
    std::vector<int> GetListTimer() override { return {}; }
    std::vector<int> GetListCommand() override;
    void Resize() override;
    void UpdateScreenRatio() override { UpdateResized(); }
    bool GetProcessEnd() override { return endProgram; }
    void SetParent(wxWindow* canvas) override { parentRender = canvas; }
    void UpdateResized() override;
    void SetEndProgram(const bool& value) override { endProgram = value; }
    void SetOpenCLOpenGLInterop(const bool& value) override { openclOpenGLInterop = value; }

    // Picture. A null or empty picture is refused and stays with the
    // caller; the answer tells whether the picture was taken.
    bool SetBitmap(CPicture* picture);
    // The picture just set is a smaller rendering of a picture that
    // `full` makes (a page rendered for the screen): the full one takes
    // its place the first time more than the screen is needed of it (a
    // zoom step, a copy of the picture, the effect engine, a filter's
    // tool). A new picture forgets it. The full picture's size, when
    // known, is what the zoom counts in before the picture is made: a page
    // fitted to the window is at the same scale before and after.
    void SetFullPictureSource(std::function<CPicture*()> full, const wxSize& fullSize = wxSize());
    // Puts the full picture in place when a smaller one is shown, keeping
    // what the window shows; false when it could not be made.
    bool EnsureFullPicture();
    bool IsReducedPicture() const { return static_cast<bool>(fullPicture); }
    void SetBitmapReset();
    void SetOrientation(const int& value);
    void SetIsBitmapThumbnail(const bool& value) { isBitmapThumbnail = value; }
    void GetPictureInfos(wxString& name, int& width, int& height);
    bool IsPictureLoaded() const { return bitmapLoad; }
    // Frames drawn with a picture since the window was made.
    int GetDrawnFrames() const { return drawnFrames; }

    // Zoom and position.
    void SetTabValue(const std::vector<int>& values);
    int GetZoomIndex() const { return zoomIndex; }
    // The scale the picture is drawn at, 1 for 100 %, against the full
    // picture while a smaller rendering of it is shown: what the zoom
    // steps count in.
    float GetDrawnScale() const { return ratio / ReducedScale(); }
    const std::vector<int>& GetTabValue() const { return zoomTable; }
    void ShrinkImage();
    void ZoomOn();
    void ZoomOut();
    void SetZoomPosition(const int& index);
    void SetZoomPositionWithScroll(const int& index);
    void SetShrink(const bool& value);
    void SetKeepCenter(const bool& value) { keepCenter = value; }
    bool IsKeepCenter() const { return keepCenter; }
    bool IsShrink() const { return shrink; }
    int GetTool() const { return toolOption; }
    int GetLastKey() const { return lastKeyCode; }
    void SetKeyCode(const int& keyCode);
    void CalculCenterPicture();
    void TestMaxX();
    void TestMaxY();
    void TestMaxPosition();
    void UpdateScrollBar();
    int GetPosX() const { return posLargeur; }
    int GetPosY() const { return posHauteur; }
    int GetBitmapWidth();
    int GetBitmapHeight();
    float GetBitmapWidthWithRatio();
    float GetBitmapHeightWithRatio();
    void ScreenToPicture(int x, int y, int& outX, int& outY);
    void PictureToScreen(int x, int y, int& outX, int& outY);
    void CalculZoomStep(const int& width, const int& height);
    bool IsOpenCLEnabled();
    void SetFullscreen(const bool& value);
    void SetTool(const int& tool);
    void UpdateRender() { updateFilter = true; }
    void RefreshPicture() {}
    bool IsRefreshRequested() const { return updateFilter; }

    // Orientation and flips, stored for the file in the catalogue.
    void Rotate90();
    void Rotate270();
    void FlipVertical();
    void FlipHorizontal();
    bool SaveOrientation();
    int GetAngle() const { return angle; }
    int GetFlipVertical() const { return flipVertical; }
    int GetFlipHorizontal() const { return flipHorizontal; }

    void MoveLeft();
    void MoveRight();
    void MoveTop();
    void MoveBottom();

    // Painting.
    void RenderToScreenWithOpenCLSupport();
    void RenderToScreenWithoutOpenCLSupport();
    void UpdateInterpolation(CFiltreEffet* engine, int& width, int& height);
    cv::Rect CalculRectPictureInterpolation(int& widthOutput, int& heightOutput, const bool& fromBottom = false);
    // Where the display texture was last drawn, in GL window pixels.
    wxPoint GetLastDrawPosition() const { return wxPoint(lastDrawX, lastDrawY); }
    // The canvas's pixels per window unit (2 at GDK_SCALE=2), as of the
    // last paint: OpenGL draws in pixels, windows and the mouse count in
    // units.
    double GetScaleFactor() const { return scaleFactor; }

protected:
    // Displayed size: the picture's, exchanged at 90 and 270 degrees.
    int DisplayedWidth() const;
    int DisplayedHeight() const;
    // The canvas's client size, 0 without a canvas.
    int CanvasWidth() const;
    int CanvasHeight() const;
    void RememberCenter();
    // How many times larger the full picture is than the smaller
    // rendering shown; 1 when the picture shown is the full one.
    float ReducedScale() const;
    // The index of the first step above the ratio; the last step when
    // none is.
    int FirstStepAbove(float value) const;
    // Goes to a step: false (nothing changed) when it would move the
    // picture the wrong way.
    bool GoToStep(int index, int direction);
    void ReplacePicture(CPicture* picture);
    void TellSliderZoomIndex();
    void StoreOrientationCode();
    void PostToParent(int eventType, int value);
    void PostTextToParent(int id);
    void SetToolCursor();
    void EndDrag();
    // Binds the engine to the picture when there is none or the picture
    // changed; true when it did.
    bool BindEngine(bool useOpenCL);
    // The viewer's preview when one was asked for; bound tells whether
    // this frame bound the engine already.
    void RunRequestedPreview(bool bound);
    // BindEngine, with the preview when asked for, any exception of the
    // engine printed; whether the engine was bound.
    bool PrepareEngine(bool useOpenCL, bool runPreview);
    // A frame drawn into a buffered DC when OpenGL is not used.
    void DrawBackground2D(wxDC& dc, const wxSize& size);
    // Takes the content scale factor of the window drawn on; true when it
    // changed.
    bool UpdateScaleFactor(wxWindow* canvas);
    // A mouse position (window units) in the pixels the picture is drawn
    // in, where the tools and the last draw position count.
    int UnitsToPixels(int units) const { return static_cast<int>(units * scaleFactor); }

    float ratio = 1.0f;
    int zoomIndex = -1;
    bool shrink = false;
    std::vector<int> zoomTable;
    int posLargeur = 0;
    int posHauteur = 0;
    float centerX = 0.0f;
    float centerY = 0.0f;
    bool keepCenter = true;
    double scaleFactor = 1.0;

    CPicture* source = nullptr;
    std::function<CPicture*()> fullPicture;
    wxSize fullPictureSize;
    bool bitmapLoad = false;
    int drawnFrames = 0;
    bool pictureChanged = false;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int orientation = 0;
    int angle = 0;
    int flipVertical = 0;
    int flipHorizontal = 0;
    wxString filename;
    CFiltreEffet* filtreEffet = nullptr;
    // Whether filtreEffet was made on OpenCL: made again when that changes.
    bool engineOpenCL = false;
    int filterId = 0;
    std::mutex muBitmap;

    Lumivex::OpenGL::CRenderOpenGL* renderOpenGL = nullptr;
    CRenderBitmapOpenGL* renderBitmapOpenGL = nullptr;
    // The screen texture of the frame being drawn; null when this frame
    // has nothing to show.
    GLTexture* glTexture = nullptr;
    bool openclOpenGLInterop = false;
    int lastDrawX = 0;
    int lastDrawY = 0;
    wxWindow* parentRender = nullptr;
    bool updateFilter = false;
    bool endProgram = false;

    int toolOption = 0;
    bool mouseBlock = false;
    int mouseScrollX = 0;
    int mouseScrollY = 0;
    int lastKeyCode = 0;
    bool controlKeyDown = false;
    bool needUpdatePreview = false;
    // Set by the viewer.
    IMouseUpdate* mouseUpdate = nullptr;
    CEffectParameter* effectParameter = nullptr;
    // Whether the viewer's mouse update asks for a preview after a move:
    // the viewer answers it, this class has no filter.
    virtual bool MouseUpdateNeedsPreview() { return false; }

    wxCursor hCursorHand;
    wxCursor cursorControl;
    wxCursor cursorOther;
    CSliderInterface* sliderInterface = nullptr;
    wxWindowID targetWindowId = 0;
    CThemeBitmapWindow themeBitmap;
    CLumivexConfigParam* config = nullptr;

    bool isBitmapThumbnail = false;
    bool bitmapUpdated = false;
    int scrollMoveState = 0;
};
}
