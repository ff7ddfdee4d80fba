#pragma once
// The toolbar under the shown picture: e-mail, print, shrink to fit, zoom
// out, a zoom slider and zoom in. Each command looks the viewer up again
// through the canvas id, so that a toolbar whose canvas is gone does
// nothing.

#include "libWindow/SliderInterface.h"
#include "libWindow/ToolbarWindow.h"

#include <vector>

namespace Lumivex::Window
{
class CToolbarButton;
class CToolbarSlide;
}

namespace Lumivex::Control
{
class CBitmapWndViewer;

class CBitmapToolbar : public Lumivex::Window::CToolbarWindow, public Lumivex::Window::CSliderInterface
{
public:
    enum Command
    {
        kEmail = 4,
        kPrint = 5,
        kShrink = 7,
        kSaveOrExport = 8,
        kZoomOut = 1006,
        kZoomIn = 1007
    };
    CBitmapToolbar(wxWindow* parent, wxWindowID id, wxWindowID canvasId, const CThemeToolbar& theme,
                   const bool& vertical, const bool& exportMode);
    ~CBitmapToolbar() override = default;

    void SetZoomList(const std::vector<int>& values);
    void EventManager(const int& id) override;
    void UpdateZoomSliderUp();
    void UpdateZoomSliderDown();

    // CSliderInterface
    void SlidePosChange(const int& position) override;
    void ZoomPos(const int& position, const wxString& key) override;
    void MoveSlider(const int64_t&) override {}
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int& position) override;

    // The viewer whose canvas has the canvas id; null when there is none.
    CBitmapWndViewer* FindViewer() const;
    Lumivex::Window::CToolbarSlide* GetSlider() const { return slide; }

private:
    // The slider's text: the viewer's drawn scale in percent.
    void ShowDrawnScale();

    wxWindowID canvasId;
    bool exportMode;
    CThemeToolbar themeToolbar;
    Lumivex::Window::CToolbarSlide* slide = nullptr;
    Lumivex::Window::CToolbarButton* email = nullptr;
};

// OK and Cancel while a filter is edited, reported to the parent as
// events 194 and 195 with the filter id.
inline constexpr int wxEVENT_FILTEROK = 194;
inline constexpr int wxEVENT_FILTERCANCEL = 195;

class CFiltreToolbar : public Lumivex::Window::CToolbarWindow
{
public:
    CFiltreToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical);
    ~CFiltreToolbar() override = default;
    void SetNumFiltre(const int& filterId) { numFiltre = filterId; }
    int GetNumFiltre() const { return numFiltre; }
    void EventManager(const int& id) override;

private:
    int numFiltre = 0;
};
}
