/*
 * Ties the toolbar's buttons and zoom slider to a canvas known only by its window id, because
 * CShowPreview creates the toolbar before the canvas and the renderer exist. Slider moves come in
 * through the CSliderInterface callbacks, and the pane learns which frame was chosen through the
 * two event types below.
 */
#pragma once
// The preview pane's toolbar: converted or source frame, fit, and zoom.
#include <vector>

#include "libWindow/SliderInterface.h"
#include "libWindow/ToolbarWindow.h"

namespace Lumivex::Window
{
class CBitmapWndRender;
class CToolbarSlide;
}

namespace Lumivex::Control
{
inline constexpr int wxEVENT_SHOWORIGINAL = 266;
inline constexpr int wxEVENT_SHOWCONVERTED = 267;

class CPreviewToolbar : public Lumivex::Window::CToolbarWindow, public Lumivex::Window::CSliderInterface
{
public:
    static constexpr int kShowConverted = 10;
    static constexpr int kShowSource = 9;
    static constexpr int kShrink = 7;
    static constexpr int kZoomOut = 1006;
    static constexpr int kZoomIn = 1007;

    CPreviewToolbar(wxWindow* parent, wxWindowID id, wxWindowID canvasId, const CThemeToolbar& theme);

    void SetZoomList(const std::vector<int>& values);
    void EventManager(const int& id) override;
    void UpdateZoomSliderUp();
    void UpdateZoomSliderDown();
    Lumivex::Window::CToolbarSlide* GetZoomSlider() const { return slide; }

    void SlidePosChange(const int& position) override;
    void ZoomPos(const int& position, const wxString& key) override;
    void MoveSlider(const int64_t&) override {}
    void ClickButton(const int&) override {}
    // Takes an index into the zoom list, not a percentage: the pane passes the renderer's
    // GetZoomIndex(), so both must have been given the same list.
    void SetTrackBarPosition(const int& position) override;

private:
    // The renderer of the canvas, found by its id; null when any link is missing.
    Lumivex::Window::CBitmapWndRender* FindRenderer() const;
    void PostToParent(int type);

    wxWindowID canvasId;
    Lumivex::Window::CToolbarSlide* slide = nullptr;
};
}
