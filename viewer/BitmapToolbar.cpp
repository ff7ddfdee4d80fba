/*
 * Turns button clicks and slider moves into viewer calls, and filter confirmation into events. The
 * picture toolbar maps a command id to a call on the viewer it finds at that moment, then reads
 * the zoom index back and moves the slider to it, so the viewer holds the zoom and the slider
 * mirrors it. The zoom methods here end in SetTrackBarPosition, which also renews the percentage
 * text. The filter toolbar calls no viewer: it posts an event with its filter number to its parent
 * window.
 */
#include "viewer/BitmapToolbar.h"

#include "libRender/BitmapWndInterface.h"
#include "libWindow/ToolbarButton.h"
#include "libWindow/ToolbarSlide.h"
#include "resources/ResourceLibrary.h"
#include "viewer/BitmapWndViewer.h"

#include <algorithm>
#include <cmath>

using namespace Lumivex::Control;
using Lumivex::Window::CToolbarButton;

namespace
{
// The translation is looked up once, when the button is made.
CToolbarButton* MakeButton(const CThemeToolbar& theme, const char* icon, int command, const char* label)
{
    auto* button = new CToolbarButton(theme.themeButton);
    button->SetButtonResourceId(icon);
    button->SetCommandId(command);
    button->SetLibelle(CResourceLibrary::GetTranslation(label));
    return button;
}
}

CBitmapToolbar::CBitmapToolbar(wxWindow* parent, wxWindowID id, wxWindowID canvas, const CThemeToolbar& theme,
                               const bool& vertical, const bool& exportModeFlag)
    : CToolbarWindow(parent, id, theme, vertical), canvasId(canvas), exportMode(exportModeFlag), themeToolbar(theme)
{
    email = MakeButton(themeToolbar, "IDB_EMAIL", kEmail, "LBLEMAIL");
    items.push_back(email);
    items.push_back(MakeButton(themeToolbar, "IDB_PRINTERPNG", kPrint, "LBLPRINT"));
    items.push_back(MakeButton(themeToolbar, "IDB_SHRINK", kShrink, "LBLSHRINK"));
    items.push_back(MakeButton(themeToolbar, "IDB_ZOOMMOINS", kZoomOut, "LBLZOOMOFF"));
    // Kept in slide as well as in items, because the zoom methods have to set its position and
    // text later.
    slide = new Lumivex::Window::CToolbarSlide(themeToolbar.themeSlider, this);
    items.push_back(slide);
    items.push_back(MakeButton(themeToolbar, "IDB_ZOOMPLUS", kZoomIn, "LBLZOOMON"));
}

void CBitmapToolbar::SetZoomList(const std::vector<int>& values)
{
    if (slide != nullptr)
        slide->SetTabValue(values);
}

CBitmapWndViewer* CBitmapToolbar::FindViewer() const
{
    wxWindow* window = wxWindow::FindWindowById(canvasId);
    // FindWindowById may give null, and a dynamic_cast of null is null, so the one test below
    // covers both a missing window and a window that is no bitmap canvas.
    auto* canvas = dynamic_cast<IBitmapWnd*>(window);
    if (canvas == nullptr)
        return nullptr;
    // In video mode the canvas draws the video control: no viewer then.
    return dynamic_cast<CBitmapWndViewer*>(canvas->GetRenderInterface());
}

void CBitmapToolbar::EventManager(const int& id)
{
    CBitmapWndViewer* viewer = FindViewer();
    if (viewer == nullptr)
        return;
    switch (id)
    {
    case kEmail:
        viewer->SendEmail();
        break;
    case kPrint:
        viewer->Print();
        break;
    case kShrink:
        viewer->ShrinkImage();
        break;
    case kSaveOrExport:
        if (exportMode)
            viewer->Export();
        else
            viewer->SavePicture();
        break;
    case kZoomOut:
        viewer->ZoomOut();
        // Held at 0 or above, the first step of the slider: an index of -1 would still put it at
        // 0.
        SetTrackBarPosition(std::max(viewer->GetZoomIndex(), 0));
        break;
    case kZoomIn:
        viewer->ZoomOn();
        // The last step is the number of values less one: with 8 values an index of 8 is held at
        // 7. Without a slider the limit does not matter, since SetTrackBarPosition returns at
        // once.
        SetTrackBarPosition(std::min(viewer->GetZoomIndex(), slide != nullptr ? slide->GetNbValue() - 1 : 0));
        break;
    default:
        break;
    }
}

void CBitmapToolbar::UpdateZoomSliderUp()
{
    CBitmapWndViewer* viewer = FindViewer();
    if (slide == nullptr || viewer == nullptr)
        return;
    // Unlike the kZoomIn command this leaves the zoom alone and only brings the slider to the
    // index the viewer already has.
    SetTrackBarPosition(std::min(viewer->GetZoomIndex(), slide->GetNbValue() - 1));
}

void CBitmapToolbar::UpdateZoomSliderDown()
{
    CBitmapWndViewer* viewer = FindViewer();
    if (slide == nullptr || viewer == nullptr)
        return;
    SetTrackBarPosition(std::max(viewer->GetZoomIndex(), 0));
}

void CBitmapToolbar::SlidePosChange(const int& position)
{
    CBitmapWndViewer* viewer = FindViewer();
    if (viewer == nullptr)
        return;
    viewer->SetZoomPosition(position);
    // The slider follows the index the viewer reports after the change, not the requested
    // position, so both agree even when the viewer settles on another step.
    SetTrackBarPosition(viewer->GetZoomIndex());
}

// The same round trip as SlidePosChange, but through the viewer's scrolling variant; the key text
// plays no part.
void CBitmapToolbar::ZoomPos(const int& position, const wxString&)
{
    CBitmapWndViewer* viewer = FindViewer();
    if (viewer == nullptr)
        return;
    viewer->SetZoomPositionWithScroll(position);
    SetTrackBarPosition(viewer->GetZoomIndex());
}

// The position is passed on as given, so range limits are up to the callers.
void CBitmapToolbar::SetTrackBarPosition(const int& position)
{
    if (slide == nullptr)
        return;
    slide->SetPosition(position);
    ShowDrawnScale();
}

void CBitmapToolbar::ShowDrawnScale()
{
    if (slide == nullptr)
        return;
    // The scale the page is drawn at, which at fit lies between the steps
    // and is counted against the whole page also while a smaller rendering
    // of it is shown; nothing while no picture is.
    CBitmapWndViewer* viewer = FindViewer();
    // lround gives the nearest percent: a scale of 0.336 shows 34, where a plain cast would show
    // 33.
    if (viewer != nullptr && viewer->IsPictureLoaded() && viewer->GetDrawnScale() > 0.0f)
        slide->SetShownText(wxString::Format("%d", static_cast<int>(std::lround(viewer->GetDrawnScale() * 100.0f))));
    else
        slide->SetShownText(wxEmptyString);
    needToRefresh = true;
    Refresh();
}

CFiltreToolbar::CFiltreToolbar(wxWindow* parent, wxWindowID id, const CThemeToolbar& theme, const bool& vertical)
    : CToolbarWindow(parent, id, theme, vertical)
{
    auto* ok = new CToolbarButton(themeToolbar.themeButton);
    ok->SetButtonResourceId("IDB_OK");
    // The ids 1 and 2 are the ones EventManager tests, so both places must change together.
    ok->SetCommandId(1);
    ok->SetLibelleTooltip(CResourceLibrary::GetTranslation("IDS_LBLOK"));
    items.push_back(ok);
    auto* cancel = new CToolbarButton(themeToolbar.themeButton);
    cancel->SetButtonResourceId("IDB_CANCEL");
    cancel->SetCommandId(2);
    cancel->SetLibelleTooltip(CResourceLibrary::GetTranslation("IDS_LBLCANCEL"));
    items.push_back(cancel);
}

void CFiltreToolbar::EventManager(const int& id)
{
    int type = 0;
    if (id == 1)
        type = wxEVENT_FILTEROK;
    else if (id == 2)
        type = wxEVENT_FILTERCANCEL;
    else
        return;
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent event(type);
    event.SetInt(numFiltre);
    // AddPendingEvent stores a copy and returns, so the local event may go out of scope and the
    // parent handles the copy later.
    parent->GetEventHandler()->AddPendingEvent(event);
}
