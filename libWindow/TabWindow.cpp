/*
 * Shows one tab at a time beneath a toolbar and routes the toolbar's clicks to the matching tab. A
 * click hides every tab window, records the id, calls the subclass's LoadInfo, shows the tab and
 * lays it out. Layout depends on width and height as cached by OnSize, and on which window is
 * currently shown, not on activeTabId.
 */
#include "libWindow/TabWindow.h"

#include <wx/dcclient.h>

using namespace Lumivex::Window;

CTabWindow::CTabWindow(const wxString& name, wxWindow* parent, wxWindowID id) : CWindowMain(name, parent, id)
{
    Connect(wxEVT_PAINT, wxPaintEventHandler(CTabWindow::OnPaint));
}

CTabWindow::~CTabWindow()
{
    // Only the records are deleted; the windows they point to are untouched. Subclasses must
    // therefore allocate each entry with new and leave its deletion to this destructor.
    for (CTabWindowData* tab : tabs)
        delete tab;
    tabs.clear();
}

void CTabWindow::HideAllWindow()
{
    for (CTabWindowData* tab : tabs)
    {
        if (tab->alternateWindow != nullptr)
            tab->alternateWindow->Show(false);
        if (tab->window != nullptr)
            tab->window->Show(false);
    }
}

void CTabWindow::ClickButton(const int& commandId, const int&)
{
    // Hiding happens before the search, so an id that matches no tab leaves them all hidden and
    // activeTabId unchanged.
    HideAllWindow();
    for (CTabWindowData* tab : tabs)
    {
        if (tab->id != commandId)
            continue;
        activeTabId = commandId;
        // LoadInfo can rely on activeTabId already naming the new tab, which is still hidden at
        // this point.
        LoadInfo();
        if (tab->alternateWindow != nullptr)
            tab->alternateWindow->Show(true);
        if (tab->window != nullptr)
            tab->window->Show(true);
        break;
    }
    Resize();
}

void CTabWindow::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    // An empty size is ignored, so the last usable width and height stay in force.
    if (size.GetWidth() < 1 || size.GetHeight() < 1)
        return;
    width = size.GetWidth();
    height = size.GetHeight();
    Resize();
}

void CTabWindow::Resize()
{
    // No toolbar yet means nothing to lay out.
    if (toolbar == nullptr)
        return;
    const int toolbarHeight = toolbar->GetPreferredHeight();
    toolbar->SetSize(0, 0, width, toolbarHeight, wxSIZE_AUTO);
    toolbar->Refresh();

    wxWindow* shown = nullptr;
    for (CTabWindowData* tab : tabs)
    {
        // alternateWindow takes the place of window for layout when a tab has both. If several
        // tabs were shown, the last one would win.
        wxWindow* first = tab->alternateWindow != nullptr ? tab->alternateWindow : tab->window;
        if (first != nullptr && first->IsShown())
            shown = first;
    }
    if (shown != nullptr)
    {
        // The tab gets what the toolbar leaves: with height 600 and a toolbar of 40, it starts at
        // y 40 and is 560 high.
        shown->SetSize(0, toolbarHeight, width, height - toolbarHeight, wxSIZE_AUTO);
        shown->Refresh();
    }
}

int CTabWindow::GetLeastWidth()
{
    return toolbar != nullptr ? toolbar->GetNeededWidth() : 0;
}

void CTabWindow::UpdateScreenRatio()
{
    // Hidden tabs are updated as well, so they are ready when chosen. The toolbar follows before
    // Resize, which asks it for its preferred height.
    for (CTabWindowData* tab : tabs)
    {
        if (tab->window != nullptr)
            tab->window->UpdateScreenRatio();
    }
    if (toolbar != nullptr)
        toolbar->UpdateScreenRatio();
    Resize();
}

void CTabWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (width == 0 || height == 0)
        return;
    // Our own client area: GetRect would give our place in the parent.
    FillRect(&dc, wxRect(0, 0, width, height), theme.colorScreen);
}
