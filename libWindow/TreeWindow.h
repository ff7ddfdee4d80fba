#pragma once

// Shows one tree model: paints its rows into a back buffer, turns mouse and
// key input into calls on the model, and tells the scroll container around it
// its size and position.

#include "libWindow/TreeControl.h"
#include "libWindow/TreeElementControlInterface.h"
#include "libWindow/TreeElementSlideInterface.h"
#include "libWindow/WindowMain.h"
#include "theme/ThemeTree.h"

#include <wx/bitmap.h>

#include <functional>

namespace Lumivex::Window
{
class CTreeWindow : public CWindowMain, public CTreeElementSlideInterface, public CTreeElementControlInterface
{
public:
    CTreeWindow(wxWindow* parent, wxWindowID id, const CThemeTree& theme);
    ~CTreeWindow() override = default;

    // The model shown (not owned); null detaches it.
    void SetTreeControl(CTreeControl* control);
    CTreeControl* GetTreeControl() const { return treeControl; }

    void UpdateScreenRatio() override;
    int GetWidth() override { return contentWidth; }
    int GetHeight() override { return contentHeight; }
    void Resize() override;
    void OnEraseBackground(wxEraseEvent&) override {}

    void SlidePosChange(CTreeElement*, const int&, CTreeElementValue*, const wxString&) override {}
    void UpdateTreeControl() override;

    int GetPosX() const { return posX; }
    int GetPosY() const { return posY; }
    const wxBitmap& GetBackBuffer() const { return backBuffer; }

private:
    void Redraw();
    void DrawStripes(wxDC* dc, int width, int height);
    void PostToParent(int type);

    // A button event on a cell: the action, then a redraw; elsewhere the
    // standard arrow.
    void OnCellButton(wxMouseEvent& event, const std::function<void(CPositionElement*)>& action);
    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnLDoubleClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    // A slider cell still dragging after a release it did not get (off
    // the cell, capture gone) stops here.
    void EndSliderDrags(int x, int y);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnSetPositionX(wxCommandEvent& event);
    void OnSetPositionY(wxCommandEvent& event);

    int contentWidth = 0;
    int contentHeight = 0;
    CThemeTree themeTree;
    CTreeControl* treeControl = nullptr;
    wxBitmap backBuffer;
    int posY = 0;
    int posX = 0;
};
}
