/*
 * Builds the toolbar under a preview picture and links it to the canvas's renderer. Button
 * commands arrive in EventManager, which zooms through the renderer or posts an event to the
 * parent to change the picture shown. Zoom runs both ways: slider moves go to the renderer, and
 * zoom changes come back through SetTrackBarPosition, which also writes the percentage. The
 * renderer is looked up by window id at each use, and without one these actions do nothing.
 */
#include "converter/PreviewToolbar.h"

#include <algorithm>
#include <cmath>

#include "libRender/BitmapWndInterface.h"
#include "libRender/BitmapWndRender.h"
#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarSlide.h"
#include "resources/ResourceLibrary.h"

namespace Lumivex::Control
{
using Lumivex::Window::CBitmapWndRender;
using Lumivex::Window::CToolbarButton;

namespace
{
CToolbarButton* MakeButton(const CThemeToolbar& theme, const char* icon, int command, const char* tooltip)
{
    auto* button = new CToolbarButton(theme.themeButton);
    button->SetButtonResourceId(icon);
    button->SetCommandId(command);
    button->SetLibelle(CResourceLibrary::GetTranslation(tooltip));
    return button;
}
}

CPreviewToolbar::CPreviewToolbar(wxWindow* parent, wxWindowID id, wxWindowID canvas, const CThemeToolbar& theme)
    : CToolbarWindow(parent, id, theme, false), canvasId(canvas)
{
    // The slider sits in the same list as the buttons, between zoom out and zoom in; `slide` is a
    // second pointer to it for the calls below.
    items.push_back(MakeButton(themeToolbar, "IDB_NEWPICTURE", kShowConverted, "LBLNEWLABEL"));
    items.push_back(MakeButton(themeToolbar, "IDB_OLDPICTURE", kShowSource, "LBLORIGINALLABEL"));
    items.push_back(MakeButton(themeToolbar, "IDB_SHRINK", kShrink, "LBLSHRINK"));
    items.push_back(MakeButton(themeToolbar, "IDB_ZOOMMOINS", kZoomOut, "LBLZOOMOFF"));
    slide = new Lumivex::Window::CToolbarSlide(themeToolbar.themeSlider, this);
    // No picture drawn yet: no scale to show.
    slide->SetShownText(wxEmptyString);
    items.push_back(slide);
    items.push_back(MakeButton(themeToolbar, "IDB_ZOOMPLUS", kZoomIn, "LBLZOOMON"));
}

void CPreviewToolbar::SetZoomList(const std::vector<int>& values)
{
    slide->SetTabValue(values);
}

// Null when no window has the id, when it is not a bitmap canvas, or when its renderer is of
// another kind. Callers have to test for it.
CBitmapWndRender* CPreviewToolbar::FindRenderer() const
{
    auto* canvas = dynamic_cast<IBitmapWnd*>(wxWindow::FindWindowById(canvasId));
    if (canvas == nullptr)
        return nullptr;
    return dynamic_cast<CBitmapWndRender*>(canvas->GetRenderInterface());
}

// The event is queued, not handled on the spot, so the parent's handler runs after the button's
// own handling has returned.
void CPreviewToolbar::PostToParent(int type)
{
    if (GetParent() == nullptr)
        return;
    wxCommandEvent event(type);
    GetParent()->GetEventHandler()->AddPendingEvent(event);
}

void CPreviewToolbar::EventManager(const int& id)
{
    // Guards the two show commands as well, though they only post to the parent.
    CBitmapWndRender* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    switch (id)
    {
    case kShrink:
        renderer->ShrinkImage();
        break;
    case kShowSource:
        PostToParent(wxEVENT_SHOWORIGINAL);
        break;
    case kShowConverted:
        PostToParent(wxEVENT_SHOWCONVERTED);
        break;
    case kZoomOut:
        renderer->ZoomOut();
        // The index is read after the step, and kept from falling below the slider's first
        // position.
        SetTrackBarPosition(std::max(renderer->GetZoomIndex(), 0));
        break;
    case kZoomIn:
        renderer->ZoomOn();
        // Held to the last position: with 10 zoom values an index of 10 becomes 9.
        SetTrackBarPosition(std::min(renderer->GetZoomIndex(), slide->GetNbValue() - 1));
        break;
    default:
        break;
    }
}

// Only follows a zoom that has already happened: it moves the slider and does not zoom again.
// Going up only the upper end is limited, and UpdateZoomSliderDown limits the lower one.
void CPreviewToolbar::UpdateZoomSliderUp()
{
    if (CBitmapWndRender* renderer = FindRenderer())
        SetTrackBarPosition(std::min(renderer->GetZoomIndex(), slide->GetNbValue() - 1));
}

void CPreviewToolbar::UpdateZoomSliderDown()
{
    if (CBitmapWndRender* renderer = FindRenderer())
        SetTrackBarPosition(std::max(renderer->GetZoomIndex(), 0));
}

// The opposite direction: the slider's position is handed to the renderer as a zoom index, and the
// percentage text is not touched here.
void CPreviewToolbar::SlidePosChange(const int& position)
{
    if (CBitmapWndRender* renderer = FindRenderer())
        renderer->SetZoomPosition(position);
}

void CPreviewToolbar::ZoomPos(const int& position, const wxString&)
{
    if (CBitmapWndRender* renderer = FindRenderer())
        renderer->SetZoomPositionWithScroll(position);
}

void CPreviewToolbar::SetTrackBarPosition(const int& position)
{
    slide->SetPosition(position);
    // The scale the picture is drawn at, which at fit lies between steps.
    CBitmapWndRender* renderer = FindRenderer();
    // The text comes from the renderer's real ratio, not from the slider's value: 0.333 shows 33.
    // Without a loaded picture or a positive ratio it is left empty.
    if (renderer != nullptr && renderer->IsPictureLoaded() && renderer->GetRatio() > 0.0f)
        slide->SetShownText(wxString::Format("%d", static_cast<int>(std::lround(renderer->GetRatio() * 100.0f))));
    else
        slide->SetShownText(wxEmptyString);
    // Raised here so that callers need not ask for a redraw themselves.
    needToRefresh = true;
}
}
