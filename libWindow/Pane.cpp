/*
 * Lays out a title bar above one content window and passes the bar's close and refresh requests to
 * the pane interface with the pane's id. Refresh runs both ways: RefreshPane goes up to the owner,
 * while OnRefreshPane sends a received event down to the content.
 */
#include "libWindow/Pane.h"

#include "libUtility/Trace.h"
#include "theme/Theme.h"

#include <cstdio>

using namespace Lumivex::Window;

CPane::CPane(wxWindow* parent, wxWindowID id, CPaneInterface* paneInterface, const int& paneId,
             const CThemePane& paneTheme, const bool& refreshShown)
    : CWindowMain("CPane", parent, id), paneInterface(paneInterface), paneId(paneId), theme(paneTheme)
{
    titleBar = new CTitleBar(this, wxID_ANY, this);
    titleBar->SetRefreshable(refreshShown);
    titleBar->SetTheme(theme.themeTitleBar);
    Connect(wxEVT_MOTION, wxMouseEventHandler(CPane::OnMouseMove));
    Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CPane::OnRefreshPane));
}

void CPane::ShowTitleBar(const bool& visible)
{
    titleBarVisible = visible;
    titleBar->Show(visible);
    Resize();
}

void CPane::ShowContent()
{
    if (content != nullptr)
        content->Show(true);
}

// Answered from the theme, so it needs no earlier layout.
int CPane::GetTitleBarHeight()
{
    return CTheme::ScaleValue(theme.height);
}

void CPane::ClosePane()
{
    if (paneInterface != nullptr)
        paneInterface->ClosePane(paneId, 1);
}

void CPane::RefreshPane()
{
    if (paneInterface != nullptr)
        paneInterface->RefreshPane(paneId);
}

void CPane::Resize()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    LUMIVEX_TRACE("CPane Resize size x : %d y : %d \n", width, height);
    bool placed = false;
    if (titleBarVisible)
    {
        // The content gets what the bar leaves: in a pane of 300 by 200 with a bar 24 high, it is
        // placed at y 24 with 300 by 176.
        const int barHeight = titleBar->GetWindowHeight();
        titleBar->SetSize(0, 0, width, barHeight, wxSIZE_AUTO);
        if (content != nullptr)
        {
            content->SetSize(0, barHeight, width, height - barHeight, wxSIZE_AUTO);
            placed = true;
        }
    }
    else if (content != nullptr)
    {
        content->SetSize(0, 0, width, height, wxSIZE_AUTO);
        placed = true;
    }
    if (placed)
        content->Refresh(true, nullptr);
}

void CPane::UpdateScreenRatio()
{
    titleBar->UpdateScreenRatio();
    if (content != nullptr)
        content->UpdateScreenRatio();
    // Comes last because the layout reads the title bar's height, which the new ratio may have
    // changed.
    Resize();
}

void CPane::OnRefreshPane(wxCommandEvent& received)
{
    // Our own event coming back up from a content window that does not
    // handle it: sending it down again would never end.
    if (content == nullptr || received.GetEventObject() == this)
        return;
    wxCommandEvent event(wxEVENT_REFRESHPANE);
    // Marks the event as the pane's own, which is what the check above recognises if it comes back
    // up.
    event.SetEventObject(this);
    event.SetId(0);
    event.SetExtraLong(1);
    content->GetEventHandler()->AddPendingEvent(event);
}
