/*
 * Couples a title bar with a replaceable content window and forwards the bar's callbacks to the
 * pane interface. The constructor creates the bar, so the inline setters use it unchecked, while
 * the content stays null until SetContent.
 */
#pragma once

// A title bar on top of one content window.

#include "libWindow/TitleBar.h"
#include "libWindow/TitleBarInterface.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeWindow.h"

namespace Lumivex::Window
{
class CPane : public CTitleBarInterface, public CWindowMain
{
public:
    CPane(wxWindow* parent, wxWindowID id, CPaneInterface* paneInterface, const int& paneId, const CThemePane& theme,
          const bool& refreshShown);
    ~CPane() override = default;

    void SetTitle(const wxString& text) { titleBar->SetTitle(text); }
    void SetCloseTooltip(const wxString& text) { titleBar->SetCloseTooltip(text); }
    void SetClosable(const bool& value) { titleBar->SetClosable(value); }
    void ShowTitleBar(const bool& visible);
    void ShowContent();
    int GetTitleBarHeight();
    // Only stores the pointer. The caller reparents the window to the pane and calls Resize; the
    // former content is neither hidden nor destroyed.
    void SetContent(CWindowMain* window) { content = window; }
    CWindowMain* GetContent() const { return content; }
    CTitleBar* GetTitleBar() const { return titleBar; }

    void ClosePane() override;
    void RefreshPane() override;
    void Resize() override;
    void UpdateScreenRatio() override;

protected:
    void OnMouseMove(wxMouseEvent&) {}
    void OnRefreshPane(wxCommandEvent& event);

    CTitleBar* titleBar;
    CWindowMain* content = nullptr;
    // May be null, in which case close and refresh requests are dropped.
    CPaneInterface* paneInterface;
    int paneId;
    bool titleBarVisible = true;
    CThemePane theme;
};
}
