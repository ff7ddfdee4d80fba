#pragma once
// A small toolbar with a slider over a list of values (the volumes, or the
// zoom steps of the video), minus and plus steps, a shrink button and a
// close button. Every choice is posted to the parent window.
#include <vector>

#include "libWindow/SliderInterface.h"
#include "libWindow/ToolbarWindow.h"

namespace Lumivex::Window
{
class CToolbarButton;
class CToolbarSlide;
}

namespace Lumivex::Video
{
// Posted to the parent, each a wxCommandEvent with id 0.
inline constexpr int wxEVENT_SLIDEVALUE = 249;  // int: index of the chosen value
inline constexpr int wxEVENT_SHRINKVIDEO = 252;
inline constexpr int wxEVENT_CLOSESLIDETOOLBAR = 253;

class CSlideToolbar : public Lumivex::Window::CToolbarWindow, public Lumivex::Window::CSliderInterface
{
public:
    static constexpr int kCommandIndicator = 9;
    static constexpr int kCommandShrink = 7;
    static constexpr int kCommandClose = 16;
    static constexpr int kCommandMinus = 1006;
    static constexpr int kCommandPlus = 1007;

    CSlideToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme);
    ~CSlideToolbar() override = default;

    void EventManager(const int& id) override;

    // CSliderInterface
    void SlidePosChange(const int& position) override;
    void ZoomPos(const int& position, const wxString& key) override;
    void MoveSlider(const int64_t&) override {}
    void ClickButton(const int&) override {}
    void SetTrackBarPosition(const int& position) override;

    // Mode 1: the volumes.
    void SetVolumeMode();
    // Mode 2: the zoom steps (also under its other name).
    void SetShrinkMode();
    void SetZoomMode() { SetShrinkMode(); }
    int GetZoomMode() const { return mode; }
    int GetMode() const { return mode; }
    void SetMode(const int& value) { mode = value; }
    void SetTabValue(std::vector<int> values);
    int GetPosition() const { return position; }
    void StepUp();
    void StepDown();

    Lumivex::Window::CToolbarSlide* GetSlider() const { return slider; }
    Lumivex::Window::CToolbarButton* GetSpeakerButton() const { return speaker; }
    Lumivex::Window::CToolbarButton* GetZoomButton() const { return zoom; }
    Lumivex::Window::CToolbarButton* GetShrinkButton() const { return shrink; }

private:
    void PostToParent(int type, int value);

    Lumivex::Window::CToolbarButton* speaker = nullptr;
    Lumivex::Window::CToolbarButton* zoom = nullptr;
    Lumivex::Window::CToolbarSlide* slider = nullptr;
    Lumivex::Window::CToolbarButton* shrink = nullptr;
    int position = 0;
    int mode = 0;
};
}
