#pragma once
// The filter-parameter tab of the side panel: opens a filter chosen in the
// effect list (its parameter tree, or applied at once when it has none),
// and on OK applies the edited filter for good and records it in the
// history tab.

#include "libWindow/TreeWithScrollbar.h"

class CEffectParameter;
class CPicture;

namespace Lumivex::Window
{
class CFiltreEffect;
}

namespace Lumivex::Control
{
class CInfoEffectWnd;

class CFiltreEffectScrollWnd : public Lumivex::Window::CTreeWithScrollbar
{
public:
    CFiltreEffectScrollWnd(wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll, const CThemeTree& theme,
                           const int& viewerId);
    ~CFiltreEffectScrollWnd() override;

    // Opens a filter on the picture of the canvas viewerId. With a
    // parameter tree, posts 197 to the page viewer and 196 to the side
    // panel (when those windows exist); else applies it at once.
    void ApplyEffect(const int& filterId, CInfoEffectWnd* historyTab, const wxString& filename, const int& sidePanelId,
                     const int& pageViewerId);
    // OK of the filter toolbar: the edited filter for good.
    void ApplyPreview(const int& filterId, CInfoEffectWnd* historyTab);

    Lumivex::Window::CFiltreEffect* GetFilter() const { return filtreEffect; }
    int GetNumFiltre() const { return numFiltre; }
    CEffectParameter* GetParameter() const { return parameter; }
    CPicture* GetSourceCopy() const { return sourceCopy; }

    void OnApplyFilterNow(wxCommandEvent& event);

private:
    void DeleteTree();

    int viewerId;
    int numFiltre = 0;
    CEffectParameter* parameter = nullptr;
    Lumivex::Window::CFiltreEffect* filtreEffect = nullptr;
    CPicture* sourceCopy = nullptr;
};
}
