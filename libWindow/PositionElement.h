/*
 * Holds the place and the drawing element of one tree cell, so that a view can position it once
 * and draw it at different scroll offsets. SetValue fills the cell in one call and takes over the
 * element; DrawElement later turns the stored content coordinates into device coordinates. The
 * size getters ask the element, so they follow it when it changes.
 */
#pragma once

#include "libWindow/TreeData.h"
#include "libWindow/TreeElement.h"

#include <wx/colour.h>

namespace Lumivex::Window
{
// One drawn cell of a tree model: where it lies in the content, which row,
// column and node it belongs to, and the element that draws it (owned).
class CPositionElement
{
public:
    CPositionElement() = default;
    ~CPositionElement() { delete treeElement; }
    // Copying is disabled because two cells holding the same element would both delete it.
    CPositionElement(const CPositionElement&) = delete;
    CPositionElement& operator=(const CPositionElement&) = delete;

    void SetValue(const int& posX, const int& posY, const int& rowNumber, const int& columnNumber, const int& w,
                  const int& h, const int& elementType, CTreeElement* element, CTreeData* data)
    {
        x = posX;
        y = posY;
        row = rowNumber;
        column = columnNumber;
        width = w;
        height = h;
        type = elementType;
        // The old element is freed only when a different one arrives. Passing the current element
        // again keeps it alive, and passing null drops it.
        if (element != treeElement)
            delete treeElement;
        treeElement = element;
        treeData = data;
    }

    int GetType() const { return type; }
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetRow() const { return row; }
    int GetColumn() const { return column; }
    // The element's own size, not the one stored.
    int GetWidth() const { return treeElement != nullptr ? treeElement->GetWidth() : 0; }
    // A cell without an element counts as 0 high, which keeps callers free of a null test.
    int GetHeight() const { return treeElement != nullptr ? treeElement->GetHeight() : 0; }
    int GetElementHeight() const { return GetHeight(); }
    CTreeData* GetTreeData() const { return treeData; }
    CTreeElement* GetTreeElement() const { return treeElement; }
    const wxColour& GetBackgroundColour() const { return backgroundColour; }

    void SetType(const int& value) { type = value; }
    void SetX(const int& value) { x = value; }
    void SetY(const int& value) { y = value; }
    void SetWidth(const int& value) { width = value; }
    void SetHeight(const int& value) { height = value; }
    void SetRow(const int& value) { row = value; }
    void SetColumn(const int& value) { column = value; }
    void SetTreeData(CTreeData* value) { treeData = value; }
    void SetBackgroundColour(const wxColour& value) { backgroundColour = value; }

    // Draws the element at (x + columnOffset - posX, y - posY).
    void DrawElement(wxDC* dc, const int& columnOffset, const int& posX, const int& posY)
    {
        if (treeElement == nullptr)
            return;
        // With x = 100, a column offset of 30 and a scroll position of 50, the element is drawn at
        // 80. The column offset acts on x only.
        int drawX = x + columnOffset - posX;
        int drawY = y - posY;
        treeElement->DrawElement(dc, drawX, drawY);
    }

private:
    int type = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int row = 0;
    int column = 0;
    // Borrowed: the destructor leaves the node alone, so it must outlive its use through this
    // cell.
    CTreeData* treeData = nullptr;
    CTreeElement* treeElement = nullptr;
    wxColour backgroundColour;
};
}
