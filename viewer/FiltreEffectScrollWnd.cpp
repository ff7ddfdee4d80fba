/*
 * Opens a catalogue filter on a viewer's picture and applies its result. A filter in
 * parameter-tree mode gets a parameter record, a copy of the picture and an editing tree; another
 * filter is applied at once with a default record. The viewer may draw through the same record, so
 * it is made to let go before the record is deleted. A result goes first to the history tab and
 * then to the viewer, and is deleted here when the viewer does not take it.
 */
#include "viewer/FiltreEffectScrollWnd.h"

#include "filters/EffectParameter.h"
#include "filters/FilterRegistry.h"
#include "filters/FilterWindowParam.h"
#include "libUtility/Picture.h"
#include "viewer/BitmapWndViewer.h"
#include "viewer/FiltreEffect.h"
#include "viewer/InfoEffectWnd.h"
#include "viewer/PanelEvents.h"
#include "viewer/ViewerLookup.h"

#include <memory>

using Lumivex::Window::CFiltreEffect;

namespace Lumivex::Control
{
namespace
{
// The event is queued as a copy, so the local one may go out of scope, and its handler runs later
// from the event loop, after ApplyEffect has attached the tree.
void PostFilterEvent(const int& windowId, const int& type, const int& filterId)
{
    wxWindow* target = wxWindow::FindWindowById(windowId);
    if (target == nullptr)
        return;
    wxCommandEvent event(type);
    event.SetInt(filterId);
    target->GetEventHandler()->AddPendingEvent(event);
}
}

CFiltreEffectScrollWnd::CFiltreEffectScrollWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                                               const CThemeTree& theme, const int& viewer)
    : CTreeWithScrollbar("CFiltreEffectScrollWnd", parent, id, themeScroll, theme, "Filtre", true), viewerId(viewer)
{
    Connect(wxEVENT_APPLYFILTERNOW, wxCommandEventHandler(CFiltreEffectScrollWnd::OnApplyFilterNow));
}

CFiltreEffectScrollWnd::~CFiltreEffectScrollWnd()
{
    // The tree was given the record and the matrix of sourceCopy, so it goes before both.
    DeleteTree();
    // The viewer may still hold the record without a tree (a tool stopped
    // later): it lets go before the record goes.
    if (CBitmapWndViewer* viewer = FindViewer(viewerId))
    {
        if (parameter != nullptr && viewer->GetParameter() == parameter)
            viewer->SetMouseUpdate(nullptr);
    }
    delete parameter;
    parameter = nullptr;
    delete sourceCopy;
    sourceCopy = nullptr;
}

// The window lets go of the tree before it is deleted, so it never keeps a freed pointer. The
// record and sourceCopy stay.
void CFiltreEffectScrollWnd::DeleteTree()
{
    if (filtreEffect == nullptr)
        return;
    if (treeWindow != nullptr)
        treeWindow->SetTreeControl(nullptr);
    // Its destructor takes the filter object off the viewer.
    delete filtreEffect;
    filtreEffect = nullptr;
}

void CFiltreEffectScrollWnd::ApplyEffect(const int& filterId, CInfoEffectWnd* historyTab, const wxString& filename,
                                         const int& sidePanelId, const int& pageViewerId)
{
    // A filter applied at once closes the open tree too, so a later ApplyPreview finds no tree and
    // applies nothing from the former filter.
    DeleteTree();
    SetLabel(CFilterRegistry::GetFilterLabel(filterId));
    if (titleBar != nullptr)
        titleBar->Refresh();
    numFiltre = filterId;

    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (viewer == nullptr)
        return;

    if (CFilterRegistry::GetFilterMode(filterId) == CFilterWindowParam::MODE_PARAMETER_TREE)
    {
        // The comparison leaves alone a record that the viewer got from elsewhere.
        if (parameter != nullptr && viewer->GetParameter() == parameter)
            viewer->SetMouseUpdate(nullptr);
        delete parameter;
        parameter = CFilterRegistry::GetEffectPointer(filterId);
        viewer->SetTool(filterId);
        // The old copy can go now because the tree that worked on it was deleted at the start.
        delete sourceCopy;
        sourceCopy = viewer->GetBitmap(true);
        auto* tree = new CFiltreEffect(viewer, treeWindow, viewerId);
        tree->Init(parameter, sourceCopy != nullptr ? sourceCopy->GetMatrix() : cv::Mat(), filename, filterId);
        PostFilterEvent(pageViewerId, wxEVENT_SHOWFILTERPANE, filterId);
        PostFilterEvent(sidePanelId, wxEVENT_SHOWFILTERPARAMETER, filterId);
        treeWindow->SetTreeControl(tree);
        filtreEffect = tree;
        return;
    }

    // An id the catalogue does not hold is no filter: nothing applied.
    if (std::unique_ptr<CFilterWindowParam>(CFilterRegistry::CreateFilter(filterId)) == nullptr)
        return;
    // Applied at once, with the id's own default record: the record of
    // the filter opened before belongs to another filter.
    std::unique_ptr<CEffectParameter> defaults(CFilterRegistry::GetEffectParameter(filterId));
    CPicture* result = CFilterWindowParam::ApplyEffectDefault(defaults.get(), viewer, filterId);
    if (result == nullptr)
        return;  // nothing recorded, nothing shown
    // The history comes first because AddEffect leaves the picture with the caller, while
    // SetBitmap takes it over when it returns true.
    if (historyTab != nullptr)
        historyTab->AddEffect(result, CFilterRegistry::GetFilterLabel(filterId));
    if (!viewer->SetBitmap(result))
        delete result;
}

void CFiltreEffectScrollWnd::ApplyPreview(const int& filterId, CInfoEffectWnd* historyTab)
{
    CBitmapWndViewer* viewer = FindViewer(viewerId);
    if (viewer == nullptr)
        return;
    if (filtreEffect != nullptr)
    {
        if (CPicture* result = filtreEffect->ApplyEffect())
        {
            if (historyTab != nullptr)
                historyTab->AddEffect(result, CFilterRegistry::GetFilterLabel(filterId));
            if (!viewer->SetBitmap(result))
                delete result;
        }
    }
    if (CFilterRegistry::HasParameters(filterId))
        viewer->StopTool(true);
}

// Unlike ApplyPreview, this passes no result to a history tab and does not call StopTool.
void CFiltreEffectScrollWnd::OnApplyFilterNow(wxCommandEvent&)
{
    if (filtreEffect != nullptr)
        filtreEffect->ApplyEffectToViewer();
}
}
