/*
 * Builds the buttons and the slider into the inherited items list, then turns clicks and slider
 * moves into events for the parent. The field position is the index the steps work from:
 * EventManager sends minus and plus to StepDown and StepUp, which change it, hand it to the slider
 * and then post it. The speaker, zoom and shrink buttons start hidden, and the two mode setters
 * choose which of them show.
 */
#include "video/SlideToolbar.h"

#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarSlide.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::Video
{
namespace
{
Lumivex::Window::CToolbarButton* MakeButton(const CThemeToolbar& theme, const char* icon, int command,
                                            const char* label, bool visible)
{
    auto* button = new Lumivex::Window::CToolbarButton(theme.themeButton);
    button->SetButtonResourceId(icon);
    button->SetCommandId(command);
    button->SetLibelle(CResourceLibrary::GetTranslation(label, 1));
    button->SetVisible(visible);
    return button;
}
}

CSlideToolbar::CSlideToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme)
    : CToolbarWindow(parent, id, theme, false)
{
    speaker = MakeButton(themeToolbar, "IDB_VOLUME_UP_VIDEO", kCommandIndicator, "LBLSPEAKER", false);
    items.push_back(speaker);
    zoom = MakeButton(themeToolbar, "IDB_ZOOMPLUS", kCommandIndicator, "LBLZOOMON", false);
    items.push_back(zoom);
    shrink = MakeButton(themeToolbar, "IDB_SHRINK", kCommandShrink, "LBLSHRINK", false);
    items.push_back(shrink);
    items.push_back(MakeButton(themeToolbar, "IDB_MINUS", kCommandMinus, "LBLZOOMOFF", true));
    slider = new Lumivex::Window::CToolbarSlide(themeToolbar.themeSlider, this);
    items.push_back(slider);
    items.push_back(MakeButton(themeToolbar, "IDB_PLUS", kCommandPlus, "LBLZOOMON", true));
    items.push_back(MakeButton(themeToolbar, "IDB_CANCEL", kCommandClose, "LBLClose", true));
}

void CSlideToolbar::PostToParent(int type, int value)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // AddPendingEvent queues a copy of the event, so this local one may go out of scope and the
    // parent handles it later from its event loop, not inside this call.
    wxCommandEvent event(type);
    event.SetId(0);
    event.SetInt(value);
    parent->GetEventHandler()->AddPendingEvent(event);
}

void CSlideToolbar::SlidePosChange(const int& value)
{
    PostToParent(wxEVENT_SLIDEVALUE, value);
}

void CSlideToolbar::ZoomPos(const int& value, const wxString&)
{
    position = value;
    PostToParent(wxEVENT_SLIDEVALUE, position);
}

void CSlideToolbar::SetTrackBarPosition(const int& value)
{
    // This method posts nothing itself, which is why the step methods call SlidePosChange after
    // it.
    position = value;
    if (slider != nullptr)
        slider->SetPosition(position);
    needToRefresh = true;
    Refresh();
}

void CSlideToolbar::SetVolumeMode()
{
    mode = 1;
    speaker->SetVisible(true);
    shrink->SetVisible(false);
    zoom->SetVisible(false);
    needToRefresh = true;
    Refresh();
}

void CSlideToolbar::SetShrinkMode()
{
    mode = 2;
    speaker->SetVisible(false);
    shrink->SetVisible(true);
    zoom->SetVisible(true);
    needToRefresh = true;
    Refresh();
}

void CSlideToolbar::SetTabValue(std::vector<int> values)
{
    if (slider != nullptr)
        slider->SetTabValue(values);
}

void CSlideToolbar::StepDown()
{
    // At index 0 the position stays where it is, but the event is still posted, with 0 again.
    if (position > 0)
        --position;
    SetTrackBarPosition(position);
    SlidePosChange(position);
}

void CSlideToolbar::StepUp()
{
    // The last valid index is one less than the number of values: with 5 values, 3 moves to 4, and
    // at 4 the test 5 < 5 fails and the position stays.
    if (slider != nullptr && position + 1 < slider->GetNbValue())
        ++position;
    SetTrackBarPosition(position);
    SlidePosChange(position);
}

void CSlideToolbar::EventManager(const int& id)
{
    switch (id)
    {
    case kCommandShrink:
        PostToParent(wxEVENT_SHRINKVIDEO, 0);
        break;
    case kCommandClose:
        PostToParent(wxEVENT_CLOSESLIDETOOLBAR, 0);
        break;
    case kCommandMinus:
        StepDown();
        break;
    case kCommandPlus:
        StepUp();
        break;
    default:
        break;
    }
}
}
