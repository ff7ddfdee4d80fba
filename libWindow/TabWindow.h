#pragma once

// A toolbar on top and, under it, one tab window at a time, chosen by the
// toolbar's buttons. Subclasses make the toolbar and the tabs and load the
// active tab in LoadInfo.

#include "libWindow/ToolbarInterface.h"
#include "libWindow/ToolbarWindow.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeWindow.h"

#include <vector>

namespace Lumivex::Window
{
struct CTabWindowData
{
    wxWindow* alternateWindow = nullptr;
    CWindowMain* window = nullptr;
    int id = 0;
};

class CTabWindow : public CWindowMain, public CToolbarInterface
{
public:
    CTabWindow(const wxString& name, wxWindow* parent, wxWindowID id);
    ~CTabWindow() override;

    virtual void LoadInfo() = 0;

    void ClickButton(const int& commandId, const int& extra) override;
    void HideAllWindow();
    void OnSize(wxSizeEvent& event) override;
    void Resize() override;
    void UpdateScreenRatio() override;
    // Every tab label shown whole.
    int GetLeastWidth() override;

    int GetActiveTabId() const { return activeTabId; }

protected:
    void OnPaint(wxPaintEvent& event);

    std::vector<CTabWindowData*> tabs;
    CToolbarWindow* toolbar = nullptr;
    int activeTabId = 0;
    int width = 0;
    int height = 0;
    CThemeBitmapWindow theme;
};
}
