#pragma once

// A tree window inside a scroll container, with an optional title bar above:
// the panel the property trees of the programs derive from.

#include "libWindow/ScrollbarWnd.h"
#include "libWindow/TitleBar.h"
#include "libWindow/TitleBarInterface.h"
#include "libWindow/TreeWindow.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeScrollBar.h"
#include "theme/ThemeTree.h"

namespace Lumivex::Window
{
class CTreeWithScrollbar : public CWindowMain, public CTitleBarInterface
{
public:
    // The scroll-bar record is not used: the scroll container takes its own.
    CTreeWithScrollbar(const wxString& name, wxWindow* parent, wxWindowID id, const CThemeScrollBar& themeScroll,
                       const CThemeTree& themeTree, const wxString& title = wxEmptyString,
                       const bool& withTitleBar = false);
    ~CTreeWithScrollbar() override;

    void SetLabel(const wxString& label) override;
    void Resize() override;
    void UpdateScreenRatio() override;

    void ClosePane() override {}
    void RefreshPane() override {}

    CTreeWindow* GetTreeWindow() const { return treeWindow; }
    CScrollbarWnd* GetScrollWindow() const { return scrollWindow; }
    CTitleBar* GetTitleBar() const { return titleBar; }

protected:
    bool withTitleBar;
    CScrollbarWnd* scrollWindow = nullptr;
    CTreeWindow* treeWindow = nullptr;
    CTitleBar* titleBar = nullptr;
};
}
