/*
 * Stacks an optional title bar above a scroll container that shows a tree window, and passes size
 * and scale changes on to these children.
 */
#include "libWindow/TreeWithScrollbar.h"

using namespace Lumivex::Window;

CTreeWithScrollbar::CTreeWithScrollbar(const wxString& name, wxWindow* parent, wxWindowID id,
                                       const CThemeScrollBar& /*themeScroll*/, const CThemeTree& themeTree,
                                       const wxString& title, const bool& titleBarShown)
    : CWindowMain(name, parent, id), withTitleBar(titleBarShown)
{
    treeWindow = new CTreeWindow(this, wxID_ANY, themeTree);
    if (withTitleBar)
    {
        titleBar = new CTitleBar(this, wxID_ANY, this);
        titleBar->SetTitle(title);
        titleBar->SetClosable(false);
        titleBar->SetRefreshable(false);
        titleBar->SetCenterTitle(true);
    }
    // Made last because the container takes the tree window, which must already exist.
    scrollWindow = new CScrollbarWnd(this, treeWindow, wxID_ANY, "ScrollBar");
}

CTreeWithScrollbar::~CTreeWithScrollbar()
{
    // Each child is deleted by hand, and wxWidgets takes a deleted window off its parent's list,
    // so the base destructor does not meet it again. The tree goes before the container: a
    // wxWindow destroys its remaining children, so a container that had adopted the tree would
    // otherwise leave treeWindow dangling.
    delete treeWindow;
    treeWindow = nullptr;
    delete scrollWindow;
    scrollWindow = nullptr;
    delete titleBar;
    titleBar = nullptr;
}

void CTreeWithScrollbar::SetLabel(const wxString& label)
{
    if (titleBar != nullptr)
        titleBar->SetTitle(label);
}

void CTreeWithScrollbar::Resize()
{
    // There is nothing to place until the constructor has made the container.
    if (scrollWindow == nullptr)
        return;
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    if (titleBar != nullptr)
    {
        const int titleHeight = titleBar->GetPreferredHeight();
        titleBar->SetSize(0, 0, width, titleHeight);
        // With a height of 600 and a title of 30, the container starts at 30 and is 570 high.
        scrollWindow->SetSize(0, titleHeight, width, height - titleHeight);
    }
    else
        scrollWindow->SetSize(0, 0, width, height);
}

void CTreeWithScrollbar::UpdateScreenRatio()
{
    // The tree and the title bar follow the new ratio as well as the bars.
    if (titleBar != nullptr)
        titleBar->UpdateScreenRatio();
    if (treeWindow != nullptr)
        treeWindow->UpdateScreenRatio();
    if (scrollWindow != nullptr)
        scrollWindow->UpdateScreenRatio();
    // Comes last, since the preferred height of the title bar is read again here, after the bar
    // has taken the new ratio.
    Resize();
}
