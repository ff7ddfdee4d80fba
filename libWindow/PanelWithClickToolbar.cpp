/*
 * Switches one area between an open pane and the toolbar that stands in for it while closed.
 * ClickButton and ClosePane flip paneShown, swap the two children, queue wxEVENT_SHOWPANE to the
 * parent and lay out again. Refresh requests go up to the parent through RefreshPane and come down
 * towards the content through OnRefreshPane.
 */
#include "libWindow/PanelWithClickToolbar.h"

#include "theme/MainThemeInit.h"

using namespace Lumivex::Window;

CPanelWithClickToolbar* CPanelWithClickToolbar::CreatePanel(wxWindow* parent, const wxString& title,
                                                            const wxString& name, const bool& paneShown, const int& id,
                                                            const bool& vertical, const bool& refreshShown)
{
    CThemePane paneTheme;
    CThemeToolbar toolbarTheme;
    // Without a theme instance the panel is built from default-constructed themes.
    if (Lumivex::Viewer::CMainTheme* themes = Lumivex::Viewer::CMainThemeInit::GetInstance())
    {
        themes->GetPaneTheme(&paneTheme);
        themes->GetClickToolbarTheme(&toolbarTheme);
    }
    return new CPanelWithClickToolbar(parent, name, id, paneTheme, toolbarTheme, title, paneShown, refreshShown,
                                      vertical);
}

CPanelWithClickToolbar::CPanelWithClickToolbar(wxWindow* parent, const wxString& name, wxWindowID id,
                                               const CThemePane& paneTheme, const CThemeToolbar& toolbarTheme,
                                               const wxString& title, const bool& paneShown, const bool& refreshShown,
                                               const bool& vertical)
    : CWindowMain(name, parent, id), paneShown(paneShown), vertical(vertical)
{
    pane = new CPane(this, wxID_ANY, this, kPaneId, paneTheme, refreshShown);
    pane->SetTitle(title);
    clickToolbar = new CClickToolbar(this, wxID_ANY, toolbarTheme, this, kPaneId, vertical);
    Connect(wxEVENT_OPENPANE, wxCommandEventHandler(CPanelWithClickToolbar::OnOpenPane));
    Connect(wxEVENT_CLOSEPANE, wxCommandEventHandler(CPanelWithClickToolbar::OnClosePane));
    Connect(wxEVENT_REFRESHPANE, wxCommandEventHandler(CPanelWithClickToolbar::OnRefreshPane));
    pane->Show(paneShown);
    clickToolbar->Show(!paneShown);
}

void CPanelWithClickToolbar::SetWindow(CWindowMain* window)
{
    if (window == nullptr)
        return;
    const bool hadContent = content != nullptr;
    wxSize remembered;
    // Read before content is overwritten, so the new window can take over the size of the one it
    // replaces.
    if (hadContent)
        remembered = content->GetSize();
    content = window;
    window->Reparent(pane);
    // For the first window there is no size to copy, so it is only stored and gets its place at
    // the next Resize.
    if (CWindowMain* previous = pane->GetContent())
    {
        window->SetSize(previous->GetSize());
        pane->SetContent(window);
        pane->Resize();
    }
    else
    {
        pane->SetContent(window);
    }
    if (hadContent)
    {
        window->SetSize(remembered);
        Resize();
    }
}

// The event carries the panel's id, 1 for opened or 0 for closed, and the relayout value as extra
// long. wxQueueEvent takes ownership, so the event is not deleted here, and the parent handles it
// only after the current click has been dealt with.
void CPanelWithClickToolbar::QueueShowPane(int opened, int relayout)
{
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    auto* event = new wxCommandEvent(wxEVENT_SHOWPANE);
    event->SetId(GetId());
    event->SetInt(opened);
    event->SetExtraLong(relayout);
    wxQueueEvent(parent->GetEventHandler(), event);
}

void CPanelWithClickToolbar::ClickButton(const int& id, const int& relayout)
{
    // A click while the pane is already open sends no second event; only the layout is repeated.
    if (id == kPaneId && !paneShown)
    {
        paneShown = true;
        clickToolbar->Show(false);
        pane->Show(true);
        pane->ShowContent();
        QueueShowPane(1, relayout);
    }
    Resize();
}

void CPanelWithClickToolbar::ClosePane(const int& id, const int& relayout)
{
    if (id == kPaneId && paneShown)
    {
        paneShown = false;
        pane->Show(false);
        clickToolbar->Show(true);
        QueueShowPane(0, relayout);
    }
    Resize();
}

void CPanelWithClickToolbar::RefreshPane(const int& id)
{
    if (id != kPaneId)
        return;
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // Goes straight to the parent's handler: sent to this panel, it would reach OnRefreshPane and
    // travel down instead of up.
    auto* event = new wxCommandEvent(wxEVENT_REFRESHPANE);
    event->SetId(GetId());
    wxQueueEvent(parent->GetEventHandler(), event);
}

void CPanelWithClickToolbar::OnRefreshPane(wxCommandEvent&)
{
    // A new event without an event object, so the pane does not mistake it for its own and passes
    // it on to the content.
    wxCommandEvent event(wxEVENT_REFRESHPANE);
    event.SetId(0);
    event.SetExtraLong(1);
    pane->GetEventHandler()->AddPendingEvent(event);
}

int CPanelWithClickToolbar::GetWidth()
{
    if (paneShown)
        return content != nullptr ? content->GetPreferredWidth() : 0;
    return clickToolbar->GetPreferredWidth();
}

int CPanelWithClickToolbar::GetHeight()
{
    // A content that prefers 200 under a title bar of 24 gives 224; with no content only the bar's
    // height remains.
    if (paneShown)
        return (content != nullptr ? content->GetPreferredHeight() : 0) + pane->GetTitleBarHeight();
    return clickToolbar->GetPreferredHeight();
}

void CPanelWithClickToolbar::Resize()
{
    const int width = GetWindowWidth();
    const int height = GetWindowHeight();
    // After HidePanel neither child is shown, so nothing is laid out.
    if (clickToolbar->IsShown())
    {
        clickToolbar->SetSize(0, 0, width, height, wxSIZE_AUTO);
        clickToolbar->Refresh();
    }
    else if (pane->IsShown())
    {
        pane->SetSize(0, 0, width, height, wxSIZE_AUTO);
        pane->Refresh();
    }
}

void CPanelWithClickToolbar::UpdateScreenRatio()
{
    clickToolbar->UpdateScreenRatio();
    if (content != nullptr)
        content->UpdateScreenRatio();
    // The children are updated before the layout, which then works with their new measures.
    pane->UpdateScreenRatio();
    Resize();
}

void CPanelWithClickToolbar::ShowPanel()
{
    Show(true);
    pane->Show(paneShown);
    clickToolbar->Show(!paneShown);
    if (paneShown)
        pane->Refresh();
    else
        clickToolbar->Refresh();
}

// Leaves paneShown as it is and tells the parent nothing, so ShowPanel brings back the same child
// that was visible before.
void CPanelWithClickToolbar::HidePanel()
{
    Show(false);
    clickToolbar->Show(false);
    pane->Show(false);
}

// Decided by paneShown rather than by visibility, so the answer stays the same while the panel is
// hidden.
wxWindow* CPanelWithClickToolbar::GetShownWindow() const
{
    return paneShown ? static_cast<wxWindow*>(pane) : static_cast<wxWindow*>(clickToolbar);
}
