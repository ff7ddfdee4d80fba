#pragma once
// A user's zooming of the picture of a show-element control, by its
// toolbar, the keyboard, the wheel with Control and the slider, past the
// largest and the smallest step, back to fit and after a resize: after
// each step the zoom number shown beside the slider is compared with the
// scale the page is drawn at on the screen, and a step that leaves the
// number as it was must leave the page as it was (and the other way round).

#include <functional>
#include <string>
#include <vector>

namespace Lumivex::Control
{
class CShowElement;
}

namespace ViewerTest
{
struct ZoomSessionPicture
{
    // The width of the picture whose scale the number tells (the full
    // picture when a smaller rendering is shown), and its bands' width.
    int width = 0;
    int band = 0;
};

// What the page must do at a step.
enum class ZoomPage
{
    Changes,
    Stays,
    Either
};

struct ZoomStep
{
    std::string what;
    std::function<void()> act;
    ZoomPage page = ZoomPage::Either;
    // The number expected after the step; empty to only compare it with
    // the page.
    std::string number;
};

// The user's steps on the control: toolbar, keys, wheel, slider, both
// limits, fit again, a resize.
std::vector<ZoomStep> ZoomSessionSteps(Lumivex::Control::CShowElement* element);
// Zooms with each step on a control showing a MakeBands picture; failures
// are reported through gtest. `shot` names the captures saved.
void RunZoomSteps(Lumivex::Control::CShowElement* element, const ZoomSessionPicture& picture,
                  const std::vector<ZoomStep>& steps, const std::string& shot);
// The number beside the zoom slider.
std::string ShownZoomNumber(Lumivex::Control::CShowElement* element);
}
