#pragma once

// Docking layout: up to one window at each side (top, bottom, left, right)
// around a central one, with a draggable separation bar on the inner edge of
// every side pane that is not of fixed size, and side panels that collapse
// to a click toolbar.

#include "libWindow/MoveWindow.h"
#include "libWindow/PanelWithClickToolbar.h"
#include "libWindow/SeparationBar.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeWindow.h"

#include <wx/bitmap.h>

#include <vector>

namespace Lumivex::Window
{
class CWindowOpenGLMain;

enum CWindowManagerPosition
{
    Pos_Central = 0,
    Pos_Top = 1,
    Pos_Bottom = 2,
    Pos_Left = 3,
    Pos_Right = 4
};

struct CWindowManagerBar
{
    wxRect rect;
    CSeparationBar* bar = nullptr;
    int id = 0;
    bool horizontal = false;
    int position = 0;
    int thickness = 0;
};

struct CWindowManagerPane
{
    CWindowManagerPane() = default;
    CWindowManagerPane(const CWindowManagerPane&) = delete;
    CWindowManagerPane& operator=(const CWindowManagerPane&) = delete;
    ~CWindowManagerPane() { delete separationBar; }

    wxRect rect;
    wxRect savedRect;
    int position = 0;
    int size = 0;
    int savedSize = 0;
    bool fixedSize = false;
    bool savedFixedSize = false;
    int id = -1;
    bool fullHeight = false;
    bool hidden = false;
    bool isPanel = false;
    int sizeDeltaX = 0;
    int sizeDeltaY = 0;
    CWindowManagerBar* separationBar = nullptr;
    CWindowMain* window = nullptr;
    // An OpenGL canvas is kept through its two bases, so that this layer
    // needs nothing of the rendering code.
    wxWindow* glWindow = nullptr;
    CMasterWindow* glMaster = nullptr;

    wxWindow* GetWxWindow() const { return window != nullptr ? static_cast<wxWindow*>(window) : glWindow; }
    CMasterWindow* GetMaster() const { return window != nullptr ? static_cast<CMasterWindow*>(window) : glMaster; }
};

class CWindowManager : public CWindowMain, public IMoveWindow
{
public:
    static constexpr int kFirstBarId = 2224;

    CWindowManager(wxWindow* parent, wxWindowID id, const CThemeSplitter& theme);
    ~CWindowManager() override;

    void AddWindow(CWindowMain* window, int position, bool fixedSize, int size, wxRect rect, int id, bool isPanel,
                   const bool& fullHeight);
    // Any OpenGL canvas joining a wxGLCanvas to CMasterWindow.
    template <class OpenGLWindow>
    void AddOpenGLWindow(OpenGLWindow* window, int position, bool fixedSize, int size, wxRect rect, int id,
                         bool isPanel, const bool& fullHeight)
    {
        AddOpenGLWindow(static_cast<wxWindow*>(window), static_cast<CMasterWindow*>(window), position, fixedSize, size,
                        rect, id, isPanel, fullHeight);
    }
    void AddOpenGLWindow(wxWindow* window, CMasterWindow* master, int position, bool fixedSize, int size, wxRect rect,
                         int id, bool isPanel, const bool& fullHeight);
    CPanelWithClickToolbar* AddPanel(CWindowMain* content, const int& position, bool fixedSize, int size, wxRect rect,
                                     const wxString& title, const wxString& name, const bool& paneShown, const int& id,
                                     const bool& refreshShown, const bool& fullHeight);

    void Init();
    void Resize() override;
    void UpdateScreenRatio() override;
    void OnShowPane(wxCommandEvent& event) override;
    void RefreshPane(wxCommandEvent& event);

    // Without a relayout flag the manager lays out again, as the title
    // bar's cross and the click toolbar do.
    void HidePaneWindow(int position, const bool& relayout = true);
    void ShowPaneWindow(int position, const bool& relayout = true);
    bool IsPaneShown(int position);
    void ClosePaneWindow(int position, const int& relayout = 1);
    void OpenPaneWindow(int position, const int& relayout = 1);
    bool IsPanelOpen(int position);
    wxRect GetPaneRect(int position);
    CWindowManagerPane* FindPane(int position);
    void ChangeWindow(int position, CWindowMain* window, bool isPanel);
    void ShowSeparationBars(const bool& show);
    bool IsSeparationBarsShown() const { return showSeparationBar; }
    void ResetPosition();

    void MoveWindow(CSeparationBar* bar) override;
    bool StartMove() override;
    void EndMove() override;
    bool IsMoving() const { return moving; }

    const std::vector<CWindowManagerPane*>& GetPanes() const { return panes; }

protected:
    void AddPane(CWindowManagerPane* pane, int position, bool fixedSize, int size, wxRect rect, int id, bool isPanel,
                 const bool& fullHeight);
    // Thickness plus bar of a shown side pane; 0 for none or hidden.
    int Room(CWindowManagerPane* pane) const;
    void SetWindowTopSize(int x, int width);
    void SetWindowBottomSize(int x, int width);
    void SetWindowLeftSize(int width, int y, int height);
    void SetWindowRightSize(int width, int y, int height);
    void LayoutCentral();
    void ApplyResizeDelta(CWindowManagerPane* pane, int dw, int dh);
    void PlaceWindows();
    // Keeps the drag from giving any pane it resizes a size under 1.
    int LimitDrag(CWindowManagerPane* pane, int delta);
    void ApplyDrag(CWindowManagerPane* pane, int delta);

    std::vector<CWindowManagerPane*> panes;
    bool showPreview = false;
    bool initialised = false;
    int oldWidth = 0;
    int oldHeight = 0;
    bool moving = false;
    wxBitmap snapshot;
    bool showSeparationBar = true;
    CThemeSplitter theme;
};
}
