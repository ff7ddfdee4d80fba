/*
 * Hosts the history tree in a scrolling tab and replaces it when the history of another file
 * starts. The listener is kept here so that it can be given to each new tree.
 */
#include "viewer/InfoEffectWnd.h"

#include "viewer/InfoEffect.h"

namespace Lumivex::Control
{
CInfoEffectWnd::CInfoEffectWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                               const CThemeTree& theme, const int& viewer)
    : CTreeWithScrollbar("CInfoEffectWnd", parent, id, themeScroll, theme, wxEmptyString, false), viewerId(viewer)
{
}

CInfoEffectWnd::~CInfoEffectWnd()
{
    if (treeWindow != nullptr)
        treeWindow->SetTreeControl(nullptr);
    delete infoEffect;
    infoEffect = nullptr;
}

void CInfoEffectWnd::HistoryUpdate(CPicture* picture, const wxString& filename, const wxString&, CEditHistory* history)
{
    if (infoEffect != nullptr && infoEffect->GetFilename() == filename)
        return;
    auto* tree = new CInfoEffect(treeWindow, history, viewerId);
    tree->SetStateListener(stateListener);
    tree->Init(picture, filename);
    // The window is switched to the new tree before the old one is deleted, so it never points at
    // a freed tree.
    treeWindow->SetTreeControl(tree);
    delete infoEffect;
    infoEffect = tree;
}

void CInfoEffectWnd::SetStateListener(std::function<void(CPicture* picture, int entry)> listener)
{
    stateListener = std::move(listener);
    if (infoEffect != nullptr)
        infoEffect->SetStateListener(stateListener);
}

void CInfoEffectWnd::AddEffect(CPicture* picture, const wxString& label)
{
    if (infoEffect == nullptr)
        return;
    // The result is not used: an entry that could not be stored just adds no row.
    infoEffect->AddEntry(picture, label);
    treeWindow->UpdateTreeControl();
}
}
