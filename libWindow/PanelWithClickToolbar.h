/*
 * Binds the open and close requests of the toolbar and the pane to one pair of methods: the event
 * handlers end in ClickButton and ClosePane, both with the same pane id and a relayout value of 1.
 * Whether the pane is open is kept in paneShown, which IsPaneOpen reads. The content window may be
 * absent.
 */
#pragma once

// A side pane that collapses to a one-button click toolbar and opens again;
// each change is announced to the parent with wxEVENT_SHOWPANE.

#include "libWindow/ClickToolbar.h"
#include "libWindow/Pane.h"
#include "libWindow/TitleBarInterface.h"
#include "libWindow/ToolbarInterface.h"
#include "libWindow/WindowMain.h"

namespace Lumivex::Window
{
class CPanelWithClickToolbar : public CWindowMain, public CPaneInterface, public CToolbarInterface
{
public:
    static CPanelWithClickToolbar* CreatePanel(wxWindow* parent, const wxString& title, const wxString& name,
                                               const bool& paneShown, const int& id, const bool& vertical,
                                               const bool& refreshShown);

    CPanelWithClickToolbar(wxWindow* parent, const wxString& name, wxWindowID id, const CThemePane& paneTheme,
                           const CThemeToolbar& toolbarTheme, const wxString& title, const bool& paneShown,
                           const bool& refreshShown, const bool& vertical);
    ~CPanelWithClickToolbar() override = default;

    void SetWindow(CWindowMain* window);
    // Uses pane without a null test, so the pane must exist before a title is set.
    void SetTitle(const wxString& text) { pane->SetTitle(text); }
    bool IsPaneOpen() const { return paneShown; }

    void ClickButton(const int& id, const int& relayout) override;
    void ClosePane(const int& id, const int& relayout) override;
    void RefreshPane(const int& id) override;

    int GetWidth() override;
    int GetHeight() override;
    void Resize() override;
    void UpdateScreenRatio() override;

    void ShowPanel();
    void HidePanel();
    CPane* GetPaneWindow() const { return pane; }
    CClickToolbar* GetClickToolbar() const { return clickToolbar; }
    CWindowMain* GetContent() const { return content; }
    // With no content there is no least width to respect, so the answer is 0.
    int GetLeastWidth() override { return content != nullptr ? content->GetLeastWidth() : 0; }
    wxWindow* GetShownWindow() const;

    static constexpr int kPaneId = 1;

protected:
    // The event is not read: an open request takes the same path as a toolbar click on kPaneId.
    void OnOpenPane(wxCommandEvent&) { ClickButton(kPaneId, 1); }
    void OnClosePane(wxCommandEvent&) { ClosePane(kPaneId, 1); }
    void OnRefreshPane(wxCommandEvent& event);
    void QueueShowPane(int opened, int relayout);

    CPane* pane;
    // Null until a content window is set; code that reads it has to test first, as GetLeastWidth
    // does.
    CWindowMain* content = nullptr;
    CClickToolbar* clickToolbar;
    bool paneShown;
    bool vertical;
};
}
